// Likelihood and numerics. Only what the built folders reach so far is
// declared here.
#pragma once

// Fills in likelihood's hooks; the program calls it once at start (hooks.cpp).
void install_lik();

// ---------------------------------------------------------------------------
// Numerics: matrix exponentials and multidimensional scaling
// ---------------------------------------------------------------------------

// out = e^(t m) for the n x n matrix m (its rows), by the Padé
// approximation with scaling and squaring (matrix_exponential.cpp).
void MatExp(int n, const double* const* m, double** out, double t);
// The same through the eigen-decomposition of m; false, with out untouched,
// when it fails: m lacks a full set of eigenvectors (or nearly so), or the
// decomposition does not converge.
bool ONE_Eigen_MatExp(int n, const double* const* m, double** out, double t);
// Coordinates (k rows of n) in k dimensions for n objects with the n x n
// distances given, by SMACOF, with the n x n pair weights (null: all 1).
// Returns the fit: 1 - (sum of squared differences between output and input
// distances) / (sum of squared input distances) (multidimensional_scaling.cpp).
double MD_Scaling(const double* const* distances, int n, double** coordinates, int k, const double* const* weights);

// --- stand-ins until likelihood is built (lik/stand_ins.cpp) ---
// 3 while likelihood uses user-defined state priors ("lset sprior user").
extern int use_empifreq;
// Prepares the memory of likelihood calculations.
void optmem_for_lik(int flag);
// Negative log-likelihoods of tree n of the buffer: Mk model with branch
// lengths per branch, and one branch length per character.
double mklik(int tree);
double implik(int tree);
// Negative log-likelihoods of tree n for scripts: the Jukes-Cantor model
// (lik4scripts reads the optional character list and the closing bracket
// after the tree number), the models of mplik, smplik and simplik, and
// fixed branch lengths (from the tree tags with lengths = -1, else from the
// array at that variable cell).
double lik4scripts(int tree);
double mplik(int tree);
double smplik(int tree);
double simplik(int tree);
double fixlik(int tree, int lengths, int mode);
// Likelihood settings read by the score reports: the optimisation buffers
// are not repacked for likelihood, invariant characters are left out, rates
// are integrated exactly (non-zero) or through products of Pij.
extern int no_lik_repacking, without_invariants, dotararates;
