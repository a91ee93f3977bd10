// State recoding of paired characters: once the states of a pair are
// matched and its settings compared, the cells of both members are rewritten
// in the combined state numbering (combined state k is entry k of the pair's
// translation), so that they can be compared and merged cell by cell. Before
// the Bremer comparison the pairs are only marked when their cells differ,
// and recoded afterwards.
#include "compare/dataset/dataset.h"
#include "compare/dataset/pairing.h"
#include "core/core.h"
#include "data/data.h"

namespace {

constexpr unsigned char NONE = 255;  // no state on that side of an entry

// One taxon's cells of a pair in combined states; an empty set stands for
// no state at all (the callers decide what that means).
struct Recoded {
  uint32_t x = 0, y = 0;
  bool skipped = false;  // the translation has no entries
};

Recoded recode(int a, uint32_t x, uint32_t y) {
  Recoded r;
  if (!gmatchst[a]) {
    r.x = x;
    r.y = y;
    return r;
  }
  const StateTranslation& list = *gmatchst[a];
  const int n = translation_size(list);
  if (n == 0) {
    r.x = r.y = MISSING;
    r.skipped = true;
    return r;
  }
  r.x = x == MISSING ? MISSING : 0;
  for (int k = 0; k < n; ++k) {
    const StatePair& e = list[k];
    if (x != MISSING && e.a != NONE && (x >> e.a & 1)) r.x |= uint32_t{1} << k;
    if (y != MISSING && e.b != NONE && (y >> e.b & 1)) r.y |= uint32_t{1} << k;
  }
  return r;
}

uint32_t missing_if_empty(uint32_t cell) { return cell ? cell : MISSING; }

// The paired discrete characters of the first dataset, in its order.
template <class F>
void for_each_discrete_pair(F&& step) {
  for (int i = 0; i < firstnc; ++i) {
    const int a = ortucura(i);
    const int b = chartochar[a];
    if (b >= 0 && is_discrete_column(a) && is_discrete_column(b)) step(a, b);
  }
}

void compare_all_settings() {
  inited_report = 0;
  for (int i = 0; i < firstnc; ++i) {
    const int a = ortucura(i);
    if (chartochar[a] >= 0) report_unmatched_settings(a);
  }
  inited_report = 0;
}

// The derived values of the recoded characters, computed again.
void recompute_derived_values() {
  for_each_discrete_pair([](int a, int b) { charcodes[a].changed = charcodes[b].changed = 1; });
  derived_values_out_of_date();
  set_charcodes();
}

bool both_have_characters() { return firstnc > 0 && secnc > 0 && !chartochar.empty(); }

}  // namespace

void compatibilize_disc_states(int a) {
  const int b = chartochar[a];
  if (b < 0 || !is_discrete_column(a) || !is_discrete_column(b)) return;
  const bool reordered = dcomp_run.stateseq_mark.size() > static_cast<size_t>(a) && dcomp_run.stateseq_mark[a] != 0;
  for (int t = 0; t < nt; ++t) {
    const uint32_t x = matrix_cell(t, a), y = matrix_cell(t, b);
    if (x == MISSING && y == MISSING) continue;
    const Recoded r = recode(a, x, y);
    const uint32_t xr = missing_if_empty(r.x), yr = missing_if_empty(r.y);
    if (yr != y || xr != yr) {
      set_matrix_cell(t, a, xr);
      set_matrix_cell(t, b, yr);
    } else if (reordered) {
      set_matrix_cell(t, a, xr);
    }
  }
}

void mark_chars_with_cell_diffs(int a) {
  const int b = chartochar[a];
  if (b < 0 || !is_discrete_column(a) || !is_discrete_column(b)) return;
  const std::vector<unsigned char>& unique = dcomp_run.isuniquetax;
  for (int t = 0; t < nt; ++t) {
    const bool shared = t < static_cast<int>(unique.size()) ? !unique[t] : !tax_from_one_matrix(t);
    if (!shared) continue;
    const uint32_t x = matrix_cell(t, a), y = matrix_cell(t, b);
    if (x == MISSING && y == MISSING) continue;
    const Recoded r = recode(a, x, y);
    if (r.skipped || (!r.x && !r.y)) continue;
    if (missing_if_empty(r.x) != missing_if_empty(r.y)) {
      typeofdiff[a] |= DIFF_BEFORE_RECODE;
      return;
    }
  }
}

void charmerge() {
  if (!both_have_characters()) return;
  compare_all_settings();
  for_each_discrete_pair([](int a, int) { compatibilize_disc_states(a); });
  recompute_derived_values();
}

void charnotmerge() {
  if (!both_have_characters()) return;
  compare_all_settings();
  for_each_discrete_pair([](int a, int) { mark_chars_with_cell_diffs(a); });
  recompute_derived_values();
}

void chardomerge() {
  if (!both_have_characters()) return;
  inited_report = 0;
  for_each_discrete_pair([](int a, int) { compatibilize_disc_states(a); });
  recompute_derived_values();
}
