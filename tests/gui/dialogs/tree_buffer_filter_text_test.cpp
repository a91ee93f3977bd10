// The tree-buffer filter's command and what its kept choices become.
#include "gui/dialogs/tree_buffer_filter_text.h"

#include <gtest/gtest.h>

TEST(TreeBufferFilterText, Commands) {
  struct Case {
    TreeFilterChoice c;
    double more, shorter;
    const char* want;
  };
  for (Case k :
       {Case{{}, 0, 0, "unique;"}, Case{{1, 0, 0, 0, 1, 1}, 0, 0, "unique*[;"}, Case{{2, 0, 0, 0, 0, 0}, 7, 7, "best;"},
        Case{{2, 1, 0, 0, 1, 1}, 3, 9, "best*[3.00000;"}, Case{{2, 1, 0, 0, 1, 0}, 4, 0, "best*4.00000;"},
        Case{{2, 0, 1, 0, 0, 0}, 9, 2, "best-2.00000;"}, Case{{2, 0, 1, 0, 0, -1}, 0, 2.5, "best]-2.50000;"}})
    EXPECT_EQ(tree_filter_text(k.c, k.more, k.shorter), k.want);
}

TEST(TreeBufferFilterText, KeptChoicesBetweenOpenings) {
  // "more than" with 0 steps: the next opening shows "suboptimal".
  TreeFilterChoice c{2, 1, 0, 0, 0, 0};
  EXPECT_EQ(tree_filter_text(c, 0, 0), "best0.00000;");
  EXPECT_EQ(c.M, 0);
  tree_filter_opening(c, 5, true);
  EXPECT_EQ(c.M, 0);
  // "more than" with steps: the next opening shows the interpreter's suboptimal.
  c = {2, 1, 0, 0, 0, 1};
  EXPECT_EQ(tree_filter_text(c, 4, 0), "best[4.00000;");
  tree_filter_opening(c, 6.5, true);
  EXPECT_EQ(c.M, 1);
  EXPECT_EQ(c.K, 6.5);
  EXPECT_EQ(c.C, 1);
  // "shorter than" keeps its steps; without constraints they are ignored.
  c = {2, 0, 1, 0, 0, -1};
  EXPECT_EQ(tree_filter_text(c, 0, 3), "best]-3.00000;");
  tree_filter_opening(c, 1, false);
  EXPECT_EQ(c.S, 3);
  EXPECT_EQ(c.C, 0);
  EXPECT_EQ(tree_filter_text(c, 0, 3), "best-3.00000;");
}
