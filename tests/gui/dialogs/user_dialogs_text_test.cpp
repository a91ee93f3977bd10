// The activity of the controls of a script-defined dialog as the checks and
// choices they depend on change.
#include "gui/dialogs/user_dialogs_text.h"

#include <gtest/gtest.h>

namespace {

DialogControl control(int kind, int number, int controller = -1, int negated = 0) {
  DialogControl c;
  c.kind = kind;
  c.number = number;
  c.controller = controller;
  c.negated = negated;
  return c;
}

// A check (0), a control under "+" (1) and one under "-" (2).
std::vector<DialogControl> check_with_two() {
  return {control(UDC_CHECK, 100), control(UDC_FRAME, 800, 0, 0), control(UDC_FRAME, 810, 0, 1)};
}

}  // namespace

TEST(UserDialogActivity, ControlsFollowTheirCheck) {
  auto butt = check_with_two();
  ControlActivity a = set_active_ctrls(butt, true);
  EXPECT_EQ(a.sensitive, (std::vector<int>{-1, 0, 1}));
  butt[0].value = 1;  // ticked: the "-" control greys at once
  a = set_active_ctrls(butt, true);
  EXPECT_EQ(a.sensitive, (std::vector<int>{-1, 1, 0}));
  // A check inactive from the start switches its controls off when ticked.
  butt[0].inactive = 1;
  a = set_active_ctrls(butt, true);
  EXPECT_EQ(a.sensitive, (std::vector<int>{0, 0, 0}));
}

TEST(UserDialogActivity, TheSelectionPassesOnFromAChoiceSwitchedOff) {
  // A check (0) and a group of three choices (1, 2, 3); the third depends
  // on the check being ticked and is selected.
  std::vector<DialogControl> butt = {control(UDC_CHECK, 100), control(UDC_CHOICE, 300), control(UDC_CHOICE, 301),
                                     control(UDC_CHOICE, 302, 0, 0)};
  butt[1].next_choice = 2;
  butt[2].next_choice = 3;
  butt[2].first_choice = butt[3].first_choice = 1;
  butt[0].value = 1;
  butt[1].value = 2;
  ControlActivity a = set_active_ctrls(butt, true);
  EXPECT_TRUE(a.selected.empty());
  EXPECT_EQ(a.sensitive[3], 1);
  butt[0].value = 0;
  a = set_active_ctrls(butt, true);
  EXPECT_EQ(a.sensitive[3], 0);
  EXPECT_EQ(a.selected, (std::vector<int>{1}));  // the first active choice before it
  EXPECT_EQ(butt[1].value, 0);
  // With the first choice inactive, the second takes it.
  butt[1].value = 2;
  butt[1].inactive = 1;
  a = set_active_ctrls(butt, true);
  EXPECT_EQ(a.selected, (std::vector<int>{2}));
  EXPECT_EQ(butt[1].value, 1);
  // Controls under a choice follow whether it is selected.
  butt.push_back(control(UDC_FRAME, 800, 2, 0));
  butt.push_back(control(UDC_FRAME, 810, 2, 1));
  a = set_active_ctrls(butt, true);
  EXPECT_EQ(a.sensitive[4], 1);
  EXPECT_EQ(a.sensitive[5], 0);
  butt[1].value = 0;
  a = set_active_ctrls(butt, true);
  EXPECT_EQ(a.sensitive[4], 0);
  EXPECT_EQ(a.sensitive[5], 1);
}

TEST(UserDialogActivity, CladesNeedATaxonomyAndData) {
  std::vector<DialogControl> butt = {control(UDC_CLADSEL, 512)};
  EXPECT_EQ(set_active_ctrls(butt, false).sensitive[0], 0);
  EXPECT_EQ(set_active_ctrls(butt, true).sensitive[0], -1);
}
