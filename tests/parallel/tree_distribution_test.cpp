// The division of the trees in memory among the tasks of a new job, checked
// against what a brute-force look at each task's share must find: distinct
// trees, all of them selected, no selection over its share, and no task
// left short while some tree could still be given to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "parallel/jobs.h"
#include "parallel/parallel.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

struct Selection {
  int per_task;  // -1: equal parts
  std::vector<int> trees;
};

struct DistributionCase {
  const char* name;
  int tasks;
  std::vector<Selection> selections;  // none: every tree, in equal parts
  int expected_each;                  // what every task must receive
};

class TreeDistributionTest : public TrappedInterpreterTest {
 protected:
  void SetUp() override {
    TrappedInterpreterTest::SetUp();
    quiet();
    run("xread 2 6 A 00 B 01 C 10 D 11 E 00 F 01 ;");
    // Ten trees.
    run("tread (A (B (C (D (E F))))) * (A (C (B (D (E F))))) * (A (D (C (B (E F))))) * (A (E (C (D (B F)))))"
        " * (A (F (C (D (E B))))) * (A (B (D (C (E F))))) * (A (B (E (D (C F))))) * (A (B (F (D (E C)))))"
        " * (A (B (C (E (D F))))) * (A (B (C (F (E D)))));");
    ASSERT_EQ(trees_in_mem, 10);
    do_pswap = 0;
    distribute_tree_groups = 0;
    select_sectors = 0;
  }

  // The message of the error that body ended in ("" when none).
  template <class F>
  std::string error_line(F&& body) {
    const std::string text = error_of(body);
    const size_t end = text.find(" \n");
    return text.substr(0, end);
  }

  void select(const std::vector<Selection>& selections) {
    srctrees.assign(static_cast<size_t>(trees_in_mem), 0);
    numtreesels = static_cast<int>(selections.size());
    for (size_t k = 0; k < selections.size(); ++k) {
      numtreesinsel[k] = selections[k].per_task;
      for (int t : selections[k].trees) srctrees[static_cast<size_t>(t)] |= static_cast<unsigned char>(1u << k);
    }
  }
};

// What one task received must be distinct selected trees, never more of a
// selection than its share unless a tree shared with another selection
// brought it, F trees at most, and exactly F unless no tree left could still
// be given to it.
void check_share(const std::vector<Selection>& sels, int tasks, const std::vector<int>& got, int task) {
  const int ntrees = trees_in_mem;
  std::vector<int> share(sels.size());
  int pool = 0;
  long long wanted = 0;
  for (size_t k = 0; k < sels.size(); ++k) {
    const int size = static_cast<int>(sels[k].trees.size());
    share[k] = sels[k].per_task < 0 ? (size + tasks - 1) / tasks : sels[k].per_task;
    wanted += share[k];
  }
  std::vector<unsigned> bits(static_cast<size_t>(ntrees), 0);
  for (size_t k = 0; k < sels.size(); ++k)
    for (int t : sels[k].trees) bits[static_cast<size_t>(t)] |= 1u << k;
  for (unsigned b : bits) pool += b != 0;
  const int each = static_cast<int>(std::min<long long>(pool, wanted));
  const std::set<int> distinct(got.begin(), got.end());
  ASSERT_EQ(distinct.size(), got.size()) << "task " << task << " holds a tree twice";
  ASSERT_LE(static_cast<int>(got.size()), each) << "task " << task;
  std::vector<int> counted(sels.size(), 0);
  for (int t : got) {
    ASSERT_TRUE(t >= 0 && t < ntrees && bits[static_cast<size_t>(t)]) << "task " << task << " got tree " << t;
    for (size_t k = 0; k < sels.size(); ++k) counted[k] += bits[static_cast<size_t>(t)] >> k & 1;
  }
  if (static_cast<int>(got.size()) == each) return;
  // Short of F: every tree it lacks must belong only to selections whose share it has.
  for (int t = 0; t < ntrees; ++t) {
    if (!bits[static_cast<size_t>(t)] || distinct.count(t)) continue;
    for (size_t k = 0; k < sels.size(); ++k)
      EXPECT_FALSE((bits[static_cast<size_t>(t)] >> k & 1) && counted[k] < share[k])
          << "task " << task << " stopped short although tree " << t << " fits selection " << k;
  }
}

TEST_F(TreeDistributionTest, EveryTaskReceivesItsShareOfDistinctSelectedTrees) {
  auto range = [](int a, int b) {
    std::vector<int> v;
    for (int i = a; i <= b; ++i) v.push_back(i);
    return v;
  };
  const std::vector<DistributionCase> cases = {
      {"every tree in equal parts", 4, {}, 3},
      {"a selection in equal parts", 4, {{-1, range(0, 5)}}, 2},
      {"two disjoint selections", 3, {{2, range(0, 4)}, {1, range(5, 9)}}, 3},
      {"more wanted than selected", 2, {{5, {0, 1, 2}}}, 3},
      // The first selection cannot give its five: each task keeps four.
      {"a share out of reach", 3, {{5, {0, 1, 2}}, {1, range(3, 9)}}, 4},
      {"overlapping selections", 3, {{2, range(0, 5)}, {2, range(4, 9)}}, -1},
      {"three overlapping selections", 5, {{1, range(0, 9)}, {3, {1, 3, 5, 7}}, {2, {2, 3, 4}}}, -1},
      {"many tasks", 50, {{3, range(0, 9)}}, 3},
      {"one tree for all", 7, {{1, {6}}}, 1},
  };
  for (const DistributionCase& c : cases) {
    for (int seed : {1, 7, 12345}) {
      SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
      ranseed = seed;
      std::vector<Selection> sels = c.selections;
      select(sels);
      if (sels.empty()) sels.push_back({-1, range(0, 9)});
      ASSERT_EQ(error_of([&] { distribute_trees(c.tasks); }), "");
      ASSERT_EQ(static_cast<int>(treesintask.size()), c.tasks);
      for (int i = 0; i < c.tasks; ++i) {
        ASSERT_EQ(numtreesintask[static_cast<size_t>(i)], static_cast<int>(treesintask[static_cast<size_t>(i)].size()));
        check_share(sels, c.tasks, treesintask[static_cast<size_t>(i)], i);
        if (c.expected_each >= 0) {
          EXPECT_EQ(numtreesintask[static_cast<size_t>(i)], c.expected_each) << "task " << i;
        }
      }
    }
  }
}

TEST_F(TreeDistributionTest, TheTreesAreVisitedInARandomOrder) {
  // One task taking one tree of ten: over twenty seeds it is not always the
  // same tree.
  std::set<int> chosen;
  for (int seed = 1; seed <= 20; ++seed) {
    ranseed = seed;
    select({{1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}});
    distribute_trees(1);
    ASSERT_EQ(treesintask[0].size(), 1u);
    chosen.insert(treesintask[0][0]);
  }
  EXPECT_GE(chosen.size(), 3u);
}

TEST_F(TreeDistributionTest, TreeGroupsGoOneToEachTask) {
  run("tgroup =0 (first) 0 4 ; tgroup =2 (third) 7 ;");
  select({});
  numtreesels = 0;
  distribute_tree_groups = 1;
  EXPECT_EQ(error_of([] { distribute_trees(3); }), "");
  EXPECT_EQ(treesintask, (std::vector<std::vector<int>>{{0, 4}, {}, {7}}));
  EXPECT_EQ(numtreesintask, (std::vector<int>{2, 0, 1}));
  EXPECT_TRUE(mentions(window.lines(), "P-XOL: \"trees*\": some tasks receive no trees"));
  EXPECT_TRUE(has(window.lines(), "       Sending each slave task a group of trees"));
  // Given once, though two tasks go without trees.
  window.shown.clear();
  distribute_trees(4);
  int warnings = 0;
  for (const std::string& line : window.lines())
    warnings += line.find("some tasks receive no trees") != std::string::npos;
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(error_line([] { distribute_trees(num_treegroups + 1); }),
            "P-XOL: \"trees *\" : more tasks than tree groups!");
}

TEST_F(TreeDistributionTest, ParallelSwappingNoTreesAndAnEmptyBuffer) {
  select({});
  do_pswap = 2;
  tree_to_pswap = 3;
  distribute_trees(3);
  EXPECT_EQ(treesintask, (std::vector<std::vector<int>>{{3}, {3}, {3}}));
  EXPECT_TRUE(has(window.lines(), "Sending tree 3 to all tasks, for parallel TBR"));
  tree_to_pswap = 10;
  EXPECT_EQ(error_line([] { distribute_trees(2); }), "P-XOL: cannot swap tree 10 (only 10 trees in memory)");
  do_pswap = 0;
  numtreesels = -1;
  EXPECT_EQ(error_of([] { distribute_trees(2); }), "");
  EXPECT_EQ(treesintask, (std::vector<std::vector<int>>{{}, {}}));
  EXPECT_TRUE(window.lines().empty()) << "notrees prints nothing";
  run("keep 0;");
  ASSERT_EQ(trees_in_mem, 0);
  numtreesels = 1;
  window.shown.clear();
  distribute_trees(2);
  EXPECT_EQ(window.lines(), std::vector<std::string>{"       No trees sent to tasks (no trees in memory)"});
  EXPECT_EQ(numtreesintask, (std::vector<int>{0, 0}));
}

}  // namespace
