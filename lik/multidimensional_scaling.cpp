// Multidimensional scaling: coordinates in k dimensions for n objects whose
// distances are given, by SMACOF (majorisation of the weighted stress with
// the Guttman transform). The start is the classical scaling of the
// distances, which is already exact for distances between points of k
// dimensions; the iterations then lower the stress until it no longer falls,
// the iteration limit is reached or the time of a search is out.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/core.h"
#include "lik/lik.h"

namespace {

using Matrix = std::vector<std::vector<double>>;

constexpr int MAX_ITERATIONS = 5000;
constexpr double STRESS_TOLERANCE = 1e-13;  // of the weighted sum of squared distances
constexpr int JACOBI_SWEEPS = 100;

// Eigenvalues (in values) and eigenvectors (columns of vectors) of the
// symmetric a, by cyclic Jacobi rotations.
void symmetric_eigen(Matrix a, std::vector<double>& values, Matrix& vectors) {
  const int n = static_cast<int>(a.size());
  vectors.assign(n, std::vector<double>(n, 0.0));
  for (int i = 0; i < n; ++i) vectors[i][i] = 1;
  for (int sweep = 0; sweep < JACOBI_SWEEPS; ++sweep) {
    double off = 0, all = 0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        all += a[i][j] * a[i][j];
        if (i != j) off += a[i][j] * a[i][j];
      }
    if (off <= 1e-30 * all || off == 0) break;
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) {
        if (a[p][q] == 0) continue;
        const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
        const double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        for (int k = 0; k < n; ++k) {
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < n; ++k) {
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        for (int k = 0; k < n; ++k) {
          const double vkp = vectors[k][p], vkq = vectors[k][q];
          vectors[k][p] = c * vkp - s * vkq;
          vectors[k][q] = s * vkp + c * vkq;
        }
      }
  }
  values.resize(n);
  for (int i = 0; i < n; ++i) values[i] = a[i][i];
}

// The weighted stress of the coordinates (rows of x: objects) and the
// distances between them (into dist).
double stress_of(const Matrix& x, const Matrix& delta, const Matrix& w, Matrix& dist) {
  const size_t n = x.size();
  double s = 0;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      double d2 = 0;
      for (size_t c = 0; c < x[i].size(); ++c) d2 += (x[i][c] - x[j][c]) * (x[i][c] - x[j][c]);
      dist[i][j] = dist[j][i] = std::sqrt(d2);
      const double r = dist[i][j] - delta[i][j];
      s += w[i][j] * r * r;
    }
  return s;
}

// The classical scaling of the distances: the k leading eigenvectors of the
// doubly centred matrix of squared distances, scaled by their eigenvalues.
Matrix classical_start(const Matrix& delta, int k) {
  const int n = static_cast<int>(delta.size());
  Matrix b(n, std::vector<double>(n));
  std::vector<double> row(n, 0.0);
  double total = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double sq = delta[i][j] * delta[i][j];
      row[i] += sq / n;
      total += sq / (static_cast<double>(n) * n);
    }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) b[i][j] = -0.5 * (delta[i][j] * delta[i][j] - row[i] - row[j] + total);
  std::vector<double> values;
  Matrix vectors;
  symmetric_eigen(b, values, vectors);
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](int p, int q) { return values[p] > values[q]; });
  Matrix x(n, std::vector<double>(k, 0.0));
  bool spread = false;
  for (int d = 0; d < k && d < n; ++d) {
    const double scale = std::sqrt(std::max(values[order[d]], 0.0));
    for (int i = 0; i < n; ++i) {
      x[i][d] = scale * vectors[i][order[d]];
      spread = spread || x[i][d] != x[0][d];
    }
  }
  // Distances that classical scaling cannot place at all (no positive
  // eigenvalue) start from a fixed spread of the objects instead.
  if (!spread)
    for (int i = 0; i < n; ++i)
      for (int d = 0; d < k; ++d) x[i][d] = std::cos((d + 1.0) * (i + 1.0));
  return x;
}

}  // namespace

double MD_Scaling(const double* const* distances, int n, double** coordinates, int k, const double* const* weights) {
  if (n < 1 || k < 1) return 1;
  Matrix delta(n, std::vector<double>(n)), w(n, std::vector<double>(n));
  double squares = 0, weighted_squares = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      delta[i][j] = distances[i][j];
      w[i][j] = i == j ? 0 : weights ? weights[i][j] : 1;
      if (j > i) {
        squares += delta[i][j] * delta[i][j];
        weighted_squares += w[i][j] * delta[i][j] * delta[i][j];
      }
    }
  Matrix x = classical_start(delta, k);
  // The Moore-Penrose inverse of V (V[i][i] = the sum of the weights of i,
  // V[i][j] = -w[i][j]), through its eigen-decomposition.
  Matrix v(n, std::vector<double>(n, 0.0)), vplus(n, std::vector<double>(n, 0.0));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (i != j) {
        v[i][j] = -w[i][j];
        v[i][i] += w[i][j];
      }
  {
    std::vector<double> values;
    Matrix vectors;
    symmetric_eigen(v, values, vectors);
    const double largest = *std::max_element(values.begin(), values.end());
    for (int e = 0; e < n; ++e) {
      if (!(values[e] > 1e-10 * largest)) continue;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) vplus[i][j] += vectors[i][e] * vectors[j][e] / values[e];
    }
  }
  Matrix dist(n, std::vector<double>(n, 0.0)), trial_dist = dist;
  Matrix bx(n, std::vector<double>(k)), next(n, std::vector<double>(k));
  double stress = stress_of(x, delta, w, dist);
  for (int it = 0; it < MAX_ITERATIONS && stress > 0; ++it) {
    // The Guttman transform: X = V+ B(X) X.
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < k; ++c) {
        double s = 0;
        for (int j = 0; j < n; ++j)
          if (j != i && dist[i][j] > 0) s += w[i][j] * delta[i][j] / dist[i][j] * (x[i][c] - x[j][c]);
        bx[i][c] = s;
      }
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < k; ++c) {
        double s = 0;
        for (int j = 0; j < n; ++j) s += vplus[i][j] * bx[j][c];
        next[i][c] = s;
      }
    const double trial = stress_of(next, delta, w, trial_dist);
    if (!(trial < stress)) break;
    const bool settled = stress - trial <= STRESS_TOLERANCE * weighted_squares;
    x.swap(next);
    dist.swap(trial_dist);
    stress = trial;
    if (settled || timed_out_as_search()) break;
  }
  double residuals = 0;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) residuals += (dist[i][j] - delta[i][j]) * (dist[i][j] - delta[i][j]);
  for (int d = 0; d < k; ++d)
    for (int i = 0; i < n; ++i) coordinates[d][i] = x[i][d];
  return squares > 0 ? 1 - residuals / squares : 1;
}
