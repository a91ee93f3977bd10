// The SPR swapper of the SPR distance: the data are the groups of a target
// tree coded as binary characters, so a tree's length counts the target
// groups it lacks. Nodes are clipped in a seeded random order and each is
// moved to the destination that lowers the length most, within the polytomy
// of the constraint tree where it sits; every move is counted against that
// constraint group. The swap ends at the target length or after a whole
// cycle of clips without a move.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

// Fitch length of the group characters (2 bits a character, 16 to a word)
// over a tree given as parent array; when steps is given, adds each
// character's steps to it.
class GroupFitch {
 public:
  explicit GroupFitch(const SprDiffData& data)
      : data_(data), sets_(static_cast<size_t>(nodz) * std::max(data.words, 1)) {}

  long long length(const int* tree, int* steps = nullptr) {
    const int words = data_.words, count = tree[nt];
    first_.assign(static_cast<size_t>(count), -1);
    next_.assign(static_cast<size_t>(count), -1);
    for (int v = count - 1; v >= 0; --v) {
      if (v == nt || !tree[v]) continue;  // the root, absent taxa, detached nodes
      next_[static_cast<size_t>(v)] = first_[static_cast<size_t>(tree[v])];
      first_[static_cast<size_t>(tree[v])] = v;
    }
    order_.clear();
    order_.push_back(nt);
    for (size_t i = 0; i < order_.size(); ++i)
      for (int c = first_[static_cast<size_t>(order_[i])]; c >= 0; c = next_[static_cast<size_t>(c)])
        if (c >= nt) order_.push_back(c);
    long long total = 0;
    for (size_t i = order_.size(); i-- > 0;) {
      const int v = order_[i];
      uint32_t* out = set_of(v);
      bool started = false;
      for (int c = first_[static_cast<size_t>(v)]; c >= 0; c = next_[static_cast<size_t>(c)]) {
        const uint32_t* in = c < nt ? data_.rows + static_cast<size_t>(c) * words : set_of(c);
        if (!started) {
          std::copy(in, in + words, out);
          started = true;
          continue;
        }
        for (int w = 0; w < words; ++w) {
          const uint32_t both = out[w] & in[w];
          const uint32_t empty = ~(both | both >> 1) & 0x55555555u;
          if (empty) {
            total += __builtin_popcount(empty);
            if (steps)
              for (uint32_t e = empty; e; e &= e - 1) ++steps[w * 16 + __builtin_ctz(e) / 2];
          }
          out[w] = both | ((out[w] | in[w]) & (empty | empty << 1));
        }
      }
    }
    return total;
  }

 private:
  uint32_t* set_of(int v) { return sets_.data() + static_cast<size_t>(v) * std::max(data_.words, 1); }
  const SprDiffData& data_;
  std::vector<uint32_t> sets_;
  std::vector<int> first_, next_, order_;
};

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

// Moves the clipped node n (with its parent p) onto the branch below d.
void regraft(int* tree, int n, int p, int d) {
  tree[p] = tree[d];
  tree[d] = p;
  tree[n] = p;
}

}  // namespace

double sprdiff_swap(const SprDiffData& data, int show_group, int* tree, int seed, long long target, int* counts,
                    double* costs, int* group_map, int required_gain, int* best_below_gain) {
  GroupFitch fitch(data);
  long long score = fitch.length(tree);
  if (score <= target) return 0;
  const int count = tree[nt];
  std::vector<int> order(static_cast<size_t>(count)), sizes(static_cast<size_t>(nodz)), trial(tree, tree + nodz);
  // Scratch of every clip, taken once: the clipped clade, the tree without
  // it, the ancestors of the former place, the destinations, a trial move.
  std::vector<unsigned char> below(static_cast<size_t>(count)), ancestor(static_cast<size_t>(count));
  std::vector<int> pruned(trial), dests, moved(trial);
  dests.reserve(static_cast<size_t>(count));
  {
    auto seeded = keep_ranseed(seed);
    randomlist(count, order.data(), 0, nullptr);
  }
  if (best_below_gain) *best_below_gain = 1;
  const double norm =
      nt > 3 ? static_cast<double>(nt - 3) / (data.kkk + nt - 3) : 1;  // a move across nt - 3 nodes costs 1
  auto refresh_map = [&]() {
    nodsizes(tree, sizes.data());
    std::fill(group_map, group_map + nodz, -1);
    data.set_group_map(tree, sizes.data(), group_map);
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
    const int p = tree[n];
    int s = -1;
    for (int v = 0; v < count && s < 0; ++v)
      if (v != n && v != nt && tree[v] == p && (v >= nt || tree[v])) s = v;
    if (s < 0 || (tree[p] == nt && s < nt)) {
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
    // The tree without the clipped subtree.
    std::copy(tree, tree + nodz, trial.begin());
    trial[s] = trial[p];
    std::fill(below.begin(), below.end(), 0);
    for (int v = 0; v < count; ++v) {
      if (v == nt || (v < nt && !tree[v])) continue;
      for (int x = v; x != nt; x = tree[x])
        if (x == n) {
          below[static_cast<size_t>(v)] = 1;
          break;
        }
    }
    std::copy(trial.begin(), trial.end(), pruned.begin());
    pruned[p] = 0;
    for (int v = 0; v < count; ++v)
      if (below[static_cast<size_t>(v)] && v >= nt) pruned[v] = 0;
    for (int v = 0; v < nt; ++v)
      if (below[static_cast<size_t>(v)]) pruned[v] = 0;
    // The length at the former place, against the remaining tree alone.
    const long long without = fitch.length(pruned.data());
    const long long at_place = score - without;
    if (required_gain > 0 && at_place < required_gain) {
      if (best_below_gain && at_place > *best_below_gain) *best_below_gain = static_cast<int>(at_place);
      ++failures;
      continue;
    }
    // The ancestors of the former parent, refused as destinations when moves
    // toward one's own ancestors are forbidden.
    std::fill(ancestor.begin(), ancestor.end(), 0);
    if (data.forbid_time_viols)
      for (int x = tree[p]; x != nt; x = tree[x]) ancestor[static_cast<size_t>(x)] = 1;
    // Destinations: the branches of the group's polytomy in the remaining tree.
    dests.clear();
    for (int d = 0; d < count; ++d) {
      if (d == nt || d == p || d == s || below[static_cast<size_t>(d)] || (d < nt && !tree[d])) continue;
      if (data.forbid_time_viols && ancestor[static_cast<size_t>(d)]) continue;
      bool inside = d == region;
      for (int x = trial[d]; !inside; x = trial[x]) {
        if (x == region) inside = true;
        if (fixed(x) || x == nt) break;
      }
      if (inside) dests.push_back(d);
    }
    for (size_t i = 0; i < dests.size(); ++i)
      std::swap(dests[i], dests[static_cast<size_t>(std::rand()) % dests.size()]);
    const long long bound = required_gain > 0 ? score - required_gain : score - 1;
    long long best = bound + 1;
    int best_dest = -1, best_away = 0;
    double best_cost = 0;
    for (int d : dests) {
      std::copy(trial.begin(), trial.end(), moved.begin());
      regraft(moved.data(), n, p, d);
      const long long x = fitch.length(moved.data());
      if (x > bound) continue;
      int away = 0;
      double cost = 1;
      if (costs) {
        away = nodes_away(pruned.data(), s, d);
        cost = away / (data.kkk + away) / norm;
      }
      if (x < best || (costs && x == best && cost < best_cost)) {
        best = x;
        best_dest = d;
        best_away = away;
        best_cost = cost;
      }
    }
    if (best_dest < 0) {
      ++failures;
      continue;
    }
    if (show_group > 0 && group == show_group && data.show_move) {
      int done = 0;
      if (counts) done = counts[group];
      data.show_move(done + 1, n, best_dest, group, tree, sizes.data(), costs ? best_away : 0);
    }
    ++moves;
    if (counts) ++counts[group];
    if (costs) {
      costs[group] += best_cost;
      total += best_cost;
    }
    regraft(trial.data(), n, p, best_dest);
    std::copy(trial.begin(), trial.end(), tree);
    score = best;
    refresh_map();
    failures = 2;
    if (score <= target) {
      if (best_below_gain) *best_below_gain = -1;
      break;
    }
  }
  return costs ? total : moves;
}
