// The strict consensus against a brute force: the groups of every tree
// (restricted to the taxa in use, supported nodes only) intersected, for both
// algorithms, with absent, excluded and unshared taxa and a collapsing rule
// that leaves some nodes unsupported.
#include <map>

#include "compare/compare.h"
#include "optim/optim.h"
#include "tests/compare/consensus_test_util.h"

namespace {

// A collapsing rule for the tests: a node is supported unless the taxa below
// it (the ignored ones left out) sum to a multiple of 3, so that equal groups
// get equal marks in every tree.
void rule_by_group(int* tree, int* marks, const signed char* ignored) {
  for (int v = nt; v < tree[nt]; ++v) {
    int sum = 0;
    for (int t = 0; t < nt; ++t)
      if (tree[t] && !(ignored && ignored[t] > 0) && is_below(tree, t, v)) sum += t + 1;
    marks[v] = v == nt || sum % 3 != 0;
  }
}
int group_sum(const std::set<int>& g) {
  int sum = 0;
  for (int t : g) sum += t + 1;
  return sum;
}

class StrictConsensusTest : public ConsensusTreeTest {
 protected:
  void SetUp() override {
    ConsensusTreeTest::SetUp();
    quiet();
  }

  // dostrict of the trees with every issupp entry set to 1 first.
  std::vector<int> strict(std::vector<std::vector<int>>& trees, const signed char* mask, signed char* excluded) {
    std::vector<int*> rows;
    for (auto& t : trees) rows.push_back(t.data());
    std::fill(v_issupp.begin(), v_issupp.end(), 1);
    std::vector<int> result(static_cast<size_t>(nodz), -9);
    const std::string error =
        error_of([&] { dostrict(rows.data(), result.data(), static_cast<int>(rows.size()), mask, excluded, 0); });
    EXPECT_EQ(error, "");
    return result;
  }

  // The groups of the consensus as brute force finds them: the taxa in use
  // (not excluded, present in every used tree when unshared taxa are
  // ignored), and the sets of them that every used tree holds at a supported node.
  std::set<std::set<int>> expected(const std::vector<std::vector<int>>& trees, const std::vector<bool>& in_mask,
                                   const std::vector<signed char>& excluded, bool rule) {
    std::set<int> in_use;
    for (int t = 0; t < nt; ++t) {
      bool ok = excluded.empty() || excluded[t] <= 0;
      for (size_t i = 0; i < trees.size(); ++i)
        if (in_mask[i] && !trees[i][t] && !excluded.empty() && ignore_unshared_taxa) ok = false;
      if (ok) in_use.insert(t);
    }
    std::map<std::set<int>, int> count;
    int used_trees = 0;
    for (size_t i = 0; i < trees.size(); ++i) {
      if (!in_mask[i]) continue;
      ++used_trees;
      std::set<std::set<int>> held;
      for (int v = nt; v < trees[i][nt]; ++v) {
        std::set<int> g;
        for (int t : group(trees[i], v))
          if (in_use.count(t)) g.insert(t);
        if (rule && v != nt && group_sum(g) % 3 == 0) continue;
        held.insert(g);
      }
      for (const auto& g : held) ++count[g];
    }
    std::set<std::set<int>> out{in_use};
    for (const auto& [g, n] : count)
      if (n == used_trees && g.size() >= 2) out.insert(g);
    return out;
  }
};

TEST_F(StrictConsensusTest, BothAlgorithmsGiveTheGroupsOfEveryTree) {
  struct Case {
    int taxa, trees, present_pct, poly_pct;
    bool exclude, mask, rule, unshared;
  };
  const Case cases[] = {
      {6, 2, 100, 0, false, false, false, true},  {9, 4, 100, 30, false, false, false, true},
      {12, 3, 85, 30, true, false, false, true},  {12, 3, 85, 30, true, false, false, false},
      {40, 5, 100, 10, false, true, false, true}, {40, 4, 90, 20, true, true, true, true},
      {70, 3, 100, 0, true, false, true, true},   {33, 6, 95, 40, false, false, true, true},
      {10, 1, 90, 30, true, false, true, true},
  };
  for (const Case& c : cases)
    for (int rep = 0; rep < 25; ++rep) {
      use(c.taxa);
      ignore_unshared_taxa = c.unshared;
      mark_supported = c.rule ? rule_by_group : nocollapse;
      collapse_consensuses = 1;
      std::vector<std::vector<int>> trees;
      // Similar trees share groups: each is drawn from one of two seeds' worth of randomness.
      const auto base = random_tree(c.present_pct, c.poly_pct);
      for (int i = 0; i < c.trees; ++i)
        trees.push_back(pick(3) ? shuffle_internal(base) : random_tree(c.present_pct, c.poly_pct));
      for (auto& t : trees) t.resize(static_cast<size_t>(nodz), 0);
      std::vector<signed char> mask(trees.size(), 1);
      std::vector<bool> in_mask(trees.size(), true);
      if (c.mask) mask[1] = 0, in_mask[1] = false;
      std::vector<signed char> excluded;
      if (c.exclude) {
        excluded.assign(static_cast<size_t>(nt), 0);
        excluded[pick(nt)] = 1;
        excluded[pick(nt)] = -1;  // negative marks count as not excluded
      }
      const auto want = expected(trees, in_mask, excluded, c.rule);
      for (int low : {1, 0}) {
        use_low_budget_only = low;
        auto list = excluded;
        const auto got = strict(trees, c.mask ? mask.data() : nullptr, list.empty() ? nullptr : list.data());
        const std::string what =
            "taxa " + std::to_string(c.taxa) + " rep " + std::to_string(rep) + (low ? " low-memory" : " group table");
        ASSERT_EQ(groups(got), want) << what;
        ASSERT_EQ(canonical_tree(got), used(got)) << what;
      }
    }
}

TEST_F(StrictConsensusTest, NoTreeUsedIsRefusedByBothAlgorithms) {
  use(6);
  std::vector<std::vector<int>> trees{random_tree(), random_tree()};
  std::vector<int*> rows{trees[0].data(), trees[1].data()};
  const signed char none[2] = {0, -1};
  std::vector<int> result(static_cast<size_t>(nodz), 0);
  for (int low : {1, 0}) {
    use_low_budget_only = low;
    EXPECT_NE(
        error_of([&] { dostrict(rows.data(), result.data(), 2, none, nullptr, 0); }).find("consensus of 0 trees?"),
        std::string::npos);
  }
}

TEST_F(StrictConsensusTest, LowMemoryNoteOnlyWhenChosenForWantOfMemoryAndOnce) {
  use(6);
  // No data set is read: the trees are taken as they are.
  Keep<CollapseRule> none(mark_supported, nocollapse);
  std::vector<std::vector<int>> trees{random_tree(), random_tree()};
  std::vector<int*> rows{trees[0].data(), trees[1].data()};
  std::vector<int> result(static_cast<size_t>(nodz), 0);
  const std::string note = "Note: using alternative consensus algorithm";
  use_low_budget_only = 1;
  strict_on_low_budget(rows.data(), result.data(), 2, nullptr, nullptr, 0);
  EXPECT_FALSE(mentions(window.lines(), note));
  use_low_budget_only = 0;
  for (int i = 0; i < 2; ++i) strict_on_low_budget(rows.data(), result.data(), 2, nullptr, nullptr, 0);
  const auto lines = window.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(note) != l.npos; }), 1);
  EXPECT_TRUE(has(lines, "(memory is insufficient for standard algorithm)"));
}

}  // namespace
