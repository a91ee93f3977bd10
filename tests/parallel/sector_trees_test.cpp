// Trees of parallel sectors: a sector task's tree turned back into a tree of
// the whole data set, and the master's combination of exclusive sector
// resolutions. Trees are written in parentheses and compared by their groups
// (the taxa below every node), so that node numbering plays no part.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "parallel/jobs.h"
#include "parallel/parallel.h"
#include "parallel/pvm_link.h"
#include "parallel/sector_data.h"
#include "tests/support/pvm_test.h"
#include "tests/support/tree_test_util.h"
#include "trees/trees.h"

namespace {

// A parent array of n taxa from "(0 ((1 2) 3))": internal nodes numbered from
// n + 1 in the order their parentheses open; taxa not named have parent 0.
std::vector<int> parse(const std::string& text, int n) {
  std::vector<int> tree(static_cast<size_t>(2 * n - 1), 0);
  std::vector<int> open;
  int next = n;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(') {
      const int node = open.empty() ? n : ++next;
      if (!open.empty()) tree[static_cast<size_t>(node)] = open.back();
      open.push_back(node);
    } else if (c == ')') {
      open.pop_back();
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t end = i;
      while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
      tree[static_cast<size_t>(std::stoi(text.substr(i, end - i)))] = open.back();
      i = end - 1;
    }
  }
  tree[static_cast<size_t>(n)] = next + 1;
  return tree;
}

// The groups of a tree of n taxa: the taxa below each internal node (root
// included), and the taxa it leaves out.
struct Groups {
  std::set<std::vector<int>> groups;
  std::vector<int> absent;
  bool operator==(const Groups&) const = default;
};
Groups groups_of(const std::vector<int>& tree, int n) {
  Groups g;
  std::vector<std::vector<int>> below(tree.size());
  for (int t = 0; t < n; ++t) {
    if (!tree[static_cast<size_t>(t)]) {
      g.absent.push_back(t);
      continue;
    }
    for (int v = tree[static_cast<size_t>(t)];; v = tree[static_cast<size_t>(v)]) {
      below[static_cast<size_t>(v)].push_back(t);
      if (v == n) break;
    }
  }
  for (int v = n; v < tree[static_cast<size_t>(n)]; ++v)
    if (!below[static_cast<size_t>(v)].empty()) g.groups.insert(below[static_cast<size_t>(v)]);
  return g;
}
// Every node in use leads to the root and every internal node has two children at least.
bool well_formed(const std::vector<int>& tree, int n) {
  const int count = tree[static_cast<size_t>(n)];
  if (count <= n || count > static_cast<int>(tree.size())) return false;
  std::vector<int> children(static_cast<size_t>(count), 0);
  for (int v = 0; v < count; ++v) {
    if (v == n || (v < n && !tree[static_cast<size_t>(v)])) continue;
    int a = v, steps = 0;
    while (a != n && steps++ < count) {
      a = tree[static_cast<size_t>(a)];
      if (a < n || a >= count) return false;
    }
    if (a != n) return false;
    ++children[static_cast<size_t>(tree[static_cast<size_t>(v)])];
  }
  for (int v = n; v < count; ++v)
    if (children[static_cast<size_t>(v)] < 2) return false;
  return true;
}
std::ostream& operator<<(std::ostream& os, const Groups& g) {
  for (const auto& group : g.groups) {
    os << "(";
    for (int t : group) os << t << " ";
    os << ") ";
  }
  return os;
}

class SectorTreesTest : public TreeTest {
 protected:
  std::vector<int> combine(const std::vector<int>& base, const std::vector<int>& returned) {
    std::vector<int> combined(static_cast<size_t>(nodz), -1);
    replace_sector_resolution(combined.data(), base.data(), returned.data());
    EXPECT_TRUE(well_formed(combined, nt));
    return combined;
  }
};

TEST_F(SectorTreesTest, AResolutionReplacesItsSectorAndTheCollapsedCladesComeBackFromTheBaseTree) {
  struct Case {
    const char* name;
    int taxa;
    const char *base, *returned, *expected;
  };
  const Case cases[] = {
      // The sector hangs inside the tree: the outside is kept, the clade of
      // three taxa comes back resolved as in the base tree, the clade of two
      // is walked as an ordinary node.
      {"inner sector", 10, "(0 ((1 2) (((3 4) (5 (6 7))) (8 9))))", "(0 1 2 (((3 4) 8) ((5 6 7) 9)))",
       "(0 ((1 2) (((3 4) 8) ((5 (6 7)) 9))))"},
      // The sector's base is the only child of the root besides the outgroup.
      {"sector below the root", 6, "(0 ((1 (2 3)) (4 5)))", "(0 (((1 2 3) 4) 5))", "(0 (((1 (2 3)) 4) 5))"},
      // A clade of the size asked for but of other taxa is no counterpart:
      // the collapsed taxa stay a polytomy instead of taxa turning up twice.
      {"no counterpart", 6, "(0 (1 (2 (3 (4 5)))))", "(0 ((1 2 3) (4 5)))", "(0 ((1 2 3) (4 5)))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use(c.taxa);
    const std::vector<int> combined = combine(parse(c.base, nt), parse(c.returned, nt));
    EXPECT_EQ(groups_of(combined, nt), groups_of(parse(c.expected, nt), nt));
  }
}

TEST_F(SectorTreesTest, TwoExclusiveSectorsEndUpInOneTreeInEitherOrder) {
  use(10);
  const std::vector<int> base = parse("(0 ((1 2) ((3 4) (5 ((6 7) (8 9))))))", nt);
  // The sector at the top (its clade of five taxa collapsed), and the sector
  // of that clade (everything outside it collapsed).
  const std::vector<int> top = parse("(0 (1 ((2 (3 4)) (5 6 7 8 9))))", nt);
  const std::vector<int> inner = parse("(0 1 2 3 4 ((5 (6 7)) (8 9)))", nt);
  const Groups both = groups_of(parse("(0 (1 ((2 (3 4)) ((5 (6 7)) (8 9)))))", nt), nt);
  EXPECT_EQ(groups_of(combine(combine(base, top), inner), nt), both);
  // The clade resolved by the inner sector first survives the top sector's graft.
  EXPECT_EQ(groups_of(combine(combine(base, inner), top), nt), both);
}

TEST_F(SectorTreesTest, ASectorTreeBecomesTheWholeTreeWithTheSectorResolvedAsTheTaskFound) {
  // The whole tree (0 ((1 2) ((3 4) (5 (6 7))))) in packed numbering: root 8,
  // the sector's base 11 hangs from 9; its terminals are (3 4) = 12, 5, and
  // (6 7) = 14; the reduced terminal 0 stands for the rest.
  const std::vector<int> whole_parents = {8, 10, 10, 12, 12, 13, 14, 14, 15, 8, 9, 9, 11, 11, 13};
  const std::vector<int> to_whole_nodes = {0, 12, 5, 14, 8, 11, 13};
  // The task's resolution ((HTU_12 5) HTU_14) over the reduced terminals.
  const int sector_tree[] = {4, 6, 6, 5, 7, 4, 5};
  struct Case {
    const char* name;
    int taxa;               // all taxa of the whole data set
    std::vector<int> back;  // packed node -> own numbering
    int collapse;
    const char* expected;
  };
  std::vector<int> identity(16), skip3(18);
  for (int i = 0; i < 16; ++i) identity[i] = i;
  // Taxon 3 inactive: packed terminals 0 .. 7 are taxa 0 1 2 4 5 6 7 8,
  // packed internal node 8 + k is node 9 + k.
  for (int i = 0; i < 18; ++i) skip3[i] = i < 3 ? i : i + 1;
  const Case cases[] = {
      {"all taxa active", 8, identity, 0, "(0 ((1 2) (((3 4) 5) (6 7))))"},
      {"all taxa active, collapsed", 8, identity, 1, "(0 1 2 (((3 4) 5) (6 7)))"},
      {"an inactive taxon", 9, skip3, 0, "(0 ((1 2) (((4 5) 6) (7 8))))"},
      {"an inactive taxon, collapsed", 9, skip3, 1, "(0 1 2 (((4 5) 6) (7 8)))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use(4);  // the task's own data: the reduced terminals
    SectorTaskState& s = sector_task;
    s.psect_realntax = 8;
    s.psect_realnt = c.taxa;
    s.psect_realhinod = 15;
    s.psect_realnodz = 2 * c.taxa - 1;
    s.psect_wholetree = whole_parents;
    s.psect_sectonod = to_whole_nodes;
    s.psect_backfrompack = c.back;
    s.psect_zert_to = 9;
    const std::vector<int> converted = psect_whole_tree(sector_tree, c.collapse);
    ASSERT_EQ(converted.size(), static_cast<size_t>(2 * c.taxa - 1));
    use(c.taxa);
    EXPECT_TRUE(well_formed(converted, c.taxa));
    EXPECT_EQ(groups_of(converted, c.taxa), groups_of(parse(c.expected, c.taxa), c.taxa));
  }
}

}  // namespace

namespace {

class SectorResultsTest : public PvmTest {
 protected:
  void TearDown() override {
    slave_running_a_sector = 0;
    send_polytomized_tree_back = -1;
    PvmTest::TearDown();
  }
};

TEST_F(SectorResultsTest, AnExclusiveSectorTaskReturnsWholeTreesAndItsBestTreeCollapsed) {
  // The task's data: the reduced terminals of the sector of the whole tree
  // (0 ((1 2) ((3 4) (5 (6 7))))) whose base hangs from node 9 (see above).
  run("xread 2 4 ROOT 00 HTU_12 11 t5 11 HTU_14 00; tread (ROOT ((HTU_12 t5) HTU_14)) * (ROOT HTU_12 t5 HTU_14);");
  ASSERT_EQ(trees_in_mem, 2);
  SectorTaskState& s = sector_task;
  s.psect_realntax = s.psect_realnt = 8;
  s.psect_realhinod = s.psect_realnodz = 15;
  s.psect_wholetree = {8, 10, 10, 12, 12, 13, 14, 14, 15, 8, 9, 9, 11, 11, 13};
  s.psect_sectonod = {0, 12, 5, 14, 8, 11, 13};
  s.psect_backfrompack.resize(16);
  for (int i = 0; i < 16; ++i) s.psect_backfrompack[i] = i;
  s.psect_zert_to = 9;
  s.psect_initial_score = 1000;
  slave_running_a_sector = 2;
  send_polytomized_tree_back = 1;
  EXPECT_EQ(error_of([&] {
              OutMessage out;
              EXPECT_EQ(add_sector_trees(out, trees_in_mem), 2);
              if (!out.send(me, TAG_RESULTS)) errmsg("not sent");
            }),
            "");
  ASSERT_TRUE(arrived(TAG_RESULTS));
  InMessage in(me, TAG_RESULTS);
  ASSERT_EQ(in.get_int(), 2);
  std::vector<std::vector<int>> trees(3, std::vector<int>(15));
  in.get_ints(trees[0].data(), 15);
  in.get_ints(trees[1].data(), 15);
  ASSERT_EQ(in.get_int(), 1);
  in.get_ints(trees[2].data(), 15);
  in.finish();
  EXPECT_EQ(groups_of(trees[0], 8), groups_of(parse("(0 ((1 2) (((3 4) 5) (6 7))))", 8), 8));
  // The bush of the sector comes back resolved at random, the outside as it was.
  EXPECT_TRUE(well_formed(trees[1], 8));
  const Groups resolved = groups_of(trees[1], 8);
  EXPECT_EQ(resolved.groups.size(), 7u);
  for (const char* kept : {"(0 ((1 2) (3 4 5 6 7)))", "(0 1 2 ((3 4) 5 6 7))", "(0 1 2 (3 4 5 (6 7)))"})
    for (const auto& group : groups_of(parse(kept, 8), 8).groups) EXPECT_TRUE(resolved.groups.count(group)) << kept;
  // Both trees score alike: the first is the best, sent collapsed outside the sector.
  EXPECT_EQ(groups_of(trees[2], 8), groups_of(parse("(0 1 2 (((3 4) 5) (6 7)))", 8), 8));
}

}  // namespace
