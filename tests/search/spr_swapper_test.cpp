// The SPR swapper on random matrices and random trees: the score it returns
// is the length that the light packing and the length report give for the
// final tree; a single-tree swap ends where no SPR move (every clip to every
// destination, scored whole by the light packing) is shorter; a
// multiple-tree swap keeps only distinct trees of the best score; the
// clips it makes and the rearrangements it counts follow the clipping rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "tests/search/random_search_data.h"
#include "trees/trees.h"

namespace {

class SprSwapper : public SearchDataTest {
 protected:
  void TearDown() override {
    randomize_clipping_sequence = 0;
    reset_move_checker();
    SearchDataTest::TearDown();
  }

  // A data set of continuous characters (none to two, first), and discrete
  // ones of 2 to 7 states, some additive, some weighted, under equal weights.
  // With constant_and_polymorphic, one or two continuous characters of which
  // the first has one value in every taxon (left out of the search data,
  // which then may hold no continuous character at all), and now and then a
  // polymorphic cell.
  void mixed_data(int taxa, int chars, bool constant_and_polymorphic = false) {
    const int conts = constant_and_polymorphic ? 1 + pick(2) : pick(3);
    run("piwe-; nstates 32;");
    std::string text = "xread " + std::to_string(chars) + " " + std::to_string(taxa) + "\n";
    if (constant_and_polymorphic) {
      const double value = pick(5000) / 1000.0;
      text += "&[cont]\n";
      for (int t = 0; t < taxa; ++t) {
        text += "T" + std::to_string(t) + (chance(0.1) ? " ?" : " " + std::to_string(value));
        if (conts > 1) text += chance(0.1) ? " ?" : " " + std::to_string(pick(5000) / 1000.0);
        text += "\n";
      }
      text += "&[num]\n";
    } else {
      text += continuous_block(taxa, conts, [&] { return pick(5000); });
    }
    std::vector<int> states;
    for (int c = conts; c < chars; ++c) states.push_back(2 + pick(6));
    for (int t = 0; t < taxa; ++t) {
      text += "T" + std::to_string(t) + " ";
      for (const int n : states) {
        if (chance(0.05)) {
          text += '?';
          continue;
        }
        const int a = pick(n);
        const int b = constant_and_polymorphic && chance(0.15) ? pick(n) : a;
        if (a != b)
          text += std::string("[") + symbol(std::min(a, b)) + symbol(std::max(a, b)) + "]";
        else
          text += symbol(a);
      }
      text += "\n";
    }
    run(text + ";\n");
    ASSERT_NE(datatag, 0u) << window.all();
    std::string settings;
    for (int c = conts; c < chars; ++c) {
      if (chance(0.3)) settings += "ccode + " + std::to_string(c) + ";";
      if (chance(0.4)) settings += "ccode /" + std::to_string(1 + pick(7)) + " " + std::to_string(c) + ";";
    }
    run(settings);
  }

  // The data of a case: 0 binary and multistate, 1 also wide and
  // step-matrix characters, 2 continuous, additive and weighted ones, 3 as 2
  // with a constant continuous character and polymorphic cells.
  void case_data(int kind, int taxa, int chars, bool implied) {
    if (kind >= 2)
      mixed_data(taxa, chars, kind == 3);
    else
      random_data(taxa, chars, implied, kind == 1);
  }

  // An empty tree buffer; no stored tree stands for the tree being swapped.
  static void empty_buffer() {
    tree_memory.trees_in_mem = 0;
    empty_treechklist();
    now_being_swapped = -1;
  }

  // The parent array after the subtree of x moved to the branch above d
  // (x not hanging from the root, d outside the subtree of x and not x's
  // parent, its sister, taxon 0 or the root).
  static std::vector<int> moved(const std::vector<int>& tree, int x, int d) {
    std::vector<int> t = tree;
    const int h = tree[static_cast<size_t>(x)];
    int s = -1;
    for (int v = 0; v < hinod; ++v)
      if (v != x && v != ntax && tree[static_cast<size_t>(v)] == h) s = v;
    t[static_cast<size_t>(s)] = tree[static_cast<size_t>(h)];
    t[static_cast<size_t>(h)] = t[static_cast<size_t>(d)];
    t[static_cast<size_t>(d)] = h;
    return t;
  }

  // Whether the swap may clip x in tree: not the root, not a child of the
  // root, and not when the rest of the tree would keep fewer than 3 terminals.
  static bool clippable(const std::vector<int>& tree, int x) {
    if (x == ntax || x == 0) return false;
    const int h = tree[static_cast<size_t>(x)];
    if (h == ntax) return false;
    for (int v = 0; v < ntax; ++v)
      if (v != x && tree[static_cast<size_t>(v)] == h && tree[static_cast<size_t>(h)] == ntax) return false;
    return true;
  }

  // Every SPR neighbour of the tree, in plain numbering.
  std::vector<std::vector<int>> spr_neighbours(const std::vector<int>& tree) {
    std::vector<std::vector<int>> out;
    for (int x = 1; x < hinod; ++x) {
      if (!clippable(tree, x)) continue;
      const std::vector<bool> inside = below(tree, x);
      const int h = tree[static_cast<size_t>(x)];
      for (int d = 1; d < hinod; ++d) {
        if (d == ntax || d == h || inside[static_cast<size_t>(d)]) continue;
        if (tree[static_cast<size_t>(d)] == h) continue;  // the sister: the same tree
        out.push_back(plain(moved(tree, x, d)));
      }
    }
    return out;
  }

  // The light packing's score of plain trees (the search packing is released).
  static std::vector<double> light_scores(std::vector<std::vector<int>> trees) {
    wipetag(&opttag);
    optmem();
    std::vector<double> out;
    for (std::vector<int>& t : trees) out.push_back(packdownpass(t.data()));
    return out;
  }

  // The splits of a packed tree: per node but the root, the terminals below it.
  static std::set<std::vector<int>> splits(const int* tree) {
    std::set<std::vector<int>> out;
    for (int v = 1; v < hinod; ++v) {
      if (v == ntax) continue;
      std::vector<int> side;
      for (int t = 0; t < ntax; ++t)
        for (int x = t, steps = 0; x != ntax && steps <= hinod; x = tree[x], ++steps)
          if (x == v) {
            side.push_back(t);
            break;
          }
      if (side.size() > 1) out.insert(side);
    }
    return out;
  }
};

struct SprCase {
  const char* name;
  bool implied;
  int data;  // as case_data reads it
  int mode;
  bool random_clips;
};

const SprCase spr_cases[] = {
    {"equal weights", false, 0, 0, false},
    {"implied weights", true, 0, 0, false},
    {"equal, wide and step-matrix", false, 1, 0, false},
    {"implied, wide and step-matrix", true, 1, 0, false},
    {"continuous, additive, weighted", false, 2, 0, false},
    {"random clipping", false, 1, 0, true},
    {"negative mode", false, 2, -1, false},
    {"negative mode, implied", true, 1, -1, true},
    {"constant continuous, polymorphic", false, 3, 0, false},
    {"constant continuous, random clipping", false, 3, 0, true},
};

// A single-tree swap returns the length of its final tree, and no SPR
// neighbour of that tree is shorter.
TEST_F(SprSwapper, SingleTreeSwapsEndAtAnSprOptimum) {
  for (int round = 0; round < 60; ++round) {
    const SprCase& c = spr_cases[round % std::size(spr_cases)];
    SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
    case_data(c.data, 5 + pick(10), 3 + pick(25), c.implied);
    schpack();
    randomize_clipping_sequence = c.random_clips;
    ranseed = 1 + pick(1000);
    std::vector<int> tree = random_packed_tree();
    const double score = sprswap(tree.data(), 0, c.mode);
    expect_whole_tree(tree);
    std::vector<std::vector<int>> trees = spr_neighbours(tree);
    trees.insert(trees.begin(), plain(tree));
    if (!c.implied) {
      EXPECT_NEAR(reported_length(tree), score, 0.001);  // the report shows three decimals
    }
    const std::vector<double> light = light_scores(trees);
    ASSERT_NEAR(light[0], score, 1e-6);
    for (size_t i = 1; i < light.size(); ++i) ASSERT_GE(light[i], score - 1e-6) << "neighbour " << i;
    reset_interpreter();
  }
}

// In multiple-tree mode every tree kept has the score of the swapped tree,
// which is the best found, and no two kept trees are the same.
TEST_F(SprSwapper, MultipleTreesKeepOnlyDistinctBestTrees) {
  int kept = 0;
  for (int round = 0; round < 30; ++round) {
    // The last rounds: a constant continuous character and polymorphic cells.
    const bool implied = round < 24 && round % 3 == 2;
    SCOPED_TRACE("round " + std::to_string(round));
    case_data(round >= 24 ? 3 : round % 4 == 3 ? 2 : round % 2, 6 + pick(7), 2 + pick(5), implied);
    schpack();
    empty_buffer();
    std::vector<int> tree = random_packed_tree();
    const double score = sprswap(tree.data(), 0, maxtrees);
    ASSERT_LE(trees_in_mem, maxtrees);
    std::set<std::set<std::vector<int>>> seen;
    std::vector<std::vector<int>> trees{plain(tree)};
    for (int i = 0; i < trees_in_mem; ++i) {
      std::vector<int> t(mem_tree[i], mem_tree[i] + hinod);
      expect_whole_tree(t);
      EXPECT_NEAR(treechk[i].score, score, 1e-6) << "tree " << i;
      EXPECT_TRUE(seen.insert(splits(t.data())).second) << "tree " << i << " kept twice";
      trees.push_back(plain(t));
    }
    kept += trees_in_mem;
    const std::vector<double> light = light_scores(trees);
    for (size_t i = 0; i < light.size(); ++i) ASSERT_NEAR(light[i], score, 1e-6) << "tree " << i;
    reset_interpreter();
  }
  EXPECT_GT(kept, 24);  // the data sets have equally good trees to keep
}

// Swapping the tree of slot 0 as bbreak does, in multiple-tree mode with a
// suboptimal tolerance and buffers of several sizes: no strictly better SPR
// move is left, the kept trees are distinct, each within the tolerance of
// the best and with the score recorded for it, and while the buffer has
// room the final tree is one of them.
TEST_F(SprSwapper, SuboptimalTreesStayWithinTheTolerance) {
  for (int round = 0; round < 32; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const bool implied = round % 4 == 3;
    case_data(round % 3, 6 + pick(6), 3 + pick(8), implied);
    if (round % 3 == 0) run("hold " + std::to_string(2 + pick(6)) + ";");
    schpack();
    empty_buffer();
    std::vector<int> tree = random_packed_tree();
    ASSERT_EQ(full_store_tree(tree.data(), 0), 1);
    std::copy_n(mem_tree[0], hinod, tree.data());
    suboptimal = implied ? 0.05 + pick(3) / 10.0 : 1 + pick(2);
    suboptimal_limit = treechk[0].score + suboptimal;
    now_being_swapped = current_treenum = 0;
    const double score = sprswap(tree.data(), 0, maxtrees);
    ASSERT_LE(trees_in_mem, maxtrees);
    std::set<std::set<std::vector<int>>> seen;
    std::vector<std::vector<int>> trees = spr_neighbours(tree);
    const size_t kept_from = trees.size();
    for (int i = 0; i < trees_in_mem; ++i) {
      std::vector<int> t(mem_tree[i], mem_tree[i] + hinod);
      expect_whole_tree(t);
      EXPECT_TRUE(seen.insert(splits(t.data())).second) << "tree " << i << " kept twice";
      trees.push_back(plain(t));
    }
    if (trees_in_mem < maxtrees) {
      EXPECT_TRUE(seen.count(splits(tree.data()))) << "the final tree is not kept";
    }
    std::vector<double> recorded;
    for (int i = 0; i < trees_in_mem; ++i) recorded.push_back(treechk[i].score);
    const std::vector<double> light = light_scores(trees);
    for (size_t i = 0; i < kept_from; ++i) ASSERT_GE(light[i], score - 1e-6) << "neighbour " << i;
    for (size_t i = kept_from; i < light.size(); ++i) {
      EXPECT_NEAR(light[i], recorded[i - kept_from], 1e-6) << "tree " << i - kept_from;
      EXPECT_LE(light[i], score + suboptimal + 1e-6) << "tree " << i - kept_from;
    }
    reset_interpreter();
  }
}

// The clips the swap hands to the move-acceptance callback: never a node
// whose parent is the root (clipped from the root, a node is its own
// parent), nor one whose removal leaves two terminals.
std::vector<std::pair<int, int>> clips_seen;
int record_clip(CandidateMove*, CandidateMove*, int x, int, int s) {
  const int h = search_anc[x];
  clips_seen.emplace_back(h == x ? ntax : h, search_anc[h] == ntax && s < ntax ? 1 : 0);
  return 0;
}

TEST_F(SprSwapper, NoChildOfTheRootIsClipped) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    random_data(4 + pick(8), 2 + pick(4), false);
    schpack();
    empty_buffer();
    clips_seen.clear();
    move_checker = record_clip;
    std::vector<int> tree = random_packed_tree();
    sprswap(tree.data(), 0, maxtrees);
    ASSERT_FALSE(clips_seen.empty());
    for (const auto& [h, too_few] : clips_seen) {
      EXPECT_NE(h, ntax);
      EXPECT_EQ(too_few, 0);
    }
    reset_interpreter();
  }
}

// A swap of a tree that is already an SPR optimum clips every node it may
// once, makes no move, and counts 2 (ntax - t) - 3 rearrangements for each
// clip of t terminals.
TEST_F(SprSwapper, AnOptimumIsClippedOnceEverywhere) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    case_data(round % 5 == 4 ? 2 : round % 4 >= 2, 5 + pick(20), 4 + pick(20), round % 2 == 1);
    schpack();
    randomize_clipping_sequence = round % 3 == 0;
    std::vector<int> tree = random_packed_tree();
    const double first = sprswap(tree.data(), 0, 0);
    const std::vector<int> optimum = tree;
    std::vector<int> sizes(static_cast<size_t>(hinod), 0);
    for (int t = 0; t < ntax; ++t)
      for (int v = t;; v = tree[static_cast<size_t>(v)]) {
        ++sizes[static_cast<size_t>(v)];
        if (v == ntax) break;
      }
    uint64_t expected = 0;
    for (int x = 1; x < hinod; ++x)
      if (clippable(tree, x)) expected += static_cast<uint64_t>(2 * (ntax - sizes[static_cast<size_t>(x)]) - 3);
    numrearrangs = bigrearrangs = 0;
    const long accepted = acceprearrangs;
    EXPECT_NEAR(sprswap(tree.data(), 0, 0), first, 1e-9);
    EXPECT_EQ(tree, optimum);
    EXPECT_EQ(acceprearrangs, accepted);
    EXPECT_EQ(bigrearrangs * 1000000000 + numrearrangs, expected);
    reset_interpreter();
  }
}

// A set-pair checker that makes every fifth cost look one step cheaper than
// it is: the score the swap keeps then parts from the final tree's.
MoveCheck (*real_set_pair_checker)(const uint32_t*, const uint32_t*, double) = nullptr;
int checks_made = 0;
MoveCheck lying_set_pair_checker(const uint32_t* a, const uint32_t* b, double bound) {
  if (++checks_made % 5) return real_set_pair_checker(a, b, bound);
  MoveCheck c = real_set_pair_checker(a, b, bound + 1);
  if (c.within) c.cost -= 1;
  return c;
}

TEST_F(SprSwapper, AScoreThatPartsFromTheTreeIsAnInternalError) {
  random_data(12, 20, false);
  schpack();
  real_set_pair_checker = score_checkers.set_pair;
  score_checkers.set_pair = lying_set_pair_checker;
  std::vector<int> tree = random_packed_tree();
  ++trap_depth;
  EXPECT_THROW(sprswap(tree.data(), 0, 0), XolError);
  --trap_depth;
  EXPECT_NE(window.all().find("Internal error in SPR calculations, expected "), std::string::npos) << window.all();
}

}  // namespace
