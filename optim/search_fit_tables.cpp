// The search fit tables of implied weighting: the tables that the step
// counters of the packed characters index directly (their leading entries 0
// up to the steps base), the steps base itself, and the fits they give.
#include <algorithm>
#include <cstdint>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"

int basic_steps_offset = 0;
double* sch_fitf = nullptr;
int sch_globmaxh = 0;
double* fit_increments = nullptr;
double *xfitf = nullptr, *xfitdif = nullptr;
double sch_xdopiwe_factor = 0;

Keep<int> keep_search_fit_entries(int value) { return Keep<int>(sch_globmaxh, value); }

namespace {

// The fit of e extra steps (e >= 1): the user function as every score
// reads it, or e / (k + e).
double fit_of_extra(int e) {
  if (e <= 0) return 0;
  return userdef_weighting_func ? user_fit_at(e) : e / (konk + e);
}

bool in_a_sector() { return optim_hooks.sector_task(); }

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
    if (search_hooks.recursion_level() || in_a_sector()) base = cc.minsteps;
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
    if (search_hooks.recursion_level() == 0) size = ntax + m + userdef_fit_size + 1;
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
