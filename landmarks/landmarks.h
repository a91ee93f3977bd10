// Landmark characters. Only what the built folders reach so far is declared
// here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/core.h"

struct LandPoint;
struct CandidateMove;

// Fills in the hooks of landmark characters; the program calls it once at start (hooks.cpp).
void install_landmarks();

// The view angles of three-dimensional views in degrees (initially 60 and
// 30), and the matrices of the projection made from them: xrotmat turns by
// rot about the z axis, yrotmat tips by tilt (row-major, 3 x 3) (view_angles.cpp).
extern int tilt, rot;
extern double xrotmat[9], yrotmat[9];
// Brings both angles within 0 to 90 and remakes the matrices from them;
// entries below 1e-7 in magnitude become 0.
void change_tilt_rot();
// Sets the tilt and the rotation (a negative angle keeps the one in force).
void set_tiltrot(int t, int r);
// The number of processors of this machine (processors.cpp).
int give_nprocs();

// --- the landmark data (landmark_data.cpp) ---
// Landmark configurations: their number (0 = none), each character's
// configuration (-1 for others), and per configuration its number of points,
// first point and dimensions (2 or 3); the points of all configurations.
extern int landnc;
extern int *goestoland, *gnumrecs, *landstartpoint;
extern unsigned char* landims;
extern int totlands;
// Reads one row of a landmark block for a taxon, the block's configurations
// from `character` on (first_row: the row that defines them); returns the
// number of the character after the last configuration read.
int read_landchars(int character, int dimensions, int taxon, int first_row);
// Makes the landmark data read permanent and checks that every taxon gives
// each configuration with the same number of points.
void reset_land_matrix();
// Stops the landmark worker threads and forgets the landmark data.
void erase_landmatrix();
// Forgets a landmark table half read (or not yet locked with the data) after an error.
void clear_landmark_input();
// Reads a landmark configuration (number or name) from the command input:
// its character number.
int get_a_config();
// Reads a landmark of the configuration of character c (number or name): its index.
int get_a_land(int c);
// The point names of the one landmark character listed, or null.
const char* const* named_single_landlist(const signed char* characters);
// 1 when some point of the landmark character's configuration is present
// for the taxon; the number of such points.
int land_taxon_has_points(int character, int taxon);
int land_points_present(int character, int taxon);
// The active characters whose entry of a taxon is missing (configurations:
// no point present).
int missing_entries_of_taxon(int taxon);

// --- points packed for scoring given trees (point_packing.cpp) ---
// Packs the landmark points for scoring given trees (with the optimisation
// memory); nothing without landmark data.
void landpack();
// The minimum length of a landmark character under implied weighting: the
// sum of its points' minima at the last packing (0 before).
double land_char_minimum(int character);

// --- scores of landmark characters on given trees (point_scoring.cpp) ---
// Scores every point of landmark character c on a tree (lef, sis, nodfork
// and nodlist built for it): the sum (of lengths, or fits under implied
// weighting) left in the character's steps and fit, and returned.
double optlandconfig(const int* tree, int c);

// --- the landmark worker threads of searches (worker_threads.cpp) ---
// The worker threads of the next search (0: serial scoring), counted as
// data are packed; the pool started (unless it is kept up, or resampling
// runs); started when the search packing is done (with active landmarks
// and no pool up); stopped (not while it is kept up or resampling runs).
extern int threads_to_use;
void set_threads_to_use();
void launch_threads_only();
void just_get_the_threads_up();
void kill_all_threads();

// --- alignment of configurations (alignment_geometry.cpp, lmrealign_command.cpp) ---
// Takes the rotation-step tables and matrices of the alignment, with the
// landmark data as they are read or received.
void initialize_ma_rota();
void lmrealigncom();  // the lmrealign command: superimposes landmark configurations
// Allows (1) or forbids (0) changes of size in the next alignments, until
// the next lmrealign.
void set_sizing_to(int flag);

// --- the lmark command and its settings (lmark_command.cpp) ---
void lmarkcom();  // the lmark command: options and reports of landmark characters
// Internal nodes' positions printed by the mapping reports (only node
// nodito; all when -1).
extern int show_htus, nodito;
// Display flags of the landmark viewer and diagrams.
// Reads the signs and letters of display flags that "lines" takes and sets
// the flags; with a_too, "a" names the ancestral configurations as "o" does.
void read_display_lines(bool a_too);
extern int draw_frontal_landmarks_last, show_connectors, show_descendant_states, display_the_frame, display_the_grid,
    showlines, show_numbers, show_ances_config, show_apolines, show_user_connectors;
// The display flags above as one record, in the order the tree-format file
// keeps them; set_landmark_display_flags takes each as 1 when above 0, else 0.
struct LandmarkDisplayFlags {
  int draw_frontal_landmarks_last, display_the_frame, display_the_grid, show_connectors, show_numbers, show_apolines,
      show_descendant_states, show_ances_config, showlines, show_user_connectors;
};
LandmarkDisplayFlags landmark_display_flags();
void set_landmark_display_flags(const LandmarkDisplayFlags& flags);
// A display flag by its letter of "lines" ("o" the ancestral configuration;
// "v" the front and back positions of 3-D points, draw_frontal_landmarks_last)
// set to value, or turned over; other letters change nothing.
void set_landmark_display(int letter, int value);
void toggle_landmark_display(int letter);
// Several point sets are mapped at once (showing_multi_points).
int several_point_sets_shown();
extern int landsanklookahead;                       // look-ahead grid passes in searches
extern int max_refermat_depth, max_refermat_iters;  // incremental Fermat recalculation after a move
extern int dyno_errmarg;                            // the last stage of the error margin follows the errors seen
extern int report_curlanderrors;                    // searches report the precision of the approximations
extern int land_slower_wagner;                      // positions recomputed at every step of Wagner trees
// What drawings of configurations read: the grid cells per axis, and the
// user connections between landmarks as pairs of flat point numbers (the
// first point of configuration g is landstartpoint[g]).
int land_grid_cells();
std::vector<int> land_user_connections();
// Changes the view angles by a key of the viewer (F1/F2 tilt, F11/F12
// rotation, 0 none) and remakes the matrices.
void change_tilt_rot(int key);

// What the landmark settings dialogs show of the grid and Fermat settings
// (point_packing.cpp).
struct LandmarkGridSettings {
  int add_termpoints = 1, use_terms_only = 0, numsankiters = 1, iterate_landmarks = 1, rescale_big = 0, landcells = 6;
  double sankiters_window = 1.0;
  bool user_minima = false;  // some landmark has a minimum set by the user
};
LandmarkGridSettings landmark_grid_settings();
// The threads the landmark dialogs choose (worker_threads.cpp).
void set_user_land_threads(int n);  // user_land_threads
void reset_land_threads();          // user_land_threads and threads_to_use back to automatic (-1)

// --- worker threads as the user sets them (thread_settings.cpp) ---
extern int user_land_threads;      // -1 automatic, 0 serial, 2 to 32 threads
extern int use_permanent_threads;  // the pool stays up between searches (lmark xthreads)
void handle_land_threads();        // the threads option of lmark

// --- scores, minima, accessors and random numbers (landmark_scores.cpp) ---
// The tree of the buffer whose equally good moves are being marked (-1:
// none); the landmark swapper names it in its progress line.
extern int now_marking_tree;
// The landmark score of tree t: all configurations; configuration g over
// points first to end - 1.
double lmarkscore_all(int t);
double lmarkscore_choice(int t, int g, int first, int end);
// The minimum and maximum (on the bush) possible length of point p of
// character c, or of its whole configuration when p is negative.
double return_one_land_min(int c, int point);
double return_one_land_max(int c, int point);
// Over the active characters (all of them, or with active_taxa only the
// active taxa), the sum of the weighted least (most) possible steps; the
// least counts what complexes of ambiguous homology add.
double total_steps_bound(bool least, bool active_taxa);
// The least (most) possible steps of character c alone, unweighted; point p
// of a landmark configuration (negative: all of them).
double character_steps_bound(int c, int point, bool least, bool active_taxa);
// Steps above the minimum of character c, from what the last pass left in its record.
double character_extra_steps(int c);
// The homoplasy of a whole tree just scored at value.
double tree_homoplasy(double value);
// Minima were found by searches; marks every known minimum for
// recalculation (-3 after a rescaling, else -2 for a change of active taxa).
extern int did_searched_minima;
void all_land_minima_to_redo(int rescaled = 0);
// The user minimum of a flat point; refuses one that must be recalculated.
double must_re_search_lands_error(int point);
void handle_land_minima();  // the usmin option of lmark
// 1 when some point of the character's configuration has a positive user weight.
int land_has_weighted_points(int character);
// Of point l of configuration g: its factor, its user weight (1 when none is
// set) and its maximum point distance; the position along axis (0 x, 1 y,
// 2 z) that the last optimisation left at node n; the size of one cell of its
// grid along the axis.
double giveme_a_land_factor(int g, int l);
double giveme_a_land_wt(int g, int l);
double giveme_a_land_maxptdist(int g, int l);
double land_point_coordinate(int g, int l, int node, int axis);
double land_cell_size(int g, int l, int axis);
// 1 continuous, 0 another character that is no configuration, else 2 or 3.
int land_dimension_of(int character);
// Whether point p of configuration g moves between node and other; the
// landmark length of the branch below node; whether some active point of
// some weight moves along it (or along the path from ancestor down to node,
// for the collapsing rules that pass over nodes of left-out taxa); the
// landmark score that collapsing it adds.
int is_land_point_an_apo(int node, int other, int g, int p);
double brlen_4_lands(int node, const int* tree);
int is_land_branch_sup(int node, const int* tree);
int land_branch_support(int node, int ancestor);
double landcost_of_loosing_branch(int node, const int* tree);
double Distanciero_3d(double x1, double y1, double z1, double x2, double y2, double z2);
// The optimiser's own generator: k < 0 the serial seed, else worker k's.
void landrandinit(int k);
int landrand(int k);
void alloc_thread_ranseed_list(int n);

// --- the landmark block writer and TPS export (landmark_writer.cpp) ---
// Writes landmark characters first to end - 1 as one block of the matrix
// writer (mode, and lists of characters, nodes and points; null = no list).
void display_block_of_landmarks(int first, int end, int mode, const signed char* characters, const signed char* nodes,
                                const unsigned char* points);
// Writes one landmark configuration to the open file in TPS format, reading
// the character number (and an optional tree number) from the command.
void save_a_tps_file(CheckedFile& file);

// --- mapping reports (mapping_reports.cpp) ---
void effect_mapping();        // lmark map: the landmark score of trees
void effect_cmapping();       // lmark lscores: the score of every point
void effect_multi_mapping();  // lmark multimap: one point mapped many times
// A map the mappings show in the window's landmark viewer: the title of
// the tree, and count points, each with its configuration and its position
// at every node slot. Copies of one point (the multiple mapping) are shown
// as points of their own, without user connections.
struct LandmarkMapView {
  std::string title;              // the tree title of the map
  int first_point = 0;            // flat number of the first point (user connections name flat numbers)
  int count = 0;                  // points shown
  bool copies = false;            // copies of one point
  std::vector<int> config;        // configuration of each point
  std::vector<double> positions;  // x, y, z of point i at node slot v at 3 * (i * nodz + v)
};
// The window's landmark viewer, opened once per map while tree previews are
// on; it returns when the user goes on to the next map (Escape interrupts the
// command from inside it). Null in the headless program: nothing is shown.
extern void (*landmark_viewer)(const int* tree, const LandmarkMapView& map);
void set_landmark_viewer(void (*viewer)(const int* tree, const LandmarkMapView& map));  // the window's viewer

// --- landmark points packed for searches (search_packing.cpp) ---
// Packs the active landmark characters for a search (with the search
// memory) and starts the worker pool.
void sch_landpack();

// --- search-time scoring (search_point_scoring.cpp) ---
// The landmark score of a search tree (list: its internal nodes, parents
// first). save: the internal positions of every point are kept for the move
// estimates; whole 1: the points' values go to their whole-tree scores,
// otherwise to their candidate scores.
double sch_landoptimize(int* list, int* tree, int save, int whole);
void point_function_pointers();  // the down pass of the workers, chosen from the settings

// --- set fits and supported branches (set_fits.cpp) ---
// Under extended implied weighting, the landmark part of the score: of the
// tree just scored whole; of a candidate tree scored in full; the change
// estimated for a move.
double landfits_for_xpiwe();
double check_landfits_for_xpiwe();
double quick_landfits_for_xpiwe();
// Refuses weighting sets that mix landmark and other characters.
void xpiwe_ban_mixtures_of_dimensions();
// Records in bit b the branches of tree along which some landmark point
// moves (returns x); adds the branches of bit landtree_to_set to marks.
int mark_land_sup_branches(int b, const int* tree, int x);
void add_landmark_supports(int* marks);
// The bit of the supported branches that applies to the tree being stored
// (0 after a whole-tree scoring, else the accepted candidate's).
extern int landtree_to_set;

// --- error margins of move estimates (error_margins.cpp) ---
// Errors of the estimates, in whole percent 0 to 100: positive and negative
// ones of the search command, and of the swapping phase.
extern unsigned landerrmonitor[101], negerrmonitor[101], dynomonitor[101], negdynomonitor[101];
// The landmark score of the tree divided by the current clip.
extern double twodimdiv;
void initialize_landerrmonitor();  // before a search command: the counters cleared
void initialize_dyno_errmarg();    // as a swapping phase starts
// Counts the error of one estimate (the candidate's landmark score as
// estimated, and exact).
void process_error_margin(double estimate, double exact);
void set_dyno_errmarg();  // the margin follows the errors of the phase
// report 1: prints the report of the search (when asked for by lmark);
// report 0: statistic kind (0 mean, 1 spread, 2 minimum, 3 maximum, 4
// cases; -1 any other) of the errors of the last search.
double calculate_curlanderror(int report, int kind);

// --- estimates of moves (move_estimates.cpp) ---
// After a clip of a (c0 its former sister): the points' values on the
// divided tree (divscore, homoinddiv) and the estimated length of putting a
// back (0.5 when the margin is 1 or more).
double check_landmark_decrease(int* tree, int a, int c0);
// The estimated score increase of joining the clade of a, rerooted on the
// branch above b, to the branch above c, reduced by the error margin (never
// negative); fills the points' newscore and homoindnew.
double check_landmark_increase(int* tree, int a, int b, int c);
// The Fermat passes of the divided tree for one point; its length.
double divided_landiterpass(const int* tree, LandPoint* point, int a);
// Node s of the point's working positions on the Fermat point of i, j and k;
// the summed distance from s to those present.
double steiner_three(LandPoint* point, int i, int j, int k, int s);
// The working positions of p (and of a when internal) as last saved.
void reset_proper_ancvals(int a, int p);
// --- second guesses (second_guess.cpp) ---
// The landmark gain of relaxing, by local Fermat passes on a scratch copy
// of the working positions, the nodes around the new Steiner point of the
// clade of a rerooted on the branch above b and joined to the branch above
// c (0 when max_refermat_depth or max_refermat_iters is 0).
double make_second_guess(int* tree, int a, int b, int c);
// The Fermat passes of the second guess for one point (on xxpt): the gain.
double one_landmark_incremental(int* tree);
// The length of the star from s to i, j and k on xxpt (those present), and
// on the point's positions.
double xtrip(int i, int j, int k, int s);
double triplen(const LandPoint* point, int i, int j, int k, int s);
// Dimensions of the point being relaxed.
extern int gnumdims;

// --- exact rechecks of candidate moves (move_rechecks.cpp) ---
// The clade of a, rerooted on the branch above b, moved from the working
// tree into the parent array tree (landtbreroot) and joined to the branch
// above c (landtbrinsert; c = 0 the root's branch to taxon 0).
void landtbreroot(int b, int a, int* tree);
void landtbrinsert(int a, int c, int* tree);
// The working tree with that move made, into out, with its child arrays
// (l, r, s) and its internal nodes parents first (list); their number.
int land_moved_tree(const int* tree, int a, int b, int c, int* out, int* l, int* r, int* s, int* list);
// The tree whose candidates are rechecked.
extern int* ganc;
// The exact landmark score of ganc after that move (the points' newscore
// and homoindnew filled); the tree's supported branches go to bit slot.
double check_full_land_score(int b, int c, int a, int slot);
// Rescores the candidates of gooddest before end exactly (a the clipped
// node, b its rooting) and returns the best score: strict (relative 0 or
// no suboptimal) from bound, else from no bound, lowering suboptimal_limit.
// best_record and best_destination receive the best move that beats it;
// candidates beyond the best (or the limit) are dropped.
double recheck_good_landmark_moves(int* tree, CandidateMove* end, CandidateMove** best_record, int a, int b,
                                   int* best_destination, double bound, int relative);
// The landmark up and down parts of the candidate just scored, into record.
void fill_landmark_updns(CandidateMove* record);
// The landmark score parts of the move just estimated: what it adds on some
// points (less the error margin) and removes on others.
extern double curlandup, curlanddn;
void quick_set_curland_updn();

// --- Wagner builds (wagner_positions.cpp) ---
// The start tree of taxa a, b and c: the root on a, node ntax + 1 on their
// Fermat point; Fermat passes over the partial tree; the partial tree
// rescored (list receives its internal nodes).
void land_netnit(int a, int b, int c);
void wagner_landiterpass(int* tree);
void recalculate_points_for_wagner(int m, int* list, int* tree);

// --- the landmark data as they travel to the tasks of a parallel job (landmark_transfer.cpp) ---
// The landmark tables and grid settings of the data set, copied out of the
// arena (per-character tables have nc entries, goestoland nc + 1; the points
// of cell (taxon t, configuration g) are cells[t * landnc + g], x, y and z
// of each point, empty when the taxon lacks the configuration).
struct LandmarkTransfer {
  int landnc = 0, totlands = 0, rescale_big = 0, shrink_frame = 0;
  std::vector<double> landuserwts, landusermins, landuserfactors;  // totlands each
  std::vector<unsigned char> landims;
  std::vector<uint32_t> usambchoice;
  std::vector<int> landstartpoint;  // landnc
  std::vector<int> goestoland, gnumrecs, cumrecs;
  int landcells = 0, divcells = 0, skip_sankoff_cells = 0, iterate_landmarks = 0, maxiters = 0;
  double itercut = 0;
  int numsankiters = 0;
  double sankiters_window = 0, min_coord_shif = 0;
  int shake_grid = 0, use_low_mem_opt = 0, max_refermat_depth = 0, max_refermat_iters = 0;
  std::vector<std::vector<double>> cells;  // nt x landnc
};
// The landmark data in force (landnc 0: none, and nothing else is filled).
LandmarkTransfer landmark_transfer();
// Lays out the landmark tables of the data set being built (nt and nc set,
// the arena at the data's level) from t, which the caller has checked, and
// puts its settings in force (nothing when t holds no configuration); a cell without points gets room for its
// configuration with every point missing.
void put_landmark_transfer(const LandmarkTransfer& t);
