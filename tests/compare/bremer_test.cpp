// Bremer supports against every tree of a few taxa: the trees are enumerated
// here, scored by a Fitch count written here, and the support of each group
// is the least score difference of a tree that lacks it. With every tree in
// memory the supports from memory are exact; so are the swapping estimates
// when each tree's own cost is added, since every tree is swapped and the
// trees lacking a group bound it by their own cost.
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "compare/compare.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/search.h"
#include "tests/support/test_files.h"
#include "tests/support/test_input.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

using Group = std::set<int>;
constexpr double unbounded = 1e10;

// One rooted tree with taxon 0 beside the rest: its groups, the steps of each
// character and its length.
struct Enumerated {
  std::string text;
  std::set<Group> groups;
  std::vector<int> steps;
  int length = 0;
};

// Every tree (0 (rest)) of n taxa, the rest any rooted binary tree, scored
// on the rows by Fitch counts.
class AllTrees {
 public:
  AllTrees(int n, const std::vector<std::string>& rows) : n_(n), rows_(rows), m_(n - 1) {
    parent_.assign(static_cast<size_t>(2 * m_), -1);
    parent_[0] = parent_[1] = m_;
    add(2);
  }
  std::vector<Enumerated> trees;

 private:
  int n_;
  const std::vector<std::string>& rows_;
  int m_;                    // nodes 0 .. m_ - 1 stand for taxa 1 .. n - 1
  std::vector<int> parent_;  // internal nodes from m_ on; -1 the root

  void add(int leaf) {
    if (leaf == m_) {
      finish();
      return;
    }
    const int fresh = m_ + leaf - 1;
    for (int x = 0; x < fresh; ++x) {
      if (x >= leaf && x < m_) continue;
      parent_[fresh] = parent_[x];
      parent_[x] = fresh;
      parent_[leaf] = fresh;
      add(leaf + 1);
      parent_[x] = parent_[fresh];
      parent_[leaf] = -1;
    }
    parent_[fresh] = -1;
  }

  std::vector<int> children(int v) const {
    std::vector<int> c;
    for (int x = 0; x < static_cast<int>(parent_.size()); ++x)
      if (parent_[x] == v) c.push_back(x);
    return c;
  }
  int root() const {
    for (int v = m_; v < static_cast<int>(parent_.size()); ++v)
      if (parent_[v] < 0) return v;
    return -1;
  }
  std::string name(int taxon) const { return std::string(1, static_cast<char>('A' + taxon)); }

  // Text, taxa and Fitch set of character c of the subtree of v; adds its
  // groups and steps.
  Group walk(int v, Enumerated& e, std::string& text) const {
    if (v < m_) {
      text += name(v + 1);
      return {v + 1};
    }
    text += "(";
    Group all;
    bool first = true;
    for (int c : children(v)) {
      if (!first) text += " ";
      first = false;
      const Group g = walk(c, e, text);
      all.insert(g.begin(), g.end());
    }
    text += ")";
    e.groups.insert(all);
    return all;
  }
  unsigned fitch(int v, int c, int& steps) const {
    if (v < m_) return 1u << (rows_[static_cast<size_t>(v + 1)][static_cast<size_t>(c)] - '0');
    const std::vector<int> kids = children(v);
    const unsigned a = fitch(kids[0], c, steps), b = fitch(kids[1], c, steps);
    if (a & b) return a & b;
    ++steps;
    return a | b;
  }
  void finish() {
    Enumerated e;
    std::string text;
    const int r = root();
    walk(r, e, text);
    e.text = "(A " + text + ")";
    const int chars = static_cast<int>(rows_[0].size());
    for (int c = 0; c < chars; ++c) {
      int steps = 0;
      const unsigned top = fitch(r, c, steps);
      if (!(top & (1u << (rows_[0][static_cast<size_t>(c)] - '0')))) ++steps;
      e.steps.push_back(steps);
      e.length += steps;
    }
    trees.push_back(e);
  }
};

// The relative value of a worse tree against a better one.
int pair_value(const Enumerated& better, const Enumerated& worse) {
  int up = 0, down = 0;
  for (size_t c = 0; c < better.steps.size(); ++c) {
    up += std::max(0, worse.steps[c] - better.steps[c]);
    down += std::max(0, better.steps[c] - worse.steps[c]);
  }
  const int most = std::max(up, down), least = std::min(up, down);
  const int q = (static_cast<int>((most - least) * 1000.0 / most) + 5) / 10;
  return q ? q : 1;
}

class BremerTest : public QuietInterpreterTest {
 protected:
  ScratchDir scratch;
  std::vector<std::string> rows;
  std::vector<Enumerated> trees;
  int best = 0;

  // A random matrix of n taxa (states 0 to 2), every tree in memory.
  void load(std::mt19937& rng, int n, int chars) {
    rows.assign(static_cast<size_t>(n), "");
    for (auto& r : rows)
      for (int c = 0; c < chars; ++c) r += static_cast<char>('0' + rng() % (c % 3 ? 2 : 3));
    load_rows();
  }
  void load_rows() {
    const int n = static_cast<int>(rows.size()), chars = static_cast<int>(rows[0].size());
    trees = AllTrees(n, rows).trees;
    std::string text = "xread " + std::to_string(chars) + " " + std::to_string(n) + "\n";
    for (int t = 0; t < n; ++t) text += std::string(1, static_cast<char>('A' + t)) + " " + rows[t] + "\n";
    std::ofstream file(scratch.path("trees.tre"));
    file << "tread ";
    for (size_t i = 0; i < trees.size(); ++i) file << (i ? " * " : "") << trees[i].text;
    file << ";\n";
    file.close();
    text += ";hold " + std::to_string(trees.size() + 20) + ";p " + scratch.path("trees.tre") + ";";
    run(text);
    ASSERT_EQ(trees_in_mem, static_cast<int>(trees.size())) << window.all();
    collapse_consensuses = 0;
    best = trees[0].length;
    for (const auto& e : trees) best = std::min(best, e.length);
  }

  // The groups of the optimal trees that all of them hold.
  std::set<Group> consensus() const {
    std::optional<std::set<Group>> common;
    for (const auto& e : trees) {
      if (e.length != best) continue;
      if (!common) {
        common = e.groups;
        continue;
      }
      std::set<Group> both;
      for (const Group& g : *common)
        if (e.groups.count(g)) both.insert(g);
      common = both;
    }
    return *common;
  }

  // The least score difference of a tree that lacks the group (with a
  // taxon left out of every group).
  double exact(const Group& g, int left_out = -1) const {
    double least = unbounded;
    for (const auto& e : trees) {
      bool held = false;
      for (Group h : e.groups) {
        h.erase(left_out);
        held |= h == g;
      }
      if (!held) least = std::min(least, static_cast<double>(e.length - best));
    }
    return least;
  }

  // The macro list of the options (with "*" the tree is stored, read and
  // dropped again): the value of each group of the result.
  std::map<Group, double> bremlist(const std::string& options) {
    const int before = trees_in_mem;
    double* values = nullptr;
    int nodes = 0;
    {
      StringInput in(options);
      EXPECT_EQ(error_of([&] { nodes = macro_bremlist(&values); }), "") << options;
    }
    std::map<Group, double> found;
    if (trees_in_mem != before + 1) return found;
    const int* t = mem_tree[before];
    EXPECT_EQ(t[nt], nodes);
    for (int v = nt + 1; v < nodes; ++v) {
      Group g;
      for (int x = 0; x < nt; ++x) {
        int y = x;
        while (t[y] && y != v && y != nt) y = t[y];
        if (y == v) g.insert(x);
      }
      found[g] = values[v];
    }
    tree_memory.trees_in_mem = before;
    return found;
  }
};

TEST_F(BremerTest, SupportsFromAllTreesInMemoryAreExact) {
  std::mt19937 rng(11);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    load(rng, round < 3 ? 6 : 7, 5 + round % 3);
    double largest = 0;
    for (const auto& e : trees) largest = std::max(largest, static_cast<double>(e.length - best));
    // Relative values of each tree: its largest value against an optimal tree.
    std::vector<int> relative(trees.size(), 0);
    for (size_t s = 0; s < trees.size(); ++s)
      for (const auto& o : trees)
        if (o.length == best && trees[s].length != best) relative[s] = std::max(relative[s], pair_value(o, trees[s]));
    std::map<Group, double> absolute, plain, within, combined, piped;
    for (const Group& g : consensus()) {
      const double a = exact(g);
      absolute[g] = a < unbounded ? a : largest;
      double p = unbounded, w = unbounded, c = unbounded, pc = unbounded;
      for (size_t s = 0; s < trees.size(); ++s) {
        const double d = trees[s].length - best;
        if (d == 0 || trees[s].groups.count(g)) continue;
        const double r = relative[s];
        p = std::min(p, r);
        if (d > a) continue;
        w = std::min(w, r);
        c = std::min(c, 100 * std::pow(r / 100 * 0.64, 1 / a));
        pc = std::min(pc, 100 * (1 - std::pow(1 - r / 100 * 0.5, a / 2)));
      }
      plain[g] = p < unbounded ? p : 100;
      within[g] = w < unbounded ? w : 100;
      combined[g] = c < unbounded ? c : 100;
      piped[g] = pc < unbounded ? pc : 100;
    }
    EXPECT_EQ(bremlist("* ;"), absolute);
    EXPECT_EQ(bremlist("[ * ;"), plain);
    EXPECT_EQ(bremlist("] * ;"), within);
    for (const auto& [options, want] : {std::pair{"& * ;", &combined}, std::pair{"|.5*2 * ;", &piped}}) {
      const std::map<Group, double> got = bremlist(options);
      ASSERT_EQ(got.size(), want->size()) << options;
      for (const auto& [g, v] : *want) EXPECT_NEAR(got.at(g), v, 1e-9) << options;
      bremer_combine_prob = 0.36;
      bremer_combine_ultrafactor = 1;
    }
    // Taxon 3 pruned from every tree: the groups of the optimal trees without it.
    std::optional<std::set<Group>> pruned;
    for (const auto& e : trees) {
      if (e.length != best) continue;
      std::set<Group> mine;
      for (Group g : e.groups) {
        g.erase(3);
        if (g.size() > 1) mine.insert(g);
      }
      if (pruned) {
        std::set<Group> both;
        for (const Group& g : *pruned)
          if (mine.count(g)) both.insert(g);
        mine = both;
      }
      pruned = mine;
    }
    std::map<Group, double> without;
    for (const Group& g : *pruned) {
      const double a = exact(g, 3);
      without[g] = a < unbounded ? a : largest;
    }
    EXPECT_EQ(bremlist("* / 3 ;"), without);
    // A cut leaves the groups whose support reaches it.
    std::map<Group, double> reaching;
    for (const auto& [g, v] : absolute)
      if (exact(g) >= 2) reaching[g] = v;
    EXPECT_EQ(bremlist("=2 * ;"), reaching);
    bremercut = 0;
    reset_interpreter();
  }
}

// Every tree swapped, each adding its own score difference: the estimate of
// each group of an optimal tree is its exact support, also with a taxon
// pruned from all trees.
TEST_F(BremerTest, SwappingEveryTreeWithOwnCostsIsExact) {
  std::mt19937 rng(5);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    load(rng, round < 4 ? 6 : 7, 5 + round % 2);
    Keep<double> limit(suboptimal, 50);
    int reference = 0;
    while (trees[static_cast<size_t>(reference)].length != best) ++reference;
    const int left_out = round % 2 ? 3 : -1;
    std::map<Group, double> want;
    for (Group g : trees[static_cast<size_t>(reference)].groups) {
      g.erase(left_out);
      if (static_cast<int>(g.size()) < 2) continue;
      const double e = exact(g, left_out);
      want[g] = e < unbounded ? e : 50;
    }
    const std::string options = "* !+" + std::to_string(reference) + (left_out < 0 ? " ;" : " / 3 ;");
    EXPECT_EQ(bremlist(options), want);
    reset_interpreter();
  }
}

}  // namespace

namespace {

// The refusals of bsupport, each on the same five taxa and three trees.
TEST_F(BremerTest, RefusalsNameTheirReason) {
  const std::string data = "xread 4 5\nA 0000\nB 0000\nC 1001\nD 1111\nE 1110\n;collapse -;";
  const std::string tread = "tread (A (B (C (D E)))) * (A (B (E (C D)))) * (A (C (B (D E))));";
  const struct {
    std::string commands, want;
  } cases[] = {
      {"bsupport;", "Tree(s) are required"},
      {tread + "bsupport &1;", "Deletion probability must be less than 1"},
      {tread + "bsupport &.5*;", "Symbol '*' must be followed by factor for absolute bremer supports"},
      {tread + "bsupport |.5*0;", "Factor for absolute bremer supports must be greater than 0"},
      {tread + "bsupport =-1;", "Cutoff for Bremer cannot be negative (unless TBR is used)"},
      {tread + "bsupport 0;", "Cannot calculate Bremer supports with 1 trees (select 2 or more)"},
      {tread + "bsupport / 0 1 2 3;", "consensus of 1 taxa?"},
      {tread + "sub 1;bsupport [!0;",
       "To calculate relative bremer supports with TBR, you must specify a relative suboptimal value"},
      {tread + "sub 1;bsupport !0 / A;", "Cannot exclude outgroup taxon (0 = A) for TBR bremer calculations"},
  };
  for (const auto& c : cases) {
    bremercut = 0;
    run(data + c.commands);
    EXPECT_TRUE(mentions(window.lines(), c.want)) << c.commands << "\n" << window.all();
    reset_interpreter();
  }
  // A negative cut is taken with swapping; macros spell the factor's message their own way.
  run(data + tread + "sub 1;bsupport =-1 !0;");
  EXPECT_TRUE(mentions(window.lines(), "Bremer supports (from ")) << window.all();
  bremercut = 0;
  double* values = nullptr;
  StringInput in("&.5*0 ;");
  EXPECT_TRUE(error_of([&] {
                macro_bremlist(&values);
              }).starts_with("Factor for absoloute bremer supports must be greater than 0"));
}

}  // namespace

namespace {

// The relative values come out the same whichever memory mode the free
// arena allows: every tree's scores kept, the optimal trees' only, or
// scores taken again for every pair.
TEST_F(BremerTest, MemoryModesAgree) {
  // Two conflicting characters: many optimal trees, whose rows the middle
  // mode keeps.
  rows = {"000", "000", "001", "111", "110", "110"};
  load_rows();
  std::set<std::vector<double>> results;
  bool slow = false;
  for (uint64_t left = 1 << 20; left > 64; left = left > 4096 ? left * 3 / 4 : left - 8) {
    ArenaMark hold(ArenaMark::High);
    const uint64_t free = vailram();
    if (free > left) hold.take<char>(static_cast<long long>(free - left));
    double* values = nullptr;
    int nodes = 0;
    std::string error;
    {
      StringInput in("] ;");
      error = error_of([&] { nodes = macro_bremlist(&values); });
    }
    if (!error.empty()) break;  // no memory left for the rest of the work
    slow |= mentions(window.lines(), "A slow algorithm will be used (no memory for faster one)");
    results.insert(std::vector<double>(values + nt + 1, values + nodes));
  }
  EXPECT_TRUE(slow);
  ASSERT_EQ(results.size(), 1u);
  const std::vector<double>& values = *results.begin();
  EXPECT_LT(*std::min_element(values.begin(), values.end()), 100);
}

}  // namespace
