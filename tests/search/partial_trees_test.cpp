// Scoring of start and partial trees on random data: the three-terminal
// start tree scores what the light packing gives for it, and a partial tree
// optimised alone gets the state sets, step counters and score of the
// engine's partial-tree pass of rebuilding and of the light packing, also
// after other trees left their counters behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/engine/engine.h"
#include "search/search.h"
#include "tests/search/random_search_data.h"
#include "trees/trees.h"

namespace {

class PartialTrees : public SearchDataTest {
 protected:
  // A data set whose every state is held by two terminals or more, so that
  // the packing leaves nothing out: a partial tree then has on the packed
  // data the length that the light packing gives it. With unpacked also
  // characters of 9-16 states and step matrices.
  void informative_data(int taxa, int chars, bool unpacked) {
    run("piwe-; nstates 32;");
    std::string text = "xread " + std::to_string(chars) + " " + std::to_string(taxa) + "\n";
    std::vector<std::string> rows(static_cast<size_t>(taxa));
    std::string settings;
    for (int c = 0; c < chars; ++c) {
      const int kind = pick(unpacked ? 4 : 2);
      const int n = kind == 0 ? 2 : kind == 1 ? 3 + pick(6) : kind == 2 ? 9 + pick(8) : 3;
      if (kind == 3)
        settings += "ccode ( " + std::to_string(c) + "; costs " + std::to_string(c) + " = 0>1 2 1>0 1 0/2 3 1/2 1;";
      std::vector<int> state(static_cast<size_t>(taxa)), held(static_cast<size_t>(n), 0);
      for (int& v : state) ++held[static_cast<size_t>(v = pick(n))];
      int common = 0;
      for (int k = 0; k < n; ++k)
        if (held[static_cast<size_t>(k)] > held[static_cast<size_t>(common)]) common = k;
      for (int& v : state)
        if (held[static_cast<size_t>(v)] == 1) v = common;
      for (int t = 0; t < taxa; ++t) rows[static_cast<size_t>(t)] += symbol(state[static_cast<size_t>(t)]);
    }
    for (int t = 0; t < taxa; ++t) text += "T" + std::to_string(t) + " " + rows[static_cast<size_t>(t)] + "\n";
    run(text + ";\n");
    ASSERT_NE(datatag, 0u) << window.all();
    run(settings);
  }

  // The partial-tree pass of rebuilding, set up from the parent array alone:
  // child slots, sisters, and the internal nodes parents first (the unused
  // slots after them).
  static void rebuilding_pass(std::vector<int>& tree) {
    const int count = tree[static_cast<size_t>(ntax)];
    for (int v = 0; v < hinod; ++v) lef[v] = rig[v] = -1;
    for (int v = 0; v < count; ++v) {
      if (v == ntax || tree[static_cast<size_t>(v)] == 0) continue;
      const int p = tree[static_cast<size_t>(v)];
      (lef[p] < 0 ? lef[p] : rig[p]) = v;
    }
    for (int v = ntax; v < count; ++v) {
      if (lef[v] < 0) continue;
      sis[lef[v]] = rig[v];
      sis[rig[v]] = lef[v];
    }
    int n = 0;
    htulist[n++] = ntax;
    for (int at = 0; at < n; ++at)
      for (const int c : {lef[htulist[at]], rig[htulist[at]]})
        if (c > ntax) htulist[n++] = c;
    for (int v = count; v < hinod; ++v) htulist[n++] = v;
    schoptimize_for_rebuilding(tree.data());
  }

  // The rows the insertions read: down, union, final and branch sets of the
  // internal nodes present, the branch sets of the terminals present (but
  // taxon 0's when outgroup is false: the start tree leaves it unset).
  static std::vector<std::vector<uint32_t>> rows_of(const std::vector<int>& tree, bool outgroup = true) {
    std::vector<std::vector<uint32_t>> out;
    auto take = [&](int v, int which) { out.emplace_back(pem[v].row[which], pem[v].row[which] + char_cells); };
    for (int v = 0; v < tree[static_cast<size_t>(ntax)]; ++v) {
      if (v == ntax) {
        for (const int w : {ROW_DOWN, ROW_UNION, ROW_FINAL}) take(v, w);
      } else if (tree[static_cast<size_t>(v)] != 0) {
        if (v > ntax)
          for (const int w : {ROW_DOWN, ROW_UNION, ROW_FINAL}) take(v, w);
        if (v != 0 || outgroup) take(v, ROW_BRANCH);
      }
    }
    return out;
  }

  static std::vector<int> counters() {
    std::vector<int> out;
    for (int i = 0; i < totnc; ++i) out.push_back(indcc[i].steps);
    return out;
  }

  static double light_score(const std::vector<int>& plain_tree) {
    wipetag(&opttag);
    optmem();
    std::vector<int> t = plain_tree;
    return packdownpass(t.data());
  }

  // Some other tree scored whole first, so that the counters hold its steps.
  void leave_counters_behind() {
    std::vector<int> other = random_packed_tree();
    schoptimize(other.data(), 3);
  }
};

// The start tree of taxon 0 and two other terminals: netnitlen gives the
// light packing's length (equal weights) and the score that the partial
// pass gives the same tree, with the same sets.
TEST_F(PartialTrees, TheStartTreeScoresItsLength) {
  for (int round = 0; round < 40; ++round) {
    const bool implied = round % 4 == 3;
    SCOPED_TRACE("round " + std::to_string(round));
    if (implied)
      random_data(4 + pick(12), 2 + pick(30), implied, round % 2 == 1);
    else
      informative_data(4 + pick(12), 2 + pick(30), round % 2 == 1);
    schpack();
    const int b = 1 + pick(ntax - 1);
    int c = 1 + pick(ntax - 2);
    if (c >= b) ++c;
    std::vector<int> tree(static_cast<size_t>(hinod), 0);
    search_anc = tree.data();
    netnit(0, b, c);
    const double score = netnitlen(b, c, 0);
    const std::vector<std::vector<uint32_t>> rows = rows_of(tree, false);
    std::vector<int> again = tree;
    leave_counters_behind();
    EXPECT_NEAR(partial_schoptimize(again.data()), score, 1e-9);
    EXPECT_EQ(rows_of(again, false), rows);
    if (!implied) {
      ASSERT_EQ(step_lag, 0);
      EXPECT_EQ(light_score(plain(tree)), score);
    }
    reset_interpreter();
  }
}

// Partial trees of random size: the sets and counters of the rebuilding
// pass, the light packing's length, and under implied weights the fit of
// the counters.
TEST_F(PartialTrees, APartialTreeGetsTheSetsOfAWholePass) {
  int lengths_compared = 0;
  for (int round = 0; round < 80; ++round) {
    const bool implied = round % 4 == 1;
    SCOPED_TRACE("round " + std::to_string(round));
    if (round % 4 == 2)
      informative_data(4 + pick(16), 2 + pick(30), round % 8 == 6);
    else
      random_data(4 + pick(16), 2 + pick(30), implied, round % 2 == 1);
    schpack();
    std::vector<int> tree = random_partial_tree(3 + pick(ntax - 2));
    leave_counters_behind();
    const double score = partial_schoptimize(tree.data());
    const std::vector<std::vector<uint32_t>> rows = rows_of(tree);
    const std::vector<int> steps = counters();
    std::vector<int> copy = tree;
    leave_counters_behind();
    rebuilding_pass(copy);
    EXPECT_EQ(rows_of(copy), rows);
    EXPECT_EQ(counters(), steps);
    if (implied) {
      EXPECT_NEAR(calculate_tree_fits(), score, 1e-9);
    } else if (step_lag == 0) {
      EXPECT_EQ(light_score(plain(tree)), score);
      ++lengths_compared;
    }
    reset_interpreter();
  }
  EXPECT_GE(lengths_compared, 20);
}

}  // namespace
