// Wagner trees: the same tree from the same seed, valid binary trees rooted
// on taxon 0 under every option, scores equal to those of the light packing
// and of the length report, and every terminal placed on a branch of least
// cost.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/search.h"
#include "tests/search/random_search_data.h"
#include "tests/support/tree_test_util.h"
#include "trees/trees.h"

namespace {

class Wagner : public SearchDataTest {
 protected:
  void TearDown() override {
    xrandom_addseq = randomize_outgroup = 0;
    informative_addseqs = 0;
    SearchDataTest::TearDown();
  }

  std::vector<int> build(int seed) {
    std::vector<int> tree(static_cast<size_t>(hinod), 0);
    wagner(tree.data(), seed);
    return tree;
  }

  // The tree in plain numbering (nodz entries).
  static std::vector<int> plain(std::vector<int> tree) {
    tree.resize(static_cast<size_t>(nodz), 0);
    unpack_one_tree(tree.data(), nullptr);
    return tree;
  }

  // The length that `length;` reports for the tree (stored in the buffer).
  double reported_length(const std::vector<int>& tree) {
    store_tree(plain(tree));
    for (const std::string& line : run("length " + std::to_string(trees_in_mem - 1) + ";")) {
      std::vector<double> numbers;
      std::string digits;
      for (const char ch : line + " ") {
        if ((ch >= '0' && ch <= '9') || ch == '.' || (ch == '+' && digits.empty())) {
          digits += ch;
        } else if (!digits.empty()) {
          if (digits[0] != '+') numbers.push_back(std::stod(digits));
          digits.clear();
        }
      }
      if (numbers.size() == 2) return numbers[1];
    }
    ADD_FAILURE() << window.all();
    return -1;
  }

  // A binary tree of all packed terminals rooted on taxon 0.
  static void expect_whole_tree(const std::vector<int>& tree) {
    ASSERT_EQ(tree[static_cast<size_t>(ntax)], 2 * ntax - 1);
    ASSERT_EQ(tree[0], ntax);
    std::vector<int> children(static_cast<size_t>(hinod), 0);
    for (int v = 0; v < hinod; ++v) {
      if (v == ntax) continue;
      const int p = tree[static_cast<size_t>(v)];
      ASSERT_TRUE(p >= ntax && p < hinod) << "node " << v;
      ++children[static_cast<size_t>(p)];
      int steps = 0;
      for (int x = v; x != ntax; x = tree[static_cast<size_t>(x)]) ASSERT_LT(++steps, hinod) << "node " << v;
    }
    for (int v = ntax; v < hinod; ++v) ASSERT_EQ(children[static_cast<size_t>(v)], 2) << "node " << v;
  }
};

const char* const small_matrix =
    "xread 8 9\n"
    "A 00000000\nB 11000010\nC 11100001\nD 11110010\nE 01111001\n"
    "F 00111110\nG 10011111\nH 01001101\nI 10100111\n;";

// The same seed gives the same tree on every run: a fixed tree for a fixed
// matrix and seed, whose length is what the length report gives for it.
TEST_F(Wagner, TheSameSeedGivesTheSameTree) {
  run(small_matrix);
  schpack();
  const std::vector<int> first = build(5);
  expect_whole_tree(first);
  const double score = schoptimize(std::vector<int>(first).data(), 1);
  const std::vector<int> expected = {9, 14, 11, 13, 16, 13, 12, 16, 12, 17, 14, 10, 11, 10, 15, 9, 15};
  EXPECT_EQ(first, expected);
  EXPECT_EQ(reported_length(first), score);
  reset_interpreter();
  run(small_matrix);
  schpack();
  EXPECT_EQ(build(5), first);
  EXPECT_NE(build(6), first);
}

struct Options {
  const char* name;
  bool implied, random_insertion, random_outgroup, informative;
};

// On random matrices under every option: a binary tree of all terminals
// rooted on taxon 0, whose score on the packed data is the light packing's,
// and whose last terminal lies on a branch of least cost.
TEST_F(Wagner, RandomMatricesGiveLeastCostTrees) {
  const Options options[] = {
      {"plain", false, false, false, false},           {"implied", true, false, false, false},
      {"random insertion", false, true, false, false}, {"random outgroup", false, false, true, false},
      {"informative", false, false, false, true},      {"all, implied", true, true, true, true},
  };
  for (int round = 0; round < 90; ++round) {
    const Options& o = options[round % 6];
    SCOPED_TRACE(std::string(o.name) + ", round " + std::to_string(round));
    random_data(4 + pick(15), 2 + pick(30), o.implied, round % 2 == 0);
    xrandom_addseq = o.random_insertion;
    randomize_outgroup = o.random_outgroup;
    informative_addseqs = o.informative ? 1000000000 : 0;
    schpack();
    const std::vector<int> tree = build(1 + pick(1000));
    expect_whole_tree(tree);
    std::vector<int> scored = tree;
    const double score = schoptimize(scored.data(), 1);
    const std::vector<int> plain_tree = plain(tree);
    if (!o.random_outgroup) {
      // The last terminal moved to every other branch: none is cheaper.
      const int m = ladd[ntax - 1], p = tree[static_cast<size_t>(m)];
      int s = -1;
      for (int v = 0; v < hinod; ++v)
        if (v != m && v != ntax && tree[static_cast<size_t>(v)] == p) s = v;
      for (int d = 0; d < hinod && ntax > 3; ++d) {
        if (d == ntax || d == m || d == p || d == s) continue;
        std::vector<int> t = tree;
        t[static_cast<size_t>(s)] = tree[static_cast<size_t>(p)];
        t[static_cast<size_t>(p)] =
            d == 0 || tree[static_cast<size_t>(d)] == p ? tree[static_cast<size_t>(p)] : tree[static_cast<size_t>(d)];
        if (d == 0 || t[static_cast<size_t>(d)] == ntax) continue;
        t[static_cast<size_t>(d)] = p;
        ASSERT_LE(score, schoptimize(t.data(), 1) + (o.implied ? 0.01 : 0) + 1e-9) << "destination " << d;
      }
    }
    wipetag(&opttag);
    optmem();
    std::vector<int> light = plain_tree;
    ASSERT_NEAR(packdownpass(light.data()), score, 1e-6);
    reset_interpreter();
  }
}

}  // namespace
