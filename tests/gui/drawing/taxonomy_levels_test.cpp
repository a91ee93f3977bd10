// Level walks of taxonomic group picking, against a second computation from
// the parent array (the depth of each node below the group and the sizes of
// the groups on its way), on a small taxonomy and on random ones.
#include "gui/drawing/taxonomy_levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

struct Taxonomy {
  int nt;
  std::vector<int> parent;  // -1 for the root (node nt)
  std::vector<int> lef, sis, sizes;
  explicit Taxonomy(int taxa, std::vector<int> p) : nt(taxa), parent(std::move(p)) {
    const size_t n = parent.size();
    lef.assign(n, -1);
    sis.assign(n, -1);
    sizes.assign(n, 0);
    for (int v = static_cast<int>(n) - 1; v >= 0; --v) {
      const int a = parent[static_cast<size_t>(v)];
      if (a < 0) continue;
      sis[static_cast<size_t>(v)] = lef[static_cast<size_t>(a)];
      lef[static_cast<size_t>(a)] = v;
    }
    for (int t = 0; t < nt; ++t)
      for (int v = t; v >= 0; v = parent[static_cast<size_t>(v)]) ++sizes[static_cast<size_t>(v)];
  }
  TaxonomyLevels levels(std::vector<unsigned char>& marks, int min_size) const {
    return {lef.data(), sis.data(), sizes.data(), nt, min_size, marks.data()};
  }
};

// What the walk from o at level a must leave: the marks (7 = untouched),
// the deepest level marked and whether only taxa were marked.
struct Expected {
  std::vector<unsigned char> marks;
  int deepest = 0;
  int only_taxa = 1;
  std::vector<int> depth;  // below o (-1: not below it)
};

Expected oracle(const Taxonomy& t, int o, int a, int min_size) {
  Expected e;
  e.marks.assign(t.parent.size(), 7);
  e.depth.assign(t.parent.size(), -1);
  for (int b = 0; b < static_cast<int>(t.parent.size()); ++b) {
    if (b == o) continue;
    std::vector<int> way;  // from b's parent up to o
    int v = t.parent[static_cast<size_t>(b)];
    while (v >= 0 && v != o) {
      way.push_back(v);
      v = t.parent[static_cast<size_t>(v)];
    }
    if (v != o) continue;  // not below o
    const int depth = static_cast<int>(way.size()) + 1;
    e.depth[static_cast<size_t>(b)] = depth;
    bool reached = true;
    for (size_t i = 0; i < way.size(); ++i) {
      const int x = way[i], dx = depth - 1 - static_cast<int>(i);
      if (x < t.nt || t.sizes[static_cast<size_t>(x)] <= min_size || dx >= a) reached = false;
    }
    if (!reached) continue;
    const bool big = t.sizes[static_cast<size_t>(b)] > min_size;
    if ((big && depth == a) || (!big && depth <= a)) {
      e.marks[static_cast<size_t>(b)] = 1;
      e.deepest = std::max(e.deepest, depth);
      if (b >= t.nt) e.only_taxa = 0;
    } else if (big && depth < a) {
      e.marks[static_cast<size_t>(b)] = 0;
    }
  }
  if (a == 0) e.only_taxa = 0;
  return e;
}

// Taxa 0-7; root 8 -> A 9, B 10; A -> A1 11, A2 12; A1 -> A1a 13 and taxon 2;
// A1a -> 0, 1; A2 -> 3, 4; B -> 5, 6, 7.
Taxonomy small() { return Taxonomy(8, {13, 13, 11, 12, 12, 10, 10, 10, -1, 8, 8, 9, 9, 11}); }

TEST(TaxonomyLevels, ClicksOnAGroupWalkDownToItsTaxa) {
  const Taxonomy t = small();
  struct Step {
    int level;
    std::vector<int> marked;
    int deepest, report;
  };
  const Step steps[] = {
      {0, {}, 0, 0},                  // the group itself (the viewer marks it)
      {1, {11, 12}, 1, 0},            // its subgroups
      {2, {13, 2, 3, 4}, 2, 0},       // sub-subgroups and the taxa met on the way
      {3, {0, 1, 2, 3, 4}, 3, 1},     // taxa only: the note that all are selected
      {4, {0, 1, 2, 3, 4}, 3, 1},     // deeper than the taxonomy: the deepest level is kept
  };
  std::vector<unsigned char> marks(t.parent.size(), 0);
  for (const Step& s : steps) {
    int report = -1;
    EXPECT_EQ(mark_taxonomy_level(t.levels(marks, 1), 9, s.level, &report), s.deepest) << "level " << s.level;
    EXPECT_EQ(report, s.report) << "level " << s.level;
    std::vector<int> got;
    for (int v = 0; v < static_cast<int>(marks.size()); ++v)
      if (v != 9 && marks[static_cast<size_t>(v)] == 1) got.push_back(v);
    std::vector<int> want = s.marked;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << "level " << s.level;
  }
  // Back up one level: the taxa of level 3 unmarked, level 2 marked again.
  wipe_taxonomy_level(t.levels(marks, 1), 9, 3);
  EXPECT_EQ(marks[0] + marks[1], 0);
  EXPECT_EQ(mark_taxonomy_level(t.levels(marks, 1), 9, 2, nullptr), 2);
  EXPECT_EQ(marks[13], 1);
  EXPECT_EQ(marks[11], 0);
}

TEST(TaxonomyLevels, AgreesWithTheDepthsOnRandomTaxonomies) {
  std::mt19937 random(17);
  for (int round = 0; round < 30; ++round) {
    const int nt = 5 + static_cast<int>(random() % 20);
    const int groups = 1 + static_cast<int>(random() % static_cast<unsigned>(nt - 1));
    // Groups nt+1 .. nt+groups-1 hang from earlier groups; every taxon from some group.
    std::vector<int> parent(static_cast<size_t>(nt + groups), -1);
    for (int g = nt + 1; g < nt + groups; ++g)
      parent[static_cast<size_t>(g)] = nt + static_cast<int>(random() % static_cast<unsigned>(g - nt));
    for (int x = 0; x < nt; ++x) parent[static_cast<size_t>(x)] = nt + static_cast<int>(random() % groups);
    const Taxonomy t(nt, parent);
    for (int min_size = 1; min_size <= 3; ++min_size)
      for (int o = nt; o < nt + groups; ++o)
        for (int a = 0; a <= 6; ++a) {
          std::vector<unsigned char> marks(parent.size(), 7);
          int report = -1;
          const int deepest = mark_taxonomy_level(t.levels(marks, min_size), o, a, &report);
          const Expected e = oracle(t, o, a, min_size);
          ASSERT_EQ(marks, e.marks) << "round " << round << " node " << o << " level " << a << " min " << min_size;
          ASSERT_EQ(deepest, e.deepest);
          ASSERT_EQ(report, e.only_taxa);
          // Wiping the level clears every node at that depth below o and nothing else.
          const std::vector<unsigned char> before = marks;
          wipe_taxonomy_level(t.levels(marks, min_size), o, a);
          for (size_t v = 0; v < marks.size(); ++v)
            ASSERT_EQ(marks[v], e.depth[v] == a ? 0 : before[v]) << "wipe, node " << v;
        }
  }
}

}  // namespace
