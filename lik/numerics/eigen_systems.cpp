// Eigenvalues and eigenvectors of real, generally non-symmetric matrices,
// with the inverse of the eigenvector matrix, so that e^(tQ) can be written
// V diag(e^(wt)) V^-1. The eigen system is Eigen's (Hessenberg reduction
// and the shifted QR algorithm on the real Schur form); its real
// eigenvector matrix packs a complex pair into two columns, real part and
// imaginary part, which is the form kept here. A matrix without a full set
// of eigenvectors has no such decomposition: its eigenvector matrix is
// singular or nearly so, and its "inverse" would give exponentials that are
// wrong by orders of magnitude. Such a matrix is recognised (a zero pivot,
// a huge condition, or V diag(w) V^-1 that does not give the matrix back)
// and reported to the caller, which then exponentiates by Padé.
#include <Eigen/Eigenvalues>
#include <cmath>

#include "core/core.h"
#include "lik/numerics/numerics.h"

namespace {

constexpr double Tiny = 1e-20;
// Beyond this condition of the eigenvector matrix the eigen form of an
// exponential loses more than about four of the sixteen digits of a double.
constexpr double MostCondition = 1e12;
// How far, relative to the largest entry of the matrix, V diag(w) V^-1 may
// stand from it.
constexpr double MostResidual = 1e-9;

double largest_row_sum(int n, const double* const* m) {
  double most = 0;
  for (int i = 0; i < n; ++i) {
    double s = 0;
    for (int j = 0; j < n; ++j) s += std::fabs(m[i][j]);
    most = std::fmax(most, s);
  }
  return most;
}
double largest_row_sum(int n, const ComplexNumber* const* m) {
  double most = 0;
  for (int i = 0; i < n; ++i) {
    double s = 0;
    for (int j = 0; j < n; ++j) s += ComplexAbsoluteValue(m[i][j]);
    most = std::fmax(most, s);
  }
  return most;
}

// Whether the eigenvector matrix has a row of zeros: then it is singular.
template <class Entry, class Negligible>
bool has_zero_row(int n, const Entry* const* m, Negligible negligible) {
  for (int i = 0; i < n; ++i) {
    bool zero = true;
    for (int j = 0; j < n && zero; ++j) zero = negligible(m[i][j]);
    if (zero) return true;
  }
  return false;
}

}  // namespace

EigenSystem GetEigens(int n, const double* const* A, double* wr, double* wi, double** V, double** Vinv,
                      ComplexNumber** Vc, ComplexNumber** Vcinv) {
  if (n <= 0) return real_eigen_system;
  Eigen::MatrixXd a(n, n);
  double scale = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      a(i, j) = A[i][j];
      if (!std::isfinite(A[i][j])) eigerror();
      scale = std::fmax(scale, std::fabs(A[i][j]));
    }
  const Eigen::EigenSolver<Eigen::MatrixXd> solver(a, true);
  if (solver.info() != Eigen::Success) eigerror();
  const Eigen::MatrixXd& vectors = solver.pseudoEigenvectors();
  bool complex = false;
  for (int j = 0; j < n; ++j) {
    wr[j] = solver.eigenvalues()(j).real();
    wi[j] = solver.eigenvalues()(j).imag();
    complex = complex || std::fabs(wi[j]) > Tiny;
    for (int i = 0; i < n; ++i) V[i][j] = vectors(i, j);
  }
  // The matrix is left as it was; the copy a serves the check of V diag(w) V^-1.
  ArenaMark scratch;
  int* perm = scratch.take<int>(n);
  if (!complex) {
    if (has_zero_row(n, V, [](double x) { return std::fabs(x) <= Tiny; })) return no_eigen_basis;
    double** copy = reinterpret_cast<double**>(loray(n, n, sizeof(double)));
    CopyDoubleMatrices(n, V, copy);
    double* col = scratch.take<double>(n);
    if (InvertMatrix(n, copy, col, perm, Vinv)) return no_eigen_basis;
    if (!(largest_row_sum(n, V) * largest_row_sum(n, Vinv) <= MostCondition)) return no_eigen_basis;
    double residual = 0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        double s = 0;
        for (int k = 0; k < n; ++k) s += V[i][k] * wr[k] * Vinv[k][j];
        residual = std::fmax(residual, std::fabs(s - a(i, j)));
      }
    return residual <= MostResidual * scale ? real_eigen_system : no_eigen_basis;
  }
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      if (std::fabs(wi[j]) <= Tiny)
        Vc[i][j] = {V[i][j], 0};
      else if (wi[j] > 0)
        Vc[i][j] = {V[i][j], V[i][j + 1]};
      else
        Vc[i][j] = {V[i][j - 1], -V[i][j]};
    }
  if (has_zero_row(n, Vc, [](ComplexNumber x) { return ComplexAbsoluteValue(x) <= Tiny; })) return no_eigen_basis;
  ComplexNumber** copy = AllocateSquareComplexMatrix(n);
  CopyComplexMatrices(n, Vc, copy);
  double* rowscale = scratch.take<double>(n);
  ComplexNumber* col = scratch.take<ComplexNumber>(n);
  if (ComplexInvertMatrix(n, copy, rowscale, perm, Vcinv, col)) return no_eigen_basis;
  if (!(largest_row_sum(n, Vc) * largest_row_sum(n, Vcinv) <= MostCondition)) return no_eigen_basis;
  double residual = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      ComplexNumber s;
      for (int k = 0; k < n; ++k)
        s = ComplexSubtraction(
            s, ComplexMultiplication(ComplexMultiplication(Vc[i][k], Complex(-wr[k], -wi[k])), Vcinv[k][j]));
      residual = std::fmax(residual, ComplexAbsoluteValue(ComplexSubtraction(s, Complex(a(i, j), 0))));
    }
  return residual <= MostResidual * scale ? complex_eigen_system : no_eigen_basis;
}
