// Matrix exponentials and multidimensional scaling. Both exponentials (and
// the prepared eigen form) against a Taylor series in long double of the
// scaled matrix squared back, over rate matrices (equal rates, unequal
// random rates, a cycle with complex eigenvalues, a defective one) from
// short to very long branches, and over general matrices whose exponentials
// have negative entries; scaling that recovers the distances of points of as
// many dimensions as asked, and its degenerate inputs.
#include "lik/numerics/numerics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "tests/support/test_session.h"

namespace {

using Matrix = std::vector<std::vector<double>>;

// Row pointers of a matrix, as the services take them.
std::vector<const double*> numerics_rows_of(const Matrix& m) {
  std::vector<const double*> r;
  for (const auto& row : m) r.push_back(row.data());
  return r;
}
std::vector<double*> numerics_rows_of(Matrix& m) {
  std::vector<double*> r;
  for (auto& row : m) r.push_back(row.data());
  return r;
}
Matrix square_matrix(size_t n, double fill = 0) { return Matrix(n, std::vector<double>(n, fill)); }

// e^(tM) by the Taylor series of tM / 2^s (norm below 1/4, 40 terms) in
// long double, squared s times.
Matrix taylor_exponential(const Matrix& m, double t) {
  using LMatrix = std::vector<std::vector<long double>>;
  const size_t n = m.size();
  long double norm = 0;
  for (const auto& row : m) {
    long double s = 0;
    for (const double v : row) s += std::fabs(static_cast<long double>(v) * t);
    norm = std::max(norm, s);
  }
  const int s = norm > 0.25L ? static_cast<int>(std::ceil(std::log2(norm / 0.25L))) : 0;
  LMatrix a(n, std::vector<long double>(n)), sum(n, std::vector<long double>(n, 0)),
      term(n, std::vector<long double>(n, 0));
  for (size_t i = 0; i < n; ++i) {
    sum[i][i] = term[i][i] = 1;
    for (size_t j = 0; j < n; ++j) a[i][j] = std::ldexp(static_cast<long double>(m[i][j]) * t, -s);
  }
  const auto product = [n](const LMatrix& x, const LMatrix& y) {
    LMatrix z(n, std::vector<long double>(n, 0));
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
  Matrix out = square_matrix(n);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) out[i][j] = static_cast<double>(sum[i][j]);
  return out;
}

// The Mk rate matrix of k states (rate 1 to each other state).
Matrix mk(int k) {
  Matrix q = square_matrix(static_cast<size_t>(k), 1);
  for (int i = 0; i < k; ++i) q[i][i] = -(k - 1);
  return q;
}
// A reversible rate matrix of n states (real eigenvalues) with random
// exchange rates between 0.05 and 3 and random stationary frequencies.
Matrix random_rates(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> rate(0.05, 3), weight(0.2, 1);
  std::vector<double> pi(static_cast<size_t>(n));
  for (double& p : pi) p = weight(rng);
  Matrix s = square_matrix(static_cast<size_t>(n)), q = s;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) s[i][j] = s[j][i] = rate(rng);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (i != j) {
        q[i][j] = s[i][j] * pi[j];
        q[i][i] -= q[i][j];
      }
  return q;
}

struct RateCase {
  std::string name;
  Matrix q;
  EigenSystem system;  // what the eigen system of q is
};

const double third = 1.0 / 3;
const RateCase kRateCases[] = {
    {"Mk2", mk(2), real_eigen_system},
    {"Mk5", mk(5), real_eigen_system},
    {"JukesCantor",
     {{-1, third, third, third}, {third, -1, third, third}, {third, third, -1, third}, {third, third, third, -1}},
     real_eigen_system},
    {"Random4", random_rates(4, 11), real_eigen_system},
    {"Random6", random_rates(6, 12), real_eigen_system},
    // Changes only around the cycle 0 -> 1 -> 2 -> 0: eigenvalues 0 and -1.5 +- 0.866i.
    {"Cycle", {{-1, 1, 0}, {0, -1, 1}, {1, 0, -1}}, complex_eigen_system},
    // 0 -> 1 -> 2 at the same rate: the eigenvalue -1 twice with one eigenvector.
    {"Defective", {{-1, 1, 0}, {0, -1, 1}, {0, 0, 0}}, no_eigen_basis},
};

class RateMatrixExponential : public TrappedInterpreterTest, public testing::WithParamInterface<RateCase> {};

TEST_P(RateMatrixExponential, EveryFormAgreesWithTheTaylorSeriesAndGivesProbabilities) {
  const RateCase& c = GetParam();
  const int n = static_cast<int>(c.q.size());
  std::vector<double> coefficients(static_cast<size_t>(n * n * n), -7), evals(static_cast<size_t>(n));
  const int prepared = prepare_Eigen_MatExp(n, numerics_rows_of(c.q).data(), coefficients.data(), evals.data());
  EXPECT_EQ(prepared, c.system == real_eigen_system ? 1 : 0);
  if (!prepared) {
    EXPECT_EQ(coefficients, std::vector<double>(coefficients.size(), -7));
  }
  for (const double t : {0.01, 0.3, 1.0, 5.0, 20.0, 100.0}) {
    const Matrix want = taylor_exponential(c.q, t);
    Matrix pade = square_matrix(n), eigen = square_matrix(n), fast = square_matrix(n);
    MatExp(n, numerics_rows_of(c.q).data(), numerics_rows_of(pade).data(), t);
    EXPECT_EQ(ONE_Eigen_MatExp(n, numerics_rows_of(c.q).data(), numerics_rows_of(eigen).data(), t), c.system);
    if (prepared) Eigen_MatExp(n, coefficients.data(), evals.data(), numerics_rows_of(fast).data(), t);
    for (const Matrix* got : {&pade, &eigen, &fast}) {
      if (got == &fast && !prepared) continue;
      const char* form = got == &pade ? "pade" : got == &eigen ? "eigen" : "prepared";
      for (int i = 0; i < n; ++i) {
        double row = 0;
        for (int j = 0; j < n; ++j) {
          EXPECT_NEAR((*got)[i][j], want[i][j], 1e-9) << form << " t=" << t << " " << i << " " << j;
          EXPECT_GE((*got)[i][j], 0) << form << " t=" << t;
          row += (*got)[i][j];
        }
        EXPECT_NEAR(row, 1, 1e-9) << form << " t=" << t << " row " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RateMatrices, RateMatrixExponential, testing::ValuesIn(kRateCases),
                         [](const testing::TestParamInfo<RateCase>& i) { return i.param.name; });

struct GeneralCase {
  std::string name;
  Matrix m;
  double t;
  EigenSystem system;
};

const GeneralCase kGeneralCases[] = {
    // A rotation generator: eigenvalues +i and -i; e^(tM) turns by t.
    {"Rotation", {{0, 1}, {-1, 0}}, 2.5, complex_eigen_system},
    {"Diagonal", {{1, 0, 0}, {0, -2, 0}, {0, 0, 0.5}}, 1.5, real_eigen_system},
    {"Triangular", {{1, 2, 3}, {0, 2, 4}, {0, 0, -1}}, 0.7, real_eigen_system},
    // A general matrix with a pair of complex eigenvalues, and a large norm to scale.
    {"General",
     {{0.5, -1.2, 0.3, 2.0, 0.1},
      {1.1, 0.2, -0.7, 0.0, 0.9},
      {-0.4, 0.8, -1.5, 0.6, 0.2},
      {0.0, -0.3, 1.4, 0.1, -1.0},
      {0.7, 0.5, 0.0, -0.8, 0.3}},
     3.0,
     complex_eigen_system},
};

class GeneralMatrixExponential : public TrappedInterpreterTest, public testing::WithParamInterface<GeneralCase> {};

// The entries of these exponentials are negative where the series says so.
TEST_P(GeneralMatrixExponential, BothFormsAgreeWithTheTaylorSeriesSignsIncluded) {
  const GeneralCase& c = GetParam();
  const int n = static_cast<int>(c.m.size());
  const Matrix want = taylor_exponential(c.m, c.t);
  Matrix pade = square_matrix(n), eigen = square_matrix(n);
  MatExp(n, numerics_rows_of(c.m).data(), numerics_rows_of(pade).data(), c.t);
  EXPECT_EQ(ONE_Eigen_MatExp(n, numerics_rows_of(c.m).data(), numerics_rows_of(eigen).data(), c.t), c.system);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double tolerance = 1e-9 * (1 + std::fabs(want[i][j]));
      EXPECT_NEAR(pade[i][j], want[i][j], tolerance) << i << " " << j;
      EXPECT_NEAR(eigen[i][j], want[i][j], tolerance) << i << " " << j;
    }
}

INSTANTIATE_TEST_SUITE_P(Matrices, GeneralMatrixExponential, testing::ValuesIn(kGeneralCases),
                         [](const testing::TestParamInfo<GeneralCase>& i) { return i.param.name; });

class MatrixExponential : public TrappedInterpreterTest {};

// -3 on the diagonal and 1 elsewhere: the diagonal of e^(tQ) is 0.25 +
// 0.75 e^(-4t), which a scaling that looks at the (negative) diagonal alone
// would miss by far at long branches.
TEST_F(MatrixExponential, LongBranchesReachTheStationaryProbabilities) {
  const Matrix q = mk(4);
  for (const double t : {0.1, 1.0, 20.0}) {
    Matrix p = square_matrix(4);
    MatExp(4, numerics_rows_of(q).data(), numerics_rows_of(p).data(), t);
    EXPECT_NEAR(p[0][0], 0.25 + 0.75 * std::exp(-4 * t), 1e-12) << t;
    EXPECT_NEAR(p[2][1], 0.25 - 0.25 * std::exp(-4 * t), 1e-12) << t;
  }
  Matrix p = square_matrix(4, 7);
  MatExp(4, numerics_rows_of(q).data(), numerics_rows_of(p).data(), 0);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(p[i][j], i == j ? 1 : 0, 1e-15);
}

TEST_F(MatrixExponential, DefectiveMatricesGoThroughThePadeForm) {
  // [[0 1] [0 0]] has one eigenvector only; e^(tM) = [[1 t] [0 1]].
  const Matrix m = {{0, 1}, {0, 0}};
  Matrix out = square_matrix(2, 7);
  EXPECT_EQ(ONE_Eigen_MatExp(2, numerics_rows_of(m).data(), numerics_rows_of(out).data(), 2), no_eigen_basis);
  const Matrix exact = {{1, 2}, {0, 1}};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) EXPECT_NEAR(out[i][j], exact[i][j], 1e-14);
  // A nearly defective one (eigenvalues 1e-13 apart) is no better.
  const Matrix near = {{-1, 1, 0}, {0, -1 - 1e-13, 1}, {0, 0, 0}};
  EXPECT_EQ(ONE_Eigen_MatExp(3, numerics_rows_of(near).data(), numerics_rows_of(out = square_matrix(3)).data(), 3),
            no_eigen_basis);
  const Matrix want = taylor_exponential(near, 3);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(out[i][j], want[i][j], 1e-12);
}

TEST_F(MatrixExponential, ValuesThatAreNotFiniteAreRefused) {
  const Matrix m = {{0, INFINITY}, {0, 0}};
  Matrix out = square_matrix(2);
  EXPECT_NE(error_of([&] { MatExp(2, numerics_rows_of(m).data(), numerics_rows_of(out).data(), 1); }), "");
}

// ---------------------------------------------------------------------------
// Multidimensional scaling
// ---------------------------------------------------------------------------

// The distances between points given by rows of coordinates.
Matrix distances_of(const Matrix& points) {
  const size_t n = points.size();
  Matrix d = square_matrix(n);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) {
      double s = 0;
      for (size_t c = 0; c < points[i].size(); ++c) s += (points[i][c] - points[j][c]) * (points[i][c] - points[j][c]);
      d[i][j] = std::sqrt(s);
    }
  return d;
}
// The points (rows) of k rows of coordinates.
Matrix points_of(const Matrix& coordinates) {
  const size_t k = coordinates.size(), n = coordinates[0].size();
  Matrix p(n, std::vector<double>(k));
  for (size_t i = 0; i < n; ++i)
    for (size_t d = 0; d < k; ++d) p[i][d] = coordinates[d][i];
  return p;
}

class MultidimensionalScaling : public TrappedInterpreterTest {};

TEST_F(MultidimensionalScaling, PointsOfAsManyDimensionsAreRecovered) {
  for (const Matrix& points : {Matrix{{0, 0}, {3, 0}, {3, 4}},  // the 3-4-5 triangle
                               Matrix{{0, 0}, {3, 0}, {3, 4}, {0, 4}, {1, 2}, {2.5, 0.5}}}) {
    const Matrix d = distances_of(points);
    const int n = static_cast<int>(points.size());
    for (const bool weighted : {false, true}) {
      Matrix w = square_matrix(n);
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) w[i][j] = 1 + (i + j) % 3;
      Matrix out(2, std::vector<double>(n));
      const double fit = MD_Scaling(numerics_rows_of(d).data(), n, numerics_rows_of(out).data(), 2,
                                    weighted ? numerics_rows_of(w).data() : nullptr);
      EXPECT_NEAR(fit, 1, 1e-5) << n << " " << weighted;
      // The sweeps stop once the configuration moves by less than a
      // thousandth of its size.
      const Matrix again = distances_of(points_of(out));
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
          EXPECT_NEAR(again[i][j], d[i][j], 5e-3 * d[i][j]) << weighted << " " << i << " " << j;
    }
  }
}

TEST_F(MultidimensionalScaling, FewerDimensionsFitLessAndReportIt) {
  // The corners of a regular tetrahedron cannot lie in a plane.
  const Matrix d = distances_of({{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}});
  Matrix out(2, std::vector<double>(4));
  const double fit = MD_Scaling(numerics_rows_of(d).data(), 4, numerics_rows_of(out).data(), 2, nullptr);
  const Matrix again = distances_of(points_of(out));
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

TEST_F(MultidimensionalScaling, TheSameSeedGivesTheSameCoordinates) {
  const Matrix d = distances_of({{0, 0, 1}, {2, 0, 0}, {1, 3, 0}, {0, 1, 2}, {2, 2, 2}});
  ranseed = 17;
  Matrix first(2, std::vector<double>(5)), second = first;
  MD_Scaling(numerics_rows_of(d).data(), 5, numerics_rows_of(first).data(), 2, nullptr);
  MD_Scaling(numerics_rows_of(d).data(), 5, numerics_rows_of(second).data(), 2, nullptr);
  EXPECT_EQ(first, second);
}

TEST_F(MultidimensionalScaling, DegenerateInputs) {
  // Every distance 0: all objects at one place, which reproduces them.
  const Matrix zero = square_matrix(4);
  Matrix out(2, std::vector<double>(4, 9));
  EXPECT_EQ(MD_Scaling(numerics_rows_of(zero).data(), 4, numerics_rows_of(out).data(), 2, nullptr), 1);
  for (const auto& row : out)
    for (const double x : row) EXPECT_EQ(x, out[0][0]);
  // No dimensions, or no fewer objects than dimensions.
  const Matrix d = distances_of({{0, 0}, {1, 0}, {0, 1}});
  for (const auto& [n, k] : {std::pair{3, 0}, std::pair{2, 2}, std::pair{0, 1}}) {
    Matrix x(2, std::vector<double>(3));
    const std::string error =
        error_of([&] { MD_Scaling(numerics_rows_of(d).data(), n, numerics_rows_of(x).data(), k, nullptr); });
    EXPECT_NE(error.find("more objects than dimensions"), std::string::npos) << n << " " << k << error;
  }
}

// Eigenvalues 1 and -1: the power iteration turns the vector back and forth
// for ever; it stops at its limit with a unit vector.
TEST_F(MultidimensionalScaling, EigenvaluesOfEqualMagnitudeEndTheIteration) {
  const Matrix b = {{0, 1}, {1, 0}};
  Matrix v = {{1, 0.5}};
  double lambda = 0;
  EXPECT_FALSE(Data_eigen(2, 1, numerics_rows_of(b).data(), numerics_rows_of(v).data(), &lambda));
  EXPECT_NEAR(v[0][0] * v[0][0] + v[0][1] * v[0][1], 1, 1e-12);
  EXPECT_NEAR(lambda, 1, 1e-12);
  // Distinct magnitudes settle on the eigenvectors.
  const Matrix c = {{2, 1}, {1, 2}};
  v = {{1, 0}, {0.3, 1}};
  double lambdas[2];
  EXPECT_TRUE(Data_eigen(2, 2, numerics_rows_of(c).data(), numerics_rows_of(v).data(), lambdas));
  EXPECT_NEAR(lambdas[0], 3, 1e-4);
  EXPECT_NEAR(lambdas[1], 1, 1e-4);
  EXPECT_NEAR(std::fabs(v[0][0]), std::sqrt(0.5), 1e-3);
}

}  // namespace
