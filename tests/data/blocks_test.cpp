// Data blocks: redefining, listing and writing them, choosing the blocks to
// analyse, and one character group per block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"
#include "tests/support/test_session.h"

namespace {

using Lines = std::vector<std::string>;

// Three blocks of two characters once "blocks 2 4;" has run. Taxon B has no
// data in block 2, C none in block 3, E none in block 2, F none in block 1.
const char* const SIX_TAXA =
    "xread 6 6\n"
    "A 00 11 01\n"
    "B 01 ?? 11\n"
    "C 10 01 ??\n"
    "D 11 10 10\n"
    "E 00 ?? 11\n"
    "F ?? 11 00\n"
    ";\n"
    "blocks 2 4;\n";

// Gives each test the same six taxa in three blocks, numbered from 1. Tests send commands through
// run and check both the lines it returns and the globals behind them.
class Blocks : public QuietInterpreterTest {
 protected:
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    run(SIX_TAXA);
    // If the data were not read, the fatal failure keeps the test body from running, and the
    // window text shows what went wrong.
    ASSERT_NE(datatag, 0u) << window.all();
    ASSERT_EQ(nblocks, 3);
  }

  static std::vector<int> block_fields() {
    std::vector<int> v;
    for (int c = 0; c < nc; ++c) v.push_back(charcodes[c].block);
    return v;
  }
  // One digit per taxon in data order, so "101101" means that B and E are inactive.
  static std::string active_taxa() {
    std::string s;
    for (int t = 0; t < nt; ++t) s += taxact[t] ? '1' : '0';
    return s;
  }
  static std::string active_chars() {
    std::string s;
    for (int c = 0; c < nc; ++c) s += charcodes[c].active ? '1' : '0';
    return s;
  }
};

TEST_F(Blocks, RedefinedFromFirstCharacters) {
  EXPECT_EQ(block_fields(), (std::vector<int>{1, 1, 2, 2, 3, 3}));
  EXPECT_EQ(run("blocks;"), (Lines{"Data blocks:", "     Block 1 (unnamed): chars. 0-1",
                                   "     Block 2 (unnamed): chars. 2-3", "     Block 3 (unnamed): chars. 4-5"}));
  // Writes the definition as a command that can be read back, with the 0 that "blocks 2 4;" left
  // implied.
  EXPECT_EQ(run("blocks *;"), Lines{"blocks 0 2 4 ;"});
  // Repeated numbers and character 0 do not make blocks.
  EXPECT_EQ(run("blocks 0 3 3;"), Lines{"2 data blocks defined"});
  EXPECT_EQ(block_fields(), (std::vector<int>{1, 1, 1, 2, 2, 2}));
  // Removes the division. No blocks are counted, yet every character still carries block number 1.
  EXPECT_EQ(run("blocks 0;"), Lines{});
  EXPECT_EQ(nblocks, 0);
  EXPECT_EQ(block_fields(), (std::vector<int>{1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(run("blocks;"), Lines{"Data (chars. 0 - 5 ) read in a single block"});
  EXPECT_EQ(run("blocks *;"), Lines{"blocks 0;"});
}

// A list with an error changes nothing.
TEST_F(Blocks, FaultyListLeavesTheBlocks) {
  // Names block 1, so that the cases can show that names survive a refused list along with the
  // limits.
  run("cnames [1 morph;;");
  struct Case {
    const char* command;
    const char* message;
  } cases[] = {
      {"blocks 3 x;", "Block definition must end with a semicolon"},
      {"blocks 3 6;", "Character number 6 ?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_TRUE(has(run(c.command), c.message)) << window.all();
    EXPECT_EQ(nblocks, 3);
    EXPECT_EQ(block_fields(), (std::vector<int>{1, 1, 2, 2, 3, 3}));
    ASSERT_NE(blockname, nullptr);
    EXPECT_STREQ(blockname[1], "morph");
  }
  // A list that is accepted discards the block names.
  run("blocks 3;");
  EXPECT_EQ(blockname, nullptr);
}

TEST_F(Blocks, ChoosingBlocks) {
  // A plain choice keeps taxa with data in at least one chosen block, and "&" only those with data
  // in all of them. "& 1 3" therefore drops C, which lacks block 3, and F, which lacks block 1. A
  // scope may be open at either end or reversed, and 0 stands for all the data.
  struct Case {
    const char* command;
    const char* chars;
    const char* taxa;
    const char* chosen;
  } cases[] = {
      {"blocks = 2;", "001100", "101101", "    2"},       {"blocks = 0;", "111111", "111111", "    0"},
      {"blocks = 2.;", "001111", "111111", "    2 3"},    {"blocks = .;", "111111", "111111", "    1 2 3"},
      {"blocks = 3.1;", "111111", "111111", "    1 2 3"}, {"blocks = & 1 3;", "110011", "110110", "    1 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Makes all characters and taxa active again, since a choice does not reactivate characters
    // that were inactive before it.
    run("ccode [.; taxcode +.;");
    const Lines out = run(c.command);
    EXPECT_EQ(active_chars(), c.chars);
    EXPECT_EQ(active_taxa(), c.taxa);
    ASSERT_EQ(out.size(), 3u) << window.all();
    EXPECT_EQ(out[0], "Active blocks:");
    EXPECT_EQ(out[1], c.chosen);
    EXPECT_EQ(out[2], "Active blocks set - outgroup is A");
  }
}

TEST_F(Blocks, ChosenBlocksKeepTheirInactiveCharacters) {
  // Character 2 is the first of block 2, so choosing that block leaves only character 3 active.
  run("ccode ]2;");
  run("blocks = 2;");
  EXPECT_EQ(active_chars(), "000100");
}

TEST_F(Blocks, OutgroupMovesToTheFirstActiveTaxon) {
  // Replaces the fixture's data with a set in which A has nothing in block 1. Choosing that block
  // makes A inactive, and the outgroup passes to B, taxon 1.
  run("xread 6 6\nA ?? 11 01\nB 01 ?? 11\nC 10 01 ??\nD 11 10 10\nE 00 ?? 11\nF ?? 11 00\n;\nblocks 2 4;");
  const Lines out = run("blocks = 1;");
  EXPECT_EQ(active_taxa(), "011110");
  ASSERT_FALSE(out.empty()) << window.all();
  EXPECT_EQ(out.back(), "Active blocks set - outgroup is B");
  EXPECT_EQ(outgroup, 1);
}

// A refused choice leaves characters and taxa as they were.
TEST_F(Blocks, RefusedChoiceChangesNothing) {
  // With F inactive the taxa start as "111110", so a refused choice that switched all of them on
  // again would be noticed.
  run("taxcode - 5;");
  // Blocks 2 and 3 both have data only for A, D and F, one taxon short of the four required.
  struct Case {
    const char* command;
    const char* message;
  } cases[] = {
      {"blocks = ;", "No blocks specified!"},
      {"blocks = & 2 3;", "Specified blocks share less than four taxa"},
      {"blocks = 4;", "No block 4 (only blocks 0 - 3 exist)"},
      {"blocks = 2.x;", "Block scopes can be used only with numbers"},
      {"blocks = morph;", "Block names undefined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_TRUE(has(run(c.command), c.message)) << window.all();
    EXPECT_EQ(active_chars(), "111111");
    EXPECT_EQ(active_taxa(), "111110");
  }
  run("blocks 0;");
  EXPECT_TRUE(has(run("blocks = 1;"), "No blocks defined!"));
}

TEST_F(Blocks, ChosenByName) {
  run("cnames [1 morph; [2 mol;;");
  // A name may be shortened, and all blocks that fit are chosen: "mo" begins both "morph" and
  // "mol", so blocks 1 and 2 become active.
  run("blocks = mo;");
  EXPECT_EQ(active_chars(), "111100");
  EXPECT_TRUE(has(run("blocks = zz;"), "No block named zz"));
  EXPECT_EQ(run("blocks;")[1], "     Block 1 (morph): chars. 0-1");
}

TEST_F(Blocks, OneCharacterGroupPerBlock) {
  run("cnames [2 mol;;");
  // Puts every character in group 7 beforehand, so the values below also show that old membership
  // is replaced and not added to.
  for (int c = 0; c < nc; ++c) chargroup[c] = 0x80;
  window.shown.clear();
  set_block_chargroups();
  EXPECT_EQ(window.lines(), Lines{"3 char. groups defined"});
  // Group n is bit n, so blocks 1 to 3 give 2 + 4 + 8 = 0xe, and a character of block 2 holds 4. A
  // block without a name lends its group its number, as in "Block_1".
  EXPECT_EQ(chargroupdef, 0xeu);
  EXPECT_EQ(std::vector<uint32_t>(chargroup, chargroup + nc), (std::vector<uint32_t>{2, 2, 4, 4, 8, 8}));
  EXPECT_STREQ(chargroupname[1], "Block_1");
  EXPECT_STREQ(chargroupname[2], "mol");
  run("blocks 0;");
  set_block_chargroups();
  // Without blocks the data form a single group, number 1, which is bit value 2.
  EXPECT_EQ(chargroupdef, 2u);
}

}  // namespace
