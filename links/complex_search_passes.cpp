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

int nuc_down_node(const NucleusRecord& x, const uint32_t* ls, const int32_t* lc, const uint32_t* rs, const int32_t* rc,
                  uint32_t* ns, int32_t* ncost, int32_t* lb, int32_t* rb) {
  const int states = x.combinations, words = x.set_width;
  bool meet = false;
  for (int w = 0; w < words; ++w) meet |= (ns[w] = ls[w] & rs[w]) != 0;
  int32_t least = meet ? 0 : nuc_impossible;
  for (int j = 0; j < states; ++j) {
    if (nuc_has(ns, j)) {
      ncost[j] = 0;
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
    ncost[j] -= least;
    if (!ncost[j]) ns[j / 32] |= 1u << (j % 32);
  }
  return least;
}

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
  std::memset(ns, 0, sizeof(uint32_t) * static_cast<size_t>(x.set_width));
  for (int j = 0; j < states; ++j) {
    ncost[j] -= least;
    if (!ncost[j] && nuc_has(allowed, j)) ns[j / 32] |= 1u << (j % 32);
  }
  return least;
}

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
      if (bc[j] <= ak) continue;
      const int32_t b = ak + row[j] + p[j] - q;
      if (b < bc[j]) bc[j] = b;
    }
  }
  for (int j = 0; j < states; ++j)
    if (!bc[j]) bs[j / 32] |= 1u << (j % 32);
}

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

int inappdodn(int node, int tracking) {
  const NucSearchTables& t = nuc_search;
  const int l = lef[node], r = rig[node];
  const NucSetNode &ls = t.nucpem[l], &rs = t.nucpem[r], &ns = t.nucpem[node];
  const NucCostNode &lc = t.nucwkcostmat[l], &rc = t.nucwkcostmat[r], &nco = t.nucwkcostmat[node];
  if (have_asym_nuclei && t.x_lookdn_cost) t.x_lookdn_cost[node] = t.x_lookdn_cost[l] + t.x_lookdn_cost[r];
  int sum = 0;
  for (int k = 0; k < t.complexes; ++k) {
    NucleusRecord& x = xnuc[k];
    int w = nuc_down_node(x, ls.down[k], lc.down[k], rs.down[k], rc.down[k], ns.down[k], nco.down[k], lc.branch[k],
                          rc.branch[k]);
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

void inappdoup(int node) {
  const NucSearchTables& t = nuc_search;
  const int a = search_anc[node];
  for (int k = 0; k < t.complexes; ++k) {
    const NucleusRecord& x = xnuc[k];
    const int32_t* above = t.nucwkcostmat[a].final[k];
    int32_t* p = t.nucbufun;
    std::memcpy(p, t.nucwkcostmat[node].branch[k], sizeof(int32_t) * static_cast<size_t>(x.combinations));
    nuc_branch_from(x, above, nullptr, p, false, t.nucpem[node].branch[k], t.nucwkcostmat[node].branch[k]);
    if (node >= ntax)
      nuc_final_from(x, above, t.nucwkcostmat[node].down[k], t.nucpem[node].final[k], t.nucwkcostmat[node].final[k]);
  }
}
