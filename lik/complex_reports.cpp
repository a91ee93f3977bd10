// Reports of the likelihood model of the complexes of dependent characters
// (after "&" of vlinks): the table of how every rate was calculated and the
// rates themselves, the transition probabilities for a branch length, or the
// priors of the combinations; optionally whether the model depends on where
// the tree is rooted.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "lik/complex_state.h"
#include "lik/lik.h"
#include "lik/mk_state.h"

// Blanks that name_text saved by not padding a short name. The next state_text appends them after
// the state and resets this to 0, so the colon stays next to the name while the column keeps its
// width. The two calls must therefore come in pairs, name first.
int leftblanks = 0;

namespace {

// One cell of a combination: its texts (box characters apart) with the
// character symbols of the rules of a rate table.
struct Rules {
  bool boxes;
  std::string_view h, v, top, cross, bottom;  // glyph bytes
};
// The views point to string literals, so they stay valid after the return.
Rules rules_now() {
  if (lik_settings.better_rate_tables) return {true, "\xC4", "\xB3", "\xC2", "\xC5", "\xC1"};
  return {false, "-", "|", "-", "-", "-"};
}

// Box bytes must enter the line through DrawnText::boxes, while plain rules are added as ordinary
// text.
DrawnText glyph(const Rules& r, std::string_view g) {
  if (r.boxes) return DrawnText::boxes(g);
  DrawnText d;
  d += g;
  return d;
}

std::string pad(std::string s, size_t width) {
  // Longer text is returned whole, not cut, and then pushes the rest of its line to the right.
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}
// A value padded to its column, with at least one blank after it so that
// narrow columns do not run numbers together.
std::string value_cell(const std::string& s, size_t width) { return s.size() >= width ? s + " " : pad(s, width); }

// The symbol of state s of character c: its letter for DNA and protein
// characters, else the numeric symbol (0-9, A-V).
char symbol_of(int c, int s) {
  // s must not be negative here; state_text deals with inapplicable states before it calls this.
  // States beyond the letters of their data type fall through to the numeric symbols.
  const int type = charcodes[c].datatype;
  if (type == 2 && s < 5) return dna_mask[s];
  if (type == 4 && s < 22) return prot_mask[s];
  return state_mask[s % 32];
}

// The state column of state s of character c (s < 0 inapplicable), ws wide.
std::string state_text(int c, int s, int ws) {
  std::string out;
  if (s < 0) {
    out = pad(" - ", static_cast<size_t>(ws));
  } else if (s >= charcodes[c].numstates) {
    // The exclamation mark flags a state at or above the character's number of states.
    out = pad(std::string(1, symbol_of(c, s)) + "!", static_cast<size_t>(ws));
  } else if (statenames && statenames[c] && s < 32 && statenames[c][s] && *statenames[c][s]) {
    out = pad(std::string(statenames[c][s]).substr(0, static_cast<size_t>(ws)), static_cast<size_t>(ws));
  } else if (charcodes[c].datatype == 2 || charcodes[c].datatype == 4 || charcodes[c].numstates >= 10) {
    out = pad(std::string(1, symbol_of(c, s)), static_cast<size_t>(ws));
  } else {
    out = pad(fmt("%i", s), static_cast<size_t>(ws));
  }
  // leftblanks can be negative, since a character number isn't cut to the name width: character 12
  // in a width of 1 leaves -1. Converted to size_t without the limit, that would be a huge count.
  out.append(static_cast<size_t>(std::max(leftblanks, 0)), ' ');
  leftblanks = 0;
  return out;
}

// The name column of character c: a blank and its name cut to wc (or its
// number); the blanks it owes go to leftblanks.
std::string name_text(int c, int wc) {
  std::string name;
  if (charnames && charnames[c] && *charnames[c])
    name = std::string(charnames[c]).substr(0, static_cast<size_t>(wc));
  else
    name = fmt("%i", c);
  leftblanks = wc - static_cast<int>(name.size());
  return " " + name;
}

// The cell of member m in combination j.
std::string member_cell(int N, int j, int m, int wc, int ws) {
  const int c = member_char(N, m);
  // A separate statement, so that the name is built before state_text reads leftblanks. With
  // widths 8 and 8 and a name of three letters the cell takes 1 + 3 + 1 + 8 + 5 = 18 places, which
  // is W + 2, the column width used throughout the matrix layout.
  std::string s = name_text(c, wc) + ":";
  return s + state_text(c, comb_state(N, j, m), ws);
}

// Column heads: one line per member.
void column_heads(int N, int wc, int ws) {
  const int W = wc + ws;
  for (int m = 0; m < member_count(N); ++m) {
    // Blank space above the row labels, as wide as one cell.
    std::string line(static_cast<size_t>(W + 2), ' ');
    for (int j = 0; j < comb_count(N); ++j) line += member_cell(N, j, m, wc, ws);
    joinem(line, "\n");
  }
}

// One column for the row labels plus one per combination: three combinations with W = 16 give 72
// dashes.
void dash_rule(int N, int W) { joinem(std::string(static_cast<size_t>((comb_count(N) + 1) * (W + 2)), '-'), "\n"); }

// The matrix layout: rows of values (or the priors when values is null).
void matrix_layout(int N, int wc, int ws, double** values) {
  const int W = wc + ws, n = comb_count(N), k = member_count(N);
  column_heads(N, wc, ws);
  dash_rule(N, W);
  if (!values) {
    std::string line(static_cast<size_t>(W + 2), ' ');
    double sum = 0;
    for (int j = 0; j < n; ++j) {
      line += value_cell(fmt("%.6f", xlt.xpriors[N][j]), static_cast<size_t>(W + 2));
      sum += xlt.xpriors[N][j];
    }
    joinem(line, fmt(" = %.6f", sum), "\n");
  } else {
    for (int i = 0; i < n; ++i) {
      if (i) joinem("\n");
      for (int m = 0; m < k; ++m) {
        std::string line = member_cell(N, i, m, wc, ws);
        // A row takes one line per member, but its values are printed once, on the middle line:
        // the second of three. The other lines hold only the row label. The sum at the end lets
        // the reader check that a row of probabilities adds up to 1.
        if (m == k / 2) {
          double sum = 0;
          for (int j = 0; j < n; ++j) {
            line += value_cell(fmt(" %.6f", values[i][j]), static_cast<size_t>(W + 2));
            sum += values[i][j];
          }
          line += fmt(" = %.6f", sum);
        }
        joinem(line, "\n");
      }
    }
  }
  dash_rule(N, W);
}

// The symbols of the legend that occurred.
struct Legend {
  // rate_cell and the penalty line of show_Mk_probtab raise these flags as they write a symbol,
  // and the legend is printed afterwards from them. A new symbol needs its own flag and its own
  // text there.
  bool P = false, X = false, F = false, Fn = false, Fat = false, Qn = false, M = false, B = false, f = false, U = false,
       S = false;
};

// The text of member m's part of the rate i -> j.
std::string rate_cell(int N, int i, int j, int m, const PairClass& cls, double P, Legend& legend) {
  const std::string blank(13, ' ');
  const int k = member_count(N);
  // The tests run from the whole pair down to the single member, and the first that fits decides
  // the text; their order matters. The diagonal comes first, so that the pair's entries are not
  // consulted for it.
  if (i == j) return m == k / 2 ? fmt("-SUM(~%i)     ", i) : blank;
  const UserRateEntry& e = xlt.xusptab[N][i * comb_count(N) + j];
  // A rate set by the user has no parts per member; its cost appears on the penalty line instead.
  if (e.byuser) return blank;
  if (cls.changes >= 2) return "  0          ";
  const int c = member_char(N, m);
  const int a = comb_state(N, i, m), b = comb_state(N, j, m);
  // Becoming inapplicable adds no factor of its own, so the member's cell stays empty.
  if (b < 0) return blank;
  const CombMemberInfo& Ei = entry(N, i, m);
  const CombMemberInfo& Ej = entry(N, j, m);
  const uint32_t all = state_set_of(c);
  // The member comes into existence with this change, so its part is the prior of the state it
  // starts in. A start set narrower than all states prints that set's size: state 1 out of two
  // gives F1@2. Otherwise the size of the neighbour set is shown, unless that set is complete.
  if (a < 0) {
    legend.F = true;
    if (xlt.startset[c] != all) {
      legend.Fat = true;
      return "       *" + fmt("F%i@%i ", b, __builtin_popcount(xlt.startset[c]));
    }
    if (Ej.states == xlt.startset[c]) return "       *" + fmt("F(%i)", b);
    legend.Fn = true;
    return "       *" + fmt("F(%i/%i)", b, __builtin_popcount(Ej.states));
  }
  if (a == b) return blank;
  // What counts is a mark gained on the way from i to j; one present in both combinations is no
  // mandatory change. If both marks are gained, M is the one shown.
  const bool into_M = (Ej.marks & M_mark) && !(Ei.marks & M_mark);
  const bool into_B = (Ej.marks & B_mark) && !(Ei.marks & B_mark);
  if (covarying(c) && (into_M || into_B)) {
    (into_M ? legend.M : legend.B) = true;
    std::string s = fmt("    *%s(%i/%i)", into_M ? "M" : "B", b, __builtin_popcount(Ej.states));
    // The conditional probability of the single member is shown only when exact probabilities are
    // off. With them on, the factor P for the whole pair is added further down instead.
    if (!lik_settings.exact_cond_probs && Ej.condprob < 1)
      s += fmt("*%.3f", Ej.condprob);
    else
      s += "      ";
    return s;
  }
  std::string s;
  const bool T2 = lik_settings.dependence_model == 1 || !directional(c);
  const bool same_M = ((Ei.marks & M_mark) != 0) == ((Ej.marks & M_mark) != 0);
  // True if the member could enter state b from combination i with no other member changing
  // between applicable states. In the first case both combinations must also agree in their M
  // mark; in the second neither may carry it.
  const bool full_rule =
      T2 ? same_M && ((Ei.states >> b) & 1) : !(Ei.marks & M_mark) && !(Ej.marks & M_mark) && ((Ei.states >> b) & 1);
  // A complete neighbour set gives the plain rate. An incomplete one prints X when the change may
  // leave the rules, and otherwise the state with the size of its set.
  if (Ej.states == all) {
    s = fmt(" Q(%i,%i)", a, b);
  } else if (!lik_settings.xlimits && covarying(c) && full_rule) {
    legend.X = true;
    s = fmt(" X(%i,%i)", a, b);
  } else {
    legend.Qn = true;
    s = fmt(" Q(%i/%i)", b, __builtin_popcount(Ej.states));
  }
  if (lik_settings.exact_cond_probs && P < 1) {
    legend.P = true;
    s += fmt("*%.4f", P);
  } else {
    s += "    ";
  }
  return s;
}

// Draws n + 1 stretches of W + 1 strokes, each followed by a junction. The last one ends in a
// plain stroke, since no column follows it.
DrawnText rule_line(int N, int W, const Rules& r, std::string_view junction) {
  DrawnText d;
  const int n = comb_count(N);
  for (int b = 0; b <= n; ++b) {
    for (int p = 0; p < W + 1; ++p) d += glyph(r, r.h);
    d += glyph(r, b < n ? junction : r.h);
  }
  return d;
}

}  // namespace

// Hands the matrix to the macro hook as one flat table, row after row: with n = 3 it has 9 values
// and entry (i,j) is at i * 3 + j.
void save_probs_for_nuc(int N, double** rows) {
  const int n = comb_count(N);
  std::vector<double> values;
  values.reserve(static_cast<size_t>(n) * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) values.insert(values.end(), rows[i], rows[i] + n);
  macro_hooks.store_float_table(static_cast<int>(values.size()), values.data());
}

void show_tararates(int N, int wc, int ws) {
  joinem("\nProducing rates:\n\n");
  if (macro_hooks.takes_tables()) save_probs_for_nuc(N, xlt.xlqmat[N]);
  matrix_layout(N, wc, ws, xlt.xlqmat[N]);
}

void show_Mk_probtab(int N, int wc, int ws) {
  // Widens name and state columns in turn, name first, until W is at least 16: 4 and 6 become 7
  // and 9. A cell then has 17 places, enough for a text such as "    *M(1/2)*0.500", which takes
  // exactly that. The widened values are also passed on to show_tararates.
  for (bool name_turn = true; wc + ws < 16; name_turn = !name_turn) (name_turn ? wc : ws) += 1;
  const int W = wc + ws, n = comb_count(N), k = member_count(N);
  const Rules r = rules_now();
  joinem(fmt("\nComplex %i, table for rate calculations:\n\n", N));
  column_heads(N, wc, ws);
  joinem(rule_line(N, W, r, r.top), "\n");
  // The penalty line is added to every row as soon as one pair of the complex has a cost.
  bool any_cost = false;
  for (int i = 0; i < n * n; ++i)
    if (xlt.xusptab[N][i].cost != 0) any_cost = true;
  Legend legend;
  const double W1 = charcodes[member_char(N, 0)].weight;
  for (int i = 0; i < n; ++i) {
    if (i) joinem(rule_line(N, W, r, r.cross), "\n");
    for (int m = 0; m < k; ++m) {
      DrawnText line;
      // Box tables draw a vertical rule before the first column too, so the label gives up one
      // place for it. Plain tables have no such rule, and both kinds come out equally wide.
      line += member_cell(N, i, m, wc, r.boxes ? ws - 1 : ws);
      for (int j = 0; j < n; ++j) {
        const PairClass cls = i == j ? PairClass{} : classify_pair(N, i, j);
        // The factor belongs to the pair of combinations, not to a member, so each member line
        // computes the same value. The diagonal needs neither the class nor the factor.
        const double P = i == j ? 1 : exact_condition_factor(N, i, j, cls);
        if (r.boxes || j) line += glyph(r, r.v);
        line += pad(rate_cell(N, i, j, m, cls, P, legend), static_cast<size_t>(W + 1));
      }
      joinem(line, "\n");
    }
    if (any_cost) {
      DrawnText line;
      line += pad(" Penal", static_cast<size_t>(r.boxes ? W + 1 : W + 2));
      for (int j = 0; j < n; ++j) {
        const UserRateEntry& e = xlt.xusptab[N][i * n + j];
        if (r.boxes || j) line += glyph(r, r.v);
        std::string text;
        if (std::fabs(static_cast<double>(e.cost)) > 1e-49) {
          text = (!r.boxes && j == 0) ? " " : "  ";
          // A computed rate goes before the cost: it is shown as S if positive and as blanks if
          // zero. Only then are user costs and penalties looked at.
          if (e.cost == -1 || e.rate >= 0) {
            legend.S = legend.S || e.rate > 0;
            text += e.rate > 0 ? fmt("+S(%.2f)", e.rate) : std::string(6, ' ');
          } else if (e.byuser) {
            legend.U = true;
            text += fmt("+U(%.2f)", static_cast<double>(e.cost));
          } else {
            legend.f = true;
            // Costs are divided by the weight of the first member, and a positive cost lowers the
            // rate. A cost of 6 with weight 2 prints as -f(3.00), a cost of -6 as +f(3.00).
            text += e.cost > 0 ? fmt("-f(%.2f)", e.cost / W1) : fmt("+f(%.2f)", -e.cost / W1);
          }
        }
        line += pad(text, static_cast<size_t>(W + 1));
      }
      joinem(line, "\n");
    }
  }
  joinem(rule_line(N, W, r, r.bottom), "\n");
  joinem("\nSymbols: \n");
  if (legend.P)
    joinem(
        "        Q(i,j)*P      original rate of i -> j, multiplied by\n                      probability P of "
        "satisfying associated\n                      condition (M), or not (B), via the \n                      "
        "corresponding character(s)\n");
  else
    joinem("\n        Q(i,j)        original rate of i -> j\n");
  if (legend.X)
    joinem(
        "        X(i,j)        original rate of i -> j, but some of the changes\n                      could eXit "
        "(cease to obey) rules, thus dragging\n                      other characters into changing\n");
  joinem("        SUM(~i)       sum of rates of all combinations but i\n");
  if (legend.F) {
    joinem("        F(i)          prior prob. of state i");
    if (legend.Fn) joinem(" (i/N indicates prior of i \n                      relative to N possible states)");
    joinem("\n");
  }
  if (legend.Fat)
    joinem(
        "        Fi@N          prior prob. of state i, relative to the N\n                      states with which "
        "character can originate\n");
  if (legend.Qn)
    joinem("        Q(i/N)        prior prob. of state i, relative to N\n                      possible states\n");
  if (legend.M) {
    // The wording follows the same setting as rate_cell, which appends a probability to M and B
    // only when exact probabilities are off.
    if (lik_settings.exact_cond_probs)
      joinem(
          "        M(i/N)        mandatory change, relative rate of state i\n                      among N possible "
          "states\n");
    else
      joinem(
          "        M(i/N)*P      mandatory change, relative rate of state among\n                      N possible "
          "states, multiplied by probability\n                      P of satisfying condition via that "
          "character\n");
  }
  if (legend.B) {
    if (lik_settings.exact_cond_probs)
      joinem(
          "        B(i/N)        mandatory change; when dependent characters no\n                      longer "
          "satisfy condition, parent(s) must change \n                      (into state i, out of N possible "
          "states)\n");
    else
      joinem(
          "        B(i/N)*P      mandatory change; when dependent characters no\n                      longer "
          "satisfy condition, parent(s) must change\n                      (into state i, out of N possible "
          "states),\n                      multiplied by probability P of not satisfying\n                      "
          "condition via that character\n");
  }
  if (legend.f)
    joinem(
        "        f(N)          for dynamic links (=penalized transformations, not\n                      state sets), "
        "add (or subtract) to rate the equivalent\n                      of N binary characters (taking into "
        "account ratios of\n                      penalties and character weights).\n");
  if (legend.U) joinem("        U(N)          a rate defined by the user to have cost N\n");
  if (legend.S)
    joinem(
        "        S(N)          a rate that allows two or more serial homologs to\n                      change "
        "simultaneously (with decreased probability);\n                      uses minimum rate among all serial "
        "homologs.\n");
  joinem("\n");
  show_tararates(N, wc, ws);
}

// A length of 0 asks for the priors: the macro table then has n values instead of n * n, and
// matrix_layout gets a null matrix, which makes it print the single line of priors.
void show_Mk_probmat_blen(int N, int wc, int ws, double t) {
  nuc_probmat(N, t);
  if (macro_hooks.takes_tables()) {
    if (t > 0)
      save_probs_for_nuc(N, xlt.xprob[N]);
    else
      macro_hooks.store_float_table(comb_count(N), xlt.xpriors[N]);
  }
  if (t == 0)
    joinem(fmt("\nComplex %i, Prior Probability of combinations:\n\n", N));
  else
    joinem(fmt("\nComplex %i, probs. for branch length %.6f:\n\n", N, t));
  matrix_layout(N, wc, ws, t > 0 ? xlt.xprob[N] : nullptr);
}

void show_basic_inapplik_data() {
  int wc = 8, ws = 8, only = -1;
  bool rooting = false;
  // Options may come in any order before the branch length, and a repeated one replaces the
  // earlier value. For example, ":10:6 &2 < 0.5" sets widths 10 and 6, picks complex 2, asks for
  // the rooting test and shows the matrix for length 0.5.
  for (;;) {
    const int ch = peep();
    if (ch == ':') {
      gtnb();
      const int w = gtnu();
      if (w < 1) errmsg("Width of character name must be 1 or more");
      wc = w;
      if (peep() == ':') {
        gtnb();
        const int s = gtnu();
        if (s < 1) errmsg("Width of state name must be 1 or more");
        ws = s;
      }
    } else if (ch == '&') {
      gtnb();
      only = gtnu();
    } else if (ch == '<') {
      gtnb();
      rooting = true;
    } else {
      break;
    }
  }
  // Stays -1 if no length is given, which selects the rate tables below; 0 selects the priors.
  double T = -1;
  const int after = peep();
  // The minus sign is let through so that a negative length reaches the error message instead of
  // being left unread.
  if ((after >= '0' && after <= '9') || after == '.' || after == '-') {
    T = gtdouble_signed();
    if (T < 0) errmsg("Branch length must be >= 0 (use 0 for prior probs.)");
    const int next = peep();
    // A second number also picks the complex and overrides one given after "&".
    if (next >= '0' && next <= '9') only = gtnu();
  }
  // Checked against the data before the likelihood setup is begun, and again after it against the
  // number of complexes the model then has. A negative value means all complexes.
  if (only >= data_kind(CharKind::links).units()) errmsg(fmt("No complex %i\n", only));
  optmem_for_lik(0);
  set_state_spaces();
  mk_initlikspace();
  mk_termprobs();
  if (only >= complex_count()) errmsg(fmt("No complex %i", only));
  for (int N = 0; N < complex_count(); ++N) {
    if (only >= 0 && N != only) continue;
    if (T >= 0)
      show_Mk_probmat_blen(N, wc, ws, T);
    else
      show_Mk_probtab(N, wc, ws);
    if (!rooting) continue;
    bool depends = false;
    // Tries the lengths 0.05 to 0.95 in steps of 0.05 and stops at the first that depends on the
    // rooting. Each nuc_probmat call prepares the matrix that chk_root_dependence reads, so the
    // two must stay in this order. The tables for the complex have already been printed by then.
    for (int step = 0; step < 19 && !depends; ++step) {
      nuc_probmat(N, 0.05 + 0.05 * step);
      depends = chk_root_dependence(N) != 0;
    }
    if (depends)
      joinem("These probabilities imply a dependence on rooting\n");
    else
      joinem(fmt("These probabilities make complex %i root-independent\n", N));
  }
  joinem("\n");
}
