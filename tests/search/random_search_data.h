// Random data sets read and packed for a search as a search command packs
// them, and random binary trees in packed numbering (terminals 0 .. ntax - 1,
// taxon 0 beside the root ntax), for the tests of the building blocks of
// searches.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/search.h"
#include "tests/search/tbr_neighbours.h"
#include "tests/support/test_session.h"
#include "tests/support/tree_test_util.h"
#include "trees/trees.h"

class SearchDataTest : public QuietInterpreterTest {
 protected:
  std::mt19937 rng{777};

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }
  static char symbol(int s) { return static_cast<char>(s < 10 ? '0' + s : 'A' + s - 10); }
  // The continuous block of a random matrix (empty without continuous
  // characters): each value missing with chance 0.1, else thousandths()
  // thousandths.
  template <class Thousandths>
  std::string continuous_block(int taxa, int conts, Thousandths thousandths) {
    if (!conts) return "";
    std::string text = "&[cont]\n";
    for (int t = 0; t < taxa; ++t) {
      text += "T" + std::to_string(t);
      for (int c = 0; c < conts; ++c)
        text += chance(0.1) ? std::string(" ?") : " " + std::to_string(thousandths() / 1000.0);
      text += "\n";
    }
    return text + "&[num]\n";
  }

  // Reads a matrix of taxa rows (T0, T1, ...) over characters of the given
  // numbers of states: each cell missing with the chance missing(taxon,
  // character) gives, else one random state or now and then a pair.
  template <class Missing>
  void read_random_matrix(int taxa, const std::vector<int>& states, Missing&& missing) {
    const int chars = static_cast<int>(states.size());
    run("piwe-; nstates 32;");
    std::string text = "xread " + std::to_string(chars) + " " + std::to_string(taxa) + "\n";
    for (int t = 0; t < taxa; ++t) {
      text += "T" + std::to_string(t) + " ";
      for (int c = 0; c < chars; ++c) {
        const int n = states[static_cast<size_t>(c)];
        if (chance(missing(t, c))) {
          text += "?";
          continue;
        }
        const int a = pick(n), b = pick(n);
        if (a != b && chance(0.08))
          text += std::string("[") + symbol(std::min(a, b)) + symbol(std::max(a, b)) + "]";
        else
          text += symbol(a);
      }
      text += "\n";
    }
    run(text + ";\n");
  }

  // A data set of taxa x chars: binary, 3-4 state and 5-8 state characters,
  // with unpacked also 9-16 state characters and step matrices; missing
  // entries and polymorphisms here and there. Implied weighting with a
  // random k when implied is set.
  void random_data(int taxa, int chars, bool implied, bool unpacked = false) {
    std::vector<int> states(static_cast<size_t>(chars));
    std::vector<bool> costs(static_cast<size_t>(chars), false);
    for (int c = 0; c < chars; ++c) {
      const int kind = pick(unpacked ? 5 : 3);
      states[static_cast<size_t>(c)] = kind == 0   ? 2
                                       : kind == 1 ? 3 + pick(2)
                                       : kind == 2 ? 5 + pick(4)
                                       : kind == 3 ? 9 + pick(8)
                                                   : 3;
      costs[static_cast<size_t>(c)] = kind == 4;
    }
    read_random_matrix(taxa, states, [](int, int) { return 0.05; });
    ASSERT_NE(datatag, 0u) << window.all();
    std::string settings;
    for (int c = 0; c < chars; ++c)
      if (costs[static_cast<size_t>(c)])
        settings += "ccode ( " + std::to_string(c) + "; costs " + std::to_string(c) + " = 0>1 2 1>0 1 0/2 3 1/2 1;";
    if (implied) settings += "piwe=" + std::to_string(2 + pick(10)) + ";";
    run(settings);
  }

  // A random binary tree of the packed taxa in packed numbering (hinod
  // entries; the root's entry holds the node count).
  std::vector<int> random_packed_tree() { return ::random_packed_tree(rng, ntax, hinod); }

  // A random binary tree in packed numbering of taxon 0 and `present` - 1
  // other terminals (the rest absent, parent 0), internal nodes numbered
  // from ntax + 1 on; the root's entry holds the node count.
  std::vector<int> random_partial_tree(int present) {
    std::vector<int> others;
    for (int t = 1; t < ntax; ++t) others.push_back(t);
    for (size_t i = others.size(); i > 1; --i)
      std::swap(others[i - 1], others[static_cast<size_t>(pick(static_cast<int>(i)))]);
    std::vector<int> t(static_cast<size_t>(hinod), 0);
    t[0] = ntax;
    const int first = ntax + 1;
    t[static_cast<size_t>(first)] = ntax;
    t[static_cast<size_t>(others[0])] = t[static_cast<size_t>(others[1])] = first;
    std::vector<int> placed{first, others[0], others[1]};
    int next = ntax + 2;
    for (int k = 2; k < present - 1; ++k) {
      const int s = placed[static_cast<size_t>(pick(static_cast<int>(placed.size())))];
      const int n = next++;
      t[static_cast<size_t>(n)] = t[static_cast<size_t>(s)];
      t[static_cast<size_t>(s)] = n;
      t[static_cast<size_t>(others[static_cast<size_t>(k)])] = n;
      placed.push_back(n);
      placed.push_back(others[static_cast<size_t>(k)]);
    }
    t[static_cast<size_t>(ntax)] = next;
    return t;
  }

  // The tree in plain numbering (nodz entries).
  static std::vector<int> plain(std::vector<int> tree) {
    tree.resize(static_cast<size_t>(nodz), 0);
    unpack_one_tree(tree.data(), nullptr);
    return tree;
  }

  // The light packing's scores of the trees (packed numbering); the search
  // packing is given up for them.
  static std::vector<double> light_scores(const std::vector<std::vector<int>>& trees) {
    std::vector<std::vector<int>> plain_trees;
    for (const auto& t : trees) plain_trees.push_back(plain(t));
    wipetag(&opttag);
    optmem();
    std::vector<double> out;
    for (auto& t : plain_trees) out.push_back(packdownpass(t.data()));
    return out;
  }

  // The tree (packed numbering) scores score and no tree one TBR
  // rearrangement away (cutting movable terminals only, when given) scores
  // less, by the light packing's scores (the search packing is given up).
  static void expect_tbr_optimum(const std::vector<int>& tree, double score,
                                 const std::vector<char>* movable = nullptr) {
    std::vector<std::vector<int>> trees{tree};
    for (const auto& [s, t] : tbr_second_way::tbr_neighbours(tree, movable)) trees.push_back(t);
    const std::vector<double> light = light_scores(trees);
    ASSERT_NEAR(light[0], score, 1e-6);
    for (size_t i = 1; i < trees.size(); ++i) ASSERT_GE(light[i], score - 1e-6) << "neighbour " << i;
  }

  // The length that `length;` reports for the tree (stored in the buffer).
  double reported_length(const std::vector<int>& tree) {
    store_tree(plain(tree));
    for (const std::string& line : run("length " + std::to_string(trees_in_mem - 1) + ";")) {
      std::vector<double> numbers;
      std::string digits;
      for (const char ch : line + " ") {
        if ((ch >= '0' && ch <= '9') || ch == '.' || (ch == '+' && digits.empty())) {
          digits += ch;
        } else if (!digits.empty()) {
          if (digits[0] != '+') numbers.push_back(std::stod(digits));
          digits.clear();
        }
      }
      if (numbers.size() == 2) return numbers[1];
    }
    ADD_FAILURE() << window.all();
    return -1;
  }

  // A binary tree of all packed terminals rooted on taxon 0.
  static void expect_whole_tree(const std::vector<int>& tree) {
    ASSERT_EQ(tree[static_cast<size_t>(ntax)], 2 * ntax - 1);
    ASSERT_EQ(tree[0], ntax);
    std::vector<int> children(static_cast<size_t>(hinod), 0);
    for (int v = 0; v < hinod; ++v) {
      if (v == ntax) continue;
      const int p = tree[static_cast<size_t>(v)];
      ASSERT_TRUE(p >= ntax && p < hinod) << "node " << v;
      ++children[static_cast<size_t>(p)];
      int steps = 0;
      for (int x = v; x != ntax; x = tree[static_cast<size_t>(x)]) ASSERT_LT(++steps, hinod) << "node " << v;
    }
    for (int v = ntax; v < hinod; ++v) ASSERT_EQ(children[static_cast<size_t>(v)], 2) << "node " << v;
  }

  // The nodes of the subtree of v (v included) in a parent array.
  static std::vector<bool> below(const std::vector<int>& tree, int v) {
    std::vector<bool> in(tree.size(), false);
    const int top = ntax;
    for (int x = 0; x < static_cast<int>(tree.size()); ++x) {
      if (x == top || (x < ntax && tree[static_cast<size_t>(x)] == 0 && x != 0)) continue;
      for (int y = x; y != top && y >= 0; y = tree[static_cast<size_t>(y)]) {
        if (y == v) {
          in[static_cast<size_t>(x)] = true;
          break;
        }
        if (tree[static_cast<size_t>(y)] == y) break;
      }
    }
    return in;
  }
};
