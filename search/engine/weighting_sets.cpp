// Extended implied weighting in searches: the running values of the
// weighting sets (one stamp per check, so that a check touches only the sets
// its characters belong to), the bit-packed move checkers that charge each
// step by its character's class, and the sets' fits kept before a clip for
// relative fit differences.
#include <bit>
#include <cstdint>

#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/engine/field_rules.h"
#include "search/engine/xpiwe_classes.h"
#include "search/search.h"

using field_rules::empty_flags;

void calibrate_all_sets() {
  for (int j = 0; j < xdopiwe_numpacksets; ++j) {
    WeightingSet& set = xdopiwe_setlist[j];
    set.stamp = 0;
    set.running_fit = set.fit;
    set.running_steps = set.current_steps;
  }
}

namespace {

struct PairRows {
  const uint32_t *a, *b;
  uint32_t at(int i) const { return a[i] & b[i]; }
};
struct ThreeRows {
  const uint32_t *m, *x, *y;
  uint32_t at(int i) const { return m[i] & (x[i] | y[i]); }
};

// Each empty field charged by its character's class; cut off as soon as the
// sum passes the bound (a sum equal to it completes).
template <class Rows>
MoveCheck xpiwe_check(const Rows& rows, double bound) {
  if (xdopiwe_numpacksets) next_xdopiwe_stamp();
  double sum = 0;
  bool within = true;
  field_rules::for_each_group([&]<int W>(int s, int e, int first) {
    constexpr int per_word = 32 / W;
    for (int i = s; within && i < e; ++i) {
      uint32_t f = empty_flags<W>(rows.at(i));
      const PackedCharRecord* rec = indcc + first + (i - s) * per_word;
      while (f) {
        const PackedCharRecord& r = rec[std::countr_zero(f) / W];
        f &= f - 1;
        if (xpiwe::is_member(r.set_code)) {
          WeightingSet& set = xpiwe::set_of(r.set_code);
          const double fit = xpiwe::charge(set, r.weight, sum);
          if (sum > bound) {
            within = false;
            return;
          }
          set.running_fit = fit;
          continue;
        }
        sum += r.weight * (r.set_code ? xpiwe::constant_increment(r.steps) : xpiwe::own_increment(r, r.steps));
        if (sum > bound) {
          within = false;
          return;
        }
      }
    }
  });
  return {sum, within};
}

}  // namespace

MoveCheck set_pair_checker_xpiwe(const uint32_t* a, const uint32_t* b, double bound) {
  return xpiwe_check(PairRows{a, b}, bound);
}

MoveCheck three_set_checker_xpiwe(const uint32_t* m, const uint32_t* x, const uint32_t* y, double bound) {
  return xpiwe_check(ThreeRows{m, x, y}, bound);
}

void store_pre_clip_fits() {
  const bool reduced = ntax != realntax || ss_recurse_level > 0 || optim_hooks.sector_task();
  for (int j = 0; j < xdopiwe_numpacksets; ++j) {
    WeightingSet& set = xdopiwe_setlist[j];
    set.pre_clip_steps = reduced ? set.reduced_base : 0;
  }
  // Each member's weighted extra steps, bit-packed and 16-, 32-bit first,
  // then step matrices and continuous characters.
  auto extra_of = [](int i) {
    const PackedCharRecord& r = indcc[i];
    if (!r.base_steps || r.steps <= 0 || !xpiwe::is_member(r.set_code)) return 0.0;
    const int counter = i < non_sankoff_chars ? r.steps - basic_steps_offset : r.steps;
    return static_cast<double>(counter) * r.weight;
  };
  auto cont_extra_of = [](int c) {
    const ContinuousRecord& r = contcodes[c];
    if (r.steps <= 0 || !xpiwe::is_member(r.set_code)) return 0.0;
    return r.steps / 1000.0 * static_cast<uint32_t>(r.weight);
  };
  for (int i = 0; i < totnc; ++i)
    if (const double x = extra_of(i)) xpiwe::set_of(indcc[i].set_code).pre_clip_steps += x;
  for (int c = 0; c < num_cont; ++c)
    if (const double x = cont_extra_of(c)) xpiwe::set_of(contcodes[c].set_code).pre_clip_steps += x;
  for (int j = 0; j < xdopiwe_numpacksets; ++j) {
    WeightingSet& set = xdopiwe_setlist[j];
    set.pre_clip_fit = weighting_set_fit(set, set.pre_clip_steps);
  }
  // The members' shares of their sets' fits.
  auto share = [](const WeightingSet& set, double x) {
    return set.pre_clip_steps > 0 ? x * set.pre_clip_fit / set.pre_clip_steps : 0.0;
  };
  // Members without extra steps hold a share of 0.
  if (xdopiwe_basfit)
    for (int i = 0; i < totnc; ++i)
      if (xpiwe::is_member(indcc[i].set_code)) xdopiwe_basfit[i] = share(xpiwe::set_of(indcc[i].set_code), extra_of(i));
  if (xdopiwe_contbasfit)
    for (int c = 0; c < num_cont; ++c)
      if (xpiwe::is_member(contcodes[c].set_code))
        xdopiwe_contbasfit[c] = share(xpiwe::set_of(contcodes[c].set_code), cont_extra_of(c));
}
