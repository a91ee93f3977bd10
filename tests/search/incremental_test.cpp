// The incremental updates of the working tree: after every edit of random
// sequences of clips, returns, moves and stepwise insertions, on random
// trees and random data of every cell group (2-, 4-, 8-, 16- and 32-bit
// fields, step-matrix and continuous characters), the rows the updates left
// equal those of a fresh pass over the whole edited tree (the engine's node
// passes run over every node, and for complete trees the whole-tree pass);
// while TBR runs the node clusters stay conservative.
#include "search/engine/incremental.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/engine/engine.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "tests/search/hand_packing.h"
#include "tests/support/tree_test_util.h"
#include "trees/trees.h"

namespace {

class Incremental : public TreeTest {
 protected:
  HandPacking pack;
  std::vector<int> v_anc, v_reop;
  // Clusters of the TBR test: records, their rows, the node -> cluster map.
  std::vector<NodeCluster> v_clusters;
  std::vector<uint32_t> v_cluster_rows, v_cluster_cont, v_no_mask;
  std::vector<int32_t> v_sankmin;
  std::vector<int32_t*> v_sankmin_ptrs;
  std::vector<uint8_t> v_flags;
  std::vector<int> v_isinclu;

  void SetUp() override {
    TreeTest::SetUp();
    quiet();
  }
  void TearDown() override {
    reset_data_records();
    xdopiwe_stat = 0;
    tbring = 0;
    search_anc = nullptr;
    reoplist = nullptr;
    clusmat = nullptr;
    isinclu = nullptr;
    TreeTest::TearDown();
  }

  // Random data of every kind for `taxa` terminals; with plain_fields only
  // the bit-packed, 16- and 32-bit ones; scale: as many more bit-packed ones.
  void data(int taxa, bool plain_fields = false, int scale = 2) {
    use(taxa);
    pack.make(rng, taxa, Weighting::uniform, scale);
    if (plain_fields)
      pack.chars.erase(
          std::remove_if(pack.chars.begin(), pack.chars.end(), [](const HandChar& c) { return c.group >= 5; }),
          pack.chars.end());
    pack.lay_out();
    v_anc.assign(static_cast<size_t>(hinod), 0);
    search_anc = v_anc.data();
    v_reop.assign(static_cast<size_t>(hinod), -1);
    reoplist = v_reop.data();
  }

  // f() in every vector width of the processor, then the widest again.
  template <class F>
  void in_every_width(F f) {
    const int widest = engine_vector_width();
    for (int w = 0; w <= widest && !HasFatalFailure(); ++w) {
      SCOPED_TRACE("vector width " + std::to_string(w));
      set_engine_vector_width(w);
      f();
    }
    set_engine_vector_width(widest);
  }

  // A random binary tree, taxon 0 a child of the root, children in random slots.
  void random_search_tree() {
    std::vector<int> t = random_packed_tree(rng, ntax, hinod);
    t = shuffle_internal(t);
    std::copy(t.begin(), t.end(), v_anc.begin());
    std::vector<std::vector<int>> kids(static_cast<size_t>(hinod));
    for (int v = 0; v < hinod; ++v)
      if (v != ntax) kids[t[v]].push_back(v);
    for (int v = ntax; v < hinod; ++v) join(v, pick(2), kids[v]);
  }
  void join(int v, int first, const std::vector<int>& two) {
    lef[v] = two[first];
    rig[v] = two[1 - first];
    sis[lef[v]] = rig[v];
    sis[rig[v]] = lef[v];
  }

  // ---- the fresh pass ----

  struct Rows {
    std::vector<uint32_t> sets, ranges;
    std::vector<int32_t> costs;
  };
  Rows rows() const { return {pack.rows, pack.cont_rows, pack.cost_rows}; }
  void put(const Rows& r) {
    pack.rows = r.sets;
    pack.cont_rows = r.ranges;
    pack.cost_rows = r.costs;
  }

  void down_at(int v) {
    if (nc8 > 0) dodn_no_weights(v);
    if (have_unpacked) xdodn(v);
  }
  void up_at(int v) {
    if (nc8 > 0) doup(v);
    if (have_unpacked) xdoup(v);
  }
  // A node's final data become its down-pass data (the root of a tree or of
  // the clipped subtree).
  void final_is_down(int v) {
    std::memcpy(pem[v].row[ROW_FINAL], pem[v].row[ROW_DOWN], sizeof(uint32_t) * static_cast<size_t>(char_cells));
    for (int k = 0; k < ncsan32; ++k)
      std::memcpy(wkcostmat[v].vec[COST_FINAL][k], wkcostmat[v].vec[COST_DOWN][k], sizeof(int32_t) * 32);
    for (int i = 0; i < num_cont; ++i) contmat[v].row[1][i] = contmat[v].row[0][i];
  }
  // The engine's node passes over the tree under the root and over the
  // subtree clipped at c (rooted at c), on top of the present rows.
  void fresh_pass(int c) {
    Keep<int> no_tbr(tbring, 0);
    prepare_step_counters();
    if (working_only_outgroup()) {
      // Taxon 0 by itself: its branch sets are its own sets.
      uint32_t* b = pem[0].row[ROW_BRANCH];
      for (int w = 0; w < san32shift; ++w) b[w] = pem[0].row[ROW_DOWN][w];
      for (int i = 0; i < num_cont; ++i) contmat[0].row[2][i] = contmat[0].row[0][i];
    } else {
      const std::vector<int> list = working_nodes_below(ntax);
      for (size_t at = list.size(); at-- > 0;)
        if (list[at] >= ntax) down_at(list[at]);
      final_is_down(ntax);
      for (size_t at = 1; at < list.size(); ++at) up_at(list[at]);
    }
    if (c >= 0) {
      const std::vector<int> list = working_nodes_below(c);
      for (size_t at = list.size(); at-- > 0;)
        if (list[at] > ntax) down_at(list[at]);
      if (c > ntax) final_is_down(c);
      for (size_t at = 1; at < list.size(); ++at) up_at(list[at]);
    }
  }

  // The rows the updates left equal those of the fresh pass wherever the
  // edited tree defines them.
  void check(int c, const std::string& what) {
    SCOPED_TRACE(what);
    if (tbring) {
      ASSERT_NO_FATAL_FAILURE(check_clusters(c));
    }
    Keep<int> no_tbr(tbring, 0);
    const Rows kept = rows();
    const std::vector<int> kl(lef, lef + hinod), kr(rig, rig + hinod), ks(sis, sis + hinod);
    fresh_pass(c);
    const Rows fresh = rows();
    // For a complete tree the whole-tree pass gives the same (it lays the
    // children out again: they are put back afterwards).
    if (c < 0) {
      std::vector<int> tree = v_anc;
      schoptimize(tree.data(), 3);
      search_anc = v_anc.data();
      compare(rows(), fresh, -1, "whole-tree pass");
      std::copy(kl.begin(), kl.end(), lef);
      std::copy(kr.begin(), kr.end(), rig);
      std::copy(ks.begin(), ks.end(), sis);
    }
    put(kept);
    compare(kept, fresh, c, "incremental update");
  }

  void compare(const Rows& got, const Rows& want, int c, const char* who) {
    SCOPED_TRACE(who);
    auto set_row = [&](const Rows& r, int v, int which) {
      const size_t at = (static_cast<size_t>(v) * 5 + which) * char_cells;
      std::vector<uint32_t> row(r.sets.begin() + at, r.sets.begin() + at + char_cells);
      // The unused half of the last 16-bit cell holds no character.
      if (nc16 & 1) row[nc8 + nc16 / 2] &= 0xFFFFu;
      return row;
    };
    auto range = [&](const Rows& r, int v, int which, int i) {
      return r.ranges[(static_cast<size_t>(v) * 3 + which) * (num_cont + 1) + i];
    };
    auto costs = [&](const Rows& r, int v, int which, int k) {
      const size_t at = ((static_cast<size_t>(v) * 4 + which) * ncsan32 + k) * 32;
      return std::vector<int32_t>(r.costs.begin() + at, r.costs.begin() + at + indcc[belowsan + k].states);
    };
    auto same = [&](int v, bool inner, bool branch) {
      std::vector<int> which;
      if (inner) which = {ROW_DOWN, ROW_UNION, ROW_FINAL};
      if (branch) which.push_back(ROW_BRANCH);
      for (int r : which) ASSERT_EQ(set_row(got, v, r), set_row(want, v, r)) << "node " << v << " row " << r;
      for (int k = 0; k < ncsan32; ++k) {
        if (inner) {
          for (int r : {COST_DOWN, COST_FINAL})
            ASSERT_EQ(costs(got, v, r, k), costs(want, v, r, k)) << "node " << v << " costs " << r << " char " << k;
        }
        if (branch) {
          ASSERT_EQ(costs(got, v, COST_BRANCH, k), costs(want, v, COST_BRANCH, k)) << "node " << v;
        }
      }
      for (int i = 0; i < num_cont; ++i) {
        if (inner) {
          for (int r : {0, 1}) ASSERT_EQ(range(got, v, r, i), range(want, v, r, i)) << "node " << v << " range " << r;
        }
        if (branch) {
          ASSERT_EQ(range(got, v, 2, i), range(want, v, 2, i)) << "node " << v << " branch range " << i;
        }
      }
    };
    if (working_only_outgroup()) {
      // Taxon 0's branch sets and ranges are its own (its cost vectors only during TBR).
      const std::vector<uint32_t> a = set_row(got, 0, ROW_BRANCH), b = set_row(want, 0, ROW_BRANCH);
      ASSERT_TRUE(std::equal(a.begin(), a.begin() + san32shift, b.begin()));
      for (int i = 0; i < num_cont; ++i) ASSERT_EQ(range(got, 0, 2, i), range(want, 0, 2, i));
    } else {
      for (int v : working_nodes_below(ntax)) ASSERT_NO_FATAL_FAILURE(same(v, v >= ntax, v != ntax));
    }
    if (c >= 0) {
      for (int v : working_nodes_below(c)) ASSERT_NO_FATAL_FAILURE(same(v, v > ntax, v != c));
    }
  }

  // A random node of the tree under the root other than the root and taxon 0.
  int destination() {
    const std::vector<int> nodes = working_nodes_below(ntax);
    int d;
    do d = nodes[static_cast<size_t>(pick(static_cast<int>(nodes.size())))];
    while (d == ntax || d == 0);
    return d;
  }

  // The member of the family under test: 0 with union rows while TBR runs,
  // 1 without clusters, 2 with intersection clusters.
  int variant = 0;
  void after_clip(int s, int c) {
    if (variant == 0)
      reoptimize_after_clip(s, c);
    else if (variant == 1)
      reoptimize_after_clip_noclusters(s, c);
    else
      reoptimize_after_clip_inters(s, c);
  }
  void after_move(int x) {
    if (variant == 0)
      reoptimize_after_move(x);
    else if (variant == 1)
      reoptimize_after_move_noclusters(x);
    else
      reoptimize_after_clip_inters(x, -1);
  }

  // One random edit: a clip priced in place, then the subtree back where it
  // was or moved to a random branch; update(s, c, move, what) brings the
  // sets up to date after each (as reoptimize_after_clip(s, c), resp. after
  // a move as reoptimize_after_move(s)) and checks them.
  template <class Update>
  void random_edit(int step, Update update) {
    const std::string at = " at step " + std::to_string(step);
    int x;
    do x = pick(hinod);
    while (x == 0 || x == ntax);
    const int s = sis[x];
    clip_node(x);
    const bool root_case = search_anc[x] == x;
    ASSERT_NO_FATAL_FAILURE(update(s, x, false, "clip " + std::to_string(x) + at));
    if (root_case || pick(2)) {
      insert_node(x, s);
      ASSERT_NO_FATAL_FAILURE(update(s, -1, false, "back to " + std::to_string(s) + at));
    } else {
      const int d = destination();
      insert_node(x, d);
      ASSERT_NO_FATAL_FAILURE(update(pick(2) ? d : x, -1, true, "move to " + std::to_string(d) + at));
    }
  }
  void clip_and_return_or_move(int step) {
    random_edit(step, [&](int s, int c, bool move, const std::string& what) {
      if (move)
        after_move(s);
      else
        after_clip(s, c);
      check(c, what);
    });
  }

  // ---- node clusters while TBR runs ----

  std::vector<uint32_t> first_union, first_inter;

  // Each node of the tree in a random one of a few clusters, whose rows are
  // made from the members' branch data.
  void make_clusters() {
    const int count = 1 + pick(4);
    const int cells = char_cells + nc16 + 1, mask_words = cells / 32 + 1;
    v_clusters.assign(static_cast<size_t>(count), NodeCluster{});
    v_cluster_rows.assign(static_cast<size_t>(count) * (2 * cells + mask_words), 0);
    v_flags.assign(static_cast<size_t>(count) * 2 * cells, 1);
    v_sankmin.assign(static_cast<size_t>(count) * (ncsan32 + 1) * 32, IMPOSSIBLE_COST);
    v_sankmin_ptrs.assign(static_cast<size_t>(count) * (ncsan32 + 1), nullptr);
    v_cluster_cont.assign(static_cast<size_t>(count) * (num_cont + 1), 0xFFFFu);
    v_no_mask.assign(static_cast<size_t>(mask_words) * 2, 0);
    onlymiss_skip_division = reinterpret_cast<uint64_t*>(v_no_mask.data());
    for (int k = 0; k < count; ++k) {
      NodeCluster& c = v_clusters[k];
      uint32_t* base = &v_cluster_rows[static_cast<size_t>(k) * (2 * cells + mask_words)];
      c.unionrow = base;
      c.interrow = base + cells;
      std::fill(c.interrow, c.interrow + cells, 0xFFFFFFFFu);
      c.missmask = base + 2 * cells;
      // Some cells counted as holding only missing entries: their exact marks stay.
      for (int w = 0; w < mask_words; ++w) c.missmask[w] = static_cast<uint32_t>(rng()) & static_cast<uint32_t>(rng());
      c.interexact = &v_flags[static_cast<size_t>(k) * 2 * cells];
      c.unionexact = c.interexact + cells;
      c.sankmin = &v_sankmin_ptrs[static_cast<size_t>(k) * (ncsan32 + 1)];
      for (int j = 0; j < ncsan32; ++j) c.sankmin[j] = &v_sankmin[(static_cast<size_t>(k) * (ncsan32 + 1) + j) * 32];
      c.contrange = &v_cluster_cont[static_cast<size_t>(k) * (num_cont + 1)];
    }
    clusmat = v_clusters.data();
    v_isinclu.assign(static_cast<size_t>(hinod), 0);
    for (int& k : v_isinclu) k = pick(count);
    isinclu = v_isinclu.data();
    for (int v : working_nodes_below(ntax)) {
      if (v == ntax) continue;
      NodeCluster& c = clusmat[isinclu[v]];
      const uint32_t* b = pem[v].row[ROW_BRANCH];
      for (int w = 0; w < char_cells; ++w) {
        c.unionrow[w] |= b[w];
        c.interrow[w] &= b[w];
      }
      for (int j = 0; j < ncsan32; ++j)
        for (int t = 0; t < indcc[belowsan + j].states; ++t)
          c.sankmin[j][t] = std::min(c.sankmin[j][t], wkcostmat[v].vec[COST_BRANCH][j][t]);
      for (int i = 0; i < num_cont; ++i) {
        const uint32_t r = contmat[v].row[2][i], span = c.contrange[i];
        c.contrange[i] = span == 0xFFFFu
                             ? r
                             : make_range(std::min(range_lo(span), range_lo(r)), std::max(range_hi(span), range_hi(r)));
      }
    }
    for (NodeCluster& c : v_clusters) {
      c.refresh = 0;
      c.unionlo = c.interlo = 2000000000;
      c.unionhi = c.interhi = 0;
    }
    first_union.clear();
    first_inter.clear();
    for (const NodeCluster& c : v_clusters) {
      first_union.insert(first_union.end(), c.unionrow, c.unionrow + char_cells);
      first_inter.insert(first_inter.end(), c.interrow, c.interrow + char_cells);
    }
  }

  // Every cluster row covers its members' present branch data (unions
  // hold, intersections lie within, minima lie below, and a branch range
  // outside the span asks for a refresh); a row changed only inside its
  // marked range and with the refresh flag set.
  void check_clusters(int c) {
    std::vector<int> nodes;
    if (!working_only_outgroup())
      for (int v : working_nodes_below(ntax))
        if (v != ntax) nodes.push_back(v);
    if (c >= 0)
      for (int v : working_nodes_below(c))
        if (v != c) nodes.push_back(v);
    for (int v : nodes) {
      const NodeCluster& k = clusmat[isinclu[v]];
      const uint32_t* b = pem[v].row[ROW_BRANCH];
      const int cells = variant == 2 ? san32shift : char_cells;
      for (int w = 0; w < cells; ++w) {
        ASSERT_EQ(b[w] & ~k.unionrow[w], 0u) << "node " << v << " cell " << w;
        if (variant == 2) {
          ASSERT_EQ(k.interrow[w] & ~b[w], 0u) << "node " << v << " cell " << w;
        }
      }
      if (variant == 2) continue;
      for (int j = 0; j < ncsan32; ++j)
        for (int t = 0; t < indcc[belowsan + j].states; ++t)
          ASSERT_LE(k.sankmin[j][t], wkcostmat[v].vec[COST_BRANCH][j][t]) << "node " << v;
      for (int i = 0; i < num_cont; ++i) {
        const uint32_t r = contmat[v].row[2][i], span = k.contrange[i];
        if (range_lo(r) < range_lo(span) || range_hi(r) > range_hi(span)) {
          ASSERT_TRUE(k.refresh) << "node " << v;
        }
      }
    }
    // With intersection clusters, a cell whose exact mark stands (and that
    // is not counted as only missing) holds exactly the union, or the
    // intersection, of its members' branch sets (those of nodes out of the
    // tree as they were left).
    if (variant == 2)
      for (size_t j = 0; j < v_clusters.size(); ++j) {
        const NodeCluster& k = v_clusters[j];
        for (int w = 0; w < san32shift; ++w) {
          if (k.missmask[w >> 5] >> (w & 31) & 1) continue;
          uint32_t any = 0, all = 0xFFFFFFFFu;
          for (int v = 0; v < hinod; ++v)
            if (v != ntax && isinclu[v] == static_cast<int>(j)) {
              any |= pem[v].row[ROW_BRANCH][w];
              all &= pem[v].row[ROW_BRANCH][w];
            }
          if (k.unionexact[w]) {
            ASSERT_EQ(k.unionrow[w], any) << "cluster " << j << " cell " << w;
          }
          if (k.interexact[w]) {
            ASSERT_EQ(k.interrow[w], all) << "cluster " << j << " cell " << w;
          }
        }
      }
    for (size_t j = 0; j < v_clusters.size(); ++j) {
      const NodeCluster& k = v_clusters[j];
      for (int w = 0; w < char_cells; ++w) {
        if (k.unionrow[w] != first_union[j * char_cells + w]) {
          ASSERT_TRUE(k.refresh);
          ASSERT_LE(k.unionlo, w);
          ASSERT_GE(k.unionhi, w);
        }
        if (variant == 2 && k.interrow[w] != first_inter[j * char_cells + w]) {
          ASSERT_TRUE(k.refresh);
          ASSERT_LE(k.interlo, w);
          ASSERT_GE(k.interhi, w);
        }
      }
    }
  }
};

// After every edit of random sequences of clips, returns and moves, the
// updated rows equal a fresh pass.
TEST_F(Incremental, ClipsReturnsAndMovesMatchAFreshPass) {
  for (int rep = 0; rep < 12; ++rep) {
    SCOPED_TRACE("data " + std::to_string(rep));
    data(4 + pick(20));
    variant = pick(2);
    in_every_width([&] {
      for (int round = 0; round < 3; ++round) {
        random_search_tree();
        fresh_pass(-1);
        for (int step = 0; step < 40; ++step) ASSERT_NO_FATAL_FAILURE(clip_and_return_or_move(step));
      }
    });
    ASSERT_FALSE(HasFatalFailure());
  }
}

// Stepwise addition: each taxon inserted through its own hanging node on a
// random branch of the tree of the taxa before it.
TEST_F(Incremental, StepwiseInsertionsMatchAFreshPass) {
  for (int rep = 0; rep < 12; ++rep) {
    SCOPED_TRACE("data " + std::to_string(rep));
    data(4 + pick(20));
    in_every_width([&] {
      std::vector<int> order;
      for (int x = 1; x < ntax; ++x) order.push_back(x);
      std::shuffle(order.begin(), order.end(), rng);
      std::fill(v_anc.begin(), v_anc.end(), 0);
      v_anc[0] = v_anc[order[0]] = ntax;
      v_anc[ntax] = hinod;
      join(ntax, pick(2), {0, order[0]});
      fresh_pass(-1);
      // The second terminal clipped from the root leaves taxon 0 by itself.
      clip_node(order[0]);
      reoptimize_after_clip(0, order[0]);
      ASSERT_NO_FATAL_FAILURE(check(order[0], "second terminal clipped"));
      insert_node(order[0], 0);
      reoptimize_after_clip(0, -1);
      ASSERT_NO_FATAL_FAILURE(check(-1, "second terminal back"));
      for (size_t i = 1; i < order.size(); ++i) {
        const int x = order[i], h = ntax + static_cast<int>(i);
        v_anc[x] = h;
        const int t = destination();
        insert_node(x, t);
        reoptimize_after_move(pick(2) ? t : x);
        ASSERT_NO_FATAL_FAILURE(check(-1, "taxon " + std::to_string(x) + " onto " + std::to_string(t)));
      }
    });
    ASSERT_FALSE(HasFatalFailure());
  }
}

}  // namespace

namespace {

// While TBR runs, every member of the family keeps the rows exact and the
// node clusters conservative: the members with union rows on data of every
// kind, the intersection member on bit-packed, 16- and 32-bit fields.
TEST_F(Incremental, ClustersStayConservativeWhileTbrRuns) {
  for (int rep = 0; rep < 16; ++rep) {
    SCOPED_TRACE("data " + std::to_string(rep));
    variant = rep % 2 ? 2 : 0;
    data(4 + pick(20), variant == 2);
    in_every_width([&] {
      for (int round = 0; round < 3; ++round) {
        random_search_tree();
        fresh_pass(-1);
        make_clusters();
        tbring = 1;
        for (int step = 0; step < 30; ++step) ASSERT_NO_FATAL_FAILURE(clip_and_return_or_move(step));
        tbring = 0;
      }
    });
    ASSERT_FALSE(HasFatalFailure());
  }
}

}  // namespace

namespace {

// The walk of all bit-packed words at once leaves every node row and every
// node cluster (rows, exact marks, changed ranges, refresh flags) exactly
// as one walk per word does, in every vector width, on rows of a few words
// and of hundreds (vector blocks, their tails and several mask words).
class AllWordsAtOnce : public Incremental {
 protected:
  struct State {
    std::vector<uint32_t> rows, cluster_rows;
    std::vector<uint8_t> flags;
    std::vector<int> scalars;
    bool operator==(const State&) const = default;
  };
  State state() const {
    State s{pack.rows, v_cluster_rows, v_flags, {}};
    for (const NodeCluster& k : v_clusters)
      s.scalars.insert(s.scalars.end(), {k.refresh, k.unionlo, k.unionhi, k.interlo, k.interhi});
    return s;
  }
  void put(const State& s) {
    pack.rows = s.rows;
    v_cluster_rows = s.cluster_rows;
    v_flags = s.flags;
    for (size_t j = 0; j < v_clusters.size(); ++j) {
      NodeCluster& k = v_clusters[j];
      const int* v = &s.scalars[5 * j];
      k.refresh = v[0];
      k.unionlo = v[1];
      k.unionhi = v[2];
      k.interlo = v[3];
      k.interhi = v[4];
    }
  }
  // The update after an edit both ways from the same state.
  bool clusters = false;
  void both(int s, int c, const std::string& what) {
    SCOPED_TRACE(what);
    const State before = state();
    if (clusters)
      reoptimize_after_clip(s, c);
    else
      reoptimize_after_clip_noclusters(s, c);
    const State at_once = state();
    put(before);
    reoptimize_word_by_word(s, c, clusters);
    const State by_word = state();
    ASSERT_EQ(at_once.rows, by_word.rows);
    ASSERT_EQ(at_once.cluster_rows, by_word.cluster_rows);
    ASSERT_EQ(at_once.flags, by_word.flags);
    ASSERT_EQ(at_once.scalars, by_word.scalars);
  }
};

TEST_F(AllWordsAtOnce, EqualsOneWalkPerWord) {
  for (int rep = 0; rep < 8; ++rep) {
    SCOPED_TRACE("data " + std::to_string(rep));
    data(4 + pick(20), true, rep % 2 ? 40 : 2);
    in_every_width([&] {
      random_search_tree();
      fresh_pass(-1);
      make_clusters();
      tbring = pick(2);
      clusters = pick(2);
      for (int step = 0; step < 30; ++step)
        ASSERT_NO_FATAL_FAILURE(
            random_edit(step, [&](int s, int c, bool, const std::string& what) { both(s, c, what); }));
      tbring = 0;
    });
    ASSERT_FALSE(HasFatalFailure());
  }
}

}  // namespace

namespace {

// A subtree put back where it was takes the rows of the tree before the clip
// from the undo log: every node row and, after the refresh, every node
// cluster end as the walk after the return leaves them (and the rows where
// they were before the clip), also when moves were tried and taken back
// while the clip was open; a writer of rows outside the log closes it, and
// a log out of room gives nothing back: then the walk gives the rows back;
// while the clip is open, every update shows the rows and clusters that the
// walk in place gives. In every vector width, with and without clusters.
class ClipUndoLog : public AllWordsAtOnce {
 protected:
  std::vector<uint32_t> saves;
  void add_saves() {
    const size_t cells = static_cast<size_t>(char_cells + nc16 + 1);
    saves.assign(v_clusters.size() * cells, 0);
    for (size_t k = 0; k < v_clusters.size(); ++k) {
      v_clusters[k].unionsave = &saves[k * cells];
      std::copy_n(v_clusters[k].unionrow, char_cells, v_clusters[k].unionsave);
    }
    numclusters = static_cast<int>(v_clusters.size());
  }
  // The rows as the nodes' pointers show them, the memory of the rows and
  // the clusters.
  struct Seen {
    std::vector<uint32_t> shown;
    State state;
    bool operator==(const Seen&) const = default;
  };
  // (With an odd count of 16-bit fields the upper half of their last word
  // holds no field: a fresh pass leaves it alone, the walk clears it.)
  Seen seen() const {
    Seen r{{}, state()};
    const int spare = nc16 % 2 ? nc8 + nc16 / 2 : -1;
    for (int v = 0; v < hinod; ++v)
      for (int k = 0; k < 4; ++k) {
        r.shown.insert(r.shown.end(), pem[v].row[k], pem[v].row[k] + char_cells);
        if (spare >= 0) r.shown[r.shown.size() - static_cast<size_t>(char_cells - spare)] &= 0xFFFFu;
      }
    if (spare >= 0)
      for (size_t at = static_cast<size_t>(spare); at < r.state.rows.size(); at += static_cast<size_t>(char_cells))
        r.state.rows[at] &= 0xFFFFu;
    return r;
  }
  // The rows as the pointers show them and the clusters, after each update
  // of an episode (the memory of the rows differs while the log is open).
  std::vector<Seen> during;
  void note() {
    Seen r = seen();
    r.state.rows.clear();
    during.push_back(std::move(r));
  }
  // The clip of x, a move to each of `trials` random destinations taken
  // back while the clip is open, and x back beside its sister: its rows
  // from the log (with_log) or by the walk; with outside a writer outside
  // the log comes before the return. `during` gets what each update left.
  Seen episode(int x, int trials, unsigned seed, bool with_log, bool outside, bool* logged) {
    std::mt19937 local(seed);
    const int s = sis[x];
    during.clear();
    ClipUndo undo;
    if (with_log) undo.open();
    clip_node(x);
    after_clip(s, x);
    note();
    for (int t = 0; t < trials; ++t) {
      // (Sorted: a put-back may turn a node's slots, and both episodes
      // must try the same destinations.)
      std::vector<int> nodes = working_nodes_below(ntax);
      std::sort(nodes.begin(), nodes.end());
      int d;
      do d = nodes[local() % nodes.size()];
      while (d == ntax || d == 0);
      insert_node(x, d);
      after_move(x);
      note();
      clip_node(x);
      after_clip(d, x);
      note();
    }
    if (outside) close_clip_undo();
    insert_node(x, s);
    *logged = with_log && undo.restore();
    if (!*logged) after_move(s);
    refresh_cluster_sets();
    return seen();
  }
};

TEST_F(ClipUndoLog, GivesBackWhatTheWalkGives) {
  int from_log = 0, walked = 0;
  for (int rep = 0; rep < 8; ++rep) {
    SCOPED_TRACE("data " + std::to_string(rep));
    data(4 + pick(20), true, rep % 2 ? 40 : 2);
    in_every_width([&] {
      random_search_tree();
      fresh_pass(-1);
      make_clusters();
      add_saves();
      variant = pick(2);
      tbring = variant == 0 ? 1 : pick(2);
      for (int step = 0; step < 20; ++step) {
        int x;
        do x = pick(hinod);
        while (x == 0 || x == ntax);
        // (Clipped from the root, the subtree leaves taxon 0 by itself: no trials.)
        const int trials = search_anc[x] == ntax ? 0 : pick(3);
        const unsigned seed = static_cast<unsigned>(rng());
        SCOPED_TRACE("clip " + std::to_string(x) + " with " + std::to_string(trials) + " trials");
        const Seen before = seen();
        bool logged = false;
        const bool outside = pick(4) == 0;
        const Seen walk = episode(x, trials, seed, false, false, &logged);
        const std::vector<Seen> walk_during = during;
        put(before.state);
        const Seen log = episode(x, trials, seed, true, outside, &logged);
        // While the clip is open the rows written into the log's copies
        // (whole rows computed where no copy was made) show what the walk
        // writes in place.
        ASSERT_EQ(during.size(), walk_during.size());
        for (size_t at = 0; at < during.size(); ++at) {
          SCOPED_TRACE("update " + std::to_string(at));
          ASSERT_EQ(during[at].shown, walk_during[at].shown);
          ASSERT_EQ(during[at].state, walk_during[at].state);
        }
        if (outside) {
          ASSERT_FALSE(logged);
        }
        ++(logged ? from_log : walked);
        ASSERT_EQ(log.shown, walk.shown);
        ASSERT_EQ(log.state, walk.state);
        if (logged) {
          ASSERT_EQ(log.state.rows, before.state.rows);
        }
      }
      tbring = 0;
    });
    ASSERT_FALSE(HasFatalFailure());
  }
  // Both ways were taken: from the log, and by the walk after a writer
  // outside it or where the log ran out of room.
  EXPECT_GT(from_log, 0);
  EXPECT_GT(walked, 0);
}

}  // namespace
