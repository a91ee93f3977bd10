// The numeric library: complex numbers, LU decomposition and inversion,
// eigen systems of real matrices, matrix exponentials and multidimensional
// scaling. Matrices are n x n doubles in row-pointer form (n pointers to rows
// of n doubles, element (i, j) being column j of row i), taken from the low
// end of the arena with loray; every routine gives its own scratch back
// before returning, so that the caller's earlier allocations survive. In the
// eigen and LU routines a value whose magnitude is not above 1e-20 counts as
// zero.
#pragma once

// ---------------------------------------------------------------------------
// Complex numbers and linear algebra (linear_algebra.cpp)
// ---------------------------------------------------------------------------

// A complex number as a pair of doubles, real part first.
struct ComplexNumber {
  double re = 0;
  double im = 0;
};

ComplexNumber Complex(double re, double im);                                      // re + i im
ComplexNumber ComplexSubtraction(ComplexNumber a, ComplexNumber b);               // a - b
ComplexNumber ComplexMultiplication(ComplexNumber a, ComplexNumber b);            // a b
double ComplexAbsoluteValue(ComplexNumber a);                                     // |a|, without overflow
ComplexNumber ComplexDivision(ComplexNumber a, ComplexNumber b);                  // a / b by the ratio method
void ComplexDivision2(double* re, double* im, ComplexNumber a, ComplexNumber b);  // a / b, scaled first
int MIN(int a, int b);                                                            // the smaller of two ints
double MAX(double a, double b);                                                   // the larger of two doubles

// LU decomposition with partial pivoting: A becomes L (below the diagonal,
// unit diagonal not stored) and U (on and above it) of the row-permuted A;
// at step j row j was exchanged with row perm[j] (perm[j] >= j); *d (when d
// is not null) receives the parity, +1 or -1; rowscale receives the
// reciprocal of the largest magnitude of each row. A row of zeros is the
// error "Error calculating Eigen values/vectors". A zero pivot is raised to
// 1e-20 so that the substitutions stay finite, and the result is then 1
// (the matrix is singular and what is solved with it is meaningless);
// otherwise 0.
int LUDecompose(int n, double** A, double* rowscale, int* perm, double* d);
// Solves A x = b with the LU form of A; b becomes x.
void LUBackSubstitution(int n, double* const* LU, const int* perm, double* b);
// The same in complex arithmetic (a zero pivot becomes 1e-20 + 1e-20 i).
int ComplexLUDecompose(int n, ComplexNumber** A, double* rowscale, int* perm, double* d);
void ComplexLUBackSubstitution(int n, ComplexNumber* const* LU, const int* perm, ComplexNumber* b);
// Ainv := A^-1 (A is destroyed); col is a work vector of n; returns what
// the decomposition returned (1: A is singular, Ainv meaningless).
int InvertMatrix(int n, double** A, double* col, int* perm, double** Ainv);
int ComplexInvertMatrix(int n, ComplexNumber** A, double* rowscale, int* perm, ComplexNumber** Ainv,
                        ComplexNumber* col);
// A new n x n complex matrix from the low end of the arena, not cleared.
ComplexNumber** AllocateSquareComplexMatrix(int n);
void CopyDoubleMatrices(int n, const double* const* from, double** to);
void CopyComplexMatrices(int n, const ComplexNumber* const* from, ComplexNumber** to);
// The error "Error calculating Eigen values/vectors"; never returns.
[[noreturn]] void eigerror();

// ---------------------------------------------------------------------------
// Eigen systems of real matrices (eigen_systems.cpp)
// ---------------------------------------------------------------------------

// What GetEigens found.
enum EigenSystem {
  real_eigen_system = 0,     // every eigenvalue real: V and Vinv filled
  complex_eigen_system = 1,  // some eigenvalue complex: V, Vc and Vcinv filled
  no_eigen_basis = 2,        // the eigenvectors do not span (a defective or nearly defective matrix)
};
// Eigenvalues (real parts wr, imaginary parts wi; a complex pair in two
// consecutive places, the one with the positive imaginary part first) and
// eigenvectors of the real n x n A, which is left unchanged. Column j of V is
// the eigenvector of eigenvalue j; for a complex pair at j and j + 1,
// columns j and j + 1 hold the real and imaginary parts of the vector of
// eigenvalue j (that of j + 1 is its conjugate). With a real system, Vinv
// := V^-1; with a complex one, Vc := the complex eigenvectors and Vcinv :=
// Vc^-1. When the eigenvectors are singular or so ill-conditioned that V
// diag(w) V^-1 does not give A back, the result is no_eigen_basis (and the
// inverses are not to be used). Failure of the QR iteration is the error
// "Error calculating Eigen values/vectors".
EigenSystem GetEigens(int n, const double* const* A, double* wr, double* wi, double** V, double** Vinv,
                      ComplexNumber** Vc, ComplexNumber** Vcinv);

// ---------------------------------------------------------------------------
// Matrix exponentials (pade_exponential.cpp, eigen_exponential.cpp)
// ---------------------------------------------------------------------------

// P := e^(tQ) for the n x n Q (left unchanged), by the Padé approximation
// with scaling and squaring: tQ is scaled by a power of 2 that brings its
// norm down, the approximant is solved with pivoting and squared back. When
// the off-diagonal entries of Q are not negative (a rate matrix) and t >= 0
// the exponential has no negative entry, and negatives from rounding are
// made positive; the entries of other matrices keep their signs.
void MatExp(int n, const double* const* Q, double** P, double t);

// Coefficients c[(i n + j) n + k] = V[i][k] Vinv[k][j] (n^3 doubles, taken
// by the caller) and eigenvalues evals (n) of the rate matrix Q, left
// unchanged, so that e^(tQ)[i][j] = sum over k of c e^(t evals[k]). Returns
// 1 when done; 0 when some eigenvalue is complex or the eigenvectors do not
// span, with c untouched: the caller then exponentiates by MatExp.
int prepare_Eigen_MatExp(int n, const double* const* Q, double* c, double* evals);
// P := e^(tQ) from what prepare_Eigen_MatExp left, negative sums set to 0.
// Allocates nothing once its buffer of exponentials is as long as n.
void Eigen_MatExp(int n, const double* c, const double* evals, double** P, double t);
// P := e^(tQ) for one matrix through its eigen system: in real arithmetic
// when the eigenvalues are real, in complex arithmetic when some are
// complex, and by MatExp when the eigenvectors do not span. Returns what
// GetEigens found. Negatives from rounding in the exponential of a rate
// matrix become 0 (as MatExp says when it is the one used); the entries of
// other matrices keep their signs.
EigenSystem ONE_Eigen_MatExp(int n, const double* const* Q, double** P, double t);

// ---------------------------------------------------------------------------
// Multidimensional scaling (multidimensional_scaling.cpp)
// ---------------------------------------------------------------------------

// Coordinates X (k rows of n) in k dimensions of n objects whose symmetric
// n x n distances D are given, with the pair weights W (n x n, or null for
// all 1): classical scaling for a start, then SMACOF sweeps. Returns the
// fit, 1 - sum w (D - d)^2 / sum w D^2 over pairs; 1 when every weighted
// distance is 0 and the configuration reproduces that (all points at one
// place). Needs n > k >= 1, else the error names the requirement.
double MD_Scaling(const double* const* D, int n, double** X, int k, const double* const* W);
// The k unit vectors (rows of V, n long each, given as start vectors) of
// the eigenvalues of largest magnitude of the symmetric n x n B, by
// orthogonal iteration, and those magnitudes (lambda). The iteration stops
// when every vector has settled, or after 1000 rounds (eigenvalues of equal
// magnitude and opposite signs never settle); returns whether they settled.
bool Data_eigen(int n, int k, const double* const* B, double** V, double* lambda);
