// Cost tables of Sankoff characters and named step matrices: the costs and
// smatrix commands, the writers of costs and their reading back, the
// triangle-inequality repair and the recognition of character-state trees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/cost_tables.h"
#include "optim/optim.h"
#include "tests/optim/optim_settings_kept.h"
#include "tests/support/test_session.h"

namespace {

// Feeds command text to the interpreter through run() and checks both the lines it shows and the
// global records the commands changed, mainly charcodes and stepmatrix. SetUp reads a five-taxon,
// three-character matrix before each test, and a test that needs other data wipes it first. A
// definition changes just the pairs it names, so costs carry over from one command to the next
// inside a test, and cases that compare whole tables first reset them with "*1". table() takes a
// snapshot of a character's costs and text_lines() collects written commands, which together allow
// round trips: write, overwrite, read back, compare.
class StepMatrices : public QuietInterpreterTest {
 protected:
  // Each case starts as a fresh program: the data set that a case reads goes
  // with it, and the settings it changes are given back.
  OptimSettingsKept settings_kept;
  // settings_kept is a member, so it is built before SetUp and destroyed after TearDown; the data
  // are therefore discarded while it still exists.
  void TearDown() override {
    data_hooks.discard();
    QuietInterpreterTest::TearDown();
  }
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    // Taxa A to E; character 0 shows states 0 to 3, character 1 states 0
    // and 1, character 2 states 0 to 2.
    run("xread 3 5 A 000 B 111 C 202 D 30? E 012;");
    // A fatal failure in SetUp makes gtest skip the test body, so no test indexes charcodes
    // without data.
    ASSERT_NE(datatag, 0u) << window.all();
  }
  // Copies the costs among states 0 to n-1, so the result survives later commands that overwrite
  // them. The character must have a cost table: costs is null when data were read with Sankoff
  // disabled.
  std::vector<std::vector<int>> table(int ch, int n) const {
    std::vector<std::vector<int>> t(n, std::vector<int>(n));
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) t[i][j] = charcodes[ch].costs[i][j];
    return t;
  }
  // Only lines with text: the command echoes nothing, errors add an empty line.
  std::vector<std::string> text_lines(const std::string& commands) {
    std::vector<std::string> out;
    for (const std::string& line : run(commands))
      if (!line.empty()) out.push_back(line);
    return out;
  }
};

TEST_F(StepMatrices, CostDefinitions) {
  // Definitions apply from left to right. In "*2 3>0 5 1 /2 1" the star sets every off-diagonal
  // cost to 2, 3>0 then becomes 5 in one direction, and 1/2 becomes 1 in both, which makes the
  // last row 5 2 2 0. That table is asymmetric because 0>3 is still 2. The cost "i" is stored as
  // 1000.
  struct Case {
    const char* definition;
    std::vector<std::vector<int>> costs;  // character 0, states 0 to 3
    bool asymmetric;
  } cases[] = {
      {"0>1 2", {{0, 2, 1, 1}, {1, 0, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 0}}, true},
      {"0/1 2", {{0, 2, 1, 1}, {2, 0, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 0}}, false},
      {"[01]/2 i", {{0, 1, 1000, 1}, {1, 0, 1000, 1}, {1000, 1000, 0, 1}, {1, 1, 1, 0}}, false},
      {"* 3", {{0, 3, 3, 3}, {3, 0, 3, 3}, {3, 3, 0, 3}, {3, 3, 3, 0}}, false},
      {"*2 3>0 5 1 /2 1", {{0, 2, 2, 2}, {2, 0, 1, 2}, {2, 1, 0, 2}, {5, 2, 2, 0}}, true},
      {"[3/1 4", {{0, 1, 1, 1}, {1, 0, 1, 4}, {1, 1, 0, 1}, {1, 4, 1, 0}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.definition);
    // Without the reset, the 2 that the second case gives to 0/1 would still be there in the
    // third, which expects 1.
    run("costs 0 = *1; costs 0 = " + std::string(c.definition) + ";");
    EXPECT_EQ(table(0, 4), c.costs) << window.all();
    EXPECT_EQ(charcodes[0].asymmetric, c.asymmetric);
    EXPECT_EQ(ccodetag, 0);
    EXPECT_EQ(charcodes[0].changed, 1);
  }
}

TEST_F(StepMatrices, DefinitionErrors) {
  struct Case {
    const char* command;
    const char* message;
    const char* limit = nullptr;  // the line naming the limit that follows the message
  } cases[] = {
      {"costs 0 = 16>1 1;", "Only states 0-15 allowed"},
      {"costs 0 = 0>1 x;", "Syntax error in definition of transformation costs"},
      {"costs 0 = 0>1 10001;", "Syntax error in definition of transformation costs", "Costs can be 10000 at most"},
      {"smatrix = 0 0>1 20000;", "Syntax error in definition of transformation costs", "Costs can be 10000 at most"},
      {"costs 0 = 0<1 1;", "Error: found symbol < when reading transformation costs"},
      {"costs 0 = * 0;", "Syntax error in definition of transformation costs",
       "The cost after \"*\" must be 1 to 10000"},
      {"costs 0 = *10001;", "Syntax error in definition of transformation costs",
       "The cost after \"*\" must be 1 to 10000"},
      {"costs 0 = *x;", "Error: found symbol x when reading transformation costs"},
      {"costs 0 = [0x]/1 1;", "Error: found symbol x when reading transformation costs"},
      {"costs 0 < 1;", "Scope must be followed by costs"},
      {"costs <;", "Whether to allow sankoff must be changed before reading data"},
  };
  // No reset is needed between these cases, since only the messages are compared. Entries with two
  // initializers leave limit null and skip the second check.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const auto lines = run(c.command);
    EXPECT_TRUE(has(lines, c.message)) << window.all();
    if (c.limit) {
      EXPECT_TRUE(has(lines, c.limit)) << window.all();
    }
  }
  // A cost of 10000 is taken.
  run("costs 0 = 0>1 10000;");
  // The largest cost accepted; 10001 is refused in the table above.
  EXPECT_EQ(charcodes[0].costs[0][1], 10000);
  // The costs given before the error stay.
  run("costs 0 = 0/1 7 2>1 x;");
  EXPECT_EQ(charcodes[0].costs[0][1], 7);
  // The 2>1 pair, whose cost was unreadable, keeps its old value of 1, while 0/1 before it has
  // already become 7.
  EXPECT_EQ(charcodes[0].costs[2][1], 1);
}

TEST_F(StepMatrices, WithoutDataOrSankoff) {
  run("xwipe;");
  EXPECT_TRUE(has(run("costs 0 = 0/1 2;"), "Must read data before re-setting costs"));
  // The switch is refused while data are loaded, so the order has to be xwipe, then "costs <;",
  // then xread.
  run("costs <;");
  EXPECT_EQ(allow_sankoff, 0);
  run("xread 1 4 A 0 B 1 C 0 D 1;");
  EXPECT_EQ(charcodes[0].costs, nullptr);
  EXPECT_TRUE(has(run("costs 0 = 0/1 2;"), "Sankoff costs have been disabled (use \"cost >;\" to enable)"));
  EXPECT_TRUE(has(run("smatrix;"), "Sankoff costs have been disabled (use \"cost >;\" to enable)"));
}

TEST_F(StepMatrices, WritersAndReadingBack) {
  // Only characters 0 and 2 are made Sankoff, so the writer gives two lines and passes over
  // character 1.
  run("ccode ( 0 2; costs 0 = 0>1 3 1>0 2 0/3 4; costs 2 = [01]>2 5;");
  EXPECT_EQ(text_lines("costs *;"),
            (std::vector<std::string>{
                "cost 0 = 0>1 3 0>2 1 0>3 4 1>0 2 1>2 1 1>3 1 2>0 1 2>1 1 2>3 1 3>0 4 3>1 1 3>2 1;",
                "cost 2 = 0>1 1 0>2 5 1>0 1 1>2 5 2>0 1 2>1 1;",
            }));
  // Active characters numbered in order, the inactive one skipped.
  run("ccode ] 0;");
  // With character 0 inactive, character 1 counts as 0 and character 2 as 1, hence "cost 1" before
  // the costs of character 2.
  EXPECT_EQ(text_lines("costs -;"), (std::vector<std::string>{"cost 1 = 0>1 1 0>2 5 1>0 1 1>2 5 2>0 1 2>1 1;"}));
  run("ccode [ 0; costs ];");
  // After "costs ];" the line has a bracket before the character number and no equals sign. Index
  // 1 is character 2, because character 0 is active again and written first.
  EXPECT_EQ(text_lines("costs *;")[1], "cost [2 0>1 1 0>2 5 1>0 1 1>2 5 2>0 1 2>1 1;");
  run("costs [;");

  const auto written = text_lines("costs *;");
  const auto first = table(0, 4), second = table(2, 3);
  run("costs 0 2 = *1;");
  // Proves that the reset really changed the table; otherwise the read-back could pass without
  // restoring anything.
  ASSERT_NE(table(0, 4), first);
  std::string again;
  for (const std::string& line : written) again += line + "\n";
  run(again);
  EXPECT_EQ(table(0, 4), first);
  EXPECT_EQ(table(2, 3), second);
}

TEST_F(StepMatrices, UserMaximumStateCountsItsOwnState) {
  run("ccode ( 1;");
  charcodes[1].usermaxstate = 2;
  user_maxstate = 1;
  // States 0 to 2: three states written, and the state counts follow.
  EXPECT_EQ(text_lines("costs *;"), (std::vector<std::string>{"cost 1 = 0>1 1 0>2 1 1>0 1 1>2 1 2>0 1 2>1 1;"}));
  // The counts are changed in a copy, so those of charcodes[1] stay as they were.
  CharCode rec = charcodes[1];
  set_user_maxstate(&rec);
  EXPECT_EQ(rec.numstates, 3);
  EXPECT_EQ(rec.allstates, 3);
  // For a character marked as a state tree the count stays at 2, although the user maximum of 2
  // would otherwise raise it to 3.
  rec.cstree = 1;
  rec.numstates = rec.allstates = 2;
  set_user_maxstate(&rec);
  EXPECT_EQ(rec.numstates, 2);
}

TEST_F(StepMatrices, ShowCosts) {
  run("ccode ( 1; costs 1 = 0>1 5;");
  EXPECT_EQ(text_lines("costs;"), (std::vector<std::string>{"Char. 1:", "         0>1  5", "         1>0  1"}));
}

TEST_F(StepMatrices, TriangleRepair) {
  run("ccode ( 2; costs 2 = 0/1 5 1/2 1 0/2 1;");
  const auto lines = run("minmax;");
  EXPECT_TRUE(has(lines, "WARNING - triangle inequality violated in some characters")) << window.all();
  EXPECT_TRUE(has(lines, "e.g. character 2, states 0, 1 and 2. Fixed."));
  // Going from 0 to 1 directly costs 5 but through state 2 only 1 + 1 = 2, so both directions drop
  // to 2.
  EXPECT_EQ(charcodes[2].costs[0][1], 2);
  EXPECT_EQ(charcodes[2].costs[1][0], 2);
  // Already repaired: no second warning.
  run("costs 2 = 1/2 1;");
  EXPECT_FALSE(has(run("minmax;"), "WARNING - triangle inequality violated in some characters"));
}

TEST_F(StepMatrices, CharacterStateTrees) {
  // 0-1, 1-2, 1-3 adjacent; the other pairs through state 1.
  const std::string tree = "0/1 1 1/2 1 1/3 1 0/2 2 0/3 2 2/3 2";
  struct Case {
    const char* what;
    std::string definition;
    int recognised;
  } cases[] = {
      {"a tree", tree, 1},
      {"all costs 1", "*1", 0},
      {"all costs doubled", "0/1 2 1/2 2 1/3 2 0/2 4 0/3 4 2/3 4", 0},
      {"asymmetric", tree + " 0>1 2", 0},
      {"a path", "0/1 1 1/2 1 2/3 1 0/2 2 1/3 2 0/3 3", 1},
      {"a cycle", "0/1 1 1/2 1 2/3 1 0/3 1 0/2 2 1/3 2", 0},
  };
  // A table is recognised when its cost-1 pairs form a tree and each other cost is the path length
  // between the two states. The path 0-1-2-3 needs 0/3 to cost 3; a cost of 1 there closes a
  // cycle. Doubled costs keep the shape but have no pairs at cost 1, so they fail.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run("costs 0 = *1; costs 0 = " + c.definition + ";");
    EXPECT_EQ(charcodes[0].cstree, c.recognised);
  }
  // Recognition off: no tree, but the marks still follow the costs.
  replace_cstrees = 0;
  run("costs 0 = " + tree + " 0>1 3;");
  EXPECT_EQ(charcodes[0].cstree, 0);
  EXPECT_EQ(charcodes[0].asymmetric, 1);
  EXPECT_EQ(charcodes[0].costunit, 1);
  run("costs 0 = *1; costs 0 = * 3;");
  // Costs of 1, 2 and 3 gave a unit of 1 above; with every cost at 3 the unit is 3.
  EXPECT_EQ(charcodes[0].costunit, 3);
}

TEST_F(StepMatrices, NamedMatrices) {
  // Blank parentheses give matrix 2 a default name built from its number. Pairs left out of the
  // definition cost 1 over all 32 states, as the check on states 31 and 30 shows.
  run("smatrix =2 ( ) 0/1 3 [01]>2 i; smatrix =5 (Steps) 1>0 2;");
  EXPECT_STREQ(stepmatrixname[2], "StepMatrix_2");
  EXPECT_EQ(stepmatrix[2][0][2], 1000);
  EXPECT_EQ(stepmatrix[2][2][0], 1);
  EXPECT_EQ(stepmatrix[2][31][30], 1);
  EXPECT_EQ(defstepmat[2], 1);
  // Pairs equal in both directions are shown once with "/", while unequal ones are shown twice
  // with ">".
  EXPECT_EQ(text_lines("smatrix ;"), (std::vector<std::string>{
                                         "Step-matrix 2 (StepMatrix_2):",
                                         "     0 /1 3     0 >2 1000  0 /3 1     1 >2 1000  1 /3 1     2 >0 1",
                                         "     2 >1 1     2 /3 1",
                                         "Step-matrix 5 (Steps):",
                                         "     0 >1 1     0 /2 1     0 /3 1     1 >0 2     1 /2 1     1 /3 1",
                                         "     2 /3 1",
                                     }));
  // The written commands read back to the same matrices.
  const auto written = text_lines("smatrix *;");
  int saved[32][32];
  for (int i = 0; i < 32; ++i)
    for (int j = 0; j < 32; ++j) saved[i][j] = stepmatrix[2][i][j];
  // Moves 0/1 from 3 to 9, so the comparison below holds only if the written commands restore it.
  run("smatrix =2 0/1 9;");
  std::string again;
  for (const std::string& line : written) again += line + "\n";
  run(again);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(stepmatrix[2][i][j], saved[i][j]) << i << " " << j;

  // Applied by name prefix; two matches warn and the lower number is used.
  run("smatrix =3 (Stepwise) 0/2 7;");
  warning = 0;
  auto lines = run("smatrix +step 1;");
  EXPECT_TRUE(has(lines, "step is an ambiguous abbreviation for a step matrix name")) << window.all();
  // The lower-case "step" also fits StepMatrix_2, so names match without regard to case. The 1000
  // identifies matrix 2, the lowest number that fits.
  EXPECT_EQ(charcodes[1].costs[0][2], 1000);
  // "Stepw" fits Stepwise alone, and "+5" selects by number.
  run("smatrix +Stepw 1; smatrix +5 0;");
  EXPECT_EQ(charcodes[1].costs[0][2], 7);
  EXPECT_EQ(charcodes[0].costs[1][0], 2);
  EXPECT_EQ(charcodes[0].sankoff, 0);  // the costs wait for the character to become Sankoff

  // The numbers probe the range: 7 is valid but undefined, 32 is one past the last matrix,
  // 4294967295 is the largest unsigned 32-bit value, and the twenty nines exceed 64 bits yet must
  // be shown digit for digit. In "10/1" the 1 is taken as a whole state, so the 0 is the symbol
  // refused.
  struct Case {
    const char* command;
    const char* message;
  } errors[] = {
      {"smatrix +7 0;", "No step-matrix number 7 has been defined"},
      {"smatrix +32 0;", "No step-matrix number 32 has been defined"},
      {"smatrix +4294967295 0;", "No step-matrix number 4294967295 has been defined"},
      {"smatrix +99999999999999999999x 0;", "No step-matrix number 99999999999999999999 has been defined"},
      {"smatrix =4 (name", "Name of step-matrix has no closing parenthesis"},
      {"smatrix +nothing 0;", "nothing doesn't match any step-matrix name"},
      {"smatrix +Steps ;", "Must specify character(s) to apply step-matrix"},
      {"smatrix =32 0/1 1;", "Can't have more than 32 step-matrices defined"},
      {"smatrix =4 10/1 1;", "Error: found symbol 0 when reading transformation costs"},
      {"smatrix ! ;", "Must use \"=N (name) costs;\" or \"+name chars.;\""},
  };
  for (const Case& c : errors) {
    SCOPED_TRACE(c.command);
    EXPECT_TRUE(has(run(c.command), c.message)) << window.all();
  }
}

}  // namespace
