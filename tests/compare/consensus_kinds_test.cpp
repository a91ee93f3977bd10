// Majority-rule, frequency-difference and combinable-component consensus
// against a count of groups written here: each tree's groups restricted to
// the taxa in use are counted, and the groups that the kind of consensus
// keeps are chosen from those counts. Trees come from tree files read by
// the program, or are stored directly for the routines' own values.
#include <map>

#include "compare/compare.h"
#include "optim/optim.h"
#include "tests/support/tree_test_util.h"

namespace {

using Group = std::set<int>;
using Tree = std::vector<int>;

bool conflict(const Group& a, const Group& b) {
  bool shared = false, a_only = false, b_only = false;
  for (int x : a) (b.count(x) ? shared : a_only) = true;
  for (int x : b)
    if (!a.count(x)) b_only = true;
  return shared && a_only && b_only;
}

class ConsensusKindsTest : public TreeFileTest {
 protected:
  void TearDown() override {
    use_low_budget_only = 1;
    majorcut = 50;
    freqdifcut = 0;
    TreeFileTest::TearDown();
  }

  // The groups of a tree restricted to the taxa in use (each once), less
  // single taxa and all of them.
  std::set<Group> restricted(const Tree& t, const Group& in_use) const {
    std::set<Group> out;
    for (int v = nt; v < t[nt]; ++v) {
      Group g;
      for (int x : group(t, v))
        if (in_use.count(x)) g.insert(x);
      if (g.size() >= 2 && g.size() < in_use.size()) out.insert(g);
    }
    return out;
  }
  // How many of the trees hold each group.
  std::map<Group, int> count_groups(const std::vector<Tree>& trees, const Group& in_use) const {
    std::map<Group, int> count;
    for (const Tree& t : trees)
      for (const Group& g : restricted(t, in_use)) ++count[g];
    return count;
  }
  // Frequency differences: the trees holding a group less those holding its
  // most frequent contradicting group.
  static std::map<Group, int> frequency_differences(const std::map<Group, int>& count) {
    std::map<Group, int> gc;
    for (const auto& [g, n] : count) {
      int most = 0;
      for (const auto& [h, m] : count)
        if (conflict(g, h)) most = std::max(most, m);
      gc[g] = n - most;
    }
    return gc;
  }
  // The groups of a result (internal nodes above the root) with the value of each.
  std::map<Group, int> result_groups(const Tree& t, const std::vector<int>* values) const {
    std::map<Group, int> out;
    for (int v = nt + 1; v < t[nt]; ++v) out[group(t, v)] = values ? (*values)[static_cast<size_t>(v)] : 0;
    return out;
  }
  static Group all_taxa(int n) {
    Group g;
    for (int t = 0; t < n; ++t) g.insert(t);
    return g;
  }

  // Similar trees share groups: each is one of three base trees (their
  // groups then reach every frequency) or a tree of its own.
  std::vector<Tree> similar_trees(int count, int poly_pct) {
    std::vector<Tree> base;
    for (int b = 0; b < 3; ++b) base.push_back(random_tree(100, poly_pct));
    std::vector<Tree> trees;
    for (int i = 0; i < count; ++i)
      trees.push_back(pick(5) ? base[static_cast<size_t>(pick(3))] : random_tree(100, poly_pct));
    for (Tree& t : trees) t.resize(static_cast<size_t>(nodz), 0);
    return trees;
  }

  // The tree as parenthetical text with the names T0, T1...
  std::string text_of(const Tree& t, int v) const {
    if (v < nt) return "T" + std::to_string(v);
    std::string s = "(";
    for (int c : children(t, v)) s += (s.size() > 1 ? " " : "") + text_of(t, c);
    return s + ")";
  }
};

// The consensus commands on trees read from a tree file, at several cuts and
// with both majority algorithms, equal the groups counted here.
TEST_F(ConsensusKindsTest, CommandsOnTreeFilesKeepTheCountedGroups) {
  struct Case {
    int taxa, trees, poly_pct;
  };
  for (const Case& c : {Case{8, 10, 30}, Case{11, 7, 0}, Case{14, 12, 50}, Case{6, 4, 20}})
    for (int rep = 0; rep < 4; ++rep) {
      data(c.taxa);
      run("collapse -; keep 0;");
      const std::vector<Tree> trees = similar_trees(c.trees, c.poly_pct);
      std::string file = "tread ";
      for (size_t i = 0; i < trees.size(); ++i) file += (i ? " * " : "") + text_of(trees[i], nt);
      scratch.write("trees.tre", file + ";\n");
      run("p " + path("trees.tre") + ";");
      ASSERT_EQ(trees_in_mem, c.trees) << window.all();
      const Group in_use = all_taxa(nt);
      const auto count = count_groups(trees, in_use);
      const auto gc = frequency_differences(count);
      const int n = c.trees;
      auto last = [&] { return result_groups(stored_tree(trees_in_mem - 1), nullptr); };
      for (const char* low : {"<", ">"}) {
        run(std::string("nelsen ") + low + ";");
        for (int cut : {50, 51, 66, 75, 100}) {
          run("majority =" + std::to_string(cut) + " * 0." + std::to_string(n - 1) + ";");
          std::map<Group, int> want;
          for (const auto& [g, k] : count)
            if (k >= n * cut / 100 + 1) want[g] = 0;
          ASSERT_EQ(last(), want) << "majority cut " << cut << " " << low << "\n" << window.all();
          run("keep " + std::to_string(n) + ";");
        }
      }
      for (int cut : {0, 20, 50, 90}) {
        run("freqdifs =" + std::to_string(cut) + " * 0." + std::to_string(n - 1) + ";");
        std::map<Group, int> want;
        for (const auto& [g, d] : gc)
          if (d >= n * cut / 100 + 1) want[g] = 0;
        ASSERT_EQ(last(), want) << "freqdifs cut " << cut << "\n" << window.all();
        run("keep " + std::to_string(n) + ";");
      }
      run("comcomp * 0." + std::to_string(n - 1) + ";");
      std::map<Group, int> want;
      for (const auto& [g, k] : count)
        if (gc.at(g) == k) want[g] = 0;
      ASSERT_EQ(last(), want) << "comcomp\n" << window.all();
    }
}

// Counts and GC values per node, with lists of trees, taxa set aside, taxa
// missing from some trees and reference trees, for both majority algorithms.
TEST_F(ConsensusKindsTest, ValuesOfEveryNodeEqualTheCounts) {
  for (int rep = 0; rep < 30; ++rep) {
    data(7 + rep % 9);
    collapse_consensuses = 0;
    ignore_unshared_taxa = 1;
    std::vector<Tree> trees = similar_trees(5 + rep % 6, 25);
    const bool missing = rep % 3 == 2;
    if (missing) trees[1] = random_tree(80, 20), trees[1].resize(static_cast<size_t>(nodz), 0);
    for (const Tree& t : trees) store_tree(t);
    const int n = trees_in_mem;
    std::vector<signed char> mask(static_cast<size_t>(n), 1);
    if (rep % 2) mask[0] = 0, mask[static_cast<size_t>(n) - 1] = -1;
    std::vector<Tree> used_trees;
    for (int i = 0; i < n; ++i)
      if (mask[static_cast<size_t>(i)] > 0) used_trees.push_back(trees[static_cast<size_t>(i)]);
    std::vector<signed char> excluded(static_cast<size_t>(nodz), 0);
    Group in_use = all_taxa(nt);
    if (rep % 4 == 1) excluded[2] = 1, in_use.erase(2);
    for (const Tree& t : used_trees)
      for (int x = 0; x < nt; ++x)
        if (!t[static_cast<size_t>(x)]) in_use.erase(x);
    const bool marks = missing || rep % 4 == 1;
    const auto count = count_groups(used_trees, in_use);
    const int used = static_cast<int>(used_trees.size());
    const std::string what = "rep " + std::to_string(rep);

    for (int low : {1, 0}) {
      if (low && marks) continue;  // the low-memory majority takes no taxa set aside
      for (int cut : {50, 60, 99}) {
        use_low_budget_only = low;
        cons_ref_tree = -1;
        cons_cut_percent = cut;
        std::vector<signed char> aside = excluded;
        std::vector<int> result(static_cast<size_t>(nodz), 0), counts(static_cast<size_t>(nodz), 0);
        shortset(issupp, nodz, 1);
        domajority(mem_tree, result.data(), n, mask.data(), marks ? aside.data() : nullptr, counts.data());
        std::map<Group, int> want;
        for (const auto& [g, k] : count)
          if (k >= used * cut / 100 + 1) want[g] = k;
        ASSERT_EQ(result_groups(result, &counts), want) << what << " cut " << cut << " low " << low;
      }
      // The reference tree's groups with their frequency among the used trees.
      const int ref = 2;
      use_low_budget_only = low;
      cons_ref_tree = ref;
      std::vector<signed char> aside = excluded;
      std::vector<int> result(static_cast<size_t>(nodz), 0), counts(static_cast<size_t>(nodz), 0);
      shortset(issupp, nodz, 1);
      domajority(mem_tree, result.data(), n, mask.data(), marks ? aside.data() : nullptr, counts.data());
      cons_ref_tree = -1;
      std::map<Group, int> want;
      for (const Group& g : restricted(trees[ref], in_use)) want[g] = count.count(g) ? count.at(g) : 0;
      ASSERT_EQ(result_groups(result, &counts), want) << what << " reference, low " << low;
    }

    const auto gc = frequency_differences(count);
    for (int cut : {0, 30}) {
      cons_ref_tree = -1;
      cons_cut_percent = cut;
      std::vector<signed char> aside = excluded;
      std::vector<int> result(static_cast<size_t>(nodz), 0), values(static_cast<size_t>(nodz), 0);
      shortset(issupp, nodz, 1);
      dofreqdifs(mem_tree, result.data(), n, mask.data(), aside.data(), values.data());
      std::map<Group, int> want;
      for (const auto& [g, d] : gc)
        if (d >= used * cut / 100 + 1) want[g] = d;
      ASSERT_EQ(result_groups(result, &values), want) << what << " freqdifs cut " << cut;
    }
    {
      // GC values of the groups of a reference tree (selected, so counted itself).
      cons_ref_tree = 2;
      std::vector<signed char> aside = excluded;
      std::vector<int> result(static_cast<size_t>(nodz), 0), values(static_cast<size_t>(nodz), 0);
      shortset(issupp, nodz, 1);
      dofreqdifs(mem_tree, result.data(), n, mask.data(), aside.data(), values.data());
      cons_ref_tree = -1;
      std::map<Group, int> want;
      for (const Group& g : restricted(trees[2], in_use)) {
        int most = 0;
        for (const auto& [h, m] : count)
          if (conflict(g, h)) most = std::max(most, m);
        want[g] = (count.count(g) ? count.at(g) : 0) - most;
      }
      ASSERT_EQ(result_groups(result, &values), want) << what << " freqdifs reference";
    }
    {
      std::vector<signed char> aside = excluded;
      std::vector<int> result(static_cast<size_t>(nodz), 0), values(static_cast<size_t>(nodz), 0);
      shortset(issupp, nodz, 1);
      dobremercons(mem_tree, result.data(), n, mask.data(), aside.data(), values.data());
      std::map<Group, int> want;
      for (const auto& [g, k] : count)
        if (gc.at(g) == k) want[g] = k;
      ASSERT_EQ(result_groups(result, &values), want) << what << " comcomp";
    }
    run("keep 0;");
  }
}

// A reference tree left out of the list counts only the other trees; in the
// table of the command a contradicted group shows as X, as a label in brackets.
TEST_F(ConsensusKindsTest, ReferenceTreeOutsideTheListCountsTheOthersOnly) {
  data(6);
  run("collapse -;");
  // Tree 0 holds (T0 T1); tree 1 (T0 T2) contradicts it; trees 2 and 3 hold neither.
  run("tread (T0 T1 (T2 T3 T4 T5)) * (T1 (T0 T2) T3 T4 T5) * (T0 T1 T2 T3 T4 T5) * (T0 T1 T2 (T3 T4) T5);");
  auto lines = run("freqdifs [0] 1.3;");
  EXPECT_TRUE(has(lines, "Frequency differences of groups from tree 0, in 3 trees")) << window.all();
  EXPECT_TRUE(mentions(lines, "[33]")) << window.all();
  lines = run("freqdifs (0) 1.3;");
  EXPECT_TRUE(has(lines, "Values (node numbers refer to tree 0)")) << window.all();
  EXPECT_TRUE(mentions(lines, "X")) << window.all();
  lines = run("freqdifs [0];");
  EXPECT_TRUE(has(lines, "Frequency differences of groups from tree 0, in 4 trees")) << window.all();
  EXPECT_FALSE(mentions(lines, "[")) << window.all();
  lines = run("majority [0] 1.3;");
  EXPECT_TRUE(has(lines, "Frequency of groups from tree 0, in 3 trees")) << window.all();
  EXPECT_EQ(cons_ref_tree, -1);
  EXPECT_TRUE(mentions(run("majority [0] * ;"), "Invalid option for majority")) << window.all();
  EXPECT_TRUE(mentions(run("freqdifs [0] & ;"), "Invalid option for freqdifs")) << window.all();
  EXPECT_TRUE(mentions(run("freqdifs [0] 0;"), "Can't compare tree with itself")) << window.all();
  EXPECT_EQ(trees_in_mem, 4);
}

// tzert keeps the groups of the first tree and those of the second that
// contradict none of them; onto itself it stores a copy.
TEST_F(ConsensusKindsTest, TzertAddsTheCompatibleGroupsOfTheTarget) {
  for (int rep = 0; rep < 20; ++rep) {
    data(6 + rep % 10);
    collapse_consensuses = 0;
    const Tree a = random_tree(100, 30), b = random_tree(100, rep % 2 ? 0 : 40);
    store_tree(a);
    store_tree(b);
    const auto lines = run("tzert 0 1;");
    ASSERT_TRUE(has(lines, "Inserted tree 0 onto 1 (as tree 2)")) << window.all();
    const Group in_use = all_taxa(nt);
    std::map<Group, int> want;
    const auto from_a = restricted(a, in_use), from_b = restricted(b, in_use);
    for (const Group& g : from_a) want[g] = 0;
    for (const Group& g : from_b)
      if (std::none_of(from_a.begin(), from_a.end(), [&](const Group& h) { return conflict(g, h); })) want[g] = 0;
    ASSERT_EQ(result_groups(stored_tree(2), nullptr), want) << "rep " << rep;
    run("tzert 1 1;");
    ASSERT_EQ(canonical_tree(stored_tree(3)), canonical_tree(stored_tree(1)));
    run("keep 0;");
  }
  data(5);
  store_tree(random_tree());
  EXPECT_TRUE(mentions(run("tzert 0 3;"), "Tree number 3 ?")) << window.all();
  EXPECT_TRUE(mentions(run("tzert 0;"), "Must give tree number")) << window.all();
}

// Single groups: the frequency of a group among the trees, the relation of
// two groups, and the nodes of a tree that a group is split into.
TEST_F(ConsensusKindsTest, SingleGroupQueries) {
  for (int rep = 0; rep < 15; ++rep) {
    data(6 + rep % 7);
    collapse_consensuses = 0;
    const std::vector<Tree> trees = similar_trees(6, 30);
    for (const Tree& t : trees) store_tree(t);
    const Group in_use = all_taxa(nt);
    for (int v = nt + 1; v < trees[0][nt]; ++v) {
      int holding = 0;
      const Group g = group(trees[0], v);
      for (const Tree& t : trees) holding += restricted(t, in_use).count(g);
      ASSERT_EQ(single_group_freq(0, v), holding * 100 / 6) << "rep " << rep << " node " << v;
    }
    for (int v1 = 0; v1 < trees[0][nt]; ++v1)
      for (int v2 = 0; v2 < trees[1][nt]; ++v2) {
        if (v1 == nt || v2 == nt) continue;
        const Group a = group(trees[0], v1), b = group(trees[1], v2);
        int want = 4;
        if (a == b)
          want = 3;
        else if (conflict(a, b))
          want = 0;
        else if (std::includes(a.begin(), a.end(), b.begin(), b.end()))
          want = 1;
        else if (std::includes(b.begin(), b.end(), a.begin(), a.end()))
          want = 2;
        ASSERT_EQ(group_compatibility(0, v1, 1, v2), want) << "rep " << rep << " nodes " << v1 << " " << v2;
      }
    // With limit 1 the split gives the largest nodes of tree 1 made only of
    // the group's taxa (at least two of them).
    for (int v = nt + 1; v < trees[0][nt]; ++v) {
      const Group g = group(trees[0], v);
      std::vector<int> out(static_cast<size_t>(nodz), -1);
      const int found = find_split_group(0, v, 1, out.data(), 1.0);
      std::set<Group> got, want;
      for (int k = 0; k < found; ++k) got.insert(group(trees[1], out[static_cast<size_t>(k)]));
      for (int u = nt + 1; u < trees[1][nt]; ++u) {
        const Group h = group(trees[1], u);
        const Group parent = group(trees[1], trees[1][u]);
        const bool inside = std::includes(g.begin(), g.end(), h.begin(), h.end());
        const bool parent_inside = std::includes(g.begin(), g.end(), parent.begin(), parent.end());
        if (inside && !parent_inside) want.insert(h);
      }
      ASSERT_EQ(got, want) << "rep " << rep << " node " << v;
    }
    run("keep 0;");
  }
}

}  // namespace
