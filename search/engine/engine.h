// The search scoring engine: field rules and kernels, the score checkers,
// whole-tree, incremental and unpacked passes, the working tree and its
// edits, constraints and the fit bookkeeping of implied weighting (private
// to the search folder).
#pragma once

#include <cstdint>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/search.h"
#include "trees/trees.h"

// ---------------------------------------------------------------------------
// The score checkers and their choice (score_checkers.cpp)
// ---------------------------------------------------------------------------

// The bit-packed checkers (the members set_score_checkers chooses from).
MoveCheck set_pair_checker_uniform(const uint32_t* a, const uint32_t* b, double bound);
MoveCheck set_pair_checker_uniform_alt(const uint32_t* a, const uint32_t* b, double bound);
MoveCheck three_set_checker_uniform(const uint32_t* m, const uint32_t* x, const uint32_t* y, double bound);
MoveCheck set_pair_checker_global_weights(const uint32_t* a, const uint32_t* b, double bound);
MoveCheck three_set_checker_global_weights(const uint32_t* m, const uint32_t* x, const uint32_t* y, double bound);
MoveCheck set_pair_checker_indiv_weights(const uint32_t* a, const uint32_t* b, double bound);
MoveCheck three_set_checker_indiv_weights(const uint32_t* m, const uint32_t* x, const uint32_t* y, double bound);
MoveCheck set_pair_checker_piwe(const uint32_t* a, const uint32_t* b, double bound);
MoveCheck three_set_checker_piwe(const uint32_t* m, const uint32_t* x, const uint32_t* y, double bound);

// A variant of set_score_checkers for the builders under implied weighting:
// the set-pair checker of implied weights (extended or not) in the record,
// and the asymmetric step counts read from their baselines.
void use_implied_weights_set_pair_checker(bool extended);

// A set-pair check of every character with the checkers in use: the
// bit-packed rows a (destination) and b (moving), then the other characters
// of m against d (mode as for ScoreCheckers::unpacked).
inline MoveCheck check_pair(const uint32_t* a, const uint32_t* b, int m, int d, int mode, double bound) {
  MoveCheck c = score_checkers.set_pair(a, b, bound);
  if (c.within && have_unpacked) c = score_checkers.unpacked(m, d, mode, c.cost, bound);
  return c;
}

// A three-set check of every character: node m's row mrow against the union
// of the rows xrow and yrow of nodes x and y, then the other characters.
inline MoveCheck check_three(const uint32_t* mrow, const uint32_t* xrow, const uint32_t* yrow, int m, int x, int y,
                             double bound) {
  MoveCheck c = score_checkers.three_set(mrow, xrow, yrow, bound);
  if (c.within && have_unpacked) c = score_checkers.unpacked_double(m, x, y, c.cost, bound);
  return c;
}

// The vector width of the engine's inner loops: 0 plain 64-bit words, 1
// AVX2, 2 AVX-512; chosen at start as the widest the processor has. All
// widths give the same results; a wider one than the processor has is
// lowered to what it has. Returns the width in force.
int set_engine_vector_width(int width);
int engine_vector_width();

// ---------------------------------------------------------------------------
// Whole-tree search passes (whole_tree_passes.cpp, unpacked_passes.cpp)
// ---------------------------------------------------------------------------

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

// Down pass of the characters outside the bit-packed cells at one internal
// node: its weighted steps (continuous ones go to continuous_length).
int xdodn(int node);

// ---------------------------------------------------------------------------
// The down pass of tree fusing (fusing_passes.cpp)
// ---------------------------------------------------------------------------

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

// ---------------------------------------------------------------------------
// Tree fits (tree_fits.cpp)
// ---------------------------------------------------------------------------

// The fit of the tree whose down pass just ran; the fits of the packed weighting sets.
double calculate_tree_fits();
double get_setscores();

// ---------------------------------------------------------------------------
// Move checkers of the characters outside the bit-packed cells (unpacked_checkers.cpp)
// ---------------------------------------------------------------------------

MoveCheck unpacked_checker_standard(int m, int d, int mode, double so_far, double bound);
MoveCheck unpacked_double_checker_standard(int m, int x, int y, double so_far, double bound);
MoveCheck unpacked_checker_piwe(int m, int d, int mode, double so_far, double bound);
MoveCheck unpacked_double_checker_piwe(int m, int x, int y, double so_far, double bound);

// ---------------------------------------------------------------------------
// Working-tree edits (working_tree.cpp)
// ---------------------------------------------------------------------------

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

// The child order (lef, rig, sis) and clade sizes (tnodsize) that binmksis
// and binoptlist give the working tree, kept from move to move of one swap.
// binmksis puts first the child that holds the higher-numbered terminal, so
// a node's order follows from its children's highest terminals: after a
// move only the nodes whose child slots the clips, put-backs and the move
// wrote since the last settling, and the nodes above them, are put in order
// and counted again. The first settling (and any after forget) walks the
// whole tree. Only the edits named through touch may have changed the tree
// since the last settling; nodlist is not written.
class KeptShape {
 public:
  void forget() {
    valid_ = false;
    touched_.clear();
  }
  // The child slots of v were written.
  void touch(int v) {
    if (valid_) touched_.push_back(v);
  }
  // Before reroot_clipped(a, x): the nodes of the path from a's parent to x.
  void touch_rerooting(int a, int x);
  // After insert_node(x, t): the new parent of x (every node above a
  // touched node is put in order too).
  void touch_insertion(int x);
  // lef, rig, sis and tnodsize as binmksis and binoptlist give them.
  void settle();
  // Where only clips and put-backs touched the tree since the last
  // settling (no clade changed, only child slots turned): the touched nodes
  // take their settled child order while a caller reads it, and get back
  // the order they had (kept in saved) when it is done.
  void settled_order_in(std::vector<int>& saved);
  void settled_order_out(const std::vector<int>& saved);

 private:
  bool valid_ = false;
  std::vector<int> touched_, highest_, mark_, order_;
  int stamp_ = 0;
};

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

// The undo log of a clip: from the clip of a subtree until it goes back or
// moves, the first write of the incremental updates (and of the down passes
// redone on a rerooted path of the subtree) to a row of a node turns the
// node's row pointer to a copy of the row, so that the rows of the tree
// before the clip stay in place; a subtree put back where it was turns the
// pointers back instead of walking the tree, and a move (or a writer of
// rows outside the log, see close_clip_undo) copies the rows into place. Node clusters are not logged: their
// refresh gives them back. Only fields kept in node rows are logged: with
// step-matrix, continuous or complex characters, or with intersection
// clusters, no log is kept. One log records at a time; the guard that
// opened it closes it.
class ClipUndo {
 public:
  ClipUndo() = default;
  ClipUndo(const ClipUndo&) = delete;
  ClipUndo& operator=(const ClipUndo&) = delete;
  ~ClipUndo() { drop(); }
  // Starts recording (nothing when the data allow no log or a log records already).
  void open();
  // Every row back as it was at open: true; false when no log was kept or
  // a writer outside it closed it or it ran out of room (the caller walks). The log closes either way.
  bool restore();
  // Closes the log, the rows kept as they stand.
  void drop();

 private:
  bool owner_ = false;
};

// Closes an open undo log, the rows kept as they stand: every writer of
// node rows outside the incremental updates calls it first, so that a put
// back finds the log closed and walks instead of turning back rows that
// writer did not log.
void close_clip_undo();

// ---------------------------------------------------------------------------
// What the engine asks of the folders above it (hooks filled in their hooks.cpp)
// ---------------------------------------------------------------------------

// Marks in nodeisfix the closed nodes of the working tree: the base of every
// constrained group and the root.
void mark_fixed_nodes();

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
// steps of joining b (the subtree's row) to a (the clip point's branch row);
// returns the fit those steps cost.
double piwe_clip_steps(const uint32_t* a, const uint32_t* b);

// The same for the characters outside the bit-packed cells, x the clipped
// node and s where it was clipped; returns so_far with their fit added.
double piwe_clip_steps_unpacked(int x, int s, double so_far);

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

// Extended implied weighting: the clip of the bit-packed characters (rows
// as for piwe_clip_steps; lowers the counters and the sets' extra steps,
// returns the saving, stamps back to 0), the clip of the other characters
// (returns so_far with their saving added, renews the sets' fits), and the
// exact score of the whole tree after a move.
double xpiwe_clip_steps(const uint32_t* a, const uint32_t* b);
double xpiwe_clip_steps_unpacked(int x, int s, double so_far);
double xpiwe_full_move_score(int m, int d);

// The clip of every character under implied weighting, extended or not (x
// the clipped node, s its former sister, a and b the bit-packed rows as for
// piwe_clip_steps); returns what the clip saves.
double implied_clip_steps(int x, int s, const uint32_t* a, const uint32_t* b);

// ---------------------------------------------------------------------------
// Wagner trees (wagner.cpp)
// ---------------------------------------------------------------------------

// --- constraints during the build (constraint_chars.cpp, tree_constraints.cpp) ---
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
// Move acceptance and the tree buffer during swapping (move_acceptance.cpp)
// ---------------------------------------------------------------------------

// The constraint pseudo-characters after a clip (former sister, clipped node)
// and after an insertion (destination, clipped node, re-mark closed nodes).
void constraint_chars_on_clip(int sister, int x);
void constraint_chars_on_unclip(int destination, int x, int remark);

// ---------------------------------------------------------------------------
// Search collapsers (collapsers.cpp)
// ---------------------------------------------------------------------------

// Adds the marks that constraints require (bases of constrained groups).
void constcollapser(int* tree, int* supported);

// collapse_level and schcollapser chosen from the collapsing rule in force
// (rule 4 and the swapping rules are searched under rule 1).
void set_collapse_level();

// A bound as the integer the integer-weight checkers compare with: truncated
// towards zero, an absent bound (2147483647 or more) kept as 2147483647.
long long integer_bound(double bound);

// The step counters of a whole-tree down pass set to their starting values.
void prepare_step_counters();

// The records of the characters outside the bit-packed cells: the 16-bit
// group from num_packed_chars (its count rounded up to even), the 32-bit
// group after it, the 32-bit Sankoff group past the 16-bit Sankoff group
// (also rounded up to even). Sankoff field k of the 32-bit group has its
// cost vectors at entry ncsan16 + k of a node's SankoffNodeCosts.
inline int first_16_record() { return num_packed_chars; }
inline int first_32_record() { return num_packed_chars + ((nc16 + 1) & ~1); }
inline int first_sankoff32_record() { return belowsan + ((ncsan16 + 1) & ~1); }

// A continuous range: the lower bound in the low and the upper bound in the
// high 16 bits (thousandths); a missing entry is the whole range.
constexpr uint32_t MISSING_RANGE = 0xFFFF0000u;
inline uint32_t range_lo(uint32_t w) { return w & 0xFFFF; }
inline uint32_t range_hi(uint32_t w) { return w >> 16; }
inline uint32_t make_range(uint32_t lo, uint32_t hi) { return lo | hi << 16; }

// --- Relative fit differences of moves (relative_fit.cpp) ---
// The clip-site values of a clip (clip node, its former sister, the moving
// subtree's bit-packed row as the checks read it; the bound returned
// tightened to the relative limit) and the value of one candidate (the node
// the subtree is rooted at, read through its moving side, and the
// destination), under equal or class weights and under implied weights.
double fill_onclip_diff_standard(int clip_node, int sister, const uint32_t* moving_row, double bound);
double fill_onclip_diff_piwe(int clip_node, int sister, const uint32_t* moving_row, double bound);
double relative_fit_difference_standard(int moving, int destination);
double relative_fit_difference_piwe(int moving, int destination);

// What the clip saved: the weighted steps (or fits) of all characters at the
// clip site, and the part of it that asymmetric step matrices give.
extern double clip_saving, clip_asym_saving;

// The node of the current clip; the rooting node whose adjustment for
// asymmetric step matrices is kept (-1: none) and its two sums.
extern int rfd_clip_node, rfd_reroot_node;
extern double rfd_reroot_favour, rfd_reroot_contra;

// --- weighting sets, relative fit and asymmetric steps in searches
// (weighting_sets.cpp, unpacked_checkers.cpp, relative_fit.cpp,
// asymmetric_steps.cpp) ---
// Extended implied weighting in searches.
MoveCheck set_pair_checker_xpiwe(const uint32_t* a, const uint32_t* b, double bound);
MoveCheck three_set_checker_xpiwe(const uint32_t* m, const uint32_t* x, const uint32_t* y, double bound);
MoveCheck unpacked_checker_xpiwe(int m, int d, int mode, double so_far, double bound);
MoveCheck unpacked_double_checker_xpiwe(int m, int x, int y, double so_far, double bound);

// Every weighting set in use back to the tree's values, stamp 0.
void calibrate_all_sets();

// Relative fit differences of moves under extended implied weighting.
double fill_onclip_diff_xxxpiwexxx(int clip_node, int sister, const uint32_t* moving_row, double bound);
double relative_fit_difference_xxxpiwexxx(int moving, int destination);

// Adds to F (favour) and C (contra) the changes of the weighting-set
// members' shares of their sets' fits between the tree before the clip and
// the move just evaluated.
void do_post_clip_fits(double* favour, double* contra);

// The steps of each asymmetric step-matrix character for the rooting of the
// clipped subtree in use (set by the TBR swappers; null when none).
extern int* numpist;

// ---------------------------------------------------------------------------
// Node clusters of the working tree (node_clusters.cpp)
// ---------------------------------------------------------------------------
//
// The nodes are grouped into clusters of about clustersize nodes lying
// together in the tree (a connected piece, or one whole small clade); the
// union of a cluster's branch sets screens all its members with one check.
// Taxon 0 and the root have the last two clusters. Working sets change while
// a subtree is clipped; the saved sets are those of the tree before the clip.

extern int numclusters;  // clusters in use

// ---------------------------------------------------------------------------
// Destination and rerooting lists of a clip (destination_lists.cpp)
// ---------------------------------------------------------------------------

// The variant in use, and the choice of it for the constraints in force.
extern void (*reassign_clusters)(int clip, int sister, int** rootend, int** desend);
void (*choose_reassign_clusters())(int, int, int**, int**);

// ---------------------------------------------------------------------------
// Intersection clusters and and-lists (intersection_clusters.cpp)
// ---------------------------------------------------------------------------
//
// With intersection clusters every field of a pair (moving side, destination
// cluster) is a certain step (the unions share no state), a certain
// agreement (the intersections share one) or undecided. The first list holds
// the cells (then the 16-bit fields and 32-bit cells) with undecided fields,
// the safe list also those whose certain outcome rests on rows that may not
// be exact. Bit-packed entries carry a mask with all bits of their certain-
// step fields, so that a member check never counts those twice.

// Steps certain for every pair of the two sides; those the safe check does
// not count again.
extern int and_steps, safe_and_steps;

// Entries of the first list: cumulative ends of its 2-, 4- and 8-bit cells
// (an ordered list sets only and_nc8), then the counts of its 16-bit fields
// and 32-bit cells, which follow in the same array.
extern int and_nc2, and_nc4, and_nc8, and_nc16, and_nc32;

// The same for the safe list (its bit-packed ends always cumulative).
extern int safe_and_nc2, safe_and_nc4, safe_and_nc8, safe_and_nc16, safe_and_nc32;

// The list builder (ScoreCheckers::and_list_builder): moving side a (mode 0 node
// a, mode 1 cluster a) against destination cluster b; both lists, the
// certain steps and all counts.
void set_and_list_no_weights(int a, int b, int mode);

// The checks read b (moving side) and a (destination) for the bit-packed
// entries and answer as the other checkers do. First stage, a rerooting
// point against a whole destination cluster (b the cluster's union row, a
// the point's branch set): a bound for every member of the cluster.
MoveCheck and_list_checker_cluster(int cluster, int point, const uint32_t* a, const uint32_t* b, double bound);

// First stage, the moving node against one destination node (the moving
// node's 16- and 32-bit fields from its branch rows while TBR runs, else its
// down-pass rows).
MoveCheck and_list_checker(int mover, int dest, const uint32_t* a, const uint32_t* b, double bound);

// Second stage over the safe list: its cost is the cost of the move.
MoveCheck safe_and_list_checker(int mover, int dest, const uint32_t* a, const uint32_t* b, double bound);

// The only-missing row of a node: the AND of its children's rows.
void set_onlymissmat(int node);

// The rows above node (from its parent) recomputed word by word, the walk
// going on past the parent and then while a word changes; the root's row
// (all terminals) is never recomputed. After a move it is called for the
// moved node and for the node that took its former parent's place.
void redo_onlymissmat(int node);

// The ordering buckets laid out with the search memory.
void alloc_and_ord_list();

// Constraints with floating taxa at a clip (former sister, clipped node):
// the node where the SPR walk starts (0: no destination allowed) and the
// node it must not enter (0: none) through excluded; then the pseudo-
// characters brought up to date for the clip (not when 0 is returned).
int float_constraint_on_clip(int sister, int x, int* excluded);

// The tree part of prepare_constraints, on the tree whose listed internal
// nodes binoptlist has just put in nodlist: last members, closed terminals,
// constrained counts and the closed nodes.
void prepare_tree_constraints(int listed);

// One step more (less) for every pseudo-character whose pair is empty in a & b.
void cincrease_steps(const uint32_t* a, const uint32_t* b, int cells, int32_t* counters);
void cdecrease_steps(const uint32_t* a, const uint32_t* b, int cells, int32_t* counters);

// constraint_chars_repass while TBR rerooting is in progress: also the sets
// of the subtree clipped at clipped (negative: none), rooted at each of its branches.
void constraint_chars_repass_tbr(int node, int clipped, int cells, PackedNodeSets* rows);

// The step counters of the Sankoff characters into the baselines of
// asymmetric costs (numpistbas), which the checkers then read (numpist).
void set_sankoff_base_steps();

// After a clip under implied weighting (or with tracked asymmetric costs):
// per rerooting point of the clipped subtree the steps of each asymmetric
// character in that rooting (lookup_indcost), their least values per
// cluster (numpistclust), and the rerooting costs as changes of fit; the
// baselines copied again.
void asym_cluster_cost_minima(int clip);

// The fits of the weighting sets and characters before the first clip.
void store_pre_clip_fits();

// Whether the swappers keep the sets' fits before each clip: relative fit
// differences are wanted under extended implied weighting with sets.
inline bool pre_clip_fits_wanted() {
  return dopiwe && xdopiwe_stat && xdopiwe_numpacksets && suboptimal != 0 && relative_suboptimal != 0;
}

// Set while implicit enumeration builds its trees.
extern int is_for_ienum;

// ---------------------------------------------------------------------------
// Declared beside the settings and state they work on (search.h)
// ---------------------------------------------------------------------------

// Starts an evaluation of the weighting sets: the next stamp (see xdopiwe_updated).
int next_xdopiwe_stamp();

// schoptimize(tree, 3) and schoptimize(tree, 1).
double optimize_for_swapping(int* tree);          // schoptimize(tree, 3)
double optimize_for_limited_swapping(int* tree);  // schoptimize(tree, 1)

// With tree constraints, the sizes of the constrained groups for the taxa searched.
void fill_constree_sizes();

// The ordering buckets of the and-lists in use (and_ord_list) put back and taken,
// as each level of a recursive sectorial search keeps its own.
void set_and_ord_list(AndOrderBucket* buckets);
AndOrderBucket* get_and_ord_list();

// The search collapsers schcollapser chooses from: none, rule 1, ambiguous, rule 3.
void schnocollapser(int* tree, int* supported);
void schcollapser_rule_1(int* tree, int* supported);
void schcollapser_rule_ambig(int* tree, int* supported);
void schcollapser_rule_3(int* tree, int* supported);
