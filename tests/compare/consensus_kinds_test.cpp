// Majority-rule, frequency-difference and combinable-component consensus
// against a count of groups written here: each tree's groups restricted to
// the taxa in use are counted, and the groups that the kind of consensus
// keeps are chosen from those counts. Trees come from tree files read by
// the program, or are stored directly for the routines' own values.
#include <map>
#include <regex>

#include "compare/compare.h"
#include "optim/optim.h"
#include "search/search.h"
#include "tests/support/test_input.h"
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

// The arrays of freqlist and freqdlist hold 100 at the root and each node's
// percentage; the average support is set from the same values.
TEST_F(ConsensusKindsTest, FrequencyListsForMacrosAndScripts) {
  data(6);
  collapse_consensuses = 0;
  run("tread ((T0 T1) T2 (T3 (T4 T5))) * ((T0 T1) (T2 T3) (T4 T5)) * ((T0 T2) T1 (T3 (T4 T5)));");
  int* values = nullptr;
  int nodes = 0;
  {
    StringInput in("=70 ;");
    ASSERT_EQ(error_of([&] { nodes = macro_freqlist(&values, -1); }), "");
  }
  // (T4 T5) is in all three trees, (T0 T1) and (T3 T4 T5) in two (not above 70%).
  ASSERT_EQ(nodes, nt + 2);
  EXPECT_EQ(values[nt], 100);
  EXPECT_EQ(values[nt + 1], 100);
  for (int t = 0; t < nt; ++t) EXPECT_EQ(values[t], 0);
  EXPECT_DOUBLE_EQ(jaksumtotfreq, 100.0 / 4);
  {
    StringInput in("* 0 1 ;");
    ASSERT_EQ(error_of([&] { nodes = macro_freqdiflist(&values, -1); }), "");
  }
  // Of two trees: (T0 T1) 2, (T4 T5) 2, (T3 T4 T5) 1 - 1 for (T2 T3) = 0.
  ASSERT_EQ(trees_in_mem, 4);
  ASSERT_EQ(nodes, nt + 3);
  EXPECT_EQ(values[nt], 100);
  EXPECT_EQ(values[nt + 1] + values[nt + 2], 200);
  const std::string error = error_of([&] {
    StringInput in("[0] * ;");
    macro_freqlist(&values, -1);
  });
  EXPECT_NE(error.find("Invalid option for"), std::string::npos) << error;
  EXPECT_EQ(trees_in_mem, 4);
}

// GC values of resampling replicates on the reference tree are percentages
// of the replicates only; the sum returned adds them unrounded.
TEST_F(ConsensusKindsTest, GroupSupportsOfReplicates) {
  for (int rep = 0; rep < 10; ++rep) {
    data(8 + rep);
    collapse_consensuses = 0;
    const std::vector<Tree> trees = similar_trees(7, 20);
    for (const Tree& t : trees) store_tree(t);
    const Group in_use = all_taxa(nt);
    std::vector<Tree> replicates(trees.begin() + 1, trees.end());
    const auto count = count_groups(replicates, in_use);
    double want = 0;
    for (const Group& g : restricted(trees[0], in_use)) {
      int most = 0;
      for (const auto& [h, m] : count)
        if (conflict(g, h)) most = std::max(most, m);
      want += ((count.count(g) ? count.at(g) : 0) - most) * 100.0 / 6;
    }
    std::vector<int> result(static_cast<size_t>(nodz), 0);
    std::vector<signed char> excluded(static_cast<size_t>(nodz), 0);
    window.shown.clear();
    const double sum = do_gc_for_jak(1, 0, mem_tree, 7, result.data(), 0, 3, 36, excluded.data());
    EXPECT_NEAR(sum, want, 1e-9) << "rep " << rep;
    EXPECT_TRUE(has(window.lines(), "GC values, 6 replicates, cut=0 (tree 3) - Jacknifing (P=36)")) << window.all();
    EXPECT_EQ(trees_in_mem, 7);
    // Plain frequencies of the replicates on the same tree.
    double freq = 0;
    for (const Group& g : restricted(trees[0], in_use)) freq += (count.count(g) ? count.at(g) : 0) * 100.0 / 6;
    window.shown.clear();
    EXPECT_NEAR(do_major_for_jak(3, 0, mem_tree, 7, result.data(), 50, 3, 36, excluded.data()), freq, 1e-9);
    EXPECT_TRUE(has(window.lines(), "Group freqs., 6 replicates, cut=50 (tree 3) - Standard Bootstrap"))
        << window.all();
    run("keep 0;");
  }
}

// Slopes: a group in every tree, and one only in the reference tree, stay
// with slope 0; a rare group whose weighted frequency rises is left out.
TEST_F(ConsensusKindsTest, FrequencySlopesKeepTheGroupsThatDoNotRise) {
  data(8);
  collapse_consensuses = 0;
  const std::string reference = "(T0 T1 (T2 T3) ((T4 T5) T6 T7))";
  std::string trees = "tread " + reference;
  std::vector<int> changed{5}, unchanged{5};
  for (int j = 1; j <= 10; ++j) {
    // (T2 T3) in every tree; (T4 T5) in three, those with more characters changed.
    const bool rare = j <= 3;
    trees += rare ? " * (T0 T1 (T2 T3) ((T4 T5) T6 T7))" : " * (T0 T1 (T2 T3) (T4 (T5 T6) T7))";
    changed.push_back(rare ? 10 : 0);
    unchanged.push_back(rare ? 0 : 10);
  }
  run(trees + ";");
  ASSERT_EQ(trees_in_mem, 11);
  changed[0] = 10, unchanged[0] = 0;
  window.shown.clear();
  do_slope_for_jak(1, 11, changed.data(), unchanged.data(), 30);
  const auto lines = window.lines();
  EXPECT_TRUE(has(lines, "Frequency slopes, 10 replicates (tree 0) - Jacknifing (P=30)")) << window.all();
  int zero = 0, labels = 0;
  const std::regex label("[+-][0-9]+\\.[0-9][0-9]");
  for (const std::string& line : lines) {
    labels +=
        static_cast<int>(std::distance(std::sregex_iterator(line.begin(), line.end(), label), std::sregex_iterator()));
    for (size_t at = line.find("+0.00"); at != std::string::npos; at = line.find("+0.00", at + 1)) ++zero;
  }
  // (T2 T3) and (T4 T5 T6 T7), in every tree, have slope 0; (T4 T5) is left out.
  EXPECT_EQ(zero, 2) << window.all();
  EXPECT_EQ(labels, 2) << window.all();
  changed[4] = 3;
  EXPECT_NE(error_of([&] {
              do_slope_for_jak(1, 11, changed.data(), unchanged.data(), 30);
            }).find("All trees must have the same partitions changed/unchanged chars."),
            std::string::npos);
}

// With the same taxa in every tree the supertree holds every group that no
// group of another tree contradicts: the combinable component consensus.
// Trees pruned from one tree give a supertree with no group against it.
TEST_F(ConsensusKindsTest, SupertreesOfSameAndOfPrunedTaxa) {
  for (int rep = 0; rep < 12; ++rep) {
    data(7 + rep);
    collapse_consensuses = 0;
    const std::vector<Tree> trees = similar_trees(4, 30);
    for (const Tree& t : trees) store_tree(t);
    run("comcomp *; mixtrees * 0.3;");
    ASSERT_EQ(trees_in_mem, 6) << window.all();
    ASSERT_EQ(result_groups(stored_tree(5), nullptr), result_groups(stored_tree(4), nullptr)) << "rep " << rep;
    run("keep 0;");
    // Three trees, each the same tree without some taxa.
    const Tree whole = random_tree(100, 0);
    for (int k = 0; k < 3; ++k) {
      Tree t = whole;
      std::vector<unsigned char> drop(static_cast<size_t>(nodz), 0);
      for (int x = 0; x < nt; ++x) drop[static_cast<size_t>(x)] = pick(4) == 0;
      drop[static_cast<size_t>(k)] = 0, drop[static_cast<size_t>(k) + 3] = 0;
      pruntaxa(t.data(), drop.data());
      store_tree(t);
    }
    const auto lines = run("mixtrees =4 *;");
    ASSERT_EQ(trees_in_mem, 4) << window.all();
    Group in_use;  // a taxon missing from all three trees is set aside
    for (int i = 0; i < 3; ++i)
      for (int x = 0; x < nt; ++x)
        if (mem_tree[i][x]) in_use.insert(x);
    const auto truth = restricted(whole, in_use);
    for (const auto& [g, unused] : result_groups(stored_tree(3), nullptr))
      for (const Group& h : truth)
        ASSERT_FALSE(conflict(g, h)) << "rep " << rep << " " << text_of(whole, nt) << " " << text_of(stored_tree(0), nt)
                                     << " " << text_of(stored_tree(1), nt) << " " << text_of(stored_tree(2), nt)
                                     << " -> " << text_of(stored_tree(3), nt);
    EXPECT_TRUE(has(lines, "Input trees are congruent (multiple sequences not needed)")) << window.all();
    run("keep 0;");
  }
}

}  // namespace
