// Per-character up passes: after the down pass of a character on a tree,
// the set of every internal node becomes its final set, the states (for
// continuous characters the interval) it takes in some most-parsimonious
// reconstruction. Written once over the cell type of the matrix.
#include <algorithm>
#include <cstdint>

#include "core/core.h"
#include "data/data.h"
#include "optim/char_passes.h"
#include "optim/optim.h"
#include "trees/trees.h"

namespace {

using charpass::Column;
using charpass::first_states;
using charpass::high_end;
using charpass::interval;
using charpass::interval_distance;
using charpass::low_end;
using charpass::lowest;

constexpr uint8_t LANDMARK_TYPE = 16;

// The final set of v from the parent's final set F, for a node whose
// down-pass set does not hold F: for every state s of F, the states t of v of
// least cost(s, t) + below[t] join the set, where below[t] is what the
// subtree of v adds when v takes t.
template <class Cost>
uint32_t union_of_best(uint32_t F, int n, const int* below, Cost cost) {
  uint32_t set = 0;
  for (int s = n - 1; s >= 0; --s) {
    if (!(F >> s & 1)) continue;
    long long best = -1;
    uint32_t chosen = 0;
    for (int t = n - 1; t >= 0; --t) {
      const long long total = cost(s, t) + below[t];
      if (best < 0 || total < best) {
        best = total;
        chosen = 0;
      }
      if (total == best) chosen |= 1u << t;
    }
    set |= chosen;
  }
  return set;
}

// Non-additive: t costs [t != s] + the children of v whose set lacks t.
template <class Cell>
uint32_t nonadditive_final(const Column<Cell>& col, int v, uint32_t F, int n) {
  int below[32];
  for (int t = 0; t < n; ++t) {
    below[t] = 0;
    for (int ch = lef[v]; ch >= 0; ch = sis[ch]) below[t] += !(col[ch] >> t & 1);
  }
  return union_of_best(F, n, below, [](int s, int t) { return s != t; });
}

// Additive: t costs |s - t| + the distances from t to the children's sets.
template <class Cell>
uint32_t additive_final(const Column<Cell>& col, int v, uint32_t F, int n) {
  int below[32];
  for (int t = 0; t < n; ++t) {
    below[t] = 0;
    for (int ch = lef[v]; ch >= 0; ch = sis[ch]) below[t] += charpass::state_distance(t, col[ch]);
  }
  return union_of_best(F, n, below, [](int s, int t) { return s > t ? s - t : t - s; });
}

// Step-matrix: t costs cost[s][t] + v's down-pass cost of t. The cost rows
// are only read, so they keep the down-pass costs.
uint32_t sankoff_final(const CharCode& cc, int c, int v, uint32_t F, int n) {
  if (!cost_matrix || !cost_matrix[c] || !cc.costs) return F;
  int32_t** tcost = cc.costs;
  return union_of_best(F, n, cost_matrix[c][v], [tcost](int s, int t) { return tcost[s][t]; });
}

// Continuous, two children: the final interval from the parent's final F,
// v's down-pass P and the span [m, M] of the children's intervals.
uint32_t continuous_final_binary(uint32_t F, uint32_t P, long long m, long long M) {
  const long long Flo = low_end(F), Fhi = high_end(F), Plo = low_end(P), Phi = high_end(P);
  if (M < Flo) return interval(Phi, M);
  if (Fhi < m) return interval(m, Plo);
  return interval(std::min(Phi, std::max(Flo, m)), std::max(Plo, std::min(Fhi, M)));
}

// The branch-length bounds are wanted when the report gives both rows.
bool wanted(const BranchBounds& bounds) { return bounds.increase && bounds.decrease; }

void set_bounds(const BranchBounds& bounds, int v, long long increase, long long decrease) {
  bounds.increase[v] = static_cast<int>(increase);
  bounds.decrease[v] = static_cast<int>(decrease);
}

// Continuous, any other number of children: every candidate value y of the
// parent within F (the ends of F and of the children's intervals) picks the
// candidates x of v of least |x - y| + summed distances to the children; the
// final interval spans them, starting from P's end nearest F (or F within P
// when they overlap). With bounds wanted, they span the differences x - y of
// the pairs chosen.
uint32_t continuous_final_polytomy(const Column<uint32_t>& col, int v, uint32_t F, uint32_t P,
                                   const BranchBounds& bounds) {
  const long long Flo = low_end(F), Fhi = high_end(F), Plo = low_end(P), Phi = high_end(P);
  ArenaMark scratch;
  int children = 0;
  for (int ch = lef[v]; ch >= 0; ch = sis[ch]) ++children;
  long long* values = scratch.take<long long>(2LL * children + 2);
  int count = 0;
  auto add = [&](long long x) {
    if (std::find(values, values + count, x) == values + count) values[count++] = x;
  };
  add(Flo);
  add(Fhi);
  for (int ch = lef[v]; ch >= 0; ch = sis[ch]) {
    add(low_end(col[ch]));
    add(high_end(col[ch]));
  }
  const bool above = Flo > Phi, below = Fhi < Plo;
  long long lo, hi;
  if (above) {
    lo = hi = Phi;
  } else if (below) {
    lo = hi = Plo;
  } else {
    lo = std::max(Flo, Plo);
    hi = std::min(Fhi, Phi);
  }
  long long least_diff = 0, most_diff = 0;
  bool any_pair = false;
  auto cost_of = [&](long long x, long long y, long long limit) {
    long long sum = x > y ? x - y : y - x;
    for (int ch = lef[v]; ch >= 0 && sum <= limit; ch = sis[ch]) sum += interval_distance(x, col[ch]);
    return sum;
  };
  for (int i = 0; i < count; ++i) {
    const long long y = values[i];
    if (y < Flo || y > Fhi) continue;
    auto allowed = [&](long long x) { return !(above && x > y) && !(below && x < y); };
    long long best = -1;
    for (int j = 0; j < count; ++j) {
      const long long x = values[j];
      if (!allowed(x)) continue;
      const long long sum = cost_of(x, y, best < 0 ? INT64_MAX : best);
      if (best < 0 || sum < best) best = sum;
    }
    for (int j = 0; j < count; ++j) {
      const long long x = values[j];
      if (!allowed(x) || cost_of(x, y, best) != best) continue;
      lo = std::min(lo, x);
      hi = std::max(hi, x);
      least_diff = any_pair ? std::min(least_diff, x - y) : x - y;
      most_diff = any_pair ? std::max(most_diff, x - y) : x - y;
      any_pair = true;
    }
  }
  if (wanted(bounds)) set_bounds(bounds, v, most_diff, least_diff);
  return interval(lo, hi);
}

bool interval_within(uint32_t inner, uint32_t outer) {
  return low_end(inner) >= low_end(outer) && high_end(inner) <= high_end(outer);
}

// Bounds of the branch below a binary node, from the parent's final interval
// F, the node's down-pass interval P and the span [m, M] of its children.
void calculate_incr_decr(const BranchBounds& bounds, int parent, int node, int first, int second, int c) {
  const uint32_t F = matrix4[parent][c], P = matrix4[node][c];
  const uint32_t A = matrix4[first][c], B = matrix4[second][c];
  const long long Flo = low_end(F), Fhi = high_end(F), Plo = low_end(P), Phi = high_end(P);
  const long long m = std::min(low_end(A), low_end(B)), M = std::max(high_end(A), high_end(B));
  if (interval_within(F, P))
    set_bounds(bounds, node, 0, 0);
  else if (M < Flo)
    set_bounds(bounds, node, M - Flo, Phi - Fhi);
  else if (Fhi < m)
    set_bounds(bounds, node, Plo - Flo, m - Fhi);
  else if (Phi < Fhi)
    set_bounds(bounds, node, Flo < Plo ? Plo - Flo : 0, Phi - Fhi);
  else
    set_bounds(bounds, node, Plo - Flo, 0);
}

void continuous_up(const Column<uint32_t>& col, const int* tree, int c, int count) {
  const BranchBounds bounds = optim_hooks.branch_bounds();
  for (int i = 1; i < count; ++i) {
    const int v = nodlist[i];
    const int p = tree[v];
    const uint32_t F = col[p], P = col[v];
    const int a = lef[v];
    const bool binary = nodfork[v] == 2;
    if (binary && wanted(bounds)) calculate_incr_decr(bounds, p, v, a, sis[a], c);
    if (interval_within(F, P)) {
      if (!binary && wanted(bounds)) set_bounds(bounds, v, 0, 0);
      col.set(v, F);
      continue;
    }
    if (binary) {
      const uint32_t A = col[a], B = col[sis[a]];
      col.set(v, continuous_final_binary(F, P, std::min(low_end(A), low_end(B)), std::max(high_end(A), high_end(B))));
    } else {
      col.set(v, continuous_final_polytomy(col, v, F, P, bounds));
    }
  }
}

}  // namespace

template <class Cell>
void charuppass_cells(const int* tree, int c) {
  CharCode& cc = charcodes[c];
  if (optim_kind(CharKind::links).uppass(tree, c)) return;
  if (dopiwe && doautowt) return;
  if (!cc.active || cc.packed_alt || cc.datatype == LANDMARK_TYPE) return;
  const Column<Cell> col{charpass::rows<Cell>(), c};
  const int count = charpass::listed_nodes();
  if constexpr (sizeof(Cell) == 4) {
    if (cc.continuous && !cc.sankoff) {
      continuous_up(col, tree, c, count);
      return;
    }
  }
  const int n = std::min(cc.sankoff ? cc.numstates : std::max(cc.numstates, cc.allstates), maxstate);
  for (int i = 1; i < count; ++i) {
    const int v = nodlist[i];
    const uint32_t F = col[tree[v]], P = col[v];
    if (!(F & ~P)) {
      col.set(v, F);
      continue;
    }
    uint32_t set;
    if (cc.sankoff)
      set = sankoff_final(cc, c, v, F, n);
    else if (cc.additive)
      set = additive_final(col, v, F, n);
    else
      set = nonadditive_final(col, v, F, n);
    col.set(v, set ? set : F);
  }
}

template void charuppass_cells<uint8_t>(const int*, int);
template void charuppass_cells<uint16_t>(const int*, int);
template void charuppass_cells<uint32_t>(const int*, int);
