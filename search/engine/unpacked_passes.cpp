// Search passes of the characters outside the bit-packed cells, node by
// node: 9- to 32-state characters (Fitch rule on 16- and 32-bit fields),
// step-matrix characters (cost vectors per node), continuous characters
// (ranges per node) and, through the hooks, complexes of dependent
// characters. Also the redoing of the down-pass sets along one path.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/check_sides.h"
#include "search/engine/engine.h"
#include "search/engine/field_rules.h"
#include "search/engine/incremental.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

// Starting value of the minima below, so a minimum never exceeds it, and the cost given to states
// barred at the root.
constexpr uint32_t IMPOSSIBLE = IMPOSSIBLE_COST;

// Fitch down pass of one field: the node's set d and union u from the
// children's sets l and r, all bits `all`; true when the field takes a step.
inline bool fitch_down(uint32_t l, uint32_t r, uint32_t all, uint32_t& d, uint32_t& u) {
  // With l = 0011 and r = 0110 the sets share 0010, so d = 0010, u = 0111 and no step is taken.
  // With l = 0001 and r = 0100 nothing is shared, so d = 0101 and the field takes a step.
  const uint32_t x = l & r;
  if (x) {
    d = x;
    u = l | r;
    return false;
  }
  d = l | r;
  // After a step u is not the children's union but all bits, so that fitch_up_internal, which adds
  // p & u to d, lets in every state of the parent.
  u = all;
  return true;
}

// What a down pass records besides the node's sets: a search pass counts the
// steps in the records; the down pass of tree fusing also keeps the steps
// below each node (fixed weights: weighted sums; implied weighting: one
// count per record), leaving the record counters alone under fixed weights
// and the children's branch data untouched, for a second tree's pass must
// not overwrite what the first kept there.
enum class DownMode { search, fusing, fusing_piwe };

// Adds n steps of record k at the node.
template <DownMode M>
inline void count_steps(int node, int k, int n) {
  if constexpr (M != DownMode::fusing) indcc[k].steps += n;
  if constexpr (M == DownMode::fusing_piwe) fuse_indsteps[node][k] += n;
}

// Both children must have their down sets already. The return value is weighted, while count_steps
// gets plain single steps. The union row is written in search mode only, so an up pass needs a
// search down pass before it.
template <DownMode M>
int fitch_down_node(int node) {
  const uint32_t *l = pem[lef[node]].row[ROW_DOWN], *r = pem[rig[node]].row[ROW_DOWN];
  uint32_t *d = pem[node].row[ROW_DOWN], *u = pem[node].row[ROW_UNION];
  int steps = 0;
  const int first16 = first_16_record(), first32 = first_32_record();
  for (int i = 0; i < nc16; ++i) {
    uint32_t dd, uu;
    if (fitch_down(field16(l, i), field16(r, i), 0xFFFF, dd, uu)) {
      count_steps<M>(node, first16 + i, 1);
      steps += indcc[first16 + i].weight;
    }
    set_field16(d, i, dd);
    if constexpr (M == DownMode::search) set_field16(u, i, uu);
  }
  for (int i = 0; i < nc32; ++i) {
    const int w = type32shift + i;
    uint32_t uu;
    if (fitch_down(l[w], r[w], 0xFFFFFFFFu, d[w], uu)) {
      count_steps<M>(node, first32 + i, 1);
      steps += indcc[first32 + i].weight;
    }
    if constexpr (M == DownMode::search) u[w] = uu;
  }
  return steps;
}

// Sankoff down pass of one node; its weighted steps.
template <DownMode M>
int sankoff_down_node(int node) {
  constexpr bool fusing = M != DownMode::search;
  const int lnode = lef[node], rnode = rig[node];
  const bool asym_tbr = have_asymmetric && tbring && lookdn_cost;
  const bool track = !fusing && asym_tbr && (dopiwe || track_asym_indcosts) && lookdn_indcost;
  // Must come before the loop, which adds the node's own cost of each asymmetric record on top of
  // the children's sums.
  if (asym_tbr) lookdn_cost[node] = lookdn_cost[lnode] + lookdn_cost[rnode];
  const uint32_t *lrow = pem[lnode].row[ROW_DOWN], *rrow = pem[rnode].row[ROW_DOWN];
  uint32_t* nrow = pem[node].row[ROW_DOWN];
  const uint32_t* term0 = pem[0].row[ROW_DOWN];
  const SankoffNodeCosts &lc = wkcostmat[lnode], &rc = wkcostmat[rnode], &nc_ = wkcostmat[node];
  const int first = first_sankoff32_record();
  int steps = 0;
  for (int k = 0; k < ncsan32; ++k) {
    PackedCharRecord& r = indcc[first + k];
    const int n = r.states;
    if (n <= 0) continue;
    const int v = ncsan16 + k, word = san32shift + k;
    const uint32_t* sl = reinterpret_cast<const uint32_t*>(lc.vec[COST_DOWN][v]);
    const uint32_t* sr = reinterpret_cast<const uint32_t*>(rc.vec[COST_DOWN][v]);
    uint32_t* lb = reinterpret_cast<uint32_t*>(lc.vec[COST_BRANCH][v]);
    uint32_t* rb = reinterpret_cast<uint32_t*>(rc.vec[COST_BRANCH][v]);
    uint32_t* nd = reinterpret_cast<uint32_t*>(nc_.vec[COST_DOWN][v]);
    // States at cost zero in both children. If there are any, the node's minimum is already zero,
    // so c starts at 0 and nothing is subtracted later; otherwise c starts high and finds the
    // minimum over all states.
    const uint32_t w = lrow[word] & rrow[word];
    uint32_t set = w;
    uint32_t c = w ? 0 : IMPOSSIBLE;
    for (int s = n - 1; s >= 0; --s) {
      // The shortcut skips the search over t and writes zeros, which holds as long as staying in
      // the same state costs nothing.
      if (w >> s & 1) {
        nd[s] = 0;
        if constexpr (!fusing) lb[s] = rb[s] = 0;
        continue;
      }
      // Row s of the matrix holds the costs of changing from s at the node to each t in a child.
      // With row = {0, 2} and sl = {3, 0}, h = min(0 + 3, 2 + 0) = 2.
      const uint32_t* row = reinterpret_cast<const uint32_t*>(r.costs[s]);
      uint32_t h = IMPOSSIBLE, g = IMPOSSIBLE;
      for (int t = 0; t < n; ++t) {
        h = std::min(h, row[t] + sl[t]);
        g = std::min(g, row[t] + sr[t]);
      }
      nd[s] = h + g;
      // h and g are kept in the children, indexed by the state at this end of their branches.
      // sankoff_up_node reads them from there as its starting costs, so it depends on a search
      // down pass having run.
      if constexpr (!fusing) {
        lb[s] = h;
        rb[s] = g;
      }
      c = std::min(c, h + g);
    }
    // Costs are stored relative to the cheapest state, so the minimum is moved into c and counted
    // as steps. For nd = {3, 2, 4}, c = 2, nd becomes {1, 0, 2} and the set is 010.
    if (c)
      for (int s = 0; s < n; ++s)
        if ((nd[s] -= c) == 0) set |= 1u << s;
    // At the root, an ancestral record may only take the states in terminal 0's set; the others
    // are barred. If an optimal state is among those allowed, the cost c stays as it is.
    if (node == ntax && r.ancestral) {
      const uint32_t allowed = term0[word];
      const uint32_t kept = set & allowed;
      for (int s = 0; s < n; ++s)
        if (!(allowed >> s & 1)) nd[s] = IMPOSSIBLE;
      if (kept) {
        set = kept;
      } else {
        // No optimal state is allowed, so the cheapest allowed one is charged and the costs are
        // made relative to it. With nd = {0, 2, 3} and allowed = 110, g = 2 is added to c, nd
        // becomes {IMPOSSIBLE, 0, 1} and the set is 010.
        uint32_t g = IMPOSSIBLE;
        for (int s = 0; s < n; ++s)
          if (allowed >> s & 1) g = std::min(g, nd[s]);
        c += g;
        set = 0;
        for (int s = 0; s < n; ++s)
          if (allowed >> s & 1 && (nd[s] -= g) == 0) set |= 1u << s;
      }
    }
    nrow[word] = set;
    steps += static_cast<int>(c) * r.weight;
    if (!fusing && asym_tbr && r.asymmetric) {
      lookdn_cost[node] += static_cast<int>(c) * r.weight;
      if (track) lookdn_indcost[node][v] = lookdn_indcost[lnode][v] + lookdn_indcost[rnode][v] + static_cast<int>(c);
    }
    count_steps<M>(node, first + k, static_cast<int>(c));
  }
  return steps;
}

// Overlapping ranges give their intersection at no cost; disjoint ones give the gap between them,
// whose width is the step count. So [2,5] and [8,9] give [5,8] and 3 steps, and [2,6] and [4,9]
// give [4,6]. The length goes to continuous_length and not to a return value, and the steps are
// added to contcodes in every mode, unlike those of count_steps.
template <DownMode M>
void continuous_down_node(int node) {
  const uint32_t *l = contmat[lef[node]].row[0], *r = contmat[rig[node]].row[0];
  uint32_t* d = contmat[node].row[0];
  for (int c = 0; c < num_cont; ++c) {
    const uint32_t lw = l[c], rw = r[c];
    uint32_t gap = 0;
    if (range_lo(lw) > range_hi(rw)) {
      d[c] = make_range(range_hi(rw), range_lo(lw));
      gap = range_lo(lw) - range_hi(rw);
    } else if (range_lo(rw) > range_hi(lw)) {
      d[c] = make_range(range_hi(lw), range_lo(rw));
      gap = range_lo(rw) - range_hi(lw);
    } else {
      d[c] = make_range(std::max(range_lo(lw), range_lo(rw)), std::min(range_hi(lw), range_hi(rw)));
    }
    contcodes[c].steps += static_cast<int>(gap);
    const double extension = static_cast<double>(gap) * static_cast<uint32_t>(contcodes[c].weight);
    continuous_length += extension;
    if constexpr (M != DownMode::search) contfuse_steps[node] += extension / 1000;
    if constexpr (M == DownMode::fusing_piwe) contfuse_indsteps[node][c] += static_cast<int>(gap);
  }
}

// Fitch up pass of one field: terminal branch set, or internal final and branch sets.
inline uint32_t fitch_up_terminal(uint32_t p, uint32_t t) { return (p & ~t) ? (t | p) : p; }
// If the node's down set holds all the parent's states, the final set is just p. Otherwise it is d
// plus those parent states that occur in u: p = 001, d = 010, u = 011 give f = 011, but p = 100
// gives f = 010 and b = 110.
inline uint32_t fitch_up_internal(uint32_t p, uint32_t d, uint32_t u, uint32_t& b) {
  const uint32_t f = (p & ~d) ? (d | (p & u)) : p;
  b = f | p;
  return f;
}

// p is the parent's final row, so the parent must be done first. Terminals get a branch set only;
// their final row is not written.
void fitch_up_node(int node, const uint32_t* p) {
  uint32_t* d = pem[node].row[ROW_DOWN];
  uint32_t* b = pem[node].row[ROW_BRANCH];
  if (node < ntax) {
    for (int i = 0; i < nc16; ++i) set_field16(b, i, fitch_up_terminal(field16(p, i), field16(d, i)));
    for (int w = type32shift; w < type32shift + nc32; ++w) b[w] = fitch_up_terminal(p[w], d[w]);
    return;
  }
  const uint32_t* u = pem[node].row[ROW_UNION];
  uint32_t* f = pem[node].row[ROW_FINAL];
  for (int i = 0; i < nc16; ++i) {
    uint32_t bb;
    set_field16(f, i, fitch_up_internal(field16(p, i), field16(d, i), field16(u, i), bb));
    set_field16(b, i, bb);
  }
  for (int w = type32shift; w < type32shift + nc32; ++w) f[w] = fitch_up_internal(p[w], d[w], u[w], b[w]);
}

// For each state p of the parent, a state t costs the parent's own excess pf[p] plus what t costs
// above the best choice under p; the minimum over p is kept. Costs in COST_FINAL and COST_BRANCH
// are thus excesses over the optimum, and the bit sets hold the states whose excess is zero.
void sankoff_up_node(int node, int parent) {
  const bool terminal = node < ntax;
  const SankoffNodeCosts &pc = wkcostmat[parent], &nc_ = wkcostmat[node];
  uint32_t* brow = pem[node].row[ROW_BRANCH];
  uint32_t* frow = pem[node].row[ROW_FINAL];
  const PackedCharRecord* rec = indcc + first_sankoff32_record();
  for (int k = 0; k < ncsan32; ++k) {
    const PackedCharRecord& r = rec[k];
    const int n = r.states;
    if (n <= 0) continue;
    const int v = ncsan16 + k, word = san32shift + k;
    const uint32_t* pf = reinterpret_cast<const uint32_t*>(pc.vec[COST_FINAL][v]);
    uint32_t* branch = reinterpret_cast<uint32_t*>(nc_.vec[COST_BRANCH][v]);
    uint32_t e[32], x[32], xf[32];
    // The down pass left its costs in the same array that receives the results, so they are copied
    // out before it is reset. The local arrays limit a record to 32 states.
    std::memcpy(e, branch, sizeof(uint32_t) * static_cast<size_t>(n));
    for (int t = 0; t < n; ++t) branch[t] = IMPOSSIBLE;
    uint32_t bset = 0;
    if (terminal) {
      for (int p = n - 1; p >= 0; --p) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(r.costs[p]);
        uint32_t m = 0xFFFFFFFFu;
        for (int t = 0; t < n; ++t) m = std::min(m, x[t] = row[t] + e[t]);
        for (int t = n - 1; t >= 0; --t) {
          // x[t] is never below m, so the result cannot be less than pf[p]; a state already at or
          // under that cost is skipped when it is strictly cheaper.
          if (pf[p] > branch[t]) continue;
          // The difference pf[p] - m may wrap in unsigned arithmetic, but adding x[t] brings it
          // back: pf[p] = 0, m = 3 and x[t] = 5 give 2.
          const uint32_t y = pf[p] - m + x[t];
          if (y < branch[t]) {
            branch[t] = y;
            if (!y) bset |= 1u << t;
          }
        }
      }
      brow[word] = bset;
      continue;
    }
    const uint32_t* s = reinterpret_cast<const uint32_t*>(nc_.vec[COST_DOWN][v]);
    uint32_t* fin = reinterpret_cast<uint32_t*>(nc_.vec[COST_FINAL][v]);
    for (int t = 0; t < n; ++t) fin[t] = IMPOSSIBLE;
    uint32_t fset = 0;
    for (int p = n - 1; p >= 0; --p) {
      const uint32_t* row = reinterpret_cast<const uint32_t*>(r.costs[p]);
      // Two problems are solved together: m and x use the costs from the branch and place t along
      // it, while mf and xf use the node's own down costs and place t at the node.
      uint32_t m = 0xFFFFFFFFu, mf = 0xFFFFFFFFu;
      for (int t = 0; t < n; ++t) {
        m = std::min(m, x[t] = row[t] + e[t]);
        mf = std::min(mf, xf[t] = row[t] + s[t]);
      }
      for (int t = n - 1; t >= 0; --t) {
        // Skipped only when neither the final nor the branch cost of t can be improved from p.
        if (pf[p] > fin[t] && pf[p] > branch[t]) continue;
        const uint32_t xv = pf[p] - mf + xf[t];
        if (xv < fin[t]) {
          fin[t] = xv;
          if (!xv) fset |= 1u << t;
        }
        const uint32_t y = pf[p] - m + x[t];
        if (y < branch[t]) {
          branch[t] = y;
          if (!y) bset |= 1u << t;
        }
      }
    }
    frow[word] = fset;
    brow[word] = bset;
  }
}

// Row 0 holds the down range, row 1 the final range and row 2 the branch range. The parent's final
// range must be set before this call.
void continuous_up_node(int node, int parent) {
  const uint32_t* pf = contmat[parent].row[1];
  const uint32_t* d = contmat[node].row[0];
  uint32_t* f = contmat[node].row[1];
  uint32_t* b = contmat[node].row[2];
  // A missing or overlapping terminal takes the parent's range unchanged. Otherwise the branch
  // range runs from the terminal's nearer end to the parent's far end: t = [1,2] and p = [5,7]
  // give [2,7].
  if (node < ntax) {
    for (int c = 0; c < num_cont; ++c) {
      const uint32_t t = d[c], p = pf[c];
      if (t == MISSING_RANGE || (range_lo(t) <= range_hi(p) && range_lo(p) <= range_hi(t)))
        b[c] = p;
      else if (range_hi(t) < range_lo(p))
        b[c] = make_range(range_hi(t), range_hi(p));
      else
        b[c] = make_range(range_lo(p), range_lo(t));
    }
    return;
  }
  const uint32_t *l = contmat[lef[node]].row[0], *r = contmat[rig[node]].row[0];
  for (int c = 0; c < num_cont; ++c) {
    const uint32_t p = pf[c], dw = d[c];
    // The span of both children's ranges, which bounds how far the final range may stretch towards
    // the parent. With children [1,3] and [2,4], d is [2,3] and the span [1,4]; a parent at [6,8]
    // gives a final range [3,4] and a branch range [3,8].
    const uint32_t lo = std::min(range_lo(l[c]), range_lo(r[c])), hi = std::max(range_hi(l[c]), range_hi(r[c]));
    uint32_t fw;
    if (range_lo(dw) <= range_lo(p) && range_hi(p) <= range_hi(dw))
      fw = p;
    else if (hi < range_lo(p))
      fw = make_range(range_hi(dw), hi);
    else if (lo > range_hi(p))
      fw = make_range(lo, range_lo(dw));
    else
      fw = make_range(std::min(range_hi(dw), std::max(range_lo(p), lo)),
                      std::max(range_lo(dw), std::min(hi, range_hi(p))));
    f[c] = fw;
    b[c] = make_range(std::min(range_lo(fw), range_lo(p)), std::max(range_hi(fw), range_hi(p)));
  }
}

// The node's branch data of the unpacked characters folded into its node cluster.
void fold_unpacked_into_cluster(int node) {
  NodeCluster& cl = clusmat[isinclu[node]];
  const uint32_t* b = pem[node].row[ROW_BRANCH];
  // Folding only widens: unions gain bits, intersections lose them, minima fall and ranges grow.
  // Anything left in the cluster from earlier use would therefore stay. Each result goes to the
  // working copy and its saved copy alike.
  for (int w = nc8; w < char_cells; ++w) cl.unionsave[w] = cl.unionrow[w] |= b[w];
  if (ands_in_use)
    for (int w = nc8; w < char_cells; ++w) cl.intersave[w] = cl.interrow[w] &= b[w];
  const PackedCharRecord* rec = indcc + first_sankoff32_record();
  for (int k = 0; k < ncsan32; ++k) {
    const int v = ncsan16 + k;
    const int32_t* branch = wkcostmat[node].vec[COST_BRANCH][v];
    int32_t *mins = cl.sankmin[v], *saved = cl.sankminsave[v];
    for (int s = 0; s < rec[k].states; ++s)
      if (mins[s] > branch[s]) mins[s] = saved[s] = branch[s];
  }
  if (num_cont <= 0) return;
  const uint32_t* cb = contmat[node].row[2];
  for (int c = 0; c < num_cont; ++c) {
    const uint32_t span = cl.contrange[c];
    const uint32_t lo = std::min(range_lo(span), range_lo(cb[c])), hi = std::max(range_hi(span), range_hi(cb[c]));
    cl.contrange[c] = cl.contsave[c] = make_range(lo, hi);
  }
}

}  // namespace

namespace {

// Continuous characters add nothing to the returned steps, as their length is kept apart. The
// children's sums are stored before the passes run because those add the node's own steps onto
// them.
template <DownMode M>
int unpacked_down_node(int node) {
  if constexpr (M != DownMode::search) {
    // The values below the node start as the sums of its children's.
    const int l = lef[node], r = rig[node];
    if (num_cont) contfuse_steps[node] = contfuse_steps[l] + contfuse_steps[r];
    if constexpr (M == DownMode::fusing_piwe) {
      int *n = fuse_indsteps[node], *a = fuse_indsteps[l], *b = fuse_indsteps[r];
      for (int k = num_packed_chars; k < totnc; ++k) n[k] = a[k] + b[k];
      if (num_cont) {
        n = contfuse_indsteps[node], a = contfuse_indsteps[l], b = contfuse_indsteps[r];
        for (int c = 0; c < num_cont; ++c) n[c] = a[c] + b[c];
      }
    }
  }
  int steps = 0;
  if (nc16 || nc32) steps += fitch_down_node<M>(node);
  if (ncsan32) steps += sankoff_down_node<M>(node);
  if (num_cont) continuous_down_node<M>(node);
  if (engine_kind(CharKind::links).units()) steps += engine_kind(CharKind::links).downpass(node, tbring);
  // Added to what the slot already holds, so the caller must have given it a starting value.
  if constexpr (M == DownMode::fusing) fuse_steps[node] += steps;
  return steps;
}

}  // namespace

int xdodn(int node) { return unpacked_down_node<DownMode::search>(node); }
int xdodn_for_fusing(int node) { return unpacked_down_node<DownMode::fusing>(node); }
int xdodn_piwe_for_fusing(int node) { return unpacked_down_node<DownMode::fusing_piwe>(node); }

// Called from the root's descendants towards the tips, since each pass reads the parent's final
// values. The fold comes after the three passes because it reads the branch data they write.
void xdoup(int node) {
  const int parent = search_anc[node];
  if (nc16 || nc32) fitch_up_node(node, pem[parent].row[ROW_FINAL]);
  if (ncsan32) sankoff_up_node(node, parent);
  if (num_cont) continuous_up_node(node, parent);
  if (tbring) fold_unpacked_into_cluster(node);
  if (engine_kind(CharKind::links).units()) engine_kind(CharKind::links).uppass(node, tbring);
}

// The root has no parent to draw on, so its down costs and ranges serve as its final ones. This
// must come before xdoup is called on the root's children.
void copy_sankoff_costs_for_search() {
  const PackedCharRecord* rec = indcc + first_sankoff32_record();
  for (int k = 0; k < ncsan32; ++k) {
    const SankoffNodeCosts& rc = wkcostmat[ntax];
    const int v = ncsan16 + k;
    std::memcpy(rc.vec[COST_FINAL][v], rc.vec[COST_DOWN][v], sizeof(int32_t) * rec[k].states);
  }
  if (num_cont) std::memcpy(contmat[ntax].row[1], contmat[ntax].row[0], sizeof(uint32_t) * num_cont);
  if (engine_kind(CharKind::links).units()) engine_kind(CharKind::links).copy_root();
}

namespace {

// The complexes' step counts given back when it goes: their counters, like
// the other characters' that the callers keep, count nothing new.
struct KeepComplexSteps {
  const EngineKind& links = engine_kind(CharKind::links);
  // Fixed at construction, so that keeping and giving back are always paired. It reads links,
  // which must stay declared before it. Copying is barred because a copy would give the steps back
  // a second time.
  const bool held = links.units() != 0;
  KeepComplexSteps() {
    if (held) links.keep_steps();
  }
  ~KeepComplexSteps() {
    if (held) links.give_back_steps();
  }
  KeepComplexSteps(const KeepComplexSteps&) = delete;
  KeepComplexSteps& operator=(const KeepComplexSteps&) = delete;
};

}  // namespace

// Nodes are redone from the bottom up, stop included, but nothing is done when node equals stop.
// stop must lie on the way from node to the root, or the loop does not end on it.
void redo_down_pass_on_path(int node, int stop) {
  if (node == stop) return;
  // The loop climbs before it works, so an internal node starts from its left child and is itself
  // the first redone. A terminal, which has no down pass, starts at itself and its ancestor comes
  // first.
  int at = node >= ntax && node != ntax ? lef[node] : node;
  const bool complexes = engine_kind(CharKind::links).units() != 0;
  const KeepComplexSteps steps;
  while (at != stop) {
    at = search_anc[at];
    // Must precede the clearing and the passes, which overwrite the node's rows.
    keep_rows_before_down_pass(at);
    // (Landmark data alone have no packed cells and no rows.)
    if (char_cells > 0) std::memset(pem[at].row[ROW_FINAL], 0, sizeof(uint32_t) * static_cast<size_t>(char_cells));
    if (complexes) engine_kind(CharKind::links).clear_final(at);
    for (int c = 0; c < num_cont; ++c) contmat[at].row[1][c] = 1;
    if (nc8 > 0) dodn_no_weights(at);
    if (have_unpacked) xdodn(at);
    if (use_matconstraints && cncpos > 0) {
      const uint32_t *a = cpempos[lef[at]].row[ROW_DOWN], *b = cpempos[rig[at]].row[ROW_DOWN];
      uint32_t *d = cpempos[at].row[ROW_DOWN], *u = cpempos[at].row[ROW_UNION];
      for (int i = 0; i < cncpos; ++i) {
        const uint32_t x = a[i] & b[i];
        const uint32_t e = field_rules::empty_flags<2>(x);
        // Each word packs 16 two-bit fields, and halving the flag's bit position gives the field:
        // a flag at bit 6 of word 1 counts for position 16 + 3 = 19.
        for (uint32_t f = e; f; f &= f - 1) ++cpossteps[16 * i + std::countr_zero(f) / 2];
        // Two non-empty two-bit sets that share nothing must be 01 and 10, so filling the empty
        // field with ones gives their union.
        d[i] = x | field_rules::field_mask<2>(e);
        u[i] = a[i] | b[i];
      }
    }
  }
}
