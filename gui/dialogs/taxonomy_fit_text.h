// The taxonomy-fit dialog's settings and the taxonomy command it composes.
// No GTK.
#pragma once

#include <string>

struct TaxonomyFitSettings {
  int action = 0;      // 0 report, 1 query for storing misplaced taxa, 2 store them, 3 verbose description
  int best_worst = 0;  // report only the best and worst (0 at every opening)
  int groups = 0;      // groups to test: 0 all, 1 selected on the taxonomy tree, 2 typed (all at every opening)
};
extern TaxonomyFitSettings taxonomy_fit_settings;

// The typed name endings as the command takes them: " =" before each word
// (white space around and between the words dropped); empty when no word.
std::string typed_group_endings(const std::string& typed);
// The tree a verbose description names: the first tree counted (every tree
// when all is set, else those marked in the scope list); -1 when none, -2
// when a second one counts.
int verbose_description_tree(const int* tree_scope, int trees, bool all);

// What the command takes besides the settings.
struct TaxonomyFitInputs {
  int tree = 0;               // the tree of a verbose description
  std::string endings;        // typed_group_endings of the typed names
  std::string target_groups;  // the groups of the misplaced taxa, from the two-groups dialog
};
// The command, ";" included.
std::string taxonomy_fit_command(const TaxonomyFitSettings& s, const TaxonomyFitInputs& in);
