// Tree building: Wagner trees and their variants, node clusters,
// destination lists and clip sequences, partial trees and their completion
// (private to the search folder).
#pragma once

#include <cstdint>
#include <vector>

#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/search.h"
#include "trees/trees.h"

// ---------------------------------------------------------------------------
// Clip sequences and rearrangement counters (clip_sequences.cpp)
// ---------------------------------------------------------------------------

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

// ---------------------------------------------------------------------------
// Wagner trees (wagner.cpp)
// ---------------------------------------------------------------------------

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

// --- Wagner building (wagner.cpp), shared by its variants ---
// An absent bound or score of the build.
constexpr double ABSENT_BOUND = 2147483647.0;

// The bound of the builders' checks: absent until a first branch is
// priced, then what take_as_best_branch makes of the best cost so far.
extern double build_bound;

// The cost of joining m at the branch above node d within build_bound:
// set-pair check, unpacked characters, matrix constraints (a position they
// refuse is not within, its cost kept).
MoveCheck score_wagner_branch(int m, int d);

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

// ---------------------------------------------------------------------------
// Node clusters of the working tree (node_clusters.cpp)
// ---------------------------------------------------------------------------

// Forms the clusters from the tree in lef / rig / sis / tnodsize; keep 0:
// every cluster's sets reset (to be filled by the up passes); else the
// clusters numbered anew marked for a full refresh. Too many clusters for
// the records: the search memory is released and the command ends.
void setup_node_clusters(int keep);
void setup_node_clusters_twin();  // setup_node_clusters(1)

// The saved sets back into the working sets of every cluster marked changed.
void refresh_cluster_sets();

// After a move in search_anc: clusters formed again and the sets that changed
// recomputed. shape_settled: lef, rig, sis and tnodsize already stand as
// binmksis and binoptlist give them (else they are made so; nodlist then
// holds the internal nodes breadth-first).
void rebuild_node_clusters(bool shape_settled = false);

// One node added to its cluster: the cells from nc8 on when withsets is
// non-zero; the Sankoff minima and continuous span always.
void add_node_to_cluster_sets(int node, int withsets);
void add_node_to_cluster_minima(int node);

// The complexes' part of every cluster formed anew from the branch data of
// its nodes (tree: only the nodes present in the Wagner tree being built;
// null: every node).
void rebuild_complex_clusters(const int* tree);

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

// The destination lists of the whole tree kept from clip to clip of one
// swap, so that a clip rewrites only the lists it changes: per node its
// place in the tree (depth below sis[0], preorder number, clade node count),
// per cluster its members breadth-first, and the clusters in the order of
// their top nodes. A clip moves the sister's clade one level up and puts it
// first below its new parent: only the cluster of the hanging node changes
// its member order, and the order of the clusters is a merge of two lists
// already sorted. Putting the subtree back turns the child slots of the
// hanging node and its parent: their clusters and the preorder numbers of
// the parent's clade are redone. Any other edit of the tree or of the
// clusters needs forget(). Clusters that are not connected, or a list that
// overflows its room, leave the kept lists unused (the whole walk then).
class DestinationOrders {
 public:
  void forget() {
    valid_ = false;
    unusable_ = false;
  }
  // Before clip_node: the kept lists of the whole tree as it stands, built
  // when forgotten.
  void ready();
  // After clip_node(clip) (sister its former sibling): the lists that
  // reassign_clusters_standard gives, or false (nothing written) where the
  // whole walk must give them.
  bool lists_after_clip(int clip, int sister, int** rootend, int** desend);
  // After insert_node(clip, sister) put the clipped subtree back.
  void after_put_back(int clip, int sister);

 private:
  void rebuild();
  void renumber(int top);
  void member_walk(int k, int top, int* out, int* count) const;
  bool inside(int v, int a) const { return pre_[a] <= pre_[v] && pre_[v] < pre_[a] + count_[a]; }
  // A cluster by its top node's depth and preorder number.
  struct Top {
    int depth, pre, k;
  };
  struct Keyed {
    int64_t key;
    int k;
  };
  bool valid_ = false, unusable_ = false, all_dirty_ = false;
  std::vector<int> pre_, depth_, count_, walk_;
  std::vector<int> top_, base_count_, base_, dirty_;
  std::vector<Top> order_;
  std::vector<Keyed> first_, second_;
  int room_ = 0;
};
void wag_reassign_clusters(int clip, int sister, int** rootend, int** desend);

// The same under hard tree constraints: destinations inside the clip's
// constraint group (bases of nested groups offered but not entered).
void reassign_clusters_constree(int clip, int sister, int** rootend, int** desend);

// Where that walk of destinations starts (no floating taxa), and whether the
// start, a group base, is entered; the other bases are offered, not entered.
int constree_walk_start(int clip, int sister, bool* enter_start);

// The same with floating taxa (float_nodsize); hardfixpoint set to -1.
void reassign_clusters_float_constree(int clip, int sister, int** rootend, int** desend);

// ---------------------------------------------------------------------------
// Intersection clusters and and-lists (intersection_clusters.cpp)
// ---------------------------------------------------------------------------

// --- SPR swapping and partial trees (spr_swapper.cpp, partial_trees.cpp) ---
// Child lists of a tree some of whose terminals are absent (parent 0):
// lef the first child, sis the next one (-1: none); rig is not touched.
void short_mksis(const int* tree);

// The internal nodes present, breadth-first from the root, into nodlist
// (child lists of short_mksis); returns their number.
int short_mkoptlist(const int* tree);
