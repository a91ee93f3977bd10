// Minimum steps of Sankoff characters and character-state trees, checked
// against the shortest length over every tree of a few taxa; drawn
// character-state trees, filled polymorphic cells and ancestral-state marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/cost_tables.h"
#include "optim/optim.h"
#include "tests/support/brute_lengths.h"

namespace {

class SankoffMinima : public LetteredMatrixTest {
 protected:
  // Gives character ch the costs cost(i, j) between its first n states and makes it Sankoff.
  void set_costs(int ch, int n, const std::function<int(int, int)>& cost) {
    std::string text = "ccode ( " + std::to_string(ch) + "; costs " + std::to_string(ch) + " =";
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        if (i != j) text += " " + std::to_string(i) + ">" + std::to_string(j) + " " + std::to_string(cost(i, j));
    run(text + ";");
  }
};

// A random character of 4 or 5 taxa with random costs; the costs after the
// triangle repair are the ones every tree is scored with.
struct RandomCase {
  int minimum = 0, shortest = 0;
};

// With three states the constructive search finds the cheapest tree for
// symmetric and asymmetric costs alike; with more states it never claims
// fewer steps than some tree takes.
TEST_F(SankoffMinima, AgreeWithEveryTreeOfFewTaxa) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int taxa = 4 + static_cast<int>(rng() % 2);
    const int states = round < 300 ? 3 : 4 + static_cast<int>(rng() % 3);
    const bool symmetric = rng() % 2;
    std::vector<std::string> rows(static_cast<size_t>(taxa));
    for (auto& row : rows) row = std::to_string(rng() % states);
    read(rows, 1);
    std::vector<std::vector<int>> table(states, std::vector<int>(states, 0));
    for (int i = 0; i < states; ++i)
      for (int j = 0; j < states; ++j)
        if (i != j) table[i][j] = symmetric && j < i ? table[j][i] : 1 + static_cast<int>(rng() % 5);
    set_costs(0, states, [&](int i, int j) { return table[i][j]; });
    set_charcodes();
    const Costs cost = [](int i, int j) { return charcodes[0].costs[i][j]; };
    std::vector<StateCosts> leaves;
    for (int t = 0; t < nt; ++t) leaves.push_back(leaf(matrix_cell(t, 0), charcodes[0].allstates));
    int shortest = INF, longest = -1;
    over_all_trees(leaves, cost, shortest, longest);
    if (states == 3)
      EXPECT_EQ(charcodes[0].minsteps, shortest);
    else
      EXPECT_GE(charcodes[0].minsteps, shortest);
  }
}

TEST_F(SankoffMinima, SmallCases) {
  const auto path = [](int i, int j) { return i > j ? i - j : j - i; };
  struct Case {
    const char* what;
    std::vector<std::string> column;
    std::function<int(int, int)> cost;
    int min;
  } cases[] = {
      {"0 and 2 through an unobserved 1", {"0", "2", "0", "2"}, path, 2},
      {"0 and 1: the lower bound", {"0", "1", "1", "0"}, path, 1},
      {"asymmetric, cheap only downwards", {"0", "1", "2", "2"}, [](int i, int j) { return i < j ? 1 : 5; }, 2},
      {"asymmetric, cheap only upwards", {"0", "1", "2", "2"}, [](int i, int j) { return i > j ? 1 : 5; }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    read(c.column, 1);
    set_costs(0, 3, c.cost);
    set_charcodes();
    EXPECT_EQ(charcodes[0].minsteps, c.min);
  }
}

// The root of an asymmetric character restricted to the outgroup's states.
TEST_F(SankoffMinima, AncestralStatesBindTheRoot) {
  read({"2", "0", "1", "1"}, 1);
  set_costs(0, 3, [](int i, int j) { return i < j ? 1 : 5; });
  set_charcodes();
  EXPECT_EQ(charcodes[0].minsteps, 2);  // rooted in 0: 0>1, 1>2
  run("ancstates 0;");
  set_charcodes();
  EXPECT_EQ(charcodes[0].minsteps, 6);  // rooted in 2: 2>0, 0>1
}

TEST_F(SankoffMinima, UserMinimum) {
  read({"0", "1", "2", "1"}, 1);
  run("ccode ( 0;");
  set_charcodes();
  ASSERT_EQ(charcodes[0].maxsteps, 2);
  CharCode& cc = charcodes[0];
  cc.usermin = 1;
  EXPECT_EQ(minsank(cc.states, 0, &cc), 1);
  cc.usermin = 3;
  const auto before = window.all().size();
  EXPECT_EQ(minsank(cc.states, 0, &cc), 2);
  EXPECT_NE(window.all().substr(before).find(
                "Maximum possible steps for char. 0 is 2; a user minimum of 3 (or more) makes it \"uninformative\""),
            std::string::npos)
      << window.all();
  cc.usermin = 0;
}

// With a user maximum state M the states up to M may be inner states of the
// tree: here state 3 joins 0, 1 and 2 more cheaply than any path among them.
TEST_F(SankoffMinima, UserMaximumState) {
  read({"0", "1", "2", "0"}, 1);
  run("ccode ( 0; costs 0 = 0/1 4 0/2 4 1/2 4 [012]/3 1;");
  set_charcodes();
  EXPECT_EQ(charcodes[0].minsteps, 8);
  charcodes[0].usermaxstate = 3;
  user_maxstate = 1;
  charcodes[0].changed = 1;
  data_set.ccodetag = 0;
  set_charcodes();
  EXPECT_EQ(charcodes[0].minsteps, 3);
  EXPECT_EQ(charcodes[0].numstates, 4);
  EXPECT_EQ(charcodes[0].states, 0b111);  // the extra state is lent only during the search
}

TEST_F(SankoffMinima, CharacterStateTreeMinimum) {
  const std::string tree = "0/1 1 1/2 1 1/3 1 0/2 2 0/3 2 2/3 2";
  struct Case {
    std::vector<std::string> column;
    int min;
  } cases[] = {
      {{"0", "2", "3", "3"}, 3},
      {{"1", "2", "3", "1"}, 2},
      {{"0", "[23]", "3", "1"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column[0] + c.column[1] + c.column[2]);
    // State 3 must exist in the table: add it through a fifth taxon.
    std::vector<std::string> column = c.column;
    column.push_back("?");
    read(column, 1);
    run("ccode ( 0; costs 0 = " + tree + ";");
    set_charcodes();
    EXPECT_EQ(charcodes[0].minsteps, c.min);
  }
}

TEST_F(SankoffMinima, DrawnTrees) {
  read({"0", "1", "2", "1"}, 1);
  auto lines = run("cstree 0 =\n0-1-2\n\n");
  EXPECT_EQ(charcodes[0].cstree, 1) << window.all();
  EXPECT_EQ(charcodes[0].sankoff, 1);
  EXPECT_EQ(charcodes[0].costs[0][2], 2);
  EXPECT_EQ(charcodes[0].costs[2][1], 1);
  EXPECT_TRUE(has(lines, "Read:"));
  EXPECT_TRUE(has(lines, "     0-1-2"));
  EXPECT_TRUE(has(lines, "  0/1 1     0/2 2"));

  lines = run("cstree 0 <1\n0-1-2\n;");
  EXPECT_EQ(charcodes[0].costs[0][2], 1);
  EXPECT_EQ(charcodes[0].cstree, 0);
  EXPECT_TRUE(has(lines, "Costs (larger costs modified to be 1):"));
  EXPECT_TRUE(has(lines, "Note: some costs (char. 0)")) << window.all();

  // A branch drawn below, and "!" for line ends.
  read({"0", "1", "2", "3"}, 1);
  run("cstree 0 =!0-1-2!  |!  3!!");
  EXPECT_EQ(charcodes[0].cstree, 1) << window.all();
  EXPECT_EQ(charcodes[0].costs[3][0], 2);
  EXPECT_EQ(charcodes[0].costs[3][2], 2);

  struct Case {
    const char* drawing;
    const char* message;
  } errors[] = {
      {"0-1 3\n\n", "   state 2 not included (must include"},
      {"0-1-0\n\n", "Can't read character state tree: state 0 repeated"},
      {"-0-1\n\n", "Character state tree must start with a state"},
      {"0-1 q\n\n", "Illegal character ( q ) reading character state tree"},
      {"0 | 1\n\n", "Can't read character state tree: | in first line doesn't connect to any state"},
      {"0-\n\n", "Wrong character state tree: '0' (line 1) connects to ' ' ?"},
      {"0 1\n\n", "ERROR: no cost defined between states 0-1"},
  };
  for (const Case& c : errors) {
    SCOPED_TRACE(c.drawing);
    EXPECT_TRUE(has(run(std::string("cstree 0 =\n") + c.drawing), c.message)) << window.all();
  }
  read({"0", "1", "2", "3"}, 1);
  EXPECT_TRUE(has(run("cstree 0 =\n0-1\n\n"), "Character 0 has 4 states"));
}

TEST_F(SankoffMinima, RecognitionSwitch) {
  read({"0", "1", "2", "1"}, 1);
  run("cstree 0 =\n0-1-2\n\n");
  ASSERT_EQ(charcodes[0].cstree, 1);
  run("cstree -;");
  EXPECT_EQ(replace_cstrees, 0);
  EXPECT_EQ(charcodes[0].cstree, 0);
  run("cstree +;");
  EXPECT_EQ(charcodes[0].cstree, 1);
  EXPECT_TRUE(has(run("cstree;"), "Character(s) with character state tree(s)"));
}

TEST_F(SankoffMinima, FillingPolymorphicCells) {
  // Not recognised as a tree, which would fill the cell whatever the setting.
  read({"0", "[02]", "2", "1"}, 1);
  run("cstree -; ccode ( 0; costs 0 = 0/1 1 1/2 1 0/2 2;");
  run("fillsank -;");
  set_charcodes();
  EXPECT_EQ(matrix_cell(1, 0), 0b101u);
  run("fillsank =;");
  charcodes[0].changed = 1;
  data_set.ccodetag = 0;
  const auto before = window.all().size();
  set_charcodes();
  EXPECT_EQ(matrix_cell(1, 0), 0b111u);
  EXPECT_NE(window.all().substr(before).find("Char. 0, taxon 1: added state(s) 1"), std::string::npos) << window.all();
  // Unit costs: no state lies between two others.
  read({"0", "[02]", "2", "1"}, 1);
  run("ccode ( 0;");
  set_charcodes();
  EXPECT_EQ(matrix_cell(1, 0), 0b101u);
}

TEST_F(SankoffMinima, AncestralStateMarks) {
  read({"00000", "11111", "01010", "10101"}, 5);
  run("ancstates 3 4 - 4; ancstates 4;");
  run("ancstates 3 4 - 4;");
  EXPECT_EQ(charcodes[3].ancestral, 1);
  EXPECT_EQ(charcodes[4].ancestral, 0);
  EXPECT_EQ(run("ancstates;"), (std::vector<std::string>{"Ancstates", " -0      -1      -2      +3      -4", ";", ""}));
  run("ccode ] 0;");
  EXPECT_EQ(run("ancstates -;"), (std::vector<std::string>{"Ancstates", " -0      -1      +2      -3", ";", ""}));
}

}  // namespace
