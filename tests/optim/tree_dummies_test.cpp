// Trees as dummy characters: the dummies of a reference tree, their steps on
// other trees and both coefficients, against a cost-vector count of every
// group on the other tree; the degenerate reference tree and the data view
// left as it was found.
#include "optim/tree_dummies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "optim/packing.h"
#include "tests/support/tree_test_util.h"
#include "trees/trees.h"

namespace {

struct Dummies {
  int count = 0;
  int maxsteps = 0;
  std::vector<std::vector<int>> cells;  // per dummy, per taxon: 1 state 0, 2 state 1, 3 missing
};

class TreeDummies : public QuietInterpreterTest {
 protected:
  // Each case starts as a fresh program: the data set that a case reads goes
  // with it, and the settings it changes are given back.
  Keep<int> maximum_kept{isteomax};
  void TearDown() override {
    data_hooks.discard();
    QuietInterpreterTest::TearDown();
  }
  std::mt19937 rng{77};

  void SetUp() override {
    QuietInterpreterTest::SetUp();
    std::string text = "xread 2 10\n";
    for (int t = 0; t < 10; ++t) text += "T" + std::to_string(t) + " " + std::to_string(t % 2) + "0\n";
    run(text + ";\n");
    ASSERT_NE(datatag, 0u) << window.all();
    optmem();
  }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  std::vector<int> random_tree(int present_pct, int poly_pct) {
    return random_addition_tree(rng, poly_pct, present_pct);
  }

  // The dummies of a reference tree, from the groups of its nodes.
  Dummies brute_dummies(const std::vector<int>& ref, const std::vector<unsigned char>& excluded) {
    auto in = [&](int t) { return ref[t] && !excluded[t]; };
    auto below = [&](int v) {
      std::vector<int> g;
      for (int t = 0; t < nt; ++t) {
        if (!in(t)) continue;
        for (int y = ref[t];; y = ref[y]) {
          if (y == v) g.push_back(t);
          if (y == nt) break;
        }
      }
      return g;
    };
    Dummies d;
    const int all = static_cast<int>(below(nt).size());
    for (int j = nt + 1; j < ref[nt]; ++j) {
      const std::vector<int> g = below(j);
      if (g.size() == below(ref[j]).size()) continue;
      std::vector<int> cells(nt, 3);
      for (int t = 0; t < nt; ++t)
        if (in(t)) cells[t] = std::count(g.begin(), g.end(), t) ? 2 : 1;
      d.cells.push_back(cells);
      const int inside = static_cast<int>(g.size());
      d.maxsteps += std::min(all - inside + 1, inside);
      ++d.count;
    }
    return d;
  }
  // Steps of the dummies on a tree: the least cost of each (hard
  // polytomies), one more when state 0 is not among the best root states,
  // and at least one.
  double brute_steps(const Dummies& d, const std::vector<int>& tree) {
    double sum = 0;
    for (const std::vector<int>& cells : d.cells) {
      std::vector<std::array<int, 2>> cost(nodz, {0, 0});
      // Children before parents: process nodes by depth, deepest first.
      auto depth = [&](int v) {
        int k = 0;
        for (int y = v; y != nt; y = tree[y]) ++k;
        return k;
      };
      std::vector<int> nodes;
      for (int v = 0; v < tree[nt]; ++v)
        if (v >= nt || tree[v]) nodes.push_back(v);
      std::sort(nodes.begin(), nodes.end(), [&](int a, int b) { return depth(a) > depth(b); });
      for (int v : nodes) {
        if (v < nt) {
          cost[v] = {(cells[v] & 1) ? 0 : 1 << 20, (cells[v] & 2) ? 0 : 1 << 20};
          continue;
        }
        cost[v] = {0, 0};
        for (int c : nodes)
          if (c != nt && tree[c] == v)
            for (int x = 0; x < 2; ++x) cost[v][x] += std::min(cost[c][x], cost[c][1 - x] + 1);
      }
      const int best = std::min(cost[nt][0], cost[nt][1]);
      const int steps = best + (cost[nt][0] > best ? 1 : 0);
      sum += steps ? steps : 1;
    }
    return sum;
  }
};

TEST_F(TreeDummies, StepsAndDistortionMatchTheGroups) {
  for (int rep = 0; rep < 60; ++rep) {
    const bool left_out = rep % 3 == 0;
    std::vector<int> ref = random_tree(left_out ? 80 : 100, rep % 2 ? 30 : 0);
    std::vector<int> other = random_tree(left_out ? 80 : 100, rep % 4 ? 25 : 0);
    std::vector<unsigned char> excluded(nt, 0);
    if (left_out) excluded[pick(nt)] = 1;
    const Dummies want = brute_dummies(ref, excluded);
    tree_2_dummies(ref.data(), excluded.data());
    ASSERT_EQ(dpnchars, want.count) << "rep " << rep;
    EXPECT_EQ(dpmaxsteps, want.maxsteps) << "rep " << rep;
    const double s = brute_steps(want, other);
    EXPECT_EQ(one_sym_coeff(other.data()), s) << "rep " << rep;
    if (want.maxsteps != want.count) {
      EXPECT_DOUBLE_EQ(calculate_discoeff(other.data()), (want.maxsteps - s) / (want.maxsteps - want.count));
    }
  }
}

TEST_F(TreeDummies, ResolvedTreeAgainstItself) {
  std::vector<int> tree = random_tree(100, 0);
  tree_2_dummies(tree.data(), nullptr);
  EXPECT_EQ(dpnchars, nt - 2);
  EXPECT_EQ(one_sym_coeff(tree.data()), nt - 2);
  EXPECT_DOUBLE_EQ(calculate_discoeff(tree.data()), 1.0);
}

TEST_F(TreeDummies, GroupOfLeftOutTaxaCountsOneStep) {
  // (0 1 2 3 4 5 6 7 (8 9)) with 8 and 9 left out.
  std::vector<int> ref(nodz, 0);
  for (int t = 0; t < 8; ++t) ref[t] = nt;
  ref[8] = ref[9] = nt + 1;
  ref[nt + 1] = nt;
  ref[nt] = nt + 2;
  std::vector<unsigned char> excluded(nt, 0);
  excluded[8] = excluded[9] = 1;
  tree_2_dummies(ref.data(), excluded.data());
  ASSERT_EQ(dpnchars, 1);
  EXPECT_EQ(dpmaxsteps, 0);
  EXPECT_EQ(one_sym_coeff(random_tree(100, 0).data()), 1);
}

TEST_F(TreeDummies, SymmetricCoefficient) {
  for (int rep = 0; rep < 30; ++rep) {
    std::vector<int> a = random_tree(100, rep % 2 ? 30 : 0), b = random_tree(100, rep % 3 ? 30 : 0);
    std::vector<unsigned char> none(nt, 0);
    const Dummies da = brute_dummies(a, none), db = brute_dummies(b, none);
    const double c = da.maxsteps + db.maxsteps;
    const double sum = brute_steps(da, b) + brute_steps(db, a);
    const double want = (c - sum) / (c - (da.count + db.count));
    const char* before = losegis();
    EXPECT_DOUBLE_EQ(calculate_sym_coeff(a.data(), b.data(), nullptr), want) << "rep " << rep;
    EXPECT_DOUBLE_EQ(calculate_sym_coeff(b.data(), a.data(), nullptr), want) << "rep " << rep;
    EXPECT_EQ(losegis(), before);
  }
}

TEST_F(TreeDummies, SymmetricCoefficientFromTheNumberOfTaxa) {
  // Four taxa present: the maximum is 2 x 5.
  std::vector<int> a(nodz, 0), b(nodz, 0);
  a[0] = a[1] = nt + 1, a[2] = a[3] = nt, a[nt + 1] = nt, a[nt] = nt + 2;  // ((0 1) 2 3)
  b[0] = b[2] = nt + 1, b[1] = b[3] = nt, b[nt + 1] = nt, b[nt] = nt + 2;  // ((0 2) 1 3)
  std::vector<unsigned char> none(nt, 0);
  const Dummies da = brute_dummies(a, none), db = brute_dummies(b, none);
  const double sum = brute_steps(da, b) + brute_steps(db, a);
  isteomax = 1;
  EXPECT_DOUBLE_EQ(calculate_sym_coeff(a.data(), b.data(), nullptr), (10 - sum) / (10 - (da.count + db.count)));
}

// A reference tree whose groups cannot show homoplasy gives no coefficient:
// an error, with the data view and the light packing as they were.
TEST_F(TreeDummies, DegenerateReferenceIsAnErrorAndLeavesTheDataInPlace) {
  std::vector<int> star(nodz, 0);
  for (int t = 0; t < nt; ++t) star[t] = nt;
  star[nt] = nt + 1;
  const int nc_before = nc;
  CharCode* const records = charcodes;
  uint32_t** const sets = lpsets;
  const int words = lpwords2;
  std::vector<int> other = random_tree(100, 0);

  tree_2_dummies(other.data(), nullptr);
  one_sym_coeff(star.data());
  EXPECT_EQ(nc, nc_before);
  EXPECT_EQ(charcodes, records);
  EXPECT_EQ(lpsets, sets);
  EXPECT_EQ(lpwords2, words);

  tree_2_dummies(star.data(), nullptr);
  EXPECT_NE(error_of([&] { calculate_discoeff(other.data()); }).find("Tree coefficient undefined"), std::string::npos);
  EXPECT_FALSE(with_trap_frame([&] { calculate_sym_coeff(star.data(), star.data(), nullptr); }));
  EXPECT_EQ(nc, nc_before);
  EXPECT_EQ(charcodes, records);
  EXPECT_EQ(lpsets, sets);
  EXPECT_EQ(lpwords2, words);
}

}  // namespace
