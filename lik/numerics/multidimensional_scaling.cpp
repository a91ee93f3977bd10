// Multidimensional scaling: coordinates in k dimensions for n objects whose
// distances are given, optionally with a weight for every pair. The start
// is the classical scaling of the double-centred squared distances, whose
// leading eigenvectors are found by orthogonal iteration; SMACOF sweeps
// (the Guttman transform, applied object by object, each object seeing the
// new places of those before it) then lower the stress until the
// configuration moves by less than a thousandth of its size, 100 sweeps
// are made or the time-out has passed.
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "core/core.h"
#include "lik/numerics/numerics.h"

namespace {

constexpr int MostSweeps = 100;
constexpr double SettledMove = 0.001;  // of the size of the configuration
// Rounds of the orthogonal iteration: eigenvalues of equal magnitude and
// opposite signs make the vectors turn for ever without settling.
constexpr int MostEigenRounds = 1000;
constexpr double Parallel = 0.99999;
constexpr double Tiny = 1e-300;

double dot(int n, const double* a, const double* b) {
  double s = 0;
  for (int i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

// Makes v a unit vector; returns its length before, 0 (v left as it is)
// for a vector of zeros.
double normalise(int n, double* v) {
  const double length = std::sqrt(dot(n, v, v));
  if (length > Tiny)
    for (int i = 0; i < n; ++i) v[i] /= length;
  return length;
}

double distance(int k, double* const* x, int a, int b) {
  double s = 0;
  for (int d = 0; d < k; ++d) s += (x[d][a] - x[d][b]) * (x[d][a] - x[d][b]);
  return std::sqrt(s);
}

}  // namespace

bool Data_eigen(int n, int k, const double* const* B, double** V, double* lambda) {
  if (n <= 0 || k <= 0) return true;
  ArenaMark scratch;
  double** previous = reinterpret_cast<double**>(loray(k, n, sizeof(double)));
  for (int d = 0; d < k; ++d) lambda[d] = normalise(n, V[d]);
  for (int round = 0; round < MostEigenRounds; ++round) {
    for (int d = 0; d < k; ++d) {
      for (int i = 0; i < n; ++i) previous[d][i] = V[d][i];
      // B v as the rows of B weighted by the entries of v (B is symmetric).
      for (int i = 0; i < n; ++i) V[d][i] = 0;
      for (int r = 0; r < n; ++r)
        if (previous[d][r] != 0)
          for (int i = 0; i < n; ++i) V[d][i] += previous[d][r] * B[r][i];
    }
    for (int d = 1; d < k; ++d)
      for (int e = 0; e < d; ++e) {
        const double size = dot(n, V[e], V[e]);
        if (!(size > Tiny)) continue;
        const double f = dot(n, V[d], V[e]) / size;
        for (int i = 0; i < n; ++i) V[d][i] -= f * V[e][i];
      }
    double least = 1;
    for (int d = 0; d < k; ++d) {
      lambda[d] = normalise(n, V[d]);
      // A vector that B turns to zeros has nothing more to find.
      if (lambda[d] > Tiny) least = std::fmin(least, std::fabs(dot(n, V[d], previous[d])));
    }
    if (least >= Parallel) return true;
  }
  return false;
}

double MD_Scaling(const double* const* D, int n, double** X, int k, const double* const* W) {
  if (k < 1 || n <= k)
    errmsg("Multidimensional scaling needs at least one dimension, and more objects than dimensions");
  ArenaMark scratch;
  double** b = reinterpret_cast<double**>(loray(n, n, sizeof(double)));
  double** x = reinterpret_cast<double**>(loray(k, n, sizeof(double)));
  double* lambda = scratch.take<double>(k);
  double* acc = scratch.take<double>(k);
  CopyDoubleMatrices(n, D, b);
  randinit();
  for (int d = 0; d < k; ++d)
    for (int i = 0; i < n; ++i) x[d][i] = (std::rand() % 10000) / 10000.0;
  // Double centring of the squared distances.
  for (int i = 0; i < n; ++i) {
    double mean = 0;
    for (int j = 0; j < n; ++j) mean += (b[i][j] *= b[i][j]);
    mean /= n;
    for (int j = 0; j < n; ++j) b[i][j] -= mean;
  }
  for (int j = 0; j < n; ++j) {
    double mean = 0;
    for (int i = 0; i < n; ++i) mean += b[i][j];
    mean /= n;
    for (int i = 0; i < n; ++i) b[i][j] = -0.5 * (b[i][j] - mean);
  }
  Data_eigen(n, k, b, x, lambda);
  for (int d = 0; d < k; ++d) {
    const double s = std::sqrt(lambda[d]);
    for (int i = 0; i < n; ++i) x[d][i] *= s;
  }
  double* weight_sums = nullptr;
  if (W) {
    weight_sums = scratch.take<double>(n);
    for (int m = 0; m < n; ++m) {
      weight_sums[m] = 0;
      for (int j = 0; j < n; ++j) weight_sums[m] += W[j][m];
    }
  }
  time_t start;
  timeset(&start);
  for (int sweep = 0; sweep < MostSweeps; ++sweep) {
    double change = 0, size = 0;
    for (int m = 0; m < n; ++m) {
      for (int d = 0; d < k; ++d) acc[d] = 0;
      for (int j = 0; j < n; ++j) {
        const double dist = distance(k, x, m, j);
        const double f = dist > 0 ? 1 / dist : 0;
        const double w = W ? W[j][m] : 1;
        for (int d = 0; d < k; ++d) acc[d] += w * (x[d][j] + (x[d][m] - x[d][j]) * D[j][m] * f);
      }
      const double divisor = W ? weight_sums[m] : n;
      if (divisor == 0) continue;
      for (int d = 0; d < k; ++d) {
        const double now = acc[d] / divisor, old = x[d][m];
        x[d][m] = now;
        change += (now - old) * (now - old);
        size += old * old;
      }
    }
    // A configuration of size 0 that did not move (every distance 0) is settled.
    const double r = size > 0 ? std::sqrt(change / size) : change > 0 ? 1 : 0;
    if (mytimeout > 0 && lapsed(start) >= mytimeout) break;
    if (r < SettledMove) break;
  }
  for (int d = 0; d < k; ++d)
    for (int i = 0; i < n; ++i) X[d][i] = x[d][i];
  double num = 0, den = 0;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      const double w = W ? W[i][j] : 1;
      const double diff = D[i][j] - distance(k, X, i, j);
      num += w * diff * diff;
      den += w * D[i][j] * D[i][j];
    }
  // With every weighted distance 0 there is nothing to fit: the fit is
  // perfect when the configuration gives 0 too, and none otherwise.
  if (!(den > 0)) return num > 0 ? 0 : 1;
  return 1 - num / den;
}
