// Refused lmark options leave the settings and the data as they were, and
// the changes they make keep missing points missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "data/data.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "search/search.h"
#include "tests/support/test_session.h"

namespace {

class LmarkSettings : public QuietInterpreterTest {
 protected:
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    const std::string path = ::testing::TempDir() + "lmark_settings_" + std::to_string(getpid()) + ".xol";
    std::ofstream(path) << "xread\n2 4\n&[landmark 2D]\nA 0,0\nB 1,0\nC ?\nD 0,900000\n"
                           "&[landmark 3D]\nA 0,0,0\nB 1,2,3\nC ?\nD 4,5,6\n;\nproc/;\n";
    run("proc " + path + ";");
    ASSERT_EQ(landnc, 2);
  }
  const LandCoord& at(int taxon, int conf) { return land_matrix[taxon][conf].points[0]; }
  // The command is refused: it prints a message and no more.
  bool refused(const std::string& command, const std::string& message) {
    const std::vector<std::string> lines = run(command);
    return !lines.empty() && lines[0].find(message) != std::string::npos;
  }
};

// Each refusal comes before anything is set: the staged margins stay those of
// the start (two stages, 5 % and 15 % from 15 % and 66 % of swapping).
TEST_F(LmarkSettings, RefusedErrorMarginsKeepTheStages) {
  const std::pair<const char*, const char*> refusals[] = {
      {"10/20-30", "Cannot specify more swap percentages than error margins"},
      {"5-3/10", "Stages of error margin must be increasing"},
      {"1-2-3-4-5-6/1", "Can't specify more than 5 stages!"},
      {"5-10/20-15", "Swap percentages must be increasing"},
      {"5>/10", "Expected number of standard-deviations to add to mean"},
      {"101", "Percentage error margin must be 0-100"},
      {"5/101", "Swap percentage must be 0-100"}};
  for (const auto& [bad, message] : refusals) {
    EXPECT_TRUE(refused(std::string("lmark errmargin ") + bad + ";", message)) << bad;
    EXPECT_EQ(numstages_plandsch_errmarg, 2) << bad;
    EXPECT_DOUBLE_EQ(plandsch_errmarg, 0.15) << bad;
    EXPECT_DOUBLE_EQ(stage_plandsch_errmarg[0], 0.05) << bad;
    EXPECT_EQ(late_plandsch_errmarg[1], 66) << bad;
    EXPECT_EQ(dyno_errmarg, 0) << bad;
  }
  run("lmark errmargin 20;");
  EXPECT_EQ(numstages_plandsch_errmarg, 0);
  EXPECT_DOUBLE_EQ(plandsch_errmarg, 0.2);
}

// A scale that would take a coordinate as far as the missing mark changes nothing.
TEST_F(LmarkSettings, RescaleBeyondTheMissingMarkIsRefusedWhole) {
  EXPECT_TRUE(refused("lmark rescale =2 0 1;", "Rescaling would take coordinates"));
  EXPECT_DOUBLE_EQ(at(1, 0).x, 1);
  EXPECT_DOUBLE_EQ(at(3, 0).y, 900000);
  EXPECT_DOUBLE_EQ(at(1, 1).z, 3);
  run("lmark rescale =2 1;");
  EXPECT_DOUBLE_EQ(at(1, 1).z, 6);
  EXPECT_TRUE(land_missing(at(2, 1)));
}

// Swapping coordinates moves no missing mark into another coordinate.
TEST_F(LmarkSettings, SwapsKeepMissingPointsMissing) {
  for (const char* pair : {"x y", "x z", "z y"}) {
    run(std::string("lmark swap ") + pair + ";");
    EXPECT_TRUE(land_missing(at(2, 0))) << pair;
    EXPECT_TRUE(land_missing(at(2, 1))) << pair;
  }
  // x-y, then x-z, then y-z on (1, 2, 3): (2, 1, 3), (3, 1, 2), (3, 2, 1).
  EXPECT_DOUBLE_EQ(at(1, 1).x, 3);
  EXPECT_DOUBLE_EQ(at(1, 1).y, 2);
  EXPECT_DOUBLE_EQ(at(1, 1).z, 1);
  // Two-dimensional configurations swap x and y only.
  EXPECT_DOUBLE_EQ(at(1, 0).x, 0);
  EXPECT_DOUBLE_EQ(at(1, 0).y, 1);
}

}  // namespace
