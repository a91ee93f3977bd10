// The built-in analysis of a sector, for every kind of sector size: it never
// leaves a longer tree in sectree, its result says whether it replaced the
// sector's tree, its score gain is the difference of the two scores, and the
// tree buffer is as it was. The sector is the whole packed data set, whose
// scores the whole-tree optimiser gives independently.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/newtech/sectsch.h"
#include "search/search.h"
#include "tests/support/test_session.h"
#include "tests/support/tree_test_util.h"
#include "trees/trees.h"

namespace {

class SectorAnalysis : public QuietInterpreterTest {};

TEST_F(SectorAnalysis, TheBuiltInAnalysisNeverLeavesALongerSector) {
  struct Case {
    const char* name;
    const char* settings;
  };
  const Case cases[] = {
      {"small", "godrift 100 nogocomb starts 2 nofuse noequals"},
      {"small, fusing", "godrift 100 nogocomb starts 2 fuse 2 equals"},
      {"medium (drift)", "godrift 5 nogocomb drift 2"},
      {"large (starts, drift, fusing)", "godrift 5 gocomb 6 combstarts 2 drift 2 nofuse"},
  };
  std::mt19937 rng(41);
  const int taxa = 14;
  std::string text = "xread 20 " + std::to_string(taxa) + "\n";
  for (int t = 0; t < taxa; ++t) {
    text += "T" + std::to_string(t) + " ";
    for (int c = 0; c < 20; ++c) text += static_cast<char>('0' + (rng() % 3 == 0 ? (t * 7 + c) % 2 : (t > c % 9)));
    text += "\n";
  }
  run(text + "; hold 50; mult 1;");
  ASSERT_GE(trees_in_mem, 1);
  for (const Case& c : cases) {
    for (int round = 0; round < 3; ++round) {
      run(std::string("sectsch: ") + c.settings + ";");
      schpack();
      // A random tree of the sector's terminals as the sector's tree.
      std::vector<int> random = random_active_tree(rng);
      pack_one_tree(random.data());
      std::copy(random.begin(), random.begin() + hinod, sectree);
      const double start = schoptimize(sectree, 1);
      const int trees_before = trees_in_mem;
      const int result = minianal(0);
      const double after = schoptimize(sectree, 1);
      EXPECT_LE(after, start) << c.name;
      EXPECT_EQ(result != 0, after < start || (sstakequals && result)) << c.name;
      EXPECT_DOUBLE_EQ(minianal_score_gain, start - after) << c.name;
      EXPECT_EQ(trees_in_mem, trees_before) << c.name;
      EXPECT_EQ(userstop, 0) << c.name;
    }
  }
}

// The full-buffer handler stops the search with its message.
TEST_F(SectorAnalysis, AFullTreeBufferStopsTheSearch) {
  window.shown.clear();
  setxmulfull();
  EXPECT_EQ(userstop, 2);
  EXPECT_TRUE(mentions(window.lines(), "No space to store more trees! Increase max.trees and retry.")) << window.all();
  userstop = 0;
}

}  // namespace
