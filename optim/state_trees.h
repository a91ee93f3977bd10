// The search for the cheapest tree connecting the states of a step-matrix
// character, shared by the minimum steps of a character (sankoff_minima.cpp)
// and the test of a sector's step-matrix fields (reduced_packing.cpp). A
// state tree is a parent per state (-1 for the root and for states not
// placed) and a placed flag per state, over the states 0 .. n - 1; cost(a,
// b) is the cost of a change from a to b; `placed_set` holds the placed
// states as bits.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

#include "optim/optim.h"

// Grows the state tree from root r: every step places the cheapest state, as
// a leaf (only the states of `leaves`) or between a placed state and its
// parent. Returns the tree's cost.
template <class Cost>
int grow_state_tree(Cost&& cost, int r, int n, uint32_t leaves, int* parent, int* placed, uint32_t& placed_set) {
  std::fill(parent, parent + n, -1);
  std::fill(placed, placed + n, 0);
  placed[r] = 1;
  placed_set = 1u << r;
  int total = 0;
  for (int count = 1; count < n; ++count) {
    int best = IMPOSSIBLE_COST, best_j = -1, best_k = -1, how = 0;
    auto consider = [&](int value, int j, int k, int kind) {
      if (value < best) {
        best = value;
        best_j = j;
        best_k = k;
        how = kind;
      }
    };
    for (int j = 0; j < n; ++j) {
      if (placed[j]) continue;
      const bool leaf = leaves >> j & 1;
      for (int k = 0; k < n; ++k) {
        if (!placed[k]) continue;
        if (k == r) {
          if (leaf) consider(cost(k, j), j, k, 'c');
          continue;
        }
        const int p = parent[k];
        consider(cost(p, j) + cost(j, k) - cost(p, k), j, k, 'a');
        if (leaf) {
          consider(cost(p, j), j, k, 'b');
          consider(cost(k, j), j, k, 'c');
        }
      }
    }
    if (best_j < 0) break;
    if (how == 'a') {
      parent[best_j] = parent[best_k];
      parent[best_k] = best_j;
    } else if (how == 'b') {
      parent[best_j] = parent[best_k];
    } else {
      parent[best_j] = best_k;
    }
    placed[best_j] = 1;
    placed_set |= 1u << best_j;
    total += best;
  }
  return total;
}

// Removes, one at a time, the placed state other than the root whose
// removal (its children going to its parent) lowers the cost most, among
// those removable(x) allows, while that does not raise the cost. Returns the
// new cost.
template <class Cost, class Removable>
int clip_state_tree(Cost&& cost, int total, int n, int* parent, int* placed, uint32_t& placed_set,
                    Removable&& removable) {
  for (;;) {
    int root_state = -1;
    for (int x = 0; x < n && root_state < 0; ++x)
      if (placed[x] && parent[x] < 0) root_state = x;
    int best_x = -1;
    long long best_total = LLONG_MAX;
    for (int x = 0; x < n; ++x) {
      if (!placed[x] || x == root_state || !removable(x)) continue;
      long long without = 0;
      for (int y = 0; y < n; ++y) {
        if (!placed[y] || y == root_state || y == x) continue;
        without += cost(parent[y] == x ? parent[x] : parent[y], y);
      }
      if (without < best_total) {
        best_total = without;
        best_x = x;
      }
    }
    if (best_x < 0 || best_total > total) return total;
    for (int y = 0; y < n; ++y)
      if (placed[y] && parent[y] == best_x) parent[y] = parent[best_x];
    placed[best_x] = 0;
    parent[best_x] = -1;
    placed_set &= ~(1u << best_x);
    total = static_cast<int>(best_total);
  }
}

// Improves the tree until nothing changes: clipping (clip(total) returns the
// new cost), moving a state up to its grandparent, swapping a state with a
// child, and giving a state the highest-numbered cheaper parent outside its
// own subtree. Returns the new cost.
template <class Cost, class Clip>
int rearrange_state_tree(Cost&& cost, int total, int n, int* parent, const int* placed, Clip&& clip) {
  auto is_below = [&](int z, int x) {
    for (int guard = 0; z >= 0 && guard <= n; ++guard) {
      if (z == x) return true;
      z = parent[z];
    }
    return false;
  };
  for (;;) {
    bool changed = false;
    const int clipped = clip(total);
    if (clipped < total) changed = true;
    total = clipped;
    for (int x = 0; x < n; ++x) {
      if (!placed[x] || parent[x] < 0) continue;
      int p = parent[x];
      const int g = parent[p];
      if (g >= 0 && cost(g, x) < cost(p, x)) {
        total -= cost(p, x) - cost(g, x);
        parent[x] = g;
        changed = true;
      }
      for (int y = 0; y < n; ++y) {
        if (!placed[y] || parent[y] != x) continue;
        p = parent[x];
        const int now = cost(x, y) + cost(p, x);
        const int swapped = cost(p, y) + cost(y, x);
        if (swapped < now) {
          total -= now - swapped;
          parent[y] = p;
          parent[x] = y;
          changed = true;
        }
      }
      p = parent[x];
      int better = -1;
      for (int z = 0; z < n; ++z) {
        if (!placed[z] || z == x || z == p) continue;
        if (cost(z, x) >= cost(p, x)) continue;
        if (is_below(z, x)) continue;
        better = z;
      }
      if (better >= 0) {
        total -= cost(p, x) - cost(better, x);
        parent[x] = better;
        changed = true;
      }
    }
    if (!changed) return total;
  }
}
