// Lengths of one character counted by brute force, for any cost between
// states: each node of a tree keeps the cheapest cost of its subtree per
// state, and every rooted binary tree of a few leaves is tried. The fixture
// reads matrices given as rows of cells, taxa named A, B, C...
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/core.h"
#include "tests/support/test_session.h"

constexpr int INF = 1 << 28;

// Cost of a change from state s (parent) to state t (child).
using Costs = std::function<int(int, int)>;
// Per state, the cheapest cost of a subtree with that state at its root.
using StateCosts = std::vector<int>;

// A leaf of n states holding the states of cell.
inline StateCosts leaf(uint32_t cell, int n) {
  StateCosts c(static_cast<size_t>(n));
  for (int s = 0; s < n; ++s) c[s] = (cell >> s & 1) ? 0 : INF;
  return c;
}

// A node whose children are the given subtrees.
inline StateCosts join(const std::vector<StateCosts>& children, const Costs& cost) {
  const int n = static_cast<int>(children.front().size());
  StateCosts c(children.front().size(), 0);
  for (int s = 0; s < n; ++s)
    for (const StateCosts& child : children) {
      int best = INF;
      for (int t = 0; t < n; ++t)
        if (child[t] < INF) best = std::min(best, child[t] + cost(s, t));
      c[s] = std::min(INF, c[s] + best);
    }
  return c;
}

inline int root_length(const StateCosts& c) { return *std::min_element(c.begin(), c.end()); }

// The shortest and longest length over every rooted binary tree of the leaves
// (shortest and longest start at INF and -1).
inline void over_all_trees(std::vector<StateCosts> forest, const Costs& cost, int& shortest, int& longest) {
  if (forest.size() == 1) {
    const int length = root_length(forest[0]);
    shortest = std::min(shortest, length);
    longest = std::max(longest, length);
    return;
  }
  for (size_t i = 0; i < forest.size(); ++i)
    for (size_t j = i + 1; j < forest.size(); ++j) {
      std::vector<StateCosts> next;
      for (size_t k = 0; k < forest.size(); ++k)
        if (k != i && k != j) next.push_back(forest[k]);
      next.push_back(join({forest[i], forest[j]}, cost));
      over_all_trees(next, cost, shortest, longest);
    }
}

class LetteredMatrixTest : public QuietInterpreterTest {
 protected:
  // Reads a matrix given as rows of cells, taxa named A, B, C...
  void read(const std::vector<std::string>& rows, int characters) {
    std::string text = "xread " + std::to_string(characters) + " " + std::to_string(rows.size()) + "\n";
    for (size_t t = 0; t < rows.size(); ++t) text += std::string(1, static_cast<char>('A' + t)) + " " + rows[t] + "\n";
    text += ";\n";
    run(text);
    ASSERT_NE(datatag, 0u) << window.all();
    ASSERT_EQ(nc, characters);
  }
};
