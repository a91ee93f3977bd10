// Tree comparisons against counts made here from the trees' groups as sets
// of taxa: Robinson-Foulds distances (rooted, unrooted, both normalisations,
// with missing and ignored taxa), the clustering information distance
// against a matching found by trying every permutation, node equivalences
// and single-group matching against the lowest node with the same taxa,
// and the groups of one tree absent from another with their marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "tests/support/test_paths.h"
#include "tests/support/tree_test_util.h"

namespace {

using Tree = std::vector<int>;
using Group = std::set<int>;

class TreeComparisonTest : public TreeFileTest {
 protected:
  void SetUp() override {
    TreeFileTest::SetUp();
    collapse_consensuses = 0;
  }

  Tree random_tree_of(int present_pct, int poly_pct) {
    Tree t = random_addition_tree(rng, poly_pct, present_pct);
    return shuffle_internal(t);
  }
  Group present(const Tree& t) const {
    Group g;
    for (int x = 0; x < nt; ++x)
      if (t[x]) g.insert(x);
    return g;
  }
  static Group meet(const Group& a, const Group& b) {
    Group g;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(g, g.end()));
    return g;
  }
  static int missing_from(const std::set<Group>& a, const std::set<Group>& b) {
    int n = 0;
    for (const Group& g : a) n += !b.count(g);
    return n;
  }

  // The groups of the internal nodes but the root, within taxa, of 2 to |taxa| - 1 taxa.
  std::set<Group> rooted_groups(const Tree& t, const Group& taxa) const {
    std::set<Group> out;
    for (int v = nt + 1; v < t[nt]; ++v) {
      const Group g = meet(group(t, v), taxa);
      if (g.size() >= 2 && g.size() + 1 <= taxa.size()) out.insert(g);
    }
    return out;
  }
  // The unrooted splits within taxa, each as the side without the outgroup.
  std::set<Group> unrooted_splits(const Tree& t, const Group& taxa) const {
    std::set<Group> out;
    for (int v = 0; v < t[nt]; ++v) {
      if (v == nt || (v < nt && !t[v])) continue;
      Group g = meet(group(t, v), taxa);
      if (g.count(outgroup)) {
        Group c;
        for (int x : taxa)
          if (!g.count(x)) c.insert(x);
        g = c;
      }
      if (g.size() >= 2 && g.size() + 2 <= taxa.size()) out.insert(g);
    }
    return out;
  }
  // The distance as counted from the groups.
  double expected_rf(const Tree& a, const Tree& b, const Group& ignored, bool rooted, bool by_groups) {
    Group taxa;
    for (int x : meet(present(a), present(b)))
      if (!ignored.count(x)) taxa.insert(x);
    const int n = static_cast<int>(taxa.size());
    if (n < (rooted ? 3 : 4)) return 0;
    const std::set<Group> ga = rooted ? rooted_groups(a, taxa) : unrooted_splits(a, taxa);
    const std::set<Group> gb = rooted ? rooted_groups(b, taxa) : unrooted_splits(b, taxa);
    const int d = by_groups ? static_cast<int>(ga.size() + gb.size()) : 2 * (n - (rooted ? 2 : 3));
    if (!d) return 1;
    return static_cast<double>(missing_from(ga, gb) + missing_from(gb, ga)) / d;
  }
  double rf(const Tree& a, const Tree& b, const std::vector<signed char>* ignore, bool rooted, bool by_groups) {
    Tree ca = a, cb = b;
    ca.resize(static_cast<size_t>(nodz), 0);
    cb.resize(static_cast<size_t>(nodz), 0);
    double d = -1;
    const std::string error = error_of([&] {
      d = robinson_foulds_on_low_budget(ca.data(), cb.data(), ignore ? ignore->data() : nullptr, rooted, by_groups);
    });
    EXPECT_EQ(error, "");
    return d;
  }
};

// Random trees with polytomies and missing taxa (the outgroup always
// present), with and without an ignored taxon: every form of the distance
// equals the count of the groups that one tree has and the other lacks.
TEST_F(TreeComparisonTest, RobinsonFouldsEqualsTheCountOfUnsharedGroups) {
  for (int taxa : {4, 5, 7, 12, 20}) {
    data(taxa);
    for (int rep = 0; rep < 40; ++rep) {
      const Tree a = random_tree_of(rep % 3 ? 100 : 80, rep % 2 ? 0 : 30);
      const Tree b = random_tree_of(rep % 4 ? 100 : 80, rep % 5 ? 0 : 30);
      std::vector<signed char> ignore(static_cast<size_t>(nodz), 0);
      Group ignored;
      if (rep % 3 == 2) {
        const int x = 1 + pick(nt - 1);
        ignore[static_cast<size_t>(x)] = 1;
        ignored.insert(x);
      }
      for (bool rooted : {false, true})
        for (bool by_groups : {false, true}) {
          SCOPED_TRACE(testing::Message()
                       << taxa << " taxa, case " << rep << " rooted " << rooted << " by groups " << by_groups);
          EXPECT_NEAR(rf(a, b, &ignore, rooted, by_groups), expected_rf(a, b, ignored, rooted, by_groups), 1e-12);
          const double self = rf(a, a, nullptr, rooted, by_groups);
          EXPECT_EQ(self, expected_rf(a, a, {}, rooted, by_groups));
          if (!by_groups) {
            EXPECT_EQ(self, 0.0);
          }
        }
    }
  }
}

// The trees of a search on the primate alignment and random trees of its
// taxa: every pair's distance equals the count of unshared splits.
TEST_F(TreeComparisonTest, RobinsonFouldsOfSearchedAndRandomTrees) {
  const std::string fixture =
      (std::filesystem::path(XOL_SOURCE_DIR) / "tests" / "data" / "nexus_files" / "primates-dna.nex").string();
  run("proc " + fixture + "; rseed 3; hold 40; mult = rep 6 hold 10; rseed 5; randtrees 6;");
  ASSERT_GE(trees_in_mem, 7) << window.all();
  for (int i = 0; i < trees_in_mem; ++i)
    for (int j = 0; j < trees_in_mem; ++j)
      for (bool rooted : {false, true})
        for (bool by_groups : {false, true}) {
          const Tree a = stored_tree(i), b = stored_tree(j);
          EXPECT_NEAR(rf(a, b, nullptr, rooted, by_groups), expected_rf(a, b, {}, rooted, by_groups), 1e-12)
              << "trees " << i << " and " << j;
        }
}

// Fixed pairs: trees sharing no split are at the largest distance, a bush
// is halfway from a binary tree (all the way when normalised by the groups
// present), and another rooting of the same tree is at unrooted distance 0.
TEST_F(TreeComparisonTest, RobinsonFouldsExtremes) {
  data(6);
  const Tree a = {7, 7, 8, 8, 9, 9, 10, 6, 6, 6};  // ((0 1) (2 3) (4 5))
  const Tree b = {7, 8, 7, 9, 8, 9, 10, 6, 6, 6};  // ((0 2) (1 4) (3 5))
  const Tree bush = {6, 6, 6, 6, 6, 6, 7};
  // (0 1 ((2 3) (4 5))): the same unrooted tree as a, rooted elsewhere.
  const Tree r = {6, 6, 8, 8, 9, 9, 10, 6, 7, 7};
  EXPECT_DOUBLE_EQ(rf(a, b, nullptr, false, false), 1.0);
  EXPECT_DOUBLE_EQ(rf(a, bush, nullptr, false, false), 0.5);
  EXPECT_DOUBLE_EQ(rf(a, bush, nullptr, false, true), 1.0);
  EXPECT_DOUBLE_EQ(rf(bush, bush, nullptr, false, true), 1.0);
  EXPECT_DOUBLE_EQ(rf(a, a, nullptr, true, false), 0.0);
  EXPECT_DOUBLE_EQ(rf(a, r, nullptr, false, false), 0.0);
  EXPECT_GT(rf(a, r, nullptr, true, false), 0.0);
}

// ---------------------------------------------------------------------------
// Clustering information distance
// ---------------------------------------------------------------------------

double entropy(double p) { return p <= 0 || p >= 1 ? 0 : -p * std::log2(p) - (1 - p) * std::log2(1 - p); }

// The mutual information of two splits of n taxa.
double mutual_information(const Group& x, const Group& y, const Group& taxa) {
  const double n = static_cast<double>(taxa.size());
  double mi = 0;
  for (int in_x : {0, 1})
    for (int in_y : {0, 1}) {
      double both = 0, px = 0, py = 0;
      for (int t : taxa) {
        const bool a = x.count(t) == static_cast<size_t>(in_x), b = y.count(t) == static_cast<size_t>(in_y);
        both += a && b;
        px += a;
        py += b;
      }
      if (both > 0) mi += both / n * std::log2(both * n / (px * py));
    }
  return mi;
}

class ClusterInfoTest : public TreeComparisonTest {
 protected:
  // The splits of the internal nodes but the root with fewer than |taxa| - 1 taxa.
  std::vector<Group> cid_splits(const Tree& t) const {
    std::vector<Group> out;
    const size_t n = present(t).size();
    for (int v = nt + 1; v < t[nt]; ++v) {
      const Group g = group(t, v);
      if (g.size() + 1 < n) out.push_back(g);
    }
    return out;
  }
  // The distance from the best matching of splits, tried over every permutation.
  double expected_cid(const Tree& a, const Tree& b, bool pectinate) const {
    const Group taxa = present(a);
    const std::vector<Group> sa = cid_splits(a), sb = cid_splits(b);
    double h1 = 0, h2 = 0;
    for (const Group& g : sa) h1 += entropy(static_cast<double>(g.size()) / taxa.size());
    for (const Group& g : sb) h2 += entropy(static_cast<double>(g.size()) / taxa.size());
    const size_t size = std::max(sa.size(), sb.size());
    std::vector<size_t> perm(size);
    std::iota(perm.begin(), perm.end(), 0);
    double best = 0;
    do {
      double shared = 0;
      for (size_t r = 0; r < sa.size(); ++r)
        if (perm[r] < sb.size()) shared += mutual_information(sa[r], sb[perm[r]], taxa);
      best = std::max(best, shared);
    } while (std::next_permutation(perm.begin(), perm.end()));
    double norm = h1 + h2;
    if (pectinate) {
      norm = 0;
      for (size_t i = 2; i + 2 <= taxa.size(); ++i) norm += 2 * entropy(static_cast<double>(i) / taxa.size());
    }
    return norm > 0 ? (h1 + h2 - 2 * best) / norm : 0;
  }
  double cid(int i, int j) {
    std::vector<uint32_t> mask(static_cast<size_t>((nt + 31) / 32 + 1), 0);
    int shared = 0;
    for (int t = 0; t < nt; ++t)
      if (mem_tree[i][t]) setNotPrunedTaxa(mask.data(), t), ++shared;
    double d = -1;
    EXPECT_EQ(error_of([&] { d = clusterInfo(i, j, mask.data(), shared); }), "");
    return d;
  }
};

// Small random trees (up to six splits each, some polytomies, some taxa
// absent from both trees): the distance matches the best matching found
// by brute force, with both normalisations; a tree is at 0 from itself and
// a bush at 1 from any resolved tree.
TEST_F(ClusterInfoTest, MatchesTheBestMatchingOfSplits) {
  for (int taxa : {5, 6, 8}) {
    data(taxa);
    for (int rep = 0; rep < 12; ++rep) {
      run("keep 0;");
      Tree a = random_tree_of(100, rep % 2 ? 0 : 35), b = random_tree_of(100, rep % 3 ? 0 : 35);
      if (rep % 4 == 3) {
        // Both trees without the last taxon.
        a = random_tree_of(100, 0);
        b = random_tree_of(100, 20);
        for (Tree* t : {&a, &b}) {
          std::vector<unsigned char> mask(static_cast<size_t>(nodz), 0);
          mask[static_cast<size_t>(nt - 1)] = 1;
          t->resize(static_cast<size_t>(nodz), 0);
          pruntaxa(t->data(), mask.data());
        }
      }
      store_tree(a);
      store_tree(b);
      store_tree(std::vector<int>(a.begin(), a.end()));
      for (int pect : {0, 1}) {
        SCOPED_TRACE(testing::Message() << taxa << " taxa, case " << rep << " pectinate " << pect);
        abscid = pect;
        EXPECT_NEAR(cid(0, 1), expected_cid(stored_tree(0), stored_tree(1), pect), 1e-5);
        EXPECT_NEAR(cid(1, 0), expected_cid(stored_tree(1), stored_tree(0), pect), 1e-5);
        EXPECT_NEAR(cid(0, 2), 0.0, 1e-6);
      }
    }
    run("keep 0;");
    Tree bush(static_cast<size_t>(nodz), nt);
    bush[static_cast<size_t>(nt)] = nt + 1;
    store_tree(bush);
    store_tree(random_tree_of(100, 0));
    abscid = 0;
    EXPECT_NEAR(cid(0, 1), 1.0, 1e-6);
  }
}

// ---------------------------------------------------------------------------
// Node equivalences and group matching
// ---------------------------------------------------------------------------

// Random pairs with polytomies, absent taxa and excluded taxa: each node of
// the target maps to the lowest node of the source with the same taxa once
// the excluded taxa (and, with unshared taxa ignored, those absent from the
// source) are left out; a terminal maps to itself when it counts in both.
TEST_F(TreeComparisonTest, NodeEquivalencesFindTheLowestNodeWithTheSameTaxa) {
  for (int taxa : {5, 9, 16}) {
    data(taxa);
    for (int rep = 0; rep < 40; ++rep) {
      SCOPED_TRACE(testing::Message() << taxa << " taxa, case " << rep);
      Tree source = random_tree_of(rep % 2 ? 100 : 85, 30);
      Tree target = rep % 5 ? random_tree_of(rep % 3 ? 100 : 85, 30) : source;
      source.resize(static_cast<size_t>(nodz), 0);
      target.resize(static_cast<size_t>(nodz), 0);
      std::vector<signed char> excluded(static_cast<size_t>(nodz), 0);
      const bool with_list = rep % 2 == 0;
      if (with_list)
        for (int k = 0; k < nt / 4; ++k) excluded[static_cast<size_t>(pick(nt))] = 1;
      Group out;
      for (int t = 0; t < nt; ++t)
        if (with_list && (excluded[static_cast<size_t>(t)] > 0 || !source[t])) out.insert(t);
      std::vector<int> map(static_cast<size_t>(nodz) + 1, -9);
      ASSERT_EQ(error_of([&] {
                  do_node_equivalences(source.data(), target.data(), map.data(), with_list ? excluded.data() : nullptr,
                                       0);
                }),
                "");
      auto kept = [&](const Tree& t, int v) {
        Group g;
        for (int x : group(t, v))
          if (!out.count(x)) g.insert(x);
        return g;
      };
      for (int f = 0; f < target[nt]; ++f) {
        if (f < nt) {
          const bool counts = target[f] && source[f] && !out.count(f);
          EXPECT_EQ(map[f], counts ? f : -1) << "terminal " << f;
          continue;
        }
        const Group want = kept(target, f);
        int expected = -1;
        if (want.size() == 1) expected = source[*want.begin()] ? *want.begin() : -1;
        if (want.size() > 1)
          for (int v = nt; v < source[nt]; ++v)
            if (kept(source, v) == want && (expected < 0 || is_below(source.data(), v, expected))) expected = v;
        EXPECT_EQ(map[f], expected) << "node " << f;
      }
      // One group at a time, on trees holding the same taxa.
      if (rep % 2) {
        for (int f = nt; f < target[nt]; ++f) {
          int expected = -1;
          for (int v = nt; v < source[nt] && expected < 0; ++v)
            if (group(source, v) == group(target, f)) expected = v;
          if (present(source) != present(target)) continue;
          EXPECT_EQ(find_matching_group(target.data(), f, source.data()), expected) << "node " << f;
        }
        EXPECT_EQ(find_matching_group(target.data(), 2, source.data()), 2);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Groups of one tree absent from another
// ---------------------------------------------------------------------------

// Random pairs without collapsing: the result holds exactly the groups of
// the first tree that the second lacks, each marked 1 when some group of
// the second contradicts it and 2 when none does.
TEST_F(TreeComparisonTest, GroupsAbsentFromTheOtherTreeWithTheirMarks) {
  data(10);
  for (int rep = 0; rep < 40; ++rep) {
    SCOPED_TRACE(testing::Message() << "case " << rep);
    Tree a = random_tree_of(100, 25), b = random_tree_of(100, rep % 2 ? 60 : 10);
    a.resize(static_cast<size_t>(nodz), 0);
    b.resize(static_cast<size_t>(nodz), 0);
    std::vector<int> result(static_cast<size_t>(nodz) + 1, 0), marks(static_cast<size_t>(nodz) + 1, 0);
    std::vector<signed char> excluded(static_cast<size_t>(nodz), 0);
    ASSERT_EQ(error_of([&] { dogroupsin(a.data(), b.data(), result.data(), excluded.data(), marks.data()); }), "");
    const std::set<Group> in_b = groups(b);
    std::set<Group> want;
    for (const Group& g : groups(a))
      if (!in_b.count(g) && g.size() < static_cast<size_t>(nt)) want.insert(g);
    const Tree r(result.begin(), result.begin() + result[nt]);
    std::set<Group> got;
    for (int v = nt + 1; v < r[nt]; ++v) {
      const Group g = group(r, v);
      got.insert(g);
      bool contradicted = false;
      for (const Group& h : in_b) {
        const Group both = meet(g, h);
        contradicted = contradicted || (!both.empty() && both.size() < g.size() && both.size() < h.size());
      }
      EXPECT_EQ(marks[v], contradicted ? 1 : 2);
    }
    EXPECT_EQ(got, want);
    // The low-memory algorithm gives the same groups.
    std::vector<int> low(static_cast<size_t>(nodz) + 1, 0);
    std::fill(excluded.begin(), excluded.end(), 0);
    compcont = 0;
    ASSERT_EQ(error_of([&] { dogroupsin_low_budget(a.data(), b.data(), low.data(), excluded.data()); }), "");
    const Tree l(low.begin(), low.begin() + low[nt]);
    std::set<Group> low_groups;
    for (int v = nt + 1; v < l[nt]; ++v) low_groups.insert(group(l, v));
    EXPECT_EQ(low_groups, want);
  }
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Degree of recovery, flip distance and path values
// ---------------------------------------------------------------------------

// Twenty taxa, a group of five: a node holding four of them (one removed)
// recovers it to 4 / 5, and is the most similar node; a node lacking two
// of them passes no filter.
TEST_F(TreeComparisonTest, DegreeOfRecoveryOfAGroupLosingOneTaxon) {
  data(20);
  auto split_at = [&](int cut) {
    Tree t(static_cast<size_t>(nodz), 0);
    for (int x = 0; x < nt; ++x) t[static_cast<size_t>(x)] = x < cut ? 21 : 22;
    t[20] = 23;
    t[21] = t[22] = 20;
    return t;
  };
  const Tree a = split_at(5), four = split_at(4), three = split_at(3);
  EXPECT_EQ(most_similar_group(a.data(), 21, four.data()), 21);
  EXPECT_EQ(simgroup_shared, 4);
  EXPECT_EQ(simgroup_removed, 1);
  EXPECT_EQ(simgroup_added, 0);
  EXPECT_EQ(most_similar_group(a.data(), 21, three.data()), 0);
  store_tree(four);
  store_tree(three);
  store_tree(a);
  std::vector<double> values(static_cast<size_t>(nodz), -1);
  const std::vector<signed char> first_two = {1, 1, 0};
  ASSERT_EQ(error_of([&] { do_rough_frequencies(a.data(), first_two.data(), nullptr, values.data()); }), "");
  EXPECT_DOUBLE_EQ(values[21], 0.8);
  const std::vector<signed char> last = {0, 0, 1};
  ASSERT_EQ(error_of([&] { do_rough_frequencies(a.data(), last.data(), nullptr, values.data()); }), "");
  EXPECT_DOUBLE_EQ(values[21], 1.0);
  EXPECT_DOUBLE_EQ(values[20], 0.0);
}

// A character matching a group of the tree adds nothing; a constant one
// adds the cost of its cheapest single taxon; costs weigh the two kinds of
// change; a character of three states is refused.
TEST_F(TreeComparisonTest, FlipDistance) {
  run("xread 2 6 T0 00 T1 10 T2 00 T3 10 T4 00 T5 10;");
  ASSERT_NE(datatag, 0u) << window.all();
  const Tree odd_clade = {7, 8, 7, 8, 7, 8, 9, 6, 6};  // ((0 2 4) (1 3 5))
  const Tree pairs = {7, 7, 8, 8, 9, 9, 10, 6, 6, 6};  // ((0 1) (2 3) (4 5))
  auto flip = [&](Tree t, int c01, int c10) {
    t.resize(static_cast<size_t>(nodz), 0);
    int d = -1;
    EXPECT_EQ(error_of([&] { d = get_flipd(t.data(), c01, c10); }), "");
    return d;
  };
  EXPECT_EQ(flip(odd_clade, -1, 0), 1);
  EXPECT_EQ(flip(pairs, -1, 0), 3);
  EXPECT_EQ(flip(pairs, 2, 1), 5);
  run("xread 1 6 T0 0 T1 1 T2 2 T3 0 T4 1 T5 0;");
  Tree t = pairs;
  t.resize(static_cast<size_t>(nodz), 0);
  EXPECT_NE(error_of([&] { get_flipd(t.data(), -1, 0); }).find("Flip distance is to binary, non-sankoff matrices"),
            std::string::npos);
}

// The root made a dichotomy, then the largest value between two nodes:
// the common ancestor and terminals never count.
TEST_F(TreeComparisonTest, BasalDichotomyAndValuesBetweenNodes) {
  data(6);
  Tree t = {7, 7, 8, 8, 9, 9, 10, 6, 6, 6, 0};
  set_basal_dicho(t.data(), 7);
  EXPECT_EQ(t[6], 11);
  EXPECT_EQ(t[10], 6);
  EXPECT_EQ(t[8], 10);
  EXPECT_EQ(t[9], 10);
  EXPECT_EQ(t[7], 6);
  std::vector<int> depths(static_cast<size_t>(nodz) + 1), values(static_cast<size_t>(nodz) + 1);
  std::iota(values.begin(), values.end(), 0);
  locdistoroot(t.data(), depths.data());
  EXPECT_EQ(sup_between(t.data(), 0, 2, values.data()), 10);
  EXPECT_EQ(sup_between(t.data(), 0, 1, values.data()), 0);
  EXPECT_EQ(sup_between(t.data(), 7, 7, values.data()), 0);
  EXPECT_EQ(sup_between(t.data(), 10, 2, values.data()), 8);
}

}  // namespace
