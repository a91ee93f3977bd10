// The commands of the landmark search and general settings dialogs, from
// their settings.
#include "gui/dialogs/landmark_settings_text.h"

#include <gtest/gtest.h>

// Checks the command texts of the landmark search and general settings, and the values derived
// before they are composed: refinement, the offered thread count and the units of resampling. Each
// case fills a model, derives where needed, then compares the whole text, so even doubled or
// absent blanks count.
TEST(LandmarkSwapping, CommandFromSettings) {
  struct Case {
    int errperc, depth, iters, report, limit, threads;
    const char* text;
  };
  // Small errors, 8 and 9, are written as a single value, while 15, 20 and 30 become the upper end
  // of a range that starts at 5, as in "5-20/10-75".
  const Case cases[] = {
      // The start-up settings on four processors: stages, no blank before "refi".
      {15, 5, 2, 0, 0, 3, "bb: lim 0; lm err 5-15/10-75refi 5x2;lm err-;lm thre 3;"},
      {8, 5, 2, 0, 0, 3, "bb: lim 0; lm err 8 refi 5x2;lm err-;lm thre 3;"},
      {9, 5, 2, 0, 0, 3, "bb: lim 0; lm err 9 refi 5x2;lm err-;lm thre 3;"},
      {20, 5, 2, 0, 0, 3, "bb: lim 0; lm err 5-20/10-75refi 5x2;lm err-;lm thre 3;"},
      // An error of 0 switches refinement off.
      {0, 5, 2, 1, 7, 1, "bb: lim 7; lm err 0 refi 0x0;lm err+;lm thre 1;"},
      {30, 12, 4, 1, 5, 2, "bb: lim 5; lm err 5-30/10-75refi 12x4;lm err+;lm thre 2;"},
  };
  for (const Case& c : cases) {
    LandSwapModel m;
    m.errperc = c.errperc;
    m.depth = c.depth;
    m.iters = c.iters;
    m.report = c.report;
    m.limit = c.limit;
    m.threads = c.threads;
    // Derivation comes before composing because the text depends on whether refinement is on. The
    // row with error 0 has depth 5 and iterations 2 but is written as "0x0".
    derive_land_refine(m);
    EXPECT_EQ(landmark_swapping_text(m), c.text) << c.errperc;
  }
}

TEST(LandmarkSwapping, RefineOffRestoresDepthAndIterations) {
  LandSwapModel m;
  m.depth = 0;
  m.iters = 0;
  // Zero depth and iterations turn the refine flag off, and the two numbers go back to 5 and 2, so
  // the model does not keep the zeros.
  derive_land_refine(m);
  EXPECT_FALSE(m.refine);
  EXPECT_EQ(m.depth, 5);
  EXPECT_EQ(m.iters, 2);
  // With -1 as the stored count, one less than the processors is offered: 3 of 4, and 0 on a
  // single processor. A stored count of 2 is kept on 8.
  EXPECT_EQ(offered_land_threads(-1, 4), 3);
  EXPECT_EQ(offered_land_threads(-1, 1), 0);
  EXPECT_EQ(offered_land_threads(2, 8), 2);
}

TEST(LandmarkGeneral, CommandFromSettings) {
  struct Case {
    int termmode, nest, winperc, iterate, factor, inscale, configs, minima;
    const char* text;
  };
  // The percentage is written as a fraction, 250 as 2.500000. Mode 2 writes "thre 0" in place of
  // the cell, nest and fraction part, so nest and winperc have no effect there.
  const Case cases[] = {
      {1, 1, 100, 1, 1, 0, 0, 1,
       "lmark cell 6 nest 1 1.000000 ;lm termp + ;; lma  iter;; lma fact =* ./.; lm noinscale;lm noconfs; "
       "lm usmin =* ./.; "},
      {2, 1, 100, 1, 1, 0, 0, 1,
       "lmark thre 0;lm termp - ;; lma  iter;; lma fact =* ./.; lm noinscale;lm noconfs; lm usmin =* ./.; "},
      {0, 0, 50, 0, 0, 1, 1, 0,
       "lmark cell 6 nest 0 0.500000 ;lm notermp ;; lma  noiter;lma  fact =1 ./.;lm confs; lm usmin; "},
      {1, 3, 250, 1, 1, 1, 0, 2,
       "lmark cell 6 nest 3 2.500000 ;lm termp + ;; lma  iter;; lma fact =* ./.; lm inscale;lm noconfs; "
       "lm usmin =! ./.; "},
  };
  for (const Case& c : cases) {
    LandGeneralModel m;
    m.termmode = c.termmode;
    m.nest = c.nest;
    m.winperc = c.winperc;
    m.iterate = c.iterate;
    m.factor = c.factor;
    m.inscale = c.inscale;
    m.configs = c.configs;
    m.minima = c.minima;
    EXPECT_EQ(landmark_general_text(m), c.text);
  }
}

TEST(LandmarkGeneral, ResamplingUnitsFollowTheActiveCharacters) {
  struct Case {
    int total, lands, others, configs_before;
    bool checked, sensitive;
    int configs_after;
  };
  const Case cases[] = {
      {0, 0, 0, 1, true, false, 0},   // no characters
      {3, 1, 0, 1, true, false, 0},   // a single landmark character
      {5, 2, 3, 0, false, false, 1},  // discrete characters too
      {2, 2, 0, 0, true, true, 0},    // landmarks only: the user's choice
      {2, 2, 0, 1, false, true, 1},
  };
  for (const Case& c : cases) {
    // The call may change this variable: it is forced to 0 without characters or with a single
    // landmark one, and to 1 when discrete characters are mixed in. The checked state is its
    // opposite in each row.
    int configs = c.configs_before;
    const ResamplingUnits u = resampling_units(c.total, c.lands, c.others, configs);
    EXPECT_EQ(u.checked, c.checked) << c.total << c.lands << c.others;
    EXPECT_EQ(u.sensitive, c.sensitive);
    EXPECT_EQ(configs, c.configs_after);
  }
}
