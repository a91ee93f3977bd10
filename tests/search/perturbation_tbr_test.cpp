// The perturbation pass of TBR on random matrices and random trees, judged
// against every TBR rearrangement of the tree found a second way (on an
// undirected copy) and scored whole: a pass of one move leaves the tree or
// one rearrangement of it, in ratchet form never a longer one; from a TBR
// local optimum a pass in ratchet form wanders only among equally long
// trees or shorter ones, and stays put, reporting a single-tree island,
// exactly when no rearrangement is as short; the drift rule on a table of
// candidates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "search/swap/tbr_swap.h"
#include "tests/search/random_search_data.h"
#include "tests/search/tbr_neighbours.h"
#include "trees/trees.h"

namespace {

using namespace tbr_second_way;

class PerturbationTbr : public SearchDataTest {
 protected:
  void TearDown() override {
    tbring = 0;
    search_anc = nullptr;
    SearchDataTest::TearDown();
  }

  // Random data packed for searching, the buffer empty.
  void data(int taxa, int chars, bool implied, bool unpacked) {
    random_data(taxa, chars, implied, unpacked);
    schpack();
    tree_memory.trees_in_mem = 0;
    empty_treechklist();
    now_being_swapped = -1;
    suboptimal_limit = 1e10;
    numrearrangs = bigrearrangs = 0;
  }
};

struct Form {
  const char* name;
  bool implied, unpacked;
  int drift;
};
const Form forms[] = {
    {"ratchet, equal weights", false, false, 0}, {"ratchet, step matrices", false, true, 0},
    {"ratchet, implied", true, false, 0},        {"drift, equal weights", false, false, 1},
    {"drift, step matrices", false, true, 1},    {"drift, implied", true, false, 1},
};

// One move: the start tree or one TBR rearrangement of it, whole; in
// ratchet form under step counts no longer than the start tree.
TEST_F(PerturbationTbr, OneMoveGivesOneRearrangement) {
  for (int round = 0; round < 48; ++round) {
    const Form& f = forms[round % 6];
    SCOPED_TRACE(std::string(f.name) + ", round " + std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(data(5 + pick(8), 3 + pick(20), f.implied, f.unpacked));
    Keep<int> seed(ranseed, 1 + pick(1000));
    Keep<double> absolute(suboptimal, f.drift ? 1 + pick(3) : 0);
    Keep<double> relative(relative_suboptimal, f.drift ? 1 : 0);
    const std::vector<int> start = random_packed_tree();
    std::vector<int> tree = start;
    perttbrswap(tree.data(), f.drift, 1, 0);
    ASSERT_NO_FATAL_FAILURE(expect_whole_tree(tree));
    const Splits after = splits_of(tree);
    EXPECT_TRUE(after == splits_of(start) || tbr_neighbours(start).count(after));
    if (!f.drift && !f.implied) {
      const std::vector<double> light = light_scores({start, tree});
      EXPECT_LE(light[1], light[0] + 1e-9);
    }
    EXPECT_EQ(window.all().find("OOpps"), std::string::npos) << window.all();
    reset_interpreter();
  }
}

// Many moves under every kind of data: the tree stays whole, no move's
// running score disagrees with the tree's own, and the search packing
// scores the final tree as the light packing does.
TEST_F(PerturbationTbr, ManyMovesLeaveAWholeTree) {
  for (int round = 0; round < 24; ++round) {
    const Form& f = forms[round % 6];
    SCOPED_TRACE(std::string(f.name) + ", round " + std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(data(6 + pick(10), 5 + pick(20), f.implied, f.unpacked));
    Keep<int> seed(ranseed, 1 + pick(1000));
    Keep<int> safe(use_safe_unclip, round % 4 == 3);
    Keep<double> absolute(suboptimal, f.drift ? 1 + pick(3) : 0);
    Keep<double> relative(relative_suboptimal, f.drift ? 0.5 : 0);
    std::vector<int> tree = random_packed_tree();
    perttbrswap(tree.data(), f.drift, 30, round % 3 == 0 ? 50 : 0);
    ASSERT_NO_FATAL_FAILURE(expect_whole_tree(tree));
    EXPECT_EQ(window.all().find("OOpps"), std::string::npos) << window.all();
    const double score = schoptimize(std::vector<int>(tree).data(), 1);
    EXPECT_NEAR(light_scores({tree})[0], score, 1e-6);
    reset_interpreter();
  }
}

// From a TBR local optimum: with an equally long rearrangement the pass
// moves (its 25 moves never to a longer tree, though one may lead on to a
// shorter one); without one it makes a whole cycle of clips, leaves the
// tree and reports the island.
TEST_F(PerturbationTbr, RatchetFormStaysOnItsIsland) {
  int islands = 0, walks = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(data(5 + pick(6), 4 + pick(14), false, round % 2 == 1));
    Keep<int> seed(ranseed, 1 + pick(1000));
    std::vector<int> tree = random_packed_tree();
    tbrswap(tree.data(), 0, 0);
    const std::vector<int> start = tree;
    std::vector<std::vector<int>> trees{start};
    for (const auto& [s, t] : tbr_neighbours(start)) trees.push_back(t);
    const std::vector<double> light = light_scores(trees);
    bool equal = false;
    for (size_t i = 1; i < light.size(); ++i) equal = equal || light[i] < light[0] + 1e-9;
    wipetag(&schtag);
    schpack();
    single_tree_island = -1;
    perttbrswap(tree.data(), 0, 25, 0);
    if (equal) {
      ++walks;
      EXPECT_EQ(single_tree_island, 0);
      EXPECT_LE(light_scores({tree})[0], light[0] + 1e-9);
    } else {
      ++islands;
      EXPECT_EQ(single_tree_island, 1);
      EXPECT_EQ(splits_of(tree), splits_of(start));
    }
    reset_interpreter();
  }
  // Both outcomes were met.
  EXPECT_GT(islands, 0);
  EXPECT_GT(walks, 0);
}

}  // namespace

namespace {

// The relative fit difference the drift rule is shown, case by case.
double shown_rfd = 0;
double shown_relative_fit_difference(int, int) { return shown_rfd; }

// A seed after which the first rand() % 100 is draw.
unsigned seed_drawing(int draw) {
  for (unsigned s = 1;; ++s) {
    std::srand(s);
    if (std::rand() % 100 == draw) return s;
  }
}

// The drift rule with the rejection factor 3: a candidate x against the
// clip's former cost 10, the worsening taken so far, the draw, the move's
// relative fit difference and the relative limit; whether it is taken and
// the worsening after. The threshold is draw / ((2 worsening + x - 10) 100)
// times 4; the relative worsening (x - 10) / x and the fit difference must
// both be within it.
TEST(DriftRule, TakesWorseMovesByTheirDrawAndWorsening) {
  struct Case {
    double x, worsening;
    int draw;
    double rfd, limit;
    bool taken;
    double after;
  };
  const Case cases[] = {
      {12, 0, 50, 0.5, 0.6, true, 2},   // threshold 1.0
      {12, 0, 50, 0.7, 0.6, false, 0},  // fit difference above the limit
      {12, 0, 4, 0.1, 1, false, 0},     // threshold 0.08 below 2 / 12
      {12, 0, 10, 0.19, 1, true, 2},    // threshold 0.2
      {12, 0, 10, 0.25, 1, false, 0},   // fit difference above the threshold
      {12, 3, 50, 0.1, 1, true, 5},     // threshold 0.25
      {12, 9, 50, 0.1, 1, false, 9},    // threshold 0.1 below 2 / 12
      {9, 3, 0, 1, 0, true, 2},         // better: taken, whatever the draw, and paid back
      {10, 0, 0, 1, 0, true, 0},        // as good: taken
      {8, 1, 0, 1, 0, true, 0},         // the worsening never below 0
  };
  Keep<double (*)(int, int)> rfd(score_checkers.relative_fit_difference, shown_relative_fit_difference);
  Keep<double> factor(drift_settings.dftxfactor, 3.0);
  for (const Case& c : cases) {
    SCOPED_TRACE("x " + std::to_string(c.x) + ", draw " + std::to_string(c.draw));
    Keep<double> limit(relative_suboptimal, c.limit);
    shown_rfd = c.rfd;
    PerturbationRule rule;
    rule.drift = true;
    rule.reference = 10;
    rule.worsening = c.worsening;
    std::srand(seed_drawing(c.draw));
    EXPECT_EQ(rule.takes(1, 2, c.x), c.taken);
    EXPECT_DOUBLE_EQ(rule.worsening, c.after);
  }
  // The ratchet form takes every candidate that reaches it.
  PerturbationRule ratchet;
  ratchet.reference = 10;
  EXPECT_TRUE(ratchet.takes(1, 2, 15));
}

}  // namespace
