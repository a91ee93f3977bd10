// Complex numbers as pairs of doubles, LU decomposition with partial
// pivoting and the matching substitutions, for real and complex matrices in
// row-pointer form, and inversion by solving for the columns of the
// identity. The decomposition itself is Eigen's; what is kept here is the
// form the callers read: the combined factors in the matrix, the row
// exchanges step by step, and 1e-20 standing for zero.
#include <Eigen/Dense>
#include <cmath>
#include <complex>
#include <vector>

#include "core/core.h"
#include "lik/numerics/numerics.h"

namespace {

// An absolute bound that does not scale with the matrix: entries of 1e-21 count as zero even where
// the whole matrix is that small.
constexpr double Tiny = 1e-20;

// Tests the two parts separately. A NaN part compares false and so is not negligible, which is why
// ComplexLUDecompose also asks for finite pivots.
bool negligible(ComplexNumber a) { return std::fabs(a.re) <= Tiny && std::fabs(a.im) <= Tiny; }

// The row exchanges, step by step, that bring the rows of A into the order
// of P A, P being the permutation of the decomposition: perm[j] is the row
// exchanged with row j at step j (perm[j] >= j); returns the parity.
template <class Permutation>
double exchanges_of(int n, const Permutation& p, int* perm) {
  // source[j]: the row of A that stands at j in P A.
  std::vector<int> source(static_cast<size_t>(n)), at(static_cast<size_t>(n)), where(static_cast<size_t>(n));
  // Eigen's indices()(i) is the row of P A to which row i of A goes, so the map is inverted here.
  for (int i = 0; i < n; ++i) source[static_cast<size_t>(p.indices()(i))] = i;
  // at[position] is the row now standing there and where[row] is its position. The two are
  // inverses and must change together. For source {2, 0, 1} the steps give perm {2, 2, 2}: rows 0
  // and 2 change places, then 1 and 2, and the parity is back at 1.
  for (int i = 0; i < n; ++i) at[static_cast<size_t>(i)] = where[static_cast<size_t>(i)] = i;
  double parity = 1;
  for (int j = 0; j < n; ++j) {
    const int row = source[static_cast<size_t>(j)];
    const int pos = where[static_cast<size_t>(row)];
    // Positions before j already hold their final rows, hence pos >= j.
    perm[j] = pos;
    if (pos == j) continue;
    parity = -parity;
    const int displaced = at[static_cast<size_t>(j)];
    at[static_cast<size_t>(pos)] = displaced;
    where[static_cast<size_t>(displaced)] = pos;
    at[static_cast<size_t>(j)] = row;
    where[static_cast<size_t>(row)] = j;
  }
  return parity;
}

}  // namespace

ComplexNumber Complex(double re, double im) { return {re, im}; }
ComplexNumber ComplexSubtraction(ComplexNumber a, ComplexNumber b) { return {a.re - b.re, a.im - b.im}; }
ComplexNumber ComplexMultiplication(ComplexNumber a, ComplexNumber b) {
  return {a.re * b.re - a.im * b.im, a.im * b.re + a.re * b.im};
}

double ComplexAbsoluteValue(ComplexNumber a) {
  const double x = std::fabs(a.re), y = std::fabs(a.im);
  if (x <= Tiny) return y;
  if (y <= Tiny) return x;
  const double big = x > y ? x : y, small = x > y ? y : x;
  const double r = small / big;
  return big * std::sqrt(1 + r * r);
}

// Divides by the larger part of b, so that |r| <= 1 and no square of b is formed. (1 + 2i) / (3 +
// 4i) takes the second branch: r = 0.75, den = 6.25, result 0.44 + 0.08i. A zero b gives NaN.
ComplexNumber ComplexDivision(ComplexNumber a, ComplexNumber b) {
  if (std::fabs(b.re) >= std::fabs(b.im)) {
    const double r = b.im / b.re, den = b.re + b.im * r;
    return {(a.re + a.im * r) / den, (a.im - a.re * r) / den};
  }
  const double r = b.re / b.im, den = b.re * r + b.im;
  return {(a.re * r + a.im) / den, (a.im * r - a.re) / den};
}

void ComplexDivision2(double* re, double* im, ComplexNumber a, ComplexNumber b) {
  const double s = std::fabs(b.re) + std::fabs(b.im);
  // Dividing both numbers by s leaves the quotient as it was and puts den between 0.5 and 1.
  a = {a.re / s, a.im / s};
  b = {b.re / s, b.im / s};
  const double den = b.re * b.re + b.im * b.im;
  *re = (a.re * b.re + a.im * b.im) / den;
  *im = (a.im * b.re - a.re * b.im) / den;
}

int MIN(int a, int b) { return a < b ? a : b; }
double MAX(double a, double b) { return a > b ? a : b; }

// Overwrites A with both factors: U on and above the diagonal, L below it with its unit diagonal
// left implicit. Returns 1 if a pivot had to be replaced, else 0. The parity in d, which may be
// null, times the product of the diagonal is the determinant.
int LUDecompose(int n, double** A, double* rowscale, int* perm, double* d) {
  if (n <= 0) return 0;
  Eigen::MatrixXd m(n, n);
  for (int i = 0; i < n; ++i) {
    double big = 0;
    for (int j = 0; j < n; ++j) {
      m(i, j) = A[i][j];
      big = std::fmax(big, std::fabs(A[i][j]));
    }
    // GetEigens looks for zero rows before it inverts, so that such an eigenvector matrix is
    // reported as no_eigen_basis and does not end here.
    if (!(big >= Tiny)) eigerror();
    rowscale[i] = 1 / big;
  }
  const Eigen::PartialPivLU<Eigen::MatrixXd> lu(m);
  const double parity = exchanges_of(n, lu.permutationP(), perm);
  const Eigen::MatrixXd& f = lu.matrixLU();
  int singular = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) A[i][j] = f(i, j);
  // The negated comparison catches a NaN pivot too. With Tiny in its place the substitution has a
  // divisor other than zero, and the return value tells the caller that the solution is not to be
  // used.
  for (int j = 0; j < n; ++j)
    if (!(std::fabs(A[j][j]) >= Tiny)) {
      A[j][j] = Tiny;
      singular = 1;
    }
  if (d) *d = parity;
  return singular;
}

// Solves in place: b enters as the right-hand side and leaves as the solution. LU and perm are
// only read, so one decomposition serves many right-hand sides.
void LUBackSubstitution(int n, double* const* LU, const int* perm, double* b) {
  int first = -1;
  for (int i = 0; i < n; ++i) {
    // The exchanges are applied in the order they were recorded. As perm[i] >= i, entries already
    // solved stay where they are.
    double s = b[perm[i]];
    b[perm[i]] = b[i];
    // Until the first entry beyond Tiny there is nothing to subtract, which shortens the work for
    // columns of the identity.
    if (first >= 0)
      for (int k = first; k < i; ++k) s -= LU[i][k] * b[k];
    else if (std::fabs(s) > Tiny)
      first = i;
    b[i] = s;
  }
  // Row i needs the solved entries below it, so this pass runs upwards.
  for (int i = n - 1; i >= 0; --i) {
    double s = b[i];
    for (int k = i + 1; k < n; ++k) s -= LU[i][k] * b[k];
    b[i] = s / LU[i][i];
  }
}

int ComplexLUDecompose(int n, ComplexNumber** A, double* rowscale, int* perm, double* d) {
  if (n <= 0) return 0;
  Eigen::MatrixXcd m(n, n);
  for (int i = 0; i < n; ++i) {
    double big = 0;
    for (int j = 0; j < n; ++j) {
      m(i, j) = {A[i][j].re, A[i][j].im};
      big = std::fmax(big, ComplexAbsoluteValue(A[i][j]));
    }
    if (!(big > Tiny)) eigerror();
    rowscale[i] = 1 / big;
  }
  const Eigen::PartialPivLU<Eigen::MatrixXcd> lu(m);
  const double parity = exchanges_of(n, lu.permutationP(), perm);
  const Eigen::MatrixXcd& f = lu.matrixLU();
  int singular = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) A[i][j] = {f(i, j).real(), f(i, j).imag()};
  for (int j = 0; j < n; ++j)
    if (negligible(A[j][j]) || !std::isfinite(A[j][j].re) || !std::isfinite(A[j][j].im)) {
      A[j][j] = {Tiny, Tiny};
      singular = 1;
    }
  if (d) *d = parity;
  return singular;
}

void ComplexLUBackSubstitution(int n, ComplexNumber* const* LU, const int* perm, ComplexNumber* b) {
  int first = -1;
  for (int i = 0; i < n; ++i) {
    ComplexNumber s = b[perm[i]];
    b[perm[i]] = b[i];
    if (first >= 0)
      for (int k = first; k < i; ++k) s = ComplexSubtraction(s, ComplexMultiplication(LU[i][k], b[k]));
    else if (!negligible(s))
      first = i;
    b[i] = s;
  }
  for (int i = n - 1; i >= 0; --i) {
    ComplexNumber s = b[i];
    for (int k = i + 1; k < n; ++k) s = ComplexSubtraction(s, ComplexMultiplication(LU[i][k], b[k]));
    b[i] = ComplexDivision(s, LU[i][i]);
  }
}

// Destroys A, so GetEigens passes a copy. Ainv must be separate storage, since the factors in A
// are read for every column. Ainv is filled even when 1 is returned; check the result before using
// it.
int InvertMatrix(int n, double** A, double* col, int* perm, double** Ainv) {
  const int result = LUDecompose(n, A, col, perm, nullptr);
  for (int i = 0; i < n; ++i) {
    // col held the row scales during the decomposition and is reused here as the right-hand side.
    for (int j = 0; j < n; ++j) col[j] = j == i ? 1 : 0;
    LUBackSubstitution(n, A, perm, col);
    for (int j = 0; j < n; ++j) Ainv[j][i] = col[j];
  }
  return result;
}

int ComplexInvertMatrix(int n, ComplexNumber** A, double* rowscale, int* perm, ComplexNumber** Ainv,
                        ComplexNumber* col) {
  const int result = ComplexLUDecompose(n, A, rowscale, perm, nullptr);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) col[j] = {j == i ? 1.0 : 0.0, 0.0};
    ComplexLUBackSubstitution(n, A, perm, col);
    for (int j = 0; j < n; ++j) Ainv[j][i] = col[j];
  }
  return result;
}

// The side is at least 1, so loray is never asked for an empty matrix.
ComplexNumber** AllocateSquareComplexMatrix(int n) {
  const int side = n > 0 ? n : 1;
  return reinterpret_cast<ComplexNumber**>(loray(side, side, sizeof(ComplexNumber)));
}

void CopyDoubleMatrices(int n, const double* const* from, double** to) {
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) to[i][j] = from[i][j];
}

void CopyComplexMatrices(int n, const ComplexNumber* const* from, ComplexNumber** to) {
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) to[i][j] = from[i][j];
}

void eigerror() { errmsg("Error calculating Eigen values/vectors"); }
