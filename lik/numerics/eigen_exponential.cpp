// The exponential e^(tQ) through the eigen system Q = V diag(w) V^-1:
// e^(tQ)[i][j] = sum over k of V[i][k] V^-1[k][j] e^(w_k t). The
// coefficients V[i][k] V^-1[k][j] depend on Q alone, so that a rate matrix
// used for many branch lengths is decomposed once and each length then
// costs n exponentials and n^3 multiply-adds. A matrix with complex
// eigenvalues is exponentiated in complex arithmetic (the imaginary parts
// of the eigenvalues turn into the oscillation of the result), and one
// whose eigenvectors do not span by the Padé approximation.
#include <cmath>
#include <complex>
#include <vector>

#include "core/core.h"
#include "lik/numerics/exponentials.h"
#include "lik/numerics/numerics.h"

namespace {

// The exponentials e^(w_k t) of one call of Eigen_MatExp, kept from call to
// call so that the inner path of the likelihood allocates nothing.
std::vector<double> xl_EigValexp;

void fill_cijk(int n, double* c, const double* const* V, const double* const* Vinv) {
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) c[(static_cast<size_t>(i) * n + j) * n + k] = V[i][k] * Vinv[k][j];
}

struct EigenScratch {
  double* wi;
  double** V;
  double** Vinv;
  ComplexNumber** Vc;
  ComplexNumber** Vcinv;
};

// The arrays GetEigens fills, from the low end (the caller's mark gives them back).
EigenScratch take_eigen_scratch(int n, ArenaMark& scratch) {
  const auto matrix = [n] { return reinterpret_cast<double**>(loray(n, n, sizeof(double))); };
  EigenScratch s{};
  s.wi = scratch.take<double>(n);
  s.V = matrix();
  s.Vinv = matrix();
  s.Vc = AllocateSquareComplexMatrix(n);
  s.Vcinv = AllocateSquareComplexMatrix(n);
  return s;
}

}  // namespace

int prepare_Eigen_MatExp(int n, const double* const* Q, double* c, double* evals) {
  if (n <= 0) return 1;
  ArenaMark scratch;
  const EigenScratch s = take_eigen_scratch(n, scratch);
  if (GetEigens(n, Q, evals, s.wi, s.V, s.Vinv, s.Vc, s.Vcinv) != real_eigen_system) return 0;
  fill_cijk(n, c, s.V, s.Vinv);
  return 1;
}

void Eigen_MatExp(int n, const double* c, const double* evals, double** P, double t) {
  if (n <= 0) return;
  if (xl_EigValexp.size() < static_cast<size_t>(n)) xl_EigValexp.resize(static_cast<size_t>(n));
  double* e = xl_EigValexp.data();
  for (int k = 0; k < n; ++k) e[k] = std::exp(t * evals[k]);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double* cij = c + (static_cast<size_t>(i) * n + j) * n;
      double s = 0;
      for (int k = 0; k < n; ++k) s += cij[k] * e[k];
      P[i][j] = s < 0 ? 0 : s;
    }
}

EigenSystem ONE_Eigen_MatExp(int n, const double* const* Q, double** P, double t) {
  if (n <= 0) return real_eigen_system;
  ArenaMark scratch;
  double* wr = scratch.take<double>(n);
  const EigenScratch s = take_eigen_scratch(n, scratch);
  const EigenSystem found = GetEigens(n, Q, wr, s.wi, s.V, s.Vinv, s.Vc, s.Vcinv);
  if (found == no_eigen_basis) {
    MatExp(n, Q, P, t);
    return found;
  }
  const bool positive = has_positive_exponential(n, Q, t);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double sum = 0;
      if (found == real_eigen_system) {
        for (int k = 0; k < n; ++k) sum += s.V[i][k] * s.Vinv[k][j] * std::exp(t * wr[k]);
      } else {
        std::complex<double> z = 0;
        for (int k = 0; k < n; ++k)
          z += std::complex<double>(s.Vc[i][k].re, s.Vc[i][k].im) *
               std::complex<double>(s.Vcinv[k][j].re, s.Vcinv[k][j].im) *
               std::exp(std::complex<double>(t * wr[k], t * s.wi[k]));
        sum = z.real();
      }
      P[i][j] = positive && sum < 0 ? 0 : sum;
    }
  return found;
}
