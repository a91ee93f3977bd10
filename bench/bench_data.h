// What the benchmarks share: the program started without a window, data
// files read through it (`procedure`), the data matrix as state sets for the
// reference loop, random binary trees, and a clock.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "program/program.h"
#include "trees/trees.h"

namespace bench {

// Starts the program once, quiet, with room for large data sets.
inline void start_quiet_program() {
  static bool started = false;
  if (started) return;
  started = true;
  initialize_winbufsiz(250);
  clear_text_buffer();
  start_program();
  gtkXol(";");
  report_status = 0;
  gtkXol("mxram 400;");
}

// Reads a data file through the program; false when it cannot be read.
inline bool read_data(const std::string& path) {
  start_quiet_program();
  gtkXol(("p " + path + ";").c_str());
  return datatag != 0 && nt >= 4 && nc >= 1;
}

// The state sets of every taxon at every character (a missing entry: 0,
// which the reference takes as every state), and the number of states the
// sets use (the highest state bit + 1).
inline std::vector<std::vector<uint32_t>> state_sets(int& states) {
  std::vector<std::vector<uint32_t>> cells(static_cast<size_t>(nt), std::vector<uint32_t>(static_cast<size_t>(nc)));
  uint32_t used = 0;
  for (int t = 0; t < nt; ++t)
    for (int c = 0; c < nc; ++c) {
      uint32_t cell = celldim == 1 ? matrix1[t][c] : celldim == 4 ? matrix4[t][c] : matrix[t][c];
      if (cell == MISSING) cell = 0;
      cells[static_cast<size_t>(t)][static_cast<size_t>(c)] = cell;
      used |= cell;
    }
  states = used ? 32 - __builtin_clz(used) : 1;
  return cells;
}

// A random binary tree of all taxa by random addition (parent array of nodz
// entries, root nt, tree[nt] = the number of node slots used).
inline std::vector<int> random_tree(std::mt19937& rng) {
  std::vector<int> tree(static_cast<size_t>(nodz), 0);
  tree[0] = tree[1] = nt;
  int next = nt + 1;
  std::vector<int> placed = {0, 1};
  for (int t = 2; t < nt; ++t) {
    const int x = placed[std::uniform_int_distribution<size_t>(0, placed.size() - 1)(rng)];
    const int n = next++;
    tree[static_cast<size_t>(n)] = tree[static_cast<size_t>(x)];
    tree[static_cast<size_t>(x)] = n;
    tree[static_cast<size_t>(t)] = n;
    placed.push_back(n);
    placed.push_back(t);
  }
  tree[static_cast<size_t>(nt)] = next;
  return tree;
}

// A random binary tree of the active taxa rooted on the outgroup (the
// outgroup and the rest below the root), as searches hold them.
inline std::vector<int> random_outgroup_tree(std::mt19937& rng) {
  std::vector<int> taxa;
  for (int t = 0; t < nt; ++t)
    if (taxact[t] && t != outgroup) taxa.push_back(t);
  std::shuffle(taxa.begin(), taxa.end(), rng);
  std::vector<int> tree(static_cast<size_t>(nodz), 0);
  tree[static_cast<size_t>(outgroup)] = nt;
  tree[static_cast<size_t>(taxa[0])] = nt;
  int next = nt + 1;
  std::vector<int> placed = {taxa[0]};
  for (size_t k = 1; k < taxa.size(); ++k) {
    const int x = placed[std::uniform_int_distribution<size_t>(0, placed.size() - 1)(rng)];
    const int n = next++;
    tree[static_cast<size_t>(n)] = tree[static_cast<size_t>(x)];
    tree[static_cast<size_t>(x)] = n;
    tree[static_cast<size_t>(taxa[k])] = n;
    placed.push_back(n);
    placed.push_back(taxa[k]);
  }
  tree[static_cast<size_t>(nt)] = next;
  return tree;
}

inline std::vector<std::vector<int>> random_trees(int count, std::mt19937& rng) {
  std::vector<std::vector<int>> trees;
  trees.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) trees.push_back(random_tree(rng));
  return trees;
}

using Clock = std::chrono::steady_clock;
inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The contenders of a measurement, each a body run for i = 0 .. n - 1 over
// the same n items. They run in turns, round after round, until at least
// min_seconds have passed; each gets the items per second of its best round
// and, against the first contender, the median over the rounds of the ratio
// of their times (items of the first per second over its own), so that
// other work on a shared machine disturbs the comparison little.
struct Contender {
  Contender(std::function<void(int)> run, int items) : body(std::move(run)), n(items) {}
  std::function<void(int)> body;
  int n = 0;
  double best = 0;            // items per second of the best round
  double ratio = 1;           // median of (its time per item) / (the first contender's) over the rounds
  std::vector<double> times;  // seconds per item, round by round
};

inline void race(std::vector<Contender>& contenders, double min_seconds) {
  const auto start = Clock::now();
  int rounds = 0;
  do {
    for (Contender& c : contenders) {
      const auto begin = Clock::now();
      for (int i = 0; i < c.n; ++i) c.body(i);
      const double elapsed = seconds_since(begin);
      c.times.push_back(elapsed / c.n);
      if (elapsed > 0) c.best = std::max(c.best, c.n / elapsed);
    }
    ++rounds;
  } while (rounds < 5 || seconds_since(start) < min_seconds);
  for (Contender& c : contenders) {
    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r)
      ratios.push_back(c.times[static_cast<size_t>(r)] / contenders[0].times[static_cast<size_t>(r)]);
    std::nth_element(ratios.begin(), ratios.begin() + rounds / 2, ratios.end());
    c.ratio = ratios[static_cast<size_t>(rounds / 2)];
  }
}

}  // namespace bench
