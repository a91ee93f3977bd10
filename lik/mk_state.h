// The shared state of the Mk-type likelihoods: state spaces and state maps,
// the per-node tables of conditional likelihoods, branch lengths, transition
// values and priors. Everything here is scratch of the running command, laid
// out again by every entry point; only lik/ sees it.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

// The most states a likelihood state space holds (the state maps' size).
constexpr int LIK_MAXSTATES = 64;
// The logarithm of 2: vectors kept in range by powers of 2 add this per power.
constexpr double LIK_LN2 = 0.6931471805599453;

struct MkLikState {
  // State spaces.
  double gtotsmax = 0;               // size of the largest state space in use
  double smax = 0;                   // state count of the character (column) being worked on
  double totsmax = 0;                // the character's number of states as its settings give it
  int* localsmax = nullptr;          // per column of the tables, its state count
  int statbecs[LIK_MAXSTATES] = {};  // matrix state -> likelihood state (vector position)
  int becstats[LIK_MAXSTATES] = {};  // likelihood state -> matrix state
  // Conditional-likelihood tables: per node slot, per column, a vector over
  // likelihood states; dnis and upis are the pointers the passes read.
  double*** dnp = nullptr;
  double*** upp = nullptr;
  double*** dnis = nullptr;
  double*** upis = nullptr;
  // Per node slot and column, the power of 2 by which the vectors of dnp
  // and upp were divided (or multiplied, when negative): on large trees a
  // character's likelihood lies beyond what a double holds, and its vectors
  // are kept in range by exact powers of 2.
  int** dnsc = nullptr;
  int** upsc = nullptr;
  int ncols = 0;           // columns of the tables: nc characters, then the invariant columns
  int* invcol = nullptr;   // per character, its first invariant column (mode 2; -1 none)
  int* proc = nullptr;     // the columns the passes process
  int nproc = 0;           // entries of proc
  int* colchar = nullptr;  // per column, the character whose model it follows (-1: the shared invariant column)
  // Per node slot: branch length to the ancestor, the tree scored, a copy of
  // the lengths, the random order of branch visits.
  double* blen = nullptr;
  int* lanx = nullptr;
  double* storlen = nullptr;
  int* brali = nullptr;
  int* uplist = nullptr;  // internal nodes breadth-first from the root, then the terminals present
  int nuplist = 0;        // entries of uplist
  int ninternal = 0;      // internal nodes at the start of uplist
  // Transition values of one branch, equal priors: P(same), P(to one other).
  double mk_lptrx[2] = {}, mk_rptrx[2] = {}, mk_mptrx[2] = {};
  // Transition matrices under unequal priors, gtotsmax x gtotsmax, [from][to].
  double** mkef_lptrx = nullptr;
  double** mkef_rptrx = nullptr;
  double** mkef_mptrx = nullptr;
  int mkef_size = 0;  // rows and columns laid out for them
  // Priors: the shared empirical frequencies, and per character ones.
  double* empifreq = nullptr;
  double** ind_empifreq = nullptr;
  // Per character the priors the passes use: its priors over the states of
  // its column, made to add up to 1.
  double** colpi = nullptr;
  // Weights of the characters that take part; the log-scale correction of
  // scaled terminal values.
  int lnc = 0;
  double lik_constadd = 0;
  // Branch-length search.
  int tbas = 0;                             // nodes in use of the tree
  int botnod = -1;                          // a node whose branches stay as they are (-1: none)
  int optimize_but_only_some = 0;           // only branches marked in a_branch_to_do are done
  unsigned char* a_branch_to_do = nullptr;  // per node slot
  bool capped = false;                      // the last search stopped at the limit of passes
  // One rate per character.
  int cnum = 0;                      // the character being scored
  uint64_t* sbuf = nullptr;          // per node slot, its Fitch state set
  double** probuf = nullptr;         // per node slot, gtotsmax conditional likelihoods
  int* probsc = nullptr;             // per node slot, the power of 2 its probuf vector was divided by
  int truesteps = 0;                 // parsimony steps of the character
  double stasprob = 0;               // probability of no change along one branch
  double chprob = 0;                 // probability of change to one given other state (-1, -2: cannot score)
  double halfstas = 0, halfchg = 0;  // the same for half a branch
  int innods = 0;                    // internal nodes of the (complete) tree
  // Smallest and largest branch length (or its equivalent) met.
  double last_correl_a = 1e51, last_correl_b = 0;
  // Some vector of conditional likelihoods vanished although the products
  // that made it were not 0: its values lay beyond what a double holds.
  bool underflowed = false;
};
extern MkLikState mkl;

// --- lik/mk_memory.cpp ---
int complexes();         // complexes of dependent characters known so far
bool in_complex(int c);  // character c is a member of one
bool links_allowed();    // links are enabled (slots laid out for them)
// The complexes found first when none is known yet (an entry point asks
// this before anything asks complexes() or in_complex()); their number.
int find_complexes();
// A character takes part in the Mk passes: active, discrete, weighted, in no complex.
bool takes_part(int c);
bool is_discrete(int c);        // neither continuous nor landmark
int char_states(int c);         // its number of states, as its settings give it
void check_discrete_and_add();  // the once-only warnings about character types
void set_state_spaces();        // user maximum states, gtotsmax, the global space, identity maps
void useallstates();            // identity state maps over gtotsmax states
int ridofemptystates(int c);    // the state maps of c; the number of observed states
void mk_initlikspace();         // lays out the tables
void mk_termprobs();            // terminal rows, localsmax, lnc, without_invariants
// Lays out the tables and their terminal rows for one tree's Mk likelihood
// with every branch to be scored (no join below the root, no branch left
// out), the range of branch lengths met emptied and no underflow noted;
// refuses data with no character to score.
void mk_start_tables();
void calculate_state_frequencies();           // priors other than equal
bool equal_priors();                          // the priors are equal
const double* priors_of(int c);               // the priors of character c (null: equal)
const double* column_priors(int c);           // the same over the states of its column, adding up to 1
void set_likconstadd(const int* tree);        // lik_constadd for the tree
[[noreturn]] void too_many_states(double n);  // refuses a state space above LIK_MAXSTATES

// --- lik/dependence_checks.cpp, lik/complex_passes.cpp ---
void check_whether_lik_is_approx();  // warns once per change of the rules when conditions repeat characters
double unxlik(int k);                // minus the log-likelihood of complex k, one rate
// Minus the log-likelihood of complex k with every branch of the unrooted
// tree of length t (the two at the root t/2 each), over the internal nodes
// of uplist; 1e21 when it is 0.
double complex_loglik(int k, double t);
// The log-likelihood of every complex so (-1e21 for each of likelihood 0),
// each complex's share divided among its members' values.
double complexes_with_length(double t);

// --- lik/mk_passes.cpp ---
// dest := a x b entry by entry over k states, divided by a power of 2 when
// its largest entry leaves [low, 1/low] (low a power of 2); returns that
// power. A product that vanishes although in some state neither factor is 0
// marks the numbers as underflowed.
int scaled_product(const double* a, const double* b, double* dest, int k, double low = 0x1p-500);
// Divides each of the vectors of k entries by its largest entry (a product
// of vectors kept in range by powers of 2, wanted up to a common factor, is
// then sure to stay within a double).
void largest_to_one(std::initializer_list<double*> vectors, int k);
void mk_set_ptrx(int x, int c, double* out);
void mkef_set_ptrx(int x, int c, double** P);
// P[i][j] for n states with priors pi, a branch of length t, scaled by the
// largest state space.
void fill_prior_matrix(double** P, const double* pi, int n, double t);
void mk_dosingle(int x);
void mk_init_ups(int a, int b);
void mk_doupp(int x);
double mk_doroot();
double mk_updnprobs();
double mk_probs_between(int x);
double mk_probs_below();

// --- lik/mk_entry_points.cpp ---
// " (global morphospace)", " (global morphospace, N)" or " (individual morphospaces)".
std::string morphospace_note();
// Per character: 0 for a continuous or landmark one (stored as its value
// too), its value when active, -1 (no value) otherwise.
std::vector<double> character_values();
// Prints a table of values under the title (and the state-space note).
void print_table(const std::string& title, const std::vector<double>& values, bool space_note);
// A score that marks a character of likelihood 0 (1e11 or more, or one that
// is not finite) while the numbers underflowed is no result: the error says
// so for tree T.
void refuse_underflow(double score, int T);
// The same, and such a score is no result in any case.
void refuse_zero_likelihood(double score, int T);
// The smallest and largest length met go where the expressions read them.
void publish_lengths();
// Lists the internal nodes of a tree that must be complete and binary (every
// taxon present, two descendants at every internal node) into uplist;
// refuses other trees with the message given.
void complete_binary_tree(const int* tree, const char* refusal);

// --- lik/mk_branch_lengths.cpp ---
double mk_dolik(const int* tree, int T);
// The node list and child arrays of a binary tree, the polytomy refused.
void prepbintree(const int* tree, int T);

// --- lik/per_character_rates.cpp ---
void setnitprobs(int fill);
double myblenis();
// The span of the branch-length equivalents seen widened by the one of the last score.
void note_length();
void halveroot();
double loglik(int c);
// From the probabilities in force, a pattern search (its step halved 15
// times) for the probability of stasis, the rest shared as change among k
// states, that gives the least score (minus a log-likelihood); returns that
// score and leaves its probabilities in force.
double search_stasis(double k, const std::function<double()>& score);
double unlik(int c);
double sunlik(int c);

// --- lik/state_mapping.cpp ---
// The values of the states of character c at internal node x (the tree's
// likelihood with x fixed in each, up to a common factor) into values; for a
// member of a complex also the values of the complex's combinations, and an
// inapplicable slot when the flag is set.
void mk_final_map(int x, int c, double* values, double* combinations, int inapplicable);
// The joint mapping of characters of one complex ("|" or "&" after the tree).
void mk_double_map(int per_character, int tree);

// --- lik/complex_passes.cpp ---
// The state values of a member of a complex at a node (the inapplicable
// combinations in slot n of values when the flag is set).
void complex_state_values(int x, int c, double* values, double* combinations, int inapplicable);
