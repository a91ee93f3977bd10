// Paired arrays and their linear regression: two one-dimensional arrays read
// with limits that cut each to a stretch of its values, the least-squares
// line of Y on X ("var &"), optionally weighted, and the last regression that
// scripts read back as expressions.
#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "core/core.h"
#include "macro/expression_families.h"
#include "macro/macro_state.h"

MacroRegression macro_regression;

namespace {

// One array of a pair as read: where its values start (after the skip), how
// many it has whole, and how many of them are used.
struct LimitedArray {
  int start = 0;
  int size = 0;
  int count = 0;
  int skip = 0;
  bool limited = false;  // a limit other than 0 was given
};

// An array reference with its limits: "+N" skips the first N values, "-N"
// drops the last N, "/N" takes N values after the skip. axis names the
// array in the messages.
LimitedArray read_limited_array(char axis, const char* not_one_dimensional) {
  if (peep() == ';') errmsg(not_one_dimensional);
  int base = 0;
  LimitedArray a;
  a.start = read_var_reference(&base, nullptr);
  const int dims = cell_dims(base);
  if (!macprotmod || dims - macro_vars.numdims != 1) errmsg(not_one_dimensional);
  a.size = cell_dim_record(base).dims[dims - 1];
  int drop = 0, take = 0;
  for (int c = peep(); c == '+' || c == '-' || c == '/'; c = peep()) {
    gtch();
    // A missing number is refused before the number reader could take the ";".
    const int n = peep() == ';' ? -1 : imacnu();
    if (n < 0) myerr("%c limit (%c) must be followed by a positive number", axis, c);
    if (!n) continue;
    a.limited = true;
    (c == '+' ? a.skip : c == '-' ? drop : take) = n;
    if (drop && take) myerr("Can't indicate %c limit with - and /", axis);
  }
  a.count = a.size;
  if (!a.limited) return a;
  a.count = a.size - a.skip - drop;
  if (take) {
    if (a.count < take) myerr("As limited, array %c does not have %i values", axis, take);
    a.count = take;
  }
  if (a.count < 1) myerr("No values to use in array %c as limited", axis);
  a.start += a.skip;
  return a;
}

// The name of a cell for the heading of a regression: its variable name, or
// the word and its number.
std::string cell_label(int cell, const char* word) {
  const char* name = macro_vars.usvarname[cell];
  return name ? std::string(name) : fmt("%s %i", word, cell);
}

// True when every value of v whose weight (when weights are given) is above
// 0 equals the first such value: the values have no variance.
bool no_variance(const double* v, const double* w, int n) {
  const double* first = nullptr;
  for (int i = 0; i < n; ++i) {
    if (w && !(w[i] > 0)) continue;
    if (!first) first = v + i;
    if (v[i] != *first) return false;
  }
  return true;
}

double regalfa(const std::string&) { return macro_regression.last_correl_a; }
double regbeta(const std::string&) { return macro_regression.last_correl_b; }
double regr(const std::string&) { return macro_regression.last_correl_r; }

constexpr ExprEntry REGRESSION[] = {{"regalfa", regalfa}, {"regbeta", regbeta}, {"regr", regr}};

}  // namespace

void get_two_arrays(int* x, int* y, int* count) {
  const LimitedArray ax = read_limited_array('X', "X-Y data for graphs must be one-dimensional arrays");
  macro_regression.SVG_x_ray_shift = ax.skip;
  *x = ax.start;
  *y = -1;
  *count = ax.count;
  if (const int c = peep(); c == ';' || c == ']') return;
  const LimitedArray ay = read_limited_array('Y', "X-Y data for graphs/correlations must be one-dimensional arrays");
  *y = ay.start;
  if (ax.count == ay.count) return;
  *count = std::min(ax.count, ay.count);
  std::string text = fmt("%i values will be used (X-Y have dimensions %i-%i)", *count, ax.size, ay.size);
  if (ax.limited || ay.limited) text += fmt(",\nand they have been relimited to %i-%i values", ax.count, ay.count);
  warnem(text);
}

void get_three_arrays(int* x, int* y, int* z, int* count) {
  const LimitedArray ax = read_limited_array('X', "X-Y data for graphs must be one-dimensional arrays");
  macro_regression.SVG_x_ray_shift = ax.skip;
  const LimitedArray ay = read_limited_array('Y', "X-Y data for graphs/correlations must be one-dimensional arrays");
  const LimitedArray az = read_limited_array('Z', "XYZ data for graphs/correlations must be one-dimensional arrays");
  *x = ax.start;
  *y = ay.start;
  *z = az.start;
  *count = ax.count;
  if (ax.count != ay.count) {
    *count = std::min(ax.count, ay.count);
    std::string text = fmt("%i values will be used (X-Y have dimensions %i-%i)", *count, ax.size, ay.size);
    if (ax.limited || ay.limited) text += fmt(",\nand they have been relimited to %i-%i values", ax.count, ay.count);
    warnem(text);
  }
  if (az.count != *count) {
    *count = std::min(az.count, *count);
    warnem(fmt("%i values will be used ", *count));
  }
}

void correlate_variables() {
  int x = 0, y = -1, n = 0, w = -1;
  get_two_arrays(&x, &y, &n);
  if (y < 0) errmsg("Must give two variables to regress");
  if (gotc('*')) get_one_array(&w, n);
  if (peep() != ';') {
    const int used = imacnu();
    if (used < 0) errmsg("Cannot regress a negative number of values");
    if (used > n) myerr("Cannot regress %i values (only %i available in the arrays)", used, n);
    n = used;
  }

  ArenaMark scratch;
  const long long slots = std::max(n, 1);
  double* xs = scratch.take<double>(slots);
  double* ys = scratch.take<double>(slots);
  double* ws = w < 0 ? nullptr : scratch.take<double>(slots);
  for (int i = 0; i < n; ++i) {
    xs[i] = cell_value(x + i);
    ys[i] = cell_value(y + i);
  }
  if (ws) {
    double largest = 0;
    for (int i = 0; i < n; ++i) {
      ws[i] = cell_value(w + i);
      if (!(ws[i] >= 0)) myerr("Can't regress with negative weights (check cell %i)", i);
      largest = std::max(largest, ws[i]);
    }
    if (largest > 1)
      for (int i = 0; i < n; ++i) ws[i] /= largest;
  }

  // A line needs values to fit and variance in both arrays: without them the
  // slope or the correlation would be a division by zero.
  if (!n) errmsg("No values to regress");
  double total = n;
  if (ws) {
    total = 0;
    for (int i = 0; i < n; ++i) total += ws[i];
    if (!(total > 0)) errmsg("Cannot regress: every weight is 0");
  }
  if (no_variance(xs, ws, n)) errmsg("Cannot regress: all X values are equal (no variance)");
  if (no_variance(ys, ws, n)) errmsg("Cannot regress: all Y values are equal (no variance)");

  double sx = 0, sy = 0, sxy = 0, sxx = 0;
  for (int i = 0; i < n; ++i) {
    const double wi = ws ? ws[i] : 1;
    sx += wi * xs[i];
    sy += wi * ys[i];
    sxy += wi * xs[i] * ys[i];
    sxx += wi * xs[i] * xs[i];
  }
  const double mx = sx / total, my = sy / total;
  double dxx = 0, dyy = 0;
  for (int i = 0; i < n; ++i) {
    const double wi = ws ? ws[i] : 1;
    dxx += wi * (xs[i] - mx) * (xs[i] - mx);
    dyy += wi * (ys[i] - my) * (ys[i] - my);
  }
  const double b = (sxy - sx * sy / total) / (ws ? sxx - sx * sx / total : dxx);
  const double a = my - b * mx;
  const double r = b * std::sqrt(dxx / dyy);
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(r))
    errmsg("Cannot regress: the values give no finite line");

  std::string heading =
      "Correlation of " + cell_label(x, "variable") + " (X) and " + cell_label(y, "variable") + " (Y)";
  if (ws) heading += " (weighted by " + cell_label(w, "var.") + ")";
  myp("%s: ", heading);
  MacroRegression& last = macro_regression;
  last.last_correl_a = a;
  last.last_correl_b = b;
  last.last_correl_r = r;
  myp("    Y=%.6f%+.6f*X (r=%.6f)", a, b, r);
}

std::span<const ExprEntry> regression_expressions() { return REGRESSION; }
