// Reduced packings of sectors: which fields of the whole packing a sector
// keeps, and the whole packing given back intact after one was set aside.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "optim/packing.h"
#include "search/search.h"
#include "tests/support/test_session.h"
#include "tests/support/tree_test_util.h"
#include "trees/trees.h"

namespace {

struct FieldCase {
  const char* what;
  int group;
  std::vector<uint32_t> values;
  uint32_t kept;
  int new_group;
};

TEST(ReducedFieldRule, KeepsStatesSeenTwiceUnlessCommonToAll) {
  const uint32_t miss16 = 0xFFFF;
  const std::vector<FieldCase> cases = {
      {"binary: state 2 seen once, 3 is missing", 0, {1, 1, 2, 3}, 0, -1},
      {"binary: both states twice", 0, {1, 2, 1, 2}, 3, 0},
      {"binary: both twice, with missing", 0, {3, 1, 2, 3, 1, 2}, 3, 0},
      {"4-bit: states 0, 1 and 2 each in two terminals", 1, {1, 3, 2, 4, 4}, 7, 1},
      {"4-bit: every terminal holds state 0", 1, {1, 3, 1, 1}, 0, -1},
      {"4-bit: two states kept go to group 0", 1, {1, 1, 2, 2, 4}, 3, 0},
      {"4-bit: missing terminals add nothing", 1, {15, 15, 1, 2}, 0, -1},
      {"8-bit: five states go to group 2", 2, {1, 1, 2, 2, 4, 4, 8, 8, 16, 16}, 31, 2},
      {"8-bit: four states go to group 1", 2, {0x11, 0x11, 2, 2, 4, 4}, 0x17, 1},
      {"16-bit: nine states stay", 3, {0x1FF, 0x1FF, 3, 4}, 0x1FF, 3},
      {"16-bit: six states to group 2", 3, {0x3F, 0x3E, 0x01, miss16}, 0x3F, 2},
      {"16-bit: state 0 common to all", 3, {0x7, 0x7, miss16, 1}, 0, -1},
      {"16-bit: three states, no common one", 3, {0x3, 0x6, 0x5}, 0x7, 1},
      {"32-bit: two states to group 0", 4, {0x10000, 0x10000, 1, 1, ~0u}, 0x10001, 0},
      {"32-bit: nine states stay 32-bit", 4, {0x1FF00000, 0x1FF00000, 1}, 0x1FF00000, 4},
  };
  for (const FieldCase& c : cases) {
    const ReducedField r = red_field_rule(c.values.data(), static_cast<int>(c.values.size()), c.group);
    EXPECT_EQ(r.kept, c.kept) << c.what;
    EXPECT_EQ(r.group, c.new_group) << c.what;
  }
}

class ReducedPacking : public QuietInterpreterTest {
 protected:
  std::mt19937 rng{4109};
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  // Random characters of 2 to 10 states, some additive, some of weight 2,
  // some Sankoff.
  void random_data(int taxa, int chars) {
    std::string text = "piwe-; nstates 16; xread " + std::to_string(chars) + " " + std::to_string(taxa) + "\n";
    std::vector<int> states(static_cast<size_t>(chars));
    for (int& s : states) s = 2 + pick(9);
    for (int t = 0; t < taxa; ++t) {
      text += "T" + std::to_string(t) + " ";
      for (int c = 0; c < chars; ++c) {
        const int s = pick(states[static_cast<size_t>(c)] + 1);
        text += s == states[static_cast<size_t>(c)] ? '?' : static_cast<char>(s < 10 ? '0' + s : 'A' + s - 10);
      }
      text += "\n";
    }
    text += ";\n";
    for (int c = 0; c < chars; ++c) {
      const std::string n = std::to_string(c);
      switch (pick(5)) {
        case 0:
          text += "ccode + " + n + ";";
          break;
        case 1:
          text += "ccode /2 " + n + ";";
          break;
        case 2:
          text += "ccode ( " + n + "; costs " + n + " = 0/1 2 0/2 3 1/2 2;";
          break;
        default:
          break;
      }
    }
    run(text);
    ASSERT_NE(datatag, 0u) << window.all();
  }
};

// Scores of random trees on the whole packing are the same after the packing
// was set aside, overwritten and given back; a forgotten packing is not given back.
TEST_F(ReducedPacking, WholePackingComesBackExactly) {
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    random_data(6 + pick(14), 3 + pick(30));
    if (round % 3 == 2) run("piwe=;");
    schpack();
    std::vector<std::vector<int>> trees;
    std::vector<double> scores;
    for (int k = 0; k < 4; ++k) {
      trees.push_back(random_active_tree(rng));
      pack_one_tree(trees.back().data());
      scores.push_back(schoptimize(trees.back().data(), 1));
    }
    const int whole_ntax = ntax, whole_cells = char_cells;
    PackedNodeSets* const whole_pem = pem;
    debuf_reduced_data(0);
    EXPECT_EQ(reduced_packing_saved, 1);
    // What a sector's packing would put in their place.
    ntax = 3;
    hinod = 5;
    nc2 = nc4 = nc8 = nc16 = nc32 = ncsan16 = ncsan32 = 1;
    char_cells = totnc = num_packed_chars = belowsan = 1;
    step_lag = 12345;
    indcc = nullptr;
    globwts = nullptr;
    pem = nullptr;
    wkcostmat = nullptr;
    contmat = nullptr;
    uniform_weights = store_individual_weights = 1;
    debuf_reduced_data(1);
    EXPECT_EQ(reduced_packing_saved, 0);
    EXPECT_EQ(ntax, whole_ntax);
    EXPECT_EQ(char_cells, whole_cells);
    EXPECT_EQ(pem, whole_pem);
    for (size_t k = 0; k < trees.size(); ++k) EXPECT_EQ(schoptimize(trees[k].data(), 1), scores[k]);
    // Forgetting: a later restore leaves the globals as they are.
    debuf_reduced_data(0);
    ntax = 3;
    debuf_reduced_data(2);
    debuf_reduced_data(1);
    EXPECT_EQ(ntax, 3);
    ntax = whole_ntax;
  }
}

// A continuous character is kept exactly when the smallest length over all
// trees of the terminals differs from the length of a star; both are found
// here by brute force over every value of a small scale.
TEST(ReducedContinuousRule, KeptWhenSomeTreeIsShorterThanTheStar) {
  std::mt19937 rng(110);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  for (int round = 0; round < 400; ++round) {
    const int count = 2 + pick(6);
    std::vector<uint32_t> v(static_cast<size_t>(count));
    std::vector<int> lo(v.size()), hi(v.size());
    for (size_t j = 0; j < v.size(); ++j) {
      if (pick(6) == 0) {
        v[j] = 0xFFFF0000u;
        lo[j] = -1;
        continue;
      }
      lo[j] = pick(30);
      hi[j] = lo[j] + (pick(3) == 0 ? pick(8) : 0);
      v[j] = static_cast<uint32_t>(hi[j]) << 16 | static_cast<uint32_t>(lo[j]);
    }
    auto dist = [&](int x, size_t j) { return lo[j] < 0 ? 0 : x < lo[j] ? lo[j] - x : x > hi[j] ? x - hi[j] : 0; };
    // The star: one value for the centre.
    int star = 1 << 30;
    for (int x = 0; x < 40; ++x) {
      int sum = 0;
      for (size_t j = 0; j < v.size(); ++j) sum += dist(x, j);
      star = std::min(star, sum);
    }
    // The shortest tree: a path through the ranges sorted by position costs
    // the gap between the outermost ones, and no tree can cost less.
    int top = -1, bottom = 1 << 30;
    bool any = false;
    for (size_t j = 0; j < v.size(); ++j)
      if (lo[j] >= 0) {
        any = true;
        top = std::max(top, lo[j]);
        bottom = std::min(bottom, hi[j]);
      }
    const int expected = any && std::max(0, top - bottom) < star;
    EXPECT_EQ(red_continuous_kept(v.data(), count), expected) << "round " << round;
  }
}

}  // namespace
