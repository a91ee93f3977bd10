// Character matching: each character of the first dataset is paired with at
// most one of the second, first by the forced pairs of the forced-matches
// file, then by identical names and states, then by similar names (asking
// where the case is not clear). The unpaired characters are reported with
// their best remaining matches, and the states of every pair are matched.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "compare/dataset/dataset.h"
#include "compare/dataset/pairing.h"
#include "core/core.h"
#include "data/data.h"

namespace {

constexpr int LANDMARK_TYPE = 16;  // the data type of a landmark configuration

const char* name_of(int c) { return charnames ? charnames[c] : nullptr; }

bool has_name(int c) { return name_of(c) != nullptr; }

char* const* names_of_states(int c) { return statenames ? statenames[c] : nullptr; }

int landmark_points(int c) { return data_kind(CharKind::landmarks).points(c); }

int landmark_dims(int c) { return data_kind(CharKind::landmarks).dims(c); }

bool same_landmark_shape(int a, int b) {
  return landmark_points(a) == landmark_points(b) && landmark_dims(a) == landmark_dims(b);
}

// The similarity of two names, each cut to its first 45 characters.
double name_similarity(const char* n1, const char* n2) {
  // strnlen keeps the end pointers inside short names: a 12-letter name ends at n + 12 and a
  // 60-letter one at n + 45, so differences after the 45th character don't count.
  const size_t l1 = strnlen(n1, 45), l2 = strnlen(n2, 45);
  return needwunsch_cmp(n1, n2, n1 + l1, n2 + l2, name_match_limit);
}

// The heading of the character report, before its first question or line.
void start_character_report() {
  erdil();
  // The flag lets the heading through once, however many questions follow; check_char_idents
  // clears it before the matching passes.
  if (inited_report) return;
  inited_report = 1;
  report("Equivalence between characters ( =same !different):\n\n");
  report(fmt("     %45s     %-45s\n", cut45(nam1pt()), cut45(nam2pt())));
  report("                              --------------------     -------------------- \n");
}

// The states of character c as matching counts them: the highest state
// observed or the last state named, whichever lies higher, so that a named
// state that no taxon of one dataset shows still counts there.
int state_count(int c) {
  int n = charcodes[c].numstates;
  if (char* const* names = names_of_states(c)) {
    // Counting stops at the first unnamed state, so names for 0, 1 and 3 give named = 2. With
    // numstates 2 and names for 0, 1 and 2 the result is 3.
    int named = 0;
    while (named < std::min(maxstate, 32) && names[named]) ++named;
    n = std::max(n, named);
  }
  return std::min(n, 32);
}

// Whether the state names of a and b agree, as the similarity pass needs it.
bool states_agree(int a, int b) {
  const int na = state_count(a), nb = state_count(b);
  // Each slot holds the state of the other character with the same name, or -1 while none has been
  // found.
  std::array<int, 32> slot_a, slot_b;
  slot_a.fill(-1);
  slot_b.fill(-1);
  const bool additive = charcodes[a].additive && charcodes[b].additive;
  bool mismatch = false;
  for (int i = 0; i < std::min(na, 32); ++i) {
    const char* si = state_name(a, i);
    if (!si || slot_a[i] >= 0) continue;
    for (int j = 0; j < std::min(nb, 32); ++j) {
      const char* sj = state_name(b, j);
      if (!sj || slot_b[j] >= 0 || locasediff(si, sj)) continue;
      slot_a[i] = j;
      slot_b[j] = i;
      // States may agree in a different order unless both characters are additive, where the order
      // carries meaning. "absent, present" against "present, absent" links 0 to 1 and 1 to 0: this
      // agrees for unordered characters and is a mismatch for two additive ones.
      if (additive && i != j) mismatch = true;
    }
  }
  if (na != nb || mismatch) return false;
  // Names decide only when both characters have a name list; if either has none, equal state
  // counts are enough. With both lists present, a state without a name keeps its -1 and makes the
  // test fail.
  if (names_of_states(a) && names_of_states(b)) {
    for (int i = 0; i < std::min(na, 32); ++i)
      if (slot_a[i] < 0) return false;
    for (int j = 0; j < std::min(nb, 32); ++j)
      if (slot_b[j] < 0) return false;
  }
  return true;
}

// The number that character c will have in the combined dataset: its place
// among the active characters written, in column order, of which the
// paired characters of the second dataset are left out.
int combined_number(int c) {
  // With three active first-dataset characters in columns 0 to 2 and active second-dataset ones in
  // 3 and 4, where 3 is paired with 1, column 4 gets number 3: column 3 is skipped because its
  // partner stands for it. The result depends on chartochar, so it holds only once matching is
  // finished.
  int n = 0;
  for (int w = 0; w < c; ++w)
    if (charcodes[w].active && (isfromfirst(w) || chartochar[w] < 0)) ++n;
  return n;
}

// number is the character's place in its own dataset; the arrow leads to its place in the combined
// one.
void unmatched_line(int c, int number) {
  std::string line = fmt("      %s (%i -> %i)", name_of(c) ? name_of(c) : "", number, combined_number(c));
  if (is_landmark_column(c))
    line += fmt(" - %iD (%i landmarks)\n", landmark_dims(c), landmark_points(c));
  else
    line += "\n";
  report(line);
}

// The macro list of ":X" whose first cell is cell: cell i gets value.
void set_list_cell(int cell, int i, int value) { dcomp_needs.setvar_for_dcomp(cell, i, value); }

// Mutual best matches between the unpaired named characters of the two
// datasets, printed and put into the closest-match list.
void propose_best_matches() {
  // name_match_limit is shared with charisident, so the user's limit is kept here and put back at
  // the end.
  const double kept_limit = name_match_limit;
  set_name_match_limit(0.3333);
  // Both tables are indexed by column, so one vector serves the characters of both datasets.
  std::vector<double> best(static_cast<size_t>(nc), -1);
  std::vector<int> partner(static_cast<size_t>(nc), -1);
  auto candidate = [](int c) { return chartochar[c] < 0 && has_name(c); };
  for (int i = 0; i < firstnc; ++i) {
    const int k = ortucura(i);
    if (!candidate(k)) continue;
    for (int j = 0; j < secnc; ++j) {
      const int l = ortucurb(j);
      if (!candidate(l)) continue;
      const double s = needwunsch_cmp(name_of(k), name_of(l), nullptr, nullptr, -1);
      // The strict comparison lets the earlier candidate keep its place when two similarities tie.
      if (s > best[k]) {
        best[k] = s;
        partner[k] = l;
      }
      if (s > best[l]) {
        best[l] = s;
        partner[l] = k;
      }
    }
  }
  bool headed = false;
  for (int i = 0; i < firstnc; ++i) {
    const int k = ortucura(i);
    if (!candidate(k) || best[k] < 0.3333) continue;
    for (int j = 0; j < secnc; ++j) {
      const int l = ortucurb(j);
      // Both sides must prefer each other. If A and B both come closest to X, with 0.9 and 0.8, X
      // has A as its partner: A and X are printed, while B is left without a proposal even if
      // another name reaches 0.7.
      if (!candidate(l) || best[l] < 0.3333 || partner[k] != l || partner[l] != k) continue;
      if (!headed) report("\nBest matches for unmatched characters:\n");
      headed = true;
      report(fmt("\n   %s (%i of %s, similarity=%.3f): \n", name_of(k), i, nam1pt(), best[k]));
      report(fmt("        %s (%i of %s)\n", name_of(l), j, nam2pt()));
      // Both values are numbers within their own datasets, not columns. The proposal goes into the
      // list and the report but leaves chartochar alone, so the two characters stay unpaired.
      if (dcomp_run.savcmatch >= 0) set_list_cell(dcomp_run.shifcmatch, i, j);
    }
  }
  report("\n");
  set_name_match_limit(kept_limit);
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared by the pairing files
// ---------------------------------------------------------------------------

std::string cut45(const char* name) { return name ? std::string(name, strnlen(name, 45)) : std::string(); }

// Gives null for a missing list, a state out of range and an unnamed state alike, so callers need
// a single test.
const char* state_name(int c, int k) {
  char* const* names = names_of_states(c);
  if (!names || k < 0 || k >= std::min(maxstate, 32)) return nullptr;
  return names[k];
}

bool is_landmark_column(int c) { return charcodes[c].datatype == LANDMARK_TYPE; }

bool is_discrete_column(int c) { return !charcodes[c].continuous && !is_landmark_column(c); }

int own_number(int c) { return isfromfirst(c) ? curtoora(c) : curtoorb(c); }

// Returns 0 for names equal apart from case and 1 otherwise. A null name differs from everything,
// another null included, so unnamed characters or states don't count as the same.
int locasediff(const char* s1, const char* s2) {
  if (!s1 || !s2) return 1;
  for (; *s1 && *s2; ++s1, ++s2)
    if (std::tolower(static_cast<unsigned char>(*s1)) != std::tolower(static_cast<unsigned char>(*s2))) return 1;
  // One name has ended here: "leg" against "legs" compares the terminator with "s" and gives 1.
  return *s1 != *s2;
}

// ---------------------------------------------------------------------------
// The identity tests
// ---------------------------------------------------------------------------

int truly_identical(int a, int b) {
  const CharCode& ca = charcodes[a];
  const CharCode& cb = charcodes[b];
  // Continuous characters have no states to compare, so the name alone decides.
  if (ca.continuous) return cb.continuous && !locasediff(name_of(a), name_of(b));
  if (cb.continuous) return 0;
  if (locasediff(name_of(a), name_of(b))) return 0;
  const bool la = is_landmark_column(a), lb = is_landmark_column(b);
  if (la && lb) return same_landmark_shape(a, b);
  if (la || lb) return 0;
  const int n = state_count(a);
  if (n != state_count(b)) return 0;
  // Without name lists on either side, equal names and equal state counts suffice; a list on one
  // side only rules identity out.
  if (!names_of_states(a)) return !names_of_states(b);
  if (!names_of_states(b)) return 0;
  // Unlike states_agree, this compares state k with state k, so the same names in another order
  // are not identical, additive or not.
  for (int k = 0; k < n; ++k)
    if (locasediff(state_name(a, k), state_name(b, k))) return 0;
  return 1;
}

// flag adds the asterisk that the note in report_unmatched_characters explains; mark is "=" for an
// accepted pair and "!" for a refused one.
void talk(const char* name1, const char* name2, int mark, bool flag) {
  report(fmt(flag ? "     %45s  %c* %-45s\n" : "     %45s  %c  %-45s\n", cut45(name1), mark, cut45(name2)));
}

void ouast(std::string& text, char* const* names, int count) {
  if (!names) {
    // Without names only the range can be shown: a count of 3 gives "0-2".
    text += fmt("        state(s) 0-%i\n", count - 1);
    return;
  }
  for (int k = 0; k < std::min(count, std::min(maxstate, 32)); ++k)
    text += names[k] ? fmt("        %s\n", cut45(names[k])) : fmt("        state %i\n", k);
}

int charisident(const char* name1, int a, const char* name2, int b) {
  if (!use_string_matching && !compare_states) return !locasediff(name1, name2);
  if (is_landmark_column(a)) return is_landmark_column(b) && same_landmark_shape(a, b);
  if (charcodes[a].continuous) return charcodes[b].continuous != 0;
  if (charcodes[b].continuous || is_landmark_column(b)) return 0;
  const double limit = name_match_limit;
  // Without string matching the similarity is 1 or 0, so a name differing in more than case falls
  // below any positive limit.
  const double s = use_string_matching ? name_similarity(name1, name2) : (locasediff(name1, name2) ? 0.0 : 1.0);
  if (s < limit) return 0;
  bool agree = true;
  if (compare_states) {
    agree = states_agree(a, b);
    // A full match with agreeing states needs no question. With a limit of 0.8, a similarity of
    // 0.7 is refused above, 0.9 is asked about, and 1 is asked about only if the states disagree.
    if (s == 1 && agree) return 1;
  } else if (s == 1) {
    return 1;
  }
  std::string question;
  if (agree) {
    question = compare_states ? "\nCharacters with identical states:\n\n" : "\nCharacters:\n\n";
    question += fmt("   %3i in %s - %s\n   %3i in %s - %s\n\nare they the same character ? ", curtoora(a), nam1pt(),
                    name1, curtoorb(b), nam2pt(), name2);
  } else {
    // Set before the answer is known, because talk prints the asterisk for refused pairs too.
    dcomp_run.somedifstats = 1;
    question = fmt("\nCharacters, different states:\n\n   %3i of %s - %s\n", curtoora(a), nam1pt(), name1);
    ouast(question, names_of_states(a), state_count(a));
    question += fmt("   %3i of %s - %s\n", curtoorb(b), nam2pt(), name2);
    ouast(question, names_of_states(b), state_count(b));
    question += "\nare they the same character ? ";
  }
  // The heading has to precede the question, since talk adds its line beneath it.
  start_character_report();
  const bool same = decision_query(autoresponse_chars, "Character matching", question);
  talk(name1, name2, same ? '=' : '!', !agree);
  return same;
}

// ---------------------------------------------------------------------------
// The passes
// ---------------------------------------------------------------------------

void match_characters_by_name() {
  // Pairs already in chartochar, such as forced ones, are not free and so survive both passes.
  auto free_column = [](int c) { return charcodes[c].active && chartochar[c] < 0; };
  auto pair = [](int a, int b) {
    chartochar[a] = b;
    chartochar[b] = a;
  };
  // The exact pass runs over all characters before any similar name is tried; otherwise an early
  // character could take a partner that a later one matches exactly.
  for (int i = 0; i < firstnc; ++i) {
    const int a = ortucura(i);
    for (int k = 0; k < secnc && free_column(a); ++k) {
      const int b = ortucurb(k);
      if (free_column(b) && truly_identical(a, b)) pair(a, b);
    }
  }
  dcomp_run.somedifstats = 0;
  for (int i = 0; i < firstnc; ++i) {
    const int a = ortucura(i);
    if (!has_name(a)) continue;
    // The search ends with the first accepted partner in the second dataset's own order, not with
    // the most similar one.
    for (int k = 0; k < secnc && free_column(a); ++k) {
      const int b = ortucurb(k);
      if (has_name(b) && free_column(b) && charisident(name_of(a), a, name_of(b), b)) pair(a, b);
    }
  }
  // A column that points at itself counts as taken during both passes, being non-negative; here it
  // becomes unpaired and will be reported as such.
  for (int w = 0; w < static_cast<int>(chartochar.size()); ++w)
    if (chartochar[w] == w) chartochar[w] = -1;
}

// Runs after matching, because an active character with a negative chartochar entry is taken as
// unmatched and combined_number leaves out paired columns.
void report_unmatched_characters() {
  inited_report = 0;
  if (dcomp_run.somedifstats) report("Note: \"*\" indicates a difference in state names\n");
  bool listed = false;
  for (int i = 0; i < firstnc; ++i) {
    const int a = ortucura(i);
    if (!charcodes[a].active || chartochar[a] >= 0) continue;
    ++dcomp_run.comp_chars;
    ++dcomp_run.comp_chars_add;
    if (!listed) report(fmt("\nUnmatched characters (numbering: original -> combined):\n\n   %s:\n", nam1pt()));
    listed = true;
    unmatched_line(a, i);
  }
  bool second_listed = false;
  for (int k = 0; k < secnc; ++k) {
    const int b = ortucurb(k);
    if (!charcodes[b].active || chartochar[b] >= 0) continue;
    ++dcomp_run.comp_chars;
    ++dcomp_run.comp_chars_del;
    if (!second_listed) report(fmt("%s   %s:\n", listed ? "\n\n" : "\nUnmatched characters:\n\n", nam2pt()));
    second_listed = true;
    unmatched_line(b, k);
  }
  listed = listed || second_listed;
  if (dcomp_run.savcshared >= 0)
    for (int i = 0; i < firstnc; ++i) {
      const int partner = chartochar[ortucura(i)];
      // A first-dataset character i whose partner is number 7 of the second dataset gets 7 in cell
      // i; an unpaired one gets -1.
      set_list_cell(dcomp_run.shifcshared, i, partner >= 0 ? curtoorb(partner) : -1);
    }
  // The cells are set to -1 before propose_best_matches fills in its pairs; the other order would
  // wipe them out.
  if (dcomp_run.savcmatch >= 0)
    for (int i = 0; i < firstnc; ++i) set_list_cell(dcomp_run.shifcmatch, i, -1);
  if (listed) {
    report("\n");
    if (use_string_matching) propose_best_matches();
  }
}

// Leaves the pairing in chartochar, which the cell merging reads later: paired columns point at
// each other and unpaired ones hold -1.
void check_char_idents() {
  if (firstnc < 0 || secnc < 0) return;
  nodaterror("fusing");
  if (!charnames) errmsg("Must name characters for fusing");
  const Keep<char> no_breaks = keep_breakable(0);
  // Must come before the forced matches are read, or it would erase their pairs.
  chartochar.assign(static_cast<size_t>(nc), -1);
  if (dcomp_run.forced_matches) read_forced_matches(1);
  set_charcodes();
  inited_report = 0;
  match_characters_by_name();
  report_unmatched_characters();
  // The state correspondences of every pair.
  gmatchst.assign(static_cast<size_t>(nc), std::nullopt);
  // mark_difference ignores columns beyond the end of this table and only adds bits, so it needs
  // both the full size and the zeros.
  typeofdiff.assign(static_cast<size_t>(nc), 0);
  dcomp_run.stateseq_mark.assign(static_cast<size_t>(nc), 0);
  dcomp_run.inited_state_report = 0;
  // Going through the first dataset only handles each pair once, with its first-dataset column as
  // a.
  for (int i = 0; i < firstnc; ++i) {
    const int a = ortucura(i);
    if (chartochar[a] < 0) continue;
    nitstatcorresp(a, chartochar[a]);
    store_imperfect_matches(a);
  }
}
