// The Bremer supports dialog: the rule of its OK button and its commands.
#include "gui/dialogs/bremer_supports_text.h"

#include <gtest/gtest.h>

TEST(BremerText, OkRule) {
  struct Case {
    int type, tbr, autoset;
    double sub, rel;
    bool ok;
  };
  for (const Case& c : {Case{0, 0, 0, 0, 0, true},   // existing trees need nothing
                        Case{0, 1, 0, 0, 0, false},  // TBR without values
                        Case{0, 1, 0, 2, 0, true},   // absolute needs only the absolute value
                        Case{1, 1, 0, 2, 0, false},  // relative needs both
                        Case{2, 1, 0, 2, 0.5, true}, Case{2, 1, 1, 0, 0, true}}) {  // set automatically
    BremerSettings s;
    s.type = c.type, s.tbr = c.tbr;
    EXPECT_EQ(bremer_ok_allowed(s, c.autoset, c.sub, c.rel), c.ok) << c.type << c.tbr << c.autoset << c.sub << c.rel;
  }
}

TEST(BremerText, Commands) {
  struct Case {
    int type, tbr, within, pdel, save;
    BremerInputs in;
    const char* text;
  };
  for (const Case& c : {
           Case{0, 0, 1, 36, 0, {}, "bsup =0.000000 ;"},
           // Relative within absolute, by TBR on tree 0, automatic suboptimal 0 and 5%.
           Case{1, 1, 1, 36, 0, {0, 0, 1, 1, 0, 5}, "sub:0/0.050000;bsup ] =0.000000 ! 0 ;"},
           // A single tree, relative outside absolute, save to RAM, a taxon list, cut 1.5.
           Case{1, 1, 0, 36, 1, {1.5, 0, 0, 0, 0, 0}, "bsup [ =1.500000 *  ! 0 /;"},
           Case{2, 0, 1, 36, 0, {}, "bsup |0.36 =0.000000;"},
           Case{2, 0, 1, 5, 0, {2, 0, 1, 1, 3, 10}, "bsup |0.05 =2.000000;"},  // no "sub:" without TBR
       }) {
    BremerSettings s;
    s.type = c.type, s.tbr = c.tbr, s.within = c.within, s.pdel = c.pdel, s.save = c.save;
    EXPECT_EQ(bremer_command(s, c.in), c.text);
  }
}
