// Wagner trees with look-ahead: the same tree from the same seed, valid
// binary trees whose scores are those of the light packing and of the
// length report, and at every step the terminal that the criterion prefers,
// against costs found by scoring whole trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/search.h"
#include "tests/search/random_search_data.h"
#include "trees/trees.h"

namespace {

class WagnerSas : public SearchDataTest {
 protected:
  void TearDown() override {
    selected_addseqs = use_minimum_addseq = 0;
    reset_search_records();
    SearchDataTest::TearDown();
  }

  std::vector<int> build(int seed) {
    std::vector<int> tree(static_cast<size_t>(hinod), 0);
    wagner(tree.data(), seed);
    return tree;
  }
};

struct SasCase {
  const char* name;
  int look, criterion;
  bool implied, unpacked;
};

const SasCase sas_cases[] = {
    {"difference, look-ahead 3", 3, 0, false, false},
    {"closest, look-ahead 2", 2, 1, false, true},
    {"furthest, look-ahead 4", 4, 2, false, false},
    {"closest, all, implied", 1000000000, 1, true, false},
    {"difference, all, implied", 1000000000, 0, true, true},
    {"furthest, all", 1000000000, 2, false, true},
    {"look-ahead 1", 1, 0, false, true},
};

// On random matrices under every criterion: the same tree from the same
// seed, a binary tree of all terminals rooted on taxon 0 whose score is the
// light packing's and the length report's, step counters that are those of
// a whole pass, and ladd the order in which the terminals went in (the
// drawn sequence itself with a look-ahead of 1).
TEST_F(WagnerSas, RandomMatricesGiveTheSameValidTree) {
  for (int round = 0; round < 42; ++round) {
    const SasCase& c = sas_cases[round % 7];
    SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
    random_data(4 + pick(12), 2 + pick(30), c.implied, c.unpacked);
    selected_addseqs = c.look;
    use_minimum_addseq = c.criterion;
    schpack();
    const int seed = 1 + pick(1000);
    const std::vector<int> tree = build(seed);
    expect_whole_tree(tree);
    std::vector<int> order(ladd, ladd + ntax);
    ASSERT_EQ(order[0], 0);
    std::vector<int> counters;
    for (int i = 0; i < totnc; ++i) counters.push_back(indcc[i].steps);
    ASSERT_EQ(build(seed), tree);
    ASSERT_EQ(std::vector<int>(ladd, ladd + ntax), order);
    std::vector<int> scored = tree;
    const double score = schoptimize(scored.data(), 1);
    if (c.implied) {
      for (int i = 0; i < totnc; ++i) ASSERT_EQ(counters[static_cast<size_t>(i)], indcc[i].steps) << "record " << i;
    }
    if (c.look == 1) {
      std::vector<int> drawn(static_cast<size_t>(ntax));
      Keep<int> seeded(ranseed, seed);
      randomlist(ntax, drawn.data(), 0, nullptr);
      EXPECT_EQ(order, drawn);
    }
    std::sort(order.begin(), order.end());
    for (int t = 0; t < ntax; ++t) ASSERT_EQ(order[static_cast<size_t>(t)], t);
    // The length report and the light packing each leave the data as the
    // other cannot use them: one of the two per round (the report shows
    // lengths, not implied-weighting scores).
    if (round % 2 == 0 && !c.implied) {
      EXPECT_NEAR(reported_length(tree), score, 1e-3);
    } else {
      std::vector<int> light = tree;
      light.resize(static_cast<size_t>(nodz), 0);
      unpack_one_tree(light.data(), nullptr);
      wipetag(&opttag);
      optmem();
      ASSERT_NEAR(packdownpass(light.data()), score, 1e-6);
    }
    reset_interpreter();
  }
}

// The tree before terminal m went in: m and its parent (the node taken last) taken out.
std::vector<int> sas_without(std::vector<int> tree, int m) {
  const int p = tree[static_cast<size_t>(m)];
  for (int v = 0; v < static_cast<int>(tree.size()); ++v)
    if (v != m && v != ntax && tree[static_cast<size_t>(v)] == p)
      tree[static_cast<size_t>(v)] = tree[static_cast<size_t>(p)];
  tree[static_cast<size_t>(m)] = tree[static_cast<size_t>(p)] = 0;
  --tree[static_cast<size_t>(ntax)];
  return tree;
}

// With the look-ahead over all terminals every step scores every terminal
// not yet in the tree: the one that went in at each step has, among them,
// the largest difference between its dearest and cheapest branch, the
// cheapest branch, or the dearest one, and sits on a cheapest branch. The
// costs come from scoring each partial tree whole with and without the
// terminal on each branch.
TEST_F(WagnerSas, EachStepAddsTheTerminalTheCriterionPrefers) {
  for (int round = 0; round < 24; ++round) {
    const int criterion = round % 3;
    SCOPED_TRACE("criterion " + std::to_string(criterion) + ", round " + std::to_string(round));
    random_data(5 + pick(6), 2 + pick(20), false, round % 2 == 1);
    selected_addseqs = 1000000000;
    use_minimum_addseq = criterion;
    schpack();
    const std::vector<int> built = build(1 + pick(1000));
    const std::vector<int> order(ladd, ladd + ntax);
    // The tree after each step (after[p]: the terminals order[0 .. p]).
    std::vector<std::vector<int>> after(static_cast<size_t>(ntax));
    after[static_cast<size_t>(ntax - 1)] = built;
    for (int p = ntax - 1; p >= 3; --p) {
      const std::vector<int>& tree = after[static_cast<size_t>(p)];
      ASSERT_EQ(tree[static_cast<size_t>(order[static_cast<size_t>(p)])], tree[static_cast<size_t>(ntax)] - 1);
      after[static_cast<size_t>(p - 1)] = sas_without(tree, order[static_cast<size_t>(p)]);
    }
    for (int p = 3; p < ntax; ++p) {
      const std::vector<int>& base = after[static_cast<size_t>(p - 1)];
      std::vector<int> scratch = base;
      const double length = schoptimize(scratch.data(), 1);
      double chosen_value = 0;
      for (int q = p; q < ntax; ++q) {
        const int t = order[static_cast<size_t>(q)];
        double lo = 1e300, hi = -1e300;
        for (int d = 1; d < hinod; ++d) {
          if (d == ntax || base[static_cast<size_t>(d)] == 0) continue;
          std::vector<int> joined = base;
          const int n = joined[static_cast<size_t>(ntax)]++;
          joined[static_cast<size_t>(n)] = joined[static_cast<size_t>(d)];
          joined[static_cast<size_t>(d)] = joined[static_cast<size_t>(t)] = n;
          const double cost = schoptimize(joined.data(), 1) - length;
          lo = std::min(lo, cost);
          hi = std::max(hi, cost);
        }
        const double value = criterion == 0 ? hi - lo : criterion == 1 ? lo : hi;
        if (q == p) {
          chosen_value = value;
          // The terminal went on a cheapest branch.
          std::vector<int> next = after[static_cast<size_t>(p)];
          ASSERT_NEAR(schoptimize(next.data(), 1) - length, lo, 1e-9) << "step " << p;
        } else if (criterion == 1) {
          ASSERT_LE(chosen_value, value + 1e-9) << "step " << p << ", terminal " << t;
        } else {
          ASSERT_GE(chosen_value, value - 1e-9) << "step " << p << ", terminal " << t;
        }
      }
    }
    reset_interpreter();
  }
}

// Look-ahead and node clusters are not built together.
TEST_F(WagnerSas, RefusesClusters) {
  random_data(6, 5, false);
  schpack();
  selected_addseqs = 2;
  search_settings.cluster_wagner = 4;
  ++trap_depth;
  EXPECT_THROW(build(1), XolError);
  --trap_depth;
  EXPECT_TRUE(mentions({window.all()}, "Cannot use selected addseqs together with clusters")) << window.all();
}

}  // namespace
