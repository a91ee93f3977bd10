// Random small data sets and trees for tests that check reports against a
// count of their own: a matrix of taxa T0, T1, ... as xread text, trees
// made by joining subtrees two at a time at random, and states simulated
// on such a tree.
#pragma once

#include <random>
#include <string>
#include <utility>
#include <vector>

// The xread text of taxa x chars random cells of the given symbols; one cell
// in odd (0: none) is missing, and, with polymorphic set, one more in odd
// holds two neighbouring symbols.
inline std::string random_xread(std::mt19937& rng, int taxa, int chars, const std::string& symbols, unsigned odd,
                                bool polymorphic) {
  const size_t states = symbols.size();
  std::string text = "xread " + std::to_string(chars) + " " + std::to_string(taxa) + "\n";
  for (int t = 0; t < taxa; ++t) {
    text += "T" + std::to_string(t) + " ";
    for (int c = 0; c < chars; ++c) {
      const unsigned roll = odd ? static_cast<unsigned>(rng() % odd) : 2;
      if (roll == 0) {
        text += "?";
      } else if (roll == 1 && polymorphic) {
        const size_t a = rng() % states;
        text += std::string("[") + symbols[a] + symbols[(a + 1) % states] + "]";
      } else {
        text += symbols[rng() % states];
      }
    }
    text += "\n";
  }
  return text + ";\n";
}

// One rooted binary tree joining the subtrees (parenthetical texts) two at a time at random.
inline std::string join_at_random(std::vector<std::string> forest, std::mt19937& rng) {
  while (forest.size() > 1) {
    const size_t a = rng() % forest.size();
    const std::string left = forest[a];
    forest.erase(forest.begin() + static_cast<long>(a));
    const size_t b = rng() % forest.size();
    forest[b] = "(" + left + " " + forest[b] + ")";
  }
  return forest[0];
}

// The taxa 0 .. taxa - 1 as subtrees of their own.
inline std::vector<std::string> single_taxa(int taxa) {
  std::vector<std::string> forest;
  for (int t = 0; t < taxa; ++t) forest.push_back(std::to_string(t));
  return forest;
}

// Columns of states simulated on a random rooted binary tree of taxa T0,
// T1, ...: each column starts in a random state at the root and, along
// every branch, moves to another of its states at random with probability
// change. states[t][c] is the state of column c in taxon t.
struct SimulatedData {
  std::string tree;  // parenthetical, taxa named
  std::vector<std::vector<int>> states;
};
inline SimulatedData simulate_on_random_tree(std::mt19937& rng, int taxa, const std::vector<int>& counts,
                                             double change) {
  // Nodes 0 .. taxa - 1 are the taxa, the others are numbered as they are
  // made, so that every node comes after its descendants.
  std::vector<int> parent(static_cast<size_t>(2 * taxa - 1), -1);
  std::vector<std::pair<std::string, int>> forest;
  for (int t = 0; t < taxa; ++t) forest.emplace_back("T" + std::to_string(t), t);
  int next = taxa;
  while (forest.size() > 1) {
    const size_t a = rng() % forest.size();
    const auto left = forest[a];
    forest.erase(forest.begin() + static_cast<long>(a));
    auto& right = forest[rng() % forest.size()];
    parent[static_cast<size_t>(left.second)] = parent[static_cast<size_t>(right.second)] = next;
    right = {"(" + left.first + " " + right.first + ")", next++};
  }
  const size_t columns = counts.size();
  std::vector<std::vector<int>> at(parent.size(), std::vector<int>(columns, 0));
  std::uniform_real_distribution<double> unit(0, 1);
  for (int x = next - 1; x >= 0; --x)
    for (size_t c = 0; c < columns; ++c) {
      const int k = counts[c];
      int& s = at[static_cast<size_t>(x)][c];
      if (parent[static_cast<size_t>(x)] < 0) {
        s = static_cast<int>(rng() % static_cast<unsigned>(k));
        continue;
      }
      s = at[static_cast<size_t>(parent[static_cast<size_t>(x)])][c];
      if (k > 1 && unit(rng) < change) s = (s + 1 + static_cast<int>(rng() % static_cast<unsigned>(k - 1))) % k;
    }
  at.resize(static_cast<size_t>(taxa));
  return {forest[0].first, at};
}
