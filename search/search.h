// Search scoring, tree building, swapping and search commands. Only what the
// built folders reach so far is declared here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"

struct CandidateMove;
struct PackedNodeSets;

// Fills in the hooks of the search layer; the program calls it once at start (hooks.cpp).
void install_search();

// ---------------------------------------------------------------------------
// The engine variables and the score checkers in use (score_checkers.cpp)
// ---------------------------------------------------------------------------
//
// Checking a move is a bounded computation: a checker takes the rows (or
// nodes) of the move and the bound at which it stops early, and answers
// whether it ran to its end within the bound and with what cost. A checker
// stops at the first word or character that passes the bound; its cost then
// means nothing. Integer-weight checkers compare with the bound truncated
// towards zero, implied-weight checkers compare doubles.
struct MoveCheck {
  double cost;  // the added cost of the move (when within)
  bool within;  // the check ran to its end within the bound
};

extern double best_move_cost;       // the best destination's cost so far (clip or taxon to add)
extern double accept_slack;         // added to best_move_cost to make the checkers' bound
extern int* search_anc;             // the tree being optimised, built or swapped (parent array)
extern int tbring;                  // 1 while a TBR search is in progress
extern int skip_duplicate_check;    // 1 while trees are stored without the duplicate test
extern int making_move;             // 1 while a callback makes a move on the working tree
extern int clips_per_report;        // clips between calls of the search-status line
extern int ands_in_use;             // 1 when intersection clusters are used in this search
extern int* unchanged_tree;         // the tree before the current SPR move
extern long ie_sample_count;        // optimal trees met by the sampling of implicit enumeration
extern int unclip_uses_branch_set;  // 1 while the implied-weights reversal of a clip reads branch sets

// The score checkers in use, chosen together by set_score_checkers for the
// packing and weighting in force.
struct ScoreCheckers {
  // The added cost of joining the bit-packed rows a (the destination's) and
  // b (the moving subtree's, or a cluster's).
  MoveCheck (*set_pair)(const uint32_t* a, const uint32_t* b, double bound);
  // The added cost of the moving row m against the union of rows x and y (bit-packed cells).
  MoveCheck (*three_set)(const uint32_t* m, const uint32_t* x, const uint32_t* y, double bound);
  // Continues a set-pair check from its cost so far over the characters
  // outside the bit-packed cells: moving node or cluster m, destination node
  // or cluster d, mode 0 (two nodes), 1 (cluster m, node d) or 2 (two clusters).
  MoveCheck (*unpacked)(int m, int d, int mode, double so_far, double bound);
  // Continues a three-set check over those characters: node m against nodes x and y.
  MoveCheck (*unpacked_double)(int m, int x, int y, double so_far, double bound);
  // Builds the intersection lists of a cluster (moving side a, cluster b, mode).
  void (*and_list_builder)(int a, int b, int mode);
  // Relative fit differences of moves: the clip-site values (the moving
  // subtree's bit-packed row as the checks read it; returns the bound
  // tightened to the relative limit), and the value of one move.
  double (*fill_onclip_diff)(int clip_node, int sister, const uint32_t* moving_row, double bound);
  double (*relative_fit_difference)(int moving, int destination);
};
extern ScoreCheckers score_checkers;

// The move-acceptance callback for moves as good as the best: the end of the
// candidate records of one clip, the record of a strictly better move (or
// null), the clipped node, the node above whose branch the subtree is rooted,
// the node where it was clipped.
extern int (*move_checker)(CandidateMove* end, CandidateMove* best, int clipped, int rooted, int clip_site);

// Fills score_checkers for the packing and weighting in force.
void set_score_checkers();

// The evaluation stamp of the weighting sets of extended implied weighting:
// the running values of a set belong to the evaluation in progress exactly
// when its stamp equals xdopiwe_updated. next_xdopiwe_stamp starts an
// evaluation: the stamp grows by one; when it would reach 1,000,000,000 it
// restarts at 0 with every set in use reset (stamp 0, running values from
// the tree's). Every evaluation of every Part starts through it.
extern int xdopiwe_updated;

// ---------------------------------------------------------------------------
// Whole-tree search passes (whole_tree_passes.cpp, unpacked_passes.cpp)
// ---------------------------------------------------------------------------

// Optimises a tree (packed numbering) whole on the packed search data and
// returns its score. Mode 1 or less: down pass and score; 2: also the up
// pass of the internal nodes; 3: also the branch sets of the terminals; 4 or
// more: only the up pass, on the down-pass sets the previous pass left for
// the same tree (the value returned then means nothing).
double schoptimize(int* tree, int mode);

// Results of the last whole-tree pass: the non-landmark and landmark parts
// of the score (with landmark characters), and the weighted range
// extensions of the continuous characters (thousandths).
extern double onedimwhole, twodimwhole, continuous_length;

// ---------------------------------------------------------------------------
// The down pass of tree fusing (fusing_passes.cpp)
// ---------------------------------------------------------------------------
//
// Tree fusing compares two trees of the same terminals subtree by subtree:
// a down pass of each keeps per node what its subtree costs, in the tables
// below, which the fusing code points at one of the two sets of the search
// memory (the _a and _b tables) before each pass. Terminal entries must be
// 0 (the search memory zero-fills the fixed-weight tables; the per-character
// rows of the terminals are cleared by the fusing code).

// Set while fusoptimize runs: the bit-packed down passes of fixed weights
// then add each node's steps to fuse_steps[node].
extern int prepare_fusing;

// Per node: weighted steps below it (fixed weights); under implied weighting
// the steps of each record (totnc per node); the weighted extension of the
// continuous characters (units); their extension each (thousandths).
extern int* fuse_steps;
extern int** fuse_indsteps;
extern double* contfuse_steps;
extern int** contfuse_indsteps;

// ---------------------------------------------------------------------------
// Relative fit difference between two trees (relative_fit.cpp)
// ---------------------------------------------------------------------------

// The relative fit difference of going from the second tree to the first:
// F sums what the characters score worse on the first tree, C what they
// score better; (F - C) / F when F > C, 0 when equal, else -(C - F) / C.
// Leaves the step counters and search_anc of the second tree.
double RFD_from_scratch(int* first, int* second);

// ---------------------------------------------------------------------------
// Working-tree edits (working_tree.cpp)
// ---------------------------------------------------------------------------
//
// The working tree is search_anc with lef, rig and sis, in packed numbering
// (terminals 0 .. ntax - 1, taxon 0 a child of the root ntax). A clipped
// subtree is node x with its hanging node h = search_anc[x]: h keeps its
// parent entry and both child entries (one is x), x keeps sis[x], and
// neither is reachable from the root; a subtree clipped from the root itself
// has no hanging node and search_anc[x] = x. The edits leave the child order
// stated at each, which the destination order of the swappers follows.

// Detaches x (never taxon 0) with its hanging node h; the sister s of x
// takes h's place, and h's parent g gets the children (s, h's sister) in
// that order. Returns h's sister (ntax when x hung from the root: the tree
// then holds only taxon 0, in both of the root's slots).
int clip_node(int x);

// Joins the clipped x through its hanging node h onto the branch above t:
// h gets the children (t, x), t's parent g the children (t's sister, h).
// t = 0: onto the tree that holds only taxon 0 (x becomes the root's right
// child). Returns g (ntax for t = 0).
int insert_node(int x, int t);

// ---------------------------------------------------------------------------
// What the engine asks of the folders above it (hooks filled in their hooks.cpp)
// ---------------------------------------------------------------------------
//
// What the engine asks of a kind of character (see CharKind): complexes of
// dependent characters (links/) and landmark characters (landmarks/) in
// searches. Each answer starts as that of a program without them: no
// complexes (the others are then never asked), no landmark score. The
// slots asked per node or per move are plain function pointers.
struct EngineKind {
  int (*units)() = [] { return 0; };  // number of complexes in the search data
  // Whole-tree passes: the complexes' steps reset before a down pass; the
  // down pass at a node (its weighted steps); the up pass at a node; the
  // root's final data from its down-pass data; a node's final data cleared;
  // the steps subtracted from a step total.
  void (*reset_steps)() = [] {};
  int (*downpass)(int node, int tbr) = [](int, int) { return 0; };
  void (*uppass)(int node, int tbr) = [](int, int) {};
  void (*copy_root)() = [] {};
  void (*clear_final)(int node) = [](int) {};
  int (*extra_steps)() = [] { return 0; };
  // The complexes' steps kept, and given back after down passes that must
  // count nothing new (those of a rerooted path).
  void (*keep_steps)() = [] {};
  void (*give_back_steps)() = [] {};
  // The fits of the complexes added to f (extended: under extended implied
  // weighting, adding set members' steps to the sets).
  double (*tree_fits)(double f, int extended) = [](double f, int) { return f; };
  // Checkers: the cost so far with the complexes added.
  double (*check_move)(int m, int d, int mode, int tbr, double cost, double bound) = [](int, int, int, int, double cost,
                                                                                        double) { return cost; };
  double (*check_double_move)(int m, int x, int y, double cost, double bound) = [](int, int, int, double cost, double) {
    return cost;
  };
  double (*check_move_piwe)(int m, int d, int mode, int tbr, double cost,
                            double bound) = [](int, int, int, int, double cost, double) { return cost; };
  double (*check_double_move_piwe)(int m, int x, int y, double cost, double bound) = [](int, int, int, double cost,
                                                                                        double) { return cost; };
  // Implied-weights bookkeeping at clips (asked only when complexes exist):
  // the fit after their attachment steps at a clip are taken out (the fit
  // so far given), their steps given back, and their share of an exact move
  // score.
  double (*piwe_clip)(int x, int s, int tbr, double fit) = [](int, int, int, double fit) { return fit; };
  void (*piwe_unclip)(int x, int t, int branch_set) = [](int, int, int) {};
  double (*full_score)(int m, int d, int tbr) = [](int, int, int) { return 0.0; };
  // TBR under implied weighting with asymmetric complexes: after a clip (its
  // steps taken out), the change of fit of every rooting of the clipped
  // subtree added to root_change_cost and its cluster minima; the steps the
  // checkers read pointed at a rooting (0 own, 1 cluster at, 2 point at).
  void (*rooting_fits)(int clip) = [](int) {};
  // Extended implied weighting: the checks, the saving of a clip (the
  // saving so far given) and the share of an exact move score.
  double (*check_move_xpiwe)(int m, int d, int mode, int tbr, double cost,
                             double bound) = [](int, int, int, int, double cost, double) { return cost; };
  double (*check_double_move_xpiwe)(int m, int x, int y, double cost, double bound) = [](int, int, int, double cost,
                                                                                         double) { return cost; };
  double (*xpiwe_clip)(int x, int s, int tbr, double saving) = [](int, int, int, double saving) { return saving; };
  double (*xpiwe_full_score)(int m, int d, int tbr) = [](int, int, int) { return 0.0; };
  void (*rooting_steps)(int kind, int at) = [](int, int) {};
  // Node clusters: the complexes' part of cluster k emptied; a node's branch
  // data taken into its cluster for good (the whole-tree pass and the
  // rebuilds); every cluster the incremental updates widened given back
  // what it held before them; a terminal not yet in the tree given its own
  // data as branch data.
  void (*cluster_clear)(int k) = [](int) {};
  void (*cluster_add)(int node) = [](int) {};
  void (*clusters_back)() = [] {};
  void (*own_branch)(int node) = [](int) {};
  // The cluster of a node that is alone in it holding only the node's branch
  // data (until given back).
  void (*cluster_of_one)(int node) = [](int) {};
  // Some complex has asymmetric costs (the outgroup of Wagner trees then stays first).
  int (*asymmetric)() = [] { return 0; };
  // Landmarks: the landmark score of a tree (node list, tree); under
  // extended implied weighting the fits of constant-weight landmark
  // characters; the branches the landmarks support marked.
  double (*score)(int* list, int* tree) = [](int*, int*) { return 0.0; };
  double (*constant_fits)() = [] { return 0.0; };
  void (*mark_supported)(int* tree) = [](int*) {};
  // The search collapsers: the complexes support the branch between node and
  // its ancestor under the rule of a code (1 rule 3, 2 ambiguous, 3 rule 1);
  // the landmark supports found by the last scoring added to the marks.
  int (*support)(int code, int node, int ancestor) = [](int, int, int) { return 0; };
  void (*add_supports)(int* marks) = [](int*) {};
  void (*tree_to_set)(int value) = [](int) {};
  // Landmarks: the user weights of all the points of the data set (a
  // negative weight meaning none, taken as 1) and their number, which
  // resampling perturbs point by point; null and 0 without landmark data.
  double* (*point_weights)(int* count) = [](int* count) -> double* {
    *count = 0;
    return nullptr;
  };
  // Incremental updates of the working tree: the complexes brought up to
  // date after an edit (start node, clipped node or -1, TBR in progress,
  // the tree, a callback making a move).
  void (*reoptimize)(int start, int clipped, int tbr, int* tree, int making_move) = [](int, int, int, int*, int) {};
  // The landmark score parts of the move just made, quickly.
  void (*quick_move_update)() = [] {};
  // Wagner trees: the landmark positions of the start tree of a, b and c;
  // refined over the tree under construction; the estimated increase of
  // joining node m at the branch above d; recomputed after an insertion;
  // the option that recomputes the positions after every insertion.
  void (*wagner_start)(int a, int b, int c) = [](int, int, int) {};
  void (*wagner_refine)(int* tree) = [](int*) {};
  double (*insertion_increase)(int* tree, int m, int d) = [](int*, int, int) { return 0.0; };
  void (*wagner_recalculate)(int m, int* list, int* tree) = [](int, int*, int*) {};
  int (*slower_wagner)() = [] { return 0; };
  // The search frame: as a search with landmarks starts, the weighting sets
  // that mix landmark and other characters refused, and the monitor of
  // approximation errors cleared; the dynamic error margin switch, and that
  // margin set from the errors seen once the staged margin reaches its last
  // stage.
  void (*ban_dimension_mixtures)() = [] {};
  void (*clear_error_monitor)() = [] {};
  int (*dynamic_margin)() = [] { return 0; };
  void (*set_dynamic_margin)() = [] {};
  // At the end of bbreak and mult: the precision of the landmark estimates
  // of the search, when the user asked for it.
  void (*error_report)() = [] {};
  // Swapping by estimates: after a clip of a (c0 its former sister), the
  // estimated landmark score of putting it back (the divided tree's values
  // kept for the estimates); the estimated landmark score added by joining
  // the clade of a, rerooted on the branch above b, to the branch above c
  // (less the error margin); the gain of relaxing the nodes around such a
  // move (the second guess; second_guesses 0 when it is off); the working
  // positions of a and p as the last full scoring left them; the error
  // counters of a swapping phase cleared.
  double (*decrease)(int* tree, int a, int c0) = [](int*, int, int) { return 0.0; };
  double (*join_increase)(int* tree, int a, int b, int c) = [](int*, int, int, int) { return 0.0; };
  int (*second_guesses)() = [] { return 0; };
  double (*second_guess)(int* tree, int a, int b, int c) = [](int*, int, int, int) { return 0.0; };
  void (*restore_working)(int a, int p) = [](int, int) {};
  void (*start_phase)() = [] {};
  // The candidates of gooddest before end rescored exactly (strict from
  // bound, or under the suboptimal limit when relative is set): the best
  // score, its record and destination when one beats it, the others beyond
  // dropped; the exact landmark score of one move of the tree (a clipped,
  // rerooted above b, joined above c); the landmark parts of the move just
  // scored into a record.
  double (*recheck)(int* tree, CandidateMove* end, CandidateMove** best, int a, int b, int* best_destination,
                    double bound, int relative) = [](int*, CandidateMove*, CandidateMove**, int, int, int*, double,
                                                     int) { return 0.0; };
  double (*exact_move)(int* tree, int a, int b, int c) = [](int*, int, int, int) { return 0.0; };
  void (*fill_parts)(CandidateMove* record) = [](CandidateMove*) {};
  // The working tree (parent array) with the move made, as the exact
  // rescoring made it.
  void (*make_move)(int* tree, int a, int b, int c) = [](int*, int, int, int) {};
  // Whether the minimum of some landmark character changed since the flag
  // was cleared (clear 1 clears it).
  int (*minimum_changed)(int clear) = [](int) { return 0; };
  // The tree of the buffer whose equally good moves are being marked (-1:
  // none): a swap that collapses for it shows "Swapping" with its number.
  int (*marking_tree)() = [] { return -1; };
};
extern std::array<EngineKind, char_kinds> engine_kinds;
// The engine record of kind k.
inline EngineKind& engine_kind(CharKind k) { return engine_kinds[static_cast<std::size_t>(k)]; }

// --- sectorial searches: their depth, their limit and what they hand on ---
// Depth of recursive sectorial searches (0: none runs; newtech/sector_recursion.cpp).
extern int ss_recurse_level;
// Most recursion levels of user-instructed sectors (newtech/sectsch_settings.cpp).
extern int ss_maxrecurse;
void set_sector_recursion_limit(int levels);  // ss_maxrecurse
// While the user's commands run inside a sector, the whole tree that the
// outermost level searches, as it was when that level entered its sector,
// in the data set's own numbering (nodz entries of the whole data set, the
// root slot holding the node count); empty outside any level
// (newtech/sector_recursion.cpp).
std::vector<int> outermost_search_tree();
// The exclusive sectors of tree number tree_number of the buffer divided in
// parts that are small enough to be sent (below half the taxa); with keep 0
// the even sizes of serial sectorial searches apply, with 1 those of the job
// (newtech/parallel_sectors.cpp).
int calculate_sectors_to_launch(int tree_number, int parts, int keep);

// Prepares the search state before the handler of each command (c: ';' inside a nested loop).
void precheck(CommandHandler handler, int c);
// A Wagner tree (with the search's random seed) built into slot of the tree
// buffer and swapped by TBR: its score (the landmark minima found by
// searches; landmark_swapper.cpp). The search state closed again.
double wagner_and_tbr(int slot);
void close_search();

// State of the running sectorial search, kept across the user's sector
// commands: the tree, the reports given, the replication and the best score.
extern int current_treenum, no_reports_yet, current_replication;
void clear_current_replication();  // current_replication 0: no replication under way
extern double overall_bestscore;

// A sectorial search runs the user's commands for each sector (newtech/sectsch_settings.cpp).
extern int use_user_ss_insts;

// Taxa of the data set (realnt); set at every data read (frame/search_frame.cpp).
extern int realnt;

// The average support of the last group-support summary ("lastsupp"), and
// its setting from per-node values over trees: the sum, over the internal
// nodes above the root (nodes: the node count), of value x 100 / trees, divided by the taxa
// not set aside in excluded (may be null) less 2 (average_support.cpp).
extern double jaksumtotfreq;
void set_jaksumtotfreq(const int* values, const signed char* excluded, int nodes, int trees);

// The score distance within which worse trees are kept, and the best score
// of the trees in memory when a search starts.
extern double suboptimal;
// Settings of searches that sectors may change.
struct SearchSettings {
  double startscore = 0.0;  // the best score of the trees in memory when a search starts
  int cluster_wagner = 0;   // taxa at which Wagner builds form node clusters (0: never)
  int xreports = 0;         // the running command prints status lines
};
extern SearchSettings search_settings;
inline const double& startscore = search_settings.startscore;
// Sets the absolute and relative suboptimal values (as subopt does);
// keep_suboptimal gives both back when the guard goes.
void set_suboptimal(double absolute, double relative);
struct SuboptimalKept {
  Keep<double> absolute, relative;
};
[[nodiscard]] SuboptimalKept keep_suboptimal();

// With tree constraints, the constraint pseudo-characters optimised on a search tree.
void prepare_constraints(int* tree);

// Two nodes that the region computations of tree constraints leave (-1:
// unset); with floating taxa a destination walk may pass below them.
extern int hardfixpoint, endfixpoint;

// The temporary constraint tree of perturbed searches (hinod ints, scratch of
// the command; temporary_constraints.cpp).
extern int* perthardconst;

// The swap counters, the limit of trees and the progress state cleared
// before branch swapping outside searches (frame/search_frame.cpp).
void reset_swap_state();

// ---------------------------------------------------------------------------
// Clip sequences and rearrangement counters (clip_sequences.cpp)
// ---------------------------------------------------------------------------

// The clipping order of a swap (hinod entries; entry 0 is no clip, entries
// 1 .. hinod - 1 name the nodes in the order the swappers clip them).
extern int* prearranglist;

// Rearrangements examined by the running search: a count kept below one
// billion and the billions; the number shown is bigrearrangs * 1e9 + numrearrangs.
extern uint64_t numrearrangs, bigrearrangs;
void clear_rearrangement_count();  // numrearrangs and bigrearrangs 0

// --- settings of the swappers (commands/bbreak.cpp) ---
// The distance limit of the limited swappers; 2 asks for the preprocessed
// clipping sequence; the clipping order is random.
extern int tbr_distlim, use_prearrangs, randomize_clipping_sequence;

// ---------------------------------------------------------------------------
// Implied-weights step bookkeeping at clips (iw_bookkeeping.cpp)
// ---------------------------------------------------------------------------

// The weighting sets' share of the saving of the last clip that had sets.
extern double xdopiwe_rfd_setdiff;

// The highest score of the trees a search keeps (suboptimal searches), and
// its lowering to limit (kept when already lower).
extern double suboptimal_limit;
void lower_suboptimal_limit(double limit);

// ---------------------------------------------------------------------------
// Wagner trees (wagner.cpp)
// ---------------------------------------------------------------------------

// Settings of the addition sequences (the options of mult): look-ahead of
// the informative sequence (0 off, 1000000000 all), of selected sequences
// (0 off), the criterion of the best quartet (0 largest difference, 1
// closest, 2 furthest), and the taxa at which node clusters are formed (0
// never).
extern int informative_addseqs, selected_addseqs, use_minimum_addseq;
inline const int& cluster_wagner = search_settings.cluster_wagner;

// ---------------------------------------------------------------------------
// The status line of searches, its checkpoint and the end of every search (search_status.cpp)
// ---------------------------------------------------------------------------

// Percentage of taxa added by the running Wagner build (0: none builds).
extern int wagner_percentage;

// The search's checkpoint without a status line, for steps that may take
// seconds between two status lines: at most about once a second trees are
// saved when due, the time-out is checked and the interrupt keys polled
// (userstop then tells the search to stop).
void search_checkpoint();

// Swappers mark the supported branches of the tree they start from, so that
// moves within an unsupported part are known to give no new collapsed tree
// (`qcollapse`; 1 at start).
extern char quick_collapse;
void qcollapsecom();

// What the end of a search asks of the folders above (filled in their
// hooks.cpp). Each answer starts as that of a program without them: no
// parallel task totals.
struct SearchStatusHooks {
  // Parallel runs: a task adds the finished search's counts to its run totals.
  void (*set_inc_numrearrangs)() = [] {};
  // Parallel runs: a task keeps the best score that its searches report.
  void (*set_inc_values)(double score) = [](double) {};
};
extern SearchStatusHooks search_status_hooks;

// --- the state of the running search command (frame/search_frame.cpp, frame/search_status.cpp) ---
// The running command prints status lines (the sum of its report settings).
inline const int& xreports = search_settings.xreports;

// The algorithm shown (index into the status line's names), xmult running, a
// perturbation phase running, every score taken as none.
extern int curalg, xmulting, perturbating, emulating_tradrat;

// When the status line last became a permanent record.
extern time_t last_record;

// The tree-buffer limit a search's check recorded (0: none recorded).
extern int real_maxtrees;

// The implicit enumeration left the search memory to be released (implicit_enumeration.cpp).
extern int out_of_new_ienumcom;

// Rearrangements examined: a count below one billion, and the billions.
extern uint64_t numrearrangs, bigrearrangs;

// ---------------------------------------------------------------------------
// Move acceptance and the tree buffer during swapping (move_acceptance.cpp)
// ---------------------------------------------------------------------------

// Puts the storing callback back into move_checker.
void reset_move_checker();

// Landmarks (landmarks/): the landmark parts of the up and down passes of
// the candidate move judged. Starts as a program without landmarks: nothing.
struct MoveAcceptanceHooks {
  void (*set_curland_updn)(double up, double down) = [](double, double) {};
};
extern MoveAcceptanceHooks move_acceptance_hooks;

// The relative-fit tolerance of kept trees.
extern double relative_suboptimal;

// The tree being swapped; the distance limit of the limited swappers (0: none).
extern int now_being_swapped, tbr_distlim;

// Rearrangements accepted as good as the best.
extern long acceprearrangs;
void set_accepted_rearrangements(long count);  // acceprearrangs, as the reports give it

// ---------------------------------------------------------------------------
// Intersection clusters (intersection_clusters.cpp)
// ---------------------------------------------------------------------------

// One ordering bucket of ordered and-lists: a list of cells and one of
// their masks, each with its start and its cursor (room for nc8 entries).
struct AndOrderBucket {
  int* cells;
  int* cell_at;
  int* masks;
  int* mask_at;
};

// The 17 buckets in use (by count of undecided fields, 0 to 16); a
// recursive sectorial search keeps each level's.
extern AndOrderBucket* and_ord_list;

// ---------------------------------------------------------------------------

// The search commands bbreak and mult, and their settings (bbreak.cpp, mult.cpp)

// The swap settings (bbreak's options, read by every search): swap by TBR
// (else SPR); keep equally good and suboptimal trees up to the buffer size;
// stop once the buffer is full; clip in a preprocessed order (2: build it
// for the next swap); re-optimise the whole tree after each move; replicated
// searches go from the Wagner tree straight to TBR; a parallel task clips
// only its share; landmark swapping raises its error margin in stages; the
// order of the intersection lists (0 or 1). The distance limit and the
// random clipping order are declared with the engine's settings above.
extern int bbreak_tbr, bbreak_mulpars, bbreak_fillonly, use_safe_unclip, skip_spr_phase, zapswap,
    use_late_plandsch_errmarg, use_ordering;

// The number of the last tree bbreak swapped.
extern int cutswapis;

// The command bbreak.
void bbreakcom();

// A branch swapper: (tree in packed numbering, number of the tree in the
// buffer, mode: 0 single tree, > 0 multiple trees up to that buffer size,
// < 0 single tree after an SPR swap) -> the score of the final tree.
using Swapper = double (*)(int* tree, int tree_number, int mode);

// The settings of mult: replications, trees kept per replication, the
// swapper (null: none), ratchet iterations per replication, drifting, all
// replications' trees kept, the swappers' clips between status lines (0:
// their own rate).
extern int mult_replications, mult_hold;
extern Swapper mult_swapper;
extern int mult_ratchet_iterations, mult_drift, mult_keepall, user_cuts_for_report;

// The hits of the best score in the last mult.
extern int macro_last_numhits;

// The command mult.
void multcom();

// ---------------------------------------------------------------------------
// The ratchet and tree drifting (ratchet.cpp, drift.cpp, perturbed_search.cpp)
// ---------------------------------------------------------------------------

// The ratchet's settings: iterations, substitutions (moves accepted in a
// perturbation phase), the percentages of characters up-weighted (doubled)
// and down-weighted (set to 0), an equally weighted cycle, the share of the
// perturbation swap after which it is abandoned (0: never), auto-fusing
// frequency (0: none), rounds and dumping, the stop score (0: none), the
// period of unconstrained cycles (0: never constrained), the traditional
// form (a full TBR swap under the perturbed weights).
extern int ratiters, ratshift, ratupfact, ratdnfact, ratequals, ratgiveupperc;
extern int ratfusefreq, ratfuserounds, ratfusedump, rathard, dotradrat;
extern double ratstop;
// The settings of tree drifting.
struct DriftSettings {
  int dftiters = 30;        // drift iterations
  int dftshift = 60;        // rearrangements tried per iteration
  int dftnumflat = 0;       // flat iterations
  int dftflatshift = 60;    // rearrangements per flat iteration
  int dfttakequals = 1;     // every other iteration takes equally good moves only
  int dft_skippert = 0;     // only equally good moves in every iteration
  int dfthard = 0;          // period of unconstrained cycles
  int dftgiveupperc = 99;   // the give-up share
  int dftfusefreq = 0;      // drifted trees are fused every that many
  int dftfuserounds = 3;    // rounds of fusing
  int dftfusedump = 1;      // fusing drops the worse trees
  double dftmaxabs = 1.0;   // largest absolute fit difference accepted
  double dftmaxrel = 0.2;   // largest relative fit difference accepted
  double dftrflat = 0.0;    // fit difference of flat iterations
  double dftxfactor = 3.0;  // factor of suboptimal moves
  double dftstop = 0;       // drifting stops at this score (0: no stop)
};
extern DriftSettings drift_settings;
// The drift, search and sectorial settings and the sector state back to
// their start-up values (for test fixtures that changed them).
void reset_search_records();

// Drifting's settings: iterations, substitutions, the absolute and relative
// fit differences accepted, the "flat" first iterations (their number,
// relative fit difference and substitutions), the rejection factor of worse
// rearrangements, every other iteration taking equally good moves only,
// only equally good moves in every iteration ("nopert"), the period of
// unconstrained cycles, the stop score, the give-up share and auto-fusing.
inline const int& dftiters = drift_settings.dftiters;
inline const int& dftshift = drift_settings.dftshift;
inline const int& dftnumflat = drift_settings.dftnumflat;
inline const int& dftflatshift = drift_settings.dftflatshift;
inline const int& dfttakequals = drift_settings.dfttakequals;
inline const int& dft_skippert = drift_settings.dft_skippert;
inline const int& dfthard = drift_settings.dfthard;
inline const int& dftgiveupperc = drift_settings.dftgiveupperc;
inline const int& dftfusefreq = drift_settings.dftfusefreq;
inline const int& dftfuserounds = drift_settings.dftfuserounds;
inline const int& dftfusedump = drift_settings.dftfusedump;
inline const double& dftmaxabs = drift_settings.dftmaxabs;
inline const double& dftmaxrel = drift_settings.dftmaxrel;
inline const double& dftrflat = drift_settings.dftrflat;
inline const double& dftxfactor = drift_settings.dftxfactor;
inline const double& dftstop = drift_settings.dftstop;

// The last drift stopped because an island of equally good trees held a single tree.
extern int display_island_message;

// The commands ratchet and drift.
void ratchetcom();
void driftcom();

// Set by the last perturbation pass: in ratchet form, a whole cycle of clips found no move.
extern int single_tree_island;

// ---------------------------------------------------------------------------
// Resampling, stability indices and consensus estimation (resampling.cpp,
// stability_indices.cpp, consensus_estimation.cpp)
// ---------------------------------------------------------------------------

// The settings of resample, kept between commands.
extern int resample_kind;          // 0 symmetric, 1 jackknife, 2 Poisson bootstrap, 3 standard bootstrap
extern int resample_replications;  // replicates
extern int resample_delprob;       // deletion probability in percent (jackknife), 0 to 99
extern int resample_symprob;       // probability of change in percent (symmetric), 0 to 50
extern int resample_freqcut;       // cutoff of the frequency summary, 50 to 100
extern int resample_gccut;         // cutoff of the GC summary, 0 to 100
extern int resample_summaries;     // 1 group frequencies, 2 GC values, 4 frequency slopes
extern int resample_savetrees;     // the replicate consensus trees are saved in the tree buffer
extern int resample_nozerowt;      // symmetric resampling lowers weights instead of deleting
extern int boot_softening;         // 0 to 100: extra bootstrap draws, mean of the Poisson bootstrap
extern int sample_configs;         // landmark data are resampled as whole configurations
void set_sample_configs(int on);   // sample_configs (the landmark options)
extern int allow_all_commands;     // commands normally refused while resampling are allowed

// The search command run on each replicate (with ";" and the end mark), shared
// by resample, resample sibyl and qnelsen; the default is installed at the
// next run while the flag is set.
extern std::string resample_command;
extern int resample_default_pending;

// The characters the last resampler kept and changed.
extern int resampled_kept, resampled_changed;

// The thresholds of the Poisson bootstrap: per mean 1 to 6, 1000 x P(X <= k)
// rounded up, for k = 0 to 4.
extern const int poisson_thresholds[6][5];

// Handler of resample.
void resamplecom();

// The per-replicate trees of the running resampling (parent arrays) and how many are done.
extern int** autosave_jak_trees;
extern int autosave_num_jak_trees;

// The settings of resample sibyl.
extern int sibyl_delprob, sibyl_replications, sibyl_default_pending;

// The settings of qnelsen, and its handler.
extern int qnelsen_replications, qnelsen_select, qnelsen_strictperc, qnelsen_majorcut, qnelsen_default_pending;
void qnelsencom();

// What these commands ask of the consensus subsystem, which fills them in at start.
struct ResamplingHooks {
  // The strict consensus of the trees in memory (collapse: under the rule in force).
  void (*strict_of_memory)(int* result, signed char* excluded, int collapse) = [](int*, signed char*, int) {};
  // The strict consensus of n trees, without collapsing.
  void (*strict_of_trees)(int** trees, int* result, int n, signed char* excluded) = [](int**, int*, int, signed char*) {
  };
  // Group frequencies, GC values (same arguments) and frequency slopes of replicate trees, drawn.
  double (*frequencies)(int kind, int reference, int** trees, int number, int* result, int cut, int tree_number,
                        int probability, signed char* excluded) = [](int, int, int**, int, int*, int, int, int,
                                                                     signed char*) { return 0.0; };
  double (*gc_values)(int kind, int reference, int** trees, int number, int* result, int cut, int tree_number,
                      int probability, signed char* excluded) = [](int, int, int**, int, int*, int, int, int,
                                                                   signed char*) { return 0.0; };
  void (*slopes)(int kind, int number, const int* changed, const int* kept, int probability) = [](int, int, const int*,
                                                                                                  const int*, int) {};
};
extern ResamplingHooks resampling_hooks;

// ---------------------------------------------------------------------------
// The search-command frame (search_frame.cpp)
// ---------------------------------------------------------------------------
//
// precheck runs before the handler of every command. For the search commands
// (bbreak, mult, ratchet, rebuild, ienum, qnelsen, drift, sectsch, pfijo,
// xmult, tfuse, resample) it checks and packs, resets the counters, chooses
// the search collapser, cleans the trees in memory and sets doing_a_search;
// a command word followed by ":" only sets options and passes untouched.
// end_of_search closes what it opened.

// The replication within a replication of the running search (-1: none);
// xmult drives the search on its own.
extern int sub_replication, autoxmulting;

// What the window's new-technology dialogs read of the search settings (the
// dialogs change them only through the commands they compose, except the
// level, which the level dialogs set directly): the search level in force,
// xmult's rounds of tree fusing, and the size from which sectors get
// combined analyses.
double search_level_in_force();
void set_search_level_in_force(double level);
int xmult_fuse_setting();
int sector_combination_size();

// The staged error margin of landmark swapping: the stages defined (at most
// ERRMARG_STAGES), each stage's margin and the percentage of a swapping pass
// at which it begins, the stage reached (6 at start: past every stage), and
// the margin in force.
constexpr int ERRMARG_STAGES = 5;
extern int numstages_plandsch_errmarg;
extern double stage_plandsch_errmarg[ERRMARG_STAGES];
extern int late_plandsch_errmarg[ERRMARG_STAGES];
extern int at_stage_plandsch_errmarg;
extern double plandsch_errmarg;
// Sets the margin in force and the stages (their margins and percentages;
// none: one margin for the whole swapping), as the landmark options give them.
void set_landmark_error_margin(double margin, int stages, const double* margins, const int* percentages);
// The margin in force now (the dynamic margin of landmark searches moves it).
void set_current_landmark_error_margin(double margin);

// ---------------------------------------------------------------------------
// Search-support helpers and the command subopt (search_support.cpp)
// ---------------------------------------------------------------------------

// Seeds of replications: when non-zero each replication's seed is the
// previous one plus this; when 0 each is drawn at random and checked against
// the earlier ones (`rseed :N`).
extern int seed_increment;

// Trees first .. end - 1 become the next automatic tree group, named name
// (when automatic groups are on and no resampling runs); membership of the
// other groups is kept.
void put_in_autotreegroups(int first, int end, const char* name);

// Handler of subopt: "subopt N x R;" sets the absolute and relative
// tolerances, "subopt: T / P;" the absolute one from tree T's collapsing
// costs, "subopt;" lists them.
void suboptcom();

// What the helpers ask of parallel runs (parallel/ fills it in; until then
// nothing is recorded): every score shown is offered to the record of the
// best score of the whole run.
struct SearchSupportHooks {
  void (*offer_best_score)(double score) = [](double) {};
};
extern SearchSupportHooks search_support_hooks;

// ---------------------------------------------------------------------------
// The TBR swappers (tbr_swapper.cpp, limited_tbr.cpp)
// ---------------------------------------------------------------------------

// With skipclips set, the next tbrswap (which clears it) clips only the
// nodes marked in skipcliplist (a byte per node: the caller marks
// terminals; the swap marks every internal node whose terminals are all
// marked, and keeps the marks true as subtrees move).
extern int skipclips;
extern unsigned char* skipcliplist;

// ---------------------------------------------------------------------------
// A TBR swap shared by several processes (shared_tbr_swap.cpp)
// ---------------------------------------------------------------------------
//
// Every process holds a copy of one tree and clips its own share of the
// nodes; one of them decides which of the moves found are made, and every
// copy makes those moves in the same order. The swap works one clip at a
// time on the caller's choice: a clip searched for its best move, then the
// subtree put back, or the move made, when the caller has the verdict.

class TbrSwap;

// A move of the working tree: the clipped node, the node of the clipped
// subtree that becomes its root and the node above whose branch it goes;
// the subtree's own rooting node and the clipped node's former sister (the
// old place), and the score of the tree after the move.
struct SharedMove {
  int clip = 0, root = 0, dest = 0;
  int own_root = 0, sister = 0;
  double score = 0;
  bool improves() const { return root != own_root || dest != sister; }
};

class SharedTbrSwap {
 public:
  // Prepares a search as bbreak does and starts the swap of the first tree
  // in memory (at least one is needed) as the working tree.
  SharedTbrSwap();
  ~SharedTbrSwap();
  SharedTbrSwap(const SharedTbrSwap&) = delete;
  SharedTbrSwap& operator=(const SharedTbrSwap&) = delete;

  static int taxa();                   // terminals of the swapped tree (ntax; the root is node ntax)
  static int nodes();                  // its node slots (hinod)
  double score() const;                // the running score
  void report(bool with_score) const;  // the search-status line, when due
  // Counts the rearrangements of clipping x, then clips it and finds its
  // best move, the subtree left clipped; false (nothing clipped) for the
  // root or a clip that hard tree constraints forbid.
  bool clip_and_search(int x, SharedMove& found);
  bool clipped() const { return clipped_; }
  // The clipped subtree back in its old place, the score as before the clip.
  void put_back();
  // Makes the move for the clipped subtree: the one clip_and_search found,
  // or the one good_move scored. A move to the old place puts the subtree back.
  void make();
  // Whether the move can be made on the current, unclipped tree (changes nothing).
  bool legal(int c, int r, int d) const;
  // Clips c (move.own_root and move.sister take the old place) and scores
  // the move of the subtree rooted at r onto the branch above d: true when
  // it makes the tree better (move.score then holds the new score). The
  // subtree stays clipped either way.
  bool good_move(int c, int r, int d, SharedMove& move);
  // Ends the swap: with keep, the final tree, scored in full, goes into the
  // first tree slot; else no tree is kept. The search state is closed
  // either way. The final score (-1 without keep).
  double finish(bool keep);
  static std::string score_text(double score);  // a score as the search reports show it

 private:
  TbrSwap* swap_ = nullptr;
  bool clipped_ = false;
  double before_clip_ = 0;
  // The move of the clip: rooting node, destination, insertion cost, score.
  int pending_root_ = 0, pending_dest_ = 0;
  double pending_cost_ = 0, pending_score_ = 0;
};

// ---------------------------------------------------------------------------
// Search collapsers (collapsers.cpp)
// ---------------------------------------------------------------------------
//
// The twins of collapsing rules 1, 3 and ambiguous on the packed data of a
// search tree that schoptimize has just scored (down and up pass): each
// marks in supported (per node) the internal nodes whose branch the data
// support, the root always.

// The collapsing level of searches (the code of the rule in force; 0: none)
// and the collapser in force (set_collapse_level chooses both).
extern int collapse_level;
extern void (*schcollapser)(int* tree, int* supported);

// ---------------------------------------------------------------------------
// Swap collapsing (swap_collapsing.cpp)
// ---------------------------------------------------------------------------

// 0 normally; 1 while swap collapsing runs; 2 while swap Bremer supports run.
extern int swapcollapse;

// Per packed node, the support marks the collapsing callback clears for the
// nodes an accepted move destroys.
extern int* swapcollapse_suprt;

// Swap Bremer supports of a tree (plain numbering) by TBR within the
// suboptimal limit: per node, how much worse the best move that breaks its
// group is (global_bremer_value) and that move's relative fit difference
// (global_RFD_value); 1e10 when no move within the limit breaks it. relative
// asks for the relative values in the data set's numbering (else the
// absolute ones); with ignorelong 2 both are combined into one value.
void effect_swap_bremer(int* tree, const signed char* ignore, int relative);
extern double *global_bremer_value, *global_RFD_value;

// 0 plain; 1 relative supports only from trees within the absolute support;
// 2 combined supports. The combination: the share of the relative
// difference kept (1 - prob), the scale of the absolute one, and the
// second formula.
extern int ignorelong;
extern double bremer_combine_prob, bremer_combine_ultrafactor;
extern int use_alt_combrem;
void set_bremer_support_kind(int kind);  // ignorelong: 0 plain, 1 within the absolute support
// Combined supports (ignorelong 2), by the second formula when alternative.
void combine_bremer_supports(bool alternative);
void set_bremer_deletion_probability(double probability);  // bremer_combine_prob
void set_bremer_absolute_factor(double factor);            // bremer_combine_ultrafactor
// Combined supports with the combination's defaults (the absolute factor
// 0.25 under implied weighting), as the external swapper uses them.
void combine_bremer_supports_by_default(bool weighted);

// The score of the tree whose Bremer supports are being found.
extern double bremer_compval;

// The floating-taxa report asks the next swap-collapsing swap for the
// floaters callback (cleared by the swapper), which fills one record per
// node: the largest rerooting distance [0], the number of equally good
// moves of the node [3] and the largest distance it moves [4] ([1] and [2]
// are the report's own).
extern int mark_the_floaters;
extern int (*flolis)[5];

// Set by the sampling of optimal trees in implicit enumeration when more
// than 2147483647 optimal trees were met.
extern int sample_may_be_biased;

// One combined support from an absolute and a relative one (the fit of the
// first extra step scales it under implied weighting).
double combined_bremer(double absolute, double relative, double first_step_fit);

// ---------------------------------------------------------------------------
// Implicit enumeration (implicit_enumeration.cpp)
// ---------------------------------------------------------------------------

// The command ienum: the exact search by implicit enumeration ("!" no pair
// pre-check, "-" no lower bounds, "&" a random sample of the optimal trees).
void ienumcom();

// Its settings for the run: lower bounds of the taxa not yet added in use,
// a sample of optimal trees taken, both children of a listed node screened
// together first; quick_collapse as the run found it; the progress text.
extern int useadmins, ie_take_sample, ie_pair_precheck, qcolon;
extern std::string iestring;

// ---------------------------------------------------------------------------
// Tree rebuilding (rebuild.cpp)
// ---------------------------------------------------------------------------

// The settings of rebuild (they keep their values between commands): cycles
// per run; clades clipped per cycle as a percentage of the taxa, or an
// absolute range; largest clade as a percentage or in taxa; ancestors
// re-inserted first; the score to give up at (0: never); cycles without a
// matching score before going back to the best tree, and the excess that
// still matches; rounds of hybridization and their sample; all trees kept;
// the hybridized set cut down before another round.
extern int rebuild_cycles, rebuild_maxclip, rebuild_abs_clips, rebuild_abs_min, rebuild_maxsz, rebuild_abs_max,
    rebuild_ancestors_first, rebuild_reset, rebuild_numhybrid, rebuild_samplesize, rebuild_keepalltrees,
    rebuild_dumpexcess;
extern double rebuild_giveupscore, excess_to_reset;

// Cycles done by the last run, rounds of hybridization done, and the score
// of each kept tree while trees are kept with scores.
extern int rebuildsdone, hybrid_cycles_done;
extern double* rebuild_score_list;

// The command rebuild.
void rebuildcom();

// ---------------------------------------------------------------------------
// The SPR-distance swapper (swap/sprdiff_swap.cpp)
// ---------------------------------------------------------------------------

// What the swapper of the SPR distance works on: the groups of a target tree
// coded as binary characters, and the groups every move must keep.
// The characters are the search data in force (pack_group_characters).
struct SprDiffData {
  int forbid_time_viols = 0;  // 1: no move onto a branch of the clipped node's own ancestors
  double kkk = 0.1;           // K of weighted moves: a move D nodes away costs D / (K + D), rescaled
  // Fills map (nodz entries, -1 on entry) with the constraint group of every
  // node of the tree that holds exactly the taxa of one (the root too).
  void (*set_group_map)(const int* tree, const int* sizes, int* map) = nullptr;
  // Draws a move (number, clipped node, destination, group, tree, node sizes,
  // nodes away) before it is made, when the swap shows moves (may be null).
  void (*show_move)(int move, int clipped, int dest, int group, const int* tree, const int* sizes, int away) = nullptr;
};
// Swaps tree (a binary parent array) toward the target length by SPR moves
// that keep every constraint group, with the clip order drawn from seed.
// Each move is counted in counts (when not null) and its cost added to costs
// (when not null, weighted moves) at the constraint group where it happens;
// moves in show_group (above 0) are drawn. With a required gain above 0 only
// moves that lower the length by that much are made, and best_below_gain
// (may be null; set to 1 at start) takes the largest gain below it that a
// clip could give; it is -1 when the target was reached. Returns the number
// of moves, or the sum of their costs with costs.
double sprdiff_swap(const SprDiffData& data, int show_group, int* tree, int seed, long long target, int* counts,
                    double* costs, int* group_map, int required_gain, int* best_below_gain);
// While the swapper's subtree n is clipped (the sets of the rest brought up
// to date): the length it adds on the branch above d (not taxon 0), or -1
// when that exceeds bound.
long long sprdiff_insertion_cost(int n, int d, long long bound);
