// Implied weighting settings: the piwe command (on and off, the concavity k,
// k from a ratio of weights, auto-weighting, user weighting functions and the
// reports of costs and concavities), and the concavities that extended
// implied weighting derives from the proportion of missing entries.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/fit_tables.h"
#include "optim/optim.h"

namespace {

// The largest concavity piwe accepts.
constexpr double MAX_CONCAVITY = 1000;

// Relative weight of one more step at e extra steps under concavity k: the
// cost of that step over the cost of the first one.
double relative_weight(double k, double e) { return k * (k + 1) / ((k + e) * (k + e + 1)); }

// Weighting changed: the fit tables and packed data are built anew.
void discard_scoring_memory() { on_characters_changed.run(); }

bool next_is_number() {
  const int c = peep();
  return (c >= '0' && c <= '9') || c == '.';
}

// Reads k and checks that it lies within (0, 1000].
double read_checked_concavity() {
  const double k = gtdouble();
  if (k > MAX_CONCAVITY) errmsg("Weighting strength must be less than 1000");
  if (k <= 0) errmsg("Weighting strength must be more than 0");
  return k;
}

void store_concavity(double k) {
  if (k != konk) discard_scoring_memory();
  weighting_settings.konk = k;
}

// Reads k and stores it when within (0, 1000]; a k outside is never stored.
void read_concavity() { store_concavity(read_checked_concavity()); }

void report_concavity(bool newline_only) {
  if (newline_only) {
    myp("Weighting strength is %.5f\n", konk);
    return;
  }
  myp("Weighting strength is %.5f%s \n", konk, multik_is_on ? " (reference K)" : "");
}

void set_title(const std::string& text) {
  const size_t n = std::min(text.size(), sizeof tabletitle - 1);
  text.copy(tabletitle, n);
  tabletitle[n] = '\0';
}

// The table printer over values 0 .. count - 1 (one value at least).
void print_values(const std::string& title, std::vector<double> values, bool characters) {
  if (values.empty()) values.push_back(0);
  set_title(title);
  label_tables_by_characters(characters);
  printable_floats(0, static_cast<int>(values.size()), values.data());
  label_tables_by_characters(false);
}

// ";": the state of the settings.
void report_settings() {
  if (dopiwe && doautowt)
    spewem("Auto-weighted optimization is ON");
  else
    spewem(dopiwe ? "Implied weighting is ON" : "Implied weighting is OFF");
  const char* extended = userdef_fitf ? (xdopiwe_stat ? "ON" : "OFF") : "disabled";
  myp("Extended implied weighting is %s \n", extended);
  if (!dopiwe) return;
  if (userdef_weighting_func)
    myp("Weighting with user-defined weighting function \n");
  else
    report_concavity(false);
}

// "=", "-", "/": the switch, then an optional k.
void switch_weighting() {
  const int c = gtnb();
  // The switch and the k after it are read before anything changes, so that
  // a k refused leaves the weighting as it was.
  const char on = c == '=' ? 1 : c == '-' ? 0 : static_cast<char>(!dopiwe);
  const double k = on && next_is_number() ? read_checked_concavity() : -1;
  if (report_status) {
    spewem("Implied Weighting", on ? "is ON" : "is OFF");
    notime();
  }
  const int was_on = dopiwe, was_auto = doautowt;
  const unsigned char was_extended = xdopiwe_stat;
  if (c == '=') set_weighting_switches(dopiwe, 0);
  if (!on) {
    end_extended_weighting();
    set_weighting_switches(dopiwe, 0);
  }
  set_weighting_switches(on, doautowt);
  if (dopiwe != was_on || doautowt != was_auto || xdopiwe_stat != was_extended) discard_scoring_memory();
  other_hooks.table_precision_changed(dopiwe ? table_precision : 0);
  if (dopiwe && k > 0) store_concavity(k);
}

// "+": auto-weighted optimisation, then an optional k.
void switch_autoweighting() {
  check_xpiwe_applicability(0, 0, 1);
  // The k is read and checked before the switches change.
  const double k = next_is_number() ? read_checked_concavity() : -1;
  spewem("Auto-weighted optimization is ON");
  if (!doautowt || !dopiwe) discard_scoring_memory();
  set_weighting_switches(1, 1);
  other_hooks.table_precision_changed(table_precision);
  if (k > 0) {
    store_concavity(k);
    report_concavity(true);
  }
}

// "<" R [S]: k such that the weight of a step at S extra steps is 1/R of the first.
void concavity_from_ratio() {
  const double r = gtdouble();
  if (r < 0) errmsg("Expected maximum weight range (larger than 1).");
  if (r == 1) errmsg("Expected maximum weight range (larger than 1).\n");
  if (r < 1)
    errmsg(
        "Expected maximum weight range (larger than 1).\nIf you _really_ want weights increasing with "
        "homoplasy,\nYou can define a user-weighting function");
  double s = gtdouble();
  if (s < 0) {
    if (!datatag) errmsg("Must read data before", "setting range of weights from data");
    KeepFitTable keep;
    s = std::max(1, piwe_init(0) - 2);
  }
  const double a = 1 / r - 1, b = (2 * s + 1) / r - 1, c = s * (s + 1) / r;
  double k = (-b - std::sqrt(b * b - 4 * a * c)) / (2 * a);
  if (k > MAX_CONCAVITY) {
    k = MAX_CONCAVITY;
    myp("Note: Concavity for requested range is too high;\n      will set concavity to 1000 (maximum)\n");
    warnem("requested weight ratios only approximated");
  } else if (!(k >= 0.00001)) {
    k = 0.00001;
    myp("Concavity for requested range is too small;\nwill set concavity to 10e-6 (minimum)\n");
    warnem("requested weight ratios only approximated");
  } else {
    joinem(fmt("Concavity set to %.6f (%g steps of homoplasy downweighted %.3f times)", k, s, r));
  }
  newln();
  weighting_settings.konk = k;
  discard_scoring_memory();
}

// "|" [N]: the absolute cost of the N-th step of homoplasy.
void absolute_step_cost() {
  if (!datatag) errmsg("Cannot report value of first step of homoplasy without data");
  int n = gtnu();
  if (n < 0) n = 1;
  if (!opttag && !lock_level(LockRole::Search)) piwe_init(1);
  if (n >= globmaxh) errmsg("Maximum expected homoplasy is", globmaxh);
  const double cost = n ? fitf[n] - fitf[n - 1] : 0;
  const std::string shown = floatvert(0, table_precision, cost);
  if (n == 1)
    myp("Absolute cost of first step of homoplasy: %s\n", shown);
  else
    myp("Absolute cost of %i steps of homoplasy: %s\n", n, shown);
}

// Entries of a character's relative-cost table: the numbers of extra steps it can have.
int extra_step_range(const CharCode& cc, bool halve_additive) {
  int n = cc.maxsteps - cc.minsteps;
  if (halve_additive) n = std::min(n, nt / 2);
  return std::max(0, n);
}

std::string char_title(int c, const std::string& text) {
  std::string title = fmt("For char. %i ", c) + text;
  if (charnames && charnames[c] && *charnames[c]) title += std::string(" - ") + charnames[c];
  return title;
}

// One table of relative costs of adding a step, for character c.
void relative_costs_of(int c) {
  const CharCode& cc = charcodes[c];
  const bool fixed = xdopiwe_fixwt_user && xdopiwe_fixwt_user[c];
  const double own = multik_userk ? multik_userk[c] : -1;
  if (!cc.active) {
    print_values(char_title(c, "(inactive)"), {0.0}, false);
    return;
  }
  std::vector<double> values;
  if (userdef_weighting_func) {
    if (cc.continuous) {
      myp("(Skipping continuous char. %i) \n", c);
      return;
    }
    if (cc.sankoff && !cc.cstree) {
      myp("(Skipping Sankoff char. %i) \n", c);
      return;
    }
    int n = extra_step_range(cc, cc.additive != 0);
    if (!n) n = 1;
    std::string title;
    if (fixed) {
      values.assign(static_cast<size_t>(n), xdopiwe_factor);
      title = char_title(c, "(fixed cost)");
    } else {
      // The table of the character under its own concavity (that of its set
      // for a member of a weighting set).
      const double* f = character_fit_table(c, own);
      values.push_back(1);
      for (int j = 1; j < n; ++j) values.push_back((f[j + 1] - f[j]) / f[1]);
      title = char_title(c, fmt("(shift=%.5f)", own > 0 ? konk / own : 1.0));
    }
    if (n >= 3) values.pop_back();
    print_values(title, values, false);
    return;
  }
  int n;
  if (cc.continuous)
    n = static_cast<int>(cc.contmax) + 1;
  else
    n = extra_step_range(cc, cc.additive && (!cc.sankoff || cc.cstree));
  if (fixed) {
    const int shown = n > 2 ? n - 1 : std::max(n, 1);
    values.assign(static_cast<size_t>(shown), xdopiwe_factor * (konk + 1));
    print_values(char_title(c, "(fixed cost)"), values, false);
    return;
  }
  const double o = own > 0 ? own : konk;
  values.push_back(1);
  for (int e = 1; e < n; ++e) values.push_back((o + 1) * ((e + 1) / (e + o + 1) - e / (e + o)));
  print_values(char_title(c, fmt("(k=%.5f)", o)), values, false);
}

// "&" [characters]: per-character concavities or relative costs.
void character_concavities() {
  std::vector<signed char> listed;
  bool with_list = false;
  const int c = peep();
  if (c != ';' && c != EOF) {
    listed.assign(static_cast<size_t>(std::max(nc, 1)), 0);
    if (!read_scope(listed.data(), 0, nc, "character", charnames))
      errmsg("Must provide list of characters to apply a k value...");
    with_list = true;
  }
  if (!(multik_is_on && xdopiwe_stat) || !multik_userk) {
    myp("Using a single weighting function for all characters \n");
    return;
  }
  if (multik_missfactor != 0) calculate_all_kas();
  if (!with_list) {
    std::vector<double> values(static_cast<size_t>(nc));
    for (int i = 0; i < nc; ++i) {
      const double k = multik_userk[i];
      if (!charcodes[i].active || k <= 0)
        values[i] = -1;
      else
        values[i] = userdef_weighting_func ? konk / k : k;
    }
    print_values(userdef_weighting_func ? std::string("Character shifts (shift in user-defined weighting-function)")
                                        : fmt("Character concavities (base: %.5f)", konk),
                 values, true);
    return;
  }
  KeepFitTable keep;
  piwe_init(1);
  newln();
  spewem("Relative cost of adding a step for different numbers of extra-steps");
  newln();
  for (int i = 0; i < nc; ++i)
    if (listed[i] > 0) relative_costs_of(i);
}

}  // namespace

// ---------------------------------------------------------------------------
// The piwe command
// ---------------------------------------------------------------------------

void piwecom() {
  search_hooks.refuse_while_resampling();
  const int c = peep();
  if (data_kind(CharKind::landmarks).units() && c != ':' && c != ';') data_needs.set_reference_defined(true);
  switch (c) {
    case ';':
    case EOF:
      report_settings();
      break;
    case '=':
    case '-':
    case '/':
      switch_weighting();
      break;
    case ':':
      gtch();
      read_concavity();
      report_concavity(false);
      break;
    case '+':
      gtch();
      switch_autoweighting();
      break;
    case '[':
      gtch();
      if (peep() == ';')
        show_userdef_weighting_func();
      else
        get_userdef_weighting_func();
      break;
    case ']':
      gtch();
      if (userdef_weighting_func) {
        weighting_settings.userdef_weighting_func = 0;
        discard_scoring_memory();
      }
      break;
    case '<':
      gtch();
      concavity_from_ratio();
      break;
    case '|':
      gtch();
      absolute_step_cost();
      break;
    case '&':
      gtch();
      character_concavities();
      break;
    default:
      if (!next_is_number()) errarg(gtch());
      if (dopiwe)
        read_concavity();
      else
        gtdouble();
      break;
  }
  other_hooks.table_precision_changed(dopiwe ? table_precision : 0);
}

// ---------------------------------------------------------------------------
// Concavities derived from missing entries
// ---------------------------------------------------------------------------

double dothisk(double h, double a, double c) {
  double sum = 0;
  for (int e = 1; e <= 15; ++e) {
    const double target = relative_weight(a, c * e);
    sum += 100 * (target - relative_weight(h, e)) / target;
  }
  return sum / 15;
}

double equalizer_for_kas(double k, double factor) {
  if (factor > 0.99999 && factor < 1.00001) return k;
  if (userdef_weighting_func && userdef_fitf) return k / factor;
  double h = 0.75 * k / factor, ratio = 0.1;
  double previous = dothisk(h, k, factor);
  double best = h, best_distance = std::fabs(previous);
  // The distance falls as h grows, so the walk settles around its root; the
  // cap only guards against a walk that never crosses it.
  for (int pass = 0; pass < 100000; ++pass) {
    const double d = dothisk(h, k, factor);
    if (std::fabs(d) < best_distance) {
      best = h;
      best_distance = std::fabs(d);
    }
    if ((d < 0) != (previous < 0)) {
      ratio /= 2;
      if (ratio < 0.0001) break;
    }
    previous = d;
    h = d < 0 ? h * (1 - ratio) : h * (1 + ratio);
  }
  return best;
}

namespace {

// The share of observed homoplasy assumed in all entries, raised to at least
// 1 / multik_maxprop; without possible entries nothing is missing.
double observed_share(double observed, double possible) {
  const double denominator = (possible - observed) * multik_missfactor + observed;
  double q = denominator > 0 ? observed / denominator : 1;
  return std::max(q, 1 / multik_maxprop);
}

double derived_concavity(double q) { return multik_equalize ? equalizer_for_kas(konk, 1 / q) : q * konk; }

bool is_landmark(const CharCode& cc) { return cc.datatype == 16; }

int points_of(int c) { return std::max(data_kind(CharKind::landmarks).points(c), 0); }

// The packed set of character c, or -1; a number outside the sets in use counts as none.
int packed_set_of(int c) {
  if (!xdopiwe_isinset_true) return -1;
  const int s = xdopiwe_isinset_true[c];
  return s >= 0 && s < xdopiwe_numpacksets && s < nc ? s : -1;
}

}  // namespace

void calculate_all_kas() {
  if (multik_missfactor == 0 || !multik_userk || !charcodes) return;
  if (data_kind(CharKind::links).allowed()) discard_scoring_memory();
  if ((!opttag && !lock_level(LockRole::Search)) || !xdopiwe_isinset_true || !xdopiwe_matchsets) {
    find_number_of_active_sets();
    for (int c = 0; c < nc; ++c) multik_userk[c] = charcodes[c].active && charcodes[c].weight ? konk : -1;
    data_kind(CharKind::links).lay_out();
    take_packed_set_numbers(nc);
    const bool keep_user_sets = search_hooks.recursion_level() || (iamslave && data_needs.sector_task());
    for (int c = 0; c < nc; ++c) {
      const int s = xdopiwe_isinset_user ? xdopiwe_isinset_user[c] : -1;
      if (keep_user_sets)
        xdopiwe_isinset_true[c] = s;
      else
        xdopiwe_isinset_true[c] =
            charcodes[c].active && s >= 0 && s < std::min(xdopiwe_numsets, nc) ? xdopiwe_matchsets[s] : -1;
    }
  }
  int active_taxa = 0;
  for (int t = 0; t < nt; ++t) active_taxa += taxact[t] != 0;
  const int sets = std::clamp(xdopiwe_numpacksets, 0, nc);
  for (int s = 0; s < sets; ++s) xdopiwe_setlist[s].fit = xdopiwe_setlist[s].possible = 0;
  const bool complexes = data_kind(CharKind::links).allowed() && data_kind(CharKind::links).units();
  if (complexes) data_kind(CharKind::links).set_concavities();
  for (int c = 0; c < nc; ++c) {
    const CharCode& cc = charcodes[c];
    if (!cc.active) {
      multik_userk[c] = -1;
      continue;
    }
    if (complexes && data_kind(CharKind::links).unit_of(c) >= 0) continue;
    double observed = 0, possible = active_taxa;
    if (is_landmark(cc)) {
      for (int t = 0; t < nt; ++t)
        if (taxact[t]) observed += data_kind(CharKind::landmarks).points_present(c, t);
      possible = static_cast<double>(active_taxa) * points_of(c);
    } else {
      for (int t = 0; t < nt; ++t) {
        if (!taxact[t]) continue;
        const uint32_t cell = matrix_cell(t, c);
        observed += cc.continuous ? (cell >> 16) != 0xffff : cell != MISSING;
      }
    }
    if (xdopiwe_fixwt_user && xdopiwe_fixwt_user[c]) {
      multik_userk[c] = -1;
      continue;
    }
    const int s = packed_set_of(c);
    if (s < 0) {
      multik_userk[c] = derived_concavity(observed_share(observed, possible));
      continue;
    }
    const int points = is_landmark(cc) ? std::max(1, points_of(c)) : 1;
    xdopiwe_setlist[s].fit += observed / points;
    xdopiwe_setlist[s].possible += possible / points;
  }
  for (int s = 0; s < sets; ++s) {
    WeightingSet& set = xdopiwe_setlist[s];
    const double t = derived_concavity(observed_share(set.fit, set.possible));
    set.concavity = t;
    set.factor = (t + 1) / (konk + 1);
    for (int c = 0; c < nc; ++c)
      if (charcodes[c].active && packed_set_of(c) == s) multik_userk[c] = t;
  }
}
