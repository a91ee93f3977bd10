// The searches of mult and bbreak judged by their results: on random
// matrices small enough to enumerate every tree, mult finds the least length
// that the enumeration gives; every tree kept has the best score as the
// length report gives it; the same seed gives the same trees; bbreak keeps
// what it was given or shortens it; on the 47 mammals shipped with the
// examples mult finds length 9713.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "search/build/build.h"
#include "search/search.h"
#include "tests/support/random_matrices.h"
#include "tests/support/search_options_kept.h"
#include "tests/support/search_results.h"
#include "tests/support/test_paths.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

// A matrix of unordered characters: per taxon, per character, the set of states (bits).
using Matrix = RandomMatrices::Matrix;

// The least length over every unrooted binary tree of the taxa, by stepwise
// insertion of each taxon on every branch (taxon 0 beside the root, so that
// each unrooted tree is made once) and the Fitch count of each tree.
class Enumeration {
 public:
  explicit Enumeration(const Matrix& m) : m_(m), n_(static_cast<int>(m.size())) {
    const int nodes = 2 * n_;
    child_.assign(static_cast<size_t>(nodes), {-1, -1});
    parent_.assign(static_cast<size_t>(nodes), -1);
  }

  int least_length() {
    // Root R = n: children taxon 0 and X = n + 1, whose children are taxa 1 and 2.
    const int root = n_, x = n_ + 1;
    link(root, 0, 0);
    link(root, 1, x);
    link(x, 0, 1);
    link(x, 1, 2);
    best_ = 1 << 30;
    insert_from(3, n_ + 2);
    return best_;
  }

 private:
  const Matrix& m_;
  const int n_;
  std::vector<std::array<int, 2>> child_;
  std::vector<int> parent_;
  int best_ = 0;

  void link(int p, int slot, int c) {
    child_[static_cast<size_t>(p)][static_cast<size_t>(slot)] = c;
    parent_[static_cast<size_t>(c)] = p;
  }

  // Insert taxon k on the branch above every node present except taxon 0 and the root.
  void insert_from(int k, int next_internal) {
    if (k == n_) {
      best_ = std::min(best_, length());
      return;
    }
    std::vector<int> present;
    for (int v = 1; v < k; ++v) present.push_back(v);
    for (int v = n_ + 1; v < next_internal; ++v) present.push_back(v);
    for (const int v : present) {
      const int p = parent_[static_cast<size_t>(v)];
      const int slot = child_[static_cast<size_t>(p)][0] == v ? 0 : 1;
      const int u = next_internal;
      link(p, slot, u);
      link(u, 0, v);
      link(u, 1, k);
      insert_from(k + 1, next_internal + 1);
      link(p, slot, v);
      parent_[static_cast<size_t>(k)] = -1;
    }
  }

  // Fitch: the state set of a node, steps added to steps.
  uint32_t fitch(int v, size_t c, int& steps) const {
    if (v < n_) return m_[static_cast<size_t>(v)][c];
    const uint32_t a = fitch(child_[static_cast<size_t>(v)][0], c, steps);
    const uint32_t b = fitch(child_[static_cast<size_t>(v)][1], c, steps);
    if (a & b) return a & b;
    ++steps;
    return a | b;
  }

  int length() const {
    int steps = 0;
    for (size_t c = 0; c < m_[0].size(); ++c) fitch(n_, c, steps);
    return steps;
  }
};

class MultSearch : public QuietInterpreterTest, protected RandomMatrices {
 protected:
  MultSearch() : RandomMatrices(4242) {}
  // Each case starts as a fresh program: the options of the searches that
  // the cases set are given back after each, and the data set goes.
  SearchOptionsKept options_kept;
  void TearDown() override {
    data_hooks.discard();
    QuietInterpreterTest::TearDown();
  }
  // A random matrix of taxa x chars, 2 to 4 states a character, one cell in 20 missing.
  Matrix random_matrix(int taxa, int chars) { return RandomMatrices::random_matrix(taxa, chars, 2, 4, 20); }

  // Asymmetric step matrices of four states with random costs for the first
  // character and about two thirds of the others.
  std::string asymmetric_costs(int chars) {
    std::string costs;
    for (int c = 0; c < chars; ++c) {
      if (c > 0 && pick(3) == 0) continue;
      costs += "costs " + std::to_string(c) + " =";
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
          if (i != j) costs += " " + std::to_string(i) + ">" + std::to_string(j) + " " + std::to_string(1 + pick(4));
      costs += ";";
    }
    return costs;
  }

  // Reads the matrix into the program (a missing entry for a set of all states).
  void read(const Matrix& m) {
    run(xread_text(m) + "\nhold 1000;");
    ASSERT_NE(datatag, 0u) << window.all();
  }

  // The lengths of the trees in memory as `length;` reports them.
  std::vector<double> reported_lengths() { return ::reported_lengths(run("length;")); }

  // The trees in memory as parent arrays.
  static std::vector<std::vector<int>> trees() {
    std::vector<std::vector<int>> all;
    for (int i = 0; i < trees_in_mem; ++i) all.emplace_back(gettre(i), gettre(i) + nodz);
    return all;
  }
};

// mult finds the least length of every tree of the taxa, and every tree it
// keeps has that length in the length report.
TEST_F(MultSearch, FindsTheLeastLengthOfExhaustiveEnumeration) {
  for (int round = 0; round < 12; ++round) {
    const int taxa = 4 + round % 5, chars = 5 + pick(12);
    const Matrix m = random_matrix(taxa, chars);
    const int least = Enumeration(m).least_length();
    run("keep 0;");
    read(m);
    const std::vector<std::string> lines = run("mult 15;");
    ASSERT_EQ(reported_best_score(lines), least) << "round " << round << "\n" << window.all();
    const std::vector<double> lengths = reported_lengths();
    ASSERT_EQ(static_cast<int>(lengths.size()), trees_in_mem) << window.all();
    for (const double length : lengths) EXPECT_EQ(length, least) << "round " << round;
  }
}

// bbreak on the trees of a search keeps their length; from Wagner trees alone
// it reaches the least length of the enumeration as well.
TEST_F(MultSearch, BbreakKeepsOrShortensTheTreesItIsGiven) {
  for (int round = 0; round < 6; ++round) {
    const Matrix m = random_matrix(6 + round % 3, 10);
    const int least = Enumeration(m).least_length();
    run("keep 0;");
    read(m);
    run("mult 5 = wagner;");
    const std::vector<std::string> swapped = run("bbreak;");
    ASSERT_EQ(reported_best_score(swapped), least) << window.all();
    for (const double length : reported_lengths()) EXPECT_EQ(length, least);
    run("bbreak=spr nomulpars;");
    for (const double length : reported_lengths()) EXPECT_EQ(length, least);
    run("bbreak:tbr mulpars;");
  }
}

// Under asymmetric step matrices (the cost of a subtree depends on its
// rooting) mult and bbreak with TBR find the least length of all trees that
// alltrees gives, and SPR and TBR keep only trees whose length the length
// report confirms as the score the search reported.
TEST_F(MultSearch, AsymmetricStepMatricesFindTheLeastLengthOfAllTrees) {
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int taxa = 6 + round % 3, chars = 3 + pick(6);
    run("keep 0;");
    read(random_matrix(taxa, chars));
    const std::string costs = asymmetric_costs(chars);
    run(costs + "hold 20000; alltrees;");
    const std::vector<double> all = reported_lengths();
    ASSERT_FALSE(all.empty()) << window.all();
    const double least = *std::min_element(all.begin(), all.end());
    run("keep 0;");
    const std::vector<std::string> lines = run("mult 10 = tbr;");
    ASSERT_EQ(reported_best_score(lines), least) << window.all();
    for (const double length : reported_lengths()) EXPECT_EQ(length, least);
    run("keep 0; mult 3 = wagner;");
    for (const char* swap : {"bbreak=spr;", "bbreak=tbr;"}) {
      const double best = reported_best_score(run(swap));
      EXPECT_FALSE(mentions(window.lines(), "OOpps")) << window.all();
      for (const double length : reported_lengths()) EXPECT_EQ(length, best) << swap;
    }
    EXPECT_EQ(reported_best_score(run("bbreak=tbr;")), least);
  }
}

// Under implied weighting with asymmetric step matrices (the fit of a
// subtree's steps depends on its rooting) mult with TBR finds the best score
// of all trees that alltrees gives, and mult and bbreak keep only trees whose
// score the score report confirms.
TEST_F(MultSearch, AsymmetricStepMatricesUnderImpliedWeightsFindTheBestScoreOfAllTrees) {
  // The scores are printed with a few decimals.
  const double margin = 2e-3;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int taxa = 6 + round % 2, chars = 5 + pick(5);
    run("keep 0;");
    read(random_matrix(taxa, chars));
    std::string costs = "piwe=" + std::to_string(2 + pick(8)) + ";";
    costs += asymmetric_costs(chars);
    run(costs + "hold 20000; alltrees;");
    const std::vector<double> all = ::reported_lengths(run("scores;"));
    ASSERT_FALSE(all.empty()) << window.all();
    const double best = *std::min_element(all.begin(), all.end());
    run("keep 0;");
    const std::vector<std::string> lines = run("mult 10 = tbr;");
    ASSERT_NEAR(reported_best_score(lines), best, margin) << window.all();
    for (const double score : ::reported_lengths(run("scores;"))) EXPECT_NEAR(score, best, margin);
    run("keep 0; mult 3 = wagner;");
    const double found = reported_best_score(run("bbreak=tbr;"));
    EXPECT_FALSE(mentions(window.lines(), "OOpps")) << window.all();
    EXPECT_FALSE(mentions(window.lines(), "Internal error")) << window.all();
    for (const double score : ::reported_lengths(run("scores;"))) EXPECT_NEAR(score, found, margin);
    EXPECT_GE(found, best - margin);
    // The weighting and the mult settings as the other tests expect them.
    run("piwe-; keep 0; mult 10 = tbr;");
  }
}

// The same seed gives the same trees; another seed may give others, but the
// same best score on this easy matrix.
TEST_F(MultSearch, TheSameSeedGivesTheSameTrees) {
  read(random_matrix(14, 30));
  run("rseed 9; mult 4;");
  const std::vector<std::vector<int>> first = trees();
  ASSERT_FALSE(first.empty());
  for (int again = 0; again < 2; ++again) {
    run("keep 0; rseed 9; mult 4;");
    EXPECT_EQ(trees(), first);
  }
}

// The 47 mammals of the example: ten replications find length 9713.
TEST_F(MultSearch, FindsTheShortestTreesOfTheMammals) {
  const std::string data = std::string(XOL_SOURCE_DIR) + "/examples/laurasiatherian-dna.nex";
  run("procedure " + data + "; hold 1000;");
  ASSERT_EQ(nt, 47) << window.all();
  const std::vector<std::string> lines = run("mult;");
  EXPECT_EQ(reported_best_score(lines), 9713) << window.all();
  EXPECT_TRUE(has(lines, "Completed 10 random addition sequences.")) << window.all();
  const std::vector<double> lengths = reported_lengths();
  ASSERT_EQ(static_cast<int>(lengths.size()), trees_in_mem);
  for (const double length : lengths) EXPECT_EQ(length, 9713);
}

}  // namespace
