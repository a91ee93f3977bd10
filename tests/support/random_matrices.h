// Random matrices and taxon sets for the search tests that compare a search
// with an exhaustive one: one random engine per test, its picks in a fixed
// order so that a seed always gives the same cases.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

class RandomMatrices {
 public:
  using Matrix = std::vector<std::vector<uint32_t>>;  // per taxon, per character, a set of states
  using Taxa = uint32_t;                              // a set of taxa, one bit each

  explicit RandomMatrices(unsigned seed) : rng(seed) {}

  std::mt19937 rng;
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  // A matrix of taxa x chars; each character has min_states to max_states
  // states, and a cell is missing (all states) one time in missing_one_in (0:
  // never).
  Matrix random_matrix(int taxa, int chars, int min_states, int max_states, int missing_one_in) {
    Matrix m(static_cast<size_t>(taxa), std::vector<uint32_t>(static_cast<size_t>(chars)));
    for (int c = 0; c < chars; ++c) {
      const int states = min_states == max_states ? min_states : min_states + pick(max_states - min_states + 1);
      for (int t = 0; t < taxa; ++t)
        m[static_cast<size_t>(t)][static_cast<size_t>(c)] =
            missing_one_in && pick(missing_one_in) == 0 ? (1u << states) - 1 : 1u << pick(states);
    }
    return m;
  }

  // A random set of at least two and at most n - 3 ingroup taxa (never taxon 0).
  Taxa random_set(int n) {
    while (true) {
      Taxa s = 0;
      for (int t = 1; t < n; ++t)
        if (pick(2)) s |= Taxa{1} << t;
      const int size = __builtin_popcount(s);
      if (size >= 2 && size <= n - 3) return s;
    }
  }

  // The names of a set of taxa T0, T1, ..., each followed by a space.
  static std::string names(Taxa s) {
    std::string text;
    for (int t = 0; t < 32; ++t)
      if (s >> t & 1) text += "T" + std::to_string(t) + " ";
    return text;
  }
};
