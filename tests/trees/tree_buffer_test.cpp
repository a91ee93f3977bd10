// The tree buffer: its layout after a data set is read, growth and shrinking
// that keep the trees, their tree groups, the taxon and character groups, the
// character names and the constraints, the order of trees, tree groups, and
// the commands hold and keep. Trees are written straight into the buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"
#include "optim/optim.h"
#include "output/output.h"
#include "search/search.h"
#include "tests/support/test_session.h"
#include "tests/support/tree_test_util.h"
#include "trees/tree_store.h"

namespace {

// The tests share one fresh session with six taxa and three characters, and write the program's
// globals directly instead of reading trees by command. A row carries a mark instead of a real
// topology, so a test can tell which tree sits in a slot after the buffer has been moved, cut or
// reordered.
class TreeBuffer : public QuietInterpreterTest {
 protected:
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    // Six taxa give rows of 2 * 6 - 1 = 11 entries, the value of nodz asserted below. The layout
    // tests step through the rows with it.
    run("xread 3 6 A 000 B 011 C 110 D 111 E 010 F 101;");
    ASSERT_NE(datatag, 0u);
    ASSERT_EQ(nodz, 11);
  }
  // Slot i of the buffer gets the row marked i; slot holds the row marked i.
  static void fill(int i) { mark_row(mem_tree[i], i); }
  // Compares a slot with a mark that may differ from the slot number, as when tree 3 has moved
  // down to slot 1.
  static bool holds(int slot, int i) { return is_marked_row(mem_tree[slot], i); }
  // The row at trees_in_mem is written before trinc counts it, so starting from an empty buffer
  // tree i carries mark i. The zero passed to trinc forbids growth, so count must fit in the free
  // slots or the call ends in an error.
  void store(int count) {
    for (int i = 0; i < count; ++i) {
      fill(trees_in_mem);
      trinc(nullptr, 0);
    }
  }
  // Group g is bit g % 32 of word g / 32, so group 40 is bit 8 of word 1. The same bit goes into
  // treegroupdef, which marks the group itself as defined and not just the tree's membership.
  static void put_in_group(int tree, int g) {
    treegroup[tree][g / 32] |= 1u << (g % 32);
    treegroupdef[g / 32] |= 1u << (g % 32);
  }
  // Runs body under a trap frame; true when it ended in an error.
  template <class F>
  bool fails(F&& body) {
    // with_trap_frame reports success, so its answer is turned round here.
    return !with_trap_frame(body);
  }
};

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------

TEST_F(TreeBuffer, NewDataSetLaysOutOneHundredEmptySlotsInOrder) {
  EXPECT_EQ(maxtrees, 100);
  EXPECT_EQ(realmaxtrees, 100);
  EXPECT_EQ(trees_in_mem, 0);
  // From the low end of the region: table, rows, records, heads, group table.
  EXPECT_EQ(reinterpret_cast<char*>(mem_tree), giveme_protralo(static_cast<int>(datatag) - 1));
  // The table holds 100 row pointers and the first row starts right behind the last of them, with
  // no gap.
  EXPECT_EQ(reinterpret_cast<char*>(mem_tree[0]), reinterpret_cast<char*>(mem_tree + 100));
  // Rows are contiguous, so slot 2 starts 22 ints after slot 0.
  for (int i = 1; i < 100; ++i) EXPECT_EQ(mem_tree[i], mem_tree[i - 1] + nodz);
  EXPECT_EQ(reinterpret_cast<char*>(treechk), reinterpret_cast<char*>(mem_tree[99] + nodz));
  EXPECT_EQ(treechklist, treechk + 100);
  // The group tables must still lie below the level that datatag locks, or later allocations could
  // overwrite them.
  EXPECT_LT(reinterpret_cast<char*>(charscopelist), giveme_protralo(static_cast<int>(datatag)));
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(treechk[i].tree, mem_tree[i]);
    EXPECT_EQ(treechk[i].next, nullptr);
    // The scope of a tree starts at 1, while the scopes of taxa and characters checked below start
    // at 0.
    EXPECT_EQ(treescopelist[i], 1);
  }
  for (int i = 0; i < TREECHK_HEADS; ++i) EXPECT_EQ(treechklist[i].next, nullptr);
  for (int i = 0; i < nodz; ++i) EXPECT_EQ(taxscopelist[i], 0);
  for (int i = 0; i < nc; ++i) EXPECT_EQ(charscopelist[i], 0);
  // Rounded up to whole 32-bit words: 32 groups need one word, 33 need two.
  EXPECT_EQ(treegroupcells, (num_treegroups + 31) / 32);
  EXPECT_STREQ(taxgroupname[3], "Group_3");
}

// ---------------------------------------------------------------------------
// Re-layout
// ---------------------------------------------------------------------------

struct NameBlock {
  // Copies of the texts kept outside the arena, so they stay readable for comparison after the
  // block in the arena has moved.
  std::vector<std::string> chars, states;
};

// A character-name block as the names command leaves it: tables of
// references and texts of odd lengths, locked, with hicname at its end.
NameBlock make_names(bool with_blocks) {
  // Everything is taken from low memory in one run and locked at the end, so the names form one
  // block that can be moved as a whole. The copies returned are what expect_names compares with.
  NameBlock want;
  data_set.charnames = loram_of<char*>(static_cast<uint64_t>(nc));
  data_set.statenames = loram_of<char**>(static_cast<uint64_t>(nc));
  for (int c = 0; c < nc; ++c) {
    // Zeroed memory matters here: only state 1 gets a name, and expect_names checks that the entry
    // for state 0 is still null after a move.
    statenames[c] = zloram_of<char*>(static_cast<uint64_t>(maxstate));
    // The lengths differ by character: with the closing zero, chx, chxx and chxxx take 4, 5 and 6
    // bytes.
    want.chars.push_back("ch" + std::string(static_cast<size_t>(c + 1), 'x'));
    charnames[c] = static_cast<char*>(loram(want.chars.back().size() + 1));
    std::strcpy(charnames[c], want.chars.back().c_str());
    want.states.push_back("st" + std::to_string(c));
    statenames[c][1] = static_cast<char*>(loram(want.states.back().size() + 1));
    std::strcpy(statenames[c][1], want.states.back().c_str());
  }
  if (with_blocks) {
    nblocks = 1;
    blockname = loram_of<char*>(2);
    blockname[0] = static_cast<char*>(loram(4));
    std::strcpy(blockname[0], "all");
    blockname[1] = nullptr;
  }
  // Taken after the last text and before the lock, so hicname is the end of the whole block.
  // Anything allocated for the names after this line would fall outside it.
  tree_memory.hicname = losegis();
  lockram(&cnamestag);
  return want;
}

// Compares texts, not addresses, because the block may have moved. A reference that was not
// adjusted with the move would show up as a wrong text or as an address outside the block.
void expect_names(const NameBlock& want, bool with_blocks) {
  ASSERT_NE(cnamestag, 0u);
  const char* lo = reinterpret_cast<const char*>(charnames);
  // The tables hold pointers, so they must start on a multiple of 8 wherever the block lands.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(charnames) % 8, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(statenames) % 8, 0u);
  for (int c = 0; c < nc; ++c) {
    EXPECT_STREQ(charnames[c], want.chars[static_cast<size_t>(c)].c_str());
    EXPECT_STREQ(statenames[c][1], want.states[static_cast<size_t>(c)].c_str());
    EXPECT_EQ(statenames[c][0], nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(statenames[c]) % 8, 0u);
    EXPECT_GE(charnames[c], lo);
    EXPECT_LT(charnames[c], hicname);
  }
  if (with_blocks) {
    EXPECT_STREQ(blockname[0], "all");
    EXPECT_EQ(blockname[1], nullptr);
  }
  // The end of the names may not pass the level locked for them, or the next allocation would
  // overwrite the last texts.
  EXPECT_LE(hicname, giveme_protralo(static_cast<int>(cnamestag)));
}

// Constraints: terminal rows of the positive groups and the constraint tree.
void make_constraints() {
  // Two words per terminal, so the copying of a row is tested beyond its first word.
  constraint_set.poscells = 2;
  constraint_set.constmat = reinterpret_cast<uint32_t**>(zloray(nodz, poscells, sizeof(uint32_t)));
  consteps = zloram_of<int>(16 * 2);
  // The values are distinct and never zero: terminal 3 gets 31 and 32. A row that was swapped,
  // shifted or cleared would therefore be noticed.
  for (int t = 0; t < nt; ++t)
    for (int w = 0; w < poscells; ++w) constmat[t][w] = static_cast<uint32_t>(t * 10 + w + 1);
  constraint_set.constree = loram_of<int>(static_cast<uint64_t>(nodz));
  // Starting at 1000 keeps these values apart from those of the matrix, which end at 52.
  for (int j = 0; j < nodz; ++j) constree[j] = 1000 + j;
  lockram(&consttag);
}

void expect_constraints() {
  ASSERT_NE(consttag, 0u);
  ASSERT_NE(constmat, nullptr);
  for (int t = 0; t < nt; ++t)
    for (int w = 0; w < poscells; ++w) EXPECT_EQ(constmat[t][w], static_cast<uint32_t>(t * 10 + w + 1));
  for (int j = 0; j < nodz; ++j) EXPECT_EQ(constree[j], 1000 + j);
  // The constraints have to lie above the tree buffer after it has changed size, not inside it.
  EXPECT_GE(reinterpret_cast<char*>(constmat), giveme_protralo(static_cast<int>(datatag)));
}

// Covers growth, shrinking with and without loss of trees, and an unchanged size, with names and
// constraints locked in either order. The order in memory afterwards is the same in all cases.
TEST_F(TreeBuffer, ReLayoutKeepsTreesGroupsNamesAndConstraints) {
  struct Case {
    int slots;
    bool names_first;  // names locked before the constraints
    bool with_blocks;
  };
  // With 30 trees stored, 37 slots shrink the buffer but lose nothing, while 7 slots discard 23
  // trees.
  const Case cases[] = {
      {500, true, true}, {37, true, false}, {100, false, true}, {3000, false, false}, {7, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("slots " + std::to_string(c.slots));
    // A new session per case, since the size, the locks and the groups left by the case before
    // would otherwise carry over.
    TearDown();
    SetUp();
    store(30);
    put_in_group(4, 1);
    // Group 40 lies in the second word of the set and tree 29 is the last one stored, so this
    // membership is lost when only 7 slots remain.
    put_in_group(29, 40);
    taxgroup[2] = 0x5;
    // The highest bit of the word, to see that the whole word is carried over.
    chargroup[1] = 0x80000000u;
    NameBlock names;
    if (c.names_first) {
      names = make_names(c.with_blocks);
      make_constraints();
    } else {
      make_constraints();
      names = make_names(c.with_blocks);
    }
    ASSERT_EQ(reset_maxtrees(c.slots, 2), 1);
    EXPECT_EQ(maxtrees, c.slots);
    EXPECT_EQ(realmaxtrees, c.slots);
    const int kept = std::min(30, c.slots);
    EXPECT_EQ(trees_in_mem, kept);
    for (int i = 0; i < kept; ++i) EXPECT_TRUE(holds(i, i)) << "tree " << i;
    for (int i = 0; i < c.slots; ++i) EXPECT_EQ(treechk[i].tree, mem_tree[i]);
    // Compared with a bool, so tree_in_group must give exactly 0 or 1 and not the masked bit.
    EXPECT_EQ(tree_in_group(4, 1), kept > 4);
    // With 7 slots, number 29 lies beyond the buffer and the answer must still be 0.
    EXPECT_EQ(tree_in_group(29, 40), kept > 29);
    EXPECT_EQ(tree_in_group(3, 1), 0);
    EXPECT_EQ(taxgroup[2], 0x5u);
    EXPECT_EQ(chargroup[1], 0x80000000u);
    expect_names(names, c.with_blocks);
    expect_constraints();
    // The region, the names and the constraints follow each other in that order.
    EXPECT_LT(datatag, cnamestag);
    // Holds even where the constraints were locked first: the re-layout puts the names below them.
    EXPECT_LT(cnamestag, consttag);
    EXPECT_EQ(reinterpret_cast<char*>(charnames), giveme_protralo(static_cast<int>(datatag)));
  }
}

TEST_F(TreeBuffer, MovingTheNameBlockKeepsItsReferencesAligned) {
  const NameBlock names = make_names(true);
  // The lock is lifted before the move and set again afterwards, because the level it holds
  // belongs to the old position.
  wipetag(&cnamestag);
  char* const old_start = reinterpret_cast<char*>(charnames);
  char* const end = move_charnames_up(13);
  // A request for 13 bytes is rounded up to 16, the next multiple of 8, so the pointer tables stay
  // aligned.
  EXPECT_EQ(reinterpret_cast<char*>(charnames), old_start + 16);
  EXPECT_EQ(end, hicname);
  // The move does not claim the memory it moves into. Taking the bytes from the low mark up to
  // hicname puts the whole block under the lock that follows.
  loram(static_cast<uint64_t>(hicname - losegis()));
  lockram(&cnamestag);
  expect_names(names, true);
  wipetag(&cnamestag);
  move_charnames_down(hicname);
  // Moving down closes the 16-byte gap exactly, back to the first position.
  EXPECT_EQ(reinterpret_cast<char*>(charnames), old_start);
  loram(static_cast<uint64_t>(hicname - losegis()));
  lockram(&cnamestag);
  expect_names(names, true);
}

TEST_F(TreeBuffer, ReLayoutKeepsTheRunningCommandsHighMemory) {
  store(100);
  char* const scratch = static_cast<char*>(hiram(64));
  std::memset(scratch, 0x5a, 64);
  // The buffer is full, so this call has to lay it out again while scratch is in use.
  trinc(nullptr, 1);
  EXPECT_EQ(maxtrees, 110);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(scratch[i], 0x5a);
  // High memory is handed out downwards. A new piece below scratch shows that scratch is still
  // reserved, not merely unchanged.
  EXPECT_LT(static_cast<char*>(hiram(8)), scratch);
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(holds(i, i));
}

// The memory locked above the buffer goes lock by lock from the top, so that
// each owner hears of its own memory going (the landmark workers stop when
// the search memory goes).
std::vector<const unsigned*> released;

TEST_F(TreeBuffer, ReLayoutReleasesTheLocksAboveItFromTheTop) {
  store(4);
  loram(64);
  lockram(&opttag);
  loram(64);
  lockram(&schtag);
  // Kept for comparison, since the tag is released and set again during the re-layout.
  const unsigned data_level = datatag;
  auto* const saved_hook = other_hooks.arena_releasing;
  released.clear();
  // The hook is a plain function pointer, so the lambda can capture nothing and records into a
  // variable at namespace scope.
  other_hooks.arena_releasing = [](const unsigned* tag) { released.push_back(tag); };
  // An error is caught here so that the hook is put back before an assertion can leave the test.
  const bool failed = fails([] { reset_maxtrees(50, 2); });
  other_hooks.arena_releasing = saved_hook;
  ASSERT_FALSE(failed);
  ASSERT_EQ(released.size(), 3u);
  // The search memory was locked last and so lies on top. It goes first, and the buffer's own lock
  // goes last.
  EXPECT_EQ(released[0], &schtag);
  EXPECT_EQ(released[1], &opttag);
  EXPECT_EQ(released[2], &datatag);
  EXPECT_EQ(schtag, 0u);
  EXPECT_EQ(opttag, 0u);
  EXPECT_EQ(datatag, data_level) << "the buffer is locked again at its level";
  EXPECT_EQ(maxtrees, 50);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(holds(i, i));
}

TEST_F(TreeBuffer, GrowthThatDoesNotFitIsRefusedWithTheBufferUnchanged) {
  store(3);
  // The address of the table is compared later: a refusal must come before anything has been
  // moved.
  int** const table = mem_tree;
  EXPECT_EQ(reset_maxtrees(1 << 30, 0), 0);
  // The second argument decides how lack of room is told: 0 returns 0, 2 ends in an error.
  EXPECT_TRUE(fails([] { reset_maxtrees(1 << 30, 2); }));
  EXPECT_EQ(mem_tree, table);
  EXPECT_EQ(maxtrees, 100);
  EXPECT_TRUE(holds(2, 2));
  EXPECT_EQ(reset_maxtrees(0, 0), 0) << "never fewer than one slot";
}

TEST_F(TreeBuffer, RefusalsWhileResamplingOrWithAVault) {
  jaking = 1;
  // During resampling the refusal is a plain 0 even with 2 as second argument. Setting
  // allow_hold_changes lifts it.
  EXPECT_EQ(reset_maxtrees(200, 2), 0);
  allow_hold_changes = 1;
  EXPECT_EQ(reset_maxtrees(200, 2), 1);
  // Cleared before the hold command, which needs to change the buffer itself.
  jaking = allow_hold_changes = 0;
  run("hold 10/5;");
  ASSERT_EQ(have_vault, 1);
  // With a vault the call ends in an error even where the second argument is 0.
  EXPECT_TRUE(fails([] { reset_maxtrees(5, 0); }));
  EXPECT_TRUE(has(run("hold 10/5;tvault;"), "Tree-vault with 0 trees (max. storage 5)"));
}

// ---------------------------------------------------------------------------
// Order, additions and removals
// ---------------------------------------------------------------------------

TEST_F(TreeBuffer, TreeGroupsFollowTheirTreesWhenTheOrderIsReset) {
  store(4);
  put_in_group(0, 2);
  put_in_group(3, 5);
  // Reverse the order, as a sort would: the table and the sets per tree.
  std::swap(mem_tree[0], mem_tree[3]);
  std::swap(treechk[0].tree, treechk[3].tree);
  // Groups 2 and 5 both lie in word 0, so swapping that word is enough to carry the memberships
  // along with the trees.
  std::swap(treegroup[0][0], treegroup[3][0]);
  // Brings the trees back to their first slots and must move the group sets in step: tree 0, in
  // slot 3 after the swap, takes group 2 back to slot 0.
  reset_tree_order();
  EXPECT_TRUE(holds(0, 0));
  EXPECT_TRUE(holds(3, 3));
  EXPECT_TRUE(tree_in_group(0, 2));
  EXPECT_TRUE(tree_in_group(3, 5));
  EXPECT_FALSE(tree_in_group(0, 5));
  for (int i = 0; i < maxtrees; ++i) EXPECT_EQ(treechk[i].tree, mem_tree[i]);
}

// Growth goes to the next multiple of ten above the present size, so 100 and 105 both lead to 110.
TEST_F(TreeBuffer, TrincGrowsToTheNextTenAndRefusesWithoutGrowth) {
  warning = 0;
  for (int start : {100, 105}) {
    SCOPED_TRACE(start);
    TearDown();
    SetUp();
    if (start != 100) run("hold " + std::to_string(start) + ";");
    store(start);
    // A full buffer without leave to grow: the call ends in an error and the count must not have
    // gone up.
    EXPECT_TRUE(fails([] { trinc(nullptr, 0); }));
    EXPECT_EQ(trees_in_mem, start);
    // Cleared so that the message looked for below can only come from the call that grows the
    // buffer.
    window.shown.clear();
    trinc(nullptr, 1);
    EXPECT_EQ(maxtrees, 110);
    EXPECT_EQ(trees_in_mem, start + 1);
    EXPECT_TRUE(has(window.lines(), "To store a new tree, maxtrees will be increased to 110")) << window.all();
    for (int i = 0; i < start; ++i) ASSERT_TRUE(holds(i, i));
  }
}

TEST_F(TreeBuffer, AutomaticTreeGroupsTakeTheNextNumberAndWrap) {
  store(1);
  put_in_group(0, 0);
  // Set to the last group, so that a single stored tree makes the counter wrap to 0.
  tree_memory.nextautotreegroup = num_treegroups - 1;
  fill(1);
  trinc("first", 0);
  EXPECT_STREQ(treegroup_name(num_treegroups - 1), "first");
  EXPECT_TRUE(tree_in_group(1, num_treegroups - 1));
  EXPECT_EQ(nextautotreegroup, 0);
  fill(2);
  trinc("second", 0);
  EXPECT_STREQ(treegroup_name(0), "second");
  EXPECT_TRUE(tree_in_group(2, 0));
  // Tree 0 was put in group 0 by hand above. Reuse must empty the group first, or old and new
  // members would mix under the new name.
  EXPECT_FALSE(tree_in_group(0, 0)) << "the reused group loses its old member";
  EXPECT_FALSE(tree_in_group(2, num_treegroups - 1));
  // When switched off, the name given to trinc is ignored: the tree joins no group and the counter
  // stays at 1.
  autotreegroups = 0;
  fill(3);
  trinc("third", 0);
  autotreegroups = 1;
  EXPECT_EQ(nextautotreegroup, 1);
  for (int g = 0; g < num_treegroups; ++g) EXPECT_FALSE(tree_in_group(3, g));
}

TEST_F(TreeBuffer, ChoosingDeletingAndStoringTrees) {
  store(6);
  put_in_group(4, 7);
  // Only positive entries keep a tree, so -1 drops one just as 0 does. Trees 0, 3 and 4 remain and
  // close up into slots 0, 1 and 2.
  const signed char mask[6] = {1, 0, -1, 1, 1, 0};
  // Cleared first, so that the 1 found afterwards must come from the choice of trees.
  recalctree = 0;
  effect_tree_choice(mask);
  EXPECT_EQ(recalctree, 1);
  ASSERT_EQ(trees_in_mem, 3);
  EXPECT_TRUE(holds(0, 0));
  EXPECT_TRUE(holds(1, 3));
  EXPECT_TRUE(holds(2, 4));
  EXPECT_TRUE(tree_in_group(2, 7));
  EXPECT_EQ(treegroup[4][0], 0u) << "freed slots lose their groups";

  // The later trees move down one and keep their order, and tree 4 takes its group 7 from slot 2
  // to slot 1.
  deletree(0);
  ASSERT_EQ(trees_in_mem, 2);
  EXPECT_TRUE(holds(0, 3));
  EXPECT_TRUE(tree_in_group(1, 7));
  EXPECT_EQ(treegroup[2][0], 0u);

  // A bush: the six terminals hang from node 6, whose own entry is 7, one past the last node used.
  // The entries left at -1 belong to no node.
  std::vector<int> tree(static_cast<size_t>(nodz), -1);
  for (int j = 0; j < nt; ++j) tree[static_cast<size_t>(j)] = nt;
  tree[static_cast<size_t>(nt)] = nt + 1;
  // Marks the free slot on purpose: stortree must clear old memberships there, or the new tree
  // would inherit group 3.
  put_in_group(2, 3);
  stortree(tree.data());
  ASSERT_EQ(trees_in_mem, 3);
  // Only the first seven entries are compared, those in use by a bush of six taxa.
  EXPECT_EQ(std::vector<int>(mem_tree[2], mem_tree[2] + nt + 1), std::vector<int>(tree.begin(), tree.begin() + nt + 1));
  EXPECT_FALSE(tree_in_group(2, 3));
}

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------

TEST_F(TreeBuffer, HoldLimits) {
  struct Case {
    int trees;
    const char* command;
    int limit;
    int kept;
  };
  // Signed values count from the trees in memory, not from the old limit: with 30 trees, +10 gives
  // 40 and -- gives 29, while -50 stops at 1. A plain number is the limit itself; 0, no number or
  // a bare + leaves 100 as it is.
  const Case cases[] = {
      {30, "hold +10;", 40, 30}, {30, "hold -50;", 1, 1}, {30, "hold ++;", 31, 30},
      {30, "hold --;", 29, 29},  {8, "hold 5;", 5, 5},    {8, "hold 0;", 100, 8},
      {8, "hold;", 100, 8},      {8, "hold +;", 100, 8},  {0, "hold +0;", 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    TearDown();
    SetUp();
    store(c.trees);
    run(c.command);
    EXPECT_EQ(maxtrees, c.limit);
    EXPECT_EQ(trees_in_mem, c.kept);
    // The trees discarded are the last ones, so those that remain keep their numbers.
    for (int i = 0; i < c.kept; ++i) EXPECT_TRUE(holds(i, i));
  }
}

TEST_F(TreeBuffer, HoldReportsAndWarnsBeforeDiscarding) {
  store(8);
  report_status = 1;
  auto lines = run("hold 5;");
  EXPECT_TRUE(has(lines, "There are 8 trees in memory.")) << window.all();
  EXPECT_TRUE(has(lines, "Resetting maxtrees to 5 will discard 3 trees"));
  EXPECT_TRUE(has(lines, "Space for 5 trees in memory"));
  // The current limit: reported, nothing laid out again.
  treechk[0].score = 7;
  lines = run("hold 5;");
  // The whole output is compared, so a repeated warning about discarded trees would fail here.
  EXPECT_EQ(lines, std::vector<std::string>{"Space for 5 trees in memory"});
  EXPECT_EQ(treechk[0].score, 7);
  // Zero asks for a report and keeps the present limit of 5, without going back to 100.
  EXPECT_EQ(run("hold 0;"), std::vector<std::string>{"Space for 5 trees in memory"});
}

TEST_F(TreeBuffer, HoldNeedsData) {
  erase_data();
  EXPECT_TRUE(has(run("hold 10;"), "Must read data before re-setting maxtrees"));
  // The refused command leaves the limit alone, even with no data set.
  EXPECT_EQ(maxtrees, 100);
}

// A number above the count keeps everything, and keep without a number only reports. Zero is a
// real value here and empties the buffer, unlike in hold.
TEST_F(TreeBuffer, Keep) {
  store(8);
  EXPECT_EQ(run("keep 50;"), std::vector<std::string>{"8 trees in memory"});
  EXPECT_EQ(trees_in_mem, 8);
  EXPECT_EQ(run("keep 3;"), std::vector<std::string>{"3 trees in memory"});
  EXPECT_EQ(run("keep;"), std::vector<std::string>{"3 trees in memory"});
  EXPECT_EQ(run("keep 0;"), std::vector<std::string>{"0 trees in memory"});
  EXPECT_EQ(trees_in_mem, 0);
}

}  // namespace
