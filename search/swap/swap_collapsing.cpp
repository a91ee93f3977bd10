// Collapsing by branch swapping: a group of a tree is unsupported when a
// rearrangement as good as the tree (or within the suboptimal limit)
// destroys it. The tree is swapped in a mode in which no move is made: the
// swapper hands every acceptable candidate to the collapsing callback, which
// clears the support marks of the groups the move breaks. Chosen taxa can be
// left out: a move that only shifts them around breaks nothing. The same
// walk gives Bremer supports: per group, how much worse the best move that
// breaks it is (absolute), and its relative fit difference (relative).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/frame/frame.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "trees/trees.h"

int swapcollapse = 0;
int* swapcollapse_suprt = nullptr;
signed char* swapcollapse_exlist = nullptr;
double* global_bremer_value = nullptr;
double* global_RFD_value = nullptr;
int ignorelong = 0;
double bremer_combine_prob = 0.36;
double bremer_combine_ultrafactor = 1.0;
int use_alt_combrem = 0;

void set_bremer_support_kind(int kind) { ignorelong = kind; }

void combine_bremer_supports(bool alternative) {
  use_alt_combrem = alternative ? 1 : 0;
  ignorelong = 2;
}

void set_bremer_deletion_probability(double probability) { bremer_combine_prob = probability; }
void set_bremer_absolute_factor(double factor) { bremer_combine_ultrafactor = factor; }

void combine_bremer_supports_by_default(bool weighted) {
  bremer_combine_prob = 0.36;
  bremer_combine_ultrafactor = weighted ? 0.25 : 1;
  ignorelong = 2;
}
double bremer_compval = 0;

namespace {

// The support arrays: nodz + 1 entries, kept from one computation to the next.
std::vector<double> bremer_values, rfd_values;

// What a broken group does: its mark cleared (collapsing), or its Bremer
// values lowered to those of the move (b its score difference, c its
// relative fit difference, when one is computed).
struct BrokenGroup {
  double b = 0, c = 0;
  bool with_c = false;
} move_in_hand;

void group_broken(int v) {
  if (swapcollapse != 2) {
    swapcollapse_suprt[v] = 0;
    return;
  }
  const BrokenGroup& m = move_in_hand;
  if (m.b < global_bremer_value[v]) {
    global_bremer_value[v] = m.b;
    if (ignorelong) global_RFD_value[v] = 1e10;
  }
  if (ignorelong != 1 && m.with_c && m.b <= global_bremer_value[v] && m.c < global_RFD_value[v])
    global_RFD_value[v] = m.c;
}

bool excluded(int v) { return swapcollapse_exlist[v] != 0; }

// The groups from node `from` up to, but not including, `stop` are broken.
void clear_up_to(int from, int stop) {
  for (int v = from, steps = 0; v != stop && v >= 0 && steps < hinod; v = search_anc[v], ++steps) group_broken(v);
}

// The first node from `from` upward, before `stop`, that is not excluded
// (stop when there is none).
int first_kept_up(int from, int stop) {
  int v = from;
  for (int steps = 0; v != stop && steps < hinod && excluded(v); ++steps) v = search_anc[v];
  return v;
}

// Walks the path from `bottom` up to `top` (both on it, top the highest)
// from the top down, and returns the first node that is not excluded, or
// `bottom` when every node above it is.
int first_kept_down(int bottom, int top) {
  int* path = nodlist;
  int n = 0;
  for (int v = bottom, steps = 0; steps < hinod; v = search_anc[v], ++steps) {
    path[n++] = v;
    if (v == top) break;
  }
  for (int i = n - 1; i > 0; --i)
    if (!excluded(path[i])) return path[i];
  return bottom;
}

// The rerooting of the clipped subtree at a (under TBR) breaks the groups of
// the nodes from a's parent up to x.
void clear_rerooting_path(int x, int a) {
  const int p = search_anc[a];
  if (!swapcollapse_exlist) {
    clear_up_to(p, x);
    return;
  }
  // The child of x on the path is the top: from there down, the first node
  // that is not excluded ends the nodes whose groups really change.
  int top = p;
  for (int steps = 0; search_anc[top] != x && steps < hinod; ++steps) top = search_anc[top];
  clear_up_to(p, first_kept_down(p, top));
}

// The move of x onto the branch above d breaks the groups of the nodes
// strictly between d and f and strictly between x and f, f their nearest
// common ancestor.
void clear_move_path(int x, int d) {
  const int f = comnodis(x, d);
  if (!swapcollapse_exlist || !excluded(f)) {
    if (d != f) clear_up_to(search_anc[d], f);
    clear_up_to(search_anc[x], f);
    return;
  }
  if (search_anc[x] == f) {
    clear_up_to(first_kept_up(search_anc[d], f), f);
    return;
  }
  int below_f = search_anc[x];
  for (int steps = 0; search_anc[below_f] != f && steps < hinod; ++steps) below_f = search_anc[below_f];
  clear_up_to(search_anc[x], first_kept_down(search_anc[x], below_f));
}

}  // namespace

void collapse_exclusion_list() {
  for (int t = 0; t < ntax; ++t) swapcollapse_exlist[t] = swapcollapse_exlist[t] > 0 ? 2 : 0;
  binmksis(search_anc);
  const int n = binoptlist(search_anc, nodlist);
  for (int at = n - 1; at >= 0; --at) {
    const int v = nodlist[at];
    swapcollapse_exlist[v] =
        static_cast<signed char>((swapcollapse_exlist[lef[v]] > 1) + (swapcollapse_exlist[rig[v]] > 1));
  }
}

namespace {

// With asymmetric costs whose individual costs are not tracked, the relative
// fit difference c of a move is only approximate: it is made to agree with
// the sign of the move's score difference b.
double agreeing_sign(double b, double c) {
  if (b == 0) return 0;
  if (b > 0) return c < 0 ? 0.001 : c;
  return std::min(c, 0.0);
}

// The walk both callbacks share: for every candidate, the groups its move
// (and under TBR the rerooting of the clipped subtree) breaks.
void walk_moves(CandidateMove* end, int x, int a, int s) {
  const bool rerooted = tbring && x > ntax;
  const bool bremer = swapcollapse == 2;
  const bool untracked_asymmetry =
      (have_asymmetric || engine_kind(CharKind::links).asymmetric()) && !track_asym_indcosts;
  JoinedSubtree whole(x, s, 1);
  // A clipped subtree of left-out taxa only changes no group of the others.
  const bool left_out_only = swapcollapse_exlist && swapcollapse_exlist[x] > 1;
  for (CandidateMove* r = gooddest; r < end; ++r) {
    const int d = r->destination;
    if (d < 0) continue;
    if (bremer) {
      move_in_hand.b = r->score - bremer_compval;
      move_in_hand.with_c = relative_suboptimal > 0;
      move_in_hand.c = 0;
      if (move_in_hand.with_c) {
        const double c = score_checkers.relative_fit_difference(a, d);
        if (c > relative_suboptimal) continue;
        move_in_hand.c = untracked_asymmetry ? agreeing_sign(move_in_hand.b, c) : c;
      }
    } else if (relative_suboptimal > 0 && !doautowt &&
               score_checkers.relative_fit_difference(a, d) > relative_suboptimal) {
      continue;
    }
    if (left_out_only) {
      acceprearrangs += d != s;
      continue;
    }
    if (rerooted && search_anc[a] != x) {
      clear_rerooting_path(x, a);
      if (d == s) {
        ++acceprearrangs;
        continue;
      }
    } else if (d == s) {
      continue;
    }
    ++acceprearrangs;
    clear_move_path(x, d);
  }
}

}  // namespace

int check_good_moves_for_collapsing(CandidateMove* end, CandidateMove*, int x, int a, int s) {
  walk_moves(end, x, a, s);
  return 0;
}

int check_good_moves_for_bremer(CandidateMove* end, CandidateMove*, int x, int a, int s) {
  walk_moves(end, x, a, s);
  return 0;
}

namespace {

// What swap collapsing and swap Bremer supports share before the swap: the
// refusals, the tree in packed numbering and the list of taxa to ignore in
// packed taxa (left in swapcollapse_exlist, taken from scratch).
void prepare_swap_judgement(int* tree, const signed char* ignore, ArenaMark& scratch) {
  if (!schtag) errmsg("Internal error: called swap-collapsing without having assigned memory!");
  // The swappers work on binary trees only.
  const int count = std::min(tree[nt], nodz);
  {
    ArenaMark forks_memory;
    int* forks = forks_memory.take<int>(nodz);
    getnodfork(tree, forks);
    for (int v = nt; v < count; ++v)
      if (forks[v] != 2) errmsg("Cannot collapse trees with polytomies by branch swapping");
  }
  const bool already_packed = trees_are_packed != 0;
  pack_one_tree(tree);
  binmksis(tree);
  if (!ignore) return;
  swapcollapse_exlist = scratch.take<signed char>(hinod);
  std::fill(swapcollapse_exlist, swapcollapse_exlist + hinod, 0);
  if (already_packed) {
    std::copy_n(ignore, ntax, swapcollapse_exlist);
  } else {
    for (int t = 0; t < nt; ++t)
      if (gotopack[t] >= 0 && gotopack[t] < ntax) swapcollapse_exlist[gotopack[t]] = ignore[t];
  }
}

}  // namespace

void effect_swap_collapsing(double (*swapper)(int*, int, int), int* tree, int* marks, const signed char* ignore) {
  ArenaMark scratch;
  Keep<signed char*> exlist(swapcollapse_exlist, nullptr);
  prepare_swap_judgement(tree, ignore, scratch);
  Keep<int> mode(swapcollapse, 1);
  Keep<int*> suprt(swapcollapse_suprt, scratch.take<int>(hinod));
  Keep<int (*)(CandidateMove*, CandidateMove*, int, int, int)> checker(move_checker);
  int* kept = nullptr;
  int listed = 0;
  if (ignore) {
    kept = scratch.take<int>(hinod);
    for (int t = 0; t < ntax; ++t) kept[t] = swapcollapse_exlist[t] > 0 ? 0 : 1;
    listed = binoptlist(tree, nodlist);
    for (int at = listed - 1; at >= 0; --at) {
      const int v = nodlist[at];
      kept[v] = (kept[lef[v]] > 0) + (kept[rig[v]] > 0);
    }
  }
  std::fill(swapcollapse_suprt, swapcollapse_suprt + hinod, 1);
  std::fill(marks, marks + nodz, 1);
  if (suboptimal > 0) set_suboptimal_limit(schoptimize(tree, 1));
  swapper(tree, 0, 1);
  if (ignore) {
    binmksis(tree);
    listed = binoptlist(tree, nodlist);
    for (int at = listed - 1; at > 0; --at) {
      const int v = nodlist[at];
      if (swapcollapse_suprt[v] || kept[v] > 1) continue;
      if ((lef[v] > ntax && swapcollapse_suprt[lef[v]]) || (rig[v] > ntax && swapcollapse_suprt[rig[v]]))
        swapcollapse_suprt[v] = 1;
    }
  }
  for (int v = ntax; v < hinod; ++v) marks[v] = swapcollapse_suprt[v];
  unpack_one_tree(tree, marks);
}

double combined_bremer(double absolute, double relative, double first_step_fit) {
  double b = absolute, r = relative;
  if (dopiwe && r != 0 && std::fabs(r) < 1e-9) return 0;
  if (r == 0 || b == 0) return 0;
  r *= 1 - bremer_combine_prob;
  bool negated = false;
  if (r < 0) {
    if (b >= 0) errmsg("Sorry, some error occured calculating combined bremer supports");
    b = -b;
    r = -r;
    negated = true;
  }
  double e = bremer_combine_ultrafactor;
  if (dopiwe && !userdef_weighting_func) e *= first_step_fit;
  double value = use_alt_combrem ? 1 - std::pow(1 - r, b / e) : std::pow(r, e / b);
  value = std::min(value, 1.0);
  return negated ? -value : value;
}

void effect_swap_bremer(int* tree, const signed char* ignore, int relative) {
  const size_t slots = static_cast<size_t>(std::max(nodz, hinod)) + 1;
  if (bremer_values.size() < slots) {
    bremer_values.assign(slots, 1e10);
    rfd_values.assign(slots, 1e10);
  }
  global_bremer_value = bremer_values.data();
  global_RFD_value = rfd_values.data();
  {
    ArenaMark scratch;
    Keep<signed char*> exlist(swapcollapse_exlist, nullptr);
    prepare_swap_judgement(tree, ignore, scratch);
    Keep<int> mode(swapcollapse, 2);
    Keep<int*> suprt(swapcollapse_suprt, scratch.take<int>(hinod));
    Keep<int (*)(CandidateMove*, CandidateMove*, int, int, int)> checker(move_checker);
    std::fill(swapcollapse_suprt, swapcollapse_suprt + hinod, 1);
    std::fill(global_RFD_value, global_RFD_value + hinod, 1e10);
    std::fill(global_bremer_value, global_bremer_value + hinod, 1e10);
    if (suboptimal > 0) set_suboptimal_limit(schoptimize(tree, 1));
    tbrswap(tree, 0, 1);
  }
  if (ignorelong != 2) {
    double* wanted = relative ? global_RFD_value : global_bremer_value;
    double* other = relative ? global_bremer_value : global_RFD_value;
    std::copy_n(wanted, hinod, other);
    unpack_one_tree_for_swap_bremer(tree, other, wanted);
    return;
  }
  const double first_step_fit = dopiwe && sch_fitf ? sch_fitf[basic_steps() + 1] : 1;
  for (int v = ntax + 1; v < hinod; ++v) {
    if (tree[v] == ntax || global_bremer_value[v] == 1e10) continue;
    global_bremer_value[v] = combined_bremer(global_bremer_value[v], global_RFD_value[v], first_step_fit);
  }
  const int count = hinod;
  unpack_one_tree_for_swap_bremer(tree, global_bremer_value, global_RFD_value);
  for (int v = nt; v < std::max(count, nodz); ++v) global_bremer_value[v] = global_RFD_value[v];
}
