// The likelihood model of the complexes of dependent characters: each
// complex is one character whose states are the valid combinations of its
// members' states, evolving by a continuous-time Markov process with the rate
// matrix built here. Only lik/ sees these tables; they live in the arena of
// the command that prepared the likelihood.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/data.h"

// The entry of one member in one combination.
struct CombMemberInfo {
  uint32_t states = 0;      // neighbour set: own state and those one change of this member reaches (0: inapplicable)
  double prior = 0;         // prior of the member's state within states
  unsigned char marks = 0;  // 1 restricted (states is not the whole set); 2 M mark; 8 B mark
  double condprob = 0;      // probability that a condition switches through this member
  int32_t partner = -1;     // the member compared with this one by "=" or "!" (-1: none)
};
inline constexpr unsigned char restricted_mark = 1, M_mark = 2, B_mark = 8;

// The entry of one transformation (from, to) of a complex.
struct UserRateEntry {
  unsigned char byuser = 0;  // a user cost of the whole complex
  int16_t cost = 0;          // the user cost, the penalty, or -1 for serial homologs (0: none)
  double rate = -1;          // the serial-homolog rate (-1: none)
};

// The texts and truth values of the conditions of one combination (exact
// probabilities of conditions).
struct CondProbRecord {
  int count = 0;
  char* supstr[32] = {};
  char* substr[32] = {};
  unsigned char supval[32] = {};
  unsigned char subval[32] = {};
};

struct ComplexLikTables {
  int built = 0;                             // complexes the tables were built for (0: none)
  ComplexView* views = nullptr;              // per complex its members and combinations
  CombMemberInfo** xbastab = nullptr;        // per complex (n + 1) x k entries, row = combination
  uint32_t* startset = nullptr;              // per character the states it may originate in
  UserRateEntry** xusptab = nullptr;         // per complex n x n entries, [from * n + to]
  double*** xlqmat = nullptr;                // per complex the rate matrix Q, row = from
  double*** xprob = nullptr;                 // per complex P(t) for the length last asked for
  double**** xprob_buffer = nullptr;         // per complex buffer_probmat + 1 matrices
  double*** xlik_dn = nullptr;               // per complex, per node slot, n conditional likelihoods below
  double*** xlik_up = nullptr;               // the same above
  int** xlik_dnsc = nullptr;                 // per complex, per node slot, the power of 2 dividing xlik_dn
  int** xlik_upsc = nullptr;                 // the same for xlik_up
  double** xpriors = nullptr;                // per complex the prior of each combination
  unsigned char* xlispenal = nullptr;        // per complex: user costs or penalties in its transformations
  unsigned char* exp_with_eigens = nullptr;  // per complex: Q has a real eigen decomposition
  double** xl_cijk = nullptr;                // its coefficients (n^3)
  double** xl_evals = nullptr;               // its eigenvalues (n)
  CondProbRecord* condprobs = nullptr;       // per combination, while Q is built with exact probabilities
  double** xprobl = nullptr;                 // scratch matrices of the largest complex
  double** xprobr = nullptr;
  int largest = 0;       // combinations of the largest complex
  int buffer_slots = 0;  // buffer_probmat with which the buffer was filled (0: none)
};
extern ComplexLikTables xlt;

// The warnings given once until the links are redefined.
extern int warnd_funny_rates_case, warnd_hard_rules_lik, warned_bad_pade;

// --- lik/complex_tables.cpp ---
int complex_count();                  // complexes with tables
int comb_count(int N);                // combinations of complex N
int member_count(int N);              // members of complex N
int member_char(int N, int m);        // character of member m
int comb_state(int N, int j, int m);  // state of member m in combination j (-1: inapplicable)
CombMemberInfo& entry(int N, int j, int m);
uint32_t state_set_of(int c);  // every state below the character's number of states
int covariation_limit(int c);  // L of character c
bool covarying(int c);         // under covariation
bool directional(int c);       // its dependence is directional
void alloc_inapplik_stuff(int N);
void check_nuclei_weights();
void fill_basic_inapplik_data(int N);
void fill_complex_rates(int N);
// Builds every table of every complex for the likelihood (after the recoding).
void prepare_complex_tables();
// Classification of the pair w -> h of complex N: its number of changes
// and the counters of forced changes.
struct PairClass {
  int changes = 0, A = 0, B = 0, C = 0;
};
PairClass classify_pair(int N, int w, int h);
// The factor of exact condition probabilities of the pair (1 without them).
double exact_condition_factor(int N, int w, int h, const PairClass& k);

// --- lik/complex_priors.cpp ---
double state_set_prior(int c, uint32_t S, int s);
double an_ind_prior(int c, uint32_t S, int s, int adjust);
double fac_for_mand_chg(int c, uint32_t S, int s);
// The rate of a joint change of serial homologs of rule from combination w to
// h of complex N (0 when not allowed).
double get_serial_rate(int w, int h, int N, const RuleView& rule);
void xlik_calculate_state_priors(int N);
void fill_comb_priors(int N);
int chk_root_dependence(int N);

// --- lik/complex_matrices.cpp ---
// The position of slot i of the buffer, times the largest length.
double buffer_length(int i, int B);
void nuc_probmat(int N, double t);
void fill_xprobmat(int N, double** out, double t);
void fill_probmat_buffer();

// --- lik/condition_probabilities.cpp ---
extern int max_covariation;  // L of the complex whose rates are being built
double conprobYES(char* text);
double conprobNO(char* text);
double mulprobYES(char* source, char* target);
double mulprobNOT(char* source, char* target);
int check_n_store_cond_probs(int N);
// The evaluation text of a condition over term numbers for the member states
// of combination j of complex N: chains of comparisons in five characters
// (true, false), other terms "1" for a character that does not count, "0"
// when inapplicable, else whether its state lies in the term's set. value
// gets its truth; where (if given) the position of every plain term in the
// text (-1 for the others); compared (if given) the pairs of characters
// compared, a chain of more than two characters being refused.
std::string condition_text(int N, int j, const char* form, int count, const int* chars, const uint32_t* sets,
                           const char* chain_true, const char* chain_false, const char* refusal, int& value,
                           std::vector<int>* where = nullptr, std::vector<std::pair<int, int>>* compared = nullptr);
bool condition_truth(const char* text);  // the value of a condition text

// --- lik/complex_marks.cpp ---
// Marks the entries of the members of complex N in every combination: the
// partners compared by "=" or "!", and the M and B marks with the
// probabilities that a condition switches through each member.
void mark_combination_entries(int N);

// --- lik/dependence_checks.cpp ---
void check_for_link_loops();

// --- lik/complex_passes.cpp ---
void complex_termprobs();      // terminal rows of the complexes
void complex_dosingle(int x);  // down vectors of x for the complexes
void xmk_doupp(int x);         // up vectors of x for the complexes
// Adds the complexes' share of the log-likelihood at the root (vectors
// below: dn of the root, or its up slot, with their powers of 2 in scales),
// writing the members' values when asked.
double complexes_at_root(double*** below, int** scales, bool write_values);
double complexes_on_branch(int x);  // their share on the branch of x
void complexes_below_root();        // the root's up slot from its children

// --- lik/complex_reports.cpp ---
extern int leftblanks;  // blanks still owed by the last name column
void show_basic_inapplik_data();
void show_Mk_probtab(int N, int wc, int ws);
void show_tararates(int N, int wc, int ws);
// Hands an n x n matrix of complex N, row by row, to the macro array that
// takes the tables.
void save_probs_for_nuc(int N, double** rows);
void show_Mk_probmat_blen(int N, int wc, int ws, double t);
