// Wagner trees with look-ahead: at each step the next few terminals of the
// addition sequence (the look-ahead, selected_addseqs) are each scored on
// every branch of the current tree, and the one that a criterion prefers
// goes in first: the largest difference between its worst and best branch
// (mode 0), the closest (mode 1: the cheapest best branch) or the furthest
// (mode 2: the dearest worst branch). The start tree is the best quartet by
// the same criterion.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/engine/engine.h"
#include "search/frame/frame.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

// What one candidate terminal scored on the current tree.
struct Placement {
  double best, worst;
  int branch;
};

// Lists in waglist, breadth first from o, the internal nodes whose two child
// branches are scored for t; returns their number (o included). Under tree
// constraints the list is o alone when o is a terminal or a fixed node
// (unless floating taxa may go anywhere), and fixed children are held back
// except the fixed point of a constrained terminal. A list of o alone that
// is a terminal has nothing to scan: 0.
int list_branches(int t, int o) {
  waglist[0] = o;
  const bool fixed = nodeisfix && nodeisfix[o];
  if (use_treeconstraints && (o < ntax || fixed) && !(is_float_constree && hardconst[t] == 0)) return o < ntax ? 0 : 1;
  int n = 1;
  for (int at = 0; at < n; ++at)
    for (const int child : {lef[waglist[at]], rig[waglist[at]]}) {
      if (child <= ntax) continue;
      if (use_treeconstraints && nodeisfix && nodeisfix[child] && hardconst[t] && child != hardfixpoint) continue;
      waglist[n++] = child;
    }
  return n;
}

// Scores t on every listed branch in the random visiting order; in the
// closest mode each cheaper branch tightens the bound, in the others every
// branch is scored in full so that the worst one is known. Equal costs keep
// the earlier branch.
Placement scan_candidate(int t, int o, int mode) {
  Placement out{ABSENT_BOUND, -1.0, o};
  // The first branch. Under the closest mode the bound may still be that
  // of an earlier candidate: a branch that does not come within it cannot
  // make this candidate the closest, and its cost is unknown.
  const MoveCheck first = check_pair(pem[o].row[ROW_BRANCH], pem[t].row[ROW_DOWN], t, o, 0, build_bound);
  if (first.within) {
    out.best = out.worst = first.cost;
    if (use_matconstraints && !isavalidpos(t, o)) out.best = build_bound = ABSENT_BOUND;
  }
  const int n = list_branches(t, o);
  if (use_treeconstraints && n > 0) randomlist(n, xrandseq, -1, nullptr);
  const bool lef_first = std::rand() % 2 == 1;
  for (int k = 0; k < n; ++k) {
    const int e = waglist[xrandseq[k]];
    if (e <= ntax) continue;
    for (const int x : {lef_first ? lef[e] : rig[e], lef_first ? rig[e] : lef[e]}) {
      const MoveCheck c = check_pair(pem[x].row[ROW_BRANCH], pem[t].row[ROW_DOWN], t, x, 0, build_bound);
      if (!c.within) continue;
      out.worst = std::max(out.worst, c.cost);
      if (use_matconstraints && !isavalidpos(t, x)) continue;
      if (c.cost < out.best) {
        out.best = c.cost;
        out.branch = x;
        if (mode == 1) build_bound = bound_below(c.cost);
      }
    }
  }
  return out;
}

}  // namespace

void wagner_with_sas(int* tree, int seed) {
  if (cluster_wagner) errmsg("Cannot use selected addseqs together with clusters");
  const int mode = use_minimum_addseq;
  // A look-ahead below one would leave no candidate at all.
  const long long look = std::max(selected_addseqs, 1);
  search_anc = tree;
  const int remembered_seed = ranseed;
  const Keep<int> seeded = keep_ranseed(seed);
  randomlist(ntax, ladd, 0, nullptr);
  // The negative-constraint accumulators as they were before a candidate was folded in.
  ArenaMark scratch;
  const bool negatives = use_constraints && cncneg;
  uint32_t* saved[3] = {nullptr, nullptr, nullptr};
  if (negatives)
    for (uint32_t*& s : saved) s = scratch.take<uint32_t>(cncneg);
  uint32_t* const accumulators[3] = {cnegsets, cnegsinglesets, cneginfomsk};
  const int r = draw_wagner_outgroup();
  const ExchangedTerminalRows exchanged(r);
  if (cncneg && (cncpos || use_treeconstraints)) check_addition_sequence();
  if (doautowt) {
    use_implied_weighting(0);
    set_score_checkers();
    use_implied_weighting(1);
  }
  get_best_quartet();
  netnit(ladd[0], ladd[1], ladd[2]);
  xrandseq[0] = 0;
  set_random_seed(remembered_seed);
  if (dopiwe && !doautowt) use_implied_weights_set_pair_checker(xdopiwe_stat);
  wagner_percentage = 0;
  for (int p = 3; p < ntax; ++p) {
    if (p > 150 && p % 25 == 0) {
      report_search_status_noscore();
      if (userstop) return;
    }
    double record = mode == 1 ? ABSENT_BOUND : -1.0;
    build_bound = ABSENT_BOUND;
    // Until a candidate wins, the next terminal of the sequence on its
    // first branch: a step in which no placement passes the constraints
    // still adds a terminal, and the final check reports the failure.
    int chosen_at = p, chosen_branch = -1;
    for (long long q = p; q < ntax && q - p < look; ++q) {
      const int t = ladd[q];
      tree[t] = tree[ntax];
      if (negatives) {
        for (int k = 0; k < 3; ++k) std::memcpy(saved[k], accumulators[k], sizeof(uint32_t) * cncneg);
        fold_negative_constraints(t);
      }
      int o = use_treeconstraints ? constraint_node_for_wagner(t) : sis[0];
      if (o == ntax) o = sis[0];
      const Placement placed = scan_candidate(t, o, mode);
      if (chosen_branch < 0) chosen_branch = o;
      if (negatives)
        for (int k = 0; k < 3; ++k) std::memcpy(accumulators[k], saved[k], sizeof(uint32_t) * cncneg);
      tree[t] = 0;
      const double value = mode == 0 ? placed.worst - placed.best : mode == 1 ? placed.best : placed.worst;
      if (mode == 1 ? value < record : value > record) {
        record = value;
        chosen_at = static_cast<int>(q);
        chosen_branch = placed.branch;
        if (mode == 1 && record == 0) break;
      }
    }
    const int t = ladd[chosen_at];
    if (negatives) fold_negative_constraints(t);
    std::swap(ladd[chosen_at], ladd[p]);
    // Every candidate listed the same branches: the internal nodes below the root but one.
    if (!use_treeconstraints) extend_random_visit_order(tree[ntax] - ntax - 1);
    tree[t] = tree[ntax];
    add_to_wagner_tree(tree, p, t, chosen_branch);
  }
  if (r) fix_outgroup(r);
}
