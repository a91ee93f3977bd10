// Node clusters and the destination lists of a clip, on random data and
// random trees: the lists hold every candidate once, in walk order, grouped
// by cluster; the destinations a cluster-screened check accepts, and their
// prices, equal those of checking every destination one by one, through
// sequences of clips, returns and moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "search/build/build.h"
#include "search/engine/engine.h"
#include "search/swap/swap.h"
#include "tests/search/random_search_data.h"

namespace {

class NodeClusters : public SearchDataTest {
 protected:
  std::vector<int> tree;

  void TearDown() override {
    tbring = 0;
    search_anc = nullptr;
    SearchDataTest::TearDown();
  }

  void start(int taxa, bool unpacked, int chars) {
    random_data(taxa, chars, false, unpacked);
    packing_settings.clustersize = 3 + pick(13);
    schpack();
    tree = random_packed_tree();
    tbring = 1;
    schoptimize(tree.data(), 3);
    search_anc = tree.data();
  }

  // The nodes breadth-first from v (left child first).
  static std::vector<int> breadth_first(std::vector<int> queue) {
    for (size_t at = 0; at < queue.size(); ++at)
      if (queue[at] > ntax) {
        queue.push_back(lef[queue[at]]);
        queue.push_back(rig[queue[at]]);
      }
    return queue;
  }

  // The price of joining the clipped x onto the branch above d (or onto a
  // cluster's union) within the bound, or -1 beyond it.
  double bound = 0;
  double price_node(int x, int d) {
    const MoveCheck c = check_pair(pem[d].row[ROW_BRANCH], pem[x].row[ROW_BRANCH], x, d, 0, bound);
    return c.within ? c.cost : -1;
  }
  bool screen_cluster(int x, int c) {
    return check_pair(pem[x].row[ROW_BRANCH], clusmat[c].unionrow, c, x, 1, bound).within;
  }

  // One clip: lists checked, the screened and the one-by-one acceptances
  // compared; then the subtree goes back or moves.
  void one_clip(int step) {
    int x;
    do x = pick(hinod);
    while (x == 0 || x == ntax);
    const int s = sis[x];
    const std::vector<int> points = x < ntax ? std::vector<int>{x} : [&] {
      std::vector<int> q{rig[x]};
      if (lef[x] > ntax) {
        q.push_back(lef[lef[x]]);
        q.push_back(rig[lef[x]]);
      }
      return breadth_first(q);
    }();
    clip_node(x);
    int *rootend = nullptr, *desend = nullptr;
    reassign_clusters_standard(x, s, &rootend, &desend);
    reoptimize_after_clip(s, x);
    if (s == 0) restart_outgroup_cluster();
    SCOPED_TRACE("step " + std::to_string(step) + " clip " + std::to_string(x));

    // The lists: every candidate once, in walk order, grouped by cluster.
    const std::vector<int> dests = breadth_first({sis[0]});
    std::vector<int> listed, listed_points, clusters_seen;
    for (int* c = deslist; c < desend; ++c) clusters_seen.push_back(*c);
    std::vector<int> expect_order;
    for (int v : dests)
      if (std::find(expect_order.begin(), expect_order.end(), isinclu[v]) == expect_order.end())
        expect_order.push_back(isinclu[v]);
    ASSERT_EQ(clusters_seen, expect_order);
    for (int c : clusters_seen)
      for (int m = 0; m < clusmat[c].ndest; ++m) listed.push_back(clusmat[c].members[m]);
    std::vector<int> sorted_dests = dests;
    std::stable_sort(sorted_dests.begin(), sorted_dests.end(), [&](int a, int b) {
      return std::find(expect_order.begin(), expect_order.end(), isinclu[a]) <
             std::find(expect_order.begin(), expect_order.end(), isinclu[b]);
    });
    ASSERT_EQ(listed, sorted_dests);
    for (int* c = rootlist; c < rootend; ++c)
      for (int m = 0; m < clusmat[*c].nroot; ++m) {
        ASSERT_EQ(clusmat[*c].rootmembers, clusmat[*c].members + clusmat[*c].ndest);
        listed_points.push_back(clusmat[*c].rootmembers[m]);
      }
    std::vector<int> a = listed_points, b = points;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    ASSERT_EQ(a, b);

    // Screened against one by one.
    bound = 2147483647;
    const double here = price_node(x, s == ntax ? 0 : s);
    bound = here + pick(3) - 1;
    std::map<int, double> one_by_one, screened;
    for (int d : dests) {
      const double p = price_node(x, d);
      if (p >= 0) one_by_one[d] = p;
    }
    for (int* c = deslist; c < desend; ++c) {
      if (!screen_cluster(x, *c)) continue;
      for (int m = 0; m < clusmat[*c].ndest; ++m) {
        const int d = clusmat[*c].members[m];
        const double p = price_node(x, d);
        if (p >= 0) screened[d] = p;
      }
    }
    // Every accepted node lies within its cluster's union and minima.
    for (auto [d, p] : one_by_one) {
      const NodeCluster& k = clusmat[isinclu[d]];
      for (int w = 0; w < char_cells; ++w)
        ASSERT_EQ(k.unionrow[w] & pem[d].row[ROW_BRANCH][w], pem[d].row[ROW_BRANCH][w])
            << "node " << d << " cell " << w << " nc8 " << nc8;
      for (int f = 0; f < num_sankoff_chars; ++f)
        for (int st = 0; st < 3; ++st)
          ASSERT_LE(k.sankmin[f][st], wkcostmat[d].vec[COST_BRANCH][f][st]) << "node " << d << " field " << f;
    }
    ASSERT_EQ(screened, one_by_one);

    if (s == ntax || pick(2)) {
      insert_node(x, s == ntax ? 0 : s);
      reoptimize_after_move(x);
      refresh_cluster_sets();
    } else {
      const int d = dests[static_cast<size_t>(pick(static_cast<int>(dests.size())))];
      insert_node(x, d);
      reoptimize_after_move(x);
      rebuild_node_clusters();
    }
    for (int k = 0; k < numclusters; ++k) {
      ASSERT_EQ(clusmat[k].refresh, 0);
      ASSERT_EQ(clusmat[k].unionlo, 2000000000);
      for (int w = 0; w < char_cells; ++w) ASSERT_EQ(clusmat[k].unionrow[w], clusmat[k].unionsave[w]);
    }
  }
};

TEST_F(NodeClusters, ScreenedDestinationsEqualOneByOne) {
  for (int rep = 0; rep < 24; ++rep) {
    SCOPED_TRACE("data " + std::to_string(rep));
    start(4 + pick(40), rep % 2, 10 + pick(40));
    for (int step = 0; step < 40; ++step) ASSERT_NO_FATAL_FAILURE(one_clip(step));
  }
}

// The lists a clip gives from the kept orders equal those of the whole walk,
// member for member, through sequences of clips, put-backs and moves (the
// kept orders forgotten after a move, as the swapper does).
class KeptDestinationLists : public NodeClusters {
 protected:
  struct Lists {
    std::vector<int> des, roots;
    std::vector<std::vector<int>> dest_members, root_members;
    bool operator==(const Lists&) const = default;
  };
  static Lists lists(const int* desend, const int* rootend) {
    Lists l{{deslist, deslist + (desend - deslist)}, {rootlist, rootlist + (rootend - rootlist)}, {}, {}};
    for (int k = 0; k < maxclustnum; ++k) {
      const NodeCluster& c = clusmat[k];
      l.dest_members.emplace_back(c.members, c.members + c.ndest);
      l.root_members.emplace_back();
      if (c.nroot == 0) continue;
      EXPECT_EQ(c.rootmembers, c.members + c.ndest);
      l.root_members.back().assign(c.rootmembers, c.rootmembers + c.nroot);
    }
    return l;
  }
  // Every cluster's member room as it stands.
  static std::vector<int> rooms() {
    std::vector<int> all;
    for (int k = 0; k < maxclustnum; ++k)
      all.insert(all.end(), clusmat[k].members, clusmat[k].members + cluster_member_room);
    return all;
  }
  static void put_rooms(const std::vector<int>& all) {
    for (int k = 0; k < maxclustnum; ++k)
      std::copy_n(all.begin() + static_cast<long>(k) * cluster_member_room, cluster_member_room, clusmat[k].members);
  }
};

TEST_F(KeptDestinationLists, EqualTheWholeWalk) {
  int kept = 0, walked = 0, turned = 0;
  for (int rep = 0; rep < 16; ++rep) {
    SCOPED_TRACE("data " + std::to_string(rep));
    start(4 + pick(60), rep % 2, 10 + pick(20));
    DestinationOrders orders;
    for (int step = 0; step < 60; ++step) {
      int x;
      do x = pick(hinod);
      while (x == 0 || x == ntax);
      const int s = sis[x];
      SCOPED_TRACE("step " + std::to_string(step) + " clip " + std::to_string(x));
      const int h = search_anc[x], g = h == ntax ? ntax : search_anc[h];
      // A put-back leaves g's children (other child, h) and h's (s, x).
      const bool turns = g != ntax && (lef[g] == h || lef[h] == x);
      orders.ready();
      clip_node(x);
      // The whole walk first, on a copy of the member rooms that the kept
      // lists then find as they left them.
      const std::vector<int> before = rooms();
      int *rootend = nullptr, *desend = nullptr;
      reassign_clusters_standard(x, s, &rootend, &desend);
      const Lists walk = lists(desend, rootend);
      put_rooms(before);
      if (orders.lists_after_clip(x, s, &rootend, &desend)) {
        ++kept;
        ASSERT_EQ(lists(desend, rootend), walk);
      } else {
        ++walked;
        reassign_clusters_standard(x, s, &rootend, &desend);
      }
      reoptimize_after_clip(s, x);
      if (s == 0) restart_outgroup_cluster();
      if (s == ntax || pick(3)) {
        insert_node(x, s == ntax ? 0 : s);
        turned += turns;
        orders.after_put_back(x, s);
        reoptimize_after_move(x);
        refresh_cluster_sets();
      } else {
        std::vector<int> dests{sis[0]};
        for (size_t at = 0; at < dests.size(); ++at)
          if (dests[at] > ntax) {
            dests.push_back(lef[dests[at]]);
            dests.push_back(rig[dests[at]]);
          }
        insert_node(x, dests[static_cast<size_t>(pick(static_cast<int>(dests.size())))]);
        reoptimize_after_move(x);
        rebuild_node_clusters();
        orders.forget();
      }
    }
  }
  EXPECT_GT(kept, 100);
  EXPECT_GT(walked, 0);
  EXPECT_GT(turned, 0);
}

// A move forms the clusters anew, numbered in the order they are formed, so
// that a change near the root gives most clusters a new number though they
// keep their nodes. After every move each cluster's sets must still be
// those of its own nodes: its union covers the branch set of each of them,
// its Sankoff minima lie at or below theirs and its ranges hold theirs.
TEST_F(NodeClusters, SetsFollowTheirNodesWhenMovesRenumberClusters) {
  int renumbered = 0;
  for (int rep = 0; rep < 16; ++rep) {
    SCOPED_TRACE("data " + std::to_string(rep));
    start(20 + pick(60), rep % 2, 10 + pick(30));
    for (int step = 0; step < 40; ++step) {
      int x;
      do x = pick(hinod);
      while (x == 0 || x == ntax);
      const int s = sis[x];
      SCOPED_TRACE("step " + std::to_string(step) + " clip " + std::to_string(x));
      clip_node(x);
      int *rootend = nullptr, *desend = nullptr;
      reassign_clusters_standard(x, s, &rootend, &desend);
      reoptimize_after_clip(s, x);
      if (s == 0) restart_outgroup_cluster();
      const std::vector<int> dests = breadth_first({sis[0]});
      insert_node(x, dests[static_cast<size_t>(pick(static_cast<int>(dests.size())))]);
      reoptimize_after_move(x);
      const std::vector<int> was(isinclu, isinclu + hinod);
      rebuild_node_clusters();
      // The clusters that kept their nodes under another number.
      std::map<int, std::set<int>> before, after;
      for (int v = 0; v < hinod; ++v)
        if (v != ntax) {
          before[was[static_cast<size_t>(v)]].insert(v);
          after[isinclu[v]].insert(v);
        }
      for (const auto& [k, nodes] : after) {
        const int old = was[static_cast<size_t>(*nodes.begin())];
        renumbered += old != k && before[old] == nodes;
      }
      for (int v = 0; v < hinod; ++v) {
        if (v == ntax) continue;
        ASSERT_LT(isinclu[v], numclusters);
        const NodeCluster& k = clusmat[isinclu[v]];
        const uint32_t* b = pem[v].row[ROW_BRANCH];
        for (int w = 0; w < char_cells; ++w) {
          ASSERT_EQ(k.unionrow[w] & b[w], b[w]) << "node " << v << " cluster " << isinclu[v] << " cell " << w;
          ASSERT_EQ(k.unionsave[w], k.unionrow[w]);
        }
        for (int f = 0; f < num_sankoff_chars; ++f)
          for (int st = 0; st < 3; ++st)
            ASSERT_LE(k.sankmin[f][st], wkcostmat[v].vec[COST_BRANCH][f][st]) << "node " << v << " field " << f;
        for (int c = 0; c < num_cont; ++c) {
          const uint32_t mine = contmat[v].row[2][c], all = k.contrange[c];
          ASSERT_LE(range_lo(all), range_lo(mine)) << "node " << v << " character " << c;
          ASSERT_GE(range_hi(all), range_hi(mine)) << "node " << v << " character " << c;
        }
      }
    }
  }
  EXPECT_GT(renumbered, 100);
}

// The forming: every node of the tree in one cluster, no cluster above
// clustersize + 7 nodes, taxon 0 and the root in the last two clusters, and
// the nodzin counts right.
TEST_F(NodeClusters, FormingKeepsTheSizeLimits) {
  for (int rep = 0; rep < 30; ++rep) {
    start(4 + pick(60), false, 8);
    SCOPED_TRACE("ntax " + std::to_string(ntax) + " clustersize " + std::to_string(clustersize));
    std::vector<int> count(static_cast<size_t>(numclusters), 0);
    for (int v = 0; v < hinod; ++v) {
      ASSERT_LT(isinclu[v], numclusters);
      ++count[static_cast<size_t>(isinclu[v])];
    }
    EXPECT_EQ(isinclu[0], numclusters - 2);
    EXPECT_EQ(isinclu[ntax], numclusters - 1);
    for (int k = 0; k < numclusters; ++k) {
      EXPECT_LE(count[static_cast<size_t>(k)], clustersize + 7);
      EXPECT_EQ(count[static_cast<size_t>(k)], nodzin[k]) << "cluster " << k;
    }
  }
}

}  // namespace
