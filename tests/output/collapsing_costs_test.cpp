// The costs of collapsing branches against a brute-force recomputation: the
// score of the tree with the branch collapsed less the score of the tree,
// on random matrices and trees, with and without implied weighting; the
// automatic suboptimal value chosen from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "search/search.h"
#include "tests/support/test_session.h"
#include "tests/support/tree_test_util.h"
#include "trees/trees.h"

namespace {

class CollapsingCosts : public QuietInterpreterTest {
 protected:
  std::mt19937 rng{17};

  // A random matrix of taxa x characters with states 0 .. states - 1,
  // read as data; the characters additive when asked.
  void read_random(int taxa, int characters, int states, bool additive) {
    std::string text = "xread " + std::to_string(characters) + " " + std::to_string(taxa) + "\n";
    std::uniform_int_distribution<int> state(0, states - 1);
    std::vector<std::string> rows(static_cast<size_t>(taxa));
    for (std::string& row : rows)
      for (int c = 0; c < characters; ++c) row += static_cast<char>('0' + state(rng));
    // Additive characters observe a range of states without gaps: one of
    // two states far apart is scored as a two-state character by the whole
    // tree, but as its binary recoding by the collapsing costs under implied
    // weighting.
    if (additive)
      for (int c = 0; c < characters; ++c) {
        std::vector<int> seen(static_cast<size_t>(states), 0);
        for (const std::string& row : rows) seen[static_cast<size_t>(row[static_cast<size_t>(c)] - '0')] = 1;
        int lo = 0, hi = states - 1;
        while (!seen[static_cast<size_t>(lo)]) ++lo;
        while (!seen[static_cast<size_t>(hi)]) --hi;
        for (int s = lo + 1; s < hi; ++s)
          if (!seen[static_cast<size_t>(s)])
            rows[static_cast<size_t>(s % taxa)][static_cast<size_t>(c)] = static_cast<char>('0' + s);
      }
    for (int t = 0; t < taxa; ++t) text += "T" + std::to_string(t) + " " + rows[static_cast<size_t>(t)] + "\n";
    text += ";\n";
    if (additive) text += "ccode + 0." + std::to_string(characters - 1) + ";\n";
    run(text);
    ASSERT_NE(datatag, 0u) << window.all();
  }

  // The score of a tree as packdownpass gives it.
  static double score(std::vector<int> tree) {
    optmem();
    return packdownpass(tree.data());
  }

  // The tree with the branch between node n and its parent collapsed.
  static std::vector<int> collapsed(std::vector<int> tree, int n) {
    std::vector<int> flags(static_cast<size_t>(nodz), 0);
    flags[static_cast<size_t>(n)] = 1;
    delnodz(tree.data(), flags.data());
    return tree;
  }

  // Every branch of tree 0 of the buffer: the collapsing cost against the
  // brute-force score difference. The number of branches that cost something.
  int expect_costs_match(const char* label) {
    std::vector<int> tree(mem_tree[0], mem_tree[0] + nodz);
    std::vector<double> costs(static_cast<size_t>(nodz), -7);
    save_min_collapsing_costs(0, costs.data());
    const double whole = score(tree);
    int costly = 0;
    for (int n = nt + 1; n < tree[static_cast<size_t>(nt)]; ++n) {
      EXPECT_NEAR(costs[static_cast<size_t>(n)], score(collapsed(tree, n)) - whole, 1e-9) << label << " node " << n;
      costly += costs[static_cast<size_t>(n)] > 0;
    }
    EXPECT_EQ(costs[static_cast<size_t>(nt)], -7) << "the root's entry is not written";
    return costly;
  }
};

TEST_F(CollapsingCosts, EqualWeightsMatchBruteForce) {
  struct Kind {
    const char* label;
    int states;
    bool additive;
  };
  for (const Kind& kind : {Kind{"binary", 2, false}, Kind{"nonadditive", 4, false}, Kind{"additive", 4, true}}) {
    int costly = 0;
    for (int round = 0; round < 6; ++round) {
      read_random(5 + round % 4, 12, kind.states, kind.additive);
      tree_memory.trees_in_mem = 0;
      store_tree(random_active_tree(rng));
      costly += expect_costs_match(kind.label);
    }
    EXPECT_GT(costly, 5) << kind.label;
  }
}

TEST_F(CollapsingCosts, ImpliedWeightsGiveFitDifferences) {
  for (bool additive : {false, true}) {
    int costly = 0;
    for (int round = 0; round < 6; ++round) {
      read_random(6 + round % 3, 10, 3, additive);
      run("piwe=;");
      tree_memory.trees_in_mem = 0;
      store_tree(random_active_tree(rng));
      costly += expect_costs_match(additive ? "implied weights, additive" : "implied weights");
      run("piwe-;");
    }
    EXPECT_GT(costly, 5) << additive;
  }
}

TEST_F(CollapsingCosts, ImpliedWeightsWithAdditiveCharactersNeedBinaryTrees) {
  read_random(6, 8, 4, true);
  run("piwe=;");
  run("tread (T0 (T1 T2 T3) (T4 T5));");
  std::vector<double> costs(static_cast<size_t>(nodz), 0);
  const std::string text = error_of([&] { save_min_collapsing_costs(0, costs.data()); });
  EXPECT_NE(text.find("trees must be binary"), std::string::npos) << text;
  EXPECT_EQ(opttag, 0u);  // the optimisation memory released
}

TEST_F(CollapsingCosts, AutomaticSuboptimalChoosesByProportion) {
  read_random(8, 20, 3, false);
  tree_memory.trees_in_mem = 0;
  store_tree(random_active_tree(rng));
  std::vector<double> costs(static_cast<size_t>(nodz), 0);
  save_min_collapsing_costs(0, costs.data());
  std::vector<double> sorted(costs.begin() + nt + 1, costs.begin() + mem_tree[0][nt]);
  std::sort(sorted.begin(), sorted.end());
  const int groups = static_cast<int>(sorted.size());
  struct Case {
    std::string text;
    int position;
  };
  const std::vector<Case> cases = {{"subopt:0;", groups - 1},
                                   {"subopt:0/0;", groups - 1},
                                   {"subopt:0/0.5;", groups - groups / 2 - 1},
                                   {"subopt:0/0.99;", 0}};
  for (const Case& c : cases) {
    run(c.text);
    EXPECT_DOUBLE_EQ(suboptimal, sorted[static_cast<size_t>(c.position)]) << c.text;
    EXPECT_DOUBLE_EQ(relative_suboptimal, 1.0) << c.text;
  }
  for (const char* bad : {"subopt:0/1;", "subopt:3;", "subopt:;"}) {
    const std::vector<std::string> out = run(bad);
    EXPECT_FALSE(out.empty()) << bad;
  }
  EXPECT_TRUE(mentions(run("subopt:0/1;"), "Proportion 1 of groups to leave standing must be 0 <= P < 1"));
  EXPECT_TRUE(mentions(run("subopt: 0/-0.3;"), "Proportion -0.3 of groups to leave standing must be 0 <= P < 1"))
      << window.all();
  EXPECT_TRUE(mentions(run("subopt:3;"), "Tree number 3 ?"));
  EXPECT_TRUE(mentions(run("subopt:;"), "Must give tree number"));
}

}  // namespace
