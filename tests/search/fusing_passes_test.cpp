// The down pass of tree fusing on random data and trees: what it keeps for
// every node is the cost of the subtree below it, computed here again by a
// plain dynamic program over the matrix (every state of every node, every
// character alone); under implied weighting the root's counts give the fit
// that a whole-tree pass gives; the kept down-pass data survive a second
// tree's pass; rerooting on a terminal keeps the tree and undoes itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/search.h"
#include "tests/search/random_search_data.h"
#include "trees/trees.h"

namespace {

constexpr long long FUSE_INF = std::numeric_limits<long long>::max() / 4;

enum class Kind { nonadditive, additive, wide, matrix, continuous };

// A character as the test generated it: its cells (-1 missing; continuous
// values in thousandths) and weight.
struct Character {
  Kind kind;
  int states;
  int weight;
  std::vector<int> cell;
};

class FusingPasses : public SearchDataTest {
 protected:
  std::vector<Character> chars;

  // A data set in which every state of a discrete character is held by two
  // terminals or more and every continuous value by two or more, so that
  // the packing leaves no character out; missing entries here and there.
  // With weights, random character weights (fixed weights only).
  void informative_data(int taxa, int discrete, int conts, bool implied, bool weights, bool asymmetric = true) {
    chars.clear();
    for (int c = 0; c < discrete + conts; ++c) {
      Character ch{};
      if (c >= discrete) {
        ch.kind = Kind::continuous;
        ch.states = 1 + pick(4);
      } else {
        const int k = pick(asymmetric ? 4 : 3);
        ch.kind = k == 0 ? Kind::nonadditive : k == 1 ? Kind::additive : k == 2 ? Kind::wide : Kind::matrix;
        ch.states = ch.kind == Kind::wide ? 9 + pick(8) : ch.kind == Kind::matrix ? 3 : 2 + pick(5);
      }
      ch.weight = weights ? 1 + pick(4) : 1;
      std::vector<int> value(static_cast<size_t>(ch.states));
      for (int& v : value) v = ch.kind == Kind::continuous ? pick(6000) : static_cast<int>(&v - value.data());
      std::vector<int> held(static_cast<size_t>(ch.states), 0);
      ch.cell.resize(static_cast<size_t>(taxa));
      for (int& s : ch.cell) ++held[static_cast<size_t>(s = pick(ch.states))];
      const int common = static_cast<int>(std::max_element(held.begin(), held.end()) - held.begin());
      for (int& s : ch.cell)
        if (held[static_cast<size_t>(s)] == 1) s = common;
      // A missing entry only where its state stays held twice.
      for (int& s : ch.cell) {
        held.assign(held.size(), 0);
        for (const int v : ch.cell)
          if (v >= 0) ++held[static_cast<size_t>(v)];
        if (chance(0.1) && held[static_cast<size_t>(s)] > 2) s = -1;
      }
      for (int& s : ch.cell)
        if (s >= 0) s = value[static_cast<size_t>(s)];
      chars.push_back(ch);
    }
    run("piwe-; nstates 32;");
    // The continuous block comes first, so that the program numbers the
    // continuous characters from 0 and the discrete ones after them.
    std::string text = "xread " + std::to_string(discrete + conts) + " " + std::to_string(taxa) + "\n";
    if (conts) {
      text += "&[cont]\n";
      for (int t = 0; t < taxa; ++t) {
        text += "T" + std::to_string(t);
        for (int c = discrete; c < discrete + conts; ++c) {
          const int v = chars[static_cast<size_t>(c)].cell[static_cast<size_t>(t)];
          text += v < 0 ? std::string(" ?")
                        : " " + std::to_string(v / 1000) + "." + std::to_string(1000 + v % 1000).substr(1);
        }
        text += "\n";
      }
      text += "&[num]\n";
    }
    for (int t = 0; t < taxa; ++t) {
      text += "T" + std::to_string(t) + " ";
      for (int c = 0; c < discrete; ++c) {
        const int s = chars[static_cast<size_t>(c)].cell[static_cast<size_t>(t)];
        text += s < 0 ? '?' : symbol(s);
      }
      text += "\n";
    }
    run(text + ";\n");
    ASSERT_NE(datatag, 0u) << window.all();
    std::string settings;
    for (int c = 0; c < discrete + conts; ++c) {
      const std::string n = std::to_string(c < discrete ? c + conts : c - discrete);
      const Character& ch = chars[static_cast<size_t>(c)];
      if (ch.kind == Kind::additive) settings += "ccode + " + n + ";";
      if (ch.kind == Kind::matrix) settings += "ccode ( " + n + "; costs " + n + " = 0>1 2 1>0 1 0/2 3 1/2 1;";
      if (ch.weight != 1) settings += "ccode /" + std::to_string(ch.weight) + " " + n + ";";
    }
    if (implied) settings += "piwe=" + std::to_string(2 + pick(10)) + ";";
    run(settings);
    schpack();
    ASSERT_NE(schtag, 0u) << window.all();
  }

  // The cost of a branch from state a above to state b below.
  static long long cost(const Character& ch, int a, int b) {
    switch (ch.kind) {
      case Kind::additive:
      case Kind::continuous:
        return std::abs(a - b);
      case Kind::matrix: {
        // The costs given, 2 to 0 made as cheap as the way through 1.
        static const int table[3][3] = {{0, 2, 3}, {1, 0, 1}, {2, 1, 0}};
        return table[a][b];
      }
      default:
        return a != b;
    }
  }

  // The least cost of character c on the subtree of v (packed numbering;
  // the data of terminal t in row t): every state of every node tried. The
  // states of a continuous character are the values its terminals hold.
  long long subtree_cost(const std::vector<int>& tree, int v, const Character& ch) const {
    std::vector<int> states;
    if (ch.kind == Kind::continuous) {
      for (const int x : ch.cell)
        if (x >= 0) states.push_back(x);
    } else {
      for (int s = 0; s < ch.states; ++s) states.push_back(s);
    }
    const std::vector<long long> at = costs_below(tree, v, ch, states);
    return *std::min_element(at.begin(), at.end());
  }

  std::vector<long long> costs_below(const std::vector<int>& tree, int v, const Character& ch,
                                     const std::vector<int>& states) const {
    std::vector<long long> out(states.size(), 0);
    if (v < ntax) {
      const int own = ch.cell[static_cast<size_t>(backfrompack[v])];
      for (size_t i = 0; i < states.size(); ++i) out[i] = own < 0 || own == states[i] ? 0 : FUSE_INF;
      return out;
    }
    for (int x = 0; x < hinod; ++x) {
      if (x == ntax || tree[static_cast<size_t>(x)] != v) continue;
      const std::vector<long long> below = costs_below(tree, x, ch, states);
      for (size_t i = 0; i < states.size(); ++i) {
        long long best = FUSE_INF;
        for (size_t j = 0; j < states.size(); ++j)
          if (below[j] < FUSE_INF) best = std::min(best, cost(ch, states[i], states[j]) + below[j]);
        out[i] += best;
      }
    }
    return out;
  }

  // Points the fusing tables at one of the two sets and clears what the
  // fusing code clears: the terminals' rows and sizes.
  static void use_tables(bool second) {
    fuse_steps = second ? fuse_steps_b : fuse_steps_a;
    fuse_indsteps = second ? fuse_indsteps_b : fuse_indsteps_a;
    contfuse_steps = second ? contfuse_steps_b : contfuse_steps_a;
    contfuse_indsteps = second ? contfuse_indsteps_b : contfuse_indsteps_a;
    for (int t = 0; t < ntax; ++t) {
      tnodsize[t] = 1;
      if (fuse_indsteps) std::fill(fuse_indsteps[t], fuse_indsteps[t] + totnc, 0);
      if (contfuse_indsteps) std::fill(contfuse_indsteps[t], contfuse_indsteps[t] + num_cont, 0);
    }
  }

  // The terminals below v.
  static int terminals_below(const std::vector<int>& tree, int v) {
    int n = 0;
    for (int t = 0; t < ntax; ++t)
      for (int x = t;; x = tree[static_cast<size_t>(x)]) {
        if (x == v) ++n;
        if (x == ntax) break;
      }
    return n;
  }
};

// Every internal node keeps the weighted steps of its subtree (fixed
// weights) or the steps of each character (implied weighting), and the
// continuous extension below it; the root's values make the tree's score.
TEST_F(FusingPasses, EveryNodeKeepsTheCostOfItsSubtree) {
  for (int round = 0; round < 48; ++round) {
    const bool implied = round % 3 == 2;
    SCOPED_TRACE("round " + std::to_string(round) + (implied ? ", implied" : ""));
    informative_data(4 + pick(14), 1 + pick(24), pick(3), implied, !implied && round % 2 == 1);
    ASSERT_EQ(step_lag, 0);
    ASSERT_EQ(continuous_step_lag, 0);
    use_tables(round % 2 == 1);
    std::vector<int> tree = random_packed_tree();
    std::vector<int> sizes(static_cast<size_t>(hinod), -1);
    const double score = fusoptimize(tree.data(), 0, sizes.data());
    for (int v = ntax; v < hinod; ++v) {
      SCOPED_TRACE("node " + std::to_string(v));
      long long steps = 0, plain_steps = 0, extension = 0, weighted_extension = 0;
      for (const Character& ch : chars) {
        const long long c = subtree_cost(tree, v, ch);
        if (ch.kind == Kind::continuous) {
          extension += c;
          weighted_extension += c * ch.weight;
        } else {
          steps += c * ch.weight;
          plain_steps += c;
        }
      }
      EXPECT_EQ(sizes[static_cast<size_t>(v)], terminals_below(tree, v));
      if (num_cont) {
        EXPECT_NEAR(contfuse_steps[v], weighted_extension / 1000.0, 1e-9);
      }
      if (implied) {
        if (v == ntax) continue;  // the fits turned the root's counts into counters
        long long counted = 0, counted_extension = 0;
        for (int k = 0; k < totnc; ++k) counted += fuse_indsteps[v][k];
        for (int c = 0; c < num_cont; ++c) counted_extension += contfuse_indsteps[v][c];
        EXPECT_EQ(counted, plain_steps);
        EXPECT_EQ(counted_extension, extension);
      } else {
        EXPECT_EQ(fuse_steps[v], steps);
        if (v == ntax) {
          EXPECT_NEAR(score, static_cast<double>(steps) + weighted_extension / 1000.0, 1e-9);
        }
      }
    }
    // The score and the counters of a whole-tree pass.
    std::vector<int> again = tree;
    EXPECT_NEAR(schoptimize(again.data(), 1), score, 1e-9);
    if (!implied) {
      EXPECT_NEAR(reported_length(tree), score, 1e-3);
    }
    reset_interpreter();
  }
}

// Under implied weighting, on any data (characters left out of the packing,
// polymorphisms, step matrices, extended weighting), the fit from the root's
// counts is the fit of a whole-tree pass.
TEST_F(FusingPasses, TheRootCountsGiveTheFitOfTheTree) {
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    random_data(4 + pick(16), 2 + pick(40), true, round % 2 == 1);
    if (round % 3 == 0) run("xpiwe=;");
    schpack();
    ASSERT_NE(schtag, 0u) << window.all();
    use_tables(false);
    for (int k = 0; k < 3; ++k) {
      std::vector<int> tree = random_packed_tree(), sizes(static_cast<size_t>(hinod));
      const double fused = fusoptimize(tree.data(), 0, sizes.data());
      EXPECT_NEAR(schoptimize(tree.data(), 1), fused, 1e-9);
    }
    reset_interpreter();
  }
}

// With keep, every node's down-pass data go to its branch slots; the pass of
// a second tree into the other tables leaves them and the first tables as
// they were.
TEST_F(FusingPasses, KeptDownPassDataSurviveTheSecondTree) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    informative_data(5 + pick(12), 2 + pick(20), pick(3), round % 2 == 1, false);
    std::vector<int> donor = random_packed_tree(), receiver = random_packed_tree();
    std::vector<int> sizes(static_cast<size_t>(hinod));
    use_tables(true);
    fusoptimize(donor.data(), 1, sizes.data());
    // Every node's packed row, Sankoff cost vectors and continuous ranges:
    // the branch data (kept) or the down-pass data.
    auto data = [](bool kept) {
      std::vector<std::vector<int64_t>> out;
      for (int v = 0; v < hinod; ++v) {
        const uint32_t* row = pem[v].row[kept ? ROW_BRANCH : ROW_DOWN];
        out.emplace_back(row, row + char_cells);
        for (int k = 0; k < ncsan32; ++k) {
          const int32_t* c = wkcostmat[v].vec[kept ? COST_BRANCH : COST_DOWN][ncsan16 + k];
          out.emplace_back(c, c + indcc[belowsan + (ncsan16 + 1) / 2 * 2 + k].states);
        }
        if (num_cont) out.emplace_back(contmat[v].row[kept ? 2 : 0], contmat[v].row[kept ? 2 : 0] + num_cont);
      }
      return out;
    };
    const auto donor_data = data(true);
    ASSERT_EQ(donor_data, data(false));
    const std::vector<int> donor_steps(fuse_steps_b, fuse_steps_b + hinod);
    use_tables(false);
    fusoptimize(receiver.data(), 0, sizes.data());
    EXPECT_EQ(data(true), donor_data);
    EXPECT_EQ(std::vector<int>(fuse_steps_b, fuse_steps_b + hinod), donor_steps);
    reset_interpreter();
  }
}

// Rerooting on terminal t: the same unrooted tree of the same data (taxon 0
// and t trade their places and their data), with the same score; a second
// call gives the tree and the data rows back; t = 0 changes nothing.
TEST_F(FusingPasses, RerootingOnATerminalUndoesItself) {
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    informative_data(4 + pick(14), 2 + pick(20), pick(2), round % 3 == 2, round % 2 == 1, false);
    use_tables(false);
    std::vector<int> tree = random_packed_tree(), sizes(static_cast<size_t>(hinod));
    const std::vector<int> before = tree;
    std::vector<uint32_t*> rows;
    for (int t = 0; t < ntax; ++t) rows.push_back(pem[t].row[ROW_DOWN]);
    const double score = fusoptimize(tree.data(), 0, sizes.data());
    const int t = pick(ntax);
    setrootforfuse(t, tree.data());
    std::vector<int> swapped = tree;
    ASSERT_EQ(swapped[0], ntax);
    std::swap(swapped[0], swapped[static_cast<size_t>(t)]);
    auto splits = [](const std::vector<int>& tr) {
      std::vector<std::vector<bool>> out;
      for (int v = 1; v < hinod; ++v) {
        if (v == ntax) continue;
        std::vector<bool> side(static_cast<size_t>(ntax));
        for (int x = 0; x < ntax; ++x)
          for (int y = x; y != ntax; y = tr[static_cast<size_t>(y)])
            if (y == v) side[static_cast<size_t>(x)] = true;
        if (side[0]) side.flip();
        const auto size = std::count(side.begin(), side.end(), true);
        if (size >= 2 && size + 2 <= ntax) out.push_back(side);
      }
      std::sort(out.begin(), out.end());
      out.erase(std::unique(out.begin(), out.end()), out.end());
      return out;
    };
    EXPECT_EQ(splits(swapped), splits(before));
    EXPECT_EQ(pem[0].row[ROW_DOWN], rows[static_cast<size_t>(t)]);
    std::vector<int> copy = tree;
    EXPECT_NEAR(fusoptimize(copy.data(), 0, sizes.data()), score, 1e-9);
    setrootforfuse(t, tree.data());
    EXPECT_EQ(tree, before);
    for (int x = 0; x < ntax; ++x) EXPECT_EQ(pem[x].row[ROW_DOWN], rows[static_cast<size_t>(x)]);
    reset_interpreter();
  }
}

// Rerooting is refused with asymmetric step matrices (even on taxon 0,
// before the constraints are looked at) and with constraints.
TEST_F(FusingPasses, RerootingRefusals) {
  run("piwe-; xread 3 6\nA 000\nB 011\nC 122\nD 100\nE 212\nF 221\n;");
  run("ccode ( 0; costs 0 = 0>1 2 1>0 1 0/2 3 1/2 1;");
  schpack();
  ASSERT_EQ(have_asymmetric, 1) << window.all();
  std::vector<int> tree = random_packed_tree();
  const std::string asymmetric = "Sorry, cannot try different rerootings for fuses with Sankoff asymmetric costs";
  const std::string constraints = "Sorry, cannot try different rerootings for fuses with constraints";
  {
    Keep<int> constrained(use_constraints, 1);
    EXPECT_NE(error_of([&] { setrootforfuse(0, tree.data()); }).find(asymmetric), std::string::npos);
  }
  run("ccode ( 0; costs 0 = 0/1 1 0/2 1 1/2 1;");
  schpack();
  ASSERT_EQ(have_asymmetric, 0);
  const std::vector<int> before = tree;
  Keep<int> constrained(use_constraints, 1);
  EXPECT_NE(error_of([&] { setrootforfuse(2, tree.data()); }).find(constraints), std::string::npos);
  EXPECT_EQ(tree, before);
}

}  // namespace
