// Completion of partial trees on random data: the absent terminals go in
// taxon 0 first and then in the random order of the seed, each at a branch
// where it adds least, which is checked by inserting it at every branch of
// the tree as it stood (the tree pruned of the terminals added later) and
// scoring each result whole; the complete tree has the length that `length`
// reports.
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

class TreeCompletion : public SearchDataTest {
 protected:
  // The score of a partial tree from a pass of its own (every node slot
  // looked at).
  static double partial_score(std::vector<int> tree) {
    tree[static_cast<size_t>(ntax)] = hinod;
    return partial_schoptimize(tree.data());
  }

  // The tree without terminal x (never a child of the root): its sister
  // takes the place of its parent, whose slot is freed.
  static void prune(std::vector<int>& tree, int x) {
    const int p = tree[static_cast<size_t>(x)];
    ASSERT_NE(p, ntax);
    for (int v = 0; v < hinod; ++v)
      if (v != x && v != ntax && tree[static_cast<size_t>(v)] == p)
        tree[static_cast<size_t>(v)] = tree[static_cast<size_t>(p)];
    tree[static_cast<size_t>(p)] = tree[static_cast<size_t>(x)] = 0;
  }

  // The tree with terminal x on the branch above b, joined by a free slot.
  static std::vector<int> with_inserted(std::vector<int> tree, int x, int b) {
    int h = ntax + 1;
    auto used = [&](int v) {
      return tree[static_cast<size_t>(v)] != 0 || std::count(tree.begin(), tree.begin() + hinod, v) > 0;
    };
    while (used(h)) ++h;
    tree[static_cast<size_t>(h)] = tree[static_cast<size_t>(b)];
    tree[static_cast<size_t>(b)] = h;
    tree[static_cast<size_t>(x)] = h;
    return tree;
  }

  // Every insertion of the completion was at a cheapest branch, within
  // slack; the tree pruned of every added terminal is the tree it started
  // from.
  void expect_cheapest_insertions(const std::vector<int>& start, const std::vector<int>& complete, double slack) {
    std::vector<int> added;
    for (int j = 1; j < ntax; ++j)
      if (start[static_cast<size_t>(ladd[j])] == 0) added.push_back(ladd[j]);
    std::vector<std::vector<int>> stages(added.size() + 1);
    stages.back() = complete;
    for (size_t i = added.size(); i-- > 0;) {
      stages[i] = stages[i + 1];
      prune(stages[i], added[i]);
    }
    for (int v = 0; v < hinod; ++v)
      if (v != ntax) {
        ASSERT_EQ(stages[0][static_cast<size_t>(v)], start[static_cast<size_t>(v)]) << "node " << v;
      }
    for (size_t i = 0; i < added.size(); ++i) {
      const std::vector<int>& before = stages[i];
      double best = 1e300;
      int branches = 0;
      for (int b = 1; b < hinod; ++b)
        if (b != ntax && before[static_cast<size_t>(b)] != 0) {
          best = std::min(best, partial_score(with_inserted(before, added[i], b)));
          ++branches;
        }
      EXPECT_LE(partial_score(stages[i + 1]), best + slack * branches + 1e-9) << "taxon " << added[i];
    }
  }
};

TEST_F(TreeCompletion, EachTaxonGoesWhereItAddsLeast) {
  for (int round = 0; round < 60; ++round) {
    const bool implied = round % 3 == 2;
    SCOPED_TRACE("round " + std::to_string(round) + (implied ? ", implied" : ""));
    random_data(4 + pick(13), 2 + pick(30), implied, round % 2 == 1);
    if (implied && round % 4 == 1) run("xpiwe=;");
    run("rseed " + std::to_string(1 + round) + ";");
    schpack();
    ASSERT_NE(schtag, 0u) << window.all();
    Keep<int> random_insertion(xrandom_addseq, round % 4 == 3);
    std::vector<int> tree = random_partial_tree(3 + pick(ntax - 2));
    const std::vector<int> start = tree;
    complete_wagner(tree.data());
    expect_whole_tree(tree);
    std::vector<int> order(static_cast<size_t>(ntax));
    quick_randomlist(ntax, order.data(), 0, 0);
    EXPECT_EQ(std::vector<int>(ladd, ladd + ntax), order);
    expect_cheapest_insertions(start, tree, implied ? 0.01 : 0);
    std::vector<int> copy = tree;
    const double score = schoptimize(copy.data(), 1);
    EXPECT_NEAR(partial_score(tree), score, 1e-9);
    if (!implied) {
      EXPECT_EQ(reported_length(tree), score);
    }
    reset_interpreter();
  }
}

// A complete tree stays as it is; negative or tree constraints are refused
// before anything changes.
TEST_F(TreeCompletion, CompleteTreesAndRefusals) {
  random_data(8, 10, false);
  schpack();
  std::vector<int> tree = random_packed_tree();
  const std::vector<int> whole = tree;
  complete_wagner(tree.data());
  EXPECT_EQ(tree, whole);
  std::vector<int> partial = random_partial_tree(5);
  const std::vector<int> start = partial;
  const std::string constraints = "Sorry, cannot complete trees with constraints";
  for (int* setting : {&cncneg, &use_treeconstraints}) {
    Keep<int> constrained(use_constraints, 1), kind(*setting, 1);
    EXPECT_NE(error_of([&] { complete_wagner(partial.data()); }).find(constraints), std::string::npos);
    EXPECT_EQ(partial, start);
  }
}

// With any taxon as the outgroup (taxon 0 of the search numbering), each
// absent taxon still goes where it adds least.
TEST_F(TreeCompletion, AnyOutgroup) {
  for (int outgroup_taxon : {1, 3, 7}) {
    SCOPED_TRACE("outgroup " + std::to_string(outgroup_taxon));
    random_data(8, 10, false);
    run("outgroup " + std::to_string(outgroup_taxon) + ";");
    schpack();
    std::vector<int> tree = random_partial_tree(4);
    const std::vector<int> start = tree;
    complete_wagner(tree.data());
    expect_whole_tree(tree);
    expect_cheapest_insertions(start, tree, 0);
    std::vector<int> copy = tree;
    EXPECT_EQ(reported_length(tree), schoptimize(copy.data(), 1));
    reset_interpreter();
  }
}

}  // namespace
