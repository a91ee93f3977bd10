// Relative fit differences: the value of every move that a swap hands to
// the move-acceptance step, computed from the clip site and the destination
// alone, is the value of the two whole trees (the tree being swapped and the
// tree after the move) scored character by character; under equal, class,
// implied and extended implied weights (weighting sets, constant weights,
// own concavities), with many-state, additive, step-matrix and continuous
// characters, for SPR and TBR. And the whole-tree value on trees made by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/engine/engine.h"
#include "search/engine/xpiwe_classes.h"
#include "search/search.h"
#include "tests/search/random_search_data.h"
#include "tests/search/tbr_neighbours.h"
#include "tests/support/test_session.h"
#include "tests/support/tree_test_util.h"
#include "trees/trees.h"

namespace {

// A move as the swap saw it: the tree being swapped, the tree after the
// move and the value the engine gave the move.
struct SeenMove {
  std::vector<int> before, after;
  double value;
};
std::vector<SeenMove> seen_moves;
int rerooted_moves = 0;
constexpr size_t MOST_MOVES = 150;

// The working tree with the clipped subtree x, rooted above a (under TBR)
// or as it was clipped, joined again through its hanging node on the branch
// above d.
std::vector<int> joined_move(int x, int a, int d) {
  std::vector<int> t(search_anc, search_anc + hinod);
  const int h = t[static_cast<size_t>(x)];
  if (x >= ntax && a != x && t[static_cast<size_t>(a)] != x) {
    // The path from a's parent up to the child of x turns round.
    std::vector<int> path;
    for (int v = t[static_cast<size_t>(a)]; v != x; v = t[static_cast<size_t>(v)]) path.push_back(v);
    const int top = path.back();
    int other = -1;
    for (int v = 0; v < hinod; ++v)
      if (v != top && v != ntax && t[static_cast<size_t>(v)] == x) other = v;
    t[static_cast<size_t>(other)] = top;
    for (size_t i = path.size() - 1; i >= 1; --i) t[static_cast<size_t>(path[i])] = path[i - 1];
    t[static_cast<size_t>(path[0])] = x;
    t[static_cast<size_t>(a)] = x;
  }
  t[static_cast<size_t>(h)] = t[static_cast<size_t>(d)];
  t[static_cast<size_t>(d)] = h;
  t[static_cast<size_t>(x)] = h;
  t[static_cast<size_t>(ntax)] = hinod;
  return t;
}

// The move-acceptance step of the test: records the moves and keeps no tree.
int record_moves(CandidateMove* end, CandidateMove*, int x, int a, int s) {
  if (search_anc[x] == x) return 0;
  for (CandidateMove* r = gooddest; r < end && seen_moves.size() < MOST_MOVES; ++r) {
    if (r->destination < 0) continue;
    const double value = score_checkers.relative_fit_difference(a, r->destination);
    rerooted_moves += x >= ntax && a != x && search_anc[a] != x;
    seen_moves.push_back({joined_move(x, x, s), joined_move(x, a, r->destination), value});
  }
  return 0;
}

enum class Weights { equal, classes, implied, extended };

// The relative fit difference of two trees under extended implied
// weighting, every character scored on each whole tree by its class: its
// own fit, its constant step cost, or its share of its set's fit (its
// weighted extra steps times the set's fit per extra step).
std::vector<double> extended_scores(int* tree) {
  optimize_for_limited_swapping(tree);
  std::vector<double> extra(static_cast<size_t>(totnc)), score(static_cast<size_t>(totnc));
  std::vector<double> set_steps(static_cast<size_t>(xdopiwe_numpacksets));
  for (int i = 0; i < totnc; ++i) {
    const PackedCharRecord& r = indcc[i];
    if (!r.base_steps) continue;
    const bool packed = i < non_sankoff_chars;
    const double e = packed ? r.steps - basic_steps_offset : r.steps;
    auto& x = extra[static_cast<size_t>(i)];
    auto& f = score[static_cast<size_t>(i)];
    if (xpiwe::is_member(r.set_code)) {
      x = e * r.weight;
      set_steps[static_cast<size_t>(r.set_code & 0x0FFFFFFF)] += x;
    } else if (packed) {
      f = r.weight * (r.set_code ? xpiwe::constant_fit(r.steps) : xpiwe::own_fit(r, r.steps));
    } else if (!xpiwe::is_own_step_matrix(r.set_code)) {
      f = r.weight * e * sch_xdopiwe_factor;
    } else {
      f = r.weight * xpiwe::own_real_fit(e / xpiwe::step_divisor(r.set_code), r.k, r.k_ratio);
    }
  }
  for (int i = 0; i < totnc; ++i) {
    const PackedCharRecord& r = indcc[i];
    if (!r.base_steps || !xpiwe::is_member(r.set_code)) continue;
    const double p = set_steps[static_cast<size_t>(r.set_code & 0x0FFFFFFF)];
    if (p > 0)
      score[static_cast<size_t>(i)] =
          extra[static_cast<size_t>(i)] * weighting_set_fit(xpiwe::set_of(r.set_code), p) / p;
  }
  return score;
}
double extended_difference(int* first, int* second) {
  const std::vector<double> a = extended_scores(first), b = extended_scores(second);
  double favour = 0, contra = 0;
  for (size_t i = 0; i < a.size(); ++i) (a[i] > b[i] ? favour : contra) += std::fabs(a[i] - b[i]);
  if (std::fabs(favour - contra) <= 1e-9 * (1 + favour + contra)) return 0;
  return favour > contra ? (favour - contra) / favour : -(contra - favour) / contra;
}

class RelativeFit : public SearchDataTest {
 protected:
  void TearDown() override {
    seen_moves.clear();
    SearchDataTest::TearDown();
  }

  // A random data set: continuous characters (not under implied weights),
  // then binary, 3-4, 5-8 and 12 state, additive and step-matrix
  // characters with symmetric costs; class weights on about half of them.
  void random_data(int taxa, int chars, Weights w) {
    const bool implied = w == Weights::implied || w == Weights::extended;
    const int conts = implied ? 0 : pick(3);
    std::vector<int> kind(static_cast<size_t>(chars));
    for (int c = conts; c < chars; ++c) kind[static_cast<size_t>(c)] = pick(6);
    // Extended implied weighting needs the data read under implied weights.
    run(w == Weights::extended ? "piwe=" + std::to_string(2 + pick(10)) + "; nstates 32;" : "piwe-; nstates 32;");
    std::string text = "xread " + std::to_string(chars) + " " + std::to_string(taxa) + "\n";
    text += continuous_block(taxa, conts, [&] { return pick(4000); });
    const int states[] = {2, 4, 8, 16, 4, 3};
    for (int t = 0; t < taxa; ++t) {
      text += "T" + std::to_string(t) + " ";
      for (int c = conts; c < chars; ++c) {
        const int n = states[kind[static_cast<size_t>(c)]];
        if (chance(0.05)) {
          text += "?";
          continue;
        }
        // The 16-state characters hold each state in two taxa, so that
        // the packing keeps more than eight of them in large data sets.
        if (n == 16) {
          text += symbol((t / 2 + c) % 12);
          continue;
        }
        const int a = pick(n), b = pick(n);
        text += a != b && chance(0.08) ? std::string("[") + symbol(std::min(a, b)) + symbol(std::max(a, b)) + "]"
                                       : std::string(1, symbol(a));
      }
      text += "\n";
    }
    run(text + ";\n");
    ASSERT_NE(datatag, 0u) << window.all();
    std::string settings;
    for (int c = conts; c < chars; ++c) {
      const std::string n = std::to_string(c);
      if (kind[static_cast<size_t>(c)] == 4) settings += "ccode + " + n + ";";
      if (kind[static_cast<size_t>(c)] == 5) settings += "ccode ( " + n + "; costs " + n + " = 0/1 2 0/2 3 1/2 1;";
    }
    for (int c = 0; c < chars; ++c)
      if (w == Weights::classes && chance(0.5))
        settings += "ccode /" + std::to_string(1 + pick(3)) + " " + std::to_string(c) + ";";
    if (implied) settings += "piwe=" + std::to_string(2 + pick(10)) + ";";
    if (w == Weights::extended) {
      // Runs of consecutive characters become weighting sets (set 0
      // included); of the others some get a constant weight, some their
      // own concavity.
      for (int c = 0; c < chars;) {
        const int len = 1 + pick(4), last = std::min(chars, c + len) - 1;
        if (chance(0.5)) {
          settings += "xpiwe [ " + std::to_string(c) + "." + std::to_string(last) + " ;";
        } else {
          for (int i = c; i <= last; ++i) {
            if (chance(0.3))
              settings += "xpiwe /" + std::to_string(pick(3)) + " " + std::to_string(i) + ";";
            else if (chance(0.5))
              settings += "xpiwe ( " + std::to_string(i) + " / " + std::to_string(1 + pick(20)) + ";";
          }
        }
        c = last + 1;
      }
      settings += "xpiwe =;";
    }
    run(settings);
    if (w == Weights::extended) {
      ASSERT_EQ(xdopiwe_stat, 1) << window.all();
    }
  }

  // Swaps a random tree with every move within a large suboptimal limit
  // handed to the recorder, and compares each move's value with that of
  // the two whole trees.
  void check_moves(Weights w, const char* swapper) {
    int moves = 0, nonzero = 0, wide = 0, sankoff = 0, continuous = 0, sets = 0;
    rerooted_moves = 0;
    for (int round = 0; round < 12; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      ASSERT_NO_FATAL_FAILURE(random_data(round % 2 ? 6 + pick(8) : 18 + pick(6), 4 + pick(14), w));
      run("sub 3x0.9999; hold 1000;");
      schpack();
      store_tree(plain(random_packed_tree()));
      seen_moves.clear();
      move_checker = record_moves;
      run(std::string("bbreak=") + swapper + ";");
      ASSERT_FALSE(seen_moves.empty()) << window.all();
      wide += nc16 + nc32 > 0;
      sankoff += ncsan32 > 0;
      continuous += num_cont > 0;
      sets += xdopiwe_numpacksets > 0;
      const bool fractional = w == Weights::implied || w == Weights::extended || num_cont;
      for (SeenMove& m : seen_moves) {
        const double whole = w == Weights::extended ? extended_difference(m.after.data(), m.before.data())
                                                    : RFD_from_scratch(m.after.data(), m.before.data());
        ASSERT_NEAR(m.value, fractional || whole > 0 ? whole : 0, 1e-9);
        nonzero += m.value != 0;
      }
      moves += static_cast<int>(seen_moves.size());
      reset_interpreter();
    }
    EXPECT_GT(nonzero, moves / 4);
    // The data did hold every kind of character, and TBR rerooted subtrees.
    EXPECT_GT(wide, 2);
    EXPECT_GT(sankoff, 2);
    EXPECT_TRUE(w == Weights::implied || w == Weights::extended || continuous > 2);
    EXPECT_TRUE(w != Weights::extended || sets > 2);
    EXPECT_TRUE(std::string(swapper) == "spr" || rerooted_moves > 10) << rerooted_moves;
  }
};

TEST_F(RelativeFit, MovesUnderEqualWeightsAsWholeTrees) {
  check_moves(Weights::equal, "spr");
  check_moves(Weights::equal, "tbr");
}

TEST_F(RelativeFit, MovesUnderClassWeightsAsWholeTrees) {
  check_moves(Weights::classes, "spr");
  check_moves(Weights::classes, "tbr");
}

TEST_F(RelativeFit, MovesUnderImpliedWeightsAsWholeTrees) {
  check_moves(Weights::implied, "spr");
  check_moves(Weights::implied, "tbr");
}

TEST_F(RelativeFit, MovesUnderExtendedImpliedWeightsAsWholeTrees) {
  check_moves(Weights::extended, "spr");
  check_moves(Weights::extended, "tbr");
}

// (A (B (C (D E)))) against (A (C (B (D E)))): the second tree takes a step
// more in the two characters of the group CDE and a step less in the one of
// BDE; the continuous character follows the group CDE.
TEST_F(RelativeFit, WholeTrees) {
  std::vector<int> first{5, 6, 7, 8, 8, 9, 5, 6, 7}, second{5, 7, 6, 8, 8, 9, 5, 6, 7};
  const struct {
    const char* settings;
    bool continuous;
    double value, back;
  } cases[] = {{"piwe-;", false, 0.5, -0.5}, {"piwe=3;", false, 0.5, -0.5}, {"piwe-;", true, 2.0 / 3, -2.0 / 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.settings) + (c.continuous ? " continuous" : ""));
    std::string text = c.continuous ? "xread 5 5\n&[cont]\nA 0\nB 0\nC 1\nD 1\nE 1\n&[num]\n" : "xread 4 5\n";
    text += "A 0000\nB 0100\nC 1001\nD 1111\nE 1111\n;";
    run("piwe-; nstates 32;" + text + c.settings);
    ASSERT_EQ(nt, 5) << window.all();
    schpack();
    EXPECT_NEAR(RFD_from_scratch(second.data(), first.data()), c.value, 1e-12);
    // The other way round, F and C change places.
    EXPECT_NEAR(RFD_from_scratch(first.data(), second.data()), c.back, 1e-12);
    EXPECT_EQ(RFD_from_scratch(first.data(), first.data()), 0);
    reset_interpreter();
  }
}

// Collapsing by TBR under a relative limit: a group is unsupported exactly
// when some rearrangement within the suboptimal limit lacks it and goes from
// the tree to a tree whose relative fit difference is within the limit.
TEST_F(RelativeFit, CollapsingSkipsMovesBeyondTheRelativeLimit) {
  using namespace tbr_second_way;
  int decided_by_limit = 0;
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Weights w = round % 3 == 0 ? Weights::implied : round % 3 == 1 ? Weights::equal : Weights::classes;
    random_data(6 + round % 3, 3 + pick(8), w);
    const double subopt = w == Weights::implied ? 0.6 : 1 + pick(2),
                 limit = (const double[]){0.31, 0.47, 0.62}[pick(3)];
    prepare_swap_collapse();
    // A tree no rearrangement improves, so that the moves within the limits
    // lose fit in some characters.
    std::vector<int> tree = random_packed_tree();
    double score = schoptimize(tree.data(), 1);
    for (bool better = true; better;) {
      better = false;
      for (auto& [splits, t] : tbr_neighbours(tree)) {
        const double s = schoptimize(t.data(), 1);
        if (s < score - 1e-9) {
          score = s;
          tree = t;
          better = true;
        }
      }
    }
    std::set<Split> within_absolute, want;
    for (auto& [splits, t] : tbr_neighbours(tree)) {
      if (schoptimize(t.data(), 1) > score + subopt + 1e-9) continue;
      const double value = RFD_from_scratch(t.data(), tree.data());
      for (const Split& g : splits_of(tree))
        if (!splits.count(g)) (value <= limit ? want : within_absolute).insert(g);
    }
    for (const Split& g : within_absolute) decided_by_limit += !want.count(g);
    std::vector<int> t = plain(tree);
    std::vector<int> marks(static_cast<size_t>(nodz), -1);
    Keep<double> kept(suboptimal, subopt);
    Keep<double> relative(relative_suboptimal, limit);
    rule_tbr(t.data(), marks.data(), nullptr);
    EXPECT_EQ(unmarked_groups(t, marks), want);
    reset_interpreter();
  }
  EXPECT_GT(decided_by_limit, 5);  // the limit does keep groups
}

}  // namespace
