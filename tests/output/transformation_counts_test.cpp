// Transformation counts against every reconstruction of a character: on
// small random matrices and trees, all state assignments of the nodes are
// tried, the shortest kept, and among them the fewest and the most changes
// from one set of states to another counted. On DNA, for each site of two
// states the fewest changes one way and the most the other way add up to the
// site's length, so the counts summed over the sites agree with the tree's length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "tests/support/random_fixtures.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

class TransformationCounts : public QuietInterpreterTest {
 protected:
  // A random matrix of taxa x chars with states below states; some cells
  // polymorphic or missing.
  void random_matrix(std::mt19937& rng, int taxa, int chars, int states, const std::string& symbols) {
    run(random_xread(rng, taxa, chars, symbols.substr(0, static_cast<size_t>(states)), 20, true));
    ASSERT_NE(datatag, 0u) << window.all();
  }

  // Random rooted binary trees over every taxon, read into the buffer.
  void random_trees(std::mt19937& rng, int count) {
    std::string text = "keep 0; tread ";
    for (int i = 0; i < count; ++i) text += (i ? "*" : "") + join_at_random(single_taxa(nt), rng);
    run(text + ";");
    ASSERT_EQ(trees_in_mem, count) << window.all();
  }
};

struct Extremes {
  int length = 1 << 30, fewest = 0, most = 0;
};

// Every assignment of states to the nodes of tree (terminals within their
// cells): the shortest length and, among the shortest, the fewest and most
// branches going from a state of from to a state of to.
Extremes brute_force(const int* tree, int c, int states, uint32_t from, uint32_t to, bool additive) {
  std::vector<int> nodes;
  std::vector<std::vector<int>> choices;
  for (int v = 0; v < tree[nt]; ++v) {
    if (v < nt && !tree[v]) continue;
    nodes.push_back(v);
    std::vector<int> options;
    const uint32_t cell = v < nt ? node_row_cell(v, c) : 0xffffffffu;
    for (int s = 0; s < states; ++s)
      if (cell >> s & 1) options.push_back(s);
    choices.push_back(options);
  }
  std::vector<int> pick(nodes.size(), 0), state(static_cast<size_t>(tree[nt]), 0);
  Extremes best;
  for (;;) {
    for (size_t i = 0; i < nodes.size(); ++i) state[nodes[i]] = choices[i][pick[i]];
    int length = 0, count = 0;
    for (int v : nodes) {
      if (v == nt) continue;
      const int a = state[tree[v]], b = state[v];
      length += additive ? std::abs(a - b) : a != b;
      count += (from >> a & 1) && (to >> b & 1);
    }
    if (length < best.length) best = {length, count, count};
    if (length == best.length) {
      best.fewest = std::min(best.fewest, count);
      best.most = std::max(best.most, count);
    }
    size_t i = 0;
    while (i < nodes.size() && ++pick[i] == static_cast<int>(choices[i].size())) pick[i++] = 0;
    if (i == nodes.size()) break;
  }
  return best;
}

TEST_F(TransformationCounts, FewestAndMostChangesOverEveryShortestReconstruction) {
  std::mt19937 rng(5);
  random_matrix(rng, 6, 14, 3, "012");
  run("ccode + 0 1 2 3;");
  random_trees(rng, 3);
  optmem();
  const std::vector<std::pair<uint32_t, uint32_t>> pairs = {{1, 2}, {2, 1}, {1, 4}, {4, 3}, {3, 4}, {2, 5}};
  for (int i = 0; i < trees_in_mem; ++i)
    for (int c = 0; c < nc; ++c)
      for (auto [from, to] : pairs) {
        const Extremes want = brute_force(mem_tree[i], c, 3, from, to, c < 4);
        EXPECT_EQ(countrans('-', c, from, to, i), want.fewest)
            << "tree " << i << " char " << c << " " << from << ">" << to;
        EXPECT_EQ(countrans('+', c, from, to, i), want.most)
            << "tree " << i << " char " << c << " " << from << ">" << to;
        EXPECT_EQ(charcodes[c].cursteps, want.length) << "tree " << i << " char " << c;
      }
}

TEST_F(TransformationCounts, BothWaysOfTwoStateSitesAddUpToTheTreeLength) {
  std::mt19937 rng(8);
  random_matrix(rng, 9, 60, 2, "01");
  random_trees(rng, 4);
  optmem();
  for (int i = 0; i < trees_in_mem; ++i) {
    int total = 0;
    for (int c = 0; c < nc; ++c) {
      const uint32_t states = static_cast<uint32_t>(charcodes[c].states);
      if (fmems(states) != 2) continue;
      const uint32_t low = states & (~states + 1), high = states & ~low;
      total += countrans('-', c, low, high, i) + countrans('+', c, high, low, i);
    }
    const int length = static_cast<int>(packdownpass(mem_tree[i]));
    EXPECT_EQ(total, length) << "tree " << i;
  }
}

TEST_F(TransformationCounts, SharedStatesAreRefused) {
  run("xread 2 4\nA 00\nB 01\nC 11\nD 10\n;\ntread (A (B (C D)));");
  optmem();
  EXPECT_NE(error_of([] { countrans('-', 0, 3, 2, 0); }).find("from/to cannot share states"), std::string::npos);
  EXPECT_EQ(error_of([] { countrans('-', 0, 2, 2, 0); }), "");
}

}  // namespace
