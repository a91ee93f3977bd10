// The TBR swappers on random matrices and random trees: the score a swap
// returns is the light packing's (and the length report's) of the tree it
// leaves; a one-tree swap ends where no TBR rearrangement is shorter, found
// by trying every rearrangement of the final tree on an undirected copy and
// scoring each whole; a multiple-tree swap keeps exactly the distinct trees
// of the best score one rearrangement away; the rearrangement counts of
// whole cycles; the limited swapper's lists; the same seed, the same result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "tests/search/random_search_data.h"
#include "tests/search/tbr_neighbours.h"
#include "trees/trees.h"

namespace {

using namespace tbr_second_way;

// ---- the fixture ---------------------------------------------------------------

struct Kinds {
  const char* name;
  bool implied, unpacked, additive;
};

class TbrSwapper : public SearchDataTest {
 protected:
  std::vector<int> tree;
  // The step matrices of unpacked data cost differently in the two directions.
  bool asymmetric = false;

  void TearDown() override {
    tbring = 0;
    search_anc = nullptr;
    reset_optim_records();
    use_ordering = 0;
    SearchDataTest::TearDown();
  }

  // Empties the tree buffer and the counts, as a search command leaves them before a swap.
  static void empty_buffer() {
    tree_memory.trees_in_mem = 0;
    empty_treechklist();
    now_being_swapped = -1;
    suboptimal_limit = 1e10;
    numrearrangs = bigrearrangs = 0;
  }

  // Random data that intersection clusters take: binary, 3-4, 5-8, 9-16 and
  // 17-32 state characters (some additive), no step matrices. Some taxa and
  // some characters are mostly missing, so that whole cells are missing
  // below many nodes.
  void wide_data(int taxa, int chars, bool additive) {
    std::vector<int> states;
    std::vector<bool> sparse;
    std::string settings;
    for (int c = 0; c < chars; ++c) {
      const int kind = pick(5);
      states.push_back(kind == 0   ? 2
                       : kind == 1 ? 3 + pick(2)
                       : kind == 2 ? 5 + pick(4)
                       : kind == 3 ? 9 + pick(8)
                                   : 17 + pick(16));
      sparse.push_back(chance(0.15));
      if (additive && kind < 3 && chance(0.4)) settings += "ccode + " + std::to_string(c) + ";";
    }
    std::vector<double> row_missing;
    for (int t = 0; t < taxa; ++t) row_missing.push_back(chance(0.2) ? 0.7 : 0.05);
    read_random_matrix(taxa, states, [&](int t, int c) {
      return sparse[static_cast<size_t>(c)] ? 0.85 : row_missing[static_cast<size_t>(t)];
    });
    ASSERT_NE(datatag, 0u) << window.all();
    run(settings);
  }

  // Per node of the tree in lef/rig, the cells all of whose fields are
  // missing in every terminal below it (the root left out).
  static std::vector<std::vector<uint32_t>> brute_only_missing(const std::vector<int>& t) {
    std::vector<std::vector<uint32_t>> rows(static_cast<size_t>(hinod),
                                            std::vector<uint32_t>(static_cast<size_t>(onlymissmat_size), 0));
    for (int v = 0; v < hinod; ++v) {
      if (v == ntax) continue;
      for (int c = 0; c < type32shift + nc32; ++c) {
        bool all = true;
        for (int x = 0; x < ntax && all; ++x) {
          bool under = false;
          for (int y = x; y != ntax && !under; y = t[static_cast<size_t>(y)]) under = y == v;
          if (under && pem[x].row[ROW_DOWN][c] != 0xFFFFFFFFu) all = false;
        }
        if (all) rows[static_cast<size_t>(v)][static_cast<size_t>(c / 32)] |= 1u << (c % 32);
      }
    }
    return rows;
  }

  // Random data: binary and 3-8 state characters (some additive), with
  // unpacked also 9-16 state characters and symmetric step matrices.
  void data(int taxa, int chars, const Kinds& k) {
    std::vector<int> states;
    std::string settings;
    for (int c = 0; c < chars; ++c) {
      // (With asymmetric matrices the first character always has one.)
      const int kind = asymmetric && c == 0 ? 4 : pick(k.unpacked ? 5 : 3);
      states.push_back(kind == 0 ? 2 : kind == 1 ? 3 + pick(2) : kind == 2 ? 5 + pick(4) : kind == 3 ? 9 + pick(8) : 3);
      if (kind == 4 && asymmetric) {
        settings += "ccode ( " + std::to_string(c) + "; costs " + std::to_string(c) + " =";
        for (const char* pair : {"0>1", "1>0", "0>2", "2>0", "1>2", "2>1"})
          settings += std::string(" ") + pair + " " + std::to_string(1 + pick(4));
        settings += ";";
      } else if (kind == 4) {
        settings += "ccode ( " + std::to_string(c) + "; costs " + std::to_string(c) + " = 0/1 1 0/2 3 1/2 1;";
      } else if (k.additive && kind != 3 && chance(0.4))
        settings += "ccode + " + std::to_string(c) + ";";
    }
    read_random_matrix(taxa, states, [](int, int) { return 0.05; });
    ASSERT_NE(datatag, 0u) << window.all();
    if (k.implied) settings += "piwe=" + std::to_string(2 + pick(10)) + ";";
    run(settings);
    schpack();
    tree_memory.trees_in_mem = 0;
    empty_treechklist();
    now_being_swapped = -1;
    suboptimal_limit = 1e10;
    numrearrangs = bigrearrangs = 0;
  }

  // The rearrangements of one TBR clip of node c of the tree in lef/rig/tnodsize.
  static uint64_t clip_count(int c) {
    const long long t = tnodsize[c];
    const long long d = std::max(1LL, 2 * (ntax - t) - 3);
    return static_cast<uint64_t>(t == 1 ? d : d * (2 * t - 3));
  }
  static uint64_t counted() { return bigrearrangs * 1000000000ULL + numrearrangs; }

  // What a swap gives: the final tree, its score, the rearrangements
  // counted and the trees stored.
  struct Outcome {
    std::vector<int> tree;
    double score;
    uint64_t count;
    std::vector<std::vector<int>> stored;
    bool operator==(const Outcome&) const = default;
  };
  // The swap of t in the mode from an empty buffer; remembered: the last
  // optimum kept.
  static Outcome outcome(const std::vector<int>& t, bool remembered, int mode) {
    if (!remembered) forget_swapped_optimum();
    empty_buffer();
    Outcome out{t, 0, 0, {}};
    out.score = tbrswap(out.tree.data(), 0, mode);
    out.count = counted();
    for (int i = 0; i < trees_in_mem; ++i) out.stored.emplace_back(mem_tree[i], mem_tree[i] + hinod);
    return out;
  }

  // Holds a tree with its score as the first tree of the buffer, the one
  // being swapped, as the search commands leave it before a swap.
  static void hold_as_swapped(const std::vector<int>& t, double score) {
    int* row = mem_tree[0];
    std::copy(t.begin(), t.end(), row);
    TreeCheck& rec = treechk[0];
    rec.checksum = nodreset(row, nullptr);
    rec.score = score;
    push_record(0);
    tree_memory.trees_in_mem = 1;
    now_being_swapped = 0;
  }
};

const Kinds kinds[] = {
    {"equal weights", false, false, false}, {"additive", false, false, true},        {"implied", true, false, true},
    {"unpacked", false, true, true},        {"unpacked, implied", true, true, true},
};

struct Order {
  const char* name;
  int random, preprocessed, safe;
};
const Order orders[] = {{"plain", 0, 0, 0}, {"random", 1, 0, 0}, {"preprocessed", 0, 1, 0}, {"safe unclip", 0, 0, 1}};

// Mode 0 under every kind of data and clipping order: the score returned is
// that of the light packing for the final tree, no per-move check fails,
// and no tree one TBR rearrangement away is shorter.
TEST_F(TbrSwapper, OneTreeSwapsEndAtALocalOptimum) {
  for (int round = 0; round < 60; ++round) {
    const Kinds& k = kinds[round % 5];
    const Order& o = orders[round / 5 % 4];
    SCOPED_TRACE(std::string(k.name) + ", " + o.name + ", round " + std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(data(5 + pick(6), 3 + pick(25), k));
    Keep<int> random(randomize_clipping_sequence, o.random);
    Keep<int> preprocessed(use_prearrangs, o.preprocessed ? 2 : 0);
    Keep<int> safe(use_safe_unclip, o.safe);
    Keep<int> seed(ranseed, 1 + pick(1000));
    tree = random_packed_tree();
    const std::vector<int> start = tree;
    const double before = schoptimize(std::vector<int>(start).data(), 1);
    const double score = tbrswap(tree.data(), 0, 0);
    expect_whole_tree(tree);
    EXPECT_LE(score, before + 1e-9);
    EXPECT_EQ(window.all().find("OOpps"), std::string::npos) << window.all();
    if (o.preprocessed) {
      EXPECT_EQ(use_prearrangs, 1);
    }
    ASSERT_NO_FATAL_FAILURE(expect_tbr_optimum(tree, score));
    reset_interpreter();
  }
}

// With asymmetric step matrices a subtree costs more or less in another
// rooting: one-tree swaps (global and limited) still end where no TBR
// rearrangement is shorter (or fits worse under implied weighting), every
// move's running score is the tree's own (no per-move report), and a
// multiple-tree swap keeps only trees of its score.
TEST_F(TbrSwapper, AsymmetricStepMatricesSwapToALocalOptimum) {
  asymmetric = true;
  const Kinds unpacked[] = {kinds[3], {"unpacked, nonadditive", false, true, false}, kinds[4]};
  for (int round = 0; round < 60; ++round) {
    const Kinds& k = unpacked[round % 3];
    const bool limited = round % 5 == 4, multiple = round % 5 == 3;
    SCOPED_TRACE(std::string(k.name) +
                 (limited    ? ", limited"
                  : multiple ? ", multiple"
                             : "") +
                 ", round " + std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(data(5 + pick(8), 4 + pick(20), k));
    ASSERT_TRUE(have_asymmetric);
    Keep<int> random(randomize_clipping_sequence, round % 3 == 1);
    Keep<int> safe(use_safe_unclip, round % 7 == 6);
    Keep<int> limit(tbr_distlim, limited ? hinod + 1 : 0);
    tree = random_packed_tree();
    const double before = schoptimize(std::vector<int>(tree).data(), 1);
    const double score = tbrswap(tree.data(), 0, multiple ? maxtrees : 0);
    EXPECT_LE(score, before + 1e-9);
    EXPECT_EQ(window.all().find("OOpps"), std::string::npos) << window.all();
    std::vector<std::vector<int>> trees{tree};
    for (int i = 0; multiple && i < trees_in_mem; ++i) {
      std::vector<int> t(mem_tree[i], mem_tree[i] + hinod);
      for (int& p : t) p = static_cast<int>(static_cast<unsigned>(p) & 0x7FFFFFFFu);
      t[static_cast<size_t>(ntax)] = hinod;
      trees.push_back(t);
    }
    const size_t held = trees.size();
    for (const auto& [s, t] : tbr_neighbours(tree)) trees.push_back(t);
    const std::vector<double> light = light_scores(trees);
    const double margin = k.implied ? 1e-6 : 1e-9;
    ASSERT_NEAR(light[0], score, margin);
    for (size_t i = 1; i < held; ++i) ASSERT_NEAR(light[i], score, margin) << "kept tree " << i - 1;
    for (size_t i = held; i < trees.size(); ++i) ASSERT_GE(light[i], score - margin) << "neighbour " << i - held;
    reset_interpreter();
  }
}

// Under equal weights the score is also what the length report gives for the final tree.
TEST_F(TbrSwapper, TheScoreIsTheReportedLength) {
  const Kinds* equal[] = {&kinds[0], &kinds[1], &kinds[3]};
  for (int round = 0; round < 6; ++round) {
    ASSERT_NO_FATAL_FAILURE(data(6 + pick(20), 5 + pick(30), *equal[round % 3]));
    tree = random_packed_tree();
    const double score = tbrswap(tree.data(), 0, 0);
    EXPECT_EQ(reported_length(tree), score);
    reset_interpreter();
  }
}

// On a local optimum a cycle makes no move: mode 0 clips every node once
// (the root counted only as a step), mode -1 only the internal nodes and
// then passes over nodes 1 and 2 as small clips; the counts are the sums of
// destinations x rerootings of the nodes clipped.
TEST_F(TbrSwapper, CyclesWithoutMovesCountEveryClip) {
  for (int round = 0; round < 10; ++round) {
    ASSERT_NO_FATAL_FAILURE(data(4 + pick(30), 10 + pick(20), kinds[round % 3]));
    tree = random_packed_tree();
    tbrswap(tree.data(), 0, 0);
    const std::vector<int> optimum = tree;
    binmksis(tree.data());
    binoptlist(tree.data(), nodlist);
    uint64_t all = 0, internal = 0;
    for (int v = 1; v < hinod; ++v) {
      if (v == ntax) continue;
      all += clip_count(v);
      if (v > ntax || v <= 2) internal += clip_count(v);
    }
    numrearrangs = bigrearrangs = 0;
    const double score = schoptimize(std::vector<int>(tree).data(), 1);
    // The one-tree swap leaves the caller's tolerance as it was.
    Keep<double> tolerance(suboptimal, 3);
    EXPECT_NEAR(tbrswap(tree.data(), 0, 0), score, 1e-9);
    EXPECT_EQ(suboptimal, 3);
    EXPECT_EQ(tree, optimum);
    EXPECT_EQ(counted(), all);
    numrearrangs = bigrearrangs = 0;
    EXPECT_NEAR(tbrswap(tree.data(), 0, -1), score, 1e-9);
    EXPECT_EQ(tree, optimum);
    EXPECT_EQ(counted(), internal);
    reset_interpreter();
  }
}

// With the skip switch only the clades of marked terminals are clipped: the
// tree of the unmarked terminals is the one the swap began with, no move of
// a clade of marked terminals alone is shorter, the switch holds for one
// swap, and a cycle on the final tree counts the clips of those clades only.
TEST_F(TbrSwapper, MarkedClipsMoveOnlyTheMarkedClades) {
  for (int round = 0; round < 30; ++round) {
    const Kinds& k = kinds[round % 5];
    SCOPED_TRACE(std::string(k.name) + ", round " + std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(data(6 + pick(8), 3 + pick(25), k));
    // Taxon 0 and at least one other terminal stay unmarked.
    std::vector<char> movable(static_cast<size_t>(ntax), 0);
    const int marked = 1 + pick(ntax - 3);
    for (int n = 0; n < marked;) {
      const int x = 1 + pick(ntax - 1);
      if (!movable[static_cast<size_t>(x)]) movable[static_cast<size_t>(x)] = 1, ++n;
    }
    std::vector<unsigned char> marks(static_cast<size_t>(hinod), 0);
    auto mark_terminals = [&] {
      std::fill(marks.begin(), marks.end(), 0);
      for (int x = 0; x < ntax; ++x) marks[static_cast<size_t>(x)] = static_cast<unsigned char>(movable[x]);
      skipcliplist = marks.data();
      skipclips = 1;
    };
    Keep<unsigned char*> list(skipcliplist);
    auto unmarked_splits = [&](const std::vector<int>& t) {
      Splits out;
      for (Split s : splits_of(t)) {
        std::erase_if(s, [&](int x) { return movable[static_cast<size_t>(x)] != 0; });
        if (s.size() > 1 && static_cast<int>(s.size()) < ntax - marked - 1) out.insert(s);
      }
      return out;
    };
    tree = random_packed_tree();
    const std::vector<int> start = tree;
    mark_terminals();
    const double score = tbrswap(tree.data(), 0, 0);
    EXPECT_EQ(skipclips, 0);
    expect_whole_tree(tree);
    EXPECT_EQ(window.all().find("OOpps"), std::string::npos) << window.all();
    EXPECT_EQ(unmarked_splits(tree), unmarked_splits(start));
    // Again on the optimum: nothing moves, and only the marked clades count.
    binmksis(tree.data());
    binoptlist(tree.data(), nodlist);
    uint64_t expected = 0;
    for (int v = 1; v < hinod; ++v) {
      bool all = v != ntax;
      for (int x = 0; x < ntax && all; ++x)
        if (!movable[static_cast<size_t>(x)] && is_below(tree.data(), x, v)) all = false;
      if (all) expected += clip_count(v);
    }
    const std::vector<int> optimum = tree;
    numrearrangs = bigrearrangs = 0;
    mark_terminals();
    tbrswap(tree.data(), 0, 0);
    EXPECT_EQ(tree, optimum);
    EXPECT_EQ(counted(), expected);
    // (The light scores give the search packing up: they come last.)
    ASSERT_NO_FATAL_FAILURE(expect_tbr_optimum(tree, score, &movable));
    reset_interpreter();
  }
}

// Trees of four and five terminals: little to rearrange, in every mode.
TEST_F(TbrSwapper, TinyTreesSwapToTheirScores) {
  for (int round = 0; round < 12; ++round) {
    ASSERT_NO_FATAL_FAILURE(data(4 + round % 2, 4 + pick(10), kinds[round % 5]));
    for (const int mode : {0, -1, maxtrees}) {
      tree = random_packed_tree();
      const double score = tbrswap(tree.data(), 0, mode);
      expect_whole_tree(tree);
      EXPECT_NEAR(score, schoptimize(std::vector<int>(tree).data(), 1), 1e-9) << "mode " << mode;
    }
    reset_interpreter();
  }
}

// The count carries into the billions.
TEST_F(TbrSwapper, TheCountCarriesIntoBillions) {
  ASSERT_NO_FATAL_FAILURE(data(8, 10, kinds[0]));
  tree = random_packed_tree();
  numrearrangs = 999999990;
  bigrearrangs = 4;
  tbrswap(tree.data(), 0, 0);
  EXPECT_EQ(bigrearrangs, 5u);
  EXPECT_LT(numrearrangs, 1000000u);
}

// Multiple-tree mode keeps exactly the distinct trees of the best score one
// rearrangement from the final tree (and that tree itself when a better move
// stored it); with a suboptimal tolerance every kept tree lies within it,
// and the caller's tolerance is back on return.
TEST_F(TbrSwapper, MultipleTreesKeepTheEquallyGoodNeighbours) {
  for (int round = 0; round < 40; ++round) {
    const Kinds& k = kinds[round % 5];
    const bool tolerant = round % 4 == 3;
    SCOPED_TRACE(std::string(k.name) + (tolerant ? ", suboptimal" : "") + ", round " + std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(data(5 + pick(4), 2 + pick(8), k));
    Keep<int> random(randomize_clipping_sequence, round % 3 == 1);
    const double tolerance = tolerant ? (k.implied ? 0.05 : 1) : 0;
    Keep<double> sub(suboptimal, tolerance);
    tree = random_packed_tree();
    // With a tolerance the tree being swapped is held, and a better tree
    // takes its place when it falls beyond the tolerance.
    if (tolerant) hold_as_swapped(tree, schoptimize(std::vector<int>(tree).data(), 1));
    const double score = tbrswap(tree.data(), 0, maxtrees);
    EXPECT_EQ(suboptimal, tolerance);
    expect_whole_tree(tree);
    const int kept = trees_in_mem;
    ASSERT_GT(kept, 0);
    std::vector<std::vector<int>> trees{tree};
    std::set<Splits> held;
    for (int i = 0; i < kept; ++i) {
      std::vector<int> t(mem_tree[i], mem_tree[i] + hinod);
      for (int& p : t) p = static_cast<int>(static_cast<unsigned>(p) & 0x7FFFFFFFu);
      t[static_cast<size_t>(ntax)] = hinod;
      ASSERT_TRUE(held.insert(splits_of(t)).second) << "tree " << i << " twice";
      trees.push_back(t);
    }
    const auto neighbours = tbr_neighbours(tree);
    const Splits own = splits_of(tree);
    // Without a tolerance every tree of an earlier (worse) working tree has left the buffer.
    for (int i = 0; i < kept && !tolerant; ++i) {
      const Splits s = splits_of(trees[static_cast<size_t>(i + 1)]);
      ASSERT_TRUE(s == own || neighbours.count(s)) << "tree " << i << " is no rearrangement of the final tree";
    }
    std::vector<Splits> order;
    for (const auto& [s, t] : neighbours) {
      order.push_back(s);
      trees.push_back(t);
    }
    const std::vector<double> light = light_scores(trees);
    const double margin = k.implied ? 1e-6 : 1e-9;
    ASSERT_NEAR(light[0], score, margin);
    for (int i = 0; i < kept; ++i) ASSERT_LE(light[static_cast<size_t>(i + 1)], score + tolerance + margin);
    if (!tolerant && kept < maxtrees)
      for (size_t n = 0; n < order.size(); ++n) {
        const double l = light[static_cast<size_t>(kept + 1) + n];
        ASSERT_GE(l, score - margin);
        if (l < score + margin) {
          ASSERT_TRUE(held.count(order[n])) << "an equally good neighbour is not kept";
        }
      }
    reset_interpreter();
  }
}

// The limited swapper with a limit beyond the tree finds every TBR
// rearrangement too; with limit 1 a cycle without moves counts, per clip,
// the destinations beside the former place times the rerootings beside the
// former root (in SPR form the destinations only), not the global formula.
TEST_F(TbrSwapper, LimitedSwapsCountTheirLists) {
  for (int round = 0; round < 30; ++round) {
    const Kinds& k = kinds[round % 5];
    SCOPED_TRACE(std::string(k.name) + ", round " + std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(data(5 + pick(6), 3 + pick(25), k));
    Keep<int> random(randomize_clipping_sequence, round % 3 == 2);
    {
      Keep<int> limit(tbr_distlim, hinod + 1);
      tree = random_packed_tree();
      const double score = round % 2 ? tbrswap(tree.data(), 0, 0) : limited_tbrswap(tree.data(), 0, 0, 1);
      std::vector<std::vector<int>> trees{tree};
      for (const auto& [s, t] : tbr_neighbours(tree)) trees.push_back(t);
      // The limited swapper leaves the lists; its score must still be the tree's.
      const double whole = schoptimize(std::vector<int>(tree).data(), 1);
      ASSERT_NEAR(whole, score, 1e-9);
      Keep<int> limit1(tbr_distlim, 1);
      limited_tbrswap(tree.data(), 0, 0, 1);
      const std::vector<int> optimum = tree;
      // The destinations of limit 1: the former sister and the node beside
      // it (never taxon 0). The rerootings: the former root, and the
      // children of one of its children when that one is internal.
      binmksis(tree.data());
      uint64_t spr = 0, global = 0;
      for (int v = 1; v < hinod; ++v) {
        if (v == ntax) continue;
        const int h = tree[static_cast<size_t>(v)];
        spr += h == ntax || sis[h] == 0 ? 1 : 2;
      }
      binoptlist(tree.data(), nodlist);
      for (int v = 1; v < hinod; ++v)
        if (v != ntax) global += clip_count(v);
      numrearrangs = bigrearrangs = 0;
      limited_tbrswap(tree.data(), 0, 0, 1);
      EXPECT_EQ(tree, optimum);
      EXPECT_GE(counted(), spr);
      EXPECT_LE(counted(), 3 * spr);
      EXPECT_NE(counted(), global);
      numrearrangs = bigrearrangs = 0;
      limited_tbrswap(tree.data(), 0, 0, 0);
      EXPECT_EQ(counted(), spr);
      const std::vector<double> light = light_scores(trees);
      ASSERT_NEAR(light[0], score, 1e-6);
      for (size_t i = 1; i < trees.size(); ++i) ASSERT_GE(light[i], score - 1e-6) << "neighbour " << i;
    }
    reset_interpreter();
  }
}

// The same seed gives the same tree and the same counts; in SPR form the
// limited swapper gives a tree whose score is its own.
TEST_F(TbrSwapper, TheSameSeedGivesTheSameResult) {
  for (int round = 0; round < 8; ++round) {
    ASSERT_NO_FATAL_FAILURE(data(10 + pick(30), 10 + pick(20), kinds[round % 5]));
    Keep<int> random(randomize_clipping_sequence, 1);
    Keep<int> seed(ranseed, 1 + pick(1000));
    Keep<int> limit(tbr_distlim, round % 2 ? 2 : 0);
    const std::vector<int> start = random_packed_tree();
    std::vector<int> first = start, second = start;
    const double a = tbrswap(first.data(), 0, 0);
    const uint64_t count = counted();
    numrearrangs = bigrearrangs = 0;
    const double b = tbrswap(second.data(), 0, 0);
    EXPECT_EQ(first, second);
    EXPECT_EQ(a, b);
    EXPECT_EQ(counted(), count);
    std::vector<int> spr = start;
    const double swapped = limited_tbrswap(spr.data(), 0, 0, 0);
    EXPECT_NEAR(swapped, schoptimize(std::vector<int>(spr).data(), 1), 1e-9);
    reset_interpreter();
  }
}

// Intersection clusters only screen the candidates that node clusters
// screen by their unions: from the same tree and seed, with them on (lists
// in cell order or ordered by their undecided fields) the swap ends with
// the same tree, score, rearrangement count and stored trees as with them
// off, in every mode, also with a suboptimal tolerance. The only-missing
// rows and the cluster masks the swap leaves are those of the final tree,
// and a one-tree swap of a small tree ends at a TBR local optimum.
TEST_F(TbrSwapper, IntersectionClustersChangeNoSwap) {
  for (int round = 0; round < 60; ++round) {
    const int mode = round % 3 == 0 ? 0 : round % 3 == 1 ? maxtrees : -1;
    const bool tolerant = mode > 0 && round % 4 == 1;
    const bool small = round % 2 == 0;
    SCOPED_TRACE("mode " + std::to_string(mode) + (tolerant ? ", suboptimal" : "") + ", round " +
                 std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(wide_data(small ? 5 + pick(6) : 10 + pick(40), 5 + pick(60), round % 5 < 2));
    Keep<int> random(randomize_clipping_sequence, round % 4 == 3);
    Keep<int> preprocessed(use_prearrangs, round % 7 == 5 ? 2 : 0);
    Keep<int> seed(ranseed, 1 + pick(1000));
    Keep<int> size(packing_settings.clustersize, 2 + pick(14));
    Keep<double> sub(suboptimal, tolerant ? 1 + pick(2) : 0);
    packing_settings.user_wants_ands = 0;
    schpack();
    const std::vector<int> start = random_packed_tree();
    auto swap = [&](bool ands, int ordering) {
      packing_settings.user_wants_ands = ands;
      use_ordering = ordering;
      use_prearrangs = round % 7 == 5 ? 2 : 0;
      wipetag(&schtag);  // packed anew, with or without the intersection lists
      schpack();
      // (Without informative characters there is nothing to list.)
      EXPECT_EQ(ands_in_use, ands && (nc8 || nc16 || nc32) ? 1 : 0);
      empty_buffer();
      Outcome out{start, 0, 0, {}};
      if (tolerant) hold_as_swapped(out.tree, schoptimize(std::vector<int>(start).data(), 1));
      out.score = tbrswap(out.tree.data(), 0, mode);
      out.count = counted();
      for (int i = 0; i < trees_in_mem; ++i) out.stored.emplace_back(mem_tree[i], mem_tree[i] + hinod);
      return out;
    };
    const Outcome plain_swap = swap(false, 0);
    for (const int ordering : {0, 1}) {
      SCOPED_TRACE(ordering ? "ordered lists" : "lists in cell order");
      const Outcome with = swap(true, ordering);
      EXPECT_EQ(window.all().find("OOpps"), std::string::npos) << window.all();
      ASSERT_EQ(with.tree, plain_swap.tree);
      ASSERT_EQ(with.score, plain_swap.score);
      ASSERT_EQ(with.count, plain_swap.count);
      ASSERT_EQ(with.stored, plain_swap.stored);
      if (!ands_in_use) continue;
      // The rows and masks kept through the moves are those of the final tree.
      const auto rows = brute_only_missing(with.tree);
      std::vector<std::vector<uint32_t>> masks(static_cast<size_t>(numclusters),
                                               std::vector<uint32_t>(static_cast<size_t>(onlymissmat_size), ~0u));
      for (int v = 0; v < hinod; ++v) {
        if (v == ntax) continue;
        for (int w = 0; w < onlymissmat_size; ++w) {
          ASSERT_EQ(onlymissmat[v][w], rows[static_cast<size_t>(v)][static_cast<size_t>(w)])
              << "node " << v << " word " << w;
          masks[static_cast<size_t>(isinclu[v])][static_cast<size_t>(w)] &= onlymissmat[v][w];
        }
      }
      for (int k = 0; k < numclusters; ++k) {
        if (k == isinclu[ntax]) continue;
        ASSERT_EQ(std::vector<uint32_t>(clusmat[k].missmask, clusmat[k].missmask + onlymissmat_size),
                  masks[static_cast<size_t>(k)])
            << "cluster " << k;
      }
    }
    if (mode == 0 && small) {
      std::vector<std::vector<int>> trees{plain_swap.tree};
      for (const auto& [s, t] : tbr_neighbours(plain_swap.tree)) trees.push_back(t);
      const std::vector<double> light = light_scores(trees);
      ASSERT_EQ(light[0], plain_swap.score);
      for (size_t i = 1; i < trees.size(); ++i) ASSERT_GE(light[i], plain_swap.score) << "neighbour " << i;
    }
    reset_interpreter();
  }
}

// A one-tree swap from the tree that a whole cycle without a move left
// passes over every clip: the same tree, score and count as a swap that
// tries every clip (the tree forgotten first), in every vector width and
// clipping order. Other terminal rows under the same tree and sizes, another
// tree, or a swap keeping several trees try every clip again, and give what
// a swap without the tree remembered gives.
TEST_F(TbrSwapper, ASwapFromAKnownOptimumGivesWhatTryingEveryClipGives) {
  const int widest = engine_vector_width();
  for (int round = 0; round < 24; ++round) {
    const int width = round % 3;
    SCOPED_TRACE("width " + std::to_string(width) + ", round " + std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(data(8 + pick(25), 10 + pick(30), kinds[round % 2]));
    set_engine_vector_width(width);
    Keep<int> random(randomize_clipping_sequence, round % 4 >= 2);
    Keep<int> seed(ranseed, 1 + pick(1000));
    auto swap = [&](const std::vector<int>& t, bool remembered, int mode = 0) { return outcome(t, remembered, mode); };
    const std::vector<int> optimum = swap(random_packed_tree(), false).tree;
    const Outcome known = swap(optimum, true);
    EXPECT_EQ(known.tree, optimum);
    EXPECT_EQ(known, swap(optimum, false));
    // Several trees kept: the neighbours as good as the tree are stored.
    swap(optimum, false);
    const Outcome several = swap(optimum, true, maxtrees);
    EXPECT_EQ(several, swap(optimum, false, maxtrees));
    // Two terminals of the tree exchanged (terminal 0 stays under the root).
    std::vector<int> other = optimum;
    const int a = 1 + pick(ntax - 1), b = 1 + (a + pick(ntax - 2)) % (ntax - 1);
    std::swap(other[static_cast<size_t>(a)], other[static_cast<size_t>(b)]);
    swap(optimum, false);
    const Outcome moved = swap(other, true);
    EXPECT_EQ(moved, swap(other, false));
    // The rows of two terminals exchanged: the same sizes, other data.
    swap(optimum, false);
    std::swap(pem[a].row[ROW_DOWN], pem[b].row[ROW_DOWN]);
    const Outcome exchanged = swap(optimum, true);
    const Outcome tried = swap(optimum, false);
    std::swap(pem[a].row[ROW_DOWN], pem[b].row[ROW_DOWN]);
    EXPECT_EQ(exchanged, tried);
    set_engine_vector_width(widest);
    reset_interpreter();
  }
}

// A multiple-tree swap tries the equally good moves of a clip on the tree
// itself, which may turn child slots that the destination lists kept from
// clip to clip follow: with the lists kept it gives the tree, score, count
// and stored trees, in order, that walking the whole tree at every clip
// gives, from random trees and from local optima, with and without a
// suboptimal tolerance, under every kind of data.
TEST_F(TbrSwapper, KeptDestinationListsChangeNoMultipleTreeSwap) {
  int several = 0;
  for (int round = 0; round < 20; ++round) {
    const Kinds& k = kinds[round % 5];
    const bool tolerant = round % 4 >= 2;
    SCOPED_TRACE(std::string(k.name) + (tolerant ? ", suboptimal" : "") + ", round " + std::to_string(round));
    // Few characters on many terminals: many trees as good as the best.
    ASSERT_NO_FATAL_FAILURE(data(20 + pick(60), 8 + pick(20), k));
    Keep<int> random(randomize_clipping_sequence, round % 3 == 1);
    Keep<double> sub(suboptimal, tolerant ? (k.implied ? 0.05 : 1) : 0);
    auto swap = [&](const std::vector<int>& t, int kept_lists) {
      Keep<int> lists(keep_destination_lists, kept_lists);
      return outcome(t, false, maxtrees);
    };
    const std::vector<int> start = random_packed_tree();
    const Outcome kept = swap(start, 1);
    EXPECT_EQ(kept, swap(start, 0));
    several += kept.stored.size() > 1;
    // From the optimum reached: every clip searched, most moves only tried.
    const Outcome again = swap(kept.tree, 1);
    EXPECT_EQ(again, swap(kept.tree, 0));
    reset_interpreter();
  }
  // Most swaps store several trees, so that the trials ran.
  EXPECT_GE(several, 12);
}

// The random clipping order: the fixed item first, a permutation, the same
// for the same seed.
TEST(QuickRandomList, FixedItemFirstAndAPermutation) {
  Keep<int> seed(ranseed, 17);
  for (int n : {1, 2, 5, 40}) {
    for (int first : {-1, 0, n - 1}) {
      std::vector<int> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
      quick_randomlist(n, a.data(), 0, first);
      quick_randomlist(n, b.data(), 0, first);
      EXPECT_EQ(a, b);
      if (first >= 0) {
        EXPECT_EQ(a[0], first);
      }
      std::sort(a.begin(), a.end());
      for (int i = 0; i < n; ++i) EXPECT_EQ(a[static_cast<size_t>(i)], i);
    }
  }
}

}  // namespace
