// The commands on the set of trees: alltrees against the count of unrooted
// trees and against every contraction of the binary trees, sort against an
// ordering computed here, randtrees reproducible and well formed, and the
// condensing frame driven by rules that the tests install.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/tree_test_util.h"
#include "trees/tree_store.h"

namespace {

using Tree = std::vector<int>;

class TreeSetTest : public TreeFileTest {
 protected:
  void keep_none() { run("keep 0;"); }
  std::vector<Tree> all_trees() const {
    std::vector<Tree> trees;
    for (int i = 0; i < trees_in_mem; ++i) trees.push_back(stored_tree(i));
    return trees;
  }
  // The children of every internal node.
  std::map<int, int> child_counts(const Tree& t) const {
    std::map<int, int> kids;
    for (int v = 0; v < t[nt]; ++v)
      if (v != nt && (v > nt || t[v])) ++kids[t[v]];
    return kids;
  }
};

long long odd_factorial(int k) {  // 1 x 3 x 5 ... x k
  long long p = 1;
  for (int i = 3; i <= k; i += 2) p *= i;
  return p;
}

// ---------------------------------------------------------------------------
// alltrees
// ---------------------------------------------------------------------------

struct AllTreesCase {
  int taxa;
};

class AllTreesTest : public TreeSetTest, public ::testing::WithParamInterface<AllTreesCase> {};

// The binary trees are (2n - 5)!! distinct well-formed trees, each rooted on
// the first taxon (so distinct unrooted trees); the trees with polytomies
// are exactly the distinct trees that contracting any set of branches of
// the binary ones gives (the branch of the root's second child is the
// branch of the first taxon, which is never contracted).
TEST_P(AllTreesTest, CountsAndContractions) {
  const int n = GetParam().taxa;
  data(n);
  run("hold 50000;");
  auto lines = run("alltrees;");
  const long long binary = odd_factorial(2 * n - 5);
  ASSERT_TRUE(has(lines, "Generated " + std::to_string(binary) + " trees")) << window.all();
  const std::vector<Tree> trees = all_trees();
  std::set<Tree> distinct(trees.begin(), trees.end());
  EXPECT_EQ(static_cast<long long>(distinct.size()), binary);
  std::set<Tree> contracted;
  for (const Tree& t : trees) {
    ASSERT_TRUE(assertree(t.data()));
    ASSERT_EQ(t[0], nt);
    ASSERT_EQ(terminals_in(t.data()), n);
    ASSERT_EQ(t[nt], 2 * n - 1);  // binary: n - 1 internal nodes
    ASSERT_EQ(canonical_tree(t), t);
    std::vector<int> inner;
    for (int v = nt + 1; v < t[nt]; ++v)
      if (t[v] != nt) inner.push_back(v);
    for (unsigned subset = 0; subset < 1u << inner.size(); ++subset) {
      std::vector<int> flags(static_cast<size_t>(nodz), 0);
      for (size_t k = 0; k < inner.size(); ++k) flags[static_cast<size_t>(inner[k])] = subset >> k & 1;
      Tree c = t;
      c.resize(static_cast<size_t>(nodz), 0);
      delnodz(c.data(), flags.data());
      contracted.insert(canonical_tree(c));
    }
  }
  lines = run("alltrees &;");
  ASSERT_TRUE(has(lines, "Generated " + std::to_string(contracted.size()) + " trees")) << window.all();
  const std::vector<Tree> with_polytomies = all_trees();
  EXPECT_EQ(std::set<Tree>(with_polytomies.begin(), with_polytomies.end()), contracted);
  EXPECT_EQ(with_polytomies.size(), contracted.size());
}

INSTANTIATE_TEST_SUITE_P(Taxa, AllTreesTest,
                         ::testing::Values(AllTreesCase{4}, AllTreesCase{5}, AllTreesCase{6}, AllTreesCase{7},
                                           AllTreesCase{8}),
                         [](const ::testing::TestParamInfo<AllTreesCase>& p) {
                           return std::to_string(p.param.taxa) + "_taxa";
                         });

TEST_F(TreeSetTest, AlltreesSkipsInactiveTaxaAndStopsWhenFull) {
  data(6);
  run("taxcode - 4;");
  EXPECT_TRUE(has(run("alltrees;"), "Generated 15 trees")) << window.all();
  for (const Tree& t : all_trees()) EXPECT_EQ(t[4], 0);
  run("taxcode + 4;");
  const auto lines = run("alltrees;");
  EXPECT_TRUE(mentions(lines, "Can't continue generating trees ( 100 already in memory )")) << window.all();
  EXPECT_EQ(trees_in_mem, 100);
}

// ---------------------------------------------------------------------------
// sort
// ---------------------------------------------------------------------------

// The order sort must give: increasing value, equal values in the reverse of
// their former order.
std::vector<Tree> expected_order(const std::vector<Tree>& trees, const std::vector<double>& value) {
  std::vector<int> idx(trees.size());
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<int>(i);
  std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return value[a] < value[b]; });
  // Reverse each run of equal values.
  for (size_t s = 0; s < idx.size();) {
    size_t e = s;
    while (e < idx.size() && value[idx[e]] == value[idx[s]]) ++e;
    std::reverse(idx.begin() + static_cast<long>(s), idx.begin() + static_cast<long>(e));
    s = e;
  }
  std::vector<Tree> out;
  for (int i : idx) out.push_back(trees[static_cast<size_t>(i)]);
  return out;
}

TEST_F(TreeSetTest, SortByNodesAndSizeMatchesASecondOrdering) {
  data(9);
  run("hold 30000;");
  for (int count : {3, 40, 25000}) {  // 25000 trees sort in two buckets
    keep_none();
    for (int i = 0; i < count; ++i) store_tree(canonical_tree(random_addition_tree(rng, 40, 70)));
    const std::vector<Tree> before = all_trees();
    std::vector<double> nodes, size;
    for (const Tree& t : before) {
      nodes.push_back(t[nt]);
      size.push_back(terminals_in(t.data()));
    }
    run("sort = nodes;");
    ASSERT_EQ(all_trees(), expected_order(before, nodes)) << count;
    const std::vector<Tree> by_nodes = all_trees();
    size.clear();
    for (const Tree& t : by_nodes) size.push_back(terminals_in(t.data()));
    run("sort = si;");
    ASSERT_EQ(all_trees(), expected_order(by_nodes, size)) << count;
  }
}

// Node counts one apart among fewer than 20000 trees: a bucket width of
// (6 - 5) / 2, which is 0 in whole numbers, must not stop the sort.
TEST_F(TreeSetTest, SortOfValuesCloserThanTheBucketCount) {
  data(5);
  const Tree a = canonical_tree({5, 6, 6, 5, 5, 7, 5, 0, 0});  // (0 3 4 (1 2)): 7 nodes
  const Tree b = canonical_tree({5, 6, 7, 7, 5, 8, 5, 6, 0});  // 8 nodes
  const Tree c = canonical_tree({5, 5, 6, 6, 6, 7, 5, 0, 0});  // 7 nodes
  keep_none();
  for (const Tree& t : {a, b, c}) store_tree(t);
  EXPECT_TRUE(has(run("sort = nodes;"), "Sorted 3 trees, based on number of nodes")) << window.all();
  EXPECT_EQ(all_trees(), (std::vector<Tree>{c, a, b}));
  EXPECT_TRUE(has(run("sort = size;"), "All 3 trees have the same number of taxa")) << window.all();
  EXPECT_EQ(all_trees(), (std::vector<Tree>{c, a, b}));
  EXPECT_TRUE(mentions(run("sort = ;"), "Please, specify \"score\", \"nodes\", \"size\", or \"mono\"")) << window.all();
  EXPECT_TRUE(mentions(run("sort = shape;"), "Wrong argument for \"sort = \": shape")) << window.all();
}

TEST_F(TreeSetTest, SortByScoreMatchesASecondOrdering) {
  run("xread 4 6 A 0000 B 0011 C 1101 D 1110 E 0101 F 1010 ;");
  run("hold 200; alltrees;");
  const std::vector<Tree> before = all_trees();
  std::vector<double> score;
  tree_store_hooks.prepare_scores();
  for (int i = 0; i < trees_in_mem; ++i) score.push_back(tree_store_hooks.score(mem_tree[i]));
  ASSERT_NE(*std::min_element(score.begin(), score.end()), *std::max_element(score.begin(), score.end()));
  EXPECT_TRUE(has(run("sort = s;"), "Sorted 105 trees, based on score")) << window.all();
  EXPECT_EQ(all_trees(), expected_order(before, score));
}

// ---------------------------------------------------------------------------
// randtrees
// ---------------------------------------------------------------------------

TEST_F(TreeSetTest, RandtreesWithASeedIsReproducibleAndWellFormed) {
  data(12);
  run("taxcode - 7; hold 1000;");
  struct Case {
    std::string args;
    bool binary;
    int most;  // children of a node at most
  };
  for (const Case& c :
       {Case{"30", true, 2}, Case{"30 0", true, 2}, Case{"30 100 3", false, 3}, Case{"30 50", false, 12}}) {
    run("keep 0; rseed 17; randtrees " + c.args + ";");
    const std::vector<Tree> first = all_trees();
    run("keep 0; rseed 17; randtrees " + c.args + ";");
    ASSERT_EQ(first.size(), 30u) << window.all();
    EXPECT_EQ(all_trees(), first) << c.args;
    run("keep 0; rseed 18; randtrees " + c.args + ";");
    EXPECT_NE(all_trees(), first) << c.args;
    bool some_polytomy = false;
    for (const Tree& t : first) {
      ASSERT_TRUE(assertree(t.data())) << c.args;
      EXPECT_EQ(canonical_tree(t), t);
      EXPECT_EQ(t[static_cast<size_t>(outgroup)], nt);
      EXPECT_EQ(t[7], 0);
      EXPECT_EQ(terminals_in(t.data()), 11);
      for (const auto& [node, kids] : child_counts(t)) {
        EXPECT_LE(kids, c.most) << c.args;
        some_polytomy = some_polytomy || kids > 2;
      }
    }
    EXPECT_EQ(some_polytomy, !c.binary) << c.args;
  }
}

TEST_F(TreeSetTest, RandtreesGrowsTheBufferByHundreds) {
  data(6);
  run("randtrees 95;");
  const auto lines = run("randtrees 10;");
  EXPECT_TRUE(has(lines, "10 random trees created")) << window.all();
  EXPECT_EQ(maxtrees, 200);
  EXPECT_EQ(trees_in_mem, 105);
}

// A number of trees that no memory holds: the buffer grows as far as the
// arena as it is holds (found without trying every size in steps of 100),
// the arena itself does not grow, and the free slots are filled.
TEST_F(TreeSetTest, RandtreesBeyondMemoryFillsWhatFits) {
  data(6);
  warning = 0;
  const uint64_t arena = Minram;
  const auto lines = run("randtrees 2000000000;");
  EXPECT_TRUE(mentions(lines, "Not enough RAM to store 2000000000 trees; only")) << window.all();
  EXPECT_GT(maxtrees, 100);
  EXPECT_EQ(trees_in_mem, maxtrees);
  EXPECT_EQ(maxtrees % 100, 0);
  EXPECT_EQ(Minram, arena);
}

// ---------------------------------------------------------------------------
// condense, through rules that the tests install
// ---------------------------------------------------------------------------

// Nodes supported by the installed rule: those whose group holds taxon 1.
std::set<int> supported_with;
void rule_keeps_groups_with(int* tree, int* marks, const signed char* ignored) {
  for (int v = nt; v < tree[nt]; ++v) {
    bool has = false;
    for (int t : supported_with) has = has || (tree[t] && is_below(tree, t, v));
    bool all_ignored = true;  // a group of ignored taxa only is no group
    for (int t = 0; t < nt; ++t)
      if (tree[t] && is_below(tree, t, v) && !(ignored && ignored[t] > 0)) all_ignored = false;
    marks[v] = v == nt || (has && !all_ignored);
  }
}

TEST_F(TreeSetTest, CondenseCollapsesWhatTheRuleDoesNotSupport) {
  data(6);
  Keep<decltype(tree_store_hooks.mark_supported)> rule(tree_store_hooks.mark_supported, rule_keeps_groups_with);
  Keep<decltype(tree_store_hooks.collapse_rule)> code(tree_store_hooks.collapse_rule, [] { return 3; });
  supported_with = {1};
  run("tread (0 (1 (2 (3 (4 5)))))*(0 ((1 2) (3 (4 5))))*(0 ((1 5) ((2 3) 4)))*(0 (1 (2 (3 (4 5)))));");
  const auto lines = run("condense 0 2;");
  EXPECT_TRUE(mentions(lines, "2 trees condensed")) << window.all();
  // Tree 0: the groups holding taxon 1 are (1..5) only; tree 2: (1..5) and (1 5).
  EXPECT_EQ(stored_tree(0), canonical_tree({6, 7, 7, 7, 7, 7, 8, 6}));
  EXPECT_EQ(stored_tree(2), canonical_tree({6, 8, 7, 7, 7, 8, 9, 6, 7}));
  EXPECT_EQ(stored_tree(1).size(), 11u);  // not listed: untouched
  // Taxa ignored while judging are pruned afterwards.
  run("condense 3 / 1;");
  EXPECT_EQ(stored_tree(3), canonical_tree({6, 0, 7, 7, 7, 7, 8, 6}));
}

// Rule 4 appends the trees it makes: the last replaces the tree, the others
// stay unless they equal a tree that was in memory.
Tree made_a, made_b;
void rule_making_trees(int* tree, int* marks, const signed char*) {
  ASSERT_EQ(marks, nullptr);
  (void)tree;
  store_tree(made_a);
  store_tree(made_b);
}

TEST_F(TreeSetTest, CondenseUnderRuleFourKeepsNewTreesOnce) {
  data(5);
  Keep<decltype(tree_store_hooks.mark_supported)> rule(tree_store_hooks.mark_supported, rule_making_trees);
  Keep<decltype(tree_store_hooks.collapse_rule)> code(tree_store_hooks.collapse_rule, [] { return 4; });
  run("tread (0 (1 (2 (3 4))))*(0 (2 (1 (3 4))));");
  made_a = stored_tree(0);                               // equal to a tree in memory: dropped
  made_b = canonical_tree({5, 5, 5, 6, 6, 7, 5, 0, 0});  // takes the place of the tree condensed
  const auto lines = run("condense 1;");
  EXPECT_TRUE(mentions(lines, "1 trees condensed - producing 1 trees")) << window.all();
  ASSERT_EQ(trees_in_mem, 2);
  EXPECT_EQ(stored_tree(1), made_b);
  EXPECT_TRUE(mentions(run("condense 0 / 2;"), "Cannot condense excluding taxa under rule 4")) << window.all();
}

// ---------------------------------------------------------------------------
// pruntax
// ---------------------------------------------------------------------------

class PruneTest : public TreeTest {};

// The groups of a pruned tree are the groups of the tree cut down to the
// terminals kept, those of two or more terminals; the result is canonical.
TEST_F(PruneTest, PrunedTreeKeepsTheGroupsOfTheTerminalsLeft) {
  for (int taxa : {4, 7, 12}) {
    use(taxa);
    for (int round = 0; round < 200; ++round) {
      const Tree t = canonical_tree(random_addition_tree(rng, round % 3 ? 0 : 40, 85));
      std::vector<unsigned char> mask(static_cast<size_t>(nodz), 0);
      std::set<int> kept;
      for (int x = 0; x < nt; ++x) {
        mask[static_cast<size_t>(x)] = pick(3) == 0;
        if (t[x] && !mask[static_cast<size_t>(x)]) kept.insert(x);
      }
      if (kept.size() < 2) continue;
      std::set<std::set<int>> want;
      for (const std::set<int>& g : groups(t)) {
        std::set<int> cut;
        for (int x : g)
          if (kept.count(x)) cut.insert(x);
        if (cut.size() >= 2) want.insert(cut);
      }
      Tree p = t;
      p.resize(static_cast<size_t>(nodz), 0);
      pruntaxa(p.data(), mask.data());
      p.resize(static_cast<size_t>(p[nt]));
      ASSERT_TRUE(assertree(p.data()));
      EXPECT_EQ(groups(p), want);
      EXPECT_EQ(canonical_tree(p), p);
      for (int x = 0; x < nt; ++x) EXPECT_EQ(p[x] != 0, kept.count(x) == 1);
    }
  }
}

TEST_F(TreeSetTest, PruntaxStopsAtTheFirstTreeLeftWithOneTaxon) {
  data(5);
  run("tread (0 (1 (2 (3 4))))*(0 (3 4))*(0 (1 (2 (3 4))));");
  const Tree last = stored_tree(2);
  const auto lines = run("pruntax / 3 4;");
  EXPECT_TRUE(mentions(lines, "Can't prun tree 1  - tree must have two or more taxa")) << window.all();
  EXPECT_EQ(stored_tree(0), canonical_tree({5, 6, 6, 0, 0, 7, 5}));  // (0 (1 2))
  EXPECT_EQ(stored_tree(2), last);
}

// ---------------------------------------------------------------------------
// unique and the random order of trees
// ---------------------------------------------------------------------------

// Tree groups of tree i of the buffer (first word).
uint32_t groups_of(int i) { return treegroup[i][0]; }

TEST_F(TreeSetTest, UniqueKeepsFirstCopiesWithTheGroupsOfAll) {
  data(6);
  run("keep 0;");
  std::vector<Tree> trees;
  for (int i = 0; i < 3; ++i) trees.push_back(canonical_tree(random_addition_tree(rng, 30)));
  const std::vector<int> order = {0, 1, 0, 2, 1, 0};
  for (size_t k = 0; k < order.size(); ++k) {
    store_tree(trees[static_cast<size_t>(order[k])]);
    treegroup[k][0] = 1u << k;
  }
  treegroupdef[0] = 0x3f;
  EXPECT_TRUE(has(run("unique;"), "3 trees retained")) << window.all();
  EXPECT_EQ(all_trees(), trees);
  EXPECT_EQ(groups_of(0), 0x25u);  // copies 0, 2 and 5
  EXPECT_EQ(groups_of(1), 0x12u);  // copies 1 and 4
  EXPECT_EQ(groups_of(2), 0x08u);
  EXPECT_EQ(groups_of(3), 0u);  // freed slots hold no groups
}

TEST_F(TreeSetTest, RandomOrderIsAPermutationCarryingTheGroups) {
  data(8);
  run("keep 0;");
  std::map<Tree, uint32_t> group_of;
  for (int i = 0; i < 40; ++i) {
    Tree t = canonical_tree(random_addition_tree(rng, 0));
    if (group_of.count(t)) continue;
    store_tree(t);
    treegroup[trees_in_mem - 1][0] = static_cast<uint32_t>(i * 7919);
    group_of[t] = static_cast<uint32_t>(i * 7919);
  }
  treegroupdef[0] = ~0u;
  const std::vector<Tree> before = all_trees();
  for (const char* mode : {"rseed -;", "rseed !;"}) {
    run(std::string(mode) + "rseed 3; randtrees /;");
    const std::vector<Tree> first = all_trees();
    EXPECT_NE(first, before) << mode;
    EXPECT_EQ(std::multiset<Tree>(first.begin(), first.end()), std::multiset<Tree>(before.begin(), before.end()));
    for (int i = 0; i < trees_in_mem; ++i) EXPECT_EQ(groups_of(i), group_of[stored_tree(i)]) << mode;
    // Each random order starts from the order of the rows: the same seed gives the same order.
    run("rseed 3; randtrees /;");
    EXPECT_EQ(all_trees(), first) << mode;
  }
}

}  // namespace
