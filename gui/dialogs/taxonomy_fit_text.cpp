/*
 * Composes the taxonomy command: typed names become endings, the scope list yields one tree
 * number, and taxonomy_fit_command joins these inputs with the settings.
 */
#include "gui/dialogs/taxonomy_fit_text.h"

#include <cctype>

#include "core/core.h"

TaxonomyFitSettings taxonomy_fit_settings;

std::string typed_group_endings(const std::string& typed) {
  std::string text;
  size_t i = 0;
  while (i < typed.size()) {
    while (i < typed.size() && std::isspace(static_cast<unsigned char>(typed[i]))) ++i;
    // Trailing white space ends the loop here, so no "=" is added without a word. The text "idae
    // inae " gives " =idae =inae".
    if (i >= typed.size()) break;
    const size_t start = i;
    while (i < typed.size() && !std::isspace(static_cast<unsigned char>(typed[i]))) ++i;
    text += " =" + typed.substr(start, i - start);
  }
  return text;
}

int verbose_description_tree(const int* tree_scope, int trees, bool all) {
  int found = -1;
  for (int t = 0; t < trees; ++t) {
    if (!all && !(tree_scope && tree_scope[t] == 1)) continue;
    if (found >= 0) return -2;
    found = t;
  }
  return found;
}

// Action 3 on tree 2 with all groups gives "taxon !! 2 ;"; best_worst has no effect there.
std::string taxonomy_fit_command(const TaxonomyFitSettings& s, const TaxonomyFitInputs& in) {
  std::string text;
  if (s.action == 3)
    text = fmt("taxon !! %i ", in.tree);
  else
    text = s.best_worst ? "taxon | " : "taxon & ";
  if (s.action == 1) text += "? ";
  if (s.groups == 2) text += in.endings;
  if (s.action == 1 || s.action == 2) text += " >" + in.target_groups;
  return text + ";";
}
