// Search fit tables and tree fits under implied weighting: the tables that
// the step counters of the packed characters index directly (their leading
// entries 0 up to the steps base), the steps base itself, and the fit of a
// tree from the counters a whole-tree down pass left, under plain and
// extended implied weighting.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/search.h"

int basic_steps_offset = 0;
double* sch_fitf = nullptr;
int sch_globmaxh = 0;
double* fit_increments = nullptr;
double *xfitf = nullptr, *xfitdif = nullptr;
double sch_xdopiwe_factor = 0;

namespace {

// Codes of extended implied weighting (set code of a record).
constexpr int32_t CONSTANT_LIMIT = 0x1FFFFFFF;  // above: member of a weighting set
constexpr int32_t OWN_FIT_LIMIT = 0x10000000;   // Sankoff: up to it the code is the cost divisor
inline int set_of(int32_t code) { return code & 0x0FFFFFFF; }

// The fit of e extra steps (e >= 1): the user function as every score
// reads it, or e / (k + e).
double fit_of_extra(int e) {
  if (e <= 0) return 0;
  return userdef_weighting_func ? user_fit_at(e) : e / (konk + e);
}

// A Sankoff record's cost divisor (a code of 0 would divide by zero: 1).
inline double divisor_of(int32_t code) { return code > 0 ? code : 1; }

bool in_a_sector() { return optim_hooks.sector_task(); }

// A character's own search fit table under individual concavities, read at
// counter c (bounded to the table: its leading zeros, then maximum +
// internal steps + 1 entries).
double own_fit(const PackedCharRecord& r, int c) {
  const int size = basic_steps_offset + r.max_steps + r.internal_steps + 1;
  if (c <= 0 || size <= 0) return 0;
  return r.fits[std::min(c, size - 1)];
}

// A weighting set's fit from its accumulated extra steps.
double set_fit(const WeightingSet& set) { return weighting_set_fit(set, set.current_steps); }

}  // namespace

double search_fit_at(int c) {
  if (c <= basic_steps_offset) return 0;
  if (c < sch_globmaxh) return sch_fitf[c];
  return fit_of_extra(c - basic_steps_offset);
}

double step_matrix_fit(const PackedCharRecord& r, double e) {
  if (e <= 0) return 0;
  return r.whole_fit ? fit_of_extra(static_cast<int>(e)) : e / (konk + e);
}

double fit_increment_at(int c) {
  if (c < basic_steps_offset) return 0;
  if (c < sch_globmaxh - 1) return fit_increments[c];
  return search_fit_at(c + 1) - search_fit_at(c);
}

void init_bassteps() { basic_steps_offset = 0; }

int basic_steps() { return basic_steps_offset; }

void check_bassteps_against(int character, int group, uint32_t uninf, int divisor) {
  const CharCode& cc = charcodes[character];
  int base;
  if (cc.additive && !(cc.sankoff && !cc.cstree)) {
    base = 1;
  } else if (group == 0) {
    base = divisor ? cc.minsteps / divisor : 1;
    if (ss_recurse_level || in_a_sector()) base = cc.minsteps;
  } else {
    base = divisor ? cc.minsteps / divisor : cc.minsteps;
  }
  if (uninf)
    for (int t = 0; t < ntax; ++t) {
      uint32_t entry = matrix_cell(backfrompack[t], character);
      if (entry == MISSING || !(entry & uninf)) continue;
      for (uint32_t left = uninf; left; left &= left - 1) {
        const uint32_t s = left & -left;
        if (!(entry & s)) continue;
        if (entry == s) {
          --base;
          break;
        }
        entry &= ~s;
      }
    }
  basic_steps_offset = std::max(basic_steps_offset, base);
}

void init_weighting_stuff() {
  int m = basic_steps_offset, size = sch_globmaxh;
  if (!in_a_sector()) {
    int largest_extra = 0;
    m = 0;
    for (int i = 0; i < non_sankoff_chars; ++i) {
      m = std::max(m, indcc[i].base_steps);
      largest_extra = std::max(largest_extra, indcc[i].internal_steps - indcc[i].base_steps);
    }
    size = ntax + m + 1 + largest_extra;
  } else if (multik_is_on) {
    if (ss_recurse_level == 0) size = ntax + m + userdef_fit_size + 1;
  } else {
    m = 0;
    size = ntax + userdef_fit_size + 1;
  }
  // The tables start at 0 up to m, so the offset that the counters start
  // from is m in every case.
  basic_steps_offset = m;
  size = std::max(size, m + 2);
  sch_globmaxh = size;
  sch_fitf = zloram_of<double>(static_cast<uint64_t>(size));
  fit_increments = zloram_of<double>(static_cast<uint64_t>(size));
  for (int i = m + 1; i < size; ++i) {
    sch_fitf[i] = fit_of_extra(i - m);
    fit_increments[i - 1] = sch_fitf[i] - sch_fitf[i - 1];
  }
  fit_increments[size - 1] = fit_of_extra(size - m) - sch_fitf[size - 1];
  if (!xdopiwe_stat) return;
  xfitf = zloram_of<double>(static_cast<uint64_t>(size));
  xfitdif = zloram_of<double>(static_cast<uint64_t>(size));
  if (userdef_weighting_func) {
    // The step of the table of given trees, so that a search prices a
    // constant-weight step as the scores of its trees do (that table's bound
    // may lower the number of steps it is taken at).
    double factor;
    {
      KeepFitTable keep;
      piwe_init(0);
      factor = xdopiwe_factor;
    }
    sch_xdopiwe_factor = factor;
  } else {
    const double q = xdopiwe_eqsteps, k = konk;
    sch_xdopiwe_factor = ((1 + q) / (1 + q + k) - q / (k + q)) * xdopiwe_user_factor;
  }
  for (int i = m + 1; i < size; ++i) xfitf[i] = (i - m) * sch_xdopiwe_factor;
  for (int i = m; i < size; ++i) xfitdif[i] = sch_xdopiwe_factor;
}

double get_setscores() {
  double total = 0;
  for (int j = 0; j < xdopiwe_numpacksets; ++j) {
    WeightingSet& set = xdopiwe_setlist[j];
    set.fit = set_fit(set);
    total += set.fit;
  }
  return total;
}

double calculate_tree_fits() {
  const int m = basic_steps_offset;
  const double k = konk;
  double f = 0;
  if (!xdopiwe_stat) {
    for (int i = 0; i < non_sankoff_chars; ++i) {
      const PackedCharRecord& r = indcc[i];
      if (r.base_steps && r.steps > 0) f += r.weight * search_fit_at(r.steps);
    }
    for (int i = non_sankoff_chars; i < totnc; ++i) {
      const PackedCharRecord& r = indcc[i];
      if (!r.base_steps) continue;
      f += step_matrix_fit(r, r.steps / divisor_of(r.set_code)) * r.weight;
    }
    for (int i = 0; i < num_cont; ++i) {
      const double e = contcodes[i].steps / 1000.0;
      if (e > 0) f += e / (k + e) * static_cast<uint32_t>(contcodes[i].weight);
    }
    if (engine_kind(CharKind::links).units()) f = engine_kind(CharKind::links).tree_fits(f, 0);
    return f;
  }
  const int sets = xdopiwe_numpacksets;
  if (sets > 0) set_all_wtsets_to_zero();
  // Steps of a member of packed set s (a code naming no packed set adds nothing).
  auto add_to_set = [&](int32_t code, double extra) {
    const int s = set_of(code);
    if (s < sets) xdopiwe_setlist[s].current_steps += extra;
  };
  for (int i = 0; i < non_sankoff_chars; ++i) {
    const PackedCharRecord& r = indcc[i];
    if (!r.base_steps) continue;
    const int c = r.steps;
    if (r.set_code > CONSTANT_LIMIT) {
      add_to_set(r.set_code, static_cast<double>(c - m) * r.weight);
    } else if (c > 0) {
      if (r.set_code == 0)
        f += r.weight * (multik_is_on && r.fits ? own_fit(r, c) : search_fit_at(c));
      else
        f += r.weight * (c < sch_globmaxh ? xfitf[c] : (c - m) * sch_xdopiwe_factor);
    }
  }
  for (int i = non_sankoff_chars; i < totnc; ++i) {
    const PackedCharRecord& r = indcc[i];
    if (!r.base_steps) continue;
    const int c = r.steps;
    if (r.set_code <= OWN_FIT_LIMIT) {
      const double e = c / divisor_of(r.set_code);
      if (e > 0) {
        if (multik_is_on)
          f += r.weight * e / (r.k + e) * r.k_ratio;
        else
          f += e / (k + e) * r.weight;
      }
    } else if (r.set_code > CONSTANT_LIMIT) {
      add_to_set(r.set_code, static_cast<double>(c) * r.weight);
    } else if (c > 0) {
      f += c * sch_xdopiwe_factor * r.weight;
    }
  }
  for (int i = 0; i < num_cont; ++i) {
    const ContinuousRecord& r = contcodes[i];
    const double e = r.steps / 1000.0, w = static_cast<uint32_t>(r.weight);
    if (r.set_code > CONSTANT_LIMIT)
      add_to_set(r.set_code, e * w);
    else if (e > 0 && r.set_code == 0)
      f += multik_is_on ? e / (r.k + e) * w * r.k_ratio : e / (k + e) * w;
    else if (e > 0)
      f += e * sch_xdopiwe_factor * w;
  }
  if (engine_kind(CharKind::links).units()) f = engine_kind(CharKind::links).tree_fits(f, 1);
  if (sets > 0) f += get_setscores();
  return f;
}
