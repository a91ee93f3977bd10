// What the files of the search engine share beyond the search face
// (private to the search folder).
#pragma once

#include <cstdint>

#include "optim/optim.h"
#include "search/search.h"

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

// --- Wagner building (wagner.cpp), shared by its variants ---
// An absent bound or score of the build.
constexpr double ABSENT_BOUND = 2147483647.0;
// The cost of joining m at the branch above node d within the bound in
// force: set-pair check, unpacked characters, matrix constraints. Leaves the
// cost in move_cost and returns within_bound.
int score_wagner_branch(int m, int d);
// The bound after a branch of cost c became the best: a later branch must be
// a whole step shorter, or under implied weighting fit less than 0.01 worse.
void take_as_best_branch(double c);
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

// --- stand-ins for Parts of the engine built later (stand_ins.cpp) ---
// Extended implied weighting in searches.
double set_pair_checker_xpiwe();
double three_set_checker_xpiwe(const uint32_t* m, const uint32_t* x, const uint32_t* y);
double unpacked_checker_xpiwe(int m, int d, int mode);
double unpacked_double_checker_xpiwe(int m, int x, int y);
// Every weighting set in use back to the tree's values, stamp 0.
void calibrate_all_sets();
// Relative fit differences of moves.
void fill_onclip_diff_standard(int clip_node, int sister);
void fill_onclip_diff_piwe(int clip_node, int sister);
void fill_onclip_diff_xxxpiwexxx(int clip_node, int sister);
double relative_fit_difference_standard(int moving, int destination);
double relative_fit_difference_piwe(int moving, int destination);
double relative_fit_difference_xxxpiwexxx(int moving, int destination);
// Intersection lists of clusters.
void set_and_list_no_weights(int a, int b, int mode);
// Node clusters of TBR (mode 0: from a whole-tree pass).
void setup_node_clusters(int mode);
// The steps of each asymmetric step-matrix character for the rooting of the
// clipped subtree in use (set by the TBR swappers; null when none).
extern int* numpist;
// Tree fusing: the down pass records each node's steps while set.
extern int prepare_fusing;
extern int* fuse_steps;
