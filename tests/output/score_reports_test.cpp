// Score reports of trees in memory, checked against a count of their own:
// lengths of random trees on real and random DNA data against an exact
// Sankoff count with unit costs, soft-polytomy lengths against the best
// resolution of every polytomy, fits against e / (k + e); and the settings
// that the reports change for their run are back after an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

constexpr int STATES = 4;  // A G C T
constexpr int INF = 1 << 28;

// The first block of a primate mitochondrial alignment: 12 taxa, 80 sites.
const char* const PRIMATES =
    "xread 'primates, first 80 sites'\n80 12\n&[dna]\n"
    "Tarsius_syrichta AAGTTTCATTGGAGCCACCACTCTTATAATTGCCCATGGCCTCACCTCCTCCCTATTATTTTGCCTAGCAAATACAAACT\n"
    "Lemur_catta AAGCTTCATAGGAGCAACCATTCTAATAATCGCACATGGCCTTACATCATCCATATTATTCTGTCTAGCCAACTCTAACT\n"
    "Homo_sapiens AAGCTTCACCGGCGCAGTCATTCTCATAATCGCCCACGGGCTTACATCCTCATTACTATTCTGCCTAGCAAACTCAAACT\n"
    "Pan AAGCTTCACCGGCGCAATTATCCTCATAATCGCCCACGGACTTACATCCTCATTATTATTCTGCCTAGCAAACTCAAATT\n"
    "Gorilla AAGCTTCACCGGCGCAGTTGTTCTTATAATTGCCCACGGACTTACATCATCATTATTATTCTGCCTAGCAAACTCAAACT\n"
    "Pongo AAGCTTCACCGGCGCAACCACCCTCATGATTGCCCATGGACTCACATCCTCCCTACTGTTCTGCCTAGCAAACTCAAACT\n"
    "Hylobates AAGCTTTACAGGTGCAACCGTCCTCATAATCGCCCACGGACTAACCTCTTCCCTGCTATTCTGCCTTGCAAACTCAAACT\n"
    "Macaca_fuscata AAGCTTTTCCGGCGCAACCATCCTTATGATCGCTCACGGACTCACCTCTTCCATATATTTCTGCCTAGCCAATTCAAACT\n"
    "M_mulatta AAGCTTTTCTGGCGCAACCATCCTCATGATTGCTCACGGACTCACCTCTTCCATATATTTCTGCCTAGCCAATTCAAACT\n"
    "M_fascicularis AAGCTTCTCCGGCGCAACCACCCTTATAATCGCCCACGGGCTCACCTCTTCCATGTATTTCTGCTTGGCCAATTCAAACT\n"
    "M_sylvanus AAGCTTCTCCGGTGCAACTATCCTTATAGTTGCCCATGGACTCACCTCTTCCATATACTTCTGCTTGGCCAACTCAAACT\n"
    "Saimiri_sciureus AAGCTTCACCGGCGCAATGATCCTAATAATCGCTCACGGGTTTACTTCGTCTATGCTATTCTGCCTAGCAAACTCAAATT\n"
    ";\n";

// A cell as a set of the four bases; '?' is every base.
uint32_t base_set(char c) {
  switch (c) {
    case 'A':
      return 1;
    case 'G':
      return 2;
    case 'C':
      return 4;
    case 'T':
      return 8;
    default:
      return 15;
  }
}

// A tree of the test's own: node 0 is the root; leaves carry a taxon.
struct Node {
  int taxon = -1;
  std::vector<int> kids;
};
struct TestTree {
  std::vector<Node> nodes;
  std::string text;  // parenthetical, taxa by number
};

// A random tree over the given taxa: subtrees are joined two at a time, or,
// with polytomies allowed, now and then three or four at a time.
TestTree random_tree(std::vector<int> taxa, std::mt19937& rng, bool polytomies) {
  TestTree t;
  std::vector<int> open;
  std::vector<std::string> texts;
  t.nodes.emplace_back();  // the root, filled last
  for (int x : taxa) {
    Node leaf;
    leaf.taxon = x;
    t.nodes.push_back(leaf);
    open.push_back(static_cast<int>(t.nodes.size()) - 1);
    texts.push_back(std::to_string(x));
  }
  while (open.size() > 1) {
    int k = 2;
    if (polytomies && open.size() >= 3 && rng() % 3 == 0)
      k = static_cast<int>(std::min<size_t>(open.size(), 3 + rng() % 2));
    Node joined;
    std::string text = "(";
    for (int i = 0; i < k; ++i) {
      const size_t at = rng() % open.size();
      joined.kids.push_back(open[at]);
      text += (i ? " " : "") + texts[at];
      open.erase(open.begin() + static_cast<long>(at));
      texts.erase(texts.begin() + static_cast<long>(at));
    }
    text += ")";
    if (open.empty()) {
      t.nodes[0] = joined;
    } else {
      t.nodes.push_back(joined);
      open.push_back(static_cast<int>(t.nodes.size()) - 1);
    }
    texts.push_back(text);
  }
  t.text = texts[0];
  return t;
}

using Costs = std::vector<int>;  // per state

Costs edge_to(const Costs& below) {
  Costs up(STATES, INF);
  for (int s = 0; s < STATES; ++s)
    for (int t = 0; t < STATES; ++t) up[s] = std::min(up[s], below[t] + (s != t));
  return up;
}

// Cheapest cost per state of the subtree of node v. Hard: every child hangs
// from v by its own branch. Soft: the children of v are joined in the best
// binary resolution, found over every split of every subset of them.
Costs subtree_costs(const TestTree& t, int v, const std::vector<uint32_t>& cells, bool soft) {
  const Node& n = t.nodes[v];
  if (n.taxon >= 0) {
    Costs c(STATES);
    for (int s = 0; s < STATES; ++s) c[s] = (cells[n.taxon] >> s & 1) ? 0 : INF;
    return c;
  }
  std::vector<Costs> kids;
  for (int k : n.kids) kids.push_back(subtree_costs(t, k, cells, soft));
  const int k = static_cast<int>(kids.size());
  if (!soft || k <= 2) {
    Costs c(STATES, 0);
    for (const Costs& kid : kids) {
      const Costs up = edge_to(kid);
      for (int s = 0; s < STATES; ++s) c[s] += up[s];
    }
    return c;
  }
  // best[S]: the cheapest resolved subtree over the children in S, rooted in each state.
  std::vector<Costs> best(1u << k);
  for (unsigned S = 1; S < (1u << k); ++S) {
    if ((S & (S - 1)) == 0) {
      best[S] = kids[static_cast<size_t>(__builtin_ctz(S))];
      continue;
    }
    best[S].assign(STATES, INF);
    for (unsigned A = (S - 1) & S; A; A = (A - 1) & S) {
      const unsigned B = S & ~A;
      if (A < B) continue;
      const Costs a = edge_to(best[A]), b = edge_to(best[B]);
      for (int s = 0; s < STATES; ++s) best[S][s] = std::min(best[S][s], a[s] + b[s]);
    }
  }
  return best[(1u << k) - 1];
}

int site_length(const TestTree& t, const std::vector<uint32_t>& cells, bool soft) {
  const Costs c = subtree_costs(t, 0, cells, soft);
  return *std::min_element(c.begin(), c.end());
}

class ScoreReports : public QuietInterpreterTest {
 protected:
  std::vector<std::vector<uint32_t>> sites;  // per site, the cell of each taxon

  // Reads the matrix text and keeps the cells of rows "name bases".
  void read_dna(const std::string& text) {
    run(text);
    ASSERT_NE(datatag, 0u) << window.all();
    sites.assign(static_cast<size_t>(nc), std::vector<uint32_t>(static_cast<size_t>(nt)));
    size_t at = text.find("&[dna]\n") + 7;
    for (int t = 0; t < nt; ++t) {
      const size_t end = text.find('\n', at);
      const std::string row = text.substr(at, end - at);
      const std::string bases = row.substr(row.find(' ') + 1);
      int c = 0;
      for (size_t i = 0; i < bases.size(); ++i) {
        uint32_t cell = 0;
        if (bases[i] == '[') {
          for (++i; bases[i] != ']'; ++i) cell |= base_set(bases[i]);
        } else {
          cell = base_set(bases[i]);
        }
        sites[static_cast<size_t>(c++)][static_cast<size_t>(t)] = cell;
      }
      ASSERT_EQ(c, nc);
      at = end + 1;
    }
  }

  std::vector<TestTree> read_trees(int count, bool polytomies, unsigned seed, int drop = 0) {
    std::mt19937 rng(seed);
    std::vector<TestTree> trees;
    std::string text = "keep 0; tread ";
    for (int i = 0; i < count; ++i) {
      std::vector<int> taxa;
      for (int x = 0; x < nt; ++x) taxa.push_back(x);
      for (int d = 0; d < drop; ++d) taxa.erase(taxa.begin() + static_cast<long>(1 + rng() % (taxa.size() - 1)));
      trees.push_back(random_tree(taxa, rng, polytomies));
      text += (i ? "*" : "") + trees.back().text;
    }
    run(text + ";");
    EXPECT_EQ(trees_in_mem, count) << window.all();
    return trees;
  }

  int tree_length(const TestTree& t, bool soft) const {
    int total = 0;
    for (const auto& cells : sites) total += site_length(t, cells, soft);
    return total;
  }

  // The values of the table under title in the lines (the last such table):
  // item number -> value, the no-value sign as -1.
  static std::map<int, double> table(const std::vector<std::string>& lines, const std::string& title) {
    std::map<int, double> values;
    const auto head = std::find(lines.rbegin(), lines.rend(), title);
    if (head == lines.rend()) return values;
    const std::string bar_sign = "\u2502";  // │, as the output layer writes the frame
    for (auto it = head.base(); it != lines.end() && it->rfind("\u2514", 0) != 0; ++it) {
      if (it->rfind(bar_sign, 0) != 0) continue;
      std::vector<std::string> cells;
      size_t at = bar_sign.size();
      while (at <= it->size()) {
        const size_t bar = std::min(it->find(bar_sign, at), it->size());
        cells.push_back(it->substr(at, bar - at));
        at = bar + bar_sign.size();
      }
      const int row = std::stoi(cells[0]);
      for (size_t i = 1; i < cells.size(); ++i) {
        std::string cell = cells[i];
        cell.erase(0, cell.find_first_not_of(' '));
        if (cell.empty()) continue;
        values[row + static_cast<int>(i) - 1] = cell == "--" ? -1 : std::stod(cell);
      }
    }
    return values;
  }
};

TEST_F(ScoreReports, LengthsOfPrimateTreesAgreeWithAnIndependentCount) {
  read_dna(PRIMATES);
  const auto trees = read_trees(10, false, 7);
  const auto lengths = table(run("scores;"), "Tree lengths");
  ASSERT_EQ(lengths.size(), trees.size()) << window.all();
  for (size_t i = 0; i < trees.size(); ++i)
    EXPECT_EQ(lengths.at(static_cast<int>(i)), tree_length(trees[i], false)) << trees[i].text;
  // Per character on one tree.
  const auto steps = table(run("cscores 3;"), fmt("Tree 3, total length %i", tree_length(trees[3], false)));
  ASSERT_EQ(steps.size(), static_cast<size_t>(nc)) << window.all();
  for (int c = 0; c < nc; ++c) EXPECT_EQ(steps.at(c), site_length(trees[3], sites[c], false)) << "site " << c;
}

// After optimize every internal node holds the states it takes in some
// most parsimonious reconstruction: those that, fixed at the node, still
// give the tree's length.
TEST_F(ScoreReports, OptimizeLeavesTheStatesOfEveryShortestReconstruction) {
  read_dna(PRIMATES);
  const TestTree t = read_trees(1, false, 13)[0];
  int* tree = mem_tree[0];
  optmem();
  optimize(tree);
  // The program's node with the same taxa below it as each node of t.
  std::vector<uint64_t> below(static_cast<size_t>(tree[nt]), 0);
  for (int x = 0; x < nt; ++x)
    for (int v = x; v != nt; v = tree[v]) below[static_cast<size_t>(tree[v])] |= uint64_t{1} << x;
  std::function<uint64_t(int)> taxa_of = [&](int v) -> uint64_t {
    if (t.nodes[v].taxon >= 0) return uint64_t{1} << t.nodes[v].taxon;
    uint64_t all = 0;
    for (int k : t.nodes[v].kids) all |= taxa_of(k);
    return all;
  };
  for (int v = 0; v < static_cast<int>(t.nodes.size()); ++v) {
    if (t.nodes[v].taxon >= 0) continue;
    const auto node = std::find(below.begin() + nt, below.end(), taxa_of(v)) - below.begin();
    ASSERT_LT(node, tree[nt]);
    for (int c = 0; c < nc; ++c) {
      const int length = site_length(t, sites[c], false);
      uint32_t shortest = 0;
      for (int s = 0; s < STATES; ++s) {
        TestTree fixed = t;  // v hangs alone from a leaf of state s
        Node leaf;
        leaf.taxon = nt;
        fixed.nodes.push_back(leaf);
        fixed.nodes[v].kids.push_back(static_cast<int>(fixed.nodes.size()) - 1);
        std::vector<uint32_t> cells = sites[c];
        cells.push_back(1u << s);
        if (site_length(fixed, cells, false) == length) shortest |= 1u << s;
      }
      EXPECT_EQ(node_row_cell(static_cast<int>(node), c), shortest) << "site " << c << ", node " << node;
      EXPECT_EQ(charcodes[c].cursteps, length) << "site " << c;
    }
  }
}

TEST_F(ScoreReports, RandomDnaWithPolytomiesMissingAndPolymorphicCells) {
  std::mt19937 rng(11);
  const int taxa = 10, chars = 60;
  std::string text = "xread " + std::to_string(chars) + " " + std::to_string(taxa) + "\n&[dna]\n";
  for (int t = 0; t < taxa; ++t) {
    text += "t" + std::to_string(t) + " ";
    for (int c = 0; c < chars; ++c) {
      const unsigned r = rng() % 20;
      if (r == 0)
        text += "?";
      else if (r == 1)
        text += "[AT]";
      else
        text += "AGCT"[rng() % (c % 3 ? 2 : 4)];  // some sites with two bases only
    }
    text += "\n";
  }
  read_dna(text + ";\n");
  const auto trees = read_trees(8, true, 5);
  const auto hard = table(run("scores;"), "Tree lengths");
  const auto soft = table(run("scores !;"), "Tree lengths (soft polytomies)");
  ASSERT_EQ(hard.size(), trees.size()) << window.all();
  ASSERT_EQ(soft.size(), trees.size()) << window.all();
  bool some_softer = false;
  for (size_t i = 0; i < trees.size(); ++i) {
    EXPECT_EQ(hard.at(static_cast<int>(i)), tree_length(trees[i], false)) << trees[i].text;
    EXPECT_EQ(soft.at(static_cast<int>(i)), tree_length(trees[i], true)) << trees[i].text;
    some_softer |= tree_length(trees[i], true) < tree_length(trees[i], false);
  }
  EXPECT_TRUE(some_softer) << "no tree whose polytomies score lower as soft";
  // Trees that lack some taxa, and a tree list that leaves trees out.
  const auto partial = read_trees(4, false, 9, 3);
  const auto listed = table(run("scores 1 3;"), "Tree lengths");
  EXPECT_EQ(listed.at(0), -1);
  EXPECT_EQ(listed.at(2), -1);
  EXPECT_EQ(listed.at(1), tree_length(partial[1], false)) << partial[1].text;
  EXPECT_EQ(listed.at(3), tree_length(partial[3], false)) << partial[3].text;
}

TEST_F(ScoreReports, FitsUnderImpliedWeightingAgreeWithTheirSteps) {
  read_dna(PRIMATES);
  const auto trees = read_trees(5, false, 3);
  weighting_switches.dopiwe = 1;
  weighting_settings.konk = 3;
  wipetag(&opttag);
  const auto homoplasy = table(run("scores;"), "Adjusted homoplasy");
  const auto fit = table(run("scores *;"), "Total fit");
  ASSERT_EQ(homoplasy.size(), trees.size()) << window.all();
  ASSERT_EQ(fit.size(), trees.size()) << window.all();
  for (size_t i = 0; i < trees.size(); ++i) {
    double adjusted = 0, total = 0;
    for (const auto& cells : sites) {
      uint32_t seen = 0;
      std::map<uint32_t, int> counts;
      for (uint32_t cell : cells) seen |= cell, ++counts[cell];
      const int min = __builtin_popcount(seen) - 1;
      int most = 0;
      for (const auto& [cell, n] : counts) most = std::max(most, n);
      const int e = site_length(trees[i], cells, false) - min;
      adjusted += e / (konk + e);
      if (nt - most > min) total += 1 - e / (konk + e);  // informative sites only
    }
    EXPECT_NEAR(homoplasy.at(static_cast<int>(i)), adjusted, 1e-5) << trees[i].text;
    EXPECT_NEAR(fit.at(static_cast<int>(i)), total, 1e-5) << trees[i].text;
  }
  // length gives the plain lengths and leaves implied weighting on.
  const auto lengths = table(run("length;"), "Tree lengths");
  EXPECT_EQ(lengths.at(0), tree_length(trees[0], false));
  EXPECT_EQ(dopiwe, 1);
}

// Settings that a report changes for its run are back after an error in it.
TEST_F(ScoreReports, SettingsComeBackWhenAReportStops) {
  read_dna(PRIMATES);
  read_trees(2, false, 1);
  run("tread (0 1 (2 3));");  // lacks taxa: implied weighting refuses it
  struct Case {
    int piwe;
    const char* commands;
  } cases[] = {
      {1, "length 99;"},                               // an unknown tree, after implied weighting went off
      {0, "fit 99;"},                                  // an unknown tree, after implied weighting went on
      {0, "fit;"},                                     // tree 2 does not match the active taxa
      {1, "length & |;"}, {1, "ccode ( 0; chomo !;"},  // soft polytomies refuse step-matrix characters
  };
  for (const Case& c : cases) {
    weighting_switches.dopiwe = c.piwe;
    wipetag(&opttag);
    const int errors = errors_caught;
    const char breaks = breakable;
    run(c.commands);
    EXPECT_EQ(errors_caught, errors + 1) << c.commands << "\n" << window.all();
    EXPECT_EQ(dopiwe, c.piwe) << c.commands;
    EXPECT_EQ(xdopiwe_stat, 0) << c.commands;
    EXPECT_EQ(breakable, breaks) << c.commands;
    EXPECT_EQ(avoid_all_wt_factors, 0) << c.commands;
    EXPECT_EQ(must_allocate_linksteps, 0) << c.commands;
  }
}

TEST_F(ScoreReports, RefusedOptionsOfScores) {
  read_dna(PRIMATES);
  read_trees(1, false, 4);
  struct Case {
    int piwe, autowt, userfunc;
    const char* commands;
    const char* message;
  } cases[] = {
      {0, 0, 0, "scores & |;", "You have to choose either \"&\" or \"|\""},
      {0, 0, 0, "scores ! &;", "Cannot do \"soft\" polytomies with \"&\" or \"|\""},
      {0, 0, 0, "scores ! *;", "Cannot do \"soft\" polytomies with \"*\""},
      {1, 0, 1, "scores *;", "With user weighting functions, cannot do fits"},
      {1, 1, 0, "scores *;", "\"Fits\" cannot be calculated with auto-weighted optimization"},
      {0, 0, 0, "keep 0; cscores;", "Tree(s) are required"},
  };
  for (const Case& c : cases) {
    weighting_switches.dopiwe = c.piwe;
    weighting_switches.doautowt = c.autowt;
    weighting_settings.userdef_weighting_func = c.userfunc;
    const auto lines = run(c.commands);
    weighting_settings.userdef_weighting_func = 0;
    EXPECT_TRUE(has(lines, c.message)) << c.commands << "\n" << window.all();
  }
}

TEST_F(ScoreReports, HomoplasyPerCharacterIsNeverBelowZero) {
  read_dna(PRIMATES);
  const auto trees = read_trees(1, false, 2);
  const auto lines = run("chomo;");
  int total = 0;
  for (const auto& cells : sites) {
    uint32_t seen = 0;
    for (uint32_t cell : cells) seen |= cell;
    total += site_length(trees[0], cells, false) - (__builtin_popcount(seen) - 1);
  }
  const auto values = table(lines, fmt("Tree 0, homoplasy (total %i)", total));
  ASSERT_EQ(values.size(), static_cast<size_t>(nc)) << window.all();
  for (const auto& [c, v] : values) EXPECT_GE(v, 0) << "character " << c;
}

}  // namespace
