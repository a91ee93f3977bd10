// User minima and maximum states of Sankoff characters (usminmax), the ban
// on changes to and from unobserved states (smatrix <), and the recoding of
// inapplicable characters as Sankoff characters and its undoing (smatrix &
// and |): settings, listings, written commands, errors, the recoded states,
// cells and costs, and the data and lengths given back by the undoing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "tests/support/brute_lengths.h"
#include "tests/support/search_results.h"
#include "trees/trees.h"

namespace {

using Lines = std::vector<std::string>;

class UserMinima : public LetteredMatrixTest {
 protected:
  // Four taxa: character 0 shows states 0, 1 and 2 (Sankoff), character 1
  // states 0 and 2 (Sankoff), character 2 states 0 and 1.
  void sankoff_data(const char* cells = "") {
    run(cells);
    read({"000", "121", "202", "120"}, 3);
    // (Character 0's costs would make it a character-state tree.)
    run("cstree -;");
    run("ccode ( 0 1; costs 0 = 0/1 1 1/2 1 0/2 2; costs 1 = 0/1 1 1/2 1 0/2 2;");
    set_charcodes();
  }
};

// Each line the lines hold after a first that is want.
bool follows(const Lines& lines, const Lines& want) {
  for (size_t at = 0; at + want.size() <= lines.size(); ++at)
    if (std::equal(want.begin(), want.end(), lines.begin() + static_cast<long>(at))) return true;
  return false;
}

TEST_F(UserMinima, UserMinimaSetTheMinimumSteps) {
  sankoff_data();
  ASSERT_EQ(charcodes[0].minsteps, 2);
  ASSERT_EQ(charcodes[1].maxsteps, 4);
  const Lines lines = run("usminmax 0 = 3 1 = 5 2 = 1;");
  EXPECT_EQ(charcodes[0].usermin, 3);
  EXPECT_EQ(charcodes[1].usermin, 5);
  // Not a Sankoff character: the value is kept, its minimum stays.
  EXPECT_EQ(charcodes[2].usermin, 1);
  EXPECT_TRUE(mentions(
      lines, "Maximum possible steps for char. 1 is 4; a user minimum of 5 (or more) makes it \"uninformative\""))
      << window.all();
  EXPECT_TRUE(has(lines, "User-minimum defined for 2 sankoff char(s)")) << window.all();
  set_charcodes();
  EXPECT_EQ(charcodes[0].minsteps, std::min(3, charcodes[0].maxsteps));
  EXPECT_EQ(charcodes[1].minsteps, 4);
  EXPECT_FALSE(charcodes[1].informative);
  EXPECT_EQ(charcodes[2].minsteps, 2);
  // The same values again change nothing and report nothing.
  EXPECT_FALSE(mentions(run("usminmax 0 = 3;"), "User-minimum defined"));
  run("usminmax 0 = 0;");
  set_charcodes();
  EXPECT_EQ(charcodes[0].minsteps, 2);
}

TEST_F(UserMinima, ListsAndWritesTheMinima) {
  sankoff_data();
  run("usminmax 1 = 2;");
  const Lines table = run("usminmax;");
  EXPECT_TRUE(has(table, "Sankoff characters with user defined minimum")) << window.all();
  EXPECT_TRUE(mentions(table, "    X ")) << window.all();
  EXPECT_TRUE(follows(run("usminmax *;"), {"usmin", "     0 =0     1 =2", ";"})) << window.all();
}

TEST_F(UserMinima, Errors) {
  sankoff_data();
  const struct {
    const char* command;
    const char* message;
  } cases[] = {
      {"usminmax 0 ;", "Character list must be followed by \"=\""},
      {"usminmax 0 = ;", "Must specify value of user minimum after \"=\""},
      {"usminmax + 33 0;", "Cannot define maximum as 33 (maximum must be 0-31)"},
      {"usminmax + 17 0;", "Cannot set maximum to 17 (number of states is 16)"},
  };
  for (const auto& c : cases) EXPECT_TRUE(mentions(run(c.command), c.message)) << c.command << "\n" << window.all();
  run("keep 0; hold 4;");
  EXPECT_TRUE(mentions(run("usminmax !;"), "To set Sankoff minima with searches must set maxtrees to 5 or more"))
      << window.all();
}

// The minima found by searching each Sankoff character alone become user
// minima; the trees in memory (moved up in the buffer when it has room,
// else put in the vault) and the activity of characters and taxa stay; the
// searches print nothing and leave no reference tree defined.
TEST_F(UserMinima, MinimaBySearches) {
  // The last: a vault too small for the trees, which loses its tree.
  for (const char* hold : {"hold 12; alltrees;", "hold 5; alltrees;", "hold 5/1; alltrees; tvault > 0;"}) {
    sankoff_data();
    run(std::string(hold) + "ccode ] 2;");
    ASSERT_EQ(trees_in_mem, 3) << hold;
    std::vector<std::vector<int>> trees;
    for (int i = 0; i < trees_in_mem; ++i) trees.emplace_back(mem_tree[i], mem_tree[i] + nodz);
    defined_ref = 1;
    const Lines lines = run("usminmax !;");
    Lines printed;
    for (const std::string& line : lines)
      if (line.find_first_not_of(' ') != std::string::npos) printed.push_back(line);
    EXPECT_EQ(printed, Lines{"Calculated minimum steps for 2 Sankoff characters"}) << hold << window.all();
    EXPECT_EQ(charcodes[0].usermin, 2);
    EXPECT_EQ(charcodes[1].usermin, 2);
    ASSERT_EQ(trees_in_mem, 3) << hold;
    for (int i = 0; i < trees_in_mem; ++i)
      EXPECT_EQ(std::vector<int>(mem_tree[i], mem_tree[i] + nodz), trees[static_cast<size_t>(i)]) << hold << i;
    EXPECT_EQ(defined_ref, 0);
    EXPECT_TRUE(charcodes[0].active && charcodes[1].active);
    EXPECT_FALSE(charcodes[2].active);
    for (int t = 0; t < nt; ++t) EXPECT_TRUE(taxact[t]);
    EXPECT_EQ(dopiwe, 0);
  }
}

// A weighted character's minimum counts its steps, not its weighted length.
TEST_F(UserMinima, MinimaBySearchesOfWeightedCharacters) {
  sankoff_data();
  run("hold 12; ccode /3 1; usminmax !;");
  EXPECT_EQ(charcodes[1].usermin, 2) << window.all();
}

TEST_F(UserMinima, MaximumStatesWidenTheStatesOfSankoffCharacters) {
  sankoff_data();
  ASSERT_EQ(charcodes[1].numstates, 3);
  EXPECT_TRUE(has(run("usminmax +;"), "User-defined maximum state not in effect for any character"));
  run("usminmax + 4 1;");
  EXPECT_EQ(user_maxstate, 1);
  EXPECT_EQ(charcodes[1].usermaxstate, 4);
  EXPECT_GT(charcodes[1].numstates, 3);
  EXPECT_EQ(charcodes[0].numstates, 3);
  EXPECT_TRUE(has(run("usminmax +;"), "Sankoff characters with user-defined maximum state")) << window.all();
  run("usminmax ];");
  EXPECT_EQ(user_maxstate, 0);
  EXPECT_EQ(charcodes[1].numstates, 3);
  run("usminmax [;");
  EXPECT_GT(charcodes[1].numstates, 3);
}

TEST_F(UserMinima, BanningUnobservedStates) {
  sankoff_data();
  run("report=; smatrix <;");
  const int* const* costs = charcodes[1].costs;
  EXPECT_EQ(costs[0][1], 1000);
  EXPECT_EQ(costs[1][0], 1000);
  EXPECT_EQ(costs[1][2], 1000);
  EXPECT_EQ(costs[2][1], 1000);
  EXPECT_EQ(costs[0][2], 2);
  EXPECT_EQ(charcodes[0].costs[0][1], 1);
  EXPECT_TRUE(follows(window.lines(), {"Char. 1 forbidding changes to/from state(s):", "    1"})) << window.all();
  EXPECT_EQ(user_maxstate, 0);
}

// The structure, its colour and its size; taxon E has the structure with
// an unknown size, A and F lack it.
class InapplicableRecoding : public UserMinima {
 protected:
  void wing_data() {
    read({"0??", "100", "111", "101", "11?", "0??"}, 3);
    run("cnames {0 sup_wing absent present; {1 sub_wing_colour red blue; {2 sub_wing_size small large;;");
    ASSERT_NE(charnames, nullptr) << window.all();
  }
  static std::vector<uint32_t> cells(int c) {
    std::vector<uint32_t> out;
    for (int t = 0; t < nt; ++t) out.push_back(matrix_cell(t, c));
    return out;
  }
  static std::vector<std::string> states(int c) {
    std::vector<std::string> out;
    for (int k = 0; statenames && statenames[c] && k < maxstate && statenames[c][k]; ++k)
      out.push_back(statenames[c][k]);
    return out;
  }
};

TEST_F(InapplicableRecoding, CombinesTheStatesOfTheDependentCharacters) {
  wing_data();
  EXPECT_TRUE(has(run("smatrix &;"),
                  "Converted 1 character complexes (set to Sankoff, with proper costs; also changed matrix and "
                  "character names).") ||
              mentions(window.lines(), "Converted 1 character complexes"))
      << window.all();
  EXPECT_EQ(states(0), (std::vector<std::string>{"absent", "red/small", "red/large", "blue/small", "blue/large"}));
  EXPECT_STREQ(charnames[0], "sup_wing");
  EXPECT_TRUE(charcodes[0].sankoff);
  EXPECT_FALSE(charcodes[1].active);
  EXPECT_FALSE(charcodes[2].active);
  EXPECT_EQ(cells(0), (std::vector<uint32_t>{1, 1u << 1, 1u << 4, 1u << 2, (1u << 3) | (1u << 4), 1}));
  const int* const* c = charcodes[0].costs;
  EXPECT_EQ(c[1][2], 1);  // red/small to red/large: the size changes
  EXPECT_EQ(c[1][4], 2);
  EXPECT_EQ(c[3][0], 1);  // losing the structure
  EXPECT_EQ(c[0][3], 3);  // gaining it: 1, and one step for each dependent character
  // A second recoding skips the recoded character.
  EXPECT_TRUE(mentions(run("smatrix &;"), "No conversions done (some characters were already converted)"))
      << window.all();
}

TEST_F(InapplicableRecoding, UndoingGivesBackDataAndLengths) {
  wing_data();
  run("ccode ( 0; costs 0 = 0>1 4 1>0 3; hold 200; alltrees;");
  const std::vector<double> before = reported_lengths(run("length;"));
  const std::vector<uint32_t> cells0 = cells(0);
  ASSERT_FALSE(before.empty());
  run("smatrix &;");
  ASSERT_TRUE(charcodes[0].sankoff);
  ASSERT_NE(states(0).size(), 2u);
  EXPECT_TRUE(has(run("smatrix |;"), "1 character complexes set back to original form")) << window.all();
  EXPECT_EQ(cells(0), cells0);
  EXPECT_EQ(states(0), (std::vector<std::string>{"absent", "present"}));
  EXPECT_EQ(charcodes[0].costs[0][1], 4);
  EXPECT_EQ(charcodes[0].costs[1][0], 3);
  EXPECT_TRUE(charcodes[1].active);
  EXPECT_TRUE(charcodes[2].active);
  EXPECT_EQ(reported_lengths(run("length;")), before);
}

TEST_F(InapplicableRecoding, ATaxonScoredWithoutTheStructureStopsIt) {
  ASSERT_NO_FATAL_FAILURE(read({"0??", "111", "010", "100"}, 3));
  run("cnames {0 sup_wing absent present; {1 sub_wing_colour red blue; {2 sub_wing_size small large;;");
  const Lines lines = run("smatrix &;");
  EXPECT_TRUE(mentions(lines, "Taxon 2 (C):")) << window.all();
  EXPECT_TRUE(mentions(lines, "is not scored as \"present\"")) << window.all();
  EXPECT_FALSE(charcodes[0].sankoff);
  EXPECT_TRUE(charcodes[1].active);
}

}  // namespace
