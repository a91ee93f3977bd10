// Matrix exponentials e^(tM) of square matrices of doubles, two ways: the
// Padé approximation with scaling and squaring, which needs nothing of the
// matrix, and the eigen-decomposition, exact for a matrix with a full set of
// eigenvectors (such as the rate matrices of substitution models) and
// refused for one without. The decomposition goes through the complex Schur
// form M = Q T Q*, whose triangular T gives the eigenvectors by
// back-substitution.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <vector>

#include "lik/lik.h"

namespace {

using Matrix = std::vector<std::vector<double>>;
using Complex = std::complex<double>;
using CMatrix = std::vector<std::vector<Complex>>;

constexpr int PADE_DEGREE = 6;
// Beyond this condition of the eigenvector matrix the matrix is taken as
// defective: its exponential through the eigenvectors would be meaningless.
constexpr double MAX_CONDITION = 1e12;
constexpr int QR_SWEEPS_PER_EIGENVALUE = 60;

Matrix scaled_copy(int n, const double* const* m, double t) {
  Matrix a(n, std::vector<double>(n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a[i][j] = t * m[i][j];
  return a;
}

Matrix product(const Matrix& a, const Matrix& b) {
  const size_t n = a.size();
  Matrix c(n, std::vector<double>(n, 0.0));
  for (size_t i = 0; i < n; ++i)
    for (size_t k = 0; k < n; ++k) {
      const double aik = a[i][k];
      if (aik == 0) continue;
      for (size_t j = 0; j < n; ++j) c[i][j] += aik * b[k][j];
    }
  return c;
}

// Solves d x = b for the matrix x (Gaussian elimination with partial
// pivoting); d is the Padé denominator, which the scaling keeps well away
// from singular.
Matrix solve(Matrix d, Matrix b) {
  const size_t n = d.size();
  for (size_t c = 0; c < n; ++c) {
    size_t p = c;
    for (size_t r = c + 1; r < n; ++r)
      if (std::fabs(d[r][c]) > std::fabs(d[p][c])) p = r;
    std::swap(d[c], d[p]);
    std::swap(b[c], b[p]);
    const double pivot = d[c][c];
    if (pivot == 0) continue;
    for (size_t r = c + 1; r < n; ++r) {
      const double f = d[r][c] / pivot;
      if (f == 0) continue;
      for (size_t j = c; j < n; ++j) d[r][j] -= f * d[c][j];
      for (size_t j = 0; j < n; ++j) b[r][j] -= f * b[c][j];
    }
  }
  for (size_t c = n; c-- > 0;) {
    for (size_t j = 0; j < n; ++j) {
      double s = b[c][j];
      for (size_t k = c + 1; k < n; ++k) s -= d[c][k] * b[k][j];
      b[c][j] = d[c][c] != 0 ? s / d[c][c] : 0;
    }
  }
  return b;
}

double norm_inf(const Matrix& a) {
  double best = 0;
  for (const auto& row : a) {
    double s = 0;
    for (const double v : row) s += std::fabs(v);
    best = std::max(best, s);
  }
  return best;
}

// ---------------------------------------------------------------------------
// The complex Schur form
// ---------------------------------------------------------------------------

// A plane rotation that turns (a, b) into (r, 0): [c s; -conj(s) c].
struct Rotation {
  double c;
  Complex s;
};
Rotation rotation_for(Complex a, Complex b) {
  const double na = std::abs(a), nb = std::abs(b);
  if (nb == 0) return {1, 0};
  if (na == 0) return {0, std::conj(b) / nb};
  const double r = std::hypot(na, nb);
  const Complex phase = a / na;
  return {na / r, phase * std::conj(b) / r};
}

// Rows p and q of h from column from on become the rotation applied on the left.
void rotate_rows(CMatrix& h, int p, int q, const Rotation& g, int from) {
  const int n = static_cast<int>(h.size());
  for (int j = from; j < n; ++j) {
    const Complex x = h[p][j], y = h[q][j];
    h[p][j] = g.c * x + g.s * y;
    h[q][j] = -std::conj(g.s) * x + g.c * y;
  }
}
// Columns p and q of h, rows up to last, take the conjugate transpose of the rotation on the right.
void rotate_columns(CMatrix& h, int p, int q, const Rotation& g, int last) {
  for (int i = 0; i <= last; ++i) {
    const Complex x = h[i][p], y = h[i][q];
    h[i][p] = g.c * x + std::conj(g.s) * y;
    h[i][q] = -g.s * x + g.c * y;
  }
}

// Reduces a to upper Hessenberg form by rotations, accumulated in q.
void to_hessenberg(CMatrix& a, CMatrix& q) {
  const int n = static_cast<int>(a.size());
  for (int c = 0; c + 2 < n; ++c)
    for (int r = c + 2; r < n; ++r) {
      if (a[r][c] == Complex(0)) continue;
      const Rotation g = rotation_for(a[c + 1][c], a[r][c]);
      rotate_rows(a, c + 1, r, g, 0);
      rotate_columns(a, c + 1, r, g, n - 1);
      rotate_columns(q, c + 1, r, g, n - 1);
      a[r][c] = 0;
    }
}

// The eigenvalue of the trailing 2 x 2 block of a window nearer to its last entry (the Wilkinson shift).
Complex wilkinson_shift(Complex a, Complex b, Complex c, Complex d) {
  const Complex half_trace = (a + d) / 2.0;
  const Complex root = std::sqrt((a - d) * (a - d) / 4.0 + b * c);
  const Complex l1 = half_trace + root, l2 = half_trace - root;
  return std::abs(l1 - d) < std::abs(l2 - d) ? l1 : l2;
}

// Turns the Hessenberg h into upper triangular T by shifted QR steps,
// accumulating the rotations in q; false when it does not converge.
bool hessenberg_to_schur(CMatrix& h, CMatrix& q) {
  const int n = static_cast<int>(h.size());
  int hi = n - 1, sweeps = 0;
  while (hi > 0) {
    // The start of the unreduced window that ends at hi.
    int lo = hi;
    while (lo > 0) {
      const double scale = std::abs(h[lo][lo]) + std::abs(h[lo - 1][lo - 1]);
      if (std::abs(h[lo][lo - 1]) <= DBL_EPSILON * (scale > 0 ? scale : 1.0)) {
        h[lo][lo - 1] = 0;
        break;
      }
      --lo;
    }
    if (lo == hi) {
      --hi;
      sweeps = 0;
      continue;
    }
    if (++sweeps > QR_SWEEPS_PER_EIGENVALUE) return false;
    Complex mu = wilkinson_shift(h[hi - 1][hi - 1], h[hi - 1][hi], h[hi][hi - 1], h[hi][hi]);
    // Now and then an exceptional shift breaks a cycle.
    if (sweeps % 11 == 10) mu = h[hi][hi] + std::abs(h[hi][hi - 1]);
    for (int i = lo; i <= hi; ++i) h[i][i] -= mu;
    // H - mu = QR, then RQ + mu. The rotations act on the whole rows (to the
    // right of the window too) and the whole columns (above it too) of the
    // Schur form being built.
    std::vector<Rotation> rotations;
    for (int k = lo; k < hi; ++k) {
      const Rotation g = rotation_for(h[k][k], h[k + 1][k]);
      rotate_rows(h, k, k + 1, g, k);
      h[k + 1][k] = 0;
      rotations.push_back(g);
    }
    for (int k = lo; k < hi; ++k) {
      const Rotation& g = rotations[k - lo];
      rotate_columns(h, k, k + 1, g, k + 1);
      rotate_columns(q, k, k + 1, g, n - 1);
    }
    for (int i = lo; i <= hi; ++i) h[i][i] += mu;
  }
  return true;
}

}  // namespace

void MatExp(int n, const double* const* m, double** out, double t) {
  if (n < 1) return;
  Matrix a = scaled_copy(n, m, t);
  // Scaled so that its norm is below 1/2; squared back afterwards.
  const double norm = norm_inf(a);
  int squarings = 0;
  if (norm > 0 && std::isfinite(norm)) squarings = std::max(0, static_cast<int>(std::floor(std::log2(norm))) + 2);
  const double scale = std::ldexp(1.0, -squarings);
  for (auto& row : a)
    for (double& v : row) v *= scale;
  Matrix x = a, numerator(n, std::vector<double>(n, 0.0)), denominator(n, std::vector<double>(n, 0.0));
  double c = 0.5;
  for (int i = 0; i < n; ++i) {
    numerator[i][i] = denominator[i][i] = 1;
    for (int j = 0; j < n; ++j) {
      numerator[i][j] += c * a[i][j];
      denominator[i][j] -= c * a[i][j];
    }
  }
  for (int k = 2; k <= PADE_DEGREE; ++k) {
    c = c * (PADE_DEGREE - k + 1) / (k * (2 * PADE_DEGREE - k + 1));
    x = product(a, x);
    const double sign = k % 2 ? -1 : 1;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        numerator[i][j] += c * x[i][j];
        denominator[i][j] += sign * c * x[i][j];
      }
  }
  Matrix e = solve(std::move(denominator), std::move(numerator));
  for (int s = 0; s < squarings; ++s) e = product(e, e);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) out[i][j] = e[i][j];
}

bool ONE_Eigen_MatExp(int n, const double* const* m, double** out, double t) {
  if (n < 1) return true;
  CMatrix h(n, std::vector<Complex>(n)), q(n, std::vector<Complex>(n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      h[i][j] = t * m[i][j];
      q[i][j] = i == j ? 1 : 0;
      if (!std::isfinite(h[i][j].real())) return false;
    }
  to_hessenberg(h, q);
  if (!hessenberg_to_schur(h, q)) return false;
  // The eigenvectors of T, unit upper triangular X (column k for eigenvalue
  // T[k][k]); a denominator that vanishes (a repeated eigenvalue) is raised
  // to the rounding level, which keeps the columns eigenvectors when the
  // eigenvalue has its own ones, and makes X ill-conditioned when not.
  double tnorm = 0;
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) tnorm = std::max(tnorm, std::abs(h[i][j]));
  const double smallest = std::max(DBL_EPSILON * tnorm, DBL_MIN);
  CMatrix x(n, std::vector<Complex>(n, 0.0));
  for (int k = 0; k < n; ++k) {
    x[k][k] = 1;
    for (int i = k - 1; i >= 0; --i) {
      Complex s = 0;
      for (int j = i + 1; j <= k; ++j) s += h[i][j] * x[j][k];
      Complex d = h[i][i] - h[k][k];
      if (std::abs(d) < smallest) d = smallest;
      x[i][k] = -s / d;
    }
  }
  // X is unit upper triangular: its inverse by back-substitution.
  CMatrix xi(n, std::vector<Complex>(n, 0.0));
  for (int k = 0; k < n; ++k) {
    xi[k][k] = 1;
    for (int i = k - 1; i >= 0; --i) {
      Complex s = 0;
      for (int j = i + 1; j <= k; ++j) s += x[i][j] * xi[j][k];
      xi[i][k] = -s;
    }
  }
  double nx = 0, nxi = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      nx = std::max(nx, std::abs(x[i][j]));
      nxi = std::max(nxi, std::abs(xi[i][j]));
    }
  if (!(nx * nxi * n < MAX_CONDITION)) return false;
  // e^(tM) = Q X diag(e^λ) X^-1 Q*.
  CMatrix left(n, std::vector<Complex>(n, 0.0));  // Q X diag(e^λ)
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k) {
      Complex s = 0;
      for (int j = 0; j <= k; ++j) s += q[i][j] * x[j][k];
      left[i][k] = s * std::exp(h[k][k]);
    }
  CMatrix right(n, std::vector<Complex>(n, 0.0));  // X^-1 Q*
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j) {
      Complex s = 0;
      for (int l = k; l < n; ++l) s += xi[k][l] * std::conj(q[j][l]);
      right[k][j] = s;
    }
  std::vector<std::vector<double>> result(n, std::vector<double>(n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      Complex s = 0;
      for (int k = 0; k < n; ++k) s += left[i][k] * right[k][j];
      if (!std::isfinite(s.real())) return false;
      result[i][j] = s.real();
    }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) out[i][j] = result[i][j];
  return true;
}
