// The constraints packed for a search: contradictory constraints refused
// before the search starts, floating taxa settled from another group, only
// informative groups packed, and the mask of the last cell.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

class ConstraintPacking : public QuietInterpreterTest {
 protected:
  // Taxa a .. h, a the outgroup; the constraints switched on.
  std::vector<std::string> search_under(const std::string& force) {
    run("xread 3 8\na 000\nb 011\nc 101\nd 110\ne 001\nf 011\ng 100\nh 111\n;\ntaxname =;");
    EXPECT_EQ(nt, 8) << window.all();
    run(force + " constrain =;");
    return run("mult 1 = wagner;");
  }
  // The packed value of taxon t (packed slot t: a is the outgroup) in packed positive group g.
  static uint32_t packed(int t, int g) { return cpemposis[t].row[ROW_DOWN][g / 16] >> (2 * (g % 16)) & 3u; }
};

TEST_F(ConstraintPacking, ContradictoryConstraintsStopTheSearch) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"force + [b c d] [d e f] ;", "Some positive constraints force incompatible groups (e.g. groups 0 and 1)"},
      {"force + [a b c] ;", "Some constraints for monophyly include current outgroup (a)"},
      {"force = (a (b c) d e f g h) * - [b c] ;",
       "Tree constraint and negative constraints contain some identical groups"},
      {"force = (a ((b c) d) e f g h) * + [c d e] ;",
       "Tree constraint and positive constraints contain contradictory groups"},
      {"force + [b c d] - [b c d] ;", "Positive and negative constraints contain some identical groups"},
      {"force == (b c (d e)) ;", "Tree constraints do not include outgroup (a) --it must be at the root"},
      {"force = ((a b) c d e f g h) ;", "Tree constraint includes current outgroup (a) in some group(s)"},
  };
  for (const auto& [force, message] : cases)
    EXPECT_TRUE(mentions(search_under(force), message)) << force << "\n" << window.all();
}

TEST_F(ConstraintPacking, CompatibleConstraintsAreSearched) {
  for (const std::string force : {"force = (a (b c) d e f g h) * - [b c d] ;", "force + [(a) b c d] ;",
                                  "force + [b c] [b c d] [f g] - [e f g] ;"}) {
    const std::vector<std::string> lines = search_under(force);
    EXPECT_TRUE(mentions(lines, "Constraints enforced during search.")) << force << "\n" << window.all();
    EXPECT_EQ(mono_isok(gettre(0)), 1) << force;
  }
}

TEST_F(ConstraintPacking, FloatersAreSettledFromAnotherGroup) {
  // Equal groups: c takes its value in the first; d floats in a group that
  // holds the other and stays so.
  search_under("force + [b c d] [b d (c)] [b c d e (f)] ;");
  ASSERT_EQ(numcpos, 3) << window.all();
  EXPECT_EQ(packed(2, 1), 2u);
  EXPECT_EQ(packed(5, 2), 3u);
  // Disjoint groups: a floater of one group that lies in the other is outside.
  search_under("force + [b c (d)] [d e f] ;");
  EXPECT_EQ(packed(3, 0), 1u);
}

TEST_F(ConstraintPacking, OnlyInformativeGroupsArePacked) {
  search_under("force + [b c] [b c d e f g h] [b] [d e] ;");
  EXPECT_EQ(numcpos, 2) << window.all();
  EXPECT_EQ(schmask_for_last, 0xfu);
  std::string sixteen = "force +";
  for (int i = 0; i < 16; ++i) sixteen += " [b c]";
  search_under(sixteen + " ;");
  EXPECT_EQ(numcpos, 16);
  EXPECT_EQ(schmask_for_last, ~0u);
  search_under(sixteen + " [d e] ;");
  EXPECT_EQ(numcpos, 17);
  EXPECT_EQ(schmask_for_last, 3u);
}

}  // namespace
