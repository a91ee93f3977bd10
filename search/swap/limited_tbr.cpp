// The TBR swapper limited by distance: each clipped subtree is tried only on
// the branches within tbr_distlim nodes of its former place and, in TBR
// form, rerooted only at the points within tbr_distlim nodes of its former
// root; in SPR form it keeps its rooting. The lists of the neighbourhood
// take the place of the node clusters, so every listed destination is
// checked singly; apart from that the swap goes as the global TBR swap.
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/engine/engine.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "search/swap/tbr_swap.h"
#include "trees/trees.h"

namespace {

// The candidates of one clip: each listed rerooting point (in SPR form only
// the current rooting) on each listed destination.
void limited_search(TbrSwap& swap, int tbr_form) {
  const int node = swap.node(), s = swap.sister(), r0 = swap.former_root();
  const int* first_point = tbr_form ? rootlist : &r0;
  const int* end_points = tbr_form ? swap.rootend() : &r0 + 1;
  for (const int* p = first_point; p < end_points; ++p) {
    const int q = *p;
    const uint32_t* mv = node < ntax ? pem[node].row[ROW_DOWN] : TbrSwap::moving_row(q);
    // The checks allow for the change of the subtree's cost in this rooting.
    const double reroot = swap.reroot_cost(q);
    if (node < ntax)
      TbrSwap::steps_of_own_rooting();
    else
      TbrSwap::steps_of_point(q);
    bool done = false;
    for (const int* at = deslist; at < swap.desend() && !done; ++at) {
      const int d = *at;
      swap.lower_bound_by(reroot);
      const MoveCheck c = check_pair(pem[d].row[ROW_BRANCH], mv, q, d, 0, swap.bound());
      if (!c.within) continue;
      if (use_matconstraints && !isavalidpos(q, d)) continue;
      if (d == s && q == r0) continue;
      swap.lower_bound_by(0);
      done = swap.consider(d, q, c.cost + reroot);
    }
    swap.lower_bound_by(0);
    if (swap.candidates_waiting() && swap.flush(q)) return;
    if (done) return;
  }
}

// The swap itself, also for landmark characters (whose moves the swap
// estimates and rechecks itself).
double limited_swap(int* tree, int treenum, int mode, int tbr_form) {
  TbrSwap swap(tree, treenum, mode, true);
  if (!tbr_form) swap.set_spr_form();
  int node = 0;
  while (swap.next_node(node)) {
    if (node == ntax || swap.pass_after_count(node)) {
      swap.pass_over();
      continue;
    }
    swap.clip(node);
    if (tbr_form)
      limited_tbr_reset_numrearrangs(node, swap.desend(), swap.rootend());
    else
      limited_spr_reset_numrearrangs(node, swap.desend());
    if (swap.price_former_place()) limited_search(swap, tbr_form);
    if (!swap.finish_clip()) break;
  }
  return swap.finish();
}

}  // namespace

double limited_landmark_swapper(int* tree, int treenum, int mode, int tbr) {
  set_swap_reports();
  return limited_swap(tree, treenum, mode, tbr);
}

double limited_tbrswap(int* tree, int treenum, int mode, int tbr_form) {
  set_swap_reports();
  if (dopiwe && doautowt) return sl_swapper(tree, treenum, mode, tbr_form);
  if (actlandnc) return limited_landmark_swapper(tree, treenum, mode, tbr_form);
  return limited_swap(tree, treenum, mode, tbr_form);
}
