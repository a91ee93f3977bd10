// Groups of taxa and characters: the definition grammar, its conditions and
// messages, undefinition, the listing and command forms, and the accessors
// through which item lists reach the groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"
#include "parallel/parallel.h"
#include "pico/pico.h"
#include "tests/support/test_input.h"
#include "tests/support/test_session.h"

namespace {

// Fixture that gives a case a running interpreter and a small matrix with no groups defined. Cases
// drive the reader with command text through run and then look at the group words directly. A
// group is one bit, numbered 0 to 31, in the 32-bit word of an item.
class Groups : public QuietInterpreterTest {
 protected:
  void SetUp() override {
    // The base class goes first because the xread below already needs the interpreter it sets up.
    QuietInterpreterTest::SetUp();
    // A fixed seed keeps the random picks of "*" the same from run to run.
    ranseed = 1;
    // Ten taxa, four characters: minimum steps 2, 2, 1 and 0.
    run("xread 4 10\n"
        "Homo_sapiens 0000\nhomo_erectus 0010\nPan 1100\nGorilla 1110\nPongo 2110\n"
        "Hylobates 2?10\nMacaca 0[01]00\nPapio 0100\nCebus 1000\nLemur 2200\n;\n");
    ASSERT_NE(datatag, 0u) << window.all();
    // Both masks start at zero because Undefinition compares the whole mask and Listing expects
    // "none defined!" before its first definition.
    data_set.taxgroupdef = data_set.chargroupdef = 0;
  }

  // The members of group g as item numbers separated by blanks.
  static std::string members(const uint32_t* words, int count, int g) {
    std::string text;
    // The shift binds tighter than the "&", so this tests bit g of word i. With words 2, 0, 2 and
    // g = 1 the text becomes "0 2"; the blank goes in front of later numbers, so there is none at
    // either end.
    for (int i = 0; i < count; ++i)
      if (words[i] >> g & 1) text += (text.empty() ? "" : " ") + std::to_string(i);
    return text;
  }
  // The item counts are read at the call, so the text covers the matrix loaded at that moment.
  static std::string taxa(int g) { return members(taxgroup, nt, g); }
  static std::string chars(int g) { return members(chargroup, nc, g); }
};

// The expected members show how items combine. "0.9/3" steps by three from 0 to 9, and an open
// range runs to the first or last taxon. A bare word matches the start of a name in either case,
// so "p" finds Pan, Pongo and Papio, while ":sap" matches inside a name. Square brackets intersect
// groups and braces unite them, which is why "[]" gives every taxon and "{}" none. A group name
// also matches by its start: "[left]" takes in both left and leftover, leaving 2 and 3.
TEST_F(Groups, DefinitionsSelectTaxa) {
  // In the state conditions "=" compares whole sets: "char 1 = [01]" selects Macaca alone, not the
  // taxa with a plain 0 or 1. "char 1 > 0" needs just one state above 0, so Macaca is selected
  // there too.
  struct Case {
    const char* command;
    int group;
    const char* members;
  } cases[] = {
      {"agroup =0 ;", 0, ""},
      {"agroup =1 (ingroup) 0.3 >1 5 ;", 1, "0 1 2 3 5"},
      {"agroup =1 0.3 <1 1 2 ;", 1, "0 3"},
      {"agroup =1 0.9/3 ;", 1, "0 3 6 9"},
      {"agroup =1 .2 8. ;", 1, "0 1 2 8 9"},
      {"agroup =3 Hom ;", 3, "0 1"},
      {"agroup =3 p ;", 3, "2 4 7"},
      {"agroup =3 :sap ;", 3, "0"},
      {"agroup =4 [] ;", 4, "0 1 2 3 4 5 6 7 8 9"},
      {"agroup =4 {} ;", 4, ""},
      {"agroup =1 0.3 =2 2.5 =3 [1 2] ;", 3, "2 3"},
      {"agroup =1 0.3 =2 2.5 =3 {1.2} ;", 3, "0 1 2 3 4 5"},
      {"agroup =1 (left) 0.3 =2 (leftover) 2.5 =3 [left] ;", 3, "2 3"},
      {"agroup =1 (left) 0.3 =2 (leftover) 2.5 =3 {LEFT} ;", 3, "0 1 2 3 4 5"},
      // State conditions; a missing cell only matches "?".
      {"agroup =2 char 0 = 1 ;", 2, "2 3 8"},
      {"agroup =2 char 0 > 1 ;", 2, "4 5 9"},
      {"agroup =2 char 0 < 1 ;", 2, "0 1 6 7"},
      {"agroup =2 char 1 = [01] ;", 2, "6"},
      {"agroup =2 char 1 > 0 ;", 2, "2 3 4 6 7 9"},
      {"agroup =2 char 1 = ? ;", 2, "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Undefining 0 to 31 empties the groups as well, so members left by an earlier row cannot
    // reach this one, above all through the references to groups 1 and 2.
    run("agroup - 0.31;");
    run(c.command);
    EXPECT_EQ(taxa(c.group), c.members) << window.all();
    // The bit must be set even where the member list is empty, as in the first row: defined and
    // non-empty are separate facts.
    EXPECT_TRUE(taxgroupdef >> c.group & 1);
  }
}

TEST_F(Groups, EachDefinitionReportsWhatChanged) {
  // The counts are of real changes, not of items listed. Range 0.3 adds four taxa; ">1 3 5" adds
  // one because 3 is already in; "<1 0 9" removes one because 9 was never in.
  const auto lines = run("agroup =1 (ingroup) 0.3 >1 3 5 <1 0 9 ;");
  const std::vector<std::string> want = {"Taxon group 1: 4 taxa added", "Taxon group 1: 1 taxa added",
                                         "Taxon group 1: 1 taxa removed"};
  EXPECT_EQ(lines, want);
  EXPECT_STREQ(taxgroupname[1], "ingroup");
  // Group 3 refers to itself while still empty, so nothing can be removed, yet the message is
  // printed and the group becomes defined.
  EXPECT_EQ(run("xgroup <3 [3] ;"), std::vector<std::string>{"Character group 3: 0 characters removed"});
  EXPECT_TRUE(chargroupdef >> 3 & 1) << "defined, also when empty";
}

// The rows build on one another: the second expects the name that the first one left. A blank pair
// of parentheses brings back the default name, a second word inside them is dropped, and the 36
// letters of the last row are cut to 31.
TEST_F(Groups, NamesInParentheses) {
  struct Case {
    const char* command;
    const char* name;
  } cases[] = {
      {"agroup =2 (a b) 0 ;", "a"},
      {"agroup =2 0 ;", "a"},  // no parentheses: the name stays
      {"agroup =2 ( ) 0 ;", "Group_2"},
      {"agroup =2 (abcdefghijklmnopqrstuvwxyz0123456789) 0 ;", "abcdefghijklmnopqrstuvwxyz01234"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    run(c.command);
    EXPECT_STREQ(taxgroupname[2], c.name);
    EXPECT_EQ(taxa(2), "0") << window.all();
  }
  // A name cut short does not swallow the end of the command.
  run("agroup =3 (never_closed 1 ; agroup =4 2 ;");
  EXPECT_EQ(taxa(4), "2");
}

// The limits follow from the storage and the matrix: group numbers end at 31 because a word has 32
// bits, and taxon 10 is out of range because ten taxa are numbered from 0. "@" is read by the kind
// of item, as a tree number for taxa but as a block number for characters, hence the different
// messages.
TEST_F(Groups, Errors) {
  struct Case {
    const char* command;
    const char* message;
  } cases[] = {
      {"agroup 1 ;", "Must use =, > or <"},
      {"agroup / ;", "Must use =, > or <"},
      {"agroup = ;", "Must give number of taxa group to define"},
      {"agroup =32 ;", "Can't define more than 32 taxa groups (0-31)"},
      {"xgroup =40 ;", "Can't define more than 32 characters groups (0-31)"},
      {"agroup =2 (a=b) ;", "Found illegal character when reading group name"},
      {"agroup =2 ! ;", "Unexpected ! symbol when reading group"},
      {"agroup =2 xyz ;", "xyz doesn't match any name for taxa"},
      {"xgroup =2 xyz ;", "xyz doesn't match any name for characters"},
      {"agroup =2 10 ;", "Error in scope: taxon 10 ?"},
      {"agroup =2 0.9/0 ;", "Zap must be > 0"},
      {"agroup =2 *11 ;", "In group definition, \"*\" must be followed by the number of taxa to select, 1 - 10"},
      {"agroup =2 [zz] ;", "Name zz doesn't match any group name"},
      {"agroup =2 [&] ;", "Must specify name or number for goup"},
      {"agroup =2 {40} ;", "Error in scope: group 40 ?"},
      {"agroup =2 char 0 ! 1 ;", "Expected symbols \"=\", \">\" or \"<\" after number of \"char\""},
      {"agroup =2 char 0 = Z ;", "Unrecognized symbol: Z"},
      {"agroup =2 char 9 = 1 ;", "Character number 9 ?"},
      {"agroup =2 char x = 1 ;", "Expected character number"},
      {"agroup =2 @0 1 ;", "Tree number 0 ?"},
      {"xgroup =0 @2 0 ;", "Only valid blocks are 0 - 0"},
      {"xgroup =0 @ ;", "Must give a block number ( 0 - 0 after @"},
      {"agroup =2 @0 1 ;", "Tree number 0 ?"},
      {"xgroup =0 min ! 3 ;", "String \"min\" must be followed by =, <, >, or ( symbols"},
      {"xgroup =0 min (1 3) ;", "Ranges must be given as two values separated by comma"},
      {"xgroup =0 min (1,3 ;", "Need closing parenthesis after second value of range"},
      {"xgroup =0 type 3 ;", "String \"type\" must be followed by = symbol"},
      {"xgroup =0 len 0 > 2 ;", "Tree number 0 ?"},
      {"xgroup =0 complex=0 ;", "No complex 0"},
      {"agroup - zz ;", "No group named zz"},
      {"agroup - ! ;", "Found allien character (!) when expecting group name"},
  };
  // Nothing is reset between rows, so a failed command must also leave the interpreter able to
  // read the next one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_TRUE(has(run(c.command), c.message)) << window.all();
  }
}

// Definitions carried out before an error stay; the pending one is lost.
TEST_F(Groups, ErrorKeepsEarlierDefinitions) {
  // Starting "=2" completes group 1. The unknown name then stops group 2 after taxon 1 was read,
  // so a selection must be stored at the end of its definition and not item by item.
  run("agroup =1 0 =2 1 xyz ;");
  EXPECT_EQ(taxa(1), "0");
  EXPECT_TRUE(taxgroupdef >> 1 & 1);
  EXPECT_FALSE(taxgroupdef >> 2 & 1);
}

TEST_F(Groups, RandomSelection) {
  run("agroup =5 *3 ;");
  const std::string first = taxa(5);
  // Repeating the command must give the same pick, so the choice depends on ranseed and not on how
  // many picks were made before.
  run("agroup =5 *3 ;");
  EXPECT_EQ(taxa(5), first) << "the same seed picks the same taxa";
  // Two blanks between numbers mean three members.
  EXPECT_EQ(std::count(first.begin(), first.end(), ' '), 2);
  // With three taxa inside and seven outside, adding eight or removing four is refused. Both
  // refusals must leave the group as it was, since the next command adds exactly the seven that
  // remain outside.
  EXPECT_TRUE(has(run("agroup >5 *8 ;"), "Cannot add 8 taxa  at random to group: only 7 taxa are outside group!"));
  EXPECT_TRUE(has(run("agroup <5 *4 ;"), "Cannot remove 4 taxa at random from group: only 3 taxa in group!"));
  EXPECT_EQ(run("agroup >5 *7 ;"), std::vector<std::string>{"Taxon group 5: 7 taxa added"});
  EXPECT_EQ(taxa(5), "0 1 2 3 4 5 6 7 8 9");
  run("agroup <5 *10 ;");
  EXPECT_EQ(taxa(5), "");
}

// With minimum steps of 2, 2, 1 and 0, a range may be given in either order: "(3,1)" covers 1 to 3
// and selects 0, 1 and 2. Several type words can fit the same character. In the last row
// "type=sank" finds nothing and character 0 stays, because conditions add to the items before
// them.
TEST_F(Groups, CharacterConditions) {
  struct Case {
    const char* command;
    const char* members;
  } cases[] = {
      {"xgroup =6 min (3,1) ;", "0 1 2"},     {"xgroup =6 min = 0 ;", "3"},
      {"xgroup =6 min < 2 ;", "2 3"},         {"xgroup =6 min <= 1 ;", "2 3"},
      {"xgroup =6 min >= 2 ;", "0 1"},        {"xgroup =6 min > 1 ;", "0 1"},
      {"xgroup =6 type=nonadd ;", "0 1 2 3"}, {"xgroup =6 type=num ;", "0 1 2 3"},
      {"xgroup =6 type = disc ;", "0 1 2 3"}, {"xgroup =6 type=cont ;", ""},
      {"xgroup =6 type=dna ;", ""},           {"xgroup =6 type=land ;", ""},
      {"xgroup =6 0 type=sank ;", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    run(c.command);
    EXPECT_EQ(chars(6), c.members) << window.all();
  }
  // Characters 0 and 1 become additive and 1 is then made inactive. Both need at least two steps,
  // so activity alone explains why the value condition below drops character 1.
  run("ccode + 0 1 ] 1 ;");
  run("xgroup =7 type=add ;");
  EXPECT_EQ(chars(7), "0 1") << "type words select inactive characters too";
  run("xgroup =7 min >= 2 ;");
  EXPECT_EQ(chars(7), "0") << "value conditions select only active characters";
  EXPECT_TRUE(has(run("xgroup =7 type=foo ;"), "Unknown character type foo after \"type=\""));
}

TEST_F(Groups, Undefinition) {
  run("agroup =1 (inside) 0 =2 (Intro) 1 =3 (other) 2 ;");
  // Without an argument nothing is undefined, so bits 1 to 3 remain.
  run("agroup - ;");
  EXPECT_EQ(taxgroupdef, 0b1110u);
  // "in" matches the start of both "inside" and "Intro", ignoring case. Bits 1 and 2 go, which
  // turns 0b1110 into 0b1000, and their members go with them.
  run("agroup - in ;");
  EXPECT_EQ(taxgroupdef, 0b1000u);
  EXPECT_EQ(taxa(1) + taxa(2), "");
  EXPECT_EQ(taxa(3), "2");
  run("agroup - 3 ;");
  EXPECT_EQ(taxgroupdef, 0u);
  EXPECT_EQ(taxa(3), "");
}

TEST_F(Groups, Listing) {
  EXPECT_EQ(run("agroup ;"), (std::vector<std::string>{"", "Groups of taxa:", "", "   none defined!"}));
  // Six members force a second line in the list, and the empty parentheses give group 2 its
  // default name. A member list is followed by a blank line, whereas "(empty)" is not.
  run("agroup =1 (ingroup) 0.5 =2 () ;");
  const std::vector<std::string> want = {
      "",
      "Groups of taxa:",
      "",
      "    ingroup (group 1, 6 taxa):",
      "       Homo_sapiens (0), homo_erectus (1), Pan (2), Gorilla (3), Pongo (4),",
      "       Hylobates (5)",
      "",
      "    Group_2 (group 2, 0 taxa):",
      "       (empty)",
  };
  EXPECT_EQ(run("agroup ;"), want);
  run("xgroup =0 (all) . ;");
  const std::vector<std::string> chars_want = {
      "", "Groups of characters:", "", "    all (group 0, 4 chars.):", "       0, 1, 2, 3", ""};
  EXPECT_EQ(run("xgroup ;"), chars_want);
}

// The command form leaves out inactive taxa with "!" and numbers the rest
// from 0; read back, it defines the same groups.
TEST_F(Groups, CommandFormReadsBack) {
  run("agroup =1 (ingroup) 1.3 =2 5 ;");
  const std::vector<std::string> all = {"agroup", "", "", "=1 (ingroup)        1 2 3", "=2 (Group_2)        5",
                                        "",       ";"};
  const auto lines = run("agroup * ;");
  EXPECT_EQ(lines, all);
  // With taxon 2 inactive, the members 1, 2, 3 shrink to 1 and 3, and 3 is renumbered 2; likewise
  // 5 becomes 4 in the second group.
  taxact[2] = 0;
  const std::vector<std::string> active = {"agroup", "", "", "=1 (ingroup)        1 2", "=2 (Group_2)        4",
                                           "",       ";"};
  EXPECT_EQ(run("agroup ! ;"), active);
  taxact[2] = 1;
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  // The groups are undefined first, so the members found below can only come from the text. That
  // text is the "*" form taken while all taxa were active, whose numbers are the true ones.
  run("agroup - 0.31 ;");
  run(text);
  EXPECT_EQ(taxa(1), "1 2 3");
  EXPECT_EQ(taxa(2), "5");
  EXPECT_EQ(taxgroupdef, 0b110u);
}

// Item lists of other commands reach the groups through the accessors.
TEST_F(Groups, ScopeListsSelectGroupMembers) {
  run("agroup =1 (ingroup) 1.4 ; xgroup =2 (mygroup) 1 2 ;");
  // Taxon 2 belongs to group 1, so its word has bit 1 set. An item number past the end gives 0 and
  // a group number past 31 gives a null name, so callers need no range check of their own.
  EXPECT_EQ(taxgroup_word(2), 0b10u);
  EXPECT_EQ(taxgroup_word(nt), 0u);
  EXPECT_STREQ(taxgroup_name(1), "ingroup");
  EXPECT_EQ(taxgroup_name(32), nullptr);
  EXPECT_EQ(chargroup_word(1), 0b100u);
  EXPECT_STREQ(chargroup_name(2), "mygroup");
  run("ccode + {mygroup} ;");
  EXPECT_EQ(charcodes[0].additive, 0);
  EXPECT_EQ(charcodes[1].additive, 1);
  EXPECT_EQ(charcodes[2].additive, 1);
  // Making the group inactive switches off taxa 1 to 4 and leaves the other six active, which the
  // loop checks for the whole matrix.
  run("taxcode - {ingroup} ;");
  for (int t = 0; t < nt; ++t) EXPECT_EQ(taxact[t], t < 1 || t > 4) << t << window.all();
  run("taxcode + ;");
  run("agroup =3 {ingroup} 9 ;");
  EXPECT_EQ(taxa(3), "1 2 3 4 9");
}

// Numbers count within the current block; "@0" makes the whole matrix current.
TEST_F(Groups, BlocksOfCharacters) {
  // The numbers are first characters of blocks: block 1 holds characters 0 and 1, block 2 holds 2
  // and 3. So "@2 0" means character 2, and "@2 0. @0 0" gives 2 and 3 and then character 0 of the
  // whole matrix.
  run("blocks 0 2 ;");
  ASSERT_EQ(nblocks, 2) << window.all();
  struct Case {
    const char* command;
    const char* members;
  } cases[] = {
      {"xgroup =6 @2 0 ;", "2"},
      {"xgroup =6 @2 0. @0 0 ;", "0 2 3"},
      {"xgroup =6 @1 . ;", "0 1"},
      {"xgroup =6 @2 [] ;", "0 1 2 3"},  // group references ignore the block
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    run(c.command);
    EXPECT_EQ(chars(6), c.members) << window.all();
  }
  // Character 2 exists in the matrix, but block 2 has just the numbers 0 and 1.
  EXPECT_TRUE(has(run("xgroup =6 @2 2 ;"), "Error in scope: character 2 ?"));
  EXPECT_TRUE(has(run("xgroup =6 @3 0 ;"), "Only valid blocks are 0 - 2"));
}

// A C script's list starts the selection of each definition.
TEST_F(Groups, ScriptListPresetsTheSelection) {
  // One flag per taxon; 1 and 8 are set. Both definitions in the command must start from them, so
  // the second gives 0, 1 and 8.
  unsigned char list[10] = {0, 1, 0, 0, 0, 0, 0, 0, 1, 0};
  taxlist_from_pico = list;
  use_taxlist_from_pico = 1;
  run("agroup =1 ; agroup =2 0 ;");
  // The list is local to this case, so the global pointer to it must be dropped before returning.
  use_taxlist_from_pico = 0;
  taxlist_from_pico = nullptr;
  EXPECT_EQ(taxa(1), "1 8");
  EXPECT_EQ(taxa(2), "0 1 8");
}

// Host groups go through the same reader; the parallel machine supplies
// the arrays and the host names.
TEST_F(Groups, HostGroups) {
  std::vector<uint32_t> words(HOSTGROUP_HOSTS, 0);
  std::vector<char> names(32 * static_cast<size_t>(Namesize), 0);
  std::vector<char*> name_ptrs(32);
  // The names lie end to end in one buffer, Namesize bytes apart, and the reader gets a pointer to
  // each. The vectors must keep their size while these pointers are in use.
  for (int g = 0; g < 32; ++g) name_ptrs[g] = &names[g * static_cast<size_t>(Namesize)];
  char host_a[] = "alpha", host_b[] = "beta", host_c[] = "gamma";
  char* hosts[] = {host_a, host_b, host_c};
  hostgroup = words.data();
  hostgroupname = name_ptrs.data();
  hostgroupdef = 0;
  // "myself" then means host 2, while "master" is host 0, which gives the two hosts counted below.
  myhostnum = 2;
  // The text goes straight to the reader, without a command name in front. The trap frame gives an
  // error somewhere to return to, so the case can go on after the refused "@".
  auto read = [&](const char* text) {
    StringInput in(text);
    window.shown.clear();
    with_trap_frame([&] { rd_taxchargroup(hostgroup, hostgroupname, 3, "hosts", hosts); });
    return window.lines();
  };
  EXPECT_EQ(read("=1 (pair) myself master ;"), std::vector<std::string>{"Host group 1: 2 hosts added"});
  EXPECT_EQ(hostgroup[0], 0b10u);
  EXPECT_EQ(hostgroup[2], 0b10u);
  EXPECT_STREQ(hostgroupname[1], "pair");
  read(">1 be ;");
  EXPECT_EQ(hostgroup[1], 0b10u);
  EXPECT_TRUE(has(read("=2 @0 1 ;"), "@ can't be used in reference to hosts"));
  const std::vector<std::string> listing = {
      "", "Groups of hosts:", "", "    pair (group 1, 3 hosts):", "       alpha (0), beta (1), gamma (2)", ""};
  EXPECT_EQ(read(";"), listing);
  EXPECT_EQ(read("* ;")[0], "pxol hgroup");
  // The globals still point into the local vectors and would dangle after this case.
  hostgroup = nullptr;
  hostgroupname = nullptr;
  hostgroupdef = 0;
  myhostnum = -1;
}

TEST_F(Groups, NeedData) {
  // Once the matrix is gone, the plain listing is refused as well as a definition.
  run("xwipe ;");
  ASSERT_EQ(datatag, 0u);
  EXPECT_TRUE(has(run("agroup ;"), "Must read data before defining group"));
  EXPECT_TRUE(has(run("xgroup =1 0 ;"), "Must read data before defining group"));
}

}  // namespace
