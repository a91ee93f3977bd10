// Taxon and character names: defining, listing, renaming, writing and
// removing character names, the NEXUS label conversion, the taxon-name
// commands and taxon activity.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"
#include "tests/support/test_files.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

using Lines = std::vector<std::string>;

// Five taxa, four characters.
const char* const FIVE_TAXA = "nstates 16;\nxread 4 5\nA 0000\nB 0010\nC 1100\nD 1110\nE 2111\n;\n";

// Fixture for the name commands. Each test starts from a freshly read matrix of five taxa (A to E,
// numbers 0 to 4) and four characters (0 to 3), under "nstates 16". The limits in the expected
// messages follow from those sizes.
class Names : public QuietInterpreterTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because run() needs the session it prepares. A failed ASSERT in
    // SetUp makes gtest skip the test body, so no test works on data that were not read.
    QuietInterpreterTest::SetUp();
    run(FIVE_TAXA);
    ASSERT_NE(datatag, 0u) << window.all();
  }

  // Gives "(none)" both when there is no name store and when this one character is unnamed, so
  // tests can compare without touching a null pointer. The index is not checked: ch must be below
  // nc.
  static std::string name_of(int ch) { return charnames && charnames[ch] ? charnames[ch] : "(none)"; }
  static std::string state_of(int ch, int s) {
    return statenames && statenames[ch] && statenames[ch][s] ? statenames[ch][s] : "(none)";
  }
  // Every pointer of the name store lies between charnames and hicname.
  static bool store_is_whole() {
    // The store is taken as the half-open range from charnames up to hicname. Null counts as
    // inside, since unnamed characters and states are legal.
    const char* lo = reinterpret_cast<const char*>(charnames);
    auto inside = [lo](const void* p) { return !p || (p >= static_cast<const void*>(lo) && p < hicname); };
    if (!cnamestag || !inside(statenames)) return false;
    for (int c = 0; c < nc; ++c) {
      // The row pointer is checked before its entries are read. A character with no state names
      // has a null row, and the loop condition then skips it.
      if (!inside(charnames[c]) || !inside(statenames[c])) return false;
      for (int s = 0; statenames[c] && s < maxstate; ++s)
        if (!inside(statenames[c][s])) return false;
    }
    // The recorded end must also be the address giveme_protralo gives for the current tag, so a
    // store that moved while hicname stayed behind fails here.
    return hicname == giveme_protralo(static_cast<int>(cnamestag));
  }
};

TEST_F(Names, DefinedNamesAreListed) {
  EXPECT_EQ(run("cnames 0;"), Lines{"Character names undefined"});
  // The first ";" closes the item of character 0 and the second closes the command. The first word
  // is the character's name and the words after it name states 0, 1 and so on.
  run("cnames {0 body red blue;;");
  EXPECT_EQ(run("cnames 0;"), (Lines{"Char. 0 = body", "     0 = red", "     1 = blue"}));
  EXPECT_EQ(run("cnames 1;"), Lines{"Char. 1 (states unnamed)"});
  // A character can be looked up by the start of its name, in either case: "BO" finds "body".
  EXPECT_EQ(run("cnames BO;"), (Lines{"Char. 0 = body", "     0 = red", "     1 = blue"}));
  EXPECT_TRUE(has(run("cnames leg;"), "No character named leg"));
  EXPECT_TRUE(has(run("cnames 4;"), "No character number 4"));
  EXPECT_TRUE(store_is_whole());
}

TEST_F(Names, StatesFromTenOnShowTheirSymbol) {
  // Twelve state names give thirteen lines: the character's own, then state s at out[s + 1]. From
  // state 10 on the line also shows the symbol used in the matrix, so state 10 appears as "A:10".
  run("cnames {2 many s0 s1 s2 s3 s4 s5 s6 s7 s8 s9 ten eleven;;");
  const Lines out = run("cnames 2;");
  ASSERT_EQ(out.size(), 13u) << window.all();
  EXPECT_EQ(out[10], "     9 = s9");
  EXPECT_EQ(out[11], "  A:10 = ten");
  EXPECT_EQ(out[12], "  B:11 = eleven");
}

TEST_F(Names, DefinitionErrors) {
  // The commands run one after another on the same data, and each must leave no names behind: the
  // last two messages appear only while nothing is named. The item with states a to r gives 18
  // names where "nstates 16" allows 16.
  struct Case {
    const char* command;
    const char* message;
  } cases[] = {
      {"cnames {4 x;", "No character number 4"},
      {"cnames {0;", "Must give name for character 0"},
      {"cnames {x y;", "Must specify character number"},
      {"cnames [1 a;", "Can't name blocks; a single block read"},
      {"cnames [x a;", "Must specify block number"},
      {"cnames @1 {0 a;", "Only valid blocks are 0 - 0"},
      {"cnames @ {0 a;", "Must give a block number ( 0 - 0 after @"},
      {"cnames {0 a b c d e f g h i j k l m n o p q r;", "Cannot name more than 16 states with present settings"},
      {"cnames + 0 a;", "Must name characters before renaming"},
      {"cnames !;", "No names to save"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_TRUE(has(run(c.command), c.message)) << window.all();
  }
}

// A definition that stops part way leaves the names held before it.
TEST_F(Names, FailedDefinitionKeepsTheOldNames) {
  // Characters 0 and 3 are named and 1 is left unnamed, so the checks below can tell a kept name
  // from one added by a failed command.
  run("cnames {0 body red; {3 tail;;");
  const unsigned tag = cnamestag;
  // The first command has a good item before the bad one: "{0 head;" is valid and "{9 x;" is not.
  // Character 0 must still be "body", so a command takes effect as a whole or not at all.
  for (const char* bad : {"cnames {0 head; {9 x;", "cnames {1 leg a b c d e f g h i j k l m n o p q r;",
                          "cnames + 9 x;", "cnames + 0;"}) {
    SCOPED_TRACE(bad);
    run(bad);
    EXPECT_EQ(cnamestag, tag);
    EXPECT_EQ(name_of(0), "body");
    EXPECT_EQ(state_of(0, 0), "red");
    EXPECT_EQ(name_of(1), "(none)");
    EXPECT_EQ(name_of(3), "tail");
  }
  EXPECT_TRUE(store_is_whole());
}

TEST_F(Names, RenamingOneCharacterKeepsTheOthers) {
  run("cnames {0 body red blue; {1 leg short long;;");
  // Renaming replaces the whole entry of character 0, states included, and runs of blanks between
  // words count as one separator.
  run("cnames + 0 head   a b  c ;");
  EXPECT_EQ(name_of(0), "head");
  EXPECT_EQ(state_of(0, 0), "a");
  EXPECT_EQ(state_of(0, 2), "c");
  EXPECT_EQ(name_of(1), "leg");
  EXPECT_EQ(state_of(1, 1), "long");
  // A new name given without states drops the old ones: state 0 was "a" and is now unnamed.
  run("cnames + 0 bare;");
  EXPECT_EQ(state_of(0, 0), "(none)");
  EXPECT_TRUE(store_is_whole());
}

TEST_F(Names, NumberedNamesAndRemoval) {
  // "&" invents names from the numbers: character 3 becomes "n3" and its last possible state, 15
  // of 0 to 15, becomes "s15".
  run("cnames &;");
  EXPECT_EQ(name_of(3), "n3");
  EXPECT_EQ(state_of(3, 15), "s15");
  EXPECT_TRUE(store_is_whole());
  run("cnames <;");
  // Removal must clear the tag and all three pointers together, since other code tests them to
  // learn whether names exist.
  EXPECT_EQ(cnamestag, 0u);
  EXPECT_EQ(charnames, nullptr);
  EXPECT_EQ(statenames, nullptr);
  EXPECT_EQ(blockname, nullptr);
  EXPECT_EQ(run("cnames;"), Lines{"Character names undefined"});
}

TEST_F(Names, BlockItemsNameBlocksAndCountWithinThem) {
  run("blocks 2;");
  // With two blocks of two characters, "[+" names the block after the one just named, here block
  // 2. "@mol" can use that name at once, and numbers then count within the block: its character 1
  // is character 3 of the matrix. After "@1", "{+" starts at that block's first character.
  run("cnames [1 morph; [+ mol; @mol {1 gene a c; @1 {+ head;;");
  EXPECT_EQ(std::string(blockname[0]), "all");
  EXPECT_EQ(std::string(blockname[2]), "mol");
  EXPECT_EQ(name_of(3), "gene");
  EXPECT_EQ(name_of(0), "head");
  // Block 2 holds characters 2 and 3, numbered 0 and 1 within it, so 2 is the first number out of
  // range.
  EXPECT_TRUE(has(run("cnames @2 {2 x;"), "No character number 2 in block 2"));
  EXPECT_TRUE(has(run("cnames [0 x;"), "Can't rename block 0 (\"ALL\")"));
  EXPECT_TRUE(has(run("cnames [3 x;"), "Can't name block 3 - only 2 blocks read!"));
  EXPECT_TRUE(
      has(run("cnames [1 x y;"), "Found \"y\" after name (\"x\") for block 1 (block name must end with \";\")"));
  EXPECT_TRUE(has(run("cnames @zz {0 x;"), "No block named zz"));
  // Character items keep the block names; a command starting with "[" drops them.
  run("cnames {0 a;;");
  EXPECT_EQ(std::string(blockname[1]), "morph");
  run("cnames [2 dna;;");
  EXPECT_EQ(blockname[1], nullptr);
  EXPECT_EQ(std::string(blockname[2]), "dna");
}

TEST_F(Names, WrittenNamesReadBack) {
  run("blocks 2;");
  run("ccode ]1;");
  // "^" stands for a blank inside a name. It is stored as "leg length" and written back with "^",
  // because a real blank would split it into a name and a state.
  run("cnames [1 morph; {0 body red blue; {1 leg^length; {3 tail x;;");
  EXPECT_EQ(run("cnames *;"), (Lines{"cnames", "[1 morph;", "{0 body red blue;", "{1 leg^length;", "{3 tail x;", ";"}));
  // Only the active characters, numbered in order.
  EXPECT_EQ(run("cnames !;"), (Lines{"cnames", "{0 body red blue;", "{2 tail x;", ";"}));

  const Lines saved = run("cnames *;");
  std::string text;
  for (const std::string& line : saved) text += line + "\n";
  // The names are removed before the saved text is run, so what is found afterwards can only come
  // from that text.
  run("cnames <;");
  run(text);
  EXPECT_EQ(name_of(1), "leg length");
  EXPECT_EQ(state_of(0, 1), "blue");
  EXPECT_EQ(std::string(blockname[1]), "morph");
  EXPECT_EQ(run("cnames *;"), saved);
}

// The tree buffer moves the name store when it is laid out again.
TEST_F(Names, NamesFollowTheTreeBuffer) {
  run("cnames {0 body red blue; {2 tail;;");
  // The buffer is laid out again twice, for 700 trees and then for 20, with a renaming in between,
  // so the second move carries an edited store. The names hold absolute addresses, all of which
  // must be shifted with it.
  run("hold 700;");
  EXPECT_TRUE(store_is_whole());
  EXPECT_EQ(run("cnames 0;"), (Lines{"Char. 0 = body", "     0 = red", "     1 = blue"}));
  run("cnames + 2 end a;");
  run("hold 20;");
  EXPECT_TRUE(store_is_whole());
  EXPECT_EQ(state_of(2, 0), "a");
}

TEST_F(Names, BracesInStateNamesWarnOncePerRun) {
  auto warned = [this](const char* command) {
    // The comma runs the command first, drops its lines and then reads the whole window. The
    // second call can only find no warning if the window holds just the latest command's output.
    const std::string all = (run(command), window.all());
    return all.find("The use of braces") != std::string::npos;
  };
  // Only the "{" that opens an item is special. "{b" comes after the name "a", so it is taken as
  // the name of state 0.
  EXPECT_TRUE(warned("cnames {0 a {b c;;"));
  EXPECT_FALSE(warned("cnames {0 a {b c;;"));
  EXPECT_EQ(state_of(0, 0), "{b");
}

TEST_F(Names, UseSwitch) {
  report_status = 1;
  EXPECT_EQ(run("cnames =;"), Lines{"Char. names is ON"});
  EXPECT_EQ(use_charnames, 1);
  EXPECT_EQ(run("cnames /;"), Lines{"Char. names is OFF"});
  EXPECT_EQ(use_charnames, 0);
}

TEST_F(Names, NexusLabelsBecomeACnamesFile) {
  ScratchDir scratch;
  // The mixed-case "Charstatelabels x" is a decoy: had the list started there, "x" would have been
  // refused as a character number. The real list starts at the word in capitals.
  const std::string nexus = scratch.write("in.nex",
                                          "#NEXUS\nbegin characters;\n Charstatelabels x\n CHARSTATELABELS\n"
                                          "  1 'leg length' / short 'very long',\n  2 colour / red 3d\n;\nend;\n");
  const std::string out = scratch.path("names.xol");
  auto converted = [&]() { return file_text(out); };
  EXPECT_TRUE(has(run("cnames | " + nexus + " " + out + ";"), "Converted Nexus character names into XOL format"));
  // Quoted blanks become "_", and a state name starting with a digit gets a leading "_". Numbers
  // stay as in the Nexus file, counted from 1; with "-" below they are lowered by one to match
  // characters counted from 0.
  EXPECT_EQ(converted(), "cnames \n  {1 leg_length  short very_long;\n  {2 colour  red _3d;\n\n;\nproc/;\n");
  run("cnames | - " + nexus + " " + out + ";");
  EXPECT_EQ(converted(), "cnames \n  {0 leg_length  short very_long;\n  {1 colour  red _3d;\n\n;\nproc/;\n");
  run("procedure " + out + ";");
  EXPECT_EQ(name_of(0), "leg_length");
  EXPECT_EQ(state_of(1, 1), "_3d");

  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"CHARSTATELABELS 1 a / x, 3 b / y;", "Expected character numbers to be ordered"},
      {"CHARSTATELABELS 1 a x;", "Char. 1: Expected a slash (/) after character name"},
      {"CHARSTATELABELS x a / x;", "Character number 1 expected in Nexus file"},
      {"CHARSTATELABELS 1 a / x", "Unexpected end-of-file in Nexus input file"},
      {"no labels here", "Unexpected end-of-file in Nexus input file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    scratch.write("in.nex", c.text);
    run("cnames | " + nexus + " " + out + ";");
    EXPECT_NE(window.all().find(c.message), std::string::npos) << window.all();
  }
  EXPECT_TRUE(has(run("cnames | ;"), "Name of Nexus input file expected"));
  EXPECT_TRUE(
      has(run("cnames | " + nexus + ";"), "Name of output file expected (file will contain character/state names)"));
  EXPECT_TRUE(has(run("cnames | " + scratch.path("none.nex") + " x;"),
                  "Can't open Nexus file \"" + scratch.path("none.nex") + "\" for input"));
}

TEST_F(Names, ReservedCharactersBecomeUnderscores) {
  // A writable array, not a literal, because stripblanks edits in place. Each reserved character
  // becomes one "_", so the length stays the same; the comma is kept.
  char text[] = "a b\tc!&()*+-./;<=>@[]{|}d,e";
  stripblanks(text);
  EXPECT_STREQ(text, "a_b_c___________________d,e");
}

TEST_F(Names, TaxonNameSettings) {
  EXPECT_TRUE(has(run("taxname + 40;"), "Cannot change maximum name length after reading data"));
  EXPECT_EQ(run("taxname [ !;"),
            Lines{"Truncating taxon names on output to species only (excluding quadruple-underscore)"});
  // One variable holds all three settings: -1 for species only, a positive number for the letters
  // kept, and 0 for no truncation.
  EXPECT_EQ(max_namesize_on_output, -1);
  EXPECT_EQ(run("taxname [5;"), Lines{"Truncating taxon names on output to 5 letters"});
  EXPECT_EQ(max_namesize_on_output, 5);
  EXPECT_EQ(run("taxname ];"), Lines{"Not truncating taxon names on output"});
  EXPECT_EQ(max_namesize_on_output, 0);
  EXPECT_TRUE(has(run("taxname [x;"), "Must give maximum length of taxon names (output), or \"!\" for species only"));
  run("taxname =;");
  EXPECT_EQ(usetaxnames, 1);
  run("taxname -;");
  EXPECT_EQ(usetaxnames, 0);
}

// Two taxa written under different names that the readers would store alike
// (cut to Namesize - 1 characters, or "+", "/", "-" and in FASTA blanks made
// "_") are refused by every reader, naming both; a FASTA file is refused
// before the loaded data set is replaced. With a larger name size the same
// files read, and trees find both taxa by their whole names.
TEST_F(Names, ReadersRefuseTaxonNamesStoredAlike) {
  ScratchDir scratch;
  scratch.enter();
  const std::string L = "Taxon_with_a_very_long_name_that_exceeds";  // 40 letters
  // Both names have 42 characters and differ only in the last, so the 31 that are kept are the
  // same. Keeping them whole takes a size of 43, one more than their length, which is the number
  // in the hint.
  const std::string A = L + "_A", B = L + "_B", cut = L.substr(0, 31);
  const std::string hint =
      "Taxon names keep at most 31 characters: \"taxname +43\" before reading the data keeps these whole";
  const std::string nexus_head = "#NEXUS\nbegin data; dimensions ntax=4 nchar=4; format ";
  struct Case {
    // True when the names clash through being cut: the stored form is then the first 31 characters
    // and the hint is expected. False when only replaced symbols make them alike, as "a_b", where
    // a larger size would not help.
    std::string what, file, text, command, message;
    bool cut;
  };
  const std::vector<Case> cases = {
      {"xread", "s.xol", "xread 4 4\n" + A + " 0101\n" + B + " 0011\nc 0000\nd 1111\n;\n", "procedure s.xol;",
       A + " (taxon 0) and " + B + " (taxon 1)", true},
      {"xread symbols", "y.xol", "xread 4 4\na-b 0101\na_b 0011\nc 0000\nd 1111\n;\n", "procedure y.xol;",
       "a-b (taxon 0) and a_b (taxon 1)", false},
      {"xread blocks", "b.xol", "xread 4 4 &\n" + A + " 01\n" + B + " 00\nc 11\nd 10\n;\n", "procedure b.xol;",
       A + " (taxon 0) and " + B + " (a row of block 1)", true},
      {"xread later block", "l.xol",
       "xread 4 4 &\n" + A + " 01\nc 11\nd 10\n& " + B + " 00\n" + A + " 01\nc 11\nd 10\n;\n", "procedure l.xol;",
       A + " (taxon 0) and " + B + " (a row of block 2)", true},
      {"NEXUS", "s.nex",
       nexus_head + "symbols=\"01\";\nmatrix\n" + A + " 0101\n" + B + " 0011\nc 0000\nd 1111\n;\nend;\n",
       "procedure s.nex;", A + " (taxon 0) and " + B + " (taxon 1)", true},
      {"NEXUS interleaved", "i.nex",
       nexus_head + "interleave symbols=\"01\";\nmatrix\n" + A + " 01\n" + B + " 00\nc 11\nd 10\n\n" + A + " 01\n" + B +
           " 00\nc 11\nd 10\n;\nend;\n",
       "procedure i.nex;", A + " (taxon 0) and " + B + " (a row of block 1)", true},
      {"FASTA", "s.fas", ">" + A + "\n0101\n>" + B + "\n0011\n>c\n0000\n>d\n1111\n", "procedure & s.fas;",
       A + " (taxon 0) and " + B + " (taxon 1)", true},
      {"FASTA blanks", "b.fas", ">c\n0000\n>a b\n0101\n>a_b\n0011\n>d\n1111\n", "procedure & b.fas;",
       "a b (taxon 1) and a_b (taxon 2)", false},
      {"dmerge", "m2.xol", "xread 2 4\n" + B + " 01\nb 00\nc 11\nd 10\n;\n", "dmerge m.xol m1.xol m2.xol;",
       A + " (in m1.xol) and " + B + " (in m2.xol)", true},
  };
  // Written before the loop because the dmerge case needs it beside its own m2.xol. Each file is
  // fine alone; the clash appears only between them.
  scratch.write("m1.xol", "xread 2 4\n" + A + " 01\nb 00\nc 11\nd 10\n;\n");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Five taxa are loaded again before each case, while the FASTA files hold four, so nt still
    // being 5 shows that the old data set was kept.
    run(FIVE_TAXA);
    scratch.write(k.file, k.text);
    const Lines lines = run(k.command);
    const std::string stored = k.cut ? cut : "a_b";
    EXPECT_TRUE(has(lines, "Taxon names " + k.message + " would both be stored as " + stored)) << window.all();
    EXPECT_EQ(has(lines, hint), k.cut) << window.all();
    // The FASTA reader refuses before it replaces the data set; no reader
    // leaves a data set with the two taxa under one name.
    if (k.command.find('&') != std::string::npos) {
      EXPECT_EQ(nt, 5);
    }
    for (int t = 0; datatag && t < nt; ++t)
      for (int u = 0; u < t; ++u) EXPECT_STRNE(taxname[t], taxname[u]);
  }

  // Names written alike are one taxon across merged files.
  scratch.write("m3.xol", "xread 2 4\n" + A + " 01\nb 00\nc 11\ne 10\n;\n");
  run("dmerge m.xol m1.xol m3.xol;");
  // The files share three taxa and add one each, d and e, which makes five. The long name is the
  // same in both, so being cut does not count as a clash.
  ASSERT_EQ(nt, 5) << window.all();
  EXPECT_STREQ(taxname[0], cut.c_str());

  // The name size can only change while no data are loaded, hence the wipe here and the one that
  // ends each pass of the loop.
  run("xwipe; taxname +43;");
  for (const std::string command : {"procedure s.xol;", "procedure i.nex;", "procedure & s.fas;"}) {
    SCOPED_TRACE(command);
    run(command);
    ASSERT_EQ(nt, 4) << window.all();
    EXPECT_EQ(taxname[0], A);
    EXPECT_EQ(taxname[1], B);
    run("tread (" + B + " (c (" + A + " d)));");
    ASSERT_EQ(trees_in_mem, 1) << window.all();
    // mem_tree gives each node's ancestor. The first long name (taxon 0) and d (taxon 3) are
    // sisters and share one; the second long name (taxon 1) hangs elsewhere. Names matched only by
    // their first 31 characters could not tell the two apart.
    EXPECT_EQ(mem_tree[0][0], mem_tree[0][3]);
    EXPECT_NE(mem_tree[0][1], mem_tree[0][0]);
    run("xwipe;");
  }
  run("taxname +32;");
}

TEST_F(Names, RenamingTaxa) {
  run("taxname / Zed 1;");
  run("taxname / < 0 2;");
  run("taxname / > Zed;");
  EXPECT_EQ(run("taxlabels 0 1 2 3 4;"), (Lines{"a", "ZED", "c", "D", "E"}));
  // Namesize counts the terminating zero, so a name of Namesize letters is one too long.
  EXPECT_TRUE(has(run("taxname / " + std::string(Namesize, 'x') + " 0;"), "New name too long"));
  run("taxname / - 4;");
  EXPECT_STREQ(taxname[4], " ");
  // A fixed seed makes the invented names the same in every run. Each has twelve characters: a
  // capital, then small letters or digits.
  ranseed = 7;
  run("taxname / * 0 1 2 3 4;");
  for (int t = 0; t < nt; ++t) {
    SCOPED_TRACE(t);
    ASSERT_EQ(std::strlen(taxname[t]), 12u);
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(taxname[t][0])));
    for (int i = 1; i < 12; ++i)
      EXPECT_TRUE(std::islower(static_cast<unsigned char>(taxname[t][i])) ||
                  std::isdigit(static_cast<unsigned char>(taxname[t][i])));
    for (int u = 0; u < t; ++u) EXPECT_STRNE(taxname[t], taxname[u]);
  }
}

TEST_F(Names, TaxonLabels) {
  // A name is answered with its number and a number with its name. Case is ignored, so "c" finds
  // taxon C.
  EXPECT_EQ(run("taxlabels c 3;"), (Lines{"C is taxon nr. 2", "D"}));
  EXPECT_TRUE(has(run("taxlabels q;"), "No taxon names matches q"));
  EXPECT_TRUE(has(run("taxlabels 5;"), "Taxon number 5 ?"));
}

TEST_F(Names, TaxonActivity) {
  EXPECT_EQ(run("taxcode;"), Lines{"taxcode +0      +1      +2      +3      +4      ;"});
  EXPECT_TRUE(has(run("taxcode - 0;"), "Cannot deactivate A (it is current outgroup)"));
  // Taxon 0 is the outgroup and must stay active; the refusal leaves all five taxa on.
  EXPECT_EQ(std::vector<int>(taxact, taxact + nt), (std::vector<int>{1, 1, 1, 1, 1}));
  EXPECT_EQ(run("taxcode - 3;"), Lines{"4 active, 1 inactive taxa"});
  EXPECT_EQ(run("taxcode -;"), (Lines{"", "1 terminal taxa are inactive:", "    3 D", ""}));
  EXPECT_EQ(run("taxcode +;"),
            (Lines{"", "4 terminal taxa are active:", "    0 A", "    1 B", "    2 C", "    4 E", ""}));
  // A refused activity leaves the taxa as they were.
  EXPECT_TRUE(has(run("taxcode - 1;"), "Cannot have less than 4 active taxa"));
  // The "+3" after the refused "- 0" must not take effect either: taxon 3 stays inactive in the
  // check below.
  EXPECT_TRUE(has(run("taxcode - 0 +3;"), "Cannot deactivate A (it is current outgroup)"));
  EXPECT_EQ(std::vector<int>(taxact, taxact + nt), (std::vector<int>{1, 1, 1, 0, 1}));
  EXPECT_TRUE(has(run("taxcode = 1;"), "Wrong argument for taxcode : ="));
  // A taxon number without a sign makes that taxon active again.
  run("taxcode 3;");
  EXPECT_EQ(taxact[3], 1);
}

}  // namespace
