// The callbacks of floating taxa and of sampling optimal trees. Floaters:
// an SPR swap-collapsing pass counts, for each clipped terminal, the
// destinations whose move is within the suboptimal limit and the longest
// such move, as every destination scored whole gives them. Sampling: with
// room, every candidate is stored in turn; with one slot, each of the trees
// met is the one held with the same chance, and the working tree stays as
// it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "tests/search/random_search_data.h"
#include "trees/trees.h"

namespace {

class SpecialCallbacks : public SearchDataTest {};

// Depth of every node of a tree in packed numbering.
std::vector<int> depths(const std::vector<int>& t) {
  std::vector<int> d(static_cast<size_t>(hinod), 0);
  for (int v = 0; v < hinod; ++v)
    for (int u = v; u != ntax; u = t[static_cast<size_t>(u)]) ++d[static_cast<size_t>(v)];
  return d;
}

TEST_F(SpecialCallbacks, FloatersCountTheGoodMovesOfEachTerminalAndTheLongest) {
  int moved = 0;
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int taxa = 6 + round % 4;
    read_random_matrix(taxa, std::vector<int>(static_cast<size_t>(3 + round % 5), 2 + round % 3),
                       [](int, int) { return 0.0; });
    ASSERT_NE(datatag, 0u) << window.all();
    prepare_swap_collapse();
    const double subopt = round % 2;
    const std::vector<int> tree = random_packed_tree();
    std::vector<int> whole = tree;
    const double score = schoptimize(whole.data(), 1);
    const std::vector<int> depth = depths(tree);
    // Each terminal but taxon 0 and the root's other child, on every branch
    // of the rest of the tree but its own, the root's and taxon 0's.
    std::vector<int> count(static_cast<size_t>(ntax), 0), longest(static_cast<size_t>(ntax), 0);
    for (int x = 1; x < ntax; ++x) {
      const int h = tree[static_cast<size_t>(x)];
      if (h == ntax) continue;
      int s = -1;
      for (int v = 0; v < hinod; ++v)
        if (v != x && v != ntax && tree[static_cast<size_t>(v)] == h) s = v;
      for (int d = 1; d < hinod; ++d) {
        if (d == ntax || d == x || d == h || d == s) continue;
        std::vector<int> t = tree;
        t[static_cast<size_t>(s)] = tree[static_cast<size_t>(h)];
        t[static_cast<size_t>(h)] = t[static_cast<size_t>(d)];
        t[static_cast<size_t>(d)] = h;
        if (schoptimize(t.data(), 1) > score + subopt + 1e-9) continue;
        // The nearest common ancestor of x and d in the tree being swapped.
        int f = d;
        std::vector<bool> above_x(static_cast<size_t>(hinod), false);
        for (int u = x; u != ntax; u = tree[static_cast<size_t>(u)]) above_x[static_cast<size_t>(u)] = true;
        above_x[static_cast<size_t>(ntax)] = true;
        while (!above_x[static_cast<size_t>(f)]) f = tree[static_cast<size_t>(f)];
        ++count[static_cast<size_t>(x)];
        const int distance =
            depth[static_cast<size_t>(x)] + depth[static_cast<size_t>(d)] - 2 * depth[static_cast<size_t>(f)] - 1;
        longest[static_cast<size_t>(x)] = std::max(longest[static_cast<size_t>(x)], distance);
      }
      moved += count[static_cast<size_t>(x)] > 0;
    }
    std::vector<int> records(static_cast<size_t>(5 * std::max(hinod, nodz)), 0);
    flolis = reinterpret_cast<int(*)[5]>(records.data());
    mark_the_floaters = 1;
    std::vector<int> t = plain(tree), marks(static_cast<size_t>(nodz), -1);
    Keep<double> kept(suboptimal, subopt);
    rule_spr(t.data(), marks.data(), nullptr);
    EXPECT_EQ(mark_the_floaters, 0);
    for (int x = 1; x < ntax; ++x) {
      EXPECT_EQ(flolis[x][3], count[static_cast<size_t>(x)]) << "terminal " << x;
      EXPECT_EQ(flolis[x][4], longest[static_cast<size_t>(x)]) << "terminal " << x;
    }
    flolis = nullptr;
    reset_interpreter();
  }
  EXPECT_GT(moved, 20);
}

class Sampling : public SearchDataTest {
 protected:
  int x = 0, s = 0, candidates = 0;
  std::vector<int> tree, before;

  // A random tree of 8 terminals as the working tree, terminal 3 clipped,
  // and a candidate on every branch of the rest of the tree.
  void SetUp() override {
    SearchDataTest::SetUp();
    read_random_matrix(8, std::vector<int>(6, 3), [](int, int) { return 0.0; });
    prepare_swap_collapse();
    tree = random_packed_tree();
    schoptimize(tree.data(), 1);
    x = 3;
    s = sis[x];
    clip_node(x);
    before.assign(search_anc, search_anc + hinod);
    for (int d = 1; d < hinod; ++d) {
      if (d == ntax || d == x || d == search_anc[x] || d == s || search_anc[d] == search_anc[s]) continue;
      if (search_anc[d] == d) continue;
      gooddest[candidates++] = CandidateMove{1, 0, 0, d};
    }
    tree_memory.trees_in_mem = 0;
    ie_sample_count = 0;
  }
};

TEST_F(Sampling, WithRoomEveryTreeIsStored) {
  ASSERT_GT(candidates, 4);
  Keep<int> room(tree_memory.maxtrees, 100);
  check_good_moves_ie_sample(gooddest + candidates, nullptr, x, x, s);
  EXPECT_EQ(trees_in_mem, candidates);
  EXPECT_EQ(ie_sample_count, candidates);
  for (int i = 1; i < candidates; ++i) EXPECT_NE(stored_tree(i - 1), stored_tree(i));
  EXPECT_EQ(std::vector<int>(search_anc, search_anc + hinod), before);
}

TEST_F(Sampling, OneSlotHoldsEachTreeWithTheSameChance) {
  std::vector<std::vector<int>> trees;
  {
    Keep<int> room(tree_memory.maxtrees, 100);
    check_good_moves_ie_sample(gooddest + candidates, nullptr, x, x, s);
    for (int i = 0; i < candidates; ++i) trees.push_back(std::vector<int>(mem_tree[i], mem_tree[i] + hinod));
  }
  Keep<int> one(tree_memory.maxtrees, 1);
  std::srand(12345);
  std::vector<int> held(static_cast<size_t>(candidates), 0);
  const int runs = 3000;
  for (int run = 0; run < runs; ++run) {
    tree_memory.trees_in_mem = 0;
    // The trees met over three calls of one candidate each and one of the rest.
    for (int i = 0; i < 3; ++i) {
      CandidateMove one_move = gooddest[i];
      std::swap(gooddest[0], gooddest[i]);
      check_good_moves_ie_sample(gooddest + 1, nullptr, x, x, s);
      std::swap(gooddest[0], gooddest[i]);
      EXPECT_EQ(one_move.destination, gooddest[i].destination);
    }
    check_good_moves_ie_sample(gooddest + candidates, nullptr, x, x, s);
    ASSERT_EQ(trees_in_mem, 1);
    ASSERT_EQ(ie_sample_count, 3 + candidates);
    const std::vector<int> got(mem_tree[0], mem_tree[0] + hinod);
    const auto at = std::find(trees.begin(), trees.end(), got);
    ASSERT_NE(at, trees.end());
    ++held[static_cast<size_t>(at - trees.begin())];
  }
  // Trees 0 to 2 were met twice each.
  const double n = 3 + candidates;
  for (int i = 0; i < candidates; ++i) {
    const double expected = runs * (i < 3 ? 2 : 1) / n;
    EXPECT_NEAR(held[static_cast<size_t>(i)], expected, 5 * std::sqrt(expected)) << "tree " << i;
  }
  EXPECT_EQ(std::vector<int>(search_anc, search_anc + hinod), before);
}

}  // namespace
