// Clade shrinking: record references, definitions, showing and hiding,
// matching groups to the nodes of a tree, the allow switch and the errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"
#include "io/io.h"
#include "io/io_private.h"
#include "output/output.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

class CladeShrinking : public QuietInterpreterTest {
 protected:
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    allow_shrinkings = 1;
    read_data();
    // Tree 0 has the clade {3 4 5}; in tree 1 those taxa sit in a clade with taxon 2.
    run("tread (0 (1 2) (3 (4 5))) * (0 1 (2 3 4 5));");
    ASSERT_EQ(trees_in_mem, 2) << window.all();
  }

  void read_data() {
    run("xread 2 6\nA 00\nB 01\nC 10\nD 11\nE 00\nF 01\n;\n");
    ASSERT_NE(datatag, 0u) << window.all();
    ASSERT_NE(tshrink, nullptr);
  }

  // The records that are defined and shown, by name, separated by blanks.
  static std::string shown() {
    std::string text;
    for (int k = 0; k < nt; ++k)
      if (tshrink[k].defined && tshrink[k].shown) text += (text.empty() ? "" : " ") + std::string(tshrink[k].name);
    return text;
  }
  // The record entered for the node whose clade is the given terminals' parent.
  static int shrink_at(int tree, int taxon) {
    find_nodes_to_shrink(mem_tree[tree]);
    return shrinkthenod[mem_tree[tree][taxon]];
  }
};

TEST_F(CladeShrinking, DefinitionsAndReferences) {
  run("tshrink =+ birds 3 4 5 =+ mammals A B;");
  EXPECT_EQ(shown(), "birds mammals");
  EXPECT_EQ(tshrink[0].count, 3);
  EXPECT_DOUBLE_EQ(tshrink[0].mean, 4.0);
  EXPECT_EQ(tshrink[1].taxa[0], 3u);
  EXPECT_EQ(have_some_shrinks, 2);
  EXPECT_EQ(nexshrink, 2);

  // A numbered reference makes "+" refer to the same record again.
  run("tshrink =4 reptiles 2;");
  run("tshrink =+ lizards 2;");
  EXPECT_STREQ(tshrink[4].name, "lizards");
  EXPECT_EQ(nexshrink, 5);
  // A name reference is a prefix of a defined record's name.
  run("tshrink =mam primates 0 1 2;");
  EXPECT_STREQ(tshrink[1].name, "primates");
  EXPECT_EQ(tshrink[1].count, 3);
  // "+" after the last record goes back to record 0.
  nexshrink = nt;
  run("tshrink =+ again 5;");
  EXPECT_STREQ(tshrink[0].name, "again");
  // A definition with no taxa matches nothing and has no undefined mean.
  run("tshrink =3 empty;");
  EXPECT_EQ(tshrink[3].count, 0);
  EXPECT_DOUBLE_EQ(tshrink[3].mean, 0.0);
}

TEST_F(CladeShrinking, ShowHideUndefineAndRanges) {
  run("tshrink =0 a 0 1 =1 b 2 3 =2 c 4 5 =3 d 0 5;");
  struct Case {
    const char* command;
    const char* shown;
  } cases[] = {
      {"tshrink ] 0;", "b c d"}, {"tshrink ] 1.2;", "d"}, {"tshrink [ .;", "a b c d"}, {"tshrink ] .1;", "c d"},
      {"tshrink ] c;", "d"},     {"tshrink - d;", ""},    {"tshrink [ 1.;", "b c"},    {"tshrink / =+ z 0 1;", "z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    run(c.command);
    EXPECT_EQ(shown(), c.shown) << window.all();
  }
  EXPECT_EQ(have_some_shrinks, 1);
  EXPECT_EQ(run("tshrink ] 0; tshrink ];"), std::vector<std::string>{"tshrink ] z ;"});
  EXPECT_EQ(run("tshrink [;"), std::vector<std::string>{"tshrink [ ;"});
}

TEST_F(CladeShrinking, ListingReadsBackAsTheSameGroups) {
  run("tshrink =0 a 0 1 =2 two^words 3 4 5; tshrink ] 0;");
  const std::vector<std::string> want = {"tshrink", "=0 a 0 1", "=2 two^words 3 4 5", ";"};
  const std::vector<std::string> listing = run("tshrink;");
  ASSERT_EQ(listing, want);
  std::string text;
  for (const std::string& line : listing) text += line + "\n";
  run("tshrink /;");
  run(text);
  EXPECT_EQ(shown(), "a two words");
  EXPECT_EQ(tshrink[2].count, 3);
}

TEST_F(CladeShrinking, GroupsMatchExactClades) {
  run("tshrink =0 wide 2 3 4 =1 def 3 4 5 =2 leaves 4 5;");
  EXPECT_EQ(shrink_at(0, 3), 1);  // {3 4 5}: the first matching record
  EXPECT_EQ(shrink_at(0, 5), 2);
  EXPECT_EQ(shrink_at(0, 1), -1);
  EXPECT_EQ(shrink_at(1, 5), -1);  // {2 3 4 5} holds a fourth taxon
  EXPECT_EQ(shrinkthenod[nt], -1);
  run("tshrink ] 1;");
  EXPECT_EQ(shrink_at(0, 3), -1);
  run("tshrink ] .;");
  EXPECT_EQ(have_some_shrinks, 0);
  EXPECT_EQ(shrink_at(0, 5), -1);
}

TEST_F(CladeShrinking, WritesTreesWithShrunkCladesAsNames) {
  run("tshrink =+ def 3 4 5 =+ bc 1 2;");
  const std::vector<std::string> want = {"tread", "'trees with shrunken clades'", "( def  bc 0 )", ";"};
  EXPECT_EQ(run("tshrink * 0;"), want);
  const std::vector<std::string> both = run("tshrink *;");
  ASSERT_EQ(both.size(), 5u) << window.all();
  EXPECT_EQ(both[3], "((5 4 3 2 )1 0 )");
}

TEST_F(CladeShrinking, AllowSwitchTakesEffectWithTheNextDataSet) {
  EXPECT_EQ(run("tshrink !;"),
            (std::vector<std::string>{"Not allowing shrinking of tree-groups",
                                      "N.B. this will only save memory when reading a new dataset!"}));
  EXPECT_EQ(allow_shrinkings, 0);
  run("tshrink +; tshrink +;");
  EXPECT_EQ(allow_shrinkings, 2);
  EXPECT_TRUE(has(run("tshrink =+ a 0 1;"), "No memory was allocated for shrinking trees!"));
  EXPECT_TRUE(has(run("tshrink;"), "No memory was allocated for shrinking trees!"));
  read_data();
  EXPECT_EQ(allow_shrinkings, 1);
  run("tshrink =+ a 0 1;");
  EXPECT_EQ(shown(), "a");
}

TEST_F(CladeShrinking, Errors) {
  struct Case {
    const char* command;
    const char* message;
  } cases[] = {
      {"tshrink =6 a 0;", "Shrink error: must specify a number between 0 and 6"},
      {"tshrink ] 0.9;", "Shrink error: must specify a number between 0 and 6"},
      {"tshrink ] nosuch;", "Shrink error: no group of taxa named nosuch"},
      {"tshrink =0 aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa 0;",
       "Shrink error: name too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_TRUE(has(run(c.command), c.message)) << window.all();
  }
}

}  // namespace
