// The three classes of characters under extended implied weighting (own
// fit, constant weight, member of a weighting set) as the set code of their
// packed record tells them, and the running values of a weighting set while
// one move is priced (private to the search folder).
#pragma once

#include <algorithm>
#include <cstdint>

#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/search.h"

namespace xpiwe {

// Codes up to it: constant weight (above 0); above it: member of a set.
constexpr int32_t CONSTANT_LIMIT = 0x1FFFFFFF;
// Step-matrix records: codes up to it are the step divisor of an own fit.
constexpr int32_t OWN_FIT_LIMIT = 0x10000000;

inline bool is_member(int32_t code) { return code > CONSTANT_LIMIT; }
// Bit-packed, 16-, 32-bit and continuous records.
inline bool is_constant(int32_t code) { return code > 0 && code <= CONSTANT_LIMIT; }
// Step-matrix records.
inline bool is_own_step_matrix(int32_t code) { return code <= OWN_FIT_LIMIT; }
inline WeightingSet& set_of(int32_t code) { return xdopiwe_setlist[code & 0x0FFFFFFF]; }
inline double step_divisor(int32_t code) { return code > 0 ? code : 1; }

// Brings a set's running values to the check in progress: a set whose
// stamp is older starts from the tree's values.
inline void touch(WeightingSet& set) {
  if (set.stamp == xdopiwe_updated) return;
  set.stamp = xdopiwe_updated;
  set.running_steps = set.current_steps;
  set.running_fit = set.fit;
}

// Adds x extra steps to a set's running steps and their cost to sum; the
// new running fit is returned (stored by the caller unless it cuts off).
inline double charge(WeightingSet& set, double x, double& sum) {
  touch(set);
  set.running_steps += x;
  const double fit = weighting_set_fit(set, set.running_steps);
  sum += fit - set.running_fit;
  return fit;
}

// The cost of one more step at counter c of a bit-packed, 16- or 32-bit
// record with its own fit (its own increments under individual
// concavities, kept inside their table).
inline double own_increment(const PackedCharRecord& r, int c) {
  if (multik_is_on && r.fits2) {
    const int last = basic_steps_offset + std::max(1, r.max_steps + r.internal_steps) - 1;
    if (c < basic_steps_offset) return 0;
    return r.fits2[std::min(c, last)];
  }
  return fit_increment_at(c);
}
// The fit at counter c of such a record.
inline double own_fit(const PackedCharRecord& r, int c) {
  if (multik_is_on && r.fits) {
    const int last = basic_steps_offset + std::max(1, r.max_steps + r.internal_steps);
    if (c <= basic_steps_offset) return 0;
    return r.fits[std::min(c, last)];
  }
  return search_fit_at(c);
}
// The cost of one more step at counter c of a constant-weight record.
inline double constant_increment(int c) { return c >= basic_steps_offset ? sch_xdopiwe_factor : 0; }
inline double constant_fit(int c) { return c > basic_steps_offset ? (c - basic_steps_offset) * sch_xdopiwe_factor : 0; }

// The own fit of e extra steps of a step-matrix or continuous character.
inline double own_real_fit(double e, double k, double ratio) {
  if (e <= 0) return 0;
  if (multik_is_on) return ratio * e / (k + e);
  return e / (konk + e);
}

}  // namespace xpiwe
