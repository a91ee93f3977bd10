// Implied-weights step bookkeeping at clips: under implied weighting the
// cost of a step depends on the steps a character already has, so at a clip
// the swappers take out of the step counters the steps that the clipped
// subtree's attachment made, price destinations against the counters of the
// tree without the subtree, and give the steps back when the subtree goes
// back. Also the exact score of the tree a move would give, and the choice
// of the best candidate move by that score.
#include <algorithm>
#include <cstdint>

#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/check_sides.h"
#include "search/engine/engine.h"
#include "search/engine/field_rules.h"
#include "search/engine/xpiwe_classes.h"
#include "search/search.h"

namespace {

using field_rules::empty_flags;

// The fit of e extra steps of a step-matrix or continuous character.
inline double fit_of(double e) { return e > 0 ? e / (konk + e) : 0; }
inline double divisor(const PackedCharRecord& r) { return r.set_code > 0 ? r.set_code : 1; }

// Calls f(record) for every bit-packed field whose two sets do not intersect.
template <class F>
void each_disjoint_packed(const uint32_t* a, const uint32_t* b, F&& f) {
  field_rules::for_each_group([&]<int W>(int s, int e, int first) {
    constexpr int per_word = 32 / W;
    for (int w = s; w < e; ++w) {
      uint32_t flags = empty_flags<W>(a[w] & b[w]);
      while (flags) {
        const int bit = __builtin_ctz(flags);
        flags &= flags - 1;
        f(indcc[first + (w - s) * per_word + bit / W]);
      }
    }
  });
}

// Calls f(record) for every 16- and 32-bit character whose sets do not intersect.
template <class F>
void each_disjoint_wide(const uint32_t* mv, const uint32_t* ds, F&& f) {
  for (int i = 0; i < nc16; ++i)
    if (!(field16(mv, i) & field16(ds, i))) f(indcc[first_16_record() + i]);
  for (int i = 0; i < nc32; ++i)
    if (!(mv[type32shift + i] & ds[type32shift + i])) f(indcc[first_32_record() + i]);
}

// The least cost of joining the moving costs to the destination's costs of
// Sankoff character k (0 when their state sets intersect).
uint32_t connection_cost(int k, const Side& mv, const Side& ds) {
  const PackedCharRecord& r = indcc[first_sankoff32_record() + k];
  const int word = san32shift + k;
  if (mv.row[word] & ds.row[word]) return 0;
  const int v = ncsan16 + k;
  const int32_t* dest = ds.costs[v];
  const int32_t* moving = mv.costs[v];
  int64_t best = INT64_MAX;
  for (int j = 0; j < r.states; ++j)
    for (int s = 0; s < r.states; ++s)
      best = std::min(best, static_cast<int64_t>(dest[j]) + r.costs[j][s] + static_cast<int64_t>(moving[s]));
  return static_cast<uint32_t>(best);
}

// The gap (thousandths) between a moving range and a destination range.
uint32_t range_gap(uint32_t mv, uint32_t ds) {
  if (range_hi(ds) < range_lo(mv)) return range_lo(mv) - range_hi(ds);
  if (range_hi(mv) < range_lo(ds)) return range_lo(ds) - range_hi(mv);
  return 0;
}

// Under TBR an asymmetric Sankoff character keeps its steps per rooting too.
inline bool tracks_rooting(const PackedCharRecord& r) { return tbring && r.asymmetric && numpistbas; }

}  // namespace

double piwe_clip_steps(const uint32_t* a, const uint32_t* b) {
  double sum = 0;
  each_disjoint_packed(a, b, [&](PackedCharRecord& r) {
    --r.steps;
    sum += r.weight * fit_increment_at(r.steps);
  });
  return sum;
}

double piwe_clip_steps_unpacked(int x, int s, double so_far) {
  double sum = so_far;
  const Side mv = node_down(x), ds = node_branch(s);
  each_disjoint_wide(mv.row, ds.row, [&](PackedCharRecord& r) {
    --r.steps;
    sum += r.weight * fit_increment_at(r.steps);
  });
  for (int k = 0; k < ncsan32; ++k) {
    PackedCharRecord& r = indcc[first_sankoff32_record() + k];
    if (r.states <= 0) continue;
    const uint32_t t = connection_cost(k, mv, ds);
    if (!t) continue;
    const double q = divisor(r);
    const double before = r.steps < 1 ? 0 : fit_of(r.steps / q);
    r.steps -= static_cast<int32_t>(t);
    if (tracks_rooting(r)) numpistbas[ncsan16 + k] = r.steps;
    sum += (before - fit_of(r.steps / q)) * r.weight;
  }
  for (int c = 0; c < num_cont; ++c) {
    ContinuousRecord& r = contcodes[c];
    const uint32_t gap = range_gap(mv.ranges[c], ds.ranges[c]);
    if (!gap) continue;
    const double before = fit_of(r.steps / 1000.0);
    r.steps -= static_cast<int32_t>(gap);
    sum += (before - fit_of(r.steps / 1000.0)) * static_cast<uint32_t>(r.weight);
  }
  if (engine_kind(CharKind::links).units()) return engine_kind(CharKind::links).piwe_clip(x, s, tbring, sum);
  return sum;
}

void piwe_unclip_steps(int x, int t) {
  const Side mv = unclip_uses_branch_set ? node_branch(x) : node_down(x), ds = node_branch(t);
  each_disjoint_packed(mv.row, ds.row, [](PackedCharRecord& r) { ++r.steps; });
  if (have_unpacked) {
    each_disjoint_wide(mv.row, ds.row, [](PackedCharRecord& r) { ++r.steps; });
    for (int k = 0; k < ncsan32; ++k) {
      PackedCharRecord& r = indcc[first_sankoff32_record() + k];
      if (r.states <= 0) continue;
      const uint32_t cost = connection_cost(k, mv, ds);
      if (!cost) continue;
      r.steps += static_cast<int32_t>(cost);
      if (tracks_rooting(r)) numpistbas[ncsan16 + k] = r.steps;
    }
    for (int c = 0; c < num_cont; ++c)
      contcodes[c].steps += static_cast<int32_t>(range_gap(mv.ranges[c], ds.ranges[c]));
    if (engine_kind(CharKind::links).units()) engine_kind(CharKind::links).piwe_unclip(x, t, unclip_uses_branch_set);
  }
  if (xdopiwe_numpacksets) calculate_tree_fits();
}

double piwe_full_move_score(int m, int d) {
  // Under TBR the moving node's branch data, and for asymmetric step
  // matrices the data of the subtree rerooted on that branch.
  const Side mv = tbring ? moving_side(m) : node_down(m), ds = node_branch(d);
  const Side rerooted = mv.asym_row ? Side{mv.asym_row, mv.asym_costs, mv.ranges} : mv;
  // The fits of the counters as they stand, and one more step for the
  // characters whose sets do not intersect.
  double f = 0;
  for (int i = 0; i < non_sankoff_chars; ++i) {
    const PackedCharRecord& r = indcc[i];
    if (r.base_steps && r.steps > 0) f += r.weight * search_fit_at(r.steps);
  }
  auto one_more = [&](const PackedCharRecord& r) {
    if (r.base_steps) f += r.weight * (search_fit_at(r.steps + 1) - search_fit_at(r.steps));
  };
  each_disjoint_packed(mv.row, ds.row, one_more);
  if (have_unpacked) each_disjoint_wide(mv.row, ds.row, one_more);
  for (int k = 0; k < ncsan32; ++k) {
    const PackedCharRecord& r = indcc[first_sankoff32_record() + k];
    if (!r.base_steps || r.states <= 0) continue;
    const bool rooting = tbring && r.asymmetric;
    const int counter = rooting && numpist ? numpist[ncsan16 + k] : r.steps;
    const uint32_t joining = connection_cost(k, rooting ? rerooted : mv, ds);
    f += fit_of((counter + static_cast<double>(joining)) / divisor(r)) * r.weight;
  }
  for (int c = 0; c < num_cont; ++c) {
    const ContinuousRecord& r = contcodes[c];
    f += fit_of((r.steps + static_cast<double>(range_gap(mv.ranges[c], ds.ranges[c]))) / 1000) *
         static_cast<uint32_t>(r.weight);
  }
  if (engine_kind(CharKind::links).units()) f += engine_kind(CharKind::links).full_score(m, d, tbring);
  return f;
}

// Scores computed in different orders may differ in their last bits for
// moves that are equally good: scores within this margin count as equal.
constexpr double SCORE_MARGIN = 1e-8;

double piwe_best_destination(CandidateMove* end, CandidateMove** best_record, int m, int* best_destination,
                             double current_best) {
  double (*full)(int, int) = xdopiwe_stat ? xpiwe_full_move_score : piwe_full_move_score;
  double best = suboptimal != 0 ? 1e10 : current_best;
  for (CandidateMove* r = gooddest; r < end; ++r) {
    r->score = full(m, r->destination);
    if (suboptimal != 0) suboptimal_limit = std::min(suboptimal_limit, r->score + suboptimal);
    if (r->score < best - SCORE_MARGIN) {
      best = r->score;
      *best_record = r;
      *best_destination = r->destination;
    }
  }
  const double limit = suboptimal != 0 ? suboptimal_limit : best;
  for (CandidateMove* r = gooddest; r < end; ++r)
    if (r->score > limit + SCORE_MARGIN) r->destination = -1;
  return best;
}

// ---------------------------------------------------------------------------
// Extended implied weighting
// ---------------------------------------------------------------------------

double xdopiwe_rfd_setdiff = 0;

namespace {

// One step less at a clip, by the record's class: the fit saved by its own
// fit or its constant weight; a member lowers its set's extra steps instead.
inline double xpiwe_step_out(PackedCharRecord& r) {
  --r.steps;
  if (xpiwe::is_member(r.set_code)) {
    xpiwe::set_of(r.set_code).current_steps -= r.weight;
    return 0;
  }
  return r.weight * (r.set_code ? xpiwe::constant_increment(r.steps) : xpiwe::own_increment(r, r.steps));
}

// After all characters of a clip lowered their sets' extra steps: every set
// takes its new fit and starts afresh (stamp 0); the sets' saving.
double update_sets_after_clip() {
  double saving = 0;
  for (int j = 0; j < xdopiwe_numpacksets; ++j) {
    WeightingSet& set = xdopiwe_setlist[j];
    const double fit = weighting_set_fit(set, set.current_steps);
    saving += set.fit - fit;
    set.stamp = 0;
    set.running_steps = set.current_steps;
    set.fit = set.running_fit = fit;
  }
  xdopiwe_rfd_setdiff = saving;
  return saving;
}

}  // namespace

double xpiwe_clip_steps(const uint32_t* a, const uint32_t* b) {
  double saving = 0;
  each_disjoint_packed(a, b, [&](PackedCharRecord& r) { saving += xpiwe_step_out(r); });
  if (!have_unpacked && xdopiwe_numpacksets) saving += update_sets_after_clip();
  xdopiwe_updated = 0;
  return saving;
}

double xpiwe_clip_steps_unpacked(int x, int s, double so_far) {
  double saving = so_far;
  const Side mv = node_down(x), ds = node_branch(s);
  each_disjoint_wide(mv.row, ds.row, [&](PackedCharRecord& r) { saving += xpiwe_step_out(r); });
  for (int k = 0; k < ncsan32; ++k) {
    PackedCharRecord& r = indcc[first_sankoff32_record() + k];
    if (r.states <= 0) continue;
    const uint32_t t = connection_cost(k, mv, ds);
    if (!t) continue;
    if (xpiwe::is_own_step_matrix(r.set_code)) {
      const double q = xpiwe::step_divisor(r.set_code);
      saving += r.weight * (xpiwe::own_real_fit(r.steps / q, r.k, r.k_ratio) -
                            xpiwe::own_real_fit((r.steps - static_cast<double>(t)) / q, r.k, r.k_ratio));
    } else if (!xpiwe::is_member(r.set_code)) {
      saving += static_cast<double>(r.weight) * t * sch_xdopiwe_factor;
    } else {
      xpiwe::set_of(r.set_code).current_steps -= static_cast<double>(r.weight) * t;
    }
    r.steps -= static_cast<int32_t>(t);
    if (tracks_rooting(r)) numpistbas[ncsan16 + k] = r.steps;
  }
  for (int c = 0; c < num_cont; ++c) {
    ContinuousRecord& r = contcodes[c];
    const uint32_t gap = range_gap(mv.ranges[c], ds.ranges[c]);
    if (!gap) continue;
    const double w = static_cast<uint32_t>(r.weight), g = gap;
    if (xpiwe::is_member(r.set_code))
      xpiwe::set_of(r.set_code).current_steps -= w * g / 1000;
    else if (r.set_code)
      saving += w * g / 1000 * sch_xdopiwe_factor;
    else
      saving += w * (xpiwe::own_real_fit(r.steps / 1000.0, r.k, r.k_ratio) -
                     xpiwe::own_real_fit((r.steps - g) / 1000, r.k, r.k_ratio));
    r.steps -= static_cast<int32_t>(gap);
  }
  // The complexes' steps leave their weighting sets before the sets' fits follow.
  if (engine_kind(CharKind::links).units()) saving = engine_kind(CharKind::links).xpiwe_clip(x, s, tbring, saving);
  if (xdopiwe_numpacksets) saving += update_sets_after_clip();
  return saving;
}

double xpiwe_full_move_score(int m, int d) {
  for (int j = 0; j < xdopiwe_numpacksets; ++j) xdopiwe_setlist[j].running_steps = xdopiwe_setlist[j].current_steps;
  // As under implied weighting: under TBR the moving node's branch data,
  // and for asymmetric step matrices those of the subtree rerooted there.
  const Side mv = tbring ? moving_side(m) : node_down(m), ds = node_branch(d);
  const Side rerooted = mv.asym_row ? Side{mv.asym_row, mv.asym_costs, mv.ranges} : mv;
  double total = 0;
  // The bit-packed, 16- and 32-bit characters at their counters plus one
  // step where the two sets do not intersect.
  auto at_counter = [&](const PackedCharRecord& r, int e) {
    if (!r.base_steps) return;
    const int c = r.steps + e;
    if (xpiwe::is_member(r.set_code))
      xpiwe::set_of(r.set_code).running_steps += static_cast<double>(r.weight) * e;
    else
      total += r.weight * (r.set_code ? xpiwe::constant_fit(c) : xpiwe::own_fit(r, c));
  };
  field_rules::for_each_group([&]<int W>(int s, int e, int first) {
    constexpr int per_word = 32 / W;
    for (int w = s; w < e; ++w) {
      const uint32_t flags = empty_flags<W>(mv.row[w] & ds.row[w]);
      // The empty flag of a field is one of its bits (the lowest or the highest).
      constexpr uint32_t field_bits = (1u << W) - 1;
      for (int f = 0; f < per_word; ++f)
        at_counter(indcc[first + (w - s) * per_word + f], (flags >> (f * W)) & field_bits ? 1 : 0);
    }
  });
  if (have_unpacked) {
    for (int i = 0; i < nc16; ++i)
      at_counter(indcc[first_16_record() + i], (field16(mv.row, i) & field16(ds.row, i)) ? 0 : 1);
    for (int i = 0; i < nc32; ++i)
      at_counter(indcc[first_32_record() + i], (mv.row[type32shift + i] & ds.row[type32shift + i]) ? 0 : 1);
  }
  for (int k = 0; k < ncsan32; ++k) {
    const PackedCharRecord& r = indcc[first_sankoff32_record() + k];
    if (!r.base_steps || r.states <= 0) continue;
    const bool rooting = tbring && r.asymmetric;
    const double t = connection_cost(k, rooting ? rerooted : mv, ds);
    const int p = rooting && numpist ? numpist[ncsan16 + k] : r.steps;
    if (xpiwe::is_own_step_matrix(r.set_code))
      total += r.weight * xpiwe::own_real_fit((p + t) / xpiwe::step_divisor(r.set_code), r.k, r.k_ratio);
    else if (!xpiwe::is_member(r.set_code))
      total += (p + t) * sch_xdopiwe_factor * r.weight;
    else
      xpiwe::set_of(r.set_code).running_steps += r.weight * (t + (p - r.steps));
  }
  for (int c = 0; c < num_cont; ++c) {
    const ContinuousRecord& r = contcodes[c];
    const double g = range_gap(mv.ranges[c], ds.ranges[c]);
    const double w = static_cast<uint32_t>(r.weight);
    if (xpiwe::is_member(r.set_code))
      xpiwe::set_of(r.set_code).running_steps += w * g / 1000;
    else if (r.set_code)
      total += w * (r.steps + g) / 1000 * sch_xdopiwe_factor;
    else
      total += w * xpiwe::own_real_fit((r.steps + g) / 1000, r.k, r.k_ratio);
  }
  if (engine_kind(CharKind::links).units()) total += engine_kind(CharKind::links).xpiwe_full_score(m, d, tbring);
  for (int j = 0; j < xdopiwe_numpacksets; ++j)
    total += weighting_set_fit(xdopiwe_setlist[j], xdopiwe_setlist[j].running_steps);
  return total;
}

double implied_clip_steps(int x, int s, const uint32_t* a, const uint32_t* b) {
  if (xdopiwe_stat) {
    const double saving = xpiwe_clip_steps(a, b);
    return have_unpacked ? xpiwe_clip_steps_unpacked(x, s, saving) : saving;
  }
  const double saving = piwe_clip_steps(a, b);
  return have_unpacked ? piwe_clip_steps_unpacked(x, s, saving) : saving;
}
