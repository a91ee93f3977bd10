// Searches under self-weighting: the trees kept score, when scored again as
// given trees, what the search reported; the note on the rerooting limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/search.h"
#include "tests/support/search_results.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

class SelfWeightedSearch : public QuietInterpreterTest {};

std::string random_matrix(int taxa, int chars, std::mt19937& rng) {
  std::uniform_int_distribution<int> cell(0, 11);
  std::string text = "xread " + std::to_string(chars) + " " + std::to_string(taxa) + "\n";
  for (int t = 0; t < taxa; ++t) {
    text += "T" + std::to_string(t) + " ";
    for (int c = 0; c < chars; ++c) {
      const int x = cell(rng);
      text += x == 0 ? std::string("?") : x == 1 ? std::string("[01]") : std::to_string(x % (c % 3 == 0 ? 3 : 2));
    }
    text += "\n";
  }
  return text + ";\n";
}

TEST_F(SelfWeightedSearch, KeptTreesScoreAsReported) {
  std::mt19937 rng(11);
  for (int round = 0; round < 4; ++round) {
    const std::string data = random_matrix(7 + round, 10, rng);
    run(data + "piwe + 3; rseed 3; hold 20;");
    for (const char* search : {"mult 2;", "mult 2; bbreak;", "bbreak=spr;"}) {
      const std::vector<std::string> lines = run(search);
      const double reported = reported_best_score(lines);
      ASSERT_GT(reported, 0) << search << "\n" << window.all();
      ASSERT_GT(trees_in_mem, 0);
      optmem();
      for (int i = 0; i < trees_in_mem; ++i)
        EXPECT_NEAR(packdownpass(gettre(i)), reported, 1e-6) << data << search << " tree " << i;
    }
  }
}

// On seven taxa the search finds the best score of all 945 trees.
TEST_F(SelfWeightedSearch, FindsTheBestOfAllTrees) {
  std::mt19937 rng(5);
  for (int round = 0; round < 3; ++round) {
    const std::string data = random_matrix(7, 8, rng);
    run(data + "piwe + 3; hold 1000; alltrees;");
    ASSERT_EQ(trees_in_mem, 945) << window.all();
    optmem();
    double best = 1e30;
    for (int i = 0; i < trees_in_mem; ++i) best = std::min(best, packdownpass(gettre(i)));
    run("hold 100; rseed 1; mult 4;");
    const double found = reported_best_score(run("bbreak=tbr;"));
    EXPECT_NEAR(found, best, 1e-6) << data << window.all();
  }
}

// Under a constraint the search finds the best score of the trees that keep
// it, and keeps only such trees.
TEST_F(SelfWeightedSearch, ConstrainedSearchesFindTheBestOfTheConstrainedTrees) {
  std::mt19937 rng(17);
  const char* groups[] = {"[T1 T2]", "[T2 T4 T5]", "[T1 T3 T5 T6]"};
  for (int round = 0; round < 3; ++round) {
    const std::string data = random_matrix(7, 8, rng);
    run(data + "piwe + 3; hold 1000; force + " + groups[round] + " ; alltrees;");
    ASSERT_EQ(trees_in_mem, 945) << window.all();
    optmem();
    double best = 1e30;
    int keeping = 0;
    for (int i = 0; i < trees_in_mem; ++i)
      if (mono_isok(gettre(i))) {
        best = std::min(best, packdownpass(gettre(i)));
        ++keeping;
      }
    ASSERT_GT(keeping, 0);
    ASSERT_LT(keeping, trees_in_mem);
    run("keep 0; constrain =; rseed 1;");
    for (const char* search : {"mult 4;", "bbreak=tbr;", "bbreak=spr;"}) {
      const double found = reported_best_score(run(search));
      EXPECT_NEAR(found, best, 1e-6) << data << search << window.all();
      optmem();
      for (int i = 0; i < trees_in_mem; ++i) {
        EXPECT_TRUE(mono_isok(gettre(i))) << search << " tree " << i;
        EXPECT_NEAR(packdownpass(gettre(i)), found, 1e-6) << search << " tree " << i;
      }
    }
    run("constrain -; force -;");
  }
}

// The sizes the tree fusing borrows: the terminals below every node of the
// working tree, counted from the root given, as the parent array gives them.
TEST_F(SelfWeightedSearch, NodeSizesFromTheRootGiven) {
  std::mt19937 rng(23);
  run(random_matrix(9, 6, rng) + "piwe + 3; hold 10; mult 2;");
  ASSERT_GT(trees_in_mem, 0) << window.all();
  const int* tree = gettre(0);
  binmksis(tree);
  std::vector<int> sizes(static_cast<size_t>(nodz), -1);
  crack_nut(nt);
  node_size_calculator(sizes.data());
  for (int v = 0; v < nodz; ++v) {
    int below = 0;
    for (int t = 0; t < nt; ++t)
      for (int u = t;; u = tree[u]) {
        if (u == v) ++below;
        if (u == nt) break;
      }
    EXPECT_EQ(sizes[static_cast<size_t>(v)], below) << "node " << v;
  }
}

TEST_F(SelfWeightedSearch, RerootingNote) {
  const std::string data = "xread 2 10\nA 00\nB 00\nC 01\nD 01\nE 11\nF 11\nG 10\nH 10\nI 00\nJ 01\n;\npiwe+;";
  struct Case {
    const char* setting;
    const char* note;  // null: none
  } cases[] = {
      {"slfwt maxtbr 0;", "Note: clipped clade not rerooted (maxtbr = 0)."},
      {"slfwt maxtbr 2;", "Note: clipped clade not rerooted beyond 2 nodes."},
      {"slfwt maxtbr 10;", nullptr},
  };
  for (const Case& c : cases) {
    run(data + c.setting + "mult 1;");
    const std::vector<std::string> lines = run("bbreak=tbr;");
    EXPECT_EQ(mentions(lines, "Note: clipped clade not rerooted"), c.note != nullptr) << window.all();
    if (c.note) {
      EXPECT_TRUE(has(lines, c.note)) << window.all();
    }
  }
}

}  // namespace
