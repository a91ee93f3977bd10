// Wagner trees with node clusters, for large data sets. Until the tree holds
// cluster_wagner terminals the build works like the plain one (every branch
// tried, no stop at a zero-cost branch); then the nodes of the tree are
// grouped into node clusters, and each further terminal is first scored
// against every cluster's union of branch sets: a cluster whose union already
// costs more than the best branch so far is passed over with that one check.
// The clusters take the two new nodes of every insertion and are formed anew
// when too many have grown out of shape.
#include <algorithm>
#include <cstring>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/engine/engine.h"
#include "search/frame/frame.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

constexpr int EMPTY_LOW = 2000000000;
constexpr int32_t NO_MINIMUM = 32700;
constexpr uint32_t EMPTY_SPAN = 65535;  // minimum 65535, maximum 0

// The state count of Sankoff field k (records from belowsan, one spare
// record after an odd 16-bit group).
int sankoff_field_states(int k) { return indcc[belowsan + k + (k >= ncsan16 ? ncsan16 % 2 : 0)].states; }

// The share of the whole build's work done when i terminals are in the
// tree: step j tries about j branches.
void fill_percentages(double* table) {
  double sum = 0;
  for (int i = 0; i < ntax; ++i) table[i] = sum += static_cast<double>(i) / ntax;
  for (int i = 0; i < ntax; ++i) table[i] = 100 * table[i] / sum;
}

// The terminal m, not yet in the tree, as the moving side of a cluster's
// check: the unpacked checker reads the moving node's branch data, which
// for an absent terminal are those of an earlier tree or none. Its own data
// go there (all of them, not only the cells: stale cost vectors or ranges
// would make the union's price more than that of its members and reject a
// cluster that holds the cheapest branch).
void own_data_as_branch(int m) {
  PackedNodeSets& p = pem[m];
  std::copy(p.row[ROW_DOWN] + nc8, p.row[ROW_DOWN] + char_cells, p.row[ROW_BRANCH] + nc8);
  if (have_asymmetric && p.row[ROW_ASYM])
    std::copy(p.row[ROW_DOWN] + nc8, p.row[ROW_DOWN] + char_cells, p.row[ROW_ASYM] + nc8);
  for (int k = 0; k < num_sankoff_chars; ++k) {
    const int32_t* own = wkcostmat[m].vec[COST_DOWN][k];
    const int n = sankoff_field_states(k);
    std::copy(own, own + n, wkcostmat[m].vec[COST_BRANCH][k]);
    if (have_asymmetric && wkcostmat[m].vec[COST_ASYM]) std::copy(own, own + n, wkcostmat[m].vec[COST_ASYM][k]);
  }
  for (int i = 0; i < num_cont; ++i) contmat[m].row[2][i] = contmat[m].row[0][i];
  if (engine_kind(CharKind::links).units()) engine_kind(CharKind::links).own_branch(m);
}

// The breadth-first list of o and the internal nodes below it.
int list_all_branches(int* list, int o) {
  int n = 0;
  list[n++] = o;
  for (int at = 0; at < n; ++at)
    for (const int child : {lef[list[at]], rig[list[at]]})
      if (child > ntax) list[n++] = child;
  return n;
}

// The cheapest branch for m among the members of the clusters listed for
// it, a cluster passed over when its union costs more than the bound.
int scan_clusters(int m, int chosen) {
  int *rootend = nullptr, *desend = nullptr;
  reassign_clusters_standard(m, 0, &rootend, &desend);
  own_data_as_branch(m);
  for (const int* c = deslist; c < desend; ++c) {
    const NodeCluster& k = clusmat[*c];
    if (!check_pair(pem[m].row[ROW_DOWN], k.unionrow, *c, m, 1, build_bound).within) continue;
    for (int at = 0; at < k.ndest; ++at) {
      const int x = k.members[at];
      const MoveCheck branch = score_wagner_branch(m, x);
      if (!branch.within) continue;
      take_as_best_branch(branch.cost);
      chosen = x;
      if (build_bound < 0) return chosen;
    }
  }
  return chosen;
}

// The tree's present nodes (the root left out) in use below the root entry.
template <class Visit>
void each_present_node(const int* tree, Visit&& visit) {
  for (int v = 0; v < tree[ntax]; ++v)
    if (v != ntax && tree[v] != 0) visit(v);
}

void mark_whole_row(NodeCluster& c) {
  c.refresh = 1;
  c.unionlo = 0;
  c.unionhi = char_cells - 1;
}

// The clusters formed anew on the grown tree; the sets of the clusters that
// lost nodes (or that the insertions widened) recomputed from their members
// over the cells that changed, the nodes that changed cluster added to
// their new ones.
void reform_clusters(int* tree) {
  std::copy(isinclu, isinclu + tree[ntax], old_isinclu);
  binmksis(tree);
  binoptlist(tree, nodlist);
  setup_node_clusters_twin();
  int moved = 0;
  each_present_node(tree, [&](int v) {
    if (isinclu[v] == old_isinclu[v]) return;
    if (old_isinclu[v] < maxclustnum) mark_whole_row(clusmat[old_isinclu[v]]);
    nuclulist[moved++] = v;
  });
  for (int k = 0; k < numclusters; ++k) {
    NodeCluster& c = clusmat[k];
    if (!c.refresh) continue;
    if (c.unionlo < EMPTY_LOW) {
      std::fill(c.unionrow + c.unionlo, c.unionrow + c.unionhi + 1, 0u);
      std::fill(c.unionsave + c.unionlo, c.unionsave + c.unionhi + 1, 0u);
    }
    if (!have_unpacked) continue;
    for (int f = 0; f < num_sankoff_chars; ++f) {
      const int n = sankoff_field_states(f);
      std::fill(c.sankmin[f], c.sankmin[f] + n, NO_MINIMUM);
      std::fill(c.sankminsave[f], c.sankminsave[f] + n, NO_MINIMUM);
    }
    for (int i = 0; i < num_cont; ++i) c.contrange[i] = c.contsave[i] = EMPTY_SPAN;
  }
  each_present_node(tree, [&](int v) {
    NodeCluster& c = clusmat[isinclu[v]];
    if (!c.refresh) return;
    const uint32_t* b = pem[v].row[ROW_BRANCH];
    if (c.unionlo < EMPTY_LOW)
      for (int w = c.unionlo; w <= c.unionhi; ++w) c.unionsave[w] = c.unionrow[w] |= b[w];
    if (have_unpacked) add_node_to_cluster_minima(v);
  });
  for (int k = 0; k < maxclustnum; ++k) {
    clusmat[k].refresh = 0;
    clusmat[k].unionlo = EMPTY_LOW;
    clusmat[k].unionhi = 0;
  }
  for (int at = 0; at < moved; ++at) {
    const int v = nuclulist[at];
    NodeCluster& c = clusmat[isinclu[v]];
    const uint32_t* b = pem[v].row[ROW_BRANCH];
    for (int w = 0; w < nc8; ++w) {
      c.unionrow[w] |= b[w];
      c.unionsave[w] |= b[w];
    }
    if (have_unpacked) add_node_to_cluster_sets(v, 1);
  }
  for (int v = 0; v < tree[ntax]; ++v)
    if (v != ntax && tree[v] == 0) isinclu[v] = numclusters;
  rebuild_complex_clusters(tree);
}

}  // namespace

void wagner_with_clusters(int* tree, int seed) {
  if (use_treeconstraints) errmsg("Sorry, wagner trees with node-clusters can't be done under tree-constraints");
  if (xrandom_addseq) errmsg("Sorry, wagner trees with node-clusters can't be done with random insertion sequence");
  ArenaMark scratch;
  int* branches = scratch.take<int>(hinod);
  double* percentages = scratch.take<double>(ntax);
  // The incremental updates keep the cluster sets only while tbring is set:
  // around the insertions of cluster mode, never before the clusters exist.
  Keep<int> bring(tbring, 0);
  search_anc = tree;
  const int remembered_seed = ranseed;
  const Keep<int> seeded = keep_ranseed(seed);
  randomlist(ntax, ladd, 0, nullptr);
  const int r = draw_wagner_outgroup();
  const ExchangedTerminalRows exchanged(r);
  if (informative_addseqs) get_informative_sequence();
  if (cncneg && cncpos) check_addition_sequence();
  netnit(ladd[0], ladd[1], ladd[2]);
  set_random_seed(remembered_seed);
  if (dopiwe) use_implied_weights_set_pair_checker(xdopiwe_stat);
  Keep<int> percentage(wagner_percentage, 0);
  fill_percentages(percentages);
  // The clusters are formed when the tree holds cluster_wagner terminals,
  // or at the first addition when fewer are asked for: the build starts
  // with three.
  const int form_at = std::max(cluster_wagner, 3);
  bool cluster_mode = false;
  int big = 0, insertions = 0;
  for (int i = 3; i < ntax; ++i) {
    const int m = ladd[i];
    if (i > 150 && i % 25 == 0) {
      wagner_percentage = static_cast<int>(percentages[i]);
      report_search_status_noscore();
      if (userstop) return;
    }
    if (i == form_at) {
      binoptlist(tree, nodlist);
      setup_node_clusters(0);
      fill_cluster_wagner();
      big = count_big_clusters();
      cluster_mode = true;
    }
    tree[m] = tree[ntax];
    build_bound = ABSENT_BOUND;
    const int o = sis[0];
    if (use_constraints && cncneg) fold_negative_constraints(m);
    const MoveCheck first = score_wagner_branch(m, o);
    take_as_best_branch(first.cost);
    if (use_matconstraints && !first.within) best_move_cost = build_bound = ABSENT_BOUND;
    if (!cluster_mode) {
      add_to_wagner_tree(tree, i, m,
                         scan_wagner_branches(tree, m, branches, list_all_branches(branches, o), false, false));
      continue;
    }
    const int chosen = scan_clusters(m, o);
    // The two new nodes go to the smaller of the clusters of the chosen
    // node and of its parent (to the chosen node's beside the root).
    const int up = tree[chosen];
    const int k = up == ntax || nodzin[isinclu[chosen]] < nodzin[isinclu[up]] ? isinclu[chosen] : isinclu[up];
    isinclu[m] = isinclu[tree[ntax]] = k;
    ++insertions;
    nodzin[k] += 2;
    if (nodzin[k] > clustersize + 6 && nodzin[k] - 2 <= clustersize + 6) ++big;
    tbring = 1;
    add_to_wagner_tree(tree, i, m, chosen);
    tbring = 0;
    // The incremental update only flags a cluster whose span of continuous
    // ranges a member's new range leaves: the spans are widened here, so
    // that a union's price never exceeds that of its members.
    if (num_cont)
      each_present_node(tree, [](int v) {
        if (clusmat[isinclu[v]].refresh) add_node_to_cluster_minima(v);
      });
    // The clusters are formed anew when a quarter of them have grown big,
    // after 4 x clustersize insertions, or before a cluster could hold more
    // nodes than its member list has room for.
    if (big > numclusters / 4 || insertions > 4 * clustersize || nodzin[k] + 2 > cluster_member_room) {
      reform_clusters(tree);
      big = count_big_clusters();
      insertions = 0;
    }
  }
  if (r) fix_outgroup(r);
}
