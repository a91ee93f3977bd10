// Search-time passes of the complexes: each complex is a step-matrix
// character over its recoded states. The down pass keeps every cost vector
// normalised (cheapest state 0) with the set of its zero-cost states, and
// leaves in each child's branch costs the cheapest cost of reaching the
// child's subtree from each state of the parent; the up pass derives every
// node's final data and the data of a virtual node on its branch, the
// destination data of the move checkers.
#include <algorithm>
#include <cstring>

#include "core/core.h"
#include "links/complex_search.h"
#include "links/links.h"
#include "optim/optim.h"
#include "search/search.h"
#include "trees/trees.h"

// Works out the state sets and costs of the complexes node by node for both tree passes, and
// gathers them into unions per cluster. inappdodn needs both children finished and fills their
// branch costs while it does the parent. inappdoup reads those costs, so it must follow the down
// pass and needs the ancestor's final data; it then overwrites them with the virtual node's costs,
// so the same buffer changes meaning between the passes. Clusters keep a base and a working copy:
// nodes added in the up pass enter both, while later changes enter the working copy alone until
// nuc_clusters_back undoes them.
int nuc_down_node(const NucleusRecord& x, const uint32_t* ls, const int32_t* lc, const uint32_t* rs, const int32_t* rc,
                  uint32_t* ns, int32_t* ncost, int32_t* lb, int32_t* rb) {
  const int states = x.combinations, words = x.set_width;
  bool meet = false;
  // A state that is free in both children is free here too, so one shared state already fixes the
  // added length at 0.
  for (int w = 0; w < words; ++w) meet |= (ns[w] = ls[w] & rs[w]) != 0;
  int32_t least = meet ? 0 : nuc_impossible;
  for (int j = 0; j < states; ++j) {
    if (nuc_has(ns, j)) {
      ncost[j] = 0;
      // This shortcut equals the full search below only while the matrix has a zero diagonal and
      // no negative costs.
      if (lb) lb[j] = rb[j] = 0;
      continue;
    }
    const int* row = x.costs[j];
    int32_t e = nuc_impossible, f = nuc_impossible;
    for (int s = 0; s < states; ++s) {
      const int32_t a = row[s] + lc[s], b = row[s] + rc[s];
      if (a < e) e = a;
      if (b < f) f = b;
    }
    if (lb) {
      lb[j] = e;
      rb[j] = f;
    }
    ncost[j] = e + f;
    least = std::min(least, e + f);
  }
  for (int j = 0; j < states; ++j) {
    if (nuc_has(ns, j)) continue;
    // With two states at unit cost, lc {0,1} and rc {1,0} share no state: both sums are 1, so
    // least is 1, both costs drop to 0, the set holds both states and 1 is returned as added
    // length.
    ncost[j] -= least;
    if (!ncost[j]) ns[j / 32] |= 1u << (j % 32);
  }
  return least;
}

// Limits the node to the states in the down set of node 0 and normalises again, returning the
// extra length this forces. With costs {0,2,1} and states 1 and 2 allowed, least is 1, state 2
// becomes the only member of the set and 1 is returned.
int nuc_tie_root_to_outgroup(const NucleusRecord& x, int k, uint32_t* ns, int32_t* ncost) {
  const uint32_t* allowed = nuc_search.nucpem[0].down[k];
  const int states = x.combinations;
  int32_t least = nuc_impossible;
  for (int j = 0; j < states; ++j) {
    if (!nuc_has(allowed, j))
      ncost[j] = nuc_impossible;
    else
      least = std::min(least, ncost[j]);
  }
  // The set is rebuilt from nothing, because states that were free before may now be forbidden.
  std::memset(ns, 0, sizeof(uint32_t) * static_cast<size_t>(x.set_width));
  for (int j = 0; j < states; ++j) {
    ncost[j] -= least;
    if (!ncost[j] && nuc_has(allowed, j)) ns[j / 32] |= 1u << (j % 32);
  }
  return least;
}

// For each ancestor state k, q is the cheapest way down through the virtual node, and a state j of
// that node is charged k's own excess plus what it costs beyond q. With unit costs, a {0,1} and dc
// {1,0}, p is {1,0}; from k = 0 both sums are 1, so both states end at 0. When compute_p is false,
// dc is not read and p must already be filled.
void nuc_branch_from(const NucleusRecord& x, const int32_t* a, const int32_t* dc, int32_t* p, bool compute_p,
                     uint32_t* bs, int32_t* bc) {
  const int states = x.combinations;
  if (compute_p)
    for (int j = 0; j < states; ++j) {
      const int* row = x.costs[j];
      int32_t e = nuc_impossible;
      for (int s = 0; s < states; ++s) e = std::min(e, row[s] + dc[s]);
      p[j] = e;
    }
  std::memset(bs, 0, sizeof(uint32_t) * static_cast<size_t>(x.set_width));
  std::fill(bc, bc + states, nuc_impossible);
  for (int k = 0; k < states; ++k) {
    const int32_t ak = a[k];
    if (ak >= nuc_impossible) continue;
    const int* row = x.costs[k];
    int32_t q = nuc_impossible;
    for (int j = 0; j < states; ++j) q = std::min(q, row[j] + p[j]);
    for (int j = 0; j < states; ++j) {
      // The sum less q is never negative, so ancestor state k cannot bring j below ak.
      if (bc[j] <= ak) continue;
      const int32_t b = ak + row[j] + p[j] - q;
      if (b < bc[j]) bc[j] = b;
    }
  }
  for (int j = 0; j < states; ++j)
    if (!bc[j]) bs[j / 32] |= 1u << (j % 32);
}

// Unlike nuc_branch_from, this takes the down costs directly as p, so a change is paid only
// between the ancestor and the node, not again below it.
void nuc_final_from(const NucleusRecord& x, const int32_t* a, const int32_t* dc, uint32_t* fs, int32_t* fc) {
  // The final data are the branch data of a virtual node whose subtree
  // costs are the node's own down costs.
  const int states = x.combinations;
  const int32_t* p = dc;
  std::memset(fs, 0, sizeof(uint32_t) * static_cast<size_t>(x.set_width));
  std::fill(fc, fc + states, nuc_impossible);
  for (int k = 0; k < states; ++k) {
    const int32_t ak = a[k];
    if (ak >= nuc_impossible) continue;
    const int* row = x.costs[k];
    int32_t r = nuc_impossible;
    for (int j = 0; j < states; ++j) r = std::min(r, row[j] + p[j]);
    for (int j = 0; j < states; ++j) {
      if (fc[j] <= ak) continue;
      const int32_t v = ak + row[j] + p[j] - r;
      if (v < fc[j]) fc[j] = v;
    }
  }
  for (int j = 0; j < states; ++j)
    if (!fc[j]) fs[j / 32] |= 1u << (j % 32);
}

// Returns the length this node adds over the complexes. It also adds to each complex's
// current_steps without resetting them, so doing a node twice counts it twice.
int inappdodn(int node, int tracking) {
  const NucSearchTables& t = nuc_search;
  const int l = lef[node], r = rig[node];
  const NucSetNode &ls = t.nucpem[l], &rs = t.nucpem[r], &ns = t.nucpem[node];
  const NucCostNode &lc = t.nucwkcostmat[l], &rc = t.nucwkcostmat[r], &nco = t.nucwkcostmat[node];
  // Starts from the children's subtree sums; the loop then adds this node's own share for
  // asymmetric complexes.
  if (have_asym_nuclei && t.x_lookdn_cost) t.x_lookdn_cost[node] = t.x_lookdn_cost[l] + t.x_lookdn_cost[r];
  int sum = 0;
  for (int k = 0; k < t.complexes; ++k) {
    NucleusRecord& x = xnuc[k];
    int w = nuc_down_node(x, ls.down[k], lc.down[k], rs.down[k], rc.down[k], ns.down[k], nco.down[k], lc.branch[k],
                          rc.branch[k]);
    // Only node ntax is tied to the outgroup, and its extra must enter w before w is stored and
    // summed below.
    if ((x.asymmetry & 2) && node == ntax) w += nuc_tie_root_to_outgroup(x, k, ns.down[k], nco.down[k]);
    if (x.asymmetry && t.nuc_node_minima) {
      // Kept whether or not TBR runs, so that the incremental update can
      // bring the sums of the nodes above an edit up to date.
      t.nuc_node_minima[node][k] = w;
      t.x_lookdn_cost[node] += w;
    }
    if (x.asymmetry && tracking && t.x_lookdn_cost) {
      if (t.nuclookdn_indcost) t.nuclookdn_indcost[node][k] = t.nuclookdn_indcost[l][k] + t.nuclookdn_indcost[r][k] + w;
    }
    x.current_steps += w;
    sum += w;
  }
  return sum;
}

void inappdoup(int node, int tracking) {
  const NucSearchTables& t = nuc_search;
  const int a = search_anc[node];
  for (int k = 0; k < t.complexes; ++k) {
    const NucleusRecord& x = xnuc[k];
    const int32_t* above = t.nucwkcostmat[a].final[k];
    int32_t* p = t.nucbufun;
    // The costs left by the down pass are moved aside first, because nuc_branch_from resets and
    // refills the very buffer that holds them.
    std::memcpy(p, t.nucwkcostmat[node].branch[k], sizeof(int32_t) * static_cast<size_t>(x.combinations));
    nuc_branch_from(x, above, nullptr, p, false, t.nucpem[node].branch[k], t.nucwkcostmat[node].branch[k]);
    if (node >= ntax)
      nuc_final_from(x, above, t.nucwkcostmat[node].down[k], t.nucpem[node].final[k], t.nucwkcostmat[node].final[k]);
  }
  // Comes after the loop because the cluster update reads the new branch data of every complex.
  if (tracking) nuc_cluster_add_node(node);
}

// ---------------------------------------------------------------------------
// Node clusters
// ---------------------------------------------------------------------------

namespace {

// The cluster record of node v, or null when v belongs to none.
NucClusterSets* cluster_of(int v) {
  const NucSearchTables& t = nuc_search;
  if (!t.nucclusmat || !isinclu || v < 0 || v >= t.nodes) return nullptr;
  const int c = isinclu[v];
  // An index outside the table counts as no cluster, so callers need only test for null.
  return c >= 0 && c < t.clusters ? t.nucclusmat + c : nullptr;
}

// Set s and costs v of complex x taken into the union u and minima m;
// whether either grew.
bool take_into(const NucleusRecord& x, uint32_t* u, int32_t* m, const uint32_t* s, const int32_t* v) {
  bool grew = false;
  for (int w = 0; w < x.set_width; ++w)
    if (s[w] & ~u[w]) {
      u[w] |= s[w];
      grew = true;
    }
  for (int j = 0; j < x.combinations; ++j)
    if (v[j] < m[j]) {
      m[j] = v[j];
      grew = true;
    }
  return grew;
}

}  // namespace

// Empty sets and impossible minima are the neutral start for take_into: the first node added
// simply supplies its own values.
void nuc_cluster_clear(int c) {
  const NucSearchTables& t = nuc_search;
  if (!t.nucclusmat || c < 0 || c >= t.clusters) return;
  NucClusterSets& r = t.nucclusmat[c];
  for (int k = 0; k < t.complexes; ++k) {
    const NucleusRecord& x = xnuc[k];
    std::fill_n(r.unionset[k], x.set_width, 0u);
    std::fill_n(r.unionbase[k], x.set_width, 0u);
    std::fill_n(r.mincost[k], x.combinations, nuc_impossible);
    std::fill_n(r.mincostbase[k], x.combinations, nuc_impossible);
  }
  r.changed = 0;
}

// Feeding both copies makes the node part of what nuc_clusters_back restores, so changed is not
// raised.
void nuc_cluster_add_node(int node) {
  const NucSearchTables& t = nuc_search;
  NucClusterSets* r = cluster_of(node);
  if (!r) return;
  for (int k = 0; k < t.complexes; ++k) {
    const NucleusRecord& x = xnuc[k];
    const uint32_t* s = t.nucpem[node].branch[k];
    const int32_t* v = t.nucwkcostmat[node].branch[k];
    take_into(x, r->unionset[k], r->mincost[k], s, v);
    take_into(x, r->unionbase[k], r->mincostbase[k], s, v);
  }
}

// Widens only the working copy. Minima {0,4,2} taking costs {3,1,2} become {0,1,2} and mark the
// cluster; data that add nothing leave it unmarked, so there is nothing to restore.
void nuc_cluster_take(int node, int k, const uint32_t* set, const int32_t* costs) {
  NucClusterSets* r = cluster_of(node);
  if (r && take_into(xnuc[k], r->unionset[k], r->mincost[k], set, costs)) r->changed = 1;
}

void nuc_clusters_back() {
  const NucSearchTables& t = nuc_search;
  if (!t.nucclusmat) return;
  for (int c = 0; c < t.clusters; ++c) {
    NucClusterSets& r = t.nucclusmat[c];
    if (!r.changed) continue;
    r.changed = 0;
    for (int k = 0; k < t.complexes; ++k) {
      const NucleusRecord& x = xnuc[k];
      std::copy_n(r.unionbase[k], x.set_width, r.unionset[k]);
      std::copy_n(r.mincostbase[k], x.combinations, r.mincost[k]);
    }
  }
}

// A cluster with a single node can have its data replaced, which may also shrink the set or raise
// the minima. With more nodes that is impossible, as a union does not record which node supplied
// what.
void nuc_cluster_of_one(int node) {
  const NucSearchTables& t = nuc_search;
  NucClusterSets* r = cluster_of(node);
  if (!r) return;
  if (!nodzin || nodzin[isinclu[node]] != 1) {
    // Not alone after all: its data are only added.
    for (int k = 0; k < t.complexes; ++k)
      nuc_cluster_take(node, k, t.nucpem[node].branch[k], t.nucwkcostmat[node].branch[k]);
    return;
  }
  for (int k = 0; k < t.complexes; ++k) {
    const NucleusRecord& x = xnuc[k];
    std::copy_n(t.nucpem[node].branch[k], x.set_width, r->unionset[k]);
    std::copy_n(t.nucwkcostmat[node].branch[k], x.combinations, r->mincost[k]);
  }
  // Set without comparing, so that the base copy is put back even if the new data happen to be
  // equal.
  r->changed = 1;
}

// Makes the node's down data serve as its branch data too. This discards the costs the down pass
// left there, which inappdoup would need for this node.
void nuc_own_data_as_branch(int node) {
  const NucSearchTables& t = nuc_search;
  if (node < 0 || node >= t.nodes) return;
  for (int k = 0; k < t.complexes; ++k) {
    const NucleusRecord& x = xnuc[k];
    const size_t words = static_cast<size_t>(x.set_width), states = static_cast<size_t>(x.combinations);
    const NucSetNode& s = t.nucpem[node];
    const NucCostNode& c = t.nucwkcostmat[node];
    std::memcpy(s.branch[k], s.down[k], sizeof(uint32_t) * words);
    std::memcpy(c.branch[k], c.down[k], sizeof(int32_t) * states);
    // The set node's pointer decides for both buffers, so rerooted sets and rerooted costs must
    // exist together.
    if (s.rerooted) {
      std::memcpy(s.rerooted[k], s.down[k], sizeof(uint32_t) * words);
      std::memcpy(c.rerooted[k], c.down[k], sizeof(int32_t) * states);
    }
  }
}
