// A TBR swap of one tree whose clips several processes share: each clip is
// searched for its best move as the TBR swapper searches it, and the
// subtree then waits clipped until the caller puts it back or makes the
// move. Moves found by other copies of the tree are tested here before they
// are made, so that a move that no longer fits the tree is refused.
#include <cmath>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/commands/commands.h"
#include "search/engine/engine.h"
#include "search/frame/frame.h"
#include "search/search.h"
#include "search/swap/tbr_swap.h"
#include "trees/trees.h"

namespace {

bool node_in_range(int v) { return v >= 0 && v < hinod; }

// The nearest node at or above v that is the base of a hard constraint
// group (the root when none is).
int fixed_at_or_above(int v) {
  for (int steps = 0; steps <= hinod && v != ntax && node_in_range(v); ++steps) {
    if (nodeisfix[v]) return v;
    v = search_anc[v];
  }
  return ntax;
}

// Whether going up from v meets c before the root (v = c included).
bool below(int v, int c) {
  for (int steps = 0; steps <= hinod && node_in_range(v); ++steps) {
    if (v == c) return true;
    if (v == ntax) return false;
    v = search_anc[v];
  }
  return false;
}

}  // namespace

SharedTbrSwap::SharedTbrSwap() {
  precheck(bbreakcom, ';');
  if (!trees_in_mem) errmsg("No trees to swap");
  schgettree(mem_tree[0]);
  if (use_constraints && use_treeconstraints) fill_constree_sizes();
  choose_reassign_clusters();
  set_swap_reports();
  swap_ = new TbrSwap(anx, 0, 0, false);
}

SharedTbrSwap::~SharedTbrSwap() { delete swap_; }

int SharedTbrSwap::taxa() { return ntax; }
int SharedTbrSwap::nodes() { return hinod; }
double SharedTbrSwap::score() const { return swap_ ? swap_->running_score() : -1; }

void SharedTbrSwap::report(bool with_score) const { report_search_status(0, with_score ? score() : -1); }

bool SharedTbrSwap::clip_and_search(int x, SharedMove& found) {
  if (clipped_ || !swap_ || x <= 0 || x >= hinod || x == ntax) return false;
  tbr_reset_numrearrangs(x);
  if (swap_->pass_after_count(x)) return false;
  TbrSwap& s = *swap_;
  before_clip_ = s.running_score();
  s.clip(x);
  clipped_ = true;
  if (s.price_former_place()) search_clip(s);
  found.clip = x;
  found.own_root = s.former_root();
  found.sister = s.sister();
  found.root = pending_root_ = s.best_rooting();
  found.dest = pending_dest_ = s.best_destination();
  pending_cost_ = best_move_cost;
  found.score = pending_score_ = s.running_score();
  return true;
}

void SharedTbrSwap::put_back() {
  if (!clipped_) return;
  swap_->put_back();
  swap_->set_running_score(before_clip_);
  clipped_ = false;
}

void SharedTbrSwap::make() {
  if (!clipped_) return;
  if (pending_root_ == swap_->former_root() && pending_dest_ == swap_->sister()) {
    put_back();
    return;
  }
  swap_->take_move(pending_root_, pending_dest_, pending_cost_, pending_score_);
  swap_->make_move();
  clipped_ = false;
}

bool SharedTbrSwap::legal(int c, int r, int d) const {
  if (clipped_ || !node_in_range(c) || !node_in_range(r) || !node_in_range(d)) return false;
  // Taxon 0 stays where it is, and nothing goes above the root.
  if (c == 0 || c == ntax || d == ntax) return false;
  const int a = search_anc[c], b = search_anc[d];
  if (d == a) return false;
  if (a == b && (r == c || search_anc[r] == c)) return false;
  if (r == ntax || !below(r, c)) return false;
  // The branch above taxon 0 takes a subtree only when nothing else is left.
  if (d == 0 && sis[c] != 0) return false;
  if (below(d, c)) return false;
  if (!(use_constraints && use_treeconstraints && nodeisfix)) return true;
  // The subtree moves only within the innermost constraint group it sits in,
  // and is not rerooted across the base of a group inside it.
  if (fixed_at_or_above(a) != fixed_at_or_above(d)) return false;
  if (c > ntax && r != c)
    for (int v = search_anc[r], steps = 0; v != c && node_in_range(v) && steps <= hinod; v = search_anc[v], ++steps)
      if (nodeisfix[v]) return false;
  return true;
}

bool SharedTbrSwap::good_move(int c, int r, int d, SharedMove& move) {
  if (clipped_ || !swap_ || !legal(c, r, d)) return false;
  TbrSwap& s = *swap_;
  // The rooting at c itself, or at either child of c, is the subtree's own.
  if (c > ntax && (r == c || search_anc[r] == c)) r = rig[c];
  before_clip_ = s.running_score();
  // Priced at d alone: the clip needs no lists of destinations.
  s.clip(c, false);
  clipped_ = true;
  move.clip = c;
  move.root = pending_root_ = r;
  move.dest = pending_dest_ = d;
  move.own_root = s.former_root();
  move.sister = s.sister();
  move.score = pending_score_ = before_clip_;
  pending_cost_ = best_move_cost;
  // A clip that costs nothing where it is cannot go anywhere cheaper.
  if (!s.price_former_place() || !move.improves()) return false;
  const double clip_cost = best_move_cost;
  // Small subtrees keep their rooting: their moving row is that of the
  // left child (the branch of their root), as the swapper reads it.
  const bool small = c < ntax || tnodsize[c] < 3;
  const int v = c < ntax ? c : (small ? lef[c] : r);
  double reroot = 0;
  if (small) {
    TbrSwap::steps_of_own_rooting();
  } else {
    reroot = s.reroot_cost(r);
    TbrSwap::steps_of_point(r);
  }
  s.lower_bound_by(reroot);
  const MoveCheck check = check_pair(pem[d].row[ROW_BRANCH], TbrSwap::moving_row(v), v, d, 0, s.bound());
  s.lower_bound_by(0);
  if (!check.within) return false;
  if (use_matconstraints && !isavalidpos(v, d)) return false;
  const double x = check.cost + reroot;
  double after = before_clip_ - (clip_cost - x);
  if (dopiwe) {
    // Scored as the swapper scores its own candidates, so that making the
    // move gives the same score.
    const int m = c < ntax ? c : r;
    after = (xdopiwe_stat ? xpiwe_full_move_score : piwe_full_move_score)(m, d);
    if (!(after < before_clip_ - SCORE_MARGIN)) return false;
  }
  pending_cost_ = x;
  move.score = pending_score_ = after;
  return true;
}

double SharedTbrSwap::finish(bool keep) {
  if (!swap_) return -1;
  put_back();
  const double final_score = swap_->finish();
  delete swap_;
  swap_ = nullptr;
  double result = -1;
  if (keep) {
    store_swapped_tree(anx, 0, final_score);
    result = final_score;
  } else {
    set_trees_in_mem(0);
  }
  end_of_search();
  return result;
}

std::string SharedTbrSwap::score_text(double score) { return treescoretxt(score); }
