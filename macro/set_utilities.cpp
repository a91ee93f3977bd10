// The forms of set that transform whole arrays in one step: the index list
// that sorts an array (set !), one column of a matrix (set ~), a list laid
// out as a square matrix (set ^), coordinates from distances by
// multidimensional scaling (set :), and points turned in three dimensions
// and moved to non-negative coordinates (set )). The extents come from the
// arrays' dimension records; every check comes before the first value is
// written, so a refused form changes nothing.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/core.h"
#include "landmarks/landmarks.h"
#include "lik/numerics/numerics.h"
#include "macro/macro_state.h"

namespace {

// The start of rotated points' smallest coordinates.
constexpr double FAR_ABOVE = 1e31;

// The extent of dimension k (after the indices given) of an array operand.
int extent(const ArrayRef& a, int k) { return cell_dim_record(a.base).dims[a.given + k]; }

// An operand given by name or by number (relative to the variable base), with its indices.
ArrayRef read_reference() {
  int base;
  const int cell = read_var_reference(&base, nullptr);
  return addressed(base, cell);
}

// The first cell of row i of a two-dimensional operand (its rows hold columns values).
int row_of(const ArrayRef& a, int i, int columns) { return row_start(a.start + i, columns); }

std::vector<double> values_from(int cell, int n) {
  std::vector<double> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[i] = cell_value(cell + i);
  return v;
}

// The rows of a two-dimensional operand as doubles.
std::vector<std::vector<double>> matrix_of(const ArrayRef& a, int rows, int columns) {
  std::vector<std::vector<double>> m(static_cast<size_t>(rows));
  for (int i = 0; i < rows; ++i) m[i] = values_from(row_of(a, i, columns), columns);
  return m;
}

// set ! A B: A receives the positions of B's values in increasing order of value.
void sort_rays() {
  const ArrayRef a = read_array_operand();
  if (a.dims != 1) errmsg("One-dim arrays required");
  if (peep() == ';') errmsg("A second (source) variable is required");
  const ArrayRef b = read_array_operand();
  if (b.dims != 1) errmsg("One-dim arrays required");
  const int n = extent(a, 0), nb = extent(b, 0);
  if (n != nb) {
    const std::string an = macro_vars.usvarname[a.base], bn = macro_vars.usvarname[b.base];
    myerr("Arrays \"%s\" and \"%s\" have different sizes (%s=%i and %s=%i)", an, bn, an, n, bn, nb);
  }
  const std::vector<double> values = values_from(b.start, n);
  std::vector<int> order(static_cast<size_t>(n));
  mysorter(values.data(), order.data(), n);
  for (int i = 0; i < n; ++i) set_cell_value(a.start + i, order[i]);
}

// set ~ A : C B: A receives column C of the two-dimensional B.
void extract_a_column() {
  const ArrayRef a = read_reference();
  if (gtnb() != ':') errmsg("Expected \":\" after first array");
  const int column = imacnu();
  const ArrayRef b = read_reference();
  if (b.dims != 2 || a.dims != 1 || extent(a, 0) != extent(b, 0))
    errmsg(
        "The \"set ~\" option extracts a colum from a 2-dim array,\nand copies onto a 1-dim array; dimensions must "
        "match!");
  const int rows = extent(b, 0), columns = extent(b, 1);
  if (column < 0 || column >= columns) myerr("Only %i columns (0-%i) in source array", columns, columns - 1);
  std::vector<double> values(static_cast<size_t>(rows));
  for (int i = 0; i < rows; ++i) values[i] = cell_value(row_of(b, i, columns) + column);
  for (int i = 0; i < rows; ++i) set_cell_value(a.start + i, values[i]);
}

// set ^ L S: the list L, row by row, into the square matrix S.
void lintosqcom() {
  const ArrayRef l = read_reference();
  if (l.dims != 1) errmsg("Option \"set ^\" requires a lineal array as input");
  const int n = extent(l, 0);
  int m = static_cast<int>(std::sqrt(static_cast<double>(n)));
  while (m * m > n) --m;
  while ((m + 1) * (m + 1) <= n) ++m;
  if (m * m != n) errmsg("Dimensions of input array cannot be made into a square matrix");
  const ArrayRef s = read_reference();
  if (s.dims != 2 || extent(s, 0) != extent(s, 1)) errmsg("Option \"set ^\" requires a squared matrix as output");
  if (extent(s, 0) != m) myerr("A matrix with %ix%i cells is needed to store input array", m, m);
  const std::vector<double> values = values_from(l.start, n);
  std::vector<int> rows(static_cast<size_t>(m));
  for (int i = 0; i < m; ++i) rows[i] = row_of(s, i, m);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < m; ++j) set_cell_value(rows[i] + j, values[i * m + j]);
}

// set : A B [/ W]: the coordinates A[k n] of n objects whose distances are B[n n].
void do_mds() {
  const ArrayRef a = read_reference();
  if (a.dims != 2) errmsg("\"Set :\" requires 2-dimensional arrays for output coordinates");
  const ArrayRef b = read_reference();
  if (b.dims != 2) errmsg("\"Set :\" requires 2-dimensional arrays as input distances");
  const int n = extent(b, 0);
  if (extent(b, 1) != n) myerr("Input array must be squared (array given is %ix%i)", n, extent(b, 1));
  const int k = extent(a, 0);
  if (k >= n) errmsg("Requested projection is no reduction in dimensionality!");
  if (extent(a, 1) != n)
    myerr(
        "Dimensions for input and output array do not match\nInput has distances between %i objects, output is for %i",
        n, k);
  std::vector<std::vector<double>> weights;
  if (peep() == '/') {
    gtch();
    const ArrayRef w = read_reference();
    if (w.dims != 1 && w.dims != 2) errmsg("Weights for \"set :\" must be 1- or 2-dimensional arrays");
    weights.assign(n, std::vector<double>(n, 0.0));
    if (w.dims == 1) {
      if (extent(w, 0) != n) myerr("Weight array must have %i values (i.e. same as number of elements)", n);
      const std::vector<double> each = values_from(w.start, n);
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) weights[i][j] = std::max(each[i], each[j]);
    } else {
      if (extent(w, 0) != n || extent(w, 1) != n)
        myerr("Weight array must have %ix%i values (i.e. same as number of elements)", n, n);
      const std::vector<std::vector<double>> pairs = matrix_of(w, n, n);
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) weights[i][j] = std::max(pairs[i][j], pairs[j][i]);
    }
    for (const auto& row : weights)
      for (const double v : row)
        if (v < 0) errmsg("User weights can't be negative!");
  }
  const std::vector<std::vector<double>> distances = matrix_of(b, n, n);
  for (int i = 0; i < n; ++i) {
    if (distances[i][i] != 0) errmsg("Diagonals for input distances must be 0");
    for (int j = 0; j < i; ++j)
      if (distances[i][j] != distances[j][i]) errmsg("Input distances must be symmetric");
  }
  std::vector<int> out_rows(static_cast<size_t>(k));
  for (int d = 0; d < k; ++d) out_rows[d] = row_of(a, d, n);
  std::vector<const double*> d_rows(n), w_rows(weights.empty() ? 0 : n);
  for (int i = 0; i < n; ++i) d_rows[i] = distances[i].data();
  for (size_t i = 0; i < w_rows.size(); ++i) w_rows[i] = weights[i].data();
  std::vector<std::vector<double>> coordinates(k, std::vector<double>(n));
  std::vector<double*> c_rows(k);
  for (int d = 0; d < k; ++d) c_rows[d] = coordinates[d].data();
  macro_regression.last_correl_r =
      MD_Scaling(d_rows.data(), n, c_rows.data(), k, weights.empty() ? nullptr : w_rows.data());
  for (int d = 0; d < k; ++d)
    for (int j = 0; j < n; ++j) set_cell_value(out_rows[d] + j, coordinates[d][j]);
}

// set ) A t r: the points of A[3 n] turned by tilt t and rotation r, then
// moved so that each coordinate starts at 0.
void rotate_3d_variable() {
  const ArrayRef a = read_reference();
  if (a.dims != 2 || extent(a, 0) != 3) errmsg("Only x,y,z arrays can be rotated");
  const int t = imacnu();
  const int r = imacnu();
  if (t < 0) errmsg("Change in tilt must be >= 0");
  if (r < 0) errmsg("Change in rotation must be >= 0");
  const int n = extent(a, 1);
  int rows[3];
  for (int d = 0; d < 3; ++d) rows[d] = row_of(a, d, n);
  set_tiltrot(t, r);
  change_tilt_rot();
  std::vector<double> turned[3];
  double least[3] = {FAR_ABOVE, FAR_ABOVE, FAR_ABOVE};
  for (auto& row : turned) row.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    single_point_rotation(cell_value(rows[0] + i), cell_value(rows[1] + i), cell_value(rows[2] + i), &turned[0][i],
                          &turned[1][i], &turned[2][i]);
    for (int d = 0; d < 3; ++d) least[d] = std::min(least[d], turned[d][i]);
  }
  for (int d = 0; d < 3; ++d)
    for (int i = 0; i < n; ++i) set_cell_value(rows[d] + i, turned[d][i] - least[d]);
}

}  // namespace

void single_point_rotation(double x, double y, double z, double* sx, double* sy, double* depth) {
  const double* xm = xrotmat;
  const double* ym = yrotmat;
  const double g = xm[0] * x + xm[1] * y + xm[2] * z;
  const double o = xm[3] * x + xm[4] * y + xm[5] * z;
  const double r = xm[6] * x + xm[7] * y + xm[8] * z;
  *sx = ym[0] * g + ym[1] * o + ym[2] * r;
  *sy = ym[3] * g + ym[4] * o + ym[5] * r;
  *depth = -(ym[6] * g + ym[7] * o + ym[8] * r);
}

void array_utility_of_set(int c) {
  if (!macprotmod) errmsg("Option is valid only with protection mode 1 or 2");
  switch (c) {
    case '!':
      sort_rays();
      break;
    case '~':
      extract_a_column();
      break;
    case '^':
      lintosqcom();
      break;
    case ':':
      do_mds();
      break;
    default:
      rotate_3d_variable();
      break;
  }
}
