// The perturbation pass of TBR: instead of improving a tree it walks away
// from it. Nodes are clipped in a random order and every rerooting of the
// subtree is tried on every branch, as the TBR swapper does; of the moves
// the rule accepts, the last one found is made. The ratchet form accepts
// moves that cost no more than the subtree's former place; the drift form
// also accepts worse ones by a random rule. The pass ends after a number of
// moves, after a share of the clips, or after a whole cycle of clips without
// a move. It keeps no trees.
#include <algorithm>
#include <cstdlib>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/engine/engine.h"
#include "search/frame/frame.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "search/swap/tbr_swap.h"
#include "trees/trees.h"

int single_tree_island = 0;

bool PerturbationRule::takes(int d, int q, double x) {
  if (!drift) return true;
  const double worse = x - reference;
  if (worse > 0) {
    // Worse than the former place: the larger the worsening (of this move
    // and of those already taken in the pass), the smaller the chance.
    const int draw = std::rand();
    const double relative = worse / x;
    double threshold = static_cast<double>(draw % 100) / ((2 * worsening + worse) * 100);
    threshold *= 1 + dftxfactor;
    if (relative > threshold) return false;
    const double rfd = score_checkers.relative_fit_difference(q, d);
    if (rfd > relative_suboptimal || rfd > threshold) return false;
  }
  // A better move pays back some of the worsening.
  worsening = std::max(0.0, worsening + worse);
  return true;
}

void perttbrswap(int* tree, int drift, int moves, int percentage) {
  if (use_constraints && use_treeconstraints) fill_constree_sizes();
  choose_reassign_clusters();
  if (dopiwe && doautowt) {
    sl_perttbrswap(tree, drift, moves, percentage);
    return;
  }
  if (actlandnc) {
    land_perttbrswap(tree, drift, moves > 0 ? moves : hinod, percentage);
    return;
  }
  PerturbationRule rule;
  rule.drift = drift != 0;
  Keep<double> limit(suboptimal_limit);
  TbrSwap swap(tree, 0, 0, false, &rule);
  suboptimal_limit = 1e10;
  // The clipping order: terminal 0 (never clipped) first, then every other
  // node in random order.
  ArenaMark order_memory;
  int* order = order_memory.take<int>(hinod);
  randomlist(hinod, order, 0, nullptr);
  int cursor = 0, clips = 1, made = 0;
  while (hinod >= 2 && clips < hinod) {
    if (cursor % clips_per_report == 0) {
      report_search_status_noscore();
      if (userstop) return;
    }
    if (++cursor == hinod) cursor = 1;
    const int node = order[cursor];
    if (node == ntax) {
      ++clips;
      continue;
    }
    tbr_reset_numrearrangs(node);
    if (swap.pass_after_count(node)) {
      ++clips;
      continue;
    }
    swap.clip(node);
    swap.price_former_place();
    search_clip(swap);
    if (!swap.found_move()) {
      swap.put_back();
    } else if (++made >= moves) {
      swap.place_only();
      break;
    } else {
      swap.make_move();
      // Without a share to give up at, every move starts a new cycle.
      if (!percentage) clips = 0;
    }
    if (percentage && percentage < clips * 100 / hinod) break;
    ++clips;
  }
  single_tree_island = clips >= hinod && !made && !drift;
}
