// Likelihood and numerics. Only what the built folders reach so far is
// declared here.
#pragma once

// Fills in likelihood's hooks; the program calls it once at start (hooks.cpp).
void install_lik();

// The numeric library (eigen systems, LU decomposition, matrix exponentials,
// multidimensional scaling) has a face of its own: lik/numerics/numerics.h.

// ---------------------------------------------------------------------------
// Likelihood model settings (settings.cpp): changed only by lset, read by
// every likelihood calculation as they stand, kept across data sets.
// ---------------------------------------------------------------------------

struct LikSettings {
  int global_morphospace =
      0;               // 0: a state space per character; 1: one of the matrix's largest; N (2-64): one of N states
  int inpasses = 10;   // steps per branch in one pass of the nucleotide branch-length search
  int outpasses = 10;  // most optimisation passes of the branch-length searches
  int use_mkv = 0;     // 1: the Mkv ascertainment correction when no character is invariant
  int likperturb = 0;  // percentage by which starting branch lengths are perturbed (0: none)
  int nperturb_blen_opts = 0;       // whole branch-length searches from random starts, the best kept (0: one)
  int xprecision = 0;               // 1: three-point interpolation of buffered matrices of complexes, 0: linear
  int buffer_probmat = 30;          // branch lengths with buffered transition matrices of complexes (0: none)
  double buffer_probmat_max = 1.5;  // largest branch length expected in that buffer
  int better_rate_tables = 0;       // rate tables of complexes drawn "more nicely" (1) or "as poor-man" (0)
  int always_use_Pade = 0;          // 1: exponentials of complexes by Padé approximation, 0: by eigen-decomposition
  int xlimits = 0;                  // under covariation, 0 restricts changes within rules to the allowable states
  int exact_cond_probs = 1;         // 1: exact, 0: approximate probabilities of rule conditions changing
  int allow_covariation = 1;        // 0: dependent characters never covary; 1: always; 2: per character
  int max_covariation = 31;         // co-varying characters minus 1 that the next "covary" gives
  int dependence_model = 1;         // 0: directional, 1: mutual, 2: per character
  unsigned char* char_dep_model = nullptr;  // per character: bit value 2 directional; bits 2-6 co-varying count - 1
  int use_empifreq = 0;                     // state priors: 0 equal, 1 empirical, 2 individual, 3 user-defined
  int L_display_brlen = 0;                  // the likelihood tables show log-likelihoods (0) or branch lengths (1)
  double lik_chg_stren = -1.0;              // first step of the Mk branch-length search (0 or less: 0.0666)
  double ldelta = 0.0001;                   // least improvement of a whole pass that keeps a search going
  double delta = 0.0001;                    // least step and least useful worsening per branch (nucleotides)
  int keep_MP_lens = 0;  // random factor on parsimony starting lengths: 1 in 0.90-1.09, 0 one of 1, 2, 3, 1/2, 1/3
};
extern LikSettings lik_settings;
// The command lset: reads its options and changes and reports the settings.
void lsetcom();
// The two warnings of the user-prior reader, given once while the program
// runs, due again as at start-up (for test fixtures that start each case as
// a fresh program).
void reset_prior_warnings();

// ---------------------------------------------------------------------------
// Nucleotide likelihood (nucleotide_likelihood.cpp): the Jukes-Cantor model
// with every branch length estimated.
// ---------------------------------------------------------------------------

// The command lik: the score of each tree listed (all without a list), on
// the characters listed after "/" (all without a list).
void likcom();
// The score of tree n for the expression lik[T C]: reads the optional list
// of characters and the closing bracket after the tree number.
double lik4scripts(int tree);

// ---------------------------------------------------------------------------
// Mk-type likelihoods of one tree of the buffer (mk_entry_points.cpp,
// mk_memory.cpp). Each returns minus the natural logarithm of the likelihood
// (weighted sum over characters; a total at or beyond an impossible
// character is 1e11), leaves each character's share in its settings and the
// smallest and largest branch length met where the expressions read the
// last regression, and prints a table of per-character values while status
// reports are on.
// ---------------------------------------------------------------------------

// Prepares the optimisation memory for likelihood (force: rebuild it unless
// it suits already).
void optmem_for_lik(int force);
// One length per branch common to all characters (Mk or Mkv).
double mklik(int tree);
// One probability of change per character, equal on all branches, summed
// over all reconstructions; the same along the single most parsimonious path.
double implik(int tree);
double simplik(int tree);
// Read by the score reports: the optimisation memory is left as it is for
// the next tree (set by them); the ascertainment correction the last Mk
// likelihood applied (0 none, 1 one shared invariant column, 2 one per state
// of every character); rates of complexes integrated exactly (non-zero) or
// through products of Pij.
extern int no_lik_repacking, without_invariants, dotararates;
// One branch length common to every branch and character: all
// reconstructions with the length searched (mplik), or the single most
// parsimonious path with the length from the average steps (smplik)
// (common_branch_lengths.cpp).
double mplik(int tree);
double smplik(int tree);
// Branch lengths given by node number: from lengths when not null, else
// from the macro array whose first cell is array (>= 0), else from the tree
// tags; negative ones are estimated (fixed_branch_lengths.cpp).
double fixlik(int tree, int array, const double* lengths);

// ---------------------------------------------------------------------------
// Maps of state probabilities (state_mapping.cpp)
// ---------------------------------------------------------------------------

// Handler of mkmap: a tree drawn with the relative likelihoods of the states
// of characters at its nodes, or with its branch lengths.
void mkmapcom();
// The relative cut of mkmap: only states at least this share of the best
// one at a node are shown (0: every state with its proportion).
extern float mapping_cut;
