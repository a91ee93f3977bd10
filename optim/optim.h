// Character optimisation, weighting and search data packing. Only what the
// interpreter core reaches so far is declared here.
#pragma once

// ---------------------------------------------------------------------------
// Per-character down passes and character fits (char_downpass.cpp)
// ---------------------------------------------------------------------------

struct CharCode;

// Down pass of character c over a parent-array tree whose node lists
// mkoptlist has just built: writes the down-pass sets of the internal nodes
// into column c of the matrix (and the cost rows of a step-matrix
// character), the character's steps and fit (continuous: its length), and
// returns its share of the tree score.
extern double (*chardownpass)(const int* tree, int c);
// Points chardownpass and charuppass at the passes for the cell width in
// force (celldim 1, 2 or 4; any other width leaves them unchanged).
void set_chardownup();
// The implied-weighting fit of a character from its steps, stored in its
// record; returns weight x fit (0 when extended implied weighting takes the
// extra steps into the character's weighting set instead).
double charfit_value(CharCode* rec);
// The implied-weighting fit of an additive character or character-state tree
// as the sum of the fits of its binary variables on the tree (node lists as
// left by the down pass); stores the fit, leaves the steps of the
// character's own pass, and returns weight x fit.
double binary_recoded_fit(int c, const int* tree);
// Unless self-weighting is on, stops when the tree's terminals differ from
// the active taxa.
void check_taxon_composition(const int* tree);
// Under implied weighting with a user weighting function, stops when an
// active character is continuous, a landmark configuration or a step-matrix
// character that is no character-state tree.
void check_validity_of_weighting_func();

// ---------------------------------------------------------------------------
// Per-character up passes (char_uppass.cpp)
// ---------------------------------------------------------------------------

// Up pass of character c after its down pass on the same tree: replaces the
// down-pass set of every internal node but the root by its final set (the
// states of the node in some most-parsimonious reconstruction). The cost
// rows of step-matrix characters are only read: they keep the down-pass costs.
extern void (*charuppass)(const int* tree, int c);
// With calcmaxincrdecr set: the bounds by which the branch below a binary
// node of a continuous character can lengthen or shorten (maxblenincr,
// maxblendecr), from the parent's final interval and the node's down pass.
void calculate_incr_decr(int parent, int node, int first, int second, int c);

// ---------------------------------------------------------------------------
// Light packing and whole-tree scores (light_packing.cpp)
// ---------------------------------------------------------------------------

#include <cstdint>

// The light packing of the data for scoring given trees, valid while opttag
// is held. Two-state characters and the binary variables of additive
// characters and character-state trees take 2-bit fields (16 per word), non-
// additive characters of three or four states 4-bit fields (8 per word). In
// the character records `packed` is the light-packing mark and `packed_alt`
// the constant mark (fewer than two observed states, not continuous).
extern int lpwords2;    // words of 2-bit fields
extern int lpwords4;    // words of 4-bit fields
extern int lpnfields;   // 16 x lpwords2 + 8 x lpwords4
extern int lpused2;     // real 2-bit fields; the rest of the 2-bit words is spare
extern int lpused;      // 16 x lpwords2 + the real 4-bit fields
// Per node (nodz rows) the packed state sets, 2-bit words first: terminals
// their observed states, internal nodes their down-pass and, after
// packuppass, their final sets.
extern uint32_t** lpsets;
// Per internal node (rows nt .. nodz - 1; the terminals' entries are null)
// the states at most one step above the node's minimum, field by field.
extern uint32_t** lpunions;
extern int* lpfieldchar;     // character of each field (spare fields: 0)
extern int* lpfieldsteps;    // steps of each field in the last packdownpass
extern uint32_t* lpslices;   // nt + 1 words: bit-sliced child counts at polytomies
// Field numbering: 2-bit field i of word w is field 16 w + i; 4-bit field i of
// 4-bit word w (row word lpwords2 + w) is field 16 lpwords2 + 8 w + i.

// Per character, for step-matrix characters outside complexes, nodz rows of
// n costs (terminals: 0 for their states, 32700 for the others; internal
// nodes: down-pass costs). Null for the other characters.
extern int*** cost_matrix;
// Scratch of the continuous passes: nt flag words, 2 x nt candidate values
// (null without continuous characters).
extern int* contpolylist;
extern uint32_t* contvallist;

// Lays out and locks under opttag everything scoring given trees needs (the
// internal nodes' matrix rows, cost rows, light packing, fit tables),
// releasing the search packing; does nothing while opttag is held.
void optmem();
// Builds the light packing; called by optmem with lpwords2 = lpwords4 = 0.
void lightpack();
// The score of a tree (parent array) under the current settings; leaves each
// character's steps and fit in its record.
double packdownpass(int* tree);
// Final sets after packdownpass of the same tree: light-packed characters in
// lpsets, the others in the matrix rows of the internal nodes.
void packuppass(int* tree);
// Down pass, resp. up pass, of every character through the per-character
// passes, for reports that read the state sets of all characters.
void downpass(int* tree);
void uppass(int* tree);
// One step more in lpfieldsteps for each field of 2-bit word w (4-bit row
// word w) that has a bit of marks set.
void distri2(uint32_t marks, int w);
void distri4(uint32_t marks, int w);
// Debugging print of a packed word: the text, two blanks, the 32 bits from
// bit 31 down with separator after every group bits, and a line end.
void gibi(const char* text, uint32_t word, int group, const char* separator);

// ---------------------------------------------------------------------------
// Trees as dummy characters and tree coefficients (tree_dummies.cpp)
// ---------------------------------------------------------------------------

#include <cstdint>

struct CharCode;

// The dummy characters of one reference tree: one binary character per group
// (1 inside, 0 outside, missing for left-out taxa), in the 2-bit code of the
// light packing, 16 per word. Built by tree_2_dummies in the low arena; the
// caller takes a mark before and gives the memory back afterwards.
extern uint32_t** dpsets;        // nodz rows of packed dummy sets
extern uint32_t** dpunions;      // union rows of the internal nodes (terminals' entries null)
extern int dpwords;              // words in use: (dpnchars + 15) / 16
extern int dpnchars;             // number of dummy characters
extern int* dpfieldchar;         // field -> dummy (the identity)
extern int* dpfieldsteps;        // steps of each dummy in the last pass
extern uint32_t* dpslices;       // nt + 1 words of polytomy scratch
extern int dpmaxsteps;           // the dummies' maximum steps with the root in state 0
extern CharCode* dummy_charcodes;  // one record per dummy
// The symmetric coefficient takes its maximum from the number of taxa of the
// first tree (1) or from the sum of both trees' dummy maxima (0).
extern int isteomax;

// Builds the dummy characters of a reference tree; excluded holds a byte per
// taxon (non-zero = leave it out), or is null.
void tree_2_dummies(const int* tree, const unsigned char* excluded);
// The distortion coefficient of tree with respect to the current dummies (the
// retention index of the reference tree's dummy matrix on tree).
double calculate_discoeff(const int* tree);
// The steps of the current dummies on tree, root in state 0, a dummy with no
// step counting one.
double one_sym_coeff(const int* tree);
// The symmetric coefficient of two trees; builds and gives back its own dummies.
double calculate_sym_coeff(const int* first, const int* second, const unsigned char* excluded);
// Root correction and sum of the steps of the dummies in place after a pass.
double ricost_at_root();

// ---------------------------------------------------------------------------
// Implied weighting tables and user weighting functions (fit_tables.cpp)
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
// Constant-weight characters of extended implied weighting: the number of
// extra steps at which their step cost is taken, its multiplier, and the
// step cost itself (computed by piwe_init).
extern double xdopiwe_eqsteps, xdopiwe_user_factor, xdopiwe_factor;
// Builds fitf and returns globmaxh; wide = 1 asks for the bound a user
// function may be defined over.
int piwe_init(int wide);
// Keeps the fit table in force across a build for a report (or a reading
// that may fail), so that the table held under opttag stays the current one.
struct KeepFitTable {
  double* table = fitf;
  int bound = globmaxh;
  int size = userdef_fit_size;
  double factor = xdopiwe_factor;
  KeepFitTable() = default;
  KeepFitTable(const KeepFitTable&) = delete;
  KeepFitTable& operator=(const KeepFitTable&) = delete;
  ~KeepFitTable() {
    fitf = table;
    globmaxh = bound;
    userdef_fit_size = size;
    xdopiwe_factor = factor;
  }
};
// The homoplasy value of e extra steps: fitf[e] inside the table; past it
// e / (k + e), or the user function continued with its last step cost, so
// that characters the table's bound leaves out (additive, Sankoff) are never
// read past its end.
double fitf_at(int extra);
// piwe [ values ; : reads a user-defined weighting function from the command input.
void get_userdef_weighting_func();
// piwe [ ; : prints the relative weights of the function in force.
void show_userdef_weighting_func();
// Drops a user-defined weighting function (with a note); nothing when none is in force.
void ban_userdef_weighting_func();
// The fit of the tree just scored by packdownpass (sum of weight x (1 - homoplasy value)).
double antipiwe();
// A table of n values (entry i = value at i extra steps) read at x >= 0 extra steps.
double interpolate_fit(const double* table, int n, double x);
// Rotates the point (*x, *y) about the origin by angle (radians).
void rotapt(double* x, double* y, double angle);
// Slope and intercept of the line through (x1, y1) and (x2, y2).
void get_line_equat(double x1, double y1, double x2, double y2, double* slope, double* intercept);
// Guards of extended implied weighting shared with piwe: a = extended
// weighting is asked for (needs data read under implied weighting), b =
// refuse it together with auto-weighting in force, c = (b clear) auto-
// weighting is asked for; stops with an error when the combination is refused.
void check_xpiwe_applicability(int a, int b, int c);
// Packed number of each defined weighting set that holds an active
// character of non-zero weight (-1 for the others), and their count.
extern int* xdopiwe_matchsets;
extern int xdopiwe_numpacksets;
void find_number_of_active_sets();
// The fit table of one character under its own concavity or the user
// function (active, not constant-weight, in no set; *table untouched
// otherwise). increments null: the table for scoring given trees (maximum
// + internal steps + 1 entries, at least 2); else the search form, after
// basic_steps() leading zeros, with its table of increments.
void multik_fitalloc(double** table, int character, double** increments);
// The scoring-form table of a character under the given concavity (not
// above 0: the global k), whatever its set or constant-weight mark.
double* character_fit_table(int character, double concavity);

// ---------------------------------------------------------------------------
// Soft polytomies (soft_polytomies.cpp)
// ---------------------------------------------------------------------------

// The score of a tree with polytomies taken as soft (each scored as its best
// resolution): the weighted steps, or under implied weighting the weighted
// fits; leaves steps and fits in the character records.
double softpolyoptimize(int* tree);
// The same for one character.
double charsoftpolyoptimize(int* tree, int character);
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
// Fills the binary-column masks of the terminals for an additive character
// and clears its column step counters.
void init_additive_columns(int character);
// Under implied weighting, adds to cost[v] of every internal node v of a
// binary tree the rise of the score when v's branch is collapsed, for one
// additive character.
void piwe_additive_cost_of_loosing_branch(int character, int* tree, double* cost);
// The refusal of soft polytomies under auto-weighted optimization.
[[noreturn]] void no_autowt_sofpoly();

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

// Fills in the optimisation layer's hooks; the program calls it once at start (hooks.cpp).
void install_optim();

// --- stand-ins until optimisation is built (optim/stand_ins.cpp) ---
extern unsigned opttag, sanktag, packtag;
extern double multik_missfactor, multik_maxprop;
extern int multik_is_on;
extern int is_packed_for_xlik, pack_for_xlik, skip_pack_one;
extern void (*mark_supported)();
void rule_1();
void real_wt_reset();
void reaffirm_packed_trees();  // marks the trees in memory as in packed numbering
extern int warn_some_piwe_error;
struct WeightingSet;
// Reference steps and fits of the characters, and their uninformative states
// (nc entries each, laid out with the data set).
extern double *ref_steps, *ref_fit;
extern uint32_t* uninf_states;
// Default node-cluster size: the smaller of nt and 15.
void init_clustersize();
extern int clustersize;
// Extended implied weighting state laid out with the data set.
extern double* multik_userk;
extern int xdopiwe_numsets;
extern int* xdopiwe_isinset_user;
extern unsigned char* xdopiwe_fixwt_user;
extern WeightingSet* xdopiwe_setlist;
extern unsigned char xdopiwe_stat;
// Concavities derived from missing entries are equalised by curve matching (1).
extern int multik_equalize;
// Packed weighting set of each character (-1 none), lent from the arena.
extern int* xdopiwe_isinset_true;
struct CharCode;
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
// Set while a report wants plain steps, without any weighting factor.
extern int avoid_all_wt_factors;
// Recomputes the codes of the active characters over the active taxa only.
void set_all_charcodes();
// Self-weighted optimisation of a tree and its memory (not built yet).
double selfoptimize(int* tree, int keep_counts);
// Self-weighted down pass of one character (not built yet).
double unichar_uniselfo(const int* tree, int c);
// Per character, under individual concavities: the fit table for scoring
// given trees and the factor that equalises its fits (laid out by the light packing).
extern double** multik_fitf;
extern double* multik_eqfact;
void set_slmem(int for_search);
