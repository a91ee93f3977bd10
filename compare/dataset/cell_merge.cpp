// The cells of the paired characters compared and merged: every cell where
// the two datasets disagree (both observed but different, or observed in one
// and missing in the other) is printed and settled by a preset or a question
// (keep the first dataset's entry, take the second's, or combine both). The
// merged value goes into the first dataset's character and its partner is
// made inactive. Continuous characters and landmark configurations are
// compared by their own routines.
#include <string>

#include "compare/dataset/dataset.h"
#include "core/core.h"
#include "data/data.h"

namespace {

bool is_landmark(int c) { return charcodes[c].datatype == 16; }
bool is_continuous(int c) { return charcodes[c].continuous != 0; }
bool is_discrete(int c) { return !is_landmark(c) && !is_continuous(c); }

bool bit_in(const std::vector<uint32_t>& set, int t) {
  const auto word = static_cast<std::size_t>(t / 32);
  return word < set.size() && (set[word] >> (t % 32) & 1u) != 0;
}
bool only_in_first(int t) { return bit_in(taxuniquetoa, t); }
bool only_in_second(int t) { return bit_in(taxuniquetob, t); }
bool shared_taxon(int t) { return !only_in_first(t) && !only_in_second(t); }

// The first column of a pair: its partner is the higher column.
bool first_of_pair(int w) { return w < static_cast<int>(chartochar.size()) && chartochar[w] > w; }

void make_inactive(int c) { charcodes[c].active = 0; }

// The state shown for bit k of a cell of character c (side 0 the first
// dataset's character, reading the translation list of the pair by its
// first-dataset column a): its name, or its number without one.
std::string state_text(int a, int c, int side, int k) {
  int s = k;
  if (a < static_cast<int>(gmatchst.size()) && gmatchst[a]) {
    const StatePair& p = (*gmatchst[a])[k];
    const int own = side == 0 ? p.a : p.b;
    if (own != 255) s = own;
  }
  if (statenames && statenames[c] && statenames[c][s]) return cut_for_column(statenames[c][s]);
  return std::to_string(s);
}

// One side of a printed difference: its states, one a line, then the dataset it comes from.
std::string entry_text(int a, int c, int side, uint32_t cell, const char* dataset) {
  std::string text;
  if (cell == MISSING)
    text = "\n        ?";
  else
    for (int k = 0; k < 32; ++k)
      if (cell >> k & 1u) text += "\n        " + state_text(a, c, side, k);
  return text + " --> in " + dataset;
}

std::string char_name(int c) { return charnames && charnames[c] ? cut_for_column(charnames[c]) : std::string(); }

// The two names of a pair with their numbers, as the headings show them.
std::string pair_heading(const char* format, int a, int b) {
  return fmt(format, char_name(a), curtoora(a), cut_for_column(nam1pt()), char_name(b), curtoorb(b),
             cut_for_column(nam2pt()));
}

// Both entries observed or one missing: the data question (0 second, 1
// first, 2 both) or the missing question (0 leave missing, 1 use the
// observed entry, 2 use it without a line).
enum Kind { DATA, MISSING_QUESTION };

void settle(int t, int a, int b, Kind kind) {
  const uint32_t x = matrix_cell(t, a);
  const uint32_t y = matrix_cell(t, b);
  uint32_t result = x;
  if (kind == DATA) {
    ++dcomp_run.comp_cells;
    mark_difference(a, DIFF_CELLS);
    mark_difference(b, DIFF_CELLS);
    const int r = query_matrix_diffs(t, a, x, y);
    if (r == 0) {
      cell_report_line(fmt("        Left as in %s\n\n", nam2pt()));
      result = y;
    } else if (r == 1) {
      cell_report_line(fmt("        Left as in %s\n\n", nam1pt()));
    } else {
      cell_report_line("        Combining both state sets\n\n");
      result = x | y;
    }
  } else {
    const uint32_t observed = x == MISSING ? y : x;
    const int r = query_matrix_diffs(t, a, x, y);
    if (r == 0) {
      cell_report_line("        Left as missing\n\n");
      result = MISSING;
    } else if (r == 1) {
      cell_report_line("        Retained observed state(s)\n\n");
      result = observed;
    } else {
      result = observed;
    }
    if (r == 0 || r == 1) inited_report |= 2;
  }
  set_matrix_cell(t, a, result);
}

// Whether merge_cell asks the data question about the cells of taxon t:
// both observed and different, or, when missing entries count as any other
// entry, one missing where the other is observed (a taxon that one dataset
// lacks keeps the entry it has without a question).
bool asks_data_question(int t, int a, int b) {
  const uint32_t x = matrix_cell(t, a), y = matrix_cell(t, b);
  if (x == y) return false;
  if (x != MISSING && y != MISSING) return true;
  if (autoresponse_missing != 'i') return false;
  if (x == MISSING) return t < firstax;
  return t >= firstax || !only_in_first(t);
}

// The number of taxa whose cells of a and b will be asked about as data.
int differing_taxa(int a, int b) {
  int n = 0;
  for (int t = 0; t < nt; ++t)
    if (asks_data_question(t, a, b)) ++n;
  return n;
}

}  // namespace

std::string cut_for_column(const char* text) {
  std::string s = text ? text : "";
  if (s.size() > 45) s.resize(45);
  return s;
}

void mark_difference(int column, unsigned char bits) {
  if (column >= 0 && column < static_cast<int>(typeofdiff.size())) typeofdiff[static_cast<std::size_t>(column)] |= bits;
}

void record_landmark_finding(LandmarkFinding what) {
  DatasetComparison& r = dcomp_run;
  switch (what) {
    case LandmarkFinding::differs:
      ++r.comp_landmark;
      break;
    case LandmarkFinding::unsolvable:
      ++r.unsolvable_landiffs;
      break;
    case LandmarkFinding::shared_whole:
      ++r.comp_landmiss_del;
      ++r.comp_landmiss;
      r.advise_realignment |= 1;
      break;
    case LandmarkFinding::copied_points:
      ++r.comp_landmiss_add;
      ++r.comp_landmiss;
      r.advise_realignment |= 1;
      break;
  }
}

void advise_realignment_bits(int bits) { dcomp_run.advise_realignment |= bits; }

void settle_realignment_advice() {
  int& advise = dcomp_run.advise_realignment;
  advise = (advise & 1) && (advise & 4) ? 2 : advise & 2;
}

void cell_report_line(const std::string& text) {
  Keep<unsigned char> output = keep_silent(ussilent);
  Keep<unsigned char> transient = keep_tmpsilent(0);
  // Line by line: a difference with many named states is longer than the
  // output line holds.
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    const std::size_t next = end == std::string::npos ? text.size() : end + 1;
    joinem(text.substr(from, next - from));
    from = next;
  }
}

void merge_cell(int t, int a, int b) {
  const uint32_t x = matrix_cell(t, a);
  const uint32_t y = matrix_cell(t, b);
  if (x == y) return;
  const int mode = autoresponse_missing;
  const bool x_missing = x == MISSING, y_missing = y == MISSING;
  const Kind asked = mode == 'i' ? DATA : MISSING_QUESTION;
  if (!x_missing && !y_missing) {
    settle(t, a, b, DATA);
  } else if (x_missing) {
    if (t >= firstax) {
      if (mode == 'i')
        set_matrix_cell(t, a, y);
      else
        settle(t, a, b, MISSING_QUESTION);
      return;
    }
    mark_difference(a, DIFF_MISSING);
    ++dcomp_run.comp_missing_del;
    if (shared_taxon(t)) ++dcomp_run.comp_missing;
    settle(t, a, b, asked);
  } else if (t >= firstax) {
    settle(t, a, b, asked);
  } else if (only_in_first(t)) {
    mark_difference(b, DIFF_MISSING);
    if (mode != 'i') settle(t, a, b, MISSING_QUESTION);
  } else {
    mark_difference(b, DIFF_MISSING);
    if (shared_taxon(t)) {
      ++dcomp_run.comp_missing_add;
      ++dcomp_run.comp_missing;
    }
    settle(t, a, b, asked);
  }
}

int query_matrix_diffs(int t, int a, uint32_t x, uint32_t y) {
  const int b = chartochar[a];
  const int mode = autoresponse_missing;
  const bool missing_question = (x == MISSING || y == MISSING) && mode != 'i';
  if (missing_question && mode == 'y' &&
      ((t < firstax && only_in_first(t) && y == MISSING) || (t >= firstax && x == MISSING)))
    return 2;
  // The progress line goes before the report and its question.
  erdil();
  if (!inited_report) cell_report_line("\nDifferences in matrix cells:\n\n");
  inited_report |= 1;
  std::string text;
  if (!(inited_report & 2))
    text = use_taxorder ? fmt("\n  Taxon %s\n\n", cut_for_column(taxname[t]))
                        : pair_heading("\n  Char. %s, %i of %s\n  (=%s, %i of %s)\n\n", a, b);
  else
    text = "\n";
  inited_report |= 2;
  if (use_taxorder)
    text += pair_heading("     Char. %s, %i of %s\n     (=%s, %i of %s)\n\n", a, b);
  else
    text += fmt("     Taxon %i (%s)", t, cut_for_column(taxname[t]));
  text += entry_text(a, a, 0, x, nam1pt());
  text += entry_text(a, b, 1, y, nam2pt());
  cell_report_line(text + "\n");
  if (missing_question) {
    const bool yes = decision_query(mode, "Matrix differences...", text + "\n\nUse observed entry?");
    return yes ? 1 : 0;
  }
  std::string question = fmt("\n\nUse states of %s (y), %s (n), or both (b)", nam1pt(), nam2pt());
  if (numdifsnow > 1) {
    question += use_taxorder
                    ? fmt(",\n(A)ccept for all %i diffs in %s, (R)eject all", numdifsnow, cut_for_column(taxname[t]))
                    : fmt(",\n(A)ccept for all %i diffs in this character, (R)eject all", numdifsnow);
    --numdifsnow;
  }
  question += "?";
  const int answer = cell_decision_query(autoresponse_data, "Cell differences", text + question, 0);
  switch (answer) {
    case 'y':
      return 1;
    case 'b':
      return 2;
    case 'a':
      autoresponse_data = 'y';
      return 1;
    case 'r':
      autoresponse_data = 'n';
      return 0;
    default:
      return 0;
  }
}

void char_merge_cells(int a) {
  const int b = chartochar[a];
  if (is_continuous(a)) {
    process_continuous_comparisons(a);
  } else if (is_landmark(a)) {
    dcomp_needs.process_landmark_comparisons(a);
  } else {
    inited_report &= ~2;
    numdifsnow = differing_taxa(a, b);
    for (int t = 0; t < nt; ++t) merge_cell(t, a, b);
  }
  make_inactive(b);
}

void tax_merge_cells(int t) {
  inited_report &= ~2;
  numdifsnow = 0;
  for (int a = 0; a < nc; ++a)
    if (first_of_pair(a) && is_discrete(a) && asks_data_question(t, a, chartochar[a])) ++numdifsnow;
  for (int a = 0; a < nc; ++a)
    if (first_of_pair(a) && is_discrete(a)) merge_cell(t, a, chartochar[a]);
}

void do_matrix_cell_merge() {
  inited_report = 0;
  const int preset = autoresponse_data;
  // Entries scored for taxa that only one dataset has.
  dcomp_run.comp_addtax_scored = dcomp_run.comp_deltax_scored = 0;
  for (int t = 0; t < nt; ++t) {
    if (shared_taxon(t)) continue;
    int scored = 0;
    for (int c = 0; c < nc; ++c) {
      const uint32_t cell = matrix_cell(t, c);
      if (is_landmark(c))
        scored += data_kind(CharKind::landmarks).taxon_has_points(c, t) ? 1 : 0;
      else if (is_continuous(c))
        scored += cell != CONTINUOUS_MISSING ? 1 : 0;
      else
        scored += cell != MISSING ? 1 : 0;
    }
    (only_in_first(t) ? dcomp_run.comp_addtax_scored : dcomp_run.comp_deltax_scored) += scored;
  }
  if (!use_taxorder) {
    for (int a = 0; a < nc; ++a) {
      if (!first_of_pair(a)) continue;
      char_merge_cells(a);
      autoresponse_data = preset;
      make_inactive(chartochar[a]);
    }
  } else {
    for (int a = 0; a < nc; ++a)
      if (first_of_pair(a) && !is_discrete(a)) char_merge_cells(a);
    for (int t = 0; t < nt; ++t) {
      tax_merge_cells(t);
      autoresponse_data = preset;
    }
    for (int a = 0; a < nc; ++a)
      if (first_of_pair(a)) make_inactive(chartochar[a]);
  }
  derived_values_out_of_date();
  set_charcodes();
}
