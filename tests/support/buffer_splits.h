// The unrooted splits of a tree of the tree buffer, worked out by walking up
// from every present terminal (none of the tree routines used), so that
// trees made in different ways can be compared group for group.
#pragma once

#include <set>
#include <vector>

#include "data/data.h"
#include "trees/trees.h"

using Splits = std::set<std::set<int>>;

// The splits of tree i of the buffer, each as the side without taxon 0.
inline Splits splits_of(int i) {
  const int* t = mem_tree[i];
  std::vector<std::set<int>> below(static_cast<size_t>(t[nt]));
  for (int x = 0; x < nt; ++x)
    if (t[x])
      for (int y = x;; y = t[y]) {
        below[static_cast<size_t>(y)].insert(x);
        if (y == nt) break;
      }
  const std::set<int> all = below[static_cast<size_t>(nt)];
  Splits out;
  for (int v = nt + 1; v < t[nt]; ++v) {
    std::set<int> g = below[static_cast<size_t>(v)];
    if (g.count(0)) {
      std::set<int> c;
      for (int x : all)
        if (!g.count(x)) c.insert(x);
      g = c;
    }
    if (g.size() >= 2 && g.size() + 2 <= all.size()) out.insert(g);
  }
  return out;
}
