// The ratchet and tree drifting judged by their results: on random weighted
// matrices small enough for alltrees, each (alone, and inside mult) takes a
// Wagner tree to the least length of all trees, every tree kept has that
// length in the length report, and the character weights are as they were;
// the same seed gives the same trees; on the 47 mammals shipped with the
// examples the ratchet takes a Wagner tree to length 9713.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "search/build/build.h"
#include "search/search.h"
#include "tests/search/least_length_search.h"
#include "tests/support/search_results.h"
#include "tests/support/test_paths.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

class RatchetAndDrift : public LeastLengthSearchTest {
 protected:
  RatchetAndDrift() : LeastLengthSearchTest(9090) {}

  static std::vector<int> weights() {
    std::vector<int> w;
    for (int c = 0; c < nc; ++c) w.push_back(charcodes[c].weight);
    return w;
  }
};

// Each search from a Wagner tree ends with trees of the least length only.
TEST_F(RatchetAndDrift, ReachTheLeastLengthOfAllTrees) {
  const char* searches[] = {"ratchet=iter 10;", "drift=iter 10;", "ratchet:iter 4; mult 2=tbr ratchet nodrift;",
                            "mult 2=tbr noratchet drift;"};
  for (int round = 0; round < 12; ++round) {
    const char* search = searches[round % 4];
    SCOPED_TRACE(std::string(search) + " round " + std::to_string(round));
    const int taxa = 6 + round % 3, chars = 6 + pick(10);
    double least = 0;
    ASSERT_NO_FATAL_FAILURE(read_weighted_random(taxa, chars, least));
    const std::vector<int> before = weights();
    run("keep 0; rseed " + std::to_string(1 + round) + "; mult 1=wagner noratchet nodrift;");
    run(search);
    EXPECT_EQ(window.all().find("OOpps"), std::string::npos) << window.all();
    EXPECT_EQ(weights(), before);
    const std::vector<double> kept = lengths();
    ASSERT_FALSE(kept.empty()) << window.all();
    for (const double length : kept) EXPECT_EQ(length, least) << window.all();
  }
}

// The same seed gives the same trees, for both searches.
TEST_F(RatchetAndDrift, TheSameSeedGivesTheSameTrees) {
  ASSERT_NO_FATAL_FAILURE(read_random(16, 30));
  for (const char* search : {"ratchet=iter 6;", "drift=iter 6;"}) {
    const std::string text = std::string("keep 0; rseed 11; mult 1=wagner;") + search;
    run(text);
    const std::vector<std::vector<int>> first = trees();
    ASSERT_FALSE(first.empty());
    run(text);
    EXPECT_EQ(trees(), first) << search;
  }
}

// The 47 mammals of the example: the ratchet takes a Wagner tree to 9713.
TEST_F(RatchetAndDrift, TheRatchetFindsTheShortestTreesOfTheMammals) {
  const std::string data = std::string(XOL_SOURCE_DIR) + "/examples/laurasiatherian-dna.nex";
  run("procedure " + data + "; hold 1000; rseed 1; mult 1=wagner;");
  ASSERT_EQ(nt, 47) << window.all();
  const std::vector<std::string> lines = run("ratchet=iterations 50;");
  EXPECT_TRUE(has(lines, "50 ratchet iterations completed.")) << window.all();
  const std::vector<double> kept = lengths();
  ASSERT_EQ(static_cast<int>(kept.size()), trees_in_mem);
  for (const double length : kept) EXPECT_EQ(length, 9713);
}

}  // namespace
