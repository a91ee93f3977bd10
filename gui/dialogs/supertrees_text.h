// The supertree dialog's settings and the mixtrees command it composes. No GTK.
#pragma once

#include <string>

// Kept for the whole run. At most one of randomizations and stabilizations
// is not 0; with both 0 the command only warns about incompatible trees.
struct SupertreeSettings {
  int randomizations = 5;  // R: random orders of the trees tried for incompatible trees
  int stabilizations = 0;  // S: repeat until the supertree is stable, S times
  int every = 5;           // E: recalculate every E randomizations (with S)
  int output = 1;          // 1 show/save the tree diagram, 0 save the tree to RAM
};
extern SupertreeSettings supertree_settings;

// The mixtrees command of the settings.
std::string supertree_command(const SupertreeSettings& s);
// The taxa picked are the taxa included; the command takes those left out:
// every entry of the taxon scope list flips (1 to 0, anything else to 1).
void invert_taxon_scope(int* taxon_scope, int taxa);
