// Character settings: the ccode grammar, its messages and listing, the stored
// default settings, the derived-values bookkeeping and hidden characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"
#include "optim/optim.h"
#include "parallel/parallel.h"
#include "tests/support/test_session.h"

namespace {

// Feeds ccode command text to the interpreter and checks what it leaves in charcodes, in the
// printed lines and in the ccodetag marker. The fixture reads a small matrix before each test, and
// settings() condenses the records into one string, so a single comparison also catches changes to
// characters a command did not name. Some tests write charcodes directly to set up states that a
// command would not produce, then call set_charcodes() or another command to see how these are
// handled.
class CharacterSettings : public QuietInterpreterTest {
 protected:
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    // The "(" and "~" codes are refused while this is 0, so the cases that use them depend on it.
    allow_sankoff = 1;
    weighting_switches.dopiwe = 0;
    // Six characters on five taxa.
    run("xread 6 5\nA 000000\nB 001000\nC 110010\nD 110021\nE 210121\n;\n");
    // A fatal failure in SetUp makes gtest skip the test body, so no test indexes charcodes
    // without data.
    ASSERT_NE(datatag, 0u) << window.all();
  }

  // The settings of every character, one code per character as in the listing.
  static std::string settings() {
    // Sankoff is tested first, so a character with both flags set shows "(" and not "+". Internal
    // steps appear only when nonzero: weight 1 with 7 extra steps reads "-[1=7 ".
    std::string text;
    for (int i = 0; i < nc; ++i) {
      const CharCode& cc = charcodes[i];
      text += cc.sankoff ? "(" : cc.additive ? "+" : "-";
      text += cc.active ? "[" : "]";
      text += std::to_string(cc.weight);
      if (cc.internal) text += "=" + std::to_string(cc.internal);
      text += " ";
    }
    return text;
  }
};

// Codes gather until a character list applies them, so "+]/5 0" sets three things on character 0.
// An open range runs to the end of the characters: "3 ." covers 3 to 5 and ".1" covers 0 to 1. A
// bare "/" means weight 1 and a bare "=" means no extra steps. Group 0 is empty here, so "+/2 {0}"
// changes nothing.
TEST_F(CharacterSettings, Grammar) {
  struct Case {
    const char* command;
    const char* settings;
  } cases[] = {
      {"ccode + 1 2 - 3 [ 4 ;", "-[1 +[1 +[1 -[1 -[1 -[1 "},
      {"ccode ] 1 3 . ;", "-[1 -]1 -[1 -]1 -]1 -]1 "},
      {"ccode / 3 ;", "-[1 -[1 -[1 -[1 -[1 -[1 "},
      {"ccode /3 5 ;", "-[1 -[1 -[1 -[1 -[1 -[3 "},
      {"ccode /1000 .1 ;", "-[1000 -[1000 -[1 -[1 -[1 -[1 "},
      {"ccode =7 0 = 1 ;", "-[1=7 -[1 -[1 -[1 -[1 -[1 "},
      {"ccode +]/5 0 * 1 ;", "+]5 -[1 -[1 -[1 -[1 -[1 "},
      {"ccode ( 0 1 ) 1 + 2 ( 2 ;", "([1 -[1 ([1 -[1 -[1 -[1 "},
      {"ccode ~ 3 ;", "-[1 -[1 -[1 ([1 -[1 -[1 "},
      {"ccode +/2 {0} ;", "-[1 -[1 -[1 -[1 -[1 -[1 "},
      {"ccode +[ @0 1.2 ;", "-[1 +[1 +[1 -[1 -[1 -[1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Goes back to the default settings, so that each expected string shows the effect of its own
    // command alone.
    run("ccode !;");
    run(c.command);
    EXPECT_EQ(settings(), c.settings) << window.all();
  }
}

// The numbers sit just outside the accepted ranges: weight 1000 passes in the grammar cases while
// 1001 fails here, and extra steps stop at 100. The matrix has characters 0 to 5 and a single
// block, hence the refusals of character 9 and of blocks 2 and 3.
TEST_F(CharacterSettings, Errors) {
  struct Case {
    const char* command;
    const char* message;
  } cases[] = {
      {"ccode /0 1;", "Error in ccode: can't give weight 0"},
      {"ccode /1001 1;", "Error in ccode: can't give weight 1001"},
      {"ccode =101 1;", "Internal steps can be set to a maximum of 100"},
      {"ccode + x;", "Error in ccode: illegal character found"},
      {"ccode 9;", "Error in scope: character 9 ?"},
      {"ccode @2 0;", "Only valid blocks are 0 - 0"},
      {"ccode @ 3 0;", "Only valid blocks are 0 - 0"},
      {"ccode @;", "Must give a block number ( 0 - 0 after @"},
      {"ccode {0 ;", "Unexpected semicolon within brackets"},
      {"ccode {nosuchgroup} ;", "No character group named nosuchgroup"},
      {"ccode ^0;", "No character complexes defined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_TRUE(has(run(c.command), c.message)) << window.all();
  }
  {
    // The inner block bounds the life of this override, so Sankoff is allowed again for the sector
    // case below, which must fail for its own reason.
    const Keep<int> no_sankoff(allow_sankoff, 0);
    EXPECT_TRUE(has(run("ccode ( 1;"), "Sankoff characters have been disabled (use \"cost >;\" to enable)"));
    EXPECT_TRUE(has(run("ccode ~ 1;"), "Sankoff characters have been disabled (use \"cost >;\" to enable)"));
    EXPECT_EQ(charcodes[1].sankoff, 0);
  }
  // As a task running a sector (for this case only: the next starts as the
  // master it is).
  const Keep<int> task(slave_running_a_sector, 1);
  EXPECT_TRUE(
      has(run("ccode ( 1;"), "P-XOL: when running sectors, the sankoff status of the characters cannot change"));
  EXPECT_EQ(charcodes[1].sankoff, 0);
}

// A ccode that stops part way leaves its first changes, and they are not
// counted as current: the next user recomputes them.
TEST_F(CharacterSettings, ErrorPartWayMarksDerivedValuesStale) {
  // Non-additive, the most steps are the taxa that lack the commonest state: 5 taxa less the 2
  // that share state 0 gives 3.
  ASSERT_EQ(ccodetag, 1);
  ASSERT_EQ(charcodes[4].maxsteps, 3);  // 0 0 1 2 2 non-additive
  // "+ 4" has already been applied when "/0" is refused, so the new additive flag stays beside a
  // maxsteps worked out for the old one until set_charcodes() runs.
  run("ccode + 4 /0 1;");
  EXPECT_EQ(charcodes[4].additive, 1);
  EXPECT_EQ(ccodetag, 0);
  set_charcodes();
  EXPECT_EQ(charcodes[4].maxsteps, 4);  // additive: root 1 costs 1+1+0+1+1
}

TEST_F(CharacterSettings, ListingReadsBackAsTheSameSettings) {
  weighting_switches.dopiwe = 1;
  // The codes add up along the command: 0 and 3 get "+", 1 gets "+]", 2 gets "+]/7", 4 gets
  // "+]/7=12". For 5 the "(" replaces the "+" and the rest carries over, giving "(]/7=12".
  // Character 3 stays active because it was named before the "]".
  run("ccode + 0 3 ] 1 /7 2 =12 4 ( 5;");
  const std::string wanted = settings();
  const auto lines = run("ccode;");
  ASSERT_GE(lines.size(), 4u);
  // The heading is the command word itself and the last line its semicolon, which is what lets the
  // whole listing be run as a command.
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "Ccode");
  EXPECT_EQ(lines[2], "   +[/1 =0  0        +]/1 =0  1        +]/7 =0  2        +[/1 =0  3        +]/7 =12 4");
  EXPECT_EQ(lines[3], "   (]/7 =12 5");
  EXPECT_EQ(lines[4], ";");
  std::string listing;
  for (const auto& l : lines) listing += l + "\n";
  run("ccode !;");
  // Without this check the final comparison could pass even if the listing had been read without
  // effect.
  ASSERT_NE(settings(), wanted);
  run(listing);
  EXPECT_EQ(settings(), wanted);
}

TEST_F(CharacterSettings, StoredDefaults) {
  // The "*" drops the pending "+", so character 1 gets weight 9 but stays non-additive. Everything
  // after ckeep has to be undone by "ccode !".
  run("ccode + 0 * /9 1;ckeep;ccode - 0 ] 2 ( 4;");
  // Written straight into the matrix, so only a restored copy of the costs can bring back the 1
  // expected below.
  charcodes[4].costs[0][1] = 5;
  run("ccode !;");
  EXPECT_EQ(settings(), "+[1 -[9 -[1 -[1 -[1 -[1 ");
  // The step matrix stored with ckeep comes back too.
  EXPECT_EQ(charcodes[4].costs[0][1], 1);
  EXPECT_EQ(ccodetag, 1);
  run("xwipe;");
  EXPECT_TRUE(has(run("ckeep;"), "Must read data before storing ccode"));
  EXPECT_TRUE(has(run("ccode + 0;"), "Must read data before changing character settings"));
}

// Codes with no character list ask for a report on the characters that have them. The last check
// confirms that none of these commands altered a setting.
TEST_F(CharacterSettings, ReportWithoutSelection) {
  run("ccode + 0 2 ] 2;");
  auto lines = run("ccode + ;");
  ASSERT_TRUE(has(lines, "Characters: additive")) << window.all();
  // The marked row of the table: characters 0 and 2 are additive.
  bool marked = false;
  for (const auto& l : lines)
    marked = marked || l.find("    X \u2502      \u2502    X \u2502      ") != std::string::npos;
  EXPECT_TRUE(marked) << window.all();
  EXPECT_TRUE(has(run("ccode -] ;"), "Characters: nonadditive, inactive")) << window.all();
  EXPECT_TRUE(has(run("ccode ] ( ;"), "Characters: inactive, Sankoff")) << window.all();
  EXPECT_TRUE(has(run("ccode ) [ ;"), "Characters: active, non-Sankoff")) << window.all();
  lines = run("ccode /= ;");
  EXPECT_TRUE(has(lines, "Character weights"));
  EXPECT_TRUE(has(lines, "Internal (=extra) steps"));
  EXPECT_TRUE(has(run("ccode * ;"), "Ccode"));
  EXPECT_EQ(settings(), "+[1 -[1 +]1 -[1 -[1 -[1 ");
}

TEST_F(CharacterSettings, ContinuousAndLandmarkKeepTheirKind) {
  // The kinds are set by hand on characters read as ordinary states. Codes that would make them
  // additive or Sankoff are passed over, while weight and activity in the same command still
  // apply.
  charcodes[0].continuous = 1;
  charcodes[1].datatype = 16;
  run("ccode +/3 0 1; ccode (] 0 1; ccode ~ 0 1;");
  EXPECT_EQ(charcodes[0].additive, 0);
  EXPECT_EQ(charcodes[0].sankoff, 0);
  EXPECT_EQ(charcodes[1].additive, 0);
  EXPECT_EQ(charcodes[1].sankoff, 0);
  EXPECT_EQ(charcodes[0].weight, 3);
  EXPECT_EQ(charcodes[1].active, 0);
  // Undo the hand-made kinds before the fixture is torn down.
  charcodes[0].continuous = 0;
  charcodes[1].datatype = 1;
}

TEST_F(CharacterSettings, CountersOfSetCharcodes) {
  charcodes[0].continuous = 1;
  charcodes[1].continuous = 1;
  charcodes[1].active = 0;
  charcodes[4].datatype = 16;
  charcodes[3].sankoff = 1;
  // Direct writes to the records do not go through ccode, so the derived values are marked stale
  // by hand.
  data_set.ccodetag = 0;
  set_charcodes();
  // Characters 0 and 1 are both continuous, but 1 is inactive and is left out of the count.
  EXPECT_EQ(num_continuous_chars, 1);
  EXPECT_EQ(actlandnc, 1);
  EXPECT_EQ(have_sankoff, 1);
  EXPECT_EQ(charcodes[4].minsteps, 1);
  EXPECT_EQ(charcodes[4].maxsteps, 2);
  EXPECT_EQ(ccodetag, 1);
  EXPECT_EQ(char_datatype(4), 16);
  EXPECT_EQ(char_active(1), 0);
  // An index one past the last character is accepted and reported as inactive.
  EXPECT_EQ(char_active(nc), 0);
}

TEST_F(CharacterSettings, HidingCharacters) {
  charcodes[3].active = 0;
  // Remembers the low arena position, to verify that unhide() gives back what hiding took.
  char* const mark = lomark();
  hidechars(1);
  // The caller sets this flag after hidechars(); unhide() clears it, and with the flag at 0 a
  // further call does nothing.
  hidden_chars = 1;
  for (int i = 0; i < nc; ++i) EXPECT_EQ(charcodes[i].active, i == 1) << i;
  unhide();
  EXPECT_EQ(hidden_chars, 0);
  EXPECT_EQ(lomark(), mark);
  // Character 3 was inactive before hiding and must come back inactive, so unhide() has to restore
  // the earlier flags and not simply activate everything.
  for (int i = 0; i < nc; ++i) EXPECT_EQ(charcodes[i].active, i != 3) << i;
  unhide();  // nothing hidden: nothing changes
  EXPECT_EQ(charcodes[3].active, 0);
}

// A second argument of 1 puts the given bits into the word, and 0 keeps only the bits also present
// in the mask: 101 masked with ~1 leaves 100.
TEST_F(CharacterSettings, CharacterGroupWords) {
  placeinxgrp(2, 1, 0b101);
  EXPECT_EQ(chargroup[2], 0b101u);
  placeinxgrp(2, 0, ~0b1u);
  EXPECT_EQ(chargroup[2], 0b100u);
}

}  // namespace
