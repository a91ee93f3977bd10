// Binary trees: child lists and node lists of dichotomous trees, the test for
// polytomies, the random resolution of polytomies and random orders of items.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/tree_test_util.h"
#include "trees/tree_store.h"

namespace {

using Tree = std::vector<int>;

// Checks the arrays that describe dichotomous trees and the functions that make trees dichotomous.
// Random trees go through binmksis, binoptlist and isbintree, and the sis, lef, rig, nodfork and
// tnodsize they leave are compared with children and groups worked out from the parent array
// alone. dichotomize_tree changes a tree in place, so the tests keep its splits or a copy
// beforehand and then look for them in the result. The helper binary walks the inner nodes from
// the root, nt, up to the next free node stored in t[nt], and serves as an independent verdict.
// The last test covers randomlist, its seeds and its treatment of inactive items.
class BinaryTrees : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    warning = 0;
  }

  bool binary(const Tree& t) const {
    for (int v = nt; v < t[nt]; ++v)
      if (children(t, v).size() != 2) return false;
    return true;
  }
};

TEST_F(BinaryTrees, ListsOfBinarySearchTrees) {
  for (int taxa : {3, 4, 7, 16}) {
    use(taxa);
    for (int rep = 0; rep < 40; ++rep) {
      const Tree t = random_tree();
      // The terminals count 1 each, so the sizes summed for the inner nodes can be compared with
      // the number of terminals in their groups.
      for (int x = 0; x < nt; ++x) tnodsize[x] = 1;
      binmksis(t.data());
      std::vector<int> list(static_cast<size_t>(nodz), -1);
      const int n = binoptlist(nullptr, list.data());
      // A binary tree of nt terminals has nt - 1 inner nodes, nt to nodz - 1: for 4 taxa, nodes 4,
      // 5 and 6.
      ASSERT_EQ(n, nt - 1);
      std::vector<int> at(static_cast<size_t>(nodz), -1);
      // Turns the list round: at[v] is the position of node v, and a node missing from the list
      // keeps -1 and fails below.
      for (int i = 0; i < n; ++i) at[list[i]] = i;
      ASSERT_EQ(list[0], nt);
      for (int v = nt; v < nodz; ++v) {
        ASSERT_GE(at[v], 0);
        ASSERT_EQ(nodfork[v], 2);
        const std::vector<int> kids = children(t, v);
        ASSERT_EQ(std::set<int>({lef[v], rig[v]}), std::set<int>(kids.begin(), kids.end()));
        ASSERT_EQ(sis[lef[v]], rig[v]);
        ASSERT_EQ(sis[rig[v]], lef[v]);
        // lef is reached first: it holds the higher terminal.
        ASSERT_GT(*group(t, lef[v]).rbegin(), *group(t, rig[v]).rbegin());
        ASSERT_EQ(tnodsize[v], static_cast<int>(group(t, v).size()));
        if (v != nt) {
          // A parent stands before its children, so a walk forward through the list goes down the
          // tree and a walk backward meets children first.
          ASSERT_GT(at[v], at[t[v]]);
        }
        if (lef[v] >= nt && rig[v] >= nt) {
          ASSERT_LT(at[lef[v]], at[rig[v]]);
        }
      }
    }
  }
}

TEST_F(BinaryTrees, PolytomyTest) {
  use(6);
  for (int rep = 0; rep < 60; ++rep) {
    // The two remainders run through all four pairs of arguments in the first four rounds.
    const Tree t = random_tree(rep % 2 ? 100 : 60, rep % 3 ? 40 : 0);
    // The call also leaves sis, rig and nodfork filled, polytomies included; the loop below reads
    // them.
    ASSERT_EQ(isbintree(t.data()), binary(t) ? 1 : 0);
    for (int v = nt; v < t[nt]; ++v) {
      // sis chains the children in order of arrival from the higher terminals.
      const std::vector<int> ch = chain(v);
      const std::vector<int> kids = children(t, v);
      ASSERT_EQ(std::multiset<int>(ch.begin(), ch.end()), std::multiset<int>(kids.begin(), kids.end()));
      ASSERT_EQ(rig[v], ch.back());
      ASSERT_EQ(nodfork[v], static_cast<int>(kids.size()));
      for (size_t k = 1; k < ch.size(); ++k) ASSERT_GT(*group(t, ch[k - 1]).rbegin(), *group(t, ch[k]).rbegin());
    }
  }
  // Absent taxa: only the present part counts.
  EXPECT_EQ(isbintree(Tree{7, 0, 7, 8, 0, 8, 9, 6, 6, 0, 0}.data()), 1);
  // Taxa 1 and 4 have entry 0, so they are absent. The root 6 still holds 3, 5 and node 7, which
  // makes a polytomy; in the tree before, it holds just nodes 7 and 8.
  EXPECT_EQ(isbintree(Tree{7, 0, 7, 6, 0, 6, 8, 6, 0, 0, 0}.data()), 0);

  Tree bush = {6, 6, 6, 6, 6, 6, 7, 0, 0, 0, 0};
  add_resol(2, 4, bush.data());
  // Terminals 2 and 4 move to the new node 7, which hangs from the root 6, and the next free node
  // in entry 6 goes from 7 to 8.
  EXPECT_EQ(used(bush), (Tree{6, 6, 7, 6, 7, 6, 8, 6}));
}

TEST_F(BinaryTrees, DichotomizeEdgeCases) {
  use(4);
  Tree t = {5, 5, 6, 6, 7, 4, 4};  // ((0, 1), (2, 3)): 0 not at the root
  // The second argument is the seed. With the third at 0 a binary tree is left as it is and 0
  // comes back, even though the outgroup is not at the root.
  EXPECT_EQ(dichotomize_tree(t.data(), 3, 0, 0), 0);
  EXPECT_EQ(t, (Tree{5, 5, 6, 6, 7, 4, 4}));
  EXPECT_TRUE(window.all().empty());

  window.shown.clear();
  EXPECT_EQ(dichotomize_tree(t.data(), 3, 1, 0), 1);
  EXPECT_EQ(t[0], 4);
  EXPECT_NE(window.all().find("Trees will be rerooted on T0 (current outgroup)"), std::string::npos);

  window.shown.clear();
  const Tree rooted = t;
  // The result is 1 although nothing moves, so with the third argument set it does not tell
  // whether the tree changed.
  EXPECT_EQ(dichotomize_tree(t.data(), 3, 1, 0), 1);
  EXPECT_EQ(t, rooted);
  EXPECT_TRUE(window.all().empty()) << "no warning when the outgroup is at the root";

  // The bush of four taxa: two joins, rooted on the outgroup, the same tree
  // for the same seed.
  for (int seed : {1, 2, 77}) {
    Tree a(7, 0), b(7, 0);
    mkbush(a.data());
    mkbush(b.data());
    window.shown.clear();
    EXPECT_EQ(dichotomize_tree(a.data(), seed, 0, 0), 1);
    EXPECT_NE(window.all().find("Non-binary starting trees will be dichotomized (randomly)"), std::string::npos);
    window.shown.clear();
    EXPECT_EQ(dichotomize_tree(b.data(), seed, 0, 1), 1);
    EXPECT_TRUE(window.all().empty()) << "quiet";
    // The fourth argument silences the messages and must not disturb the random choices.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a[nt], 2 * nt - 1);
    // A tree that had to be resolved is rooted on the outgroup even with the third argument at 0.
    EXPECT_EQ(a[0], nt);
    EXPECT_EQ(assertree(a.data()), 1);
    EXPECT_TRUE(binary(a));
  }

  // Only the root is polytomous and the outgroup is inside: (1, 2, (0, (3, 4))).
  use(5);
  outgroup = 0;
  t = {6, 5, 5, 7, 7, 8, 5, 6, 0};
  // Taken before the call, which overwrites t. Splits are compared, not clades, because rerooting
  // changes which side of a branch lies below it.
  const auto before = splits(t, 0);
  EXPECT_EQ(dichotomize_tree(t.data(), 9, 0, 1), 1);
  EXPECT_TRUE(binary(t));
  EXPECT_EQ(t[0], nt);
  for (const auto& s : before) EXPECT_TRUE(splits(t, 0).count(s));
}

TEST_F(BinaryTrees, RandomResolutionsRefineAndReachEveryTree) {
  for (int taxa : {5, 8, 13}) {
    use(taxa);
    outgroup = taxa / 2;
    for (int rep = 0; rep < 80; ++rep) {
      Tree t = random_tree(rep % 4 ? 100 : 70, 50);
      const auto before = splits(t, outgroup);
      const bool was_binary = binary(t);
      const Tree orig = t;
      const int changed = dichotomize_tree(t.data(), rep + 1, rep % 2, 1);
      SCOPED_TRACE(::testing::PrintToString(orig) + " -> " + ::testing::PrintToString(t));
      // Even rounds do not ask for rerooting, so a binary tree has nothing to be done to it.
      if (was_binary && rep % 2 == 0) {
        ASSERT_EQ(changed, 0);
        continue;
      }
      ASSERT_EQ(changed, 1);
      ASSERT_EQ(assertree(t.data()), 1);
      ASSERT_TRUE(binary(t));
      // The outgroup may be absent from the tree; its entry is then 0 and there is no place at the
      // root to check.
      if (t[outgroup]) {
        ASSERT_EQ(t[outgroup], nt);
      }
      for (const auto& s : before) ASSERT_TRUE(splits(t, outgroup).count(s));
      if (!was_binary) {
        Tree c = t;
        reset_nodz(c.data(), nullptr);
        ASSERT_EQ(c, t) << "left in canonical numbering";
      }
    }
  }
  // The 15 rooted trees of four taxa under outgroup 0 all come out of the bush of five.
  use(5);
  // Whole arrays can stand for trees here because resolved trees come back in canonical numbering.
  // With 0 fixed at the root, the other four taxa can be arranged in 3 x 5 = 15 ways.
  std::set<Tree> seen;
  for (int seed = 1; seed <= 600; ++seed) {
    Tree t(9, 0);
    mkbush(t.data());
    dichotomize_tree(t.data(), seed, 1, 1);
    seen.insert(t);
  }
  EXPECT_EQ(seen.size(), 15u);
}

TEST_F(BinaryTrees, RandomOrders) {
  use(10);
  struct Case {
    int quick, fixed;
    bool mask;
  };
  const Case cases[] = {{0, -1, false}, {0, 3, false}, {0, -1, true}, {0, 3, true}, {0, 4, true},
                        {1, -1, false}, {1, 3, false}, {1, -1, true}, {1, 3, true}, {1, 4, true}};
  // Items 1, 4 and 7 inactive.
  const std::vector<unsigned char> mask = {1, 0, 1, 1, 0, 1, 1, 0, 1, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE("quick " + std::to_string(c.quick) + " fixed " + std::to_string(c.fixed) + " mask " +
                 std::to_string(c.mask));
    quick_randomization = c.quick;
    ranseed = 5;
    std::vector<int> a(10, -1), b(10, -1);
    const unsigned char* m = c.mask ? mask.data() : nullptr;
    randomlist(10, a.data(), c.fixed, m);
    randomlist(10, b.data(), c.fixed, m);
    EXPECT_EQ(a, b) << "reseeded from the same seed";
    EXPECT_EQ(std::set<int>(a.begin(), a.end()).size(), 10u);
    if (c.fixed >= 0) {
      EXPECT_EQ(a[0], c.fixed);
    }
    if (c.mask && c.fixed != 4) {
      // Seven items are active, so places 7 to 9 hold the inactive ones: ascending normally,
      // descending with quick_randomization.
      const std::vector<int> tail(a.begin() + 7, a.end());
      EXPECT_EQ(tail, c.quick ? (std::vector<int>{7, 4, 1}) : (std::vector<int>{1, 4, 7}));
    }
    // A fixed item goes first even when it is inactive. Item 4 then leaves the tail, and 1 and 7
    // fill the last two places.
    if (c.mask && c.fixed == 4 && !c.quick) {
      EXPECT_EQ(std::vector<int>(a.begin() + 8, a.end()), (std::vector<int>{1, 7}));
    }
    ranseed = -1;
    std::srand(5);
    randomlist(10, a.data(), c.fixed, m);
    randomlist(10, b.data(), c.fixed, m);
    EXPECT_NE(a, b) << "with seed -1 the sequence goes on";
  }

  // Without a fixed item every order of four items comes out about equally often.
  quick_randomization = 0;
  ranseed = -1;
  std::srand(11);
  std::map<std::vector<int>, int> orders;
  std::vector<int> a(4);
  for (int i = 0; i < 24000; ++i) {
    randomlist(4, a.data(), -1, nullptr);
    ++orders[a];
  }
  EXPECT_EQ(orders.size(), 24u);
  for (const auto& [order, n] : orders) {
    // 24000 draws over 24 orders give 1000 each on average, with a standard deviation near 31, so
    // the limits lie more than six deviations away. The fixed seed makes the counts repeatable.
    EXPECT_GT(n, 800);
    EXPECT_LT(n, 1200);
  }
}

}  // namespace
