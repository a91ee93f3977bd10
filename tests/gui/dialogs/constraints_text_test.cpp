// The force commands of the define constraints dialog, and when OK can be
// pressed.
#include "gui/dialogs/constraints_text.h"

#include <gtest/gtest.h>

// Compares the command text built from a ConstraintSettings and the negative tree, then the
// condition for pressing OK. The rows fill the settings by position, so reordering the struct's
// fields would change what each row tests.
TEST(Constraints, Commands) {
  struct Case {
    ConstraintSettings s;
    int negative_tree;
    const char* text;
  };
  const Case cases[] = {
      {{1, 2, 0, 1, 5, 0, 0}, 5, "force = &2 : &5  ; "},
      {{1, 0, 0, 0, 0, 0, 1}, 0, "force / &0 >  ; "},
      {{0, 0, 0, 1, 3, 0, 0}, 3, "force : &3  ; "},
      {{1, 1, 0, 1, 4, 1, 1}, 4, "force / &1 > : &4 <  ; "},
  };
  for (const Case& c : cases) EXPECT_EQ(constraints_command(c.s, c.negative_tree), c.text);
}

TEST(Constraints, BothSidesOnOneTreeNeedRoomForACopy) {
  ConstraintSettings s;
  EXPECT_FALSE(constraints_ok_allowed(s, 3, 10));  // nothing on
  s.positive_on = s.negative_on = 1;
  // Both sides on tree 2 pass with 3 against 10 but fail with 10 against 10.
  s.positive_tree = s.negative_tree = 2;
  EXPECT_TRUE(constraints_ok_allowed(s, 3, 10));
  EXPECT_FALSE(constraints_ok_allowed(s, 10, 10));
  s.negative_tree = 1;
  EXPECT_TRUE(constraints_ok_allowed(s, 10, 10));
  // With one side off, equal tree numbers no longer matter.
  s.negative_on = 0;
  s.negative_tree = 2;
  EXPECT_TRUE(constraints_ok_allowed(s, 10, 10));
}
