// Character optimisation, weighting and search data packing: what the other
// folders use of it. What only the folder itself uses is declared in its
// private headers (char_passes.h, packing.h, fit_tables.h, tree_dummies.h,
// soft_polytomies.h, cost_tables.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/core.h"
#include "data/data.h"

struct CharCode;
struct WeightingSet;
struct PackedCharRecord;

// Fills in the optimisation layer's hooks; the program calls it once at start (hooks.cpp).
void install_optim();

// ---------------------------------------------------------------------------
// Hooks: what optimisation asks of the folders above it (hooks.cpp)
// ---------------------------------------------------------------------------
//
// Each hook starts with the answer of a program without the folder that
// fills it in; the folders above fill them in when the program starts.

// What optimisation asks of a kind of character (see CharKind): complexes of
// dependent characters (links/) and landmark configurations (landmarks/)
// plug into the passes through their records. Each answer first tests
// whether such characters exist, so that the parsimony passes are complete
// without them.
struct OptimKind {
  // The units of the kind (complexes; 0: none) and the unit of a character
  // (-1: none).
  int (*units)() = [] { return 0; };
  int (*unit_of)(int c) = [](int) { return -1; };
  // A new pass over a tree starts: no unit is optimised yet.
  void (*new_pass)() = [] {};
  // The down pass of the unit of character c on a tree, once per pass (its
  // score added to pass_score): 1 when it ran now, 0 when it had run
  // already, -1 when c belongs to no unit.
  int (*downpass)(const int* tree, int c) = [](const int*, int) { return -1; };
  // The final sets of the unit of character c, once per pass; false when c
  // belongs to no unit.
  bool (*uppass)(const int* tree, int c) = [](const int*, int) { return false; };
  // The summed scores of the units optimised in this pass.
  double (*pass_score)() = [] { return 0.0; };
  // Landmark configuration c scored on a tree, left in its fit; the sum of
  // the minimum steps of its points.
  double (*score)(const int* tree, int c) = [](const int*, int) { return 0.0; };
  double (*minimum)(int c) = [](int) { return 0.0; };
  // The units laid out with the optimisation memory (complexes recoded with
  // their per-node matrices; configurations prepared for scoring given
  // trees); then their steps sent to the weighting sets.
  void (*lay_out)() = [] {};
  void (*steps_to_sets)() = [] {};
  // The search packing: the units packed for searches (their own per-node
  // buffers); the worker threads started when wanted.
  void (*pack_for_search)() = [] {};
  // A search packing without the units (no units in the data, or data of
  // another kind packed in their place): the tables of an earlier packing,
  // whose memory is gone, are forgotten.
  void (*forget_search_tables)() = [] {};
  void (*start_threads)() = [] {};
  // Defined links between characters are allowed and switched on.
  bool (*in_force)() = [] { return false; };
  // cost >> : reads, resp. writes as commands, the transformation costs
  // between parts of sets of ambiguous homology.
  void (*read_costs)() = [] {
    errmsg(
        "Cannot read transformation costs between parts \nof ambiguous homology unless you have read data AND\n"
        "defined groups of characters of ambiguous homology!");
  };
  void (*save_costs)() = [] {};
  // After resampling or the ratchet set new weights: the members of every
  // set of serial homologs take one weight again.
  void (*even_serial_weights)() = [] {};
  // The collapsing rules: sets of ambiguous alignment exist, and character
  // c belongs to one; those sets support the branch between node and its
  // ancestor under the rule of a code (1 rule 3, 2 ambiguous, 3 rule 1);
  // after a down pass, the complexes' down-pass sets kept for rule 3; some
  // landmark point moves along the branch.
  bool (*alignments)() = [] { return false; };
  bool (*in_alignment)(int c) = [](int) { return false; };
  int (*support)(int code, int node, int ancestor) = [](int, int, int) { return 0; };
  void (*keep_downpass)(const int* tree) = [](const int*) {};
  int (*branch_support)(int node, int ancestor) = [](int, int) { return 0; };
};
extern std::array<OptimKind, char_kinds> optim_kinds;
// The optimisation record of kind k.
inline OptimKind& optim_kind(CharKind k) { return optim_kinds[static_cast<std::size_t>(k)]; }

// The rows that receive, per node, the bounds (in thousandths) by which the
// branch below a node of a continuous character can lengthen and shorten.
struct BranchBounds {
  int* increase = nullptr;
  int* decrease = nullptr;
};

// What optimisation asks of searches, parallel runs and reports.
struct OptimHooks {
  // The search engine's set-up, called by the search packing (search/): the
  // score checkers chosen for the packing just built; the ordering lists of
  // the intersection-cluster scorer laid out.
  void (*set_score_checkers)() = [] {};
  void (*alloc_and_ord_list)() = [] {};
  // This process is a parallel task analysing a sector of its master's data (parallel/).
  bool (*sector_task)() = [] { return false; };
  // All taxa of the whole data set of which such a task analyses a sector.
  int (*sector_task_nt)() = [] { return 0; };
  // The rows of the branch-length bounds while the branch-length report
  // wants them, else null rows (output/).
  BranchBounds (*branch_bounds)() = [] { return BranchBounds{}; };
  // The minimum steps of every active Sankoff character found by a search
  // of that character alone, kept as its user minimum (search/).
  void (*search_sankoff_minima)() = [] {};
};
extern OptimHooks optim_hooks;

// ---------------------------------------------------------------------------
// Scores of given trees (light_packing.cpp, char_downpass.cpp, char_uppass.cpp)
// ---------------------------------------------------------------------------

// The lock tag of the optimisation memory (0: not laid out).
// User transformation costs between parts of ambiguous-homology sets allowed (cost >>, before data).
extern int allow_ustranscosts;
void set_allow_ustranscosts(int on);  // as a master's data message gives it
extern unsigned opttag;
// Lays out and locks under opttag everything scoring given trees needs (the
// internal nodes' matrix rows, cost rows, light packing, fit tables),
// releasing the search packing; does nothing while opttag is held.
void optmem();
// Whether the memory held under opttag stands as a fresh optmem would lay it
// out: the top lock level, laid from the floor of the level below it with
// nothing taken above it since.
bool optmem_as_fresh();
// The same with the complexes of dependent characters packed for likelihood.
void optmem_packed_for_likelihood();
// The complexes are being recoded for likelihood (within the call above).
bool recoding_for_likelihood();
// The score of a tree (parent array) under the current settings; leaves each
// character's steps and fit in its record.
double packdownpass(int* tree);
// The parent array (nodz entries) of the bush that scores the minima: the
// outgroup and one internal node below the root, every other active taxon
// on that node.
std::vector<int> minima_bush();
// Down pass, resp. up pass, of every character through the per-character
// passes, for reports that read the state sets of all characters.
void downpass(int* tree);
void uppass(int* tree);
// Down pass of character c alone over a tree: the down-pass sets of the
// internal nodes into column c of the matrix, and the cost rows of a
// step-matrix character.
void downpass_of_character(const int* tree, int c);
// Up pass of character c alone, right after its down pass on the same tree:
// the final sets of the internal nodes into column c of the matrix.
void uppass_of_character(const int* tree, int c);
// The share of character c of the score of a tree (its weighted steps, or
// its weighted fit under implied weighting), its steps and fit left in its
// record; soft: polytomies taken as soft. With check_taxa, the tree's
// terminals must be the active taxa first.
double character_score(int* tree, int c, bool soft, bool check_taxa);
// Releases the optimisation buffers when it goes (the passes of one character
// alone leave buffers laid out for that character only).
struct ReleaseOptimBuffers {
  ReleaseOptimBuffers() = default;
  ReleaseOptimBuffers(const ReleaseOptimBuffers&) = delete;
  ReleaseOptimBuffers& operator=(const ReleaseOptimBuffers&) = delete;
  ~ReleaseOptimBuffers() { wipetag_held(&opttag); }
};
// The measures the expression languages score trees by. measured_tree_score
// lays out the optimisation buffers and scores the whole tree (homo: its
// plain steps, which the caller turns into homoplasy); measured_character_score
// does so for character c alone (homo: its score, the caller reads the
// character's extra steps). weight_set_barring gives the weighting set that
// keeps c from having a score of its own under the measure, or -1.
enum class ScoreMeasure { length, score, fit, homo };
double measured_tree_score(int* tree, ScoreMeasure m, bool soft);
double measured_character_score(int* tree, int c, ScoreMeasure m, bool soft);
int weight_set_barring(int c, ScoreMeasure m, bool soft);
// Under extended implied weighting, the fit table whose differences weigh
// character c's further extra steps (its own concavity; a straight line laid
// out in scratch for a constant-weight character) and its size; true for the
// straight line. Leaves fits and size alone and gives false otherwise.
bool character_step_weights(int c, ArenaMark& scratch, const double*& fits, int& size);
// The down-pass cost of each state at node v of step-matrix character c
// (null for the other characters), while the optimisation memory is laid out.
const int* down_pass_costs(int c, int v);
// Set to 1 around a packdownpass whose per-character steps are read
// afterwards, so that complexes of linked characters record them too.
extern int must_allocate_linksteps;
[[nodiscard]] Keep<int> keep_must_allocate_linksteps(int value);  // for the guard's life
// Points the per-character passes at the ones for the cell width in force
// (celldim 1, 2 or 4; any other width leaves them unchanged).
void set_chardownup();

// ---------------------------------------------------------------------------
// Implied weighting (fit_tables.cpp)
// ---------------------------------------------------------------------------

// The settings of implied, extended and user-defined weighting.
struct WeightingSettings {
  double konk = 3.0;                            // the concavity k of implied weighting
  int userdef_weighting_func = 0;               // a user-defined weighting function replaces e / (k + e)
  double* userdef_fitf = nullptr;               // the user-defined function, cumulative and normalised (null: none)
  double multik_missfactor = 0.5;               // homoplasy assumed for missing entries
  double* multik_userk = nullptr;               // per-character concavity (-1: the global k)
  int xdopiwe_numsets = 0;                      // number of weighting sets
  int* xdopiwe_isinset_user = nullptr;          // each character's weighting set (-1: none)
  unsigned char* xdopiwe_fixwt_user = nullptr;  // each character's constant-weight mark
};
extern WeightingSettings weighting_settings;

// The concavity k of implied weighting (3 at start-up; above 0, at most 1000).
inline const double& konk = weighting_settings.konk;
// The fit table: fitf[e] is the homoplasy value of e extra steps, e = 0 to
// globmaxh (fitf[0] = 0; e / (k + e), or the user-defined function).
extern double* fitf;
extern int globmaxh;
// A user-defined weighting function replaces e / (k + e) (1), or not (0).
inline const int& userdef_weighting_func = weighting_settings.userdef_weighting_func;
[[nodiscard]] Keep<int> keep_userdef_weighting_func(int value);  // userdef_weighting_func for the guard's life
// The user-defined function, cumulative and normalised (entry 0 = 0, entry
// 1 = 1); floor(3 nt / 4) + 1 entries laid out with a data set read under
// implied weighting, null otherwise.
inline double* const& userdef_fitf = weighting_settings.userdef_fitf;
// Constant-weight characters of extended implied weighting: the number of
// extra steps at which their step cost is taken, and its multiplier.
extern double xdopiwe_eqsteps, xdopiwe_user_factor;
// Bit 0: a command met a score of implied weighting that is only
// approximate; bit 1: the warning about it was given.
extern int warn_some_piwe_error;
void rearm_piwe_error_warning();  // warn_some_piwe_error 0: the warning may be given again
void note_piwe_error();           // a score of implied weighting was only approximate (bit 0)
// Entries of userdef_fitf in use, or globmaxh + 1 after a table was built from k.
extern int userdef_fit_size;
// The step cost of constant-weight characters of extended implied weighting
// (computed by piwe_init).
extern double xdopiwe_factor;
// The user-defined weighting function at e extra steps (0 for e <= 0): the
// entries the definition filled in, past them the last step's cost again.
// Every fit of a user function reads it, whatever table it is built into.
double user_fit_at(int e);
// A table of n values (entry i = value at i) read at position x: exact at
// whole positions, straight near the ends, otherwise a curve through the
// neighbouring points (user-defined functions and scripts interpolate so).
double interpolate_fit(const double* table, int n, double x);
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
// Puts in force a user-defined weighting function given as its table
// (entries 0 to size); userdef_fitf must be laid out and hold size + 1 entries.
void put_userdef_weighting_func(const double* table, int size);
// The concavity k of implied weighting from now on.
void set_concavity(double k);
// The fit of the tree just scored by packdownpass (sum of weight x (1 - homoplasy value)).
double antipiwe();
// The scoring-form fit table of a character under the given concavity (not
// above 0: the global k), whatever its set or constant-weight mark.
double* character_fit_table(int character, double concavity);

// Extended implied weighting. Its settings: the share of the observed
// homoplasy assumed for missing entries and the largest proportion between
// concavities; per-character concavities in use; concavities derived from
// missing entries equalised by curve matching.
extern double multik_maxprop;
inline const double& multik_missfactor = weighting_settings.multik_missfactor;
void set_missing_factor(double factor);  // multik_missfactor
// The global settings of extended implied weighting, taken together (a task
// takes its parent's); the number of packed sets follows the number of sets.
struct ExtendedWeightingValues {
  unsigned char xdopiwe_stat = 0;
  int xdopiwe_numsets = 0;
  double xdopiwe_factor = 0, xdopiwe_eqsteps = 0, xdopiwe_user_factor = 1;
  int multik_is_on = 0;
  double multik_missfactor = 0.5, multik_maxprop = 5.0;
};
void put_extended_weighting(const ExtendedWeightingValues& values);
extern int multik_is_on;
extern int multik_equalize;
// The factor that equalises the fits of character c under its own
// concavity (1 while none is laid out; fit_tables.cpp).
double multik_equal_factor(int c);
// Laid out with the data set while implied weighting is on: each character's
// concavity (-1: the global k), whether extended weighting is on, the
// weighting sets (their number, each character's set or -1, the records),
// and the constant-weight mark of each character.
inline double* const& multik_userk = weighting_settings.multik_userk;
extern unsigned char xdopiwe_stat;
inline const int& xdopiwe_numsets = weighting_settings.xdopiwe_numsets;
[[nodiscard]] Keep<unsigned char> keep_xdopiwe_stat(int value);  // extended weighting on or off for the guard's life
[[nodiscard]] Keep<int> keep_xdopiwe_numsets(int value);         // the weighting sets for the guard's life
void end_extended_weighting();                                   // xdopiwe_stat off, as implied weighting goes off
inline int* const& xdopiwe_isinset_user = weighting_settings.xdopiwe_isinset_user;
extern WeightingSet* xdopiwe_setlist;
inline unsigned char* const& xdopiwe_fixwt_user = weighting_settings.xdopiwe_fixwt_user;
// Packed weighting set of each character (-1 none), lent from the arena.
extern int* xdopiwe_isinset_true;
void take_packed_set_numbers(int characters);  // xdopiwe_isinset_true anew from the arena (unset)
// Packed number of each defined weighting set that holds an active
// character of non-zero weight (-1 for the others), and their count.
extern int* xdopiwe_matchsets;
extern int xdopiwe_numpacksets;
void leave_out_landmark_sets();  // xdopiwe_numpacksets: the sets of other characters only
void find_number_of_active_sets();
// Guards of extended implied weighting shared with piwe: a = extended
// weighting is asked for (needs data read under implied weighting), b =
// refuse it together with auto-weighting in force, c = (b clear) auto-
// weighting is asked for; stops with an error when the combination is refused.
void check_xpiwe_applicability(int a, int b, int c);
// Sets the concavity of every character (multik_userk) and of every
// weighting set from konk and the proportion of missing entries (implied_weighting.cpp).
void calculate_all_kas();
// The concavity whose weighting curve best matches the curve of k read at
// factor times as many extra steps (implied_weighting.cpp).
double equalizer_for_kas(double k, double factor);
// Handler of `piwe` (implied_weighting.cpp).
void piwecom();
// The derived values of the characters: data_needs.derive_values
// (derived_values.cpp).
void derive_values(int ch);
// How many times the derived values of a character have been computed (for
// checking that a pass over the characters is not repeated needlessly).
long characters_derived();
// Forgets the derived values kept from pass to pass (derive_values computes
// a character again only when something it is computed from changed).
void forget_derived_values();
// Observed states, numstates, allstates and fewstates of one character.
void do_sets(int ch);
// Handlers of `info`, `minmax` and `xinact` (derived_values.cpp).
void infocom();
void minmaxcom();
void xinactcom();

// ---------------------------------------------------------------------------
// Search fit tables (search_fit_tables.cpp)
// ---------------------------------------------------------------------------
//
// Under implied weighting a character's step counter starts a down pass at
// step offset + basic_steps_offset - minimum steps, so that it indexes the
// search fit tables directly: entries 0 .. basic_steps_offset are 0.

extern int basic_steps_offset;                               // the highest counter value whose fit is 0
extern double* sch_fitf;                                     // the search copy of the fit table: fit per counter value
extern int sch_globmaxh;                                     // entries of each search fit table
[[nodiscard]] Keep<int> keep_search_fit_entries(int value);  // sch_globmaxh for the guard's life
extern double* fit_increments;                               // fit of one more step at each counter value

// Extended implied weighting: the linear fits of constant-weight
// characters, their increments, and the cost of one of their steps.
extern double *xfitf, *xfitdif;
extern double sch_xdopiwe_factor;

// Builds the search fit tables (and the offset, outside sector work).
void init_weighting_stuff();

// The offset to 0, and its value.
void init_bassteps();
int basic_steps();

// Raises the offset to the steps base of one character (field group 0 to 4,
// its states seen in one terminal only, its divisor or 0).
void check_bassteps_against(int character, int group, uint32_t uninf, int divisor);

// The fit at counter value c of the search tables, and the increment of one
// more step there, with the counter bounded to the tables.
double search_fit_at(int c);
double fit_increment_at(int c);

// The implied-weights fit of e extra steps of a step-matrix field: e / (k + e),
// or for an additive pair packed as one field the fit of its whole extra steps
// as recoded characters have it (a user weighting function included).
double step_matrix_fit(const PackedCharRecord& r, double e);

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
// The minimum steps of a character (find_a_min with just_set_minmax raised),
// its maximum stored too.
double find_min_and_max(int character);
// Node scratch (nodz ints) that the recomputation of derived values lends
// around exact minima; find_a_min keeps scratch of its own.
extern int32_t* dapost;
[[nodiscard]] Keep<int32_t*> keep_dapost(int32_t* scratch);  // dapost for the guard's life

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
void set_allow_sankoff(int allow);  // allow_sankoff for data sets laid out from now on
// User-defined maximum states of Sankoff characters are in force.
extern int user_maxstate;
// Handlers of costs and smatrix.
void costcom();
// Writes a Sankoff character's costs as one native cost command under number (nothing for others).
void save_native_cost(int character, int number);
void smatrixcom();
// Character c is discrete (neither continuous nor landmark) and has a name
// longer than four characters that begins with prefix, in either case
// (inapplicable_recoding.cpp): the names that smatrix & recodes by.
bool namestart(int c, const char* prefix);
// Writes the costs as cost commands: '*' every character under its own
// number; '-' the active ones numbered in output order (through order, nc
// character numbers, when given). Takes one character from the command
// input first, unless the caller says not to (take_input = 0).
void save_all_costs(int mode, const int* order, int take_input = 1);
// Repairs the cost tables of changed Sankoff characters that break the
// triangle inequality, with one warning per run: of every character, or of
// character only alone when it is not negative.
void chk_3gl_ineq(int only = -1);
// Sets the asymmetric mark and the cost unit of a character and returns 1
// when its table is a character-state tree (recoding it), else 0.
int isacstree(CharCode* rec);
// Sets the asymmetric mark and the cost unit of a character from its cost
// table, over the states it has.
void set_cost_marks(CharCode* rec);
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
// Handler of usminmax: user minima and maximum states of Sankoff characters.
void usermincom();
// For every discrete character with state names (only inactive ones when
// only_inactive is set): its state count becomes its highest observed state
// + 1, and its list of state names ends there.
void delete_extra_state_names(int only_inactive);
// Moves the rows of the trees in memory d slots up (d >= 1, from the last
// tree to the first) or -d slots down (d <= 0, from the first to the last);
// trees_in_mem stays.
void shift_trees_updn(int d);
// The sizes and tables of the packed data that follow the data set.
struct PackingState {
  int realntax = 0;                  // terminals of the whole data set
  int ntax = 0;                      // terminals packed (the sector's inside sectors)
  int hinod = 0;                     // node slots of a search tree (2 ntax - 1)
  int*** cost_matrix = nullptr;      // per character its cost rows per node (Sankoff only)
  double* ref_steps = nullptr;       // reference steps of the characters (nc entries)
  double* ref_fit = nullptr;         // reference fits of the characters (nc entries)
  uint32_t* uninf_states = nullptr;  // per character the states seen in one taxon only (nc entries)
  int wiped_some_sankoff = 0;        // some step-matrix field was left out by the second test
};
extern PackingState packing_state;

// Reference steps and fits of the characters (nc entries each, laid out with
// the data set).
inline double* const& ref_steps = packing_state.ref_steps;
inline double* const& ref_fit = packing_state.ref_fit;
// Per character, for step-matrix characters outside complexes, nodz rows of
// n costs (terminals: 0 for their states, 32700 for the others, or the costs
// of the subtree a sector's terminal stands for; internal nodes: down-pass
// costs). Laid out by optmem for a data set read, by
// lay_out_cost_rows for a sector's data set. Null for the other
// characters.
inline int*** const& cost_matrix = packing_state.cost_matrix;
// A sector's data set: the cost table with null rows for every character and
// the reference steps and fits, laid out anew for its nc characters.
void lay_out_sector_character_tables();
// The nodz vectors of n costs of character c in the cost table, zeroed; the
// caller fills the terminals' vectors.
int** lay_out_cost_rows(int c, int n);

// ---------------------------------------------------------------------------
// The packed search data (search_packing.cpp, packer.cpp, search_memory.cpp,
// packed_numbering.cpp)
// ---------------------------------------------------------------------------
//
// Every search runs on a copy of the active characters of the active taxa
// packed several characters to a 32-bit cell, laid out by schpack under the
// lock tag schtag. A node row is char_cells cells, ordered by field group:
// 2-bit fields (16 a cell: cells 0 .. nc2 - 1), 4-bit fields (8 a cell: nc2
// .. nc4 - 1), 8-bit fields (4 a cell: nc4 .. nc8 - 1), then the 16-bit
// (two a cell, from nc8), 32-bit (from type32shift), 16-bit Sankoff (from
// san16shift) and 32-bit Sankoff (from san32shift) cells. Field i of a cell
// takes bits i * w .. i * w + w - 1, the first character in the lowest bits.
// Rows start all ones: slots no character fills read as missing. Every row
// starts on an 8-byte boundary. Characters left out of the packing (constant
// or uninformative ones) add their steps to every score as step_lag.
//
// Field coding: a non-additive character (also a step-matrix character that
// behaves as a Fitch character) has one field whose bits stand for its
// observed states in increasing order; an additive character or a
// character-state tree takes highest - lowest observed state 2-bit fields
// (1 = "0", 2 = "1", 3 = either); a step-matrix character scored by the
// Sankoff method one 32-bit field with bit s for state s.

// The lock tag of the search packing (0: nothing packed).
extern unsigned schtag;
// Lock tags of the search packing's Sankoff tables and of its packed data.
extern unsigned sanktag, packtag;

// The field groups: bits per field, fields per cell, the all-ones field.
constexpr int NUM_FIELD_GROUPS = 7;
constexpr int arfldsz[NUM_FIELD_GROUPS] = {2, 4, 8, 16, 32, 16, 32};
constexpr int arnumflds[NUM_FIELD_GROUPS] = {16, 8, 4, 2, 1, 2, 1};
constexpr uint32_t armiss[NUM_FIELD_GROUPS] = {3, 15, 255, 65535, 0xFFFFFFFFu, 65535, 0xFFFFFFFFu};

// One record per field slot of every cell, unused slots included (array
// indcc, totnc records): the 2-, 4- and 8-bit groups first (16, 8 and 4
// records a cell: num_packed_chars in all), then the 16- and 32-bit groups
// (non_sankoff_chars = belowsan, the first Sankoff record), then the Sankoff
// groups. Groups 3 to 6 fill only the first record of a character. Unused
// slots keep weight 0 and base steps 0.
struct PackedCharRecord {
  int32_t** costs = nullptr;   // groups 3 to 6: the character's cost rows (cost from state s to t: costs[s][t])
  int32_t weight = 0;          // the field's weight (under weight classes the class weight)
  uint8_t asymmetric = 0;      // Sankoff fields: the costs are asymmetric
  uint8_t ancestral = 0;       // the character has user-set ancestral states (Sankoff: only when asymmetric)
  uint8_t whole_fit = 0;       // Sankoff fields of an additive pair: fitted as recoded characters are (user
                               // weighting functions too), not by e / (k + e)
  int32_t base_steps = 0;      // the minimum steps the field counts from (0: never contributes a fit)
  int32_t set_code = 0;        // extended implied weighting code, or a Sankoff field's cost unit
  int32_t steps = 0;           // the step counter of the scorers
  int32_t internal_steps = 0;  // the character's internal steps (the step offset of implied weighting)
  uint8_t states = 0;          // groups 3 to 6: the character's state count (highest state + 1)
  int32_t max_steps = 0;       // per-character concavities: the character's maximum steps
  double* fits = nullptr;      // per-character concavities: fit per extra step
  double* fits2 = nullptr;     // the second table of the per-character fits
  double k = 0;                // per-character concavities: the character's own concavity
  double k_ratio = 0;          // (1 / (konk + 1)) / (1 / (k + 1))
};

// The rows of one node: the down-pass set D (terminals: their packed
// states), the final set F that a node hands to its children, the union U of
// its children's sets (all bits of a field whose children's sets are
// disjoint), the branch set B (the node's final set), and the row of
// asymmetric Sankoff characters (only when some are asymmetric). Terminals
// have rows D and B (and the asymmetric row); internal nodes all of them.
struct PackedNodeSets {
  uint32_t* row[5] = {};
};
constexpr int ROW_DOWN = 0, ROW_FINAL = 1, ROW_UNION = 2, ROW_BRANCH = 3, ROW_ASYM = 4;

// The Sankoff cost vectors of one node: one pointer per Sankoff field (in
// Sankoff-field order) to an int vector of the field's state count, for the
// down-pass costs (terminals: 0 for their states, 32700 for the others), the
// final costs (internal nodes only), the branch costs and the asymmetric
// costs (only when some Sankoff character is asymmetric).
struct SankoffNodeCosts {
  int32_t** vec[4] = {};
};
constexpr int COST_DOWN = 0, COST_FINAL = 1, COST_BRANCH = 2, COST_ASYM = 3;

// A group of nodes of the working tree whose union sets screen destinations
// with one test (the cluster builders of the scorers fill it).
struct NodeCluster {
  uint32_t* unionrow = nullptr;   // OR of the branch sets of the cluster's nodes
  uint32_t* unionsave = nullptr;  // the same values, in a row of its own
  uint32_t* interrow = nullptr;   // intersection row (intersection clusters only; char_cells + nc16 + 1 cells)
  uint32_t* intersave = nullptr;
  uint8_t* interexact = nullptr;    // one byte per cell: 1 when the intersection cell may be trusted
  uint8_t* interexact16 = nullptr;  // interexact advanced by nc8 bytes
  uint8_t* interexact32 = nullptr;  // interexact advanced by type32shift bytes
  uint8_t* unionexact = nullptr;    // the same marks for the union cells
  uint8_t* unionexact16 = nullptr;
  uint8_t* unionexact32 = nullptr;
  int32_t interlo = 0, interhi = 0;  // lowest and highest cell whose intersection changed
  uint32_t* missmask = nullptr;      // only-missing mask, one bit per cell (intersection clusters only)
  int32_t** sankmin = nullptr;       // per Sankoff field, per state the least cost over the nodes
  int32_t** sankminsave = nullptr;
  int32_t ndest = 0;               // during a clip: members that are destinations
  int32_t nroot = 0;               // during a clip: members that are rerooting points
  int32_t* members = nullptr;      // clustersize + 17 ints: destinations, then rerooting points
  int32_t* rootmembers = nullptr;  // points into members, at the first rerooting member
  uint32_t* contrange = nullptr;   // per continuous character, the range covering the nodes' ranges
  uint32_t* contsave = nullptr;
  int32_t refresh = 0;           // 1 when the union changed
  int32_t unionlo = 2000000000;  // lowest changed cell (2000000000: none)
  int32_t unionhi = 0;           // highest changed cell
};

// A destination the swappers found as good as the best, for the move-acceptance step.
struct CandidateMove {
  double score = 0;
  double land_up = 0, land_down = 0;  // the landmark parts of the up and down passes
  int32_t destination = -1;           // -1: the move is dropped
  double estimate = 0;                // with landmarks: the estimated score of the move
};

// One non-constant continuous character of the search (array contcodes).
struct ContinuousRecord {
  int32_t min_steps = 0;  // minimum steps x 1000
  int32_t weight = 0;
  int32_t steps = 0;           // the step counter of the scorers (thousandths)
  int32_t internal_steps = 0;  // internal steps x 1000
  int32_t set_code = 0;
  double k = 0, k_ratio = 0;  // per-character concavities
};

// The down-pass, final and branch ranges of one node, one word per
// non-constant continuous character (low 16 bits the lower, high 16 bits
// the upper end, thousandths; missing 0xFFFF0000). Terminals have rows 0
// (their values) and 2; internal nodes all three.
struct ContinuousNodeRows {
  uint32_t* row[3] = {};
};

// Counts of the packing: while packing, fields per group; after it, the cell
// ends of the 2-, 4- and 8-bit groups (cumulative), and the fields (= cells
// for 32-bit groups) of the other groups.
extern int nc2, nc4, nc8, nc16, nc32, ncsan16, ncsan32;
// The field ends nc2 .. nc32 at 0 for the guard's life: passes over the packed
// data reach the step-matrix and continuous characters only.
struct KeepFieldEnds {
  Keep<int> nc2, nc4, nc8, nc16, nc32;
};
[[nodiscard]] KeepFieldEnds keep_no_packed_fields();
extern int nc2cells, nc4cells, nc8cells;         // cells of the 2-, 4- and 8-bit groups
extern int nc2_64, nc4_64, nc8_64;               // with 64-bit scoring, the cell ends in 64-bit units
extern int char_cells;                           // cells of a node row
extern int type32shift, san16shift, san32shift;  // first 32-bit, 16-bit Sankoff, 32-bit Sankoff cell
extern int have_unpacked;                        // non-zero: some characters lie outside the bit-packed cells
extern int num_packed_chars;                     // records of the 2-, 4- and 8-bit groups
extern int non_sankoff_chars, belowsan;          // records before the Sankoff groups
extern int totnc;                                // all records
extern int nform;                                // characters packed
extern int step_lag;                             // weighted constant steps of characters left out
extern double continuous_step_lag;               // the same for constant continuous characters
extern int true_num_cont, num_cont;              // active continuous characters of non-zero weight; those not constant
extern int uniform_weights;                      // every packed field has weight 1 and no weight classes are used
[[nodiscard]] Keep<int> keep_uniform_weights(int value);  // uniform_weights for the guard's life
extern int store_individual_weights;                      // every field carries its own weight (else globwts per cell)
extern int num_sankoff_chars, have_asymmetric;            // Sankoff fields; some of them has asymmetric costs
// The user's settings for how searches pack the data.
struct PackingSettings {
  int user_wants_ands = 0;        // searches use intersection clusters
  int clustersize = 15;           // the taxa at which node clusters are formed
  int mem_slack_for_sectors = 0;  // percent of extra room for sectors in every row
  int use_sectsch_priv_buf = 1;   // the private row buffer of sectorial searches may be laid out
  int sectsch_priv_bufsize = 0;   // sectors the private row buffer serves (0: none)
  int saferedsan = 1;             // step-matrix fields of a sector are always kept (1) or tested (0)
};
extern PackingSettings packing_settings;
// The weighting, the packing state and the packing settings back to their
// start-up values (for test fixtures that lent them arrays of their own).
void reset_optim_records();
inline const int& sectsch_priv_bufsize =
    packing_settings.sectsch_priv_bufsize;  // sectors the private row buffer serves (0: none)
void set_sector_buffer_size(int sectors);   // sectsch_priv_bufsize
extern int skip_set_all_charcodes;          // set while complexes of linked characters are packed
extern int trees_are_packed;                // the trees in memory are in packed numbering
void mark_trees_packed(bool packed);        // trees_are_packed

// Settings the packing reads (set by the options of the search commands):
// 64-bit scoring (bbreak xbits: 2), intersection clusters (bbreak inters),
// the nodes a node cluster aims at (min(nt, 15) for a new data set), the
// percent of extra room for sectors in every row, and whether the private
// row buffer of sectorial searches may be laid out.
extern int use_alt_bit_searches;
void use_alternative_bit_searches(int mode);  // use_alt_bit_searches
inline const int& user_wants_ands = packing_settings.user_wants_ands;
inline const int& clustersize = packing_settings.clustersize;
inline const int& mem_slack_for_sectors = packing_settings.mem_slack_for_sectors;
inline const int& use_sectsch_priv_buf = packing_settings.use_sectsch_priv_buf;
void use_intersection_clusters(int on);                      // user_wants_ands
void set_cluster_size(int taxa);                             // clustersize
void set_sector_slack(int percent);                          // mem_slack_for_sectors
void allow_sector_buffer(int on);                            // use_sectsch_priv_buf
[[nodiscard]] Keep<int> keep_sector_buffer_allowed(int on);  // use_sectsch_priv_buf for the guard's life
// Sets the default node-cluster size for a new data set: the smaller of nt and 15.
void init_clustersize();

// Node renumbering of the search: plain node -> packed (-1: inactive taxon)
// and packed -> plain (nodz + 1 entries each; the last maps a tree's node
// count); the packed terminals (outgroup first, then the other active taxa
// in taxon order), their number inside sectors, and the node slots of a
// search tree (2 ntax - 1; the root is ntax).
extern int *gotopack, *backfrompack;
inline const int& realntax = packing_state.realntax;
inline const int& ntax = packing_state.ntax;
inline const int& hinod = packing_state.hinod;
void set_packed_taxa(int taxa);       // ntax
void set_real_packed_taxa(int taxa);  // realntax
// ntax and hinod for the guard's life.
struct PackedSize {
  Keep<int> taxa, nodes;
};
[[nodiscard]] PackedSize keep_packed_size(int taxa, int nodes);
// A sector's data set: uninf_states and, under implied weighting, the user's
// weighting sets, constant weights and concavities of its characters anew
// from the low end of the arena (no set, no constant weight, no concavity).
void lay_out_sector_character_arrays();

// The rows and records.
extern PackedNodeSets* pembas;  // nodz records, the rows themselves
extern PackedNodeSets* pem;     // hinod records the scorers index (sectors replace the table)
// Views of the same rows from the 16-bit, 32-bit, 16-bit Sankoff and 32-bit
// Sankoff cells (hinod records each, null when the group is empty; in the
// Sankoff views row 4 repeats row 3 when no character is asymmetric).
extern PackedNodeSets *spem16, *xpem32, *spemsan16, *xpemsan32;
extern PackedCharRecord* indcc;
extern int* globwts;                 // per cell, the weight of its fields
extern SankoffNodeCosts* costmat;    // nodz records: the cost vectors themselves
extern SankoffNodeCosts* wkcostmat;  // hinod records the scorers index
extern ContinuousNodeRows* contmat;  // 2 ntax records
extern ContinuousRecord* contcodes;  // num_cont records
extern NodeCluster* clusmat;         // maxclustnum records
extern int maxclustnum;
// Entries of each cluster's member_list (clustersize + 17 when laid out; a
// later clustersize does not change it).
extern int cluster_member_room;
extern CandidateMove* gooddest;  // hinod records
// Search buffers (hinod ints each unless said): clade sizes, work lists and
// per-node scratch of the scorers and swappers.
extern int *cladsz, *rootlist, *deslist, *reoplist, *tnodsize, *bufnodsize, *distoroot, *tmptbuf;
extern int *nodsuprt, *tmpsuprt;                                                      // nodz ints
extern int *sectonod, *nodtosect, *xrandseq, *tbuf_ratss, *buf_pinfij, *nodzx32bits;  // xrandseq: ntax
extern uint64_t* nodzx64bits;
extern int *isinclu, *buf_isinclu, *nodzin, *old_isinclu, *nuclulist;
extern int *tbrbufsteps, *conttbrbufsteps;  // per record / per continuous character
// Sectors: the parent vector of a sector's reduced tree (ntax ints), the
// whole tree kept meanwhile (hinod), the row tables of a sector's nodes
// (ntax records reusing the rows of internal nodes) and its cost tables.
extern int *sectree, *wholetree;
extern PackedNodeSets* pemsect;
extern SankoffNodeCosts* costmatsect;
// The private row buffer of sectorial searches (2 sectsch_priv_bufsize
// records, rows of the slacked cell count) and, under implied weighting, its
// two step arrays of the slacked record count.
extern PackedNodeSets* sectsch_priv_buf;
extern int *secsch_bupiste_out, *secsch_bupiste_all;
// The cell and record counts with the sector slack (equal to char_cells and
// totnc without one).
extern int slacked_char_cells, slacked_totnc;
// Intersection clusters: per node a bit set of the cells all of whose fields
// are missing (onlymissmat_size words), a zero mask area, and the filter and
// list arrays of the intersection scorer.
extern uint32_t** onlymissmat;
extern int onlymissmat_size;
extern uint64_t* onlymiss_skip_division;
extern int *and_filter, *safe_and_filter, *and_list, *safe_and_list;
// Per-record and per-continuous-character differences at a clip: steps, and
// under implied weighting fits (the same blocks as xdopiwe_basfit and
// xdopiwe_contbasfit); with weighting sets the new fits.
extern int *onclip_lendiff, *contclip_lendiff;
extern double *onclip_fitdiff, *contclip_fitdiff, *xdopiwe_basfit, *xdopiwe_contbasfit;
extern double *xdopiwe_nufit, *xdopiwe_contnufit;
// Asymmetric step matrices: the positions of the asymmetric fields within the
// 16- and 32-bit Sankoff groups, per-node costs of the rerooting bookkeeping,
// per-character step arrays (num_sankoff_chars + 1 entries), per node and per
// cluster the costs of changing the root.
extern int numasym16, numasym32;
extern int *asymlist16, *asymlist32, *cliclalist, *lookdn_cost, *lookup_cost;
extern int *presplitsteps, *true_diffp, *numpistbas;
extern double* true_fitdiffp;
extern int** numpistclust;                      // maxclustnum arrays
extern int **lookdn_indcost, **lookup_indcost;  // hinod rows of num_sankoff_chars
extern double *root_change_cost, *cluster_root_change_cost;
// Tree fusing: per node steps of the two trees, per node and record under
// implied weighting (null when there is too little memory: disable_tfusing),
// and the same for continuous characters.
extern int *fuse_steps_a, *fuse_steps_b;
extern int **fuse_indsteps_a, **fuse_indsteps_b;
extern int disable_tfusing;
extern double *contfuse_steps_a, *contfuse_steps_b;
extern int **contfuse_indsteps_a, **contfuse_indsteps_b;

// Asymmetric Sankoff characters under TBR: lookdn_cost holds per node the
// summed down-pass costs of the asymmetric characters below it, and
// lookdn_indcost (per node, one entry per Sankoff character, the 16-bit group
// first) each one's own; tracked per character under implied weighting or
// when track_asym_indcosts is set.
// Relative fit differences of asymmetric Sankoff characters computed exactly during TBR.
extern int track_asym_indcosts;
// Extended implied weighting (extended_weighting.cpp).
// Packed weighting sets without landmark characters (the first ones), and
// the end of the packed numbers of the landmark sets.
extern int xdopiwe_non_landsets, xdopiwe_num_landsets;
void xpiwecom();  // the command xpiwe
// Prints whether extended weighting is on; table = 1 adds the set membership.
void report_xpiwe_status(int table);
void save_xpiwe_status();  // prints the xpiwe commands that rebuild the sets
// Reads one subset of a position scheme ("12:3"); later = 1 for all but the
// first (read only after ":", else 0). Bit 0 = position 1.
int getnexsubset(int later);
[[noreturn]] void schemerr();  // the error of a malformed scheme
// Renumbers the weighting sets 0, 1, ... dropping unused numbers (landmark
// sets split from the others and placed last).
void renumber_weighting_sets();
void find_true_number_of_sets();  // renumbers when the data allow sets and no sector recursion runs
void ban_mixed_weighting_sets();
void place_landsets_at_the_end();
// Errors unless every packed set's active characters share one k; sets
// each set's k and factor.
void multik_check_set_coherence();
void multiset_fitalloc();  // the packed sets' fit tables under a user weighting function
// Every packed weighting set's accumulated extra steps back to its base (extended implied weighting).
void set_all_wtsets_to_zero();
// The fit of a weighting set with the given accumulated extra steps.
double weighting_set_fit(const WeightingSet& set, double steps);
// The sum of the packed sets' fits of the tree just scored; each member's
// homoplasy value becomes its share of its set's fit.
double put_wtsets_in_charcodes();
void warn_about_all_wts_constant();  // warns when no active character has variable weight

// The packing of the whole data around a reduced (sector) packing: mode 0
// sets it aside, 2 forgets what was set aside, any other mode gives it back
// (with the score checkers and the views of the rows) when it was set aside.
void debuf_reduced_data(int mode);
extern int reduced_packing_saved;  // the whole packing is set aside
// Packs the data of a sector of count terminals (the whole-tree nodes listed
// in sectonod, each with its down-pass sets as its states) on top of the
// whole packing, which it sets aside: only the fields that can change length
// within the sector, in the narrowest groups, with the steps they have
// outside the sector (the record step counters) as internal steps. 1 when
// packed; 0 (nothing changed) when the sector has more than ntax / 2
// terminals or nothing in it can change length.
int pack_reduced_data(int count);
// Step-matrix fields of a sector are kept whenever a star of its terminals
// costs more than one change (1, the sectsch option safesank), or only when
// the cheapest tree of their states costs less than the star (0).
inline const int& saferedsan = packing_settings.saferedsan;
void keep_sector_step_matrices(int always);  // saferedsan
inline const int& wiped_some_sankoff =
    packing_state.wiped_some_sankoff;  // some step-matrix field was left out by the second test
// The continuous characters a sector keeps: their number and their columns
// in the whole packing.
extern int numcontform;
extern int* contformlist;

// The search data of the SPR distance (group_packing.cpp): nt rows of
// `words` words of binary group characters (2-bit fields, 16 a word: 1
// outside the group, 2 inside, 3 missing) packed for the engine with every
// taxon in its own number, uniform weights, base steps and step offsets of
// 1, no constraints, and the score checkers chosen. Taken from the low end
// of the arena; the caller has released the search packing and keeps ntax
// and hinod in a guard.
void pack_group_characters(const uint32_t* rows, int words);

// ---------------------------------------------------------------------------
// Constraints packed for a search (constraint_packing.cpp)
// ---------------------------------------------------------------------------
//
// Built from the constraint set by pack_constraints inside the search memory
// layout, under schtag. Pseudo-character k of a cell takes bits 2k and 2k + 1
// (1 out, 2 in, 3 either); per node of the working tree a record of rows
// (PackedNodeSets): down set, final set, union of the children's down sets,
// branch set (terminals: down and branch sets only).

// Positive or negative pseudo-characters are in force; a constraint tree is;
// either is.
extern int use_matconstraints, use_treeconstraints, use_constraints;
// Cells and number of the positive and negative pseudo-characters.
extern int cncpos, numcpos, cncneg, numcneg;
// Their per-node records, and the permanent records that cpempos and
// cpemneg point at again after a search.
extern PackedNodeSets *cpempos, *cpemneg, *cpemposis, *cpemnegis;
// Their step counters (16 a cell).
extern int32_t *cpossteps, *cnegsteps;
// Per negative cell: the single states seen in two terminals (at packing:
// per negative group of the constraint set, the states of two active taxa),
// seen in one, and both bits of the pseudo-characters that are tested.
extern uint32_t *cnegsets, *cnegsinglesets, *cneginfomsk;
// The used slots of the last positive and the last negative cell (all ones
// when full or empty).
extern uint32_t schmask_for_last, last_infomsk;
// The constraint tree in packed numbering (a terminal's entry its group, 0
// floating; the root holds the node count), and the one in force (null: none).
extern int *hardconstis, *hardconst;
// Some active taxon floats (is absent from the constraint tree).
extern int is_float_constree;
// Work arrays of tree constraints (hinod ints): placed constrained taxa below
// each node during a Wagner build; the taxa of each group; closed nodes and
// their save area; one member of each group; with floating taxa the
// constrained terminals below each node and its save area; a sector's tree.
extern int *wagsz, *constsz, *nodeisfix, *bufnodeisfix, *constlast;
extern int *float_nodsize, *buffloat_nodsize, *secconst;
// The constraint switches: constraints of any kind (use_constraints) and a
// constraint tree (use_treeconstraints) in force.
void set_constraint_use(int constraints, int tree_constraints);
[[nodiscard]] Keep<int> keep_use_treeconstraints(int value);  // use_treeconstraints for the guard's life
void drop_tree_constraints();                                 // no constraint tree in force, no taxon taken as floating
// The constraint tree in force (hardconst); installed, also the permanent
// one (hardconstis); or the permanent one alone.
void use_hard_constraint(int* tree);
void install_hard_constraint(int* tree);
void set_permanent_constraint(int* tree);
[[nodiscard]] Keep<int*> keep_hardconst(int* tree);  // hardconst for the guard's life
// The cells of positive and negative pseudo-characters for the guard's life.
struct KeepConstraintCells {
  Keep<int> pos, neg;
};
[[nodiscard]] KeepConstraintCells keep_constraint_cells(int pos, int neg);
void restore_permanent_constraint_sets();  // cpempos and cpemneg at the permanent records again
// The work arrays of tree constraints, a sector's constraint (secconst), the
// permanent constraint and a sector's tree: set aside and given back whole.
struct ConstraintArrays {
  int *wagsz, *constsz, *nodeisfix, *bufnodeisfix, *constlast, *secconst, *hardconstis, *sectree;
};
ConstraintArrays constraint_arrays();
void restore_constraint_arrays(const ConstraintArrays& arrays);
void take_constraint_work_arrays(int nodes);  // wagsz, constsz, nodeisfix, bufnodeisfix, constlast anew, zeroed
// The work arrays, secconst (taxa ints) and sectree anew, zeroed.
void take_sector_constraint_arrays(int nodes, int taxa);
// Builds all of the above from the constraint set (nothing in force unless
// constraints are switched on and defined); errors for contradictory constraints.
void pack_constraints();
// How many times pack_constraints has laid the constraints out: memory that
// goes with one layout (the room of temporary constraints) is stale after
// the next.
extern int constraint_layouts;
// Settles the floating entries of packed positive groups a and b that the
// other group decides; nonzero when it changed an entry.
int fix_pos_floaters(int a, int b);

// schpack before every search command: the first time the whole packing,
// locked under schtag; later only the trees in memory renumbered.
void schpack();
// The whole packing (repack 1: codes taken as they stand, silently; the trees
// renumbered only when both arguments are 0).
void do_full_pack(int repack, int keep_trees);
// Recomputes the codes of the active characters over the active taxa only.
void set_all_charcodes();
// Gives back the weights the search packing multiplied (runs on every error).
void real_wt_reset();
// The views of the unpacked cells laid out again from pem.
void pem_layout();
void set_xpems();
// The private row buffer of sectorial searches: laid out, and its rows
// every field missing when a sector first takes them (ready_sectsch_priv_buf).
void get_sectsch_priv_buf();
PackedNodeSets* ready_sectsch_priv_buf();
// The trees in memory to packed numbering and back; one tree (the marks, when
// given, converted along); one tree with a value per node (swap Bremer
// supports); the trees in memory marked as packed (after a nested command
// loop of recursive sectors).
void pack_trees();
void unpack_trees();
void pack_one_tree(int* tree);
void unpack_one_tree(int* tree, int* marks);
void unpack_one_tree_for_swap_bremer(int* tree, const double* values, double* out);
void reaffirm_packed_trees();
// Set while a report wants plain steps, without any weighting factor.
extern int avoid_all_wt_factors;
[[nodiscard]] Keep<int> keep_avoid_all_wt_factors(int value);  // for the guard's life

// Checks and repairs the trees in memory before a search.
void chk_tree_status();
// The states of each character seen in one taxon only, dropped by the
// packing (nc entries, laid out with the data set).
inline uint32_t* const& uninf_states = packing_state.uninf_states;

// ---------------------------------------------------------------------------
// Checks of the trees in memory before a search (tree_checks.cpp)
// ---------------------------------------------------------------------------
//
// chk_tree_status runs them in order: every tree rooted on the outgroup,
// with constraints switched on the trees that break them discarded, the
// trees whose taxa are not the active ones discarded, polytomies resolved at
// random (during resampling only the composition check runs). The trees are
// in the data set's numbering. Warnings go through warnem: refusing one
// abandons the command.

// Reroots every tree on the outgroup (an error for a tree without it).
void chk_tree_rooting();
// Lists and, after the warning, discards the trees that break the constraints.
void chk_tree_monophyly();
// Lists and, after the warning, discards the trees that lack an active taxon
// or hold an inactive one.
void chk_tree_composition();
// Resolves the polytomies of every tree at random (one warning at most).
void chk_tree_polytomies();
// What the checks ask of resampling (search/ fills it in when resampling is
// built; until then the answer is that of a program without it): the
// running resampling lets every command run (its option "allow").
struct TreeCheckHooks {
  bool (*all_commands_allowed)() = [] { return false; };
};
extern TreeCheckHooks tree_check_hooks;

// ---------------------------------------------------------------------------
// Collapsing rules (collapsing_rules.cpp)
// ---------------------------------------------------------------------------
//
// A rule marks the branches of a tree (parent array, its node count in the
// root's entry) that the data support: marks[v] = 1 for a supported internal
// node v (the root always), 0 for one that may be collapsed. ignore, when not
// null, holds a byte per taxon: above 0 for a taxon left out of the judgement.
using CollapseRule = void (*)(int* tree, int* marks, const signed char* ignore);

// The rule in force (rule_1 at start-up), and the code the last collapse
// command set. Codes: 0 none, 1 rule 3, 2 ambiguous, 3 rule 1, 4 rule 4, 5
// SPR, 6 TBR.
extern CollapseRule mark_supported;
[[nodiscard]] Keep<CollapseRule> keep_mark_supported();  // the rule in force, given back when the guard goes
extern int dacollrule;
// Searches keep their trees collapsed; trees are collapsed for consensus
// calculations; the note on auto-weighted collapsing was given.
extern int autocollapse_searches;
[[nodiscard]] Keep<int> keep_autocollapse_searches(int value);  // for the guard's life
void set_autocollapse_searches(int on);                         // autocollapse_searches (the search dialogs)
extern char collapse_consensuses;
[[nodiscard]] Keep<char> keep_collapse_consensuses(int value);  // for the guard's life
void stop_collapsing_consensuses();                             // clears collapse_consensuses
extern int warned_collapse_for_sl;
// The rule of a code (other codes leave the rule in force).
void reset_collapsers(int code);
// The code of the rule in force (6 for a rule that is none of the seven).
int current_collapsing_rule();
// 100 + the code of the rule in force; 0 for a rule that is none of the seven.
int collapse_is();
// Prints the rule in force in words, in parentheses, without a line end.
void report_collapse_rule();
// The rules. nocollapse keeps every branch; rule_1 keeps a branch when some
// character must change on it (minimum length above zero); rule_ambiguous
// when the final sets of the node and its parent differ; rule_3 when some
// character may change on it (maximum length above zero). rule_4 writes no
// marks: it collapses the tree in place under the ambiguous rule and adds to
// the tree buffer every collapse of its rule-1 unsupported branches that is
// no longer and that rule 1 leaves whole. rule_spr and rule_tbr keep a branch
// unless an equally good (or suboptimal) rearrangement breaks it.
void nocollapse(int* tree, int* marks, const signed char* ignore);
void rule_1(int* tree, int* marks, const signed char* ignore);
void rule_ambiguous(int* tree, int* marks, const signed char* ignore);
void rule_3(int* tree, int* marks, const signed char* ignore);
void rule_4(int* tree, int* marks, const signed char* ignore);
void rule_spr(int* tree, int* marks, const signed char* ignore);
void rule_tbr(int* tree, int* marks, const signed char* ignore);
// Handler of collapse.
void collapsecom();
// Rule 4 tries every combination of its candidate branches: at most this many.
constexpr int RULE4_MAX_CANDIDATES = 20;
// The rules that swap: the search layer fills it in (the swapper: 0 SPR, 1
// TBR); without it they refuse.
struct CollapsingHooks {
  void (*swap_collapse)(int swapper, int* tree, int* marks, const signed char* ignore) =
      [](int, int*, int*, const signed char*) { errmsg("Collapsing by branch swapping is not available"); };
};
extern CollapsingHooks collapsing_hooks;

// ---------------------------------------------------------------------------
// What the costs of collapsing branches use (char_downpass.cpp, soft_polytomies.cpp)
// ---------------------------------------------------------------------------

// The implied-weighting fit of a character from its steps, stored in its
// record; returns weight x fit (0 when extended implied weighting takes the
// extra steps into the character's weighting set instead).
double charfit_value(CharCode* rec);
// Unless self-weighting is on, stops when the tree's terminals differ from
// the active taxa.
void check_taxon_composition(const int* tree);
// Under implied weighting, adds to cost[v] of every internal node v of a
// binary tree the rise of the score when v's branch is collapsed, for one
// additive character.
void piwe_additive_cost_of_loosing_branch(int character, int* tree, double* cost);

// ---------------------------------------------------------------------------
// Trees as dummy characters and the tree coefficients (tree_dummies.cpp)
// ---------------------------------------------------------------------------

// The symmetric coefficient takes its maximum from the number of taxa of the
// first tree (1) or from the sum of both trees' dummy maxima (0).
extern int isteomax;
void set_isteomax(bool from_taxa);  // the symmetric coefficient's maximum from the taxa (1) or the dummies (0)
// Builds the dummy characters of a reference tree in the low arena (the
// caller gives the memory back); excluded holds a byte per taxon (non-zero
// = leave it out), or is null.
void tree_2_dummies(const int* tree, const unsigned char* excluded);
// The distortion coefficient of tree with respect to the current dummies (the
// retention index of the reference tree's dummy matrix on tree).
double calculate_discoeff(const int* tree);
// The symmetric coefficient of two trees; builds and gives back its own dummies.
double calculate_sym_coeff(const int* first, const int* second, const unsigned char* excluded);

// ---------------------------------------------------------------------------
// Self-weighted (auto-weighted) optimisation (self_weighting.cpp)
// ---------------------------------------------------------------------------
//
// In force while doautowt and implied weighting are both on. Each kind of
// transformation i -> j of a character costs its prior cost times the
// cumulative cost F of the number of times it occurs on the tree.

// Settings (the slfwt options): characters with at least sl_exops states get
// forbidden transformations; with at least sl_setlim states pre-delimited
// possible sets, from the states up to sl_maxdist_above counted nodes above
// and sl_maxdist_below below; a chain of sl_maxrepeat or more is fixed;
// rerooting under TBR at most sl_maxtbr nodes away (0 = SPR); numbackbuf
// earlier trees kept against cycling; sl_timeout seconds per character;
// moves within SLERRMARGIN of the best scored exactly; reconstructions
// within sl_tolerance of the best are optimal; prior-cost sets restrict the
// search (sl_useminset); polymorphic terminals taken as missing
// (sl_nopolymorphisms); the autotune level (0 to 2); ratchet and drift skip
// swapping a perturbed tree as good as the best (slquickrat); each
// character's optimisation reported (sl_verbose).
extern int sl_exops, sl_setlim, sl_maxdist_above, sl_maxdist_below, sl_maxrepeat, sl_maxtbr, numbackbuf;
extern int sl_timeout, sl_useminset, sl_nopolymorphisms, sl_autotune, slquickrat, sl_verbose;
extern double SLERRMARGIN, sl_tolerance;
void widen_sl_error_margin(double margin);  // SLERRMARGIN raised to margin when below it
// Handler of `slfwt`.
void slfwtoptions();
// The slfwt settings as one record, for the window's dialog that edits them
// all at once.
struct SlfwtSettings {
  int exops = 5, setlim = 4, maxdist_above = 6, maxdist_below = 3, maxrepeat = 8, maxtbr = 5;
  int timeout = 3600;  // seconds per character (0: no limit)
  double errmargin = 0.5;
  int quickrat = 1, verbose = 0, nopolymorphisms = 0, useminset = 0, autotune = 1;
};
SlfwtSettings slfwt_settings();  // the settings in force
// Sets them all and releases the search and optimisation buffers, so that
// the next search or scoring packs the data again under them.
void set_slfwt_settings(const SlfwtSettings& s);
// The settings as they travel to parallel tasks: 13 doubles.
struct SlfwtTransferRecord {
  double values[13] = {};
};
void set_transfer_sl_vals(SlfwtTransferRecord* record);
void get_transfer_sl_vals(const SlfwtTransferRecord* record);
// The note bbreak prints on the rerooting limit under TBR.
void sl_report_tbr_params();
// Lays out the memory of self-weighting (for_search 1: searches, packed
// numbering; 0: given trees); nothing unless self-weighting is on.
void set_slmem(int for_search);

// One character as self-weighting sees it (mycharcodes; csetts is the one
// being optimised).
struct SlfwtCharRecord {
  int32_t weight = 0;
  int32_t changed = 0;    // re-optimised for a clipped tree (swapper)
  int32_t states = 0;     // number of states (at most 16)
  int32_t character = 0;  // the character of the data matrix
  double score = 0;       // current score (weighted within the swapper)
  double full_score = 0;  // weighted score on the whole current tree (swapper)
  double move_score = 0;  // weighted score in the move being evaluated (swapper)
  uint8_t additive = 0;
  uint8_t sankoff = 0;
  uint8_t asymmetric = 0;
  uint8_t ancestral = 0;      // its root is restricted to the outgroup's states
  int32_t** costs = nullptr;  // its step matrix
};
extern SlfwtCharRecord *mycharcodes, *csetts;
// F(n), the cost of n occurrences of one transformation (node slots + 1
// entries), and the cost of the (j + 1)-th occurrence (node slots + 2).
extern double *cum_trans_cost, *trans_cost_step;

// The working memory set_slmem lays out (per record and node slot: rows of
// state sets; per node slot: the node data of the character being optimised).
struct SlfwtMemory {
  bool for_search = false;
  int taxa = 0, slots = 0, records = 0;
  int* order = nullptr;  // the taxon of each terminal
  uint32_t **cur = nullptr, **base = nullptr, **trial = nullptr, **saved = nullptr, **obs = nullptr, **term = nullptr;
  uint8_t** poly = nullptr;  // per record and terminal: polymorphic
  uint32_t *possible = nullptr, *chosen = nullptr, *final = nullptr, *collected = nullptr, *wobs = nullptr;
  int *rep = nullptr, *chainlen = nullptr;
  uint8_t *chainside = nullptr, *onechild = nullptr, *takesparent = nullptr;
  int *searchlist = nullptr, *onechildlist = nullptr, *uniformlist = nullptr, *missinglist = nullptr, *bflist = nullptr;
  int* sancost = nullptr;  // per node slot, 16 costs of the prior-cost step-matrix pass
  int32_t **counts = nullptr, **unit = nullptr, **additive = nullptr;  // 16 x 16 each
  uint8_t* lowbit = nullptr;                                           // lowest set bit of each 16-bit value
  int **mincounts = nullptr, **maxcounts = nullptr;                    // searches: per record 16 x 16
};
extern SlfwtMemory slmem;
// What the callers of the optimisation of one character set around it: the
// clipping point of the swapper, reuse of the saved possible sets, counts
// kept (searches), and the modes of the reconstruction reports (a hook for
// each reconstruction; counting transformations from one set to another).
struct SlfwtRun {
  int clip_node = -1, clip_parent = -1;
  int reuse_possible = 0;
  int keep_counts = 0;
  void (*show_hook)(double score) = nullptr;
  int count_mode = 0;  // '-' minimum, '+' maximum, 0 none
  uint32_t count_from = 0, count_to = 0;
  int running_count = 0;
  double first_best = 0;
  int last_search_count = 0;
  int interrupted = 0;  // the interrupt that ended the last selfoptimize early (0: none)
};
extern SlfwtRun slrun;
// slrun for an optimisation of the whole tree (no counts kept, no clipping
// point) for the guard's life; keep_reconstruction_hook shows each
// reconstruction through show for the guard's life.
struct SlfwtWholeTree {
  Keep<int> counts, clip_node, clip_parent;
};
[[nodiscard]] SlfwtWholeTree keep_whole_tree_run();
[[nodiscard]] Keep<void (*)(double)> keep_reconstruction_hook(void (*show)(double));
// slrun for a swapping search (counts kept, no reports, no reuse of saved
// sets, no clipping point) for the guard's life; keep_clip_point sets the
// clipping point alone.
struct SlfwtSearchRun {
  Keep<int> counts, count_mode;
  Keep<void (*)(double)> hook;
  Keep<int> reuse, clip_node, clip_parent;
};
[[nodiscard]] SlfwtSearchRun keep_search_run();
struct SlfwtClip {
  Keep<int> node, parent;
};
[[nodiscard]] SlfwtClip keep_clip_point(int node, int parent);

// The score of a binary tree (numbered as slmem says); keep_counts 1 in
// searches (final sets into the current sets, transformation counts kept,
// tnodsize filled), 0 for given trees (final sets into the matrix rows).
double selfoptimize(int* tree, int keep_counts);
// The optimisation of one record on the tree whose lists are built.
double sl_optimize_char(const int* tree, int record, int nint);
// Builds lef, sis, nodfork and the breadth-first list of internal nodes.
int sl_mklists(int* list, const int* tree);
// Refuses a tree with a polytomy; else the lists as sl_mklists builds them
// into slmem.bflist, and their count.
int sl_check_binary(const int* tree);
// Sibling rings and rig from lef and sis for the listed internal nodes.
void sis_to_pos(const int* tree, const int* list, int n);
// sl_check_binary, the lists, nodlist and rig; the count of internal nodes.
int sl_prepare_tree(const int* tree);
// The counting step of transformation counts on the current count table.
void count_mintrans_for_sl();
// The least ('-') or most transformations from a state of from to a state
// of to over the optimal reconstructions of character c on tree.
int sl_countrans(int mode, int c, uint32_t from, uint32_t to, const int* tree);
// The search of the character just optimised run again, every optimal
// reconstruction going to slrun.show_hook; the states of every node in the
// reconstruction being evaluated; its counts, states and costs; the nodes
// searched (0: everything settled by the reductions).
void sl_enumerate_again();
void sl_reconstruction_states(uint32_t* states);
int sl_transformation_count(int i, int j);
int sl_states_of_current();
int sl_cost_of_current(int i, int j);
int sl_char_searched();
// A self-weighted score the caller computed already (-1: none).
extern double ref_sl_score;
void set_ref_sl_score(double score);  // ref_sl_score
