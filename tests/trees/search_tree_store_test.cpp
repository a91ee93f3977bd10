// The store of search trees: canonical renumbering and checksums against a
// brute-force description of trees by their groups of terminals (collapsed
// or not), storing and checking with duplicates, and the two cleaners with
// scores given by a stand-in scorer.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/search.h"
#include "tests/support/test_session.h"
#include "trees/tree_store.h"
#include "trees/trees.h"

namespace {

constexpr uint32_t COLLAPSED = 0x80000000u;

// Scores the stand-in scorer gives, by tree-buffer slot.
std::vector<double> slot_scores;
double score_by_slot(int* tree, int) {
  for (int i = 0; i < maxtrees; ++i)
    if (mem_tree[i] == tree) return slot_scores[static_cast<size_t>(i)];
  return 0;
}

class SearchTreeStore : public QuietInterpreterTest {
 protected:
  std::mt19937 rng{4242};
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  // Eight taxa packed for a search, no trees in memory, empty chains.
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    run("piwe-; nstates 8;\nxread 1 8\nA 0\nB 0\nC 0\nD 0\nE 1\nF 1\nG 1\nH 1\n;\n");
    ASSERT_NE(datatag, 0u);
    schpack();
    tree_memory.trees_in_mem = 0;
    empty_treechklist();
  }

  // A random binary search tree in packed numbering: terminal 0 hangs from
  // the root, the internal nodes are numbered as they are made.
  std::vector<int> random_tree() {
    std::vector<int> t(static_cast<size_t>(hinod), 0);
    t[0] = t[1] = ntax;
    std::vector<int> placed = {1};
    int next = ntax + 1;
    for (int k = 2; k < ntax; ++k) {
      const int x = placed[static_cast<size_t>(pick(static_cast<int>(placed.size())))];
      const int n = next++;
      t[static_cast<size_t>(n)] = t[static_cast<size_t>(x)];
      t[static_cast<size_t>(x)] = n;
      t[static_cast<size_t>(k)] = n;
      placed.push_back(n);
      placed.push_back(k);
    }
    t[static_cast<size_t>(ntax)] = hinod;
    return t;
  }

  // The same tree with its internal nodes (but the root) numbered at random.
  std::vector<int> shuffled(const std::vector<int>& t, std::vector<int>* marks = nullptr) {
    std::vector<int> perm;
    for (int v = ntax + 1; v < hinod; ++v) perm.push_back(v);
    std::shuffle(perm.begin(), perm.end(), rng);
    auto map = [&](int v) { return v > ntax ? perm[static_cast<size_t>(v - ntax - 1)] : v; };
    std::vector<int> out(t.size()), m(t.size(), 0);
    for (int v = 0; v < hinod; ++v) {
      out[static_cast<size_t>(map(v))] = v == ntax ? hinod : map(t[static_cast<size_t>(v)]);
      if (marks) m[static_cast<size_t>(map(v))] = (*marks)[static_cast<size_t>(v)];
    }
    if (marks) *marks = m;
    return out;
  }

  // The groups of terminals of the nodes (supported ones only, when marks are given).
  std::set<uint32_t> groups(const std::vector<int>& t, const std::vector<int>* marks = nullptr) {
    std::vector<uint32_t> below(static_cast<size_t>(hinod), 0);
    for (int k = 0; k < ntax; ++k)
      for (int v = k, steps = 0; steps <= hinod; ++steps) {
        below[static_cast<size_t>(v)] |= 1u << k;
        if (v == ntax) break;
        v = t[static_cast<size_t>(v)] & 0x7fffffff;
      }
    std::set<uint32_t> out;
    for (int v = ntax + 1; v < hinod; ++v)
      if (!marks || (*marks)[static_cast<size_t>(v)]) out.insert(below[static_cast<size_t>(v)]);
    return out;
  }

  std::vector<int> random_marks() {
    std::vector<int> m(static_cast<size_t>(hinod), 0);
    for (int v = ntax + 1; v < hinod; ++v) m[static_cast<size_t>(v)] = pick(3) != 0;
    return m;
  }
};

TEST_F(SearchTreeStore, CanonicalFormAndChecksumAgainstGroups) {
  for (int round = 0; round < 300; ++round) {
    std::vector<int> a = random_tree(), b = pick(4) ? random_tree() : a;
    const bool collapsing = round % 2;
    std::vector<int> ma = random_marks(), mb = collapsing ? random_marks() : std::vector<int>(a.size(), 1);
    if (!collapsing) ma.assign(a.size(), 1);
    const bool same = groups(a, &ma) == groups(b, &mb);
    const int collapsed = ntax - 2 - static_cast<int>(groups(a, &ma).size());
    // A renumbering of the same tree: the same canonical form and checksum.
    std::vector<int> ma2 = ma;
    std::vector<int> a2 = shuffled(a, &ma2);
    collapse_level = collapsing ? 1 : 0;
    const int ca = nodreset(a.data(), ma.data()), ca2 = nodreset(a2.data(), ma2.data());
    const int cb = nodreset(b.data(), mb.data());
    ASSERT_EQ(ca, ca2) << round;
    ASSERT_TRUE(equal_trees(a.data(), a2.data())) << round;
    ASSERT_EQ(equal_trees(a.data(), b.data()) != 0, same) << round;
    if (same) {
      ASSERT_EQ(ca, cb) << round;
    }
    ASSERT_GE(ca, 0);
    ASSERT_LT(ca, 128);
    // Collapsed entries carry bit 31, supported ones and terminals do not.
    int flagged = 0;
    for (int v = 0; v < hinod; ++v) flagged += (static_cast<uint32_t>(a[static_cast<size_t>(v)]) & COLLAPSED) != 0;
    ASSERT_EQ(flagged, collapsed) << round;
  }
}

TEST_F(SearchTreeStore, StoringAndCheckingDuplicates) {
  const std::vector<int> a = random_tree();
  std::vector<int> b = random_tree();
  while (groups(b) == groups(a)) b = random_tree();
  EXPECT_EQ(full_store_tree(a.data(), 0), 1);
  EXPECT_EQ(trees_in_mem, 1);
  EXPECT_EQ(full_store_tree(shuffled(a).data(), 1), 0);  // the same tree numbered otherwise
  EXPECT_EQ(trees_in_mem, 1);
  EXPECT_EQ(check_if_nutree(a.data(), 1), 0);
  EXPECT_EQ(check_if_nutree(b.data(), 1), 1);
  EXPECT_EQ(check_if_nutree(b.data(), 1), 1);  // still not chained
  EXPECT_EQ(trees_in_mem, 1);
  EXPECT_EQ(full_store_tree(b.data(), 1), 1);
  EXPECT_EQ(trees_in_mem, 2);
  EXPECT_EQ(full_store_tree(b.data(), 2), 0);
  EXPECT_EQ(trees_in_mem, 2);
}

TEST_F(SearchTreeStore, CollapsedDuplicatesDependOnTheLevel) {
  // Two trees that differ only inside a polytomy once every node is
  // collapsed: duplicates at level 1; at level 3 only with equal scores.
  Keep<const int* (*)(int*, int)> marks(tree_store_hooks.support_marks);
  tree_store_hooks.support_marks = [](int*, int) { return static_cast<const int*>(tmpsuprt); };
  std::fill(tmpsuprt, tmpsuprt + nodz, 0);
  Keep<double (*)(int*, int)> scorer(tree_store_hooks.search_score, score_by_slot);
  slot_scores = {5, 6, 5};
  std::vector<int> a = random_tree(), b = random_tree();
  while (groups(b) == groups(a)) b = random_tree();
  collapse_level = 1;
  EXPECT_EQ(full_store_tree(a.data(), 0), 1);
  EXPECT_EQ(full_store_tree(b.data(), 1), 0);
  tree_memory.trees_in_mem = 0;
  empty_treechklist();
  collapse_level = 3;
  EXPECT_EQ(full_store_tree(a.data(), 0), 1);
  EXPECT_EQ(full_store_tree(b.data(), 1), 1);  // score 6 against 5
  EXPECT_EQ(full_store_tree(b.data(), 2), 0);  // score 5
}

TEST_F(SearchTreeStore, CleaningKeepsTheBestAndDropsDuplicates) {
  Keep<double (*)(int*, int)> scorer(tree_store_hooks.search_score, score_by_slot);
  const std::vector<int> a = random_tree();
  std::vector<int> b = random_tree();
  while (groups(b) == groups(a)) b = random_tree();
  struct Case {
    std::vector<double> scores;
    bool twins;  // trees 0 and 2 are the same tree
    int kept;
  };
  for (const Case& c : {Case{{10, 12, 10}, false, 2}, Case{{10, 12, 10}, true, 1}, Case{{12, 10, 11}, false, 1}}) {
    slot_scores = c.scores;
    tree_memory.trees_in_mem = 3;
    movi(hinod, a.data(), mem_tree[0]);
    movi(hinod, shuffled(a).data(), mem_tree[1]);
    movi(hinod, c.twins ? shuffled(a).data() : b.data(), mem_tree[2]);
    mem_tree[0][3] |= static_cast<int>(COLLAPSED);  // a stale collapse mark is wiped
    EXPECT_EQ(clean_mem_trees("existing"), *std::min_element(c.scores.begin(), c.scores.end()));
    EXPECT_EQ(trees_in_mem, c.kept);
    EXPECT_EQ(startscore, 10);
    for (int i = 0; i < trees_in_mem; ++i) {
      EXPECT_EQ(treechk[i].score, 10);
      // Every kept tree is chained under its checksum.
      bool found = false;
      for (const TreeCheck* r = treechklist[treechk[i].checksum].next; r; r = r->next) found |= r == &treechk[i];
      EXPECT_TRUE(found);
    }
  }
}

TEST_F(SearchTreeStore, QuickCleaningTrimsAndNotesCollapsedTwins) {
  Keep<double (*)(int*, int)> scorer(tree_store_hooks.search_score, score_by_slot);
  const std::vector<int> a = random_tree();
  std::vector<int> b = random_tree();
  while (groups(b) == groups(a)) b = random_tree();
  suboptimal = 1;
  slot_scores = {10, 11, 11.5};
  EXPECT_EQ(full_store_tree(a.data(), 0), 1);
  EXPECT_EQ(full_store_tree(b.data(), 1), 1);
  slot_scores[2] = 11.5;
  std::vector<int> c = random_tree();
  while (groups(c) == groups(a) || groups(c) == groups(b)) c = random_tree();
  EXPECT_EQ(full_store_tree(c.data(), 2), 1);
  window.shown.clear();
  quick_clean_mem_trees(10);
  EXPECT_EQ(trees_in_mem, 2);
  EXPECT_FALSE(mentions(window.lines(), "identical as collapsed"));
  // Collapsed at level 3 with automatic collapsing, trees of different
  // score equal once collapsed: the later ones go, with a note.
  Keep<const int* (*)(int*, int)> marks(tree_store_hooks.support_marks);
  tree_store_hooks.support_marks = [](int*, int) { return static_cast<const int*>(tmpsuprt); };
  std::fill(tmpsuprt, tmpsuprt + nodz, 0);
  collapse_level = 3;
  autocollapse_searches = 1;
  tree_memory.trees_in_mem = 0;
  empty_treechklist();
  slot_scores = {10, 10.5, 10};
  EXPECT_EQ(full_store_tree(a.data(), 0), 1);
  EXPECT_EQ(full_store_tree(b.data(), 1), 1);
  window.shown.clear();
  quick_clean_mem_trees(10);
  EXPECT_EQ(trees_in_mem, 1);
  EXPECT_TRUE(mentions(window.lines(), "Note: some trees of different length are identical as collapsed. Discarded."));
}

// Each slot below trees_in_mem in the chain of its checksum exactly once,
// every chain well linked (bounded walks, so that a looping chain fails).
void expect_chains_hold_the_buffer(bool in_slot_order) {
  std::vector<int> seen(static_cast<size_t>(maxtrees), 0);
  for (int k = 0; k < TREECHK_HEADS; ++k) {
    const TreeCheck* prev = nullptr;
    int steps = 0;
    for (const TreeCheck* r = treechklist[k].next; r; r = r->next) {
      ASSERT_LT(++steps, maxtrees + 1) << "chain " << k << " loops";
      ASSERT_EQ(r->prev, prev) << "chain " << k;
      const int n = static_cast<int>(r - treechk);
      ASSERT_TRUE(n >= 0 && n < trees_in_mem) << "chain " << k << " holds slot " << n;
      EXPECT_EQ(r->checksum, k);
      if (in_slot_order && prev) {
        EXPECT_LT(n, prev - treechk) << "chain " << k;
      }
      ++seen[static_cast<size_t>(n)];
      prev = r;
    }
  }
  for (int n = 0; n < trees_in_mem; ++n) EXPECT_EQ(seen[static_cast<size_t>(n)], 1) << "slot " << n;
}

TEST_F(SearchTreeStore, LookupsAndSlotOrderAgreeWithAScanOfTheBuffer) {
  // Trees stored, written over (as a better tree takes the place of the
  // one being swapped), and the buffer cut back, at random: a new tree is
  // a duplicate exactly when some held tree equals it, and the chains,
  // once put back in slot order, are those of a rebuild from scratch.
  Keep<const int* (*)(int*, int)> marks(tree_store_hooks.support_marks);
  tree_store_hooks.support_marks = [](int*, int) { return static_cast<const int*>(tmpsuprt); };
  Keep<double (*)(int*, int)> scorer(tree_store_hooks.search_score, score_by_slot);
  slot_scores.assign(static_cast<size_t>(maxtrees), 7);
  for (int level : {0, 1}) {
    collapse_level = level;
    tree_memory.trees_in_mem = 0;
    empty_treechklist();
    // A small pool, so that the same trees (numbered otherwise) come back;
    // collapsing, trees with no supported node are all the same bush.
    std::vector<std::pair<std::vector<int>, std::vector<int>>> pool;
    for (int i = 0; i < 40; ++i)
      pool.emplace_back(random_tree(), level ? random_marks() : std::vector<int>(static_cast<size_t>(hinod), 1));
    if (level)
      for (int i = 0; i < 5; ++i) pool.emplace_back(random_tree(), std::vector<int>(static_cast<size_t>(hinod), 0));
    auto draw = [&](std::vector<int>* t) {
      const auto& [tree, m] = pool[static_cast<size_t>(pick(static_cast<int>(pool.size())))];
      std::vector<int> mk = m;
      *t = shuffled(tree, &mk);
      std::copy(mk.begin(), mk.end(), tmpsuprt);
    };
    auto held = [&](const std::vector<int>& t) {
      std::vector<int> c = t;
      nodreset(c.data(), tmpsuprt);
      for (int i = 0; i < trees_in_mem; ++i)
        if (equal_trees(c.data(), mem_tree[i])) return true;
      return false;
    };
    for (int step = 0; step < 600; ++step) {
      std::vector<int> t;
      draw(&t);
      const int what = pick(10);
      if (what < 6 && trees_in_mem < maxtrees) {
        const bool expected_new = !held(t);
        ASSERT_EQ(check_if_nutree(t.data(), trees_in_mem), expected_new ? 1 : 0) << level << " " << step;
        ASSERT_EQ(full_store_tree(t.data(), trees_in_mem), expected_new ? 1 : 0) << level << " " << step;
      } else if (what < 8 && trees_in_mem > 0) {
        const int n = pick(trees_in_mem);
        unchain_record(n);
        movi(hinod, t.data(), mem_tree[n]);
        treechk[n].checksum = nodreset(mem_tree[n], tmpsuprt);
        push_record(n);
      } else if (what == 8) {
        tree_memory.trees_in_mem = pick(trees_in_mem + 1);
        rechain_in_slot_order(trees_in_mem);
        ASSERT_NO_FATAL_FAILURE(expect_chains_hold_the_buffer(true));
      } else {
        rechain_in_slot_order(trees_in_mem);
        ASSERT_NO_FATAL_FAILURE(expect_chains_hold_the_buffer(true));
      }
      ASSERT_NO_FATAL_FAILURE(expect_chains_hold_the_buffer(false)) << level << " " << step;
    }
  }
}

TEST_F(SearchTreeStore, ATreeStoredOverItselfLeavesItsOldPlaceInTheChains) {
  // Single-tree swapping stores the swapped last tree in its own slot,
  // whose record is chained already: it must not be chained twice (its
  // chain would loop, or lead into another).
  std::vector<int> a = random_tree(), b = random_tree();
  while (groups(b) == groups(a)) b = random_tree();
  ASSERT_EQ(full_store_tree(a.data(), 0), 1);
  ASSERT_EQ(full_store_tree(b.data(), 1), 1);
  EXPECT_EQ(full_store_tree(shuffled(b).data(), 1), 1);  // the same tree: only itself is like it
  ASSERT_NO_FATAL_FAILURE(expect_chains_hold_the_buffer(false));
  std::vector<int> c = random_tree();
  while (groups(c) == groups(a) || groups(c) == groups(b)) c = random_tree();
  EXPECT_EQ(full_store_tree(c.data(), 1), 1);  // another tree, maybe of another checksum
  ASSERT_NO_FATAL_FAILURE(expect_chains_hold_the_buffer(false));
  EXPECT_EQ(check_if_nutree(b.data(), 2), 1);
  EXPECT_EQ(check_if_nutree(c.data(), 2), 0);
}

TEST_F(SearchTreeStore, PackedNumberingRoundTrips) {
  // A plain tree with an inactive taxon goes to packed numbering and back;
  // a collapse mark removes its node when the trees are unpacked.
  run("taxcode - 2;");
  wipetag(&schtag);
  run("tread (0 (1 (3 (4 (5 (6 7))))));");
  ASSERT_EQ(trees_in_mem, 1);
  std::vector<int> plain(mem_tree[0], mem_tree[0] + nodz);
  reset_nodz(plain.data(), nullptr);
  movi(nodz, plain.data(), mem_tree[0]);
  schpack();
  EXPECT_EQ(hinod, 13);
  EXPECT_EQ(mem_tree[0][ntax], hinod);
  std::vector<int> one(plain);
  pack_one_tree(one.data());
  EXPECT_EQ(std::vector<int>(one.begin(), one.begin() + hinod), std::vector<int>(mem_tree[0], mem_tree[0] + hinod));
  unpack_one_tree(one.data(), nullptr);
  reset_nodz(one.data(), nullptr);
  EXPECT_EQ(one, plain);
  EXPECT_EQ(one[2], 0);  // the inactive taxon stays absent
  // The node above taxa 6 and 7 (packed 5 and 6) marked as collapsed.
  int* t = mem_tree[0];
  const int above = t[5];
  t[above] = static_cast<int>(static_cast<uint32_t>(t[above]) | COLLAPSED);
  autocollapse_searches = 1;
  unpack_trees();
  EXPECT_EQ(trees_are_packed, 0);
  EXPECT_EQ(mem_tree[0][5], mem_tree[0][6]);
  EXPECT_EQ(mem_tree[0][6], mem_tree[0][7]);
  EXPECT_EQ(mem_tree[0][nt], plain[static_cast<size_t>(nt)] - 1);
}

}  // namespace
