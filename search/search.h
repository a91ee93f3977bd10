// Search scoring, tree building, swapping and search commands. Only what the
// built folders reach so far is declared here.
#pragma once

#include <cstdint>
#include <string>

#include "core/core.h"

struct CandidateMove;
struct PackedNodeSets;

// Fills in the hooks of the search layer; the program calls it once at start (hooks.cpp).
void install_search();

// Runs the commands given for a sector of a user-defined sectorial search
// (nested_loops.cpp).
void fake_cmd_loop_for_ss(const char* text);

// ---------------------------------------------------------------------------
// The engine variables and the score-checker slots (score_checkers.cpp)
// ---------------------------------------------------------------------------
//
// Checking a move is a bounded computation: the caller prepares the rows and
// cost_bound, calls a checker through its slot and reads within_bound and
// move_cost. A checker stops at the first word or character that passes the
// bound and then leaves move_cost unchanged. Integer-weight checkers compare
// with the bound truncated towards zero, implied-weight checkers compare
// doubles.

extern uint32_t* check_row_a;       // first row of a set-pair check (the destination's row)
extern uint32_t* check_row_b;       // second row (the moving subtree's, or a cluster's, row)
extern double cost_bound;           // the bound at which the checkers stop early
extern double move_cost;            // the cost found by the last check that ran to its end
extern double best_move_cost;       // the best destination's cost so far (clip or taxon to add)
extern int within_bound;            // 1: the last check ran to its end within cost_bound
extern double accept_slack;         // added to best_move_cost to make cost_bound
extern int* search_anc;             // the tree being optimised, built or swapped (parent array)
extern int tbring;                  // 1 while a TBR search is in progress
extern int skip_duplicate_check;    // 1 while trees are stored without the duplicate test
extern int making_move;             // 1 while a callback makes a move on the working tree
extern int clips_per_report;        // clips between calls of the search-status line
extern int ands_in_use;             // 1 when intersection clusters are used in this search
extern int* unchanged_tree;         // the tree before the current SPR move
extern long ie_sample_count;        // optimal trees met by the sampling of implicit enumeration
extern int unclip_uses_branch_set;  // 1 while the implied-weights reversal of a clip reads branch sets

// The score-checker slots, filled by set_score_checkers for the weighting in force.
// The added cost of joining the rows check_row_a and check_row_b (bit-packed cells).
extern double (*set_pair_checker)();
// The added cost of the moving row m against the union of rows x and y (bit-packed cells).
extern double (*three_set_checker)(const uint32_t* m, const uint32_t* x, const uint32_t* y);
// Continues a set-pair check over the characters outside the bit-packed
// cells: moving node or cluster m, destination node or cluster d, mode 0
// (two nodes), 1 (cluster m, node d) or 2 (two clusters).
extern double (*unpacked_checker)(int m, int d, int mode);
// Continues a three-set check over those characters: node m against nodes x and y.
extern double (*unpacked_double_checker)(int m, int x, int y);
// Builds the intersection lists of a cluster (moving side a, cluster b, mode).
extern void (*and_list_builder)(int a, int b, int mode);
// The move-acceptance callback for moves as good as the best: the end of the
// candidate records of one clip, the record of a strictly better move (or
// null), the clipped node, the node above whose branch the subtree is rooted,
// the node where it was clipped.
extern int (*move_checker)(CandidateMove* end, CandidateMove* best, int clipped, int rooted, int clip_site);
// Relative fit differences of moves: the clip-site values, and the value of one move.
extern void (*fill_onclip_diff)(int clip_node, int sister);
extern double (*relative_fit_difference)(int moving, int destination);
// Fills the slots for the packing and weighting in force.
void set_score_checkers();

// The bit-packed checkers (the members set_score_checkers chooses from).
double set_pair_checker_uniform();
double set_pair_checker_uniform_alt();
double three_set_checker_uniform(const uint32_t* m, const uint32_t* x, const uint32_t* y);
double set_pair_checker_global_weights();
double three_set_checker_global_weights(const uint32_t* m, const uint32_t* x, const uint32_t* y);
double set_pair_checker_indiv_weights();
double three_set_checker_indiv_weights(const uint32_t* m, const uint32_t* x, const uint32_t* y);
double set_pair_checker_piwe();
double three_set_checker_piwe(const uint32_t* m, const uint32_t* x, const uint32_t* y);

// The evaluation stamp of the weighting sets of extended implied weighting:
// the running values of a set belong to the evaluation in progress exactly
// when its stamp equals xdopiwe_updated. next_xdopiwe_stamp starts an
// evaluation: the stamp grows by one; when it would reach 1,000,000,000 it
// restarts at 0 with every set in use reset (stamp 0, running values from
// the tree's). Every evaluation of every Part starts through it.
extern int xdopiwe_updated;
int next_xdopiwe_stamp();

// The vector width of the engine's inner loops: 0 plain 64-bit words, 1
// AVX2, 2 AVX-512; chosen at start as the widest the processor has. All
// widths give the same results; a wider one than the processor has is
// lowered to what it has. Returns the width in force.
int set_engine_vector_width(int width);
int engine_vector_width();

// ---------------------------------------------------------------------------
// Whole-tree search passes (whole_tree_passes.cpp, unpacked_passes.cpp)
// ---------------------------------------------------------------------------

// Optimises a tree (packed numbering) whole on the packed search data and
// returns its score. Mode 1 or less: down pass and score; 2: also the up
// pass of the internal nodes; 3: also the branch sets of the terminals; 4 or
// more: only the up pass, on the down-pass sets the previous pass left for
// the same tree (the value returned then means nothing).
double schoptimize(int* tree, int mode);
double optimize_for_swapping(int* tree);          // schoptimize(tree, 3)
double optimize_for_limited_swapping(int* tree);  // schoptimize(tree, 1)
// Down and up pass of a partial tree (lef, rig and htulist prepared by the caller).
void schoptimize_for_rebuilding(int* tree);
// Clears the sets of a node slot that a partial tree does not use.
void set_all_to_zero(int node);
// Down pass of the bit-packed cells of one internal node from lef and rig:
// its steps, weighted by nothing, by each field's weight, by the word's class
// weight; under implied weights the steps go to the step counters (0 returned).
int dodn_no_weights(int node);
int dodn_individual_weights(int node);
int dodn_global_weights(int node);
int dodn_piwe(int node);
// Up pass of the bit-packed cells of one node from its parent's final set.
void doup(int node);
// The 32 bits of a value as "0" and "1", bit 0 first (two buffers of their own).
const char* hls(int value);
const char* hrs(int value);
// Results of the last whole-tree pass: the non-landmark and landmark parts
// of the score (with landmark characters), and the weighted range
// extensions of the continuous characters (thousandths).
extern double onedimwhole, twodimwhole, continuous_length;

// Down pass of the characters outside the bit-packed cells at one internal
// node: its weighted steps (continuous ones go to continuous_length).
int xdodn(int node);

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
// Down pass of tree (packed numbering) keeping the values above; returns its
// score (steps, or fits under implied weighting). sizes[ntax .. hinod - 1]
// receive the terminals below each internal node (tnodsize of the terminals
// must be 1). With keep, every node's down-pass data are copied into its
// branch slots, which a later pass with keep clear leaves intact.
double fusoptimize(int* tree, int keep, int* sizes);
// The per-node variants of that pass: bit-packed cells under implied
// weighting (counts into fuse_indsteps, the record counters untouched;
// returns 0), and the other characters under fixed weights and implied
// weighting (their weighted steps).
int dodn_piwe_for_fusing(int node);
int xdodn_for_fusing(int node);
int xdodn_piwe_for_fusing(int node);
// The implied-weighting score of the tree from the root's counts of the last
// fusing pass (which it turns into counter values in place).
double calculate_tree_fits_for_fusing();
// Moves the root of tree onto the branch of terminal t: t and taxon 0 trade
// places and data (switch_pems), so that slot 0 beside the root carries t's
// data. A second call with the same t restores tree and data. Refused with
// asymmetric step matrices and with constraints.
void setrootforfuse(int t, int* tree);
// The data of terminal slots 0 and t exchanged: their down-pass rows (and
// the views on them), Sankoff cost vectors and continuous ranges.
void switch_pems(int t);
// Up pass of those characters at one node from its parent's final data.
void xdoup(int node);
// The root's final data of those characters become its down-pass data.
void copy_sankoff_costs_for_search();
// Redoes the down-pass data of the nodes above node up to and including stop.
void redo_down_pass_on_path(int node, int stop);

// ---------------------------------------------------------------------------
// Relative fit difference between two trees (relative_fit.cpp)
// ---------------------------------------------------------------------------

// The score of every character on a tree (packed numbering): its weighted
// steps, or under implied weighting its weighted fit; totnc entries into
// chars (in the order of the packed records), num_cont into conts.
void fill_afitbuf(int* tree, double* chars, double* conts);
// The relative fit difference of going from the second tree to the first:
// F sums what the characters score worse on the first tree, C what they
// score better; (F - C) / F when F > C, 0 when equal, else -(C - F) / C.
// Leaves the step counters and search_anc of the second tree.
double RFD_from_scratch(int* first, int* second);

// ---------------------------------------------------------------------------
// Search fit tables and tree fits (search_fits.cpp)
// ---------------------------------------------------------------------------
//
// Under implied weighting a character's step counter starts a down pass at
// step offset + basic_steps_offset - minimum steps, so that it indexes the
// search fit tables directly: entries 0 .. basic_steps_offset are 0.

extern int basic_steps_offset;  // the highest counter value whose fit is 0
extern double* sch_fitf;        // the search copy of the fit table: fit per counter value
extern int sch_globmaxh;        // entries of each search fit table
extern double* fit_increments;  // fit of one more step at each counter value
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
// The fit of the tree whose down pass just ran; the fits of the packed weighting sets.
double calculate_tree_fits();
double get_setscores();
// The fit at counter value c of the search tables, and the increment of one
// more step there, with the counter bounded to the tables.
double search_fit_at(int c);
double fit_increment_at(int c);

// ---------------------------------------------------------------------------
// Move checkers of the characters outside the bit-packed cells (unpacked_checkers.cpp)
// ---------------------------------------------------------------------------

double unpacked_checker_standard(int m, int d, int mode);
double unpacked_double_checker_standard(int m, int x, int y);
double unpacked_checker_piwe(int m, int d, int mode);
double unpacked_double_checker_piwe(int m, int x, int y);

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
// Reroots the clipped subtree of x on the branch above its node a: x gets
// the children (a, a's former parent), every node of the path keeps its
// other child in its slot. Returns a's former parent; a when nothing is done
// (x terminal, or a already a child of x).
int reroot_clipped(int a, int x);
// Corrects tnodsize (and float_nodsize with floating taxa) after x moved from
// beside u to beside v.
void update_node_sizes(int x, int u, int v);
// Fills distoroot (branches to the root) for the working tree; nodlist is the queue.
void filldistoroot();
// The nearest common ancestor of a and b (distoroot current).
int comnodis(int a, int b);
// The nodes between the place of the clipped x and node r in unchanged_tree
// (sisters and a parent 0, a grandparent 1, first cousins 2); x is inserted
// at t and clipped again meanwhile.
int measure_spr_move(int x, int t, int r);
// unchanged_tree = search_anc (entries 0 .. hinod - 1).
void set_unchgd_tree();
// search_anc and tbring set for an engine driven with another tree.
void set_anc_in_search_file(int* tree);
void set_tbring_in_sch_module(int flag);
// The working tree of a running TBR search (search_anc while tbring), or null.
int* tbring_a_tree();

// ---------------------------------------------------------------------------
// Incremental re-optimisation after edits of the working tree (incremental.cpp,
// sankoff_incremental.cpp)
// ---------------------------------------------------------------------------
//
// After each edit every row of the tree under the root becomes what the
// whole-tree passes would give for the edited tree, and the clipped
// subtree's rows those of a tree rooted at its own node. Only the nodes whose
// sets change are redone: towards the root until a node's down-pass sets no
// longer change (word by word, field by field, character by character), then
// downwards where a parent's final set changed, through reoplist. While TBR
// runs every branch set redone goes into its node cluster (union rows only
// grow, intersection rows only shrink; the refresh flag asks for the
// cluster to be restored later).

// After clip_node(c): s is c's former sister. With c = -1 after an
// insertion or move: s is the node inserted or the node beside which it was
// inserted (both hang from the new internal node).
void reoptimize_after_clip(int s, int c);
void reoptimize_after_move(int x);  // reoptimize_after_clip(x, -1)
// The same without cluster bookkeeping (the limited swappers).
void reoptimize_after_clip_noclusters(int s, int c);
void reoptimize_after_move_noclusters(int x);
// The bit-packed, 16- and 32-bit fields only, with union and intersection
// rows and exact marks of the clusters kept always (intersection clusters).
void reoptimize_after_clip_inters(int s, int c);
// The step-matrix characters after an edit (s the start as normalised by
// the members above: the root when only taxon 0 stays; c the clipped node
// or -1). Symmetric costs: the rerooting costs of asymmetric characters are
// not computed yet.
void reoptimize_sankoff(int s, int c);

// ---------------------------------------------------------------------------
// What the engine asks of the folders above it (hooks filled in their hooks.cpp)
// ---------------------------------------------------------------------------
//
// Complexes of dependent characters (links/) and landmark characters
// (landmarks/) in searches. Each answer starts as that of a program without
// them: no complexes (the others are then never asked), no landmark score.
struct EngineCharacterHooks {
  int (*complexes)() = [] { return 0; };  // number of complexes in the search data
  // Whole-tree passes: the complexes' steps reset before a down pass; the
  // down pass at a node (its weighted steps); the up pass at a node; the
  // root's final data from its down-pass data; a node's final data cleared;
  // the steps subtracted from a step total.
  void (*reset_all_nuc_steps)() = [] {};
  int (*inappdodn)(int node, int tbr) = [](int, int) { return 0; };
  void (*inappdoup)(int node) = [](int) {};
  void (*copy_root)() = [] {};
  void (*clear_final)(int node) = [](int) {};
  int (*total_xtomin)() = [] { return 0; };
  // The fits of the complexes added to f (extended: under extended implied
  // weighting, adding set members' steps to the sets).
  double (*tree_fits)(double f, int extended) = [](double f, int) { return f; };
  // Checkers: the cost so far with the complexes added.
  double (*score_checker_standard)(int m, int d, int mode, int tbr, double cost,
                                   double bound) = [](int, int, int, int, double cost, double) { return cost; };
  double (*double_score_checker_standard)(int m, int x, int y, double cost,
                                          double bound) = [](int, int, int, double cost, double) { return cost; };
  double (*score_checker_piwe)(int m, int d, int mode, int tbr, double cost,
                               double bound) = [](int, int, int, int, double cost, double) { return cost; };
  double (*double_score_checker_piwe)(int m, int x, int y, double cost, double bound) = [](int, int, int, double cost,
                                                                                           double) { return cost; };
  // Landmarks: the landmark score of a tree (node list, tree); under
  // extended implied weighting the fits of constant-weight landmark
  // characters; the branches the landmarks support marked.
  double (*sch_landoptimize)(int* list, int* tree) = [](int*, int*) { return 0.0; };
  double (*landfits_for_xpiwe)() = [] { return 0.0; };
  void (*mark_land_sup_branches)(int* tree) = [](int*) {};
  // The search collapsers: the complexes support the branch between node and
  // its ancestor under the rule of a code (1 rule 3, 2 ambiguous, 3 rule 1);
  // the landmark supports found by the last scoring added to the marks.
  int (*sch_support_from_nucs)(int code, int node, int ancestor) = [](int, int, int) { return 0; };
  void (*add_landmark_supports)(int* marks) = [](int*) {};
  void (*landtree_to_set)(int value) = [](int) {};
  // Incremental updates of the working tree: the complexes brought up to
  // date after an edit (start node, clipped node or -1, TBR in progress,
  // the tree, a callback making a move).
  void (*reoptimize_nuclei)(int start, int clipped, int tbr, int* tree, int making_move) = [](int, int, int, int*,
                                                                                              int) {};
};
extern EngineCharacterHooks engine_character_hooks;

// --- stand-ins until searches are built (search/stand_ins.cpp) ---
// Depth of recursive sectorial searches (0: none runs; newtech/sector_recursion.cpp).
extern int ss_recurse_level;
// Flags of a running search that an error clears: results not stored, no triangle check.
extern int skip_the_storing, skip_trian_check;
// Prepares the search state before the handler of each command (c: ';' inside a nested loop).
void precheck(CommandHandler handler, int c);
// Undoes what a search left set; runs after every command and after errors.
void end_of_search();
// Restores the state saved before the current level of a recursive sectorial
// search; 1 when the best tree it left differs from the sector's tree.
int reset_pre_recurse_status();
// Reads and reports the seed increase per replication ("rseed :").
void get_slopy_seeds();
// State of the running sectorial search, kept across the user's sector
// commands: the tree, the reports given, the replication and the best score.
extern int current_treenum, no_reports_yet, current_replication;
extern double overall_bestscore;
// A sectorial search runs the user's commands for each sector (newtech/sectsch_settings.cpp).
extern int use_user_ss_insts;
// Sets the default new-technology search parameters; runs at every data read.
void initialize_autoset();
// Lays out the per-level memory of recursive sectorial searches for a new
// data set (newtech/sector_recursion.cpp).
void prepare_ss_recursive_mem();
// Taxa of the data set (realnt); set at every data read.
extern int realnt;
// The average support of the last group-support summary ("lastsupp"), and
// its setting from per-node values over trees: the sum, over the internal
// nodes above the root (nodes: the node count), of value x 100 / trees, divided by the taxa
// not set aside in excluded (may be null) less 2 (average_support.cpp).
extern double jaksumtotfreq;
void set_jaksumtotfreq(const int* values, const signed char* excluded, int nodes, int trees);
// The trees of the whole data set while a recursive sectorial search runs
// (those of its level 0); gives their number of taxa and their number.
int** giveme_tmpmemtree(int* taxa, int* count);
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
inline double& startscore = search_settings.startscore;
// Sets the absolute and relative suboptimal values (as subopt does);
// keep_suboptimal gives both back when the guard goes.
void set_suboptimal(double absolute, double relative);
struct SuboptimalKept {
  Keep<double> absolute, relative;
};
[[nodiscard]] SuboptimalKept keep_suboptimal();
// With tree constraints, the sizes of the constrained groups for the taxa
// searched; the constraint pseudo-characters optimised on a search tree.
void fill_constree_sizes();
void prepare_constraints(int* tree);
// Marks in nodeisfix the closed nodes of the working tree: the base of every
// constrained group and the root.
void mark_fixed_nodes();
// Two nodes that the region computations of tree constraints leave (-1:
// unset); with floating taxa a destination walk may pass below them.
extern int hardfixpoint, endfixpoint;

// Temporary tree constraints of perturbed searches (temporary_constraints.cpp):
// the temporary constraint tree (hinod ints, scratch of the command); room
// made for it (the switches in force kept; while an automatic xmult runs,
// only when the room it made went with an earlier layout of the search
// memory); the strict consensus of trees a and b imposed as constraint tree;
// the permanent constraints back.
extern int* perthardconst;
void make_space_for_temp_constraints();
void create_temporary_constraints(int* a, int* b);
void reset_constraints();
// The strict consensus of the two trees of pair into result with little
// memory (three arrays of node slots).
void a_tight_strict(int** pair, int* result);
// The swap counters, the limit of trees and the progress state cleared
// before branch swapping outside searches.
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
// Fills prearranglist (taken zero-filled) for the tree in search_anc: first
// the nodes whose branch carries states that nearby nodes share, most shared
// fields first (of equal scores the higher node first), then the others in
// decreasing node order. Leaves the branch rows overwritten: the caller
// optimises the tree whole afterwards.
void create_clip_list();
// After clip_node(c) (s its former sister): the destinations within
// tbr_distlim nodes into deslist and the rerooting points of the clipped
// subtree into rootlist; the end of each filled part through the pointers.
void make_root_n_target_lists(int c, int s, int** rerooting_end, int** destination_end);
// Adds the rearrangements of one clip of node c to the counter: a TBR clip
// of the whole tree, a limited TBR clip (the lists filled up to the ends),
// a limited SPR clip.
void tbr_reset_numrearrangs(int c);
void limited_tbr_reset_numrearrangs(int c, const int* destination_end, const int* rerooting_end);
void limited_spr_reset_numrearrangs(int c, const int* destination_end);
// Adds count to the counter, carrying into the billions.
void add_rearrangements(uint64_t count);
// The quick landmark update and then the relative fit difference of moving a to b.
double quick_land_rfd(int a, int b);

// What searches ask of landmark characters (landmarks/ fills it in when
// they are built; until then no landmark character is ever active, and the
// answers are those of a data set without them).
struct LandmarkSearchHooks {
  // The landmark score parts of the move just made, quickly.
  void (*quick_set_curland_updn)() = [] {};
  // Wagner trees: the landmark positions of the start tree of a, b and c;
  // refined over the tree under construction; the estimated increase of
  // joining node m at the branch above d; recomputed after an insertion.
  void (*land_netnit)(int a, int b, int c) = [](int, int, int) {};
  void (*wagner_landiterpass)(int* tree) = [](int*) {};
  double (*check_landmark_increase)(int* tree, int m, int d) = [](int*, int, int) { return 0.0; };
  void (*recalculate_points_for_wagner)(int m, int* list, int* tree) = [](int, int*, int*) {};
  // The landmark option that recomputes the positions after every insertion.
  int (*slower_wagner)() = [] { return 0; };
};
extern LandmarkSearchHooks landmark_search_hooks;

// --- settings of the swappers, stand-ins until they are built (stand_ins.cpp) ---
// The distance limit of the limited swappers; 2 asks for the preprocessed
// clipping sequence; the clipping order is random.
extern int tbr_distlim, use_prearrangs, randomize_clipping_sequence;

// ---------------------------------------------------------------------------
// Implied-weights step bookkeeping at clips (iw_bookkeeping.cpp)
// ---------------------------------------------------------------------------
//
// Under implied weighting the step counters describe the tree being
// searched; between a clip and its reversal they describe the tree without
// the clipped subtree, so that the checkers price each added step with the
// fit increment of the tree without it. Every clip is paired with one
// reversal on the same rows.

// At a clip: takes out of the counters of the bit-packed characters the
// steps of joining check_row_b (the subtree's row) to check_row_a (the clip
// point's branch row); move_cost = the fit those steps cost.
void piwe_clip_steps();
// The same for the characters outside the bit-packed cells, x the clipped
// node and s where it was clipped; adds to move_cost.
void piwe_clip_steps_unpacked(int x, int s);
// Gives the counters the steps of joining x (its down-pass rows, or its
// branch rows while unclip_uses_branch_set) at the branch above t.
void piwe_unclip_steps(int x, int t);
// The fit of the whole tree with m joined at the branch above d, from the
// counters as they stand (under TBR m's branch rows).
double piwe_full_move_score(int m, int d);
// Scores the candidate records of gooddest up to end (one past the last)
// exactly and returns the best score: with suboptimal 0 starting from
// current_best (records scoring above the best are dropped), else from 1e10
// (suboptimal_limit lowered to the best + suboptimal, records above it
// dropped). The best record and its destination are written only when some
// record beat the starting value.
double piwe_best_destination(CandidateMove* end, CandidateMove** best_record, int m, int* best_destination,
                             double current_best);
// What the bookkeeping asks of complexes of dependent characters (links/
// fills it in; asked only when complexes exist): the fit after their
// attachment steps at a clip are taken out (the fit so far given), their
// steps given back, and their share of an exact move score.
struct ComplexStepHooks {
  double (*piwe_clip)(int x, int s, int tbr, double fit) = [](int, int, int, double fit) { return fit; };
  void (*piwe_unclip)(int x, int t, int branch_set) = [](int, int, int) {};
  double (*full_score)(int m, int d, int tbr) = [](int, int, int) { return 0.0; };
  // Some complex has asymmetric costs (the outgroup of Wagner trees then stays first).
  int (*asymmetric)() = [] { return 0; };
};
extern ComplexStepHooks complex_step_hooks;
// Extended implied weighting: the clip of the bit-packed characters
// (check_row_a, check_row_b as for piwe_clip_steps; lowers the counters and
// the sets' extra steps, move_cost = the saving, stamps back to 0), the clip
// of the other characters (adds to move_cost, renews the sets' fits), and
// the exact score of the whole tree after a move.
double xpiwe_clip_steps();
void xpiwe_clip_steps_unpacked(int a, int s);
double xpiwe_full_move_score(int m, int d);
// The clip of every character under implied weighting, extended or not
// (x the clipped node, s its former sister).
void implied_clip_steps(int x, int s);
// The weighting sets' share of the saving of the last clip that had sets.
extern double xdopiwe_rfd_setdiff;
// --- stand-ins until their Parts are built (stand_ins.cpp) ---
// The highest score of the trees a search keeps (suboptimal searches).
extern double suboptimal_limit;

// ---------------------------------------------------------------------------
// Wagner trees (wagner.cpp)
// ---------------------------------------------------------------------------

// Settings of the addition sequences (the options of mult): look-ahead of
// the informative sequence (0 off, 1000000000 all), of selected sequences
// (0 off), the criterion of the best quartet (0 largest difference, 1
// closest, 2 furthest), and the taxa at which node clusters are formed (0
// never).
extern int informative_addseqs, selected_addseqs, use_minimum_addseq;
inline int& cluster_wagner = search_settings.cluster_wagner;
// Builds a Wagner tree of all search terminals into tree (packed numbering,
// rooted on taxon 0, its root entry 2 ntax - 1), the addition sequence drawn
// from seed. When userstop is set on return the tree is partial.
void wagner(int* tree, int seed);
// The three-taxon start tree of a, b and c in search_anc, scored.
void netnit(int a, int b, int c);
// Reorders ladd so that negative constraints can still be met.
void check_addition_sequence();
// Reorders ladd: the best quartet first, then the terminals that add most
// states seen in at least two terminals.
void get_informative_sequence();
// Puts at the head of ladd taxon 0 and the three terminals that make the
// best quartet (look-ahead selected_addseqs, criterion use_minimum_addseq).
void get_best_quartet();
// Relabels and reroots the working tree after terminal r was built in the
// place of taxon 0 (the state sets are not recomputed).
void fix_outgroup(int r);
// Missing entries of the terminals' bit-packed cells hidden (all bits
// cleared) and given back (an empty field becomes all bits).
void all_miss_to_zero();
void all_zero_to_miss();

// The Wagner build with look-ahead (wagner_sas.cpp): at each step the next
// selected_addseqs terminals are scored on every branch and the one that
// use_minimum_addseq prefers is added (0 the largest difference between its
// worst and best branch, 1 the closest, 2 the furthest), starting from the
// best quartet by the same criterion. The same contract as wagner; ladd
// ends as the order in which the terminals went in.
void wagner_with_sas(int* tree, int seed);

// The Wagner build with node clusters (wagner_clusters.cpp): like wagner
// until the tree holds cluster_wagner terminals; from then on the branches
// are grouped into node clusters, and a terminal is first scored against
// each cluster's union of branch sets, so that one check passes over a whole
// cluster. The same contract as wagner; refuses tree constraints and random
// insertion.
void wagner_with_clusters(int* tree, int seed);

// --- stand-ins until their Parts are built (stand_ins.cpp) ---
// Constraints during the build: m valid on the branch above d; the first
// branch of m under tree constraints; the group sizes and the pseudo-
// characters after m was added; the start tree's constraint data.
int isavalidpos(int m, int d);
int constraint_node_for_wagner(int m);
void constraint_sizes_for_wagner(int m, int chosen);
void constraint_chars_repass(int node, int cells, PackedNodeSets* rows);
void init_treeconsts();
void init_constraint_chars(int cells, PackedNodeSets* rows, int32_t* steps, uint32_t* twice, uint32_t* once);

// ---------------------------------------------------------------------------
// The status line of searches, its checkpoint and the end of every search (search_status.cpp)
// ---------------------------------------------------------------------------
//
// Searches show their progress as one status line that the window rewrites
// in place, under a column header printed once per search command; a final
// line stays as a record in the output. The same call is the search's
// checkpoint: at most about once a second it saves trees when due, checks the
// time-out and polls the interrupt keys, also when no line is shown.

// Shows the status line (score negative: none to show); final forces the line
// now and keeps it in the output.
void report_search_status(int final, double score);
// The same with no score, never final (Wagner builders, perturbation drivers).
void report_search_status_noscore();
// The rearrangements examined by the running search, with thousands separators.
const char* give_numrearrangs();
// The replication column: "---" for a negative replication, else its number, whole.
const char* give_numreplication();
// The percentage of taxa the running Wagner build has added, as "N%".
const char* wagpercstring();
// The rearrangements of the last search, billions included.
double give_last_rearrangs();
// Percentage of taxa added by the running Wagner build (0: none builds).
extern int wagner_percentage;
// Swappers mark the supported branches of the tree they start from, so that
// moves within an unsupported part are known to give no new collapsed tree
// (`qcollapse`; 1 at start).
extern char quick_collapse;
void qcollapsecom();

// What the status line and the end of a search ask of the folders above
// (filled in their hooks.cpp). Each answer starts as that of a program
// without them: no parallel task totals, no staged landmark error margin.
struct SearchStatusHooks {
  // Parallel runs: a task adds the finished search's counts to its run totals.
  void (*set_inc_numrearrangs)() = [] {};
  // Landmarks: the stages of the staged error margin (0: not staged), the
  // stage reached, the dynamic margin switch and the margin as a fraction.
  int (*errmarg_stages)() = [] { return 0; };
  int (*errmarg_stage_reached)() = [] { return 0; };
  int (*errmarg_dynamic)() = [] { return 0; };
  double (*errmarg)() = [] { return 0.0; };
};
extern SearchStatusHooks search_status_hooks;

// --- stand-ins for the search commands, until they are built (search/stand_ins.cpp) ---
// The running command prints status lines (the sum of its report settings).
inline int& xreports = search_settings.xreports;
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
// A score as the status line and summaries show it ("------  " for a negative one).
const char* treescoretxt(double score);
// Releases the memory of an xmult search, when one is held, and packs the
// data again (unlocked) to turn the trees back; false when none was held.
bool wipe_xmulttag();

// ---------------------------------------------------------------------------
// Move acceptance and the tree buffer during swapping (move_acceptance.cpp)
// ---------------------------------------------------------------------------
//
// While a swapper works through the clips of a tree, moves as good as the
// best known one are stored as new trees of the buffer (collapsed,
// renumbered and looked up in the chain of their checksum), and a better
// move's tree is written over the tree being swapped. The callbacks leave the
// working tree, its sets and counters as they found them.

// Sets accept_slack (and may lower suboptimal_limit) for a swap that keeps
// equally good trees (keep_equal) or only better ones, the buffer full or
// not, at the score given; returns the slack.
double set_accept_slack(int keep_equal, int buffer_full, double score);
// The same with keep_equal set (after the buffer was reorganised).
double set_accept_slack_twin(int buffer_full, double score);
// Puts the storing callback back into move_checker.
void reset_move_checker();
// The default move_checker: stores the trees of the candidate records of
// gooddest before end (best: a strictly better move of this clip, or null;
// x the clipped node, a the node above whose branch its subtree is rooted, s
// its former sister). 1 when best was given, its tree was already held and
// suboptimal is 0.
int check_good_moves_multiple_trees(CandidateMove* end, CandidateMove* best, int x, int a, int s);
// Makes the move of the record, writes its tree over tree now_being_swapped
// and takes the move back: 1 when the tree was already held (nothing stored).
int replace_in_mem_tree(CandidateMove* record, int x, int a);
// After a tree better than tree N was found while swapping it (score the new
// best): drops the trees from N on that the new limit excludes, rebuilds the chains.
void reorganize_treechklist(int N, double score);

// Landmarks (landmarks/): the landmark parts of the up and down passes of
// the candidate move judged. Starts as a program without landmarks: nothing.
struct MoveAcceptanceHooks {
  void (*set_curland_updn)(double up, double down) = [](double, double) {};
};
extern MoveAcceptanceHooks move_acceptance_hooks;

// --- stand-ins for the swappers and the search commands, until they are built (search/stand_ins.cpp) ---
// The highest score of kept trees; the relative-fit tolerance of kept trees.
extern double suboptimal_limit, relative_suboptimal;
// The tree being swapped; the distance limit of the limited swappers (0: none).
extern int now_being_swapped, tbr_distlim;
// Rearrangements accepted as good as the best.
extern long acceprearrangs;
void set_accepted_rearrangements(long count);  // acceprearrangs, as the reports give it
// The constraint pseudo-characters after a clip (former sister, clipped node)
// and after an insertion (destination, clipped node, re-mark closed nodes).
void constraint_chars_on_clip(int sister, int x);
void constraint_chars_on_unclip(int destination, int x, int remark);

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
// recursive sectorial search keeps each level's with get_and_ord_list and
// puts it back with set_and_ord_list.
extern AndOrderBucket* and_ord_list;
void set_and_ord_list(AndOrderBucket* buckets);
AndOrderBucket* get_and_ord_list();
// The search commands bbreak and mult, and their settings (bbreak.cpp, mult.cpp)
// ---------------------------------------------------------------------------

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
// Stores a swapped tree into slot of the buffer with its score: the last
// slot (or a new one) through the store with its checksum, an earlier one in
// place, the buffer keeping its size.
void store_swapped_tree(const int* tree, int slot, double score);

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
// The command mult; its option reader (the number of words read; none: the
// settings listed), the listing, and the save (1) and restore (0) of the
// replication, hold, swapper, ratchet, drift and selected-sequence settings.
void multcom();
int set_mult_options();
void show_mult_options();
void collect_and_reset_mult_options(int flag);
// The minimum steps of every active Sankoff character found by a search of
// that character alone (mult with one replication, TBR), kept as its user
// minimum; the trees in memory, the settings and the activity of characters
// and taxa as they were.
void autosearch_all_sank_minima();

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
inline int& dftiters = drift_settings.dftiters;
inline int& dftshift = drift_settings.dftshift;
inline int& dftnumflat = drift_settings.dftnumflat;
inline int& dftflatshift = drift_settings.dftflatshift;
inline int& dfttakequals = drift_settings.dfttakequals;
inline int& dft_skippert = drift_settings.dft_skippert;
inline int& dfthard = drift_settings.dfthard;
inline int& dftgiveupperc = drift_settings.dftgiveupperc;
inline int& dftfusefreq = drift_settings.dftfusefreq;
inline int& dftfuserounds = drift_settings.dftfuserounds;
inline int& dftfusedump = drift_settings.dftfusedump;
inline double& dftmaxabs = drift_settings.dftmaxabs;
inline double& dftmaxrel = drift_settings.dftmaxrel;
inline double& dftrflat = drift_settings.dftrflat;
inline double& dftxfactor = drift_settings.dftxfactor;
inline double& dftstop = drift_settings.dftstop;
// The last drift stopped because an island of equally good trees held a single tree.
extern int display_island_message;
// The ratchet and drifting of one tree (tree in packed numbering, seed (not
// read), first buffer slot (-1: the best tree comes back in tree), iterations
// done out (may be null), report: the engine owns the status line) -> best score.
double ratatree(int* tree, int seed, int first_slot, int* iterations, int report);
double dftree(int* tree, int seed, int first_slot, int* iterations, int report);
// The ratchet's weight perturbation: mode 0 the equally weighted cycle, 1
// down-weighting, 2 up-weighting (as the settings allow).
void ratwts(int mode);
// The stop scores of drifting and of the ratchet both set to score; returns it.
double update_giveup_scores(double score);
// The commands ratchet and drift, their option readers (the words read;
// none: the settings listed) and their listings.
void ratchetcom();
int set_rat_options();
void show_rat_options();
void driftcom();
int set_dft_options();
void show_dft_options();
// The perturbation pass of TBR on tree (packed numbering): drift 0 takes
// moves as good as the subtree's former place, otherwise worse ones too by
// the drift rule (within suboptimal and relative_suboptimal); it ends after
// moves moves, once percentage of the clips (0: no limit) were made, or after
// a whole cycle of clips without a move. The state sets are not left current.
void perttbrswap(int* tree, int drift, int moves, int percentage);
// Set by the last perturbation pass: in ratchet form, a whole cycle of clips found no move.
extern int single_tree_island;

// ---------------------------------------------------------------------------
// The SPR swapper (spr_swapper.cpp)
// ---------------------------------------------------------------------------

// Swaps tree (packed numbering, changed in place into the final tree) by
// SPR: every subtree is clipped in turn and tried, in its own rooting, on
// every branch of the rest of the tree. tree_number is the buffer slot on
// whose behalf the swap runs (for reorganize_treechklist). Mode 0: one tree,
// only better moves, suboptimal 0 while it runs; above 0: equally good (and
// suboptimal) moves stored by move_checker while the buffer has room; below
// 0: one tree, suboptimal as it stands. Returns the score of the final tree
// from a full optimisation; suboptimal is as the caller had it.
double sprswap(int* tree, int tree_number, int mode);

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
extern int allow_all_commands;     // commands normally refused while resampling are allowed
// The search command run on each replicate (with ";" and the end mark), shared
// by resample, resample sibyl and qnelsen; the default is installed at the
// next run while the flag is set.
extern std::string resample_command;
extern int resample_default_pending;
// The four resamplers: change the weights of the characters (probability in
// percent, read by the symmetric and jackknife ones), counting the characters
// kept and changed.
void sym_resampler(int probability);
void jak_resampler(int probability);
void boot_resampler(int probability);
void poisson_resampler(int probability);
extern int resampled_kept, resampled_changed;
// The thresholds of the Poisson bootstrap: per mean 1 to 6, 1000 x P(X <= k)
// rounded up, for k = 0 to 4.
extern const int poisson_thresholds[6][5];
// Handler of resample; with query non-zero, only the average support of the last summary.
double do_the_resample(int query);
void resamplecom();
// Undoes what a resampling, stability or estimation run left set (runs on every error).
void end_of_jak();
// Refuses a command that would change data or trees while a replicate search runs.
void notinjak();
// Gives the characters back the weights saved at the start of the run.
void out_of_bufcharwts();
// Stops when some character weight is above 250.
void chk_notgotozero();
// The average support: sum / (taxa not excluded - 2), printed without a reference tree.
double show_avg_sup(int reference, const signed char* excluded, double sum);
// The per-replicate trees of the running resampling (parent arrays) and how many are done.
extern int** autosave_jak_trees;
extern int autosave_num_jak_trees;

// The settings of resample sibyl, and its handler: query 0 runs it, 1 to 10
// give the averages of the last run (supported, compatible, both normalized,
// the two distortions, wrong, wrong and incompatible, missed, missed and
// incompatible).
extern int sibyl_delprob, sibyl_replications, sibyl_default_pending;
double sibylcom(int query);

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
// Scoring of starting and partial trees (partial_trees.cpp)
// ---------------------------------------------------------------------------

// The score of the three-terminal start tree that netnit built (second and
// third terminal joined by node ntax + 1; the third argument is not read),
// its final sets prepared for the first additions. Under implied weighting
// the fit of the tree, the sets left as netnit made them.
double netnitlen(int second, int third, int unused);
// Optimises a partial tree (absent terminals have parent 0) down and up on
// the packed data, its sets ready for insertions; returns the score of its
// down passes.
double partial_schoptimize(int* tree);

// ---------------------------------------------------------------------------
// Completion of partial trees (tree_completion.cpp)
// ---------------------------------------------------------------------------

// Adds the terminals absent from tree (packed numbering, parent 0; the root
// entry holds the node count) one at a time, taxon 0 first and the others in
// a random order from ranseed (left in ladd), each on its cheapest branch as
// a Wagner tree adds them. Refuses an outgroup other than taxon 0 and
// negative or tree constraints. A user stop leaves the tree partly complete.
void complete_wagner(int* tree);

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
// With landmark characters and stages defined: the first stage, margin 0.
void set_late_plandsch_errmarg();
// The step of the staged margin before each clip of a landmark swapper:
// failures is the count of consecutive clips without a move; the result
// replaces it (1 when a new stage began, so that a whole new pass is made).
int handle_late_plandsch_errmarg(int failures);
// float_nodsize of the internal nodes of the working tree from their two
// descendants (nodlist children last, as binoptlist leaves it).
void recalculate_nodsizes_no_floaters();
// Writes the subtree of node of the working tree as parenthetical text
// (from the root ntax: a "tread" command), for diagnostics.
void gosave(int node);
// Refuses the search (what: the kind of search) when tree constraints with
// floating taxa are in force.
void ban_float_constrees(const char* what);
// Refuses, inside a recursive sectorial search, the commands that change the
// data (newtech/sectsch_settings.cpp).
void ban_commands_from_ss_recursion(CommandHandler handler);

// What the frame asks of landmark characters (landmarks/ fills it in; until
// then no landmark character is ever active and none is asked): the
// weighting sets checked for mixtures of dimensions, the approximation-error
// monitor cleared, the dynamic error margin set from the errors seen.
struct SearchFrameHooks {
  void (*ban_dimension_mixtures)() = [] {};
  void (*initialize_error_monitor)() = [] {};
  void (*set_dynamic_errmarg)() = [] {};
};
extern SearchFrameHooks search_frame_hooks;

// ---------------------------------------------------------------------------
// Search-support helpers and the command subopt (search_support.cpp)
// ---------------------------------------------------------------------------

// Seeds of replications: when non-zero each replication's seed is the
// previous one plus this; when 0 each is drawn at random and checked against
// the earlier ones (`rseed :N`).
extern int seed_increment;
// The seed rule for entry n of a seed list: seed is the candidate drawn from
// the current replication's random stream; it becomes entry n (changed
// until it differs from entries 0 .. n - 1, or the previous entry plus
// seed_increment).
void chkseed(uint32_t* list, int n, uint32_t* seed);
// "Total rearrangements examined: N." and a line end.
void show_numrearrangs();
// A progress dot (implicit enumeration).
void dodot();
// "Constraints enforced during search." when constraints are in use.
void isaconstsch();
// The note that trees of different scores may become equal once collapsed,
// when searches do not collapse them, the rule collapses more than zero-length
// branches and suboptimal trees are kept.
void subcollawarn();
// Copies the hinod entries of a stored search tree into anx, collapse marks
// cleared; returns anx.
int* schgettree(const int* tree);
// Trees first .. end - 1 become the next automatic tree group, named name
// (when automatic groups are on and no resampling runs); membership of the
// other groups is kept.
void put_in_autotreegroups(int first, int end, const char* name);
void add_to_auto_tree_group(int first, int end, const char* name);
// suboptimal_limit = score + suboptimal (+ 0.001 under implied weighting); returns it.
double set_suboptimal_limit(double score);
// Handler of subopt: "subopt N x R;" sets the absolute and relative
// tolerances, "subopt: T / P;" the absolute one from tree T's collapsing
// costs, "subopt;" lists them.
void suboptcom();
// Stops the command: "Error:" text "- NOT YET IMPLEMENTED".
[[noreturn]] void errimpl(const char* text);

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
//
// A swap changes the tree (packed numbering) in place into the last tree it
// reaches and returns that tree's score, from a whole optimisation. treenum
// is the buffer slot of the tree on whose behalf the swap runs (the first
// slot the better trees are kept from). Mode 0 keeps one tree and makes
// only better moves; a positive mode keeps in the buffer, up to its size,
// the trees of moves as good as the best (or within suboptimal); a negative
// mode is a one-tree swap right after an SPR swap of the same tree, passing
// over subtrees of fewer than 3 terminals until the first move. suboptimal
// is as the caller had it on return. The swap ends after a whole cycle of
// clips without a move, at an interruption, or when a better tree is one
// the buffer already holds.
double tbrswap(int* tree, int treenum, int mode);
// With skipclips set, the next tbrswap (which clears it) clips only the
// nodes marked in skipcliplist (a byte per node: the caller marks
// terminals; the swap marks every internal node whose terminals are all
// marked, and keeps the marks true as subtrees move).
extern int skipclips;
extern unsigned char* skipcliplist;
// The same with the moves limited to tbr_distlim nodes from the subtree's
// former place (and rerootings to tbr_distlim nodes from its former root);
// tbr_form 0 keeps each subtree in its rooting (SPR).
double limited_tbrswap(int* tree, int treenum, int mode, int tbr_form);

// ---------------------------------------------------------------------------
// Search collapsers (collapsers.cpp)
// ---------------------------------------------------------------------------
//
// The twins of collapsing rules 1, 3 and ambiguous on the packed data of a
// search tree that schoptimize has just scored (down and up pass): each
// marks in supported (per node) the internal nodes whose branch the data
// support, the root always.

// The collapsing level of searches (the code of the rule in force; 0: none)
// and the collapser in force.
extern int collapse_level;
extern void (*schcollapser)(int* tree, int* supported);
void schnocollapser(int* tree, int* supported);
void schcollapser_rule_1(int* tree, int* supported);
void schcollapser_rule_ambig(int* tree, int* supported);
void schcollapser_rule_3(int* tree, int* supported);
// Adds the marks that constraints require (bases of constrained groups).
void constcollapser(int* tree, int* supported);
// collapse_level and schcollapser chosen from the collapsing rule in force
// (rule 4 and the swapping rules are searched under rule 1).
void set_collapse_level();

// ---------------------------------------------------------------------------
// Swap collapsing (swap_collapsing.cpp)
// ---------------------------------------------------------------------------

// 0 normally; 1 while swap collapsing runs; 2 while swap Bremer supports run.
extern int swapcollapse;
// Per packed node, the support marks the collapsing callback clears for the
// nodes an accepted move destroys.
extern int* swapcollapse_suprt;
// Marks of a given tree (plain numbering, marks 1 = supported) from the
// rearrangements of swapper (sprswap or tbrswap) that are as good as the
// tree or within the suboptimal limit; taxa above 0 in ignore are left out.
void effect_swap_collapsing(double (*swapper)(int*, int, int), int* tree, int* marks, const signed char* ignore);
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
// The exclusion marks of swap collapsing recomputed for the working tree
// when an exclusion list exists.
void set_exlist_for_htus();
// One combined support from an absolute and a relative one (the fit of the
// first extra step scales it under implied weighting).
double combined_bremer(double absolute, double relative, double first_step_fit);

// ---------------------------------------------------------------------------
// Self-weighted branch swapping (self_weighted_swap.cpp)
// ---------------------------------------------------------------------------

// The collapser of self-weighted searches: marks in supported (per node) the
// supported internal nodes of a scored search tree.
void sl_schcollapser(int* tree, int* supported);
// The supported nodes of the tree of candidate k of the self-weighted
// swapper, from the collapsing marks of its candidates (all nodes without a
// collapsing rule), with those the constraints require.
void search_collapser_for_sl(int* tree, int* supported, int k);
// The swapper of self-weighted searches (SPR, or TBR with rerooting up to
// sl_maxtbr nodes away): the best score. Mode 0 swaps the single tree; any
// other mode also stores equally good trees in the tree buffer.
double sl_swapper(int* tree, int treenum, int mode, int tbr);
// Perturbation TBR of ratchet and drift under self-weighting: stops after
// moves accepted moves or, with a percentage, once that share of the nodes
// has been clipped.
double sl_perttbrswap(int* tree, int drift, int moves, int percentage);
// Relative fit differences of moves: always 0 under self-weighting.
double sl_relative_fit_difference();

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
// The command rebuild; its option reader (the words read) and listing.
void rebuildcom();
int rebuild_settings();
void show_rebuild_settings();
// Runs cycles on the working tree (packed numbering), keeping trees in set
// from slot *count on; *count becomes the kept trees less those held on
// entry. Returns the best score; the tree holds the best tree when better
// than the start.
double rebuild_tree(int* tree, int** set, int* count, int cycles, double giveup);
// One cycle: clades clipped, put back by rebuild_wagner, TBR; the score
// (1e10 when the user stopped the search meanwhile).
double do_the_rebuild(int* tree);
// Puts the clipped clades of list (negative entries skipped) back into the
// partial tree, each at its cheapest branch.
void rebuild_wagner(int* tree, const int* list, int count);
// maxtrees doubles of the command's memory become rebuild_score_list.
double* allocate_list_of_scores();

// ---------------------------------------------------------------------------
// Self-weighted swapping (self_weighted_swap.cpp)
// ---------------------------------------------------------------------------

// The root from which node_size_calculator counts, and the number of
// terminals below every node of the working tree (lef, rig) from it.
void crack_nut(int node);
void node_size_calculator(int* sizes);
// Adds the destinations of the clip being swapped, up to end, to the
// rearrangement counter (billions carried into bigrearrangs).
void sl_reset_numrearrangs(const int* end);
