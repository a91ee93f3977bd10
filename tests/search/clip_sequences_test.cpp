// The preprocessed clipping sequence against scores computed field by field
// over the neighbourhood of every node, the destination and rerooting lists
// of the limited swappers against the nodes of the two parts of a clipped
// tree, and the arithmetic of the rearrangements counter.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "core/core.h"
#include "optim/optim.h"
#include "search/build/build.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "tests/search/random_search_data.h"
#include "trees/trees.h"

namespace {

class ClipSequences : public SearchDataTest {
 protected:
  std::vector<int> tree, list;

  void TearDown() override {
    prearranglist = nullptr;
    use_treeconstraints = 0;
    nodeisfix = nullptr;
    SearchDataTest::TearDown();
  }

  // The clipping sequence of the tree, in entries 1 .. hinod - 1.
  std::vector<int> clip_sequence() {
    list.assign(static_cast<size_t>(hinod), 0);
    prearranglist = list.data();
    search_anc = tree.data();
    create_clip_list();
    return std::vector<int>(list.begin() + 1, list.end());
  }

  // Field j of group g in word w of a row, as a bit set.
  static uint32_t field(const uint32_t* row, int w, int width, int j) {
    return row[w] >> (j * width) & ((1u << width) - 1);
  }
  // Calls f(word, width, field) for every bit-packed field.
  template <class F>
  static void each_field(F&& f) {
    for (int w = 0; w < nc8; ++w) {
      const int width = w < nc2 ? 2 : w < nc4 ? 4 : 8;
      for (int j = 0; j < 32 / width; ++j) f(w, width, j);
    }
  }
  static const uint32_t* shown(int v) { return pem[v].row[v < ntax ? ROW_DOWN : ROW_FINAL]; }

  // The sequence the rules give, from scores counted field by field: the
  // neighbourhood of a node of a small tree is every node outside its
  // subtree that is neither its ancestor nor its sister.
  std::vector<int> expected_sequence() {
    schoptimize(tree.data(), 2);
    const int n = hinod;
    std::vector<std::vector<uint32_t>> change(static_cast<size_t>(n),
                                              std::vector<uint32_t>(static_cast<size_t>(nc8), 0));
    std::vector<int> quick(static_cast<size_t>(n), 0), score(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
      if (i == ntax) continue;
      const uint32_t* a = pem[tree[static_cast<size_t>(i)]].row[ROW_FINAL];
      each_field([&](int w, int width, int j) {
        const uint32_t x = field(shown(i), w, width, j);
        if (!(x & field(a, w, width, j))) change[static_cast<size_t>(i)][static_cast<size_t>(w)] |= x << (j * width);
      });
      for (int w = 0; w < nc8; ++w) {
        const uint32_t c = change[static_cast<size_t>(i)][static_cast<size_t>(w)];
        quick[static_cast<size_t>(i)] += tmems[(c | c >> (w < nc2 ? 15 : 17)) & 0xFFFF];
      }
    }
    for (int i = 1; i < n; ++i) {
      if (i == ntax) continue;
      const std::vector<bool> sub = below(tree, i);
      std::set<int> ancestors;
      for (int y = tree[static_cast<size_t>(i)]; y != ntax; y = tree[static_cast<size_t>(y)]) ancestors.insert(y);
      int sister = -1;
      for (int v = 0; v < n; ++v)
        if (v != i && v != ntax && tree[static_cast<size_t>(v)] == tree[static_cast<size_t>(i)]) sister = v;
      for (int v = 0; v < n; ++v) {
        if (v == ntax || sub[static_cast<size_t>(v)] || ancestors.count(v) || v == sister) continue;
        int shared = 0;
        each_field([&](int w, int width, int j) {
          if (field(change[static_cast<size_t>(i)].data(), w, width, j) & field(shown(v), w, width, j)) ++shared;
        });
        score[static_cast<size_t>(i)] = std::max(score[static_cast<size_t>(i)], shared);
      }
    }
    std::vector<std::pair<int, int>> front;  // (score, node)
    std::vector<int> back;
    int b = 1;
    for (int i = 1; i < n; ++i) {
      const int w = score[static_cast<size_t>(i)];
      if (i == ntax || tree[static_cast<size_t>(i)] == ntax || quick[static_cast<size_t>(i)] < b || w < b) {
        back.push_back(i);
        continue;
      }
      if (static_cast<int>(front.size()) >= ntax / 2) b = front[static_cast<size_t>(ntax / 2 - 1)].first;
      auto at = std::find_if(front.begin(), front.end(), [&](const auto& e) { return e.first <= w; });
      front.insert(at, {w, i});
    }
    std::vector<int> out;
    for (const auto& e : front) out.push_back(e.second);
    out.insert(out.end(), back.rbegin(), back.rend());
    return out;
  }
};

TEST_F(ClipSequences, TheSequenceFollowsTheSharedFields) {
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    random_data(4 + pick(7), 3 + pick(40), false);
    schpack();
    tree = random_packed_tree();
    const std::vector<int> got = clip_sequence();
    EXPECT_EQ(got, expected_sequence());
    EXPECT_EQ(list[0], 0);
    reset_interpreter();
  }
}

// Without any change along a branch the sequence is every node, the root
// among them, from the highest number down.
TEST_F(ClipSequences, WithoutChangesTheNodesComeInDecreasingOrder) {
  run("xread 3 6\nA 000\nB 000\nC 000\nD 000\nE 000\nF 000\n;");
  schpack();
  tree = random_packed_tree();
  const std::vector<int> got = clip_sequence();
  std::vector<int> want;
  for (int v = hinod - 1; v >= 1; --v) want.push_back(v);
  EXPECT_EQ(got, want);
}

// Under tree constraints every node gets an entry, also those that no clip
// can move: no entry is left at 0, which the swappers would read as a clip
// of terminal 0.
TEST_F(ClipSequences, UnderTreeConstraintsEveryNodeHasAnEntry) {
  for (int round = 0; round < 20; ++round) {
    random_data(5 + pick(10), 10 + pick(20), false);
    schpack();
    tree = random_packed_tree();
    std::vector<int> fixed(static_cast<size_t>(hinod), 0);
    for (int v = ntax + 1; v < hinod; ++v) fixed[static_cast<size_t>(v)] = chance(0.7);
    nodeisfix = fixed.data();
    use_treeconstraints = 1;
    std::vector<int> got = clip_sequence();
    std::sort(got.begin(), got.end());
    for (int v = 1; v < hinod; ++v) ASSERT_EQ(got[static_cast<size_t>(v - 1)], v);
    use_treeconstraints = 0;
    nodeisfix = nullptr;
    reset_interpreter();
  }
}

// The lists of the limited swappers: without a limit the destinations are
// every node left in the tree but the root and taxon 0 (whose branch is the
// root's other child's) and the rerooting points every node of the clipped
// subtree but its root and its left child (whose branch is the right
// child's); each limit lists a part of the next one, no node twice.
TEST_F(ClipSequences, TheLimitedListsGrowWithTheDistance) {
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    random_data(4 + pick(12), 5, false);
    schpack();
    tree = random_packed_tree();
    search_anc = tree.data();
    binmksis(tree.data());
    binoptlist(tree.data(), nodlist);
    int x;
    do x = 1 + pick(hinod - 1);
    while (x == ntax);
    const int s = sis[x];
    const std::vector<bool> sub = below(tree, x);
    clip_node(x);
    std::set<int> rest, points;
    if (tree[static_cast<size_t>(x)] != x)
      for (int v = 1; v < hinod; ++v)
        if (v != ntax && !sub[static_cast<size_t>(v)] && v != tree[static_cast<size_t>(x)]) rest.insert(v);
    for (int v = 0; v < hinod; ++v)
      if (sub[static_cast<size_t>(v)] && (x < ntax || (v != x && v != lef[x]))) points.insert(v);
    if (rest.empty()) rest.insert(0);
    std::set<int> last_dests, last_points;
    for (int d = 1; d <= hinod + 1; ++d) {
      tbr_distlim = d;
      int *rend, *dend;
      make_root_n_target_lists(x, s, &rend, &dend);
      const std::set<int> dests(deslist, dend), roots(rootlist, rend);
      ASSERT_EQ(dests.size(), static_cast<size_t>(dend - deslist)) << "d " << d;
      ASSERT_EQ(roots.size(), static_cast<size_t>(rend - rootlist)) << "d " << d;
      ASSERT_TRUE(std::includes(rest.begin(), rest.end(), dests.begin(), dests.end())) << "d " << d;
      ASSERT_TRUE(std::includes(points.begin(), points.end(), roots.begin(), roots.end())) << "d " << d;
      ASSERT_TRUE(std::includes(dests.begin(), dests.end(), last_dests.begin(), last_dests.end())) << "d " << d;
      ASSERT_TRUE(std::includes(roots.begin(), roots.end(), last_points.begin(), last_points.end())) << "d " << d;
      ASSERT_TRUE(dests.count(s) || rest.count(s) == 0) << "d " << d;
      last_dests = dests;
      last_points = roots;
    }
    EXPECT_EQ(last_dests, rest);
    EXPECT_EQ(last_points, points);
    reset_interpreter();
  }
}

struct ClipCount {
  const char* name;
  int which;  // 0: a terminal, 1: the root's other child, 2: the root
  uint64_t count;
};

// TBR clips of a tree of 8 terminals whose root's other child holds 7.
TEST_F(ClipSequences, TbrClipsCountDestinationsTimesRerootings) {
  random_data(8, 5, false);
  schpack();
  tree = random_packed_tree();
  search_anc = tree.data();
  binmksis(tree.data());
  binoptlist(tree.data(), nodlist);
  const ClipCount cases[] = {
      {"terminal", 0, 2 * 7 - 3},
      {"the root's other child", 1, 1 * (2 * 7 - 3)},
      {"the root", 2, 0},
  };
  for (const ClipCount& c : cases) {
    numrearrangs = bigrearrangs = 0;
    tbr_reset_numrearrangs(c.which == 0 ? 3 : c.which == 1 ? sis[0] : ntax);
    EXPECT_EQ(numrearrangs, c.count) << c.name;
  }
}

struct CountCase {
  const char* name;
  uint64_t before, big_before, add, after, big_after;
};

TEST(RearrangementCounter, CarriesIntoTheBillions) {
  const CountCase cases[] = {
      {"plain", 5, 0, 7, 12, 0},
      {"to the last below a billion", 999999998, 3, 1, 999999999, 3},
      {"one past", 999999999, 0, 1, 0, 1},
      {"several billions", 10, 2, 3500000000ull, 500000010, 5},
  };
  for (const CountCase& c : cases) {
    numrearrangs = c.before;
    bigrearrangs = c.big_before;
    add_rearrangements(c.add);
    EXPECT_EQ(numrearrangs, c.after) << c.name;
    EXPECT_EQ(bigrearrangs, c.big_after) << c.name;
  }
}

}  // namespace
