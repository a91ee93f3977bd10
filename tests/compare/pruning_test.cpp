// Agreement subtrees, pruned consensus and resolutions of polytomies against
// brute force over taxon sets: each tree's groups restricted to a set of
// taxa, compared or intersected here without the routines under test.
#include "compare/pruning.h"

#include <bit>
#include <map>
#include <regex>
#include <sstream>

#include "compare/compare.h"
#include "tests/support/tree_test_util.h"

namespace {

using Tree = std::vector<int>;
using Mask = uint32_t;

class PruningTest : public TreeFileTest {
 protected:
  // The taxa of every internal node (the root included).
  std::vector<Mask> node_masks(const Tree& t) const {
    std::vector<Mask> out;
    for (int v = nt; v < t[nt]; ++v) {
      Mask m = 0;
      for (int x : group(t, v)) m |= Mask{1} << x;
      out.push_back(m);
    }
    return out;
  }
  // The groups of a tree on the taxa of x, less single taxa and x itself.
  std::set<Mask> restricted(const Tree& t, Mask x) const {
    std::set<Mask> out;
    for (Mask m : node_masks(t)) {
      const Mask g = m & x;
      if (std::popcount(g) >= 2 && g != x) out.insert(g);
    }
    return out;
  }
  bool agree(const std::vector<Tree>& trees, Mask x) const {
    for (const Tree& t : trees)
      if (restricted(t, x) != restricted(trees[0], x)) return false;
    return true;
  }
  static Mask present(const Tree& t) {
    Mask m = 0;
    for (int x = 0; x < static_cast<int>(t.size()) && x < nt; ++x)
      if (t[static_cast<size_t>(x)]) m |= Mask{1} << x;
    return m;
  }
  // Number of nodes below v in t (internal, v excluded).
  int internal_below(const Tree& t, int v) const {
    int n = 0;
    for (int u = nt + 1; u < t[nt]; ++u)
      if (u != v && is_below(t.data(), u, v)) ++n;
    return n;
  }
  Mask taxa_of(const Tree& t, int v) const {
    if (v < nt) return Mask{1} << v;
    Mask m = 0;
    for (int x : group(t, v)) m |= Mask{1} << x;
    return m;
  }
  // The tree with two of its taxa swapped.
  Tree swapped(Tree t) {
    const int a = pick(nt), b = pick(nt);
    std::swap(t[static_cast<size_t>(a)], t[static_cast<size_t>(b)]);
    return t;
  }
  void load(const std::vector<Tree>& trees) {
    run("keep 0;");
    for (const Tree& t : trees) store_tree(t);
  }
  static int number_after(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
      if (line.rfind(text, 0) == 0) return std::atoi(line.c_str() + text.size());
    return -1;
  }
};

// The size of the agreement subtree is the largest set of taxa on which the
// trees agree; every stored subtree is one such set, all of them once; the
// approximate and intermediate methods give agreement subtrees no larger.
TEST_F(PruningTest, AgreementSubtreesEqualTheBruteForce) {
  for (int rep = 0; rep < 60; ++rep) {
    const int taxa = 5 + rep % 5;
    data(taxa);
    run("collapse -; hold 3000;");
    const bool binary = rep % 3 != 0;
    std::vector<Tree> trees{random_tree(100, binary ? 0 : 30)};
    const int count = 2 + rep % 3;
    for (int i = 1; i < count; ++i)
      trees.push_back(rep % 2 ? swapped(swapped(trees[0])) : random_tree(100, binary ? 0 : 30));
    for (Tree& t : trees) t.resize(static_cast<size_t>(nodz), 0);
    int best = 0, ways = 0;
    const Mask all = (Mask{1} << nt) - 1;
    for (Mask x = 1; x <= all; ++x) {
      if (!agree(trees, x)) continue;
      const int n = std::popcount(x);
      if (n > best) best = n, ways = 0;
      if (n == best) ++ways;
    }
    load(trees);
    const std::string where = "rep " + std::to_string(rep) + "\n";
    auto lines = run("prunnelsen &+;");
    ASSERT_EQ(number_after(lines, "Agreement subtree has "), best) << where << window.all();
    lines = run("prunnelsen *+;");
    const bool trivial = mentions(lines, "Note: agreement subtree is trivial");
    const int stored = trees_in_mem - count;
    EXPECT_EQ(stored, ways) << where << window.all();
    if (trivial) {
      EXPECT_EQ(best, nt) << where;
    }
    std::set<Mask> seen;
    for (int i = count; i < trees_in_mem; ++i) {
      const Tree t = stored_tree(i);
      const Mask x = present(t);
      EXPECT_EQ(std::popcount(x), best) << where;
      EXPECT_TRUE(agree(trees, x)) << where;
      EXPECT_EQ(restricted(t, x), restricted(trees[0], x)) << where;
      seen.insert(x);
    }
    EXPECT_EQ(static_cast<int>(seen.size()), stored) << where;
    for (const char* method : {"!", "+!"}) {
      run("keep " + std::to_string(count) + ";");
      run(std::string("prunnelsen *") + method + ";");
      ASSERT_GT(trees_in_mem, count) << where << window.all();
      for (int k = count; k < trees_in_mem; ++k) {
        const Tree t = stored_tree(k);
        const Mask x = present(t);
        EXPECT_LE(std::popcount(x), best) << where << method;
        EXPECT_TRUE(agree(trees, x)) << where << method;
        EXPECT_EQ(restricted(t, x), restricted(trees[0], x)) << where << method;
        if (std::string(method) == "+!" && !binary) {
          EXPECT_EQ(std::popcount(x), best) << where;
        }
      }
    }
    run("keep " + std::to_string(count) + ";");
  }
}

// Every combination of one or two branches of each polytomy that prunnelsen
// and pruncom list, with its gain, is the one brute force finds: the groups
// of the consensus of the node's remaining taxa beyond those the node had,
// reported when above the gain of every smaller reported combination inside it.
TEST_F(PruningTest, PrunedConsensusListsTheGainsOfBruteForce) {
  for (int rep = 0; rep < 24; ++rep) {
    const int taxa = 7 + rep % 4;
    data(taxa);
    run("collapse -;");
    const bool combinable = rep % 2;
    std::vector<Tree> trees;
    const Tree base = random_tree(100, combinable ? 25 : 0);
    for (int i = 0; i < 3 + rep % 3; ++i) trees.push_back(pick(3) ? swapped(base) : swapped(swapped(base)));
    for (Tree& t : trees) t.resize(static_cast<size_t>(nodz), 0);
    load(trees);
    const int n = static_cast<int>(trees.size());
    run(combinable ? "comcomp *;" : "nelsen *;");
    const Tree cons = stored_tree(n);
    run("keep " + std::to_string(n) + ";");
    // The nontrivial groups of the consensus of the trees on the taxa of x.
    auto consensus_groups = [&](Mask x) {
      std::set<Mask> out;
      if (!combinable) {
        out = restricted(trees[0], x);
        for (const Tree& t : trees) {
          std::set<Mask> keep;
          for (Mask g : out)
            if (restricted(t, x).count(g)) keep.insert(g);
          out = keep;
        }
        return out;
      }
      std::set<Mask> every;
      for (const Tree& t : trees)
        for (Mask g : restricted(t, x)) every.insert(g);
      for (Mask g : every) {
        bool clash = false;
        for (Mask h : every) clash = clash || ((g & h) && (g & ~h) && (h & ~g));
        if (!clash) out.insert(g);
      }
      return out;
    };
    std::map<int, std::map<std::set<int>, int>> want;
    for (int v = nt; v < cons[nt]; ++v) {
      const std::vector<int> ch = children(cons, v);
      const int k = static_cast<int>(ch.size());
      if (k < 4) continue;
      auto& found = want[v];
      for (int size = 1; size <= 2 && k - size >= 3; ++size)
        for (int a = 0; a < k; ++a)
          for (int b = size == 1 ? a : a + 1; b < (size == 1 ? a + 1 : k); ++b) {
            std::set<int> combo{ch[static_cast<size_t>(a)], ch[static_cast<size_t>(b)]};
            Mask x = taxa_of(cons, v);
            int groups = internal_below(cons, v);
            for (int c : combo) x &= ~taxa_of(cons, c), groups -= c >= nt ? internal_below(cons, c) + 1 : 0;
            const int c = static_cast<int>(consensus_groups(x).size()) - groups;
            int subset = 0;
            for (const auto& [other, gain] : found)
              if (other.size() < combo.size() && std::includes(combo.begin(), combo.end(), other.begin(), other.end()))
                subset = std::max(subset, gain);
            if (c > subset && c > 0) found[combo] = c;
          }
    }
    const auto lines = run(std::string(combinable ? "pruncom" : "prunnelsen") + " & =2;");
    std::map<int, std::map<std::set<int>, int>> got;
    int node = -1;
    const std::regex heading(R"(^Node (\d+) \(\d+-tomy\)$)");
    for (const std::string& line : lines) {
      std::smatch m;
      if (std::regex_match(line, m, heading)) {
        node = std::stoi(m[1]);
        got[node];
        continue;
      }
      const size_t open = line.find('(');
      if (line.find("nodes gained)") == std::string::npos) continue;
      std::istringstream words(line.substr(0, open));
      std::set<int> combo;
      for (std::string w; words >> w;) combo.insert(w[0] == 'T' ? std::stoi(w.substr(1)) : std::stoi(w));
      got[node][combo] = std::stoi(line.substr(open + 1));
    }
    EXPECT_EQ(got, want) << "rep " << rep << "\n" << window.all();
    if (combinable) continue;
    // Drawn, each pruning is titled with its node, gain and pruned nodes;
    // stored, each is one more tree.
    std::map<int, std::map<std::set<int>, int>> drawn;
    const std::regex title(R"(^Node (\d+) \(\d+-tomy\), (\d+) node\(s\) gained pruning (.*)$)");
    for (const std::string& line : run("prunnelsen =2;")) {
      std::smatch m;
      if (!std::regex_match(line, m, title)) continue;
      std::set<int> combo;
      std::istringstream pieces(m[3].str());
      for (std::string w; std::getline(pieces, w, ',');) {
        w.erase(0, w.find_first_not_of(' '));
        combo.insert(w[0] == 'T' ? std::stoi(w.substr(1)) : std::stoi(w));
      }
      drawn[std::stoi(m[1])][combo] = std::stoi(m[2]);
    }
    for (auto it = want.begin(); it != want.end();) it = it->second.empty() ? want.erase(it) : std::next(it);
    EXPECT_EQ(drawn, want) << "rep " << rep << "\n" << window.all();
    size_t prunings = 0;
    for (const auto& node_found : want) prunings += node_found.second.size();
    int saved = -1;
    for (const std::string& line : run("prunnelsen * =2;"))
      if (line.find(" trees saved") != std::string::npos) saved = std::atoi(line.c_str());
    EXPECT_EQ(saved, static_cast<int>(prunings)) << window.all();
  }
}

// The resolutions listed per polytomy are the distinct arrangements, among
// the trees that resolve it, of one taxon of each of its children.
TEST_F(PruningTest, ResolutionCountsEqualTheDistinctArrangements) {
  for (int rep = 0; rep < 20; ++rep) {
    const int taxa = 7 + rep % 5;
    data(taxa);
    run("collapse -;");
    Tree base = random_tree(100, 0);
    base.resize(static_cast<size_t>(nodz), 0);
    reroot(base.data(), 0, nt);
    std::vector<Tree> trees;
    for (int i = 0; i < 4 + rep % 4; ++i) {
      Tree t = base;
      for (int s = 0; s < 2; ++s) {
        const int a = 1 + pick(nt - 1), b = 1 + pick(nt - 1);
        std::swap(t[static_cast<size_t>(a)], t[static_cast<size_t>(b)]);
      }
      trees.push_back(t);
    }
    load(trees);
    const int n = static_cast<int>(trees.size());
    run("nelsen *;");
    const Tree cons = stored_tree(n);
    run("keep " + std::to_string(n) + ";");
    std::map<int, int> want;
    for (int v = nt; v < cons[nt]; ++v) {
      const std::vector<int> ch = children(cons, v);
      if (ch.size() < 3) continue;
      Mask reps = 0;
      for (int c : ch) reps |= Mask{1} << std::countr_zero(taxa_of(cons, c));
      std::set<std::set<Mask>> distinct;
      for (const Tree& t : trees)
        if (!restricted(t, reps).empty()) distinct.insert(restricted(t, reps));
      want[v] = static_cast<int>(distinct.size());
    }
    const auto lines = run("resols &;");
    std::map<int, int> got;
    const std::regex row(R"(^\s+(\d+)\s+\d+-tomy\s+(\d+)$)");
    for (const std::string& line : lines) {
      std::smatch m;
      if (std::regex_match(line, m, row)) got[std::stoi(m[1])] = std::stoi(m[2]);
    }
    EXPECT_EQ(got, want) << "rep " << rep << "\n" << window.all();
  }
}

// The first stage of prupdn working down without separator rates every
// combination of up to two candidates: its best value and the initial one
// equal the consensus support (majority or strict) and pruning credit
// computed here.
TEST_F(PruningTest, StagedPruningRatesCombinationsAsBruteForce) {
  for (int rep = 0; rep < 16; ++rep) {
    const int taxa = 7 + rep % 3;
    data(taxa);
    run("collapse -; nelsen >;");
    const Tree base = random_tree(100, 0);
    std::vector<Tree> trees;
    for (int i = 0; i < 4 + rep % 3; ++i) trees.push_back(pick(2) ? swapped(base) : swapped(swapped(base)));
    for (Tree& t : trees) t.resize(static_cast<size_t>(nodz), 0);
    load(trees);
    std::vector<int> candidates;
    std::string names;
    for (int t = 0; t < nt; ++t)
      if (pick(2) && candidates.size() < 4) candidates.push_back(t), names += " T" + std::to_string(t);
    if (candidates.empty()) candidates.push_back(1), names = " T1";
    run("agroup =0" + names + ";");
    const bool strict = rep % 2;
    const int n = static_cast<int>(trees.size());
    const double f = 0.5;
    const Mask all = (Mask{1} << nt) - 1;
    auto rate = [&](Mask pruned) {
      const Mask x = all & ~pruned;
      std::map<Mask, int> count;
      for (const Tree& t : trees)
        for (Mask g : restricted(t, x)) ++count[g];
      double s = 0;
      for (const auto& [g, k] : count)
        if (strict ? k == n : k >= n / 2 + 1) s += strict ? 100 : k * 100.0 / n;
      const int r = std::popcount(pruned);
      return (r * 100 * (1 - f * f) + s) / (nt - 2);
    };
    double best = rate(0);
    const std::string initial = fmt("Initial set, no prunes, score %.3f", best);
    int best_size = 0;
    const int c = static_cast<int>(candidates.size());
    for (int a = 0; a < c; ++a) {
      const Mask one = Mask{1} << candidates[static_cast<size_t>(a)];
      if (rate(one) > best) best = rate(one), best_size = 1;
      for (int b = a + 1; b < c; ++b) {
        const Mask two = one | Mask{1} << candidates[static_cast<size_t>(b)];
        if (rate(two) > best) best = rate(two), best_size = 2;
      }
    }
    report_status = 1;
    const auto lines = run(std::string("prupdn 0 1 |0 =2 !1") + (strict ? " &100" : "") + ";");
    EXPECT_TRUE(has(lines, initial)) << "rep " << rep << "\n" << window.all();
    EXPECT_TRUE(has(lines, fmt("  --> Best set: %i prunes (score %.3f)", best_size, best))) << "rep " << rep << "\n"
                                                                                            << window.all();
  }
}

// combinatorial: binomial coefficients, 0 beyond n.
TEST(Combinatorial, CountsCombinations) {
  EXPECT_EQ(combinatorial(2, 5), 10);
  EXPECT_EQ(combinatorial(4, 3), 0);
  EXPECT_EQ(combinatorial(1, 7), 7);
  EXPECT_NEAR(combinatorial(10, 40), 847660528.0, 0.5);
  EXPECT_NEAR(combinatorial(30, 60) / 1.1826458156486750e17, 1.0, 1e-9);
}

}  // namespace
