// The texts the save data dialog runs and its report of what was saved, and
// the criteria of critical differences of the compare data dialog.
#include "gui/dialogs/save_compare_data_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Leaves `trees` and `all` at their defaults, both on. The report cases below depend on this: with
// `all` on, groups are reported as plain "groups", and only after `all` is cleared are they split
// into taxon and character groups.
SaveDataChoice only_trees() {
  SaveDataChoice c;
  c.data = c.char_settings = c.char_names = c.tax_settings = c.step_matrices = c.groups = c.blocks = c.constraints = 0;
  return c;
}
}  // namespace

TEST(SaveData, FirstText) {
  SaveDataChoice all;
  EXPECT_EQ(save_data_first_text(all, false, false), " cost[;xread **;; quote ., ;");
  // The second argument adds "vlink**;" and the third adds "cost >>;". They act independently,
  // since the no_data case passes only the third and gets only "cost >>;".
  EXPECT_EQ(save_data_first_text(all, true, true), " cost[;xread **;; quote ., ;vlink**;cost >>;");
  SaveDataChoice active = all;
  active.all = 0;
  active.char_settings = 0;
  // With `all` and the character settings off, neither flag adds anything, and xread takes "-" in
  // place of "**".
  EXPECT_EQ(save_data_first_text(active, true, true), " xread -; quote ., ;");
  SaveDataChoice no_data = all;
  no_data.data = 0;
  // Without the data, "cc ; cost * ;" takes the place of the xread and quote commands, while the
  // leading " cost[;" stays.
  EXPECT_EQ(save_data_first_text(no_data, false, true), " cost[;cc ; cost * ; cost >>;");
  // With nothing to write in this part the text is a single blank, not an empty string.
  EXPECT_EQ(save_data_first_text(only_trees(), true, true), " ");
}

TEST(SaveData, SecondText) {
  SaveDataChoice all;
  EXPECT_EQ(save_data_second_text(all), " ancs;smatrix * ; xgroup * ; agroup * ; taxco ; blocks *; ");
  // Active only: no taxon settings and no blocks.
  SaveDataChoice active = all;
  active.all = 0;
  // Clearing `all` also changes the form of the commands: ancs takes "-" and both group commands
  // take "!" in place of "*".
  EXPECT_EQ(save_data_second_text(active), " ancs -; smatrix * ; xgroup ! ; agroup ! ; ");
  EXPECT_EQ(save_data_second_text(only_trees()), " ");
}

TEST(SaveData, Report) {
  struct Case {
    SaveDataChoice c;
    const char* want;
  };
  SaveDataChoice all;
  SaveDataChoice active = all;
  active.all = 0;
  active.blocks = 0;
  SaveDataChoice groups_only = only_trees();
  groups_only.groups = 1;
  groups_only.trees = 0;
  SaveDataChoice char_groups = groups_only;
  char_groups.all = 0;
  char_groups.char_settings = 1;
  SaveDataChoice smat_trees = only_trees();
  // Two items are still joined by ", and ", with the comma, just as in the longer lists.
  smat_trees.step_matrices = 1;
  for (const Case& t : {
           Case{all, "data, block definitions, step matrices, groups, and trees"},
           Case{active, "data, step matrices, taxon groups, character groups, and trees"},
           Case{only_trees(), "trees"},
           Case{groups_only, "groups"},
           Case{char_groups, "character groups"},
           Case{smat_trees, "step matrices, and trees"},
       })
    EXPECT_EQ(save_data_report(t.c), t.want);
}

TEST(CompareData, CriteriaOfCriticalDifferences) {
  int mode = CRITICAL_SYNAPOMORPHIES | CRITICAL_SCORES;  // both, "or"
  EXPECT_TRUE(and_or_offered(mode));
  mode |= CRITICAL_AND;
  // The mask keeps the two criteria, which together make 3, so going back to "or" does not lose
  // either of them.
  mode &= 3;  // "or" after "and" clears bit 3
  EXPECT_EQ(mode, 3);
  mode = toggle_criterion(mode, CRITICAL_SCORES);
  EXPECT_FALSE(and_or_offered(mode));  // one criterion: no and/or choice
  mode = toggle_criterion(mode, CRITICAL_SCORES);
  EXPECT_TRUE(and_or_offered(mode));
}

TEST(CompareData, AnswersAndTheirRadios) {
  // The two functions must be inverses over all four columns, or a stored answer would come back
  // under another radio button.
  for (int column = 0; column < 4; ++column) EXPECT_EQ(column_of_decision(decision_of_column(column)), column);
  EXPECT_EQ(decision_of_column(2), '?');
  EXPECT_EQ(column_of_decision('x'), 0);  // anything else is Yes
}
