// The constraints as force defines them, reports them and mono judges trees
// against them: the layout of the groups in their rows, the report read back
// as a command, the verdicts of mono on hand-checked trees, and the errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

class Constraints : public QuietInterpreterTest {
 protected:
  // Taxa a .. h with names on; a is the outgroup.
  void read_taxa() {
    run("xread 2 8\na 00\nb 01\nc 10\nd 11\ne 00\nf 01\ng 10\nh 11\n;\ntaxname =;");
    ASSERT_EQ(nt, 8) << window.all();
  }
  // The value of taxon t in positive group g.
  static uint32_t value(int t, int g) { return constraint_value(constmat[t], g); }
  // Every taxon row of constmat, as it stands.
  static std::vector<uint32_t> rows() {
    std::vector<uint32_t> all;
    for (int t = 0; t < nt; ++t) all.insert(all.end(), constmat[t], constmat[t] + poscells);
    return all;
  }
  // force + followed by count copies of the group [b c].
  static std::string groups(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += " [b c]";
    return text;
  }
  // The verdict of mono on the tree given in parentheses (X or blank).
  bool holds(const std::string& tree) {
    run("keep 0; tread " + tree + ";");
    EXPECT_EQ(trees_in_mem, 1) << window.all();
    return mono_isok(gettre(0)) == 1;
  }
};

// Widening the rows of a group matrix for the 17th group leaves the
// constraint tree read before it as it was.
TEST_F(Constraints, GrowingTheGroupsKeepsATreeReadBeforeThem) {
  read_taxa();
  run("force = (a (b c) (d (e f)) g h) * ;");
  ASSERT_NE(constree, nullptr) << window.all();
  const std::vector<int> tree(constree, constree + nodz);
  run("force = (a (b c) (d (e f)) g h) * +" + groups(40) + " - [d e] [f g] ;");
  ASSERT_NE(constree, nullptr) << window.all();
  EXPECT_EQ(std::vector<int>(constree, constree + nodz), tree);
  EXPECT_EQ(constnum, 40);
  EXPECT_EQ(anticonstnum, 2);
  for (int g = 0; g < constnum; ++g) EXPECT_EQ(value(1, g), 2u) << g;
  EXPECT_EQ(constraint_value(anticonstmat[3], 0), 2u);
  EXPECT_EQ(constraint_value(anticonstmat[5], 1), 2u);
  EXPECT_TRUE(mono_isok(constree));
}

// The words of a row and the mask of the used slots of the last word.
TEST_F(Constraints, RowsHoldTheGroupsSixteenToAWord) {
  read_taxa();
  struct Case {
    std::string command;
    int groups, cells;
    uint32_t mask;
  };
  const std::vector<Case> cases = {
      {"force +" + groups(17) + " ;", 17, 2, 3u},
      {"force +" + groups(16) + " ;", 16, 2, 0u},
      {"force +" + groups(15) + " ;", 15, 1, 0x3fffffffu},
      {"force +" + groups(20) + " ; force [16 ;", 16, 1, ~0u},
      {"force / (a (b (c (d (e (f (g h))))))) ;", 5, 1, 0x3ffu},
      {"force +" + groups(20) + " ; force [25 ;", 20, 2, 0xffu},
  };
  for (const Case& c : cases) {
    run(c.command);
    EXPECT_EQ(constnum, c.groups) << c.command << "\n" << window.all();
    EXPECT_EQ(poscells, c.cells) << c.command;
    EXPECT_EQ(mask_for_last, c.mask) << c.command;
    // Slots that hold no group cost nothing: they hold 3 in every taxon row.
    for (int t = 0; t < nt; ++t)
      for (int g = c.groups; g < 16 * poscells && g < 16 * ((c.groups + 15) / 16); ++g)
        EXPECT_EQ(value(t, g), 3u) << c.command << " taxon " << t << " slot " << g;
  }
}

// Skeleton trees: the internal child of a root with a terminal child is no
// group; taxa absent from the tree float.
TEST_F(Constraints, SkeletonTreesGiveTheirGroupsWithAbsentTaxaFloating) {
  read_taxa();
  run("force / (a (b (c d))) ;");
  ASSERT_EQ(constnum, 1) << window.all();
  EXPECT_EQ(value(2, 0), 2u);
  EXPECT_EQ(value(3, 0), 2u);
  EXPECT_EQ(value(1, 0), 1u);
  EXPECT_EQ(value(0, 0), 1u);
  EXPECT_EQ(value(4, 0), 3u);
}

// The report as a command gives back the same set when it is run.
TEST_F(Constraints, TheReportReadBackRebuildsTheSet) {
  read_taxa();
  run("force + [b c d (e f)] [g h] - [b c] = (a b (c d) (e f g h)) ;");
  const std::vector<uint32_t> positive = rows();
  const std::vector<int> tree(constree, constree + nodz);
  std::string report;
  for (const std::string& line : run("force ;")) report += line + "\n";
  EXPECT_NE(report.find("[b c d  (e f )]"), std::string::npos) << report;
  run("force ];");
  EXPECT_EQ(consttag, 0u);
  run(report);
  ASSERT_NE(consttag, 0u) << report << window.all();
  EXPECT_EQ(rows(), positive);
  EXPECT_EQ(constraint_value(anticonstmat[1], 0), 2u);
  ASSERT_NE(constree, nullptr);
  EXPECT_EQ(std::vector<int>(constree, constree + nodz), tree);
}

// Global floaters: taxa named after ">" float in every positive group, read
// before or after it.
TEST_F(Constraints, GlobalFloatersFloatInEveryPositiveGroup) {
  read_taxa();
  run("force > b + [b c d] [b e] ;");
  EXPECT_EQ(value(1, 0), 3u);
  EXPECT_EQ(value(1, 1), 3u);
  EXPECT_EQ(value(2, 0), 2u);
}

// mono on hand-checked trees (a is the outgroup).
TEST_F(Constraints, MonoJudgesPositiveNegativeAndTreeConstraints) {
  read_taxa();
  struct Case {
    std::string force, tree;
    bool holds;
  };
  const std::vector<Case> cases = {
      // A floating taxon may lie inside or outside the group.
      {"+ [b c (d)]", "(a ((b c) d) e f g h)", true},
      {"+ [b c (d)]", "(a (b (c d)) e f g h)", true},
      {"+ [b c (d)]", "(a (b (e c)) d f g h)", false},
      // A polytomy at the root: two steps.
      {"+ [b c]", "(a b c d e f g h)", false},
      // A group with the outgroup: the taxa outside it must form a clade.
      {"+ [a b c d]", "(a b c d (e f g h))", true},
      {"+ [a b c d]", "(a b c (d e f g h))", false},
      // A negative group fails where it is a clade, holds elsewhere.
      {"- [b c]", "(a (b c) d e f g h)", false},
      {"- [b c]", "(a (b d) c e f g h)", true},
      // Constraint tree groups must all be present.
      {"= (a b (c d) (e (f g)) h)", "(a b ((c d) ((e (f g)) h)))", true},
      {"= (a b (c d) (e (f g)) h)", "(a b ((c d) ((e (f h)) g)))", false},
      // Floating taxa of a constraint tree do not count.
      {"== (a (b c) (d e))", "(a (b (f c)) ((d g) (h e)))", true},
      {"== (a (b c) (d e))", "(a (b (d c)) (f (g (h e))))", false},
  };
  for (const Case& c : cases) {
    run("force " + c.force + " ;");
    ASSERT_NE(consttag, 0u) << c.force << "\n" << window.all();
    EXPECT_EQ(holds(c.tree), c.holds) << c.force << " on " << c.tree;
  }
}

// A taxon missing from the tree counts when active and not when inactive.
TEST_F(Constraints, InactiveTaxaMissingFromATreeAreDisregarded) {
  read_taxa();
  run("force == (a (b ((c d) (e f)))) ;");
  EXPECT_FALSE(holds("(a (b (e d)))"));
  run("taxcode - c f ;");
  EXPECT_TRUE(holds("(a (b (e d)))"));
}

// A negative group in which every taxon of the tree has one fixed state
// is never violated; with one member in the tree it is.
TEST_F(Constraints, ANegativeGroupOfOneFixedStateNeverFails) {
  read_taxa();
  run("force - [b c] ;");
  EXPECT_TRUE(holds("(a (d e))"));
  EXPECT_FALSE(holds("(a b (d e))"));
  EXPECT_FALSE(holds("(a (b c) (d e))"));
}

TEST_F(Constraints, MonoTablesMarkTheTreesAndTheGroups) {
  read_taxa();
  run("force + [b c] - [d e] ;");
  run("tread (a (b c) d e f g h) * (a (b d) c e f g h) * (a (b c) (d e) f g h);");
  ASSERT_EQ(trees_in_mem, 3) << window.all();
  const std::vector<std::string> fulfilling = run("mono ;");
  EXPECT_TRUE(has(fulfilling, "Tree(s) fulfilling constraints:")) << window.all();
  const std::vector<std::string> violating = run("mono - ;");
  EXPECT_TRUE(has(violating, "Tree(s) violating constraints:")) << window.all();
  EXPECT_EQ(mono_isok(gettre(0)), 1);
  EXPECT_EQ(mono_isok(gettre(1)), 0);
  EXPECT_EQ(mono_isok(gettre(2)), 0);
  EXPECT_EQ(num_failed_constraints(gettre(2)), 1);
  EXPECT_TRUE(has(run("mono * 0;"), "Tree 0, 2 constraints fulfilled")) << window.all();
  EXPECT_TRUE(has(run("mono -* 2;"), "Tree 2, 1 constraints violated")) << window.all();
  EXPECT_TRUE(has(run("mono ! 1;"), "Tree 1, fails some constraints...")) << window.all();
}

TEST_F(Constraints, ErrorsAreReportedInWords) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"DATA force - [b c] + [d e] ;", "Must define all positive constraints before the negative ones"},
      {"DATA force + [b c] [d e] ; force [0 ;", "To erase constraints, use \"force];\""},
      {"DATA force = (a b c) * = (a (b c)) ;", "Cannot define two trees for strict constraint at the same time"},
      {"DATA force = &3 ;", "& must be followed by a tree number ( 0 - -1 )"},
      {"DATA force ] ; constrain = ;", "Cannot activate constraints (constraints undefined)"},
      {"DATA force + [b c] ; mono ;", "Tree(s) are required"},
      {"DATA force ] ; tread (a b c); mono ;", "No constraints defined"},
      {"DATA force + [b c] ; tread (a b c); mono !- ;", "Can't use \"!\" and \"-\" together"},
      {"DATA force + [b ; ] ;", "Expected taxon name"},
  };
  for (const auto& [commands, message] : cases) {
    std::string text = commands;
    if (text.rfind("DATA ", 0) == 0) {
      read_taxa();
      run("keep 0;");
      text = text.substr(5);
    }
    EXPECT_TRUE(mentions(run(text), message)) << commands << "\n" << window.all();
  }
}

// A failed definition leaves no constraints defined.
TEST_F(Constraints, AFailedDefinitionLeavesNone) {
  read_taxa();
  run("force + [b c] ;");
  ASSERT_NE(consttag, 0u);
  run("force + [b c] [d zzz] ;");
  EXPECT_EQ(consttag, 0u);
  EXPECT_TRUE(has(run("force ;"), "const - ;")) << window.all();
}

}  // namespace
