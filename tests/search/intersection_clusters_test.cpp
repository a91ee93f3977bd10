// Intersection clusters and the screening of a clip's candidates, on random
// matrices and trees, through sequences of clips, returns and moves: the
// destinations and rerooting pairs a cluster-screened check accepts, and
// their prices, equal those of checking every candidate one by one, with
// intersection clusters (both list stages) and without them; the cluster
// rows after a return equal a fresh forming; the only-missing rows follow
// every move.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "search/build/build.h"
#include "search/engine/engine.h"
#include "search/swap/swap.h"
#include "tests/search/hand_packing.h"
#include "tests/search/random_search_data.h"

namespace {

// The bound of the checks of the tests below.
double check_bound = 0;

class IntersectionClusters : public SearchDataTest {
 protected:
  std::vector<int> tree;
  bool ands = false;
  bool fresh = false;  // the cluster rows were formed and filled on the tree as it stands

  void TearDown() override {
    tbring = 0;
    search_anc = nullptr;
    reset_optim_records();
    use_ordering = 0;
    SearchDataTest::TearDown();
  }

  // A data set of binary, 3-4, 5-8, 9-16 and 17-32 state characters (and,
  // when matrices is set, symmetric 3-state step matrices). Some taxa and
  // some characters are mostly missing, so that whole cells are missing
  // below many nodes.
  void wide_data(int taxa, int chars, bool matrices) {
    std::vector<int> states(static_cast<size_t>(chars));
    std::vector<bool> costs(static_cast<size_t>(chars), false), sparse(static_cast<size_t>(chars), false);
    for (int c = 0; c < chars; ++c) {
      const int kind = pick(matrices ? 6 : 5);
      states[static_cast<size_t>(c)] = kind == 0   ? 2
                                       : kind == 1 ? 3 + pick(2)
                                       : kind == 2 ? 5 + pick(4)
                                       : kind == 3 ? 9 + pick(8)
                                       : kind == 4 ? 17 + pick(16)
                                                   : 3;
      costs[static_cast<size_t>(c)] = kind == 5;
      sparse[static_cast<size_t>(c)] = chance(0.15);
    }
    std::vector<double> row_missing;
    for (int t = 0; t < taxa; ++t) row_missing.push_back(chance(0.2) ? 0.7 : 0.05);
    read_random_matrix(taxa, states, [&](int t, int c) {
      return sparse[static_cast<size_t>(c)] ? 0.85 : row_missing[static_cast<size_t>(t)];
    });
    ASSERT_NE(datatag, 0u) << window.all();
    std::string settings;
    for (int c = 0; c < chars; ++c)
      if (costs[static_cast<size_t>(c)])
        settings += "ccode ( " + std::to_string(c) + "; costs " + std::to_string(c) + " = 0/1 1 0/2 2 1/2 1;";
    run(settings);
  }

  void start(int taxa, int chars) {
    ASSERT_NO_FATAL_FAILURE(wide_data(taxa, chars, !ands && pick(2)));
    packing_settings.user_wants_ands = ands;
    use_ordering = pick(2);
    packing_settings.clustersize = 3 + pick(13);
    schpack();
    ASSERT_EQ(ands_in_use, ands ? 1 : 0);
    tree = random_packed_tree();
    tbring = 1;
    schoptimize(tree.data(), 3);
    search_anc = tree.data();
    fresh = true;
  }

  // The nodes breadth-first from the queue given (left child first).
  static std::vector<int> breadth_first(std::vector<int> queue) {
    for (size_t at = 0; at < queue.size(); ++at)
      if (queue[at] > ntax) {
        queue.push_back(lef[queue[at]]);
        queue.push_back(rig[queue[at]]);
      }
    return queue;
  }

  // The nodes of the tree hanging from the root (the root left out).
  static std::vector<int> tree_nodes() {
    if (lef[ntax] == rig[ntax]) return {0};
    return breadth_first({0, sis[0]});
  }

  // ---- the checks ----

  // The price of joining node q (its branch data) onto the branch above d,
  // one by one, or -1 beyond the bound.
  double price_node(int q, int d) {
    const MoveCheck c = check_pair(pem[d].row[ROW_BRANCH], pem[q].row[ROW_BRANCH], q, d, 0, check_bound);
    return c.within ? c.cost : -1;
  }

  // A cluster's union against node q (mode 1), or two clusters' unions (mode 2).
  bool screen(uint32_t* b, uint32_t* a, int m, int d, int mode) {
    return check_pair(a, b, m, d, mode, check_bound).within;
  }

  // The member test after a passed screen: with intersection clusters the
  // two list stages (both on the mover's row), else one by one.
  double price_member(int q, int r) {
    if (!ands) return price_node(q, r);
    const uint32_t *a = pem[r].row[ROW_BRANCH], *b = pem[q].row[ROW_BRANCH];
    const MoveCheck first = and_list_checker(q, r, a, b, check_bound);
    if (!first.within) return -1;
    const MoveCheck second = safe_and_list_checker(q, r, a, b, check_bound);
    if (!second.within) return -1;
    EXPECT_LE(first.cost, second.cost) << "the first stage may only count fewer steps";
    return second.cost;
  }

  // A member of a screened cluster checked at its exact price and one step
  // below it: the lists built for the cluster accept the first and refuse
  // the second, whichever entry carries the count past the bound; so does
  // the first stage alone (the cluster rows cover their members' sets, so
  // the certain fields are certain).
  void check_at_the_edge(int q, int r) {
    Keep<double> bound(check_bound, 2147483647.0);
    const double exact = price_node(q, r);
    ASSERT_GE(exact, 0);
    for (int below = 0; below < 2; ++below) {
      check_bound = exact - below;
      ASSERT_EQ(price_member(q, r), below ? -1 : exact) << "member " << r << " of mover " << q;
      const MoveCheck first = and_list_checker(q, r, pem[r].row[ROW_BRANCH], pem[q].row[ROW_BRANCH], check_bound);
      ASSERT_EQ(first.within, below == 0) << "first stage, member " << r << " of mover " << q;
      if (!below) {
        ASSERT_EQ(first.cost, exact);
      }
    }
  }

  // ---- the rows a fresh forming gives ----

  // Per node, the cells all of whose fields are missing in every terminal below it.
  std::vector<std::vector<uint32_t>> brute_only_missing() {
    std::vector<std::vector<uint32_t>> rows(static_cast<size_t>(hinod),
                                            std::vector<uint32_t>(static_cast<size_t>(onlymissmat_size), 0));
    for (int v : tree_nodes()) {
      std::vector<int> below_v = breadth_first({v});
      for (int c = 0; c < type32shift + nc32; ++c) {
        bool all = true;
        for (int t : below_v)
          if (t < ntax && pem[t].row[ROW_DOWN][c] != 0xFFFFFFFFu) all = false;
        if (all) rows[static_cast<size_t>(v)][static_cast<size_t>(c / 32)] |= 1u << (c % 32);
      }
    }
    return rows;
  }

  void check_only_missing(const std::string& where) {
    if (!ands) return;
    const auto rows = brute_only_missing();
    for (int v : tree_nodes())
      for (int w = 0; w < onlymissmat_size; ++w)
        ASSERT_EQ(onlymissmat[v][w], rows[static_cast<size_t>(v)][static_cast<size_t>(w)])
            << where << ": node " << v << " word " << w;
  }

  // Every cluster's rows against the OR and AND of its members' branch sets:
  // equal when exact, else covering them (unions hold, intersections lie
  // within); with intersection clusters the only-missing masks too.
  void check_cluster_rows(bool exact, const std::string& where) {
    const int cells = char_cells;
    std::vector<std::vector<uint32_t>> uni(static_cast<size_t>(numclusters), std::vector<uint32_t>(cells, 0)),
        inter(static_cast<size_t>(numclusters), std::vector<uint32_t>(cells, ~0u)),
        miss(static_cast<size_t>(numclusters), std::vector<uint32_t>(static_cast<size_t>(onlymissmat_size), ~0u));
    for (int v : tree_nodes()) {
      const size_t k = static_cast<size_t>(isinclu[v]);
      ASSERT_LT(isinclu[v], numclusters) << where;
      for (int w = 0; w < cells; ++w) {
        uni[k][static_cast<size_t>(w)] |= pem[v].row[ROW_BRANCH][w];
        inter[k][static_cast<size_t>(w)] &= pem[v].row[ROW_BRANCH][w];
      }
      if (ands)
        for (int w = 0; w < onlymissmat_size; ++w) miss[k][static_cast<size_t>(w)] &= onlymissmat[v][w];
    }
    for (int k = 0; k < numclusters; ++k) {
      const NodeCluster& c = clusmat[k];
      ASSERT_EQ(c.refresh, 0) << where;
      ASSERT_EQ(c.unionlo, 2000000000) << where;
      for (int w = 0; w < cells; ++w) {
        const uint32_t u = uni[static_cast<size_t>(k)][static_cast<size_t>(w)];
        const uint32_t i = inter[static_cast<size_t>(k)][static_cast<size_t>(w)];
        ASSERT_EQ(c.unionrow[w], c.unionsave[w]) << where << ": cluster " << k << " cell " << w;
        if (exact)
          ASSERT_EQ(c.unionrow[w], u) << where << ": cluster " << k << " cell " << w;
        else
          ASSERT_EQ(c.unionrow[w] & u, u) << where << ": cluster " << k << " cell " << w;
        if (!ands) continue;
        ASSERT_EQ(c.interrow[w], c.intersave[w]) << where << ": cluster " << k << " cell " << w;
        if (exact)
          ASSERT_EQ(c.interrow[w], i) << where << ": cluster " << k << " cell " << w;
        else
          ASSERT_EQ(c.interrow[w] & ~i, 0u) << where << ": cluster " << k << " cell " << w;
      }
      // (The root's cluster holds no candidate; its mask is never read.)
      if (ands && exact && k != isinclu[ntax]) {
        for (int w = 0; w < onlymissmat_size; ++w)
          ASSERT_EQ(c.missmask[w], miss[static_cast<size_t>(k)][static_cast<size_t>(w)])
              << where << ": cluster " << k << " mask word " << w;
      }
    }
  }

  // ---- one clip ----

  // A bound for one member check: the stage's bound, sometimes lowered as
  // the swappers lower it after a cheaper move (also below the certain
  // steps of the lists already built).
  std::map<std::pair<int, int>, double> member_bounds;
  double member_bound(int q, int r, double stage) {
    const auto key = std::make_pair(q, r);
    const auto at = member_bounds.find(key);
    if (at != member_bounds.end()) return at->second;
    const double b = chance(0.3) ? stage - 1 - pick(4) : stage;
    member_bounds[key] = b;
    return b;
  }

  void one_clip(int step) {
    int x;
    do x = pick(hinod);
    while (x == 0 || x == ntax);
    const int s = sis[x];
    clip_node(x);
    int *rootend = nullptr, *desend = nullptr;
    reassign_clusters_standard(x, s, &rootend, &desend);
    if (ands)
      reoptimize_after_clip_inters(s, x);
    else
      reoptimize_after_clip(s, x);
    if (s == 0) restart_outgroup_cluster();
    SCOPED_TRACE("step " + std::to_string(step) + " clip " + std::to_string(x) + (fresh ? " fresh" : " rebuilt"));

    const std::vector<int> dests = breadth_first({sis[0]});
    std::vector<int> points;
    for (int* c = rootlist; c < rootend; ++c)
      for (int m = 0; m < clusmat[*c].nroot; ++m) points.push_back(clusmat[*c].rootmembers[m]);

    check_bound = 2147483647;
    const double here = price_node(x, s == ntax ? 0 : s);
    const double bound = here + pick(3) - 1;
    member_bounds.clear();

    // The stage without rerooting: the clipped node's rows against every destination.
    std::map<int, double> one_by_one, screened;
    for (int d : dests) {
      check_bound = member_bound(x, d, bound);
      const double p = price_node(x, d);
      if (p >= 0) one_by_one[d] = p;
    }
    for (int* c = deslist; c < desend; ++c) {
      check_bound = bound;
      if (!screen(clusmat[*c].unionrow, pem[x].row[ROW_BRANCH], *c, x, 1)) continue;
      if (ands) score_checkers.and_list_builder(x, *c, 0);
      for (int m = 0; m < clusmat[*c].ndest; ++m) {
        const int d = clusmat[*c].members[m];
        check_bound = member_bound(x, d, bound);
        const double p = price_member(x, d);
        if (p >= 0) screened[d] = p;
        if (ands) {
          ASSERT_NO_FATAL_FAILURE(check_at_the_edge(x, d));
        }
      }
    }
    ASSERT_EQ(screened, one_by_one);

    // The rerooting stage: every rerooting point against every destination.
    std::map<std::pair<int, int>, double> pairs_one_by_one, pairs_screened;
    member_bounds.clear();
    for (int q : points)
      for (int d : dests) {
        check_bound = member_bound(q, d, bound);
        const double p = price_node(q, d);
        if (p >= 0) pairs_one_by_one[{q, d}] = p;
      }
    for (int* rc = rootlist; rc < rootend; ++rc)
      for (int* dc = deslist; dc < desend; ++dc) {
        const NodeCluster &rk = clusmat[*rc], &dk = clusmat[*dc];
        check_bound = bound;
        if (!screen(rk.unionrow, dk.unionrow, *rc, *dc, 2)) continue;
        if (ands) score_checkers.and_list_builder(*rc, *dc, 1);
        for (int i = 0; i < rk.nroot; ++i) {
          const int q = rk.rootmembers[i];
          check_bound = bound;
          if (ands) {
            if (!and_list_checker_cluster(*dc, q, pem[q].row[ROW_BRANCH], dk.unionrow, check_bound).within) continue;
          } else if (!screen(dk.unionrow, pem[q].row[ROW_BRANCH], *dc, q, 1)) {
            continue;
          }
          for (int m = 0; m < dk.ndest; ++m) {
            const int d = dk.members[m];
            check_bound = member_bound(q, d, bound);
            const double p = price_member(q, d);
            if (p >= 0) pairs_screened[{q, d}] = p;
            if (ands) {
              ASSERT_NO_FATAL_FAILURE(check_at_the_edge(q, d));
            }
          }
        }
      }
    ASSERT_EQ(pairs_screened, pairs_one_by_one);

    // Back to its place, or moved.
    if (s == ntax || pick(2)) {
      insert_node(x, s == ntax ? 0 : s);
      if (ands)
        reoptimize_after_clip_inters(x, -1);
      else
        reoptimize_after_move(x);
      refresh_cluster_sets();
      ASSERT_NO_FATAL_FAILURE(check_cluster_rows(fresh, "after the return"));
      ASSERT_NO_FATAL_FAILURE(check_only_missing("after the return"));
      if (fresh) {
        // A fresh forming on the same tree gives the same clusters and rows.
        const std::vector<int> numbers(isinclu, isinclu + hinod);
        schoptimize(tree.data(), 3);
        ASSERT_EQ(std::vector<int>(isinclu, isinclu + hinod), numbers);
        ASSERT_NO_FATAL_FAILURE(check_cluster_rows(true, "formed again after the return"));
      }
    } else {
      const int d = dests[static_cast<size_t>(pick(static_cast<int>(dests.size())))];
      insert_node(x, d);
      if (ands) {
        reoptimize_after_clip_inters(x, -1);
        redo_onlymissmat(x);
        redo_onlymissmat(s);
      } else {
        reoptimize_after_move(x);
      }
      ASSERT_NO_FATAL_FAILURE(check_only_missing("after the move"));
      rebuild_node_clusters();
      ASSERT_NO_FATAL_FAILURE(check_cluster_rows(false, "after the rebuild"));
      fresh = false;
      if (pick(2)) {
        const std::vector<int> numbers(isinclu, isinclu + hinod);
        schoptimize(tree.data(), 3);
        ASSERT_EQ(std::vector<int>(isinclu, isinclu + hinod), numbers) << "the rebuild forms the clusters anew";
        ASSERT_NO_FATAL_FAILURE(check_cluster_rows(true, "formed again after the move"));
        fresh = true;
      }
    }
  }

  void clip_sequences(int reps) {
    for (int rep = 0; rep < reps; ++rep) {
      SCOPED_TRACE("data " + std::to_string(rep));
      ASSERT_NO_FATAL_FAILURE(start(4 + pick(40), 10 + pick(60)));
      ASSERT_NO_FATAL_FAILURE(check_only_missing("formed"));
      ASSERT_NO_FATAL_FAILURE(check_cluster_rows(true, "formed"));
      for (int step = 0; step < 30; ++step) ASSERT_NO_FATAL_FAILURE(one_clip(step));
    }
  }
};

TEST_F(IntersectionClusters, ScreenedCandidatesEqualOneByOneWithIntersections) {
  ands = true;
  clip_sequences(20);
}

TEST_F(IntersectionClusters, ScreenedCandidatesEqualOneByOneWithUnionsOnly) {
  ands = false;
  clip_sequences(12);
}

// While a clip is updated, the clipped node's cluster reads an all-zero
// only-missing mask: every cell in which its union holds states that the
// clipped terminal's own set lacks loses its union-exact mark, also when the
// rows have far more cells than the tree has nodes.
TEST_F(IntersectionClusters, ClippedClusterReadsAZeroMaskOverEveryCell) {
  const int taxa = 20, chars = 1400;
  std::string text = "xread " + std::to_string(chars) + " " + std::to_string(taxa) + "\n";
  std::vector<std::string> rows(taxa, "");
  for (int c = 0; c < chars; ++c) {
    // Ten states, each in two taxa: a 32-bit field per character.
    std::vector<int> order(taxa);
    for (int t = 0; t < taxa; ++t) order[static_cast<size_t>(t)] = t;
    std::shuffle(order.begin(), order.end(), rng);
    for (int t = 0; t < taxa; ++t) rows[static_cast<size_t>(t)] += symbol(order[static_cast<size_t>(t)] / 2);
  }
  for (int t = 0; t < taxa; ++t) text += "T" + std::to_string(t) + " " + rows[static_cast<size_t>(t)] + "\n";
  // Too long for one command: read from a file.
  const std::string path = testing::TempDir() + "wide_matrix.xol";
  std::ofstream(path) << text << ";\nproc/;\n";
  run("nstates 32; proc " + path + ";");
  ASSERT_NE(datatag, 0u) << window.all();
  packing_settings.user_wants_ands = 1;
  packing_settings.clustersize = 5;
  schpack();
  ASSERT_EQ(ands_in_use, 1);
  ASSERT_GT(onlymissmat_size, 2 * hinod) << "the rows must outgrow a mask of one word per node";
  tree = random_packed_tree();
  tbring = 1;
  schoptimize(tree.data(), 3);
  search_anc = tree.data();
  for (int x = 1; x < ntax; ++x) {
    const NodeCluster& k = clusmat[isinclu[x]];
    const std::vector<uint32_t> before(k.unionrow, k.unionrow + char_cells);
    const int s = sis[x];
    clip_node(x);
    reoptimize_after_clip_inters(s, x);
    const uint32_t* own = pem[x].row[ROW_DOWN];
    int cleared = 0;
    for (int w = 0; w < char_cells; ++w)
      if (before[static_cast<size_t>(w)] & ~own[w]) {
        ASSERT_EQ(k.unionexact[w], 0) << "terminal " << x << " cell " << w << " of " << char_cells;
        ++cleared;
      }
    ASSERT_GT(cleared, 0);
    insert_node(x, s);
    reoptimize_after_clip_inters(x, -1);
    refresh_cluster_sets();
    schoptimize(tree.data(), 3);
  }
}

// The lists of one pair of sides on hand-packed fields of every width (the
// search packing of data sets puts no character into 16-bit fields): two
// clusters of random members whose rows are exact, or only cover the
// members' sets (unions larger, intersections smaller) with random exact
// marks. Every member's two stages, under random bounds, give what checking
// it alone gives; the cluster stage of a rerooting point refuses only pairs
// that every member refuses.
class AndLists : public TreeTest {
 protected:
  HandPacking pack;
  std::vector<NodeCluster> v_clusters;
  std::vector<uint32_t> v_rows;
  std::vector<uint8_t> v_marks;
  std::vector<int> v_lists, v_buckets_room;
  std::vector<AndOrderBucket> v_buckets;

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  void SetUp() override {
    TreeTest::SetUp();
    quiet();
  }
  void TearDown() override {
    clusmat = nullptr;
    and_list = safe_and_list = and_filter = safe_and_filter = nullptr;
    and_ord_list = nullptr;
    use_ordering = 0;
    tbring = 0;
    TreeTest::TearDown();
  }

  void data(int taxa) {
    use(taxa);
    pack.make(rng, taxa, Weighting::uniform, 2);
    pack.chars.erase(
        std::remove_if(pack.chars.begin(), pack.chars.end(), [](const HandChar& c) { return c.group >= 5; }),
        pack.chars.end());
    pack.lay_out();
    tbring = 1;
    const size_t entries = static_cast<size_t>(char_cells + nc16 + 1), masks = static_cast<size_t>(nc8 + 1);
    v_lists.assign(2 * entries + 2 * masks, 0);
    and_list = v_lists.data();
    safe_and_list = and_list + entries;
    and_filter = safe_and_list + entries;
    safe_and_filter = and_filter + masks;
    v_buckets.assign(17, AndOrderBucket{});
    v_buckets_room.assign(17 * 2 * masks, 0);
    for (size_t k = 0; k < 17; ++k) {
      v_buckets[k].cells = v_buckets[k].cell_at = &v_buckets_room[2 * k * masks];
      v_buckets[k].masks = v_buckets[k].mask_at = &v_buckets_room[(2 * k + 1) * masks];
    }
    set_and_ord_list(v_buckets.data());
  }

  // A random branch set for node v: one state, two, or all.
  void random_branch(int v) {
    for (const HandChar& c : pack.chars) {
      const int used = std::min(c.states, 2 + pick(3)), kind = pick(10);
      const uint32_t all = c.states >= 32 ? 0xFFFFFFFFu : (1u << c.states) - 1;
      pack.set_cell(pem[v].row[ROW_BRANCH], c, kind == 0 ? all : (1u << pick(used)) | (1u << pick(used)));
    }
  }

  // Cluster k of the members given: its rows the union and intersection of
  // their branch sets, loosened at random cells when exact is false.
  void make_cluster(int k, const std::vector<int>& members, bool exact) {
    const size_t cells = static_cast<size_t>(char_cells + nc16 + 1);
    NodeCluster& c = v_clusters[static_cast<size_t>(k)];
    c.unionrow = &v_rows[2 * k * cells];
    c.interrow = c.unionrow + cells;
    c.interexact = &v_marks[2 * k * cells];
    c.unionexact = c.interexact + cells;
    c.interexact16 = c.interexact + nc8;
    c.unionexact16 = c.unionexact + nc8;
    c.interexact32 = c.interexact + type32shift;
    c.unionexact32 = c.unionexact + type32shift;
    std::fill(c.unionrow, c.unionrow + cells, 0u);
    std::fill(c.interrow, c.interrow + cells, ~0u);
    for (int v : members)
      for (int w = 0; w < char_cells; ++w) {
        c.unionrow[w] |= pem[v].row[ROW_BRANCH][w];
        c.interrow[w] &= pem[v].row[ROW_BRANCH][w];
      }
    for (size_t w = 0; w < cells; ++w) c.interexact[w] = c.unionexact[w] = 1;
    if (exact) return;
    for (int w = 0; w < char_cells; ++w) {
      if (pick(3) == 0) c.unionrow[w] |= static_cast<uint32_t>(rng()) & static_cast<uint32_t>(rng());
      if (pick(3) == 0) c.interrow[w] &= static_cast<uint32_t>(rng()) | static_cast<uint32_t>(rng());
      c.interexact[w] = static_cast<uint8_t>(pick(2));
      c.unionexact[w] = static_cast<uint8_t>(pick(2));
    }
  }

  // Node q joined to the branch above r, alone: set-pair and unpacked checks.
  double price_alone(int q, int r) {
    const MoveCheck c = check_pair(pem[r].row[ROW_BRANCH], pem[q].row[ROW_BRANCH], q, r, 0, check_bound);
    return c.within ? c.cost : -1;
  }
  double price_listed(int q, int r) {
    const uint32_t *a = pem[r].row[ROW_BRANCH], *b = pem[q].row[ROW_BRANCH];
    if (!and_list_checker(q, r, a, b, check_bound).within) return -1;
    const MoveCheck c = safe_and_list_checker(q, r, a, b, check_bound);
    return c.within ? c.cost : -1;
  }
  // The first stage alone at the exact price and one step below it (rows
  // that cover their members' sets make every certain field certain).
  void first_stage_at_the_edge(int q, int r) {
    check_bound = 2147483647;
    const double exact = price_alone(q, r);
    for (int below = 0; below < 2; ++below) {
      check_bound = exact - below;
      const MoveCheck c = and_list_checker(q, r, pem[r].row[ROW_BRANCH], pem[q].row[ROW_BRANCH], check_bound);
      ASSERT_EQ(c.within, below == 0) << "node " << q << " member " << r << " exact " << exact;
      if (!below) {
        ASSERT_EQ(c.cost, exact);
      }
    }
  }
  double random_bound(int q, int r) {
    check_bound = 2147483647;
    const double exact = price_alone(q, r);
    return std::max(-1.0, exact - 2 + pick(5));
  }
};

TEST_F(AndLists, MemberStagesEqualCheckingAlone) {
  for (int rep = 0; rep < 60; ++rep) {
    ASSERT_NO_FATAL_FAILURE(data(4 + pick(20)));
    SCOPED_TRACE("rep " + std::to_string(rep) + " nc8 " + std::to_string(nc8) + " nc16 " + std::to_string(nc16) +
                 " nc32 " + std::to_string(nc32));
    use_ordering = pick(2);
    for (int v = 0; v < hinod; ++v) random_branch(v);
    // Destination members, rerooting members and a moving node, all apart.
    std::vector<int> nodes(static_cast<size_t>(hinod));
    for (int v = 0; v < hinod; ++v) nodes[static_cast<size_t>(v)] = v;
    std::shuffle(nodes.begin(), nodes.end(), rng);
    const int nd = 1 + pick(hinod / 2), nr = 1 + pick(hinod - nd - 1);
    const std::vector<int> dest(nodes.begin(), nodes.begin() + nd), points(nodes.begin() + nd, nodes.begin() + nd + nr);
    const int mover = nodes[static_cast<size_t>(hinod - 1)];
    v_clusters.assign(2, NodeCluster{});
    v_rows.assign(4 * static_cast<size_t>(char_cells + nc16 + 1), 0);
    v_marks.assign(4 * static_cast<size_t>(char_cells + nc16 + 1), 1);
    make_cluster(0, dest, pick(2));
    make_cluster(1, points, pick(2));
    clusmat = v_clusters.data();

    // A moving node against the destination cluster.
    set_and_list_no_weights(mover, 0, 0);
    for (int r : dest) {
      const double bound = random_bound(mover, r);
      check_bound = bound;
      const double alone = price_alone(mover, r);
      check_bound = bound;
      ASSERT_EQ(price_listed(mover, r), alone) << "mover " << mover << " member " << r << " bound " << bound;
      ASSERT_NO_FATAL_FAILURE(first_stage_at_the_edge(mover, r));
    }
    // The rerooting points of a cluster against the destination cluster.
    set_and_list_no_weights(1, 0, 1);
    for (int q : points) {
      check_bound = 2147483647;
      double cheapest = 1e10;
      for (int r : dest) cheapest = std::min(cheapest, price_alone(q, r));
      check_bound = std::max(-1.0, cheapest - 2 + pick(5));
      if (!and_list_checker_cluster(0, q, pem[q].row[ROW_BRANCH], clusmat[0].unionrow, check_bound).within) {
        ASSERT_GT(cheapest, static_cast<double>(integer_bound(check_bound))) << "point " << q << " refused";
      }
      for (int r : dest) {
        const double bound = random_bound(q, r);
        check_bound = bound;
        const double alone = price_alone(q, r);
        check_bound = bound;
        ASSERT_EQ(price_listed(q, r), alone) << "point " << q << " member " << r << " bound " << bound;
        ASSERT_NO_FATAL_FAILURE(first_stage_at_the_edge(q, r));
      }
    }
  }
}

}  // namespace
