// Searches under extended implied weighting (weighting sets, constant-weight
// characters, individual concavities) on random data: a TBR swap ends where
// no TBR neighbour scores better when every tree is scored from scratch by
// the light packing; the trees mult keeps score what the search says; on
// small data mult finds the best score of all trees. Also the running values
// of one set while a move is priced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/engine/xpiwe_classes.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "tests/search/random_search_data.h"
#include "tests/search/tbr_neighbours.h"
#include "tests/support/search_results.h"
#include "trees/trees.h"

namespace {

using namespace tbr_second_way;

struct Scheme {
  const char* name;
  bool sets, constants, own_k, step_matrices, user_function;
  const char* more = "";    // further settings
  bool asymmetric = false;  // every other step matrix asymmetric
};
const Scheme schemes[] = {
    {"sets", true, false, false, false, false},
    {"sets and constant weights", true, true, false, false, false},
    {"constant weights and own k", false, true, true, false, false},
    {"sets, constants, own k, step matrices", true, true, true, true, false},
    {"sets and constants under a user function", true, true, false, false, true},
    {"sets with concavities from missing entries", true, true, false, true, false, "xpiwe (* 0.5 < 3 / 5;"},
    {"constants, own k, asymmetric step matrices", false, true, true, true, false, "", true},
};
constexpr int num_schemes = sizeof schemes / sizeof schemes[0];

class XpiweSearch : public SearchDataTest {
 protected:
  void TearDown() override {
    tbring = 0;
    search_anc = nullptr;
    SearchDataTest::TearDown();
  }

  // Random data read under implied weighting, then weighting sets, constant
  // weights and own concavities as the scheme asks; extended weighting on.
  void data(int taxa, int chars, const Scheme& s) {
    run("piwe=" + std::to_string(2 + pick(10)) + "; nstates 32;");
    std::vector<int> states;
    std::string text = "xread " + std::to_string(chars) + " " + std::to_string(taxa) + "\n";
    for (int c = 0; c < chars; ++c) states.push_back(pick(3) == 0 ? 2 : 2 + pick(5));
    for (int t = 0; t < taxa; ++t) {
      text += "T" + std::to_string(t) + " ";
      for (int c = 0; c < chars; ++c) text += chance(0.15) ? '?' : symbol(pick(states[static_cast<size_t>(c)]));
      text += "\n";
    }
    run(text + ";\n");
    ASSERT_NE(datatag, 0u) << window.all();
    std::string settings;
    std::vector<int> free_chars;
    for (int c = 0; c < chars; ++c) {
      if (chance(0.3)) settings += "ccode + " + std::to_string(c) + ";";
      if (s.step_matrices && chance(s.asymmetric ? 0.5 : 0.2)) {
        const bool asymmetric = s.asymmetric && chance(0.5);
        settings +=
            "ccode ( " + std::to_string(c) + "; costs " + std::to_string(c) +
            (asymmetric ? " = 0>1 1 1>0 2 0/2 3 1>2 2 2>1 1 0/3 2 1/3 1 2>3 1 3>2 3;" : " = 0/1 1 0/2 3 1/2 1;");
      }
    }
    // Consecutive runs of characters become sets, some others constant.
    int c = 0;
    while (c < chars) {
      const int len = 1 + pick(4);
      if (s.sets && chance(0.5)) {
        settings += "xpiwe [ " + std::to_string(c) + "." + std::to_string(std::min(chars, c + len) - 1) + " ;";
      } else {
        for (int i = c; i < std::min(chars, c + len); ++i) free_chars.push_back(i);
      }
      c += len;
    }
    for (const int f : free_chars) {
      if (s.constants && chance(0.3))
        settings += "xpiwe /" + std::to_string(pick(3)) + " " + std::to_string(f) + ";";
      else if (s.own_k && chance(0.5))
        settings += "xpiwe ( " + std::to_string(f) + " / " + std::to_string(1 + pick(20)) + ";";
    }
    if (s.user_function) settings += "piwe [ 1 0.9 0.7 0.6 0.4 0.35 0.3 0.2 0.1;";
    run(settings + s.more + "xpiwe =;");
    ASSERT_EQ(xdopiwe_stat, 1) << window.all();
  }

  // Every tree in memory scores best when its fits are recomputed from
  // scratch, and best is the least score of all trees (alltrees, in room
  // trees: more than least_count).
  void expect_best_of_all_trees(double best, int room, int least_count) {
    wipetag(&opttag);
    optmem();
    for (int t = 0; t < trees_in_mem; ++t) EXPECT_NEAR(packdownpass(mem_tree[t]), best, 1e-4) << "tree " << t;
    run("hold " + std::to_string(room) + "; alltrees;");
    ASSERT_GT(trees_in_mem, least_count) << window.all();
    wipetag(&opttag);
    optmem();
    double lowest = 1e10;
    for (int t = 0; t < trees_in_mem; ++t) lowest = std::min(lowest, packdownpass(mem_tree[t]));
    EXPECT_NEAR(best, lowest, 1e-4);
  }
};

// A TBR swap of a random tree returns the score of the tree it leaves, and
// no TBR neighbour of that tree scores better.
TEST_F(XpiweSearch, TbrSwapsEndAtALocalOptimum) {
  for (int round = 0; round < 16 * num_schemes; ++round) {
    const Scheme& s = schemes[round % num_schemes];
    SCOPED_TRACE(std::string(s.name) + ", round " + std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(data(5 + pick(5), 4 + pick(16), s));
    schpack();
    tree_memory.trees_in_mem = 0;
    empty_treechklist();
    now_being_swapped = -1;
    suboptimal_limit = 1e10;
    std::vector<int> tree = random_packed_tree();
    const double before = schoptimize(std::vector<int>(tree).data(), 1);
    const double score = tbrswap(tree.data(), 0, 0);
    expect_whole_tree(tree);
    EXPECT_LE(score, before + 1e-9);
    ASSERT_NO_FATAL_FAILURE(expect_tbr_optimum(tree, score));
    reset_interpreter();
  }
}

// mult (Wagner trees, SPR then TBR) keeps trees whose fits recomputed from
// scratch are the best score it reports, and its swaps never find their
// running score wrong; on 6 or 7 taxa that score is the best of all trees.
TEST_F(XpiweSearch, MultFindsTheBestOfAllTrees) {
  for (int round = 0; round < 3 * num_schemes; ++round) {
    const Scheme& s = schemes[round % num_schemes];
    SCOPED_TRACE(std::string(s.name) + ", round " + std::to_string(round));
    const int taxa = 6 + pick(2);
    ASSERT_NO_FATAL_FAILURE(data(taxa, 5 + pick(10), s));
    const double best = reported_best_score(run("hold 100; mult = rep 10 hold 10;"));
    ASSERT_GT(trees_in_mem, 0) << window.all();
    EXPECT_EQ(window.all().find("OOpps"), std::string::npos) << window.all();
    ASSERT_NO_FATAL_FAILURE(expect_best_of_all_trees(best, 1100, 100));
    reset_interpreter();
  }
}

// Step-matrix characters with random asymmetric costs, on 7 or 8 taxa: the
// swaps of mult never find their running score wrong, the trees it keeps
// score from scratch what it reports, and that is the best score of all
// trees.
TEST_F(XpiweSearch, AsymmetricStepMatricesScoreAsWholeTrees) {
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int taxa = 7 + round % 2, chars = 1 + pick(3);
    run("piwe=" + std::to_string(2 + pick(10)) + "; nstates 32;");
    std::string text = "xread " + std::to_string(chars) + " " + std::to_string(taxa) + "\n";
    for (int t = 0; t < taxa; ++t) {
      text += "T" + std::to_string(t) + " ";
      for (int c = 0; c < chars; ++c) text += symbol(pick(4));
      text += "\n";
    }
    text += ";\nccode ( .;";
    for (int c = 0; c < chars; ++c) {
      text += "costs " + std::to_string(c) + " =";
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
          if (i != j) text += " " + std::to_string(i) + ">" + std::to_string(j) + " " + std::to_string(1 + pick(5));
      text += ";";
    }
    run(text + "xpiwe =;");
    ASSERT_EQ(xdopiwe_stat, 1) << window.all();
    // Wrongly priced moves can make a swap go round for ever: the time-out
    // ends such a run (a sound one takes a fraction of a second).
    const double best =
        reported_best_score(run("hold 100; timeout 60; rseed " + std::to_string(round + 1) + "; mult = rep 5 hold 5;"));
    ASSERT_GT(trees_in_mem, 0) << window.all();
    ASSERT_EQ(window.all().find("OOpps"), std::string::npos) << window.all();
    run("timeout 0;");
    ASSERT_NO_FATAL_FAILURE(expect_best_of_all_trees(best, 11000, 900));
    reset_interpreter();
  }
}

// A set touched by several steps in one check is charged the fit of all its
// added steps at once; a new stamp starts every set afresh.
TEST(XpiweSets, ChargesPoolTheStepsOfASet) {
  Keep<double> k(weighting_settings.konk, 3.0);
  Keep<int> user(weighting_settings.userdef_weighting_func, 0);
  Keep<int> own(multik_is_on, 0);
  WeightingSet set;
  set.total_weight = 4;
  set.current_steps = 2;
  set.fit = weighting_set_fit(set, 2);
  EXPECT_NEAR(set.fit, 4 * 0.5 / 3.5, 1e-12);
  Keep<WeightingSet*> list(xdopiwe_setlist, &set);
  Keep<int> sets(xdopiwe_numpacksets, 1);
  Keep<int> stamp(xdopiwe_updated, 0);
  next_xdopiwe_stamp();
  double sum = 0;
  set.running_fit = xpiwe::charge(set, 1, sum);
  set.running_fit = xpiwe::charge(set, 1, sum);
  EXPECT_NEAR(sum, 1 - 4 * 0.5 / 3.5, 1e-12);  // S(4) - S(2), not twice S(3) - S(2)
  // The next check finds the set untouched.
  next_xdopiwe_stamp();
  sum = 0;
  xpiwe::charge(set, 1, sum);
  EXPECT_NEAR(sum, weighting_set_fit(set, 3) - set.fit, 1e-12);
  // The wrap of the stamp calibrates every set and uses stamp 0.
  xdopiwe_updated = 999999999;
  set.stamp = 5;
  next_xdopiwe_stamp();
  EXPECT_EQ(xdopiwe_updated, 0);
  EXPECT_EQ(set.stamp, 0);
  EXPECT_EQ(set.running_steps, set.current_steps);
}

}  // namespace
