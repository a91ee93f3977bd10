/*
 * Holds the two global sets of search values and the arithmetic that turns saved settings into
 * dialog numbers and back. The sectorial functions share one SectorialSizes: sectorial_opening
 * builds it, and the change handlers then edit it in place, updating the check, the sensitivities
 * and the label number together.
 */
#include "gui/dialogs/new_tech_subdialogs_text.h"

#include <algorithm>

#include "core/core.h"

NewTechWork new_tech_work;
NewTechSubValues new_tech_sub;

int composed_sector_fuses(const NewTechSubValues& v) { return std::min(v.sector_fuse_count, 3); }

int giveup_shown(int percent) { return percent == 0 ? 100 : percent; }
int giveup_saved(int shown) { return shown == 100 ? 0 : shown; }

int drift_maxabs_shown(double maxabs) { return static_cast<int>(maxabs); }
int drift_maxrel_shown(double maxrel) { return static_cast<int>(100 * maxrel); }
int drift_xfactor_shown(double xfactor) { return static_cast<int>(10 * xfactor); }

SectorLabels sector_labels(int n) {
  return {fmt("Changes in sectors of size below %i", n), fmt("Changes in sectors of size above %i", n),
          fmt("...below %i, use", n)};
}

namespace {
// Drifting is set apart when the combination takes over from a smaller size.
void set_drift_enabling(SectorialSizes& s) {
  s.drift_on = s.comb > s.drift;
  s.label = s.drift_on ? s.drift : s.comb;
}
}  // namespace

SectorialSizes sectorial_opening(int drift, int comb) {
  SectorialSizes s;
  s.drift = drift;
  s.comb = comb;
  s.comb_on = comb != 0;
  s.comb_spin_on = s.comb_on;
  // With comb 20 and drift 30 the combination takes over first, so drifting opens insensitive and
  // the labels say 20. A comb of 0 means no combination, and the labels then follow drift.
  const bool comb_first = comb != 0 && drift >= comb;
  s.drift_on = !comb_first;
  s.label = comb_first ? comb : drift;
  return s;
}

void sectorial_drift_changed(SectorialSizes& s, int drift) {
  s.drift = drift;
  s.label = s.comb_on ? std::min(drift, s.comb) : drift;
  if (s.drift >= s.comb) {
    s.comb_on = 0;
    s.comb_spin_on = 0;
  }
}

void sectorial_comb_changed(SectorialSizes& s, int comb) {
  s.comb = comb;
  set_drift_enabling(s);
}

void sectorial_comb_clicked(SectorialSizes& s) {
  s.comb_on = !s.comb_on;
  if (s.comb_on) {
    // A first tick with no stored size borrows the drift size. The two are then equal, so drift_on
    // becomes 0.
    if (s.comb == 0) s.comb = s.drift;
    s.drift_on = s.comb > s.drift;
    s.comb_spin_on = 1;
    s.label = std::min(s.comb, s.drift);
  } else {
    s.drift_on = 1;
    s.comb_spin_on = 0;
    s.label = s.drift;
  }
}

void rss_minimum_changed(int& minimum, int& maximum) {
  if (minimum > maximum) maximum = minimum;
}
void rss_maximum_changed(int& minimum, int& maximum) {
  if (maximum < minimum) minimum = maximum;
}
// The clamp matters at the ends: a saved 0 would show as 100 and is cut to 99.
int rss_factor_shown(int ssmaxsubfactor) { return std::clamp(100 - ssmaxsubfactor, 1, 99); }
int rss_factor_saved(int shown) { return std::clamp(100 - shown, 1, 99); }

int fusing_global_clicked(int copy, int working) {
  if (copy != 0) return 0;
  return working ? working : 3;
}
