// The frame around search commands: what the check before a command leaves
// for a search command's handler (a probe put in the place of the handler of
// mult), the checks of the trees in memory before a search, the staged error
// margin of landmark swapping, and the dump of the working tree.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/frame/frame.h"
#include "search/search.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

// What the probe saw when it ran in the place of a search command's handler.
struct Seen {
  bool ran = false;
  int searching = 0, reports = 0, trees = 0, binary = 1;
  bool packed = false;
  double best = 0, subopt = 0;
  uint64_t rearrangements = 0;
};
Seen seen;

// Every tree in memory has at most two children under each node.
int all_binary() {
  for (int i = 0; i < trees_in_mem; ++i) {
    std::vector<int> children(static_cast<size_t>(nodz), 0);
    const int* t = mem_tree[i];
    for (int v = 0; v < t[nt]; ++v)
      if (v != nt && t[v] >= nt && ++children[static_cast<size_t>(t[v])] > 2) return 0;
  }
  return 1;
}

void probe() {
  seen.ran = true;
  seen.searching = doing_a_search;
  seen.reports = no_reports_yet;
  seen.trees = trees_in_mem;
  seen.packed = schtag != 0;
  seen.best = overall_bestscore;
  seen.subopt = suboptimal;
  seen.rearrangements = numrearrangs;
  seen.binary = trees_are_packed ? 1 : all_binary();
  while (peep() != ';' && peep() > 0) gtch();
}

CommandEntry* entry_named(const char* name) {
  for (CommandEntry* e = comtable; e->name; ++e)
    if (!std::strcmp(e->name, name)) return e;
  return nullptr;
}

class SearchFrame : public QuietInterpreterTest {
 protected:
  Keep<CommandHandler> mult{entry_named("mult")->handler, probe};
  Keep<double> subopt{suboptimal, 0.0};

  void SetUp() override {
    QuietInterpreterTest::SetUp();
    seen = Seen{};
  }
  void read_six() {
    run("xread 5 6\nA 00000\nB 01001\nC 11011\nD 11100\nE 10110\nF 10111\n;");
    ASSERT_NE(datatag, 0u);
  }
};

TEST_F(SearchFrame, NothingBeforeData) {
  run("mult;");
  EXPECT_TRUE(seen.ran);
  EXPECT_EQ(seen.searching, 0);
  EXPECT_FALSE(seen.packed);
}

TEST_F(SearchFrame, ColonOnlySetsOptions) {
  read_six();
  numrearrangs = 55;
  no_reports_yet = 0;
  suboptimal = 2.7;
  run("mult: ;");
  EXPECT_TRUE(seen.ran);
  EXPECT_EQ(seen.searching, 0);
  EXPECT_FALSE(seen.packed);
  EXPECT_EQ(seen.rearrangements, 55u);
  EXPECT_EQ(seen.reports, 0);
  EXPECT_DOUBLE_EQ(seen.subopt, 2.7);
}

TEST_F(SearchFrame, SearchCommandStartsFromCleanState) {
  read_six();
  numrearrangs = 55;
  run("mult;");
  EXPECT_EQ(seen.searching, 1);
  EXPECT_TRUE(seen.packed);
  EXPECT_EQ(seen.rearrangements, 0u);
  EXPECT_EQ(seen.reports, 1);
  EXPECT_EQ(seen.best, -1);      // no trees in memory
  EXPECT_EQ(doing_a_search, 0);  // closed after the command
}

TEST_F(SearchFrame, TreesInMemoryAreCheckedAndScored) {
  read_six();
  // Scores 9, 10 and 9 as `length` gives them; the second is a polytomy and
  // the third is not rooted on A.
  run("tread (A (B (C (D (E F)))))*(A B C (D E F))*((B A) (C D) (E F));");
  ASSERT_EQ(trees_in_mem, 3);
  warning = 0;
  const std::vector<std::string> out = run("mult;");
  EXPECT_TRUE(mentions(out, "Pre-existing trees will be rooted on A (current outgroup)"));
  EXPECT_TRUE(mentions(out, "Non-binary starting trees will be dichotomized (randomly)"));
  EXPECT_EQ(seen.searching, 1);
  EXPECT_EQ(seen.binary, 1);
  EXPECT_GE(seen.trees, 1);
  // The best of the trees as length counts them after they were checked.
  double best = 1e10;
  optmem();
  for (int i = 0; i < trees_in_mem; ++i) best = std::min(best, packdownpass(mem_tree[i]));
  EXPECT_DOUBLE_EQ(seen.best, best);
}

TEST_F(SearchFrame, FractionalSuboptimalIsTruncatedWithoutImpliedWeights) {
  read_six();
  suboptimal = 2.7;
  const std::vector<std::string> out = run("mult;");
  EXPECT_TRUE(mentions(out, "Suboptimal (2.7000) reset to 2 (implied weights off, no continuous chars.)"))
      << window.all();
  EXPECT_DOUBLE_EQ(seen.subopt, 2);
  // Under implied weights a fraction is kept.
  run("piwe=;");
  suboptimal = 2.7;
  const std::vector<std::string> iw = run("mult;");
  EXPECT_FALSE(mentions(iw, "Suboptimal ("));
  EXPECT_DOUBLE_EQ(seen.subopt, 2.7);
}

TEST_F(SearchFrame, OtherCommandsPassUntouched) {
  read_six();
  numrearrangs = 55;
  run("length;");
  EXPECT_EQ(numrearrangs, 55u);
  EXPECT_EQ(schtag, 0u);
}

// ---------------------------------------------------------------------------
// Checks of the trees before a search
// ---------------------------------------------------------------------------

class TreeChecks : public SearchFrame {};

TEST_F(TreeChecks, TreeWithoutOutgroupStops) {
  read_six();
  run("tread (A (B (C (D (E F)))))*(B (C (D (E F))));");
  ASSERT_EQ(trees_in_mem, 2);
  const std::string text = error_of([] { chk_tree_status(); });
  EXPECT_NE(text.find("Tree 1 does not include current outgroup (A) and cannot be rerooted"), std::string::npos)
      << text;
  EXPECT_EQ(trees_in_mem, 2);  // nothing discarded
}

TEST_F(TreeChecks, WellFormedTreesPassUnchangedAndSilently) {
  read_six();
  run("tread (A (B (C (D (E F)))))*(A ((B C) (D (E F))));");
  const std::vector<int> before0(mem_tree[0], mem_tree[0] + nodz), before1(mem_tree[1], mem_tree[1] + nodz);
  window.shown.clear();
  chk_tree_status();
  EXPECT_TRUE(window.lines().empty()) << window.all();
  EXPECT_EQ(std::vector<int>(mem_tree[0], mem_tree[0] + nodz), before0);
  EXPECT_EQ(std::vector<int>(mem_tree[1], mem_tree[1] + nodz), before1);
}

TEST_F(TreeChecks, RootingWarnsOnceForAllTrees) {
  read_six();
  run("tread ((B A) (C D) (E F))*((C A) B (D (E F)))*(A (B (C (D (E F)))));");
  window.shown.clear();
  chk_tree_rooting();
  int warnings = 0;
  for (const std::string& line : window.lines())
    if (line.find("Pre-existing trees will be rooted on A") != std::string::npos) ++warnings;
  EXPECT_EQ(warnings, 1) << window.all();
  for (int i = 0; i < trees_in_mem; ++i) EXPECT_EQ(mem_tree[i][outgroup], nt) << i;
}

TEST_F(TreeChecks, TreesNotMatchingActiveTaxaAreListedAndDiscarded) {
  read_six();
  // Trees 1 to 11 lack taxon F; trees 0 and 12 hold every taxon.
  std::string text = "tread (A (B (C (D (E F)))))";
  for (int i = 0; i < 11; ++i) text += "*(A (B (C (D E))))";
  text += "*(A (F (C (D (E B)))));";
  run(text);
  ASSERT_EQ(trees_in_mem, 13);
  window.shown.clear();
  chk_tree_composition();
  const std::vector<std::string> out = window.lines();
  const std::vector<std::string> want = {"",
                                         "Searches require that pre-existing trees match active taxa.",
                                         "The following trees don't match:",
                                         "   1,    2,    3,    4,    5,    6,    7,    8,    9,   10,",
                                         "  11",
                                         ""};
  ASSERT_GE(out.size(), want.size()) << window.all();
  EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + static_cast<long>(want.size())), want) << window.all();
  EXPECT_TRUE(mentions(out, "Trees not matching set of active taxa will be discarded"));
  ASSERT_EQ(trees_in_mem, 2);
  EXPECT_NE(mem_tree[0][5], 0);
  EXPECT_NE(mem_tree[1][5], 0);
}

TEST_F(TreeChecks, InactiveTaxonInATreeMakesItFail) {
  read_six();
  run("tread (A (B (C (D (E F)))))*(A (B (C (D E))));taxcode - F;");
  chk_tree_composition();
  ASSERT_EQ(trees_in_mem, 1);
  EXPECT_EQ(mem_tree[0][5], 0);
}

TEST_F(TreeChecks, PolytomiesResolvedWithOneWarning) {
  read_six();
  run("tread (A B C D E F)*(A (B C D) (E F))*(A (B (C (D (E F)))));");
  window.shown.clear();
  chk_tree_polytomies();
  int warnings = 0;
  for (const std::string& line : window.lines())
    if (line.find("Non-binary starting trees will be dichotomized") != std::string::npos) ++warnings;
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(all_binary(), 1);
  for (int i = 0; i < trees_in_mem; ++i) EXPECT_EQ(mem_tree[i][nt], 2 * nt - 1) << i;
}

// Under resampling the composition is checked, and only a tree that the
// searches of a replicate left with polytomies (by collapsing the trees they
// keep) is resolved, quietly, keeping its groups: the swappers take binary
// trees only. A binary tree is neither rerooted nor changed.
TEST_F(TreeChecks, ResamplingChecksCompositionAndResolvesOnlyPolytomies) {
  read_six();
  run("tread (A (B C D) (E F))*(A (B (C (D E))))*((B A) (C (D (E F))));");
  Keep<int> resampling(jaking, 1);
  const std::vector<int> binary(mem_tree[2], mem_tree[2] + nodz);
  window.shown.clear();
  chk_tree_status();
  ASSERT_EQ(trees_in_mem, 2);
  const int* resolved = mem_tree[0];
  EXPECT_EQ(resolved[nt], 2 * nt - 1);
  auto holds = [&](const std::vector<int>& taxa) {
    for (int v = nt + 1; v < resolved[nt]; ++v) {
      int below = 0;
      for (int t = 0; t < nt; ++t) below += is_below(resolved, t, v) ? 1 : 0;
      bool all = below == static_cast<int>(taxa.size());
      for (int t : taxa) all = all && is_below(resolved, t, v);
      if (all) return true;
    }
    return false;
  };
  EXPECT_TRUE(holds({1, 2, 3}));
  EXPECT_TRUE(holds({4, 5}));
  EXPECT_FALSE(mentions(window.lines(), "Non-binary starting trees will be dichotomized")) << window.all();
  EXPECT_EQ(std::vector<int>(mem_tree[1], mem_tree[1] + nodz), binary);
}

// ---------------------------------------------------------------------------
// The staged error margin and the dump of the working tree
// ---------------------------------------------------------------------------

TEST_F(SearchFrame, StagedErrorMarginAdvancesAtItsPercentages) {
  Keep<int> landmarks(actlandnc, 1);
  Keep<int> nodes(packing_state.hinod, 199);
  set_late_plandsch_errmarg();
  EXPECT_EQ(at_stage_plandsch_errmarg, 0);
  EXPECT_EQ(plandsch_errmarg, 0);
  struct Step {
    int failures, result;
    double margin;
  };
  const std::vector<Step> steps = {{1, 1, 0},        {28, 28, 0},    {29, 1, 0.05},   {100, 100, 0.05},
                                   {130, 130, 0.05}, {131, 1, 0.15}, {198, 198, 0.15}};
  for (const Step& s : steps) {
    EXPECT_EQ(handle_late_plandsch_errmarg(s.failures), s.result) << s.failures;
    EXPECT_DOUBLE_EQ(plandsch_errmarg, s.margin) << s.failures;
  }
  // Without stages nothing changes.
  Keep<int> none(numstages_plandsch_errmarg, 0);
  EXPECT_EQ(handle_late_plandsch_errmarg(190), 190);
}

// At the last stage the landmarks kind sets its dynamic margin, once, and
// only when that margin is on.
TEST_F(SearchFrame, LastMarginStageSetsTheDynamicMarginWhenOn) {
  static int set_calls = 0;
  Keep<int> landmarks(actlandnc, 1);
  Keep<int> nodes(packing_state.hinod, 199);
  Keep<EngineKind> kind(engine_kind(CharKind::landmarks));
  engine_kind(CharKind::landmarks).set_dynamic_margin = [] { ++set_calls; };
  for (const bool dynamic : {false, true}) {
    engine_kind(CharKind::landmarks).dynamic_margin = dynamic ? +[] { return 1; } : +[] { return 0; };
    set_calls = 0;
    set_late_plandsch_errmarg();
    for (const int failures : {29, 131, 198}) handle_late_plandsch_errmarg(failures);
    EXPECT_EQ(at_stage_plandsch_errmarg, numstages_plandsch_errmarg);
    EXPECT_EQ(set_calls, dynamic ? 1 : 0) << dynamic;
  }
}

TEST_F(SearchFrame, GosaveWritesTheWorkingTree) {
  // Terminals 0 .. 8 of a comb: root 9 over 0 and node 10, node k over
  // terminal k - 9 and node k + 1, the last node over 7 and 8.
  std::vector<int> tree(17, 0);
  tree[0] = 9;
  for (int k = 10; k <= 16; ++k) {
    tree[static_cast<size_t>(k)] = k - 1;
    tree[static_cast<size_t>(k - 9)] = k;
  }
  tree[8] = 16;
  Keep<int*> working(search_anc, tree.data());
  Keep<int> taxa(packing_state.ntax, 9);
  Keep<int> nodes(packing_state.hinod, 17);
  window.shown.clear();
  gosave(ntax);
  EXPECT_EQ(window.all(), "\ntread\n(0 (1 (2 (3 (4 (5 (6 (\n7 8 )=16 )=15 )=14 )=13 )=12 )=11 )=10 );\n");
}

}  // namespace
