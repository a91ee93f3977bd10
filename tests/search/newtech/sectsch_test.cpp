// The command sectsch judged by its results: on matrices simulated along a
// random tree (where mult finds the shortest length), each kind of
// sectorial search leaves every tree in memory with the length that the
// length report gives, never longer than before, and from random trees it
// finds shorter ones; the closing lines and refusals are the command's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "search/build/build.h"
#include "tests/support/random_fixtures.h"
#include "tests/support/search_options_kept.h"
#include "tests/support/search_results.h"
#include "tests/support/test_files.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

class Sectsch : public QuietInterpreterTest {
 protected:
  // Each case starts as a fresh program: the options of the searches that
  // the cases set are given back after each, and the data set goes.
  SearchOptionsKept options_kept;
  void TearDown() override {
    data_hooks.discard();
    QuietInterpreterTest::TearDown();
  }
  std::mt19937 rng{2513};
  ScratchDir scratch;

  // Reads a matrix from a file of its own (matrices outgrow a command line).
  void load(const std::string& matrix) {
    run("procedure " + scratch.write("data.xol", matrix + "\n") + ";");
    ASSERT_TRUE(mentions(window.lines(), "Matrix (")) << window.all();
  }

  // A matrix of taxa rows over chars binary characters that change along a
  // random tree with a few changes each, so that the tree is nearly optimal.
  std::string simulated_matrix(int taxa, int chars) {
    // The tree: each new taxon joins a random earlier node.
    std::vector<int> parent(static_cast<size_t>(2 * taxa), -1);
    int nodes = 1;  // node 0 is the root, taxa are nodes 1 .. taxa
    std::vector<int> taxon_node;
    for (int t = 0; t < taxa; ++t) {
      const int at = static_cast<int>(rng() % static_cast<unsigned>(nodes));
      parent[static_cast<size_t>(nodes)] = at;
      taxon_node.push_back(nodes++);
    }
    std::string text = "xread " + std::to_string(chars) + " " + std::to_string(taxa) + "\n";
    std::vector<std::string> rows(static_cast<size_t>(taxa));
    for (int c = 0; c < chars; ++c) {
      std::vector<int> state(static_cast<size_t>(nodes), 0);
      for (int v = 1; v < nodes; ++v) {
        const int flip = rng() % 100 < 12 ? 1 : 0;
        state[static_cast<size_t>(v)] = state[static_cast<size_t>(parent[static_cast<size_t>(v)])] ^ flip;
      }
      for (int t = 0; t < taxa; ++t)
        rows[static_cast<size_t>(t)] += static_cast<char>('0' + state[static_cast<size_t>(taxon_node[t])]);
    }
    for (int t = 0; t < taxa; ++t) text += "T" + std::to_string(t) + " " + rows[static_cast<size_t>(t)] + "\n";
    return text + ";";
  }

  // count random trees of all taxa, read into memory in place of the trees there.
  void read_random_trees(int taxa, int count) {
    std::string text = "keep 0; tread ";
    for (int k = 0; k < count; ++k) text += (k ? "*" : "") + join_at_random(single_taxa(taxa), rng);
    run(text + ";");
  }

  std::vector<double> lengths() { return reported_lengths(run("length;")); }

  // The score of the closing line "Sectorial search (KSS), best score: N.", -1 when none.
  static double closing_score(const std::vector<std::string>& lines, const std::string& kind) {
    const std::string head = "Sectorial search (" + kind + "SS), best score: ";
    for (const std::string& line : lines)
      if (line.rfind(head, 0) == 0) return std::stod(line.substr(head.size()));
    return -1;
  }
};

// Random, exclusive and diameter sectors from random trees: every tree keeps
// a length the length report confirms, none gets longer, the closing line
// names the best of them, and the searches shorten the random trees.
TEST_F(Sectsch, EveryKindShortensRandomTreesAndReportsTheirLength) {
  struct Kind {
    const char* command;
    const char* letter;
  };
  const Kind kinds[] = {
      {"sectsch = rss minsize 6 maxsize 20;", "R"}, {"sectsch = xss 3-4+2;", "X"}, {"sectsch = dss 50 4 tree 1;", "D"}};
  const int taxa = 48;
  load(simulated_matrix(taxa, 90));
  const double optimum = reported_best_score(run("mult 10;"));
  ASSERT_GT(optimum, 0) << window.all();
  for (const Kind& kind : kinds) {
    read_random_trees(taxa, 3);
    const std::vector<double> before = lengths();
    ASSERT_EQ(before.size(), 3u);
    const std::vector<std::string> lines = run(kind.command);
    const std::vector<double> after = lengths();
    ASSERT_EQ(after.size(), 3u) << kind.command << "\n" << window.all();
    for (size_t t = 0; t < after.size(); ++t) {
      EXPECT_LE(after[t], before[t]) << kind.command << " tree " << t;
      EXPECT_GE(after[t], optimum) << kind.command << " tree " << t;
    }
    const bool single = kind.letter[0] == 'D';
    const double best = single ? after[1] : *std::min_element(after.begin(), after.end());
    EXPECT_EQ(closing_score(lines, kind.letter), best) << kind.command << "\n" << window.all();
    if (single) {
      EXPECT_LT(after[1], before[1]) << window.all();
      EXPECT_EQ(after[0], before[0]);
      EXPECT_EQ(after[2], before[2]);
      EXPECT_TRUE(mentions(lines, "Analyzed a user-selected chunk of ")) << window.all();
    } else {
      for (size_t t = 0; t < after.size(); ++t) EXPECT_LT(after[t], before[t]) << kind.command << " tree " << t;
    }
  }
  // After a diameter search the kind in force is again the one before it.
  EXPECT_NE(closing_score(run("sectsch;"), "X"), -1) << window.all();
}

// Constraint sectors keep the trees within the constraint and never longer.
TEST_F(Sectsch, ConstraintSectorsKeepTheConstraint) {
  const int taxa = 40;
  load(simulated_matrix(taxa, 80));
  // A constraint of nested groups with many children each: T1 .. T12 with
  // the groups T13 .. T24 and T25 .. T39.
  const auto names = [](int from, int to) {
    std::string text;
    for (int t = from; t <= to; ++t) text += " T" + std::to_string(t);
    return text;
  };
  const std::string groups = "force = (T0 (" + names(1, 12) + " (" + names(13, 24) + ") (" + names(25, 39) + ")));";
  run(groups + " constrain =;");
  run("mult 3 = wagner;");
  const std::vector<double> before = lengths();
  const std::vector<std::string> lines = run("sectsch = css minfork 2 rounds 3;");
  const std::vector<double> after = lengths();
  ASSERT_EQ(after.size(), before.size()) << window.all();
  double shortened = 0;
  for (size_t t = 0; t < after.size(); ++t) {
    EXPECT_LE(after[t], before[t]) << window.all();
    shortened += before[t] - after[t];
  }
  EXPECT_GT(shortened, 0) << window.all();
  EXPECT_EQ(closing_score(lines, "C"), *std::min_element(after.begin(), after.end())) << window.all();
  for (int i = 0; i < trees_in_mem; ++i) EXPECT_EQ(mono_isok(gettre(i)), 1) << "tree " << i;
}

// The refusals of the command, with their exact texts.
TEST_F(Sectsch, Refusals) {
  load(simulated_matrix(12, 20));
  run("mult 1;");
  const struct {
    const char* command;
    const char* message;
  } cases[] = {
      {"sectsch ! ;", "Wrong argument for sectorial search: !"},
      {"sectsch = dss 14 2;", "DSS requires a single tree to be given"},
      {"sectsch = css;", "Constraint-based sectorial searches require constraints ON"},
      {"sectsch = slack 20;", "Memory slack for sectors can't be changed with '=' --use ':' instead"},
      {"sectsch = noxbuf;", "Usage of private buffer for sectors can't be changed with '=' --use ':' instead"},
      {"sectsch = xss 8 xeven;", "Can't divide tree in chunks of less than 10 nodes"},
  };
  for (const auto& c : cases) EXPECT_TRUE(mentions(run(c.command), c.message)) << c.command << "\n" << window.all();
}

// Exclusive sectors of trees of 20 to 26 taxa, where the least size of a
// sector may lie above the size at which sectors are cut: the cutting ends,
// and so do the searches, with random binary characters and with nothing
// but missing entries.
TEST_F(Sectsch, ExclusiveSectorsOfSmallTreesEnd) {
  const auto binary = [this](int taxa, bool missing) {
    std::string text = "xread 10 " + std::to_string(taxa) + "\n";
    for (int t = 0; t < taxa; ++t) {
      text += "T" + std::to_string(t) + " ";
      for (int c = 0; c < 10; ++c) text += missing ? '?' : static_cast<char>('0' + rng() % 2);
      text += "\n";
    }
    return text + ";";
  };
  const struct {
    int taxa;
    bool missing;
  } matrices[] = {{20, false}, {22, false}, {24, false}, {26, false}, {20, true}};
  for (const auto& [taxa, missing] : matrices) {
    load(binary(taxa, missing));
    for (int seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(std::to_string(taxa) + " taxa, seed " + std::to_string(seed) + (missing ? ", all missing" : ""));
      const std::vector<std::string> lines = run("rseed " + std::to_string(seed) + "; mult 1; sectsch = xss;");
      const std::vector<double> after = lengths();
      ASSERT_FALSE(after.empty()) << window.all();
      EXPECT_EQ(closing_score(lines, "X"), *std::min_element(after.begin(), after.end())) << window.all();
      EXPECT_TRUE(mentions(run("rseed " + std::to_string(seed) + "; xmult = xss;"), "Best score:")) << window.all();
    }
  }
}

}  // namespace
