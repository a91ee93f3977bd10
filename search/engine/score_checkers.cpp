// The engine variables, the record of the score checkers in use and its
// choice for the weighting in force, and the move checkers of the bit-packed
// cells: the added cost of joining a clipped subtree to a branch (set-pair:
// two rows; three-set: a row against the union of two), bounded, with early
// cut-off.
#include <bit>
#include <cstdint>

#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/engine/engine_kernels.h"
#include "search/engine/field_rules.h"
#include "search/search.h"
#include "search/swap/swap.h"

using field_rules::empty_flags;
using field_rules::load2;

double best_move_cost = 0;
double accept_slack = 0;
int* search_anc = nullptr;
int tbring = 0;
int skip_duplicate_check = 0;
int making_move = 0;
int clips_per_report = 0;
int ands_in_use = 0;
int* unchanged_tree = nullptr;
long ie_sample_count = 0;
int unclip_uses_branch_set = 0;
int xdopiwe_updated = 0;

ScoreCheckers score_checkers = {
    .set_pair = set_pair_checker_uniform,
    .three_set = three_set_checker_uniform,
    .unpacked = unpacked_checker_standard,
    .unpacked_double = unpacked_double_checker_standard,
    .and_list_builder = set_and_list_no_weights,
    .fill_onclip_diff = fill_onclip_diff_standard,
    .relative_fit_difference = relative_fit_difference_standard,
};
int (*move_checker)(CandidateMove*, CandidateMove*, int, int, int) = check_good_moves_multiple_trees;

long long integer_bound(double bound) {
  if (!(bound < 2147483647.0)) return 2147483647;  // an absent bound (and a NaN)
  if (bound <= -2147483648.0) return -2147483648LL;
  return static_cast<long long>(bound);  // truncation towards zero
}

namespace {

// The set-pair checker of implied weights, extended or not.
auto implied_set_pair(bool extended) { return extended ? set_pair_checker_xpiwe : set_pair_checker_piwe; }

}  // namespace

void set_score_checkers() {
  const bool implied = dopiwe != 0, extended = implied && xdopiwe_stat;
  ScoreCheckers& c = score_checkers;
  if (extended) {
    c.unpacked = unpacked_checker_xpiwe;
    c.unpacked_double = unpacked_double_checker_xpiwe;
    c.fill_onclip_diff = fill_onclip_diff_xxxpiwexxx;
    c.relative_fit_difference = relative_fit_difference_xxxpiwexxx;
  } else if (implied) {
    c.unpacked = unpacked_checker_piwe;
    c.unpacked_double = unpacked_double_checker_piwe;
    c.fill_onclip_diff = fill_onclip_diff_piwe;
    c.relative_fit_difference = relative_fit_difference_piwe;
  } else {
    c.unpacked = unpacked_checker_standard;
    c.unpacked_double = unpacked_double_checker_standard;
    c.fill_onclip_diff = fill_onclip_diff_standard;
    c.relative_fit_difference = relative_fit_difference_standard;
  }
  move_checker = check_good_moves_multiple_trees;
  ands_in_use = 0;
  if (uniform_weights) {
    c.set_pair = (use_alt_bit_searches & 2) ? set_pair_checker_uniform_alt : set_pair_checker_uniform;
    c.three_set = three_set_checker_uniform;
    if (user_wants_ands && (nc8 || nc16 || nc32)) {
      ands_in_use = 1;
      c.and_list_builder = set_and_list_no_weights;
    }
  } else if (implied) {
    c.set_pair = implied_set_pair(extended);
    c.three_set = extended ? three_set_checker_xpiwe : three_set_checker_piwe;
  } else if (store_individual_weights) {
    c.set_pair = set_pair_checker_indiv_weights;
    c.three_set = three_set_checker_indiv_weights;
  } else {
    c.set_pair = set_pair_checker_global_weights;
    c.three_set = three_set_checker_global_weights;
  }
}

void use_implied_weights_set_pair_checker(bool extended) {
  score_checkers.set_pair = implied_set_pair(extended);
  numpist = numpistbas;
}

int next_xdopiwe_stamp() {
  const int u = xdopiwe_updated + 1;
  if (u >= 1000000000) {
    xdopiwe_updated = 0;
    calibrate_all_sets();
  } else {
    xdopiwe_updated = u;
  }
  return xdopiwe_updated;
}

namespace {

// The end of a check of integer steps: within the bound with steps of them,
// the cost the bound less the steps to spare (the steps plus the bound's
// fraction); or cut off.
MoveCheck finish_uniform(bool within, double bound, long long t, long long steps) {
  if (!within) return {0, false};
  return {bound - static_cast<double>(t - steps), true};
}

// The rows of one check, word by word (32 bits) and two words at a time.
struct PairRows {
  const uint32_t *a, *b;
  uint32_t at(int i) const { return a[i] & b[i]; }
  uint64_t at2(int i) const { return load2(a + i) & load2(b + i); }
};
struct ThreeRows {
  const uint32_t *m, *x, *y;
  uint32_t at(int i) const { return m[i] & (x[i] | y[i]); }
  uint64_t at2(int i) const { return load2(m + i) & (load2(x + i) | load2(y + i)); }
};

// Class weights: each word's empty fields times the word's weight, tested
// after each word.
template <class Rows>
MoveCheck global_weights_check(const Rows& rows, double bound) {
  const long long t = integer_bound(bound);
  long long sum = 0;
  bool within = true;
  field_rules::for_each_group([&]<int W>(int s, int e, int) {
    for (int i = s; within && i < e; ++i) {
      sum += static_cast<long long>(std::popcount(empty_flags<W>(rows.at(i)))) * globwts[i];
      if (sum > t) within = false;
    }
  });
  return finish_uniform(within, bound, t, sum);
}

// Individual weights: the weight of each empty field's record, tested after
// each field; the cost is the sum itself.
template <class Rows>
MoveCheck indiv_weights_check(const Rows& rows, double bound) {
  const long long t = integer_bound(bound);
  long long sum = 0;
  bool within = true;
  field_rules::for_each_group([&]<int W>(int s, int e, int first) {
    constexpr int per_word = 32 / W;
    for (int i = s; within && i < e; i += 2) {
      uint64_t f = i + 1 < e ? empty_flags<W>(rows.at2(i)) : empty_flags<W>(rows.at(i));
      const PackedCharRecord* rec = indcc + first + (i - s) * per_word;
      while (f) {
        sum += rec[std::countr_zero(f) / W].weight;
        if (sum > t) {
          within = false;
          return;
        }
        f &= f - 1;
      }
    }
  });
  return {static_cast<double>(sum), within};
}

// Implied weights: weight x the fit of one more step at each empty field's
// step counter, tested after each field: the set-pair check stops when the
// sum reaches the bound (strict = false), the three-set check only when it
// passes it (strict = true).
template <bool strict, class Rows>
MoveCheck piwe_check(const Rows& rows, double bound) {
  double sum = 0;
  bool within = true;
  field_rules::for_each_group([&]<int W>(int s, int e, int first) {
    constexpr int per_word = 32 / W;
    for (int i = s; within && i < e; i += 2) {
      uint64_t f = i + 1 < e ? empty_flags<W>(rows.at2(i)) : empty_flags<W>(rows.at(i));
      const PackedCharRecord* rec = indcc + first + (i - s) * per_word;
      while (f) {
        const PackedCharRecord& r = rec[std::countr_zero(f) / W];
        sum += r.weight * fit_increment_at(r.steps);
        if (strict ? sum > bound : sum >= bound) {
          within = false;
          return;
        }
        f &= f - 1;
      }
    }
  });
  return {sum, within};
}

}  // namespace

MoveCheck set_pair_checker_uniform(const uint32_t* a, const uint32_t* b, double bound) {
  const long long t = integer_bound(bound);
  long long steps = 0;
  const bool within = engine_kernels.pair_steps(a, b, t, &steps);
  return finish_uniform(within, bound, t, steps);
}

// The 64-bit form: the same rows read as 64-bit words up to the packing's
// 64-bit group ends (groups aligned to 64 bits).
MoveCheck set_pair_checker_uniform_alt(const uint32_t* a, const uint32_t* b, double bound) {
  const long long t = integer_bound(bound);
  long long steps = 0;
  auto group = [&]<int W>(int s, int e) {
    for (int i = s; i < e; ++i) {
      steps += std::popcount(empty_flags<W>(load2(a + 2 * i) & load2(b + 2 * i)));
      if (steps > t) return false;
    }
    return true;
  };
  const bool within = group.template operator()<2>(0, nc2_64) && group.template operator()<4>(nc2_64, nc4_64) &&
                      group.template operator()<8>(nc4_64, nc8_64);
  return finish_uniform(within, bound, t, steps);
}

MoveCheck three_set_checker_uniform(const uint32_t* m, const uint32_t* x, const uint32_t* y, double bound) {
  const long long t = integer_bound(bound);
  long long steps = 0;
  const bool within = engine_kernels.three_steps(m, x, y, t, &steps);
  return finish_uniform(within, bound, t, steps);
}

MoveCheck set_pair_checker_global_weights(const uint32_t* a, const uint32_t* b, double bound) {
  return global_weights_check(PairRows{a, b}, bound);
}

MoveCheck three_set_checker_global_weights(const uint32_t* m, const uint32_t* x, const uint32_t* y, double bound) {
  return global_weights_check(ThreeRows{m, x, y}, bound);
}

MoveCheck set_pair_checker_indiv_weights(const uint32_t* a, const uint32_t* b, double bound) {
  return indiv_weights_check(PairRows{a, b}, bound);
}

MoveCheck three_set_checker_indiv_weights(const uint32_t* m, const uint32_t* x, const uint32_t* y, double bound) {
  return indiv_weights_check(ThreeRows{m, x, y}, bound);
}

MoveCheck set_pair_checker_piwe(const uint32_t* a, const uint32_t* b, double bound) {
  return piwe_check<false>(PairRows{a, b}, bound);
}

MoveCheck three_set_checker_piwe(const uint32_t* m, const uint32_t* x, const uint32_t* y, double bound) {
  return piwe_check<true>(ThreeRows{m, x, y}, bound);
}
