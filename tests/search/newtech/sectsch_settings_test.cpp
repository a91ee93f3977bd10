// Settings of sectorial searches: the option words (prefixes in table
// order), their bounds, the user's instructions for sectors, the listing,
// and the commands refused inside a recursion level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/newtech/sectsch.h"
#include "search/search.h"
#include "tests/support/search_options_kept.h"
#include "tests/support/test_input.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

class SectschSettings : public QuietInterpreterTest {
 protected:
  // Each case starts as a fresh program: the options of the searches that
  // the cases set are given back after each, and the data set goes.
  SearchOptionsKept options_kept;
  void TearDown() override {
    data_hooks.discard();
    QuietInterpreterTest::TearDown();
  }
  // Option words match by prefix, without typo questions.
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    admit_inner_typos = 0;
  }
  // A data set of taxa taxa with one binary character, read with the
  // recursion levels allowed at that moment.
  void read_taxa(int taxa) {
    std::string text = "xread 1 " + std::to_string(taxa) + "\n";
    for (int t = 0; t < taxa; ++t) text += "T" + std::to_string(t) + " " + std::to_string(t % 2) + "\n";
    run(text + ";");
    ASSERT_EQ(nt, taxa);
  }
  // Parses the options in text, ended by ";" as commands are; the words
  // read, or -1 after an error (its text in error).
  int parse(const std::string& text) {
    StringInput in(text + ";");
    int words = -1;
    error = error_of([&] { words = parse_ss_options(); });
    unread = in.unread();
    return words;
  }
  // The lines of the listing.
  std::vector<std::string> listing() {
    window.shown.clear();
    show_ss_options();
    return window.lines();
  }
  std::string error, unread;
};

TEST_F(SectschSettings, ListingOfTheDefaultsWithoutData) {
  const std::vector<std::string> want = {
      "",
      "Sectorial search settings:",
      "     * Using separate matrix-buffer for sectors",
      "     * Recursion (user-defined searches) disabled",
      "     * Random sector selections",
      "        - Min. size 45, max. size 45",
      "        - Max. selections for size S is M = ( T/S * 100 ) / ( 100 - 50 )",
      "        - Increasing size in 100% when M selections made",
      "     * Sectors of size below 75 analyzed with 3 RAS+TBR",
      "       (and extra 3 starts if the first 3 produce score differences).",
      "       Not fusing starting trees for small sectors.",
      "     * Doing global TBR every 10 substitutions in small sectors,",
      "       and every 10 substitutions in large sectors.",
      "     * Not accepting equally good subtrees",
      "",
  };
  EXPECT_EQ(listing(), want);
}

// With data, the random sizes are listed with their selections: M = T x
// 100 / (S x factor), sizes growing by the increase, the last one held at
// the maximum when that is at least 75% of the next size.
TEST_F(SectschSettings, ListingOfTheRandomScheduleWithData) {
  ASSERT_EQ(parse("recurse 2"), 1);
  read_taxa(200);
  ASSERT_EQ(parse("min 5 max 90 sel 40 incr 25 moveon 7 godrift 20 gocomb 60 fuse 2 findscore 123 "
                  "nokeepall equals noxbuffer recurse 1 "),
            13);
  EXPECT_EQ(ss_maxrecurse, 1);
  const std::vector<std::string> want = {
      "",
      "Sectorial search settings:",
      "     * Not using separate matrix-buffer for sectors",
      "     * Allowing recursion with up to 1 levels (user-defined searches)",
      "     * Random sector selections",
      "        - Min. size 5, max. size 90",
      "        - Max. selections for size S is M = ( T/S * 100 ) / ( 100 - 40 )",
      "        - Increasing size in 25% when M selections made",
      "          or 7 selections fail to find a better score",
      "          That is, run 66 sectors of 5 nodes, 55 of 6, 47 of 7,",
      "          41 of 8, 33 of 10, 27 of 12, 22 of 15, 18 of 18, 15 of 22, 12 of 27,",
      "          10 of 33, 8 of 41, 6 of 51, 5 of 63, 4 of 78, 3 of 90",
      "     * Sectors of size below 20 analyzed with 3 RAS+TBR",
      "       (and extra 3 starts if the first 3 produce score differences).",
      "       Fusing starting trees for small sectors (2 rounds).",
      "       Sectors of size 20 to 60 analyzed with tree-drifting (6 cycles)",
      "     * Sectors of size above 60 analyzed with 4 RAS,",
      "       drift (6 cycles), and fusing (2 rounds)",
      "     * Doing global TBR every 3 substitutions in small sectors,",
      "       and every 10 substitutions in large sectors.",
      "     * Accepting equally good subtrees",
      "     * Stopping when score 123 or better found",
      "     * Keeping only the best trees found",
      "",
  };
  EXPECT_EQ(listing(), want);
}

TEST_F(SectschSettings, ListingOfOtherSectorKindsAndUserSelections) {
  read_taxa(40);
  ASSERT_EQ(parse("css rounds 5 noglobal"), 3) << error;
  std::vector<std::string> lines = listing();
  EXPECT_TRUE(has(lines, "     * Constrained sector selections"));
  EXPECT_TRUE(has(lines, "       - Cycling 5 times through all groups"));
  EXPECT_TRUE(has(lines, "     * Not doing global TBR!"));
  ASSERT_EQ(parse("xss 3-9+7-2 xeven global 4"), 3);
  lines = listing();
  EXPECT_TRUE(has(lines, "     * Exclusive sector selections"));
  EXPECT_TRUE(has(lines, "       - Dividing tree in 3-9 chunks (even sizes)"));
  EXPECT_TRUE(has(lines, "       - Cycling through entire tree 7 times"));
  EXPECT_TRUE(has(lines, "     * Doing global TBR every 2 cycles"));
  ASSERT_EQ(parse("noxeven rss min 5 max 20 sel = 9 -3 4"), 5);
  EXPECT_EQ(maxnumusersels, 3);
  lines = listing();
  EXPECT_TRUE(has(lines, "        - Max. selections for each size determined by user"));
  // Sizes grow by the 75% the automatic level set when the data were read.
  EXPECT_TRUE(has(lines, "          That is, run 9 sectors of 5 nodes, 0 of 8, 4 of 14,"));
  EXPECT_TRUE(has(lines, "          4 of 20"));
  EXPECT_FALSE(mentions(lines, "(even sizes)"));
}

// Option words match any prefix, the first one in table order winning.
TEST_F(SectschSettings, OptionPrefixesFollowTheTableOrder) {
  read_taxa(80);
  run("hold 5;");
  struct Case {
    const char* text;
    int* setting;
    int want;
  };
  const Case cases[] = {
      {"d 3 2", &sector_settings.ss_type, 4},
      {"c", &sector_settings.ss_type, 2},
      {"x", &sector_settings.ss_type, 3},
      {"r", &sector_settings.ss_type, 1},
      {"chk n", &sector_settings.xss_addroot, 0},
      {"fuse 5 nof", &sector_settings.num_fuses_all_starts, 0},
      {"s 20", &sector_settings.ssmaxsubfactor, 80},
      {"m 60", &sector_settings.ssminsize, 40},
      {"g 30", &sector_settings.ssgotodrift, 30},
      {"ro 4", &sector_settings.ssnumrounds, 4},
      {"e", &sector_settings.sstakequals, 1},
      {"noe", &sector_settings.sstakequals, 0},
      {"i 30", &sector_settings.ssgrowfactor, 30},
      {"maxs 500", &sector_settings.ssmaxsize, 40},
      {"maxf 6", &sector_settings.ssmaxfork, 6},
      {"minf 3", &sector_settings.ssminfork, 3},
      {"dg 9", &sector_settings.ss_large_globaltbr, 9},
      {"st 2", &sector_settings.ssnumstarts, 2},
      {"mo 0", &sector_settings.ssmaxfailure, 0},
      {"k", &sector_settings.ss_keepall, 1},
      {"nok", &sector_settings.ss_keepall, 0},
      {"xe", &sector_settings.serial_xss_use_even_sizes, 1},
      {"nox", &sector_settings.serial_xss_use_even_sizes, 0},
      {"nos", &packing_settings.saferedsan, 0},
      {"sa", &packing_settings.saferedsan, 1},
      {"dr 8", &sector_settings.ssdriftcycles, 8},
      {"combs 0", &sector_settings.sscombstarts, 0},
  };
  for (const Case& c : cases) {
    EXPECT_GE(parse(c.text), 1) << c.text << ": " << error;
    EXPECT_EQ(*c.setting, c.want) << c.text;
  }
  // "t" is tree, not track.
  run("mult;");
  ASSERT_GE(trees_in_mem, 1);
  EXPECT_EQ(parse("t 0"), 1) << error;
  EXPECT_EQ(ss_dosingle_tree, 0);
  EXPECT_EQ(is_tracked_sectsch, 0);
  EXPECT_EQ(parse("track"), 1);
  EXPECT_EQ(is_tracked_sectsch, 1);
  // Reading stops at the first thing that is no word.
  EXPECT_EQ(parse("rss css ;rest"), 2);
  EXPECT_EQ(unread, ";rest;");
}

TEST_F(SectschSettings, OutOfBoundsValuesAreRefused) {
  read_taxa(30);
  run("hold 3;");
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"min 4", "Give min. size of random sectors (5 or more)"},
      {"max", "Give max. size of random sectors"},
      {"minf 1", "Give min. fork of constraint sectors (min.=2)"},
      {"maxf 4", "Give max. size of constraint sectors (min.=5)"},
      {"dss 59 1", "Must specify center for DSS"},
      {"dss 3", "Must specify diameter to use for DSS"},
      {"xss 1", "Number of divisions must be 2-64"},
      {"xss 8-65", "Number of divisions must be 2-64"},
      {"xss+0", "Number of rounds for xss must be 1-10000"},
      {"xss 8+3-0", "Global TBR frequency must be 1 or more"},
      {"fuse 100", "Number of fuses for starts must be 0 - 99"},
      {"sel 100", "Factor for number of selections must be 0 - 99"},
      {"slack 1001", "Extra memory must be a number between 0 and 1000"},
      {"incr 101", "Give factor to increase random sector size (0-100)"},
      {"starts 0", "Give num. of starts for small sectors"},
      {"rounds 0", "Give number of rounds to do (for constraint based selections)"},
      {"drift 0", "Give number of cycles to do for drifted selections)"},
      {"global 0", "Give number of replacements to do global swapping"},
      {"dglobal", "Give number of replacements (under drift) to do global swapping"},
      {"findscore", "Give stopping score (0 = no stop)"},
      {"moveon", "Give max. number of failures to move on"},
      {"re 1", "The level of recursion for sectorial searches\ncannot be increased after reading data..."},
      {"recurse", "Give max. level of recursion"},
      {"tree 3", "Tree"},
      {"bogus", "Unidentified string in sectorial search options: bogus"},
      {"[mult;]", "Can't recurse sectorial searches more than 0 levels"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.text), -1) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << ": " << error;
  }
  // The settings parsed before an error stay changed.
  EXPECT_EQ(parse("min 6 max 2 bogus"), -1);
  EXPECT_EQ(ssminsize, 6);
  EXPECT_EQ(ssmaxsize, 2);
}

TEST_F(SectschSettings, TooManyUserSelectionsWarnOnceAndAreIgnored) {
  read_taxa(10);
  std::string text = "sel =";
  for (int i = 1; i <= 33; ++i) text += " " + std::to_string(i);
  window.shown.clear();
  ASSERT_EQ(parse(text), 1) << error;
  EXPECT_EQ(maxnumusersels, MAX_USER_SELECTIONS);
  EXPECT_EQ(numusersels[MAX_USER_SELECTIONS - 1], MAX_USER_SELECTIONS);
  int warnings = 0;
  for (const std::string& line : window.lines())
    warnings += line.find("Can't define more than 30") != std::string::npos;
  EXPECT_EQ(warnings, 1);
}

// Instructions are stored per level: white space runs as their first
// character, comments as one blank, ";" and the byte 1 appended.
TEST_F(SectschSettings, UserInstructionsAreStoredPerLevel) {
  ss_maxrecurse = 2;
  read_taxa(12);
  ASSERT_NE(user_ss_insts, nullptr);
  EXPECT_STREQ(user_ss_insts[0], "mult5 = ho1;\x01");
  ASSERT_EQ(parse("[mult;\n\n   /* a [comment] */\t\tbb [x];] rss"), 2) << error;
  EXPECT_STREQ(user_ss_insts[0], "mult;\n bb [x];;\x01");
  EXPECT_EQ(use_user_ss_insts, 1);
  // "=" keeps the stored text.
  use_user_ss_insts = 0;
  ASSERT_EQ(parse("[= anything [nested] ]"), 1) << error;
  EXPECT_STREQ(user_ss_insts[0], "mult;\n bb [x];;\x01");
  EXPECT_EQ(use_user_ss_insts, 1);
  // Three dots repeat the previous level's text; at level 0 they are refused.
  EXPECT_EQ(parse("[...]"), -1);
  EXPECT_NE(error.find("Cannot repeat instructions for sectorial search from level 0"), std::string::npos);
  {
    Keep<int> level(ss_recurse_level, 1);
    ASSERT_EQ(parse("[... ignored]"), 1) << error;
    EXPECT_STREQ(user_ss_insts[1], user_ss_insts[0]);
    // The level of recursion limits the instructions.
    ss_recurse_level = 2;
    EXPECT_EQ(parse("[mult;]"), -1);
    EXPECT_NE(error.find("Can't recurse sectorial searches more than 2 levels\nMaximum level of recursion must be "
                         "set BEFORE reading data"),
              std::string::npos)
        << error;
  }
  EXPECT_EQ(parse("[mult; /* open"), -1);
  EXPECT_NE(error.find("Unfinished comment in instructions for sectorial searches"), std::string::npos);
  EXPECT_EQ(parse("[" + std::string(SS_INSTRUCTION_LIMIT, 'a') + "]"), 1) << error;
  EXPECT_EQ(std::string(user_ss_insts[0]).size(), SS_INSTRUCTION_LIMIT + 2u);
  EXPECT_EQ(parse("[" + std::string(SS_INSTRUCTION_LIMIT + 1, 'a') + "]"), -1);
  EXPECT_NE(error.find("Sorry, string for sectors can't exceed 1024 bytes\n(place instructions in a file)"),
            std::string::npos);
}

// Inside a recursion level the commands that would change the data are
// refused with their names; the others run.
TEST_F(SectschSettings, CommandsThatChangeTheDataAreRefusedInsideSectors) {
  read_taxa(6);
  // An error inside a level drops every level (the error trap's restore).
  for (const char* name : {"mxram", "blocks", "cnames", "xperm", "xcomp", "tshrink", "cstree", "nstates"}) {
    ss_recurse_level = 1;
    const std::vector<std::string> lines = run(std::string(name) + ";");
    EXPECT_EQ(ss_recurse_level, 0);
    EXPECT_TRUE(mentions(lines, std::string("Command ") + name + " is not valid within sectorial searches"))
        << name << ": " << (lines.empty() ? "" : lines.back());
  }
  ss_recurse_level = 1;
  EXPECT_FALSE(mentions(run("hold 7;"), "not valid within sectorial searches"));
  ss_recurse_level = 0;
  EXPECT_FALSE(mentions(run("nstates;"), "not valid within sectorial searches"));
}

}  // namespace
