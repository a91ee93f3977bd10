// The engine variables, the score-checker slots and their choice for the
// weighting in force, and the move checkers of the bit-packed cells: the
// added cost of joining a clipped subtree to a branch (set-pair: two rows;
// three-set: a row against the union of two), bounded, with early cut-off.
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

uint32_t* check_row_a = nullptr;
uint32_t* check_row_b = nullptr;
double cost_bound = 0;
double move_cost = 0;
double best_move_cost = 0;
int within_bound = 0;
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

double (*set_pair_checker)() = set_pair_checker_uniform;
double (*three_set_checker)(const uint32_t*, const uint32_t*, const uint32_t*) = three_set_checker_uniform;
double (*unpacked_checker)(int, int, int) = unpacked_checker_standard;
double (*unpacked_double_checker)(int, int, int) = unpacked_double_checker_standard;
void (*and_list_builder)(int, int, int) = set_and_list_no_weights;
int (*move_checker)(CandidateMove*, CandidateMove*, int, int, int) = check_good_moves_multiple_trees;
void (*fill_onclip_diff)(int, int) = fill_onclip_diff_standard;
double (*relative_fit_difference)(int, int) = relative_fit_difference_standard;

long long integer_bound(double bound) {
  if (!(bound < 2147483647.0)) return 2147483647;  // an absent bound (and a NaN)
  if (bound <= -2147483648.0) return -2147483648LL;
  return static_cast<long long>(bound);  // truncation towards zero
}

void set_score_checkers() {
  const bool implied = dopiwe != 0, extended = implied && xdopiwe_stat;
  if (extended) {
    if (engine_kind(CharKind::links).units())
      errmsg("Searches under extended implied weighting with character complexes are not available yet");
    unpacked_checker = unpacked_checker_xpiwe;
    unpacked_double_checker = unpacked_double_checker_xpiwe;
    fill_onclip_diff = fill_onclip_diff_xxxpiwexxx;
    relative_fit_difference = relative_fit_difference_xxxpiwexxx;
  } else if (implied) {
    unpacked_checker = unpacked_checker_piwe;
    unpacked_double_checker = unpacked_double_checker_piwe;
    fill_onclip_diff = fill_onclip_diff_piwe;
    relative_fit_difference = relative_fit_difference_piwe;
  } else {
    unpacked_checker = unpacked_checker_standard;
    unpacked_double_checker = unpacked_double_checker_standard;
    fill_onclip_diff = fill_onclip_diff_standard;
    relative_fit_difference = relative_fit_difference_standard;
  }
  move_checker = check_good_moves_multiple_trees;
  ands_in_use = 0;
  if (uniform_weights) {
    set_pair_checker = (use_alt_bit_searches & 2) ? set_pair_checker_uniform_alt : set_pair_checker_uniform;
    three_set_checker = three_set_checker_uniform;
    if (user_wants_ands && (nc8 || nc16 || nc32)) {
      ands_in_use = 1;
      and_list_builder = set_and_list_no_weights;
    }
  } else if (extended) {
    set_pair_checker = set_pair_checker_xpiwe;
    three_set_checker = three_set_checker_xpiwe;
  } else if (implied) {
    set_pair_checker = set_pair_checker_piwe;
    three_set_checker = three_set_checker_piwe;
  } else if (store_individual_weights) {
    set_pair_checker = set_pair_checker_indiv_weights;
    three_set_checker = three_set_checker_indiv_weights;
  } else {
    set_pair_checker = set_pair_checker_global_weights;
    three_set_checker = three_set_checker_global_weights;
  }
}

void use_implied_weights_set_pair_checker() {
  set_pair_checker = xdopiwe_stat ? set_pair_checker_xpiwe : set_pair_checker_piwe;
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
// move_cost the bound less the steps to spare (the steps plus the bound's
// fraction); or cut off, with nothing written.
double finish_uniform(bool within, long long t, long long steps) {
  if (!within) return move_cost;
  within_bound = 1;
  move_cost = cost_bound - static_cast<double>(t - steps);
  return move_cost;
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
double global_weights_check(const Rows& rows) {
  within_bound = 0;
  const long long t = integer_bound(cost_bound);
  long long sum = 0;
  bool within = true;
  field_rules::for_each_group([&]<int W>(int s, int e, int) {
    for (int i = s; within && i < e; ++i) {
      sum += static_cast<long long>(std::popcount(empty_flags<W>(rows.at(i)))) * globwts[i];
      if (sum > t) within = false;
    }
  });
  return finish_uniform(within, t, sum);
}

// Individual weights: the weight of each empty field's record, tested after
// each field; move_cost is the sum itself.
template <class Rows>
double indiv_weights_check(const Rows& rows) {
  within_bound = 0;
  const long long t = integer_bound(cost_bound);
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
  if (!within) return move_cost;
  within_bound = 1;
  move_cost = static_cast<double>(sum);
  return move_cost;
}

// Implied weights: weight x the fit of one more step at each empty field's
// step counter, tested after each field: the set-pair check stops when the
// sum reaches the bound (strict = false), the three-set check only when it
// passes it (strict = true).
template <bool strict, class Rows>
double piwe_check(const Rows& rows) {
  within_bound = 0;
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
        if (strict ? sum > cost_bound : sum >= cost_bound) {
          within = false;
          return;
        }
        f &= f - 1;
      }
    }
  });
  if (!within) return move_cost;
  within_bound = 1;
  move_cost = sum;
  return move_cost;
}

}  // namespace

double set_pair_checker_uniform() {
  within_bound = 0;
  const long long t = integer_bound(cost_bound);
  long long steps = 0;
  const bool within = engine_kernels.pair_steps(check_row_a, check_row_b, t, &steps);
  return finish_uniform(within, t, steps);
}

// The 64-bit form: the same rows read as 64-bit words up to the packing's
// 64-bit group ends (groups aligned to 64 bits).
double set_pair_checker_uniform_alt() {
  within_bound = 0;
  const long long t = integer_bound(cost_bound);
  long long steps = 0;
  const uint32_t *a = check_row_a, *b = check_row_b;
  auto group = [&]<int W>(int s, int e) {
    for (int i = s; i < e; ++i) {
      steps += std::popcount(empty_flags<W>(load2(a + 2 * i) & load2(b + 2 * i)));
      if (steps > t) return false;
    }
    return true;
  };
  const bool within = group.template operator()<2>(0, nc2_64) && group.template operator()<4>(nc2_64, nc4_64) &&
                      group.template operator()<8>(nc4_64, nc8_64);
  return finish_uniform(within, t, steps);
}

double three_set_checker_uniform(const uint32_t* m, const uint32_t* x, const uint32_t* y) {
  within_bound = 0;
  const long long t = integer_bound(cost_bound);
  long long steps = 0;
  const bool within = engine_kernels.three_steps(m, x, y, t, &steps);
  return finish_uniform(within, t, steps);
}

double set_pair_checker_global_weights() { return global_weights_check(PairRows{check_row_a, check_row_b}); }

double three_set_checker_global_weights(const uint32_t* m, const uint32_t* x, const uint32_t* y) {
  return global_weights_check(ThreeRows{m, x, y});
}

double set_pair_checker_indiv_weights() { return indiv_weights_check(PairRows{check_row_a, check_row_b}); }

double three_set_checker_indiv_weights(const uint32_t* m, const uint32_t* x, const uint32_t* y) {
  return indiv_weights_check(ThreeRows{m, x, y});
}

double set_pair_checker_piwe() { return piwe_check<false>(PairRows{check_row_a, check_row_b}); }

double three_set_checker_piwe(const uint32_t* m, const uint32_t* x, const uint32_t* y) {
  return piwe_check<true>(ThreeRows{m, x, y});
}
