// The helpers every search command shares: score texts, the seed rule of
// replications, automatic tree groups, the limit of kept scores, the copy
// into the working tree, and the settings of subopt and rseed :.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/frame/frame.h"
#include "search/search.h"
#include "tests/support/test_session.h"
#include "tests/support/tree_test_util.h"
#include "trees/trees.h"

namespace {

// Calls the shared search helpers directly or through interpreter commands, then checks both what
// they return or print and the globals they leave behind. Each test starts with no suboptimal
// allowance and a seed step of 0, so a test that needs other values sets them itself. Tests that
// work on trees first read a small four-taxon matrix.
class SearchSupport : public QuietInterpreterTest {
 protected:
  Keep<double> subopt{suboptimal, 0.0};
  Keep<double> relative{relative_suboptimal, 0.0};
  Keep<int> increment{seed_increment, 0};
};

TEST_F(SearchSupport, ScoreTexts) {
  struct Case {
    double score;
    int implied, continuous;
    const char* text;
  };
  // With both switches off the fraction is cut, not rounded: 1234.9 gives 1234. Implied weighting
  // shows five decimals and continuous characters three; with both on, the five decimals win. The
  // dashes for -1 carry two trailing spaces, which the comparison includes.
  const std::vector<Case> cases = {{-1, 0, 0, "------  "},   {1e10, 0, 0, "(none)"},    {1234.9, 0, 0, "1234"},
                                   {0, 0, 0, "0"},           {12.25, 1, 0, "12.25000"}, {12.25, 0, 1, "12.250"},
                                   {12.25, 1, 1, "12.25000"}};
  for (const Case& c : cases) {
    Keep<int> iw(weighting_switches.dopiwe, c.implied);
    Keep<int> cont(num_cont, c.continuous);
    EXPECT_STREQ(treescoretxt(c.score), c.text) << c.score;
  }
}

TEST_F(SearchSupport, SeedsIncreaseByTheStep) {
  seed_increment = 7;
  std::vector<uint32_t> list(5, 0);
  for (int n = 0; n < 5; ++n) {
    // The seed is passed in and out: candidates 1000, 1003, 1006 come back as 1000, 1007, 1014.
    uint32_t seed = 1000u + static_cast<uint32_t>(n) * 3;  // the candidate is ignored after the first
    chkseed(list.data(), n, &seed);
    EXPECT_EQ(seed, 1000u + 7u * static_cast<uint32_t>(n));
    EXPECT_EQ(list[static_cast<size_t>(n)], seed);
  }
}

TEST_F(SearchSupport, CheckedSeedsDifferFromTheEarlierOnes) {
  std::srand(3);
  std::vector<uint32_t> list(40, 0);
  for (int n = 0; n < 40; ++n) {
    // The candidates cycle through 5, 6, 7, so from the fourth call on each one is already in the
    // list and has to be replaced.
    uint32_t seed = 5u + static_cast<uint32_t>(n % 3);  // the same few candidates again and again
    chkseed(list.data(), n, &seed);
    EXPECT_EQ(list[static_cast<size_t>(n)], seed);
    EXPECT_NE(seed, 0u);
  }
  EXPECT_EQ(std::set<uint32_t>(list.begin(), list.end()).size(), list.size());
  // A fresh candidate is kept as it is.
  uint32_t fresh = 123456789u;
  chkseed(list.data(), 39, &fresh);
  EXPECT_EQ(fresh, 123456789u);
}

TEST_F(SearchSupport, SuboptSettings) {
  struct Case {
    const char* command;
    const char* printed;
  };
  // The cases run in order and build on each other: "x3" keeps the 2.000 set just before and has
  // its 3 limited to 1.000, and ".5" leaves the second value at 0.200.
  const std::vector<Case> cases = {
      {"subopt;", "Suboptimal 0.000 x 0.000"},    {"subopt 2x0.5;", "Suboptimal 2.000 x 0.500"},
      {"subopt x3;", "Suboptimal 2.000 x 1.000"}, {"subopt 1.25 X 0.2;", "Suboptimal 1.250 x 0.200"},
      {"subopt .5;", "Suboptimal 0.500 x 0.200"}, {"subopt;", "Suboptimal 0.500 x 0.200"}};
  for (const Case& c : cases) EXPECT_EQ(run(c.command), std::vector<std::string>{c.printed}) << c.command;
}

TEST_F(SearchSupport, SeedStepOfRseed) {
  run("xread 2 4\nA 00\nB 01\nC 11\nD 10\n;");
  EXPECT_TRUE(mentions(run("rseed :7;"), "In multiple randomizations, seed increases 7 per replication"));
  EXPECT_EQ(seed_increment, 7);
  // A colon with no number puts the step back to 0, the setting under which chkseed compares seeds
  // with the earlier ones.
  EXPECT_TRUE(mentions(run("rseed :;"), "Checking random seed for each randomization"));
  EXPECT_EQ(seed_increment, 0);
}

TEST_F(SearchSupport, SuboptimalLimitAndWorkingTreeCopy) {
  suboptimal = 2;
  {
    Keep<int> iw(weighting_switches.dopiwe, 0);
    EXPECT_DOUBLE_EQ(set_suboptimal_limit(10), 12);
  }
  {
    Keep<int> iw(weighting_switches.dopiwe, 1);
    // Implied weighting adds a margin of 0.001 to 10 + 2, and the limit is also left in
    // suboptimal_limit.
    EXPECT_DOUBLE_EQ(set_suboptimal_limit(10), 12.001);
    EXPECT_DOUBLE_EQ(suboptimal_limit, 12.001);
  }
  run("xread 2 4\nA 00\nB 01\nC 11\nD 10\n;");
  Keep<int> nodes(packing_state.hinod, 7);
  std::vector<int> stored = {4, 5, 6, 6, 7, 4, 5};
  // The mark is the top bit of the entry; the copy must hold the plain 6.
  stored[2] = static_cast<int>(0x80000000u | 6u);  // a collapse mark
  int* copy = schgettree(stored.data());
  EXPECT_EQ(copy, anx);
  EXPECT_EQ(std::vector<int>(anx, anx + 7), (std::vector<int>{4, 5, 6, 6, 7, 4, 5}));
  // The source may not be the working tree itself, which is the destination of the copy.
  EXPECT_NE(error_of([] { schgettree(anx); }).find("called schgettree to get anx"), std::string::npos);
}

TEST_F(SearchSupport, AutomaticGroupsWrapAroundAndKeepOtherMemberships) {
  run("xread 2 4\nA 00\nB 01\nC 11\nD 10\n;tread (A (B (C D)))*(A (C (B D)))*(A (D (B C)));");
  ASSERT_EQ(trees_in_mem, 3);
  // More than two groups are needed so that the last one differs from groups 0 and 1, which are
  // checked separately.
  ASSERT_GT(num_treegroups, 2);
  tree_memory.nextautotreegroup = num_treegroups - 1;
  treegroup[0][0] |= 2u;  // tree 0 is in group 1 too
  // The range excludes its end: trees 0 and 1 join the group, tree 2 does not.
  put_in_autotreegroups(0, 2, "random_addseqs");
  const int last = num_treegroups - 1;
  EXPECT_STREQ(treegroupname[last], "random_addseqs");
  // Memberships are bits, 32 groups to a word: group 33 would be bit 1 of word 1.
  EXPECT_TRUE(treegroup[0][last / 32] >> (last % 32) & 1);
  EXPECT_TRUE(treegroup[1][last / 32] >> (last % 32) & 1);
  EXPECT_FALSE(treegroup[2][last / 32] >> (last % 32) & 1);
  EXPECT_EQ(nextautotreegroup, 0);
  put_in_autotreegroups(2, 3, "ratchet");
  EXPECT_STREQ(treegroupname[0], "ratchet");
  EXPECT_TRUE(treegroup[2][0] & 1u);
  // Group 0 is reused for tree 2 alone, so tree 0 has bit 0 clear while bit 1, set by hand above,
  // survives.
  EXPECT_FALSE(treegroup[0][0] & 1u);
  EXPECT_TRUE(treegroup[0][0] & 2u);  // its other group stays
  EXPECT_EQ(nextautotreegroup, 1);
}

}  // namespace
