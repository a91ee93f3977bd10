// The two small text-entry dialogs: the typed character-state tree and the
// taxon names edited one by one. No GTK here.
#pragma once

#include <string>

// True when the text holds a character that is not white space (the
// character-state tree can then be accepted).
bool has_visible_text(const std::string& text);
// The name typed for a taxon made fit for the command: blanks, tabs and ";"
// become "_", line ends inside the name too, and white space at its end is
// dropped.
std::string typed_taxon_name(const std::string& text);
// "taxname / <name> <taxon>;"
std::string taxname_text(const std::string& typed, int taxon);
