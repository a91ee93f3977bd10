// The edits of the working tree: random sequences of clips, reroots and
// insertions checked after every edit against the arrays' own consistency
// (parents, children and sisters agree), against the topology the edit must
// give computed on sets of terminals, and against the exact child order the
// edit must leave; clade sizes, depths, common ancestors and SPR distances
// against brute force.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <vector>

#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "tests/support/tree_test_util.h"
#include "trees/trees.h"

namespace {

using Group = std::set<int>;
using Groups = std::set<Group>;

class WorkingTreeTest : public TreeTest {
 protected:
  std::vector<int> v_anc, v_dist, v_unchanged;

  void SetUp() override {
    TreeTest::SetUp();
    take(9);
  }
  void TearDown() override {
    search_anc = nullptr;
    distoroot = nullptr;
    unchanged_tree = nullptr;
    TreeTest::TearDown();
  }
  void take(int taxa) {
    use(taxa);
    v_anc.assign(static_cast<size_t>(hinod), 0);
    v_dist.assign(static_cast<size_t>(hinod), -1);
    v_unchanged.assign(static_cast<size_t>(hinod), -1);
    search_anc = v_anc.data();
    distoroot = v_dist.data();
    unchanged_tree = v_unchanged.data();
  }

  // A random binary tree in packed numbering, taxon 0 a child of the root,
  // its children in random slots; tnodsize counted.
  void random_search_tree() {
    std::vector<int> t = random_packed_tree(rng, ntax, hinod);
    t = shuffle_internal(t);
    std::copy(t.begin(), t.end(), v_anc.begin());
    std::vector<std::vector<int>> kids(static_cast<size_t>(hinod));
    for (int v = 0; v < hinod; ++v)
      if (v != ntax) kids[t[v]].push_back(v);
    for (int v = ntax; v < hinod; ++v) {
      if (pick(2)) std::swap(kids[v][0], kids[v][1]);
      lef[v] = kids[v][0];
      rig[v] = kids[v][1];
      sis[lef[v]] = rig[v];
      sis[rig[v]] = lef[v];
    }
    count_sizes();
  }

  // Terminals below v through lef and rig.
  Group terminals(int v) const {
    if (v < ntax) return {v};
    Group g = terminals(lef[v]), r = terminals(rig[v]);
    g.insert(r.begin(), r.end());
    return g;
  }
  void count_sizes() {
    for (int v = 0; v < hinod; ++v) tnodsize[v] = static_cast<int>(terminals(v).size());
  }
  bool only_outgroup() const { return lef[ntax] == 0 && rig[ntax] == 0; }

  // Walks the nodes below v checking that parents, children and sisters
  // agree and that no node is met twice; returns the nodes met.
  void walk(int v, std::vector<int>& met) const {
    met.push_back(v);
    if (v < ntax) return;
    const int l = lef[v], r = rig[v];
    ASSERT_EQ(search_anc[l], v) << "node " << v;
    ASSERT_EQ(search_anc[r], v) << "node " << v;
    ASSERT_EQ(sis[l], r);
    ASSERT_EQ(sis[r], l);
    walk(l, met);
    walk(r, met);
  }
  // The tree under the root and the clipped subtree of x (-1: none) are
  // consistent and hold every node once.
  void check_consistent(int x) const {
    std::vector<int> met;
    if (only_outgroup()) {
      ASSERT_EQ(search_anc[0], ntax);
      ASSERT_EQ(sis[0], 0);
      met = {ntax, 0};
    } else {
      ASSERT_EQ(search_anc[lef[ntax]], ntax);
      ASSERT_TRUE(lef[ntax] == 0 || rig[ntax] == 0) << "taxon 0 is a child of the root";
      met.push_back(ntax);
      walk(lef[ntax], met);
      walk(rig[ntax], met);
      ASSERT_EQ(search_anc[rig[ntax]], ntax);
      ASSERT_EQ(sis[lef[ntax]], rig[ntax]);
    }
    if (x >= 0) {
      const int h = search_anc[x];
      if (h != x) {
        ASSERT_TRUE(lef[h] == x || rig[h] == x);
        ASSERT_EQ(sis[x], lef[h] == x ? rig[h] : lef[h]);
        met.push_back(h);
      }
      walk(x, met);
    }
    std::sort(met.begin(), met.end());
    ASSERT_TRUE(std::adjacent_find(met.begin(), met.end()) == met.end());
    ASSERT_EQ(met.size(), static_cast<size_t>(hinod));
  }

  // The clusters of the tree under v (terminals included).
  Groups groups_below(int v) const {
    Groups all;
    std::vector<int> met;
    if (v == ntax && only_outgroup()) return {{0}};
    walk(v, met);
    for (int n : met) all.insert(terminals(n));
    return all;
  }
  // The unrooted splits of the subtree under x, each as the side without its
  // lowest terminal.
  Groups unrooted_splits(int x) const {
    const Group all = terminals(x);
    Groups out;
    std::vector<int> met;
    walk(x, met);
    for (int n : met) {
      Group g = terminals(n);
      if (g.count(*all.begin())) {
        Group c;
        std::set_difference(all.begin(), all.end(), g.begin(), g.end(), std::inserter(c, c.end()));
        g = c;
      }
      if (g.size() >= 2 && g.size() + 2 <= all.size()) out.insert(g);
    }
    return out;
  }

  struct Slots {
    std::vector<int> l, r;
  };
  Slots slots() const { return {std::vector<int>(lef, lef + hinod), std::vector<int>(rig, rig + hinod)}; }
  // Every internal node reachable from the root or the clipped x, other than
  // those named, keeps its children in their slots.
  void check_others_kept(const Slots& before, const std::set<int>& named, int x) const {
    std::vector<int> met;
    if (!only_outgroup()) met = {ntax};
    if (!only_outgroup()) {
      walk(lef[ntax], met);
      walk(rig[ntax], met);
    }
    if (x >= 0) walk(x, met);
    for (int v : met)
      if (v >= ntax && !named.count(v)) {
        ASSERT_EQ(lef[v], before.l[v]) << "node " << v;
        ASSERT_EQ(rig[v], before.r[v]) << "node " << v;
      }
  }
};

// One random sequence of clips, reroots, insertions and clips again; every
// edit checked against the topology computed on sets of terminals and the
// child order it must leave.
TEST_F(WorkingTreeTest, RandomEditSequencesKeepTreeAndChildOrder) {
  for (int taxa : {4, 5, 9, 23}) {
    take(taxa);
    for (int round = 0; round < 40; ++round) {
      random_search_tree();
      for (int step = 0; step < 30; ++step) {
        // Clip a node that is neither taxon 0 nor the root.
        int x;
        do x = pick(hinod);
        while (x == 0 || x == ntax);
        const Groups whole = groups_below(ntax);
        const Group moved = terminals(x);
        const Groups sub = groups_below(x);
        const int h = search_anc[x], s = sis[x];
        const int g = h == ntax ? -1 : search_anc[h], u = h == ntax ? -1 : sis[h];
        Slots before = slots();
        const int clip_answer = clip_node(x);
        ASSERT_NO_FATAL_FAILURE(check_consistent(x));
        if (h == ntax) {
          ASSERT_EQ(clip_answer, ntax);
          ASSERT_EQ(search_anc[x], x);
          ASSERT_TRUE(only_outgroup());
        } else {
          ASSERT_EQ(clip_answer, u);
          ASSERT_EQ(lef[g], s);
          ASSERT_EQ(rig[g], u);
          ASSERT_EQ(search_anc[x], h);
          ASSERT_EQ(sis[x], s);
          ASSERT_NO_FATAL_FAILURE(check_others_kept(before, {g, h}, x));
          Groups want;
          for (const Group& c : whole) {
            Group d;
            std::set_difference(c.begin(), c.end(), moved.begin(), moved.end(), std::inserter(d, d.end()));
            if (!d.empty()) want.insert(d);
          }
          ASSERT_EQ(groups_below(ntax), want);
        }
        ASSERT_EQ(groups_below(x), sub);

        // Perhaps reroot the subtree on one of its branches.
        bool rerooted = false;
        if (pick(2)) {
          std::vector<int> inside;
          walk(x, inside);
          const int a = inside[static_cast<size_t>(pick(static_cast<int>(inside.size())))];
          if (a != x) {
            const Groups split_before = unrooted_splits(x);
            const Group at_a = terminals(a);
            const int p0 = search_anc[a];
            before = slots();
            // The path from a up to x, and what the rule asks of each node on it.
            std::vector<int> path;
            for (int p = p0; p != x; p = search_anc[p]) path.push_back(p);
            const int answer = reroot_clipped(a, x);
            ASSERT_NO_FATAL_FAILURE(check_consistent(x));
            if (x < ntax || p0 == x) {
              ASSERT_EQ(answer, a);
              ASSERT_EQ(slots().l, before.l);
              ASSERT_EQ(slots().r, before.r);
            } else {
              rerooted = true;
              ASSERT_EQ(answer, p0);
              ASSERT_EQ(lef[x], a);
              ASSERT_EQ(rig[x], p0);
              std::set<int> named{x};
              for (size_t i = 0; i < path.size(); ++i) {
                const int p = path[i], below = i ? path[i - 1] : a;
                named.insert(p);
                if (i + 1 < path.size()) {
                  // The path child's slot takes the next node up, the other slot is kept.
                  const bool was_left = before.l[p] == below;
                  ASSERT_EQ(was_left ? lef[p] : rig[p], path[i + 1]);
                  ASSERT_EQ(was_left ? rig[p] : lef[p], was_left ? before.r[p] : before.l[p]);
                } else {
                  const int y = before.l[x] == p ? before.r[x] : before.l[x];
                  ASSERT_EQ(lef[p], before.l[p] == below ? before.r[p] : before.l[p]);
                  ASSERT_EQ(rig[p], y);
                }
              }
              ASSERT_NO_FATAL_FAILURE(check_others_kept(before, named, x));
              ASSERT_EQ(unrooted_splits(x), split_before);
              ASSERT_EQ(terminals(a), at_a);
            }
          }
        }

        // Insert it on a random branch of the remaining tree (taxon 0's
        // tree by itself takes it only at 0).
        std::vector<int> remaining;
        int t = 0;
        if (!only_outgroup()) {
          walk(lef[ntax], remaining);
          walk(rig[ntax], remaining);
          do t = remaining[static_cast<size_t>(pick(static_cast<int>(remaining.size())))];
          while (t == 0);
        }
        const Groups rest = groups_below(ntax);
        const Groups sub_now = groups_below(x);
        const Group at_t = t == 0 ? Group{0} : terminals(t);
        const int tu = t == 0 ? -1 : sis[t], tg = t == 0 ? -1 : search_anc[t], hh = search_anc[x];
        before = slots();
        const int insert_answer = insert_node(x, t);
        ASSERT_NO_FATAL_FAILURE(check_consistent(-1));
        if (t == 0) {
          ASSERT_EQ(insert_answer, ntax);
          ASSERT_EQ(lef[ntax], 0);
          ASSERT_EQ(rig[ntax], x);
        } else {
          ASSERT_EQ(insert_answer, tg);
          ASSERT_EQ(lef[hh], t);
          ASSERT_EQ(rig[hh], x);
          ASSERT_EQ(lef[tg], tu);
          ASSERT_EQ(rig[tg], hh);
          ASSERT_NO_FATAL_FAILURE(check_others_kept(before, {hh, tg}, -1));
        }
        Groups want = sub_now;
        Group joined = at_t;
        joined.insert(moved.begin(), moved.end());
        want.insert(at_t);
        want.insert(joined);
        for (const Group& c : rest) {
          if (std::includes(c.begin(), c.end(), at_t.begin(), at_t.end())) {
            Group d = c;
            d.insert(moved.begin(), moved.end());
            want.insert(d);
          } else {
            want.insert(c);
          }
        }
        ASSERT_EQ(groups_below(ntax), want);

        // Clade sizes follow the move (the subtree's own are redone after a reroot).
        if (rerooted) {
          count_sizes();
        } else {
          update_node_sizes(x, h == ntax ? ntax : s, t);
          for (int v = 0; v < hinod; ++v) ASSERT_EQ(tnodsize[v], static_cast<int>(terminals(v).size())) << v;
        }
      }
    }
  }
}

// The cases at the root and the edits that must change nothing, on a tree
// built by hand.
TEST_F(WorkingTreeTest, RootCasesAndTheirChildOrder) {
  take(4);
  // Root 4: (0, 5); 5: (6, 3); 6: (1, 2).
  const int parent[] = {4, 6, 6, 5, 7, 4, 5};
  std::copy(std::begin(parent), std::end(parent), v_anc.begin());
  auto set = [&](int v, int l, int r) {
    lef[v] = l;
    rig[v] = r;
    sis[l] = r;
    sis[r] = l;
  };
  set(4, 0, 5);
  set(5, 6, 3);
  set(6, 1, 2);
  const Slots start = slots();
  const std::vector<int> anc_start = v_anc;
  // Clipping the root's other child: taxon 0 in both slots, x its own parent;
  // inserting at 0 puts everything back.
  EXPECT_EQ(clip_node(5), ntax);
  EXPECT_EQ(lef[4], 0);
  EXPECT_EQ(rig[4], 0);
  EXPECT_EQ(search_anc[5], 5);
  EXPECT_EQ(insert_node(5, 0), ntax);
  EXPECT_EQ(slots().l, start.l);
  EXPECT_EQ(slots().r, start.r);
  EXPECT_EQ(v_anc, anc_start);
  EXPECT_EQ(sis[0], 5);
  EXPECT_EQ(sis[5], 0);
  // Clipping a child of the root's child: the sister goes to the root's left
  // slot, taxon 0 to its right one.
  EXPECT_EQ(clip_node(3), 0);
  EXPECT_EQ(lef[4], 6);
  EXPECT_EQ(rig[4], 0);
  EXPECT_EQ(search_anc[6], 4);
  // Rerooting a clipped terminal, or on a child of x, does nothing.
  EXPECT_EQ(reroot_clipped(3, 3), 3);
  insert_node(3, 6);
  EXPECT_EQ(lef[5], 6);
  EXPECT_EQ(rig[5], 3);
  EXPECT_EQ(lef[4], 0);
  EXPECT_EQ(rig[4], 5);
  clip_node(6);
  const Slots clipped = slots();
  EXPECT_EQ(reroot_clipped(1, 6), 1);
  EXPECT_EQ(slots().l, clipped.l);
  EXPECT_EQ(slots().r, clipped.r);
}

// Depths, common ancestors and SPR distances against brute force on random trees.
TEST_F(WorkingTreeTest, DepthsAncestorsAndSprDistances) {
  for (int taxa : {3, 6, 17}) {
    take(taxa);
    for (int round = 0; round < 30; ++round) {
      random_search_tree();
      for (int v = 0; v < hinod; ++v) nodlist[v] = -1;
      filldistoroot();
      // Ancestors in the tree as it is before the clip below.
      const std::vector<int> whole = v_anc;
      auto ancestors = [&](int v) {
        std::vector<int> up{v};
        while (v != ntax) up.push_back(v = whole[static_cast<size_t>(v)]);
        return up;
      };
      for (int v = 0; v < hinod; ++v) ASSERT_EQ(distoroot[v], static_cast<int>(ancestors(v).size()) - 1);
      auto lca = [&](int a, int b) {
        const std::vector<int> ua = ancestors(a), ub = ancestors(b);
        for (int p : ua)
          if (std::find(ub.begin(), ub.end(), p) != ub.end()) return p;
        return ntax;
      };
      for (int a = 0; a < hinod; ++a)
        for (int b = 0; b < hinod; ++b) ASSERT_EQ(comnodis(a, b), lca(a, b)) << a << " " << b;

      // The SPR distance of x from r in the tree before the clip: the
      // branches from each up to their common ancestor, less 1 when r is an
      // ancestor of x, less 2 otherwise.
      set_unchgd_tree();
      int x;
      do x = pick(hinod);
      while (x == 0 || x == ntax || search_anc[x] == ntax);
      const int former = sis[x];
      std::vector<int> inside;
      walk(x, inside);
      clip_node(x);
      // The insertion and clip it makes meanwhile leave the grandparent with
      // the children (former sister, its other child) and the hanging node
      // with (former sister, x).
      insert_node(x, former);
      clip_node(x);
      const Slots clipped = slots();
      ASSERT_EQ(lef[search_anc[x]], former);
      ASSERT_EQ(rig[search_anc[x]], x);
      for (int r = 0; r < hinod; ++r) {
        if (r == ntax || std::find(inside.begin(), inside.end(), r) != inside.end()) continue;
        const int l = lca(x, r);
        const int want = distoroot[x] - distoroot[l] + distoroot[r] - distoroot[l] - (l == r ? 1 : 2);
        ASSERT_EQ(measure_spr_move(x, former, r), want) << x << " " << r;
        ASSERT_EQ(slots().l, clipped.l);
        ASSERT_EQ(slots().r, clipped.r);
      }
      insert_node(x, former);
    }
  }
}

}  // namespace
