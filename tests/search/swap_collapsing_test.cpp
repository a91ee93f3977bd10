// Collapsing by branch swapping: on a small tree whose equally good (and
// slightly worse) rearrangements can be listed by hand, (A (B (C (D E))))
// with one character joining D and E, so that C moves freely beside B while
// D and E stay together unless a step more is allowed; and on random trees,
// against every TBR rearrangement found a second way and scored whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/search.h"
#include "tests/search/random_search_data.h"
#include "tests/search/tbr_neighbours.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

class SwapCollapsing : public QuietInterpreterTest {
 protected:
  // The marks of the nodes 5 (the root) to 8 of (A (B (C (D E)))): (B C D
  // E), (C D E) and (D E).
  std::vector<int> marks(const std::string& rows, CollapseRule rule, double subopt, int ignored) {
    run("xread " + rows + ";tread (A (B (C (D E))));");
    EXPECT_EQ(trees_in_mem, 1) << window.all();
    prepare_swap_collapse();
    std::vector<int> tree(gettre(0), gettre(0) + nodz);
    std::vector<signed char> ignore(static_cast<size_t>(nt), 0);
    if (ignored >= 0) ignore[static_cast<size_t>(ignored)] = 1;
    std::vector<int> out(static_cast<size_t>(nodz), -1);
    Keep<double> kept(suboptimal, subopt);
    rule(tree.data(), out.data(), ignored >= 0 ? ignore.data() : nullptr);
    EXPECT_EQ(swapcollapse, 0);
    return std::vector<int>(out.begin() + nt, out.begin() + tree[nt]);
  }
};

TEST_F(SwapCollapsing, GroupsBrokenByGoodMovesAreUnsupported) {
  const std::string de = "1 5\nA 0\nB 0\nC 0\nD 1\nE 1\n";
  const std::string all = "2 5\nA 00\nB 00\nC 10\nD 11\nE 11\n";
  struct Case {
    const char* name;
    std::string rows;
    CollapseRule rule;
    double subopt;
    int ignored;
    std::vector<int> want;
  } cases[] = {
      {"C moves beside B (TBR)", de, rule_tbr, 0, -1, {1, 1, 0, 1}},
      {"C moves beside B (SPR)", de, rule_spr, 0, -1, {1, 1, 0, 1}},
      {"a step more parts D and E", de, rule_tbr, 1, -1, {1, 1, 0, 0}},
      {"without C, (C D E) is (D E)", de, rule_tbr, 0, 2, {1, 1, 1, 1}},
      {"every group supported", all, rule_tbr, 0, -1, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(marks(c.rows, c.rule, c.subopt, c.ignored), c.want) << c.name;
}

TEST_F(SwapCollapsing, PolytomiesAreRefused) {
  // The check before swapping resolves the trees in memory: this one is a copy.
  run("xread 1 5\nA 0\nB 0\nC 0\nD 1\nE 1\n;tread (A (B C (D E)));");
  std::vector<int> tree(gettre(0), gettre(0) + nodz);
  prepare_swap_collapse();
  std::vector<int> out(static_cast<size_t>(nodz), -1);
  EXPECT_TRUE(error_of([&] {
                rule_tbr(tree.data(), out.data(), nullptr);
              }).starts_with("Cannot collapse trees with polytomies by branch swapping"));
}

// Swap Bremer supports of (A (B (C (D E)))): C moves beside B at no cost,
// D leaves E at one step; no move breaks the group of all but A.
TEST_F(SwapCollapsing, BremerSupportsAreTheCostsOfTheBestBreakingMoves) {
  for (double subopt : {0.0, 1.0}) {
    run("xread 1 5\nA 0\nB 0\nC 0\nD 1\nE 1\n;tread (A (B (C (D E))));");
    prepare_swap_collapse();
    std::vector<int> tree(gettre(0), gettre(0) + nodz);
    Keep<double> kept(suboptimal, subopt);
    effect_swap_bremer(tree.data(), nullptr, 0);
    EXPECT_EQ(std::vector<double>(global_bremer_value + 6, global_bremer_value + 9),
              (std::vector<double>{1e10, 0, subopt > 0 ? 1 : 1e10}))
        << subopt;
    EXPECT_EQ(swapcollapse, 0);
  }
}

// Combined supports: the relative difference shrunk by the combination
// probability, raised to the scale over the absolute support (or the second
// formula); a zero in either gives zero.
TEST_F(SwapCollapsing, CombinedSupports) {
  const struct {
    double b, r;
    int alt;
    double want;
  } cases[] = {{1, 0.5, 0, 0.32}, {1, 0.5, 1, 0.32}, {2, 0.5, 0, 0.565685},   {2, 0.5, 1, 0.5376},
               {3, 0, 0, 0},      {0, 0.4, 1, 0},    {-2, -0.5, 0, -0.565685}};
  for (const auto& c : cases) {
    Keep<int> alt(use_alt_combrem, c.alt);
    EXPECT_NEAR(combined_bremer(c.b, c.r, 1), c.want, 1e-6) << c.b << " " << c.r << " " << c.alt;
  }
  EXPECT_TRUE(error_of([] {
                combined_bremer(1, -0.5, 1);
              }).starts_with("Sorry, some error occured calculating combined bremer supports"));
}

// The groups TBR collapsing removes are exactly those that some
// rearrangement within the suboptimal limit lacks; their Bremer supports
// are the score differences of the best such rearrangements.
class SwapCollapsingByEnumeration : public SearchDataTest {};

TEST_F(SwapCollapsingByEnumeration, UnsupportedGroupsAreThoseSomeGoodRearrangementLacks) {
  using namespace tbr_second_way;
  int with_unsupported = 0;
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int taxa = 6 + round % 3;
    read_random_matrix(taxa, std::vector<int>(static_cast<size_t>(2 + round % 4), 2 + round % 2),
                       [](int, int) { return 0.0; });
    ASSERT_NE(datatag, 0u) << window.all();
    prepare_swap_collapse();
    const double subopt = round % 4 == 3 ? 1 : 0;
    const std::vector<int> tree = random_packed_tree();
    // Every rearrangement and the tree itself scored whole (the scoring of
    // given trees lets the search packing go: it is made again after).
    const BrokenGroups judged = groups_broken_by_rearrangements(tree, subopt, plain);
    prepare_swap_collapse();
    std::vector<int> t = judged.plain_tree;
    std::vector<int> marks(static_cast<size_t>(nodz), -1);
    Keep<double> kept(suboptimal, subopt);
    rule_tbr(t.data(), marks.data(), nullptr);
    // The unmarked groups, in packed taxa.
    EXPECT_EQ(unmarked_groups(t, marks), judged.unsupported);
    with_unsupported += !judged.unsupported.empty();
    // SPR collapsing: the same against every SPR rearrangement.
    prepare_swap_collapse();
    const BrokenGroups by_spr = groups_broken_by_rearrangements(tree, subopt, plain, true);
    prepare_swap_collapse();
    t = by_spr.plain_tree;
    std::fill(marks.begin(), marks.end(), -1);
    rule_spr(t.data(), marks.data(), nullptr);
    EXPECT_EQ(unmarked_groups(t, marks), by_spr.unsupported);
    // The absolute Bremer support of each group: how much worse the best
    // rearrangement within the limit that lacks it is.
    t = judged.plain_tree;
    effect_swap_bremer(t.data(), nullptr, 0);
    EXPECT_EQ(bremer_of_groups(t), judged.bremer);
    reset_interpreter();
  }
  EXPECT_GT(with_unsupported, 6);  // the cases do collapse
}

// The strict consensus of trees collapsed by swapping while a taxon is
// inactive (both consensus algorithms): the groups that every tree keeps once
// those that some equally good rearrangement of it (SPR or TBR, as the rule
// says) lacks are gone. The trees are the shortest trees a search finds
// (when it finds one only, that tree twice), so that groups survive.
TEST_F(SwapCollapsingByEnumeration, ConsensusWithAnInactiveTaxonKeepsWhatNoGoodRearrangementBreaks) {
  using namespace tbr_second_way;
  int with_groups = 0;
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const bool spr = round % 2 == 1;
    const int taxa = 7 + round % 3;
    read_random_matrix(taxa, std::vector<int>(static_cast<size_t>(7 + round % 4), 2), [](int, int) { return 0.0; });
    ASSERT_NE(datatag, 0u) << window.all();
    run("taxcode - " + std::to_string(1 + pick(taxa - 1)) + ";collapse " + (spr ? "spr;" : "tbr;") + "mult3=ho3;");
    ASSERT_GT(trees_in_mem, 0) << window.all();
    prepare_swap_collapse();
    ASSERT_EQ(ntax, taxa - 1);
    const std::vector<int> packed_taxon(gotopack, gotopack + nt);
    std::vector<std::vector<int>> found;
    for (int i = 0; i < std::max(trees_in_mem, 2); ++i) {
      found.emplace_back(mem_tree[i % trees_in_mem], mem_tree[i % trees_in_mem] + nodz);
      pack_one_tree(found.back().data());
      found.back().resize(static_cast<size_t>(hinod));
    }
    tree_memory.trees_in_mem = 0;
    std::set<Split> kept;
    std::vector<std::vector<int>> trees;
    for (const std::vector<int>& tree : found) {
      const BrokenGroups judged = groups_broken_by_rearrangements(tree, 0, plain, spr);
      prepare_swap_collapse();
      std::set<Split> own;
      for (const Split& g : splits_of(tree))
        if (!judged.unsupported.count(g) && (trees.empty() || kept.count(g))) own.insert(g);
      kept = own;
      trees.push_back(judged.plain_tree);
    }
    with_groups += !kept.empty();
    for (const std::vector<int>& t : trees) store_tree(t);
    run(std::string(round % 4 < 2 ? "nelsen <;" : "nelsen >;") + "nelsen *;");
    ASSERT_EQ(trees_in_mem, static_cast<int>(trees.size()) + 1) << window.all();
    const int* consensus = mem_tree[trees.size()];
    std::set<Split> groups;
    for (int v = nt + 1; v < consensus[nt]; ++v) {
      Split g;
      for (int x = 0; x < nt; ++x)
        if (consensus[x] && is_below(consensus, x, v)) g.push_back(packed_taxon[static_cast<size_t>(x)]);
      std::sort(g.begin(), g.end());
      if (g.size() > 1 && static_cast<int>(g.size()) < ntax - 1) groups.insert(g);
    }
    EXPECT_EQ(groups, kept) << window.all();
    reset_interpreter();
  }
  EXPECT_GT(with_groups, 5) << with_groups;  // some groups do survive
}

}  // namespace
