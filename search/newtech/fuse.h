// Tree fusing and tree hybridization: improving a set of search trees by
// exchanging groups between pairs of them (exactly shared groups when
// fusing, nearly shared ones when hybridizing), and the commands tfuse and
// hybrid. All trees are search trees in packed numbering (terminals 0 ..
// ntax - 1, root ntax, hinod entries, the root's entry the node count).
#pragma once

#include <cstdint>
#include <vector>

#include "search/newtech/sector.h"

// ---------------------------------------------------------------------------
// Settings of fusing and hybridization (kept between commands)
// ---------------------------------------------------------------------------

extern int fusetakequals;        // accept exchanges that leave the score equal
extern int fuse_picktype;        // choose fusing or hybridization by the picktype score
extern double autoselect_limit;  // the picktype score below which hybridization is chosen
extern int hyb_replacetrees;     // hybrids better than a parent replace it
extern int hybrid_prevent_clog;  // growth factor of the pool treated as a clog (0: off)
extern int hyb_autostop;         // stop after so many rounds without improvement (0: off)
extern int fuse_hybridize;       // tfuse runs hybridization instead of fusing
extern int hyb_numinrounds;      // hybridizations per round
extern int hyb_outrounds;        // rounds of hybridization
extern int hyb_samplesize;       // trees at the start of every later round (0: as many as input)
extern int fusebeststart;        // start fusing from the best tree of the set
extern int choose_bestonly;      // one exchange per pair, each having to beat the one before
extern int fuserepeat;           // fuse the same pair again while it exchanges something
extern int fuseswapit;           // TBR after each round with exchanges
extern int fuseminfork;          // least branches of a guide node to be tried
extern int fusereroots;          // random rootings tried per pair (0: outgroup rooting only)
extern int fuserounds;           // rounds of fusing of tfuse
extern int fusekeepall;          // keep all the trees found, not only the best
extern int hyb_legperc;          // starting allowance of unshared taxa per group when hybridizing
extern int fuse_base_steps;      // basic_steps when dofuse started
extern int fusesdone;            // rounds completed by the last fusing or hybridization
extern int mark_source_trees;    // 1: mark the trees that give groups; 2: some was marked
extern int treechkshift;         // first buffer slot of the fused list's check records (-1: none)
inline const int& skip_seed_nit =
    sector_state.skip_seed_nit;  // the fuser and the hybridizer do not re-seed the generator

// ---------------------------------------------------------------------------
// Cost of joining subtrees (fuse_costs.cpp)
// ---------------------------------------------------------------------------
//
// Joining node a of the receiving tree (its path sets) with its sister s
// (down-pass sets) into their parent's path sets; each returns the cost of
// the join; the implied-weights forms add to the step counters instead.
// The path sets live in the rows of the node's final sets (internal nodes).

double cosblow_no_weights(int a, const int* tree);
double cosblow_global_weights(int a, const int* tree);
double cosblow_individual_weights(int a, const int* tree);
double cosblow_piwe(int a, const int* tree);
// The characters outside the bit-packed cells (16- and 32-bit fields, step
// matrices, continuous characters; continuous part divided by 1000).
double xcosblow_standard(int a, const int* tree);
double xcosblow_piwe(int a, const int* tree);
// xcosblow_standard split: the discrete weighted cost, and the weighted
// continuous extension in thousandths added to *cont.
long long xcosblow_parts(int a, const int* tree, long long* cont);
// The donor's kept down-pass data of node g copied into the path slot of
// receiver node m (internal nodes only).
void putinup(int m, int g);
// Step counters at the start of an implied-weights evaluation from the
// steps inside donor node g.
void nitfuste(int g);

// ---------------------------------------------------------------------------
// Tree fusing (fuse.cpp)
// ---------------------------------------------------------------------------

// Fuses the trees list[0 .. *n - 1] for rounds rounds; list[*n .. *n +
// rounds - 1] must be free trees, where the trees kept are appended (*n
// grows). target > 0 stops at a tree of that score or lower. The best score.
double dofuse(int* n, int** list, int rounds, double target);
// Makes in receiver every exchange from donor that the settings accept; the
// number made.
int fusetwotrees(int* receiver, int* donor);
// The receiver's score with the subtree of its node m replaced by the
// donor's subtree at g (same taxa); the data of both trees prepared by
// fusetwotrees.
double fuseval(int m, int* receiver, int g, int* donor);
// Writes donor's subtree at d (dsizes: the donor's terminal counts) into
// receiver in place of the receiver's group holding terminal t.
void cladzert(int d, const int* donor, int* receiver, const int* dsizes, int t);
// Terminal counts and taxon sets ((ntax + 31) / 32 words a node) of every
// node of a binary search tree, the leftmost terminal of each (when left is
// given) and its internal nodes breadth-first from the root in order; their
// number. The tree's child lists are current afterwards.
int clade_taxon_sets(const int* tree, std::vector<int>& size, std::vector<uint32_t>& bits, std::vector<int>* left,
                     std::vector<int>& order);
// Groups that fusing the two trees could exchange.
int test_number_of_fuses(int* a, int* b);
// The picktype score of the list: mean exchangeable groups per pair, as a
// percentage of the taxa.
double calculate_fuse_props(int** list, int n);
// 1 when list[n] equals none of list[0 .. n - 1].
int fuse_isnewtree(int** list, int n);
// Puts a tree of the buffer in the automatic tree group under construction.
void mark_the_source(const int* tree);

// ---------------------------------------------------------------------------
// Tree hybridization (hybridize.cpp)
// ---------------------------------------------------------------------------

// Work memory of the hybridizer for lists of up to n trees (n = 0: no sorting).
void assign_memory_for_hybrid(int n);
// Hybridizes the pool list[0 .. *n - 1] (the list has length entries, the
// rest free trees) with per_round hybridizations per round; swap: TBR each
// completed hybrid. *n: the final pool. The best score.
double hybridize_tree_set(int* n, int** list, int per_round, int length, int swap, double target);
// Completes a tree lacking taxa, then swaps it (swap) or scores it.
double tree_completion(int* tree, int swap);
// Shuffles the first n trees of the list and sorts them by score, best first.
void mini_sort(int n, int** list);
// Swaps the contents of two trees.
void tree_exchg(int* a, int* b);
// 1 when list[i] equals one of list[0 .. i - 1].
int tree_is_a_repeat(int i, int** list);
void hybridcom();  // the command hybrid

// ---------------------------------------------------------------------------
// The command tfuse (tfuse_command.cpp)
// ---------------------------------------------------------------------------

void tfusecom();
int set_fuse_options();
void show_fuse_options();
void do_user_fuse();
void chkpolycomplete(int tree);
