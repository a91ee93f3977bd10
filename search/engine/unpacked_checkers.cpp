// Move checkers of the characters outside the bit-packed cells (16- and
// 32-bit fields, step matrices, continuous characters, complexes): they
// continue the sum of a bit-packed check from its cost so far under the same
// bound, a moving node or cluster against one destination, or a moving node
// against the union of two nodes.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/check_sides.h"
#include "search/engine/engine.h"
#include "search/engine/xpiwe_classes.h"
#include "search/search.h"

namespace {

Side cluster_union(int c) { return {clusmat[c].unionrow, clusmat[c].sankmin, clusmat[c].contrange}; }

inline const uint32_t* as_unsigned(const int32_t* v) { return reinterpret_cast<const uint32_t*>(v); }

// The connection cost of a step-matrix character: the least, over the
// destination states j whose cost is below the best so far and over all
// moving states k, of dest[j] + cost[j][k] + moving[k].
template <class Dest>
uint32_t connection_cost(const PackedCharRecord& r, Dest&& dest, const uint32_t* moving) {
  const int n = r.states;
  uint32_t best = UINT32_MAX;
  for (int j = 0; j < n; ++j) {
    const uint32_t dj = dest(j);
    if (dj >= best) continue;
    const uint32_t* row = as_unsigned(r.costs[j]);
    for (int k = 0; k < n; ++k) best = std::min(best, dj + row[k] + moving[k]);
  }
  return best;
}

// The i-th Sankoff character of the 32-bit group: its record, its word in a
// row and its cost-vector entry.
struct SankoffChar {
  const PackedCharRecord& rec;
  int word, vec;
};
inline SankoffChar sankoff_char(int k) { return {indcc[first_sankoff32_record() + k], san32shift + k, ncsan16 + k}; }

// The connection cost of Sankoff character c joining the moving side mv to
// the destination ds (0 when their state sets meet). In a check of a
// cluster against node d with asymmetric costs (asym_swap), the cluster's
// union costs take the destination's place and d's asymmetric costs the
// moving side's; a moving node rerooted under TBR uses its asymmetric data.
uint32_t single_sankoff_cost(const Side& mv, const Side& ds, int d, bool asym_swap, const SankoffChar& c) {
  if (asym_swap && c.rec.asymmetric) {
    if (mv.row[c.word] & pem[d].row[ROW_ASYM][c.word]) return 0;
    const uint32_t* dest = as_unsigned(mv.costs[c.vec]);
    return connection_cost(
        c.rec, [&](int j) { return dest[j]; }, as_unsigned(wkcostmat[d].vec[COST_ASYM][c.vec]));
  }
  const bool asym = mv.asym_row && c.rec.asymmetric;
  if ((asym ? mv.asym_row : mv.row)[c.word] & ds.row[c.word]) return 0;
  const uint32_t* dest = as_unsigned(ds.costs[c.vec]);
  return connection_cost(
      c.rec, [&](int j) { return dest[j]; }, as_unsigned((asym ? mv.asym_costs : mv.costs)[c.vec]));
}

// The same against the union of two destinations x and y: each destination
// state at the cheaper of the two.
uint32_t double_sankoff_cost(const Side& mv, const Side& xs, const Side& ys, const SankoffChar& c) {
  if (mv.row[c.word] & (xs.row[c.word] | ys.row[c.word])) return 0;
  const uint32_t *dx = as_unsigned(xs.costs[c.vec]), *dy = as_unsigned(ys.costs[c.vec]);
  return connection_cost(
      c.rec, [&](int j) { return std::min(dx[j], dy[j]); }, as_unsigned(mv.costs[c.vec]));
}

// The gap (thousandths) between a moving range and a destination range.
inline uint32_t range_gap(uint32_t mv, uint32_t lo_dest, uint32_t hi_dest) {
  if (hi_dest < range_lo(mv)) return range_lo(mv) - hi_dest;
  if (range_hi(mv) < lo_dest) return lo_dest - range_hi(mv);
  return 0;
}

// The implied-weights fit of e extra steps of a step-matrix or continuous
// character: e / (k + e), 0 for e <= 0.
inline double fit_of(double e) { return e > 0 ? e / (konk + e) : 0; }

// The step counter of a Sankoff character for the implied-weights checks:
// under TBR an asymmetric character's steps for the rooting in use.
inline int sankoff_counter(int k, const PackedCharRecord& r) {
  if (tbring && r.asymmetric && numpist) return numpist[k];
  return r.steps;
}

// The standard checks of the 16-, 32-bit and Sankoff characters (steps 1 to
// 3 of the model member): false at a cut-off.
template <class Disjoint16, class Disjoint32, class SankoffCost>
bool standard_discrete(long long& s, long long t, Disjoint16&& disjoint16, Disjoint32&& disjoint32,
                       SankoffCost&& sankoff_cost) {
  const PackedCharRecord* rec = indcc + first_16_record();
  for (int i = 0; i < nc16; ++i)
    if (disjoint16(i) && (s += rec[i].weight) > t) return false;
  rec = indcc + first_32_record();
  for (int i = 0; i < nc32; ++i)
    if (disjoint32(type32shift + i) && (s += rec[i].weight) > t) return false;
  for (int k = 0; k < ncsan32; ++k) {
    const SankoffChar c = sankoff_char(k);
    if (c.rec.states <= 0) continue;
    const long long cost = sankoff_cost(k, c);
    if (cost && (s += cost * c.rec.weight) > t) return false;
  }
  return true;
}

// The continuous allowance (thousandths) of the standard checks, or false
// when the sum so far already passes the bound. The bound less 0.999 and
// the allowance are taken in whole thousandths (rounded to the nearest when
// within a millionth of one), so that the rounding of the subtraction never
// costs a move that lies exactly at the bound.
bool continuous_allowance(double bound, long long s, long long extra, long long& allowance) {
  allowance = LLONG_MAX;
  if (bound < 2147483647.0) {
    const long long b = static_cast<long long>(std::floor(bound * 1000 + 1e-6)) - 999;
    if (s * 1000 > b) return false;
    allowance = b - s * 1000 + extra;
  }
  return true;
}

}  // namespace

MoveCheck unpacked_checker_standard(int m, int d, int mode, double so_far, double bound) {
  const long long t = integer_bound(bound);
  long long s = static_cast<long long>(so_far);
  const Side mv = mode == 0 ? moving_side(m) : cluster_union(m);
  const Side ds = mode == 2 ? cluster_union(d) : node_branch(d);
  const bool asym_swap = mode == 1 && have_asymmetric;
  const uint32_t* d_asym = asym_swap ? pem[d].row[ROW_ASYM] : nullptr;
  const bool within = standard_discrete(
      s, t, [&](int i) { return !(field16(mv.row, i) & field16(ds.row, i)); },
      [&](int w) { return !(mv.row[w] & ds.row[w]); },
      [&](int, const SankoffChar& c) -> long long {
        if (asym_swap && c.rec.asymmetric) {
          // The cluster's union costs take the destination's place, d's
          // asymmetric costs the moving side's.
          if (mv.row[c.word] & d_asym[c.word]) return 0;
          const uint32_t* dest = as_unsigned(mv.costs[c.vec]);
          return connection_cost(
              c.rec, [&](int j) { return dest[j]; }, as_unsigned(wkcostmat[d].vec[COST_ASYM][c.vec]));
        }
        const bool asym = mv.asym_row && c.rec.asymmetric;
        const uint32_t* mrow = asym ? mv.asym_row : mv.row;
        if (mrow[c.word] & ds.row[c.word]) return 0;
        const uint32_t* dest = as_unsigned(ds.costs[c.vec]);
        return connection_cost(
            c.rec, [&](int j) { return dest[j]; }, as_unsigned((asym ? mv.asym_costs : mv.costs)[c.vec]));
      });
  if (!within) return {0, false};
  double cost = static_cast<double>(s);
  if (num_cont) {
    long long allowance;
    if (!continuous_allowance(bound, s, 0, allowance)) return {cost, false};
    long long sum = 0;
    for (int c = 0; c < num_cont; ++c) {
      const uint32_t g = range_gap(mv.ranges[c], range_lo(ds.ranges[c]), range_hi(ds.ranges[c]));
      if (g && (sum += static_cast<long long>(g) * static_cast<uint32_t>(contcodes[c].weight)) > allowance)
        return {cost, false};
    }
    cost = static_cast<double>(sum + static_cast<long long>(s * 1000.0)) / 1000;
  }
  if (engine_kind(CharKind::links).units()) {
    cost = engine_kind(CharKind::links).check_move(m, d, mode, tbring, cost, bound);
    return {cost, !(cost > bound)};
  }
  return {cost, true};
}

MoveCheck unpacked_double_checker_standard(int m, int x, int y, double so_far, double bound) {
  const long long t = integer_bound(bound);
  long long s = static_cast<long long>(so_far);
  const Side mv = node_down(m), xs = node_branch(x), ys = node_branch(y);
  const bool within = standard_discrete(
      s, t, [&](int i) { return !(field16(mv.row, i) & (field16(xs.row, i) | field16(ys.row, i))); },
      [&](int w) { return !(mv.row[w] & (xs.row[w] | ys.row[w])); },
      [&](int, const SankoffChar& c) -> long long { return double_sankoff_cost(mv, xs, ys, c); });
  if (!within) return {0, false};
  double cost = static_cast<double>(s);
  if (num_cont) {
    long long allowance;
    if (!continuous_allowance(bound, s, 1, allowance)) return {cost, false};
    long long sum = 0;
    for (int c = 0; c < num_cont; ++c) {
      const uint32_t xr = xs.ranges[c], yr = ys.ranges[c];
      const uint32_t g =
          range_gap(mv.ranges[c], std::min(range_lo(xr), range_lo(yr)), std::max(range_hi(xr), range_hi(yr)));
      if (g && (sum += static_cast<long long>(g) * static_cast<uint32_t>(contcodes[c].weight)) > allowance)
        return {cost, false};
    }
    cost = static_cast<double>(s) + static_cast<double>(sum) / 1000;
  }
  if (engine_kind(CharKind::links).units()) {
    cost = engine_kind(CharKind::links).check_double_move(m, x, y, cost, bound);
    return {cost, !(cost > bound)};
  }
  return {cost, true};
}

namespace {

// The implied-weights checks of every character outside the bit-packed
// cells, the sum compared with the bound after each addition: false at a
// cut-off.
template <class Disjoint16, class Disjoint32, class SankoffCost, class Gap>
bool piwe_unpacked(double& sum, double bound, Disjoint16&& disjoint16, Disjoint32&& disjoint32,
                   SankoffCost&& sankoff_cost, Gap&& gap) {
  const PackedCharRecord* rec = indcc + first_16_record();
  for (int i = 0; i < nc16; ++i)
    if (disjoint16(i) && (sum += rec[i].weight * fit_increment_at(rec[i].steps)) > bound) return false;
  rec = indcc + first_32_record();
  for (int i = 0; i < nc32; ++i)
    if (disjoint32(type32shift + i) && (sum += rec[i].weight * fit_increment_at(rec[i].steps)) > bound) return false;
  for (int k = 0; k < ncsan32; ++k) {
    const SankoffChar c = sankoff_char(k);
    if (c.rec.states <= 0) continue;
    const uint32_t t = sankoff_cost(k, c);
    if (!t) continue;
    const double q = c.rec.set_code > 0 ? c.rec.set_code : 1;
    const int steps = sankoff_counter(k, c.rec);
    sum += c.rec.weight *
           (step_matrix_fit(c.rec, (steps + static_cast<double>(t)) / q) - step_matrix_fit(c.rec, steps / q));
    if (sum > bound) return false;
  }
  for (int c = 0; c < num_cont; ++c) {
    uint32_t below, above;
    gap(c, below, above);
    const ContinuousRecord& r = contcodes[c];
    const double w = static_cast<uint32_t>(r.weight);
    for (const uint32_t g : {below, above}) {
      if (!g) continue;
      sum += w * (fit_of((r.steps + static_cast<double>(g)) / 1000) - fit_of(r.steps / 1000.0));
      if (sum > bound) return false;
    }
  }
  return true;
}

// The two sides of the gap of a moving range against a destination range.
inline void gaps(uint32_t mv, uint32_t lo_dest, uint32_t hi_dest, uint32_t& below, uint32_t& above) {
  below = hi_dest < range_lo(mv) ? range_lo(mv) - hi_dest : 0;
  above = range_hi(mv) < lo_dest ? lo_dest - range_hi(mv) : 0;
}

}  // namespace

MoveCheck unpacked_checker_piwe(int m, int d, int mode, double so_far, double bound) {
  double sum = so_far;
  const Side mv = mode == 0 ? moving_side(m) : cluster_union(m);
  const Side ds = mode == 2 ? cluster_union(d) : node_branch(d);
  const bool asym_swap = mode == 1 && have_asymmetric;
  const bool within = piwe_unpacked(
      sum, bound, [&](int i) { return !(field16(mv.row, i) & field16(ds.row, i)); },
      [&](int w) { return !(mv.row[w] & ds.row[w]); },
      [&](int, const SankoffChar& c) { return single_sankoff_cost(mv, ds, d, asym_swap, c); },
      [&](int c, uint32_t& below, uint32_t& above) {
        gaps(mv.ranges[c], range_lo(ds.ranges[c]), range_hi(ds.ranges[c]), below, above);
      });
  if (!within) return {sum, false};
  if (engine_kind(CharKind::links).units()) {
    sum = engine_kind(CharKind::links).check_move_piwe(m, d, mode, tbring, sum, bound);
    if (sum > bound) return {sum, false};
  }
  return {sum, true};
}

MoveCheck unpacked_double_checker_piwe(int m, int x, int y, double so_far, double bound) {
  double sum = so_far;
  const Side mv = node_down(m), xs = node_branch(x), ys = node_branch(y);
  const bool within = piwe_unpacked(
      sum, bound, [&](int i) { return !(field16(mv.row, i) & (field16(xs.row, i) | field16(ys.row, i))); },
      [&](int w) { return !(mv.row[w] & (xs.row[w] | ys.row[w])); },
      [&](int, const SankoffChar& c) { return double_sankoff_cost(mv, xs, ys, c); },
      [&](int c, uint32_t& below, uint32_t& above) {
        const uint32_t xr = xs.ranges[c], yr = ys.ranges[c];
        gaps(mv.ranges[c], std::min(range_lo(xr), range_lo(yr)), std::max(range_hi(xr), range_hi(yr)), below, above);
      });
  if (!within) return {sum, false};
  if (engine_kind(CharKind::links).units()) {
    sum = engine_kind(CharKind::links).check_double_move_piwe(m, x, y, sum, bound);
    if (sum > bound) return {sum, false};
  }
  return {sum, true};
}

namespace {

// Extended implied weighting: every character outside the bit-packed cells
// charged by its class (own fit, constant weight, weighting set), the sum
// compared with the bound after each addition: false at a cut-off. The
// continuous characters with their own fit are tested only when
// test_own_continuous is set (the double checker leaves them to what comes
// after them).
template <bool test_own_continuous, class Disjoint16, class Disjoint32, class SankoffCost, class Counter, class Gap>
bool xpiwe_unpacked(double& sum, double bound, Disjoint16&& disjoint16, Disjoint32&& disjoint32,
                    SankoffCost&& sankoff_cost, Counter&& counter, Gap&& gap) {
  // x extra steps of a set: false when the sum passes the bound.
  auto charge_set = [&](int32_t code, double x) {
    WeightingSet& set = xpiwe::set_of(code);
    const double fit = xpiwe::charge(set, x, sum);
    if (sum > bound) return false;
    set.running_fit = fit;
    return true;
  };
  auto one_step = [&](const PackedCharRecord& r) {
    if (xpiwe::is_member(r.set_code)) return charge_set(r.set_code, r.weight);
    sum += r.weight * (r.set_code ? xpiwe::constant_increment(r.steps) : xpiwe::own_increment(r, r.steps));
    return sum <= bound;
  };
  const PackedCharRecord* rec = indcc + first_16_record();
  for (int i = 0; i < nc16; ++i)
    if (disjoint16(i) && !one_step(rec[i])) return false;
  rec = indcc + first_32_record();
  for (int i = 0; i < nc32; ++i)
    if (disjoint32(type32shift + i) && !one_step(rec[i])) return false;
  for (int k = 0; k < ncsan32; ++k) {
    const SankoffChar c = sankoff_char(k);
    if (c.rec.states <= 0) continue;
    const uint32_t t = sankoff_cost(k, c);
    if (!t) continue;
    const int32_t code = c.rec.set_code;
    const double w = c.rec.weight;
    if (xpiwe::is_own_step_matrix(code)) {
      const double q = xpiwe::step_divisor(code);
      const double p = counter(k, c.rec);
      sum += w * (xpiwe::own_real_fit((p + t) / q, c.rec.k, c.rec.k_ratio) -
                  xpiwe::own_real_fit(p / q, c.rec.k, c.rec.k_ratio));
    } else if (!xpiwe::is_member(code)) {
      sum += w * t * sch_xdopiwe_factor;
    } else if (!charge_set(code, w * t)) {
      return false;
    }
    if (sum > bound) return false;
  }
  for (int c = 0; c < num_cont; ++c) {
    uint32_t below, above;
    gap(c, below, above);
    const double g = static_cast<double>(below) + above;
    if (g == 0) continue;
    const ContinuousRecord& r = contcodes[c];
    const double w = static_cast<uint32_t>(r.weight);
    if (xpiwe::is_member(r.set_code)) {
      if (!charge_set(r.set_code, w * g / 1000)) return false;
    } else if (r.set_code) {
      sum += w * g / 1000 * sch_xdopiwe_factor;
      if (sum > bound) return false;
    } else {
      sum += w * (xpiwe::own_real_fit((r.steps + g) / 1000, r.k, r.k_ratio) -
                  xpiwe::own_real_fit(r.steps / 1000.0, r.k, r.k_ratio));
      if (test_own_continuous && sum > bound) return false;
    }
  }
  return true;
}

}  // namespace

MoveCheck unpacked_checker_xpiwe(int m, int d, int mode, double so_far, double bound) {
  double sum = so_far;
  const Side mv = mode == 0 ? moving_side(m) : cluster_union(m);
  const Side ds = mode == 2 ? cluster_union(d) : node_branch(d);
  const bool asym_swap = mode == 1 && have_asymmetric;
  const bool within = xpiwe_unpacked<true>(
      sum, bound, [&](int i) { return !(field16(mv.row, i) & field16(ds.row, i)); },
      [&](int w) { return !(mv.row[w] & ds.row[w]); },
      [&](int, const SankoffChar& c) { return single_sankoff_cost(mv, ds, d, asym_swap, c); },
      [](int k, const PackedCharRecord& r) { return sankoff_counter(k, r); },
      [&](int c, uint32_t& below, uint32_t& above) {
        gaps(mv.ranges[c], range_lo(ds.ranges[c]), range_hi(ds.ranges[c]), below, above);
      });
  if (!within || !engine_kind(CharKind::links).units()) return {sum, within};
  sum = engine_kind(CharKind::links).check_move_xpiwe(m, d, mode, tbring, sum, bound);
  return {sum, !(sum > bound)};
}

MoveCheck unpacked_double_checker_xpiwe(int m, int x, int y, double so_far, double bound) {
  double sum = so_far;
  const Side mv = node_down(m), xs = node_branch(x), ys = node_branch(y);
  const bool within = xpiwe_unpacked<false>(
      sum, bound, [&](int i) { return !(field16(mv.row, i) & (field16(xs.row, i) | field16(ys.row, i))); },
      [&](int w) { return !(mv.row[w] & (xs.row[w] | ys.row[w])); },
      [&](int, const SankoffChar& c) { return double_sankoff_cost(mv, xs, ys, c); },
      [](int, const PackedCharRecord& r) { return r.steps; },
      [&](int c, uint32_t& below, uint32_t& above) {
        const uint32_t xr = xs.ranges[c], yr = ys.ranges[c];
        gaps(mv.ranges[c], std::min(range_lo(xr), range_lo(yr)), std::max(range_hi(xr), range_hi(yr)), below, above);
      });
  if (!within || !engine_kind(CharKind::links).units()) return {sum, within};
  sum = engine_kind(CharKind::links).check_double_move_xpiwe(m, x, y, sum, bound);
  return {sum, !(sum > bound)};
}
