// The piwe command (switches, concavity, ratios of weights, costs, reports)
// and the concavities derived from missing entries.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"
#include "landmarks/landmarks.h"
#include "optim/fit_tables.h"
#include "optim/optim.h"
#include "output/output.h"
#include "search/search.h"
#include "tests/optim/optim_settings_kept.h"
#include "tests/support/test_session.h"

namespace {

// Relative weight of a step at e extra steps under concavity k.
double weight_at(double k, double e) { return k * (k + 1) / ((k + e) * (k + e + 1)); }

// Eight taxa read with implied weighting on; characters 0 and 3 miss two
// entries, character 2 six, character 1 none.
const char* const kData = "piwe = ; xread 4 8\nA 0000\nB 00?0\nC ?0?0\nD ?1?1\nE 11?1\nF 11?1\nG 11??\nH 111?\n;\n";

// Holds the start state the cases rely on: eight taxa read with implied weighting on and k at 3.
// Several cases check k = 3 results without setting it first, so a change to the data or to the
// starting k shifts their expected numbers.
class Piwe : public QuietInterpreterTest {
 protected:
  // Each case starts as a fresh program: the data set that a case reads goes
  // with it, and the settings it changes are given back.
  OptimSettingsKept settings_kept;
  // Google Test runs TearDown before it destroys the fixture, so these values go back only after
  // the data set has been discarded.
  Keep<int> landmarks_kept{landnc}, precision_kept{table_precision};
  void TearDown() override {
    data_hooks.discard();
    QuietInterpreterTest::TearDown();
  }
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    run(kData);
    // A fatal failure in SetUp skips the body of the case. That matters here because later cases
    // index multik_userk directly and would otherwise go through a null pointer.
    ASSERT_NE(datatag, 0u) << window.all();
    ASSERT_NE(multik_userk, nullptr);
  }
  std::string shown() const { return window.all(); }
};

// Rows compare the complete list of lines shown, so an extra line fails as surely as a missing
// one. The extended weighting checks at the end only look for single lines.
TEST_F(Piwe, Reports) {
  struct Case {
    const char* commands;
    std::vector<std::string> lines;
  } cases[] = {
      {"piwe - ; piwe ;", {"Implied weighting is OFF", "Extended implied weighting is OFF"}},
      {"piwe = ; piwe ;",
       {"Implied weighting is ON", "Extended implied weighting is OFF", "Weighting strength is 3.00000"}},
      {"piwe = 4.5 ; piwe ;",
       {"Implied weighting is ON", "Extended implied weighting is OFF", "Weighting strength is 4.50000"}},
      {"piwe [ 1 1 ; piwe ;",
       {"Implied weighting is ON", "Extended implied weighting is OFF",
        "Weighting with user-defined weighting function"}},
      {"piwe : 7 ;", {"Weighting strength is 7.00000"}},
      {"piwe : 1000 ;", {"Weighting strength is 1000.00000"}},
  };
  for (const Case& c : cases) {
    // The user function goes first, since a row may have left one in force, and then the switch
    // and k return to their start values.
    run("piwe ] ; piwe = ; piwe : 3 ;");
    warning = 1;  // the user-function warning is not what is looked at here
    window.answer = 1;
    auto lines = run(c.commands);
    warning = 0;
    std::vector<std::string> want = c.lines;
    EXPECT_EQ(lines, want) << c.commands << "\n" << shown();
  }
  xdopiwe_stat = 1;
  multik_is_on = 1;
  auto lines = run("piwe = 3 ; piwe ;");
  EXPECT_TRUE(has(lines, "Extended implied weighting is ON")) << shown();
  EXPECT_TRUE(has(lines, "Weighting strength is 3.00000 (reference K)")) << shown();
}

// The new data are read after "piwe -", so the table that the set-up's reading made does not serve
// them, and the report says disabled instead of OFF.
TEST_F(Piwe, ExtendedWeightingDisabledWithoutTheTable) {
  auto lines = run("piwe - ; xread 2 4\nA 00\nB 01\nC 11\nD 11\n;\npiwe ;");
  EXPECT_TRUE(has(lines, "Extended implied weighting is disabled")) << shown();
}

// The upper limit is inclusive: 1000 is taken and 1001 refused, through ":" and "=" alike. A colon
// with no number gets the same answer as 0. A refused value leaves the earlier k, which is why
// those rows expect 3.
TEST_F(Piwe, ConcavityLimits) {
  struct Case {
    const char* command;
    const char* error;  // null: accepted
    double k;           // k afterwards
  } cases[] = {
      {"piwe : 0 ;", "Weighting strength must be more than 0", 3},
      {"piwe : ;", "Weighting strength must be more than 0", 3},
      {"piwe : -2 ;", "Weighting strength must be more than 0", 3},
      {"piwe : 1001 ;", "Weighting strength must be less than 1000", 3},
      {"piwe = 1001 ;", "Weighting strength must be less than 1000", 3},
      {"piwe : 1000 ;", nullptr, 1000},
      {"piwe : 0.25 ;", nullptr, 0.25},
      {"piwe 9 ;", nullptr, 9},
  };
  for (const Case& c : cases) {
    run("piwe = ; piwe : 3 ;");
    auto lines = run(c.command);
    EXPECT_DOUBLE_EQ(konk, c.k) << c.command;
    if (c.error) {
      EXPECT_TRUE(has(lines, c.error)) << c.command << "\n" << shown();
    }
  }
  // A number alone is ignored while implied weighting is off.
  run("piwe : 3 ; piwe - ; piwe 9 ;");
  EXPECT_DOUBLE_EQ(konk, 3);
}

// The steps build on one another: each command starts from the switches the one before it left.
// "/" is run twice to see it turn weighting on from off and then off again.
TEST_F(Piwe, Switches) {
  // "=" ends auto-weighting.
  weighting_switches.doautowt = 1;
  run("piwe = ;");
  EXPECT_EQ(doautowt, 0);
  xdopiwe_stat = 1;
  run("piwe - ;");
  EXPECT_EQ(dopiwe, 0);
  EXPECT_EQ(doautowt, 0);
  EXPECT_EQ(xdopiwe_stat, 0);  // off turns extended weighting off too
  run("piwe / ;");
  EXPECT_EQ(dopiwe, 1);
  run("piwe / ;");
  EXPECT_EQ(dopiwe, 0);
}

// "+" turns auto-weighted optimisation on with implied weighting, taking a
// following k; extended implied weighting refuses it and nothing changes.
TEST_F(Piwe, AutoWeighting) {
  // The third row starts with implied weighting off, so its dopiwe check shows that "+" switches
  // that on as well.
  struct Case {
    const char* before;
    const char* command;
    double k;
  } cases[] = {
      {"piwe = ; piwe : 3 ;", "piwe + ;", 3},
      {"piwe = ; piwe : 3 ;", "piwe + 4 ;", 4},
      {"piwe - ; piwe : 3 ;", "piwe + ;", 3},
  };
  for (const Case& c : cases) {
    run(c.before);
    const auto lines = run(c.command);
    EXPECT_TRUE(has(lines, "Auto-weighted optimization is ON")) << c.command << "\n" << shown();
    EXPECT_EQ(doautowt, 1) << c.command;
    EXPECT_EQ(dopiwe, 1) << c.command;
    EXPECT_DOUBLE_EQ(konk, c.k) << c.command;
  }
  // Ends the auto-weighting left by the last row; without this, the final check for 0 could not
  // tell a refusal from a leftover 1.
  run("piwe = ;");
  xdopiwe_stat = 1;
  EXPECT_TRUE(has(run("piwe + ;"), "Sorry, can't use both extended implied weighting and auto-weighted optimization"))
      << shown();
  EXPECT_EQ(doautowt, 0);
}

// A command that changes the scoring must drop memory laid out for the old one, while reports and
// a k equal to the current one must keep it. A bare lock on opttag stands for that memory, and a
// tag back at 0 means it was released.
TEST_F(Piwe, ChangesReleaseTheScoringMemory) {
  struct Case {
    const char* command;
    bool releases;
  } cases[] = {
      {"piwe : 5 ;", true},    {"piwe : 3 ;", false},  {"piwe - ;", true}, {"piwe ;", false},   {"piwe + ;", true},
      {"piwe < 10 2 ;", true}, {"piwe [ 1 1 ;", true}, {"piwe ] ;", true}, {"piwe | ;", false},
  };
  run("piwe = ; piwe : 3 ;");
  for (const Case& c : cases) {
    // "piwe ]" needs a user function to drop. It is defined before the lock, so that the release
    // seen below can only come from the command under test.
    if (c.releases && !std::string(c.command).compare(0, 6, "piwe ]")) run("piwe [ 1 1 ;");
    lockram(&opttag);
    run(c.command);
    EXPECT_EQ(opttag == 0, c.releases) << c.command << "\n" << shown();
    if (opttag) wipetag(&opttag);
    run("piwe = ; piwe : 3 ;");
  }
}

// The ratio R asks for weight_at(k, S) = 1 / R. For R = 10 and S = 2 this gives 9k² + 5k - 6 = 0,
// so k is about 0.585. For R = 4 it gives 3k² - k - 6 = 0, so k is about 1.591.
TEST_F(Piwe, ConcavityFromWeightRatio) {
  auto lines = run("piwe < 10 2 ;");
  EXPECT_NEAR(weight_at(konk, 2), 0.1, 1e-12);
  EXPECT_TRUE(has(lines, fmt("Concavity set to %.6f (2 steps of homoplasy downweighted 10.000 times)", konk)))
      << shown();
  // Without S, from the data: the fit table's bound less 2 (here 4 - 2).
  run("piwe < 4 ;");
  EXPECT_NEAR(weight_at(konk, 2), 0.25, 1e-12);

  struct Case {
    const char* command;
    const char* error;
  } refused[] = {
      {"piwe < ;", "Expected maximum weight range (larger than 1)."},
      {"piwe < 1 ;", "Expected maximum weight range (larger than 1)."},
      {"piwe < 0.5 ;", "If you _really_ want weights increasing with homoplasy,"},
  };
  for (const Case& c : refused) {
    run("piwe : 3 ;");
    auto out = run(c.command);
    EXPECT_TRUE(has(out, c.error)) << c.command << "\n" << shown();
    EXPECT_DOUBLE_EQ(konk, 3) << c.command;
  }
  // A ratio of exactly 1 is refused without the hint about user functions.
  EXPECT_FALSE(has(run("piwe < 1 ;"), "You can define a user-weighting function"));

  // Beyond the limits k is clamped with a warning.
  auto high = run("piwe < 1.000001 1 ;");
  // With S = 1 the weight is k / (k + 2), so k = 2 / (R - 1). Here that is about 2000000, far over
  // 1000; the ratio of 1000000 below gives about 0.000002, under the floor of 0.00001.
  EXPECT_DOUBLE_EQ(konk, 1000);
  EXPECT_TRUE(has(high, "Note: Concavity for requested range is too high;")) << shown();
  EXPECT_NE(shown().find("requested weight ratios only approximated"), std::string::npos);
  auto low = run("piwe < 1000000 1 ;");
  EXPECT_DOUBLE_EQ(konk, 0.00001);
  EXPECT_TRUE(has(low, "Concavity for requested range is too small;")) << shown();
}

// Giving S would avoid the need for data; with the ratio alone S comes from the fit table's bound,
// which depends on the taxa read.
TEST_F(Piwe, RatioFromDataNeedsData) {
  auto lines = run("xwipe ; piwe < 10 ;");
  EXPECT_TRUE(has(lines, "Must read data before setting range of weights from data")) << shown();
  lines = run("piwe | ;");
  EXPECT_TRUE(has(lines, "Cannot report value of first step of homoplasy without data")) << shown();
}

// The cost of step e is the difference between neighbouring fits, e / (3 + e) less the same for e
// - 1; the first is 1/4 - 0. With eight taxa the limit is 6, and asking for 6 itself already gets
// the limit message.
TEST_F(Piwe, AbsoluteCostOfSteps) {
  table_precision = 3;
  run("piwe = ; piwe : 3 ;");
  struct Case {
    const char* command;
    const char* line;
  } cases[] = {
      {"piwe | ;", "Absolute cost of first step of homoplasy: 0.250"},
      {"piwe | 1 ;", "Absolute cost of first step of homoplasy: 0.250"},
      {"piwe | 0 ;", "Absolute cost of 0 steps of homoplasy: 0.000"},
      {"piwe | 3 ;", "Absolute cost of 3 steps of homoplasy: 0.100"},  // 3/6 - 2/5
      {"piwe | 6 ;", "Maximum expected homoplasy is 6"},               // floor(3 nt / 4)
      {"piwe | 60 ;", "Maximum expected homoplasy is 6"},
  };
  for (const Case& c : cases) EXPECT_TRUE(has(run(c.command), c.line)) << c.command << "\n" << shown();
}

TEST_F(Piwe, ConcavitiesFromMissingEntries) {
  EXPECT_TRUE(has(run("piwe & ;"), "Using a single weighting function for all characters")) << shown();
  xdopiwe_stat = 1;
  multik_is_on = 1;
  calculate_all_kas();
  // q = observed / ((possible - observed) f + observed), at least 1 / maxprop.
  const double want[] = {3 * 6 / 7.0, 3, 3 * 2 / 5.0, 3 * 6 / 7.0};
  // With f = 0.5, character 0 has 6 of 8 entries: 6 / (2 * 0.5 + 6) = 6/7. Character 2 has 2 of 8:
  // 2 / (6 * 0.5 + 2) = 2/5, still above the floor of 1/5. The complete character 1 keeps the base
  // k.
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(multik_userk[c], want[c], 1e-12) << c;
  multik_maxprop = 2;  // the share of character 2 is raised to 1 / 2
  calculate_all_kas();
  EXPECT_NEAR(multik_userk[2], 1.5, 1e-12);
  multik_equalize = 1;
  calculate_all_kas();
  // The factor handed to the equalizer is the reciprocal of the share, 7/6 for 6/7. A complete
  // character has factor 1 and keeps k unchanged.
  EXPECT_NEAR(multik_userk[0], equalizer_for_kas(3, 7 / 6.0), 1e-12);
  EXPECT_DOUBLE_EQ(multik_userk[1], 3);
  multik_equalize = 0;
  multik_maxprop = 5;
  // Inactive and constant-weight characters get none; a set shares one k.
  run("ccode ] 1 ;");
  xdopiwe_fixwt_user[3] = 1;
  // Set numbers count from 0 and -1 means no set, so this puts characters 0 and 2 together in set
  // 0. Their entries are pooled before the share is taken.
  xdopiwe_isinset_user[0] = xdopiwe_isinset_user[2] = 0;
  weighting_settings.xdopiwe_numsets = 1;
  calculate_all_kas();
  EXPECT_EQ(multik_userk[1], -1);
  EXPECT_EQ(multik_userk[3], -1);
  const double set_q = 8 / ((16 - 8) * 0.5 + 8.0);  // 6 + 2 observed of 16
  EXPECT_NEAR(multik_userk[0], 3 * set_q, 1e-12);
  EXPECT_NEAR(multik_userk[2], 3 * set_q, 1e-12);
  EXPECT_NEAR(xdopiwe_setlist[0].concavity, 3 * set_q, 1e-12);
  // The factor makes the first step cost the same as under the base k. The set's k is 3 * 2/3 = 2,
  // so the factor is 3/4, and 3/4 * 1/(1 + 2) = 1/4, as for k = 3.
  EXPECT_NEAR(xdopiwe_setlist[0].factor, (3 * set_q + 1) / 4, 1e-12);
  xdopiwe_fixwt_user[3] = 0;
  xdopiwe_isinset_user[0] = xdopiwe_isinset_user[2] = -1;
  weighting_settings.xdopiwe_numsets = 0;
}

// The expected concavities follow from the missing entries: 18/7 for character 0, 3 for the
// complete character 1 and 1.2 for character 2. Naming characters after "&" prints cost tables for
// those only.
TEST_F(Piwe, CharacterConcavityReports) {
  xdopiwe_stat = 1;
  multik_is_on = 1;
  table_precision = 3;
  auto table = run("piwe & ;");
  EXPECT_TRUE(has(table, "Character concavities (base: 3.00000)")) << shown();
  EXPECT_NE(shown().find("2.571"), std::string::npos) << shown();  // 18 / 7
  auto costs = run("piwe & 1 2 ;");
  EXPECT_TRUE(has(costs, "Relative cost of adding a step for different numbers of extra-steps")) << shown();
  EXPECT_TRUE(has(costs, "For char. 1 (k=3.00000)")) << shown();
  EXPECT_TRUE(has(costs, "For char. 2 (k=1.20000)")) << shown();
  EXPECT_FALSE(has(costs, "For char. 0 (k=2.57143)"));
  // The weight of a second extra step under k = 3 is 12 / (4 * 5), shown as 0.600.
  EXPECT_NE(shown().find(fmt("%.3f", weight_at(3, 1))), std::string::npos) << shown();
  run("ccode ] 3 ;");
  EXPECT_TRUE(has(run("piwe & 3 ;"), "For char. 3 (inactive)")) << shown();
  auto none = run("piwe & ;");
  EXPECT_TRUE(has(none, "Character concavities (base: 3.00000)"));
  // A user function: shifts instead of concavities, and tables of its own steps.
  run("ccode [ 3 ; piwe [ 1 0.5 ;");
  // Set again after the commands above, so that the reports are those of extended weighting
  // whatever "piwe [" left in the flag. A shift is the base k over the character's own, so it
  // grows as entries go missing.
  xdopiwe_stat = 1;
  auto shifts = run("piwe & ; piwe & 2 ;");
  EXPECT_TRUE(has(shifts, "Character shifts (shift in user-defined weighting-function)")) << shown();
  EXPECT_TRUE(has(shifts, "For char. 2 (shift=2.50000)")) << shown();  // 3 / 1.2
}

TEST_F(Piwe, LandmarkDataMarkTheReference) {
  // Set only after the set-up has run its own "piwe =". The check for 0 below therefore also shows
  // that this earlier command did not mark a reference, and that a report or a new k does not
  // either.
  landnc = 1;
  run("piwe ;");
  run("piwe : 3 ;");
  EXPECT_EQ(defined_ref, 0);
  run("piwe = ;");
  EXPECT_EQ(defined_ref, 1);
}

// Runs without the fixture and assumes that no user function is in force, since equalizer_for_kas
// answers differently under one. It thus relies on other cases giving their settings back.
TEST(Equalizer, MatchesTheRescaledCurve) {
  EXPECT_DOUBLE_EQ(equalizer_for_kas(4, 1.000005), 4);
  EXPECT_DOUBLE_EQ(dothisk(3, 3, 1), 0);
  for (double factor : {0.3, 1.5, 2.0, 5.0}) {
    const double k = equalizer_for_kas(3, factor);
    // No concavity on a fine grid comes closer to the target curve.
    double best = 1e300;
    // The grid grows by a constant ratio, which keeps it fine near 0, where a small change of k
    // alters the curve most. It has roughly 20000 points up to 30.
    for (double h = 0.001; h < 30; h *= 1.0005) best = std::min(best, std::fabs(dothisk(h, 3, factor)));
    EXPECT_LE(std::fabs(dothisk(k, 3, factor)), best + 0.05) << factor;
    // More missing homoplasy (a larger factor) means a lower k.
    if (factor > 1) {
      EXPECT_LT(k, 3) << factor;
    }
  }
}

TEST_F(Piwe, EqualizerUnderAUserFunction) {
  run("piwe [ 1 0.5 ;");
  // Under a user function no curve is matched: k is simply divided by the factor, 3 / 2 = 1.5.
  EXPECT_DOUBLE_EQ(equalizer_for_kas(3, 2), 1.5);
}

}  // namespace
