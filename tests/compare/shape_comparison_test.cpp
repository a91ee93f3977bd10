// Shape comparison against costs computed here directly: every group of a
// tree as a binary character, its steps on the other tree counted by a
// plain set-based pass, and the best cost over every relabelling of the
// second tree found by trying all permutations. The labels may move, the
// shapes never; without "=" the trees stay as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "tests/support/tree_test_util.h"

namespace {

using Tree = std::vector<int>;

class ShapeComparisonTest : public TreeFileTest {
 protected:
  // Steps of the character members on tree u (sets from the leaves up).
  int steps(const std::set<int>& members, const Tree& u) const {
    int count = 0;
    std::function<int(int)> down = [&](int v) -> int {
      if (v < nt) return members.count(v) ? 2 : 1;
      std::vector<int> sets;
      for (int c : children(u, v)) sets.push_back(down(c));
      int both = 3;
      for (int s : sets) both &= s;
      if (both) return both;
      // Two states: one step for every child that lacks the state kept.
      int lack0 = 0, lack1 = 0;
      for (int s : sets) {
        lack0 += !(s & 1);
        lack1 += !(s & 2);
      }
      count += std::min(lack0, lack1);
      return lack0 < lack1 ? 1 : lack1 < lack0 ? 2 : 3;
    };
    down(nt);
    return count;
  }
  // The groups of a tree but its root, as sets of terminals.
  std::vector<std::set<int>> inner_groups(const Tree& t) const {
    std::vector<std::set<int>> all;
    for (int v = nt + 1; v < t[nt]; ++v) all.push_back(group(t, v));
    return all;
  }
  int cost(const Tree& a, const Tree& b) const {
    int sum = 0;
    for (const auto& g : inner_groups(a)) sum += steps(g, b) - 1;
    for (const auto& g : inner_groups(b)) sum += steps(g, a) - 1;
    return sum;
  }
  int globalmax(const Tree& a, const Tree& b) const {
    int sum = 0;
    for (const Tree* t : {&a, &b})
      for (const auto& g : inner_groups(*t))
        sum += std::min<int>(static_cast<int>(g.size()), nt - static_cast<int>(g.size())) - 1;
    return sum;
  }
  // The lowest cost over every relabelling of b.
  int best_cost(const Tree& a, const Tree& b) const {
    std::vector<int> perm(static_cast<size_t>(nt));
    std::iota(perm.begin(), perm.end(), 0);
    int best = cost(a, b);
    do best = std::min(best, cost(a, relabel(b, perm)));
    while (std::next_permutation(perm.begin(), perm.end()));
    return best;
  }
  // Taxon perm[x] takes the place of taxon x.
  Tree relabel(const Tree& t, const std::vector<int>& perm) const {
    Tree out = t;
    for (int x = 0; x < nt; ++x) out[static_cast<size_t>(perm[static_cast<size_t>(x)])] = t[static_cast<size_t>(x)];
    return out;
  }
  // The shape below v as a canonical text.
  std::string shape(const Tree& t, int v) const {
    if (v < nt) return "o";
    std::vector<std::string> k;
    for (int c : children(t, v)) k.push_back(shape(t, c));
    std::sort(k.begin(), k.end());
    std::string s = "(";
    for (const auto& x : k) s += x;
    return s + ")";
  }
  std::set<std::set<int>> labelled(const Tree& t) const { return groups(t); }
  Tree tree_of(int i) const { return stored_tree(i); }
};

TEST_F(ShapeComparisonTest, SavedLabellingHasTheReportedCostOrCountAndKeepsTheShapes) {
  data(7);
  // Groups (but the root) of either tree that need extra steps on the other:
  // those it contradicts (on binary trees, those it lacks).
  auto rf = [&](const Tree& a, const Tree& b) {
    int n = 0;
    for (const auto& g : inner_groups(a)) n += steps(g, b) > 1;
    for (const auto& g : inner_groups(b)) n += steps(g, a) > 1;
    return n;
  };
  for (int round = 0; round < 6; ++round) {
    run("keep 0;");
    store_tree(random_addition_tree(rng, 0));
    store_tree(random_addition_tree(rng, round % 2 ? 20 : 0));
    const Tree a = tree_of(0), b = tree_of(1);
    run("shpcomp 0 1 x 2 3 2;");
    EXPECT_EQ(tree_of(0), a);
    EXPECT_EQ(tree_of(1), b);
    for (const bool by_rf : {false, true}) {
      run("keep 0;");
      store_tree(a);
      store_tree(b);
      const std::vector<std::string> out = run(by_rf ? "shpcomp + = 0 1 x 2 3 2;" : "shpcomp = 0 1 x 2 3 2;");
      ASSERT_GE(out.size(), 2u);
      int reported = -1;
      ASSERT_EQ(std::sscanf(out[1].c_str(), "Best final cost %i", &reported), 1) << out[1];
      const Tree a2 = tree_of(0), b2 = tree_of(1);
      EXPECT_EQ(shape(a2, nt), shape(a, nt));
      EXPECT_EQ(shape(b2, nt), shape(b, nt));
      char want[64];
      if (by_rf) {
        EXPECT_EQ(rf(a2, b2), reported);
        EXPECT_LE(reported, rf(a, b));
        std::snprintf(want, sizeof want, "RF-dist: %.3f", static_cast<double>(reported) / (2 * nt - 6));
      } else {
        EXPECT_EQ(cost(a2, b2), reported);
        EXPECT_GE(reported, best_cost(a, b));
        EXPECT_LE(reported, cost(a, b));
        std::snprintf(want, sizeof want, "similarity: %.3f", 1 - static_cast<double>(reported) / globalmax(a, b));
      }
      EXPECT_EQ(out[1], "Best final cost " + std::to_string(reported) + ", " + want);
    }
  }
}

TEST_F(ShapeComparisonTest, SameShapeWithShuffledLabelsReachesCostZero) {
  data(8);
  for (int round = 0; round < 4; ++round) {
    run("keep 0;");
    const Tree a = random_addition_tree(rng, 0);
    store_tree(a);
    store_tree(a);
    run("shpcomp 1 !!;");
    const Tree b = tree_of(1);
    EXPECT_EQ(shape(b, nt), shape(tree_of(0), nt));
    EXPECT_EQ(group(b, b[0]).size(), group(tree_of(0), tree_of(0)[0]).size()) << "taxon 0 moved";
    EXPECT_TRUE(has(run("shpcomp 0 1;"), "Best final cost 0, similarity: 1.000"));
    EXPECT_TRUE(has(run("shpcomp + 0 0;"), "Best final cost 0, RF-dist: 0.000"));
  }
}

TEST_F(ShapeComparisonTest, OneRandomSwitchExchangesTwoLabels) {
  data(9);
  store_tree(random_addition_tree(rng, 0));
  for (int round = 0; round < 10; ++round) {
    const Tree before = tree_of(0);
    run("shpcomp 0 *0;");
    const Tree after = tree_of(0);
    bool found = labelled(after) == labelled(before);
    for (int x = 1; x < nt && !found; ++x)
      for (int y = x + 1; y < nt && !found; ++y) {
        std::vector<int> perm(static_cast<size_t>(nt));
        std::iota(perm.begin(), perm.end(), 0);
        std::swap(perm[static_cast<size_t>(x)], perm[static_cast<size_t>(y)]);
        found = labelled(relabel(before, perm)) == labelled(after);
      }
    EXPECT_TRUE(found) << "round " << round;
    EXPECT_EQ(after[0], before[0]) << "the outgroup moved";
  }
}

// A clock that runs five seconds a reading, so that a time-out of one
// second passes at the first look.
time_t shape_fast_seconds = 0;
time_t shape_fast_clock() { return shape_fast_seconds += 5; }

// Counts beyond any use are refused before anything is done, and a search of
// many cycles stops at the time-out with the best labelling found so far.
TEST_F(ShapeComparisonTest, CountsAreBoundedAndTheTimeOutEndsTheSearch) {
  data(20);
  store_tree(random_addition_tree(rng, 0));
  store_tree(random_addition_tree(rng, 0));
  const Tree a = tree_of(0);
  struct Case {
    const char* command;
    const char* message;
  } cases[] = {{"shpcomp 0 1 x 2147483647 2147483647 2147483647;", "Can't do 2147483647 starting points (max=10000)"},
               {"shpcomp 0 1 x 1 10001 1;", "Can't do 10001 cycles (max=10000)"},
               {"shpcomp 0 1 x 1 1 2147483647;", "Can't do 2147483647 rounds (max=10000)"},
               {"shpcomp 0 *1000001;", "Can't do 1000001 random switches (max=1000000)"}};
  for (const Case& c : cases) {
    EXPECT_TRUE(has(run(c.command), c.message)) << c.command << "\n" << window.all();
    EXPECT_EQ(tree_of(0), a) << c.command;
  }
  run("timeout 1;");
  Keep<time_t (*)()> clock(progress_now, shape_fast_clock);
  Keep<char> breaks(breakable, 1);
  shape_fast_seconds = time(nullptr);
  const std::vector<std::string> lines = run("shpcomp 0 1 x 10000 10000 10000;");
  EXPECT_TRUE(has(lines, "Interrupting search (time is out!)")) << window.all();
  EXPECT_TRUE(mentions(lines, "Best final cost ")) << window.all();
}

}  // namespace
