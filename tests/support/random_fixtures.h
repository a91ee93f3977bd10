// Random small data sets and trees for tests that check reports against a
// count of their own: a matrix of taxa T0, T1, ... as xread text, and trees
// made by joining subtrees two at a time at random.
#pragma once

#include <random>
#include <string>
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
