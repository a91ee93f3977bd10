// The comparison of two datasets' results on their trees: the enumerator of
// cell combinations, the change tests between two nodes, the escaped names
// of tag texts, the fit ranges and totals of a small combined dataset (one
// tree per dataset, lengths counted by hand), and the critical cells of hand-
// built cases.
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "compare/dataset/dataset.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "tests/support/test_files.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

using Combo = std::vector<int>;

// ---------------------------------------------------------------------------
// The enumerator of combinations
// ---------------------------------------------------------------------------

struct EnumeratorCase {
  const char* name;
  int count;
  std::set<Combo> critical;  // the combinations the trial finds critical
  std::vector<Combo> tried;  // the combinations tried, in order (empty: not checked)
  int tried_count;           // how many are tried
};

class EnumeratorTest : public ::testing::TestWithParam<EnumeratorCase> {
 protected:
  void SetUp() override { dcomp_run = DatasetComparison{}; }
};

TEST_P(EnumeratorTest, TriesSizesInOrderWithinTheCutOffs) {
  const EnumeratorCase& c = GetParam();
  std::vector<Combo> tried;
  const int found = try_combinations(c.count, [&](const Combo& combo) {
    tried.push_back(combo);
    return c.critical.count(combo) > 0;
  });
  EXPECT_EQ(found, !c.critical.empty());
  EXPECT_EQ(static_cast<int>(tried.size()), c.tried_count);
  if (!c.tried.empty()) {
    EXPECT_EQ(tried, c.tried);
  }
  EXPECT_EQ(dcomp_run.numcombs, c.tried_count);
  EXPECT_EQ(dcomp_run.numchkdcells, c.tried_count);
  int largest = 0;
  for (const Combo& t : tried) largest = std::max(largest, static_cast<int>(t.size()));
  EXPECT_EQ(dcomp_run.maxnumelems, largest);
}

std::vector<Combo> sizes_below_three_then_three() {
  std::vector<Combo> out;
  for (int x = 0; x <= 11; ++x) out.push_back({x});
  for (int x = 1; x <= 11; ++x) out.push_back({0, x});
  for (int x = 2; x <= 11; ++x) out.push_back({0, 1, x});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Cases, EnumeratorTest,
                         ::testing::Values(
                             // Only {1} critical among three: every single, no pair.
                             EnumeratorCase{"OnlyOneOfThree", 3, {{1}}, {{0}, {1}, {2}}, 3},
                             // Every combination of a size is tried once one of them is critical.
                             EnumeratorCase{"AllOfTheSuccessfulSize",
                                            4,
                                            {{0, 1}},
                                            {{0}, {1}, {2}, {3}, {0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}},
                                            10},
                             // 25 candidates: nothing numbered 12 or more; size 3 ends at {0,1,11}.
                             EnumeratorCase{"CutOffAtTwelve", 25, {{0, 1, 11}}, sizes_below_three_then_three(), 33},
                             // 20 candidates, none critical: sizes 1 to 12 try 12, 11, ... 1.
                             EnumeratorCase{"CutOffEndsAtSizeTwelve", 20, {}, {}, 78},
                             // 19 candidates: no cut-off, every combination of every size.
                             EnumeratorCase{"NoCutOffBelowTwenty", 19, {}, {}, (1 << 19) - 1},
                             EnumeratorCase{"None", 0, {}, {}, 0}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(EnumeratorCounters, HundredMillionCombinationsRollOver) {
  dcomp_run = DatasetComparison{};
  dcomp_run.numcombs = 100000000 - 3;
  try_combinations(2, [](const Combo&) { return false; });  // {0} {1} {0,1}
  EXPECT_EQ(dcomp_run.numcombs, 0);
  EXPECT_EQ(dcomp_run.bignumcombs, 1);
  try_combinations(1, [](const Combo&) { return false; });
  EXPECT_EQ(dcomp_run.numcombs, 1);
  EXPECT_EQ(dcomp_run.bignumcombs, 1);
}

// ---------------------------------------------------------------------------
// Interpreter fixtures
// ---------------------------------------------------------------------------

class DcompFitsTest : public QuietInterpreterTest {
 protected:
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    dcomp_run = DatasetComparison{};
  }

  // A combined dataset of the given command text whose first `first` columns
  // are the first dataset's and the rest the second's (no continuous
  // characters), the trees read, tree i < split in group 1, the rest in 2.
  void load(const std::string& data, const std::string& trees, int first, int split) {
    run(data + "hold 20;\n" + trees);
    ASSERT_GT(nt, 0) << window.all();
    ASSERT_GT(trees_in_mem, 0) << window.all();
    firstnc = first;
    secnc = nc - first;
    totcont = 0;
    firstax = nt;
    tottax = nt;
    firsttrees = split;
    for (int t = 0; t < trees_in_mem; ++t) treegroup[t][0] = t < split ? 1u : 2u;
    dcomp_run.trunamesize = Namesize;
    optmem();
  }

  // The node of tree t that holds exactly the named taxa.
  static int node_of(int t, const std::string& taxa) {
    const int* tree = gettre(t);
    std::set<int> want;
    for (char ch : taxa) want.insert(ch - 'A');
    for (int v = nt; v < tree[nt]; ++v) {
      std::set<int> below;
      for (int x = 0; x < nt; ++x) {
        if (!tree[x]) continue;
        int u = x;
        while (u != nt && u != v) u = tree[u];
        if (u == v) below.insert(x);
      }
      if (below == want) return v;
    }
    return -1;
  }

  static bool cell_marked(const std::vector<uint32_t>& rows, int taxon, int column) {
    return rows[static_cast<size_t>(taxon) * static_cast<size_t>(critical_cells) + static_cast<size_t>(column / 32)] >>
               (column % 32) &
           1;
  }
  static std::vector<std::pair<int, int>> marked(const std::vector<uint32_t>& rows) {
    std::vector<std::pair<int, int>> out;
    for (int t = 0; t < nt; ++t)
      for (int c = 0; c < critical_cells * 32; ++c)
        if (cell_marked(rows, t, c)) out.emplace_back(t, c);
    return out;
  }
};

// ---------------------------------------------------------------------------
// Change tests
// ---------------------------------------------------------------------------

struct ChangeCase {
  const char* name;
  uint32_t a, b;  // the cells of nodes a and b (continuous: low 16 bits the minimum)
  int apo;        // thisisapo
  int ambapo;     // thisisambapo with sets[a] = the cell of a
};

class ChangeTest : public DcompFitsTest, public ::testing::WithParamInterface<std::pair<bool, ChangeCase>> {};

TEST_P(ChangeTest, ComparesTheCellsOfTwoNodes) {
  const bool continuous = GetParam().first;
  const ChangeCase& c = GetParam().second;
  run("nstates 32;\nxread 2 4\n&[cont]\nA 1\nB 2\nC 3\nD 4\n&[num]\nA 0\nB 0\nC 1\nD 1\n;\n");
  ASSERT_EQ(nc, 2) << window.all();
  const int col = continuous ? 0 : 1;
  ASSERT_EQ(charcodes[col].continuous != 0, continuous);
  set_node_cell(0, col, c.a);
  set_node_cell(1, col, c.b);
  std::vector<uint32_t> sets = {c.a, c.b, 0, 0};
  EXPECT_EQ(thisisapo(col, 0, 1), c.apo);
  EXPECT_EQ(thisisambapo(col, 0, 1, sets.data()), c.ambapo);
  // An inactive character or one of weight 0 never changes.
  charcodes[col].active = 0;
  EXPECT_EQ(thisisapo(col, 0, 1), 0);
  EXPECT_EQ(thisisambapo(col, 0, 1, sets.data()), 0);
  charcodes[col].active = 1;
  charcodes[col].weight = 0;
  EXPECT_EQ(thisisapo(col, 0, 1), 0);
  EXPECT_EQ(thisisambapo(col, 0, 1, sets.data()), 0);
}

constexpr uint32_t range(uint32_t lo, uint32_t hi) { return lo | hi << 16; }

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeTest,
    ::testing::Values(std::pair{false, ChangeCase{"Disjoint", 0b001, 0b110, 1, 1}},
                      std::pair{false, ChangeCase{"Shared", 0b011, 0b110, 0, 1}},
                      std::pair{false, ChangeCase{"Contained", 0b011, 0b010, 0, 0}},
                      std::pair{false, ChangeCase{"Equal", 0b100, 0b100, 0, 0}},
                      std::pair{true, ChangeCase{"RangesApart", range(1000, 2000), range(2500, 3000), 1, 1}},
                      std::pair{true, ChangeCase{"RangesTouch", range(1000, 2000), range(2000, 3000), 0, 1}},
                      std::pair{true, ChangeCase{"BBelow", range(2000, 3000), range(1000, 1500), 1, 1}},
                      std::pair{true, ChangeCase{"BInside", range(1000, 3000), range(1500, 2500), 0, 0}},
                      std::pair{true, ChangeCase{"BOverTheTop", range(1000, 3000), range(1500, 3500), 0, 1}}),
    [](const auto& test) {
      return std::string(test.param.first ? "Continuous" : "Discrete") + test.param.second.name;
    });

// ---------------------------------------------------------------------------
// Escaped names
// ---------------------------------------------------------------------------

TEST_F(DcompFitsTest, EscapedNamesOfTagTexts) {
  const std::string longname(300, 'x');
  run("xread 3 4\nA 000\nB 111\nC 000\nD 111\n;\ncnames {0 a<b_&_c's; {1 " + longname + "; {2 'q\"x>y; ;\n");
  ASSERT_EQ(nc, 3) << window.all();
  const std::string x64(64, 'x'), x32(32, 'x'), x256(256, 'x');
  const std::vector<std::tuple<int, int, std::string, std::string>> cases = {
      {0, 0, "a-b_n_cs", "a-b_n_cs"},
      {2, 0, "qx+y", "qx+y"},
      {1, 0, x32, x32},      // at least 32 characters are read
      {1, 64, x64, x32},     // the name size of the run, when larger
      {1, 2048, x256, x32},  // never more than 256
  };
  for (const auto& [column, size, full, cut] : cases) {
    dcomp_run.trunamesize = size;
    EXPECT_EQ(truncnam(column), full) << column << " " << size;
    EXPECT_EQ(trutruncnam(column), cut) << column << " " << size;
  }
}

// ---------------------------------------------------------------------------
// Fit ranges and totals
// ---------------------------------------------------------------------------

// Columns 0-2 belong to the first dataset, 3-5 to the second (pairs 0-3,
// 1-4, 2-5). Tree 0 is the first dataset's ladder, tree 1 the second's.
const char* const six_taxa =
    "xread 6 6\n"
    "A 000000\n"
    "B 010011\n"
    "C 110011\n"
    "D 101100\n"
    "E 101100\n"
    "F 101100\n;\n";

TEST_F(DcompFitsTest, FitRangesAndTotalsOfOneTreePerDataset) {
  // Lengths counted by hand (Fitch) on the two trees.
  const std::vector<std::pair<double, double>> lengths = {{1, 2}, {2, 1}, {1, 1}, {1, 1}, {2, 1}, {2, 1}};
  struct Case {
    const char* name;
    const char* trees;
    double atreesa, atreesb, btreesa, btreesb;
  };
  const std::vector<Case> cases = {
      {"complete", "tread (A (B (C (D (E F))))) * (A ((B C) (D (E F))));\n", 4, 5, 4, 3},
      // The second tree lacks F: it is pruned from every tree and the
      // incomplete tree sets no total of the other dataset's characters.
      {"incomplete", "tread (A (B (C (D (E F))))) * (A ((B C) (D E)));\n", 4, 5, -1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(six_taxa, c.trees, 3, 1);
    complens.assign(static_cast<size_t>(nc), CharFitRange{});
    dcomp_run.atreesa = dcomp_run.atreesb = dcomp_run.btreesa = dcomp_run.btreesb = -1;
    std::vector<unsigned char> unshared(static_cast<size_t>(nt), 0);
    for (int t = 0; t < trees_in_mem; ++t)
      for (int x = 0; x < nt; ++x)
        if (!gettre(t)[x]) unshared[static_cast<size_t>(x)] = 1;
    const std::vector<int> before = std::vector<int>(gettre(0), gettre(0) + nodz);
    for (int t = 0; t < trees_in_mem; ++t) processtree(t, unshared.data());
    for (int k = 0; k < nc; ++k) {
      const CharFitRange& f = complens[static_cast<size_t>(k)];
      EXPECT_EQ(f.min_first, lengths[k].first) << k;
      EXPECT_EQ(f.max_first, lengths[k].first) << k;
      EXPECT_EQ(f.min_second, lengths[k].second) << k;
      EXPECT_EQ(f.max_second, lengths[k].second) << k;
    }
    EXPECT_EQ(dcomp_run.atreesa, c.atreesa);
    EXPECT_EQ(dcomp_run.atreesb, c.atreesb);
    EXPECT_EQ(dcomp_run.btreesa, c.btreesa);
    EXPECT_EQ(dcomp_run.btreesb, c.btreesb);
    EXPECT_EQ(dcomp_run.warn_discrepancies, 0);
    // The trees in memory are left as they were.
    EXPECT_EQ(std::vector<int>(gettre(0), gettre(0) + nodz), before);
    reset_interpreter();
  }
}

TEST_F(DcompFitsTest, OnlyTheSecondDatasetsTreesAreComparedForDiscrepancies) {
  // Two trees per dataset, each pair of different lengths for its own
  // characters: the first pair is only stored (the last one stands).
  load(six_taxa,
       "tread (A (B (C (D (E F))))) * (A ((B C) (D (E F)))) * (A ((B C) (D (E F)))) * (A (B (C (D (E F)))));\n", 3, 2);
  complens.assign(static_cast<size_t>(nc), CharFitRange{});
  processtree(0, nullptr);
  processtree(1, nullptr);
  EXPECT_EQ(dcomp_run.atreesa, 4);
  EXPECT_EQ(dcomp_run.atreesb, 3);
  EXPECT_EQ(dcomp_run.warn_discrepancies, 0);
  processtree(2, nullptr);
  EXPECT_EQ(dcomp_run.warn_discrepancies, 0);
  processtree(3, nullptr);  // the second dataset's own characters: 3 then 5
  EXPECT_EQ(dcomp_run.warn_discrepancies, 1);
  EXPECT_EQ(dcomp_run.btreesb, 3);
  EXPECT_EQ(dcomp_run.btreesa, 4);
  // The ranges cover both trees of each dataset.
  EXPECT_EQ(complens[0].min_first, 1);
  EXPECT_EQ(complens[0].max_first, 2);
  EXPECT_EQ(complens[4].min_second, 1);
  EXPECT_EQ(complens[4].max_second, 2);
}

TEST_F(DcompFitsTest, SwitchingTheDatasetsCharacters) {
  load(six_taxa, "tread (A (B (C (D (E F)))));\n", 3, 1);
  charcodes[4].active = 0;
  setacts(0);
  const std::vector<std::pair<int, std::vector<int>>> cases = {
      {1, {1, 1, 1, 0, 0, 0}}, {2, {0, 0, 0, 1, 0, 1}}, {3, {1, 1, 1, 1, 0, 1}}};
  for (const auto& [mode, want] : cases) {
    setacts(mode);
    std::vector<int> active;
    for (int c = 0; c < nc; ++c) active.push_back(charcodes[c].active);
    EXPECT_EQ(active, want) << mode;
  }
}

TEST_F(DcompFitsTest, TaxaOfOneDatasetOnly) {
  // Taxa 0-3 come from the first dataset, 4-5 from the second only.
  load(six_taxa, "tread (A (B (C (D E)))) * (A (B (C (E F))));\n", 3, 1);
  firstax = 4;
  taxuniquetoa.assign(1, 0);
  taxuniquetob.assign(1, 0);
  fill_taxuniques();
  EXPECT_EQ(taxuniquetoa[0], 1u << 3);  // D: not on the second dataset's tree
  EXPECT_EQ(taxuniquetob[0], 1u << 5);  // F: not on the first dataset's tree
}

// ---------------------------------------------------------------------------
// Critical cells
// ---------------------------------------------------------------------------

TEST_F(DcompFitsTest, OneCellMakesACharacterASynapomorphy) {
  // Column 0 (first dataset) is a synapomorphy of CDEF on the ladder; its
  // counterpart, column 3, differs only in C and is not.
  load(six_taxa, "tread (A (B (C (D (E F))))) * (A ((B C) (D (E F))));\n", 3, 1);
  chartochar = {3, 4, 5, 0, 1, 2};
  typeofdiff.assign(static_cast<size_t>(nc), 0);
  critical_cells = 1;
  acellstat.assign(static_cast<size_t>(nt), 0);
  const int cdef = node_of(0, "CDEF");
  ASSERT_GE(cdef, nt);
  optimize(gettre(0));
  ASSERT_EQ(thisisapo(0, cdef, gettre(0)[cdef]), 1);
  ASSERT_EQ(thisisapo(3, cdef, gettre(0)[cdef]), 0);
  const int states = charcodes[0].numstates;
  guess_dacells(0, 3, 0, cdef, acellstat);
  EXPECT_EQ(marked(acellstat), (std::vector<std::pair<int, int>>{{2, 0}}));
  EXPECT_EQ(typeofdiff[0], 0);
  EXPECT_EQ(charcodes[0].numstates, states);
  EXPECT_EQ(node_cell(2, 0), 2u);  // C keeps its own state 1
}

TEST_F(DcompFitsTest, EqualCellsPutTheDifferenceDownToTheSettings) {
  load(six_taxa, "tread (A (B (C (D (E F))))) * (A ((B C) (D (E F))));\n", 3, 1);
  typeofdiff.assign(static_cast<size_t>(nc), 0);
  critical_cells = 1;
  acellstat.assign(static_cast<size_t>(nt), 0);
  guess_dacells(1, 4, 0, node_of(0, "DEF"), acellstat);  // columns 1 and 4 agree in every taxon
  EXPECT_EQ(typeofdiff[1], DIFF_SETTINGS);
  EXPECT_TRUE(marked(acellstat).empty());
}

// A length trial marks the cells of the own character only when giving the
// counterpart the own character's states there shortens it on the own trees.
TEST_F(DcompFitsTest, LengthCriterionMarksOnlyTheCellsThatShortenTheCounterpart) {
  using Marks = std::vector<std::pair<int, int>>;
  const struct {
    const char* what;
    const char* data;
    const char* trees;
    Marks first;                  // cells marked for the first dataset's trees
    std::optional<Marks> second;  // for the second's, when the case says
  } cases[] = {
      // On both trees the counterpart changes on a branch where the own
      // character does not (X for the first pair, Y for the reverse one), but
      // giving it the own character's cell there shortens it by nothing.
      {"no decrease", "xread 2 4\nA 20\nB 20\nX 21\nY 00\n;\n", "tread (A (B (X Y))) * (A (B (X Y)));\n", {}, Marks{}},
      // The counterpart (column 1) is longer on the first dataset's tree
      // because of taxon D; giving D the own character's state shortens it
      // there by 1 and lengthens it on the second dataset's tree.
      {"shorter on the own tree",
       "xread 2 5\nA 00\nB 00\nC 11\nD 10\nE 11\n;\n",
       "tread (A (B ((C D) E))) * (A (D (B (C E))));\n",
       {{3, 0}},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    load(c.data, c.trees, 1, 1);
    chartochar = {1, 0};
    critical_cells = 1;
    show_critical = 2;
    dcomp_run.numcombs = 0;
    acellstat.assign(static_cast<size_t>(nt), 0);
    bcellstat.assign(static_cast<size_t>(nt), 0);
    fill_critical_length();
    EXPECT_GT(dcomp_run.numcombs, 0);
    EXPECT_EQ(marked(acellstat), c.first);
    if (c.second) {
      EXPECT_EQ(marked(bcellstat), *c.second);
    }
  }
}

TEST_F(DcompFitsTest, WholeComparisonOfOneTreePerDataset) {
  load(six_taxa, "tread (A (B (C (D (E F))))) * (A ((B C) (D (E F))));\n", 3, 1);
  chartochar = {3, 4, 5, 0, 1, 2};
  show_critical = 1;
  fill_tree_interactions();
  // The second dataset's characters are as long on the first dataset's tree as on their own.
  EXPECT_TRUE(mentions(window.lines(), "longer than the trees for the other.")) << window.all();
  EXPECT_EQ(dcomp_run.atreesa, 4);
  EXPECT_EQ(dcomp_run.btreesb, 3);
  EXPECT_EQ(complens[0].min_second, 2);
  // Pair 0-3: the cell of C alone makes column 0 a synapomorphy of CDEF on
  // the first dataset's tree, and column 3 one of DEF on the second's.
  // Pair 2-5: column 2 is a synapomorphy of DEF on the ladder, column 5 is
  // not (the root of 5 is ambiguous, so DEF and CDEF share state 0); the
  // candidates are C and B (siblings on the way up), D and EF (below DEF):
  // each alone takes the synapomorphy away. On the second tree column 5 is
  // a synapomorphy of BC and column 2 is not: B and C each alone.
  // Pair 1-4 agrees in every cell.
  EXPECT_EQ(marked(acellstat), (std::vector<std::pair<int, int>>{{1, 2}, {2, 0}, {2, 2}, {3, 2}, {4, 2}, {5, 2}}));
  EXPECT_EQ(marked(bcellstat), (std::vector<std::pair<int, int>>{{1, 2}, {2, 0}, {2, 2}}));
  // A cell critical for both datasets' trees counts once.
  EXPECT_EQ(dcomp_run.comp_critical_cells, 6);
  EXPECT_EQ(dcomp_run.comp_critical_settings, 0);
  EXPECT_EQ(dopiwe, 0);
}

TEST_F(DcompFitsTest, WhatTheComparisonLeavesForEachSetting) {
  const char* const both = "tread (A (B (C (D (E F))))) * (A ((B C) (D (E F))));\n";
  struct Case {
    const char* name;
    const char* trees;
    int split;
    int show;
    bool fits;     // the character fits were computed
    int critical;  // critical cells counted
  };
  const std::vector<Case> cases = {
      // Only the first dataset's trees: the unique-taxa sets alone.
      {"OneDatasetsTrees", "tread (A (B (C (D (E F))))) * (A (B (C (D (F E)))));\n", 2, 7, false, 0},
      {"NothingAsked", both, 1, 0, false, 0},
      // The fit report alone: fits, but no critical-cell search.
      {"FitsOnly", both, 1, 4, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(six_taxa, c.trees, 3, c.split);
    chartochar = {3, 4, 5, 0, 1, 2};
    show_critical = c.show;
    fill_tree_interactions();
    EXPECT_EQ(!complens.empty(), c.fits);
    EXPECT_EQ(dcomp_run.comp_critical_cells, c.critical);
    EXPECT_EQ(taxuniquetoa.size(), 1u);
    EXPECT_EQ(mentions(window.lines(), "Under given weights"), c.fits) << window.all();
    for (uint32_t w : acellstat) EXPECT_EQ(w, 0u);
    reset_interpreter();
    dcomp_run = DatasetComparison{};
  }
}

TEST_F(DcompFitsTest, BothCriteriaKeepOnlyTheCellsBothMark) {
  const char* const both = "tread (A (B (C (D (E F))))) * (A ((B C) (D (E F))));\n";
  auto cells_of = [&](int show) {
    load(six_taxa, both, 3, 1);
    chartochar = {3, 4, 5, 0, 1, 2};
    show_critical = show;
    fill_tree_interactions();
    std::pair<std::vector<uint32_t>, std::vector<uint32_t>> out{acellstat, bcellstat};
    reset_interpreter();
    dcomp_run = DatasetComparison{};
    return out;
  };
  const auto synapomorphy = cells_of(1), length = cells_of(2), either = cells_of(3), agreed = cells_of(1 | 2 | 8);
  ASSERT_EQ(synapomorphy.first.size(), length.first.size());
  bool some_length_only = false;
  for (size_t i = 0; i < synapomorphy.first.size(); ++i) {
    EXPECT_EQ(either.first[i], synapomorphy.first[i] | length.first[i]) << i;
    EXPECT_EQ(either.second[i], synapomorphy.second[i] | length.second[i]) << i;
    EXPECT_EQ(agreed.first[i], synapomorphy.first[i] & length.first[i]) << i;
    EXPECT_EQ(agreed.second[i], synapomorphy.second[i] & length.second[i]) << i;
    some_length_only |= (length.first[i] & ~synapomorphy.first[i]) || (synapomorphy.first[i] & ~length.first[i]);
  }
  EXPECT_TRUE(some_length_only);  // the two criteria differ here, so the intersection shows
}

TEST_F(DcompFitsTest, TaxaLeftOutOfConsensusTreesAndBremerData) {
  ScratchDir scratch;
  // The same taxon twice, the last name without a line end.
  const std::string names = scratch.write("taxa.txt", "E\n  A E\tA\nF");
  load(six_taxa, "tread (A (B (C (D (E F))))) * (A ((B C) (D E)));\n", 3, 1);
  chartochar = {3, 4, 5, 0, 1, 2};
  dcomp_run.user_taxelim_name = names;
  user_wants_brems = 1;
  fill_tree_interactions();
  EXPECT_TRUE(has(window.lines(), "Read from " + names + " 3 taxa to eliminate from consensus/comparisons"))
      << window.all();
  EXPECT_EQ(dcomp_run.user_taxelim_list, (std::vector<unsigned char>{1, 0, 0, 0, 1, 1}));
  // F is missing from the second dataset's tree: the taxa the Bremer
  // comparison adds one by one, and the taxa whose cells it does not compare.
  EXPECT_EQ(dcomp_run.addtaxlis, (std::vector<int>{5, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(dcomp_run.isuniquetax, (std::vector<unsigned char>{0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(dcomp_run.tlist.size(), 3u);
  EXPECT_EQ(dcomp_run.startbremsup.size(), static_cast<size_t>(nodz));
  // The left-out taxa are not in the consensus trees.
  for (int x : {0, 4, 5}) {
    EXPECT_EQ(dcomp_run.consfora[static_cast<size_t>(x)], 0) << x;
    EXPECT_EQ(dcomp_run.consforb[static_cast<size_t>(x)], 0) << x;
  }
  EXPECT_NE(dcomp_run.consfora[1], 0);

  // A word that is no taxon name stops the comparison.
  dcomp_run.user_taxelim_name = scratch.write("bad.txt", "A\nZed\n");
  EXPECT_NE(error_of([] { fill_tree_interactions(); }).find("Sorry, unrecognized taxon name in"), std::string::npos);
}

}  // namespace
