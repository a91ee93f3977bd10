// The commands of the landmark alignment and landmarks-as-SVG dialogs, and
// the check of the characters against the method of alignment.
#include "gui/dialogs/landmark_dialogs_text.h"

#include <gtest/gtest.h>

// Checks the alignment command for the tree-based form and the three other methods, the SVG
// command, and which characters each method accepts. The settings object passed to the validity
// check also remembers which warnings were given, so repeated calls must use the same object.
TEST(LandmarkAlignment, Commands) {
  LandmarkAlignment tree;
  tree.cycles = 5;
  EXPECT_EQ(lmrealign_command(tree), "lmr  tree 0 cycles 5 level 1  / ;");
  struct Case {
    int method, size, reference, a, b;
    const char* text;
  };
  const Case cases[] = {
      {0, 1, 3, 0, 1, "lmr !pair [3]  / ;"}, {0, 0, 3, 0, 1, "lmr pair [3]  / ;"},   {1, 0, 0, 0, 1, "lmr  rftra  / ;"},
      {1, 1, 0, 0, 1, "lmr   !rftra  / ;"},  {2, 0, 0, 2, 7, "lmr twop (2 7)  / ;"},
  };
  for (const Case& c : cases) {
    LandmarkAlignment s;
    // The default settings compose the tree form, so it must be switched off before the method
    // counts. The reference is then written only for method 0 and the two points only for method
    // 2.
    s.phylogenetic = 0;
    s.method = c.method;
    s.size = c.size;
    s.reference = c.reference;
    s.point_a = c.a;
    s.point_b = c.b;
    EXPECT_EQ(lmrealign_command(s), c.text);
  }
  EXPECT_EQ(lmbox_command("a.svg", 0, 4), "lmbox a.svg 0 4 = . ;");
}

TEST(LandmarkAlignment, MethodsRefuseCharactersTheyCannotAlignAndWarnOnce) {
  struct Case {
    int method, count_3d, count_2d;
    bool valid;
    int warn;
  };
  const Case cases[] = {
      {0, 2, 2, true, 0},
      {1, 0, 3, true, 0},
      {1, 1, 0, false, LM_WARN_RFTRA},
      {2, 0, 1, true, 0},
      {2, 0, 2, false, LM_WARN_BASELINE_MANY},
      {2, 1, 1, false, LM_WARN_BASELINE_3D},
      {2, 1, 2, false, LM_WARN_BASELINE_3D | LM_WARN_BASELINE_MANY},
  };
  for (const Case& c : cases) {
    LandmarkAlignment s;
    s.method = c.method;
    // Starting from -1 shows that the check writes 0 itself when there is nothing to warn about.
    int warn = -1;
    EXPECT_EQ(landmark_alignment_valid(&s, c.count_3d, c.count_2d, &warn), c.valid);
    EXPECT_EQ(warn, c.warn);
    // The same check again in the same opening warns no more.
    EXPECT_EQ(landmark_alignment_valid(&s, c.count_3d, c.count_2d, &warn), c.valid);
    // Silence does not mean acceptance: the refused rows are still refused on the second call.
    EXPECT_EQ(warn, 0);
  }
}
