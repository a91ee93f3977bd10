// Data evolved on trees: a new data set on a model tree gives that tree back
// to a search; stasis 100 and branch length 0 keep the root's state; taxa
// absent from the model tree get missing entries; the exponential generator
// renumbers states; the checks refuse bad arguments.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"
#include "io/io.h"
#include "io/io_private.h"
#include "tests/support/buffer_splits.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

class SimulatedData : public QuietInterpreterTest {
 protected:
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    run("xread 4 10\n"
        "a 0000\nb 0000\nc 0000\nd 0000\ne 0000\nf 0000\ng 0000\nh 0000\ni 0000\nj 0000\n;\n");
    ASSERT_NE(datatag, 0u) << window.all();
  }
  static uint32_t cell(int t, int c) { return matrix_cell(t, c); }
};

TEST_F(SimulatedData, NewDataOnTreeGiveBackTheModelTree) {
  run("rseed 7; tread (0 (1 ((2 3) (4 (5 6)))) ((7 8) 9));");
  ASSERT_EQ(trees_in_mem, 1) << window.all();
  const Splits model = splits_of(0);
  ASSERT_EQ(model.size(), 7u);
  run("xread + 0 90 1000 2;");
  ASSERT_EQ(nc, 1000) << window.all();
  ASSERT_EQ(nt, 10);
  EXPECT_EQ(std::string(dataname), "Data, p(stasis)=90.00");
  EXPECT_STREQ(taxname[3], "TAX3");
  ASSERT_EQ(trees_in_mem, 1);
  EXPECT_EQ(splits_of(0), model);
  EXPECT_STREQ(treegroupname[0], "model_tree");
  for (int t = 0; t < nt; ++t) EXPECT_TRUE(cell(t, 0) == 1u || cell(t, 0) == 2u) << t;

  run("mult 10;");
  ASSERT_GE(trees_in_mem, 1) << window.all();
  for (int i = 0; i < trees_in_mem; ++i) EXPECT_EQ(splits_of(i), model) << "tree " << i;
}

TEST_F(SimulatedData, StasisAndZeroLengthKeepTheRootState) {
  // Taxon 9 is not in the tree: its cells become missing.
  run("tread (0 (1 2) (3 (4 5 6)) (7 8));");
  ASSERT_EQ(trees_in_mem, 1) << window.all();
  run("xread > 0 100 4 1 3;");
  for (int c : {1, 3}) {
    EXPECT_EQ(cell(9, c), MISSING);
    for (int t = 1; t < 9; ++t) EXPECT_EQ(cell(t, c), cell(0, c)) << "char " << c << " taxon " << t;
    EXPECT_NE(cell(0, c), MISSING);
  }
  EXPECT_EQ(cell(9, 0), 1u);  // not listed: unchanged
  EXPECT_EQ(std::string(taxname[0]), "TAX0");

  run("xread < 0 0 3;");
  for (int c = 0; c < nc; ++c) {
    for (int t = 0; t < 9; ++t) EXPECT_EQ(cell(t, c), 1u) << c << " " << t;
    EXPECT_EQ(cell(9, c), MISSING);
  }
  // No list for ">": nothing is regenerated.
  const std::vector<std::string> lines = run("xread > 0 50 4;");
  EXPECT_TRUE(mentions(lines, "Generated 4-state data (tree 0, P(stasis)=50.00), for 0 characters")) << window.all();
}

TEST_F(SimulatedData, ExponentialChangesRenumberStates) {
  run("rseed 3; tread (0 (1 2) (3 (4 5 6)) (7 (8 9)));");
  run("xread & 0;");
  for (int c = 0; c < nc; ++c) {
    std::set<uint32_t> seen;
    for (int t = 0; t < nt; ++t) seen.insert(cell(t, c));
    EXPECT_TRUE(seen.count(1u)) << c;  // state 0 is always present after renumbering
    for (uint32_t v : seen) EXPECT_TRUE(v == 1u || v == 2u) << c;
  }
  // With a rate of 0 every number of changes is equally likely.
  std::vector<double> table(4);
  fill_exponential(table.data(), 4, 0.0);
  EXPECT_DOUBLE_EQ(table[0], 7500.0);
  EXPECT_DOUBLE_EQ(table[3], 30000.0);
}

TEST_F(SimulatedData, BadArgumentsAreRefused) {
  run("tread (0 1 2 3 4 5 6 7 8 9);");
  const struct {
    const char* command;
    const char* message;
  } cases[] = {
      {"xread > ;", "Must give tree number"},
      {"xread > 3 50 2 0;", "Tree number 3 ?"},
      {"xread > 0 101 2 0;", "Probability of stasis must be 0-100"},
      {"xread > 0 50 0 0;", "Must specify number of states (1 or more)"},
      {"xread > 0 50 99 0;", "Cannot generate data for 99 states (reset nstates)"},
      {"xread < 0 -1 2;", "Branch length must be >= 0"},
      {"xread & (x) 0;", "Give value of lambda in parentheses"},
  };
  for (const auto& k : cases) {
    const std::vector<std::string> lines = run(k.command);
    EXPECT_TRUE(mentions(lines, k.message)) << k.command << ": " << window.all();
  }
  EXPECT_EQ(cell(0, 0), 1u);  // nothing changed
}

}  // namespace
