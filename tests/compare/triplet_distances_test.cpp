// Triplet distances against a direct count over every triplet, the relation
// of three taxa read from the groups of the trees; random trees with
// polytomies and absent taxa, all four variants, and the checks of a pair.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "tests/support/tree_test_util.h"

namespace {

using Tree = std::vector<int>;

class TripletTest : public TreeFileTest {
 protected:
  // A random tree (with polytomies) rooted on taxon root, the taxa outside present left out.
  Tree rooted_tree(int root, int poly_pct, const std::vector<unsigned char>& absent) {
    Tree t = random_addition_tree(rng, poly_pct);
    t.resize(static_cast<size_t>(nodz), 0);
    pruntaxa(t.data(), absent.data());
    reroot(t.data(), root, nt);
    return shuffle_internal(t);
  }
  // 0, 1 or 2: which of a, b, c stands apart from the other two; 3 unresolved.
  int apart(const Tree& t, int a, int b, int c) const {
    for (int v = nt + 1; v < t[nt]; ++v) {
      const std::set<int> g = group(t, v);
      const int in = g.count(a) + g.count(b) + g.count(c);
      if (in != 2) continue;
      return !g.count(a) ? 0 : !g.count(b) ? 1 : 2;
    }
    return 3;
  }
  // The value of one comparison, counted over every triplet of present taxa but the root.
  double direct(const Tree& x, const Tree& y, int root, int variant) const {
    uint64_t possible = 0, resolved = 0, wrong = 0;
    for (int a = 0; a < nt; ++a)
      for (int b = a + 1; b < nt; ++b)
        for (int c = b + 1; c < nt; ++c) {
          if (!x[a] || !x[b] || !x[c] || a == root || b == root || c == root) continue;
          possible += 2;
          const int p = apart(x, a, b, c), q = apart(y, a, b, c);
          if (p != 3 && q != 3) {
            resolved += 2;
            if (p != q) wrong += variant == 3 ? 1 : 2;
          } else if (p != 3 || q != 3) {
            ++resolved;
            ++wrong;
          }
        }
    if (variant >= 2) return static_cast<double>(wrong);
    const uint64_t over = variant == 1 ? possible : resolved;
    return over ? static_cast<double>(wrong) / static_cast<double>(over) : 0;
  }
};

TEST_F(TripletTest, RandomTreesAgreeWithDirectCount) {
  for (int taxa : {3, 4, 5, 8, 13}) {
    use(taxa);
    for (int round = 0; round < 12; ++round) {
      std::vector<unsigned char> absent(static_cast<size_t>(nodz), 0);
      const int root = pick(nt);
      for (int t = 0; t < nt; ++t)
        if (t != root && round % 3 == 2 && pick(4) == 0) absent[static_cast<size_t>(t)] = 1;
      const Tree x = rooted_tree(root, round % 2 ? 30 : 0, absent);
      const Tree y = rooted_tree(root, round % 4 == 1 ? 40 : 0, absent);
      outtax = root;
      for (int variant = 0; variant < 4; ++variant) {
        set_abstripdis(variant);
        EXPECT_DOUBLE_EQ(calcu_tripdis(x.data(), y.data()), direct(x, y, root, variant))
            << "taxa " << taxa << " round " << round << " variant " << variant;
      }
    }
  }
}

// Forty taxa: later taxa of a pair join the paths of earlier ones deep in
// the tree and take their relation from them.
TEST_F(TripletTest, FortyTaxaAgreeWithDirectCount) {
  use(40);
  std::vector<unsigned char> absent(static_cast<size_t>(nodz), 0);
  const Tree x = rooted_tree(0, 20, absent), y = rooted_tree(0, 0, absent);
  outtax = 0;
  set_abstripdis(2);
  EXPECT_DOUBLE_EQ(calcu_tripdis(x.data(), y.data()), direct(x, y, 0, 2));
}

TEST_F(TripletTest, FewerThanThreeTaxaCountNothing) {
  for (int taxa : {1, 2}) {
    use(taxa);
    Tree t(static_cast<size_t>(nodz) + 1, nt);
    t[nt] = nt + 1;
    for (int variant = 0; variant < 4; ++variant) {
      set_abstripdis(variant);
      outtax = 0;
      EXPECT_EQ(calcu_tripdis(t.data(), t.data()), 0);
    }
  }
}

TEST_F(TripletTest, PairChecksNameBothTrees) {
  data(5);
  // 0: (T0 (T1 (T2 (T3 T4)))); 1: T1 at the root; 2: T3 absent; 3: no terminal at the root.
  const std::vector<Tree> trees = {{5, 6, 7, 8, 8, 9, 5, 6, 7},
                                   {6, 5, 7, 8, 8, 9, 5, 6, 7},
                                   {5, 6, 7, 0, 7, 8, 5, 6, 0},
                                   {6, 6, 7, 7, 7, 8, 5, 5, 0}};
  for (const Tree& t : trees) store_tree(t);
  EXPECT_EQ(trees_ok_for_tripdis(0, 0), 0);
  const std::vector<std::pair<int, std::string>> refused = {
      {1, "For triplet distances, trees (0-1) must be rooted identically"},
      {2, "Triplet distances need identical taxon sets (trees 0-2)"}};
  for (const auto& [other, message] : refused) {
    run("tcomp ( 0 / " + std::to_string(other) + ";");
    EXPECT_NE(window.all().find(message), std::string::npos) << window.all();
  }
  run("tcomp ( 3 / 0;");
  EXPECT_NE(window.all().find("For triplet distances, trees (3-0) must be rooted on a terminal taxon"),
            std::string::npos)
      << window.all();
}

}  // namespace
