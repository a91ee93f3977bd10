// Character optimisation, weighting and search data packing: what the other
// folders use of it. What only the folder itself uses is declared in its
// private headers (char_passes.h, packing.h, fit_tables.h, tree_dummies.h,
// soft_polytomies.h, cost_tables.h, collapsing_rules.h).
#pragma once

#include <cstdint>

#include "core/core.h"

struct CharCode;
struct WeightingSet;

// Fills in the optimisation layer's hooks; the program calls it once at start (hooks.cpp).
void install_optim();

// ---------------------------------------------------------------------------
// Hooks: what optimisation asks of the folders above it (hooks.cpp)
// ---------------------------------------------------------------------------
//
// Each hook starts with the answer of a program without the folder that
// fills it in; the folders above fill them in when the program starts.

// Character dependences (links/) and landmark characters (landmarks/) plug
// into the passes through these. Each answer first tests whether such
// characters exist, so that the parsimony passes are complete without them.
struct OptionalCharacterHooks {
  // Complexes of dependent characters (links/): their number (0: none) and
  // the complex of a character (-1: none).
  int (*complexes)() = [] { return 0; };
  int (*complex_of)(int c) = [](int) { return -1; };
  // A new pass over a tree starts: no complex is optimised yet.
  void (*new_pass)() = [] {};
  // The down pass of the complex of character c on a tree, once per pass
  // (its score added to complexes_score): 1 when it ran now, 0 when it had
  // run already, -1 when c belongs to no complex.
  int (*complex_downpass)(const int* tree, int c) = [](const int*, int) { return -1; };
  // The final sets of the complex of character c, once per pass; false when
  // c belongs to no complex.
  bool (*complex_uppass)(const int* tree, int c) = [](const int*, int) { return false; };
  // The summed scores of the complexes optimised in this pass.
  double (*complexes_score)() = [] { return 0.0; };
  // The complexes recoded and their per-node matrices laid out with the
  // optimisation memory; then their steps sent to the weighting sets.
  void (*lay_out_complexes)() = [] {};
  void (*complexes_to_sets)() = [] {};
  // Defined links between characters are allowed and switched on.
  bool (*links_in_force)() = [] { return false; };
  // cost >> : reads, resp. writes as commands, the transformation costs
  // between parts of sets of ambiguous homology.
  void (*read_homology_costs)() = [] {
    errmsg(
        "Cannot read transformation costs between parts \nof ambiguous homology unless you have read data AND\n"
        "defined groups of characters of ambiguous homology!");
  };
  void (*save_homology_costs)() = [] {};
  // Landmark configurations (landmarks/): prepared for scoring given trees;
  // the score of configuration c on a tree, left in its fit; the sum of the
  // minimum steps of its points.
  void (*lay_out_landmarks)() = [] {};
  double (*landmark_pass)(const int* tree, int c) = [](const int*, int) { return 0.0; };
  double (*landmark_minimum)(int c) = [](int) { return 0.0; };
};
extern OptionalCharacterHooks optional_character_hooks;

// The rows that receive, per node, the bounds (in thousandths) by which the
// branch below a node of a continuous character can lengthen and shorten.
struct BranchBounds {
  int* increase = nullptr;
  int* decrease = nullptr;
};

// What optimisation asks of searches, parallel runs and reports.
struct OptimHooks {
  // The search packing is out of date: its memory is given back (search/).
  void (*release_search_memory)() = [] {};
  // Leading zero entries of the search fit tables (search/).
  int (*search_fit_offset)() = [] { return 0; };
  // This process is a parallel task analysing a sector of its master's data (parallel/).
  bool (*sector_task)() = [] { return false; };
  // The rows of the branch-length bounds while the branch-length report
  // wants them, else null rows (output/).
  BranchBounds (*branch_bounds)() = [] { return BranchBounds{}; };
};
extern OptimHooks optim_hooks;

// ---------------------------------------------------------------------------
// Scores of given trees (light_packing.cpp, char_downpass.cpp, char_uppass.cpp)
// ---------------------------------------------------------------------------

// The lock tag of the optimisation memory (0: not laid out).
extern unsigned opttag;
// Lays out and locks under opttag everything scoring given trees needs (the
// internal nodes' matrix rows, cost rows, light packing, fit tables),
// releasing the search packing; does nothing while opttag is held.
void optmem();
// The score of a tree (parent array) under the current settings; leaves each
// character's steps and fit in its record.
double packdownpass(int* tree);
// Down pass, resp. up pass, of every character through the per-character
// passes, for reports that read the state sets of all characters.
void downpass(int* tree);
void uppass(int* tree);
// Set to 1 around a packdownpass whose per-character steps are read
// afterwards, so that complexes of linked characters record them too.
extern int must_allocate_linksteps;
// Points the per-character passes at the ones for the cell width in force
// (celldim 1, 2 or 4; any other width leaves them unchanged).
void set_chardownup();

// ---------------------------------------------------------------------------
// Implied weighting (fit_tables.cpp)
// ---------------------------------------------------------------------------

// The concavity k of implied weighting (3 at start-up; above 0, at most 1000).
extern double konk;
// The fit table: fitf[e] is the homoplasy value of e extra steps, e = 0 to
// globmaxh (fitf[0] = 0; e / (k + e), or the user-defined function).
extern double* fitf;
extern int globmaxh;
// A user-defined weighting function replaces e / (k + e) (1), or not (0).
extern int userdef_weighting_func;
// The user-defined function, cumulative and normalised (entry 0 = 0, entry
// 1 = 1); floor(3 nt / 4) + 1 entries laid out with a data set read under
// implied weighting, null otherwise.
extern double* userdef_fitf;
// Entries of userdef_fitf in use, or globmaxh + 1 after a table was built from k.
extern int userdef_fit_size;
// The step cost of constant-weight characters of extended implied weighting
// (computed by piwe_init).
extern double xdopiwe_factor;
// Builds fitf and returns globmaxh; wide = 1 asks for the bound a user
// function may be defined over.
int piwe_init(int wide);
// Keeps the fit table in force across a build for a report (or a reading
// that may fail), so that the table held under opttag stays the current one.
struct KeepFitTable {
  Keep<double*> table{fitf};
  Keep<int> bound{globmaxh};
  Keep<int> size{userdef_fit_size};
  Keep<double> factor{xdopiwe_factor};
};
// piwe [ values ; : reads a user-defined weighting function from the command input.
void get_userdef_weighting_func();
// piwe [ ; : prints the relative weights of the function in force.
void show_userdef_weighting_func();
// Drops a user-defined weighting function (with a note); nothing when none is in force.
void ban_userdef_weighting_func();
// The fit of the tree just scored by packdownpass (sum of weight x (1 - homoplasy value)).
double antipiwe();
// The scoring-form fit table of a character under the given concavity (not
// above 0: the global k), whatever its set or constant-weight mark.
double* character_fit_table(int character, double concavity);

// Extended implied weighting. Its settings: the share of the observed
// homoplasy assumed for missing entries and the largest proportion between
// concavities; per-character concavities in use; concavities derived from
// missing entries equalised by curve matching.
extern double multik_missfactor, multik_maxprop;
extern int multik_is_on;
extern int multik_equalize;
// Laid out with the data set while implied weighting is on: each character's
// concavity (-1: the global k), whether extended weighting is on, the
// weighting sets (their number, each character's set or -1, the records),
// and the constant-weight mark of each character.
extern double* multik_userk;
extern unsigned char xdopiwe_stat;
extern int xdopiwe_numsets;
extern int* xdopiwe_isinset_user;
extern WeightingSet* xdopiwe_setlist;
extern unsigned char* xdopiwe_fixwt_user;
// Packed weighting set of each character (-1 none), lent from the arena.
extern int* xdopiwe_isinset_true;
// Packed number of each defined weighting set that holds an active
// character of non-zero weight (-1 for the others), and their count.
extern int* xdopiwe_matchsets;
extern int xdopiwe_numpacksets;
void find_number_of_active_sets();
// Guards of extended implied weighting shared with piwe: a = extended
// weighting is asked for (needs data read under implied weighting), b =
// refuse it together with auto-weighting in force, c = (b clear) auto-
// weighting is asked for; stops with an error when the combination is refused.
void check_xpiwe_applicability(int a, int b, int c);
// Errors unless self-weighted (auto-weighted) optimisation can be turned on.
void need_self_weighting();

// ---------------------------------------------------------------------------
// Soft polytomies and exact minima (soft_polytomies.cpp)
// ---------------------------------------------------------------------------

// The score of a tree with polytomies taken as soft (each scored as its best
// resolution): the weighted steps, or under implied weighting the weighted
// fits; leaves steps and fits in the character records.
double softpolyoptimize(int* tree);
// The soft-polytomy steps of one character on the tree whose node list
// (nodlist, nnodes internal nodes, from mkoptlist) is current; writes the
// internal nodes' sets into the matrix. With just_set_minmax raised, on the
// bush whose root nt is the only node: stores the character's minimum and
// maximum steps and returns the minimum, writing no set.
double find_a_min(int character, int nnodes);
extern int just_set_minmax;
// Node scratch (nodz ints) that the recomputation of derived values lends
// around exact minima; find_a_min keeps scratch of its own.
extern int32_t* dapost;

// ---------------------------------------------------------------------------
// Step matrices and cost commands (step_matrices.cpp)
// ---------------------------------------------------------------------------

// Named step matrices: 32 tables of 32 x 32 costs (matrix m, row i, column
// j = cost from i to j), their names (at most 31 characters) and whether each
// is defined. All undefined at start-up.
constexpr int NUM_STEPMATRICES = 32;
constexpr int STEPMATRIX_STATES = 32;
constexpr int STEPMATRIX_NAMESIZE = 32;
extern int stepmatrix[NUM_STEPMATRICES][STEPMATRIX_STATES][STEPMATRIX_STATES];
extern char stepmatrixname[NUM_STEPMATRICES][STEPMATRIX_NAMESIZE];
extern int defstepmat[NUM_STEPMATRICES];
// The cost of an impossible state or change.
constexpr int IMPOSSIBLE_COST = 32700;
// Sankoff characters allowed (the data set then gives every character a cost table).
extern int allow_sankoff;
// User-defined maximum states of Sankoff characters are in force.
extern int user_maxstate;
// Handlers of costs and smatrix.
void costcom();
void smatrixcom();
// Writes the costs as cost commands: '*' every character under its own
// number; '-' the active ones numbered in output order (through order, nc
// character numbers, when given). Takes one character from the command
// input first, unless the caller says not to (take_input = 0).
void save_all_costs(int mode, const int* order, int take_input = 1);
// Repairs the cost tables of changed Sankoff characters that break the
// triangle inequality, with one warning per run.
void chk_3gl_ineq();
// Sets the asymmetric mark and the cost unit of a character and returns 1
// when its table is a character-state tree (recoding it), else 0.
int isacstree(CharCode* rec);
// With user maximum states in force, makes both state counts of a Sankoff
// character that is no character-state tree M + 1 for its user maximum state M.
void set_user_maxstate(CharCode* rec);

// ---------------------------------------------------------------------------
// Sankoff minima, character-state trees and ancestral states (sankoff_minima.cpp)
// ---------------------------------------------------------------------------

// Minimum possible steps of a Sankoff character from the states seen as
// single cells (singles), the union of its polymorphic cells (polys) and its
// cost table; 32700 when there is no state.
int minsank(uint32_t singles, uint32_t polys, CharCode* rec);
// Minimum possible steps of a character-state-tree character (also stored in its record).
int mincstree(int character);
// A taxon's polymorphic cell of a Sankoff character widened with the states on
// cheapest paths between its states (written into the matrix, with a note).
uint32_t fillsanstates(int taxon, int character);
// Handlers of cstree, fillsank and ancstates.
void cstreecom();
void fillsankcom();
void ancstatescom();
// Reference steps and fits of the characters (nc entries each, laid out with
// the data set).
extern double *ref_steps, *ref_fit;

// ---------------------------------------------------------------------------
// Search packing (search_packing.cpp; stand_ins.cpp while it is not built)
// ---------------------------------------------------------------------------

// Lock tags of the search packing's Sankoff tables and of its packed data.
extern unsigned sanktag, packtag;
// Packed terminal -> taxon number of the data set (laid out with the search packing).
extern int* backfrompack;
// Marks the trees in memory as in packed numbering (a stand-in).
void reaffirm_packed_trees();
// Set while a report wants plain steps, without any weighting factor.
extern int avoid_all_wt_factors;
// The states of each character seen in one taxon only (nc entries, laid out
// with the data set).
extern uint32_t* uninf_states;
// Sets the default node-cluster size for a new data set: the smaller of nt and 15.
void init_clustersize();
