// Branch swapping: SPR, TBR and limited TBR, self-weighted swapping, the
// perturbation passes, swap collapsing, move acceptance and its special
// callbacks, rebuilding (private to the search folder).
#pragma once

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/search.h"
#include "trees/trees.h"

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

// ---------------------------------------------------------------------------
// The ratchet and tree drifting (ratchet.cpp, drift.cpp, perturbed_search.cpp)
// ---------------------------------------------------------------------------

// The perturbation pass of TBR on tree (packed numbering): drift 0 takes
// moves as good as the subtree's former place, otherwise worse ones too by
// the drift rule (within suboptimal and relative_suboptimal); it ends after
// moves moves, once percentage of the clips (0: no limit) were made, or after
// a whole cycle of clips without a move. The state sets are not left current.
void perttbrswap(int* tree, int drift, int moves, int percentage);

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
// A one-tree swap that ends after a whole cycle of clips without a move
// leaves a tree on which every clip fails while the data and the checks stay
// the same; the next one-tree swap that starts from that tree, under the
// same terminal rows, passes over each clip (counted and reported as the
// clips are) and gives the same tree, score and counts. This forgets the
// tree, so that the next swap tries every clip.
void forget_swapped_optimum();
// 1 (the default): the TBR swapper keeps its destination lists from clip to
// clip where it can; 0: every clip walks the whole tree for them (the
// tests compare the two).
extern int keep_destination_lists;

// The same with the moves limited to tbr_distlim nodes from the subtree's
// former place (and rerootings to tbr_distlim nodes from its former root);
// tbr_form 0 keeps each subtree in its rooting (SPR).
double limited_tbrswap(int* tree, int treenum, int mode, int tbr_form);

// ---------------------------------------------------------------------------
// Swap collapsing (swap_collapsing.cpp)
// ---------------------------------------------------------------------------

// Marks of a given tree (plain numbering, marks 1 = supported) from the
// rearrangements of swapper (sprswap or tbrswap) that are as good as the
// tree or within the suboptimal limit; taxa above 0 in ignore are left out.
void effect_swap_collapsing(double (*swapper)(int*, int, int), int* tree, int* marks, const signed char* ignore);

// The exclusion marks of swap collapsing recomputed for the working tree
// when an exclusion list exists.
void set_exlist_for_htus();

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

// The swappers of landmark characters (landmark_swapper.cpp,
// limited_tbr.cpp): the landmark part of each rearrangement (TBR when tbr
// is set, else SPR) estimated and screened with the error margin, the
// candidates of each block rescored exactly; arguments and result as
// tbrswap. With tbr_distlim set the moves are limited by distance.
double landmark_swapper(int* tree, int treenum, int mode, int tbr);
double limited_landmark_swapper(int* tree, int treenum, int mode, int tbr);
// The perturbation pass of ratchet (drift 0) and drifting with landmark
// characters: moves taken on their exact score, the ratchet's worse by a
// shrinking factor; it ends after moves moves, after a sixth of the node
// slots clipped since the last move (in all with a percentage), or once
// percentage of the clips were made.
void land_perttbrswap(int* tree, int drift, int moves, int percentage);

// Relative fit differences of moves: always 0 under self-weighting.
double sl_relative_fit_difference();

// ---------------------------------------------------------------------------
// Tree rebuilding (rebuild.cpp)
// ---------------------------------------------------------------------------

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

// ---------------------------------------------------------------------------
// Intersection clusters and and-lists (intersection_clusters.cpp)
// ---------------------------------------------------------------------------

// Swap collapsing (swap_collapsing.cpp): per node 2 for a wholly excluded
// clade, 1 for a node one of whose children is one (null: no list),
// recomputed for the working tree; the callback marking removable branches.
extern signed char* swapcollapse_exlist;
void collapse_exclusion_list();
int check_good_moves_for_collapsing(CandidateMove* end, CandidateMove* best, int x, int a, int s);
int check_good_moves_for_bremer(CandidateMove* end, CandidateMove* best, int x, int a, int s);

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

// ---------------------------------------------------------------------------
// Declared beside the settings and state they work on (search.h)
// ---------------------------------------------------------------------------

// The option reader of rebuild (the words read) and its listing.
int rebuild_settings();
void show_rebuild_settings();
