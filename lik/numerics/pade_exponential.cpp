// The exponential e^(tQ) of a square matrix by the Padé approximation with
// scaling and squaring (Eigen's, which picks the degree of the approximant
// by the norm of tQ, scales tQ by a power of 2 until that norm is small,
// solves the approximant with pivoting and squares it back). The scaling by
// the norm matters for rate matrices: their diagonal is negative, and a
// scaling that looked at the diagonal alone would never scale them, which
// leaves long branches far from their stationary probabilities.
#include <Eigen/Dense>
#include <cmath>
#include <unsupported/Eigen/MatrixFunctions>

#include "core/core.h"
#include "lik/numerics/exponentials.h"
#include "lik/numerics/numerics.h"

void MatExp(int n, const double* const* Q, double** P, double t) {
  if (n <= 0) return;
  Eigen::MatrixXd a(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      a(i, j) = t * Q[i][j];
      if (!std::isfinite(a(i, j))) errmsg("Matrix exponential needs finite values");
    }
  const Eigen::MatrixXd e = a.exp();
  const bool positive = has_positive_exponential(n, Q, t);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) P[i][j] = positive ? std::fabs(e(i, j)) : e(i, j);
}

bool has_positive_exponential(int n, const double* const* Q, double t) {
  if (!(t >= 0)) return false;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (i != j && Q[i][j] < 0) return false;
  return true;
}
