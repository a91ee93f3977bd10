// Collapsing rules on given trees: a small tree whose zero-length branches
// can be counted by hand, and rules 1, 3 and 4 against their definitions
// worked out by enumerating every assignment of states to the internal
// nodes of small trees (most-parsimonious reconstructions).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "tests/support/brute_lengths.h"
#include "tests/support/tree_test_util.h"
#include "trees/trees.h"

namespace {

using Tree = std::vector<int>;

// A tree with nodz entries, collapsed where flags is set and renumbered.
Tree collapsed(Tree t, const std::vector<int>& flags) {
  delnodz(t.data(), flags.data());
  reset_nodz(t.data(), nullptr);
  return t;
}

// The entries of a tree that are in use.
Tree used(const int* t) { return Tree(t, t + t[nt]); }

int state_of(int taxon, int c) {
  const uint32_t cell = celldim == 1 ? matrix1[taxon][c] : celldim == 2 ? matrix[taxon][c] : matrix4[taxon][c];
  return __builtin_ctz(cell);
}

// The most-parsimonious reconstructions of one character (single states,
// read from the matrix) on a tree of hard polytomies, by enumeration: its
// length, and per internal node whether some (any_change) or every
// (all_change) reconstruction has a change on the branch below it.
struct Reconstructions {
  int length = INF;
  std::vector<bool> any_change, all_change;
};

Reconstructions enumerate(const Tree& t, int c, int states) {
  const int count = t[nt];
  std::vector<int> internal;
  for (int v = nt; v < count; ++v) internal.push_back(v);
  std::vector<int> state(static_cast<size_t>(count), 0);
  for (int v = 0; v < nt; ++v) state[v] = state_of(v, c);
  Reconstructions r;
  r.any_change.assign(static_cast<size_t>(count), false);
  r.all_change.assign(static_cast<size_t>(count), true);
  long long total = 1;
  for (size_t i = 0; i < internal.size(); ++i) total *= states;
  for (long long code = 0; code < total; ++code) {
    long long rest = code;
    for (int v : internal) {
      state[v] = static_cast<int>(rest % states);
      rest /= states;
    }
    int length = 0;
    for (int v = 0; v < count; ++v)
      if (v != nt && t[v] >= nt && state[v] != state[t[v]]) ++length;
    if (length > r.length) continue;
    if (length < r.length) {
      r.length = length;
      std::fill(r.any_change.begin(), r.any_change.end(), false);
      std::fill(r.all_change.begin(), r.all_change.end(), true);
    }
    for (int v : internal) {
      if (v == nt) continue;
      const bool change = state[v] != state[t[v]];
      if (change) r.any_change[v] = true;
      if (!change) r.all_change[v] = false;
    }
  }
  return r;
}

class CollapsingRules : public LetteredMatrixTest {
 protected:
  std::mt19937 rng{4112};
  int states_ = 3;

  void SetUp() override {
    LetteredMatrixTest::SetUp();
    mark_supported = rule_1;
  }

  // A random matrix of single states.
  void random_matrix(int taxa, int characters) {
    std::vector<std::string> rows(static_cast<size_t>(taxa));
    for (auto& row : rows)
      for (int c = 0; c < characters; ++c) row += static_cast<char>('0' + rng() % states_);
    read(rows, characters);
  }

  // A random tree of the taxa, some of its branches collapsed at random.
  Tree random_tree(int collapse_pct) {
    Tree t = random_active_tree(rng);
    reset_nodz(t.data(), nullptr);
    std::vector<int> flags(static_cast<size_t>(nodz), 0);
    for (int v = nt + 1; v < t[nt]; ++v) flags[v] = static_cast<int>(rng() % 100) < collapse_pct;
    return collapsed(t, flags);
  }

  // Marks under a rule (-1 for slots the tree does not use).
  std::vector<int> marks_of(CollapseRule rule, Tree t, const signed char* ignore = nullptr) {
    std::vector<int> marks(static_cast<size_t>(nodz), -1);
    optmem();
    rule(t.data(), marks.data(), ignore);
    marks.resize(static_cast<size_t>(t[nt]));
    return std::vector<int>(marks.begin() + nt, marks.end());
  }

  // The branches rule 1 (every reconstruction changes) or rule 3 (some
  // reconstruction changes) keeps, by enumeration: marks from the root on.
  std::vector<int> enumerated_marks(const Tree& t, bool every) {
    std::vector<int> marks(static_cast<size_t>(t[nt] - nt), 0);
    marks[0] = 1;
    for (int c = 0; c < nc; ++c) {
      const Reconstructions r = enumerate(t, c, states_);
      for (int v = nt + 1; v < t[nt]; ++v)
        if (t[v] == nt || (every ? r.all_change[v] : r.any_change[v])) marks[v - nt] = 1;
    }
    return marks;
  }

  int enumerated_length(const Tree& t) {
    int length = 0;
    for (int c = 0; c < nc; ++c) length += enumerate(t, c, states_).length;
    return length;
  }
};

// (A (B (C (D (E F))))): the first character joins C to F, the second E and
// F; nothing joins D to (E F), so that branch alone goes, leaving
// (A (B (C D (E F)))). Leaving E out, nothing joins D to F either.
TEST_F(CollapsingRules, ZeroLengthBranchesCountedByHand) {
  read({"00", "00", "10", "10", "11", "11"}, 2);
  run("tread (A (B (C (D (E F)))));");
  const Tree tree(gettre(0), gettre(0) + nodz);
  const std::vector<int> want = {1, 1, 1, 0, 1};  // nodes 6 (root) to 10: (B..F), (C..F), (D E F), (E F)
  for (CollapseRule rule : {rule_1, rule_3, rule_ambiguous}) EXPECT_EQ(marks_of(rule, tree), want);
  EXPECT_EQ(marks_of(nocollapse, tree), std::vector<int>(5, 1));
  std::vector<signed char> without_e(static_cast<size_t>(nt), 0);
  without_e[4] = 1;
  EXPECT_EQ(marks_of(rule_1, tree, without_e.data()), (std::vector<int>{1, 1, 1, 0, 0}));

  // Rule 4 with this one candidate collapses it in place and adds no tree.
  optmem();
  rule_4(gettre(0), nullptr, nullptr);
  EXPECT_EQ(trees_in_mem, 1);
  EXPECT_EQ(used(gettre(0)), (Tree{6, 7, 8, 8, 9, 9, 10, 6, 7, 8}));
}

// Rule 1 keeps a branch when every most-parsimonious reconstruction has a
// change on it, rule 3 when some reconstruction has one.
TEST_F(CollapsingRules, Rules1And3AgreeWithEnumeratedReconstructions) {
  for (int round = 0; round < 12; ++round) {
    random_matrix(6 + round % 2, 2 + round % 3);
    for (int k = 0; k < 6; ++k) {
      const Tree t = random_tree(k % 2 ? 30 : 0);
      EXPECT_EQ(marks_of(rule_1, t), enumerated_marks(t, true)) << "round " << round << " tree " << k;
      EXPECT_EQ(marks_of(rule_3, t), enumerated_marks(t, false)) << "round " << round << " tree " << k;
    }
  }
}

// Rule 4: after the ambiguous rule, every combination of collapsing the
// branches that rule 1 finds unsupported (below the root's children) that
// is no longer than the tree and that rule 1 leaves whole is a new tree, in
// the order of a depth-first trial that keeps a branch before collapsing it.
TEST_F(CollapsingRules, Rule4AddsTheCombinationsEnumerationFinds) {
  states_ = 2;
  int with_new_trees = 0;
  for (int round = 0; round < 16; ++round) {
    random_matrix(7, 3);
    const Tree t = random_tree(0);
    // The oracle starts from the ambiguous rule's tree.
    const int dicle = enumerated_length(t);
    std::vector<int> flags(static_cast<size_t>(nodz), 0);
    const std::vector<int> amb = marks_of(rule_ambiguous, t);
    for (size_t i = 1; i < amb.size(); ++i) flags[nt + i] = 1 - amb[i];
    const Tree t1 = collapsed(t, flags);
    const std::vector<int> r1 = enumerated_marks(t1, true);
    std::vector<int> candidates;
    for (int v = t1[nt] - 1; v > nt; --v)
      if (!r1[v - nt] && t1[v] != nt) candidates.push_back(v);
    std::vector<Tree> want;
    Tree want_first = t1;
    const int n = static_cast<int>(candidates.size());
    if (n < 2) {
      std::fill(flags.begin(), flags.end(), 0);
      for (int v : candidates) flags[v] = 1;
      want_first = collapsed(t1, flags);
    } else {
      for (long long code = 0; code < (1LL << n); ++code) {
        std::fill(flags.begin(), flags.end(), 0);
        for (int k = 0; k < n; ++k)
          if (code >> (n - 1 - k) & 1) flags[candidates[k]] = 1;
        const Tree c = collapsed(t1, flags);
        if (enumerated_length(c) > dicle) continue;
        const std::vector<int> m = enumerated_marks(c, true);
        bool whole = true;
        for (int v = nt + 1; v < c[nt]; ++v) whole = whole && (m[v - nt] || c[v] == nt);
        if (whole) want.push_back(c);
      }
    }
    std::copy(t.begin(), t.end(), mem_tree[0]);
    tree_memory.trees_in_mem = 1;
    optmem();
    rule_4(mem_tree[0], nullptr, nullptr);
    ASSERT_EQ(trees_in_mem, 1 + static_cast<int>(want.size())) << "round " << round;
    EXPECT_EQ(used(mem_tree[0]), used(want_first.data())) << "round " << round;
    for (size_t i = 0; i < want.size(); ++i)
      EXPECT_EQ(used(mem_tree[i + 1]), used(want[i].data())) << "round " << round << " tree " << i;
    with_new_trees += !want.empty();
  }
  EXPECT_GT(with_new_trees, 2);  // the cases do try combinations
}

}  // namespace
