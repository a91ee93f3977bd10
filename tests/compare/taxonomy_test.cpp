// The taxonomy carried in taxon names: the tree built from the names, the
// closest tree group of every taxonomic group against a direct scan of the
// tree's groups as sets, and the colours reconstructed on a tree.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "tests/support/tree_test_util.h"

namespace {

using Tree = std::vector<int>;

class Taxonomy : public TreeFileTest {
 protected:
  void TearDown() override {
    allow_taxonomy = 0;
    TreeFileTest::TearDown();
  }
  void taxonomy_data(const std::vector<std::string>& names) {
    allow_taxonomy = 1;  // the fixture's data set stands loaded, so the command would refuse
    data(names);
    ASSERT_NE(taxonomy_tree, nullptr);
  }
  // The taxa below each group of the taxonomy, by name text.
  std::set<std::pair<std::string, std::set<int>>> categories() const {
    std::set<std::pair<std::string, std::set<int>>> all;
    const Tree t(taxonomy_tree, taxonomy_tree + nodz);
    for (int v = nt + 1; v < taxonomy_tree[nt]; ++v) all.insert({taxonomy_names[v], group(t, v)});
    return all;
  }
  // The closest group by a direct scan over the groups of the tree as sets:
  // {node, added, subtracted}, node 0 when none qualifies.
  std::vector<int> closest(const Tree& tree, int g) const {
    const Tree taxo(taxonomy_tree, taxonomy_tree + nodz);
    std::set<int> present, members;
    for (int t = 0; t < nt; ++t)
      if (tree[t]) present.insert(t);
    for (int t : group(taxo, g))
      if (present.count(t)) members.insert(t);
    const int N = static_cast<int>(present.size()), T = static_cast<int>(members.size());
    const int a = static_cast<int>(T * maxgpprop), b = static_cast<int>((N - T) * maxgpprop);
    double best = 0;
    std::vector<int> found{0, 0, 0};
    for (int v = nt + 1; v < tree[nt] && best < 1; ++v) {
      const std::set<int> here = group(tree, v);
      int m = 0;
      for (int t : here) m += static_cast<int>(members.count(t));
      const int f = static_cast<int>(here.size()), added = f - m, subtracted = T - m;
      if (f - T > b || T - f > a || m == 0 || added > std::min(a, b) || subtracted > std::min(a, b)) continue;
      const int k = std::min(m, N - (T + f - m));
      const double d = k + wtinside * subtracted + wtoutside * added;
      const double s = d > 0 ? k / d : 0;
      if (s > best) {
        best = s;
        found = {v, added, subtracted};
      }
    }
    return found;
  }
};

TEST_F(Taxonomy, NamesBuildTheTaxonomyTree) {
  struct Case {
    std::vector<std::string> names;
    std::set<std::pair<std::string, std::set<int>>> groups;
    std::vector<std::string> texts;  // name texts of the taxa, then of the root
  };
  const std::vector<Case> cases = {
      {{"a@X_Y", "b@X_Y", "c@X_Z", "d@W"}, {{"X", {0, 1, 2}}, {"Y", {0, 1}}}, {"", "", "Z", "W", ""}},
      {{"a@X_Y", "b@X_Y", "c@Z", "d"}, {{"X,Y", {0, 1}}}, {"", "", "Z", "", ""}},
      {{"a@Animalia_P", "b@Animalia_P", "c@Animalia_Q", "d@Animalia__Q"},
       {{"P", {0, 1}}, {"Q", {2, 3}}},
       {"", "", "", "", "Animalia"}},
      // A word matches a longer one it begins (case ignored), taken in taxon order.
      {{"a@Canidae", "b@Can", "c@Felidae", "d"}, {{"Canidae", {0, 1}}}, {"", "", "Felidae", "", ""}},
      {{"b@Can", "a@Canidae", "c@Felidae", "d"}, {}, {"Can", "Canidae", "Felidae", "", ""}},
      {{"p", "q@", "r@__", "s"}, {}, {"", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    SetUp();
    taxonomy_data(c.names);
    EXPECT_EQ(categories(), c.groups) << c.names[0] << " " << c.names[1];
    for (int v = 0; v <= nt; ++v) EXPECT_STREQ(taxonomy_names[v], c.texts[static_cast<size_t>(v)].c_str()) << v;
    TearDown();
  }
}

TEST_F(Taxonomy, ClosestGroupAgreesWithADirectScan) {
  taxonomy_data({"A@F_G", "B@F_G", "C@F_G", "D@F_H", "E@F_H", "F@F_H", "G@F", "H@K_L", "I@K_L", "J@K_L", "K@K_M",
                 "L@K_M", "M@K_M", "N@K_M", "O@K"});
  const Tree taxo(taxonomy_tree, taxonomy_tree + nodz);
  int inexact = 0;  // matches with taxa added or subtracted, so that the scan is put to the test
  for (const double proportion : {0.333, 0.5, 0.2}) {
    maxgpprop = proportion;
    for (const auto& [inside, outside] : std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {1, 3}}) {
      wtinside = inside;
      wtoutside = outside;
      for (int rep = 0; rep < 40; ++rep) {
        const Tree tree = random_tree(rep % 3 ? 100 : 80, rep % 2 ? 0 : 30);
        for (int g = nt + 1; g < taxo[nt]; ++g) {
          const int node = find_similar_group(taxonomy_tree, g, tree.data(), 1);
          inexact += node && (taxadded || taxsubtr);
          EXPECT_EQ((std::vector<int>{node, taxadded, taxsubtr}), closest(tree, g))
              << "group " << taxonomy_names[g] << " rep " << rep << " proportion " << proportion;
        }
      }
    }
  }
  EXPECT_GT(inexact, 100);
  maxgpprop = 0.333;
  wtinside = wtoutside = 1;
}

TEST_F(Taxonomy, ColoursOfGroupsAreReconstructedOnTheTree) {
  taxonomy_data({"A@F", "B@F", "C@F", "D@H", "E@H", "F@K"});
  run("tread ((A B) (C ((D E) F)));");
  // The tags are stored before the display (which the test program refuses).
  run("taxonomy: 0 /F /H;");
  ASSERT_EQ(txtdatin, 1);
  const std::vector<std::string> terminals = {"0", "0", "0", "1", "1", "(0,0,0)"};
  for (int t = 0; t < nt; ++t) EXPECT_EQ(txtrmsg[t], terminals[static_cast<size_t>(t)]) << t;
  std::set<std::pair<std::set<int>, std::string>> internal;
  const Tree tags(txtr, txtr + nodz);
  for (int v = nt; v < txtr[nt]; ++v) internal.insert({group(tags, v), txtrmsg[v]});
  EXPECT_EQ(internal,
            (std::set<std::pair<std::set<int>, std::string>>{
                {{0, 1, 2, 3, 4, 5}, "0"}, {{0, 1}, "0"}, {{2, 3, 4, 5}, "0"}, {{3, 4, 5}, "(0,0,0)"}, {{3, 4}, "1"}}));
}

TEST_F(Taxonomy, AnEleventhGroupTakesTheFirstColourAgain) {
  std::vector<std::string> names;
  std::string tree = "(";
  for (int g = 0; g < 11; ++g) {
    names.push_back("a" + std::to_string(g) + "@G" + std::to_string(g));
    names.push_back("b" + std::to_string(g) + "@G" + std::to_string(g));
    tree += "(a" + std::to_string(g) + " b" + std::to_string(g) + ")";
  }
  taxonomy_data(names);
  run("tread " + tree + ");");
  run("taxonomy: 0;");
  ASSERT_EQ(txtdatin, 1);
  std::vector<int> taxa_of_colour(10, 0);
  for (int t = 0; t < nt; ++t) {
    const std::string tag = txtrmsg[t];
    ASSERT_EQ(tag.size(), 1u) << t;
    ++taxa_of_colour[static_cast<size_t>(tag[0] - '0')];
    EXPECT_EQ(tag, std::string(txtrmsg[t ^ 1])) << "the two taxa of a group share its colour";
  }
  EXPECT_EQ(taxa_of_colour, (std::vector<int>{4, 2, 2, 2, 2, 2, 2, 2, 2, 2}));
}

}  // namespace
