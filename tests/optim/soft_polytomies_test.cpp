// Soft polytomies: lengths checked against the best of every binary
// resolution of every polytomy (a cost-vector pass over each resolution),
// the node sets of the hitting-set rule against subset enumeration, the
// star-tree minimum and maximum, the implied-weighting pieces and the
// refusals.
#include "optim/soft_polytomies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/fit_tables.h"
#include "optim/optim.h"
#include "tests/support/tree_test_util.h"
#include "trees/trees.h"

namespace {

constexpr long long SOFT_INF = 1LL << 40;
using Vec = std::vector<long long>;
using Cost = std::function<long long(int, int)>;

const Cost unordered = [](int a, int b) -> long long { return a != b; };
const Cost linear = [](int a, int b) -> long long { return a > b ? a - b : b - a; };

Vec leaf(uint32_t cell, int n) {
  Vec v(n);
  for (int s = 0; s < n; ++s) v[s] = (cell >> s & 1) ? 0 : SOFT_INF;
  return v;
}
Vec join(const Vec& a, const Vec& b, const Cost& cost) {
  const int n = static_cast<int>(a.size());
  Vec p(n);
  for (int x = 0; x < n; ++x) {
    long long ba = SOFT_INF, bb = SOFT_INF;
    for (int s = 0; s < n; ++s) {
      ba = std::min(ba, cost(x, s) + a[s]);
      bb = std::min(bb, cost(x, s) + b[s]);
    }
    p[x] = ba + bb;
  }
  return p;
}
// Per root state, the cheapest cost over every binary tree joining the
// children: each such tree splits its children into two joined groups.
Vec best_resolution(const std::vector<Vec>& kids, const Cost& cost) {
  const size_t k = kids.size();
  std::vector<Vec> best(size_t{1} << k);
  for (uint32_t set = 1; set < (1u << k); ++set) {
    if (std::popcount(set) == 1) {
      best[set] = kids[std::countr_zero(set)];
      continue;
    }
    best[set].assign(kids[0].size(), SOFT_INF);
    const uint32_t low = set & (~set + 1);  // the group holding the lowest child
    for (uint32_t part = (set - 1) & set; part; part = (part - 1) & set) {
      if (!(part & low)) continue;
      const Vec j = join(best[part], best[set & ~part], cost);
      for (size_t x = 0; x < j.size(); ++x) best[set][x] = std::min(best[set][x], j[x]);
    }
  }
  return best.back();
}
// The least length of a tree over every resolution of its polytomies.
long long brute_soft_length(const std::vector<int>& tree, const std::vector<uint32_t>& cells, int n, const Cost& cost) {
  std::function<Vec(int)> node = [&](int v) -> Vec {
    if (v < nt) return leaf(cells[v], n);
    std::vector<Vec> kids;
    for (int j = 0; j < tree[nt]; ++j)
      if (j != nt && tree[j] == v && (j >= nt || tree[j])) kids.push_back(node(j));
    return best_resolution(kids, cost);
  };
  const Vec root = node(nt);
  return *std::min_element(root.begin(), root.end());
}

// The symbol of a set of states in a matrix cell ("[..]" when polymorphic).
std::string cell_text(uint32_t set) {
  static const char* symbols = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
  if (std::popcount(set) == 1) return std::string(1, symbols[std::countr_zero(set)]);
  std::string s = "[";
  for (int b = 0; b < 32; ++b)
    if (set >> b & 1) s += symbols[b];
  return s + "]";
}

class SoftPolytomies : public QuietInterpreterTest {
 protected:
  std::mt19937 rng{2024};

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  // Reads one row of cell texts per taxon; names T0, T1...
  void read(const std::vector<std::vector<std::string>>& rows, const std::string& before = "",
            const std::string& sep = "") {
    std::string text = (before.empty() ? std::string("nstates num;\n") : before) + "xread " +
                       std::to_string(rows[0].size()) + " " + std::to_string(rows.size()) + "\n";
    for (size_t t = 0; t < rows.size(); ++t) {
      text += "T" + std::to_string(t) + " ";
      for (const std::string& c : rows[t]) text += c + sep;
      text += "\n";
    }
    run(text + ";\n");
    ASSERT_NE(datatag, 0u) << window.all();
    ASSERT_EQ(nt, static_cast<int>(rows.size()));
  }
  // One character, one cell per taxon.
  void read_column(const std::vector<uint32_t>& cells, const std::string& settings = "") {
    std::vector<std::vector<std::string>> rows;
    for (uint32_t c : cells) rows.push_back({cell_text(c)});
    while (rows.size() < 4) rows.push_back({"?"});
    read(rows);
    if (!settings.empty()) run(settings);
  }

  // The bush of the first k taxa (the others absent).
  std::vector<int> bush(int k) {
    std::vector<int> t(nodz, 0);
    for (int x = 0; x < k; ++x) t[x] = nt;
    t[nt] = nt + 1;
    return t;
  }
  // A random tree of all taxa with polytomies (new taxa join a node's
  // children with probability poly_pct).
  std::vector<int> random_tree(int poly_pct) { return random_addition_tree(rng, poly_pct); }
  uint32_t random_set(int states, int poly_pct) {
    if (pick(100) < poly_pct) {
      uint32_t s = 0;
      while (std::popcount(s) < 2) s |= 1u << pick(states);
      return s;
    }
    return 1u << pick(states);
  }
};

// The cases worked out by hand: a polytomy of three (or two) taxa at the root.
TEST_F(SoftPolytomies, HandCountedPolytomies) {
  struct Case {
    const char* what;
    std::vector<uint32_t> cells;
    const char* settings;
    int steps;
    uint32_t root;
  } cases[] = {
      {"states 0, 1, {0,1}", {0b1, 0b10, 0b11}, "", 1, 0b11},
      {"states 0, {1,2}, {2,3}: hitting set {2}", {0b1, 0b110, 0b1100}, "", 1, 0b101},
      {"only multi-state children: {1,2}, {0,2}, {1,3}", {0b11, 0b110, 0b1100}, "", 1, 0b1111},
      {"additive singles 0, 2, 4", {0b1, 0b100, 0b10000}, "ccode + 0;", 4, 0b11111},
      {"additive ranges [0,2], [1,3]", {0b111, 0b1110}, "ccode + 0;", 0, 0b110},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    read_column(k.cells, k.settings);
    std::vector<int> t = bush(static_cast<int>(k.cells.size()));
    EXPECT_EQ(charsoftpolyoptimize(t.data(), 0), k.steps);
    EXPECT_EQ(charcodes[0].cursteps, k.steps);
    EXPECT_EQ(node_row_cell(nt, 0), k.root);
  }
}

TEST_F(SoftPolytomies, ContinuousPolytomySpansTheGap) {
  read({{"1-2"}, {"3-4"}, {"5-6"}, {"?"}}, "nstates cont;\n", " ");
  std::vector<int> t = bush(3);
  EXPECT_DOUBLE_EQ(charsoftpolyoptimize(t.data(), 0), 3.0);
  EXPECT_DOUBLE_EQ(charcodes[0].auxsteps, 3.0);
  EXPECT_EQ(node_row_cell(nt, 0), 5000u << 16 | 2000u);
}

// Random trees with polytomies: the soft length of every character equals the
// least length over all resolutions, and the whole-tree score is their sum.
TEST_F(SoftPolytomies, LengthsEqualTheBestResolution) {
  struct ResolutionKind {
    const char* what;
    int states, poly;
    const char* settings;
    bool continuous;
  } kinds[] = {
      {"non-additive", 5, 30, "", false},
      {"additive, interval cells", 6, 30, "ccode + .;", false},
      {"continuous", 8, 30, "", true},
  };
  for (const ResolutionKind& k : kinds) {
    SCOPED_TRACE(k.what);
    const int taxa = 8, chars = 12;
    std::vector<std::vector<uint32_t>> cells(taxa, std::vector<uint32_t>(chars));
    std::vector<std::vector<std::string>> rows(taxa);
    for (int t = 0; t < taxa; ++t)
      for (int c = 0; c < chars; ++c) {
        uint32_t s;
        if (pick(100) < 8) {
          s = 0xFFFFFFFFu;
        } else if (k.continuous || *k.settings) {  // intervals
          const int a = pick(k.states), b = pick(100) < k.poly ? std::min(k.states - 1, a + 1 + pick(2)) : a;
          s = ((b >= 31 ? 0xFFFFFFFFu : (1u << (b + 1)) - 1)) & ~((1u << a) - 1);
        } else {
          s = random_set(k.states, k.poly);
        }
        cells[t][c] = s;
        if (s == 0xFFFFFFFFu)
          rows[t].push_back("?");
        else if (k.continuous)
          rows[t].push_back(std::popcount(s) == 1
                                ? std::to_string(std::countr_zero(s))
                                : std::to_string(std::countr_zero(s)) + "-" + std::to_string(31 - std::countl_zero(s)));
        else
          rows[t].push_back(cell_text(s));
      }
    read(rows, k.continuous ? "nstates cont;\n" : "", k.continuous ? " " : "");
    if (*k.settings) run(k.settings);
    for (int rep = 0; rep < 15; ++rep) {
      std::vector<int> tree = random_tree(50);
      double total = 0;
      for (int c = 0; c < chars; ++c) {
        std::vector<uint32_t> col(taxa);
        for (int t = 0; t < taxa; ++t) col[t] = cells[t][c];
        const long long want = brute_soft_length(tree, col, k.states, *k.settings || k.continuous ? linear : unordered);
        const double got = charsoftpolyoptimize(tree.data(), c);
        EXPECT_DOUBLE_EQ(got, static_cast<double>(want)) << "character " << c << " rep " << rep;
        total += got;
      }
      EXPECT_DOUBLE_EQ(softpolyoptimize(tree.data()), total);
    }
  }
}

// Wide polytomies of multi-state cells over 16 states: the cost and the root
// set (the forced states plus every state of some smallest hitting set)
// against enumeration of all subsets; the bush minimum and maximum too.
TEST_F(SoftPolytomies, HittingSetsMatchSubsetEnumeration) {
  for (int rep = 0; rep < 20; ++rep) {
    const int taxa = 10 + pick(6), states = 8 + pick(9);
    std::vector<uint32_t> col(taxa);
    for (uint32_t& s : col)
      s = pick(100) < 15 ? 1u << pick(states) : (1u << pick(states)) | (1u << pick(states)) | (1u << pick(states));
    read_column(col);
    uint32_t singles = 0;
    for (uint32_t s : col)
      if (std::popcount(s) == 1) singles |= s;
    int fewest = 99;
    uint32_t chosen = 0;
    for (uint32_t sub = 0; sub < (1u << states); ++sub) {
      if (sub & singles) continue;
      bool hits = true;
      for (uint32_t s : col) hits = hits && ((s & (sub | singles)) != 0);
      if (!hits) continue;
      const int n = std::popcount(sub);
      if (n < fewest) fewest = n, chosen = 0;
      if (n == fewest) chosen |= sub;
    }
    const int want = std::popcount(singles) + fewest - 1;
    std::vector<int> t = bush(taxa);
    EXPECT_EQ(charsoftpolyoptimize(t.data(), 0), want) << "rep " << rep;
    EXPECT_EQ(node_row_cell(nt, 0), singles | chosen) << "rep " << rep;

    // The star-tree mode: no sets written, minimum and maximum stored.
    int longest = taxa;
    for (int s = 0; s < states; ++s) {
      int lacking = 0;
      for (uint32_t c : col) lacking += !(c >> s & 1);
      longest = std::min(longest, lacking);
    }
    mkoptlist(nodlist, t.data());
    just_set_minmax = 1;
    EXPECT_EQ(find_a_min(0, 1), want);
    just_set_minmax = 0;
    EXPECT_EQ(charcodes[0].minsteps, want);
    EXPECT_EQ(charcodes[0].maxsteps, longest);
  }
}

// On binary trees soft and hard polytomies are the same: the whole-tree
// score equals that of the packed pass, under equal weights and implied
// weighting, for every kind of character.
TEST_F(SoftPolytomies, BinaryTreesScoreAsThePackedPass) {
  const int taxa = 12, chars = 24;
  std::vector<std::vector<std::string>> rows(taxa);
  for (int t = 0; t < taxa; ++t)
    for (int c = 0; c < chars; ++c) rows[t].push_back(pick(100) < 5 ? "?" : cell_text(random_set(2 + c % 6, 15)));
  read(rows);
  run("ccode + 0.5 12.15 ; ccode =2 3 14;");
  ASSERT_TRUE(charcodes[14].additive && !charcodes[6].additive) << window.all();
  ASSERT_EQ(charcodes[14].internal, 2) << window.all();
  for (const char* weighting : {"piwe-;", "piwe=;"}) {
    SCOPED_TRACE(weighting);
    run(weighting);
    ASSERT_EQ(dopiwe, std::string(weighting) == "piwe=;");
    optmem();
    for (int rep = 0; rep < 10; ++rep) {
      std::vector<int> tree = random_tree(0);
      const double hard = packdownpass(tree.data());
      EXPECT_NEAR(softpolyoptimize(tree.data()), hard, 1e-9) << "rep " << rep;
    }
  }
  run("piwe-;");
}

TEST_F(SoftPolytomies, RefusesWhatItCannotScore) {
  read({{"0"}, {"1"}, {"0"}, {"1"}});
  std::vector<int> t = bush(4);
  auto refusal = [&](const std::function<void()>& call) {
    window.shown.clear();
    EXPECT_FALSE(with_trap_frame(call));
    return window.all();
  };
  weighting_switches.dopiwe = weighting_switches.doautowt = 1;
  EXPECT_NE(refusal([&] {
              softpolyoptimize(t.data());
            }).find("Cannot optimize \"soft\" polytomies under auto-weighted optimization"),
            std::string::npos);
  EXPECT_NE(refusal([&] {
              charsoftpolyoptimize(t.data(), 0);
            }).find("Cannot optimize \"soft\" polytomies under auto-weighted optimization"),
            std::string::npos);
  weighting_switches.dopiwe = weighting_switches.doautowt = 0;
  charcodes[0].sankoff = 1;
  EXPECT_NE(refusal([&] {
              softpolyoptimize(t.data());
            }).find("Cannot optimize polytomies as \"soft\" for Sankoff characters"),
            std::string::npos);
  EXPECT_NE(refusal([&] {
              charsoftpolyoptimize(t.data(), 0);
            }).find("Cannot optimize polytomies as \"soft\" for Sankoff characters"),
            std::string::npos);
  charcodes[0].sankoff = 0;
}

// Implied weighting: an additive character scores the homoplasy of its
// binary columns, each column at its own best resolution; one that cannot
// show homoplasy scores 0 with 0 steps.
TEST_F(SoftPolytomies, ImpliedWeightingOfAdditiveCharacters) {
  const int taxa = 9, states = 5;
  std::vector<uint32_t> col(taxa);
  for (uint32_t& s : col) {
    const int a = pick(states), b = pick(100) < 25 ? std::min(states - 1, a + 1) : a;
    s = ((1u << (b + 1)) - 1) & ~((1u << a) - 1);
  }
  std::vector<std::vector<std::string>> rows;
  for (int t = 0; t < taxa; ++t) rows.push_back({cell_text(col[t]), t ? "1" : "0"});
  read(rows);
  run("ccode + .;piwe=;");
  ASSERT_TRUE(dopiwe) << window.all();
  optmem();  // the fit table
  const int q = charcodes[0].internal;
  const uint32_t seen = static_cast<uint32_t>(charcodes[0].states);
  const int lo = std::countr_zero(seen), hi = 31 - std::countl_zero(seen);
  for (int rep = 0; rep < 10; ++rep) {
    std::vector<int> tree = random_tree(50);
    double h = 0;
    for (int t = lo; t < hi; ++t) {
      std::vector<uint32_t> bin(taxa);
      for (int x = 0; x < taxa; ++x)
        bin[x] = (31 - std::countl_zero(col[x]) > t ? 2u : 0u) | (std::countr_zero(col[x]) <= t ? 1u : 0u);
      const long long n = brute_soft_length(tree, bin, 2, unordered);
      if (n && q + n > 1) h += fitf_at(static_cast<int>(q + n - 1));
    }
    EXPECT_NEAR(charsoftpolyoptimize(tree.data(), 0), charcodes[0].weight * h, 1e-12) << "rep " << rep;
    EXPECT_EQ(charcodes[0].cursteps, brute_soft_length(tree, col, states, linear));
    // Character 1 (one taxon differs) has minimum = maximum steps.
    EXPECT_EQ(charsoftpolyoptimize(tree.data(), 1), 0);
    EXPECT_EQ(charcodes[1].cursteps, 0);
  }
  run("piwe-;");
}

// The rise of the implied-weighting score when one branch of a binary tree
// is collapsed, against the column lengths of the tree with and without it.
TEST_F(SoftPolytomies, CostOfLosingBranches) {
  const int taxa = 9, states = 5;
  std::vector<uint32_t> col(taxa);
  for (uint32_t& s : col) {
    const int a = pick(states), b = pick(100) < 25 ? std::min(states - 1, a + 1) : a;
    s = ((1u << (b + 1)) - 1) & ~((1u << a) - 1);
  }
  read_column(col, "ccode + 0;piwe=;");
  ASSERT_TRUE(dopiwe);
  optmem();  // the fit table
  const int q = charcodes[0].internal;
  auto fit_of = [&](const std::vector<int>& tree) {
    double h = 0;
    for (int t = 0; t < states - 1; ++t) {
      std::vector<uint32_t> bin(taxa);
      for (int x = 0; x < taxa; ++x) {
        const int lo = std::countr_zero(col[x]), hi = 31 - std::countl_zero(col[x]);
        bin[x] = (hi > t ? 2u : 0u) | (lo <= t ? 1u : 0u);
      }
      // Hard polytomies: each child pays for its own branch.
      std::function<Vec(int)> node = [&](int v) -> Vec {
        if (v < nt) return leaf(bin[v], 2);
        Vec acc{0, 0};
        for (int j = 0; j < tree[nt]; ++j)
          if (j != nt && tree[j] == v && (j >= nt || tree[j])) {
            const Vec k = node(j);
            for (int x = 0; x < 2; ++x) acc[x] += std::min(k[x], k[1 - x] + 1);
          }
        return acc;
      };
      const Vec r = node(nt);
      const long long n = std::min(r[0], r[1]);
      if (q + n > 1) h += fitf_at(static_cast<int>(q + n - 1));
    }
    return h;
  };
  for (int rep = 0; rep < 10; ++rep) {
    std::vector<int> tree = random_tree(0);
    std::vector<double> cost(nodz, 0.0);
    piwe_additive_cost_of_loosing_branch(0, tree.data(), cost.data());
    const double base = fit_of(tree);
    for (int v = nt + 1; v < tree[nt]; ++v) {
      std::vector<int> collapsed = tree;
      for (int j = 0; j < tree[nt]; ++j)
        if (tree[j] == v && j != nt) collapsed[j] = tree[v];
      // v stays as a childless slot, which costs nothing.
      EXPECT_NEAR(cost[v], fit_of(collapsed) - base, 1e-12) << "node " << v << " rep " << rep;
    }
  }
  run("piwe-;");
}

}  // namespace
