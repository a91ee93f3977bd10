// Implied weighting tables and user-defined weighting functions: the fit
// table of the concavity or of the user's function, the reading and display
// of a user function, the fit of a scored tree, the interpolation of a
// tabulated weighting function at fractional steps, and the per-character
// tables and guards that extended implied weighting shares with piwe.
#include "optim/fit_tables.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "optim/packing.h"

WeightingSettings weighting_settings;  // the settings of implied, extended and user-defined weighting
double* fitf = nullptr;
int globmaxh = 0;
int userdef_fit_size = 0;
double xdopiwe_eqsteps = 0, xdopiwe_user_factor = 1, xdopiwe_factor = 0;
int* xdopiwe_matchsets = nullptr;
int xdopiwe_numpacksets = 0;
int warn_some_piwe_error = 0;
void rearm_piwe_error_warning() { warn_some_piwe_error = 0; }
void note_piwe_error() { warn_some_piwe_error |= 1; }
// Extended implied weighting: its settings, and the weighting sets and
// per-character concavities laid out with the data set.
double multik_maxprop = 5.0;
int multik_is_on = 0;
int multik_equalize = 0;
double** multik_fitf = nullptr;
double* multik_eqfact = nullptr;

double multik_equal_factor(int c) { return multik_eqfact ? multik_eqfact[c] : 1; }
unsigned char xdopiwe_stat = 0;
Keep<unsigned char> keep_xdopiwe_stat(int value) { return Keep<unsigned char>(xdopiwe_stat, value); }
Keep<int> keep_xdopiwe_numsets(int value) { return Keep<int>(weighting_settings.xdopiwe_numsets, value); }
Keep<int> keep_userdef_weighting_func(int value) { return Keep<int>(weighting_settings.userdef_weighting_func, value); }
void set_missing_factor(double factor) { weighting_settings.multik_missfactor = factor; }
void set_concavity(double k) { weighting_settings.konk = k; }

void put_extended_weighting(const ExtendedWeightingValues& values) {
  xdopiwe_stat = values.xdopiwe_stat;
  weighting_settings.xdopiwe_numsets = values.xdopiwe_numsets;
  xdopiwe_numpacksets = values.xdopiwe_numsets;
  xdopiwe_factor = values.xdopiwe_factor;
  xdopiwe_eqsteps = values.xdopiwe_eqsteps;
  xdopiwe_user_factor = values.xdopiwe_user_factor;
  multik_is_on = values.multik_is_on;
  weighting_settings.multik_missfactor = values.multik_missfactor;
  multik_maxprop = values.multik_maxprop;
}
int* xdopiwe_isinset_true = nullptr;
WeightingSet* xdopiwe_setlist = nullptr;

namespace {

bool in_sector_task() { return iamslave && optim_hooks.sector_task(); }

void set_tabletitle(const std::string& text) {
  const size_t n = std::min(text.size(), sizeof tabletitle - 1);
  text.copy(tabletitle, n);
  tabletitle[n] = '\0';
}

// The bound g of the table: the largest extra steps (plus internal steps) of
// the active characters that are neither additive nor Sankoff, at least 1.
int largest_extra_steps() {
  if (in_sector_task()) return userdef_fit_size;
  int g = 1;
  for (int c = 0; c < nc; ++c) {
    const CharCode& cc = charcodes[c];
    if (!cc.active || cc.additive || cc.sankoff) continue;
    g = std::max(g, cc.maxsteps + cc.internal - cc.minsteps);
  }
  return g;
}

// The fit table of a character with concavity kc (not set when not above 0),
// after lead zeros; n entries beyond them.
double* build_char_table(int c, double kc, int lead, double** increments) {
  const CharCode& cc = charcodes[c];
  // At least entries 0 and 1, which every table holds.
  const int n = std::max(2, std::max(0, cc.maxsteps) + cc.internal + 1);
  double* table = loram_of<double>(static_cast<uint64_t>(lead + n));
  for (int j = 0; j < lead; ++j) table[j] = 0;
  double* entry = table + lead;
  entry[0] = 0;
  if (!userdef_weighting_func) {
    // The first step costs the same as under the global k.
    entry[1] = 1 / (konk + 1);
    for (int j = 2; j < n; ++j) entry[j] = kc > 0 ? j / (kc + j) * (kc + 1) / (konk + 1) : j / (konk + j);
  } else {
    // The user function's increments stretched by k / kc.
    const double e = kc > 0 ? konk / kc : 1;
    const int m = std::max(2, kc > 0 ? static_cast<int>(n * e) : n);
    std::vector<double> d(static_cast<size_t>(m) + 1);
    for (int j = 0; j <= m; ++j) d[j] = user_fit_at(j + 1) - user_fit_at(j);
    entry[1] = 1;
    for (int j = 1; j + 1 < n; ++j) entry[j + 1] = entry[j] + interpolate_fit(d.data(), m, j * e);
  }
  if (increments) {
    const int count = lead + n - 1;
    *increments = loram_of<double>(static_cast<uint64_t>(count));
    for (int j = 0; j < count; ++j) (*increments)[j] = table[j + 1] - table[j];
  }
  return table;
}

double linear_at(const double* t, int a, double x) { return t[a] + (x - a) * (t[a + 1] - t[a]); }

}  // namespace

// ---------------------------------------------------------------------------
// The fit table
// ---------------------------------------------------------------------------

// Past the entries the definition filled in, the last step keeps its cost:
// the table only holds floor(3 nt / 4) + 1 entries, while characters with
// internal steps, own concavities or whole additive fits may ask for more.
double user_fit_at(int e) {
  if (e <= 0 || !userdef_fitf) return 0;
  // The definition fills in entries 0 to userdef_fit_size (a sector task
  // receives them with their number).
  const int last = userdef_fit_size;
  if (last < 1) return e;
  if (e <= last) return userdef_fitf[e];
  const double step = last > 1 ? userdef_fitf[last] - userdef_fitf[last - 1] : userdef_fitf[1];
  return userdef_fitf[last] + (e - last) * step;
}

int piwe_init(int wide) {
  const int g = largest_extra_steps();
  if (!search_hooks.recursion_level()) {
    if (wide && userdef_fitf)
      globmaxh = std::max(g, 3 * nt / 4);
    else
      globmaxh = std::max(g, (nt + 1) / 2);
  }
  if (globmaxh < 1) globmaxh = 1;
  fitf = loram_of<double>(static_cast<uint64_t>(globmaxh) + 1);
  fitf[0] = 0;
  if (userdef_weighting_func) {
    for (int e = 1; e <= globmaxh; ++e) fitf[e] = user_fit_at(e);
    if (xdopiwe_stat) {
      // The step cost of constant-weight characters, read inside the table.
      double q = xdopiwe_eqsteps;
      if (q >= globmaxh - 1) q = xdopiwe_eqsteps = std::max(0, globmaxh - 2);
      if (q < 0) q = 0;
      const int whole = static_cast<int>(q);
      if (q != whole)
        mywarn("Weighting function defined only for integer steps --will round factor between %i-%i", whole, whole + 1);
      xdopiwe_factor = (fitf[whole + 1] - fitf[whole]) * xdopiwe_user_factor;
    }
  } else {
    if (xdopiwe_stat) {
      const double q = xdopiwe_eqsteps;
      xdopiwe_factor = ((q + 1) / (konk + q + 1) - q / (konk + q)) * xdopiwe_user_factor;
    }
    for (int e = 1; e <= globmaxh; ++e) fitf[e] = e / (konk + e);
    userdef_fit_size = globmaxh + 1;
  }
  return globmaxh;
}

double fitf_at(int extra) {
  if (extra <= 0 || !fitf) return 0;
  if (extra <= globmaxh) return fitf[extra];
  // Past the table the function itself: a user function's entries beyond
  // this table's bound are the ones the user gave.
  return userdef_weighting_func ? user_fit_at(extra) : extra / (konk + extra);
}

// ---------------------------------------------------------------------------
// User-defined weighting functions
// ---------------------------------------------------------------------------

namespace {

// A signed decimal number of the function's list; false at ";" or the end.
bool read_weight(double& value) {
  int c = peep();
  if (c == ';' || c == EOF) return false;
  bool negative = false;
  if (c == '-') {
    gtch();
    negative = true;
    c = peep();
  }
  if (!(c >= '0' && c <= '9') && c != '.') errarg(c);
  value = gtdouble();
  if (negative) value = -value;
  return true;
}

}  // namespace

void get_userdef_weighting_func() {
  nodaterror("defining user-weights");
  if (in_sector_task()) errmsg("When running sectors, weighting function can't be redefined...");
  if (!userdef_fitf) errmsg("To define a user weighting function, data must be read with implied weighting ON");
  int n;
  {
    KeepFitTable keep;
    n = piwe_init(1);
  }
  if (n > 3 * nt / 4) errmsg("Sorry, cannot define user-function for the present settings");
  std::vector<double> w;
  double value;
  while (read_weight(value)) {
    if (value < 0) errmsg("Value of weight must be >= 0 (weighting function unchanged)");
    if (static_cast<int>(w.size()) < n) w.push_back(value);
  }
  // Every step is weighed relative to the first one.
  if (w.empty() || w[0] <= 0)
    errmsg("Value of weight for the first extra step must be > 0 (weighting function unchanged)");
  const int given = static_cast<int>(w.size());
  if (given < n - 1)
    mywarn(
        "Data can have up to %i extra-steps; only %i values defined\nValues for %i-%i extra steps will be set as "
        "for %i extra steps",
        n - 1, given, given + 1, n - 1, given);
  w.resize(static_cast<size_t>(n), w.back());
  // Cumulative, normalised by the first step; entry n too (the table holds
  // floor(3 nt / 4) + 1 entries and n is at most floor(3 nt / 4)).
  userdef_fitf[0] = 0;
  double sum = 0;
  for (int e = 1; e <= n; ++e) {
    sum += w[e - 1];
    userdef_fitf[e] = sum / w[0];
  }
  userdef_fit_size = n;
  weighting_settings.userdef_weighting_func = 1;
  wipetag(&schtag);
  wipetag(&opttag);
}

void show_userdef_weighting_func() {
  nodaterror("displaying implied weights");
  wipetag(&schtag);
  wipetag(&opttag);
  const int n = piwe_init(1);
  std::vector<double> rows(static_cast<size_t>(std::max(0, n - 1)));
  for (int e = 0; e + 1 < n; ++e) rows[e] = (fitf[e + 1] - fitf[e]) / (fitf[1] - fitf[0]);
  set_tabletitle(userdef_weighting_func ? "Relative implied weights (user defined)" : "Relative implied weights");
  printable_floats(0, static_cast<int>(rows.size()), rows.data());
}

void put_userdef_weighting_func(const double* table, int size) {
  std::copy_n(table, size + 1, weighting_settings.userdef_fitf);
  userdef_fit_size = size;
  weighting_settings.userdef_weighting_func = 1;
}

void ban_userdef_weighting_func() {
  if (!userdef_weighting_func) return;
  weighting_settings.userdef_weighting_func = 0;
  myp("\n\nNote: weighting function re-set to default (k=%.5f)\n\n", konk);
}

// ---------------------------------------------------------------------------
// Fit of a tree
// ---------------------------------------------------------------------------

double antipiwe() {
  if (xdopiwe_stat) errmsg("Sorry, cannot calculate fit with extended implied weighting");
  if (actlandnc) errmsg("Sorry, cannot calculate fit with active landmark characters");
  static std::vector<double> value;
  value.assign(static_cast<size_t>(nc), 0.0);
  for (int c = 0; c < nc; ++c)
    if (charcodes[c].active) value[c] = charcodes[c].packed ? 0 : 1 - charcodes[c].charfit;
  if (lpfieldchar && lpfieldsteps)
    for (int f = lpnfields - 1; f >= 0; --f) {
      if (lpfield_spare(f)) continue;
      const bool two_bit = lpfield_width(f) == 2;
      const int c = lpfieldchar[f];
      if (c < 0 || c >= nc) continue;
      const CharCode& cc = charcodes[c];
      const int s = lpfieldsteps[f] + cc.internal;
      if (two_bit)
        value[c] += 1 - fitf_at(std::max(0, s - 1));
      else
        value[c] = 1 - fitf_at(std::max(0, s - cc.minsteps));
    }
  double total = 0;
  for (int c = 0; c < nc; ++c) {
    const CharCode& cc = charcodes[c];
    if (cc.active && cc.maxsteps != cc.minsteps) total += cc.weight * value[c];
  }
  return total;
}

// ---------------------------------------------------------------------------
// Interpolation of a tabulated weighting function
// ---------------------------------------------------------------------------

void rotapt(double* x, double* y, double angle) {
  if (std::fabs(*x) < 1e-24 && std::fabs(*y) < 1e-24) return;
  const double r = std::sqrt(*x * *x + *y * *y);
  // Rounding may carry the cosine just past 1.
  double phi = std::acos(std::clamp(*x / r, -1.0, 1.0));
  if (*y < 0) phi = -phi;
  *x = r * std::cos(phi + angle);
  *y = r * std::sin(phi + angle);
}

void get_line_equat(double x1, double y1, double x2, double y2, double* slope, double* intercept) {
  *slope = (y2 - y1) / (x2 - x1);
  *intercept = y1 - *slope * x1;
}

namespace {

// The search of the curve point whose back-rotated abscissa is x takes at
// most this many steps; past it the chord's value stands.
constexpr int MAX_CURVE_STEPS = 100000;

}  // namespace

double interpolate_fit(const double* t, int n, double x) {
  if (n < 1) return 0;
  if (n == 1) return t[0];
  if (!(x >= 1)) return linear_at(t, 0, x);
  if (x >= n - 1) return linear_at(t, n - 2, x);
  const int i = static_cast<int>(x);
  if (x - i < 1e-11) return t[i];
  const double linear = linear_at(t, i, x);
  if (i + 2 >= n) return linear;
  if (std::fabs(t[i - 1]) < 0.001 && std::fabs(t[i]) < 0.001 && std::fabs(t[i + 1]) < 0.001 &&
      std::fabs(t[i + 2]) < 0.001)
    return linear;

  // Rotate the chord P1 P2 to the horizontal.
  const double rise = t[i + 1] - t[i];
  const double inv = 1 / std::sqrt(1 + rise * rise);
  double theta = (inv > 1 - 1e-10 && inv < 1 + 1e-9) ? 0 : std::acos(std::min(1.0, inv));
  if (t[i + 1] < t[i]) theta = M_PI - theta;
  double px[4], py[4];
  for (int k = 0; k < 4; ++k) {
    px[k] = i - 1 + k;
    py[k] = t[i - 1 + k];
    rotapt(&px[k], &py[k], -theta);
  }
  double qx = x, qy = linear;
  rotapt(&qx, &qy, -theta);

  double sa, ba, sb, bb;
  get_line_equat(px[0], py[0], px[1], py[1], &sa, &ba);
  get_line_equat(px[2], py[2], px[3], py[3], &sb, &bb);
  if (!std::isfinite(sa) || !std::isfinite(ba) || !std::isfinite(sb) || !std::isfinite(bb)) return linear;
  if (std::fabs(sa) > 1e201 || std::fabs(ba) > 1e201) return linear;
  const double ymax = std::max({py[0], py[1], py[2], py[3]}), ymin = std::min({py[0], py[1], py[2], py[3]});
  if (ymax - ymin < 1e-9) return linear;
  const double xm = (px[1] + px[2]) / 2;
  const double ya = sa * xm + ba, yb = sb * xm + bb;
  if (py[1] >= std::min(ya, yb) && py[1] <= std::max(ya, yb)) return linear;
  auto beyond_both = [](double v, double a, double b) { return (v > a && v > b) || (v < a && v < b); };
  if (beyond_both(px[1], px[0], px[2]) || beyond_both(px[2], px[1], px[3])) return linear;
  if (std::fabs(sa) < 1e-10 || std::fabs(sb) < 1e-10) return linear;

  // The apex: halfway between the crossing of A and B and the chord.
  const double xc = (bb - ba) / (sa - sb);
  const double yc = ((sa * xc + ba) + py[1]) / 2;
  const double h = yc - py[1];
  if (!std::isfinite(xc) || !std::isfinite(h) || h == 0) return linear;
  const double y2rel = py[2] - py[1];
  auto height = [&](double v, bool& ok) {
    double tv;
    if ((v - xc) * (px[1] - xc) >= 0)
      tv = xc != px[1] ? (v - px[1]) / (xc - px[1]) * h : h;
    else
      tv = px[2] != xc ? h + (v - xc) / (px[2] - xc) * (y2rel - h) : h;
    const double u = tv / h;
    ok = u + 0.5 > 1e-12;
    return ok ? py[1] + (h > 0 ? 1 : -1) * (std::fabs(h) / 2) * u / (u + 0.5) : 0.0;
  };

  double s = std::min({std::fabs(px[1] - qx) / 3, std::fabs(px[2] - qx) / 3, std::fabs(px[1] - px[2]) / 10});
  if (!(s > 0)) return linear;
  double v = qx;
  bool anchored = false;
  double ax = 0, ay = 0;
  int halvings = 0;
  for (int step = 0; step < MAX_CURVE_STEPS; ++step) {
    v += s;
    bool ok;
    double xr = v, yr = height(v, ok);
    if (!ok) return linear;
    rotapt(&xr, &yr, theta);
    const double off = std::fabs(xr - x);
    if ((off < 1e-9 && off / std::fabs(xr) < 1e-8) || xr == x) return yr;
    if (!anchored) {
      anchored = true;
      ax = xr;
      ay = yr;
      continue;
    }
    const bool same_side = (xr - x) * (ax - x) > 0;
    if (same_side) {
      if (off > std::fabs(ax - x)) {
        s = -s;
        anchored = false;
      }
    } else {
      if (std::fabs(s) < 1e-7 || halvings == 500) return ay + (x - ax) * (yr - ay) / (xr - ax);
      ++halvings;
      s = -s / 2;
      anchored = false;
    }
  }
  return linear;
}

// ---------------------------------------------------------------------------
// What extended implied weighting shares with piwe and the packings
// ---------------------------------------------------------------------------

void check_xpiwe_applicability(int a, int b, int c) {
  if (a && !userdef_fitf) errmsg("To use extended implied weighting, must read the data with implied weighting ON");
  if (a && !(dopiwe && doautowt)) return;
  const bool refused = b ? (xdopiwe_stat && doautowt) : (c && xdopiwe_stat);
  if (refused) errmsg("Sorry, can't use both extended implied weighting and auto-weighted optimization");
}

void find_number_of_active_sets() {
  const int sets = std::clamp(xdopiwe_numsets, 0, nc);
  xdopiwe_matchsets = loram_of<int>(static_cast<uint64_t>(std::max(1, sets)));
  if (search_hooks.recursion_level() || in_sector_task()) {
    for (int s = 0; s < sets; ++s) xdopiwe_matchsets[s] = s;
    xdopiwe_numpacksets = xdopiwe_num_landsets = sets;
    return;
  }
  for (int s = 0; s < sets; ++s) xdopiwe_matchsets[s] = -1;
  if (xdopiwe_isinset_user)
    for (int c = 0; c < nc; ++c) {
      const int s = xdopiwe_isinset_user[c];
      if (s >= 0 && s < sets && charcodes[c].active && charcodes[c].weight) xdopiwe_matchsets[s] = 0;
    }
  int next = 0;
  for (int s = 0; s < sets; ++s)
    if (!xdopiwe_matchsets[s]) xdopiwe_matchsets[s] = next++;
  xdopiwe_numpacksets = next;
  // The renumbering puts the sets of landmark characters last: the packed
  // sets of the other characters come first.
  std::vector<char> discrete(static_cast<size_t>(std::max(next, 1)), 0);
  if (xdopiwe_isinset_user)
    for (int c = 0; c < nc; ++c) {
      const int s = xdopiwe_isinset_user[c];
      if (s >= 0 && s < sets && xdopiwe_matchsets[s] >= 0 && charcodes[c].datatype != 16)
        discrete[static_cast<size_t>(xdopiwe_matchsets[s])] = 1;
    }
  xdopiwe_non_landsets = 0;
  while (xdopiwe_non_landsets < next && discrete[static_cast<size_t>(xdopiwe_non_landsets)]) ++xdopiwe_non_landsets;
  xdopiwe_num_landsets = next;
}

void multik_fitalloc(double** table, int character, double** increments) {
  if (character < 0 || character >= nc || !charcodes[character].active) return;
  if (xdopiwe_fixwt_user && xdopiwe_fixwt_user[character]) return;
  if (xdopiwe_isinset_user && xdopiwe_isinset_user[character] >= 0) return;
  const double kc = multik_userk ? multik_userk[character] : -1;
  *table = build_char_table(character, kc, increments ? basic_steps() : 0, increments);
}

double* character_search_table(int character, int lead, double** increments) {
  const double kc = multik_userk ? multik_userk[character] : -1;
  return build_char_table(character, kc, lead, increments);
}

// The table of a character under a concavity, whatever its set: the relative
// costs report of piwe reads it for characters in weighting sets too.
double* character_fit_table(int character, double concavity) {
  return build_char_table(character, concavity, 0, nullptr);
}
