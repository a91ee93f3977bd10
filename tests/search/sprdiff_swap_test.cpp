// The prices of the SPR-distance swapper. With binary group characters
// packed as search data (random missing cells among them) and a random
// source tree kept by the engine's incremental updates through clips, put
// backs and moves, the length the swapper gives the clipped subtree on every
// branch of the rest (its former place included) equals a full Fitch count
// of the tree with the subtree there; a bound one below
// that length refuses the branch; and the engine's clade sizes, from which
// the swapper maps the constraint groups, stay those of the tree.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/core.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/search.h"
#include "tests/support/tree_test_util.h"
#include "trees/trees.h"

namespace {

class SprDiffPrices : public TreeTest {
 protected:
  int words = 0;
  std::vector<uint32_t> rows;

  int field(int x, int c) const { return rows[static_cast<size_t>(x * words + c / 16)] >> (2 * (c % 16)) & 3; }

  // One character per group of a random target, each cell missing with
  // probability 1/8; the spare fields of the last word missing.
  void make_characters() {
    const std::vector<int> target = random_tree();
    std::vector<int> groups;
    for (int v = nt + 1; v < target[nt]; ++v) groups.push_back(v);
    words = (static_cast<int>(groups.size()) + 15) / 16;
    rows.assign(static_cast<size_t>(nt * words), ~0u);
    for (size_t c = 0; c < groups.size(); ++c)
      for (int x = 0; x < nt; ++x) {
        if (pick(8) == 0) continue;
        bool inside = false;
        for (int v = target[x]; v != nt && !inside; v = target[v]) inside = v == groups[c];
        uint32_t& w = rows[static_cast<size_t>(x * words) + c / 16];
        w &= ~(3u << (2 * (c % 16)));
        w |= (inside ? 2u : 1u) << (2 * (c % 16));
      }
  }

  // The Fitch length of the characters on a rooted binary tree (parent
  // array of nodz entries, every node in use), field by field.
  long long fitch(const std::vector<int>& t) const {
    std::vector<std::vector<int>> kids(static_cast<size_t>(nodz));
    for (int v = 0; v < nodz; ++v)
      if (v != nt) kids[static_cast<size_t>(t[v])].push_back(v);
    long long steps = 0;
    std::vector<int> set(static_cast<size_t>(nodz));
    for (int c = 0; c < 16 * words; ++c) {
      auto down = [&](auto&& self, int v) -> int {
        if (v < nt) return field(v, c);
        int s = 3, first = 1;
        for (int k : kids[static_cast<size_t>(v)]) {
          const int d = self(self, k);
          if (first) {
            s = d;
            first = 0;
          } else if (s & d) {
            s &= d;
          } else {
            s |= d;
            ++steps;
          }
        }
        return s;
      };
      down(down, nt);
    }
    return steps;
  }

  std::vector<int> source() {
    std::vector<int> t = random_addition_tree(rng, 0);
    t.resize(static_cast<size_t>(nodz), 0);
    reroot(t.data(), 0, nt);
    return shuffle_internal(t);
  }
};

TEST_F(SprDiffPrices, EveryBranchCostsWhatAFullCountGives) {
  for (int taxa : {5, 9, 23, 41}) {
    use(taxa);
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE("taxa " + std::to_string(taxa) + " round " + std::to_string(round));
      ArenaMark memory;
      make_characters();
      pack_group_characters(rows.data(), words);
      std::vector<int> tree = source();
      long long score = std::llround(optimize_for_swapping(tree.data()));
      ASSERT_EQ(score, fitch(tree));
      for (int clip = 0; clip < 40; ++clip) {
        const int n = pick(nodz);
        if (n == nt || tree[n] == nt) continue;
        const int p = tree[n], s = sis[n];
        if (tree[p] == nt && s < nt) continue;
        clip_node(n);
        ClipUndo undo;
        undo.open();
        reoptimize_after_move(s);
        const long long without = score - sprdiff_insertion_cost(n, s, 1000000);
        std::vector<int> places;
        for (int d = 0; d < nodz; ++d) {
          bool inside = d == n;
          for (int x = d; x != nt && !inside; x = tree[x]) inside = x == n;
          if (d == 0 || d == nt || d == p || inside) continue;
          places.push_back(d);
          std::vector<int> moved(tree);
          moved[p] = moved[d];
          moved[d] = p;
          const long long full = fitch(moved);
          const long long added = sprdiff_insertion_cost(n, d, 1000000);
          EXPECT_EQ(without + added, full) << "clipped " << n << " on the branch of " << d;
          EXPECT_EQ(sprdiff_insertion_cost(n, d, full - without - 1), -1) << "clipped " << n << " at " << d;
        }
        if (pick(3) == 0) {
          insert_node(n, s);
          if (!undo.restore()) reoptimize_after_move(s);
        } else {
          const int d = places[static_cast<size_t>(pick(static_cast<int>(places.size())))];
          update_node_sizes(n, s, d);
          insert_node(n, d);
          undo.drop();
          reoptimize_after_move(d);
          score = fitch(tree);
        }
        std::vector<int> sizes(static_cast<size_t>(nodz) + 1);
        nodsizes(tree.data(), sizes.data());
        for (int v = nt + 1; v < nodz; ++v) ASSERT_EQ(tnodsize[v], sizes[static_cast<size_t>(v)]) << "node " << v;
      }
    }
  }
}

}  // namespace
