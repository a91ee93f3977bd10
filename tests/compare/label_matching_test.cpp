// The relabelling engine against costs counted here from the trees' groups
// (the extra steps of each group, as a binary character, on the other tree,
// by a two-state Sankoff count), also after label and clade exchanges; and
// matchtax against every partial matching of the unshared taxa, scored here
// by the nodes of the consensus of the relabelled trees.
#include "compare/label_matching.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "tests/support/tree_test_util.h"

namespace {

using Tree = std::vector<int>;
using Group = std::set<int>;

Group below(const Tree& t, int v) {
  Group g;
  for (int x = 0; x < nt; ++x) {
    if (!t[x]) continue;
    int u = x;
    while (u != v && u != nt) u = t[u];
    if (u == v) g.insert(x);
  }
  return g;
}

// The fewest changes of the character (members of g in state 1) on tree u.
long long steps_on(const Tree& u, const Group& g) {
  std::vector<std::array<long long, 2>> cost(static_cast<size_t>(nodz), {0, 0});
  std::vector<int> order;
  for (int v = nt; v < u[nt]; ++v) order.push_back(v);
  // Children before parents: deeper nodes first.
  auto depth = [&](int v) {
    int d = 0;
    while (v != nt) v = u[v], ++d;
    return d;
  };
  std::sort(order.begin(), order.end(), [&](int a, int b) { return depth(a) > depth(b); });
  for (int x = 0; x < nt; ++x)
    if (u[x]) cost[x] = g.count(x) ? std::array<long long, 2>{1000000, 0} : std::array<long long, 2>{0, 1000000};
  for (int v : order) {
    for (int c = 0; c < u[nt]; ++c) {
      if (c == nt || u[c] != v || (c < nt && !u[c])) continue;
      for (int s = 0; s < 2; ++s) cost[v][s] += std::min(cost[c][s], cost[c][1 - s] + 1);
    }
  }
  return std::min(cost[nt][0], cost[nt][1]);
}

long long mrp_cost(const Tree& t, const Tree& u) {
  long long total = 0;
  for (int v = nt + 1; v < t[nt]; ++v) total += std::max(steps_on(u, below(t, v)) - 1, 0LL);
  return total;
}

class RelabellingEngine : public TreeFileTest {
 protected:
  // Each case starts as a fresh program: the relabelling settings a case sets
  // are given back, and the data set goes.
  Keep<RelabelSettings> relabel_kept{relabel_settings};
  void TearDown() override {
    data_hooks.discard();
    TreeFileTest::TearDown();
  }
  std::mt19937 rng{43};
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  Tree full_tree(int poly_pct) {
    Tree t = random_addition_tree(rng, poly_pct);
    t.resize(static_cast<size_t>(nodz), 0);
    reset_nodz(t.data(), nullptr);
    return t;
  }
};

TEST_F(RelabellingEngine, FullCostIsTheExtraStepsOfBothMatrices) {
  data(9);
  for (int round = 0; round < 40; ++round) {
    ArenaMark arena;
    Tree a = full_tree(round % 2 ? 30 : 0), b = round % 5 ? full_tree(round % 3 ? 25 : 0) : a;
    const long long want = mrp_cost(a, b) + mrp_cost(b, a);
    relabelling.use_RF = 1;
    relabelling.addtosum = 0;
    EXPECT_EQ(relabel_begin(a.data(), b.data()), want) << "round " << round;
    EXPECT_EQ(relabel_cost(), want);
    if (a == b) {
      EXPECT_EQ(calc_RF(), 0);
    }
    relabelling.use_RF = 0;
  }
}

TEST_F(RelabellingEngine, ExchangesReturnTheChangeAndUndoThemselves) {
  data(10);
  for (int round = 0; round < 12; ++round) {
    ArenaMark arena;
    Tree a = full_tree(round % 3 ? 20 : 0), b = full_tree(round % 2 ? 20 : 0);
    long long cost = relabel_begin(a.data(), b.data());
    for (int move = 0; move < 60; ++move) {
      const Tree before = b;
      const int x = pick(b[nt]), y = pick(b[nt]);
      if (x == y || (x >= nt && x == nt) || (y >= nt && y == nt) || (x < nt) != (y < nt)) continue;
      const int change = nodxchg(x, y);
      const long long now = mrp_cost(a, b) + mrp_cost(b, a);
      EXPECT_EQ(relabel_cost(), now) << "round " << round << " move " << move;
      if (b == before) {
        EXPECT_EQ(now, cost);
        EXPECT_TRUE(change == 0 || change == 1);
        continue;
      }
      EXPECT_EQ(change, now - cost) << "round " << round << " move " << move;
      cost = now;
      if (x < nt) {
        // The same exchange again puts everything back.
        EXPECT_EQ(nodxchg(x, y), before == b ? 0 : -change);
        EXPECT_EQ(b, before);
        EXPECT_EQ(relabel_cost(), mrp_cost(a, b) + mrp_cost(b, a));
        cost = relabel_cost();
      }
    }
  }
}

TEST_F(RelabellingEngine, SistersAndTheOutgroupStayInPlace) {
  data(6);
  ArenaMark arena;
  // ((0 1) (2 3) (4 5)) and ((0 2) (1 4) (3 5)).
  Tree a(static_cast<size_t>(nodz), 0), b(static_cast<size_t>(nodz), 0);
  for (int x = 0; x < 6; ++x) a[x] = 7 + x / 2;
  const int bp[6] = {7, 8, 7, 9, 8, 9};
  for (int x = 0; x < 6; ++x) b[x] = bp[x];
  for (int v = 7; v < 10; ++v) a[v] = b[v] = nt;
  a[nt] = b[nt] = 10;
  relabel_begin(a.data(), b.data());
  const Tree before = b;
  EXPECT_EQ(taxxchg(0, 2), 0);  // sisters
  EXPECT_EQ(taxxchg(outgroup, 3), 0);
  EXPECT_EQ(taxxchg(5, outgroup), 0);
  EXPECT_EQ(b, before);
  // An internal node and its own ancestor or a terminal: nothing.
  EXPECT_EQ(cladxchg(7, nt), 1);
  EXPECT_EQ(nodxchg(7, 3), 1);
  EXPECT_EQ(b, before);
  // Clades of the same size exchange their labelled subtrees whole.
  const int change = cladxchg(8, 9);
  EXPECT_EQ(change, mrp_cost(a, b) + mrp_cost(b, a) - (mrp_cost(a, before) + mrp_cost(before, a)));
  EXPECT_EQ(below(b, 8), (Group{3, 5}));
  EXPECT_EQ(below(b, 9), (Group{1, 4}));
}

TEST_F(RelabellingEngine, ABushIsRefused) {
  data(5);
  Tree a(static_cast<size_t>(nodz), 0);
  for (int x = 0; x < 5; ++x) a[x] = nt;
  a[nt] = nt + 1;
  Tree b = full_tree(0);
  const std::string text = error_of([&] {
    ArenaMark arena;
    relabel_begin(b.data(), a.data());
  });
  EXPECT_NE(text.find("Trees must have one or more node(s)"), std::string::npos) << text;
}

// Three taxa: one group each, which no labelling can contradict; the values
// kept are the full similarity and a distance of 0, not a division by 0.
TEST_F(RelabellingEngine, ThreeTaxaKeepFiniteValues) {
  data(4);  // the last taxon in neither tree
  ArenaMark arena;
  Tree a(static_cast<size_t>(nodz), 0), b(static_cast<size_t>(nodz), 0);
  a[0] = a[1] = nt + 1;
  a[2] = nt;
  b[1] = b[2] = nt + 1;
  b[0] = nt;
  a[nt] = b[nt] = nt + 2;
  a[nt + 1] = b[nt + 1] = nt;
  const long long cost = relabel_begin(a.data(), b.data());
  EXPECT_EQ(cost, mrp_cost(a, b) + mrp_cost(b, a));
  double value = -1;
  relabelling.use_RF = 0;
  EXPECT_EQ(updatit(cost, &value), 1);
  EXPECT_EQ(value, 1.0);
  relabelling.use_RF = 1;
  relabelling.addtosum = 0;
  relabelling.best_RF = 2000000000;
  EXPECT_EQ(updatit(cost, &value), 1);
  EXPECT_EQ(value, 0.0);
  relabelling.use_RF = 0;
}

// Three taxa present, two of them sisters: no pair can be switched at
// random, and the search still ends.
TEST_F(RelabellingEngine, RandomSwitchesEndWithNothingToSwitch) {
  data(4);  // the last taxon in neither tree
  ArenaMark arena;
  Tree a(static_cast<size_t>(nodz), 0);
  a[0] = nt;
  a[1] = a[2] = nt + 1;
  a[nt] = nt + 2;
  a[nt + 1] = nt;
  Tree b = a;
  const Keep<int> seed = keep_ranseed(1);
  randinit();
  RelabelSearch search;
  search.stop_at_zero = false;
  search.n_in = search.n_out = 3;
  search.cost = search.best = relabel_begin(a.data(), b.data());
  relabel_settings.outshpcycles = relabel_settings.inshpcycles = 2;
  relabel_search(search);
  EXPECT_EQ(search.best, 0);
  EXPECT_EQ(relabel_cost(), 0);
}

// A node with some three hundred children charges more steps than a byte holds.
TEST_F(RelabellingEngine, WidePolytomiesCountEveryStep) {
  data(300);
  ArenaMark arena;
  // a: (0 1 (2 .. 299)); b: (0 1 ((2 4 6 ..) (3 5 7 ..))).
  Tree a(static_cast<size_t>(nodz), 0), b(static_cast<size_t>(nodz), 0);
  a[0] = a[1] = b[0] = b[1] = nt;
  a[nt + 1] = b[nt + 1] = nt;
  for (int x = 2; x < 300; ++x) {
    a[x] = nt + 1;
    b[x] = nt + 2 + x % 2;
  }
  b[nt + 2] = b[nt + 3] = nt + 1;
  a[nt] = nt + 2;
  b[nt] = nt + 4;
  const long long want = mrp_cost(a, b) + mrp_cost(b, a);
  EXPECT_GT(want, 255);
  EXPECT_EQ(relabel_begin(a.data(), b.data()), want);
}

// matchtax against every partial matching of the taxa of one tree only.
class LabelMatchingSearch : public TreeFileTest {
 protected:
  // Each case starts as a fresh program: the relabelling settings a case sets
  // are given back, and the data set goes.
  Keep<RelabelSettings> relabel_kept{relabel_settings};
  void TearDown() override {
    data_hooks.discard();
    TreeFileTest::TearDown();
  }
  std::mt19937 rng{4343};

  // A random tree of the taxa marked in keep.
  Tree tree_on(const std::vector<bool>& keep, int poly_pct) {
    Tree t = random_addition_tree(rng, poly_pct);
    t.resize(static_cast<size_t>(nodz), 0);
    std::vector<unsigned char> mask(static_cast<size_t>(nodz), 0);
    for (int x = 0; x < nt; ++x) mask[x] = !keep[x];
    pruntaxa(t.data(), mask.data());
    return t;
  }

  static std::set<Group> groups(const Tree& t, const Group& kept) {
    std::set<Group> out;
    for (int v = nt + 1; v < t[nt]; ++v) {
      Group g;
      for (int x : below(t, v))
        if (kept.count(x)) g.insert(x);
      if (g.size() >= 2 && g.size() < kept.size()) out.insert(g);
    }
    return out;
  }
  static bool compatible(const Group& g, const Group& h) {
    bool meet = false, g_in_h = true, h_in_g = true;
    for (int x : g) meet = meet || h.count(x), g_in_h = g_in_h && h.count(x);
    for (int x : h) h_in_g = h_in_g && g.count(x);
    return !meet || g_in_h || h_in_g;
  }
  // Nodes of the consensus of the two trees, the root included.
  static int consensus_nodes(const std::set<Group>& g1, const std::set<Group>& g2, bool semi) {
    std::set<Group> kept;
    for (const auto* side : {&g1, &g2}) {
      const std::set<Group>& other = side == &g1 ? g2 : g1;
      for (const Group& g : *side) {
        bool ok = semi || other.count(g);
        for (const Group& h : other) ok = ok && compatible(g, h);
        if (ok) kept.insert(g);
      }
    }
    return static_cast<int>(kept.size()) + 1;
  }
};

TEST_F(LabelMatchingSearch, TheOptimalSetsAreThoseOfEveryMatching) {
  data(11);
  // Taxa 0-4 in both trees, 5-7 in the first only, 8-10 in the second only.
  std::vector<bool> first(11, true), second(11, true);
  const std::vector<int> only_a = {5, 6, 7}, only_b = {8, 9, 10};
  for (int x : only_a) second[x] = false;
  for (int x : only_b) first[x] = false;
  for (int round = 0; round < 24; ++round) {
    const bool semi = round % 2 == 0;
    const int penalty = round % 4 < 2 ? 0 : 1;
    const Tree a = tree_on(first, round % 3 ? 0 : 30), b = tree_on(second, round % 5 ? 0 : 30);
    run("keep 0;");
    store_tree(a);
    store_tree(b);
    // Every matching of the taxa of the first tree only, brute force.
    long long best = -2000000000;
    std::set<std::string> optimal;
    std::vector<int> partner(11, -1);
    std::function<void(size_t)> all = [&](size_t d) {
      if (d == only_a.size()) {
        Group kept = {0, 1, 2, 3, 4};
        int pairs = 0, unpaired = 0;
        Tree b2 = b;
        for (int x : only_a) {
          if (partner[x] < 0) {
            ++unpaired;
            continue;
          }
          ++pairs;
          kept.insert(x);
          b2[x] = b[partner[x]];
          b2[partner[x]] = 0;
        }
        if (5 + 2 * pairs <= 3 || kept.size() < 4) return;
        const long long score = consensus_nodes(groups(a, kept), groups(b2, kept), semi) - penalty * unpaired;
        std::string line = "    ";
        for (int t = 5; t < 11; ++t) {
          const int p = t < 8 ? partner[t] : [&] {
            for (int x : only_a)
              if (partner[x] == t) return x;
            return -1;
          }();
          if (p < 0)
            line += taxname[t] + std::string(" = ?, ");
          else if (t < p)
            line += taxname[t] + std::string(" = ") + taxname[p] + ", ";
        }
        // The window's lines come without their trailing blanks.
        while (line.back() == ' ') line.pop_back();
        if (score > best) best = score, optimal.clear();
        if (score == best) optimal.insert(line);
        return;
      }
      const int x = only_a[d];
      for (int y : only_b) {
        if (std::any_of(only_a.begin(), only_a.end(), [&](int o) { return partner[o] == y; })) continue;
        partner[x] = y;
        all(d + 1);
      }
      partner[x] = -1;
      all(d + 1);
    };
    all(0);
    const std::string options = std::string(semi ? "+" : "-") + " :" + std::to_string(penalty) + " &";
    const std::vector<std::string> lines = run("matchtax " + options + " 0 1;");
    std::set<std::string> found;
    bool in_sets = false;
    for (const std::string& line : lines) {
      if (line.find("sets of correspondences maximize") != std::string::npos) {
        in_sets = true;
        continue;
      }
      if (in_sets && line.rfind("    ", 0) == 0)
        found.insert(line);
      else if (in_sets)
        break;
    }
    EXPECT_EQ(found, optimal) << "round " << round << "\n" << window.all();
  }
}

// Every matching ties when the unshared taxa all hang from the root: each
// is counted as tried, and only the first 100 are stored.
TEST_F(LabelMatchingSearch, OnlyAHundredTiesAreStored) {
  data(14);
  // ((0 1) (2 3) 4 .. 8) and ((0 1) (2 3) 9 .. 13).
  for (int side = 0; side < 2; ++side) {
    Tree t(static_cast<size_t>(nodz), 0);
    t[0] = t[1] = nt + 1;
    t[2] = t[3] = nt + 2;
    t[nt + 1] = t[nt + 2] = nt;
    for (int x = 4 + 5 * side; x < 9 + 5 * side; ++x) t[x] = nt;
    t[nt] = nt + 3;
    store_tree(t);
  }
  // Matchings of k of the five with k of the other five: C(5, k)^2 k!.
  const long long all = 1 + 25 + 200 + 600 + 600 + 120;
  const std::vector<std::string> lines = run("matchtax :0 & 0 1;");
  EXPECT_TRUE(has(lines, "Tried " + std::to_string(all) + " correspondences; 100 are optimal")) << window.all();
  EXPECT_TRUE(has(lines, "100 sets of correspondences maximize consensus nodes:")) << window.all();
}

TEST_F(LabelMatchingSearch, ScriptQueriesListThePartnersOfATaxon) {
  data({"A", "B", "C", "D", "X", "Y"});
  run("tread (((A B) C) D) * (((X B) C) Y);");
  run("macro=; var: n m[10] ;");
  auto query = [&](const std::string& text) {
    run("set m " + text + " ; set n listsize;");
    std::vector<std::string> out = run("quote 'n' 'm[0]' 'm[1]';");
    return out.empty() ? std::string() : out.back();
  };
  EXPECT_EQ(query("matchtax[0] 0 1"), "1 4 0");       // A: X
  EXPECT_EQ(query("matchtax[5] 0 1"), "1 3 0");       // Y: D
  EXPECT_EQ(query("matchtax[1] 0 1"), "0 3 0");       // shared: nothing written
  EXPECT_EQ(query("matchtax[0] 0 1 /A!X"), "1 5 0");  // A: Y
}

// The heuristic's sets, scored as the enumeration scores them, are never
// better than the enumeration's optimum, and reach it when the second tree
// is the first with its own taxa renamed.
TEST_F(LabelMatchingSearch, TheHeuristicNeverBeatsTheEnumeration) {
  data(11);
  std::vector<bool> first(11, true), second(11, true);
  const std::vector<int> only_a = {5, 6, 7}, only_b = {8, 9, 10};
  for (int x : only_a) second[x] = false;
  for (int x : only_b) first[x] = false;
  for (int round = 0; round < 8; ++round) {
    const bool easy = round % 2 == 0;
    const Tree a = tree_on(first, round % 3 ? 0 : 30);
    Tree b = tree_on(second, 0);
    if (easy) {
      // The first tree with 5, 6 and 7 called 10, 8 and 9.
      b = a;
      const int to[3] = {10, 8, 9};
      for (int i = 0; i < 3; ++i) {
        b[to[i]] = a[only_a[i]];
        b[only_a[i]] = 0;
      }
    }
    // Rooted on taxon 0, as the heuristic needs.
    for (Tree* t : {const_cast<Tree*>(&a), &b}) {
      Tree& tr = *t;
      tr.resize(static_cast<size_t>(nodz), 0);
      if (tr[0] != nt) {
        const int n = tr[nt]++;
        for (int v = 0; v < n; ++v)
          if (v != nt && tr[v] == nt) tr[v] = n;
        tr[n] = nt;
        tr[0] = nt;
        reset_nodz(tr.data(), nullptr);
      }
    }
    auto score = [&](const std::vector<int>& partner) {
      Group kept = {0, 1, 2, 3, 4};
      Tree b2 = b;
      int unpaired = 0, pairs = 0;
      for (int x : only_a) {
        if (partner[x] < 0) {
          ++unpaired;
          continue;
        }
        ++pairs;
        kept.insert(x);
        b2[x] = b[partner[x]];
        b2[partner[x]] = 0;
      }
      (void)pairs;
      return consensus_nodes(groups(a, kept), groups(b2, kept), true) - 0LL * unpaired;
    };
    long long best = -1;
    std::vector<int> partner(11, -1);
    std::function<void(size_t)> all = [&](size_t d) {
      if (d == only_a.size()) {
        best = std::max(best, score(partner));
        return;
      }
      for (int y : only_b) {
        if (std::any_of(only_a.begin(), only_a.end(), [&](int o) { return partner[o] == y; })) continue;
        partner[only_a[d]] = y;
        all(d + 1);
      }
      partner[only_a[d]] = -1;
      all(d + 1);
    };
    all(0);
    run("keep 0;");
    store_tree(a);
    store_tree(b);
    const std::vector<std::string> lines = run("rseed 7; matchtax ! :0 [30] 0 1;");
    int sets = 0;
    long long best_found = -1;
    for (const std::string& line : lines) {
      if (line.rfind("Correspondence ", 0) != 0) continue;
      ++sets;
      std::vector<int> found(11, -1);
      for (int x : only_a) {
        const std::string pair = std::string(taxname[x]) + " = ";
        const size_t at = line.find(pair);
        if (at == std::string::npos) continue;
        const std::string rest = line.substr(at + pair.size());
        for (int y : only_b)
          if (rest.rfind(std::string(taxname[y]) + ",", 0) == 0) found[x] = y;
      }
      const long long s = score(found);
      EXPECT_LE(s, best) << "round " << round << "\n" << window.all();
      best_found = std::max(best_found, s);
    }
    EXPECT_GT(sets, 0) << window.all();
    if (easy) {
      EXPECT_EQ(best_found, best) << "round " << round << "\n" << window.all();
    }
  }
}

// A clock that runs five seconds a reading, so that a time-out of one
// second passes at the first look.
time_t fast_seconds = 0;
time_t fast_clock() { return fast_seconds += 5; }

// An exhaustive matching of ten taxa of each tree only (billions of partial
// matchings) stops at the time-out and reports the best found so far.
TEST_F(LabelMatchingSearch, ExhaustiveMatchingStopsAtTheTimeOut) {
  data(24);
  std::vector<bool> first(24, true), second(24, true);
  for (int x = 4; x < 14; ++x) second[x] = false;
  for (int x = 14; x < 24; ++x) first[x] = false;
  store_tree(tree_on(first, 0));
  store_tree(tree_on(second, 0));
  run("timeout 1;");
  Keep<time_t (*)()> clock(progress_now, fast_clock);
  Keep<char> breaks(breakable, 1);
  fast_seconds = time(nullptr);
  const std::vector<std::string> lines = run("matchtax 0 1;");
  EXPECT_TRUE(has(lines, "Interrupting search (time is out!)")) << window.all();
  EXPECT_TRUE(mentions(lines, "Tried ")) << window.all();
}

}  // namespace
