// Tests of set and setarray on named arrays, of the whole-array operations
// and of the cell-level services that other parts use. Arrays are declared
// through the folder's own functions; the commands run through the command
// loop. Every cell written must be a variable, whatever a script wrote into
// the row pointers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "macro/macro.h"
#include "tests/support/macro_session.h"

namespace {

class Assignment : public MacroTest {
 protected:
  // The values of count cells from cell on.
  static std::vector<double> cells(int cell, int count) {
    std::vector<double> values;
    for (int i = 0; i < count; ++i) values.push_back(cell_value(cell + i));
    return values;
  }
  // The first line the commands printed ("" when none).
  std::string outcome(const std::string& commands) { return first_printed(commands); }
  // The same for commands read from a file, where a comma is no ";".
  std::string outcome_in_file(const std::string& commands) {
    const std::string path = ::testing::TempDir() + "assignment_" + std::to_string(::getpid()) + ".run";
    {
      std::ofstream file(path);
      file << commands << "\nproc/;\n";
    }
    for (const std::string& line : run("proc " + path + ";"))
      if (line.rfind("Reading from", 0) && line.rfind("Again reading from", 0)) return line;
    return "";
  }
  // a (5 cells) at 0, b (5) at 10, c (3) at 20, m and n (2 x 3) at 30 and 40.
  void arrays(int prot = 2, int ints = 0) {
    on(1000, prot, ints);
    quiet();
    declare("a", 0, {5});
    declare("b", 10, {5});
    declare("c", 20, {3});
    declare("m", 30, {2, 3});
    declare("n", 40, {2, 3});
    for (int i = 0; i < 5; ++i) set_cell_value(10 + i, i + 1);
    set_cell_value(20, 0);
    set_cell_value(21, 3);
    set_cell_value(22, 1);
    for (int i = 0; i < 6; ++i) set_cell_value(42 + i, 10 * (i + 1));
  }
};

TEST_F(Assignment, WholeArraysAreOperatedCellByCell) {
  struct Case {
    std::string command;
    int cell, count;
    std::vector<double> want;
  };
  const Case cases[] = {
      {"set * a 7;", 0, 5, {7, 7, 7, 7, 7}},
      {"set * a b;", 0, 5, {1, 2, 3, 4, 5}},
      // Only the part that both arrays have is walked.
      {"set * a b + c;", 0, 5, {1, 5, 4, 0, 0}},
      {"set * a b ?> c;", 0, 5, {1, 0, 1, 0, 0}},
      {"set * a b ?<= c;", 0, 5, {0, 1, 0, 0, 0}},
      {"set * a b ?>= (3);", 0, 5, {0, 0, 1, 1, 1}},
      {"set * a b ?< (3);", 0, 5, {1, 1, 0, 0, 0}},
      {"set * a b == c;", 0, 5, {0, 0, 0, 0, 0}},
      {"set * a b != b;", 0, 5, {0, 0, 0, 0, 0}},
      {"set * a b < c;", 0, 5, {0, 2, 1, 0, 0}},
      {"set * a b > (2);", 0, 5, {2, 2, 3, 4, 5}},
      {"set * a b * b;", 0, 5, {1, 4, 9, 16, 25}},
      {"set * a b / (2);", 0, 5, {0.5, 1, 1.5, 2, 2.5}},
      {"set * a b & (6);", 0, 5, {0, 2, 2, 4, 4}},
      {"set * a b | (6);", 0, 5, {7, 6, 7, 6, 7}},
      {"set * a b ^ (6);", 0, 5, {7, 4, 5, 2, 3}},
      {"set * a (3) - b;", 0, 5, {2, 1, 0, -1, -2}},
      {"set * a = b;", 0, 5, {1, 2, 3, 4, 5}},
      // A minus sign and a blank: Y - Z.
      {"set * a - b c;", 0, 5, {1, -1, 2, 0, 0}},
      {"set * b += (2);", 10, 5, {3, 4, 5, 6, 7}},
      {"set * b -= c;", 10, 5, {1, -1, 2, 4, 5}},
      {"set * b *= b;", 10, 5, {1, 4, 9, 16, 25}},
      {"set * b /= (2);", 10, 5, {0.5, 1, 1.5, 2, 2.5}},
      {"set * b &= (1);", 10, 5, {1, 0, 1, 0, 1}},
      {"set * b |= (1);", 10, 5, {1, 3, 3, 5, 5}},
      {"set * b ^= (1);", 10, 5, {0, 3, 2, 5, 4}},
      // Two dimensions, and a row of them with a one-dimensional array.
      {"set * m n / (10);", 32, 6, {1, 2, 3, 4, 5, 6}},
      {"set * m[1] b;", 32, 6, {0, 0, 0, 1, 2, 3}},
      {"set * m[1] n[0] + b;", 32, 6, {0, 0, 0, 11, 22, 33}},
  };
  for (const Case& c : cases) {
    arrays();
    EXPECT_EQ(outcome(c.command), "") << c.command;
    EXPECT_EQ(cells(c.cell, c.count), c.want) << c.command;
  }
}

TEST_F(Assignment, WholeArrayFormsAreRefused) {
  const std::pair<std::string, std::string> cases[] = {
      {"set * a = 7;", "Arrays must be specified with names, not numbers"},
      {"set * a 10;", ""},
      {"set * a b + -2;", "Arrays must be specified with names, not numbers"},
      {"set * a *40000;", "Maximum value for random numbers is 32767"},
      {"set * a <= b;", "Invalid operator: <="},
      {"set * a >= b;", "Invalid operator: >="},
      {"set * a + b;", "Invalid syntax in set command"},
      {"set * a -b;", "Invalid syntax in set command"},
      {"set * a b = c;", "Wrong symbol; did you mean \"==\"?"},
      {"set * a b ! c;", "Wrong symbol; did you mean \"!=\"?"},
      {"set * a b ? c;", "Wrong symbol; did you mean \"?>\" or \"?<\"?"},
      {"set * a b @ c;", "Expected operator"},
      {"set * a m;", "Dimensions of arrays to operate do not match!"},
      {"set * a;", "Value or expression required"},
      {"set * 1000 7;", "Only 1000 variables available"},
  };
  for (const auto& [command, message] : cases) {
    arrays();
    EXPECT_EQ(outcome(command), message) << command;
  }
  // Cells of integers take no infinite quotient.
  arrays(2, 1);
  EXPECT_EQ(outcome("set * a b / (0);"), "Value out of range for integer variables: inf");
  EXPECT_EQ(outcome("set * a b / (2);"), "");
  EXPECT_EQ(cells(0, 5), (std::vector<double>{0, 1, 1, 2, 2}));
  // Without dimension records there is no shape to walk.
  arrays(0);
  EXPECT_EQ(outcome("set * a 7;"), "Option is valid only with protection mode 1 or 2");
  EXPECT_EQ(cells(0, 2), (std::vector<double>{0, 0}));
}

// The random fill draws from the generator of the macro language: the same
// seed gives the same numbers, each from 0 to the maximum.
TEST_F(Assignment, ARandomFillDrawsFromTheMacroGenerator) {
  arrays();
  macro_control.seed = 1;
  uint32_t s = 1;
  std::vector<double> want;
  for (int i = 0; i < 5; ++i) {
    s = s * 1103515245u + 12345u;
    want.push_back(((s >> 16) & 32767) % 11);
  }
  EXPECT_EQ(outcome("set * a *10;"), "");
  EXPECT_EQ(cells(0, 5), want);
  EXPECT_EQ(outcome("set * c *0;"), "");
  EXPECT_EQ(cells(20, 3), (std::vector<double>{0, 0, 0}));
}

// A row-pointer cell written over by a scalar (allowed under protection 1)
// makes the rows it led to unreachable: the whole-array walk and setarray
// refuse it instead of writing past the cells. Under protection 2 the scalar
// set itself is refused.
TEST_F(Assignment, RowPointersWrittenOverLeadNowhere) {
  for (const char* value : {"998", "-3", "(2.5e9)"}) {
    arrays(1);
    EXPECT_EQ(outcome(std::string("set m ") + value + ";"), "") << value;
    // What lies past the last cell in the macro memory stays as it was.
    const unsigned char* past = reinterpret_cast<const unsigned char*>(macro_vars.usvar + Maxvars);
    const std::vector<unsigned char> beyond(past, past + 64);
    for (const char* command : {"set * m 7;", "set * n m;", "setarray 2,3 m 1 2 3 4 5 6;"}) {
      const std::string refusal = outcome_in_file(command);
      EXPECT_TRUE(refusal.find("leads to no row of the array") != std::string::npos ||
                  refusal.find("are not variables") != std::string::npos)
          << value << " " << command << ": " << refusal;
    }
    EXPECT_EQ(std::vector<unsigned char>(past, past + 64), beyond) << value;
  }
  arrays(2);
  const std::vector<std::string> lines = run("set m 5;");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Cannot re-set array under protection mode 2");
  EXPECT_EQ(lines[1], "Var. 30 (m) has 2 dimensions, not 0");
  EXPECT_EQ(cell_value(30), 32);
}

TEST_F(Assignment, ScalarAssignmentsCombineWithTheOldValue) {
  struct Case {
    int ints;
    std::string commands;
    double want;  // the value of x
  };
  const Case cases[] = {
      {0, "set x 5;", 5},
      {0, "set x = 5;", 5},
      {0, "set x 5;set x ++;", 6},
      {0, "set x 5;set x --;", 4},
      {0, "set x 5;set x *= 3;", 15},
      {0, "set x 5;set x += 2.5;", 7.5},
      {0, "set x 5;set x -= 7;", -2},
      {0, "set x 6;set x &= 3;", 2},
      {0, "set x 6;set x |= 3;", 7},
      {0, "set x 6;set x ^= 3;", 5},
      {0, "set x 7;set x /= 2;", 3.5},
      // A minus sign on the term assigns the negated term; with a blank it subtracts.
      {0, "set x 5;set x -4;", -4},
      {0, "set x 5;set x -y;", -6},
      {0, "set x 5;set x - 4;", 1},
      {0, "set x 5;set x -(2);", -2},
      {1, "set x 7;set x /= 2;", 3},
      {1, "set x -7;set x /= 2;", -3},
      {1, "set x 7.9;", 7},
      {1, "set x 6;set x ^= 3;", 5},
      {1, "set x -1;set x &= 255;", 255},
  };
  for (const Case& c : cases) {
    on(1000, 2, c.ints);
    quiet();
    declare("x", 5, {});
    declare("y", 6, {});
    EXPECT_EQ(outcome(c.commands), "") << c.commands;
    EXPECT_EQ(cell_value(5), c.want) << c.commands;
  }
}

TEST_F(Assignment, ScalarAssignmentsAreRefused) {
  struct Case {
    int ints;
    std::string commands;
    std::string message;
  };
  const Case cases[] = {
      {0, "set x +5;", "Invalid syntax in set command"},
      {0, "set x *3;", "Invalid syntax in set command"},
      {0, "set x ;", "Set requires a value or expression"},
      {0, "set 1000 3;", "Only 1000 variables available"},
      {0, "set x[0] 3;", "Variable 5 has only 0 dimensions"},
      {0, "set a[-1] 3;", "Index -1 of variable 10 for dimension 0 is negative"},
      {0, "set a[3] 3;", "Variable 10 has only 3 values (0-2) for dimension 0"},
      {1, "set x 1;set x /= 0;", "Can't divide by zero"},
      {1, "set x 3000000000;", "Value out of range for integer variables: 3e+09"},
      {1, "set x 2000000000;set x += 2000000000;", "Value out of range for integer variables: 4e+09"},
  };
  for (const Case& c : cases) {
    on(1000, 2, c.ints);
    quiet();
    declare("x", 5, {});
    declare("a", 10, {3});
    EXPECT_EQ(outcome(c.commands), c.message) << c.commands;
  }
  // Not a number, or beyond 32 bits, has no bits to operate on.
  on();
  quiet();
  declare("x", 5, {});
  for (double bad : {std::numeric_limits<double>::infinity(), std::nan(""), 1e10}) {
    set_cell_value(5, bad);
    EXPECT_EQ(outcome("set x &= 3;").find("Value out of range for an integer:"), 0u) << bad;
  }
  // Indices outside the cells are refused under protection 0 as well.
  on(1000, 0);
  quiet();
  declare("a", 10, {3});
  EXPECT_EQ(outcome("set a[-1] 3;"), "Index -1 of variable 10 for dimension 0 is negative");
  EXPECT_EQ(outcome("set a[995] 3;"), "Variable does not exist");
  EXPECT_EQ(outcome("set a[0 0 0 0 0 0] 3;"), "Variables have at most 5 dimensions");
}

TEST_F(Assignment, SetarrayReadsValuesInRowOrder) {
  arrays();
  EXPECT_EQ(outcome_in_file("setarray 2,3 m 1 2 3 4 5 6;"), "");
  EXPECT_EQ(cells(32, 6), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(outcome_in_file("setarray 3 m[1] -1 (0.5) 7;"), "");
  EXPECT_EQ(cells(35, 3), (std::vector<double>{-1, 0.5, 7}));
  EXPECT_EQ(outcome_in_file("setarray 2 b 8 9;"), "");
  EXPECT_EQ(cells(10, 3), (std::vector<double>{8, 9, 3}));
  macroreport = 1;
  EXPECT_EQ(outcome_in_file("setarray 2 m[0] 8 9;"), "Reading 1-dimensional array (2 values) into m[0]");
  macroreport = 0;
  const std::pair<std::string, std::string> refused[] = {
      {"setarray 2,3 m 1 2 3 4 5;", "Not enough values specified in array"},
      {"setarray 2,4 m 1;", "Dimension 1 of variable 30 has 3 cells, not 4"},
      {"setarray 3 m 1 2 3;", "Too few dimensions to set (under protection mode 2, cannot re-set arrays)"},
      {"setarray 2,3,1 m 1;", "Variable 30 has 2 dimensions, not 3"},
      {"setarray 1,1,1,1,1,1 m 1;", "Variables cannot have more than 5 dimensions"},
      {"setarray 2,0 m 1;", "Must specify dimension 1"},
      {"setarray 2 b 1 2 3;", "Setarray must end with a semicolon"},
  };
  for (const auto& [command, message] : refused) EXPECT_EQ(outcome_in_file(command), message) << command;
  // Without dimension records the indices and sizes still end inside the cells.
  arrays(0);
  EXPECT_EQ(outcome_in_file("setarray 1,1,1 m[0 0 0] 5;"), "Variables cannot have more than 5 dimensions");
  EXPECT_NE(outcome_in_file("setarray 20 995 1 2 3 4 5 6;").find("are not variables"), std::string::npos);
}

TEST_F(Assignment, CellServicesStayInsideTheCells) {
  arrays();
  whole_array_op.daopis = 0;
  const int indices[6] = {1, 2, 0, 0, 0, 0};
  EXPECT_EQ(error_of([&] { set_one_cell_in_array(30, indices, 2, 9); }), "");
  EXPECT_EQ(cell_value(37), 9);
  whole_array_op.daopis = DAOP_ADD;
  EXPECT_EQ(error_of([&] { set_one_cell_in_array(30, indices, 2, 1); }), "");
  EXPECT_EQ(cell_value(37), 10);
  whole_array_op.daopis = 0;
  const int negative[2] = {-1, 0};
  const int past[2] = {2, 0};
  EXPECT_NE(error_of([&] { set_one_cell_in_array(30, indices, 6, 1); }), "");
  EXPECT_NE(error_of([&] { set_one_cell_in_array(30, negative, 2, 1); }), "");
  EXPECT_NE(error_of([&] { set_one_cell_in_array(30, past, 2, 1); }), "");
  EXPECT_NE(error_of([] { setvar_for_dcomp(990, 10, 1); }), "");
  // Targets of values collected from tasks start from what the operation needs.
  for (const auto& [op, want] : std::vector<std::pair<int, double>>{
           {DAOP_MUL, 1}, {DAOP_ADD, 0}, {DAOP_AND, 1073741823}, {DAOP_ADD | DAOP_KEEP_OLD, 3}}) {
    set_cell_value(20, 3);
    whole_array_op.daopis = op;
    initialize_array_for_slaveget(20);
    EXPECT_EQ(cell_value(20), want) << op;
    EXPECT_EQ(whole_array_op.daopis, op);
  }
  set_cell_value(20, 3);
  average_array_for_slaveget(20, 2);
  EXPECT_EQ(cell_value(20), 1.5);
}

// A variable set from a text: the reader's position and the command word
// come back as they were.
TEST_F(Assignment, SetFromAText) {
  arrays();
  char* const position = giveme_macro_getnext();
  const std::string word = cmdname;
  EXPECT_EQ(error_of([] { sethere("b[2] 42"); }), "");
  EXPECT_EQ(cell_value(12), 42);
  EXPECT_EQ(giveme_macro_getnext(), position);
  EXPECT_EQ(std::string(cmdname), word);
}

// Dollar conversions of text in variables: quoted references inside the
// text, and words that are no conversion words.
TEST_F(Assignment, DollarConversionsOfVariables) {
  on();
  declare("s", 0, {});
  declare("x", 10, {});
  declare("two", 11, {});
  set_cell_value(10, 7);
  set_cell_value(11, 10);
  const std::pair<std::string, std::string> cases[] = {
      {"set = s $a'x'b;", "a7b"},
      {"set = s $<\"two\">;", "<7>"},
      {"set = s $'nobody';", "error: Unrecognized variable: '"},
      {"set = s $'x;", "error: Each quote or single quote must be matched"},
      {"set = s $'+';", "error: Variables within strings can be expanded only with simple expressions"},
  };
  for (const auto& [command, want] : cases) {
    run(command);
    EXPECT_EQ(first_line(expand("$s")), want) << command;
  }
  // An unknown word is refused, also when it would read the cell below a variable base.
  addatvar = 10;
  EXPECT_EQ(first_line(expand("$nothing")), "error: Unrecognized variable: nothing");
  addatvar = 0;
}

}  // namespace
