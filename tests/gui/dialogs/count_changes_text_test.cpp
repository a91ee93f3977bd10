// The change command of the count-specific-changes dialog and when its "Ok"
// may be pressed.
#include "gui/dialogs/count_changes_text.h"

#include <gtest/gtest.h>

#include <string>

// Checks how two texts and a display kind become a change command, and when the dialog lets the
// user press "Ok". Composing gives back an optional, which is empty when either text is empty. The
// readiness test is separate and also rejects texts made only of blanks, tabs and newlines.
TEST(CountChanges, CommandOfEachDisplayKind) {
  struct Case {
    int display;
    const char* from;
    const char* to;
    const char* text;
  };
  // Only the mark after "change" depends on the display value: a blank for 0, "]" for 1, "[" for
  // 2. Newlines inside the texts pass through unchanged.
  for (const Case c :
       {Case{0, "0", "1", "change   // [ 0 ][ 1 ] ; "}, Case{1, "0", "1 2", "change ] // [ 0 ][ 1 2 ] ; "},
        Case{2, "0", "1", "change [ // [ 0 ][ 1 ] ; "}, Case{0, "0\n1", "2\n", "change   // [ 0\n1 ][ 2\n ] ; "}}) {
    const auto text = count_changes_text(c.display, c.from, c.to);
    ASSERT_TRUE(text) << c.display;
    EXPECT_EQ(*text, c.text);
  }
  EXPECT_FALSE(count_changes_text(0, "", "1"));
  EXPECT_FALSE(count_changes_text(0, "0", ""));
}

TEST(CountChanges, LongTextsGoWholeIntoTheCommand) {
  std::string from, to;
  // Each text reaches 12000 characters, so a fixed buffer of a smaller size would show up as a cut
  // command.
  for (int i = 0; i < 6000; ++i) from += "0 ";
  for (int i = 0; i < 6000; ++i) to += "1 ";
  const auto text = count_changes_text(1, from, to);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "change ] // [ " + from + " ][ " + to + " ] ; ");
}

TEST(CountChanges, OkNeedsVisibleTextInBoth) {
  struct Case {
    const char* from;
    const char* to;
    bool ready;
  };
  for (const Case c : {Case{"0", "1", true}, Case{"", "1", false}, Case{"0", "", false}, Case{"  \n\t", "1", false},
                       Case{"0", " ", false}, Case{" a ", "\nb", true}})
    EXPECT_EQ(count_changes_ready(c.from, c.to), c.ready) << "[" << c.from << "] [" << c.to << "]";
}
