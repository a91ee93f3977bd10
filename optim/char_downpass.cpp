// Per-character down passes over given trees and the implied-weighting fits
// of characters. The pass is written once over the cell type of the matrix;
// set_chardownup picks the instance for the cell width in force.
#include <algorithm>
#include <cstdint>

#include "core/core.h"
#include "data/data.h"
#include "optim/char_passes.h"
#include "optim/cost_tables.h"
#include "optim/fit_tables.h"
#include "optim/optim.h"
#include "optim/packing.h"
#include "trees/trees.h"

double (*chardownpass)(const int* tree, int c) = nullptr;
void (*charuppass)(const int* tree, int c) = nullptr;
int (*chardownsets)(const int* tree, int c) = nullptr;
int charpass_listed = -1;

namespace {

using charpass::Column;
using charpass::first_states;
using charpass::highest;
using charpass::lowest;

constexpr uint8_t LANDMARK_TYPE = 16;
// Cost sums of Sankoff nodes are kept below this, so that impossible states
// piling up over large trees cannot overflow.
constexpr long long COST_CEILING = 1LL << 30;

// Extended implied weighting takes extra steps into the weighting sets (not
// inside sector recursion or sector tasks, whose sets keep their own bases).
bool sets_collect_steps() { return dopiwe && xdopiwe_stat && !scoring_a_sector(); }
int packed_set_of(int c) { return xdopiwe_isinset_true ? xdopiwe_isinset_true[c] : -1; }

// The implied-weighting fit of an additive character or character-state tree
// as the sum of the fits of its binary variables on the tree (node lists as
// left by the down pass); stores the fit, leaves the steps of the
// character's own pass, and returns weight x fit.
double binary_recoded_fit(int c, const int* tree);

// The states all children of v share (MISSING for no children).
template <class Cell>
uint32_t shared_states(const Column<Cell>& col, int v) {
  uint32_t set = MISSING;
  for (int ch = lef[v]; ch >= 0 && set; ch = sis[ch]) set &= col[ch];
  return set;
}

// Fitch set of a node of two or three children: their common states, else
// (a step) the states of either of two children or, of three, the states
// most of them share. With widen, three children sharing no state pairwise
// take all their states at another step. Inlined into the node loops: a
// call per node would cost more than the work it does.
template <class Cell>
[[gnu::always_inline]] inline uint32_t fitch_small(const Column<Cell>& col, int v, int& steps, bool widen) {
  const int a = lef[v];
  if (nodfork[v] == 2) {
    const uint32_t A = col[a], B = col[sis[a]];
    const uint32_t set = A & B;
    if (set) return set;
    ++steps;
    return A | B;
  }
  const int b = sis[a];
  const uint32_t A = col[a], B = col[b], C = col[sis[b]];
  uint32_t set = A & B & C;
  if (set) return set;
  set = (A & (B | C)) | (B & C);
  ++steps;
  if (!set && widen) {
    set = A | B | C;
    ++steps;
  }
  return set;
}

// The states s below n of least cost(s, best) (cost may give up above best,
// which starts at start); the least cost is added to steps.
template <class Cost>
uint32_t cheapest_states(int n, int start, int& steps, Cost cost) {
  uint32_t set = 0;
  int best = start;
  for (int s = n - 1; s >= 0; --s) {
    const int c = cost(s, best);
    if (c < best) {
      best = c;
      set = 0;
    }
    if (c == best) set |= 1u << s;
  }
  steps += best;
  return set;
}

// Fitch sets: two, three or any number of children.
template <class Cell>
int nonadditive_down(const Column<Cell>& col, int count, int n) {
  int steps = 0;
  for (int i = count; i-- > 0;) {
    const int v = nodlist[i];
    uint32_t set;
    if (nodfork[v] == 2 || nodfork[v] == 3) {
      set = fitch_small(col, v, steps, true);
    } else {
      set = shared_states(col, v);
      if (!set) {
        set = cheapest_states(n, INT32_MAX, steps, [&](int s, int) {
          int lacking = 0;
          for (int ch = lef[v]; ch >= 0; ch = sis[ch]) lacking += !(col[ch] >> s & 1);
          return lacking;
        });
      }
    }
    col.set(v, set);
  }
  return steps;
}

// Characters with exactly two observed states, a below b: Fitch sets, with a
// majority rule at polytomies; additive ones count b - a per change.
template <class Cell>
int binary_down(const Column<Cell>& col, int count, uint32_t observed, bool additive) {
  const uint32_t low_bit = 1u << lowest(observed), high_bit = 1u << highest(observed);
  int steps = 0;
  for (int i = count; i-- > 0;) {
    const int v = nodlist[i];
    uint32_t set;
    if (nodfork[v] == 2 || nodfork[v] == 3) {
      set = fitch_small(col, v, steps, false);
    } else {
      int lack_a = 0, lack_b = 0;
      for (int ch = lef[v]; ch >= 0; ch = sis[ch]) {
        lack_a += !(col[ch] & low_bit);
        lack_b += !(col[ch] & high_bit);
      }
      if (lack_b < lack_a) {
        set = high_bit;
        steps += lack_b;
      } else {
        set = lack_a == lack_b ? low_bit | high_bit : low_bit;
        steps += lack_a;
      }
    }
    col.set(v, set);
  }
  if (additive) steps *= highest(observed) - lowest(observed);
  return steps;
}

// Sum over the children of v of the distance from state s to the child's
// set, abandoned (returning more than best) once it exceeds best.
template <class Cell>
int additive_cost(const Column<Cell>& col, int v, int s, int best) {
  int sum = 0;
  for (int ch = lef[v]; ch >= 0 && sum <= best; ch = sis[ch]) {
    const int d = charpass::state_distance(s, col[ch]);
    sum = d > best - sum ? best + 1 : sum + d;
  }
  return sum;
}

// Additive (ordered) characters: state sets are intervals; the gap between
// two disjoint children is the node's set.
template <class Cell>
int additive_down(const Column<Cell>& col, int count, int n) {
  int steps = 0;
  for (int i = count; i-- > 0;) {
    const int v = nodlist[i];
    const int a = lef[v];
    uint32_t set;
    if (nodfork[v] == 2) {
      const uint32_t A = col[a], B = col[sis[a]];
      set = A & B;
      if (!set) {
        const uint32_t L = std::min(A, B), H = std::max(A, B);
        // Slide the higher set down onto the lower one, a step per state,
        // then fill upward from where they met until the higher set is reached.
        uint32_t slid = H;
        int shift = 0;
        while (slid && !(slid & L)) {
          slid >>= 1;
          ++shift;
        }
        if (!slid) {
          set = H;
        } else {
          set = slid & L;
          while (!(set & H)) set |= set << 1;
          steps += shift;
        }
      }
    } else {
      set = shared_states(col, v);
      if (!set)
        set = cheapest_states(n, INT32_MAX - 1, steps, [&](int s, int best) { return additive_cost(col, v, s, best); });
    }
    col.set(v, set);
  }
  return steps;
}

// Makes the n costs of row relative to least; returns the states left at no cost.
uint32_t rebase_costs(int* row, int n, long long least) {
  uint32_t set = 0;
  for (int s = 0; s < n; ++s) {
    row[s] -= static_cast<int>(least);
    if (!row[s]) set |= 1u << s;
  }
  return set;
}

// Step-matrix characters: each internal node keeps its costs per state
// relative to its cheapest state; the steps are the sum of the minima.
template <class Cell>
int sankoff_down(const Column<Cell>& col, int count, CharCode& cc, int c) {
  const int n = std::min(cc.numstates, maxstate);
  int** costrows = cost_matrix ? cost_matrix[c] : nullptr;
  if (n <= 0 || !costrows || !cc.costs) {
    for (int i = 0; i < count; ++i) col.set(nodlist[i], MISSING);
    return 0;
  }
  int32_t** tcost = cc.costs;
  long long steps = 0;
  for (int i = count; i-- > 0;) {
    const int v = nodlist[i];
    const int a = lef[v];
    const uint32_t shared = shared_states(col, v);
    int* row = costrows[v];
    long long least = COST_CEILING;
    for (int s = n - 1; s >= 0; --s) {
      long long sum = 0;
      if (!(shared >> s & 1)) {
        for (int ch = a; ch >= 0; ch = sis[ch]) {
          const int* crow = costrows[ch];
          long long m = COST_CEILING;
          for (int t = 0; t < n && m; ++t) m = std::min(m, static_cast<long long>(tcost[s][t]) + crow[t]);
          sum += m;
        }
      }
      sum = std::min(sum, COST_CEILING);
      row[s] = static_cast<int>(sum);
      least = std::min(least, sum);
    }
    steps += least;
    col.set(v, rebase_costs(row, n, least));
  }
  // Root states fixed by ancstates: only the states of the outgroup's cell
  // are allowed at the root.
  const Cell* out = charpass::outgroup_row<Cell>();
  if (cc.ancestral && out) {
    const int r = nodlist[0];
    const uint32_t allowed = out[c];
    if (col[r] & ~allowed) {
      int* row = costrows[r];
      long long least = IMPOSSIBLE_COST;
      for (int s = 0; s < n; ++s) {
        if (!(allowed >> s & 1)) row[s] = IMPOSSIBLE_COST;
        least = std::min<long long>(least, row[s]);
      }
      steps += least;
      col.set(r, rebase_costs(row, n, least));
    }
  }
  return static_cast<int>(std::min<long long>(steps, INT32_MAX));
}

// Continuous characters (4-byte cells): each node gets the interval of values
// that minimise the summed distances to its children's intervals; returns
// the length in thousandths.
long long continuous_down(const Column<uint32_t>& col, int count) {
  using charpass::high_end;
  using charpass::interval;
  using charpass::interval_distance;
  using charpass::low_end;
  long long length = 0;
  for (int i = count; i-- > 0;) {
    const int v = nodlist[i];
    const int a = lef[v];
    if (nodfork[v] == 2) {
      const uint32_t A = col[a], B = col[sis[a]];
      const long long lo = std::max(low_end(A), low_end(B)), hi = std::min(high_end(A), high_end(B));
      if (lo <= hi) {
        col.set(v, interval(lo, hi));
      } else {
        col.set(v, interval(hi, lo));
        length += lo - hi;
      }
      continue;
    }
    // Polytomies: the best values lie among the ends of the children's
    // intervals; an end met while summing is not tried again.
    ArenaMark scratch;
    int children = 0;
    for (int ch = a; ch >= 0; ch = sis[ch]) ++children;
    int* tried = scratch.take<int>(children);
    std::fill(tried, tried + children, 0);
    long long best = 1000000000, lo = 0, hi = 0;
    int k = 0;
    for (int ch = a; ch >= 0; ch = sis[ch], ++k) {
      for (int end = 1; end <= 2; end <<= 1) {
        if (tried[k] & end) continue;
        const long long x = end == 1 ? low_end(col[ch]) : high_end(col[ch]);
        long long sum = 0;
        int j = 0;
        for (int other = a; other >= 0 && sum <= best; other = sis[other], ++j) {
          const uint32_t cell = col[other];
          if (low_end(cell) == x) tried[j] |= 1;
          if (high_end(cell) == x) tried[j] |= 2;
          sum += interval_distance(x, cell);
        }
        if (sum < best) {
          best = sum;
          lo = hi = x;
        } else if (sum == best) {
          lo = std::min(lo, x);
          hi = std::max(hi, x);
        }
      }
    }
    if (!children) best = 0, lo = 0, hi = 0xFFFF;
    col.set(v, interval(lo, hi));
    length += best;
  }
  return length;
}

template <class Cell>
double chardownpass_cells(const int* tree, int c) {
  CharCode& cc = charcodes[c];
  if (const int linked = optim_kind(CharKind::links).downpass(tree, c); linked >= 0) {
    if (!linked) return 0;
    return dopiwe ? cc.weight * cc.charfit : static_cast<double>(cc.cursteps) * cc.weight;
  }
  cc.charfit = 0;
  cc.cursteps = 0;
  if constexpr (sizeof(Cell) == 4) cc.auxsteps = 0;
  const Column<Cell> col{charpass::rows<Cell>(), c};
  const int count = charpass::listed_nodes();
  if (cc.packed_alt) {
    const uint32_t fill = cc.states ? static_cast<uint32_t>(cc.states) : MISSING;
    for (int i = 0; i < count; ++i) col.set(nodlist[i], fill);
    if (sets_collect_steps() && packed_set_of(c) >= 0)
      xdopiwe_setlist[packed_set_of(c)].current_steps += static_cast<double>(cc.internal) * cc.weight;
    return 0;
  }
  if (!cc.active) return 0;
  if (cc.datatype == LANDMARK_TYPE) {
    optim_kind(CharKind::landmarks).score(tree, c);
    return dopiwe && xdopiwe_stat ? charfit_value(&cc) : cc.charfit;
  }
  if (dopiwe && doautowt) return unichar_uniselfo(tree, c);
  // States are scanned up to the highest one any taxon shows, so that cells
  // of taxa left out of the observed states never find no state at all.
  const int n = std::min(std::max(cc.numstates, cc.allstates), maxstate);
  const uint32_t observed = static_cast<uint32_t>(cc.states) & first_states(maxstate);
  if (cc.sankoff) {
    cc.cursteps = sankoff_down(col, count, cc, c);
    if (!dopiwe) return static_cast<double>(cc.cursteps) * cc.weight;
    return cc.cstree ? binary_recoded_fit(c, tree) : charfit_value(&cc);
  }
  if constexpr (sizeof(Cell) == 4) {
    if (cc.continuous) {
      cc.auxsteps = static_cast<double>(continuous_down(col, count)) / 1000;
      return dopiwe ? charfit_value(&cc) : cc.weight * cc.auxsteps;
    }
  }
  if (__builtin_popcount(observed) == 2) {
    cc.cursteps = binary_down(col, count, observed, cc.additive);
    return dopiwe ? charfit_value(&cc) : static_cast<double>(cc.cursteps) * cc.weight;
  }
  if (cc.additive) {
    cc.cursteps = additive_down(col, count, n);
    return dopiwe ? binary_recoded_fit(c, tree) : static_cast<double>(cc.cursteps) * cc.weight;
  }
  cc.cursteps = nonadditive_down(col, count, n);
  return dopiwe ? charfit_value(&cc) : static_cast<double>(cc.cursteps) * cc.weight;
}

template <class Cell>
int chardownsets_cells(const int*, int c) {
  const CharCode& cc = charcodes[c];
  const Column<Cell> col{charpass::rows<Cell>(), c};
  const int count = charpass::listed_nodes();
  if (cc.packed_alt) {
    const uint32_t fill = cc.states ? static_cast<uint32_t>(cc.states) : MISSING;
    for (int i = 0; i < count; ++i) col.set(nodlist[i], fill);
    return 0;
  }
  if (cc.sankoff || cc.continuous || cc.datatype == LANDMARK_TYPE) return -1;
  const uint32_t observed = static_cast<uint32_t>(cc.states) & first_states(maxstate);
  if (__builtin_popcount(observed) == 2) return binary_down(col, count, observed, cc.additive);
  if (cc.additive) return -1;
  return nonadditive_down(col, count, std::min(std::max(cc.numstates, cc.allstates), maxstate));
}

}  // namespace

void set_chardownup() {
  switch (celldim) {
    case 1:
      chardownpass = chardownpass_cells<uint8_t>;
      chardownsets = chardownsets_cells<uint8_t>;
      charuppass = charuppass_cells<uint8_t>;
      break;
    case 2:
      chardownpass = chardownpass_cells<uint16_t>;
      chardownsets = chardownsets_cells<uint16_t>;
      charuppass = charuppass_cells<uint16_t>;
      break;
    case 4:
      chardownpass = chardownpass_cells<uint32_t>;
      chardownsets = chardownsets_cells<uint32_t>;
      charuppass = charuppass_cells<uint32_t>;
      break;
    default:
      break;
  }
}

double charfit_value(CharCode* rec) {
  CharCode& cc = *rec;
  const int c = static_cast<int>(rec - charcodes);
  if (cc.minsteps == cc.maxsteps) {
    const int set = sets_collect_steps() ? packed_set_of(c) : -1;
    if (set >= 0) xdopiwe_setlist[set].current_steps += static_cast<double>(cc.internal) * cc.weight;
    return 0;
  }
  const int extra = std::max(cc.cursteps + cc.internal - cc.minsteps, 0);
  const bool recoded_kind = !cc.sankoff || cc.cstree;
  double continuous_extra = 0;
  if (cc.continuous)
    continuous_extra = cc.auxsteps + (search_hooks.recursion_level() ? cc.internal / 1000.0 : cc.internal) - cc.contmin;
  double fit;
  if (!(dopiwe && xdopiwe_stat)) {
    if (cc.continuous) {
      fit = continuous_extra / (konk + continuous_extra);
    } else if (recoded_kind) {
      fit = fitf_at(extra);
    } else {
      const double h = static_cast<double>(extra) / std::max(cc.costunit, 1);
      fit = h / (konk + h);
    }
    cc.charfit = fit;
    return cc.weight * fit;
  }
  const bool constant_weight = xdopiwe_fixwt_user && xdopiwe_fixwt_user[c];
  const int set = packed_set_of(c);
  auto own_k = [&](double h) {
    if (multik_is_on && multik_userk && multik_userk[c] >= 0) {
      const double eq = multik_eqfact ? multik_eqfact[c] : 1;
      return eq * h / (h + multik_userk[c]);
    }
    return h / (konk + h);
  };
  if (cc.datatype == LANDMARK_TYPE) {
    const double excess = cc.charfit - optim_kind(CharKind::landmarks).minimum(c);
    if (constant_weight) {
      cc.charfit = excess * xdopiwe_factor;
      return cc.weight * cc.charfit;
    }
    if (set >= 0) xdopiwe_setlist[set].current_steps += cc.weight * excess;
    return cc.weight * cc.charfit;
  }
  if (cc.continuous) {
    if (constant_weight) {
      fit = continuous_extra * xdopiwe_factor;
    } else if (set >= 0) {
      xdopiwe_setlist[set].current_steps += continuous_extra * cc.weight;
      cc.charfit = 0;
      return 0;
    } else {
      fit = own_k(continuous_extra);
    }
  } else if (recoded_kind) {
    if (constant_weight) {
      fit = extra * xdopiwe_factor;
    } else if (set >= 0) {
      xdopiwe_setlist[set].current_steps += static_cast<double>(extra) * cc.weight;
      cc.charfit = 0;
      return 0;
    } else if (multik_is_on && cc.packed) {
      fit = own_k(extra);
    } else if (multik_is_on && multik_fitf && multik_fitf[c]) {
      fit = multik_fitf[c][std::min(extra, cc.maxsteps + cc.internal)];
    } else {
      fit = fitf_at(extra);
    }
  } else {
    if (constant_weight) {
      fit = extra * xdopiwe_factor;
    } else if (set >= 0) {
      xdopiwe_setlist[set].current_steps += static_cast<double>(cc.cursteps + cc.internal - cc.minsteps) * cc.weight;
      cc.charfit = 0;
      return 0;
    } else {
      fit = own_k(static_cast<double>(extra) / std::max(cc.costunit, 1));
    }
  }
  cc.charfit = fit;
  return cc.weight * fit;
}

namespace {

// A character recoded into binary variables: additive characters (variable j
// is 1 when the state exceeds j) and character-state trees (one variable per
// edge of the tree of states).
struct RecodedChar {
  int c = 0;
  bool cstree = false;
  int lo = 0, hi = 0;      // the lowest and highest observed states (character-state trees)
  uint32_t code[32] = {};  // per state, the variables it sets (character-state trees)
};

// The can-be-1 and can-be-0 masks of a terminal's cell; a missing cell, or
// one with no state of the character-state tree, can be anything.
void terminal_masks(int t, const RecodedChar& rc, uint32_t& one, uint32_t& zero) {
  const uint32_t cell = matrix_cell(t, rc.c);
  one = zero = ~0u;
  if (cell == MISSING || !cell) return;
  if (rc.cstree) {
    uint32_t o = 0, z = 0;
    bool any = false;
    for (int s = rc.lo; s <= rc.hi; ++s) {
      if (!(cell >> s & 1)) continue;
      any = true;
      o |= rc.code[s];
      z |= ~rc.code[s];
    }
    if (any) one = o, zero = z;
    return;
  }
  one = first_states(highest(cell));
  zero = ~first_states(lowest(cell));
}

// Fitch steps of each binary variable in used over the tree whose node lists
// are current, counted into counts[j].
void count_variable_steps(const int* tree, const RecodedChar& rc, uint32_t used, int* counts) {
  ArenaMark scratch;
  uint32_t* one = scratch.take<uint32_t>(nodz);
  uint32_t* zero = scratch.take<uint32_t>(nodz);
  for (int t = 0; t < nt; ++t) {
    if (!tree[t]) continue;
    terminal_masks(t, rc, one[t], zero[t]);
    one[t] &= used;
    zero[t] &= used;
  }
  const int count = charpass::listed_nodes();
  for (int i = count; i-- > 0;) {
    const int v = nodlist[i];
    const int a = lef[v];
    if (nodfork[v] == 2) {
      const int b = sis[a];
      const uint32_t o = one[a] & one[b], z = zero[a] & zero[b];
      const uint32_t neither = used & ~(o | z);
      for (uint32_t w = neither; w; w &= w - 1) ++counts[lowest(w)];
      one[v] = o | neither;
      zero[v] = z | neither;
      continue;
    }
    uint32_t o = 0, z = 0;
    for (uint32_t w = used; w; w &= w - 1) {
      const int j = lowest(w);
      int fixed_one = 0, fixed_zero = 0;
      for (int ch = a; ch >= 0; ch = sis[ch]) {
        fixed_one += !(zero[ch] >> j & 1);
        fixed_zero += !(one[ch] >> j & 1);
      }
      if (fixed_one < fixed_zero) {
        z |= 1u << j;
        counts[j] += fixed_one;
      } else {
        o |= 1u << j;
        counts[j] += fixed_zero;
        if (fixed_one == fixed_zero) z |= 1u << j;
      }
    }
    one[v] = o;
    zero[v] = z;
  }
}

// The character's steps stay those of its own pass: the variables' steps add
// up to the same changes, and adding them again would count each twice.
// Only the variables that some state of a character-state tree sets take
// part, so that variables of no edge count no step.
double binary_recoded_fit(int c, const int* tree) {
  CharCode& cc = charcodes[c];
  RecodedChar rc;
  rc.c = c;
  rc.cstree = cc.sankoff && cc.cstree;
  const uint32_t observed = static_cast<uint32_t>(cc.states);
  uint32_t used = 0;
  if (rc.cstree) {
    if (observed) {
      rc.lo = lowest(observed);
      rc.hi = highest(observed);
      recode_cstree(&cc);
      for (int s = rc.lo; s <= rc.hi; ++s) {
        rc.code[s] = static_cast<uint32_t>(con_cha[s]);
        used |= rc.code[s];
      }
    }
  } else {
    used = first_states(std::min(cc.numstates, 32));
  }
  int counts[32] = {};
  if (used) count_variable_steps(tree, rc, used, counts);
  double fit = 0;
  for (int j = 0; j < 32; ++j)
    if (counts[j] > 0) fit += fitf_at(cc.internal + counts[j] - 1);
  cc.charfit = fit;
  return cc.weight * fit;
}

}  // namespace

void check_taxon_composition(const int* tree) {
  if (dopiwe && doautowt) return;
  for (int t = 0; t < nt; ++t) {
    if ((tree[t] != 0) == (taxact[t] != 0)) continue;
    if (dopiwe) errmsg("To optimize trees under implied weighting, trees must match active taxa");
    errmsg("To optimize trees for landmark data, trees must match active taxa");
  }
}

void check_validity_of_weighting_func() {
  if (!dopiwe || !userdef_weighting_func) return;
  for (int c = 0; c < nc; ++c) {
    const CharCode& cc = charcodes[c];
    if (!cc.active) continue;
    if ((cc.sankoff && !cc.cstree) || cc.continuous || cc.datatype == LANDMARK_TYPE)
      errmsg(
          "Sorry: user weighting functions are invalid\nfor sankoff/continuous/landmark characters.\nEither set "
          "weighting function to default, or\ndeactivate sankoff/continuous/landmark characters");
  }
}
