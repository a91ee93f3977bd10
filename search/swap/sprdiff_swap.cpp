// The SPR swapper of the SPR distance: the data are the groups of a target
// tree coded as binary characters, so a tree's length counts the target
// groups it lacks. Nodes are clipped in a seeded random order and each is
// moved to the destination that lowers the length most, within the polytomy
// of the constraint tree where it sits; every move is counted against that
// constraint group. The swap ends at the target length or after a whole
// cycle of clips without a move. The state sets follow every clip and move
// incrementally, and each destination is priced by the set-pair checker
// against the clipped subtree's down-pass set.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

// A bound that stops no check.
constexpr double NO_BOUND = 2147483647.0;

// The number of nodes a move spans: between the branch below s and the
// branch below d of the tree without the clipped subtree.
int nodes_away(const int* tree, int s, int d) {
  auto depth = [&](int v) {
    int k = 0;
    for (; v != nt; v = tree[v]) ++k;
    return k;
  };
  int a = s, b = d, da = depth(s), db = depth(d);
  const int ds = da, dd = db;
  while (da > db) a = tree[a], --da;
  while (db > da) b = tree[b], --db;
  while (a != b) a = tree[a], b = tree[b], --da;
  if (a == d) return ds - dd;
  if (a == s) return dd - ds;
  return (ds - da) + (dd - da) - 1;
}

}  // namespace

long long sprdiff_insertion_cost(int n, int d, long long bound) {
  if (bound < 0) return -1;
  const MoveCheck c = score_checkers.set_pair(pem[d].row[ROW_BRANCH], pem[n].row[ROW_DOWN], static_cast<double>(bound));
  return c.within ? std::llround(c.cost) : -1;
}

double sprdiff_swap(const SprDiffData& data, int show_group, int* tree, int seed, long long target, int* counts,
                    double* costs, int* group_map, int required_gain, int* best_below_gain) {
  // Landmark characters have no part in the groups, and no tree is kept
  // beside the one swapped.
  auto no_landmarks = keep_active_landmarks(0);
  auto exact = keep_suboptimal();
  set_suboptimal(0, 0);
  long long score = std::llround(optimize_for_swapping(tree));
  if (score <= target) return 0;
  const int count = tree[nt];
  std::vector<int> order(static_cast<size_t>(count));
  // Scratch of every clip, taken once: the clipped clade, the ancestors of
  // the former place, the destinations.
  std::vector<unsigned char> below(static_cast<size_t>(count)), ancestor(static_cast<size_t>(count));
  std::vector<int> dests;
  dests.reserve(static_cast<size_t>(count));
  {
    auto seeded = keep_ranseed(seed);
    randomlist(count, order.data(), 0, nullptr);
  }
  if (best_below_gain) *best_below_gain = 1;
  const double norm =
      nt > 3 ? static_cast<double>(nt - 3) / (data.kkk + nt - 3) : 1;  // a move across nt - 3 nodes costs 1
  auto refresh_map = [&]() {
    std::fill(group_map, group_map + nodz, -1);
    data.set_group_map(tree, tnodsize, group_map);
  };
  refresh_map();
  auto fixed = [&](int v) { return group_map[v] >= 0; };
  double total = 0;
  int moves = 0, failures = 1;
  // Each move lowers the length, and a cycle of clips without a move ends
  // the swap, so the loop ends after at most (score - target + 1) cycles.
  for (int cursor = 0; failures < count; cursor = cursor + 1 < count ? cursor + 1 : 1) {
    const int n = order[static_cast<size_t>(cursor)];
    if (n == nt || (n < nt && !tree[n]) || tree[n] == nt) {
      ++failures;
      continue;
    }
    const int p = tree[n], s = sis[n];
    if (tree[p] == nt && s < nt) {
      ++failures;
      continue;
    }
    // The constraint group within which the move happens: the nearest fixed
    // node at or above the parent. When that is the parent itself, the
    // sister stands for the group after the clip (unless it is a group of its own).
    int top = p;
    while (top != nt && !fixed(top)) top = tree[top];
    const int group = group_map[top];
    if (top == p && fixed(s)) {
      ++failures;
      continue;
    }
    const int region = top == p ? s : top;
    std::fill(below.begin(), below.end(), 0);
    for (int v = 0; v < count; ++v) {
      if (v == nt || (v < nt && !tree[v])) continue;
      for (int x = v; x != nt; x = tree[x])
        if (x == n) {
          below[static_cast<size_t>(v)] = 1;
          break;
        }
    }
    // The clip: the tree without the subtree, its sets brought up to date.
    clip_node(n);
    ClipUndo undo;
    undo.open();
    reoptimize_after_move(s);
    // The length at the former place, against the remaining tree alone.
    const long long at_place = sprdiff_insertion_cost(n, s, static_cast<long long>(NO_BOUND));
    const long long without = score - at_place;
    int best_dest = -1, best_away = 0;
    if (required_gain > 0 && at_place < required_gain) {
      if (best_below_gain && at_place > *best_below_gain) *best_below_gain = static_cast<int>(at_place);
    } else {
      // The ancestors of the former parent, refused as destinations when
      // moves toward one's own ancestors are forbidden.
      std::fill(ancestor.begin(), ancestor.end(), 0);
      if (data.forbid_time_viols)
        for (int x = tree[p]; x != nt; x = tree[x]) ancestor[static_cast<size_t>(x)] = 1;
      // Destinations: the branches of the group's polytomy in the remaining tree.
      dests.clear();
      for (int d = 0; d < count; ++d) {
        // Taxon 0's branch is the root's other child's, in the tree rooted on taxon 0.
        if (d == 0 || d == nt || d == p || d == s || below[static_cast<size_t>(d)] || (d < nt && !tree[d])) continue;
        if (data.forbid_time_viols && ancestor[static_cast<size_t>(d)]) continue;
        bool inside = d == region;
        for (int x = tree[d]; !inside; x = tree[x]) {
          if (x == region) inside = true;
          if (fixed(x) || x == nt) break;
        }
        if (inside) dests.push_back(d);
      }
      for (size_t i = 0; i < dests.size(); ++i)
        std::swap(dests[i], dests[static_cast<size_t>(std::rand()) % dests.size()]);
      const long long bound = required_gain > 0 ? score - required_gain : score - 1;
      long long best = bound + 1;
      double best_cost = 0;
      for (int d : dests) {
        // Only a length below the best (or equal to it, with move costs) may
        // take its place.
        const long long limit = std::min(bound, costs ? best : best - 1) - without;
        const long long added = sprdiff_insertion_cost(n, d, limit);
        if (added < 0) continue;
        const long long x = without + added;
        int away = 0;
        double cost = 1;
        if (costs) {
          away = nodes_away(tree, s, d);
          cost = away / (data.kkk + away) / norm;
        }
        if (x < best || (costs && x == best && cost < best_cost)) {
          best = x;
          best_dest = d;
          best_away = away;
          best_cost = cost;
        }
      }
      if (best_dest >= 0) {
        if (show_group > 0 && group == show_group && data.show_move) {
          insert_node(n, s);
          data.show_move((counts ? counts[group] : 0) + 1, n, best_dest, group, tree, tnodsize, costs ? best_away : 0);
          clip_node(n);
        }
        ++moves;
        if (counts) ++counts[group];
        if (costs) {
          costs[group] += best_cost;
          total += best_cost;
        }
        score = best;
      }
    }
    if (best_dest < 0) {
      insert_node(n, s);
      if (!undo.restore()) reoptimize_after_move(s);
      ++failures;
      continue;
    }
    update_node_sizes(n, s, best_dest);
    insert_node(n, best_dest);
    undo.drop();
    reoptimize_after_move(best_dest);
    refresh_map();
    failures = 2;
    if (score <= target) {
      if (best_below_gain) *best_below_gain = -1;
      break;
    }
  }
  return costs ? total : moves;
}
