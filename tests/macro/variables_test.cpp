// Tests of user variables and arrays and of the macro reader's expansion of
// quoted references: the layout of arrays (row-pointer cells, dimension
// records), references with indices and ranges under each protection mode,
// values written into the text, and text held in cells. Variables are
// declared and given values through the folder's own functions, since the
// commands that declare and set them are built on top of these.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/macro_session.h"

namespace {

class MacroVariables : public MacroTest {};

TEST_F(MacroVariables, ArraysAreLaidOutWithRowPointers) {
  struct Case {
    std::vector<int> sizes;
    int cells;
    std::vector<int> pointers;  // the values of cells 0 on
    std::string element;        // a reference
    int cell;                   // the cell it designates
  };
  const Case cases[] = {
      {{3, 4}, 15, {3, 7, 11}, "[1 2]", 9},
      {{2, 2, 2}, 14, {2, 4, 6, 8, 10, 12}, "[1 0 1]", 11},
      {{2, 3}, 8, {2, 5}, "[1,2]", 7},
      {{2, 1, 1, 1, 2}, 12, {2, 3, 4, 5, 6, 7, 8, 10}, "[1 0 0 0 1]", 11},
  };
  for (const Case& c : cases) {
    on();
    define_varname(0, "a");
    macro_vars.numdims = static_cast<int>(c.sizes.size());
    for (size_t k = 0; k < c.sizes.size(); ++k) macro_vars.dimis[k] = c.sizes[k];
    EXPECT_EQ(set_dimensions(0), c.cells);
    for (size_t i = 0; i < c.pointers.size(); ++i) EXPECT_EQ(cell_value(static_cast<int>(i)), c.pointers[i]) << i;
    set_cell_value(c.cell, 4.5);
    EXPECT_EQ(expand("'a" + c.element + "'"), "4.500000") << c.element;
    // Every row of the last level starts a one-dimensional array of the last size.
    EXPECT_EQ(cell_dims(0), static_cast<int>(c.sizes.size()));
  }
}

TEST_F(MacroVariables, AnArrayMustEndBeforeTheLastCell) {
  on();
  define_varname(990, "big");
  macro_vars.numdims = 1;
  macro_vars.dimis[0] = 10;
  const std::string refused = error_of([] { set_dimensions(990); });
  EXPECT_NE(refused.find("A [10] array uses 10 cells (10 of 1000 available)"), std::string::npos) << refused;
  EXPECT_EQ(macro_vars.usvarname[990], nullptr);
  EXPECT_EQ(error_of([] { set_dimensions(989); }), "");
  // Sizes below 1 are refused before any cell is written.
  macro_vars.dimis[0] = -3;
  EXPECT_NE(error_of([] { set_dimensions(0); }), "");
}

// Every reference stays inside the cells, whatever the protection mode.
TEST_F(MacroVariables, ReferencesAreBoundedUnderEveryMode) {
  struct Case {
    int prot;
    std::string reference;
    std::string result;  // the text, or the first line of the error
  };
  const Case cases[] = {
      {2, "'v[2]'", "7"},
      {2, "'v[3]'", "error: Variable 0 has only 3 values (0-2) for dimension 0"},
      {0, "'v[3]'", "8"},
      {1, "'v[0 1]'", "error: Variable 0 has only 1 dimensions"},
      {2, "'v[-1]'", "error: Index -1 of variable 0 for dimension 0 is negative"},
      {0, "'v[-1]'", "error: Index -1 of variable 0 for dimension 0 is negative"},
      {0, "'v[0 0 0 0 0 0]'", "error: Variables have at most 5 dimensions"},
      {0, "'v[1000]'", "error: Variable does not exist"},
      {2, "'s[0]'", "error: Variable 4 has only 0 dimensions"},
      {2, "'v[0-1]'", "7.000000 7.000000"},
      {0, "'v[0-1]'", "error: Ranges valid only under macro protected mode"},
      {2, "'v[1-3]'", "error: Range 1-3 of variable 0 is outside its values (0-2) for dimension 0"},
      {2, "'m[0-1 0]'", "error: Ranges are valid only for the last dimension"},
      {2, "'v[0,]'", "error: Unexpected closing bracket, ]"},
      {2, "'v[0]\"", "error: Expression must end and start with the same symbol"},
  };
  for (const Case& c : cases) {
    on(1000, c.prot);
    declare("v", 0, {3});
    for (int i = 0; i < 4; ++i) set_cell_value(i, 7 + (i == 3));
    declare("s", 4, {});
    declare("m", 10, {2, 2});
    EXPECT_EQ(first_line(expand(c.reference)), c.result) << c.prot << " " << c.reference;
  }
}

// A scalar written over a row-pointer cell makes the cell lead nowhere: the
// reference is refused instead of reaching outside the cells.
TEST_F(MacroVariables, ARowPointerOverwrittenLeadsNowhere) {
  on(1000, 0);
  declare("m", 0, {2, 3});
  for (double bad : {-5.0, 1e12, 2000.0}) {
    set_cell_value(1, bad);
    EXPECT_EQ(first_line(expand("'m[1 0]'")), "error: Variable does not exist") << bad;
  }
}

TEST_F(MacroVariables, ValuesAreWrittenAsTheirFormatsSay) {
  struct Case {
    int ints;
    double value;
    const char* format;
    std::string reference;
    std::string text;
  };
  const Case cases[] = {
      {0, 5, "%f", "'x'", "5"},
      {0, 5, "%f", "\"x\"", "5"},
      {0, 2.5, "%.3f", "'x'", "2.500"},
      {0, -3, "%.3f", "'x'", "-3.000"},
      {0, 2.5, "%f", "'/+6.1x'", "  +2.5"},
      {0, 2.5, "%f", "'/-6.1x'|", "2.5   |"},
      {1, 2, "%f", "'/6x'", "     2"},
      {1, -3, "%f", "'x'", "-3.000000"},
      {0, 1e300, "%f", "'/999999999.999x'", std::string(1000, ' ').substr(0, 0)},  // capped, checked below
      {0, 7, "%f", "'/+6.1=x'", "error: Incorrect variable conversion"},
      {0, 7, "%f", "'(0)' and '( 0 )'", "7 and 7"},
      {0, 7, "%f", "'x' '0'", "7 7"},
  };
  for (const Case& c : cases) {
    on(1000, 2, c.ints);
    declare("x", 0, {});
    set_cell_value(0, c.value);
    std::snprintf(macro_settings.float_format, sizeof macro_settings.float_format, "%s", c.format);
    const std::string text = expand(c.reference);
    if (c.reference.find("999999999") != std::string::npos) {
      // A huge width or precision is capped: the text is bounded and whole.
      EXPECT_LE(text.size(), 1000u + 360u) << text.size();
      EXPECT_EQ(text.find("error"), std::string::npos);
      continue;
    }
    EXPECT_EQ(first_line(text), c.text) << c.reference;
  }
}

// A long range is delivered in pieces that each fit the expansion buffer,
// every value exactly once and in order.
TEST_F(MacroVariables, ALongRangeIsDeliveredInPieces) {
  for (const char* separator : {"", "&44"}) {
    on(5000);
    declare("v", 0, {3000});
    std::string want;
    for (int i = 0; i < 3000; ++i) {
      set_cell_value(i, 1000 + i + 0.5);
      if (i) want += *separator ? "," : " ";
      want += std::to_string(1000 + i) + ".500000";
    }
    EXPECT_EQ(expand(std::string("'v[0-2999") + separator + "]'"), want) << separator;
  }
}

TEST_F(MacroVariables, ResettingAnArrayThroughFewerIndicesIsRefusedUnderMode2) {
  on();
  declare("m", 0, {2, 3});
  const std::string refused = error_of([] { excep_raiser(0, 1); });
  EXPECT_NE(refused.find("Cannot re-set array under protection mode 2"), std::string::npos) << refused;
  EXPECT_NE(refused.find("Var. 0 (m) has 2 dimensions, not 1"), std::string::npos) << refused;
  EXPECT_EQ(error_of([] { excep_raiser(0, 2); }), "");
  on(1000, 1);
  declare("m", 0, {2, 3});
  EXPECT_EQ(error_of([] { excep_raiser(0, 1); }), "");
}

TEST_F(MacroVariables, TextIsPackedIntoCells) {
  struct Case {
    int ints;
    std::string input;
    std::string stored;
  };
  const Case cases[] = {
      {1, "$abcd;", "abcd"}, {0, "$abcd;", "abcd"},     {0, "$a  b;", "a b"},
      {0, "$ .,x;", " ;x"},  {1, "$&65&66 c;", "AB c"},
  };
  for (const Case& c : cases) {
    on(1000, 2, c.ints);
    set_cell_value(1, 99);
    set_cell_value(2, 99);
    EXPECT_EQ(error_of([&] {
                base_input(c.input.c_str());
                set_as_string(0, 0, 0, 0);
              }),
              "");
    EXPECT_EQ(cell_string(0), c.stored) << c.input;
    if (c.ints && c.stored.size() == 4) {
      EXPECT_EQ(cell_value(1), 0);  // the terminator
    }
  }
  // A text longer than the cells from its first one is refused.
  on(1000, 2, 1);
  const std::string refused = error_of([] {
    base_input("$abcdefghijklmnop;");
    set_as_string(996, 996, 996, 0);
  });
  EXPECT_NE(refused.find("String too long (it exceeds variable 999 )"), std::string::npos) << refused;
}

TEST_F(MacroVariables, AListNeedsAOneDimensionalArray) {
  on();
  declare("v", 0, {8});
  declare("m", 10, {2, 3});
  int cell = -1;
  window.shown.clear();
  EXPECT_EQ(error_of([&] {
              base_input("v;");
              get_one_array(&cell, 5);
            }),
            "");
  EXPECT_EQ(cell, 0);
  EXPECT_NE(error_of([&] {
              base_input("m;");
              get_one_array(&cell, 2);
            }).find("Name/number of one-dimensional array expected"),
            std::string::npos);
  EXPECT_NE(error_of([&] {
              base_input("v;");
              get_one_array(&cell, 10);
            }).find("At least 10 values expected, vector has 8"),
            std::string::npos);
}

// Stepping back stops at the start of an expansion: nothing before its
// first character is read as text.
TEST_F(MacroVariables, SteppingBackStopsAtTheStartOfAnExpansion) {
  on();
  declare("x", 0, {});
  set_cell_value(0, 57);
  std::string read;
  EXPECT_EQ(error_of([&] {
              base_input("");
              auto_local_parser("'x';");
              read += static_cast<char>(gtch());
              ungtch();
              ungtch();
              read += static_cast<char>(gtch());
              read += static_cast<char>(gtch());
              read += static_cast<char>(gtch());
            }),
            "");
  EXPECT_EQ(read, "557;");
}

// A C script's run keeps the variables' state and gives it back: names
// defined meanwhile are forgotten, names defined before stay; its exit
// status is what exstatus reads.
TEST_F(MacroVariables, NamesDefinedDuringAScriptAreForgottenAfterIt) {
  on();
  declare("before", 0, {});
  set_cell_value(0, 4);
  const VarMark kept = macro_hooks.var_state();
  declare("during", 1, {});
  set_cell_value(1, 6);
  ASSERT_EQ(first_line(expand("'during'")), "6");
  macro_hooks.restore_var_state(kept);
  EXPECT_EQ(first_line(expand("'before'")), "4");
  EXPECT_EQ(first_line(expand("'during'")).rfind("error", 0), 0u);
  EXPECT_EQ(macro_vars.num_defdvarnames, kept.names);
  EXPECT_EQ(macro_vars.highest_varname, kept.highest);
  macro_hooks.set_exit_status(3);
  EXPECT_EQ(macro_control.last_exstatus, 3);
}

}  // namespace
