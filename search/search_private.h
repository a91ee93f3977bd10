// What the files of the search engine share beyond the search face
// (private to the search folder).
#pragma once

#include <cstdint>

#include "data/data.h"
#include "optim/optim.h"
#include "search/search.h"
#include "trees/trees.h"

// A bound as the integer the integer-weight checkers compare with: truncated
// towards zero, an absent bound (2147483647 or more) kept as 2147483647.
long long integer_bound(double bound);

// The step counters of a whole-tree down pass set to their starting values.
void prepare_step_counters();
// The addition-sequence words of mult and xmult (ias, sas, ras, cas, fas),
// matched against the word as typed; false for any other word.
bool addition_sequence_option(const char* word);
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

// --- Wagner building (wagner.cpp), shared by its variants ---
// An absent bound or score of the build.
constexpr double ABSENT_BOUND = 2147483647.0;
// The cost of joining m at the branch above node d within the bound in
// force: set-pair check, unpacked characters, matrix constraints. Leaves the
// cost in move_cost and returns within_bound.
int score_wagner_branch(int m, int d);
// The bound after a branch of cost c became the best: a later branch must be
// a whole step shorter (with continuous characters, shorter at all), or
// under implied weighting fit less than 0.01 worse.
double bound_below(double c);
void take_as_best_branch(double c);
// The branches where m may go, for the insertions into a tree that already
// holds taxon 0 and some others: the branch above the sister of taxon 0 is
// scored first and taken as the best (without a bound; a place the matrix
// constraints forbid keeps no bound), and waglist receives it followed by
// every internal node below it, breadth-first. Returns their number.
int list_wagner_branches(int* tree, int m);
// Negative constraints: m's pseudo-characters folded into the states seen
// once and twice among the terminals added so far.
void fold_negative_constraints(int m);
// The random visiting order (xrandseq) of n entries extended to n + 1 for
// the next terminal: entry n put at a random place, then all shuffled.
void extend_random_visit_order(int n);
// Puts m = ladd[i] with the next free internal node on the branch above
// chosen, brings the state sets up to date and keeps the constraint
// bookkeeping (the error when the last terminal breaks the constraints).
void add_to_wagner_tree(int* tree, int i, int m, int chosen);
// The terminal built in the place of taxon 0: a random one when the
// outgroup is randomised and nothing forbids it, else 0.
int draw_wagner_outgroup();
// The packed data of terminals 0 and r trade places for a build and are
// given back however it ends: a build the user stops leaves its partial
// tree as it stands, but the packed data must serve the searches after it.
class ExchangedTerminalRows {
 public:
  explicit ExchangedTerminalRows(int r) : r_(r) { switch_pems(r_); }
  ~ExchangedTerminalRows() { switch_pems(r_); }
  ExchangedTerminalRows(const ExchangedTerminalRows&) = delete;
  ExchangedTerminalRows& operator=(const ExchangedTerminalRows&) = delete;

 private:
  const int r_;
};

// --- Wagner trees with node clusters (wagner_clusters.cpp), and the branch
// scan it shares with the plain build (wagner.cpp) ---
// Scans for m the two child branches of each of the n entries of list
// (entry 0 the first branch o, already scored and taken as the best; the
// others internal nodes) in the order drawn for the terminal: forwards or
// backwards, or with random insertion in the order of xrandseq. A zero-cost
// best ends the scan when stop_at_zero is set. Returns the chosen branch.
int scan_wagner_branches(int* tree, int m, const int* list, int n, bool random_insertion, bool stop_at_zero);

// --- Relative fit differences of moves (relative_fit.cpp) ---
// The clip-site values of a clip (clip node, its former sister) and the
// value of one candidate (the node the subtree is rooted at, the
// destination), under equal or class weights and under implied weights.
void fill_onclip_diff_standard(int clip_node, int sister);
void fill_onclip_diff_piwe(int clip_node, int sister);
double relative_fit_difference_standard(int moving, int destination);
double relative_fit_difference_piwe(int moving, int destination);
// What the clip saved: the weighted steps (or fits) of all characters at the
// clip site, and the part of it that asymmetric step matrices give.
extern double clip_saving, clip_asym_saving;
// The node of the current clip; the rooting node whose adjustment for
// asymmetric step matrices is kept (-1: none) and its two sums.
extern int rfd_clip_node, rfd_reroot_node;
extern double rfd_reroot_favour, rfd_reroot_contra;

// --- stand-ins for Parts of the engine built later (stand_ins.cpp) ---
// Extended implied weighting in searches.
double set_pair_checker_xpiwe();
double three_set_checker_xpiwe(const uint32_t* m, const uint32_t* x, const uint32_t* y);
double unpacked_checker_xpiwe(int m, int d, int mode);
double unpacked_double_checker_xpiwe(int m, int x, int y);
// Every weighting set in use back to the tree's values, stamp 0.
void calibrate_all_sets();
// Relative fit differences of moves under extended implied weighting.
void fill_onclip_diff_xxxpiwexxx(int clip_node, int sister);
double relative_fit_difference_xxxpiwexxx(int moving, int destination);
// Adds to F (favour) and C (contra) the changes of the weighting-set
// members' shares of their sets' fits between the tree before the clip and
// the move just evaluated.
void do_post_clip_fits(double* favour, double* contra);
// The steps of each asymmetric step-matrix character for the rooting of the
// clipped subtree in use (set by the TBR swappers; null when none).
extern int* numpist;
// The implied-weights fit of e extra steps of a step-matrix field: e / (k + e),
// or for an additive pair packed as one field the fit of its whole extra steps
// as recoded characters have it (a user weighting function included).
double step_matrix_fit(const PackedCharRecord& r, double e);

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
// Forms the clusters from the tree in lef / rig / sis / tnodsize; keep 0:
// every cluster's sets reset (to be filled by the up passes); else the
// clusters numbered anew marked for a full refresh. Too many clusters for
// the records: the search memory is released and the command ends.
void setup_node_clusters(int keep);
void setup_node_clusters_twin();  // setup_node_clusters(1)
// The saved sets back into the working sets of every cluster marked changed.
void refresh_cluster_sets();
// After a move in search_anc: clusters formed again and the sets that changed recomputed.
void rebuild_node_clusters();
// One node added to its cluster: the cells from nc8 on when withsets is
// non-zero; the Sankoff minima and continuous span always.
void add_node_to_cluster_sets(int node, int withsets);
void add_node_to_cluster_minima(int node);
// After the subtree beside taxon 0 was clipped: taxon 0's cluster holds its own sets.
void restart_outgroup_cluster();
// The cluster sets of a partial Wagner tree (after setup_node_clusters(0)).
void fill_cluster_wagner();
// Clusters of more than clustersize + 6 nodes.
int count_big_clusters();

// ---------------------------------------------------------------------------
// Destination and rerooting lists of a clip (destination_lists.cpp)
// ---------------------------------------------------------------------------
//
// After clip_node(clip) (sister its former sibling): every cluster's member
// lists emptied; the destinations of the remaining tree, breadth-first from
// sis[0], go to their clusters' member_list (members counts them) and each
// cluster once to deslist; the rerooting points of the clipped subtree
// follow in member_list from second_list (second_count of them) and each
// cluster once to rootlist. The ends of the two lists through the pointers.
// The walk order is the order in which the swappers try the candidates.
void reassign_clusters_standard(int clip, int sister, int** rootend, int** desend);
void wag_reassign_clusters(int clip, int sister, int** rootend, int** desend);
// The same under hard tree constraints: destinations inside the clip's
// constraint group (bases of nested groups offered but not entered).
void reassign_clusters_constree(int clip, int sister, int** rootend, int** desend);
// Where that walk of destinations starts (no floating taxa), and whether the
// start, a group base, is entered; the other bases are offered, not entered.
int constree_walk_start(int clip, int sister, bool* enter_start);
// The same with floating taxa (float_nodsize); hardfixpoint set to -1.
void reassign_clusters_float_constree(int clip, int sister, int** rootend, int** desend);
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
// The list builder (the and_list_builder slot): moving side a (mode 0 node
// a, mode 1 cluster a) against destination cluster b; both lists, the
// certain steps and all counts.
void set_and_list_no_weights(int a, int b, int mode);
// The checks read check_row_b (moving side) and check_row_a (destination)
// for the bit-packed entries and write within_bound and move_cost, as the
// other checkers do. First stage, a rerooting point against a whole
// destination cluster (check_row_b the cluster's union row, check_row_a the
// point's branch set): a bound for every member of the cluster.
double and_list_checker_cluster(int cluster, int point);
// First stage, the moving node against one destination node (the moving
// node's 16- and 32-bit fields from its branch rows while TBR runs, else its
// down-pass rows).
double and_list_checker(int mover, int dest);
// Second stage over the safe list: its move_cost is the cost of the move.
double safe_and_list_checker(int mover, int dest);
// The only-missing row of a node: the AND of its children's rows.
void set_onlymissmat(int node);
// The rows above node (from its parent) recomputed word by word, the walk
// going on past the parent and then while a word changes; the root's row
// (all terminals) is never recomputed. After a move it is called for the
// moved node and for the node that took its former parent's place.
void redo_onlymissmat(int node);
// The ordering buckets laid out with the search memory.
void alloc_and_ord_list();
// --- SPR swapping and partial trees (spr_swapper.cpp, partial_trees.cpp) ---
// Child lists of a tree some of whose terminals are absent (parent 0):
// lef the first child, sis the next one (-1: none); rig is not touched.
void short_mksis(const int* tree);
// The internal nodes present, breadth-first from the root, into nodlist
// (child lists of short_mksis); returns their number.
int short_mkoptlist(const int* tree);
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
// Swap collapsing (swap_collapsing.cpp): per node 2 for a wholly excluded
// clade, 1 for a node one of whose children is one (null: no list),
// recomputed for the working tree; the callback marking removable branches.
extern signed char* swapcollapse_exlist;
void collapse_exclusion_list();
int check_good_moves_for_collapsing(CandidateMove* end, CandidateMove* best, int x, int a, int s);
int check_good_moves_for_bremer(CandidateMove* end, CandidateMove* best, int x, int a, int s);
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
// Implicit enumeration (implicit_enumeration.cpp): adds the taxon of the
// current level at every admissible position of the working tree and
// descends, complete trees going to move_checker; returns with the tree as
// it found it. Per level the node lists of the partial tree.
void ienum_add_taxon();
extern int** ielist;
// The lower bounds of the taxa not yet added (with useadmins), and the
// weighted steps that the states seen in one taxon only force on the active
// taxa (states the packing drops).
void fill_sbeyond();
void set_steps_in_uninfstates();
extern int steps_in_uninfstates;

// --- Move-acceptance callbacks (swap_collapsing.cpp, special_callbacks.cpp,
// move_acceptance.cpp) ---
// The clipped subtree x joined on the branch above d for the life of the
// guard (making_move set to mark while it lasts); then clipped again, its
// hanging node and sister entries as the clip had left them.
class JoinedSubtree {
 public:
  JoinedSubtree(int x, int d, int mark)
      : x_(x),
        h_(search_anc[x]),
        making_(making_move, mark),
        sister_(sis[x]),
        hanging_{h_ != x ? search_anc[h_] : 0, h_ != x ? lef[h_] : 0, h_ != x ? rig[h_] : 0, h_ != x ? sis[h_] : 0} {
    insert_node(x, d);
  }
  ~JoinedSubtree() {
    clip_node(x_);
    if (h_ != x_) {
      search_anc[h_] = hanging_[0];
      lef[h_] = hanging_[1];
      rig[h_] = hanging_[2];
      sis[h_] = hanging_[3];
    }
    sis[x_] = sister_;
  }
  JoinedSubtree(const JoinedSubtree&) = delete;
  JoinedSubtree& operator=(const JoinedSubtree&) = delete;

 private:
  int x_, h_;
  Keep<int> making_;
  int sister_;
  int hanging_[4];
};
// The renumbered tree row (checksum k, score) written over the tree being
// swapped (now_being_swapped), unless a held tree equals it: then 1.
int overwrite_swapped_tree(const int* row, int k, double score, bool implied);
// With the supported nodes of the tree in nodsuprt (quick collapsing): the
// clipped subtree joined above d gives the collapsed tree it was clipped
// from beside its former sister s.
bool same_collapsed_tree(int d, int s);
// The working tree copied into row, collapsed by the search collapser and
// renumbered: its checksum.
int collapse_and_renumber(int* row);
// The callbacks of floating taxa and of sampling optimal trees.
int check_good_moves_for_floaters(CandidateMove* end, CandidateMove* best, int x, int a, int s);
int check_good_moves_ie_sample(CandidateMove* end, CandidateMove* best, int x, int a, int s);
