// The implied-weights bookkeeping at a clip against whole-tree passes: the
// counters after the clip are those of the tree without the subtree (its
// rest and the subtree scored apart), the clip's cost is the difference of
// the two fits, the exact score of every move is the fit of the tree after
// it, the reversal gives every counter back, and the best candidate is the
// lowest exact score.
#include <gtest/gtest.h>

#include <vector>

#include "core/core.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/search.h"
#include "tests/search/random_search_data.h"
#include "trees/trees.h"

namespace {

class IwBookkeeping : public SearchDataTest {
 protected:
  void TearDown() override {
    suboptimal = 0;
    suboptimal_limit = 1e10;
    SearchDataTest::TearDown();
  }

  static std::vector<int> counters() {
    std::vector<int> c;
    for (int i = 0; i < totnc; ++i) c.push_back(indcc[i].steps);
    for (int i = 0; i < num_cont; ++i) c.push_back(contcodes[i].steps);
    return c;
  }
  static void set_counters(const std::vector<int>& c) {
    for (int i = 0; i < totnc; ++i) indcc[i].steps = c[static_cast<size_t>(i)];
    for (int i = 0; i < num_cont; ++i) contcodes[i].steps = c[static_cast<size_t>(totnc + i)];
  }
};

TEST_F(IwBookkeeping, ClipCountersAndExactMoveScores) {
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    random_data(5 + pick(12), 3 + pick(30), true, true);
    schpack();
    ASSERT_TRUE(dopiwe);
    const std::vector<int> tree = random_packed_tree();
    int x;
    do x = 1 + pick(hinod - 1);
    while (x == ntax || tree[static_cast<size_t>(x)] == ntax);
    const int p = tree[static_cast<size_t>(x)];
    const std::vector<bool> sub = below(tree, x);
    int s = -1;
    for (int v = 0; v < hinod; ++v)
      if (v != x && v != ntax && tree[static_cast<size_t>(v)] == p) s = v;
    std::vector<int> cut = tree;
    cut[static_cast<size_t>(s)] = tree[static_cast<size_t>(p)];
    cut[static_cast<size_t>(p)] = 0;
    for (int v = 0; v < hinod; ++v)
      if (sub[static_cast<size_t>(v)]) cut[static_cast<size_t>(v)] = 0;

    // The fit of the tree after each move of x.
    std::vector<int> dests;
    std::vector<double> after;
    for (int d = 0; d < hinod; ++d) {
      if (d == ntax || sub[static_cast<size_t>(d)] || d == p) continue;
      std::vector<int> t = cut;
      for (int v = 0; v < hinod; ++v)
        if (sub[static_cast<size_t>(v)]) t[static_cast<size_t>(v)] = tree[static_cast<size_t>(v)];
      t[static_cast<size_t>(p)] = cut[static_cast<size_t>(d)];
      t[static_cast<size_t>(d)] = p;
      dests.push_back(d);
      after.push_back(schoptimize(t.data(), 1));
    }
    std::vector<int> whole_tree = tree;
    const double whole = schoptimize(whole_tree.data(), 1);
    const std::vector<int> whole_counters = counters();

    // The clipped tree: the rest passed whole, the subtree's own steps added.
    std::vector<std::vector<int>> kids(static_cast<size_t>(hinod));
    for (int v = 0; v < hinod; ++v)
      if (v != ntax && sub[static_cast<size_t>(v)] && v != x)
        kids[static_cast<size_t>(tree[static_cast<size_t>(v)])].push_back(v);
    schoptimize(cut.data(), 3);
    auto subtree = [&](int v, auto&& self) -> void {
      if (v < ntax) return;
      lef[v] = kids[static_cast<size_t>(v)][0];
      rig[v] = kids[static_cast<size_t>(v)][1];
      self(lef[v], self);
      self(rig[v], self);
      if (nc8 > 0) dodn_piwe(v);
      if (have_unpacked) xdodn(v);
    };
    subtree(x, subtree);
    const double clipped = calculate_tree_fits();
    const std::vector<int> clipped_counters = counters();

    set_counters(whole_counters);
    double saving = piwe_clip_steps(pem[s].row[ROW_BRANCH], pem[x].row[ROW_DOWN]);
    if (have_unpacked) saving = piwe_clip_steps_unpacked(x, s, saving);
    ASSERT_EQ(counters(), clipped_counters);
    ASSERT_NEAR(saving, whole - clipped, 1e-9);

    for (size_t i = 0; i < dests.size(); ++i)
      ASSERT_NEAR(piwe_full_move_score(x, dests[i]), after[i], 1e-9) << "destination " << dests[i];

    // The best candidate: the first of the lowest exact scores.
    const int n = static_cast<int>(dests.size());
    size_t lowest = 0;
    for (size_t i = 1; i < dests.size(); ++i)
      if (after[i] < after[lowest] - 1e-8) lowest = i;
    struct Case {
      double subopt, start;
      bool found;
    };
    const Case cases[] = {{0, 1e9, true}, {0, after[lowest] - 0.5, false}, {0.05, 0, true}};
    for (const Case& c : cases) {
      for (int i = 0; i < n; ++i) gooddest[i] = CandidateMove{0, 0, 0, dests[static_cast<size_t>(i)]};
      suboptimal = c.subopt;
      suboptimal_limit = 1e10;
      CandidateMove* best = nullptr;
      int destination = -77;
      const double got = piwe_best_destination(gooddest + n, &best, x, &destination, c.start);
      const double limit = c.subopt ? after[lowest] + c.subopt : c.found ? after[lowest] : c.start;
      if (c.found) {
        EXPECT_NEAR(got, after[lowest], 1e-9);
        EXPECT_EQ(best, gooddest + lowest);
        EXPECT_EQ(destination, dests[lowest]);
      } else {
        EXPECT_EQ(got, c.start);
        EXPECT_EQ(best, nullptr);
        EXPECT_EQ(destination, -77);
      }
      for (int i = 0; i < n; ++i)
        EXPECT_EQ(gooddest[i].destination,
                  after[static_cast<size_t>(i)] > limit + 1e-9 ? -1 : dests[static_cast<size_t>(i)]);
    }

    piwe_unclip_steps(x, s);
    ASSERT_EQ(counters(), whole_counters);
    reset_interpreter();
  }
}

}  // namespace
