// The texts of the analysis settings dialogs and the rules they load their
// controls by.
#include "gui/dialogs/analysis_settings_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(AnalysisSettingsText, CommandTexts) {
  struct Case {
    std::string got, want;
  };
  // The last two rows are the two forms of one command. With a first argument of 1 the integers
  // are used and 25 is a percentage, written as 0.250000; with 0 the two doubles are written
  // instead, joined by "x".
  for (const Case& c : {
           Case{ienum_text(false, false), "ie;"},
           Case{ienum_text(true, false), "coll auto;ie;"},
           Case{ienum_text(false, true), "constr=;ie;"},
           Case{ienum_text(true, true), "coll auto;constr=;ie;"},
           Case{collapse_rule_text(0), "collap 0;"},
           Case{collapse_rule_text(6), "collap 6;"},
           Case{consense_options_text(1, 1), "colla +; unsha=;"},
           Case{consense_options_text(0, 0), "colla -; unsha-;"},
           Case{consense_options_text(1, 0), "colla +; unsha-;"},
           Case{outgroup_text(3), "outg 3;"},
           Case{suboptimal_text(1, 2, 25, 0, 0), "sub: 2/0.250000;"},
           Case{suboptimal_text(0, 0, 0, 1.5, 0.25), "sub 1.500000 x 0.250000; "},
       })
    EXPECT_EQ(c.got, c.want);
}

// The level spin rounds the level to tenths; OK stores the tenths back.
TEST(AnalysisSettingsText, SearchLevelSpinAndNote) {
  // The spin holds whole tenths, so 1.55 has to round up to 16; cutting the fraction off would
  // give 15.
  EXPECT_EQ(search_level_spin(1.55), 16);
  EXPECT_EQ(search_level_spin(0), 0);
  EXPECT_EQ(search_level_spin(9.9), 99);
  // The level is passed twice, as the spin's 16 and as the value it stands for. The divisor is
  // 10.0 because an integer division would pass 1 instead of 1.6.
  EXPECT_EQ(search_level_note(16, 16 / 10.0, 40), "Setting search level at 16 (=1.6 with commands), for 40 taxa\n");
}

// Blanks around the text are dropped before it is classified, so " 12 " is the number 12 with the
// text "12". Digits too large for an int remain a Number, with -1 as the number and the text kept,
// so they are not mistaken for a name.
TEST(AnalysisSettingsText, TypedTaxaAreNumbersOrNames) {
  struct Case {
    const char* typed;
    TypedTaxon::Kind kind;
    int number;
    const char* text;
  };
  for (const Case& c : {Case{"", TypedTaxon::Empty, -1, ""}, Case{"   ", TypedTaxon::Empty, -1, ""},
                        Case{"3", TypedTaxon::Number, 3, "3"}, Case{" 12 ", TypedTaxon::Number, 12, "12"},
                        Case{"99999999999999999999", TypedTaxon::Number, -1, "99999999999999999999"},
                        Case{"Homo", TypedTaxon::Name, -1, "Homo"}}) {
    const TypedTaxon t = read_typed_taxon(c.typed);
    EXPECT_EQ(t.kind, c.kind) << c.typed;
    EXPECT_EQ(t.number, c.number) << c.typed;
    EXPECT_EQ(t.text, c.text) << c.typed;
  }
  // A long name is held whole.
  const std::string name(20000, 'x');
  EXPECT_EQ(read_typed_taxon(name).text, name);
}
