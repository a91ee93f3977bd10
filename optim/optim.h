// Character optimisation, weighting and search data packing. Only what the
// interpreter core reaches so far is declared here.
#pragma once

// ---------------------------------------------------------------------------
// Step matrices and cost commands (step_matrices.cpp)
// ---------------------------------------------------------------------------

#include <cstdint>

struct CharCode;

// Named step matrices: 32 tables of 32 x 32 costs (matrix m, row i, column
// j = cost from i to j), their names (at most 31 characters) and whether each
// is defined. All undefined at start-up.
constexpr int NUM_STEPMATRICES = 32;
constexpr int STEPMATRIX_STATES = 32;
constexpr int STEPMATRIX_NAMESIZE = 32;
extern int stepmatrix[NUM_STEPMATRICES][STEPMATRIX_STATES][STEPMATRIX_STATES];
extern char stepmatrixname[NUM_STEPMATRICES][STEPMATRIX_NAMESIZE];
extern int defstepmat[NUM_STEPMATRICES];
// The cost of an impossible state or change, and the cost the letter i stands for.
constexpr int IMPOSSIBLE_COST = 32700;
constexpr int LETTER_I_COST = 1000;

// Sankoff characters allowed (the data set then gives every character a cost table).
extern int allow_sankoff;
// User transformation costs between parts of ambiguous-homology sets allowed.
extern int allow_ustranscosts;
// Relative fit differences of asymmetric Sankoff characters computed exactly during TBR.
extern int track_asym_indcosts;
// Costs written in the native syntax (0) or in VUK syntax (1).
extern int vukcostmode;
// Tables recognised as character-state trees are recoded (cstree + / -).
extern int replace_cstrees;
// User-defined maximum states of Sankoff characters are in force.
extern int user_maxstate;

// Handlers of costs and smatrix.
void costcom();
void smatrixcom();
// Prints the cost tables of all Sankoff characters.
void showcosts();
// Takes ';' or '*' from the command input and lists the defined named step
// matrices, or writes them as smatrix commands after '*'.
void showstepmat();
// Writes one character's costs as a cost command under a number, in native
// or VUK syntax; nothing for a character that is not Sankoff.
void saveonexolcost(int character, int number);
void saveonevukcost(int character, int number);
// The single-character writer in use (chosen from vukcostmode by save_all_costs).
extern void (*saveonecost)(int character, int number);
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
// The error of a malformed cost definition that met the character c.
[[noreturn]] void costerr(int c);

// ---------------------------------------------------------------------------
// Sankoff minima, character-state trees and ancestral states (sankoff_minima.cpp)
// ---------------------------------------------------------------------------

// Fill polymorphic Sankoff cells with the states on cheapest paths (fillsank).
extern char complete_san_polycells;
// The placed states of the state tree while minsank runs.
extern int splaced;
// Minimum possible steps of a Sankoff character from the states seen as
// single cells (singles), the union of its polymorphic cells (polys) and its
// cost table; 32700 when there is no state.
int minsank(uint32_t singles, uint32_t polys, CharCode* rec);
// The improvement steps of minsank over a state tree (parent per state,
// placed flag per state); both return the new total.
int clip_cstree(CharCode* rec, int total, int* parent, int* placed, uint32_t singles, uint32_t polys);
int rearrange_cstree(CharCode* rec, int total, int* parent, int* placed, uint32_t singles, uint32_t polys);
// Minimum possible steps of a character-state-tree character (also stored in its record).
int mincstree(int character);
// A taxon's polymorphic cell of a Sankoff character widened with the states on
// cheapest paths between its states (written into the matrix, with a note).
uint32_t fillsanstates(int taxon, int character);
// Handlers of cstree, fillsank and ancstates.
void cstreecom();
void fillsankcom();
void ancstatescom();
// Lists the ancestral-state marks ('-': active characters only).
void display_ancstates(int c);

// ---------------------------------------------------------------------------
// Recoding helpers of the search packing (recoding.cpp)
// ---------------------------------------------------------------------------

// State codes of one character, per state.
extern int con_cha[32];
// Fills con_cha for a character with the observed states given and returns
// the number of fields it needs.
int fill_con_cha(uint32_t states, int character, int fields);
// Gives each state of a character-state tree, in con_cha, the set of edges on
// its path from the lowest observed state.
void recode_cstree(CharCode* rec);


#include <cstdint>

// --- stand-ins until optimisation is built (optim/stand_ins.cpp) ---
extern unsigned opttag, sanktag, packtag;
extern double konk;
extern int dopiwe;
extern int userdef_weighting_func;
extern double multik_missfactor, multik_maxprop;
extern int multik_is_on;
extern int is_packed_for_xlik, pack_for_xlik, skip_pack_one;
extern void (*mark_supported)();
void rule_1();
void real_wt_reset();
void reaffirm_packed_trees();  // marks the trees in memory as in packed numbering
extern int warn_some_piwe_error;
// Memory and derived values needed to score given trees, held under opttag.
void optmem();
// Runs the down-pass of every character over a parent-array tree.
void downpass(int* tree);
// Minima of non-additive characters found exactly (1) or heuristically (0).
extern int use_exact_mincalc;
struct WeightingSet;
// Reference steps and fits of the characters, and their uninformative states
// (nc entries each, laid out with the data set).
extern double *ref_steps, *ref_fit;
extern uint32_t* uninf_states;
// Points the per-character down-pass and up-pass routines at the cell width in force.
void set_chardownup();
// Drops a user-defined weighting function (with a note); nothing when none is in force.
void ban_userdef_weighting_func();
// Default node-cluster size: the smaller of nt and 15.
void init_clustersize();
extern int clustersize;
// Extended implied weighting state laid out with the data set.
extern double* userdef_fitf;
extern int userdef_fit_size;
extern double* multik_userk;
extern int xdopiwe_numsets;
extern int* xdopiwe_isinset_user;
extern unsigned char* xdopiwe_fixwt_user;
extern WeightingSet* xdopiwe_setlist;
extern unsigned char xdopiwe_stat;
struct CharCode;
// With just_set_minmax raised: stores the exact minimum and maximum steps of a
// non-additive character on the bush in the working-tree arrays; returns the minimum.
double find_a_min(int character, int flag);
extern int just_set_minmax;
// Node scratch of the exact minimum, lent by the recomputation of derived values.
extern int32_t* dapost;
// The length of a parent-array tree under the current settings; stores per-character steps.
double packdownpass(int* tree);
// smatrix <: forbids changes to and from the states no terminal shows.
void ban_unobserved_states();
// smatrix & and |: recodes inapplicables as Sankoff characters, and undoes it.
void auto_inappsank();
void undo_auto_inappsank();
// Packed terminal -> taxon number of the data set (laid out with the search packing).
extern int* backfrompack;
// Set to 1 around a packdownpass whose per-character steps are read
// afterwards, so that complexes of linked characters record them too.
extern int must_allocate_linksteps;
