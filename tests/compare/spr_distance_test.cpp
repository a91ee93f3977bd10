// SPR distances between trees rooted on taxon 0 against a breadth-first
// search over every rooted binary tree of the taxa, each step an SPR move: a
// subtree of the ingroup pruned and regrafted on any branch of the rest of
// the ingroup, its root branch included. The estimate is the sum, over the
// groups both trees share, of the fewest moves found in any replication, so
// it can never be below the true distance; on these sizes it finds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <queue>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "tests/support/tree_test_util.h"

namespace {

using Tree = std::vector<int>;
using Key = std::vector<uint32_t>;

class SprDistanceTest : public TreeFileTest {
 protected:
  // The groups of the internal nodes below the root, as taxon masks, sorted.
  Key key(const Tree& t) const {
    std::vector<uint32_t> mask(static_cast<size_t>(t[nt]), 0);
    for (int x = 0; x < nt; ++x)
      for (int v = t[x]; v != nt; v = t[v]) mask[static_cast<size_t>(v)] |= 1u << x;
    Key k(mask.begin() + nt + 1, mask.end());
    std::sort(k.begin(), k.end());
    return k;
  }
  bool below(const Tree& t, int v, int x) const {
    for (; v != nt; v = t[v])
      if (v == x) return true;
    return false;
  }
  // Every tree one SPR move away (rooted on taxon 0, binary).
  std::vector<Tree> neighbours(const Tree& t) const {
    std::vector<Tree> out;
    const int count = t[nt];
    for (int x = 1; x < count; ++x) {
      if (x == nt || t[x] == nt) continue;
      const int p = t[x];
      int s = -1;
      for (int v = 0; v < count; ++v)
        if (v != x && v != nt && t[v] == p) s = v;
      Tree rest = t;
      rest[s] = t[p];
      for (int d = 1; d < count; ++d) {
        if (d == nt || d == p || d == s || below(t, d, x)) continue;
        Tree u = rest;
        u[p] = rest[d];
        u[d] = p;
        u[x] = p;
        out.push_back(u);
      }
    }
    return out;
  }
  // Moves from the source to every tree.
  std::map<Key, int> distances_from(const Tree& source) const {
    std::map<Key, int> seen{{key(source), 0}};
    std::queue<Tree> queue;
    queue.push(source);
    while (!queue.empty()) {
      const Tree t = queue.front();
      queue.pop();
      const int d = seen[key(t)];
      for (const Tree& u : neighbours(t))
        if (seen.emplace(key(u), d + 1).second) queue.push(u);
    }
    return seen;
  }
  Tree rooted_binary() {
    Tree t = random_addition_tree(rng, 0);
    t.resize(static_cast<size_t>(nodz), 0);
    reroot(t.data(), 0, nt);
    return shuffle_internal(t);
  }
  // A rooted tree with polytomies (at least one below the ingroup node).
  Tree rooted_polytomous() {
    for (;;) {
      Tree t = random_addition_tree(rng, 40);
      t.resize(static_cast<size_t>(nodz), 0);
      reroot(t.data(), 0, nt);
      if (t[nt] < 2 * nt - 1) return shuffle_internal(t);
    }
  }
  // Whether every group of part is a group of whole.
  bool holds_groups(const Key& whole, const Key& part) const {
    return std::includes(whole.begin(), whole.end(), part.begin(), part.end());
  }
};

// Each replication that reaches the target makes a real sequence of moves,
// so no estimate is below the distance; with enough replications (and with
// every move costing 1 when K is near 0, and in strata) it is the distance.
TEST_F(SprDistanceTest, EstimateEqualsBreadthFirstSearch) {
  for (int taxa : {6, 7, 8}) {
    data(taxa);
    for (int source_round = 0; source_round < (taxa == 8 ? 2 : 4); ++source_round) {
      const Tree source = rooted_binary();
      const std::map<Key, int> dist = distances_from(source);
      for (int round = 0; round < 8; ++round) {
        set_trees_in_mem(0);
        store_tree(source);
        const Tree target = rooted_binary();
        store_tree(target);
        const int exact = dist.at(key(target));
        SCOPED_TRACE("taxa " + std::to_string(taxa) + " round " + std::to_string(round));
        EXPECT_EQ(dosprdiff(0, 0, 1, 300, 0), exact);
        EXPECT_EQ(rawnumber, exact);
        EXPECT_GE(dosprdiff(0, 1, 0, 1, 0), exact);
        if (round % 4) continue;
        set_combined_est(1);
        EXPECT_EQ(dosprdiff(0, 0, 1, 300, 2), exact);
        use_node_distances = 1;
        sprdiff_kkk = 1e-9;
        EXPECT_NEAR(dosprdiff(0, 0, 1, 300, 0), exact, 1e-6);
        use_node_distances = 0;
        sprdiff_kkk = 0.1;
      }
    }
  }
}

// Every ingroup taxon outside a largest agreement subtree can be moved to
// its place one move at a time, so even one replication gives no more moves
// than that (the agreement found here by trying every set of taxa), and
// never fewer than the distance.
TEST_F(SprDistanceTest, NoMoreMovesThanOutsideTheLargestAgreement) {
  // The groups of t on the taxa of set (two or more of them).
  auto groups_on = [&](const Tree& t, uint32_t set) {
    std::vector<uint32_t> mask(static_cast<size_t>(t[nt]), 0);
    for (int x = 0; x < nt; ++x)
      if (set >> x & 1)
        for (int v = t[x]; v != nt; v = t[v]) mask[static_cast<size_t>(v)] |= 1u << x;
    std::vector<uint32_t> out;
    for (uint32_t m : mask)
      if (m & (m - 1)) out.push_back(m);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  };
  for (int taxa : {7, 10, 12}) {
    data(taxa);
    for (int round = 0; round < 12; ++round) {
      const Tree source = rooted_binary(), target = rooted_binary();
      int agreement = 0;
      for (uint32_t set = 2; set < (1u << nt); set += 2) {
        const int size = __builtin_popcount(set);
        if (size > agreement && groups_on(source, set) == groups_on(target, set)) agreement = size;
      }
      set_trees_in_mem(0);
      store_tree(source);
      store_tree(target);
      SCOPED_TRACE("taxa " + std::to_string(taxa) + " round " + std::to_string(round));
      const double moves = dosprdiff(0, 0, 1, 1, 0);
      EXPECT_LE(moves, nt - 1 - agreement);
      if (taxa == 7) {
        EXPECT_GE(moves, distances_from(source).at(key(target)));
      }
    }
  }
}

// A source with polytomies is measured by its best resolution: the fewest
// moves from any binary tree that holds its groups to the target. Every
// replication resolves it anew, so that the count of replications asked for
// is run (the lower bound of a binary source does not apply).
TEST_F(SprDistanceTest, PolytomousSourceTakesItsBestResolution) {
  for (int taxa : {6, 7}) {
    data(taxa);
    for (int round = 0; round < 10; ++round) {
      const Tree source = rooted_polytomous();
      const Tree target = rooted_binary();
      const Key groups = key(source);
      int exact = -1;
      for (const auto& [tree, d] : distances_from(target))
        if (holds_groups(tree, groups) && (exact < 0 || d < exact)) exact = d;
      set_trees_in_mem(0);
      store_tree(source);
      store_tree(target);
      SCOPED_TRACE("taxa " + std::to_string(taxa) + " round " + std::to_string(round));
      EXPECT_EQ(dosprdiff(0, 0, 1, 300, 0), exact);
    }
  }
}

// Thirty taxa with every target group coded (resolve/collapse moves
// counted): the characters fill two words a row, the second partly, and a
// target one move away is found one move away.
TEST_F(SprDistanceTest, OneMoveApartOverTwoWordsOfGroups) {
  data(30);
  count_resolving_moves = 1;
  for (int round = 0; round < 4; ++round) {
    const Tree source = rooted_binary();
    const std::vector<Tree> near = neighbours(source);
    const Tree target = near[static_cast<size_t>(pick(static_cast<int>(near.size())))];
    set_trees_in_mem(0);
    store_tree(source);
    store_tree(target);
    const int exact = key(source) == key(target) ? 0 : 1;
    EXPECT_EQ(dosprdiff(0, 0, 1, 50, 0), exact);
    EXPECT_EQ(num_group_chars, 27);
  }
}

// A running search keeps its data: the estimate, which replaces them, is
// refused inside one and runs again once it has ended.
TEST_F(SprDistanceTest, RefusedWhileASearchRuns) {
  data(8);
  set_trees_in_mem(0);
  store_tree(rooted_binary());
  store_tree(rooted_binary());
  {
    auto running = keep_doing_a_search(1);
    ++trap_depth;
    EXPECT_THROW(dosprdiff(0, 0, 1, 5, 0), XolError);
    --trap_depth;
  }
  EXPECT_GE(dosprdiff(0, 0, 1, 5, 0), 0);
}

}  // namespace
