// Tree groups: tgroup definitions and their conditions, listing, undefinition,
// the number of groups, the automatic-group switch and assigntgroups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"
#include "io/io.h"
#include "io/io_private.h"
#include "tests/support/test_session.h"
#include "trees/tree_store.h"

namespace {

// Checks the tgroup command and assigntgroups on six taxa and three trees of different shapes.
// Automatic grouping is on before the trees are read, so group 0 already holds all three when a
// test begins. Membership is stored per tree, while treegroupdef records separately which groups
// are defined, so a group can be defined and still empty. Commands in a test share one session,
// and later ones may use groups, names and the next automatic number left by earlier ones.
class TreeGroups : public QuietInterpreterTest {
 protected:
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    autotreegroups = 1;
    run("xread 4 6\nA 0000\nB 0010\nC 1100\nD 1110\nE 2111\nF 2111\n;\n");
    ASSERT_NE(datatag, 0u) << window.all();
    // Tree 0 resolved (4 groups), tree 1 with one group, tree 2 without taxon 5.
    run("tread (0 (1 (2 (3 (4 5))))) * (0 1 (2 3 4 5)) * (0 (1 2 3 4));");
    ASSERT_EQ(trees_in_mem, 3) << window.all();
  }

  // The trees in group g, separated by blanks.
  static std::string trees(int g) {
    std::string text;
    for (int t = 0; t < trees_in_mem; ++t)
      if (tree_in_group(t, g)) text += (text.empty() ? "" : " ") + std::to_string(t);
    return text;
  }
  // Each word holds the flags of 32 groups: group 40 is bit 8 of word 1.
  static bool defined(int g) { return treegroupdef[g / 32] >> (g % 32) & 1; }
};

// "=" replaces the members of a group, so the rows can reuse group 5. Braces join groups and
// square brackets intersect them: with group 1 as 0 1 and group 2 as 1 2, [1 2] leaves tree 1. The
// siz rows count taxa, so tree 2 with five is the one below 6. The nod rows count groups in the
// tree, 4, 1 and 1 here; the range (2,0) works with its ends reversed and the word in capitals.
TEST_F(TreeGroups, DefinitionsSelectTrees) {
  struct Case {
    const char* command;
    int group;
    const char* members;
  } cases[] = {
      {"tgroup =5 [0] ;", 5, "0 1 2"},  // the trees read went to automatic group 0
      {"tgroup =5 0 2 ;", 5, "0 2"},
      {"tgroup =5 0.2/2 ;", 5, "0 2"},
      {"tgroup =1 1 =40 (far) 2 =5 {1 far} ;", 5, "1 2"},
      {"tgroup =1 0 1 =2 1 2 =5 [1 2] ;", 5, "1"},
      {"tgroup =5 siz<6 ;", 5, "2"},
      {"tgroup =5 siz = 6 ;", 5, "0 1"},
      {"tgroup =5 nod=1 ;", 5, "1 2"},
      {"tgroup =5 nod >= 4 ;", 5, "0"},
      {"tgroup =5 NOD (2,0) ;", 5, "1 2"},
      {"tgroup =5 0 <5 0 ;", 5, ""},
      {"tgroup =63 1 ;", 63, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    run(c.command);
    EXPECT_EQ(trees(c.group), c.members) << window.all();
    // An emptied group prints the same member list as an undefined one, so the row that adds and
    // then removes tree 0 needs this check.
    EXPECT_TRUE(defined(c.group));
  }
}

TEST_F(TreeGroups, DefinitionLinesAndNextAutomaticGroup) {
  const std::vector<std::string> want = {"Tree group 3: 2 tree(s) added", "Tree group 3: 1 tree(s) removed"};
  // The lines count real changes: "<3 1 2" names two trees, but tree 2 was not in the group, so
  // one is removed and tree 0 remains.
  EXPECT_EQ(run("tgroup =3 (first) 0 1 <3 1 2 ;"), want);
  EXPECT_STREQ(treegroupname[3], "first");
  EXPECT_EQ(nextautotreegroup, 4);
  run("tgroup >/ 2 ;");  // "/": the group before the next automatic one
  EXPECT_EQ(trees(3), "0 2");
  run("tgroup =63 0 ;");
  // Defining the last group, 63, wraps the next automatic number to 0. No group comes before 0, so
  // "/" is then refused.
  EXPECT_EQ(nextautotreegroup, 0);
  EXPECT_TRUE(has(run("tgroup =/ 0 ;"), "Can't define more than 64 groups of trees (0-63)"));
}

TEST_F(TreeGroups, Errors) {
  struct Case {
    const char* command;
    const char* message;
  } cases[] = {
      {"tgroup x ;", "Must use =, > or <"},
      {"tgroup =64 ;", "Can't define more than 64 groups of trees (0-63)"},
      {"tgroup = ;", "Must give number of trees group to define"},
      {"tgroup =1 3 ;", "Error in scope: tree 3 ?"},
      {"tgroup =1 [zz] ;", "Name zz doesn't match any tree group name"},
      {"tgroup =1 [!] ;", "Unexpected ! symbol when reading group"},
      {"tgroup =1 {64} ;", "Error in scope: tree group 64 ?"},
      {"tgroup =1 xyz ;", "Found xyz while defining tree group"},
      {"tgroup =1 len ! ;", "len must be followed by either =, >, <, or ("},
      {"tgroup =1 fit ;", "fit must be followed by either =, >, <, or ("},
      {"tgroup =1 len< ;", "Expected number after len<"},
      {"tgroup =1 siz (1 2) ;", "Ranges must be separated by comma"},
      {"tgroup =1 siz (1,2 ;", "Range must be enclosed in parentheses"},
      {"tgroup =1 mono ;", "Cannot check constraints: no constraints defined!"},
      {"tgroup =1 *4 ;", "In group definition, \"*\" must be followed by the number of trees to select, 1 - 3"},
      {"tgroup >0 *1 ;", "Cannot add 1 trees at random to group: only 0 trees are outside group!"},
      {"tgroup - zz ;", "No tree group named zz"},
      {"tgroup abc ;", "Unexpected string: abc"},
      {"tgroup +100 ;", "Number of tree-groups must be changed before reading data"},
  };
  // Some rows depend on the fixture: "*4" exceeds the three trees in memory, ">0 *1" finds group 0
  // already full, and "+100" is refused because data are loaded.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_TRUE(has(run(c.command), c.message)) << window.all();
  }
}

TEST_F(TreeGroups, ListingAndCommandForm) {
  run("tgroup =0 (read) . =7 (odd) 1 ;");
  const std::vector<std::string> listing = {
      "",
      "Groups of trees:",
      "",
      "    read (group 0, 3 trees):",
      "          0,    1,    2",
      "",
      "    odd (group 7, 1 trees):",
      "          1",
      "",
  };
  EXPECT_EQ(run("tgroup ;"), listing);
  // The command form uses the same syntax as a definition, with the name in parentheses before the
  // trees.
  const std::vector<std::string> command = {"tgroup", "", "", "=0 (read)        0 1 2", "=7 (odd)        1", "", ";"};
  EXPECT_EQ(run("tgroup * ;"), command);
}

TEST_F(TreeGroups, Undefinition) {
  run("tgroup =1 (first) 0 =2 (firstly) 1 =3 (other) 2 =40 2 ;");
  // A name is matched by its beginning, so "fir" undefines both first and firstly but not other.
  run("tgroup - fir ;");
  EXPECT_FALSE(defined(1));
  EXPECT_FALSE(defined(2));
  // Undefining also takes the trees out; the joined text is empty only if both groups are.
  EXPECT_EQ(trees(1) + trees(2), "");
  EXPECT_TRUE(defined(3));
  run("tgroup - 3 40 ;");
  EXPECT_FALSE(defined(3));
  EXPECT_FALSE(defined(40));
  EXPECT_EQ(trees(40), "");
}

TEST_F(TreeGroups, AutomaticSwitch) {
  report_status = 1;
  // A plain "/" does not toggle: the switch was already on from SetUp and stays on.
  EXPECT_EQ(run("tgroup / ;"), std::vector<std::string>{"Trees from files assigned to groups is ON"});
  EXPECT_EQ(run("tgroup /- ;"), std::vector<std::string>{"Trees from files assigned to groups is OFF"});
  EXPECT_EQ(run("tgroup // ;"), std::vector<std::string>{"Trees from files assigned to groups is ON"});
  run("tgroup noauto ;");
  EXPECT_EQ(autotreegroups, 0);
  run("tgroup au ;");
  EXPECT_EQ(autotreegroups, 1);
}

TEST_F(TreeGroups, AssignToAutomaticGroups) {
  // Starting at the last group makes the first call below cover the wrap to 0.
  tree_memory.nextautotreegroup = num_treegroups - 1;
  treegroup[0][1] = 0xffu;  // earlier groups of tree 0 are dropped
  // The result is the group number plus one, so that 0 can mean that nothing was assigned: group
  // 63 gives 64, and group 0 gives 1 further down.
  EXPECT_EQ(assigntgroups("Cliques", 0, 2), num_treegroups);
  EXPECT_STREQ(treegroupname[num_treegroups - 1], "Cliques");
  // The end of the range is exclusive: 0, 2 takes trees 0 and 1.
  EXPECT_EQ(trees(num_treegroups - 1), "0 1");
  EXPECT_EQ(treegroup[0][0], 0u);
  EXPECT_EQ(treegroup[0][1], 1u << 31);
  EXPECT_TRUE(tree_in_group(2, 0)) << "trees outside the range keep their groups";
  EXPECT_EQ(nextautotreegroup, 0);
  EXPECT_EQ(assigntgroups("Again", 2, 3), 1);
  EXPECT_EQ(trees(0), "2");
  autotreegroups = 0;
  EXPECT_EQ(assigntgroups("Off", 0, 3), 0);
  // With the switch off the call must not use up a number, so this is still the 1 left by the
  // previous call.
  EXPECT_EQ(nextautotreegroup, 1);
}

TEST_F(TreeGroups, WithoutTreesOrData) {
  run("keep 0 ;");
  ASSERT_EQ(trees_in_mem, 0);
  EXPECT_TRUE(has(run("tgroup ;"), "Tree(s) are required"));
  EXPECT_TRUE(has(run("tgroup =1 ;"), "Tree(s) are required"));
  // The number of groups can change only with no data loaded, so the wipe must come before the "+"
  // commands.
  run("xwipe ;");
  ASSERT_EQ(datatag, 0u);
  EXPECT_TRUE(has(run("tgroup - 1 ;"), "Can't undefine groups --none defined"));
  // Fewer than 32 groups are raised to 32, one full word. Above that the number is kept and only
  // the words are rounded up: 70 groups need three.
  EXPECT_EQ(run("tgroup +10 ;"), std::vector<std::string>{"Storing 32 tree groups"});
  EXPECT_EQ(treegroupcells, 1);
  EXPECT_EQ(run("tgroup +70 ;"), std::vector<std::string>{"Storing 70 tree groups"});
  EXPECT_EQ(treegroupcells, 3);
  EXPECT_EQ(run("tgroup +0 ;"), std::vector<std::string>{"Storing 70 tree groups"});
  run("tgroup +64 ;");
  // 64 groups fill two words exactly, with no spare third; it is also the count the other tests
  // here rely on.
  EXPECT_EQ(treegroupcells, 2);
}

}  // namespace
