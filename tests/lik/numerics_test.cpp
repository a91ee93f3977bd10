// Matrix exponentials and multidimensional scaling: both exponentials
// against a Taylor series of the scaled matrix squared back (a third way)
// over a table of matrices, with and without real eigenvalues; a matrix
// without a full set of eigenvectors refused by the eigen form; scaling that
// recovers the distances of points of as many dimensions as asked.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/core.h"
#include "lik/lik.h"

namespace {

using Matrix = std::vector<std::vector<double>>;

// Row pointers of a matrix, as the services take them.
std::vector<const double*> rows_of(const Matrix& m) {
  std::vector<const double*> r;
  for (const auto& row : m) r.push_back(row.data());
  return r;
}
std::vector<double*> rows_of(Matrix& m) {
  std::vector<double*> r;
  for (auto& row : m) r.push_back(row.data());
  return r;
}

// e^(tM) by the Taylor series of tM / 2^s (40 terms), squared s times.
Matrix taylor_exponential(const Matrix& m, double t) {
  const size_t n = m.size();
  double norm = 0;
  for (const auto& row : m)
    for (const double v : row) norm += std::fabs(v * t);
  const int s = norm > 0.5 ? static_cast<int>(std::ceil(std::log2(norm / 0.5))) : 0;
  Matrix a(n, std::vector<double>(n)), sum(n, std::vector<double>(n, 0.0)), term(n, std::vector<double>(n, 0.0));
  for (size_t i = 0; i < n; ++i) {
    sum[i][i] = term[i][i] = 1;
    for (size_t j = 0; j < n; ++j) a[i][j] = std::ldexp(m[i][j] * t, -s);
  }
  const auto product = [n](const Matrix& x, const Matrix& y) {
    Matrix z(n, std::vector<double>(n, 0.0));
    for (size_t i = 0; i < n; ++i)
      for (size_t k = 0; k < n; ++k)
        for (size_t j = 0; j < n; ++j) z[i][j] += x[i][k] * y[k][j];
    return z;
  };
  for (int k = 1; k <= 40; ++k) {
    term = product(term, a);
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) {
        term[i][j] /= k;
        sum[i][j] += term[i][j];
      }
  }
  for (int k = 0; k < s; ++k) sum = product(sum, sum);
  return sum;
}

struct ExponentialCase {
  std::string name;
  Matrix m;
  double t;
};

const double third = 1.0 / 3;
const ExponentialCase kCases[] = {
    // The rate matrix of equal rates among four states: one eigenvalue three times.
    {"EqualRates",
     {{-1, third, third, third}, {third, -1, third, third}, {third, third, -1, third}, {third, third, third, -1}},
     0.3},
    // A rotation generator: eigenvalues +i and -i.
    {"Rotation", {{0, 1}, {-1, 0}}, 2.5},
    {"Diagonal", {{1, 0, 0}, {0, -2, 0}, {0, 0, 0.5}}, 1.5},
    {"Triangular", {{1, 2, 3}, {0, 2, 4}, {0, 0, -1}}, 0.7},
    // A general matrix with a pair of complex eigenvalues, and a large norm to scale.
    {"General",
     {{0.5, -1.2, 0.3, 2.0, 0.1},
      {1.1, 0.2, -0.7, 0.0, 0.9},
      {-0.4, 0.8, -1.5, 0.6, 0.2},
      {0.0, -0.3, 1.4, 0.1, -1.0},
      {0.7, 0.5, 0.0, -0.8, 0.3}},
     3.0},
};

class MatrixExponential : public testing::TestWithParam<ExponentialCase> {};

TEST_P(MatrixExponential, BothWaysAgreeWithTheTaylorSeries) {
  const ExponentialCase& c = GetParam();
  const int n = static_cast<int>(c.m.size());
  const Matrix want = taylor_exponential(c.m, c.t);
  Matrix pade(n, std::vector<double>(n)), eigen(n, std::vector<double>(n));
  MatExp(n, rows_of(c.m).data(), rows_of(pade).data(), c.t);
  ASSERT_TRUE(ONE_Eigen_MatExp(n, rows_of(c.m).data(), rows_of(eigen).data(), c.t));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double tolerance = 1e-9 * (1 + std::fabs(want[i][j]));
      EXPECT_NEAR(pade[i][j], want[i][j], tolerance) << i << " " << j;
      EXPECT_NEAR(eigen[i][j], want[i][j], tolerance) << i << " " << j;
    }
}

INSTANTIATE_TEST_SUITE_P(Matrices, MatrixExponential, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ExponentialCase>& i) { return i.param.name; });

TEST(MatrixExponentialDefective, EigenFormRefusesWhatThePadeFormComputes) {
  // [[0 1] [0 0]] has one eigenvector only; e^(tM) = [[1 t] [0 1]].
  const Matrix m = {{0, 1}, {0, 0}};
  Matrix out = {{7, 7}, {7, 7}};
  EXPECT_FALSE(ONE_Eigen_MatExp(2, rows_of(m).data(), rows_of(out).data(), 2));
  EXPECT_EQ(out, (Matrix{{7, 7}, {7, 7}}));
  MatExp(2, rows_of(m).data(), rows_of(out).data(), 2);
  EXPECT_NEAR(out[0][0], 1, 1e-12);
  EXPECT_NEAR(out[0][1], 2, 1e-12);
  EXPECT_NEAR(out[1][0], 0, 1e-12);
  EXPECT_NEAR(out[1][1], 1, 1e-12);
}

// The distances between points given by rows of coordinates.
Matrix distances_of(const Matrix& points) {
  const size_t n = points.size();
  Matrix d(n, std::vector<double>(n, 0.0));
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) {
      double s = 0;
      for (size_t c = 0; c < points[i].size(); ++c) s += (points[i][c] - points[j][c]) * (points[i][c] - points[j][c]);
      d[i][j] = std::sqrt(s);
    }
  return d;
}

TEST(MultidimensionalScaling, PointsOfAsManyDimensionsAreRecovered) {
  const Matrix points = {{0, 0}, {3, 0}, {3, 4}, {0, 4}, {1, 2}, {2.5, 0.5}};
  const Matrix d = distances_of(points);
  const int n = static_cast<int>(points.size());
  for (const bool weighted : {false, true}) {
    Matrix w(n, std::vector<double>(n));
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) w[i][j] = 1 + (i + j) % 3;
    Matrix out(2, std::vector<double>(n));
    const double fit = MD_Scaling(rows_of(d).data(), n, rows_of(out).data(), 2, weighted ? rows_of(w).data() : nullptr);
    EXPECT_NEAR(fit, 1, 1e-9) << weighted;
    Matrix found(n, std::vector<double>(2));
    for (int i = 0; i < n; ++i) found[i] = {out[0][i], out[1][i]};
    const Matrix again = distances_of(found);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) EXPECT_NEAR(again[i][j], d[i][j], 1e-7) << weighted << " " << i << " " << j;
  }
}

TEST(MultidimensionalScaling, FewerDimensionsFitLessAndReportIt) {
  // The corners of a regular tetrahedron cannot lie in a plane.
  const Matrix points = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
  const Matrix d = distances_of(points);
  Matrix out(2, std::vector<double>(4));
  const double fit = MD_Scaling(rows_of(d).data(), 4, rows_of(out).data(), 2, nullptr);
  Matrix found(4, std::vector<double>(2));
  for (int i = 0; i < 4; ++i) found[i] = {out[0][i], out[1][i]};
  const Matrix again = distances_of(found);
  double residuals = 0, squares = 0;
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) {
      residuals += (again[i][j] - d[i][j]) * (again[i][j] - d[i][j]);
      squares += d[i][j] * d[i][j];
    }
  EXPECT_GT(fit, 0.5);
  EXPECT_LT(fit, 1 - 1e-3);
  EXPECT_NEAR(fit, 1 - residuals / squares, 1e-12);
}

}  // namespace
