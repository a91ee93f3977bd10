/*
 * Converts taxon picks to scope entries and back, and fills the scope lists for the all choices.
 */
#include "gui/dialogs/tree_taxon_choice_text.h"

int taxon_flag_from_scope(int entry, TaxonList direction) {
  if (direction == TaxonList::marked) return entry > 0 ? 1 : 0;
  return entry < 1 ? 1 : 0;
}

int taxon_scope_from_flag(int flag, TaxonList direction) {
  // A flag other than 1 counts as unpicked; with kept, flag 1 gives entry 0 and flag 0 gives entry
  // 1.
  const int picked = flag == 1 ? 1 : 0;
  return direction == TaxonList::marked ? picked : 1 - picked;
}

void complete_scope_lists(const ScopeChoice& choice, int* tree_scope, int trees, int* taxon_scope, int taxa) {
  if (choice.all_trees && tree_scope)
    for (int t = 0; t < trees; ++t) tree_scope[t] = 1;
  if (choice.all_taxa && taxon_scope)
    for (int i = 0; i < taxa; ++i) taxon_scope[i] = 0;
}
