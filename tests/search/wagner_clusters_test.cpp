// Wagner trees with node clusters: at every addition the terminal goes on a
// branch as cheap as the cheapest found by scoring every branch of the
// partial tree whole; the same seed gives the same tree, whose length is
// that of the length report and of the light packing; a cluster that takes
// every insertion is formed anew before its member list overflows.
#include <gtest/gtest.h>

#include <algorithm>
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

class WagnerClusters : public SearchDataTest {
 protected:
  void TearDown() override {
    reset_search_records();
    xrandom_addseq = 0;
    SearchDataTest::TearDown();
  }

  std::vector<int> build(int seed) {
    std::vector<int> tree(static_cast<size_t>(hinod), 0);
    wagner(tree.data(), seed);
    return tree;
  }

  // A data set with integer-valued continuous characters first, then
  // characters of 2 to 4 states, one of them with a step matrix.
  void continuous_data(int taxa, int chars) {
    const int conts = 1 + pick(3);
    run("piwe-; nstates 32;");
    std::string text = "xread " + std::to_string(conts + chars) + " " + std::to_string(taxa) + "\n&[cont]\n";
    for (int t = 0; t < taxa; ++t) {
      text += "T" + std::to_string(t);
      for (int c = 0; c < conts; ++c) text += chance(0.1) ? std::string(" ?") : " " + std::to_string(pick(6));
      text += "\n";
    }
    text += "&[num]\n";
    for (int t = 0; t < taxa; ++t) {
      text += "T" + std::to_string(t) + " ";
      for (int c = 0; c < chars; ++c) text += chance(0.05) ? '?' : symbol(pick(c % 3 + 2));
      text += "\n";
    }
    run(text + ";\n");
    ASSERT_NE(datatag, 0u) << window.all();
    const std::string n = std::to_string(conts);
    run("ccode ( " + n + "; costs " + n + " = 0>1 2 1>0 1 0/2 3 1/2 1;");
  }
};

// The tree before terminal m went in: m and its parent (the node taken last) taken out.
std::vector<int> without(std::vector<int> tree, int m) {
  const int p = tree[static_cast<size_t>(m)];
  for (int v = 0; v < static_cast<int>(tree.size()); ++v)
    if (v != m && v != ntax && tree[static_cast<size_t>(v)] == p)
      tree[static_cast<size_t>(v)] = tree[static_cast<size_t>(p)];
  tree[static_cast<size_t>(m)] = tree[static_cast<size_t>(p)] = 0;
  --tree[static_cast<size_t>(ntax)];
  return tree;
}

struct ClusterCase {
  const char* name;
  bool unpacked, continuous, implied, plain;
};

// On random data, random cluster sizes and random points of forming the
// clusters (and, for continuous characters, without clusters): at every
// step, before and after the clusters are formed, the
// terminal added went on a branch whose cost (the partial tree scored whole
// with and without it) is the least over every branch of the partial tree.
// Under implied weighting a later branch less than 0.01 worse may replace
// the best, so the choice may lie that much above the least per step.
TEST_F(WagnerClusters, EachStepTakesACheapestBranch) {
  const ClusterCase cases[] = {
      {"packed", false, false, false, false},          {"step matrices and wide characters", true, false, false, false},
      {"continuous", false, true, false, false},       {"implied", false, false, true, false},
      {"continuous again", false, true, false, false}, {"continuous, plain build", false, true, false, true},
  };
  for (int round = 0; round < 72; ++round) {
    const ClusterCase& c = cases[round % 6];
    const int taxa = 8 + pick(30);
    if (c.continuous)
      continuous_data(taxa, 2 + pick(6));
    else
      random_data(taxa, 5 + pick(40), c.implied, c.unpacked);
    packing_settings.clustersize = 3 + pick(13);
    search_settings.cluster_wagner = c.plain ? 0 : 1 + pick(taxa / 2);
    const int seed = 1 + pick(1000);
    SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round) + ", clustersize " +
                 std::to_string(clustersize) + ", clusters at " + std::to_string(cluster_wagner) + ", seed " +
                 std::to_string(seed));
    schpack();
    const std::vector<int> built = build(seed);
    expect_whole_tree(built);
    const std::vector<int> order(ladd, ladd + ntax);
    std::vector<std::vector<int>> after(static_cast<size_t>(ntax));
    after[static_cast<size_t>(ntax - 1)] = built;
    for (int p = ntax - 1; p >= 3; --p) {
      const std::vector<int>& tree = after[static_cast<size_t>(p)];
      ASSERT_EQ(tree[static_cast<size_t>(order[static_cast<size_t>(p)])], tree[static_cast<size_t>(ntax)] - 1);
      after[static_cast<size_t>(p - 1)] = without(tree, order[static_cast<size_t>(p)]);
    }
    const double slack = c.implied ? 0.01 * ntax : 1e-6;
    for (int p = 3; p < ntax; ++p) {
      const std::vector<int>& base = after[static_cast<size_t>(p - 1)];
      std::vector<int> scratch = base;
      const double length = schoptimize(scratch.data(), 1);
      const int t = order[static_cast<size_t>(p)];
      double least = 1e300;
      for (int d = 1; d < hinod; ++d) {
        if (d == ntax || base[static_cast<size_t>(d)] == 0) continue;
        std::vector<int> joined = base;
        const int n = joined[static_cast<size_t>(ntax)]++;
        joined[static_cast<size_t>(n)] = joined[static_cast<size_t>(d)];
        joined[static_cast<size_t>(d)] = joined[static_cast<size_t>(t)] = n;
        least = std::min(least, schoptimize(joined.data(), 1) - length);
      }
      std::vector<int> next = after[static_cast<size_t>(p)];
      ASSERT_LE(schoptimize(next.data(), 1) - length, least + slack) << "step " << p;
    }
    reset_interpreter();
  }
}

// The same seed gives the same tree; its length on the packed data is what
// the length report and the light packing give for it.
TEST_F(WagnerClusters, TheSameSeedGivesTheSameTreeOfTheReportedLength) {
  for (int round = 0; round < 16; ++round) {
    const int taxa = 10 + pick(40);
    random_data(taxa, 5 + pick(40), false, round % 2 == 1);
    packing_settings.clustersize = 3 + pick(13);
    search_settings.cluster_wagner = 3 + pick(taxa - 3);
    const int seed = 1 + pick(1000);
    SCOPED_TRACE("round " + std::to_string(round));
    schpack();
    const std::vector<int> tree = build(seed);
    expect_whole_tree(tree);
    ASSERT_EQ(build(seed), tree);
    std::vector<int> scored = tree;
    const double score = schoptimize(scored.data(), 1);
    // The tree in plain numbering is taken while the search data are
    // packed: the length report lays out the light packing, which releases
    // the search packing and with it the packed numbering.
    std::vector<int> light = plain(tree);
    EXPECT_NEAR(reported_length(tree), score, 1e-3);
    wipetag(&opttag);
    optmem();
    EXPECT_NEAR(packdownpass(light.data()), score, 1e-6);
    reset_interpreter();
  }
}

// Terminals that fit everywhere at no cost all go on the root branch, so the
// cluster there takes the two new nodes of every insertion: it is formed
// anew before it holds more nodes than its member list has room for (the
// rules of a quarter of the clusters grown big or 4 x clustersize
// insertions come too late for that).
TEST_F(WagnerClusters, AClusterThatTakesEveryInsertionIsFormedAnew) {
  for (const int size : {3, 5, 9}) {
    std::string text = "piwe-; xread 6 80\n";
    for (int t = 0; t < 80; ++t)
      text += "T" + std::to_string(t) + (t < 4 ? " 01101" + std::to_string(t % 2) : " 000000") + "\n";
    run(text + ";\n");
    packing_settings.clustersize = size;
    search_settings.cluster_wagner = 5;
    schpack();
    const std::vector<int> tree = build(7);
    expect_whole_tree(tree);
    std::vector<int> scored = tree;
    const double score = schoptimize(scored.data(), 1);
    EXPECT_EQ(reported_length(tree), score) << "clustersize " << size;
    reset_interpreter();
  }
}

// The destinations of a terminal about to be added to a partial tree: every
// node of the tree below the root's child, each in the list of its cluster;
// the terminal, in no cluster, has no rerooting point.
TEST_F(WagnerClusters, ATerminalOutsideTheTreeHasDestinationsOnly) {
  for (int round = 0; round < 20; ++round) {
    random_data(6 + pick(30), 10, false);
    packing_settings.clustersize = 3 + pick(13);
    schpack();
    std::vector<int> tree = random_packed_tree();
    // The terminal whose parent is the node taken last goes out.
    int m = 1;
    while (tree[static_cast<size_t>(m)] != tree[static_cast<size_t>(ntax)] - 1) ++m;
    tree = without(tree, m);
    schoptimize(tree.data(), 1);
    search_anc = tree.data();
    binoptlist(tree.data(), nodlist);
    setup_node_clusters(0);
    fill_cluster_wagner();
    ASSERT_EQ(isinclu[m], numclusters);
    int *rootend = nullptr, *desend = nullptr;
    reassign_clusters_standard(m, 0, &rootend, &desend);
    EXPECT_EQ(rootend, rootlist) << "round " << round;
    std::vector<int> listed, present;
    for (const int* c = deslist; c < desend; ++c) {
      ASSERT_LT(*c, numclusters);
      EXPECT_EQ(clusmat[*c].nroot, 0);
      for (int k = 0; k < clusmat[*c].ndest; ++k) listed.push_back(clusmat[*c].members[k]);
    }
    for (int v = 1; v < tree[static_cast<size_t>(ntax)]; ++v)
      if (v != ntax && tree[static_cast<size_t>(v)] != 0) present.push_back(v);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, present) << "round " << round;
    search_anc = nullptr;
    reset_interpreter();
  }
}

// Random insertion sequences are refused.
TEST_F(WagnerClusters, RefusesRandomInsertion) {
  random_data(8, 5, false);
  schpack();
  search_settings.cluster_wagner = 4;
  xrandom_addseq = 1;
  ++trap_depth;
  EXPECT_THROW(build(1), XolError);
  --trap_depth;
  EXPECT_TRUE(
      mentions({window.all()}, "Sorry, wagner trees with node-clusters can't be done with random insertion sequence"))
      << window.all();
}

}  // namespace
