// Tree arrays and node lists: child order, breadth-first lists, clade sizes,
// canonical numbering, rerooting, the validity check, group matching and the
// working-tree builders. Random trees are checked against brute-force
// descriptions made by walking up from every terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/tree_test_util.h"
#include "trees/tree_store.h"

namespace {

using Tree = std::vector<int>;

// Checks routines on parent arrays, first on small trees written out by hand, then on random
// trees. Each test calls use() first, which sets nt and the array sizes that follow from it.
// Internal nodes are numbered from nt, the root, and the root's entry holds the node count. mksis
// and mkoptlist leave child chains in the shared lef and sis, so chain() describes the tree last
// passed to one of them. Expected answers for random trees come from the sets of terminals below
// nodes, or from unrooted splits where the root moves.
class TreeArrays : public TreeTest {};

// nt = 5: root 5 with children A = 6 (0, 3) and B = 7 (1, C); C = 8 (2, 4).
Tree five() { return {6, 7, 8, 6, 8, 9, 5, 5, 7}; }

// Node 7 reaches terminal 4 and node 6 only 3, so 7 comes first in the chain of 5. mklist follows
// that same order, while slow_mklist lists children by increasing number, hence 6 before 7 in its
// result.
TEST_F(TreeArrays, ChildChainsFollowTheHighestTerminalBelow) {
  use(5);
  const Tree t = five();
  mksis(t.data());
  EXPECT_EQ(chain(5), (std::vector<int>{7, 6}));
  EXPECT_EQ(chain(7), (std::vector<int>{8, 1}));
  EXPECT_EQ(chain(6), (std::vector<int>{3, 0}));
  EXPECT_EQ(chain(8), (std::vector<int>{4, 2}));
  for (int x = 0; x < 5; ++x) EXPECT_EQ(lef[x], -1);
  EXPECT_EQ(sis[5], -1);

  std::vector<int> list(9);
  ASSERT_EQ(mkoptlist(list.data(), t.data()), 4);
  EXPECT_EQ(std::vector<int>(list.begin(), list.begin() + 4), (std::vector<int>{5, 7, 6, 8}));
  for (int v : {5, 6, 7, 8}) EXPECT_EQ(nodfork[v], 2);

  // The value -7 marks lef so that a write by mklist would be seen.
  std::fill(v_lef.begin(), v_lef.end(), -7);
  ASSERT_EQ(mklist(list.data(), t.data(), 0, 5), 9);
  EXPECT_EQ(list, (std::vector<int>{5, 7, 6, 8, 1, 3, 0, 4, 2}));
  EXPECT_EQ(lef[5], -7) << "mklist leaves lef alone";
  ASSERT_EQ(slow_mklist(list.data(), t.data(), 0, 5), 9);
  EXPECT_EQ(list, (std::vector<int>{5, 6, 7, 0, 3, 1, 8, 2, 4}));
  // The third argument is the lowest node number to list. With 5 the terminals drop out, and from
  // node 7 only 7 itself and 8 remain.
  ASSERT_EQ(mklist(list.data(), t.data(), 5, 7), 2);
  EXPECT_EQ(list[1], 8);
  // A list started at a terminal holds just that terminal.
  EXPECT_EQ(mklist(list.data(), t.data(), 0, 3), 1);
  // nodzbelow counts internal nodes strictly below its argument: 6, 7 and 8 for the root, 8 alone
  // for node 7.
  EXPECT_EQ(nodzbelow(t.data(), 5), 3);
  EXPECT_EQ(nodzbelow(t.data(), 7), 1);
  EXPECT_EQ(nodzbelow(t.data(), 2), 0);
}

TEST_F(TreeArrays, BushAndAbsentTaxa) {
  use(5);
  // Filled with -3 so that entries mkbush does not write cannot pass for parents.
  Tree bush(9, -3);
  mkbush(bush.data());
  EXPECT_EQ(used(bush), (Tree{5, 5, 5, 5, 5, 6}));
  std::vector<int> list(9);
  EXPECT_EQ(mkoptlist(list.data(), bush.data()), 1);
  EXPECT_EQ(list[0], 5);
  EXPECT_EQ(chain(5), (std::vector<int>{4, 3, 2, 1, 0}));

  // Taxa 1 and 3 absent: ((0, 2), 4).
  Tree t = {6, 0, 6, 0, 5, 7, 5, 0, 0};
  std::vector<int> sizes(9, -9);
  // An absent taxon still gets size 1 in its own slot, but adds nothing above: the root counts 3
  // terminals, not 5.
  nodsizes(t.data(), sizes.data());
  EXPECT_EQ(std::vector<int>(sizes.begin(), sizes.begin() + 7), (std::vector<int>{1, 1, 1, 1, 1, 3, 2}));
  EXPECT_EQ(terminals_in(t.data()), 3);
  mksis(t.data());
  EXPECT_EQ(chain(5), (std::vector<int>{4, 6}));
  EXPECT_EQ(chain(6), (std::vector<int>{2, 0}));
  Tree before = t;
  reset_nodz(t.data(), nullptr);
  EXPECT_EQ(used(t), used(before));
  // Rerooting on an absent taxon returns 0. A successful reroot must keep the 0 entries of taxa 1
  // and 3, or they would join the tree.
  EXPECT_EQ(reroot(t.data(), 1, 5), 0);
  EXPECT_EQ(reroot(t.data(), 2, 5), 1);
  EXPECT_EQ(t[1], 0);
  EXPECT_EQ(t[3], 0);
  EXPECT_EQ(t[2], 5);
  std::vector<int> forks(9, -1);
  getnodfork(t.data(), forks.data());
  EXPECT_EQ(forks[5], 2);
  EXPECT_EQ(forks[6], 2);
}

TEST_F(TreeArrays, ManyTaxaSizesThroughChildLists) {
  // Above 10000 taxa nodsizes hands over to big_nodsizes, which marks the
  // slots not in use with -1; a caterpillar would be slow to walk otherwise.
  use(10001);
  // Node nt + k holds node nt + k - 1 and taxon k; the root holds the top
  // node and the last two taxa, so one slot stays unused.
  const int top = 2 * nt - 3;
  // With nt = 10001 the top node is 19999 and the array ends at slot 20000, which stays free
  // because the root has three children. That slot is the one expected to hold -1.
  Tree t(static_cast<size_t>(nodz), 0);
  t[0] = t[1] = nt + 1;
  for (int x = 2; x < nt - 2; ++x) t[x] = nt + x;
  for (int v = nt + 1; v < top; ++v) t[v] = v + 1;
  t[top] = t[nt - 2] = t[nt - 1] = nt;
  t[nt] = top + 1;
  std::vector<int> sizes(static_cast<size_t>(nodz), 0);
  nodsizes(t.data(), sizes.data());
  EXPECT_EQ(sizes[nt], nt);
  EXPECT_EQ(sizes[nt + 1], 2);
  EXPECT_EQ(sizes[top], nt - 2);
  EXPECT_EQ(sizes[nodz - 1], -1);
}

// Numbers are given in the order in which walks up from terminals 0, 1, ... meet new nodes.
// Terminal 0 hangs from old node 6, which becomes 5, so the value 60 moves to slot 5 and 50 to
// slot 6. The root stays at 4 and keeps its value.
TEST_F(TreeArrays, CanonicalNumberingCarriesNodeValues) {
  use(4);
  // ((0,1),(2,3)) with (2,3) numbered 5 and (0,1) numbered 6.
  Tree t = {6, 6, 5, 5, 7, 4, 4};
  std::vector<int> ints = {0, 1, 2, 3, 40, 50, 60};
  std::vector<double> doubles = {0, 1, 2, 3, 4.5, 5.5, 6.5};
  char a[] = "a", b[] = "b", c[] = "c";
  std::vector<char*> labels = {nullptr, nullptr, nullptr, nullptr, a, b, c};
  Tree t2 = t, t3 = t;
  reset_nodz(t.data(), ints.data());
  EXPECT_EQ(t, (Tree{5, 5, 6, 6, 7, 4, 4}));
  EXPECT_EQ(ints, (std::vector<int>{0, 1, 2, 3, 40, 60, 50}));
  reset_nodz_doublep(t2.data(), doubles.data());
  EXPECT_EQ(t2, t);
  EXPECT_EQ(doubles[5], 6.5);
  EXPECT_EQ(doubles[6], 5.5);
  reset_nodz_keep_ptrs(t3.data(), labels.data());
  EXPECT_EQ(t3, t);
  // These compare addresses: the pointers move with their nodes and the characters stay where they
  // are.
  EXPECT_EQ(labels[4], a);
  EXPECT_EQ(labels[5], c);
  EXPECT_EQ(labels[6], b);
}

TEST_F(TreeArrays, RerootExamples) {
  use(4);
  Tree t = {5, 5, 6, 6, 7, 4, 4};
  const Tree orig = t;
  EXPECT_EQ(reroot(t.data(), 5, 4), 1);
  EXPECT_EQ(t, orig) << "a node at the root stays";
  // The old root had two children, so it leaves no node behind and the count stays at 7.
  ASSERT_EQ(reroot(t.data(), 2, 4), 1);
  EXPECT_EQ(t, (Tree{5, 5, 4, 6, 7, 6, 4}));  // (2, (3, (0, 1)))

  use(5);
  // (0, 1, (2, (3, 4))): the root has three children.
  t = {5, 5, 6, 7, 7, 8, 5, 6, 0};
  // Here the root has three children, so 0 and 1 need a node of their own when the root moves
  // away. The count goes from 8 to 9, which is why the array has a spare slot at the end.
  ASSERT_EQ(reroot(t.data(), 3, 5), 1);
  EXPECT_EQ(t, (Tree{6, 6, 7, 5, 8, 9, 7, 8, 5}));  // (3, (4, (2, (0, 1))))
  // A node outside the subtree of r is refused and nothing changes.
  t = {5, 5, 6, 7, 7, 8, 5, 6, 0};
  const Tree keep = t;
  // The last argument names the subtree to reroot. Terminal 0 is not below node 6, so the call
  // returns 0.
  EXPECT_EQ(reroot(t.data(), 0, 6), 0);
  EXPECT_EQ(t, keep);
  // Within a subtree: r = 6 holds (2, (3, 4)); put its root above 3.
  ASSERT_EQ(reroot(t.data(), 3, 6), 1);
  EXPECT_EQ(groups(t), (std::set<std::set<int>>{{0, 1, 2, 3, 4}, {2, 3, 4}, {2, 4}}));
}

TEST_F(TreeArrays, RandomTreesProperties) {
  for (int taxa : {4, 5, 9, 17}) {
    use(taxa);
    for (int rep = 0; rep < 60; ++rep) {
      // Every third repetition leaves taxa out and every odd one makes polytomies, so the two
      // conditions also occur together.
      const int present = rep % 3 ? 100 : 70;
      const int poly = rep % 2 ? 30 : 0;
      Tree t = random_tree(present, poly);
      ASSERT_EQ(assertree(t.data()), 1);
      const auto g = groups(t);
      Tree c = t;
      reset_nodz(c.data(), nullptr);
      ASSERT_EQ(groups(c), g) << "renumbering keeps the groups";
      for (int k = 0; k < 3; ++k) {
        Tree s = shuffle_internal(c);
        reset_nodz(s.data(), nullptr);
        ASSERT_EQ(used(s), used(c)) << "canonical whatever the numbering";
      }
      // Canonical: walking up from terminals 0, 1, ... meets unnumbered nodes in order.
      int next = nt;
      // seen stops each walk at the first node already numbered, since everything above it was
      // numbered by an earlier walk.
      std::vector<bool> seen(static_cast<size_t>(nodz), false);
      for (int x = 0; x < nt; ++x)
        for (int y = c[x]; y && y != nt && !seen[y]; y = c[y]) {
          seen[y] = true;
          ASSERT_EQ(y, ++next);
        }

      // Both size routines are run on small trees too, because nodsizes itself hands over only
      // above 10000 taxa. They must agree on the nodes in use, and big_nodsizes must also mark the
      // free slots.
      std::vector<int> sizes(static_cast<size_t>(nodz), -5), big(static_cast<size_t>(nodz), -5);
      nodsizes(c.data(), sizes.data());
      big_nodsizes(c.data(), big.data());
      ASSERT_EQ(sizes[nt], terminals_in(c.data()));
      for (int v = 0; v < c[nt]; ++v) {
        const int want = v < nt ? 1 : static_cast<int>(group(c, v).size());
        ASSERT_EQ(sizes[v], want);
        ASSERT_EQ(big[v], want);
      }
      for (int v = c[nt]; v < nodz; ++v) ASSERT_EQ(big[v], -1);

      // Node lists: the same nodes by both builders; children before
      // grandchildren; internal nodes only with threshold nt.
      std::vector<int> fast(static_cast<size_t>(nodz)), slow(static_cast<size_t>(nodz)), opt(static_cast<size_t>(nodz));
      for (int start = nt; start < c[nt]; ++start) {
        const int n = mklist(fast.data(), c.data(), 0, start);
        ASSERT_EQ(slow_mklist(slow.data(), c.data(), 0, start), n);
        // The two builders order children differently, so contents are compared as multisets,
        // which still catch a node listed twice.
        ASSERT_EQ(std::multiset<int>(fast.begin(), fast.begin() + n),
                  std::multiset<int>(slow.begin(), slow.begin() + n));
        int internal = 0;
        // Starts at 1 to leave out the start node, which nodzbelow does not count but mklist does,
        // hence the + 1 below.
        for (int i = 1; i < n; ++i) internal += fast[i] >= nt;
        ASSERT_EQ(nodzbelow(c.data(), start), internal);
        ASSERT_EQ(mklist(fast.data(), c.data(), nt, start), internal + 1);
      }
      const int n = mkoptlist(opt.data(), c.data());
      ASSERT_EQ(n, c[nt] - nt);
      std::vector<int> forks(static_cast<size_t>(nodz), 0);
      getnodfork(c.data(), forks.data());
      for (int i = 0; i < n; ++i) {
        const int v = opt[i];
        const std::vector<int> kids = children(c, v);
        ASSERT_EQ(nodfork[v], static_cast<int>(kids.size()));
        ASSERT_EQ(forks[v], nodfork[v]);
        // The chain runs in decreasing order of the highest terminal below.
        const std::vector<int> ch = chain(v);
        ASSERT_EQ(std::multiset<int>(ch.begin(), ch.end()), std::multiset<int>(kids.begin(), kids.end()));
        // Sister groups share no terminal, so their highest terminals differ and the comparison
        // can be strict.
        for (size_t k = 1; k < ch.size(); ++k) ASSERT_GT(*group(c, ch[k - 1]).rbegin(), *group(c, ch[k]).rbegin());
        for (int x : ch)
          if (x > nt) {
            // A parent must come before its internal children, so that a pass over the list goes
            // down the tree and a reverse pass goes up.
            ASSERT_LT(i, std::find(opt.begin(), opt.begin() + n, x) - opt.begin());
          }
      }

      // Rerooting keeps the unrooted tree; rerooting back on a child of the
      // old root gives the tree back when that root had two children.
      const int count = c[nt];
      int v;
      do v = pick(count);
      while (v == nt || (v < nt && !c[v]));
      Tree r = c;
      ASSERT_EQ(reroot(r.data(), v, nt), 1);
      if (v < nt) {
        ASSERT_EQ(r[v], nt);
      } else {
        const std::set<int> below_v = group(c, v);
        bool at_root = false;
        for (int w : children(r, nt)) at_root |= group(r, w) == below_v;
        ASSERT_TRUE(at_root);
      }
      ASSERT_EQ(assertree(r.data()), 1);
      // With two children at the root, moving it loses no information. A root of three or more is
      // first grouped under a node, so the result may hold one split more and cannot be turned
      // back into c.
      if (children(c, nt).size() == 2) {
        ASSERT_EQ(splits(r, 0), splits(c, 0));
        // The old root's branch, between its two children, is found by its groups.
        const std::set<int> left = group(c, children(c, nt)[0]), right = group(c, children(c, nt)[1]);
        // Rerooting inside one side of the old root leaves the other side whole, so at least one
        // of the two groups exists in r and the search ends.
        int w = 0;
        while (w == nt || (w < nt && !r[w]) || (group(r, w) != left && group(r, w) != right)) ++w;
        ASSERT_EQ(reroot(r.data(), w, nt), 1);
        // Can be compared entry by entry because c is in canonical numbering and reroot must
        // return that numbering too.
        ASSERT_EQ(used(r), used(c));
      } else {
        // The root was grouped first: one resolution more, nothing lost.
        for (const auto& s : splits(c, 0)) ASSERT_TRUE(splits(r, 0).count(s));
      }
    }
  }
}

TEST_F(TreeArrays, ValidityCheck) {
  use(4);
  EXPECT_EQ(assertree(Tree{5, 5, 6, 6, 7, 4, 4}.data()), 1);
  EXPECT_EQ(assertree(Tree{4, 4, 4, 4, 5, 0, 0}.data()), 1) << "the bush";
  EXPECT_EQ(assertree(Tree{5, 0, 5, 4, 6, 4, 0}.data()), 1) << "an absent taxon";
  struct Case {
    const char* what;
    Tree tree;
  };
  // With four taxa the array has 7 slots, so a count of 7 is the largest allowed and 8 is refused.
  // In the first case node 6 is left with terminal 2 as its one child.
  const Case bad[] = {
      {"internal node with one child", {5, 5, 6, 4, 7, 4, 4}},
      {"internal node without parent", {5, 5, 6, 6, 7, 0, 4}},
      {"terminal beyond the node count", {5, 5, 6, 7, 7, 4, 4}},
      {"negative terminal entry", {5, 5, 6, -1, 7, 4, 4}},
      {"negative parent of a node", {5, 5, 6, 6, 7, -4, 4}},
      {"a terminal as parent", {5, 5, 4, 2, 6, 4, 0}},
      {"a cycle of internal nodes", {5, 5, 6, 6, 7, 6, 5}},
      {"node count beyond the array", {5, 5, 6, 6, 8, 4, 4}},
  };
  for (const Case& c : bad) EXPECT_EQ(assertree(c.tree.data()), 0) << c.what;
}

// The result is the number of the matching node, 0 when the group is absent but not contradicted,
// and -1 on conflict. In Q, (0, 1) clashes with (0, 2), which shares taxon 0 but neither contains
// the other.
TEST_F(TreeArrays, GroupDisplay) {
  use(5);
  // T = ((0, 1), (2, (3, 4))); P = (0, 1, 2, (3, 4)); Q = ((0, 2), (1, (3, 4))).
  const Tree T = {6, 6, 7, 8, 8, 9, 5, 5, 7};
  const Tree P = {5, 5, 5, 6, 6, 7, 5, 0, 0};
  const Tree Q = {6, 7, 6, 8, 8, 9, 5, 5, 7};
  EXPECT_EQ(tree_displays_group(T.data(), 3, P.data()), 3);
  EXPECT_EQ(tree_displays_group(T.data(), 6, P.data()), 0) << "(0, 1) inside the polytomy of P";
  EXPECT_EQ(tree_displays_group(T.data(), 8, P.data()), 6);
  EXPECT_EQ(tree_displays_group(T.data(), 6, Q.data()), -1);
  EXPECT_EQ(tree_displays_group(T.data(), 8, Q.data()), 8);
  EXPECT_EQ(tree_displays_group(P.data(), 7, T.data()), 0) << "beyond the node count";

  // Against the definitions on random pairs.
  for (int taxa : {5, 8, 12}) {
    use(taxa);
    for (int rep = 0; rep < 40; ++rep) {
      Tree a = random_tree(100, 30), b = random_tree(100, 40);
      for (int v = nt + 1; v < a[nt]; ++v) {
        const std::set<int> g = group(a, v);
        int want = 0;
        // Starting at nt is enough, as the groups looked up have at least two terminals, and it
        // leaves 0 free to mean no match.
        for (int w = nt; w < b[nt] && want == 0; ++w) {
          const std::set<int> h = group(b, w);
          if (h == g) want = w;
        }
        if (!want)
          for (int w = 0; w < b[nt]; ++w) {
            if (w == nt || (w < nt && !b[w])) continue;
            const std::set<int> h = group(b, w);
            int shared = 0;
            for (int x : h) shared += g.count(x) ? 1 : 0;
            // Two groups conflict when they overlap and each has a terminal the other lacks;
            // nested or disjoint groups fit on one tree.
            if (shared && shared < static_cast<int>(h.size()) && shared < static_cast<int>(g.size())) want = -1;
          }
        ASSERT_EQ(tree_displays_group(a.data(), v, b.data()), want) << "node " << v;
      }
    }
  }
}

TEST_F(TreeArrays, CommonAncestorAndActiveList) {
  use(6);
  for (int rep = 0; rep < 30; ++rep) {
    Tree t = random_tree(100, 30);
    // comnod takes two nodes and no tree: it reads the working tree, so t is copied there first.
    std::copy(t.begin(), t.end(), v_anx.begin());
    // below[w]: the nodes at or below w.
    std::vector<std::set<int>> below(static_cast<size_t>(t[nt]));
    for (int x = 0; x < t[nt]; ++x) {
      if (x < nt && !t[x]) continue;
      for (int y = x;; y = t[y]) {
        below[y].insert(x);
        if (y == nt) break;
      }
    }
    for (int a = 0; a < t[nt]; ++a)
      for (int b = 0; b < t[nt]; ++b) {
        if (a == nt || b == nt) continue;
        int want = nt;
        // The nodes holding both a and b lie on one path to the root, so the smallest set belongs
        // to the lowest of them. When a is above b, or equal to it, the answer is a itself.
        for (int w = 0; w < t[nt]; ++w)
          if (below[w].count(a) && below[w].count(b) && below[w].size() < below[want].size()) want = w;
        ASSERT_EQ(comnod(a, b), want) << a << " " << b;
      }
  }
  v_taxact = {1, 0, 1, 0, 0, 1};
  // Active taxa come first in rising order (0, 2, 5), then the inactive ones in falling order (4,
  // 3, 1).
  asislist();
  EXPECT_EQ(std::vector<int>(v_ladd.begin(), v_ladd.begin() + 6), (std::vector<int>{0, 2, 5, 4, 3, 1}));
}

TEST_F(TreeArrays, WorkingTreeInsertAndRemove) {
  use(7);
  std::fill(v_anx.begin(), v_anx.end(), 0);
  initnet(0, 1, 2);
  EXPECT_EQ(std::vector<int>(v_anx.begin(), v_anx.begin() + 3), (std::vector<int>{7, 8, 8}));
  EXPECT_EQ(anx[7], 9);
  EXPECT_EQ(anx[8], 7);
  // Each taxon goes above a random node; lef / rig / sis must describe anx,
  // and removing the last taxon gives the tree before it back.
  std::vector<Tree> history;
  for (int x = 3; x < nt; ++x) {
    history.push_back(v_anx);
    std::vector<int> nodes;
    // Candidates are terminals already placed and internal nodes other than the root, because a
    // taxon is inserted on the branch above a node.
    for (int j = 0; j < anx[nt]; ++j)
      if (j != nt && (j >= nt || j < x)) nodes.push_back(j);
    nodzert(x, nodes[pick(static_cast<int>(nodes.size()))]);
    Tree t(v_anx.begin(), v_anx.begin() + nodz);
    // Taxa still to be placed are set to 0 in the copy, so that assertree takes them as absent.
    for (int y = x + 1; y < nt; ++y) t[y] = 0;
    ASSERT_EQ(assertree(t.data()), 1);
    for (int v = nt; v < anx[nt]; ++v) {
      const std::vector<int> kids = children(t, v);
      ASSERT_EQ(kids.size(), 2u);
      ASSERT_EQ(std::set<int>({lef[v], rig[v]}), std::set<int>(kids.begin(), kids.end()));
      ASSERT_EQ(sis[lef[v]], rig[v]);
      ASSERT_EQ(sis[rig[v]], lef[v]);
    }
  }
  // Removal must run in reverse order of insertion, since nodunzert accepts only the taxon added
  // last.
  for (int x = nt - 1; x >= 3; --x) {
    if (x == 5) {
      // The newest internal node is anx[nt] - 1 and has two children, so this finds a taxon among
      // 0 to 2 that does not hang from it and must be refused.
      int other = 0;
      while (anx[other] == anx[nt] - 1) ++other;
      EXPECT_NE(error_of([other] { nodunzert(other); }).find("Only can clip last taxon added"), std::string::npos);
      EXPECT_EQ(anx[nt], nt + x) << "a refused removal changes nothing";
    }
    nodunzert(x);
    Tree want = history.back();
    history.pop_back();
    // Compares the slots in use after the removal: taxa below x and the internal nodes, without
    // those not yet placed when the copy was made.
    for (int j = 0; j < anx[nt]; ++j)
      if (j < x || j >= nt) {
        ASSERT_EQ(anx[j], want[j]) << "after removing " << x;
      }
  }
}

TEST_F(TreeArrays, GettreChecksTheNumber) {
  use(4);
  Tree t = {5, 5, 6, 6, 7, 4, 4};
  int* rows[] = {t.data()};
  Keep<int**> buffer(tree_memory.mem_tree, rows);
  Keep<int> in_buffer(tree_memory.trees_in_mem, 1);
  EXPECT_EQ(gettre(0), t.data());
  // With one tree in the buffer 0 is the only valid number; 1 is just past the end and -1 just
  // below the start.
  for (int n : {1, -1}) EXPECT_NE(error_of([n] { gettre(n); }).find("Tree-buffer has 1 trees"), std::string::npos) << n;
}

}  // namespace
