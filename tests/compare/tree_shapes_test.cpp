// Tree shapes against shapes enumerated here another way: every rooted
// binary tree of n labelled leaves is built by adding the leaves one by one
// on every branch, and its shape written as a canonical text; the distinct
// texts are the shapes. The counts, the trees that alltrees * stores (every
// shape once, each tree complete with taxon 0 at its base) and the refusals
// are checked against them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "tests/support/tree_test_util.h"

namespace {

// The canonical text of the shape below node v of a parent array of count
// nodes: a leaf is "o", an internal node its children's texts sorted.
std::string shape_text(const std::vector<int>& parent, int count, int v, int leaves) {
  if (v < leaves) return "o";
  std::vector<std::string> kids;
  for (int j = 0; j < count; ++j)
    if (j != v && parent[static_cast<size_t>(j)] == v) kids.push_back(shape_text(parent, count, j, leaves));
  std::sort(kids.begin(), kids.end());
  std::string s = "(";
  for (const std::string& k : kids) s += k;
  return s + ")";
}

// The shapes of every rooted binary tree of n labelled leaves (leaves 0 ...
// n - 1, root n, internal nodes above), by adding each leaf on every branch.
std::set<std::string> brute_shapes(int n) {
  std::set<std::string> found;
  std::vector<int> parent(static_cast<size_t>(2 * n), -1);
  parent[0] = parent[1] = n;
  std::function<void(int, int)> add = [&](int leaf, int next) {
    if (leaf == n) {
      found.insert(shape_text(parent, next, n, n));
      return;
    }
    std::vector<int> branches;
    for (int v = 0; v < next; ++v)
      if (v != n && (v < leaf || v > n)) branches.push_back(v);
    for (int b : branches) {
      const int fresh = next;
      parent[static_cast<size_t>(fresh)] = parent[static_cast<size_t>(b)];
      parent[static_cast<size_t>(b)] = fresh;
      parent[static_cast<size_t>(leaf)] = fresh;
      add(leaf + 1, next + 1);
      parent[static_cast<size_t>(b)] = parent[static_cast<size_t>(fresh)];
      parent[static_cast<size_t>(fresh)] = parent[static_cast<size_t>(leaf)] = -1;
    }
  };
  if (n < 2) return {"o"};
  add(2, n + 1);
  return found;
}

TEST(TreeShapeCounts, MatchShapesOfAllLabelledTrees) {
  for (int n = 2; n <= 8; ++n) EXPECT_EQ(countshapes(n), static_cast<int64_t>(brute_shapes(n).size())) << n;
}

// Beyond the brute-force range: the count is the number of unordered pairs
// of sub-shapes over all splits, computed here from sets of shape texts.
TEST(TreeShapeCounts, MatchShapesBuiltFromPairsAndStayInRange) {
  std::vector<std::set<std::string>> shapes(15);
  shapes[1] = {"o"};
  for (int n = 2; n < 15; ++n) {
    for (int i = 1; i <= n / 2; ++i)
      for (const std::string& a : shapes[static_cast<size_t>(i)])
        for (const std::string& b : shapes[static_cast<size_t>(n - i)])
          shapes[static_cast<size_t>(n)].insert("(" + std::min(a, b) + std::max(a, b) + ")");
    EXPECT_EQ(countshapes(n), static_cast<int64_t>(shapes[static_cast<size_t>(n)].size())) << n;
  }
  // Counts grow by at most a factor of three; all of them up to 30 leaves
  // fit in a 32-bit count, the ones the command uses included.
  for (int n = 4; n <= 30; ++n) {
    EXPECT_GT(countshapes(n), countshapes(n - 1));
    EXPECT_LE(countshapes(n), 3 * countshapes(n - 1));
    EXPECT_LE(countshapes(n), INT32_MAX);
  }
}

class TreeShapeTest : public TreeFileTest {
 protected:
  // Each case starts as a fresh program: the data set that a case reads goes
  // with it.
  void TearDown() override {
    data_hooks.discard();
    TreeFileTest::TearDown();
  }
};

TEST_F(TreeShapeTest, AlltreesStoresEveryShapeOnceWithTaxonZeroAtTheBase) {
  for (int taxa = 4; taxa <= 9; ++taxa) {
    data(taxa);
    run("hold 300; alltrees *;");
    const std::set<std::string> want = brute_shapes(taxa - 1);
    ASSERT_EQ(trees_in_mem, static_cast<int>(want.size())) << taxa;
    std::set<std::string> got;
    std::set<std::vector<int>> trees;
    for (int i = 0; i < trees_in_mem; ++i) {
      const std::vector<int> t = stored_tree(i);
      ASSERT_EQ(t[static_cast<size_t>(nt)], nodz) << "tree " << i << " is not binary";
      for (int x = 0; x < nt; ++x) ASSERT_NE(t[static_cast<size_t>(x)], 0) << "taxon " << x << " absent";
      ASSERT_EQ(t[0], nt);
      const std::vector<int> kids = children(t, nt);
      ASSERT_EQ(kids.size(), 2u);
      const int shape_top = kids[0] == 0 ? kids[1] : kids[0];
      got.insert(shape_text(t, nodz, shape_top, nt));
      trees.insert(t);
    }
    EXPECT_EQ(got, want) << taxa;
    EXPECT_EQ(trees.size(), want.size());
    // A second run gives the same trees in the same order.
    std::vector<std::vector<int>> first;
    for (int i = 0; i < trees_in_mem; ++i) first.push_back(stored_tree(i));
    run("alltrees *;");
    for (int i = 0; i < trees_in_mem; ++i) EXPECT_EQ(stored_tree(i), first[static_cast<size_t>(i)]);
  }
}

TEST_F(TreeShapeTest, SmallBufferKeepsTheFirstShapesInOrder) {
  data(10);
  run("hold 100; alltrees *;");
  std::vector<std::vector<int>> all;
  for (int i = 0; i < trees_in_mem; ++i) all.push_back(stored_tree(i));
  ASSERT_EQ(all.size(), static_cast<size_t>(countshapes(9)));
  const std::vector<std::string> out = run("hold 7; alltrees *;");
  EXPECT_TRUE(has(out, "Generated 7 tree-shapes (filled tree buffer)"));
  ASSERT_EQ(trees_in_mem, 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(stored_tree(i), all[static_cast<size_t>(i)]);
}

// Shapes outside the counts, and data sets too small to hold a shape, are
// refused with a message instead of writing outside the arrays.
class TreeShapeRefusalTest : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    ++trap_depth;
  }
  void TearDown() override {
    --trap_depth;
    TreeTest::TearDown();
  }
};

TEST_F(TreeShapeRefusalTest, RefusesShapesOutsideTheCountsAndTooFewTaxa) {
  std::vector<int> row(64, 0);
  for (const auto& [n, k] : std::vector<std::pair<int, int64_t>>{{1, 0}, {31, 0}, {5, 3}, {5, -1}})
    EXPECT_NE(error_of([&] { shape_of_leaves(row.data(), n, k, 9, 10); }), "") << n << " " << k;
  EXPECT_NE(error_of([] { countshapes(31); }), "");
  EXPECT_NE(error_of([] { countshapes(-1); }), "");
  use(2);
  EXPECT_NE(error_of([] { generate_tree_shapes(); }), "");
  EXPECT_EQ(trees_in_mem, 0);
}

}  // namespace
