// The analysis settings dialogs (implicit enumeration, collapsing rule,
// search level, consensus options, outgroup, suboptimal values, block of
// character selections): their command texts and the pure rules they load
// their controls by. No GTK here: the texts are tested without a display.
#pragma once

#include <string>

// Implicit enumeration: "coll auto;" when collapsing, "constr=;" when
// enforcing the constraints, then "ie;" (no blanks between the pieces).
std::string ienum_text(bool collapse, bool constraints);
// The collapsing rule (0 to 6) as its command.
std::string collapse_rule_text(int rule);
// The consensus switches: collapse with the rule in effect, and exclude the
// taxa missing from some tree.
std::string consense_options_text(int collapse, int exclude);
// The level spin of a search level (10 x level + 0.5, cut to a whole number).
int search_level_spin(double level);
// What the search-level dialog prints on OK.
std::string search_level_note(int spin, double level, int taxa);
// The outgroup command.
std::string outgroup_text(int taxon);
// The suboptimal command the menu runs after the dialog: from a reference
// tree and percentage of branches, or by hand.
std::string suboptimal_text(int autoset, int reference, double percent, double steps, double relative);

// The number of taxa the search level of the automatic new-technology
// search is set for, and whether that level is in use: set by the level
// dialogs, read by the new-technology search dialog. (The level itself is
// the search's own.)
extern int autoset_nt;
extern int autosetit;

// A typed outgroup: the kind of text and the taxon it names.
struct TypedTaxon {
  enum Kind { Empty, Number, Name } kind = Empty;
  int number = -1;   // the number typed (kind Number)
  std::string text;  // the text typed, blanks around it dropped
};
TypedTaxon read_typed_taxon(const std::string& typed);
