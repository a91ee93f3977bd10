// The fixed-pivot search judged by its results: from random trees of random
// matrices it never ends with a best tree longer than before, every tree it
// keeps has the length that an independent count gives and that `length;`
// reports, the starting trees stay as they were unless goback is on; on
// matrices whose characters are groups of one tree it reaches their least
// length (one step a character), and with noise it reaches what mult finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "tests/support/brute_lengths.h"
#include "tests/support/random_matrices.h"
#include "tests/support/search_results.h"
#include "tests/support/test_session.h"
#include "tests/support/tree_test_util.h"
#include "trees/tree_store.h"
#include "trees/trees.h"

namespace {

class Pfijo : public QuietInterpreterTest, protected RandomMatrices {
 protected:
  Pfijo() : RandomMatrices(2606) {}

  Matrix matrix;

  void read(const Matrix& m, int slack = 50) {
    matrix = m;
    // Chunks reach half the taxa: their narrower fields may take more
    // records than the whole packing holds, so room is set aside.
    run(xread_text(m) + "\nhold 1000; pfijo: slack " + std::to_string(slack) + ";");
    ASSERT_NE(datatag, 0u) << window.all();
  }

  // A matrix whose first chars characters each give one group of a random
  // tree (2 to taxa - 2 taxa) state 1, followed by noisy random binary
  // characters: without noise the least length is one step a character.
  Matrix tree_matrix(int taxa, int chars, int noisy) {
    std::vector<std::vector<int>> groups, open;
    for (int t = 0; t < taxa; ++t) open.push_back({t});
    while (open.size() > 1) {
      const size_t a = static_cast<size_t>(pick(static_cast<int>(open.size())));
      std::vector<int> joined = open[a];
      open.erase(open.begin() + static_cast<long>(a));
      const size_t b = static_cast<size_t>(pick(static_cast<int>(open.size())));
      joined.insert(joined.end(), open[b].begin(), open[b].end());
      open.erase(open.begin() + static_cast<long>(b));
      if (joined.size() >= 2 && static_cast<int>(joined.size()) <= taxa - 2) groups.push_back(joined);
      open.push_back(joined);
    }
    Matrix m(static_cast<size_t>(taxa), std::vector<uint32_t>(static_cast<size_t>(chars + noisy), 1u));
    for (int c = 0; c < chars; ++c)
      for (const int t : groups[static_cast<size_t>(pick(static_cast<int>(groups.size())))])
        m[static_cast<size_t>(t)][static_cast<size_t>(c)] = 2u;
    for (int c = chars; c < chars + noisy; ++c)
      for (int t = 0; t < taxa; ++t) m[static_cast<size_t>(t)][static_cast<size_t>(c)] = 1u << pick(2);
    return m;
  }

  // The length of tree i of the buffer counted here, character by character.
  int counted_length(int i) const {
    const int* tree = gettre(i);
    std::vector<std::vector<int>> children(static_cast<size_t>(nodz));
    for (int v = 0; v < nodz; ++v)
      if (v != nt && (v < nt || tree[v] > 0)) children[static_cast<size_t>(tree[v])].push_back(v);
    int total = 0;
    for (size_t c = 0; c < matrix[0].size(); ++c) {
      uint32_t all = 0;
      for (const auto& row : matrix) all |= row[c];
      const int n = 32 - __builtin_clz(all);
      const Costs cost = [](int s, int t) { return s == t ? 0 : 1; };
      std::function<StateCosts(int)> costs = [&](int v) {
        if (v < nt) return leaf(matrix[static_cast<size_t>(v)][c], n);
        std::vector<StateCosts> below;
        for (const int k : children[static_cast<size_t>(v)]) below.push_back(costs(k));
        return join(below, cost);
      };
      total += root_length(costs(nt));
    }
    return total;
  }

  std::vector<int> counted_lengths() const {
    std::vector<int> all;
    for (int i = 0; i < trees_in_mem; ++i) all.push_back(counted_length(i));
    return all;
  }

  // The score of the closing line, -1 when none.
  static double closing_score(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      const size_t at = line.find("Pinon Fijo, best score: ");
      if (at == std::string::npos) continue;
      std::istringstream in(line.substr(at + 24));
      double score = -1;
      in >> score;
      return score;
    }
    return -1;
  }

  static std::vector<std::vector<int>> canonical_trees(int n) {
    std::vector<std::vector<int>> all;
    for (int i = 0; i < n; ++i) all.push_back(canonical_tree(std::vector<int>(gettre(i), gettre(i) + nodz)));
    return all;
  }
};

// Whatever the options, the best tree after is no longer than the best one
// before, every tree has the length counted here and reported by length,
// the shortest tree kept is no longer than the cycles' best score (without
// drifting, exactly as long), and without goback the starting trees are
// kept as they were (with goback they are improved).
TEST_F(Pfijo, KeepsNoLongerTreesWithTheirLengths) {
  const char* options[] = {
      "", "goback", "autofuse 2 2", "drift 0", "phtus 100 drift 1", "nokeepall", "phtus 1 drift 2 0 0", "chunksize 20"};
  int round = 0;
  for (const char* option : options) {
    SCOPED_TRACE(std::string(option) + ", round " + std::to_string(round));
    // With chunks of 20 taxa, 40 taxa or more keep 10 a chunk.
    const int taxa = std::string(option) == "chunksize 20" ? 44 : 30 + pick(14), chars = 10 + pick(20);
    ASSERT_NO_FATAL_FAILURE(read(random_matrix(taxa, chars, 2, 4, 20)));
    // Each option starts from the settings of a fresh program.
    run("pfijo: nogoback keepall autofuse 0 drift 4 3 0.1 phtus 95; rseed " + std::to_string(++round) +
        "; randtrees 3;");
    const std::vector<int> before = counted_lengths();
    const std::vector<std::vector<int>> starting = canonical_trees(3);
    const std::vector<std::string> lines = run(std::string("pfijo=numsels 3 ") + option + ";");
    const double best = closing_score(lines);
    ASSERT_GT(best, 0) << window.all();
    const std::vector<int> after = counted_lengths();
    const std::string text = option;
    ASSERT_GT(after.size(), text == "nokeepall" ? 0u : 3u) << window.all();
    EXPECT_EQ(reported_lengths(run("length;")), std::vector<double>(after.begin(), after.end()));
    const int least = *std::min_element(after.begin(), after.end());
    EXPECT_LE(least, *std::min_element(before.begin(), before.end()));
    EXPECT_LE(least, best);
    if (text == "drift 0") {
      EXPECT_EQ(least, best);
    }
    if (text == "nokeepall") {
      for (const int length : after) EXPECT_EQ(length, least);
    } else if (text == "goback") {
      // Each random starting tree gives way to the tree its cycles ended on.
      for (size_t i = 0; i < 3; ++i) EXPECT_LT(after[i], before[i]) << "tree " << i;
    } else {
      EXPECT_EQ(canonical_trees(3), starting);
    }
    for (int i = 0; i < trees_in_mem; ++i) EXPECT_TRUE(assertree(gettre(i))) << "tree " << i;
  }
}

// From random trees it reaches one step a character on tree-like
// matrices, and with noisy characters the best score of mult.
TEST_F(Pfijo, ReachesTheShortestTrees) {
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int taxa = 30 + pick(16), chars = 20 + pick(15);
    ASSERT_NO_FATAL_FAILURE(read(tree_matrix(taxa, chars, 0)));
    run("rseed " + std::to_string(round + 1) + "; randtrees 2;");
    EXPECT_EQ(closing_score(run("pfijo=numsels 6;")), chars) << window.all();

    ASSERT_NO_FATAL_FAILURE(read(tree_matrix(taxa, chars, 4)));
    const double found = reported_best_score(run("rseed 1; mult=rep 20;"));
    ASSERT_GT(found, 0) << window.all();
    run("keep 0; rseed " + std::to_string(round + 1) + "; randtrees 2;");
    EXPECT_LE(closing_score(run("pfijo=numsels 10;")), found) << window.all();
  }
}

// A chunk whose small data set needs more room than the slack for sectors
// leaves gets room of its own: the run without slack goes on, finds what it
// finds with the room set aside by a slack, and leaves trees whose lengths
// are those the program reports for them.
TEST_F(Pfijo, AChunkNeedingMoreRoomThanTheSlackGetsIt) {
  ASSERT_NO_FATAL_FAILURE(read(random_matrix(40, 25, 4, 4, 0), 0));
  double best[2] = {};
  for (const int slack : {0, 80}) {
    SCOPED_TRACE("slack " + std::to_string(slack));
    run("keep 0; rseed 1; randtrees 2; pfijo: slack " + std::to_string(slack) + ";");
    const std::vector<int> before = counted_lengths();
    const std::vector<std::string> lines = run("pfijo=numsels 2;");
    EXPECT_FALSE(mentions(lines, "Out of memory re-packing data for sectorial searches.")) << window.all();
    best[slack ? 1 : 0] = closing_score(lines);
    EXPECT_LT(best[slack ? 1 : 0], *std::min_element(before.begin(), before.end())) << window.all();
    const std::vector<int> after = counted_lengths();
    EXPECT_EQ(reported_lengths(run("length;")), std::vector<double>(after.begin(), after.end()));
  }
  EXPECT_EQ(best[0], best[1]);
}

// Refusals that the data decide.
TEST_F(Pfijo, RefusesWhatItCannotSearch) {
  struct Case {
    const char* setup;
    const char* command;
    const char* message;
  };
  const Case cases[] = {
      {"", "pfijo;", "Tree(s) are required"},
      {"randtrees 1; piwe + 3;", "pfijo;", "Cannot run pinon fijo under auto-weighted optimization"},
      {"randtrees 1; hold 10;", "pfijo=numsels 5 drift 0;", "Must increase max. trees to 11 or more"},
      {"randtrees 1;", "pfijo 1;", "Tree number 1"},
      {"randtrees 1;", "pfijo/;", "Wrong argument for pinon fijo: /"},
      {"taxcode - 1 2 3 4 5 6; randtrees 1;", "pfijo;", "Can't divide tree in chunks of less than 10 nodes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup + std::string(" ") + c.command);
    ASSERT_NO_FATAL_FAILURE(read(random_matrix(31, 12, 2, 3, 0)));
    run(std::string("piwe -; rseed 5;") + c.setup);
    EXPECT_TRUE(mentions(run(c.command), c.message)) << window.all();
  }
}

}  // namespace
