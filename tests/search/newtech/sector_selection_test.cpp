// Selection of sectors: the breadth-first listing of a clade with random
// child order, checked against the parent vector of random trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/newtech/newtech.h"
#include "search/newtech/sector_search.h"
#include "search/search.h"
#include "tests/support/random_fixtures.h"
#include "tests/support/test_session.h"
#include "tests/support/tree_test_util.h"
#include "trees/trees.h"

namespace {

class SectorSelection : public QuietInterpreterTest {
 protected:
  // A data set of taxa terminals, packed for searching.
  void load(int taxa) {
    std::string text = "xread 1 " + std::to_string(taxa) + "\n";
    for (int t = 0; t < taxa; ++t) text += "T" + std::to_string(t) + " " + std::to_string(t % 2) + "\n";
    run(text + ";");
    schpack();
  }
  // A random tree in the working tree (packed numbering); its copy. A
  // selection that prepares its sector packs the sector's data; rezertree
  // gives the whole data back (and the tree, unchanged without an analysis).
  std::vector<int> random_working_tree(std::mt19937& rng) {
    std::vector<int> tree = random_active_tree(rng);
    pack_one_tree(tree.data());
    std::copy(tree.begin(), tree.begin() + hinod, anx);
    tree.resize(static_cast<size_t>(hinod));
    return tree;
  }
  // The sector as the reduced tree will see it: the nodes reached from the
  // base without entering sector terminals; the terminals among them (the
  // base not counted) go into terminals.
  static void sector_of(int base, std::vector<int>& terminals, std::vector<int>& inside) {
    terminals.clear();
    inside.clear();
    std::vector<int> queue = {lef[base], rig[base]};
    for (size_t i = 0; i < queue.size(); ++i) {
      const int x = queue[i];
      if (deslist[x] == 2) {
        terminals.push_back(x);
        continue;
      }
      ASSERT_GE(x, ntax) << "a terminal of the tree inside a sector must be a sector terminal";
      inside.push_back(x);
      queue.push_back(lef[x]);
      queue.push_back(rig[x]);
    }
  }
};

TEST_F(SectorSelection, MarknodzListsTheCladeBreadthFirst) {
  std::mt19937 rng(112);
  const int taxa = 14;
  std::string text = "xread 1 " + std::to_string(taxa) + "\n";
  for (int t = 0; t < taxa; ++t) text += "T" + std::to_string(t) + " " + std::to_string(t % 2) + "\n";
  run(text + ";");
  schpack();
  std::set<bool> root_orders;  // whether the root's first child came first
  for (int round = 0; round < 20; ++round) {
    std::vector<int> tree = random_active_tree(rng);
    pack_one_tree(tree.data());
    binmksis(tree.data());
    std::vector<int> list(static_cast<size_t>(hinod)), marks(static_cast<size_t>(hinod));
    for (int start = 0; start < hinod; ++start) {
      std::fill(marks.begin(), marks.end(), 0);
      const int n = marknodz(list.data(), start, 7, marks.data());
      // The clade by the parent vector.
      std::set<int> clade;
      for (int v = 0; v < hinod; ++v)
        for (int a = v;; a = tree[static_cast<size_t>(a)]) {
          if (a == start) clade.insert(v);
          if (a == ntax) break;
        }
      ASSERT_EQ(n, static_cast<int>(clade.size())) << "start " << start;
      EXPECT_EQ(list[0], start);
      std::set<int> listed(list.begin(), list.begin() + n);
      EXPECT_EQ(listed, clade);
      for (int v = 0; v < hinod; ++v) EXPECT_EQ(marks[static_cast<size_t>(v)], clade.count(v) ? 7 : 0);
      // Breadth first: parents come in the order of their children.
      int last_parent_at = 0;
      for (int i = 1; i < n; ++i) {
        const int p = tree[static_cast<size_t>(list[static_cast<size_t>(i)])];
        const int at = static_cast<int>(std::find(list.begin(), list.begin() + i, p) - list.begin());
        ASSERT_LT(at, i);
        EXPECT_GE(at, last_parent_at);
        last_parent_at = at;
      }
      if (start == ntax) root_orders.insert(list[1] == lef[ntax]);
    }
  }
  // The children of a node come in both orders.
  EXPECT_EQ(root_orders.size(), 2u);
}

// Random sectors: the base is a clade of the tree (never terminal 0 or the
// root), marked 2 together with its sector terminals, whose count (plus the
// outside terminal) is expected_ntax, between 80% of the size asked for and
// that size; the working tree is not changed.
TEST_F(SectorSelection, RandomSectorsHaveTheSizeAsked) {
  std::mt19937 rng(1121);
  load(60);
  for (const int size : {5, 8, 12, 20, 30}) {
    for (int round = 0; round < 25; ++round) {
      const std::vector<int> tree = random_working_tree(rng);
      std::srand(static_cast<unsigned>(rng()));
      if (arandsel(size)) rezertree(0);
      EXPECT_EQ(std::vector<int>(anx, anx + hinod), tree);
      const int base = waglist[0];
      ASSERT_GE(base, 1);
      ASSERT_NE(base, ntax);
      EXPECT_EQ(deslist[base], 2);
      std::vector<int> terminals, inside;
      binmksis(anx);
      if (base < ntax) {
        EXPECT_EQ(expected_ntax, 2) << "size " << size;
        continue;
      }
      sector_of(base, terminals, inside);
      EXPECT_EQ(static_cast<int>(terminals.size()) + 1, expected_ntax) << "size " << size;
      EXPECT_LE(expected_ntax, size) << "size " << size;
      EXPECT_GE(expected_ntax, size * 80 / 100 - 1) << "size " << size;
    }
  }
}

// Diameter sectors: the sector of D levels around a node; D = 0 makes the
// centre's clade a single terminal; a diameter that would take more than
// half the terminals is lowered until the sector fits; the working tree
// stays in packed numbering; a node outside the tree is refused.
TEST_F(SectorSelection, DiameterSectorsFitHalfTheTaxa) {
  std::mt19937 rng(1122);
  load(40);
  for (int round = 0; round < 20; ++round) {
    const std::vector<int> tree = random_working_tree(rng);
    const int nodes = nodz;
    sector_settings.dss_center = static_cast<int>(rng() % static_cast<unsigned>(nodes));
    for (const int D : {0, 1, 2, 3, 5, 40}) {
      sector_settings.dss_diameter = D;
      if (make_diameter_selection()) rezertree(0);
      EXPECT_EQ(std::vector<int>(anx, anx + hinod), tree);
      const int base = waglist[0];
      EXPECT_EQ(deslist[base], 2);
      std::vector<int> terminals, inside;
      binmksis(anx);
      if (base >= ntax && D > 0) sector_of(base, terminals, inside);
      const int size = base >= ntax ? static_cast<int>(terminals.size()) + 1 : 2;
      if (D == 0) {
        EXPECT_EQ(dss_sizewas, 2) << "centre " << dss_center;
      } else {
        EXPECT_EQ(size, dss_sizewas) << "centre " << dss_center << " D " << D;
        EXPECT_LE(size, ntax / 2);
      }
    }
  }
  sector_settings.dss_center = nodz + 3;
  const std::string error = error_of([] { make_diameter_selection(); });
  EXPECT_NE(error.find("No node"), std::string::npos) << error;
}

// Constraint sectors: the sector of a group of the tree constraint is the
// working tree's clade of the group, with each child group as one terminal
// (the constraint's root group: the root's child other than terminal 0);
// expected_ntax counts its terminals and the outside one. Only groups of
// more than minfork and fewer than half the terminals less one children are
// listed.
TEST_F(SectorSelection, ConstraintSectorsAreTheGroupsWithTheirChildGroupsCollapsed) {
  std::mt19937 rng(1123);
  const int taxa = 30;
  std::string text = "xread 1 " + std::to_string(taxa) + "\n";
  for (int t = 0; t < taxa; ++t) text += "T" + std::to_string(t) + " " + std::to_string(t % 2) + "\n";
  run(text + ";");
  const auto names = [](int from, int to) {
    std::vector<std::string> forest;
    for (int t = from; t <= to; ++t) forest.push_back("T" + std::to_string(t));
    return forest;
  };
  const auto plain = [](const std::vector<std::string>& forest) {
    std::string group = "(";
    for (const std::string& x : forest) group += " " + x;
    return group + ")";
  };
  // Groups: A = (T1 .. T5 A1 A2), A1 = (T6 .. T10), A2 = (T11 .. T14), B = (T15 .. T29).
  std::vector<std::string> a = names(1, 5), b = names(15, 29);
  std::vector<std::string> a_with = a;
  a_with.push_back(plain(names(6, 10)));
  a_with.push_back(plain(names(11, 14)));
  run("force = (T0 " + plain(a_with) + " " + plain(b) + "); constrain =;");
  sector_settings.ssminfork = 2;
  sector_settings.ssmaxfork = 1000;
  schpack();
  ASSERT_TRUE(use_treeconstraints && hardconst) << window.all();
  const int c = hardconst[ntax];
  // The terminals of every constraint node, and its children.
  std::vector<std::set<int>> group_taxa(static_cast<size_t>(c));
  std::vector<std::vector<int>> children(static_cast<size_t>(c));
  for (int k = 0; k < c; ++k) {
    if (k == ntax || !hardconst[k]) continue;
    children[static_cast<size_t>(hardconst[k])].push_back(k);
    if (k >= ntax) continue;
    for (int w = hardconst[k];; w = hardconst[w]) {
      group_taxa[static_cast<size_t>(w)].insert(k);
      if (w == ntax) break;
    }
  }
  for (int round = 0; round < 10; ++round) {
    // A working tree that holds the constraint: each group resolved at random.
    std::vector<std::string> a_resolved = a;
    a_resolved.push_back(join_at_random(names(6, 10), rng));
    a_resolved.push_back(join_at_random(names(11, 14), rng));
    run("keep 0; tread (T0 (" + join_at_random(a_resolved, rng) + " " + join_at_random(b, rng) + "));");
    ASSERT_EQ(trees_in_mem, 1) << window.all();
    std::vector<int> tree(gettre(0), gettre(0) + nodz);
    pack_one_tree(tree.data());
    std::copy(tree.begin(), tree.begin() + hinod, anx);
    ArenaMark arena;
    const int groups = prepare_constraint_sectors();
    // A (7 children), A1 (5) and A2 (4); not B (15), nor the groups of two.
    std::set<size_t> listed(constsectlist_at, constsectlist_at + groups), sizes;
    for (const int g : listed) sizes.insert(children[static_cast<size_t>(g)].size());
    ASSERT_EQ(sizes, (std::set<size_t>{4, 5, 7}));
    for (int i = 0; i < groups; ++i) {
      const int g = constsectlist_at[i];
      if (aconstsel(g)) rezertree(0);
      EXPECT_EQ(std::vector<int>(anx, anx + hinod), std::vector<int>(tree.begin(), tree.begin() + hinod));
      binmksis(anx);
      const int base = waglist[0];
      std::vector<int> terminals, inside;
      sector_of(base, terminals, inside);
      // The taxa of the base's clade, and of each sector terminal.
      const auto taxa_below = [&](int node) {
        std::set<int> below;
        for (int t = 0; t < ntax; ++t)
          for (int v = t;; v = anx[v]) {
            if (v == node) below.insert(t);
            if (v == ntax) break;
          }
        return below;
      };
      std::set<int> want_base = group_taxa[static_cast<size_t>(g)];
      if (g == ntax) want_base.erase(0);
      EXPECT_EQ(taxa_below(base), want_base) << "group " << g;
      std::multiset<std::set<int>> got, want;
      for (const int x : terminals) got.insert(taxa_below(x));
      for (const int h : children[static_cast<size_t>(g)])
        if (h != 0) want.insert(h < ntax ? std::set<int>{h} : group_taxa[static_cast<size_t>(h)]);
      EXPECT_EQ(got, want) << "group " << g;
      EXPECT_EQ(expected_ntax, static_cast<int>(want.size()) + 1) << "group " << g;
    }
  }
}

}  // namespace
