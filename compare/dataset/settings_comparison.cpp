// The settings of each pair of characters compared: additivity, weight and,
// for two additive characters, the order of their states. Each difference is
// reported and settled by the user or a preset; the first dataset's
// character, which the combined dataset keeps, ends with the chosen
// settings. When the state translation of two additive characters changes
// the order of the states, the translation is reordered so that the
// combined states follow one of the two sequences.
#include <algorithm>
#include <string>
#include <vector>

#include "compare/dataset/dataset.h"
#include "compare/dataset/pairing.h"
#include "core/core.h"
#include "data/data.h"

namespace {

constexpr unsigned char NONE = 255;  // no state on that side of an entry

const char* additivity_word(const CharCode& c) { return c.additive ? "additive" : "nonadditive"; }

const char* name_of(int c) { return charnames && charnames[c] ? charnames[c] : ""; }

// The entries of the translation of a, up to its end.
std::vector<StatePair> entries_of(int a) {
  const StateTranslation& list = *gmatchst[a];
  return std::vector<StatePair>(list.begin(), list.begin() + translation_size(list));
}

// Stores entries as the translation of a, ended by the end mark.
void store_entries(int a, const std::vector<StatePair>& entries) {
  StateTranslation list;
  list.fill(StatePair{});
  std::copy_n(entries.begin(), std::min<size_t>(entries.size(), 32), list.begin());
  gmatchst[a] = list;
}

// The state-order mark of two additive characters: 0 when the translation
// of a keeps the sequence of b's states, else what check_add_dists says.
int state_order_mark(int a) {
  if (!gmatchst[a]) return 0;
  int previous = -1;
  for (const StatePair& e : entries_of(a)) {
    if (e.b == NONE) continue;
    if (e.b < previous) return check_add_dists(a);
    previous = e.b;
  }
  return 0;
}

int ask_about_settings(int preset, const char* what, const char* first, const char* second, const std::string& text) {
  std::string question = text;
  if (second)
    question += fmt("Set to %s %s / %s\nPreserve setting of %s?\n", what, first, second, nam1pt());
  else
    question += fmt("Set to %s / %s\nPreserve setting of %s?\n", what, first, nam1pt());
  return decision_query(preset, "Character settings...", question) ? 1 : 0;
}

void mark_both(int a, int b, unsigned char bit) {
  typeofdiff[a] |= bit;
  typeofdiff[b] |= bit;
}

}  // namespace

int translation_size(const StateTranslation& list) {
  int n = 0;
  while (n < 32 && (list[n].a != NONE || list[n].b != NONE)) ++n;
  return n;
}

int settings_query(const char* what, const char* first, const char* second, const std::string& text) {
  return ask_about_settings(autoresponse_settings, what, first, second, text);
}

int stateseq_query(const char* what, const char* first, const char* second, const std::string& text) {
  return ask_about_settings(autoresponse_stateseq, what, first, second, text);
}

int check_add_dists(int a) {
  const std::vector<StatePair> e = entries_of(a);
  for (size_t i = 0; i < e.size(); ++i)
    for (size_t j = i + 1; j < e.size(); ++j) {
      if (e[i].a == NONE || e[i].b == NONE || e[j].a == NONE || e[j].b == NONE) continue;
      if (e[j].a - e[i].a != e[j].b - e[i].b) return 2;
    }
  return 1;
}

void easy_add_reordering(int a) {
  const std::vector<StatePair> e = entries_of(a);
  if (e.empty()) return;
  // A missing state counts as smaller than any state.
  const int first_a = e[0].a == NONE ? -1 : e[0].a;
  const int first_b = e[0].b == NONE ? -1 : e[0].b;
  if (first_a >= first_b) return;
  size_t lead = 0;
  int largest = -1;
  for (; lead < e.size() && e[lead].a != NONE; ++lead)
    if (e[lead].b != NONE) largest = std::max(largest, static_cast<int>(e[lead].b));
  size_t moved = lead;
  while (moved < e.size() && e[moved].a == NONE && e[moved].b != NONE && e[moved].b <= largest) ++moved;
  std::vector<StatePair> reordered(e.begin() + static_cast<long>(lead), e.begin() + static_cast<long>(moved));
  reordered.insert(reordered.end(), e.begin(), e.begin() + static_cast<long>(lead));
  reordered.insert(reordered.end(), e.begin() + static_cast<long>(moved), e.end());
  store_entries(a, reordered);
}

void hard_add_reordering(int a) {
  const std::vector<StatePair> e = entries_of(a);
  std::vector<StatePair> reordered;
  for (int j = 0; j < 32; ++j)
    for (const StatePair& p : e)
      if (p.b == j) {
        reordered.push_back(p);
        break;
      }
  store_entries(a, reordered);
}

void report_unmatched_settings(int a) {
  const int b = chartochar[a];
  if (b < 0) return;
  CharCode& ca = charcodes[a];
  CharCode& cb = charcodes[b];
  if (dcomp_run.stateseq_mark.size() < static_cast<size_t>(nc)) dcomp_run.stateseq_mark.resize(static_cast<size_t>(nc));
  if (typeofdiff.size() < static_cast<size_t>(nc)) typeofdiff.resize(static_cast<size_t>(nc));
  dcomp_run.stateseq_mark[a] = 0;
  const bool sankoff = ca.sankoff || cb.sankoff;
  const bool weights_differ = ca.weight != cb.weight;
  int m = 0;
  bool needed;
  if (ca.additive && cb.additive && !sankoff) {
    m = state_order_mark(a);
    needed = m == 2 || weights_differ;
  } else {
    needed = ca.additive != cb.additive || ca.sankoff != cb.sankoff || weights_differ ||
             (sankoff && ca.ancestral != cb.ancestral && (ca.asymmetric || cb.asymmetric));
  }
  if (!needed) {
    // A shifted sequence is brought in line without a word.
    if (m == 1) {
      mark_both(a, b, DIFF_STATE_ORDER);
      dcomp_run.stateseq_mark[a] = 1;
      easy_add_reordering(a);
    }
    return;
  }
  // The progress line goes before the report and its question.
  erdil();
  if (!inited_report) report("\nCharacter-state settings:\n");
  inited_report |= 1;
  const std::string na = cut45(name_of(a)), nb = cut45(name_of(b));
  const std::string d1 = cut45(nam1pt()), d2 = cut45(nam2pt());
  report(fmt("\n  Characters %i (%s) of %s\n", curtoora(a), na, d1));
  report(fmt("      and    %i (%s) of %s\n", curtoorb(b), nb, d2));
  const std::string prefix = fmt("Char. %i (%s) - matrix %s\n     and \n      %i (%s) - matrix %s\n\n", curtoora(a), na,
                                 d1, curtoorb(b), nb, d2);
  if (ca.additive != cb.additive && !sankoff) {
    ++dcomp_run.comp_add;
    mark_both(a, b, DIFF_ADDITIVITY);
    const int keep = settings_query(additivity_word(ca), additivity_word(cb), nullptr, prefix);
    if (!keep) {
      ca.additive = cb.additive;
      ca.changed = 1;
    }
    report(fmt("      Character set as %s (as in %s)\n", additivity_word(ca), keep ? nam1pt() : nam2pt()));
  }
  if (weights_differ) {
    ++dcomp_run.comp_weights;
    mark_both(a, b, DIFF_WEIGHT);
    const std::string wa = std::to_string(ca.weight), wb = std::to_string(cb.weight);
    const int keep = settings_query("different weights", wa.c_str(), wb.c_str(), prefix);
    if (keep) {
      cb.weight = ca.weight;
      cb.changed = 1;
    } else {
      ca.weight = cb.weight;
      ca.changed = 1;
    }
    report(fmt("      Weight set to %i (as in %s)\n", ca.weight, keep ? nam1pt() : nam2pt()));
  }
  if (m) {
    mark_both(a, b, DIFF_STATE_ORDER);
    dcomp_run.stateseq_mark[a] = m;
    if (m == 1) {
      easy_add_reordering(a);
    } else {
      ++dcomp_run.comp_stateseq;
      const int keep = stateseq_query("different state order", "distances (additive char.)", nullptr, prefix);
      easy_add_reordering(a);
      if (keep) {
        report(fmt("      state-sequence in %s will be retained", nam1pt()));
      } else {
        report(fmt("      state-sequence in %s will be changed to that in %s", nam1pt(), nam2pt()));
        hard_add_reordering(a);
      }
    }
    report("\n");
  }
  if (sankoff) errmsg("Sorry, comparison for Sankoff characters not yet implemented");
  derived_values_out_of_date();
}
