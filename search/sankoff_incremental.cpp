// The step-matrix characters of the working tree kept current after every
// clip, insertion and move: for each character the down-pass cost vectors
// are redone from the edit towards the root until a node's vector and its
// set of cheapest states no longer change, then the final and branch vectors
// downwards where a parent's final vector changed. While TBR runs, every
// branch vector redone lowers its node cluster's minima.
//
// The rules are those of the whole-tree passes; every minimum starts from
// the impossible cost, so none exceeds it. Costs with asymmetric matrices
// are handled as symmetric ones here: the costs of rerooting the clipped
// subtree are not computed yet.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "optim/optim.h"
#include "search/incremental.h"
#include "search/search.h"
#include "search/search_private.h"
#include "trees/trees.h"

namespace {

constexpr uint32_t IMPOSSIBLE = IMPOSSIBLE_COST;

// One step-matrix character: its record, its vector slot, its cell.
struct SankoffChar {
  const PackedCharRecord* rec;
  int slot, cell, n;
  const uint32_t* costs(int s) const { return reinterpret_cast<const uint32_t*>(rec->costs[s]); }
  uint32_t* vec(int node, int which) const { return reinterpret_cast<uint32_t*>(wkcostmat[node].vec[which][slot]); }
  uint32_t& set(int node, int which) const { return pem[node].row[which][cell]; }
};

// Down-pass vector and set of internal node p from its children, into v and
// the returned set (with the root's restriction to taxon 0's states).
uint32_t down_vector(const SankoffChar& k, int p, uint32_t* v) {
  const int n = k.n;
  const uint32_t *sl = k.vec(lef[p], COST_DOWN), *sr = k.vec(rig[p], COST_DOWN);
  const uint32_t w = k.set(lef[p], ROW_DOWN) & k.set(rig[p], ROW_DOWN);
  uint32_t set = w, least = w ? 0 : IMPOSSIBLE;
  for (int s = 0; s < n; ++s) {
    if (w >> s & 1) {
      v[s] = 0;
      continue;
    }
    const uint32_t* row = k.costs(s);
    uint32_t h = IMPOSSIBLE, g = IMPOSSIBLE;
    for (int t = 0; t < n; ++t) {
      h = std::min(h, row[t] + sl[t]);
      g = std::min(g, row[t] + sr[t]);
    }
    v[s] = h + g;
    least = std::min(least, h + g);
  }
  if (least)
    for (int s = 0; s < n; ++s)
      if ((v[s] -= least) == 0) set |= 1u << s;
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

// A node's branch set and vector taken into its cluster: the set into the
// union row, the vector lowering the cluster's minima.
void add_to_cluster(const SankoffChar& k, int m) {
  NodeCluster& c = clusmat[isinclu[m]];
  const uint32_t b = k.set(m, ROW_BRANCH);
  if (b & ~c.unionrow[k.cell]) {
    c.unionrow[k.cell] |= b;
    c.unionlo = std::min(c.unionlo, k.cell);
    c.unionhi = std::max(c.unionhi, k.cell);
    c.refresh = 1;
  }
  const uint32_t* v = k.vec(m, COST_BRANCH);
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

void redo_character(const SankoffChar& k, const EditUpdate& e) {
  const int* anc = search_anc;
  const int n = k.n;
  const size_t bytes = sizeof(uint32_t) * static_cast<size_t>(n);
  uint32_t fresh[32];
  int count = 0;
  if (e.root_start) {
    if (tbring) {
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
    if (k.set(c, ROW_FINAL) != k.set(c, ROW_DOWN) || std::memcmp(f, d, bytes) != 0) {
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

}  // namespace

void reoptimize_sankoff_sets(const EditUpdate& e) {
  const PackedCharRecord* rec = indcc + first_sankoff32_record();
  for (int i = 0; i < ncsan32; ++i) {
    if (rec[i].states <= 0) continue;
    redo_character({rec + i, ncsan16 + i, san32shift + i, rec[i].states}, e);
  }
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
