// Tests of the var command and of variable names where a command script
// cannot reach: values that only set could give (the cells are written
// through the folder's own functions), the reports that macreport switches
// on, the layout settings of graphs, and an input level closing with
// "return=", whose command is built on top of these.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/core_private.h"
#include "macro/macro_state.h"
#include "tests/support/test_files.h"
#include "tests/support/test_session.h"

namespace {

class VarCommand : public TrappedInterpreterTest {
 protected:
  void SetUp() override {
    TrappedInterpreterTest::SetUp();
    warning = 0;
  }
  void TearDown() override {
    macroreport = 0;
    macro_control.retain_current_variables = 0;
    if (domacros) run("macro-;");
    TrappedInterpreterTest::TearDown();
  }
  // Switches the language on with the given cells and cell type.
  void on(int vars = 1000, int ints = 0) {
    if (domacros) run("macro-;");
    Maxvars = vars;
    nofloats = ints;
    run("macro=;");
    ASSERT_EQ(domacros, 1);
  }
};

TEST_F(VarCommand, ValuesAreShownAsTheirKindsSay) {
  struct Case {
    int ints;
    double value;
    std::string command;
    std::string line;
  };
  const Case cases[] = {
      {0, 3, "var x;", "Var. 0 x: 3"},
      {0, -3, "var x;", "Var. 0 x: -3.000000"},
      {0, 2.5, "var x;", "Var. 0 x: 2.500000"},
      {0, 3e9, "var x;", "Var. 0 x: 3000000000.000000"},
      {1, -3, "var x;", "Var. 0 x: -3"},
      {0, 9, "var / 0;", "Var. 0 x: { 0 3}"},
      {0, 9, "var /x;", "Var. 0 x: { 0 3}"},
      {0, -1, "var / x;",
       "Var. 0 x: { 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29}"},
      {0, 1e12, "var / x;", "Var. 0 x: {}"},
  };
  for (const Case& c : cases) {
    on(1000, c.ints);
    run("var: x;");
    set_cell_value(0, c.value);
    EXPECT_EQ(first_printed(c.command), c.line) << c.command << " " << c.value;
  }
}

TEST_F(VarCommand, TheFloatFormatFollowsTheDecimalsAsked) {
  on();
  run("var: x;");
  set_cell_value(0, 2.5);
  set_macfloat_format(3);
  EXPECT_EQ(first_printed("var x;"), "Var. 0 x: 2.500");
  set_macfloat_format(400);  // the format keeps its room
  EXPECT_STREQ(macro_settings.float_format, "%.400f");
  set_macfloat_format(-1);
  EXPECT_EQ(first_printed("var x;"), "Var. 0 x: 2.500000");
  EXPECT_EQ(macro_settings.macfloat_precision, 6);
}

// Text in cells is shown up to its zero byte, and never past the last cell.
TEST_F(VarCommand, TextInCellsIsShownWithinTheCells) {
  on(10);
  run("var: s;");
  std::memcpy(macro_vars.usvar, "abc", 4);
  EXPECT_EQ(first_printed("var $ s;"), "Var. 0 s: [string] abc");
  EXPECT_EQ(first_printed("var /$ s;"), "Var. 0 s: [string] abc");
  std::memset(macro_vars.usvar + 5, 'x', 5 * sizeof(double));
  EXPECT_EQ(first_printed("var $ 5;"), "Var. 5: [string] " + std::string(40, 'x'));
}

TEST_F(VarCommand, ArraysAreSavedAsSetarrayCommands) {
  on();
  run("var: v[3];var: m[2 2];");
  for (int i = 0; i < 3; ++i) set_cell_value(i, i + 1);
  for (int i = 0; i < 4; ++i) set_cell_value(5 + i, 10 + i);
  EXPECT_EQ(run("var v *;"), (std::vector<std::string>{"Setarray 3 v", "   1.000000    2.000000    3.000000", ";"}));
  EXPECT_EQ(run("var m[1] *;"), (std::vector<std::string>{"Setarray 2 m[1]", "      12.000000       13.000000", ";"}));
  EXPECT_EQ(run("var m *;"), (std::vector<std::string>{"Setarray 2,2 m", "      10.000000       11.000000",
                                                       "      12.000000       13.000000", ";"}));
  EXPECT_EQ(run("var m;"), (std::vector<std::string>{"Var. 3 m: 5", "   0", "       m[0,0]: 10", "       m[0,1]: 11",
                                                     "   1", "       m[1,0]: 12", "       m[1,1]: 13"}));
  EXPECT_EQ(first_printed("var / m *;"), "Cannot save in matrix form using bits");
}

// A long row goes on over several lines rather than losing the values that
// would not fit on one output line.
TEST_F(VarCommand, ALongRowIsSavedWhole) {
  on(2000);
  run("var: v[1500];");
  for (int i = 0; i < 1500; ++i) set_cell_value(i, i + 0.25);
  const std::vector<std::string> lines = run("var v *;");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "Setarray 1500 v");
  EXPECT_EQ(lines.back(), ";");
  std::vector<std::string> values;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    std::istringstream words(lines[i]);
    for (std::string w; words >> w;) values.push_back(w);
  }
  ASSERT_EQ(values.size(), 1500u);
  for (int i = 0; i < 1500; ++i) EXPECT_EQ(std::stod(values[i]), i + 0.25) << i;
}

TEST_F(VarCommand, ReportsSayWhatIsNamedAndDenamed) {
  on();
  macroreport = 1;
  EXPECT_EQ(run("var: a;var = 4 m[2 3];"), (std::vector<std::string>{"Var. 0: a", "Var. 4: m (2-dimensional, 2x3)"}));
  const std::vector<std::string> lines = run("var - 4;");
  EXPECT_TRUE(mentions(lines, "User variables above 4 ( m ) will be denamed")) << window.all();
  EXPECT_TRUE(mentions(run("var -;"), "User variables from Menu will be denamed")) << window.all();
}

TEST_F(VarCommand, GraphLayoutIsSet) {
  on();
  EXPECT_EQ(run("var \\ 800 600 / 20 x 3 x 2;"), std::vector<std::string>{});
  const SvgGraphLayout& l = svg_layout;
  EXPECT_EQ((std::vector<int>{l.svg_plot_width, l.svg_plot_height, l.svg_graphsep, l.svg_num_columns, l.svg_num_rows}),
            (std::vector<int>{800, 600, 20, 3, 2}));
  // A new size puts the grid back to one cell; a refusal changes nothing.
  run("var \\ 700 500;");
  EXPECT_EQ((std::vector<int>{l.svg_plot_width, l.svg_plot_height, l.svg_graphsep, l.svg_num_columns, l.svg_num_rows}),
            (std::vector<int>{700, 500, 20, 1, 1}));
  struct Case {
    const char* command;
    const char* refusal;
  };
  const Case cases[] = {
      {"var \\ 800;", "Var\\ must be followed by width and height of SVG graph"},
      {"var \\ 800 600 / 0;", "Size of separators must be >= 1"},
      {"var \\ 800 600 x 0;", "Number of SVG columns must be >= 1"},
      {"var \\ 800 600 x 2 x 0;", "Number of SVG rows must be >= 1"},
      {"var \\ 800.5 600;", "Expected integral number"},
  };
  for (const Case& c : cases) EXPECT_EQ(first_printed(c.command), c.refusal) << c.command;
  EXPECT_EQ(l.svg_plot_width, 700);
  svg_layout.have_svg_file = 1;
  EXPECT_EQ(first_printed("var \\ 800 600;"), "Cannot change dimensions with an open SVG file");
  svg_layout = SvgGraphLayout{};
}

TEST_F(VarCommand, NamesCannotBeRemovedFromWithinALoop) {
  on();
  run("var: a;");
  std::string printed;
  for (const std::string& line : run("loop 1 2 var -; stop;")) printed += line + "\n";
  EXPECT_NE(printed.find("Can't dename variables from within a loop"), std::string::npos) << printed;
  EXPECT_EQ(macro_loops.atloop, -1);
  EXPECT_EQ(find_varname("a"), 0);
}

// A level that closes with "return=" leaves its names, cells and variable
// base to the level that called it; one that simply ends takes them along.
TEST_F(VarCommand, ReturnWithEqualsKeepsTheLevelsNames) {
  ScratchDir scratch;
  const std::string path = scratch.dir() + "/level.txt";
  for (const int retain : {0, 1}) {
    on();
    run("var: a b;");
    std::ofstream(path) << ": z;\n";
    const std::string failure = error_of([&] {
      base_input("");
      std::strcpy(cmdname, path.c_str());
      newproc();
      EXPECT_EQ(addatvar, 2);
      define_easy_varnames();
      macro_control.retain_current_variables = retain;
      closeproc();
      macro_control.retain_current_variables = 0;
    });
    EXPECT_EQ(failure.find("rror"), std::string::npos) << failure;
    EXPECT_EQ(find_varname("z"), retain ? 2 : -1) << retain;
    EXPECT_EQ(find_varname("b"), 1);
    EXPECT_EQ(addatvar, retain ? 2 : 0);
    EXPECT_EQ(macro_vars.highest_varname, retain ? 3 : 2);
    // The next name goes after what stays taken.
    run("var: y;");
    EXPECT_EQ(find_varname("y"), retain ? 3 : 2);
  }
  addatvar = 0;
}

// Each command line of the window starts the base level anew; its named
// variables and private count stay for the files opened later.
TEST_F(VarCommand, TheBaseLevelKeepsItsVariablesFromLineToLine) {
  ScratchDir scratch;
  const std::string path = scratch.dir() + "/inner.txt";
  std::ofstream(path) << "var: z;var z;\n";
  on();
  // Names of a session before the language was switched off and on again take no cells.
  run("var: v w x y z;");
  on();
  run("var: a b c;");
  run("private 2;");
  EXPECT_TRUE(has(run("proc " + path + ";"), "Var. 5 z: 0")) << window.all();
  EXPECT_EQ(find_varname("z"), -1);
  run("var: d;");
  EXPECT_EQ(find_varname("d"), 3) << window.all();
}

TEST_F(VarCommand, NamesOfACScriptLeaveWhenItEnds) {
  on();
  run("var: a b;");
  const int count = macro_vars.num_defdvarnames;
  store_highest_varname_for_pico();
  run("var: c d;");
  undefine_varnames_for_pico(count);
  macro_vars.num_defdvarnames = count;
  reset_highest_varname_for_pico();
  EXPECT_EQ(find_varname("c"), -1);
  EXPECT_EQ(find_varname("b"), 1);
  EXPECT_EQ(macro_vars.highest_varname, 2);
}

TEST_F(VarCommand, InputMustNotEndBelowALevel) {
  on();
  EXPECT_EQ(error_of([] { chkinputlev(0, "x"); }), "");
  EXPECT_NE(error_of([] { chkinputlev(1, "instructions"); }).find("Found end-of-file: instructions"),
            std::string::npos);
}

}  // namespace
