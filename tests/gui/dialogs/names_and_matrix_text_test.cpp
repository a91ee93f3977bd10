// The character names dialog's cleaning of names and its cname command, and
// the size rules of the new matrix dialog.
#include "gui/dialogs/names_and_matrix_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(CharacterNames, Cleaning) {
  struct Case {
    const char* text;
    int name_mode;
    const char* want;
  };
  for (const Case& t : {
           Case{"wing colour  ", 1, "wing_colour"},
           Case{"a;b\tc", 1, "a_b_c"},
           Case{"two\nlines", 1, "two_lines"},
           Case{"   ", 1, "___"},
           Case{"red\nlight blue\n\n", 0, "red\nlight_blue"},
           Case{"a;b\r\nc d", 0, "a_b\r\nc_d"},
           Case{"", 0, ""},
       }) {
    std::string s = t.text;
    ridofblanks(s, t.name_mode);
    EXPECT_EQ(s, t.want) << t.text;
  }
}

TEST(CharacterNames, Commands) {
  EXPECT_EQ(charname_command(3, true, "wing_colour", true, "red\nblue"), "cname +3 wing_colour red\nblue;");
  EXPECT_EQ(charname_command(0, false, default_charname(0), true, ""), "cname {0 Char_0_ ;");
  // Blanks and ";" never reach the command as they are.
  EXPECT_EQ(charname_command(2, true, "leg; xwipe", true, "x;y\nz z"), "cname +2 leg__xwipe x_y\nz_z;");
  EXPECT_EQ(charname_command(5, true, "length", false, "ignored"), "cname +5 length ;");
}

TEST(CharacterNames, StateViewAndWalk) {
  EXPECT_EQ(state_names_text({"red", "blue", nullptr, "green"}), "red\nblue");
  EXPECT_EQ(state_names_text({}), "");
  EXPECT_EQ(next_character(3, 5), 4);
  EXPECT_EQ(next_character(4, 5), 0);  // after the last, back to 0
}

TEST(NewMatrix, ContinuousCharactersAndCellSize) {
  NewMatrixChoice c;
  c.continuous = 5;
  new_matrix_counts_changed(c);
  EXPECT_EQ(c.cell_bytes, 4);  // continuous characters force 32 states
  new_matrix_cells_chosen(c, 1);
  EXPECT_EQ(c.continuous, 0);  // "8 states" drops them
  EXPECT_EQ(new_matrix_cell_bytes(c), 1);
  c.characters = 3;
  c.continuous = 7;
  new_matrix_counts_changed(c);
  EXPECT_EQ(c.continuous, 3);  // never more than the characters
  EXPECT_EQ(new_matrix_cell_bytes(c), 4);
  new_matrix_cells_chosen(c, 4);
  EXPECT_EQ(c.continuous, 3);
}
