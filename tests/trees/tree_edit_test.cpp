// Tree editing: moves, insertions, clade rerooting, deletions and undo of the
// edit command, its errors (the tree renumbered all the same), its reports,
// the single changes of the viewer, and absincl.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "output/output.h"
#include "tests/support/tree_test_util.h"
#include "trees/tree_store.h"

namespace {

using Tree = std::vector<int>;
using Lines = std::vector<std::string>;
using Groups = std::set<std::set<int>>;

// ((0 1) (2 (3 (4 5)))): 7 = (0 1), 8 = (2 9), 9 = (3 10), 10 = (4 5).
const Tree BASE = {7, 7, 8, 9, 10, 10, 11, 6, 6, 8, 9};
// ((0 1) (2 (3 4))), taxon 5 absent.
const Tree NO_FIVE = {7, 7, 8, 9, 9, 0, 10, 6, 6, 8, 0};
// ((0 1) 2 3 4 5).
const Tree ONE_NODE = {7, 7, 6, 6, 6, 6, 8, 6, 0, 0, 0};

// Runs the edit command on a tree stored as tree 0 and compares the outcome as a set of groups, so
// node numbers and the order of children do not matter there. The numbering is checked apart from
// that, in expect_tree.
class TreeEdit : public TreeTest {
 protected:
  void SetUp() override {
    // Skips the SetUp of TreeTest, because the xread below supplies the data set.
    InterpreterTest::SetUp();
    quiet();
    run("xread 1 6 Alpha 0 Beta 1 Gamma 0 Delta 1 Eps 0 Zeta 1;");
    ASSERT_NE(datatag, 0u);
  }
  // A real data set instead of the vectors of TreeTest: nothing of those to let go.
  void TearDown() override { InterpreterTest::TearDown(); }
  // Empties the buffer first, so that the tree stored is number 0, the one the commands name.
  void start(const Tree& t) {
    run("keep 0;");
    store_tree(t);
  }
  // A copy of the row, in which entry i is the ancestor of node i. The entry of the root, 6, holds
  // one past the highest node used: 11 in BASE, 10 in NO_FIVE.
  Tree tree0() const { return Tree(mem_tree[0], mem_tree[0] + nodz); }

  // The groups of a tree written with parentheses around terminal numbers.
  static Groups parse(const std::string& text) {
    // Keeps a stack of the groups still open. A group that closes is recorded and its members are
    // passed to the group around it, so ((0 1) 2) gives {0, 1} and {0, 1, 2}.
    Groups all;
    std::vector<std::set<int>> open;
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '(') {
        open.emplace_back();
      } else if (c == ')') {
        // Copied before pop_back, which destroys the set that back refers to.
        const std::set<int> done = open.back();
        open.pop_back();
        all.insert(done);
        if (!open.empty()) open.back().insert(done.begin(), done.end());
      } else if (std::isdigit(static_cast<unsigned char>(c))) {
        // One digit is one terminal, so this reads numbers 0 to 9 only, and a digit must stand
        // inside parentheses.
        open.back().insert(c - '0');
      }
    }
    return all;
  }
  // The tree is well formed and numbered canonically, with the groups given.
  void expect_tree(const std::string& text) {
    Tree t = tree0();
    EXPECT_EQ(assertree(t.data()), 1);
    // Renumbering works on a copy. A tree already in canonical numbering comes out unchanged, so
    // any difference shows that the command left its nodes out of order.
    Tree renumbered = t;
    reset_nodz(renumbered.data(), nullptr);
    EXPECT_EQ(used(renumbered), used(t)) << "canonical numbering";
    EXPECT_EQ(groups(t), parse(text));
  }
};

TEST_F(TreeEdit, Changes) {
  struct Case {
    const char* what;
    Tree start;
    // The text after "edit ] 0 =", which may hold several changes carried out from left to right.
    const char* changes;
    const char* result;
  };
  // In the last case, 5 6 gives (((0 1) (2 (3 4))) 5), / 8 then dissolves the clade (2 (3 4)), and
  // 0 3 pairs 0 with 3 and leaves 1 by itself. Undo takes back one change only, and a second <
  // neither goes further nor restores the change.
  const Case cases[] = {
      {"onto the root: sister of all the rest", BASE, "5 6", "(((0 1) (2 (3 4))) 5)"},
      {"the parent left with one child gives its slot", BASE, "0 3", "(1 (2 ((0 3) (4 5))))"},
      {"a node onto another", BASE, "10 7", "(((0 1) (4 5)) (2 3))"},
      {"the root's other child dissolved", BASE, "8 1", "(0 (1 (2 (3 (4 5)))))"},
      {"taxa named", BASE, "Delta Alpha", "(((0 3) 1) (2 (4 5)))"},
      {"a destination below: the clade is rerooted", BASE, "8 10", "((0 1) ((4 5) (2 3)))"},
      {"the root as the clade to reroot", BASE, "6 Gamma", "(2 ((0 1) (3 (4 5))))"},
      {"an absent terminal inserted as a node's sister", NO_FIVE, "5 9", "((0 1) (2 ((3 4) 5)))"},
      {"an absent terminal inserted at the root", NO_FIVE, "Zeta 6", "(((0 1) (2 (3 4))) 5)"},
      {"a node onto itself", BASE, "9 9", "((0 1) (2 (3 (4 5))))"},
      {"two nodes deleted", BASE, "/ 9 + 10", "((0 1) (2 3 4 5))"},
      {"a terminal among the nodes deleted is ignored", BASE, "/ 7 + 2", "(0 1 (2 (3 (4 5))))"},
      {"deleting the only node leaves a bush", ONE_NODE, "/ 7", "(0 1 2 3 4 5)"},
      {"undo", BASE, "5 6 <", "((0 1) (2 (3 (4 5))))"},
      {"undo twice", BASE, "5 6 < <", "((0 1) (2 (3 (4 5))))"},
      {"undo the second change", BASE, "5 6 0 3 <", "(((0 1) (2 (3 4))) 5)"},
      {"changes in a row", BASE, "5 6 / 8 0 3", "(5 (1 2 ((0 3) 4)))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(c.start);
    const Lines printed = run(std::string("edit ] 0 = ") + c.changes + ";");
    // With reports switched off a successful edit prints nothing, so a line here would be an error
    // message.
    EXPECT_TRUE(printed.empty()) << window.all();
    expect_tree(c.result);
  }
}

TEST_F(TreeEdit, Errors) {
  struct Case {
    const char* command;
    Lines message;
  };
  // Nodes 9 and 3 already hang from 8 and 9, so these moves are refused. A node given in place of
  // = limits the edit to its clade: 0 and 7 lie outside 9. BASE has no node above 10.
  const Case cases[] = {
      {"edit ] 0 = 9 8;",
       {"Cannot move 9 to 8", "(if you meant to collapse the node,", "use the \"/\" option of the edit command)"}},
      {"edit ] 0 = 3 9;", {"Cannot move 3 to 9"}},
      {"edit ] 0 9 0 3;", {"Node 0 does not belong to 9"}},
      {"edit ] 0 9 3 7;", {"Node 7 does not belong to 9"}},
      {"edit ] 0 = 3 12;", {"No node 12 in tree"}},
      {"edit ] 0 = 14 3;", {"No node 14 in tree"}},
      {"edit ] 0 = / 2;", {"Cannot \"collapse\" a terminal taxon - 2"}},
      {"edit ] 0 = / 15;", {"No node 15 in tree"}},
      {"edit ] 0 = :ta 3;", {"Cannot specify multiple taxa to move..."}},
      {"edit ] 0 = 3 :ta;", {"Cannot specify multiple taxa as destination..."}},
      {"edit ] 5 =;", {"Only 1 trees in memory"}},
      {"edit ];", {"Give number & node of tree to edit"}},
      {"edit ] 0;", {"Give number/node of tree to edit"}},
      {"edit ] 0 20;", {"No node 20 in tree 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    start(BASE);
    Lines printed = run(c.command);
    // Only the leading lines are compared, as more may follow the message. The length is tested
    // first because resize would pad a shorter output with empty lines.
    if (printed.size() > c.message.size()) printed.resize(c.message.size());
    EXPECT_EQ(printed, c.message);
    // A command that fails at its first change must leave the tree as it was.
    expect_tree("((0 1) (2 (3 (4 5))))");
  }
  EXPECT_TRUE(has(run("keep 0;edit ] 0 =;"), "Tree(s) are required"));
}

TEST_F(TreeEdit, AnErrorKeepsTheChangesBeforeItAndRenumbers) {
  start(BASE);
  // The first change, 0 to 3, succeeds and the second is refused. The first is kept, and the tree
  // must still be renumbered on the way out through the error.
  run("edit ] 0 = 0 3 9 8;");
  expect_tree("(1 (2 ((0 3) (4 5))))");
}

TEST_F(TreeEdit, ChangesReportedInWords) {
  report_status = 1;
  struct Case {
    const char* changes;
    const char* report;
  };
  // The wording depends on where the destination lies: 10 and Eps are inside clade 8, so it is
  // rerooted, while 6 is outside 5 and gives a move.
  const Case cases[] = {
      {"5 6", "Tree 0: moving 5 to 6"},
      {"/ 9 + 10 + 7", "Tree 0: deleting node(s) 9, 10, 7"},
      {"8 Eps", "Tree 0: rerooting clade 8 on Eps"},
      {"8 10", "Tree 0: rerooting clade 8 on 10"},
  };
  for (const Case& c : cases) {
    start(BASE);
    EXPECT_TRUE(has(run(std::string("edit ] 0 = ") + c.changes + ";"), c.report)) << window.all();
  }
}

TEST_F(TreeEdit, ViewerChanges) {
  struct Case {
    const char* what;
    // The result is 1 when the tree was changed and 0 when the move was refused.
    int from, to, result;
    const char* tree;
  };
  // Stricter than the command: moving 8 to 10 reroots the clade there but is refused here. Moving
  // 3 onto 10 would only rebuild node 9, so it counts as no change.
  const Case cases[] = {
      {"a terminal onto its parent", 3, 9, 0, "((0 1) (2 (3 (4 5))))"},
      {"the root", 6, 0, 0, "((0 1) (2 (3 (4 5))))"},
      {"onto a node below", 8, 10, 0, "((0 1) (2 (3 (4 5))))"},
      {"onto the only sibling", 3, 10, 0, "((0 1) (2 (3 (4 5))))"},
      {"onto itself", 8, 8, 0, "((0 1) (2 (3 (4 5))))"},
      {"a terminal moved", 0, 3, 1, "(1 (2 ((0 3) (4 5))))"},
      {"onto the root", 10, 6, 1, "((4 5) ((0 1) (2 3)))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(BASE);
    EXPECT_EQ(internal_tree_editor(c.from, c.to, mem_tree[0]), c.result);
    EXPECT_EQ(groups(tree0()), parse(c.tree));
    EXPECT_EQ(assertree(mem_tree[0]), 1);
  }
  // A node onto its parent is deleted: the nodes above it and their labels move down one.
  start(BASE);
  // A label of its own for each node shows which labels move when the numbers shift.
  for (int v = 0; v < nodz; ++v) std::snprintf(nodmsg[v], 2 * static_cast<size_t>(Namesize), "n%d", v);
  EXPECT_EQ(internal_tree_editor(9, 8, mem_tree[0]), 1);
  // Node 9 is gone, so 3 and the old node 10 hang from 8. The old 10 is now 9, which changes the
  // entries of 4 and 5 from 10 to 9 and that of the root from 11 to 10.
  EXPECT_EQ(used(tree0()), (Tree{7, 7, 8, 8, 9, 9, 10, 6, 6, 8}));
  EXPECT_STREQ(nodmsg[9], "n10");
  // The slot at the end must be emptied, or the label n10 would appear twice.
  EXPECT_STREQ(nodmsg[10], "");
  EXPECT_EQ(chain(8), (std::vector<int>{9, 3, 2})) << "the child lists are current";
}

TEST_F(TreeEdit, Absincl) {
  const char* on = "Taxa ommitted from 'tread' placed at tree base";
  const char* off = "Taxa ommitted from 'tread' excluded from tree";
  // Without an argument the command reports the setting and leaves it alone; a new session starts
  // with it off.
  EXPECT_EQ(run("absincl;"), (Lines{off}));
  EXPECT_EQ(run("absincl =;"), (Lines{on}));
  EXPECT_EQ(send_to_base, 1);
  // The slash switches to the opposite setting: on becomes off, then on again. The - that follows
  // therefore has something to switch off.
  EXPECT_EQ(run("absincl /;absincl /;"), (Lines{off, on}));
  EXPECT_EQ(run("absincl -;"), (Lines{off}));
  EXPECT_EQ(send_to_base, 0);
}

}  // namespace
