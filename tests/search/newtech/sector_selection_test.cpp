// Selection of sectors: the breadth-first listing of a clade with random
// child order, checked against the parent vector of random trees.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/newtech/newtech.h"
#include "search/search.h"
#include "tests/support/test_session.h"
#include "tests/support/tree_test_util.h"
#include "trees/trees.h"

namespace {

class SectorSelection : public QuietInterpreterTest {};

TEST_F(SectorSelection, MarknodzListsTheCladeBreadthFirst) {
  std::mt19937 rng(112);
  const int taxa = 14;
  std::string text = "xread 1 " + std::to_string(taxa) + "\n";
  for (int t = 0; t < taxa; ++t) text += "T" + std::to_string(t) + " " + std::to_string(t % 2) + "\n";
  run(text + ";");
  schpack();
  std::set<bool> root_orders;  // whether the root's first child came first
  for (int round = 0; round < 20; ++round) {
    std::vector<int> tree = random_active_tree(rng);
    pack_one_tree(tree.data());
    binmksis(tree.data());
    std::vector<int> list(static_cast<size_t>(hinod)), marks(static_cast<size_t>(hinod));
    for (int start = 0; start < hinod; ++start) {
      std::fill(marks.begin(), marks.end(), 0);
      const int n = marknodz(list.data(), start, 7, marks.data());
      // The clade by the parent vector.
      std::set<int> clade;
      for (int v = 0; v < hinod; ++v)
        for (int a = v;; a = tree[static_cast<size_t>(a)]) {
          if (a == start) clade.insert(v);
          if (a == ntax) break;
        }
      ASSERT_EQ(n, static_cast<int>(clade.size())) << "start " << start;
      EXPECT_EQ(list[0], start);
      std::set<int> listed(list.begin(), list.begin() + n);
      EXPECT_EQ(listed, clade);
      for (int v = 0; v < hinod; ++v) EXPECT_EQ(marks[static_cast<size_t>(v)], clade.count(v) ? 7 : 0);
      // Breadth first: parents come in the order of their children.
      int last_parent_at = 0;
      for (int i = 1; i < n; ++i) {
        const int p = tree[static_cast<size_t>(list[static_cast<size_t>(i)])];
        const int at = static_cast<int>(std::find(list.begin(), list.begin() + i, p) - list.begin());
        ASSERT_LT(at, i);
        EXPECT_GE(at, last_parent_at);
        last_parent_at = at;
      }
      if (start == ntax) root_orders.insert(list[1] == lef[ntax]);
    }
  }
  // The children of a node come in both orders.
  EXPECT_EQ(root_orders.size(), 2u);
}

}  // namespace
