// The estimate of joining a terminal to a branch (the Steiner point of three
// positions less the branch), reduced by the error margin; and the error
// statistics of estimates: the percentages counted, the report, and the
// dynamic margin that follows them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "optim/optim.h"
#include "search/search.h"
#include "tests/support/test_session.h"

namespace {

class LandmarkEstimates : public QuietInterpreterTest {
 protected:
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    const std::string path = ::testing::TempDir() + "landmark_estimates_" + std::to_string(getpid()) + ".xol";
    std::ofstream(path) << "xread\n1 4\n&[landmark 2D]\nA 0,0\nB 1,1\nC 2,0\nD 3,3\n;\nproc/;\n";
    run("proc " + path + ";");
    ASSERT_EQ(nc, 1);
  }
  void TearDown() override {
    plandsch_errmarg = 0.15;
    dyno_errmarg = 0;
    report_curlanderrors = 0;
    set_active_landmarks(0);
    QuietInterpreterTest::TearDown();
  }
};

// Taxon 3 joins the branch between taxon 1 at (-1.5, 0) and node 5 at
// (1.5, 0); node 6 is the free node that becomes the Steiner point.
TEST_F(LandmarkEstimates, JoiningATerminalCostsItsSteinerPointLessTheBranch) {
  const double sixty = std::acos(-1.0) / 3;
  const double perpendicular = 2 * std::sqrt(3.0) + 4 - 1.5 / std::tan(sixty) - 3;
  struct Case {
    const char* name;
    LandCoord taxon;
    double margin, want;
  };
  const Case table[] = {
      {"on the perpendicular at 4", {0, 4, 0}, 0, perpendicular},
      {"the same with a margin of 0.15", {0, 4, 0}, 0.15, perpendicular * 0.85},
      {"no estimate is trusted at a margin of 1", {0, 4, 0}, 1, 0},
      {"on one end of the branch", {-1.5, 0, 0}, 0, 0},
      {"missing", {LAND_MISSING, 0, 0}, 0, 0},
  };
  const PackedSize packed = keep_packed_size(4, 7);
  int tree[7] = {4, 5, 5, 6, 7, 4, 0};
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    std::vector<LandCoord> pos(7, LandCoord{0, 0, 0});
    pos[1] = {-1.5, 0, 0};
    pos[5] = {1.5, 0, 0};
    pos[3] = c.taxon;
    LandPoint p;
    p.tmppositions = pos.data();
    p.positions = pos.data();
    p.maxdist = 5;
    p.factor = p.userwt = p.weight = 1;
    p.character = 0;
    int chars[1] = {0}, counts[1] = {1};
    double div[1] = {0}, fresh[1] = {0};
    landlist = &p;
    totpoints = 1;
    sch_landnc = 1;
    landischar = chars;
    schgnumrecs = counts;
    homoinddiv = div;
    homoindnew = fresh;
    plandsch_errmarg = c.margin;
    EXPECT_NEAR(check_landmark_increase(tree, 3, 3, 1), c.want, 1e-6);
    if (c.margin < 1) {
      EXPECT_NEAR(fresh[0], c.want / (1 - c.margin), 1e-6);
    }
    landlist = nullptr;
    totpoints = sch_landnc = 0;
  }
}

TEST_F(LandmarkEstimates, ErrorsAreCountedInPercentOfTheEstimatedIncrease) {
  set_active_landmarks(1);
  report_curlanderrors = 1;
  plandsch_errmarg = 0.15;
  twodimdiv = 5;
  // An estimated increase of 10 is an estimate of 5 + 8.5 after the margin.
  struct Case {
    double exact_increase;
    int slot;
    bool negative;
  };
  const Case table[] = {{8, 20, false}, {12, 20, true}, {-25, 100, false}, {40, 100, true}, {10, 0, false}};
  for (const Case& c : table) {
    initialize_landerrmonitor();
    initialize_dyno_errmarg();
    process_error_margin(5 + 8.5, 5 + c.exact_increase);
    EXPECT_EQ((c.negative ? negerrmonitor : landerrmonitor)[c.slot], 1u) << c.exact_increase;
    EXPECT_EQ((c.negative ? negdynomonitor : dynomonitor)[c.slot], 1u) << c.exact_increase;
  }
  // One case of +20 percent: the single-case line.
  initialize_landerrmonitor();
  process_error_margin(13.5, 13);
  window.shown.clear();
  calculate_curlanderror(1, 0);
  EXPECT_TRUE(has(window.lines(), "Landmark approximation: error 20.0 percent (single case)"));
  // Two at +10 and two at -10: mean 0, standard deviation sqrt(400 / 3).
  initialize_landerrmonitor();
  landerrmonitor[10] = negerrmonitor[10] = 2;
  EXPECT_NEAR(calculate_curlanderror(0, 0), 0, 1e-12);
  EXPECT_NEAR(calculate_curlanderror(0, 1), std::sqrt(400.0 / 3), 1e-12);
  EXPECT_EQ(calculate_curlanderror(0, 2), -10);
  EXPECT_EQ(calculate_curlanderror(0, 3), 10);
  EXPECT_EQ(calculate_curlanderror(0, 4), 4);
  EXPECT_EQ(calculate_curlanderror(0, 9), -1);
  // Every error negative (-5 and -15): the maximum is the larger of them.
  initialize_landerrmonitor();
  negerrmonitor[5] = negerrmonitor[15] = 1;
  EXPECT_NEAR(calculate_curlanderror(0, 0), -10, 1e-12);
  EXPECT_NEAR(calculate_curlanderror(0, 1), std::sqrt(50.0), 1e-12);
  EXPECT_EQ(calculate_curlanderror(0, 2), -15);
  EXPECT_EQ(calculate_curlanderror(0, 3), -5);
  // A margin of 1 with reports asked for and no stages cannot be monitored.
  plandsch_errmarg = 1;
  Keep<int> no_stages(numstages_plandsch_errmarg, 0);
  const std::string refused = error_of([] { initialize_landerrmonitor(); });
  EXPECT_NE(refused.find("With tolerance 100%, error margins can't be calculated"), std::string::npos) << refused;
}

// Errors of 18, 18, 2, 2 and 10 percent: mean 10, standard deviation 8. The
// dynamic margin of one deviation below may only shrink the margin, above
// only grow it.
TEST_F(LandmarkEstimates, TheDynamicMarginFollowsTheErrorsSeen) {
  struct Case {
    int dyno;
    double start, want;
  };
  const Case table[] = {{-100, 0.20, 0.18}, {100, 0.20, 0.20}, {100, 0.05, 0.18}, {-100, 0.05, 0.05}};
  for (const Case& c : table) {
    initialize_dyno_errmarg();
    dynomonitor[18] = 2;
    dynomonitor[2] = 2;
    dynomonitor[10] = 1;
    dyno_errmarg = c.dyno;
    plandsch_errmarg = c.start;
    set_dyno_errmarg();
    EXPECT_NEAR(plandsch_errmarg, c.want, 1e-12) << c.dyno << " from " << c.start;
  }
  // Fewer than two errors leave the margin alone.
  initialize_dyno_errmarg();
  dynomonitor[50] = 1;
  dyno_errmarg = 100;
  plandsch_errmarg = 0.15;
  set_dyno_errmarg();
  EXPECT_EQ(plandsch_errmarg, 0.15);
}

}  // namespace
