// State matching: the states of a pair of discrete characters are paired by
// name, identical names first, then mutually most similar names after a
// question. States left unpaired are reported, and when the pairing is not
// state k with state k a translation list is stored for the pair: entry c of
// the list is combined state c, made of a state of the first dataset's
// character and one of the second's.
#include <algorithm>
#include <array>

#include "compare/dataset/dataset.h"
#include "compare/dataset/pairing.h"
#include "core/core.h"
#include "data/data.h"

namespace {

constexpr int NO_NAMED_STATES = 32;  // the last named state when state 0 is unnamed

// One state's slot of a correspondence table.
struct StateSlot {
  int partner = -1;  // the paired state of the other character
  int best = -1;     // the most similar state of the other character so far
  double similarity = 0;
};

// The correspondence of the pair last matched: a table per character, the
// last named state of each, and whether the pair has no state names at all
// (states then correspond by number and no translation is stored).
struct StateTables {
  std::array<StateSlot, 32> statatob, statbtoa;
  int lasnamedina = NO_NAMED_STATES, lasnamedinb = NO_NAMED_STATES;
  bool unnamed = false;
};
StateTables tables;

// The last named state of column c: the one before the first unnamed state
// (NO_NAMED_STATES when state 0 is unnamed).
int last_named_state(int c) {
  int k = 0;
  while (k < 32 && state_name(c, k)) ++k;
  return k == 0 ? NO_NAMED_STATES : k - 1;
}

// The named states of a character: 0 to its last named state.
int named_count(int last) { return last == NO_NAMED_STATES ? 0 : last + 1; }

void pair_states(int i, int j) {
  tables.statatob[i].partner = j;
  tables.statbtoa[j].partner = i;
}

const char* name_or_empty(const char* name) { return name ? name : ""; }

// The name of the character of column c.
const char* char_name(int c) { return name_or_empty(charnames ? charnames[c] : nullptr); }

void states_heading() {
  if (dcomp_run.inited_state_report) return;
  dcomp_run.inited_state_report = 1;
  report("\nStates report:\n\n");
}

// The named states of column c left without a partner in table, until the
// first unpartnered state without a name.
void report_unmatched_of(int c, const std::array<StateSlot, 32>& table, const char* dataset) {
  for (int i = 0; i < 32; ++i) {
    if (table[i].partner >= 0) continue;
    const char* name = state_name(c, i);
    if (!name) break;
    ++dcomp_run.comp_states;
    states_heading();
    report(fmt("      Unmatched state - %s (%i) in %s: ch. %s (%i)\n", name, i, dataset, char_name(c), own_number(c)));
  }
}

}  // namespace

int state_match_query(int a, int b, int i, int j) {
  const char* si = state_name(a, i);
  const char* sj = state_name(b, j);
  const double s = needwunsch_cmp(si, sj, nullptr, nullptr, name_match_limit);
  if (s < name_match_limit) return 0;
  if (s == 1) return 1;
  erdil();
  states_heading();
  if (!(inited_report & 2)) {
    report(fmt("      Characters %i (%s) of %s\n", curtoora(a), cut45(char_name(a)), cut45(nam1pt())));
    report(fmt("          and    %i (%s) of %s\n", curtoorb(b), cut45(char_name(b)), cut45(nam2pt())));
    report(fmt("     %45s     %-45s\n", cut45(nam1pt()), cut45(nam2pt())));
    report("                              --------------------     -------------------- \n");
  }
  std::string question = inited_report ? "" : "Equivalence between states:\n\n";
  question += fmt("    State %i (%s) of char. %i (%s) - matrix %s\n", i, si, curtoora(a), char_name(a), nam1pt());
  question += "     and \n";
  question += fmt("    State %i (%s) of char. %i (%s) - matrix %s\n", j, sj, curtoorb(b), char_name(b), nam2pt());
  question += "\nAre they the same state ? ";
  inited_report |= 3;
  const bool same = decision_query(autoresponse_states, "Character state matching", question);
  report(fmt("     %45s  %c  %-45s\n", cut45(si), same ? '=' : '!', cut45(sj)));
  return same;
}

void report_unmatched_states(int a, int b) {
  report_unmatched_of(a, tables.statatob, nam1pt());
  report_unmatched_of(b, tables.statbtoa, nam2pt());
}

void nitstatcorresp(int a, int b) {
  if (!is_discrete_column(a) || !is_discrete_column(b)) return;
  tables = StateTables();
  if (!statenames || !statenames[a] || !statenames[b]) {
    for (int k = 0; k < 32; ++k) {
      tables.statatob[k].partner = k;
      tables.statbtoa[k].partner = k;
    }
    tables.unnamed = true;
    return;
  }
  tables.lasnamedina = last_named_state(a);
  tables.lasnamedinb = last_named_state(b);
  const int na = named_count(tables.lasnamedina), nb = named_count(tables.lasnamedinb);
  auto& ta = tables.statatob;
  auto& tb = tables.statbtoa;
  // Identical names.
  for (int i = 0; i < na; ++i)
    for (int j = 0; j < nb && ta[i].partner < 0; ++j) {
      if (tb[j].partner >= 0 || locasediff(state_name(a, i), state_name(b, j))) continue;
      pair_states(i, j);
      ta[i].similarity = tb[j].similarity = 1;
    }
  // The state after a's named states, beyond b's named states, keeps its
  // number on both sides.
  const int next = tables.lasnamedina + 1;
  if (next <= 31 && next > tables.lasnamedinb) pair_states(next, next);
  if (use_string_matching) {
    // Similar names: the best candidate of each state.
    for (int i = 0; i < na; ++i) {
      if (ta[i].partner >= 0) continue;
      for (int j = 0; j < nb; ++j) {
        if (tb[j].partner >= 0) continue;
        const double s = needwunsch_cmp(state_name(a, i), state_name(b, j), nullptr, nullptr, name_match_limit);
        if (s < name_match_limit) continue;
        if (s > ta[i].similarity) {
          ta[i].similarity = s;
          ta[i].best = j;
        }
        if (s > tb[j].similarity) {
          tb[j].similarity = s;
          tb[j].best = i;
        }
      }
    }
    // Mutual best candidates are put to the user.
    for (int i = 0; i < na; ++i)
      for (int j = 0; j < nb && ta[i].partner < 0; ++j) {
        if (tb[j].partner >= 0 || ta[i].best != j || tb[j].best != i) continue;
        if (state_match_query(a, b, i, j)) pair_states(i, j);
        if (inited_report & 2) inited_report = 1;
      }
  }
  report_unmatched_states(a, b);
}

void store_imperfect_matches(int a) {
  const int b = chartochar[a];
  if (b < 0 || !is_discrete_column(a) || !is_discrete_column(b) || tables.unnamed) return;
  if (tables.lasnamedina == tables.lasnamedinb) {
    bool identity = true;
    for (int k = 0; k < named_count(tables.lasnamedina); ++k)
      if (tables.statatob[k].partner != k || tables.statbtoa[k].partner != k) identity = false;
    if (identity) return;
  }
  StateTranslation list;
  list.fill(StatePair{});
  int n = 0;
  const auto present_b = static_cast<uint32_t>(charcodes[b].states);
  // The states of a that the list covers: those present in a, and those
  // paired with a state present in b (whose cells would otherwise lose
  // their state when they are recoded).
  auto present_a = static_cast<uint32_t>(charcodes[a].states);
  for (int j = 0; j < 32; ++j)
    if ((present_b >> j & 1) && tables.statbtoa[j].partner >= 0) present_a |= uint32_t{1} << tables.statbtoa[j].partner;
  for (int k = 0; k < 32 && (uint32_t{1} << k) <= present_a; ++k) {
    const int partner = tables.statatob[k].partner;
    list[n++] = StatePair{static_cast<unsigned char>(k), static_cast<unsigned char>(partner >= 0 ? partner : 255)};
  }
  for (int j = 0; j < 32 && (uint32_t{1} << j) <= present_b; ++j) {
    if (tables.statbtoa[j].partner >= 0) continue;
    if (n == 32) {
      mywarn("Fusing characters %i and %i results in more than 32 states\nStates beyond 32 will be changed to missing",
             a, b);
      break;
    }
    list[n++] = StatePair{255, static_cast<unsigned char>(j)};
  }
  gmatchst[a] = list;
}
