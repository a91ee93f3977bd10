// The records that opendlg reads from a dialog definition: the numbers its
// controls get, the dependences and choice groups that link them, the
// scaling of their places, and the inactive buttons, which the headless
// program cannot show. A window stand-in runs the dialog read and gives the
// answer of the user.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core_private.h"
#include "macro/macro_state.h"
#include "tests/support/test_session.h"

namespace {

class UserDialogReader : public TrappedInterpreterTest {
 protected:
  static int answer;
  static int runs;
  void SetUp() override {
    TrappedInterpreterTest::SetUp();
    runs = 0;
    user_dialog_window.run_dialog = [] {
      ++runs;
      return answer;
    };
  }
  void TearDown() override {
    user_dialog_window = UserDialogWindow{};
    if (domacros) run("macro-;");
    TrappedInterpreterTest::TearDown();
  }
  const std::vector<DialogControl>& level(int n) { return user_dialogs.levels[n].butt; }
};
int UserDialogReader::answer = 1;
int UserDialogReader::runs = 0;

TEST_F(UserDialogReader, ControlsGetTheirNumbersLinksAndScaledPlaces) {
  answer = 1;
  run("macro=; var: a b c d e[10] ;\n"
      "opendlg 10 20 300 200 Main\n"
      "  check 0 8 16 100 20 tick\n"
      "  + spin 1 10 1 0 0 50 20 n\n"
      "    check 2 0 0 1 1 inner\n"
      "  =\n"
      "  choose 3 [0] 0 0 1 1 first\n"
      "    0 0 1 1 second\n"
      "    [-0] 0 0 1 1 third;\n"
      "  check 4 0 0 1 1 after\n"
      "  frame [-6] 0 0 1 1 fr\n"
      "  subdlg 0 0 1 1 More\n"
      "    1 2 3 4 Sub\n"
      "    check 1 0 0 1 1 sub\n"
      "  closedlg ;\n"
      "  check 2 0 0 1 1 last\n"
      "closedlg\n"
      "quote status 'exstatus';");
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(macro_control.last_exstatus, 1);
  const auto& b = level(0);
  ASSERT_EQ(b.size(), 10u);
  struct Want {
    int kind, number, controller, negated, first_choice, next_choice, inactive;
  };
  const Want want[] = {
      {UDC_CHECK, 100, -1, 0, -1, -1, 0}, {UDC_SPIN, 401, 0, 0, -1, -1, 0},  {UDC_CHECK, 110, 0, 0, -1, -1, 0},
      {UDC_CHOICE, 300, -1, 0, -1, 4, 1}, {UDC_CHOICE, 301, -1, 0, 3, 5, 0}, {UDC_CHOICE, 302, 0, 1, 3, -1, 0},
      {UDC_CHECK, 120, -1, 0, -1, -1, 0}, {UDC_FRAME, 800, 6, 1, -1, -1, 0}, {UDC_SUBDLG, 700, -1, 0, -1, -1, 0},
      {UDC_CHECK, 130, -1, 0, -1, -1, 0},
  };
  for (size_t i = 0; i < b.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(b[i].kind, want[i].kind);
    EXPECT_EQ(b[i].number, want[i].number);
    EXPECT_EQ(b[i].controller, want[i].controller);
    EXPECT_EQ(b[i].negated, want[i].negated);
    EXPECT_EQ(b[i].first_choice, want[i].first_choice);
    EXPECT_EQ(b[i].next_choice, want[i].next_choice);
    EXPECT_EQ(b[i].inactive, want[i].inactive);
  }
  // Places are scaled by 1.25 and truncated; the window's own place is not.
  EXPECT_EQ(b[0].x, 10);
  EXPECT_EQ(b[0].y, 20);
  EXPECT_EQ(b[0].width, 125);
  EXPECT_EQ(b[0].height, 25);
  EXPECT_EQ(b[1].minimum, 1);
  EXPECT_EQ(b[1].maximum, 10);
  EXPECT_EQ(b[1].variable, 1);
  EXPECT_EQ(b[3].variable, 3);
  EXPECT_EQ(b[5].variable, 3);
  EXPECT_EQ(b[5].text, "third");
  EXPECT_EQ(user_dialogs.levels[0].dlgtitle, "Main");
  EXPECT_EQ(user_dialogs.levels[0].dlglox, 10);
  EXPECT_EQ(user_dialogs.levels[0].dlghix, 300);
  // The secondary dialog: its own level, its own counters.
  EXPECT_EQ(b[8].level, 1);
  ASSERT_EQ(level(1).size(), 1u);
  EXPECT_EQ(level(1)[0].number, 100);
  EXPECT_EQ(user_dialogs.levels[1].dlgtitle, "Sub");
  EXPECT_EQ(user_dialogs.levels[1].dlghiy, 4);
}

TEST_F(UserDialogReader, CancelIsTheExitStatusAndGroupButtonsWithoutTreesAreInactive) {
  answer = 0;
  run("macro=; xread 2 4 a 00 b 01 c 10 d 11 ;\n"
      "opendlg 0 0 1 1 t\n  tgroup 0 0 1 1 ;\n  agroup 0 0 1 1 ;\nclosedlg\n");
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(macro_control.last_exstatus, 0);
  ASSERT_EQ(level(0).size(), 2u);
  EXPECT_EQ(level(0)[0].inactive, 1);
  EXPECT_EQ(level(0)[1].inactive, 0);
}

TEST_F(UserDialogReader, AnErrorShowsNoDialog) {
  answer = 1;
  run("macro=;\nopendlg 0 0 1 1 t\n  check 0 0 0 1 1 a\n  bogus 1\nclosedlg\n");
  EXPECT_EQ(runs, 0);
}

TEST_F(UserDialogReader, TextIntoAVariableIsCutToItsCells) {
  run("macro=; var: s[3] ;");
  // Three cells of 8 bytes hold 23 characters and the end.
  EXPECT_TRUE(store_variable_text(0, std::string(23, 'x')));
  EXPECT_EQ(cell_string(0), std::string(23, 'x'));
  EXPECT_FALSE(store_variable_text(0, std::string(40, 'y')));
  EXPECT_EQ(cell_string(0), std::string(23, 'y'));
}

}  // namespace
