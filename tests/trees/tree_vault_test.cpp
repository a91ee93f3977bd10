// The tree vault: setting it with hold N/V, moving trees in and out with
// tvault, writing its trees, and dissolving it. Trees are written straight
// into the buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "tests/support/test_session.h"
#include "tests/support/tree_test_util.h"
#include "trees/tree_store.h"

namespace {

using Lines = std::vector<std::string>;

// Fixture with a small data set of 5 taxa and 3 characters. Trees are marked rows, so a test can
// tell which tree ended up in which slot.
class TreeVault : public QuietInterpreterTest {
 protected:
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    run("xread 3 5 A 000 B 011 C 110 D 111 E 010;");
    ASSERT_NE(datatag, 0u);
  }

  // Tree i of the buffer: the row marked i, in tree group i % 3.
  void store(int count) {
    for (int k = 0; k < count; ++k) {
      // The index is read before trinc moves the count on, so a second call continues the
      // numbering instead of overwriting earlier rows.
      const int i = trees_in_mem;
      mark_row(mem_tree[i], i);
      trinc(nullptr, 0);
      // Plain assignment drops groups left in this cell by an earlier tree. Tree 4 gets 1u << 1,
      // so it is in group 1 only.
      treegroup[i][0] = 1u << (i % 3);
      treegroupdef[0] |= 1u << (i % 3);
    }
  }
};

TEST_F(TreeVault, SettingAVaultKeepsTheWorkingTrees) {
  struct Case {
    int trees;
    const char* command;
    int working, vault, kept;
  };
  // A signed vault size counts from the trees in memory: with 30 trees, /+5 gives 35 and /-10
  // gives 20. Likewise ++ with 4 trees gives 5 working slots. With hold 10/5 only the first 10 of
  // the 30 trees survive.
  const Case cases[] = {
      {30, "hold 100/20;", 100, 20, 30}, {30, "hold 10/5;", 10, 5, 10}, {30, "hold /+5;", 100, 35, 30},
      {30, "hold 40/-10;", 40, 20, 30},  {4, "hold ++/3;", 5, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // GoogleTest sets the fixture up once per test, not per case. Without this restart the vault
    // and trees of the previous case would carry over.
    TearDown();
    SetUp();
    store(c.trees);
    run(c.command);
    ASSERT_EQ(have_vault, 1);
    EXPECT_EQ(maxtrees, c.working);
    EXPECT_EQ(max_vault_trees, c.vault);
    EXPECT_EQ(realmaxtrees, c.working + c.vault);
    EXPECT_EQ(trees_in_mem, c.kept);
    EXPECT_EQ(trees_in_vault, 0);
    // Vault and working rows are adjacent in one table, vault first: with a vault of 20,
    // mem_tree[0] is vault_tree[20].
    EXPECT_EQ(mem_tree, vault_tree + c.vault);
    for (int i = 0; i < c.kept; ++i) {
      EXPECT_TRUE(is_marked_row(mem_tree[i], i)) << i;
      EXPECT_EQ(treechk[i].tree, mem_tree[i]);
      EXPECT_EQ(tree_in_group(i, i % 3), 1);
    }
  }
}

TEST_F(TreeVault, HoldErrors) {
  store(3);
  struct Case {
    const char* command;
    const char* message;
  };
  // All cases start with 3 trees, so /-3 comes to a size of 0 and is refused.
  const Case cases[] = {
      {"hold 10/0;", "Vault for trees must have two numbers > 0"},
      {"hold 10/;", "Vault for trees must have two numbers > 0"},
      {"hold 0/5;", "Vault for trees must have two numbers > 0"},
      {"hold 10/+;", "Give size of vault"},
      {"hold 10/-3;", "Size of vault must be > 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_TRUE(has(run(c.command), c.message));
    EXPECT_EQ(have_vault, 0);
    EXPECT_EQ(trees_in_mem, 3);
  }
}

TEST_F(TreeVault, StoringAndRetrieving) {
  store(25);
  run("hold 100/20;");
  EXPECT_EQ(run("tvault;"), Lines{"Tree-vault with 0 trees (max. storage 20)"});
  // The buffer has 25 trees for 20 places: the first 20 are stored before the error is raised, and
  // they stay.
  Lines lines = run("tvault >;");
  EXPECT_TRUE(has(lines, "Cannot store more trees in vault (reached max., 20)")) << window.all();
  ASSERT_EQ(trees_in_vault, 20);
  for (int k = 0; k < 20; ++k) {
    EXPECT_TRUE(is_marked_row(vault_tree[k], k));
    EXPECT_EQ(vault_tree_in_group(k, k % 3), 1);
  }
  EXPECT_EQ(vault_tree_in_group(20, 0), 0);
  EXPECT_EQ(trees_in_mem, 25) << "the buffer keeps its trees";

  // The slash picks the last vault tree, number 19, which lands in the first free slot, 25, and
  // brings its group along (19 % 3 = 1).
  EXPECT_EQ(run("tvault </;"), Lines{"Retrieved 1 trees from vault (26 trees now in memory)"});
  EXPECT_TRUE(is_marked_row(mem_tree[25], 19));
  EXPECT_EQ(tree_in_group(25, 19 % 3), 1);

  run("keep 0;");
  EXPECT_EQ(run("tvault < 2 5.6;"), Lines{"Retrieved 3 trees from vault (3 trees now in memory)"});
  EXPECT_TRUE(is_marked_row(mem_tree[0], 2));
  EXPECT_TRUE(is_marked_row(mem_tree[1], 5));
  EXPECT_TRUE(is_marked_row(mem_tree[2], 6));
  EXPECT_EQ(trees_in_vault, 20) << "the vault keeps its trees";

  EXPECT_EQ(run("tvault -;"), Lines{"Cleared tree-vault"});
  EXPECT_EQ(trees_in_vault, 0);
  EXPECT_EQ(max_vault_trees, 20);
  EXPECT_TRUE(has(run("tvault </;"), "No trees to get from vault"));
  // Buffer tree 1 is now the one marked 5, because the retrieval above filled slots 0 to 2 with
  // trees 2, 5 and 6.
  EXPECT_EQ(run("tvault > 1;"), Lines{"Placed 1 trees in vault (vault now with 1 trees)"});
  EXPECT_TRUE(is_marked_row(vault_tree[0], 5));
  EXPECT_EQ(run("tvault >/;"), Lines{"Placed 1 trees in vault (vault now with 2 trees)"});
  EXPECT_TRUE(is_marked_row(vault_tree[1], 6));
}

TEST_F(TreeVault, RetrievingStopsWhenTheBufferIsFull) {
  store(6);
  run("hold 6/4;tvault >;");
  ASSERT_EQ(trees_in_vault, 4);
  EXPECT_TRUE(has(run("tvault </;"), "Cannot store more trees in memory (reached max., 6)"));
  // Two of the 6 slots become free, so vault trees 0 and 1 fit and the third one raises the error.
  run("keep 4;");
  EXPECT_TRUE(has(run("tvault <;"), "Cannot retrieve more trees from vault (reached maxtrees, 6)"));
  EXPECT_EQ(trees_in_mem, 6) << "the trees added before the error stay";
  EXPECT_TRUE(is_marked_row(mem_tree[4], 0));
  EXPECT_TRUE(is_marked_row(mem_tree[5], 1));
}

TEST_F(TreeVault, WritingTheVaultAsTreeText) {
  run("hold 10/3;");
  EXPECT_EQ(run("tvault *;"), (Lines{"Tread '0 trees from vault'", ";"}));
  // (0 (1 4) (2 3)) with the nodes numbered out of order, and the bush.
  const std::vector<std::vector<int>> trees = {{5, 7, 6, 6, 7, 8, 5, 5}, {5, 5, 5, 5, 5, 6}};
  for (const auto& t : trees) {
    // Each entry holds the parent of its slot, except slot 5 (the root), which holds the node
    // count.
    std::copy(t.begin(), t.end(), mem_tree[trees_in_mem]);
    trinc(nullptr, 0);
  }
  run("tvault >;");
  // Node 6 (terminals 2 and 3) is written before node 7 (1 and 4), since children come out in slot
  // order.
  EXPECT_EQ(run("tvault *;"), (Lines{"Tread '2 trees from vault'", "(0 (2 3  )(1 4  ) )*", "(0 1 2 3 4  );"}));
}

TEST_F(TreeVault, NewLimitsDissolveTheVault) {
  store(12);
  run("hold 30/5;tvault >;");
  ASSERT_EQ(trees_in_vault, 5);
  // A hold without a slash removes the vault and its 5 copies; the 12 working trees stay.
  run("hold 50;");
  EXPECT_EQ(have_vault, 0);
  EXPECT_EQ(maxtrees, 50);
  ASSERT_EQ(trees_in_mem, 12);
  for (int i = 0; i < 12; ++i) {
    EXPECT_TRUE(is_marked_row(mem_tree[i], i)) << i;
    EXPECT_EQ(tree_in_group(i, i % 3), 1);
  }
  // Dissolving after the working trees were reordered keeps every tree.
  run("hold 30/5;");
  // Groups go by index, not by row, so they have to be swapped together with the row pointers.
  std::swap(mem_tree[0], mem_tree[11]);
  std::swap(treegroup[0][0], treegroup[11][0]);
  unvault_the_trees();
  // The vault's 5 rows join the 30 working ones. The checks below expect the swapped trees back in
  // row order, with their groups following them.
  EXPECT_EQ(maxtrees, 35);
  for (int i = 1; i < 11; ++i) EXPECT_TRUE(is_marked_row(mem_tree[i], i)) << i;
  EXPECT_TRUE(is_marked_row(mem_tree[0], 0));
  EXPECT_TRUE(is_marked_row(mem_tree[11], 11));
  EXPECT_EQ(tree_in_group(11, 11 % 3), 1);
}

TEST_F(TreeVault, RefusalsAndReports) {
  EXPECT_EQ(run("tvault;"), Lines{"Tree-vault not set (set with \"hold N/V\")"});
  EXPECT_TRUE(has(run("tvault >;"), "Tree-vault is not set!"));
  run("hold 20/4;");
  EXPECT_EQ(run("hold;"), (Lines{"Space for 20 trees in memory", "Tree-vault set for 4 trees"}));
  EXPECT_TRUE(has(run("tvault >/;"), "No trees to store in vault"));
  erase_data();
  EXPECT_TRUE(has(run("tvault;"), "Must read data before accesing tree-vault"));
}

}  // namespace
