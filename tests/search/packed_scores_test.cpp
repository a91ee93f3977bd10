// The search score of packed trees against the light packing: random data
// sets of every character kind read and packed for a search as a search
// command packs them, random trees scored by schoptimize and by packdownpass
// under equal, class, individual and implied weights; and on the same
// packed data, the price of every move by the checkers against the score of
// the tree after the move less the score of the clipped tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/search.h"
#include "tests/support/test_session.h"
#include "tests/support/tree_test_util.h"
#include "trees/trees.h"

namespace {

// pair: an additive character of two states that are not adjacent.
enum class Kind { binary, nonadditive, eight, many, wide, additive, pair, cstree, sankoff, fitch, continuous };
enum class Weights { equal, classes, individual, implied };

class PackedScores : public QuietInterpreterTest {
 protected:
  std::mt19937 rng{4242};

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }
  static char symbol(int s) { return static_cast<char>(s < 10 ? '0' + s : 'A' + s - 10); }

  // A cell of character c of kind k.
  std::string cell(Kind k, int c) {
    std::vector<int> pool;
    switch (k) {
      case Kind::binary:
        pool = {0, 1};
        break;
      case Kind::nonadditive:
        for (int s = 0; s < 3 + pick(2); ++s) pool.push_back(s);
        break;
      case Kind::eight:
        for (int s = 0; s < 5 + pick(4); ++s) pool.push_back(s);
        break;
      case Kind::many:
        for (int s = 0; s < 9 + pick(8); ++s) pool.push_back(s);
        break;
      case Kind::wide:
        for (int s = 0; s < 17 + pick(15); ++s) pool.push_back(s);
        break;
      case Kind::additive:
        pool = {0, 1, 2, 3, 5};
        break;
      case Kind::pair:
        pool = {c % 3, c % 3 + 2 + c % 5};
        break;
      case Kind::cstree:
        pool = {0, 1, 2, 3, 4};
        break;
      default:
        pool = {0, 1, 2};
    }
    if (chance(0.08)) return "?";
    const int a = pool[static_cast<size_t>(pick(static_cast<int>(pool.size())))];
    if (chance(0.1)) {
      const int b = pool[static_cast<size_t>(pick(static_cast<int>(pool.size())))];
      if (b != a) return std::string("[") + symbol(std::min(a, b)) + symbol(std::max(a, b)) + "]";
    }
    return std::string(1, symbol(a));
  }

  // A random data set (continuous characters first) with its settings; under
  // implied weighting, with user_functions, sometimes a user weighting function.
  void random_data(int taxa, int chars, Weights w, bool user_functions = false) {
    // A user weighting function needs the data read under implied weighting
    // and takes no step-matrix characters.
    const bool user_function = user_functions && w == Weights::implied && chance(0.4);
    std::vector<Kind> kinds;
    const int conts = w == Weights::implied ? 0 : pick(3);
    for (int c = 0; c < conts; ++c) kinds.push_back(Kind::continuous);
    std::vector<Kind> pool = {Kind::binary, Kind::nonadditive, Kind::eight, Kind::many,
                              Kind::wide,   Kind::additive,    Kind::pair,  Kind::cstree};
    if (!user_function) pool.insert(pool.end(), {Kind::sankoff, Kind::fitch});
    for (int c = conts; c < chars; ++c) kinds.push_back(pool[static_cast<size_t>(pick(static_cast<int>(pool.size())))]);
    run(user_function ? "piwe=3; nstates 32;" : "piwe-; nstates 32;");
    std::string text = "xread " + std::to_string(chars) + " " + std::to_string(taxa) + "\n";
    if (conts) {
      text += "&[cont]\n";
      for (int t = 0; t < taxa; ++t) {
        text += "T" + std::to_string(t);
        for (int c = 0; c < conts; ++c)
          text += chance(0.1) ? std::string(" ?") : " " + std::to_string(pick(chance(0.2) ? 1 : 5000) / 1000.0);
        text += "\n";
      }
      text += "&[num]\n";
    }
    for (int t = 0; t < taxa; ++t) {
      text += "T" + std::to_string(t) + " ";
      for (int c = conts; c < chars; ++c) text += cell(kinds[static_cast<size_t>(c)], c);
      text += "\n";
    }
    run(text + ";\n");
    ASSERT_NE(datatag, 0u) << window.all();
    std::string settings;
    for (int c = 0; c < chars; ++c) {
      const std::string n = std::to_string(c);
      switch (kinds[static_cast<size_t>(c)]) {
        case Kind::additive:
        case Kind::pair:
          settings += "ccode + " + n + ";";
          break;
        case Kind::cstree:
          settings += "cstree " + n + " =\n0-1-2-3\n  |\n  4\n\n;";
          break;
        case Kind::sankoff:
          settings += "ccode ( " + n + "; costs " + n + " = 0>1 2 1>0 1 0/2 3 1/2 1;";
          break;
        case Kind::fitch:
          settings += "ccode ( " + n + "; costs " + n + " = 0/1 2 0/2 2 1/2 2;";
          break;
        default:
          break;
      }
      if ((w == Weights::classes && chance(0.5)) || w == Weights::individual)
        settings += "ccode /" + std::to_string(1 + pick(w == Weights::classes ? 2 : 7)) + " " + n + ";";
      if (chance(0.05)) settings += "ccode ] " + n + ";";
    }
    if (chance(0.3)) settings += "outgroup " + std::to_string(pick(taxa)) + ";";
    if (w == Weights::implied) {
      settings += "piwe=" + std::to_string(2 + pick(10)) + ";";
      // The user weighting function: the cost of each extra step.
      if (user_function) {
        settings += "piwe[";
        for (int k = 0, n = 2 + pick(5); k < n; ++k) settings += " " + std::to_string(1 + pick(5));
        settings += ";";
      }
    }
    run(settings);
  }

  std::vector<int> random_tree() { return random_active_tree(rng); }

  double light_score(std::vector<int> tree) {
    wipetag(&opttag);
    optmem();
    return packdownpass(tree.data());
  }

  // A tree in packed numbering.
  static std::vector<int> packed(std::vector<int> tree) {
    pack_one_tree(tree.data());
    tree.resize(static_cast<size_t>(hinod));
    return tree;
  }

  static std::string name(Weights w) {
    const char* names[] = {"equal", "classes", "individual", "implied"};
    return names[static_cast<int>(w)];
  }
};

// The search score of every packed tree equals the score of the light
// packing, for every character kind and weighting, in every pass mode.
TEST_F(PackedScores, SearchScoreIsTheLightPackingScore) {
  for (int round = 0; round < 160; ++round) {
    const Weights w = static_cast<Weights>(round % 4);
    SCOPED_TRACE("round " + std::to_string(round) + ", " + name(w));
    random_data(5 + pick(18), 2 + pick(50), w, true);
    std::vector<std::vector<int>> trees;
    std::vector<double> reference;
    // A user weighting function is refused for step-matrix characters (a
    // character-state tree whose costs make none, too): by both packings alike.
    std::string refused;
    for (int k = 0; k < 5 && refused.empty(); ++k) {
      trees.push_back(random_tree());
      refused = error_of([&] { reference.push_back(light_score(trees.back())); });
    }
    const std::string search_refused = error_of([] { schpack(); });
    ASSERT_EQ(search_refused.empty(), refused.empty()) << refused << search_refused;
    if (!refused.empty()) {
      // (Notes on the recoded states may come before the refusal.)
      const std::string refusal = "Sorry: user weighting functions are invalid";
      ASSERT_TRUE(userdef_weighting_func) << refused;
      ASSERT_NE(refused.find(refusal), std::string::npos) << refused;
      ASSERT_NE(search_refused.find(refusal), std::string::npos) << search_refused;
      reset_interpreter();
      continue;
    }
    ASSERT_NE(schtag, 0u);
    for (size_t k = 0; k < trees.size(); ++k) {
      std::vector<int> tree = packed(trees[k]);
      const double got = schoptimize(tree.data(), 1);
      ASSERT_NEAR(got, reference[k], 1e-6) << "tree " << k;
      ASSERT_NEAR(schoptimize(tree.data(), 3), reference[k], 1e-6) << "tree " << k;
    }
    reset_interpreter();
  }
}

// Data sets that once scored otherwise in the search, each read after the
// data given before it (scored by the search first), on random trees.
TEST_F(PackedScores, SearchScoreOfGivenCases) {
  struct Case {
    const char* name;
    const char* before;
    const char* data;
  };
  const Case cases[] = {
      {"only constant continuous characters after variable ones",
       "piwe-; nstates 32; xread 2 5\n&[cont]\nT0 0.059\nT1 0.187\nT2 ?\nT3 4.439\nT4 3.567\n"
       "&[num]\nT0 2\nT1 ?\nT2 3\nT3 1\nT4 2\n;",
       "piwe-; nstates 32; xread 2 5\n&[cont]\nT0 1.461\nT1 4.786\nT2 ?\nT3 1.038\nT4 ?\n"
       "&[num]\nT0 1\nT1 0\nT2 5\nT3 1\nT4 9\n;"},
      // The estimated minimum (3) less the 3 terminals dropped with their
      // single-taxon states is 0, below the minimum (1) of the binary column left.
      {"estimated minimum, one binary column left", "",
       "piwe-; nstates 32; xread 1 8 T0 ? T1 [BE] T2 [46] T3 1 T4 [6E] T5 3 T6 ? T7 7 ; outgroup 0; piwe=10;"},
      // The estimated minimum (2) less the 2 dropped terminals is 0, while
      // the field of the states left still changes.
      {"estimated minimum, nothing left of it", "",
       "piwe=3; nstates 32; xread 1 5 T0 5 T1 [13] T2 4 T3 [23] T4 [12] ; piwe=7; piwe[ 3 2 1 3;"},
      // The pair's 5 extra steps lie past the last step the user gave.
      {"additive pair under a user weighting function", "",
       "piwe=3; nstates 32; xread 2 5 T0 00 T1 51 T2 00 T3 51 T4 01 ; ccode + 0; piwe=3; piwe[ 1 1 5;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.before) {
      run(c.before);
      schpack();
      std::vector<int> tree = packed(random_tree());
      schoptimize(tree.data(), 1);
      reset_interpreter();
    }
    run(c.data);
    ASSERT_NE(datatag, 0u) << window.all();
    for (int k = 0; k < 12; ++k) {
      const std::vector<int> plain = random_tree();
      const double reference = light_score(plain);
      schpack();
      std::vector<int> tree = packed(plain);
      ASSERT_NEAR(schoptimize(tree.data(), 1), reference, 1e-9) << "tree " << k;
    }
    reset_interpreter();
  }
}

// On the same packed data, every move of random clips: the price of the
// set-pair and three-set checkers is the score of the tree after the move
// less the score of the clipped tree (the rest of the tree and the clipped
// subtree); a bound at the price admits the move, one below cuts it off.
TEST_F(PackedScores, MovePricesOnPackedData) {
  for (int round = 0; round < 80; ++round) {
    const Weights w = static_cast<Weights>(round % 4);
    SCOPED_TRACE("round " + std::to_string(round) + ", " + name(w));
    random_data(6 + pick(14), 2 + pick(40), w, true);
    const std::vector<int> plain = random_tree();
    // Equal weights take the 64-bit uniform checker every other time.
    Keep<int> alt(use_alt_bit_searches, w == Weights::equal && round % 8 == 4 ? 2 : 0);
    // A user weighting function refused for the data: no moves to price.
    const std::string refused = error_of([] { schpack(); });
    if (!refused.empty()) {
      ASSERT_TRUE(userdef_weighting_func) << refused;
      reset_interpreter();
      continue;
    }
    const std::vector<int> tree = packed(plain);
    // A clip whose parent is not the root.
    int m;
    do m = pick(hinod);
    while (m == ntax || tree[static_cast<size_t>(m)] == ntax);
    const int p = tree[static_cast<size_t>(m)];
    std::vector<bool> below(static_cast<size_t>(hinod), false);
    for (int v = 0; v < hinod; ++v)
      for (int x = v; x != ntax; x = tree[static_cast<size_t>(x)])
        if (x == m) below[static_cast<size_t>(v)] = true;
    std::vector<int> cut = tree;
    int sister = -1;
    for (int v = 0; v < hinod; ++v)
      if (v != m && v != ntax && tree[static_cast<size_t>(v)] == p) sister = v;
    cut[static_cast<size_t>(sister)] = tree[static_cast<size_t>(p)];
    cut[static_cast<size_t>(p)] = 0;
    for (int v = 0; v < hinod; ++v)
      if (below[static_cast<size_t>(v)]) cut[static_cast<size_t>(v)] = 0;
    // The subtree alone, as a tree of its own under the root: the clipped
    // tree's score is the rest's plus the subtree's.
    auto subtree_steps = [&](int v, auto&& self) -> long long {
      if (v < ntax) return 0;
      long long steps = self(lef[v], self) + self(rig[v], self);
      if (nc8 > 0) {
        if (dopiwe)
          steps += dodn_piwe(v);
        else if (uniform_weights)
          steps += dodn_no_weights(v);
        else if (store_individual_weights)
          steps += dodn_individual_weights(v);
        else
          steps += dodn_global_weights(v);
      }
      if (have_unpacked) steps += xdodn(v);
      return steps;
    };
    std::vector<int> full = tree;
    const double whole = schoptimize(full.data(), 1);
    // The price of putting the subtree back where it was: whole - clipped.
    std::vector<int> dests;
    for (int d = 0; d < hinod; ++d)
      if (d != ntax && !below[static_cast<size_t>(d)] && d != p) dests.push_back(d);
    const double rest = schoptimize(cut.data(), 3);
    const double rest_continuous = continuous_length;
    const long long own = subtree_steps(m, subtree_steps);
    const double clipped = dopiwe ? calculate_tree_fits() : rest + own + (continuous_length - rest_continuous) / 1000;
    std::vector<double> prices;
    for (int d : dests) {
      const uint32_t *a = pem[d].row[ROW_BRANCH], *b = pem[m].row[ROW_DOWN];
      MoveCheck c = score_checkers.set_pair(a, b, 2147483647);
      ASSERT_TRUE(c.within);
      if (have_unpacked) c = score_checkers.unpacked(m, d, 0, c.cost, 2147483647);
      ASSERT_TRUE(c.within);
      prices.push_back(c.cost);
      const double price = c.cost;
      // The three-set check of the destination against itself prices the same move.
      c = score_checkers.three_set(b, a, a, 2147483647);
      ASSERT_TRUE(c.within);
      if (have_unpacked) c = score_checkers.unpacked_double(m, d, d, c.cost, 2147483647);
      ASSERT_NEAR(c.cost, price, 1e-9) << "three-set check, destination " << d;
      // A bound at the price admits the move at that price.
      c = check_pair(a, b, m, d, 0, dopiwe ? price + 1e-9 : num_cont ? price + 0.999 : price);
      ASSERT_TRUE(c.within) << "destination " << d << " price " << price;
      ASSERT_NEAR(c.cost, price, 1e-9);
      if (price > 0) {
        const double under = dopiwe ? price * (1 - 1e-6) - 1e-9 : num_cont ? price + 0.998 : price - 1;
        ASSERT_FALSE(check_pair(a, b, m, d, 0, under).within) << "destination " << d;
      }
    }
    std::vector<double> after;
    for (int d : dests) {
      std::vector<int> t = cut;
      for (int v = 0; v < hinod; ++v)
        if (below[static_cast<size_t>(v)]) t[static_cast<size_t>(v)] = tree[static_cast<size_t>(v)];
      t[static_cast<size_t>(p)] = cut[static_cast<size_t>(d)];
      t[static_cast<size_t>(d)] = p;
      t[static_cast<size_t>(m)] = p;
      after.push_back(schoptimize(t.data(), 1));
    }
    const size_t home = static_cast<size_t>(std::find(dests.begin(), dests.end(), sister) - dests.begin());
    ASSERT_NEAR(after[home], whole, 1e-6);
    for (size_t i = 0; i < dests.size(); ++i)
      ASSERT_NEAR(prices[i], after[i] - clipped, 1e-6) << "destination " << dests[i];
    reset_interpreter();
  }
}

}  // namespace
