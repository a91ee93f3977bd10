// The commands of the groups comparison, the SPR distances, the TPS export
// and the task memory factor, from the dialogs' settings.
#include "gui/dialogs/small_dialogs_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(SmallDialogs, CompareGroupsMarksTheBlanksOfTcomp) {
  struct Case {
    int comparison, save;
    int from, to;
    const char* text;
  };
  for (const Case c : {Case{0, 0, 0, 1, "tcomp   0 1; "}, Case{1, 1, 0, 1, "tcomp*] 0 1; "},
                       Case{2, 0, 3, 2, "tcomp [ 3 2; "}, Case{0, 1, 5, 4, "tcomp*  5 4; "}}) {
    const CompareGroupsSettings s{c.comparison, c.save};
    EXPECT_EQ(compare_groups_text(c.from, c.to, s), c.text) << c.comparison << " " << c.save;
  }
  // The remembered choice starts with groups absent from the tree, drawn.
  EXPECT_EQ(compare_groups_text(0, 1, CompareGroupsSettings{}), "tcomp   0 1; ");
}

TEST(SmallDialogs, SprDistancesTextAndTreeCheck) {
  struct Case {
    SprDistsSettings s;
    int from, to;
    const char* text;
  };
  for (const Case& c : {Case{{}, 0, 1, " sprdiff 0 1 100x5 ; "}, Case{{250, 0, 1}, 2, 0, " sprdiff * 2 0 250 ; "},
                        Case{{1, 1000, 0}, 1, 0, " sprdiff 1 0 1x1000 ; "}})
    EXPECT_EQ(spr_dists_text(c.from, c.to, c.s), c.text);
  struct Trees {
    int from, to, in_memory;
    bool ok;
  };
  for (const Trees t : {Trees{0, 1, 2, true}, Trees{1, 1, 3, false}, Trees{0, 1, 1, false}, Trees{0, 1, 0, false},
                        Trees{2, 0, 3, true}, Trees{3, 0, 3, false}})
    EXPECT_EQ(spr_trees_ok(t.from, t.to, t.in_memory), t.ok) << t.from << " " << t.to << " of " << t.in_memory;
}

TEST(SmallDialogs, TpsExportAndTaskMemory) {
  EXPECT_EQ(tps_export_text("my^shapes.tps", 2, 0), "export | my^shapes.tps 2 ;");
  EXPECT_EQ(tps_export_text("my^shapes.tps", 0, 3), "export | my^shapes.tps 0 0 ;");
  EXPECT_EQ(xmem_percent(1.0), 100);
  EXPECT_EQ(xmem_percent(2.57), 257);
  EXPECT_EQ(xmem_percent(0.015), 1);
  EXPECT_DOUBLE_EQ(xmem_factor(250), 2.5);
  // What the dialog shows comes back unchanged from the factor it stores.
  for (int p = 1; p <= 1000; ++p) ASSERT_EQ(xmem_percent(xmem_factor(p)), p) << p;
}
