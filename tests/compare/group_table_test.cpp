// The group table read as frequencies: counts against a brute force, the
// tree of the groups in more than half the trees, and frequency differences
// (count minus the count of the most frequent contradicting group). Also the
// options that the consensus commands read and the limits of nelsen.
#include "compare/group_table.h"

#include <map>

#include "compare/compare.h"
#include "tests/compare/consensus_test_util.h"
#include "tests/support/test_input.h"

namespace {

using GroupTableTest = ConsensusTreeTest;

// Two groups contradict each other when they overlap and neither holds the other. {0,1} and {1,2}
// share one taxon, fewer than either size, so they conflict; {0,1} and {0,1,2} share two, the
// whole of the first, so they do not.
bool conflict(const std::set<int>& a, const std::set<int>& b) {
  int shared = 0;
  for (int t : a) shared += b.count(t) != 0;
  return shared && shared < static_cast<int>(a.size()) && shared < static_cast<int>(b.size());
}

TEST_F(GroupTableTest, CountsMajorityTreeAndFrequencyDifferencesMatchBruteForce) {
  for (int rep = 0; rep < 40; ++rep) {
    // Between 8 and 37 taxa, so the later rounds pass 32 and need a second word in each group's
    // bit set.
    use(8 + rep % 30);
    const int n = 3 + rep % 6;
    std::vector<std::vector<int>> trees;
    const auto base = random_tree(100, 20);
    for (int i = 0; i < n; ++i) trees.push_back(pick(2) ? shuffle_internal(base) : random_tree(100, 20));
    std::map<std::set<int>, int> freq;
    for (auto& t : trees) {
      // The group of all the taxa is left out of the brute force, because the table is expected to
      // hold none.
      for (const auto& g : groups(t))
        if (static_cast<int>(g.size()) < nt) ++freq[g];
      t.resize(static_cast<size_t>(nodz), 0);
    }

    ArenaMark low(ArenaMark::Low), high(ArenaMark::High);
    Keep<char> plain(collapse_consensuses, 0);
    excluding_taxa = 0;
    cons_taxa_in_use = nt;
    set_up_group_table(nullptr);
    cons_trees_added = 0;
    std::vector<int> ends;
    for (auto& t : trees) {
      cons_cur_tree = t.data();
      addgroups(nullptr);
      // The running total after each tree: the groups first met in tree i lie from ends[i - 1] up
      // to ends[i]. docontra gets these limits below through cons_block_ends.
      ends.push_back(cons_group_count);
    }
    std::map<std::set<int>, int> counted;
    auto group_of = [](int g) {
      std::set<int> s;
      // Taxon t is bit t % 32 of word t / 32, so taxon 35 is bit 3 of word 1.
      for (int t = 0; t < nt; ++t)
        if (cons_group_sets[g][t / 32] >> (t % 32) & 1) s.insert(t);
      return s;
    };
    // Must run before docontra, which overwrites the counts. A group split over two entries would
    // keep only the later count here and fail the comparison.
    for (int g = 0; g < cons_group_count; ++g) counted[group_of(g)] = gsstored[g].count;
    ASSERT_EQ(counted, freq) << "rep " << rep;

    // The groups in more than half of the trees form a tree.
    cons_trees_added = n / 2 + 1;
    std::vector<int> majority(static_cast<size_t>(nodz), 0), counts(static_cast<size_t>(nodz), 0);
    // The threshold is the cons_trees_added set just above: for n = 4 or n = 5 it is 3, the same
    // groups as c > n / 2 picks below.
    formtree(majority.data(), counts.data(), nullptr);
    // The root's group is put in by hand, since freq leaves out the full set.
    std::set<std::set<int>> want{group(majority, nt)};
    for (const auto& [g, c] : freq)
      if (c > n / 2 && g.size() > 1) want.insert(g);
    ASSERT_EQ(groups(majority), want) << "rep " << rep;
    // Internal nodes other than the root run from nt + 1 to majority[nt] - 1. The root is skipped
    // because freq has no count for it.
    for (int v = nt + 1; v < majority[nt]; ++v) ASSERT_EQ(counts[v], freq[group(majority, v)]);

    std::vector<int> contra(static_cast<size_t>(cons_group_count), -1);
    cons_contra_counts = contra.data();
    cons_block_ends = ends.data();
    cons_quiet_contra = 1;
    use_single_tree = 0;
    docontra(n);
    for (int g = 0; g < cons_group_count; ++g) {
      const auto s = group_of(g);
      int most = 0;
      for (const auto& [h, c] : freq)
        if (conflict(s, h)) most = std::max(most, c);
      // docontra leaves the difference in the count itself. A group in 5 trees whose most frequent
      // contradictor is in 2 ends with 3; one that nothing contradicts keeps its count, and the
      // result can be negative.
      ASSERT_EQ(gsstored[g].count, freq[s] - most) << "rep " << rep << " group " << g;
    }
  }
}

class ConsensusCommandTest : public TreeFileTest {};

TEST_F(ConsensusCommandTest, OptionsReadTreesAndCutoffs) {
  // Trees 0 to 2 are in memory; "solo" holds just tree 2, while "pair" holds two trees and so
  // cannot stand for a single one.
  data(6);
  run("tread (T0 (T1 (T2 (T3 (T4 T5))))) * (T0 T1 (T2 T3 T4 T5)) * (T0 (T1 T2 T3 T4 T5));tgroup =1 (solo) 2;"
      "tgroup =2 (pair) 0 1;");
  ASSERT_EQ(trees_in_mem, 3);
  struct Case {
    const char* text;
    int* setting;
    int tree, value;
    char tables;
    const char* error;  // "" when accepted
  };
  // A setting that is neither of the two cutoffs, to show that =300 passes when no range applies.
  int other = 7;
  // A tree of -1 means that none was named. Parentheses set usetables to 1 and square brackets to
  // 0; text with no option, such as "1 2", changes no setting.
  const Case cases[] = {
      {"[1]", &majorcut, 1, 50, 0, ""},
      {"(2)", &majorcut, 2, 50, 1, ""},
      {"[{solo}]", &majorcut, 2, 50, 0, ""},
      {"[{so}]", &majorcut, 2, 50, 0, ""},
      {"[{0}]", &majorcut, 0, 50, 0, ""},
      {"=75", &majorcut, -1, 75, 0, ""},
      {"=49", &majorcut, -1, 50, 0, "Cutoff must be 50-100"},
      {"=101", &freqdifcut, -1, 0, 0, "Cutoff must be 0-100"},
      {"=0", &freqdifcut, -1, 0, 0, ""},
      {"=300", &other, -1, 300, 0, ""},
      {"=x", &majorcut, -1, 50, 0, "= must be followed by a number"},
      {"[3]", &majorcut, -1, 50, 0, "testcmd [N] requires a tree number"},
      {"[1", &majorcut, -1, 50, 0, "testcmd - expecting closing bracket or parnthesis"},
      {"[{pair}]", &majorcut, -1, 50, 0, "Group name should contain one (and only one) tree"},
      {"[{nothing}]", &majorcut, -1, 50, 0, "No tree-group named \"nothing\""},
      {"[{solo]", &majorcut, -1, 50, 0, "Expected closing braces for group"},
      {"[{}]", &majorcut, -1, 50, 0, "Expected a valid tree-group name"},
      {"1 2", &majorcut, -1, 50, 0, ""},
  };
  for (const Case& c : cases) {
    // Each case starts from the same settings. The 9 in usetables and the -5 in tree are values no
    // case expects, so a result that was never written shows up.
    majorcut = 50, freqdifcut = 0, other = 7;
    usetables = 9;
    current_command = "testcmd";
    StringInput in(c.text);
    int tree = -5;
    const std::string error = error_of([&] { tree = getops(c.setting); });
    // For rejected text only the message is compared; the other columns of those rows are not
    // checked.
    if (*c.error) {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
      continue;
    }
    EXPECT_EQ(error, "") << c.text;
    EXPECT_EQ(tree, c.tree) << c.text;
    EXPECT_EQ(*c.setting, c.value) << c.text;
    EXPECT_EQ(usetables, c.tables) << c.text;
  }
}

TEST_F(ConsensusCommandTest, FiftyFloatingItemsAtMostAndTwoTaxaAtLeast) {
  data(53);
  std::string tree = "T52";
  // Builds a fully nested tree from the inside out, (T0 (T1 ... (T51 T52))), stored twice.
  for (int t = 51; t >= 0; --t) tree = "(T" + std::to_string(t) + " " + tree + ")";
  run("tread " + tree + " * " + tree + ";");
  ASSERT_EQ(trees_in_mem, 2);
  // Floating items are lettered a to y and then A to Y, 25 each, with z unused. Taxa 0 to 49 fill
  // all 50 places, and one more is refused below.
  auto lines = run("nelsen / / 0.49;");
  EXPECT_TRUE(has(lines, "a: T0 (0)"));
  EXPECT_TRUE(has(lines, "y: T24 (24)"));
  EXPECT_TRUE(has(lines, "A: T25 (25)"));
  EXPECT_TRUE(has(lines, "Y: T49 (49)"));
  EXPECT_FALSE(mentions(lines, "z:"));
  lines = run("nelsen / / 0.50;");
  EXPECT_TRUE(has(lines, "Cannot show location for more than 50 taxa/nodes")) << window.all();
  // Leaving out 51 of the 53 taxa still gives a consensus of two; leaving out 52 leaves one, which
  // is an error.
  EXPECT_TRUE(mentions(run("nelsen / 0.50;"), "Strict consensus of 2 trees (51 taxa excluded)"));
  EXPECT_TRUE(mentions(run("nelsen / 0.51;"), "consensus of 1 taxa?"));
}

TEST_F(ConsensusCommandTest, CollapsingNoteOnlyUnderARuleAndNeverWhileResampling) {
  data(5);
  run("tread (T0 (T1 (T2 (T3 T4)))) * (T0 (T2 (T1 (T3 T4))));");
  const std::string note = "temporarily collapsed (when min. branch length = 0)";
  EXPECT_TRUE(mentions(run("nelsen;"), note));
  {
    // With no collapsing rule the note goes, but the consensus is still made.
    Keep<CollapseRule> none(mark_supported, nocollapse);
    const auto lines = run("nelsen;");
    EXPECT_FALSE(mentions(lines, "Note:"));
    EXPECT_TRUE(mentions(lines, "Strict consensus of 2 trees (0 taxa excluded)"));
  }
  {
    Keep<char> off(collapse_consensuses, 0);
    EXPECT_FALSE(mentions(run("nelsen;"), "Note:"));
  }
  // Besides printing the warning, this call turns collapsing off, so it comes after the checks
  // that need it on.
  no_temp_colla_warn("Frequencies are exact: ");
  EXPECT_TRUE(mentions(window.lines(), "Frequencies are exact: temporary collapsing will be deactivated"));
  EXPECT_EQ(collapse_consensuses, 0);
}

TEST_F(ConsensusCommandTest, ResamplingWrapperKeepsOnlyTheUsersMarks) {
  data(6);
  run("tread (T0 (T1 (T2 (T3 (T4 T5))))) * (T0 (T1 (T3 (T2 T4))));");
  ASSERT_EQ(trees_in_mem, 2);
  std::vector<signed char> excluded(static_cast<size_t>(nodz), 0);
  excluded[1] = 1;
  std::vector<int> result(static_cast<size_t>(nodz), 0);
  Keep<int> resampling(jaking, 1);
  // Emptied so that the search for the note sees only what the next call prints.
  window.shown.clear();
  EXPECT_EQ(error_of([&] { do_strict_for_jak(result.data(), excluded.data(), 1); }), "");
  EXPECT_FALSE(mentions(window.lines(), "Note:"));
  // T1 is the user's, T5 is missing from a tree: both are out, only T1 stays marked.
  EXPECT_EQ(std::vector<signed char>(excluded.begin(), excluded.begin() + nt),
            (std::vector<signed char>{0, 1, 0, 0, 0, 0}));
  // Without T1 and T5 the trees are (T0 (T2 (T3 T4))) and (T0 (T3 (T2 T4))). They share {2,3,4}
  // but differ inside it, {3,4} against {2,4}, so only that group and the root's remain.
  EXPECT_EQ(groups(std::vector<int>(result.begin(), result.end())), (std::set<std::set<int>>{{0, 2, 3, 4}, {2, 3, 4}}));
  // With the trees dropped from memory, the wrapper must report an error instead of a consensus.
  run("keep 0;");
  EXPECT_TRUE(mentions({error_of([&] { do_strict_for_jak(result.data(), excluded.data(), 0); })},
                       "The search commands must include options for tree-calculation"));
}

}  // namespace
