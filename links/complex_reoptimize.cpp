// The complexes brought up to date after a clip or an insertion without a
// whole-tree pass: the down data from the point of change up towards the
// root (stopping at the first node they leave unchanged), then the final and
// branch data of every node whose inputs changed, the clipped subtree
// treated as a tree of its own.
#include <algorithm>
#include <cstring>

#include "core/core.h"
#include "links/complex_search.h"
#include "links/links.h"
#include "optim/optim.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

bool same_data(const uint32_t* a, const uint32_t* b, int words, const int32_t* c, const int32_t* d, int states) {
  return std::equal(a, a + words, b) && std::equal(c, c + states, d);
}

void copy_data(const NucleusRecord& x, const uint32_t* from_set, const int32_t* from_costs, uint32_t* to_set,
               int32_t* to_costs) {
  std::memcpy(to_set, from_set, sizeof(uint32_t) * static_cast<size_t>(x.set_width));
  std::memcpy(to_costs, from_costs, sizeof(int32_t) * static_cast<size_t>(x.combinations));
}

// Node v's branch data of complex k (or its rerooted data) taken into its
// node cluster while TBR runs.
void refresh_cluster(int v, int k, bool tracking, bool rerooted = false) {
  if (!tracking) return;
  const NucSearchTables& t = nuc_search;
  if (rerooted)
    nuc_cluster_take(v, k, t.nucpem[v].rerooted[k], t.nucwkcostmat[v].rerooted[k]);
  else
    nuc_cluster_take(v, k, t.nucpem[v].branch[k], t.nucwkcostmat[v].branch[k]);
}

// The root holding only node 0: the root's down data rebuilt from node 0
// alone and taken as its final data; node 0's branch data its own down data
// (symmetric costs) or derived from the root's (asymmetric costs).
void only_outgroup_left(const NucleusRecord& x, int k) {
  const NucSearchTables& t = nuc_search;
  const int states = x.combinations;
  uint32_t *root_set = t.nucpem[ntax].down[k], *zero_set = t.nucpem[0].down[k];
  int32_t *root_costs = t.nucwkcostmat[ntax].down[k], *zero_costs = t.nucwkcostmat[0].down[k];
  int32_t* p = t.nucbufun;
  int32_t least = nuc_impossible;
  for (int j = 0; j < states; ++j) {
    const int* row = x.costs[j];
    int32_t e = nuc_impossible;
    for (int s = 0; s < states; ++s) e = std::min(e, row[s] + zero_costs[s]);
    p[j] = e;
    least = std::min(least, e);
  }
  std::memset(root_set, 0, sizeof(uint32_t) * static_cast<size_t>(x.set_width));
  for (int j = 0; j < states; ++j) {
    root_costs[j] = p[j] - least;
    if ((x.asymmetry & 2) && !nuc_has(zero_set, j)) root_costs[j] = nuc_impossible;
  }
  if (x.asymmetry & 2) {
    least = nuc_impossible;
    for (int j = 0; j < states; ++j) least = std::min(least, root_costs[j]);
    for (int j = 0; j < states; ++j)
      if (root_costs[j] < nuc_impossible) root_costs[j] -= least;
  }
  for (int j = 0; j < states; ++j)
    if (!root_costs[j]) root_set[j / 32] |= 1u << (j % 32);
  copy_data(x, root_set, root_costs, t.nucpem[ntax].final[k], t.nucwkcostmat[ntax].final[k]);
  if (!x.asymmetry) {
    copy_data(x, zero_set, zero_costs, t.nucpem[0].branch[k], t.nucwkcostmat[0].branch[k]);
    return;
  }
  nuc_branch_from(x, root_costs, zero_costs, p, true, t.nucpem[0].branch[k], t.nucwkcostmat[0].branch[k]);
}

// The summed costs of the asymmetric complexes below each node on the path
// from start up to the root, after the down data along it changed.
void sum_path_costs(int start, const int* anc) {
  const NucSearchTables& t = nuc_search;
  for (int v = start; v != ntax;) {
    v = anc[v];
    const int l = lef[v], r = rig[v];
    int sum = t.x_lookdn_cost[l] + t.x_lookdn_cost[r];
    for (int a = 0; a < t.nucnumasym; ++a) {
      const int k = t.nucasymlist[a];
      sum += t.nuc_node_minima[v][k];
      if (t.nuclookdn_indcost)
        t.nuclookdn_indcost[v][k] = t.nuclookdn_indcost[l][k] + t.nuclookdn_indcost[r][k] + t.nuc_node_minima[v][k];
    }
    t.x_lookdn_cost[v] = sum;
  }
}

// Every rooting of the clipped subtree r priced for the asymmetric
// complexes: for each node v of it, the data of the subtree rooted on v's
// branch (its rerooted data; a symmetric complex costs the same in every
// rooting and takes its branch data) and the summed cost of the asymmetric
// complexes in that rooting; the root change cost of v is the change from
// the subtree's own rooting, added to that of the step-matrix characters,
// and each cluster keeps the least of its nodes.
void price_rerootings(int r, const int* anc, bool tracking) {
  NucSearchTables& t = nuc_search;
  if (r < ntax) {
    t.nuc_clade_size = 0;
    for (int k = 0; k < t.complexes; ++k) {
      copy_data(xnuc[k], t.nucpem[r].down[k], t.nucwkcostmat[r].down[k], t.nucpem[r].rerooted[k],
                t.nucwkcostmat[r].rerooted[k]);
      refresh_cluster(r, k, tracking, true);
    }
    return;
  }
  int* list = t.nuc_clade_list;
  int n = 0;
  list[n++] = lef[r];
  list[n++] = rig[r];
  for (int at = 0; at < n; ++at)
    if (list[at] > ntax) {
      list[n++] = lef[list[at]];
      list[n++] = rig[list[at]];
    }
  uint32_t* scratch_set = reinterpret_cast<uint32_t*>(t.tmpoldn);
  int32_t* scratch_costs = t.nuctmpup;
  // Under implied weighting every asymmetric complex is priced alone in
  // each rooting (its fit changes by its own steps): its cost below each
  // node of the subtree summed from the minima of the down passes.
  int** dn = dopiwe ? t.nuclookdn_indcost : nullptr;
  int** up = dn ? t.nuclookup_indcost : nullptr;
  if (up) {
    for (int at = n - 1; at >= -1; --at) {
      const int v = at < 0 ? r : list[at];
      for (int i = 0; i < t.nucnumasym; ++i) {
        const int k = t.nucasymlist[i];
        dn[v][k] = v < ntax ? 0 : dn[lef[v]][k] + dn[rig[v]][k] + t.nuc_node_minima[v][k];
      }
    }
  }
  // Top-down: the rest of the subtree seen from v's branch, rooted at v's
  // parent a (below a: v's sister and the part above a, which is a's sister
  // when a is a child of r).
  for (int at = 2; at < n; ++at) {
    const int v = list[at], a = anc[v];
    const int s = lef[a] == v ? rig[a] : lef[a];
    const bool top = anc[a] == r;
    const int ps = top ? (lef[r] == a ? rig[r] : lef[r]) : -1;
    t.x_lookup_cost[v] = t.x_lookdn_cost[s] + (top ? t.x_lookdn_cost[ps] : t.x_lookup_cost[a]);
    for (int k = 0; k < t.complexes; ++k) {
      const NucleusRecord& x = xnuc[k];
      if (!x.asymmetry) {
        copy_data(x, t.nucpem[v].branch[k], t.nucwkcostmat[v].branch[k], t.nucpem[v].rerooted[k],
                  t.nucwkcostmat[v].rerooted[k]);
        continue;
      }
      const uint32_t* above_set = top ? t.nucpem[ps].down[k] : t.nucpem[a].rerooted[k];
      const int32_t* above = top ? t.nucwkcostmat[ps].down[k] : t.nucwkcostmat[a].rerooted[k];
      const int w = nuc_down_node(x, t.nucpem[s].down[k], t.nucwkcostmat[s].down[k], above_set, above,
                                  t.nucpem[v].rerooted[k], t.nucwkcostmat[v].rerooted[k], nullptr, nullptr);
      t.x_lookup_cost[v] += w;
      if (up) up[v][k] = dn[s][k] + (top ? dn[ps][k] : up[a][k]) + w;
    }
  }
  // Bottom-up: the root on v's branch joins that rest with v's own subtree.
  for (int at = n - 1; at >= 2; --at) {
    const int v = list[at];
    t.x_lookup_cost[v] += t.x_lookdn_cost[v];
    for (int i = 0; i < t.nucnumasym; ++i) {
      const int k = t.nucasymlist[i];
      const NucleusRecord& x = xnuc[k];
      const int w = nuc_down_node(x, t.nucpem[v].rerooted[k], t.nucwkcostmat[v].rerooted[k], t.nucpem[v].down[k],
                                  t.nucwkcostmat[v].down[k], scratch_set, scratch_costs, nullptr, nullptr);
      t.x_lookup_cost[v] += w;
      if (up) up[v][k] += dn[v][k] + w;
      copy_data(x, scratch_set, scratch_costs, t.nucpem[v].rerooted[k], t.nucwkcostmat[v].rerooted[k]);
      refresh_cluster(v, k, tracking, true);
    }
  }
  // Rooted on either child's branch the subtree is rooted as it is.
  for (int at = 0; at < 2; ++at) t.x_lookup_cost[list[at]] = t.x_lookdn_cost[r];
  if (up)
    for (int v : {r, list[0], list[1]})
      for (int i = 0; i < t.nucnumasym; ++i) up[v][t.nucasymlist[i]] = dn[r][t.nucasymlist[i]];
  t.nuc_clade_size = n;
  for (int k = 0; k < t.complexes; ++k)
    for (int v : {r, list[0], list[1]}) {
      copy_data(xnuc[k], t.nucpem[r].down[k], t.nucwkcostmat[r].down[k], t.nucpem[v].rerooted[k],
                t.nucwkcostmat[v].rerooted[k]);
      refresh_cluster(v, k, tracking, true);
    }
  if (!root_change_cost || !cluster_root_change_cost) return;
  std::fill(cluster_root_change_cost, cluster_root_change_cost + maxclustnum, static_cast<double>(nuc_impossible));
  // Under implied weighting the changes are fits, priced once the clip has
  // taken the subtree's attachment out of the steps (nuc_rooting_fits).
  if (dopiwe) return;
  for (int at = 0; at < n; ++at) {
    const int v = list[at];
    const double change = t.x_lookup_cost[v] - t.x_lookdn_cost[r];
    root_change_cost[v] = have_asymmetric ? root_change_cost[v] + change : change;
    double& least = cluster_root_change_cost[isinclu[v]];
    least = std::min(least, root_change_cost[v]);
  }
}

}  // namespace

void reoptimize_nuclei(int start, int clipped, int tracking, int* anc, int skip) {
  const NucSearchTables& t = nuc_search;
  if (!t.complexes) return;
  int* queue = reoplist;
  for (int k = 0; k < t.complexes; ++k) {
    const NucleusRecord& x = xnuc[k];
    const int words = x.set_width, states = x.combinations;
    // The upward walk; after an insertion the new node above the insertion
    // point counts as changed whatever its buffers held before.
    int c = start;
    bool to_root = start == ntax, first = clipped < 0;
    while (c != ntax) {
      const int v = anc[c];
      uint32_t* set = t.nucpem[v].down[k];
      int32_t* costs = t.nucwkcostmat[v].down[k];
      copy_data(x, set, costs, reinterpret_cast<uint32_t*>(t.tmpoldn), t.nuctmpun);
      const int l = lef[v], r = rig[v];
      int w = nuc_down_node(x, t.nucpem[l].down[k], t.nucwkcostmat[l].down[k], t.nucpem[r].down[k],
                            t.nucwkcostmat[r].down[k], set, costs, nullptr, nullptr);
      if ((x.asymmetry & 2) && v == ntax) w += nuc_tie_root_to_outgroup(x, k, set, costs);
      if (x.asymmetry && t.nuc_node_minima) t.nuc_node_minima[v][k] = w;
      if (!first && same_data(set, reinterpret_cast<uint32_t*>(t.tmpoldn), words, costs, t.nuctmpun, states)) break;
      first = false;
      std::memset(t.nucpem[v].final[k], 0, sizeof(uint32_t) * static_cast<size_t>(words));
      if (v == ntax) {
        to_root = true;
        break;
      }
      c = v;
    }
    int head = 0, tail = 0;
    if (start == ntax) {
      // Only node 0 remains under the root.
      only_outgroup_left(x, k);
      refresh_cluster(0, k, tracking);
    } else {
      queue[tail++] = c;
      if (to_root) {
        copy_data(x, t.nucpem[ntax].down[k], t.nucwkcostmat[ntax].down[k], t.nucpem[ntax].final[k],
                  t.nucwkcostmat[ntax].final[k]);
        if (c != 0) queue[tail++] = 0;
      }
      if (clipped < 0 && start == 0 && sis[0] != c) queue[tail++] = sis[0];
    }
    if (clipped > ntax) {
      if (tracking) {
        copy_data(x, t.nucpem[clipped].down[k], t.nucwkcostmat[clipped].down[k], t.nucpem[clipped].branch[k],
                  t.nucwkcostmat[clipped].branch[k]);
        refresh_cluster(clipped, k, tracking);
      }
      if (!x.asymmetry && !same_data(t.nucpem[clipped].final[k], t.nucpem[clipped].down[k], words,
                                     t.nucwkcostmat[clipped].final[k], t.nucwkcostmat[clipped].down[k], states)) {
        copy_data(x, t.nucpem[clipped].down[k], t.nucwkcostmat[clipped].down[k], t.nucpem[clipped].final[k],
                  t.nucwkcostmat[clipped].final[k]);
        queue[tail++] = lef[clipped];
        queue[tail++] = rig[clipped];
      }
    } else if (clipped > 0 && clipped < ntax && tracking) {
      copy_data(x, t.nucpem[clipped].down[k], t.nucwkcostmat[clipped].down[k], t.nucpem[clipped].branch[k],
                t.nucwkcostmat[clipped].branch[k]);
      refresh_cluster(clipped, k, tracking);
    }
    while (head < tail) {
      const int n = queue[head++];
      const int32_t* above = t.nucwkcostmat[anc[n]].final[k];
      const int32_t* down = t.nucwkcostmat[n].down[k];
      nuc_branch_from(x, above, down, t.nucbufun, true, t.nucpem[n].branch[k], t.nucwkcostmat[n].branch[k]);
      refresh_cluster(n, k, tracking);
      if (n < ntax) continue;
      uint32_t* fs = t.nucpem[n].final[k];
      int32_t* fc = t.nucwkcostmat[n].final[k];
      copy_data(x, fs, fc, reinterpret_cast<uint32_t*>(t.tmpoldn), t.nuctmpun);
      nuc_final_from(x, above, down, fs, fc);
      if (same_data(fs, reinterpret_cast<uint32_t*>(t.tmpoldn), words, fc, t.nuctmpun, states)) continue;
      queue[tail++] = lef[n];
      queue[tail++] = rig[n];
    }
  }
  if (!have_asym_nuclei || !t.nuc_node_minima) return;
  if (start != ntax) sum_path_costs(start, anc);
  if (clipped > 0 && !skip) price_rerootings(clipped, anc, tracking != 0);
}
