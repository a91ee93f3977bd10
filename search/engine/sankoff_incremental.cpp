// The step-matrix characters of the working tree kept current after every
// clip, insertion and move: for each character the down-pass cost vectors
// are redone from the edit towards the root until a node's vector and its
// set of cheapest states no longer change, then the final and branch vectors
// downwards where a parent's final vector changed. While TBR runs, every
// branch vector redone lowers its node cluster's minima.
//
// The rules are those of the whole-tree passes; every minimum starts from
// the impossible cost, so none exceeds it.
//
// With asymmetric matrices the cost of a clipped subtree depends on where
// it is rooted: after a clip every rooting of the subtree is priced (its
// root vector on each of its branches, and what the subtree then costs),
// so that TBR adds the change of cost to each rerooted move.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/engine/incremental.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

constexpr uint32_t IMPOSSIBLE = IMPOSSIBLE_COST;
// The rerooting cost of a cluster that holds no node of the clipped subtree.
constexpr double NO_COST = 1e10;

// One step-matrix character: its record, its vector slot, its cell.
struct SankoffChar {
  const PackedCharRecord* rec;
  int slot, cell, n;
  const uint32_t* costs(int s) const { return reinterpret_cast<const uint32_t*>(rec->costs[s]); }
  uint32_t* vec(int node, int which) const { return reinterpret_cast<uint32_t*>(wkcostmat[node].vec[which][slot]); }
  uint32_t& set(int node, int which) const { return pem[node].row[which][cell]; }
};

// The vector of a node joining two subtrees below it (vectors a and b, zero
// sets sa and sb), normalised into out: its zero set; the minimum taken
// off is left in least.
uint32_t joined_vector(const SankoffChar& k, const uint32_t* a, uint32_t sa, const uint32_t* b, uint32_t sb,
                       uint32_t* out, uint32_t& least) {
  const int n = k.n;
  const uint32_t both = sa & sb;
  uint32_t set = both;
  least = both ? 0 : IMPOSSIBLE;
  for (int s = 0; s < n; ++s) {
    if (both >> s & 1) {
      out[s] = 0;
      continue;
    }
    const uint32_t* row = k.costs(s);
    uint32_t h = IMPOSSIBLE, g = IMPOSSIBLE;
    for (int t = 0; t < n; ++t) {
      h = std::min(h, row[t] + a[t]);
      g = std::min(g, row[t] + b[t]);
    }
    out[s] = h + g;
    least = std::min(least, h + g);
  }
  if (least)
    for (int s = 0; s < n; ++s)
      if ((out[s] -= least) == 0) set |= 1u << s;
  return set;
}

// Down-pass vector and set of internal node p from its children, into v and
// the returned set (with the root's restriction to taxon 0's states).
uint32_t down_vector(const SankoffChar& k, int p, uint32_t* v) {
  const int n = k.n;
  uint32_t least;
  uint32_t set = joined_vector(k, k.vec(lef[p], COST_DOWN), k.set(lef[p], ROW_DOWN), k.vec(rig[p], COST_DOWN),
                               k.set(rig[p], ROW_DOWN), v, least);
  if (p == ntax && k.rec->ancestral) {
    const uint32_t allowed = k.set(0, ROW_DOWN), kept = set & allowed;
    for (int s = 0; s < n; ++s)
      if (!(allowed >> s & 1)) v[s] = IMPOSSIBLE;
    if (kept) return kept;
    uint32_t g = IMPOSSIBLE;
    for (int s = 0; s < n; ++s)
      if (allowed >> s & 1) g = std::min(g, v[s]);
    set = 0;
    for (int s = 0; s < n; ++s)
      if (allowed >> s & 1 && (v[s] -= g) == 0) set |= 1u << s;
  }
  return set;
}

// The cheapest cost of the whole tree for each state of a point whose own
// vector below it is e, under the parent's final vector pf; its zero states.
uint32_t vector_under(const SankoffChar& k, const uint32_t* pf, const uint32_t* e, uint32_t* out) {
  const int n = k.n;
  for (int t = 0; t < n; ++t) out[t] = IMPOSSIBLE;
  for (int p = 0; p < n; ++p) {
    if (pf[p] >= IMPOSSIBLE) continue;
    const uint32_t* row = k.costs(p);
    uint32_t m = 0xFFFFFFFFu;
    for (int t = 0; t < n; ++t) m = std::min(m, row[t] + e[t]);
    for (int t = 0; t < n; ++t) out[t] = std::min(out[t], pf[p] + (row[t] + e[t] - m));
  }
  uint32_t set = 0;
  for (int t = 0; t < n; ++t)
    if (!out[t]) set |= 1u << t;
  return set;
}

// Branch vector and set of node m from its parent's final vector.
uint32_t branch_vector(const SankoffChar& k, int m, const uint32_t* pf, uint32_t* out) {
  const int n = k.n;
  const uint32_t* d = k.vec(m, COST_DOWN);
  uint32_t g[32];
  for (int l = 0; l < n; ++l) {
    const uint32_t* row = k.costs(l);
    uint32_t x = IMPOSSIBLE;
    for (int t = 0; t < n; ++t) x = std::min(x, row[t] + d[t]);
    g[l] = x;
  }
  return vector_under(k, pf, g, out);
}

// A node's branch set and vector (or its rerooted ones) taken into its
// cluster: the set into the union row, the vector lowering the cluster's minima.
void add_to_cluster(const SankoffChar& k, int m, int row = ROW_BRANCH, int vec = COST_BRANCH) {
  NodeCluster& c = clusmat[isinclu[m]];
  const uint32_t b = k.set(m, row);
  if (b & ~c.unionrow[k.cell]) {
    c.unionrow[k.cell] |= b;
    c.unionlo = std::min(c.unionlo, k.cell);
    c.unionhi = std::max(c.unionhi, k.cell);
    c.refresh = 1;
  }
  const uint32_t* v = k.vec(m, vec);
  int32_t* mins = c.sankmin[k.slot];
  for (int s = 0; s < k.n; ++s)
    if (mins[s] > static_cast<int32_t>(v[s])) {
      mins[s] = static_cast<int32_t>(v[s]);
      c.refresh = 1;
    }
}

// A node's branch set and vector become its down-pass set and vector.
void branch_is_down(const SankoffChar& k, int m) {
  k.set(m, ROW_BRANCH) = k.set(m, ROW_DOWN);
  std::memcpy(k.vec(m, COST_BRANCH), k.vec(m, COST_DOWN), sizeof(uint32_t) * static_cast<size_t>(k.n));
}

// Only terminal 0 remains: its branch vector is that of a point between it
// and a root above it, the root's vector being the cost of each root state
// with terminal 0 below (not normalised; a character with ancestral states
// takes only the root states that terminal 0 shows).
void root_branch_of_outgroup(const SankoffChar& k) {
  const int n = k.n;
  const uint32_t* d = k.vec(0, COST_DOWN);
  const uint32_t allowed = k.rec->ancestral ? k.set(0, ROW_DOWN) : ~0u;
  uint32_t root[32];
  for (int s = 0; s < n; ++s) {
    root[s] = IMPOSSIBLE;
    if (!(allowed >> s & 1)) continue;
    const uint32_t* row = k.costs(s);
    for (int t = 0; t < n; ++t) root[s] = std::min(root[s], row[t] + d[t]);
  }
  k.set(0, ROW_BRANCH) = branch_vector(k, 0, root, k.vec(0, COST_BRANCH));
}

void redo_character(const SankoffChar& k, const EditUpdate& e) {
  const int* anc = search_anc;
  const int n = k.n;
  const size_t bytes = sizeof(uint32_t) * static_cast<size_t>(n);
  uint32_t fresh[32];
  int count = 0;
  if (e.root_start) {
    if (tbring) {
      if (have_asymmetric || engine_kind(CharKind::links).asymmetric())
        root_branch_of_outgroup(k);
      else
        branch_is_down(k, 0);
      if (e.clusters) add_to_cluster(k, 0);
    }
  } else {
    int l = e.start;
    bool root_done = false;
    for (;;) {
      const int p = anc[l];
      const uint32_t set = down_vector(k, p, fresh);
      uint32_t* v = k.vec(p, COST_DOWN);
      const bool same = set == k.set(p, ROW_DOWN) && std::memcmp(fresh, v, bytes) == 0;
      if (p == ntax) root_done = true;
      if (same) break;
      std::memcpy(v, fresh, bytes);
      k.set(p, ROW_DOWN) = set;
      if (p == ntax) break;
      k.set(p, ROW_FINAL) = 0;
      l = p;
    }
    reoplist[count++] = l;
    if (root_done) {
      std::memcpy(k.vec(ntax, COST_FINAL), k.vec(ntax, COST_DOWN), bytes);
      k.set(ntax, ROW_FINAL) = k.set(ntax, ROW_DOWN);
      if (l != 0) reoplist[count++] = 0;
    }
    if (e.start == 0 && e.clipped < 0) reoplist[count++] = sis[0];
  }
  const int c = e.clipped;
  if (c > ntax) {
    if (tbring) {
      branch_is_down(k, c);
      if (e.clusters) add_to_cluster(k, c);
    }
    uint32_t* f = k.vec(c, COST_FINAL);
    const uint32_t* d = k.vec(c, COST_DOWN);
    // An asymmetric character's subtree is priced in each rooting instead.
    if (!k.rec->asymmetric && (k.set(c, ROW_FINAL) != k.set(c, ROW_DOWN) || std::memcmp(f, d, bytes) != 0)) {
      std::memcpy(f, d, bytes);
      k.set(c, ROW_FINAL) = k.set(c, ROW_DOWN);
      reoplist[count++] = lef[c];
      reoplist[count++] = rig[c];
    }
  } else if (c >= 0 && tbring) {
    branch_is_down(k, c);
    if (e.clusters) add_to_cluster(k, c);
  }
  for (int at = 0; at < count; ++at) {
    const int m = reoplist[at];
    const uint32_t* pf = k.vec(anc[m], COST_FINAL);
    k.set(m, ROW_BRANCH) = branch_vector(k, m, pf, k.vec(m, COST_BRANCH));
    if (e.clusters) add_to_cluster(k, m);
    if (m < ntax) continue;
    const uint32_t set = vector_under(k, pf, k.vec(m, COST_DOWN), fresh);
    uint32_t* f = k.vec(m, COST_FINAL);
    if (set != k.set(m, ROW_FINAL) || std::memcmp(fresh, f, bytes) != 0) {
      std::memcpy(f, fresh, bytes);
      k.set(m, ROW_FINAL) = set;
      reoplist[count++] = lef[m];
      reoplist[count++] = rig[m];
    }
  }
}

// A node's rerooted set and vector become another node's down set and vector.
void rerooted_is_down(const SankoffChar& k, int m, int from) {
  k.set(m, ROW_ASYM) = k.set(from, ROW_DOWN);
  std::memcpy(k.vec(m, COST_ASYM), k.vec(from, COST_DOWN), sizeof(uint32_t) * static_cast<size_t>(k.n));
}

// The Sankoff characters with asymmetric costs, in their packing order.
template <class F>
void each_asymmetric(F&& f) {
  const PackedCharRecord* rec = indcc + first_sankoff32_record();
  for (int a = 0; a < numasym32; ++a) {
    const int i = asymlist32[a];
    if (rec[i].states > 0) f(SankoffChar{rec + i, ncsan16 + i, san32shift + i, rec[i].states});
  }
}

// Every rooting of the clipped subtree c priced: for each of its nodes x,
// the root vector of the subtree rooted on x's branch (its rerooted vector
// and set, which go into x's cluster) and the weighted cost of the
// asymmetric characters in that rooting (lookup_cost, per character in
// lookup_indcost when those are tracked); root_change_cost[x] is the
// change from the present rooting, and each cluster keeps the least of its
// nodes. The characters with symmetric costs cost the same in every rooting.
void price_rerootings(int c, bool clusters) {
  const bool track = lookup_indcost && lookdn_indcost && (dopiwe || track_asym_indcosts);
  if (c < ntax) {
    each_asymmetric([&](const SankoffChar& k) {
      rerooted_is_down(k, c, c);
      if (clusters) add_to_cluster(k, c, ROW_ASYM, COST_ASYM);
    });
    return;
  }
  int n = 0;
  cliclalist[n++] = lef[c];
  cliclalist[n++] = rig[c];
  for (int at = 0; at < n; ++at) {
    const int v = cliclalist[at];
    if (v > ntax) {
      cliclalist[n++] = lef[v];
      cliclalist[n++] = rig[v];
    }
  }
  // Forward: for each node x below c's children, the rest of the subtree as
  // seen from x's branch, rooted at x's parent p (below p: x's sister and
  // the part above p, which is p's sister when p is a child of c).
  for (int at = 2; at < n; ++at) {
    const int x = cliclalist[at], p = search_anc[x];
    const int s = lef[p] == x ? rig[p] : lef[p];
    const bool top = search_anc[p] == c;
    const int ps = top ? (lef[c] == p ? rig[c] : lef[c]) : -1;
    lookup_cost[x] = lookdn_cost[s] + (top ? lookdn_cost[ps] : lookup_cost[p]);
    each_asymmetric([&](const SankoffChar& k) {
      const uint32_t* above = top ? k.vec(ps, COST_DOWN) : k.vec(p, COST_ASYM);
      const uint32_t above_set = top ? k.set(ps, ROW_DOWN) : k.set(p, ROW_ASYM);
      uint32_t least;
      k.set(x, ROW_ASYM) =
          joined_vector(k, k.vec(s, COST_DOWN), k.set(s, ROW_DOWN), above, above_set, k.vec(x, COST_ASYM), least);
      lookup_cost[x] += static_cast<int>(least) * k.rec->weight;
      if (track)
        lookup_indcost[x][k.slot] = lookdn_indcost[s][k.slot] +
                                    (top ? lookdn_indcost[ps][k.slot] : lookup_indcost[p][k.slot]) +
                                    static_cast<int>(least);
    });
  }
  // Backward: the root on x's branch joins that rest with x's own subtree.
  for (int at = n - 1; at >= 2; --at) {
    const int x = cliclalist[at];
    lookup_cost[x] += lookdn_cost[x];
    each_asymmetric([&](const SankoffChar& k) {
      uint32_t root[32], least;
      const uint32_t set = joined_vector(k, k.vec(x, COST_ASYM), k.set(x, ROW_ASYM), k.vec(x, COST_DOWN),
                                         k.set(x, ROW_DOWN), root, least);
      std::memcpy(k.vec(x, COST_ASYM), root, sizeof(uint32_t) * static_cast<size_t>(k.n));
      k.set(x, ROW_ASYM) = set;
      lookup_cost[x] += static_cast<int>(least) * k.rec->weight;
      if (track) lookup_indcost[x][k.slot] += lookdn_indcost[x][k.slot] + static_cast<int>(least);
      if (clusters) add_to_cluster(k, x, ROW_ASYM, COST_ASYM);
    });
  }
  // Rooted on either child's branch the subtree is rooted as it is.
  for (int at = 0; at < 2; ++at) {
    const int x = cliclalist[at];
    lookup_cost[x] = lookdn_cost[c];
    if (track) std::copy(lookdn_indcost[c], lookdn_indcost[c] + num_sankoff_chars, lookup_indcost[x]);
  }
  each_asymmetric([&](const SankoffChar& k) {
    rerooted_is_down(k, c, c);
    for (int at = 0; at < 2; ++at) {
      rerooted_is_down(k, cliclalist[at], c);
      if (clusters) add_to_cluster(k, cliclalist[at], ROW_ASYM, COST_ASYM);
    }
  });
  std::fill(cluster_root_change_cost, cluster_root_change_cost + maxclustnum, NO_COST);
  // Under implied weighting the changes are fits, priced per character elsewhere.
  if (dopiwe) return;
  for (int at = 0; at < n; ++at) {
    const int x = cliclalist[at];
    root_change_cost[x] = lookup_cost[x] - lookdn_cost[c];
    double& least = cluster_root_change_cost[isinclu[x]];
    least = std::min(least, root_change_cost[x]);
  }
}

}  // namespace

void reoptimize_sankoff_sets(const EditUpdate& e) {
  const PackedCharRecord* rec = indcc + first_sankoff32_record();
  for (int i = 0; i < ncsan32; ++i) {
    if (rec[i].states <= 0) continue;
    redo_character({rec + i, ncsan16 + i, san32shift + i, rec[i].states}, e);
  }
  // The rerooting costs serve the TBR swappers' own clips, not the trial
  // moves of their callbacks.
  if (e.clipped >= 1 && have_asymmetric && tbring && !making_move && lookdn_cost)
    price_rerootings(e.clipped, e.clusters);
}

void reoptimize_sankoff(int s, int c) {
  EditUpdate e;
  e.start = s;
  e.clipped = c;
  e.root_start = s == ntax;
  e.clusters = tbring != 0;
  e.own_branch = tbring != 0;
  reoptimize_sankoff_sets(e);
}
