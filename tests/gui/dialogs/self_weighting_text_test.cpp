// The settings the self-weighting parameters dialog makes on OK, and the
// commands of its report button.
#include "gui/dialogs/self_weighting_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
SlfwtDialogValues shown(const SlfwtSettings& s) {
  SlfwtDialogValues v;
  v.exops = s.exops;
  v.setlim = s.setlim;
  v.maxdist_above = s.maxdist_above;
  v.maxdist_below = s.maxdist_below;
  v.maxrepeat = s.maxrepeat;
  v.maxtbr = s.maxtbr;
  v.timeout = s.timeout;
  v.errmargin = s.errmargin;
  v.time_limit = s.timeout != 0;
  v.useminset = s.useminset;
  v.quickrat = s.quickrat;
  v.verbose = s.verbose;
  v.nopolymorphisms = s.nopolymorphisms;
  v.autotune = s.autotune;
  return v;
}
}  // namespace

TEST(SelfWeightingText, OkWritesWhatIsShown) {
  SlfwtSettings start;
  start.autotune = 2;  // set by a command: survives an OK that leaves it alone
  SlfwtDialogValues v = shown(start);
  SlfwtSettings after = slfwt_after_ok(start, v);
  EXPECT_EQ(after.autotune, 2);
  EXPECT_EQ(after.timeout, 3600);
  EXPECT_EQ(after.maxdist_above, 6);

  // The state sets of prior costs: the distance limits stay as they were.
  v.useminset = 1;
  v.maxdist_above = 1;
  v.maxdist_below = 1;
  after = slfwt_after_ok(start, v);
  EXPECT_EQ(after.useminset, 1);
  EXPECT_EQ(after.maxdist_above, 6);
  EXPECT_EQ(after.maxdist_below, 3);
  // Without the time limit the timeout is 0.
  v = shown(start);
  v.time_limit = 0;
  EXPECT_EQ(slfwt_after_ok(start, v).timeout, 0);
  // Spins limited to fewer taxa lower the settings.
  v = shown(start);
  v.maxrepeat = 4;
  v.maxdist_above = 4;
  after = slfwt_after_ok(start, v);
  EXPECT_EQ(after.maxrepeat, 4);
  EXPECT_EQ(after.maxdist_above, 4);
}

TEST(SelfWeightingText, ReportCommands) {
  SlfwtSettings s;
  EXPECT_EQ(slfwt_report_commands(s), (std::vector<std::string>{"slf exop time errm maxtb setlim maxdi maxre;",
                                                                "slf autotu;", "slf poly;", "slf nousemin;"}));
  s.autotune = 0;
  s.nopolymorphisms = 1;
  s.useminset = 1;
  EXPECT_EQ(slfwt_report_commands(s), (std::vector<std::string>{"slf exop time errm maxtb setlim maxdi maxre;",
                                                                "slf noautotu;", "slf nopoly;", "slf usemin;"}));
  EXPECT_EQ(slfwt_quickrat_line(s), "Skipping swapping of trees of the same score during ratchet/drifting.\n\n");
  s.quickrat = 0;
  EXPECT_EQ(slfwt_quickrat_line(s), "Not skipping swapping of trees of the same score during ratchet/drifting.\n\n");
}
