// Tests of the expression reader (terms combined from left to right, the
// operators, parentheses, lists and their errors), of stored conditions, and
// of the internal expressions: names recognised exactly, their arguments and
// values against the commands that report the same numbers, the reserved
// names and the checks of the array a list-making expression fills.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compare/compare.h"
#include "core/core_private.h"
#include "data/data.h"
#include "macro/macro_state.h"
#include "tests/support/macro_session.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

// Expressions are given straight to the reader, expresval, and its number or the first line of its
// error is compared with a table. The fixture supplies four taxa, five characters and one tree,
// with macros turned on. Tests that need more than a value call the functions beneath, such as
// istruecondition, isit_array and macro_bremlist. Those share the reader's position and the
// macro_numbers and macro_list fields, so such tests set these by hand before the call.
class Expressions : public TrappedInterpreterTest {
 protected:
  void SetUp() override {
    TrappedInterpreterTest::SetUp();
    quiet();
    run("xread 5 4 A 00000 B 01011 C 11110 D 11101 ;tread (A (B (C D)));");
    // The expected numbers in the tables rest on this data, so a failed reading stops the test
    // here instead of failing row after row.
    ASSERT_EQ(nt, 4);
    ASSERT_EQ(trees_in_mem, 1);
    warning = 0;
    Keep<unsigned char> silence(silent, 7);
    macroonoff(1);
    ASSERT_EQ(domacros, 1);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, when macros may not be on yet.
    // They are turned off before the base class ends the session.
    if (domacros) macroonoff(0);
    TrappedInterpreterTest::TearDown();
  }

  // The first line of the error body ends in, trailing blanks cut ("" when it returns).
  template <class F>
  std::string error_line(F&& body) {
    // A message may begin with a line break, so the search for the end of the first line then
    // starts at 1. From "\nA \nB" the cut leaves "\nA ", trimming leaves "\nA", and the return
    // drops the leading break to give "A". An empty message is fine too: failure[0] is then the
    // terminating null.
    const std::string failure = error_of(body);
    std::string line = failure.substr(0, failure.find('\n', failure[0] == '\n' ? 1 : 0));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\n')) line.pop_back();
    return line.empty() || line[0] != '\n' ? line : line.substr(1);
  }

  // The value of an expression written as set writes it (ending at ";"), or
  // the first line of its error.
  std::string value(const std::string& text) {
    std::string out;
    const std::string failure = error_line([&] {
      base_input("");
      auto_local_parser(text.c_str());
      // Both fields are state that expresval shares with its callers. They start at 0 so that
      // parentheses counted by an earlier expression, perhaps one that ended in an error, do not
      // affect this one.
      Keep<int> pares(macro_numbers.pares, 0), balance(macro_numbers.stop_on_balance, 0);
      // The %g format keeps six significant digits, which is why neper is expected as 2.71828. If
      // expresval raises an error, out stays empty and the message is returned instead.
      out = fmt("%g", expresval());
    });
    return failure.empty() ? out : failure;
  }

  struct Case {
    std::string text, result;
  };
  void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(value(c.text), c.result) << c.text;
  }
};

TEST_F(Expressions, CombineTermsFromLeftToRight) {
  // No operator binds tighter than another: 2+3*4 is (2+3)*4 = 20, and 1 < 2 + 3 is (1 < 2) + 3 =
  // 4. Parentheses are the way to get another order.
  check({
      {"2+3*4;", "20"},
      {"10-2-3;", "5"},
      {"7/2;", "3.5"},
      {"6&3;", "2"},
      {"6|3;", "7"},
      {"6^3;", "5"},
      {"6 & 3;", "2"},
      {"-2+3;", "1"},
      {"-(2+3)*2;", "-10"},
      {"1 < 2 + 3;", "4"},
      {"(1 < 2) + 3;", "4"},
      {"3 > 2;", "1"},
      {"3>2;", "1"},
      {"3<4;", "1"},
      {"3 >= 3;", "1"},
      {"3 <= 2;", "0"},
      {"3 != 3;", "0"},
      {"3 == 3;", "1"},
      {"!0;", "1"},
      {"!5;", "0"},
      {"(1 == 1) && (2 == 3);", "0"},
      {"(1 == 1) || (2 == 3);", "1"},
      {"1 == 1 && 2 == 3;", "0"},
      {"0 || 0;", "0"},
      {"((2));", "2"},
  });
}

TEST_F(Expressions, RefuseWhatIsNoExpression) {
  // An operator is reported as two characters, so a single one shows with a blank after it, as in
  // "= ". A minus directly after an operator is taken as part of the symbol: 3&-4 is refused for
  // "&-".
  check({
      {"3<>4;", "Symbol <> is not a logical expression or operator"},
      {"3=4;", "Symbol =  is not a logical expression or operator"},
      {"3!4;", "Symbol !  is not a logical expression or operator"},
      {"3&-4;", "Symbol &- is not a logical expression or operator"},
      {"3^^4;", "Symbol ^^ is not a logical expression or operator"},
      {"+1;", "Cannot start expression with '+'"},
      {"*1;", "Cannot start expression with '*'"},
      {"1);", "Unbalanced ')' in expression"},
      {"(1;", "Unbalanced '(' in expression"},
      {"1 ? 2;", "Found illegal character in expression: ?"},
      // A parenthesis right after a term would silently drop that term.
      {"2 (3);", "Found illegal character in expression: ("},
      {"1+2(3)*4;", "Found illegal character in expression: ("},
  });
}

TEST_F(Expressions, RefuseDivisionByZeroAndIntegersOutOfRange) {
  check({
      {"1/0;", "Can't divide by zero"},
      {"1/(2-2);", "Can't divide by zero"},
      {"1e300*1e300 & 1;", "Value out of range for an integer: inf"},
      {"1e300*1e300 | 1;", "Value out of range for an integer: inf"},
      {"1e300*1e300;", "inf"},  // a double may hold it; only a conversion to an integer is refused
  });
  EXPECT_EQ(error_line([] { whole_value(1e10); }), "Value out of range for an integer: 1e+10");
  // Infinity minus infinity is not a number, and its printed form differs between C libraries, so
  // just the start of the message is compared.
  EXPECT_EQ(value("((1e300*1e300) - (1e300*1e300)) ^ 1;").rfind("Value out of range for an integer:", 0), 0u);
  // Truncation goes toward zero; rounding down would give -3.
  EXPECT_EQ(whole_value(-2.7), -2);
}

TEST_F(Expressions, ConditionsAreEchoedWithMacroReportsOn) {
  Keep<int> report(macroreport, 1), doing(macro_expressions.doingif, 1);
  // Text shown during the setup is dropped, so that all() holds the echo alone.
  window.shown.clear();
  // Read from left to right, !0 is 1, adding (2 < 3) gives 2, 2 && 5 is 1, and 1 == 1 is 1. Were
  // == to bind before &&, the 5 == 1 would make the result 0.
  EXPECT_EQ(value("!0 + (2 < 3) && 5 == 1;"), "1");
  EXPECT_EQ(window.all(), " ! 0 + ( 2 <  3 && 5 == 1");
}

TEST_F(Expressions, ListsEndAtACommaLeftForTheCaller) {
  base_input("");
  auto_local_parser("[1+2, 4];");
  // value() is not used here because the test looks at the reader's state after the call, so the
  // fields it would reset are set by hand.
  macro_numbers.pares = 0;
  macro_numbers.stop_on_balance = 0;
  macro_expressions.found_comma = 0;
  EXPECT_EQ(expresval(), 3);
  EXPECT_EQ(macro_expressions.found_comma, 1);
  // The comma is still unread after the first element: the caller learns of it from found_comma
  // and must read past it before asking for the 4.
  EXPECT_EQ(gtnb(), ',');
  EXPECT_EQ(value("[-2*3];"), "-6");
}

TEST_F(Expressions, StoredConditionsTruncateTowardZero) {
  const struct {
    const char* text;
    int result;
  } cases[] = {{"(0.5)", 0}, {"(-0.5)", 0}, {"(2)", 1}, {"(3 > 2) + 1", 1}, {"((1 == 1) && (2 == 2))", 1}};
  for (const auto& c : cases) {
    std::string text = c.text;
    text += ";";
    base_input("");
    // The reader gets nothing but an end mark; the condition itself comes through the argument, as
    // a writable copy because the function takes a non-const pointer.
    auto_local_parser(";");
    const int got = istruecondition(text.data());
    // Just zero against non-zero is compared, since (3 > 2) + 1 may well come back as 2. Both 0.5
    // and -0.5 count as false because they truncate to 0.
    EXPECT_EQ(got != 0, c.result != 0) << c.text;
    EXPECT_EQ(macro_expressions.doingif, 0);
  }
}

TEST_F(Expressions, InternalExpressionsAnswerFromTheDataAndTrees) {
  // ntax, nchar and ntrees give the highest number in use, not a count: 3, 4 and 0 for four taxa,
  // five characters and one tree. Nodes are numbered after the taxa, so the root is 4 and the last
  // node 6. The characters need 1, 1, 1, 2 and 2 steps on the tree, which makes length[0] 7 and
  // length[0]*2+ntax 17. Names must match whole and in case. length takes a character as second
  // argument, so "length[0;" is refused for a missing character and "length[0 1;" for a missing
  // bracket.
  check({
      {"ntax;", "3"},
      {"-ntax;", "-3"},
      {"nchar;", "4"},
      {"ntrees;", "0"},
      {"root;", "4"},
      {"nnodes[0];", "6"},
      {"tnodes[0];", "2"},
      {"tsize[0];", "4"},
      {"length[0];", "7"},
      {"length [ 0 ] ;", "7"},
      {"length[0]*2+ntax;", "17"},
      {"anc[0 0];", "4"},
      {"isanc[0 4 3];", "1"},
      {"isanc[0 5 0];", "0"},
      {"isact[2];", "1"},
      {"isactax[3];", "1"},
      {"weight[0];", "1"},
      {"maxvars;", "999"},
      {"protmode;", "2"},
      {"yes + no;", "1"},
      {"maxtgroup == maxtgroups;", "1"},
      {"grandscore;", "-1"},
      {"seclevel;", "0"},
      {"thismove[1];", "-1"},
      {"Length[0];", "Unrecognized variable: Length"},
      {"length2;", "Unrecognized variable: length2"},
      {"length[1];", "Only 1 trees in memory"},
      {"length 0;", "Need opening brackets"},
      {"length[0;", "Character number required ( 0 - 4 )"},
      {"length[0 1;", "Need closing brackets"},
      {"nnodes[-1];", "Give number"},
      {"isact[5];", "Character number required ( 0 - 4 )"},
      {"isactax[-1];", "Taxon number required ( 0 - 3 )"},
      {"thismove[3];", "Options are 0-2"},
      {"bigntax;", "Expression \"bigntax\" invalid in present context"},
      {"lastsibyl[10];", "\"lastsibyl\" can take 10 values (0-9)"},
      {"numtasks;", "Expected opening brackets"},
  });
}

TEST_F(Expressions, GroupsByNumberOrName) {
  run("agroup =0 (first) A B;xgroup =1 (chars) 0 1 2;tgroup =0 (pair) 0;");
  // A group can be given by number or by name, and both reach the same one: 0 and first hold taxa
  // 0 and 1. A group number with nothing in it, such as 40, answers 0, while an unknown name is an
  // error.
  check({
      {"taxingp[0];", "2"},
      {"taxingp[first];", "2"},
      {"taxingp[40];", "0"},
      {"taxingp[none];", "Expected number or name for a taxon-group"},
      {"taxingp 0;", "Expected opening brackets"},
      {"charsingp[chars];", "3"},
      {"isinagroup[first 1];", "1"},
      {"isinagroup[first 2];", "0"},
      {"isinagroup[0 4];", "No taxon number 4"},
      {"isinxgroup[1 4];", "0"},
      {"isinxgroup[chars 2];", "1"},
      {"treesingp[pair];", "1"},
      {"isintgroup[pair 0];", "1"},
      {"isintgroup[1 0];", "0"},
      {"isdup[0];", "0"},
  });
}

TEST_F(Expressions, NumbersWordsAndSettings) {
  declare_macro_variable("abc", 7, {});
  // numbits counts the bits of a 32-bit integer, so -1, with all of them set, gives 32.
  // numclads[6] is 3*5*7 = 105, the unrooted binary trees for six taxa. In abcde, cd takes up
  // characters 3 and 4 counted from 1 and isinstring answers 4, with 0 for text not found. A
  // negative base with a fractional exponent is refused, even for -8 and 1/3.
  check({
      {"neper;", "2.71828"},
      {"exp[0];", "1"},
      {"exp 0;", "Expected opening brackets"},
      {"log[1];", "0"},
      {"log[0];", "Cannot do natural logarithm of 0"},
      {"logten[100];", "2"},
      {"logten[-1];", "Cannot do logarithm of -1"},
      {"power[2 10];", "1024"},
      {"power[0 0];", "Can't calculate power"},
      {"power[-8 (1/3)];", "Can't calculate power"},
      {"numbits[7];", "3"},
      {"numbits[-1];", "32"},
      {"numclads[3];", "1"},
      {"numclads[6];", "105"},
      {"numclads[151];", "Cannot calculate number of cladograms for more than 150 taxa!"},
      {"lenstring[ hello ];", "5"},
      {"eqstring[ AbC aBc ];", "1"},
      {"eqstring[ abc abd ];", "0"},
      {"isinstring[ abcde cd ];", "4"},
      {"isinstring[ abcde x ];", "0"},
      {"isdefd[abc];", "1"},
      {"isdefd[ab];", "0"},
      {"isdefd[a.b];", "Need closing brackets"},
      {"piwe;", "0"},
      {"kval;", "3"},
      {"bittype + windows;", "64"},
  });
}

TEST_F(Expressions, LengthNtaxAndNcharMatchTheReports) {
  std::vector<std::string> lines;
  {
    Keep<char> reports(report_status, 1);
    // The data are read again with reports on, because the matrix size is printed during the
    // reading and the silent setup did not keep it.
    lines = run("xread 5 4 A 00000 B 01011 C 11110 D 11101 ;tread (A (B (C D)) );length;");
  }
  const std::string length = value("length[0];");
  // The blank before the number and the frame after it keep a 7 from matching inside a longer
  // number such as 17.
  EXPECT_TRUE(mentions(lines, " " + length + "\u2502")) << length;  // the table's cell for tree 0, then its frame
  // The expression gives the highest taxon number and the report gives a count, so 3 becomes 4;
  // the same holds for characters, from 4 to 5.
  const std::string taxa = std::to_string(std::stoi(value("ntax;")) + 1);
  const std::string chars = std::to_string(std::stoi(value("nchar;")) + 1);
  EXPECT_TRUE(mentions(lines, "Matrix (" + chars + "x" + taxa + ",")) << chars << "x" << taxa;
}

TEST_F(Expressions, ReservedNamesAreThoseOfTheTable) {
  for (const char* name : {"length", "ntax", "maxtgroups", "maxtgroup", "hifstring", "waitsuccess"})
    EXPECT_EQ(is_reserved_expression(name), 1) << name;
  // yes and no can be used in expressions but are not reserved, and neither is a heading line such
  // as the last entry.
  for (const char* name : {"yes", "no", "Length", "x", "lmycoord", "\r\n   Parallel versions only:"})
    EXPECT_EQ(is_reserved_expression(name), 0) << name;
  int rows = 0;
  while (intvar_table[rows].name) ++rows;
  // The table ends at a null name. Adding or removing a row means changing this number.
  EXPECT_EQ(rows, 256);
}

TEST_F(Expressions, ListTargetsMustHoldTheList) {
  declare_macro_variable("L", 10, {3});
  macro_list.liststart = macro_list.shifted_liststart = 10;
  EXPECT_EQ(error_line([] { isit_array(4, "Deslist"); }), "Deslist has 4 values, but array can store only 3");
  EXPECT_EQ(error_line([] { isit_array(3, "Deslist"); }), "");
  macro_list.liststart = macro_list.shifted_liststart = Maxvars - 3;
  EXPECT_EQ(error_line([] { isit_array(3, "Deslist"); }), "Cannot store 3 values in variable");
  // A row of a two-dimensional array: the designated cell holds where the row starts.
  declare_macro_variable("M", 20, {2, 3});
  // M takes two row pointers at 20 and 21, then its rows at 22 and 25. With cell 21 designated,
  // the check moves liststart from 20 to 21 and sets shifted_liststart to 25, where the values of
  // row 1 begin.
  macro_list.liststart = 20;
  macro_list.shifted_liststart = 21;
  EXPECT_EQ(error_line([] { isit_array(3, "Deslist"); }), "");
  EXPECT_EQ(macro_list.liststart, 21);
  EXPECT_EQ(macro_list.shifted_liststart, static_cast<int>(cell_value(21)));
  // The call before moved both fields to row 1, so they are put back to the start of M before the
  // whole array is checked.
  macro_list.liststart = macro_list.shifted_liststart = 20;
  EXPECT_EQ(error_line([] { isit_double_array(3, 3, "States"); }), "States uses 3x3 values, array can store only 2x3");
  EXPECT_EQ(error_line([] { isit_double_array(2, 3, "States"); }), "");
}

TEST_F(Expressions, ListsOfTheSupportsAndResolutionsReachScripts) {
  // The last two trees are the same, so four trees hold three different resolutions.
  run("xread 4 5 A 0000 B 0011 C 0111 D 1111 E 1110 ;"
      "tread (A (B (C (D E)))) * (A (B (D (C E)))) * (A (C (B (D E)))) * (A (C (B (D E))));");
  ASSERT_EQ(trees_in_mem, 4);
  // Three different resolutions of the polytomy of node 6 fill three tree groups.
  run("resols & [6] > 0;");
  EXPECT_EQ(value("listsize;"), "3");

  // The Bremer supports land at the target cell plus the node number, for internal nodes only.
  declare_macro_variable("L", 30, {12});
  // The cells are filled with a marker, so that a cell left unwritten can be told from one that
  // received a support.
  for (int c = 30; c < 42; ++c) set_cell_value(c, -7);
  macro_list.liststart = macro_list.shifted_liststart = 30;
  // The answer is the marker still in cell 30: that cell belongs to node 0, a taxon, which gets no
  // support.
  EXPECT_EQ(value("bremlist;"), "-7");
  // The size is taken at once, since listsize is shared and a later list would replace it.
  const int nodes = macro_list.listsize;
  double* direct = nullptr;
  base_input("");
  auto_local_parser(";");
  ASSERT_EQ(macro_bremlist(&direct), nodes);
  // This guarantees at least two internal nodes, so the loop below does compare supports and not
  // just markers.
  ASSERT_GT(nodes, nt + 1);
  // With five taxa the supports start at cell 35, for node 5. Cells 30 to 34, and those from node
  // number nodes on, must still hold -7.
  for (int v = 0; v < 12; ++v) EXPECT_EQ(cell_value(30 + v), v >= nt && v < nodes ? direct[v] : -7) << v;
  // Cell 36 lies inside L and is not where an array starts, so it is refused as a target.
  macro_list.liststart = macro_list.shifted_liststart = 36;
  EXPECT_EQ(value("bremlist;"), "Bremlist requires arrays");
  declare_macro_variable("S", 50, {3});
  macro_list.liststart = macro_list.shifted_liststart = 50;
  EXPECT_EQ(value("bremlist;"), "Bremlist has " + std::to_string(nodes) + " values, but array can store only 3");
}

}  // namespace
