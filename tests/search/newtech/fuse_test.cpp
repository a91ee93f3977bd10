// Tree fusing on random data and trees: the score of a trial exchange,
// computed along the path to the root, equals the score of the whole fused
// tree under every weighting; fusing two trees, or a set of trees, never
// returns a tree longer than the best it started from; a pair that fusing
// leaves alone has no improving exchange that a brute-force search of the
// shared groups finds.
#include "search/newtech/fuse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/search.h"
#include "tests/search/random_search_data.h"
#include "trees/trees.h"

namespace {

enum class Weighting { equal, weights, implied, matrices, matrices_implied };

class Fusing : public SearchDataTest {
 protected:
  void data(Weighting w) {
    const bool implied = w == Weighting::implied || w == Weighting::matrices_implied;
    const bool unpacked = w == Weighting::matrices || w == Weighting::matrices_implied;
    random_data(10 + pick(20), 25, implied, unpacked);
    if (w == Weighting::weights) run("ccode /3 0 4 9; ccode /2 1 2 11.15;");
    schpack();
    ASSERT_NE(schtag, 0u) << window.all();
  }

  // tree with the clade of node v resolved anew at random (its internal
  // numbers reused).
  void reshape(std::vector<int>& tree, int v) {
    std::vector<int> below, inner;
    for (int x = 0; x < hinod; ++x) {
      if (x == v || x == ntax) continue;
      for (int y = x; y != ntax; y = tree[static_cast<size_t>(y)])
        if (tree[static_cast<size_t>(y)] == v) {
          (x < ntax ? below : inner).push_back(x);
          break;
        }
    }
    // Every node under v (found by climbing) is collected; terminals are the leaves.
    std::vector<int> roots = below;
    while (roots.size() > 2) {
      const size_t a = static_cast<size_t>(pick(static_cast<int>(roots.size())));
      std::swap(roots[a], roots.back());
      const int first = roots.back();
      roots.pop_back();
      const size_t b = static_cast<size_t>(pick(static_cast<int>(roots.size())));
      const int node = inner.back();
      inner.pop_back();
      tree[static_cast<size_t>(first)] = tree[static_cast<size_t>(roots[b])] = node;
      roots[b] = node;
    }
    tree[static_cast<size_t>(roots[0])] = tree[static_cast<size_t>(roots[1])] = v;
  }

  // Two trees sharing some groups resolved differently: b is a with a few
  // clades reshaped.
  std::vector<int> relative_of(const std::vector<int>& a) {
    std::vector<int> b = a;
    std::vector<int> size, order;
    std::vector<uint32_t> bits;
    clade_taxon_sets(b.data(), size, bits, nullptr, order);
    for (int k = 0; k < 3; ++k) {
      const int v = ntax + 1 + pick(hinod - ntax - 1);
      if (size[static_cast<size_t>(v)] >= 4) reshape(b, v);
    }
    return b;
  }

  // The donor node of the group of every receiver node (-1 when none), and
  // a terminal of each receiver node.
  void shared_groups(const std::vector<int>& a, const std::vector<int>& b, std::vector<int>& match,
                     std::vector<int>& left, std::vector<int>& size_b) {
    std::vector<int> size_a, order;
    std::vector<uint32_t> bits_a, bits_b;
    clade_taxon_sets(b.data(), size_b, bits_b, nullptr, order);
    clade_taxon_sets(a.data(), size_a, bits_a, &left, order);
    const size_t w = static_cast<size_t>((ntax + 31) / 32);
    match.assign(static_cast<size_t>(hinod), -1);
    for (int x = ntax + 1; x < hinod; ++x)
      for (int y = ntax + 1; y < hinod; ++y)
        if (std::equal(bits_a.begin() + static_cast<long>(x * w), bits_a.begin() + static_cast<long>(x * w + w),
                       bits_b.begin() + static_cast<long>(y * w)))
          match[static_cast<size_t>(x)] = y;
  }

  // Prepares the down-pass data of both trees as a fuse of the pair does.
  static double prepare_pair(std::vector<int>& a, std::vector<int>& b) {
    fuse_base_steps = basic_steps();
    std::vector<int> sizes(static_cast<size_t>(hinod), 0);
    for (int t = 0; t < ntax; ++t) {
      tnodsize[t] = 1;
      for (int** rows : {fuse_indsteps_a, fuse_indsteps_b})
        if (dopiwe && rows) std::fill(rows[t], rows[t] + totnc, 0);
    }
    fuse_steps = fuse_steps_b;
    fuse_indsteps = fuse_indsteps_b;
    contfuse_steps = contfuse_steps_b;
    contfuse_indsteps = contfuse_indsteps_b;
    fusoptimize(b.data(), 1, sizes.data());
    fuse_steps = fuse_steps_a;
    fuse_indsteps = fuse_indsteps_a;
    contfuse_steps = contfuse_steps_a;
    contfuse_indsteps = contfuse_indsteps_a;
    return fusoptimize(a.data(), 0, sizes.data());
  }

  static std::vector<int> exchanged(const std::vector<int>& a, const std::vector<int>& b, int g, int t,
                                    const std::vector<int>& size_b) {
    std::vector<int> out = a;
    cladzert(g, b.data(), out.data(), size_b.data(), t);
    return out;
  }
};

class TrialExchanges : public Fusing, public ::testing::WithParamInterface<Weighting> {};

TEST_P(TrialExchanges, ScoreAsTheWholeFusedTree) {
  int compared = 0;
  for (int round = 0; round < 12; ++round) {
    data(GetParam());
    std::vector<int> a = random_packed_tree();
    std::vector<int> b = relative_of(a);
    const double start = prepare_pair(a, b);
    EXPECT_DOUBLE_EQ(start, schoptimize(a.data(), 1));
    prepare_pair(a, b);
    std::vector<int> match, left, size_b;
    shared_groups(a, b, match, left, size_b);
    std::vector<double> trial(static_cast<size_t>(hinod), 0);
    for (int x = ntax + 1; x < hinod; ++x)
      if (match[static_cast<size_t>(x)] >= 0)
        trial[static_cast<size_t>(x)] = fuseval(x, a.data(), match[static_cast<size_t>(x)], b.data());
    for (int x = ntax + 1; x < hinod; ++x) {
      if (match[static_cast<size_t>(x)] < 0) continue;
      std::vector<int> fused = exchanged(a, b, match[static_cast<size_t>(x)], left[static_cast<size_t>(x)], size_b);
      EXPECT_NEAR(trial[static_cast<size_t>(x)], schoptimize(fused.data(), 1), 1e-6) << "node " << x;
      ++compared;
    }
  }
  EXPECT_GT(compared, 12);
}

INSTANTIATE_TEST_SUITE_P(Weightings, TrialExchanges,
                         ::testing::Values(Weighting::equal, Weighting::weights, Weighting::implied,
                                           Weighting::matrices, Weighting::matrices_implied));

// With one exchange a pair, the receiver gets strictly shorter whenever it
// changes; when it does not change, no single exchange of a shared group
// (other than the children of the guide's root) improves it.
TEST_F(Fusing, APairIsFusedOnlyForTheBetterAndMissesNoImprovingExchange) {
  Keep<int> one(choose_bestonly, 1), fork(fuseminfork, 2);
  int changed = 0, unchanged = 0;
  for (int round = 0; round < 30; ++round) {
    data(round % 3 == 0 ? Weighting::implied : Weighting::equal);
    std::vector<int> a = random_packed_tree();
    std::vector<int> b = relative_of(a);
    const double before = schoptimize(a.data(), 1);
    std::vector<int> receiver = a;
    fuse_base_steps = basic_steps();
    const int made = fusetwotrees(receiver.data(), b.data());
    const double after = schoptimize(receiver.data(), 1);
    if (made) {
      ++changed;
      EXPECT_LT(after, before);
      continue;
    }
    ++unchanged;
    EXPECT_EQ(receiver, a);
    std::vector<int> match, left, size_b;
    shared_groups(a, b, match, left, size_b);
    for (int x = ntax + 1; x < hinod; ++x) {
      if (match[static_cast<size_t>(x)] < 0) continue;
      // The nearest shared ancestor of x must not be the root.
      int up = a[static_cast<size_t>(x)];
      while (up != ntax && match[static_cast<size_t>(up)] < 0) up = a[static_cast<size_t>(up)];
      if (up == ntax) continue;
      std::vector<int> fused = exchanged(a, b, match[static_cast<size_t>(x)], left[static_cast<size_t>(x)], size_b);
      EXPECT_GE(schoptimize(fused.data(), 1), before) << "node " << x;
    }
  }
  EXPECT_GT(changed, 0);
  EXPECT_GT(unchanged, 0);
}

// Fusing a set: the best score returned is the best of the trees kept, and
// never worse than the best tree of the set; every tree kept is a whole
// binary tree.
TEST_F(Fusing, FusingASetKeepsNothingWorseThanItsBest) {
  for (int round = 0; round < 16; ++round) {
    data(round % 4 == 1 ? Weighting::implied : round % 4 == 2 ? Weighting::matrices : Weighting::equal);
    const int n = 2 + pick(4), rounds = 1 + pick(4);
    std::vector<std::vector<int>> trees;
    std::vector<int> base = random_packed_tree();
    double best_in = 1e10;
    for (int i = 0; i < n + rounds; ++i) {
      trees.push_back(i == 0 ? base : relative_of(trees[static_cast<size_t>(pick(std::max(i, 1)))]));
      if (i < n) best_in = std::min(best_in, schoptimize(trees.back().data(), 1));
    }
    std::vector<int*> list;
    for (auto& t : trees) list.push_back(t.data());
    int count = n;
    Keep<int> swap(fuseswapit, round % 2);
    const double best = dofuse(&count, list.data(), rounds, 0);
    EXPECT_LE(best, best_in);
    ASSERT_GE(count, n);
    ASSERT_LE(count, n + rounds);
    double best_kept = 1e10;
    for (int i = 0; i < count; ++i) {
      expect_whole_tree(trees[static_cast<size_t>(i)]);
      best_kept = std::min(best_kept, schoptimize(list[static_cast<size_t>(i)], 1));
    }
    EXPECT_DOUBLE_EQ(best, best_kept);
  }
}

}  // namespace
