// Wagner trees: the same tree from the same seed, valid binary trees rooted
// on taxon 0 under every option, scores equal to those of the light packing
// and of the length report, and every terminal placed on a branch of least
// cost.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/search.h"
#include "tests/search/random_search_data.h"
#include "tests/support/tree_test_util.h"
#include "trees/trees.h"

namespace {

class Wagner : public SearchDataTest {
 protected:
  void TearDown() override {
    xrandom_addseq = randomize_outgroup = 0;
    informative_addseqs = 0;
    SearchDataTest::TearDown();
  }

  std::vector<int> build(int seed) {
    std::vector<int> tree(static_cast<size_t>(hinod), 0);
    wagner(tree.data(), seed);
    return tree;
  }
};

const char* const small_matrix =
    "xread 8 9\n"
    "A 00000000\nB 11000010\nC 11100001\nD 11110010\nE 01111001\n"
    "F 00111110\nG 10011111\nH 01001101\nI 10100111\n;";

// The same seed gives the same tree on every run: a fixed tree for a fixed
// matrix and seed, whose length is what the length report gives for it.
TEST_F(Wagner, TheSameSeedGivesTheSameTree) {
  run(small_matrix);
  schpack();
  const std::vector<int> first = build(5);
  expect_whole_tree(first);
  const double score = schoptimize(std::vector<int>(first).data(), 1);
  const std::vector<int> expected = {9, 14, 11, 13, 16, 13, 12, 16, 12, 17, 14, 10, 11, 10, 15, 9, 15};
  EXPECT_EQ(first, expected);
  EXPECT_EQ(reported_length(first), score);
  reset_interpreter();
  run(small_matrix);
  schpack();
  EXPECT_EQ(build(5), first);
  EXPECT_NE(build(6), first);
}

struct Options {
  const char* name;
  bool implied, random_insertion, random_outgroup, informative;
};

// On random matrices under every option: a binary tree of all terminals
// rooted on taxon 0, whose score on the packed data is the light packing's,
// and whose last terminal lies on a branch of least cost.
TEST_F(Wagner, RandomMatricesGiveLeastCostTrees) {
  const Options options[] = {
      {"plain", false, false, false, false},           {"implied", true, false, false, false},
      {"random insertion", false, true, false, false}, {"random outgroup", false, false, true, false},
      {"informative", false, false, false, true},      {"all, implied", true, true, true, true},
  };
  for (int round = 0; round < 90; ++round) {
    const Options& o = options[round % 6];
    SCOPED_TRACE(std::string(o.name) + ", round " + std::to_string(round));
    random_data(4 + pick(15), 2 + pick(30), o.implied, round % 2 == 0);
    xrandom_addseq = o.random_insertion;
    randomize_outgroup = o.random_outgroup;
    informative_addseqs = o.informative ? 1000000000 : 0;
    schpack();
    const std::vector<int> tree = build(1 + pick(1000));
    expect_whole_tree(tree);
    // Under implied weighting the step counters kept through the build are
    // those of a whole pass of the finished tree.
    std::vector<int> built_counters;
    for (int i = 0; i < totnc; ++i) built_counters.push_back(indcc[i].steps);
    std::vector<int> scored = tree;
    const double score = schoptimize(scored.data(), 1);
    if (o.implied) {
      for (int i = 0; i < totnc; ++i)
        ASSERT_EQ(built_counters[static_cast<size_t>(i)], indcc[i].steps) << "record " << i;
    }
    const std::vector<int> plain_tree = plain(tree);
    if (!o.random_outgroup) {
      // The last terminal moved to every other branch: none is cheaper.
      const int m = ladd[ntax - 1], p = tree[static_cast<size_t>(m)];
      int s = -1;
      for (int v = 0; v < hinod; ++v)
        if (v != m && v != ntax && tree[static_cast<size_t>(v)] == p) s = v;
      for (int d = 0; d < hinod && ntax > 3; ++d) {
        if (d == ntax || d == m || d == p || d == s) continue;
        std::vector<int> t = tree;
        t[static_cast<size_t>(s)] = tree[static_cast<size_t>(p)];
        t[static_cast<size_t>(p)] =
            d == 0 || tree[static_cast<size_t>(d)] == p ? tree[static_cast<size_t>(p)] : tree[static_cast<size_t>(d)];
        if (d == 0 || t[static_cast<size_t>(d)] == ntax) continue;
        t[static_cast<size_t>(d)] = p;
        ASSERT_LE(score, schoptimize(t.data(), 1) + (o.implied ? 0.01 : 0) + 1e-9) << "destination " << d;
      }
    }
    wipetag(&opttag);
    optmem();
    std::vector<int> light = plain_tree;
    ASSERT_NEAR(packdownpass(light.data()), score, 1e-6);
    reset_interpreter();
  }
}

// A build that the user stops returns its partial tree, and gives back the
// packed data of a randomised outgroup for the searches after it.
TEST_F(Wagner, AStoppedBuildGivesThePackedDataBack) {
  random_data(190, 4, false);
  schpack();
  randomize_outgroup = 1;
  std::vector<std::vector<uint32_t>> rows;
  for (int t = 0; t < ntax; ++t) rows.emplace_back(pem[t].row[ROW_DOWN], pem[t].row[ROW_DOWN] + char_cells);
  for (int seed = 1; seed <= 5; ++seed) {
    userstop = 1;
    const std::vector<int> tree = build(seed);
    userstop = 0;
    EXPECT_EQ(tree[static_cast<size_t>(ntax)], ntax + 174);  // terminals 0 .. 174 placed
    for (int t = 0; t < ntax; ++t)
      ASSERT_EQ(std::vector<uint32_t>(pem[t].row[ROW_DOWN], pem[t].row[ROW_DOWN] + char_cells),
                rows[static_cast<size_t>(t)])
          << "seed " << seed << ", terminal " << t;
  }
}

// The splits of a packed tree: for every node but the root, the terminals
// below it, or the others when taxon 0 is below it (labels read through relabel).
std::set<std::vector<int>> splits(const std::vector<int>& tree, int (*relabel)(int, int), int r) {
  std::set<std::vector<int>> out;
  for (int v = 0; v < hinod; ++v) {
    if (v == ntax) continue;
    std::vector<bool> in(static_cast<size_t>(ntax), false);
    for (int t = 0; t < ntax; ++t)
      for (int x = t; x != ntax; x = tree[static_cast<size_t>(x)])
        if (x == v) in[static_cast<size_t>(t)] = true;
    std::vector<int> side;
    const bool flip = in[static_cast<size_t>(relabel(0, r))];
    for (int t = 0; t < ntax; ++t)
      if (in[static_cast<size_t>(t)] != flip) side.push_back(relabel(t, r));
    std::sort(side.begin(), side.end());
    if (!side.empty() && static_cast<int>(side.size()) < ntax - 1) out.insert(side);
  }
  return out;
}
int same(int t, int) { return t; }
int swapped(int t, int r) { return t == 0 ? r : t == r ? 0 : t; }

// Undoing a randomised outgroup keeps the tree's splits with the labels 0
// and r exchanged, roots it on taxon 0, and leaves children, sisters and
// parents in step.
TEST_F(Wagner, TheOutgroupExchangeKeepsTheSplits) {
  for (int round = 0; round < 40; ++round) {
    random_data(4 + pick(12), 5, false);
    schpack();
    std::vector<int> tree = random_packed_tree();
    const int r = 1 + pick(ntax - 1);
    binmksis(tree.data());
    search_anc = tree.data();
    const std::set<std::vector<int>> before = splits(tree, swapped, r);
    fix_outgroup(r);
    ASSERT_EQ(splits(tree, same, r), before) << "round " << round;
    ASSERT_EQ(tree[0], ntax);
    ASSERT_EQ(lef[ntax], 0);
    for (int v = ntax; v < hinod; ++v) {
      ASSERT_EQ(tree[static_cast<size_t>(lef[v])], v);
      ASSERT_EQ(tree[static_cast<size_t>(rig[v])], v);
      ASSERT_EQ(sis[lef[v]], rig[v]);
      ASSERT_EQ(sis[rig[v]], lef[v]);
    }
    reset_interpreter();
  }
}

// The best quartet against the lengths of the three quartets of every
// three terminals with taxon 0, scored whole: by each criterion, the first
// best in the order of the sequence heads it.
TEST_F(Wagner, TheBestQuartetByEachCriterion) {
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    random_data(5 + pick(5), 4 + pick(20), false, round % 2 == 1);
    schpack();
    std::vector<int> tree(static_cast<size_t>(hinod), 0);
    search_anc = tree.data();
    ranseed = 1 + pick(100);
    randomlist(ntax, ladd, 0, nullptr);
    const std::vector<int> order(ladd, ladd + ntax);
    const int top = ntax, n1 = ntax + 1, n2 = ntax + 2;
    auto length = [&](std::initializer_list<std::pair<int, int>> parents, int count) {
      std::vector<int> t(static_cast<size_t>(hinod), 0);
      for (const auto& [v, p] : parents) t[static_cast<size_t>(v)] = p;
      t[static_cast<size_t>(top)] = count;
      return schoptimize(t.data(), 1);
    };
    use_minimum_addseq = round % 3;
    double record = use_minimum_addseq == 1 ? 1e300 : -1;
    std::vector<int> want;
    for (int i = 1; i < ntax; ++i)
      for (int j = i + 1; j < ntax; ++j)
        for (int k = j + 1; k < ntax; ++k) {
          const int b = order[static_cast<size_t>(i)], c = order[static_cast<size_t>(j)],
                    d = order[static_cast<size_t>(k)];
          const double three = length({{0, top}, {n1, top}, {b, n1}, {c, n1}}, ntax + 2);
          double lo = 1e300, hi = -1e300;
          for (const auto& [x, y, z] : {std::tuple{d, b, c}, std::tuple{b, d, c}, std::tuple{c, d, b}}) {
            const double cost = length({{0, top}, {n1, top}, {x, n1}, {n2, n1}, {y, n2}, {z, n2}}, ntax + 3) - three;
            lo = std::min(lo, cost);
            hi = std::max(hi, cost);
          }
          const double value = use_minimum_addseq == 0 ? hi - lo : use_minimum_addseq == 1 ? lo : hi;
          if (use_minimum_addseq == 1 ? value < record - 1e-9 : value > record + 1e-9) {
            record = value;
            want = {0, b, c, d};
          }
        }
    Keep<int> look(selected_addseqs, 1000000000);
    search_anc = tree.data();
    get_best_quartet();
    EXPECT_EQ(std::vector<int>(ladd, ladd + 4), want);
    std::vector<int> rest;
    for (int t : order)
      if (std::find(want.begin(), want.end(), t) == want.end()) rest.push_back(t);
    EXPECT_EQ(std::vector<int>(ladd + 4, ladd + ntax), rest);
    reset_interpreter();
  }
}

// Hiding the missing entries and giving them back leaves every row as it was.
TEST_F(Wagner, MissingEntriesComeBack) {
  random_data(12, 40, false);
  schpack();
  std::vector<std::vector<uint32_t>> rows;
  for (int t = 0; t < ntax; ++t) rows.emplace_back(pem[t].row[ROW_DOWN], pem[t].row[ROW_DOWN] + char_cells);
  all_miss_to_zero();
  bool changed = false;
  for (int t = 0; t < ntax; ++t)
    for (int w = 0; w < nc8; ++w) {
      const uint32_t v = pem[t].row[ROW_DOWN][w];
      changed |= v != rows[static_cast<size_t>(t)][static_cast<size_t>(w)];
      const int width = w < nc2 ? 2 : w < nc4 ? 4 : 8;
      for (int j = 0; j < 32 / width; ++j) ASSERT_NE(v >> (j * width) & ((1u << width) - 1), (1u << width) - 1);
    }
  EXPECT_TRUE(changed);
  all_zero_to_miss();
  for (int t = 0; t < ntax; ++t)
    EXPECT_EQ(std::vector<uint32_t>(pem[t].row[ROW_DOWN], pem[t].row[ROW_DOWN] + char_cells),
              rows[static_cast<size_t>(t)]);
}

struct SequenceCase {
  const char* name;
  std::vector<int> negative, positive;  // per terminal: 2 inside the group, 1 outside, 3 either
  std::vector<int> before, after;
};

// A negative constraint against a positive one: when the first two members
// of the positive group in the sequence are both in the negative group, the
// first later terminal that separates them moves up to the first one's place.
TEST(CheckAdditionSequence, MovesOneSeparatingTerminal) {
  const SequenceCase cases[] = {
      {"a member of the group outside the negative one moves up",
       {1, 2, 2, 1, 1, 1},
       {1, 2, 2, 2, 1, 1},
       {0, 1, 2, 3, 4, 5},
       {0, 3, 1, 2, 4, 5}},
      {"a terminal of the negative group outside the positive one",
       {1, 2, 2, 1, 2, 1},
       {1, 2, 2, 1, 1, 1},
       {0, 1, 2, 3, 4, 5},
       {0, 4, 1, 2, 3, 5}},
      {"an undecided member does not separate",
       {1, 2, 2, 3, 1, 1},
       {1, 2, 2, 2, 1, 1},
       {0, 1, 2, 3, 4, 5},
       {0, 1, 2, 3, 4, 5}},
      {"another member of the group came between",
       {1, 2, 2, 1, 1, 1},
       {1, 2, 2, 2, 1, 1},
       {0, 1, 3, 2, 4, 5},
       {0, 1, 3, 2, 4, 5}},
      {"the negative group's first terminal is outside the group",
       {1, 2, 2, 1, 1, 1},
       {1, 1, 2, 2, 1, 1},
       {0, 1, 2, 3, 4, 5},
       {0, 1, 2, 3, 4, 5}},
  };
  for (const SequenceCase& c : cases) {
    const int n = static_cast<int>(c.before.size());
    std::vector<uint32_t> neg(c.negative.begin(), c.negative.end()), pos(c.positive.begin(), c.positive.end());
    std::vector<PackedNodeSets> negrows(static_cast<size_t>(n)), posrows(static_cast<size_t>(n));
    for (int t = 0; t < n; ++t) {
      neg[static_cast<size_t>(t)] |= 0xFFFFFFFCu;
      pos[static_cast<size_t>(t)] |= 0xFFFFFFFCu;
      negrows[static_cast<size_t>(t)].row[ROW_DOWN] = &neg[static_cast<size_t>(t)];
      posrows[static_cast<size_t>(t)].row[ROW_DOWN] = &pos[static_cast<size_t>(t)];
    }
    std::vector<int> sequence = c.before;
    Keep<int> taxa(packing_state.ntax, n), negatives(cncneg, 1), negative_count(numcneg, 1), positives(cncpos, 1),
        positive_count(numcpos, 1);
    Keep<PackedNodeSets*> negative_rows(cpemneg, negrows.data()), positive_rows(cpempos, posrows.data());
    Keep<int*> order(data_set.ladd, sequence.data());
    check_addition_sequence();
    EXPECT_EQ(sequence, c.after) << c.name;
  }
}

}  // namespace
