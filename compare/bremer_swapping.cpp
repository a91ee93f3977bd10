// Bremer supports estimated by branch swapping: each selected tree is swapped
// once by TBR in the support-recording mode of the swapper, which leaves per
// node of the swapped tree the least score difference (or relative fit
// difference) of a move that breaks its group. Those values are then carried
// over to the groups of a reference tree: a reference group that a swapped
// tree lacks is bounded by that tree's own cost, one that it holds by the
// tree's own cost plus the value recorded for the group there.
#include <algorithm>
#include <cstring>
#include <vector>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

constexpr double unbounded = 1e10;

// The reference tree described once per run: per node its kept terminals,
// one terminal below it, its internal nodes in list order (parents first),
// and its child lists (mkoptlist's lists are rebuilt for every swapped tree).
int *globremsiz = nullptr, *globremlast = nullptr, *globremlist = nullptr;
int *globremlef = nullptr, *globremsis = nullptr;
// The own cost of the swapped tree being compared, and the best score among
// the selected trees.
double brescorediff = 0, besbrescore = unbounded;

bool present(const int* tree, int t) { return tree[t] >= nt; }

// Rebuilds tree without the internal nodes marked in removed (may be null),
// each kept node numbered from nt + 1 on in the order in which the walks up
// from the terminals first meet it (from the last terminal to the first, or
// from the first to the last with ascending), carrying values (may be null)
// along; a walk stops at a node already numbered.
void rebuild_by_walks(int* tree, const unsigned char* removed, double* values, bool ascending) {
  ArenaMark scratch;
  int* out = scratch.take<int>(nodz);
  int* number = scratch.take<int>(nodz);
  double* moved = scratch.take<double>(nodz);
  std::fill(number, number + nodz, -1);
  std::fill(out, out + nodz, 0);
  number[nt] = nt;
  if (values) moved[nt] = values[nt];
  int next = nt + 1;
  for (int k = 0; k < nt; ++k) {
    const int t = ascending ? k : nt - 1 - k;
    if (!present(tree, t)) continue;
    for (int x = t, renamed = t;;) {
      int p = tree[x];
      while (p != nt && removed && removed[p]) p = tree[p];
      const bool fresh = number[p] < 0;
      if (fresh) {
        number[p] = next++;
        if (values) moved[number[p]] = values[p];
      }
      out[renamed] = number[p];
      if (!fresh) break;
      x = p;
      renamed = number[p];
    }
  }
  out[nt] = next;
  std::copy(out, out + nodz, tree);
  if (values) std::copy(moved + nt, moved + next, values + nt);
}

// The first node above terminal t of tree with at least s terminals (sizes
// per node); -1 when t is not in the tree.
int climb(const int* tree, const int* sizes, int t, int s) {
  if (!present(tree, t)) return -1;
  int x = t;
  while (sizes[x] < s && x != nt) x = tree[x];
  return x;
}

}  // namespace

void prune_excluded_taxa(const int* tree, int* pruned, const signed char* excluded, double* values) {
  ArenaMark scratch;
  int* list = scratch.take<int>(nodz);
  int* count = scratch.take<int>(nodz);
  unsigned char* dropped = scratch.take<unsigned char>(nodz);
  std::fill(dropped, dropped + nodz, 0);
  const int n = mkoptlist(list, tree);
  for (int t = 0; t < nt; ++t) count[t] = present(tree, t) && excluded[t] <= 0;
  for (int i = n - 1; i >= 0; --i) {
    const int v = list[i];
    count[v] = 0;
    for (int c = lef[v]; c >= 0; c = sis[c]) count[v] += count[c] != 0;
    dropped[v] = v != nt && count[v] < 2;
  }
  // Losing the group of a kept node whose parent goes requires losing each
  // group of the dropped nodes above it as well.
  for (int i = 0; i < n; ++i) {
    const int v = list[i];
    if (v == nt || dropped[v] || !dropped[tree[v]]) continue;
    for (int p = tree[v]; p != nt && dropped[p]; p = tree[p]) values[v] = std::max(values[v], values[p]);
  }
  std::copy(tree, tree + nodz, pruned);
  for (int t = 0; t < nt; ++t)
    if (!count[t]) pruned[t] = 0;
  rebuild_by_walks(pruned, dropped, values, false);
}

void reset_nodz_for_swap_bremer(int* tree, double* values) { rebuild_by_walks(tree, nullptr, values, true); }

void bremer_shrinknodz(int* tree, const int* marks, double* values, int renumber) {
  ArenaMark scratch;
  unsigned char* removed = scratch.take<unsigned char>(nodz);
  for (int v = 0; v < nodz; ++v) removed[v] = v > nt && v < tree[nt] && marks[v] == 1;
  rebuild_by_walks(tree, removed, values, false);
  if (renumber) reset_nodz_for_swap_bremer(tree, values);
}

void compare_and_store_swap_bremers(const int* swapped, const double* values, double* reference_values,
                                    const int* reference) {
  ArenaMark scratch;
  int* sizes = scratch.take<int>(nodz);
  int* reps = scratch.take<int>(nodz);
  int* list = scratch.take<int>(nodz);
  int* stack = scratch.take<int>(nodz);
  prepare_bremer_gcomps(swapped, sizes, reps, list);
  const int listed = reference[nt] - nt;
  for (int i = listed - 1; i >= 0; --i) {
    const int g = globremlist[i];
    if (g == nt) continue;
    const int s = globremsiz[g];
    const int n = climb(swapped, sizes, globremlast[g], s);
    bool held = n >= 0 && sizes[n] == s;
    // The group is held only when every one of its terminals climbs to n.
    int top = 0;
    stack[top++] = g;
    while (held && top) {
      const int v = stack[--top];
      if (v < nt) {
        held = climb(swapped, sizes, v, s) == n;
        continue;
      }
      for (int c = globremlef[v]; c >= 0; c = globremsis[c]) stack[top++] = c;
    }
    double value = brescorediff;
    if (held) value = values[n] >= unbounded ? unbounded : brescorediff + values[n];
    reference_values[g] = std::min(reference_values[g], value);
  }
}

namespace {

// What both drivers share once the settings are checked: the TBR collapsing
// rule, the reference tree described, every selected tree swapped and its
// values carried over, percentages for the relative and combined variants.
// own_costs (one per tree in memory, may be null) are the trees' own costs.
void swap_and_carry_over(double* result, double* work, const int* reference, const std::vector<double>* own_costs,
                         const signed char* scope, const signed char* excluded, int variant) {
  for (int v = nt; v < nodz; ++v) result[v] = work[v] = unbounded;
  ArenaMark scratch;
  globremsiz = scratch.take<int>(nodz);
  globremlast = scratch.take<int>(nodz);
  globremlist = scratch.take<int>(nodz);
  globremlef = scratch.take<int>(nodz);
  globremsis = scratch.take<int>(nodz);
  prepare_bremer_gcomps(reference, globremsiz, globremlast, globremlist);
  std::copy(lef, lef + nodz, globremlef);
  std::copy(sis, sis + nodz, globremsis);
  int* swapped = scratch.take<int>(nodz);
  int* pruned = scratch.take<int>(nodz);
  double* values = scratch.take<double>(nodz);
  const bool excluding = excluded && std::any_of(excluded, excluded + nt, [](signed char c) { return c > 0; });
  set_accepted_rearrangements(0);
  erdil();
  for (int k = 0; k < trees_in_mem; ++k) {
    if (scope[k] <= 0) continue;
    dildit(k, trees_in_mem, "TBR-swapping");
    std::copy(mem_tree[k], mem_tree[k] + nodz, swapped);
    effect_swap_bremer(swapped, excluding ? excluded : nullptr, variant != 0);
    const double* found = variant ? global_RFD_value : global_bremer_value;
    std::copy(found, found + nodz, values);
    const int* compared = swapped;
    if (excluding) {
      prune_excluded_taxa(swapped, pruned, excluded, values);
      compared = pruned;
    }
    brescorediff = own_costs ? (*own_costs)[static_cast<size_t>(k)] : 0;
    compare_and_store_swap_bremers(compared, values, work, reference);
  }
  erdil();
  for (int v = nt; v < nodz; ++v) {
    result[v] = work[v];
    if (variant && result[v] < unbounded) result[v] *= 100;
  }
}

void asymmetric_note() {
  if (!have_asymmetric || track_asym_indcosts) return;
  joinem(
      "\nNote: with asymmetric Sankoff characters, relative fit differences\nwith rearranged tree calculated only "
      "approximately during TBR",
      "\nUse \"cost &;\" command to calculate exactly (more memory/time)\n");
  newln();
}

void need_relative_suboptimal() {
  if (relative_suboptimal <= 0)
    errmsg("To calculate relative bremer supports with TBR, you must specify a relative suboptimal value");
}

void check_outgroup_kept(const signed char* excluded) {
  if (excluded && excluded[outgroup] > 0)
    myerr("Cannot exclude outgroup taxon (%i = %s) for TBR bremer calculations", outgroup, taxname[outgroup]);
}

// The tree in packed numbering, for the search optimiser.
std::vector<int> packed_copy(int k) {
  std::vector<int> tree(mem_tree[k], mem_tree[k] + nodz);
  pack_one_tree(tree.data());
  return tree;
}

// The checks and set-up both drivers make before swapping: the notes and
// refusals, the TBR collapsing rule and the packing for swapping (the
// caller keeps the rule in force to give it back).
void start_swapping(const signed char* excluded, bool relative) {
  if (relative) {
    asymmetric_note();
    need_relative_suboptimal();
  }
  check_outgroup_kept(excluded);
  reset_collapsers(6);
  prepare_swap_collapse();
  besbrescore = unbounded;
  brescorediff = 0;
}

}  // namespace

void bremer_with_branch_swapping(double* result, double* work, const int* reference, int plus, const signed char* scope,
                                 const signed char* excluded, int variant) {
  const Keep<CollapseRule> rule = keep_mark_supported();
  start_swapping(excluded, variant != 0);
  std::vector<double> own;
  if (plus) {
    own.assign(static_cast<size_t>(trees_in_mem), 0);
    std::vector<double> score(static_cast<size_t>(trees_in_mem), unbounded);
    for (int k = 0; k < trees_in_mem; ++k) {
      if (scope[k] <= 0) continue;
      std::vector<int> tree = packed_copy(k);
      score[static_cast<size_t>(k)] = schoptimize(tree.data(), 1);
      besbrescore = std::min(besbrescore, score[static_cast<size_t>(k)]);
    }
    for (int k = 0; k < trees_in_mem; ++k) {
      if (scope[k] <= 0) continue;
      const double d = score[static_cast<size_t>(k)] - besbrescore;
      if (!variant) {
        own[static_cast<size_t>(k)] = d;
        continue;
      }
      if (d == 0) continue;
      // The relative cost of a worse tree: its largest relative fit
      // difference from any tree of the best score.
      double largest = 0;
      std::vector<int> worse = packed_copy(k);
      for (int b = 0; b < trees_in_mem; ++b) {
        if (scope[b] <= 0 || score[static_cast<size_t>(b)] != besbrescore) continue;
        std::vector<int> best = packed_copy(b);
        largest = std::max(largest, RFD_from_scratch(worse.data(), best.data()));
      }
      own[static_cast<size_t>(k)] = largest;
    }
  }
  swap_and_carry_over(result, work, reference, plus ? &own : nullptr, scope, excluded, variant);
}

void external_bremer_swapper(double* result, double* work, const signed char* scope, signed char* excluded,
                             const int* reference) {
  const Keep<char> reports = keep_report_status(0);
  combine_bremer_supports_by_default(dopiwe != 0);
  if (suboptimal == 0) errmsg("Need to set suboptimal");
  if (excluded) completexlist(scope, excluded, mem_tree, trees_in_mem);
  const Keep<CollapseRule> rule = keep_mark_supported();
  start_swapping(excluded, true);
  swap_and_carry_over(result, work, reference, nullptr, scope, excluded, 2);
  wipetag(&schtag);
}
