// The TBR swap shared among processes, driven one clip at a time as the
// tasks of a parallel swap drive it: clipping every node in turn and making
// the moves found ends where no TBR rearrangement is shorter (every
// rearrangement of the final tree scored whole); a move that another copy
// reports is made only when it is legal and better, and then gives a tree
// one TBR rearrangement away with the score the swap claims; a move it
// refuses leaves the tree as it was; under a constraint tree no move made
// breaks a constrained group.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/search.h"
#include "tests/search/random_search_data.h"
#include "tests/search/tbr_neighbours.h"
#include "trees/trees.h"

namespace {

using namespace tbr_second_way;

class SharedSwap : public SearchDataTest {
 protected:
  void TearDown() override {
    reset_optim_records();
    SearchDataTest::TearDown();
  }

  // Random data (implied weighting in some rounds) and a random tree as the
  // only tree in memory.
  void start(int round) {
    random_data(5 + pick(5), 3 + pick(20), round % 3 == 2, round % 4 == 3);
    schpack();
    store_tree(plain(random_packed_tree()));
  }

  static std::vector<int> working_tree() { return std::vector<int>(search_anc, search_anc + hinod); }
};

TEST_F(SharedSwap, ClippingEveryNodeInTurnEndsAtALocalOptimum) {
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(start(round));
    std::vector<int> tree;
    double score = 0;
    {
      SharedTbrSwap swap;
      const double before = swap.score();
      // Every node once since the last move, as the sisters of a job share them.
      for (int without_move = 0, x = 0; without_move < SharedTbrSwap::nodes(); ++without_move) {
        if (++x == SharedTbrSwap::nodes()) x = 1;
        SharedMove m;
        if (!swap.clip_and_search(x, m)) continue;
        if (m.improves()) {
          EXPECT_LT(m.score, swap.score() + 1e-9);
          swap.make();
          without_move = 0;
        } else {
          swap.put_back();
        }
      }
      EXPECT_LE(swap.score(), before + 1e-9);
      tree = working_tree();
      score = swap.finish(true);
    }
    EXPECT_EQ(window.all().find("OOpps"), std::string::npos) << window.all();
    ASSERT_NO_FATAL_FAILURE(expect_tbr_optimum(tree, score));
    reset_interpreter();
  }
}

TEST_F(SharedSwap, ReportedMovesAreMadeOnlyWhenLegalAndBetter) {
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(start(round));
    {
      SharedTbrSwap swap;
      int made = 0;
      // Moves as a sister might report them, many of them stale or nonsense,
      // out-of-range nodes among them.
      for (int k = 0; k < 400 && made < 6; ++k) {
        const int n = SharedTbrSwap::nodes();
        const int c = pick(n + 2) - 1, r = pick(n + 2) - 1, d = pick(n + 2) - 1;
        const std::vector<int> before = working_tree();
        const double score = swap.score();
        SharedMove m;
        if (!swap.legal(c, r, d)) {
          EXPECT_FALSE(swap.good_move(c, r, d, m));
          EXPECT_FALSE(swap.clipped());
          EXPECT_EQ(working_tree(), before);
          continue;
        }
        if (!swap.good_move(c, r, d, m)) {
          swap.put_back();
          EXPECT_EQ(splits_of(working_tree()), splits_of(before));
          EXPECT_NEAR(swap.score(), score, 1e-9);
          continue;
        }
        EXPECT_LT(m.score, score);
        swap.make();
        ++made;
        const std::vector<int> after = working_tree();
        EXPECT_EQ(tbr_neighbours(before).count(splits_of(after)), 1u) << c << "(" << r << ") -> " << d;
        EXPECT_NEAR(swap.score(), m.score, 1e-9);
        const std::vector<double> light = light_scores({after});
        // The light packing replaced the search's: the swap scores the tree anew.
        EXPECT_NEAR(light[0], m.score, 1e-6);
        break;
      }
    }
    reset_interpreter();
  }
}

// The copies of a shared swap keep the child order and clade sizes of the
// tree from move to move, putting in order only the nodes that the clips,
// put-backs and the move touched: after every move they equal those that
// the whole walks (binmksis, binoptlist) give, whether the move is the
// swap's own or a reported one with another rooting of the subtree. The
// clusters are formed once for the moves made between two searches: a
// search finds those of the tree as it stands.
TEST_F(SharedSwap, KeptChildOrderAndCladeSizesEqualTheWholeWalk) {
  int moves = 0;
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(random_data(12 + pick(40), 5 + pick(20), round % 3 == 2, false));
    schpack();
    store_tree(plain(random_packed_tree()));
    {
      SharedTbrSwap swap;
      const int n = SharedTbrSwap::nodes();
      for (int k = 0; k < 300; ++k) {
        SharedMove m;
        if (pick(2)) {
          const int x = 1 + pick(n - 1);
          if (x == SharedTbrSwap::taxa() || !swap.clip_and_search(x, m)) continue;
          if (!m.improves()) {
            swap.put_back();
            // The search formed the clusters of the moves made since the
            // last one: those formed on the child order of the whole walk
            // (put-backs turn child slots, the clusters stay), each
            // covering its nodes' sets. The swap's child order is given back.
            const std::vector<int> kept(isinclu, isinclu + n), l(lef, lef + n), r(rig, rig + n), s(sis, sis + n);
            const int count = numclusters;
            binmksis(search_anc);
            setup_node_clusters(1);
            std::copy(l.begin(), l.end(), lef);
            std::copy(r.begin(), r.end(), rig);
            std::copy(s.begin(), s.end(), sis);
            ASSERT_EQ(numclusters, count);
            ASSERT_EQ(std::vector<int>(isinclu, isinclu + n), kept);
            for (int v = 0; v < n; ++v) {
              if (v == ntax) continue;
              const uint32_t* b = pem[v].row[ROW_BRANCH];
              for (int w = 0; w < char_cells; ++w)
                ASSERT_EQ(clusmat[isinclu[v]].unionrow[w] & b[w], b[w]) << "node " << v << " cell " << w;
            }
            continue;
          }
        } else if (!swap.good_move(pick(n), pick(n), pick(n), m)) {
          swap.put_back();
          continue;
        }
        swap.make();
        ++moves;
        SCOPED_TRACE("move " + std::to_string(k) + ": " + std::to_string(m.clip) + "(" + std::to_string(m.root) +
                     ") -> " + std::to_string(m.dest));
        const std::vector<int> l(lef, lef + n), r(rig, rig + n), s(sis, sis + n), sizes(tnodsize, tnodsize + n);
        binmksis(search_anc);
        binoptlist(search_anc, nodlist);
        for (int v = ntax; v < n; ++v) {
          ASSERT_EQ(l[static_cast<size_t>(v)], lef[v]) << "node " << v;
          ASSERT_EQ(r[static_cast<size_t>(v)], rig[v]) << "node " << v;
          ASSERT_EQ(sizes[static_cast<size_t>(v)], tnodsize[v]) << "node " << v;
        }
        for (int v = 0; v < n; ++v) {
          if (v == ntax) continue;
          ASSERT_EQ(s[static_cast<size_t>(v)], sis[v]) << "node " << v;
        }
      }
      EXPECT_EQ(window.all().find("OOpps"), std::string::npos) << window.all();
    }
    reset_interpreter();
  }
  EXPECT_GT(moves, 200);
}

// A constraint tree of two groups: every reported move made keeps both as
// groups of the tree, whether it moves a subtree out of its group or
// reroots a subtree across the base of a group inside it.
TEST_F(SharedSwap, MovesUnderAConstraintTreeKeepItsGroups) {
  const Split first{1, 2, 3}, second{4, 5, 6, 7};
  int made = 0;
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(random_data(8, 10 + pick(20), round % 2 == 1));
    run("force = (0 (1 2 3) (4 5 6 7)); constrain =; tread (0 ((1 3) 2) ((4 6) (5 7)));");
    ASSERT_EQ(trees_in_mem, 1) << window.all();
    {
      SharedTbrSwap swap;
      // Taxon 1 beside taxon 4 would leave its group.
      EXPECT_FALSE(swap.legal(1, 1, 4));
      for (int k = 0; k < 2000; ++k) {
        const int n = SharedTbrSwap::nodes();
        const int c = pick(n), r = pick(n), d = pick(n);
        SharedMove m;
        if (!swap.good_move(c, r, d, m)) {
          swap.put_back();
          continue;
        }
        swap.make();
        ++made;
        const Splits now = splits_of(working_tree());
        ASSERT_EQ(now.count(first), 1u) << c << "(" << r << ") -> " << d;
        ASSERT_EQ(now.count(second), 1u) << c << "(" << r << ") -> " << d;
      }
      EXPECT_EQ(window.all().find("OOpps"), std::string::npos) << window.all();
    }
    reset_interpreter();
  }
  EXPECT_GT(made, 10);
}

}  // namespace
