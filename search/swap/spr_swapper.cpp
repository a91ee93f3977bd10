// The SPR swapper: every subtree of the working tree is clipped in turn and
// tried, in its own rooting, on every branch of the rest of the tree. The
// rest is walked breadth-first from the root; the two branches below each
// node are screened together by one three-set check before each is priced
// alone against the bound, which tightens as better places are found. A
// better place is taken at once; in multiple-tree mode the places as good
// as the best (or within the suboptimal tolerance) go to move_checker,
// which stores their trees. The state sets follow every clip and
// reinsertion incrementally; the final tree is scored whole and must give
// the score the swap kept.
#include <cmath>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/engine/engine.h"
#include "search/frame/frame.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "trees/trees.h"

namespace {

// Implied-weight scores within this distance count as equal: the exact
// scores of equally good moves may part in their last bits.
constexpr double SCORE_MARGIN = 1e-8;
// The largest difference between the score a swap kept and the score of the
// final tree scored whole.
constexpr double END_TOLERANCE = 1e-8;
// A bound that stops no check.
constexpr double NO_BOUND = 2147483647.0;

// Nodes the swap does not clip: the root, a child of the root, a node whose
// removal leaves fewer than 3 terminals (its grandparent the root and its
// sister a terminal), and a node of a clade that swap collapsing excludes.
bool passed_over(int x) {
  if (x == ntax) return true;
  const int h = search_anc[x];
  if (h == ntax) return true;
  if (search_anc[h] == ntax && sis[x] < ntax) return true;
  return swapcollapse && swapcollapse_exlist && swapcollapse_exlist[x] > 1;
}

class SprSwap {
 public:
  SprSwap(int* tree, int tree_number, int mode)
      : tree_(tree), tree_number_(tree_number), multiple_(mode > 0), implied_(dopiwe != 0) {
    search_anc = tree;
    score_ = optimize_for_swapping(tree);
    if (implied_ && (have_asymmetric || engine_kind(CharKind::links).asymmetric())) set_sankoff_base_steps();
    if (use_constraints) prepare_constraints(tree);
    set_accept_slack(mode >= 0 ? mode : 0, buffer_full(), score_);
    if (swapcollapse) {
      if (swapcollapse_exlist) collapse_exclusion_list();
      filldistoroot();
      move_checker = check_good_moves_for_collapsing;
      if (mark_the_floaters) {
        mark_the_floaters = 0;
        move_checker = check_good_moves_for_floaters;
      }
    } else if (multiple_) {
      mark_supported_branches();
    }
    clips_per_report = 10;
    if (have_asymmetric || engine_kind(CharKind::links).asymmetric()) clips_per_report = 2;
    if (ntax <= 49 && ntax == realntax) clips_per_report = 2;
    if (implied_ && pre_clip_fits_wanted()) store_pre_clip_fits();
  }

  // The swap from the first clip to the final check; order lists the nodes
  // to clip at positions 1 .. hinod - 1 (null: in node order).
  double run(const int* order) {
    int cursor = 0;
    failures_ = 1;
    while (hinod > 1 && failures_ < hinod) {
      if (cursor % clips_per_report == 0 && !swapcollapse) {
        report_search_status(0, score_);
        if (userstop) break;
      }
      if (++cursor == hinod) cursor = 1;
      const int x = order ? order[cursor] : cursor;
      if (passed_over(x)) {
        ++failures_;
        continue;
      }
      if (!swap_clip(x)) break;
    }
    const double result = optimize_for_limited_swapping(tree_);
    best_move_cost = result;
    if (std::fabs(result - score_) > END_TOLERANCE)
      myerr("\nInternal error in SPR calculations, expected %.10f, is %.10f", score_, result);
    return result;
  }

 private:
  int* tree_;
  int tree_number_;
  bool multiple_, implied_;
  double score_;                     // the running score (under implied weights, that of the last exact evaluation)
  int failures_ = 1;                 // clips since the last move; the swap ends when they reach hinod
  int stop_ = 0;                     // the stop request of the move-acceptance callbacks
  int best_ = 0;                     // where the clipped subtree goes back
  double bound_ = 0;                 // the bound of the checks of a destination
  int clip_site_ = 0;                // the clipped node's former sister
  CandidateMove* end_ = nullptr;     // one past the last candidate record of the clip
  CandidateMove* better_ = nullptr;  // the record of a strictly better move, if any

  static bool buffer_full() { return trees_in_mem >= maxtrees; }
  // One tree is kept: no equal moves are collected (also with a full buffer).
  bool single_tree() const { return !multiple_ || buffer_full(); }

  // The supported branches of the tree, for the quick collapse filter.
  void mark_supported_branches() {
    if (!quick_collapse || !collapse_level) return;
    filldistoroot();
    schcollapser(tree_, nodsuprt);
  }

  // Whether the walk enters the internal node c below p (first: p is where
  // the walk started), x being the clipped node. A closed child of the start
  // is entered without floating taxa, where the start lies just above the
  // group the subtree must go back into. With floating taxa the region
  // names that group as a fix point; any other closed node is a group the
  // subtree does not belong to (the sister of a clipped group member, say),
  // and a subtree put below it would join that group.
  static bool may_enter(int c, bool first, int x) {
    if (!use_treeconstraints || !nodeisfix || !nodeisfix[c]) return true;
    if (!is_float_constree) return first;
    return c == hardfixpoint || c == endfixpoint || (float_nodsize && float_nodsize[x] == 0);
  }

  // Prices the subtree of x on the branch above d, recording and taking it
  // as described for the walk.
  void try_destination(int x, int d) {
    if (d == 0) return;
    const MoveCheck c = check_pair(pem[d].row[ROW_BRANCH], pem[x].row[ROW_DOWN], x, d, 0, bound_);
    if (!c.within) return;
    if (use_matconstraints && !isavalidpos(x, d)) return;
    const double cost = c.cost;
    const int s = clip_site_;
    const bool better = cost < best_move_cost && !swapcollapse && d != s;
    if ((multiple_ || implied_) && d != s) {
      end_->score = score_ - (best_move_cost - cost);
      end_->destination = d;
      if (better) better_ = end_;
      ++end_;
    }
    if (!better) return;
    if (!implied_) score_ -= best_move_cost - cost;
    best_ = d;
    best_move_cost = cost;
    bound_ = cost + accept_slack;
  }

  // The breadth-first walk of the rest of the tree from start, nodlist the queue.
  void walk(int x, int start, int excluded) {
    const uint32_t* moving = pem[x].row[ROW_DOWN];
    int queued = 0;
    nodlist[queued++] = start;
    for (int at = 0; at < queued; ++at) {
      const int p = nodlist[at];
      int l = lef[p], r = rig[p];
      // The excluded node stands as taxon 0 does: neither entered nor tried.
      if (l == excluded) l = 0;
      if (r == excluded) r = 0;
      for (const int c : {l, r})
        if (c > ntax && may_enter(c, at == 0, x)) nodlist[queued++] = c;
      if (!check_three(moving, pem[l].row[ROW_BRANCH], pem[r].row[ROW_BRANCH], x, l, r, bound_).within) continue;
      try_destination(x, l);
      try_destination(x, r);
    }
  }

  // The candidates of the clip: under implied weights scored exactly; in
  // multiple-tree mode stored by move_checker, a better tree first written
  // over the tree being swapped.
  void flush(int x) {
    const int s = clip_site_;
    if (implied_) {
      CandidateMove* record = nullptr;
      int destination = s;
      const double best = piwe_best_destination(end_, &record, x, &destination, score_);
      if (record && best < score_ - SCORE_MARGIN && !swapcollapse) {
        best_ = destination;
        better_ = record;
        score_ = best;
      } else {
        better_ = nullptr;
        best_ = s;
      }
    }
    if (!multiple_) return;
    if (swapcollapse || best_ == s) {
      if (swapcollapse || !buffer_full()) stop_ = move_checker(end_, better_, x, x, s);
      return;
    }
    reorganize_treechklist(tree_number_, score_);
    set_accept_slack_twin(buffer_full(), score_);
    // The tree being swapped is overwritten only while the buffer still
    // holds it: with no suboptimal allowance the reorganisation dropped it,
    // and the better tree goes to the callback like any other.
    const bool held = now_being_swapped >= 0 && now_being_swapped < trees_in_mem;
    if (held && (buffer_full() || score_beyond(treechk[now_being_swapped].score, score_ + suboptimal))) {
      // A better tree that another stored tree equals: this swap ends.
      if (replace_in_mem_tree(better_, x, x)) {
        stop_ = 1;
        return;
      }
      better_->destination = -1;
    }
    if (!buffer_full()) stop_ = move_checker(end_, better_, x, x, s);
  }

  // One clip of x and its reinsertion; false when the swap ends.
  bool swap_clip(int x) {
    const int t = tnodsize[x];
    const int s = sis[x];
    clip_node(x);
    clip_site_ = s;
    add_rearrangements(static_cast<uint64_t>(2 * (ntax - t) - 3));
    int start = ntax, excluded = -1;
    if (use_constraints) {
      start = float_constraint_on_clip(s, x, &excluded);
      if (start == 0) {
        insert_node(x, s);
        ++failures_;
        return true;
      }
    }
    ClipUndo undo;
    undo.open();
    reoptimize_after_move(s);

    // The cost of the subtree where it was: the cost every destination must beat.
    const uint32_t *moving = pem[x].row[ROW_DOWN], *place = pem[s].row[ROW_BRANCH];
    const double start_cost =
        implied_ ? implied_clip_steps(x, s, place, moving) : check_pair(place, moving, x, s, 0, NO_BOUND).cost;
    // The continuous checker takes the 0.999 off again; without continuous
    // characters in the search data (constant ones are left out) the
    // bit-packed checker would keep it in the cost.
    bound_ = start_cost + accept_slack + (num_cont && !implied_ ? 0.999 : 0.0);
    best_move_cost = start_cost;
    best_ = s;
    if (suboptimal > 0 && relative_suboptimal > 0 && (swapcollapse || !single_tree()))
      bound_ = score_checkers.fill_onclip_diff(x, s, moving, bound_);

    end_ = gooddest;
    better_ = nullptr;
    if (swapcollapse || start_cost != 0 || !single_tree()) walk(x, start, excluded);
    if (end_ != gooddest) flush(x);
    end_ = gooddest;

    const bool moved = best_ != s;
    if (moved) {
      if (!multiple_) ++acceprearrangs;
      update_node_sizes(x, s, best_);
      failures_ = multiple_ ? 0 : 1;
    }
    insert_node(x, best_);
    if (multiple_ && stop_) return false;
    if (implied_) {
      piwe_unclip_steps(x, best_);
      if (moved && pre_clip_fits_wanted()) store_pre_clip_fits();
    }
    // Put back, the subtree takes the rows of the tree before the clip from the log.
    if (moved) undo.drop();
    if (!undo.restore()) reoptimize_after_move(best_);
    if (moved && multiple_) mark_supported_branches();
    if (use_constraints) constraint_chars_on_unclip(best_, x, moved ? 1 : 0);
    ++failures_;
    return true;
  }
};

}  // namespace

double sprswap(int* tree, int tree_number, int mode) {
  Keep<double> kept_suboptimal(suboptimal);
  if (mode == 0) suboptimal = 0;
  search_settings.xreports =
      swapcollapse ? 0 : (xreport_status_reps | xreport_status_time | xreport_status_trees | report_status);
  if (dopiwe && doautowt) return sl_swapper(tree, tree_number, mode, 0);
  if (actlandnc) return landmark_swapper(tree, tree_number, mode, 0);
  if (tbr_distlim > 0) return limited_tbrswap(tree, tree_number, mode, 0);
  SprSwap swap(tree, tree_number, mode);
  ArenaMark scratch;
  int* order = nullptr;
  if (randomize_clipping_sequence) {
    order = scratch.take<int>(hinod);
    randomlist(hinod, order, 0, nullptr);
  }
  return swap.run(order);
}
