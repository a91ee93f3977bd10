// Searches under topological constraints judged against every tree of a
// small matrix: on random matrices, mult under positive, negative and tree
// constraints (with and without floating taxa) finds the least length among
// the trees that satisfy the constraints, as exhaustive enumeration gives it,
// and every tree it or bbreak keeps satisfies them, both by a check of its
// groups made here and by mono.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "tests/support/random_matrices.h"
#include "tests/support/search_results.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

using Matrix = RandomMatrices::Matrix;
using Taxa = RandomMatrices::Taxa;

// One constraint: the taxa a group must (positive) or must not (negative)
// form, with the taxa free to lie in it or not.
struct ConstraintGroup {
  Taxa members = 0, floaters = 0;
};
struct Constraints {
  std::vector<ConstraintGroup> positive, negative;
  std::vector<Taxa> tree_groups;  // groups of the constraint tree, over its taxa
  Taxa tree_taxa = 0;             // taxa of the constraint tree (the others float)
  std::string command;            // the force command that defines them
};

// Every rooted binary tree with taxon 0 beside the root, as a parent array
// in the program's numbering (root n, internal nodes from n + 1).
void for_each_tree(int n, const std::function<void(const std::vector<int>&)>& visit) {
  std::vector<int> anc(static_cast<size_t>(2 * n - 1), 0);
  anc[0] = n;
  anc[static_cast<size_t>(n + 1)] = n;
  anc[1] = anc[2] = n + 1;
  std::function<void(int, int)> insert = [&](int k, int next) {
    if (k == n) {
      anc[static_cast<size_t>(n)] = next;
      visit(anc);
      return;
    }
    std::vector<int> branches;
    for (int v = 1; v < k; ++v) branches.push_back(v);
    for (int v = n + 1; v < next; ++v) branches.push_back(v);
    for (const int v : branches) {
      const int up = anc[static_cast<size_t>(v)];
      anc[static_cast<size_t>(next)] = up;
      anc[static_cast<size_t>(v)] = next;
      anc[static_cast<size_t>(k)] = next;
      insert(k + 1, next + 1);
      anc[static_cast<size_t>(v)] = up;
      anc[static_cast<size_t>(k)] = 0;
    }
  };
  insert(3, n + 2);
}

// The taxa below every node of a tree.
std::vector<Taxa> clades(const std::vector<int>& anc, int n) {
  std::vector<Taxa> below(anc.size(), 0);
  for (int t = 0; t < n; ++t) {
    if (!anc[static_cast<size_t>(t)]) continue;
    for (int v = t;; v = anc[static_cast<size_t>(v)]) {
      below[static_cast<size_t>(v)] |= Taxa{1} << t;
      if (v == n) break;
    }
  }
  return below;
}

bool satisfies(const std::vector<int>& anc, int n, const Constraints& k) {
  const std::vector<Taxa> below = clades(anc, n);
  auto some_clade = [&](Taxa lo, Taxa hi) {
    for (const Taxa c : below)
      if ((c & lo) == lo && (c & ~hi) == 0) return true;
    return false;
  };
  for (const ConstraintGroup& g : k.positive)
    if (!some_clade(g.members, g.members | g.floaters)) return false;
  for (const ConstraintGroup& g : k.negative)
    if (some_clade(g.members, g.members | g.floaters)) return false;
  for (const Taxa g : k.tree_groups) {
    bool found = false;
    for (const Taxa c : below) found |= (c & k.tree_taxa) == g;
    if (!found) return false;
  }
  return true;
}

int fitch_length(const std::vector<int>& anc, int n, const Matrix& m) {
  const int count = anc[static_cast<size_t>(n)];
  int steps = 0;
  for (size_t c = 0; c < m[0].size(); ++c) {
    std::vector<uint32_t> set(static_cast<size_t>(count), ~0u);
    std::vector<int> seen(static_cast<size_t>(count), 0);
    for (int t = 0; t < n; ++t) set[static_cast<size_t>(t)] = m[static_cast<size_t>(t)][c];
    // Children before parents: internal nodes in decreasing depth.
    std::vector<int> depth(static_cast<size_t>(count), 0), order;
    for (int v = n; v < count; ++v) {
      for (int u = v; u != n; u = anc[static_cast<size_t>(u)]) ++depth[static_cast<size_t>(v)];
      order.push_back(v);
    }
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return depth[static_cast<size_t>(a)] > depth[static_cast<size_t>(b)]; });
    for (const int v : order)
      for (int x = 0; x < count; ++x) {
        if (x == n || anc[static_cast<size_t>(x)] != v) continue;
        const uint32_t s = set[static_cast<size_t>(x)];
        if (!seen[static_cast<size_t>(v)]++) {
          set[static_cast<size_t>(v)] = s;
        } else if (set[static_cast<size_t>(v)] & s) {
          set[static_cast<size_t>(v)] &= s;
        } else {
          set[static_cast<size_t>(v)] |= s;
          ++steps;
        }
      }
  }
  return steps;
}

class ConstraintSearch : public QuietInterpreterTest, protected RandomMatrices {
 protected:
  ConstraintSearch() : RandomMatrices(977) {}
  // Three states a character, nothing missing.
  Matrix random_matrix(int taxa, int chars) { return RandomMatrices::random_matrix(taxa, chars, 3, 3, 0); }

  void read(const Matrix& m) {
    run("keep 0; " + xread_text(m) + "\nhold 1000;");
    ASSERT_NE(datatag, 0u) << window.all();
  }

  static std::string bracket(const ConstraintGroup& g) {
    return "[" + names(g.members) + (g.floaters ? "(" + names(g.floaters) + ")" : "") + "]";
  }

  // Positive and negative groups, some with floating taxa.
  Constraints random_groups(int n, bool floating) {
    Constraints k;
    k.positive.push_back({random_set(n), 0});
    if (floating) {
      ConstraintGroup& g = k.positive.back();
      for (int t = 1; t < n; ++t)
        if (!(g.members >> t & 1) && pick(3) == 0) g.floaters |= Taxa{1} << t;
    }
    k.negative.push_back({random_set(n), 0});
    k.command = "force + " + bracket(k.positive[0]) + " - " + bracket(k.negative[0]) + " ;";
    return k;
  }

  // A constraint tree from a random tree of the taxa; with floating, some
  // ingroup taxa left out of it ("==").
  Constraints random_tree(int n, bool floating) {
    Constraints k;
    std::vector<int> left_out;
    for (int t = 1; t < n && floating; ++t)
      if (pick(4) == 0 && static_cast<int>(left_out.size()) < n - 4) left_out.push_back(t);
    // Nested groups over the kept ingroup taxa, built by random joins.
    std::vector<std::string> parts;
    std::vector<Taxa> sets;
    for (int t = 1; t < n; ++t) {
      if (std::find(left_out.begin(), left_out.end(), t) != left_out.end()) continue;
      parts.push_back("T" + std::to_string(t));
      sets.push_back(Taxa{1} << t);
      k.tree_taxa |= Taxa{1} << t;
    }
    k.tree_taxa |= 1;
    while (parts.size() > 2 && pick(4)) {
      const size_t a = static_cast<size_t>(pick(static_cast<int>(parts.size())));
      size_t b = static_cast<size_t>(pick(static_cast<int>(parts.size()) - 1));
      if (b >= a) ++b;
      parts[a] = "(" + parts[a] + " " + parts[b] + ")";
      sets[a] |= sets[b];
      k.tree_groups.push_back(sets[a]);
      parts.erase(parts.begin() + static_cast<ptrdiff_t>(b));
      sets.erase(sets.begin() + static_cast<ptrdiff_t>(b));
    }
    std::string text = "(T0";
    for (const std::string& p : parts) text += " " + p;
    text += ")";
    // The root's children other than taxon 0 form one group as well.
    Taxa ingroup = 0;
    for (const Taxa s : sets) ingroup |= s;
    if (sets.size() > 1) k.tree_groups.push_back(ingroup);
    k.command = std::string(floating ? "force == " : "force = ") + text + ";";
    return k;
  }

  // The least length of the trees that satisfy the constraints (-1: none).
  static int least_constrained(const Matrix& m, const Constraints& k) {
    const int n = static_cast<int>(m.size());
    int best = -1;
    for_each_tree(n, [&](const std::vector<int>& anc) {
      if (!satisfies(anc, n, k)) return;
      const int length = fitch_length(anc, n, m);
      if (best < 0 || length < best) best = length;
    });
    return best;
  }

  // Every tree in memory satisfies the constraints, by the groups and by mono.
  void expect_all_kept_satisfy(const Constraints& k, const std::string& where) {
    ASSERT_GT(trees_in_mem, 0) << where;
    for (int i = 0; i < trees_in_mem; ++i) {
      const std::vector<int> anc(gettre(i), gettre(i) + nodz);
      EXPECT_TRUE(satisfies(anc, nt, k)) << where << ", tree " << i << "\n" << window.all();
      EXPECT_EQ(mono_isok(gettre(i)), 1) << where << ", tree " << i;
    }
  }

  void check_round(const Matrix& m, const Constraints& k, const std::string& swapper, const std::string& where,
                   const std::string& swap = "bbreak;") {
    const int least = least_constrained(m, k);
    ASSERT_GT(least, 0) << where;
    read(m);
    run(k.command + " constrain =;");
    ASSERT_EQ(do_constraints, 1) << where << "\n" << window.all();
    const std::vector<std::string> lines = run("mult 12 = " + swapper + ";");
    ASSERT_EQ(reported_best_score(lines), least) << where << "\n" << k.command << "\n" << window.all();
    expect_all_kept_satisfy(k, where + " after mult");
    run(swap);
    expect_all_kept_satisfy(k, where + " after bbreak");
  }
};

TEST_F(ConstraintSearch, PositiveAndNegativeGroupsGiveTheLeastLengthOfTheTreesThatSatisfyThem) {
  for (int round = 0; round < 10; ++round) {
    const int n = 6 + round % 3;
    const Matrix m = random_matrix(n, 8 + pick(6));
    const Constraints k = random_groups(n, round % 2 == 1);
    check_round(m, k, round % 4 < 2 ? "tbr" : "spr", "round " + std::to_string(round));
  }
}

TEST_F(ConstraintSearch, ATreeConstraintGivesTheLeastLengthOfTheTreesThatHaveItsGroups) {
  for (int round = 0; round < 8; ++round) {
    const int n = 6 + round % 3;
    const Matrix m = random_matrix(n, 8 + pick(6));
    const Constraints k = random_tree(n, false);
    check_round(m, k, round % 2 ? "tbr" : "spr", "round " + std::to_string(round));
  }
}

TEST_F(ConstraintSearch, ATreeConstraintWithFloatingTaxaJudgesOnlyItsOwnTaxa) {
  // Enough rounds to meet clips whose region starts just above a closed
  // sister group, under both swappers.
  for (int round = 0; round < 40; ++round) {
    const int n = 6 + round % 3;
    const Matrix m = random_matrix(n, 8 + pick(6));
    const Constraints k = random_tree(n, true);
    const std::string swapper = round % 2 ? "tbr" : "spr";
    check_round(m, k, swapper, "round " + std::to_string(round), "bbreak = " + swapper + ";");
  }
}

// A constraint that the unconstrained shortest tree breaks makes the search
// find a longer tree.
TEST_F(ConstraintSearch, AConstraintTheShortestTreeBreaksGivesALongerTree) {
  const Matrix m = {{1, 1, 1, 1}, {1, 1, 1, 1}, {2, 2, 2, 1}, {2, 2, 2, 1}, {4, 4, 1, 2}, {4, 4, 1, 2}};
  read(m);
  const double free_length = reported_best_score(run("mult;"));
  Constraints k;
  k.negative.push_back({Taxa{1} << 2 | Taxa{1} << 3, 0});
  k.command = "force - [T2 T3] ;";
  check_round(m, k, "tbr", "negative");
  EXPECT_GT(least_constrained(m, k), free_length);
}

}  // namespace
