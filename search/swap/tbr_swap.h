// The work the TBR swappers share (private to the search folder): one swap
// of one tree, from the start-up through the choice of each clip, the
// pricing of the clip's former place, the recording and acceptance of
// candidate moves, the hand-over of equally good moves to the move checker,
// putting a subtree back, making a move and the final check. The global
// swapper (tbr_swapper.cpp) finds the candidates through node clusters, the
// limited one (limited_tbr.cpp) through the lists of the clip's neighbourhood.
#pragma once

#include <vector>

#include "core/core.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/engine/engine.h"
#include "search/search.h"
#include "trees/trees.h"

// The rule by which a perturbation pass takes a candidate move: the ratchet
// form takes every move not worse than the last one taken; the drift form
// also takes worse moves, by a random rule that grows stricter with the
// worsening already accepted in the pass (perturbation_tbr.cpp).
struct PerturbationRule {
  bool drift = false;
  double worsening = 0;  // drift form: the cost increases of the moves taken, never below 0
  double reference = 0;  // the cost of the clip at its former place
  // With landmark characters: the moves taken so far and the tolerance
  // factor of the ratchet form (a move may be worse by that factor).
  int taken = 0;
  double factor = 1.015;
  // Whether the move of the clipped subtree, rooted above q, to the branch
  // above d at cost x is taken (the worsening follows a taken move).
  bool takes(int d, int q, double x);
};

class TbrSwap {
 public:
  // The start of a swap of tree (packed numbering) on behalf of tree number
  // treenum of the buffer, in the given mode; limited: the lists of the
  // neighbourhood are used and the node clusters are left void. With a
  // perturbation rule the swap is a perturbation pass: one tree, no
  // clipping order of its own, every candidate judged by the rule.
  TbrSwap(int* tree, int treenum, int mode, bool limited, PerturbationRule* perturbation = nullptr);
  TbrSwap(const TbrSwap&) = delete;
  TbrSwap& operator=(const TbrSwap&) = delete;

  // The next node to clip, after the status report that falls due (false:
  // the swap is over, by a whole cycle without a move or an interruption).
  bool next_node(int& node);
  // Passes over the node (counted as a clip without a move).
  void pass_over() { ++failures_; }
  // The swap ended after a whole cycle of clips without a move (not
  // interrupted).
  bool whole_cycle_without_move() const { return failures_ >= hinod; }
  // The clip is forbidden: the subtree can improve nothing here (small
  // clips right after SPR, closed groups of hard tree constraints).
  bool pass_after_count(int node) const;
  // Clips the node; s its former sister and r0 its former rerooting point.
  // Without lists the destination and rerooting lists of the clip are not
  // made: a clip that is only priced at one given place, or moved there,
  // never walks them.
  void clip(int node, bool lists = true);
  // Prices the former place (the starting insertion cost), sets the bound
  // and the best move; true when a search of the clip can give anything.
  bool price_former_place();
  // A destination d accepted by the checks with the subtree rooted above q
  // at cost x: recorded and, when better, taken as the best move. True when
  // the search of the clip can stop (nothing can be cheaper).
  bool consider(int d, int q, double x);
  // Hands the candidates of the block (subtree rooted above q) over; true
  // when the stop request ends the search of the clip.
  bool flush(int q);
  bool candidates_waiting() const { return candidate_end_ != gooddest; }
  // After the search: the subtree back in its place or moved; false when
  // the swap ends here (the stop request after a move).
  bool finish_clip();
  // The search of the clip found a place other than the former one.
  bool found_move() const { return best_dest_ != s_ || best_root_ != r0_; }
  // The subtree back in its former place; the best move made.
  void put_back();
  bool make_move();
  // The best move made as the last of a perturbation pass: the subtree
  // rerooted and inserted, the state sets left for the caller to redo.
  void place_only();
  // The end of the swap: the tree optimised whole and checked; its score.
  double finish();
  // Swaps shared among processes: the running score (the exact one under
  // implied weighting) and its return after a subtree put back by the
  // caller's choice; a move of the clipped subtree rooted above q onto the
  // branch above d, of insertion cost x, giving the tree score, taken as
  // the best move (make_move makes it).
  double running_score() const { return dopiwe && !landmark_ ? exact_ : score_; }
  void set_running_score(double score) { score_ = exact_ = score; }
  void take_move(int q, int d, double x, double score);
  // Landmark swaps: in SPR form (named so in the messages).
  void set_spr_form() { spr_form_ = true; }
  bool perturbing() const { return perturbation_ != nullptr; }
  // Landmark swaps of many terminals are slow per clip: the status line
  // follows the clusters searched (without a score in a perturbation pass).
  // True when the user asked to stop, which ends the search of the clip.
  bool cluster_status();

  int node() const { return node_; }
  // The ends of the destination and rerooting lists of the clip.
  const int* desend() const { return desend_; }
  const int* rootend() const { return rootend_; }
  int sister() const { return s_; }
  int best_destination() const { return best_dest_; }
  int best_rooting() const { return best_root_; }
  int former_root() const { return r0_; }
  bool single_tree() const { return mode_flag_ == 0; }
  // The change of the clipped subtree's cost when it is rooted above q, and
  // the least such change of the points of cluster k (0 when every rooting
  // costs the same).
  double reroot_cost(int q) const { return rerooting_ ? root_change_cost[q] : 0; }
  double cluster_reroot_cost(int k) const { return rerooting_ ? cluster_root_change_cost[k] : 0; }
  // The bound of the checks lowered by cost from the bound of the best move
  // (0: the bound itself); consider and flush expect it back at 0.
  void lower_bound_by(double cost);
  // The bound of the checks as it stands.
  double bound() const { return bound_; }
  // Under implied weighting with asymmetric step matrices the checks read
  // the steps of each such character for the rooting in use: the whole
  // tree's (the subtree in its own rooting), the least over the points of
  // rerooting cluster k, or those of point q.
  // Asymmetric complexes keep such steps of their own.
  static bool asymmetric_fits() { return dopiwe && have_asymmetric && numpistbas; }
  static bool asymmetric_complex_fits() { return dopiwe && engine_kind(CharKind::links).asymmetric(); }
  static void steps_of_own_rooting() {
    if (asymmetric_fits()) numpist = numpistbas;
    if (asymmetric_complex_fits()) engine_kind(CharKind::links).rooting_steps(0, 0);
  }
  static void steps_of_cluster(int k) {
    if (asymmetric_fits()) numpist = numpistclust[k];
    if (asymmetric_complex_fits()) engine_kind(CharKind::links).rooting_steps(1, k);
  }
  static void steps_of_point(int q) {
    if (asymmetric_fits()) numpist = lookup_indcost[q];
    if (asymmetric_complex_fits()) engine_kind(CharKind::links).rooting_steps(2, q);
  }
  // The moving rows of a clip at rerooting point q: its branch set.
  static uint32_t* moving_row(int q) { return pem[q].row[ROW_BRANCH]; }

 private:
  bool buffer_full() const { return trees_in_mem >= maxtrees; }
  // Candidates go to the move checker: swap collapsing stores no tree.
  bool collecting() const { return swapcollapse || !buffer_full(); }
  // The candidates of a block handed to the collapsing callback.
  bool flush_for_collapsing(CandidateMove* end, int q);
  // The landmark forms of consider and flush: the landmark part of each
  // move estimated and screened, the candidates rescored exactly.
  bool consider_landmark(int d, int q, double x);
  bool perturb_landmark(int d, int q, double x);
  void flush_landmark(CandidateMove* end, int q, CandidateMove*& better);
  void set_bound(double best);
  void redo_only_missing();

  Keep<double> suboptimal_;  // the caller's suboptimal, given back on return
  Keep<int> tbring_;
  ArenaMark order_memory_;
  Keep<int*> order_list_;  // prearranglist points into order_memory_ only during the swap
  int* tree_;
  int treenum_;
  bool limited_;
  PerturbationRule* perturbation_;
  // The update of the state sets after a clip or a reinsertion (with the
  // intersection rows of the clusters when those are in use).
  void (*update_)(int s, int c);
  ClipUndo undo_;  // the rows overwritten since the clip, for putting the subtree back
  // The destination lists kept from clip to clip: used where the clusters
  // are plain, and formed afresh after a clip whose candidates the move
  // checker tried on the tree (several trees kept).
  DestinationOrders orders_;
  bool keep_orders_ = false;
  bool kept_orders() const { return keep_orders_ && reassign_clusters == reassign_clusters_standard; }
  // The child order and clade sizes kept from move to move where the kept
  // lists are used, one tree is kept and no constraint reads the node list
  // of the whole tree.
  KeptShape shape_;
  bool kept_shape() const { return kept_orders() && mode_flag_ == 0 && !use_constraints; }
  // The clusters of the tree as the moves since the last search left it
  // are still to be formed (a search, the end of the swap or a last
  // placement forms them first).
  bool clusters_due_ = false;
  std::vector<int> turned_;  // the child order of the touched nodes while the clusters are formed
  void form_due_clusters();
  int* order_ = nullptr;  // the clipping order, or null for the plain order
  int cursor_ = 0;
  int failures_ = 1;
  bool small_clips_ = false;  // subtrees of fewer than 3 terminals are passed over
  int mode_flag_ = 0;
  double score_ = 0;  // the running score of the tree
  double exact_ = 0;  // under implied weighting, the score of the last exact evaluation
  int stop_ = 0;      // the stop request of the move checker
  // The clip.
  int node_ = 0, s_ = 0, r0_ = 0;
  int *desend_ = nullptr, *rootend_ = nullptr;
  bool rerooting_ = false;  // the clip's rootings differ in cost (asymmetric step matrices)
  double bound_ = 0;        // the bound of the checks
  double bound_shift_ = 0;  // how far the bound is lowered for the checks
  int best_dest_ = 0, best_root_ = 0;
  // The best move as it stood at the last flush of the clip, and its cost.
  int flushed_dest_ = 0, flushed_root_ = 0;
  double flushed_cost_ = 0;
  CandidateMove* candidate_end_ = nullptr;
  CandidateMove* better_ = nullptr;  // the record of the better move of the block
  // Landmark characters: the score of the tree in two parts (the other
  // characters, the landmarks): their decreases at the clip and the scores
  // of the divided tree; the former parent of the clipped node.
  bool landmark_ = false;
  bool spr_form_ = false;
  double onedimdec_ = 0, onedimdiv_ = 0, twodimdec_ = 0, twodimdiv_ = 0;
  int hang_ = 0;
};

// Exact scores within this distance are taken as equal.
constexpr double SCORE_MARGIN = 1e-8;

// The search of one clip of the global swapper: every rerooting on every
// destination, screened by node clusters (subtrees of fewer than three
// terminals in their own rooting).
void search_clip(TbrSwap& swap);
// The same with the subtree kept in its rooting (the SPR form).
void search_clip_own_rooting(TbrSwap& swap);

// The status-line switches of a swap: those of the command when the search
// covers all terminals, else none.
void set_swap_reports();
