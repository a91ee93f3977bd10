// Terminals and internal nodes checked against the rules of their complexes,
// and the fix that rewrites offending terminals: every row it touches fits
// afterwards with as few changed cells as a brute force over the valid
// combinations finds; different seeds choose among equally close ones; and
// whatever stops a fix, the next scoring refuses the offenders instead of
// rewriting them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "links/links.h"
#include "optim/optim.h"
#include "output/output.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

// tail (0) rules color (1): color inapplicable when tail is absent; keel (2)
// rules hook (3): hook bent when keel is sharp. Beta breaks the first rule,
// Gamma the second, and Zeta (made inactive by some tests) the first.
constexpr const char* data_text =
    "xread 4 8 Alpha 0-00 Beta 0100 Gamma 1010 Delta 1111 Eps 1000 Zeta 0011 Eta 0-11 Theta 0-01 ;"
    "cnames {0 tail absent present; {1 color red blue; {2 keel blunt sharp; {3 hook straight bent; ;"
    "xlinks tail :absent < color - > ; xlinks keel :sharp < hook bent > ;";

// The valid combinations of each complex, by hand: -1 inapplicable.
const std::vector<std::vector<std::vector<int>>> valid = {
    {{0, -1}, {1, 0}, {1, 1}},
    {{0, 0}, {0, 1}, {1, 1}},
};
const int complex_chars[2][2] = {{0, 1}, {2, 3}};

class RuleChecks : public TrappedInterpreterTest {
 protected:
  void SetUp() override {
    TrappedInterpreterTest::SetUp();
    quiet();
    run("xwipe; xlinks=3;");
    run(data_text);
    ASSERT_NE(LinkList, nullptr);
  }
  // The cells of taxon t for complex k (-1 inapplicable, -2 missing, else the state).
  static std::vector<int> cells(int t, int k) {
    std::vector<int> out;
    for (int c : complex_chars[k]) {
      const uint32_t cell = matrix_cell(t, c);
      out.push_back(cell == MISSING ? -2 : (cell & INAPPSET) == INAPPSET ? -1 : __builtin_ctz(cell));
    }
    return out;
  }
  // The fewest cells of a row that must change for it to fit a valid combination.
  static int fewest_changes(const std::vector<int>& row, int k) {
    int best = 99;
    for (const std::vector<int>& comb : valid[static_cast<size_t>(k)]) {
      int changes = 0;
      for (size_t m = 0; m < row.size(); ++m) {
        const bool fits = row[m] == -2 || (comb[m] == -1 ? row[m] == -1 : row[m] == comb[m] || row[m] == -1);
        changes += !fits;
      }
      best = std::min(best, changes);
    }
    return best;
  }
  static std::vector<std::vector<int>> all_rows() {
    std::vector<std::vector<int>> out;
    for (int t = 0; t < nt; ++t)
      for (int k = 0; k < 2; ++k) out.push_back(cells(t, k));
    return out;
  }
  std::string fix(int seed, int very_random) {
    run(fmt("rseed %i;", seed));
    window.shown.clear();
    if (!with_trap_frame([&] { fix_offending_terminals(very_random); })) ADD_FAILURE() << window.all();
    return window.all();
  }
};

TEST_F(RuleChecks, OffendersAreReportedWithTheirLeastChanges) {
  run("taxcode - Zeta;");
  run("tread (Alpha (Beta (Gamma (Delta (Eps (Zeta (Eta Theta)))))));");
  set_status_reports(1);
  run("scores;");
  const std::string out = window.all();
  EXPECT_NE(out.find("   Complex     Taxon               Changes needed (minimal)\n"
                     "  ---------------------------------------------------------\n"
                     "     0       1 Beta                1:-; or 0:1\n"
                     "     1       2 Gamma               2:0; or 3:1\n"
                     "  ---------------------------------------------------------\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("current rules are violated for 2 complex(es)"), std::string::npos);
  // Without status reports, the names whole and no changes.
  set_status_reports(0);
  run("scores;");
  const std::string plain = window.all();
  EXPECT_NE(plain.find("   Complex     Taxon \n  -----------------------------------------\n     0       1 Beta\n"
                       "     1       2 Gamma\n\n"),
            std::string::npos)
      << plain;
}

TEST_F(RuleChecks, OffendersJoinTheGroupsAsked) {
  pack_inapp_nuclei();
  ASSERT_EQ(inappnucs, 2);
  reporviols = 0;
  EXPECT_EQ(check_taxon_legality(0, 1u << 5), 0);
  EXPECT_EQ(check_taxon_legality(1, 1u << 6), 0);
  for (int t = 0; t < nt; ++t) EXPECT_EQ(taxgroup[t] & 0x60u, t == 1 || t == 5 ? 0x20u : t == 2 ? 0x40u : 0u) << t;
  // A terminal with "-" for a dependent that must be applicable fits: the
  // entry counts as missing.
  run("xread 4 4 Alpha 0-00 Beta 1-11 Gamma 1011 Delta 1101 ; xlinks 0 :0 < 1 - > ; xlinks 2 :1 < 3 1 > ;");
  pack_inapp_nuclei();
  EXPECT_EQ(check_taxon_legality(0, 0), 1);
  EXPECT_EQ(check_taxon_legality(1, 0), 1);
}

// The members' sets written into the rows of internal nodes: a node fits
// when one of its combinations of states does; the others get the complex
// number added to their labels.
TEST_F(RuleChecks, InternalNodesAreCheckedAgainstTheRules) {
  run("taxcode - Beta Gamma Zeta;");
  run("tread (Alpha (Delta (Eps (Eta Theta))));");
  optmem();
  const int* tree = mem_tree[0];
  std::vector<std::string> kept(static_cast<size_t>(nodz), "");
  std::vector<char*> labels(static_cast<size_t>(nodz));
  for (size_t v = 0; v < labels.size(); ++v) labels[v] = kept[v].data();
  std::string root_label = "x";
  labels[static_cast<size_t>(nt)] = root_label.data();
  const Keep<char**> own = keep_nodmsg(labels.data());
  auto set = [](int v, uint32_t tail, uint32_t color, uint32_t keel, uint32_t hook) {
    set_node_row_cell(v, 0, tail);
    set_node_row_cell(v, 1, color);
    set_node_row_cell(v, 2, keel);
    set_node_row_cell(v, 3, hook);
  };
  // Every node fits: tail present or absent with color inapplicable (the
  // set of two states fits through absent), keel blunt with hook straight.
  const uint32_t inapplicable = MISSING & ~static_cast<uint32_t>(INAPPSET);
  std::vector<int> nodes;
  for (int v = nt; v < nodz; ++v)
    if (v == nt || tree[v] > 0) nodes.push_back(v);
  ASSERT_EQ(nodes.size(), 4u);
  for (int v : nodes) set(v, 3, inapplicable, 1, 1);
  EXPECT_EQ(check_HTU_legality(0, tree), 1);
  EXPECT_EQ(check_HTU_legality(1, tree), 1);
  // The root: tail absent with color red; the next node: keel sharp with
  // hook straight; the third: tail absent with color red or inapplicable (an
  // inapplicable entry wants the cell exactly inapplicable or missing).
  // Inapplicable cells count as missing for the states of hook and keel.
  set(nt, 1, 1, 1, 1);
  set(nodes[1], 2, 1, 2, 1);
  set(nodes[2], 1, inapplicable | 1, inapplicable, inapplicable);
  EXPECT_EQ(check_HTU_legality(0, tree), 0);
  EXPECT_EQ(check_HTU_legality(1, tree), 0);
  EXPECT_STREQ(nodmsg[nt], "x,0");
  EXPECT_STREQ(nodmsg[nodes[1]], "1");
  EXPECT_STREQ(nodmsg[nodes[2]], "0");
  EXPECT_STREQ(nodmsg[nodes[3]], "");
}

// The fix rewrites every offending terminal, the inactive one too, changing
// as few cells as the closest valid combination needs; the seeds choose
// among equally close combinations, and the doubled form among all of them.
TEST_F(RuleChecks, TheFixRewritesOffendersWithTheClosestCombinations) {
  run("taxcode - Zeta;");
  const std::vector<std::vector<int>> before = all_rows();
  std::set<std::vector<std::vector<int>>> closest, any;
  for (int seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    run("xwipe; xlinks=3;");
    run(data_text);
    run("taxcode - Zeta;");
    set_status_reports(1);
    const std::string out = fix(seed, 0);
    set_status_reports(0);
    EXPECT_EQ(out.find("Fixed"), std::string::npos);
    EXPECT_NE(out.find("\nComplex 0:\n   "), std::string::npos) << out;
    EXPECT_NE(out.find("                 Beta "), std::string::npos) << out;
    const std::vector<std::vector<int>> after = all_rows();
    for (size_t i = 0; i < after.size(); ++i) {
      const int k = static_cast<int>(i % 2);
      EXPECT_EQ(fewest_changes(after[i], k), 0) << "taxon " << i / 2;
      int changed = 0;
      for (size_t m = 0; m < after[i].size(); ++m) changed += after[i][m] != before[i][m];
      EXPECT_EQ(changed, fewest_changes(before[i], k)) << "taxon " << i / 2;
    }
    closest.insert(after);
    // Scoring goes on with the fixed data; a second fix has nothing to do.
    EXPECT_EQ(fix(seed, 0), "All 2 complexes are fine (i.e. legitimate combinations only)\n");

    run("xwipe; xlinks=3;");
    run(data_text);
    EXPECT_EQ(fix(seed, 1), "Fixed 2 of 2 complexes (arbitrarily chose legitimate combinations)\n");
    any.insert(all_rows());
  }
  EXPECT_GT(closest.size(), 1u);
  EXPECT_GT(any.size(), closest.size());
}

// A fix stopped by an error (here the recoding refuses a complex whose
// members mix fixed and implied weights) leaves the links switched as they
// were and the fix no longer asked for: the next scoring reports the
// offenders and the data stay as they were.
TEST_F(RuleChecks, AFixStoppedHalfWayRewritesNothingLater) {
  run("xwipe; piwe=; xlinks=3;");
  run(data_text);
  run("tread (Alpha (Beta (Gamma (Delta (Eps (Zeta (Eta Theta)))))));");
  run("xlinks ]; xpiwe /1 0; xpiwe=;");
  const std::vector<std::vector<int>> before = all_rows();
  EXPECT_NE(error_of([] { fix_offending_terminals(0); }).find("can't mix weighting methods"), std::string::npos);
  reset_interpreter();
  quiet();
  myecho = 0;
  EXPECT_EQ(autofix_rule_violations, 0);
  EXPECT_EQ(skip_trian_check, 0);
  EXPECT_EQ(disable_existing_links, 1);
  run("xpiwe -; xlinks [;");
  run("scores;");
  const std::string out = window.all();
  EXPECT_NE(out.find("Cannot optimize trees if some terminals violate rules"), std::string::npos) << out;
  EXPECT_EQ(all_rows(), before);
}

}  // namespace
