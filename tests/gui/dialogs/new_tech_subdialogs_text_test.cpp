// The rules by which the sub-dialogs of the new-technology search load,
// save and enable their controls.
#include "gui/dialogs/new_tech_subdialogs_text.h"

#include <gtest/gtest.h>

TEST(NewTechSubdialogsText, LoadedAndSavedValues) {
  // A give-up percentage of 0 (never) shows as 100 and is saved back as 0.
  for (int p : {0, 1, 50, 99}) EXPECT_EQ(giveup_saved(giveup_shown(p)), p);
  EXPECT_EQ(giveup_shown(0), 100);
  EXPECT_EQ(giveup_saved(100), 0);
  // A maximum fit difference of 1.5 opens as 1.
  EXPECT_EQ(drift_maxabs_shown(1.5), 1);
  EXPECT_EQ(drift_maxrel_shown(0.2), 20);
  EXPECT_EQ(drift_xfactor_shown(3.0), 30);
  // The selection factor shown is 100 minus the saved one, both kept in 1-99.
  EXPECT_EQ(rss_factor_shown(50), 50);
  EXPECT_EQ(rss_factor_shown(0), 99);
  EXPECT_EQ(rss_factor_shown(100), 1);
  EXPECT_EQ(rss_factor_saved(30), 70);
  // The sector fuse count is composed as at most 3.
  NewTechSubValues v;
  for (int n : {0, 2, 3, 4, 100}) {
    v.sector_fuse_count = n;
    EXPECT_EQ(composed_sector_fuses(v), n < 3 ? n : 3);
  }
  const SectorLabels l = sector_labels(12);
  EXPECT_EQ(l.below, "Changes in sectors of size below 12");
  EXPECT_EQ(l.above, "Changes in sectors of size above 12");
  EXPECT_EQ(l.below_use, "...below 12, use");
}

TEST(NewTechSubdialogsText, RandomSectorSizesStayInOrder) {
  int mn = 10, mx = 20;
  rss_minimum_changed(mn = 25, mx);
  EXPECT_EQ(mx, 25);
  rss_maximum_changed(mn, mx = 8);
  EXPECT_EQ(mn, 8);
  mn = 5, mx = 9;
  rss_minimum_changed(mn, mx);
  rss_maximum_changed(mn, mx);
  EXPECT_EQ(mn, 5);
  EXPECT_EQ(mx, 9);
}

TEST(NewTechSubdialogsText, SectorialSizes) {
  // Opening: combination on when its size is not 0; drifting greyed when
  // the combination takes over from a smaller size.
  SectorialSizes s = sectorial_opening(75, 0);
  EXPECT_EQ(s.comb_on, 0);
  EXPECT_EQ(s.drift_on, 1);
  EXPECT_EQ(s.label, 75);
  s = sectorial_opening(75, 50);
  EXPECT_EQ(s.comb_on, 1);
  EXPECT_EQ(s.drift_on, 0);
  EXPECT_EQ(s.label, 50);
  s = sectorial_opening(40, 50);
  EXPECT_EQ(s.drift_on, 1);
  EXPECT_EQ(s.label, 40);

  // Turning the combination on with size 0 starts it at the drift size.
  s = sectorial_opening(60, 0);
  sectorial_comb_clicked(s);
  EXPECT_EQ(s.comb_on, 1);
  EXPECT_EQ(s.comb, 60);
  EXPECT_EQ(s.comb_spin_on, 1);
  EXPECT_EQ(s.drift_on, 0);
  EXPECT_EQ(s.label, 60);
  // A larger combination size gives drifting back.
  sectorial_comb_changed(s, 80);
  EXPECT_EQ(s.drift_on, 1);
  EXPECT_EQ(s.label, 60);
  sectorial_comb_changed(s, 30);
  EXPECT_EQ(s.drift_on, 0);
  EXPECT_EQ(s.label, 30);
  // Setting the drift size to the combination size or above clears the check.
  sectorial_comb_changed(s, 80);
  sectorial_drift_changed(s, 70);
  EXPECT_EQ(s.comb_on, 1);
  EXPECT_EQ(s.label, 70);
  sectorial_drift_changed(s, 80);
  EXPECT_EQ(s.comb_on, 0);
  EXPECT_EQ(s.comb_spin_on, 0);
  // Turned off: drifting back, labels with the drift size.
  s = sectorial_opening(75, 50);
  sectorial_comb_clicked(s);
  EXPECT_EQ(s.comb_on, 0);
  EXPECT_EQ(s.drift_on, 1);
  EXPECT_EQ(s.comb_spin_on, 0);
  EXPECT_EQ(s.label, 75);
}

TEST(NewTechSubdialogsText, GlobalFuseCheck) {
  EXPECT_EQ(fusing_global_clicked(5, 5), 0);  // on: off
  EXPECT_EQ(fusing_global_clicked(0, 7), 7);  // off: the working value
  EXPECT_EQ(fusing_global_clicked(0, 0), 3);  // or 3 when that is 0
}
