// The choice of trees and taxa that the comparison dialogs of the Trees menu
// share: all trees, a list of trees or the trees of tree groups; all taxa, a
// list of taxa or the taxa of taxon groups. The choice travels to the
// command in the scope lists (treescopelist, taxscopelist), which the scope
// reader takes while use_menuscopes is set. No GTK here.
#pragma once

// Which taxa a list of taxa names: those marked 1 in taxscopelist (marked),
// or those left unmarked, every other taxon being marked (kept).
enum class TaxonList { marked, kept };

// The choice made in one dialog; every opening starts from all and all.
struct ScopeChoice {
  int all_trees = 1;    // 1: every tree
  int tree_state = 0;   // 0 all, 1 a list of trees, 2 tree groups
  int all_taxa = 1;     // 1: every taxon
  int taxon_state = 0;  // 0 all, 1 a list of taxa, 2 taxon groups
};

// A taxon's flag in the selection list (1 = picked) preset from its scope
// entry, and its scope entry from the flag picked.
int taxon_flag_from_scope(int entry, TaxonList direction);
int taxon_scope_from_flag(int flag, TaxonList direction);
// At OK: with all trees, the first trees entries of the tree scope list
// become 1; with all taxa, the first taxa entries of the taxon scope list
// become 0 (either list may be null).
void complete_scope_lists(const ScopeChoice& choice, int* tree_scope, int trees, int* taxon_scope, int taxa);
