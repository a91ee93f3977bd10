// The table printers: exact text of small tables of ints, pairs and floats in
// the framed, plain and optional layouts, the decimals of character tables,
// item labels by name, and the copies that replace printing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "core/core_private.h"
#include "data/data.h"
#include "macro/macro.h"
#include "optim/optim.h"
#include "tests/support/test_session.h"

namespace {

// n must not be negative: it is converted to the unsigned length that std::string takes, and a
// negative value would become a length refused with std::length_error.
std::string spaces(int n) { return std::string(n, ' '); }

// Puts the global print settings into one known state before each test. The printers are given
// only a range and an array, so a test picks a layout by changing these globals after SetUp, and
// then compares all the text that reached the window.
class Tables : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    // These assignments follow the base SetUp, so they hold whatever values it leaves.
    silent = tmpsilent = 0;
    breakable = 1;
    linux_trees = 0;
    // Tests that set no precision of their own print with five decimals, as the second row of
    // CharacterTableDecimalsFollowTheCharacterKind does with 1.23456.
    table_precision = 5;
    print_double_table = ischartable = istaxtable = 0;
    islandtable = -1;
    write_tables_to_arrays = 0;
    clear_pending_line();
    ++trap_depth;  // errors unwind to the test
  }
  // Names that a test pointed at its own arrays go with them.
  void TearDown() override {
    // Balances the increment in SetUp before the base class takes over, so the depth does not grow
    // from test to test.
    --trap_depth;
    // The arrays are locals of the test body and no longer exist here, so the records must drop
    // their pointers before the base TearDown runs.
    reset_data_records();
    InterpreterTest::TearDown();
  }
  // The text and its closing zero must fit in tabletitle, because strcpy checks no length.
  static void title(const char* text) { std::strcpy(tabletitle, text); }
};

// Cells are six wide in the next test, but seven here, because 1234567 has seven digits. The value
// -1 stands for a missing entry and prints as two dashes.
TEST_F(Tables, FramedIntegerTableWidensForLongValues) {
  const int values[] = {5, 1234567, -1};
  title("Counts");
  // The arguments are the first item, one past the last item, and an array indexed by item number.
  EXPECT_EQ(printable_default(0, 3, values), 1);
  // Expected text with frame characters goes through as_output. Layouts in plain ASCII are
  // compared as they stand.
  EXPECT_EQ(window.all(), as_output("Counts \n"
                                    "       ┌───────┬───────┬───────┐\n"
                                    "       │    +0 │    +1 │    +2 │\n"
                                    "┌──────┼───────┼───────┼───────┤\n"
                                    "│     0│      5│1234567│    -- │\n"
                                    "└──────┴───────┴───────┴───────┘ \n"));
  // Printing must leave breakable at the value that SetUp gave it.
  EXPECT_EQ(breakable, 1);
}

// Item 13 belongs to the row of 10, so cells 10 to 12 come out blank, as do those past item 22 in
// the row of 20.
TEST_F(Tables, RowsStartAtTheTenBelowFirstAndLeaveTheCallersArrayAlone) {
  int values[23];
  for (int i = 0; i < 23; ++i) values[i] = i;
  // These three entries lie below the first item. A 99 in the output would mean that they were
  // read, and a changed value afterwards that the blanks were marked in the caller's own array.
  values[10] = values[11] = values[12] = 99;
  title("From 13");
  printable_default(13, 23, values);
  EXPECT_EQ(window.all(),
            as_output("From 13 \n"
                      "       ┌──────┬──────┬──────┬──────┬──────┬──────┬──────┬──────┬──────┬──────┐\n"
                      "       │    +0│    +1│    +2│    +3│    +4│    +5│    +6│    +7│    +8│    +9│\n"
                      "┌──────┼──────┼──────┼──────┼──────┼──────┼──────┼──────┼──────┼──────┼──────┤\n"
                      "│    10│      │      │      │    13│    14│    15│    16│    17│    18│    19│\n"
                      "│    20│    20│    21│    22│      │      │      │      │      │      │      │\n"
                      "└──────┴──────┴──────┴──────┴──────┴──────┴──────┴──────┴──────┴──────┴──────┘ \n"));
  EXPECT_EQ(values[10], 99);
  EXPECT_EQ(values[12], 99);
}

TEST_F(Tables, PlainIntegerTableHasNoLines) {
  const int values[] = {5, 1234567, -1};
  title("Counts");
  // Selects the layout without frame characters, whose columns are headed 0, 1, 2 in place of +0,
  // +1, +2.
  linux_trees = 1;
  printable_default(0, 3, values);
  // The line of 31 blanks matches 7 columns for the row label and 8 for each of the three values.
  EXPECT_EQ(window.all(),
            "Counts \n"
            " \n"
            "             0       1       2  \n" +
                spaces(31) +
                "\n"
                "      0       5 1234567     --  \n"
                " \n");
}

TEST_F(Tables, PairTableJoinsHalvesWithAHyphen) {
  // Each int packs a pair, the first number in the low 16 bits and the second in the high 16. The
  // shift binds before the or, so 3 | 5 << 16 is 327683 and prints as 3-5. The value -1 is taken
  // whole as a missing entry, not as two halves.
  const int values[] = {3 | 5 << 16, 12 | 345 << 16, -1};
  title("Pairs");
  print_double_table = 1;
  printable_default(0, 3, values);
  EXPECT_EQ(window.all(), as_output("Pairs \n"
                                    "       ┌────────┬────────┬────────┐\n"
                                    "       │    +0  │    +1  │    +2  │\n"
                                    "┌──────┼────────┼────────┼────────┤\n"
                                    "│     0│   3-5  │  12-345│   ---  │\n"
                                    "└──────┴────────┴────────┴────────┘ \n"));
  // The flag serves one table and is cleared by the printer, so it has to be set again before each
  // table of pairs.
  EXPECT_EQ(print_double_table, 0);
}

TEST_F(Tables, FramedFloatTableUsesPrecisionAndMarks) {
  // The last two are not printed as numbers: -2.0 gives the mark Y and a NaN gives question marks.
  const double values[] = {0.5, 123.25, -2.0, std::nan("")};
  title("Floats");
  table_precision = 3;
  printable_default_floats(0, 4, values);
  EXPECT_EQ(window.all(), as_output("Floats \n"
                                    "       ┌────────┬────────┬────────┬────────┐\n"
                                    "       │    +0  │    +1  │    +2  │    +3  │\n"
                                    "┌──────┼────────┼────────┼────────┼────────┤\n"
                                    "│     0│   0.500│ 123.250│    Y   │  ???   │\n"
                                    "└──────┴────────┴────────┴────────┴────────┘ \n"));
}

TEST_F(Tables, CharacterTableDecimalsFollowTheCharacterKind) {
  const double values[] = {1.23456, 2.9, 7.0};
  data_set.nc = 3;
  // With one continuous character, item 0 is continuous and items 1 and 2 are not. That is why
  // 1.23456 is rounded to 1.235 while 2.9 is cut to 2, not rounded to 3.
  data_set.num_continuous_chars = 1;
  ischartable = 1;
  struct Case {
    int piwe;
    const char* row;
  } cases[] = {
      {0, "│     0│   1.235│       2│       7│"},  // continuous 3 decimals, others cut whole
      {1, "│     0│ 1.23456│ 2.90000│ 7.00000│"},  // implied weighting: table precision
  };
  for (const Case& c : cases) {
    // Without this the search below could find a row left by the previous case.
    window.shown.clear();
    weighting_switches.dopiwe = c.piwe;
    printable_default_floats(0, 3, values);
    EXPECT_NE(window.all().find(as_output(c.row)), std::string::npos) << "dopiwe " << c.piwe << "\n" << window.all();
  }
}

TEST_F(Tables, OptionalLayoutLeavesOutDashesAndBlanks) {
  // Items 1 and 3 hold -1 and -4 and disappear together with their labels, so the labels run 0, 2,
  // 4, 5. The -2 is kept and prints as Y.
  const int values[] = {4, -1, 7, -4, -2, 12345};
  title("Counts");
  printable_optional(0, 6, values);
  EXPECT_EQ(window.all(), "Counts \n" + spaces(47) +
                              " \n"
                              "      0      2      4      5 \n"
                              "      4      7      Y  12345 \n"
                              " \n"
                              " \n");
}

// Names are cut to ten characters in cells 14 wide, so the first shows as Homo_sapie. The sixth
// taxon starts a second pair of lines, where its value -3 prints as N.
TEST_F(Tables, OptionalLayoutLabelsTaxaByNameFivePerLine) {
  char names[6][32] = {"Homo_sapiens_neanderthalensis", "Pan", "Gorilla", "Pongo", "Hylobates", "Macaca"};
  char* rows[6];
  // A two-dimensional char array does not convert to char**, so the names are reached through a
  // separate array of row pointers.
  for (int i = 0; i < 6; ++i) rows[i] = names[i];
  data_set.taxname = rows;
  data_set.nt = 6;
  usetaxnames = 1;
  istaxtable = 1;
  const int values[] = {10, 20, 30, 40, 50, -3};
  title("Taxa");
  printable_optional(0, 6, values);
  EXPECT_EQ(window.all(), "Taxa \n" + spaces(47) +
                              " \n"
                              "   Homo_sapie    Pan           Gorilla       Pongo         Hylobates      \n"
                              "   10            20            30            40            50             \n"
                              " \n"
                              "   Macaca         \n"
                              "   N              \n"
                              " \n"
                              " \n");
}

TEST_F(Tables, OptionalPairTableIsFourteenWide) {
  // Packed as in the framed table of pairs: low half 3, high half 5.
  const int values[] = {3 | 5 << 16};
  title("Pairs");
  print_double_table = 1;
  printable_optional(0, 1, values);
  EXPECT_EQ(window.all(), "Pairs \n" + spaces(47) +
                              " \n"
                              "       0       \n"
                              "     3-5       \n"
                              " \n"
                              " \n");
  EXPECT_EQ(print_double_table, 0);
}

// A cell is 7 wide with two decimals and 14 wide with four. The -1.0 of item 1 is left out, so
// only labels 0 and 2 remain.
TEST_F(Tables, OptionalFloatWidthFollowsPrecision) {
  const double values[] = {0.5, -1.0, 3.25};
  struct Case {
    int precision;
    const char* labels;
    const char* numbers;
  } cases[] = {
      {2, "      0      2 \n", "   0.50   3.25 \n"},
      {4, "             0             2 \n", "        0.5000        3.2500 \n"},
  };
  for (const Case& c : cases) {
    window.shown.clear();
    table_precision = c.precision;
    title("F");
    printable_optional_floats(0, 3, values);
    EXPECT_EQ(window.all(), "F \n" + spaces(47) + " \n" + c.labels + c.numbers + " \n \n")
        << "precision " << c.precision;
  }
}

TEST_F(Tables, LandmarkPointNamesLabelOneTableOnly) {
  char tip[] = "tip", base[] = "base";
  char* points[] = {tip, base};
  // The outer index is the character and the inner one the point, so per_char[0][1] is "base".
  char** per_char[] = {points};
  data_set.statenames = per_char;
  data_set.nc = 1;
  // Takes the labels from character 0. Cells become 14 wide to hold names, although the precision
  // of 2 gives only 7 with numbers as labels.
  islandtable = 0;
  table_precision = 2;
  const double values[] = {1.5, 2.0};
  title("Points");
  printable_optional_floats(0, 2, values);
  EXPECT_EQ(window.all(), "Points \n" + spaces(47) +
                              " \n"
                              "   tip           base           \n"
                              "   1.50          2.00           \n"
                              " \n"
                              " \n");
  // Back at -1, which means no such character, so the next table is labelled by number again.
  EXPECT_EQ(islandtable, -1);
}

TEST_F(Tables, CopyingToArraysReplacesPrintingAndRefusesPairs) {
  const int ints[] = {1, 2};
  const double floats[] = {1.0, 2.0};
  // While this is set, the four printers still return 1 but send nothing to the window.
  write_tables_to_arrays = 1;
  EXPECT_EQ(printable_default(0, 2, ints), 1);
  EXPECT_EQ(printable_optional(0, 2, ints), 1);
  EXPECT_EQ(printable_default_floats(0, 2, floats), 1);
  EXPECT_EQ(printable_optional_floats(0, 2, floats), 1);
  EXPECT_EQ(window.all(), "");

  print_double_table = 1;
  EXPECT_THROW(printable_default(0, 2, ints), XolError);
  EXPECT_NE(window.all().find("Sorry, cannot copy tables with double values to arrays"), std::string::npos);
}

TEST_F(Tables, FloatPrintersRefusePairTables) {
  const double floats[] = {1.0};
  // The braced list compiles because both printers have the same function type.
  for (auto printer : {printable_default_floats, printable_optional_floats}) {
    window.shown.clear();
    // Set in every pass, so the second printer meets the flag whatever the first did with it.
    print_double_table = 1;
    EXPECT_THROW(printer(0, 1, floats), XolError);
    // Searching backwards from position 0 can match only at the very start, so this tests how the
    // message begins without fixing the caller's name at its end.
    EXPECT_EQ(window.all().rfind("Can't print double table with floats! - called by ", 0), 0u) << window.all();
  }
}

}  // namespace
