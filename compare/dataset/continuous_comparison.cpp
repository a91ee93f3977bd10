// A pair of continuous characters compared and merged. The same measurements
// may be stored on different scales in the two datasets, so the second
// dataset's values are first brought onto the first's scale, using the two
// taxa that lie farthest apart in the first; the pair is then merged silently
// when every taxon agrees, after a question when a few differ, and not at all
// when too many differ.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "compare/dataset/dataset.h"
#include "core/core.h"
#include "data/data.h"

namespace {

// One taxon's entry of a character: its real ends, the stored thousandths
// they came from, and whether it is there at all.
struct ContEntry {
  double low = 0, high = 0;  // real values (give_cont_scale_back)
  long long raw_low = 0;     // stored lower end
  long long raw_high = 0;    // stored upper end
  int state = 0;             // 0 present, -1 inapplicable, -2 missing
  bool present() const { return state == 0; }
};

// Row 0 the first dataset's character, row 1 its partner; one entry per taxon.
std::array<std::vector<ContEntry>, 2> contconv;

constexpr long long CELL_LARGEST = 0xfffd;  // an end never reaches the marks of missing and inapplicable entries

// The gap between the ranges of two taxa in stored units (0 when they overlap).
long long raw_gap(const ContEntry& t, const ContEntry& u) {
  if (u.raw_high < t.raw_low) return t.raw_low - u.raw_high;
  if (u.raw_low > t.raw_high) return u.raw_low - t.raw_high;
  return 0;
}
double real_gap(const ContEntry& t, const ContEntry& u) {
  if (u.high < t.low) return t.low - u.high;
  if (u.low > t.high) return u.low - t.high;
  return 0;
}

const ContScale* scale_of(int c) {
  if (!cont_scale_back || c < 0 || c >= nc || !charcodes[c].continuous) return nullptr;
  return &cont_scale_back[c];
}

// A real value as thousandths in character c's stored scale, kept within a cell's range.
long long to_stored(int c, double value) {
  double v = value * 1000;
  if (const ContScale* s = scale_of(c)) {
    if (s->logscale > 0)
      v = value > 0 ? (std::log(value) - s->logshift) / s->logscale : 0;
    else
      v = (value - s->shift) * 1000 * s->scale;
  }
  if (!(v > 0)) return 0;  // also a value that is not a number
  if (v > static_cast<double>(CELL_LARGEST)) return CELL_LARGEST;
  // The integer part, with room for the rounding of the way back from
  // stored thousandths (1.234 x 1000 may come out just below 1234).
  return static_cast<long long>(v + 1e-6);
}

uint32_t make_cell(long long low, long long high) {
  if (high < low) high = low;
  return static_cast<uint32_t>(low) | static_cast<uint32_t>(high) << 16;
}

uint32_t stored_cell(int c, const ContEntry& e) { return make_cell(to_stored(c, e.low), to_stored(c, e.high)); }

}  // namespace

double scaled_minmax(int taxon, int character, int row) {
  auto& rows = contconv[static_cast<std::size_t>(row)];
  if (static_cast<int>(rows.size()) < nt) rows.resize(static_cast<std::size_t>(nt));
  ContEntry& e = rows[static_cast<std::size_t>(taxon)];
  e = ContEntry{};
  const uint32_t cell = matrix_cell(taxon, character);
  if (cell == CONTINUOUS_INAPPLICABLE) {
    e.state = -1;
    e.low = e.high = -1;
  } else if (cell == CONTINUOUS_MISSING || cell == MISSING) {
    e.state = -2;
    e.low = e.high = -2;
  } else {
    e.raw_low = cell & 0xffff;
    e.raw_high = cell >> 16;
    e.low = give_cont_scale_back(character, static_cast<double>(e.raw_low));
    e.high = give_cont_scale_back(character, static_cast<double>(e.raw_high));
  }
  return e.low;
}

int is_the_same_contin(int t, int u, int a) {
  const int b = chartochar[a];
  auto& first = contconv[0];
  auto& second = contconv[1];
  const auto T = static_cast<std::size_t>(t), U = static_cast<std::size_t>(u);
  // The second dataset can be rescaled only when it has both reference taxa
  // and they do not coincide there; otherwise its values are compared as they are.
  const bool anchored = second[T].present() && second[U].present();
  const long long g1 = raw_gap(first[T], first[U]);
  const long long g2 = anchored ? raw_gap(second[T], second[U]) : 0;
  double ratio = 1;
  if (g1 != 0 && g2 != 0) {
    const ContScale* sa = scale_of(a);
    const ContScale* sb = scale_of(b);
    if ((sa && sa->logscale > 0) || (sb && sb->logscale > 0)) {
      const double r2 = real_gap(second[T], second[U]);
      ratio = r2 != 0 ? real_gap(first[T], first[U]) / r2 : 1;
    } else {
      const double fa = sa ? sa->scale : 1, fb = sb ? sb->scale : 1;
      ratio = (static_cast<double>(g1) / fa) / (static_cast<double>(g2) / fb);
    }
    if (ratio != 1) ++dcomp_run.comp_scales;
  }
  const double d = anchored ? second[T].low - first[T].low : 0;
  double m = 0;
  for (int v = 0; v < nt; ++v)
    if (second[static_cast<std::size_t>(v)].present()) m = std::min(m, second[static_cast<std::size_t>(v)].low - d);
  for (int v = 0; v < nt; ++v) {
    ContEntry& s = second[static_cast<std::size_t>(v)];
    if (s.present()) {
      s.low = (s.low - d - m) * ratio;
      s.high = (s.high - d - m) * ratio;
    }
    ContEntry& f = first[static_cast<std::size_t>(v)];
    if (f.present() && m < 0) {
      f.low -= m;
      f.high -= m;
    }
  }
  int same = 0, different = 0;
  for (int v = 0; v < nt; ++v) {
    const ContEntry& f = first[static_cast<std::size_t>(v)];
    const ContEntry& s = second[static_cast<std::size_t>(v)];
    if (!f.present() || !s.present()) continue;
    if (std::fabs(f.low - s.low) <= 1e-5 && std::fabs(f.high - s.high) <= 1e-5)
      ++same;
    else
      ++different;
  }
  // The taxa that still differ once on one scale are cells with different
  // states, reported as such and counted in the summary.
  dcomp_run.comp_cells += different;
  if (!different) return 2;
  return same >= 5 * different ? 1 : 0;
}

int query_continuous_diffs(int a, int kind) {
  const int b = chartochar[a];
  // The progress line goes before the report and its question.
  erdil();
  if (!inited_report) cell_report_line("\nDifferences in matrix cells:\n\n");
  inited_report |= 1;
  auto name = [](int c) { return cut_for_column(charnames ? charnames[c] : nullptr); };
  const std::string text = fmt("\n  Continuous char. %s of %s\n    (=char. %s of %s)", name(a),
                               cut_for_column(nam1pt()), name(b), cut_for_column(nam2pt()));
  cell_report_line(text + "\n");
  const std::string question = kind == 1
                                   ? fmt("\nUse rescaled states of %s (y), %s (n), or both (b)?", nam1pt(), nam2pt())
                                   : std::string(
                                         "\nHave differences which can't be fixed by scaling\nCannot meaningfully mix "
                                         "characters.\nContinue anyway (y), or interrupt (ESC)?");
  switch (cell_decision_query(autoresponse_contin, "Cell differences", text + question, 1)) {
    case 'y':
    case 'a':
    case 'r':
      return 1;
    case 'b':
      return 2;
    default:
      return 0;
  }
}

void cont_put_b_into_a(int a, int source, int mode) {
  const int b = chartochar[a];
  if (mode == 0)
    cell_report_line(fmt("    Values of %s preserved when in conflict\n", source == 1 ? nam2pt() : nam1pt()));
  else if (mode == 1)
    cell_report_line("    Values of both files combined when in conflict\n");
  for (int t = 0; t < nt; ++t) {
    const ContEntry& F = contconv[0][static_cast<std::size_t>(t)];
    const ContEntry& S = contconv[static_cast<std::size_t>(source)][static_cast<std::size_t>(t)];
    if (!F.present() && !S.present()) continue;
    if (!F.present()) {
      set_matrix_cell(t, a, stored_cell(a, S));
      mark_difference(a, DIFF_MISSING);
      continue;
    }
    if (!S.present()) {
      set_matrix_cell(t, a, stored_cell(a, F));
      mark_difference(b, DIFF_MISSING);
      continue;
    }
    if (to_stored(a, F.low) != to_stored(a, S.low) || to_stored(a, F.high) != to_stored(a, S.high)) {
      mark_difference(a, DIFF_CELLS);
      mark_difference(b, DIFF_CELLS);
    }
    ContEntry merged = F;
    if (source == 1 && mode == 0) {
      merged = S;
    } else if (source == 1) {
      merged.low = std::min(F.low, S.low);
      merged.high = std::max(F.high, S.high);
    }
    set_matrix_cell(t, a, stored_cell(a, merged));
  }
}

void process_continuous_comparisons(int a) {
  const int b = chartochar[a];
  for (int t = 0; t < nt; ++t) {
    scaled_minmax(t, a, 0);
    scaled_minmax(t, b, 1);
  }
  // The reference pair: the two taxa of the first dataset lying farthest
  // apart (the first pair found when every gap is 0).
  int rt = -1, ru = -1;
  long long best = -1;
  for (int t = 0; t < nt; ++t) {
    const ContEntry& e = contconv[0][static_cast<std::size_t>(t)];
    if (!e.present()) continue;
    for (int u = t + 1; u < nt; ++u) {
      const ContEntry& f = contconv[0][static_cast<std::size_t>(u)];
      if (!f.present()) continue;
      const long long gap = raw_gap(e, f);
      if (gap > best) {
        best = gap;
        rt = t;
        ru = u;
      }
    }
  }
  if (rt < 0) {
    cont_put_b_into_a(a, 0, 0);
    return;
  }
  const int r = is_the_same_contin(rt, ru, a);
  if (r == 2) {
    cont_put_b_into_a(a, 0, -1);
  } else if (r == 1) {
    const int answer = query_continuous_diffs(a, 1);
    if (answer == 1)
      cont_put_b_into_a(a, 0, 0);
    else if (answer == 0)
      cont_put_b_into_a(a, 1, 0);
    else
      cont_put_b_into_a(a, 1, 1);
  } else {
    query_continuous_diffs(a, 0);
    cell_report_line(
        fmt("    No meaningful combination of values is possible\n    (missing entries of %s will be retained as "
            "such)\n",
            nam1pt()));
  }
}
