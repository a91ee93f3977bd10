// The fit of a tree under implied weighting from the counters a whole-tree
// down pass left, under plain and extended implied weighting, and the fits
// of the packed weighting sets.
#include <algorithm>
#include <cstdint>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/search.h"

namespace {

// Codes of extended implied weighting (set code of a record).
constexpr int32_t CONSTANT_LIMIT = 0x1FFFFFFF;  // above: member of a weighting set
constexpr int32_t OWN_FIT_LIMIT = 0x10000000;   // Sankoff: up to it the code is the cost divisor
inline int set_of(int32_t code) { return code & 0x0FFFFFFF; }

// A Sankoff record's cost divisor (a code of 0 would divide by zero: 1).
inline double divisor_of(int32_t code) { return code > 0 ? code : 1; }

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
