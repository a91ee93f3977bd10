// Complex arithmetic, LU decomposition and inversion, and eigen systems:
// inverses checked by their products with the matrix, solutions by
// substitution back, eigen systems by A V = V diag(w) (in complex arithmetic
// for complex pairs), with the small cases whose exchanges, parities and
// eigenvalues are known by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "lik/numerics/numerics.h"
#include "tests/support/test_session.h"

namespace {

using Matrix = std::vector<std::vector<double>>;
using Cx = std::complex<double>;

// The pointers alias the rows of m, so m must outlive them and its rows must not be resized.
// Callers pass the data of a temporary vector, which lives until the end of the full expression,
// long enough for one call.
std::vector<double*> rows_of(Matrix& m) {
  std::vector<double*> r;
  for (auto& row : m) r.push_back(row.data());
  return r;
}
Matrix square(size_t n, double fill = 0) { return Matrix(n, std::vector<double>(n, fill)); }
Matrix random_matrix(int n, std::mt19937& rng) {
  std::uniform_real_distribution<double> value(-2, 2);
  Matrix m = square(static_cast<size_t>(n));
  for (auto& row : m)
    for (double& x : row) x = value(rng);
  return m;
}

Cx cx(ComplexNumber a) { return {a.re, a.im}; }

class LinearAlgebra : public TrappedInterpreterTest {};

TEST_F(LinearAlgebra, ComplexArithmetic) {
  EXPECT_EQ(ComplexAbsoluteValue(Complex(3, 4)), 5);
  EXPECT_EQ(ComplexAbsoluteValue(Complex(1e-21, -2)), 2);
  // Squaring 1e300 would overflow to infinity, so this value is reached only if the larger part is
  // factored out before squaring.
  EXPECT_EQ(ComplexAbsoluteValue(Complex(-1e300, 1e300)), std::sqrt(2.0) * 1e300);
  const ComplexNumber q = ComplexDivision(Complex(1, 0), Complex(0, 1));
  EXPECT_EQ(q.re, 0);
  EXPECT_EQ(q.im, -1);
  // By hand a b = 5.625 + 5i: the real part is -0.375 + 6, the imaginary part 4.5 + 0.5.
  const ComplexNumber a = Complex(1.5, -2), b = Complex(-0.25, 3);
  EXPECT_NEAR(std::abs(cx(ComplexMultiplication(a, b)) - cx(a) * cx(b)), 0, 1e-15);
  EXPECT_NEAR(std::abs(cx(ComplexSubtraction(a, b)) - (cx(a) - cx(b))), 0, 1e-15);
  EXPECT_NEAR(std::abs(cx(ComplexDivision(a, b)) - cx(a) / cx(b)), 0, 1e-15);
  EXPECT_NEAR(std::abs(cx(ComplexDivision(b, a)) - cx(b) / cx(a)), 0, 1e-15);
  double re, im;
  ComplexDivision2(&re, &im, a, b);
  EXPECT_NEAR(std::abs(Cx(re, im) - cx(a) / cx(b)), 0, 1e-15);
}

TEST_F(LinearAlgebra, SmallCasesExchangeRowsAsExpected) {
  // perm0 is the row exchanged with row 0 in the first step. One exchange gives parity -1, none
  // gives 1. In each case the row with the larger entry in column 0 ends on top: 4 wins over 2
  // whether it starts below or above.
  struct Case {
    Matrix a;
    int perm0;
    double parity;
    Matrix inverse;
  };
  for (const Case& c :
       {Case{{{0, 1}, {1, 0}}, 1, -1, {{0, 1}, {1, 0}}}, Case{{{2, 1}, {4, 3}}, 1, -1, {{1.5, -0.5}, {-2, 1}}},
        Case{{{4, 3}, {2, 1}}, 0, 1, {{-0.5, 1.5}, {1, -2}}}}) {
    // The decomposition overwrites its matrix with the factors, so the inversion, which starts
    // from an undecomposed matrix, gets a copy of its own.
    Matrix lu = c.a, inverse = square(2), copy = c.a;
    double rowscale[2], d = 0, col[2];
    int perm[2];
    EXPECT_EQ(LUDecompose(2, rows_of(lu).data(), rowscale, perm, &d), 0);
    EXPECT_EQ(perm[0], c.perm0);
    // The last column has no row below it to exchange with, so its entry names itself.
    EXPECT_EQ(perm[1], 1);
    EXPECT_EQ(d, c.parity);
    EXPECT_EQ(InvertMatrix(2, rows_of(copy).data(), col, perm, rows_of(inverse).data()), 0);
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) EXPECT_NEAR(inverse[i][j], c.inverse[i][j], 1e-15);
  }
}

TEST_F(LinearAlgebra, InversesGiveTheIdentityAndSolutionsSolve) {
  std::mt19937 rng(5);
  for (const int n : {1, 2, 3, 5, 8, 12}) {
    const Matrix a = random_matrix(n, rng);
    Matrix work = a, inverse = square(n), lu = a;
    std::vector<double> col(n), rowscale(n);
    std::vector<int> perm(n);
    ASSERT_EQ(InvertMatrix(n, rows_of(work).data(), col.data(), perm.data(), rows_of(inverse).data()), 0);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        // Both products are checked, A times the inverse and the inverse times A.
        double left = 0, right = 0;
        for (int k = 0; k < n; ++k) {
          left += a[i][k] * inverse[k][j];
          right += inverse[i][k] * a[k][j];
        }
        EXPECT_NEAR(left, i == j ? 1 : 0, 1e-10) << n;
        EXPECT_NEAR(right, i == j ? 1 : 0, 1e-10) << n;
      }
    // A x = b by substitution with the decomposition.
    std::vector<double> x(n), b(n);
    // The solution is chosen first (-1.5, -0.5, 0.5, ...) and b built from it, so the expected
    // answer is known without a second solver.
    for (int i = 0; i < n; ++i) x[i] = i - 1.5;
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < n; ++k) b[i] += a[i][k] * x[k];
    LUDecompose(n, rows_of(lu).data(), rowscale.data(), perm.data(), nullptr);
    // perm records the exchange made at each step, not a permutation: step j can only take a row
    // from j downwards, and a row may be named twice, as in {1, 1} for the 2 by 2 exchanges above.
    for (int j = 0; j < n; ++j) EXPECT_GE(perm[j], j);
    // Needs the factors and perm of the same decomposition; the solution replaces b.
    LUBackSubstitution(n, rows_of(lu).data(), perm.data(), b.data());
    for (int i = 0; i < n; ++i) EXPECT_NEAR(b[i], x[i], 1e-10) << n;
    // The same matrix in complex arithmetic, turned by a phase.
    ComplexNumber** c = AllocateSquareComplexMatrix(n);
    ComplexNumber** cinv = AllocateSquareComplexMatrix(n);
    // The phase alone would only turn the real inverse by the opposite angle. The added imaginary
    // part, 0.1 (i - j), differs between entries (0.2 at row 2, column 0, and -0.2 at its mirror),
    // so the matrix is not a real one times a constant.
    const Cx phase = std::polar(1.0, 0.7 + n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const Cx v = a[i][j] * phase + Cx(0, 0.1 * (i - j));
        c[i][j] = Complex(v.real(), v.imag());
      }
    // The inversion works on the copy, because c is still needed for the product below.
    ComplexNumber** ccopy = AllocateSquareComplexMatrix(n);
    CopyComplexMatrices(n, c, ccopy);
    std::vector<ComplexNumber> ccol(n);
    ASSERT_EQ(ComplexInvertMatrix(n, ccopy, rowscale.data(), perm.data(), cinv, ccol.data()), 0);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        Cx s = 0;
        for (int k = 0; k < n; ++k) s += cx(c[i][k]) * cx(cinv[k][j]);
        EXPECT_NEAR(std::abs(s - Cx(i == j ? 1 : 0)), 0, 1e-10) << n;
      }
  }
}

TEST_F(LinearAlgebra, ZeroRowsAreErrorsAndSingularMatricesAreReported) {
  // A row whose largest entry is 1e-21 must be refused just like a row of zeros.
  for (const double tiny : {0.0, 1e-21}) {
    Matrix a = {{1, 2}, {tiny, -tiny}};
    double rowscale[2];
    int perm[2];
    EXPECT_NE(error_of([&] {
                LUDecompose(2, rows_of(a).data(), rowscale, perm, nullptr);
              }).find("Error calculating Eigen values/vectors"),
              std::string::npos);
  }
  // The second row is twice the first, so elimination leaves exactly 0 as the last pivot. The call
  // returns 1 and stores 1e-20 in its place, unlike the zero row above, which raises an error.
  Matrix singular = {{1, 2}, {2, 4}};
  double rowscale[2], d;
  int perm[2];
  EXPECT_EQ(LUDecompose(2, rows_of(singular).data(), rowscale, perm, &d), 1);
  EXPECT_EQ(singular[1][1], 1e-20);
  EXPECT_EQ(LUDecompose(0, nullptr, nullptr, nullptr, nullptr), 0);
}

// ---------------------------------------------------------------------------
// Eigen systems
// ---------------------------------------------------------------------------

struct EigenResult {
  // found tells which members to read: v and vinv for a real system, vc and vcinv for a complex
  // one. The latter stay zero unless found is complex_eigen_system.
  EigenSystem found;
  std::vector<double> wr, wi;
  Matrix v, vinv;
  std::vector<std::vector<Cx>> vc, vcinv;
};

// The matrix is taken by value because GetEigens receives writable rows, while callers still need
// the original to check A x = w x.
EigenResult eigens_of(Matrix a) {
  const int n = static_cast<int>(a.size());
  EigenResult r;
  r.wr.assign(n, 0);
  r.wi.assign(n, 0);
  r.v = r.vinv = square(n);
  ComplexNumber** vc = AllocateSquareComplexMatrix(n);
  ComplexNumber** vcinv = AllocateSquareComplexMatrix(n);
  r.found =
      GetEigens(n, rows_of(a).data(), r.wr.data(), r.wi.data(), rows_of(r.v).data(), rows_of(r.vinv).data(), vc, vcinv);
  r.vc.assign(n, std::vector<Cx>(n));
  r.vcinv = r.vc;
  if (r.found == complex_eigen_system)
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        r.vc[i][j] = cx(vc[i][j]);
        r.vcinv[i][j] = cx(vcinv[i][j]);
      }
  return r;
}

class EigenSystems : public TrappedInterpreterTest {};

TEST_F(EigenSystems, EigenvectorsAndInversesHold) {
  std::mt19937 rng(9);
  // In order: a symmetric matrix with eigenvalue -4 three times and 0, which still has a full
  // basis; a triangular one with 1, 2 and -1 on its diagonal; a rotation with the pair i and -i;
  // and a cycle with 0 and -1.5 ± 0.866i.
  std::vector<Matrix> cases = {{{-3, 1, 1, 1}, {1, -3, 1, 1}, {1, 1, -3, 1}, {1, 1, 1, -3}},
                               {{1, 2, 3}, {0, 2, 4}, {0, 0, -1}},
                               {{0, 1}, {-1, 0}},
                               {{-1, 1, 0}, {0, -1, 1}, {1, 0, -1}}};
  for (const int n : {3, 5, 7}) cases.push_back(random_matrix(n, rng));
  for (const Matrix& a : cases) {
    const int n = static_cast<int>(a.size());
    const EigenResult r = eigens_of(a);
    ASSERT_NE(r.found, no_eigen_basis);
    for (int j = 0; j < n; ++j) {
      // The eigenvector of eigenvalue j, complex pairs unpacked.
      std::vector<Cx> x(n);
      for (int i = 0; i < n; ++i) x[i] = r.found == real_eigen_system ? Cx(r.v[i][j]) : r.vc[i][j];
      if (r.found == real_eigen_system) {
        EXPECT_EQ(r.wi[j], 0);
      }
      // A complex pair stands in adjacent places, the positive imaginary part first, so a positive
      // wi[j] implies that j + 1 is still in range.
      if (r.wi[j] > 0) {
        EXPECT_LT(r.wi[j + 1], 0);
      }
      const Cx w(r.wr[j], r.wi[j]);
      for (int i = 0; i < n; ++i) {
        Cx s = 0;
        for (int k = 0; k < n; ++k) s += a[i][k] * x[k];
        EXPECT_NEAR(std::abs(s - w * x[i]), 0, 1e-10) << n << " eigenvalue " << j;
      }
    }
    // A zero vector would pass the residual check above; the product of V and its inverse rules
    // that out and shows that the columns are independent.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        Cx s = 0;
        for (int k = 0; k < n; ++k)
          s += r.found == real_eigen_system ? Cx(r.v[i][k] * r.vinv[k][j]) : r.vc[i][k] * r.vcinv[k][j];
        EXPECT_NEAR(std::abs(s - Cx(i == j ? 1 : 0)), 0, 1e-10);
      }
  }
}

TEST_F(EigenSystems, KnownEigenvalues) {
  EigenResult r = eigens_of({{2, 0, 0}, {0, -1, 0}, {0, 0, 0.5}});
  EXPECT_EQ(r.found, real_eigen_system);
  // For a diagonal matrix the eigenvalues must come out exact and in the order of the diagonal,
  // not sorted.
  EXPECT_EQ(r.wr, (std::vector<double>{2, -1, 0.5}));
  r = eigens_of({{0, 1}, {-1, 0}});
  EXPECT_EQ(r.found, complex_eigen_system);
  EXPECT_NEAR(r.wr[0], 0, 1e-15);
  EXPECT_NEAR(r.wi[0], 1, 1e-15);
  EXPECT_NEAR(r.wi[1], -1, 1e-15);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(r.vc[i][1], std::conj(r.vc[i][0]));
  r = eigens_of({{-3, 1, 1, 1}, {1, -3, 1, 1}, {1, 1, -3, 1}, {1, 1, 1, -3}});
  EXPECT_EQ(r.found, real_eigen_system);
  // The matrix is the all-ones matrix minus 4 times the identity, so its eigenvalues are 0 - 4
  // three times and 4 - 4 once. Sorting keeps the test independent of their order.
  std::sort(r.wr.begin(), r.wr.end());
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.wr[i], -4, 1e-12);
  EXPECT_NEAR(r.wr[3], 0, 1e-12);
  // With size 0 no pointer may be read, and the empty system counts as real.
  EXPECT_EQ(GetEigens(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), real_eigen_system);
}

// Without a full set of eigenvectors V cannot be inverted: reported, not a
// huge inverse handed on.
TEST_F(EigenSystems, DefectiveMatricesAreReported) {
  // Eigenvalue 0 is double, but only multiples of (1, 0) are eigenvectors.
  EXPECT_EQ(eigens_of({{0, 1}, {0, 0}}).found, no_eigen_basis);
  // Here -1 is double with a single eigenvector, and the distinct eigenvalue 0 does not make up
  // for it.
  EXPECT_EQ(eigens_of({{-1, 1, 0}, {0, -1, 1}, {0, 0, 0}}).found, no_eigen_basis);
  EXPECT_EQ(eigens_of({{2, 1, 0}, {0, 2, 0}, {0, 0, 1}}).found, no_eigen_basis);
  // A NaN entry raises an error instead of returning no_eigen_basis.
  EXPECT_NE(error_of([] {
              eigens_of({{1, NAN}, {0, 1}});
            }).find("Error calculating Eigen values/vectors"),
            std::string::npos);
}

}  // namespace
