// The choice of trees and taxa shared by the comparison dialogs: the two
// directions of a taxon list and the completion of the scope lists at OK.
#include "gui/dialogs/tree_taxon_choice_text.h"

#include <gtest/gtest.h>

#include <vector>

TEST(TreeTaxonChoice, TaxonListDirections) {
  // A list preset from the scope list and read back gives the list again, in
  // both directions; the kept direction marks the taxa that were not picked.
  const std::vector<int> scope = {1, 0, 0, 1, -1};
  for (TaxonList d : {TaxonList::marked, TaxonList::kept}) {
    std::vector<int> flags, back;
    for (int e : scope) flags.push_back(taxon_flag_from_scope(e, d));
    for (int f : flags) back.push_back(taxon_scope_from_flag(f, d));
    if (d == TaxonList::marked) {
      EXPECT_EQ(flags, (std::vector<int>{1, 0, 0, 1, 0}));
      EXPECT_EQ(back, (std::vector<int>{1, 0, 0, 1, 0}));
    } else {
      EXPECT_EQ(flags, (std::vector<int>{0, 1, 1, 0, 1}));
      EXPECT_EQ(back, (std::vector<int>{1, 0, 0, 1, 0}));
    }
  }
  // A kept list in which every taxon is picked leaves the scope list all 0.
  std::vector<int> all;
  for (int i = 0; i < 4; ++i) all.push_back(taxon_scope_from_flag(1, TaxonList::kept));
  EXPECT_EQ(all, (std::vector<int>{0, 0, 0, 0}));
}

TEST(TreeTaxonChoice, AllChoicesOverwriteTheScopeListsAtOk) {
  struct Case {
    ScopeChoice choice;
    std::vector<int> trees, taxa;
  };
  const std::vector<int> trees0 = {0, 1, 0}, taxa0 = {1, 0, 1, 0};
  for (const Case& c : {Case{{1, 0, 1, 0}, {1, 1, 1}, {0, 0, 0, 0}},     // all and all
                        Case{{0, 1, 1, 0}, {0, 1, 0}, {0, 0, 0, 0}},     // a list of trees
                        Case{{1, 0, 0, 2}, {1, 1, 1}, {1, 0, 1, 0}}}) {  // taxon groups
    std::vector<int> trees = trees0, taxa = taxa0;
    complete_scope_lists(c.choice, trees.data(), 3, taxa.data(), 4);
    EXPECT_EQ(trees, c.trees);
    EXPECT_EQ(taxa, c.taxa);
  }
}
