// Self-weighted optimisation: the cost tables, the slfwt settings, the
// branch-and-bound optimum of random small trees against brute force over
// every reconstruction, and the counts of transformations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "tests/optim/optim_settings_kept.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

// Scores small trees under self-weighting by driving the interpreter with command text and reading
// the program's global state. The scoring cases keep one order: read the data, set piwe+ with its
// concavity and read the tree, call optmem to set up the tables, then hand gettre(0) to
// packdownpass. Expected scores are worked out by hand or come from brute_force, which shares only
// the cost formula F with the tests and none of the engine's search. Data, trees and options
// outlive a command, so the fixture discards the data after each case and puts the options back.
class SelfWeighting : public QuietInterpreterTest {
 protected:
  // Each case starts as a fresh program: the data set that a case reads goes
  // with it, and the settings it changes are given back.
  OptimSettingsKept settings_kept;
  // The slfwt options, set back as the window's dialog sets them.
  struct SlfwtKept {
    // Taken when the fixture is built, before a case can run a slfwt command. The destructor body
    // applies it first, and tolerance_kept is destroyed after that, so the tolerance is put back
    // last.
    SlfwtSettings at_start = slfwt_settings();
    Keep<double> tolerance_kept{sl_tolerance};
    ~SlfwtKept() { set_slfwt_settings(at_start); }
  } slfwt_kept;
  void TearDown() override {
    // The data go before the base class tears down. The kept settings are members, so they are
    // restored later still, when the fixture itself is destroyed.
    data_hooks.discard();
    QuietInterpreterTest::TearDown();
  }
};

// F(n) of the concavity k: n occurrences of one transformation.
double F(int n, double k) {
  // The first two occurrences cost a full step each, and later ones add less and less. With k = 3,
  // F(3) = 2 + 1 * 3 / 4 = 2.75 and F(4) = 2 + 2 * 3 / 5 = 3.2; for large n the cost approaches 2
  // + k. The early return also keeps n below 2 out of the formula.
  if (n <= 2) return n;
  return 2 + (n - 2) * k / (k + n - 2);
}

// The table is indexed by the number of occurrences and must agree with F at k = 3, the value
// given to piwe.
TEST_F(SelfWeighting, CostOfRepeatedTransformations) {
  run("xread 1 4\nA 0\nB 0\nC 1\nD 1\n;\npiwe + 3;");
  optmem();
  ASSERT_NE(cum_trans_cost, nullptr) << window.all();
  EXPECT_DOUBLE_EQ(cum_trans_cost[0], 0);
  EXPECT_DOUBLE_EQ(cum_trans_cost[1], 1);
  EXPECT_DOUBLE_EQ(cum_trans_cost[2], 2);
  EXPECT_DOUBLE_EQ(cum_trans_cost[3], 2.75);
  EXPECT_DOUBLE_EQ(cum_trans_cost[4], 3.2);
  // The step at index n is the cost of going from n to n + 1 occurrences: 2.75 - 2 = 0.75 for the
  // third.
  EXPECT_DOUBLE_EQ(trans_cost_step[2], 0.75);
}

// The commands share one session, so their order matters: a command without a value reports what
// an earlier row set, as the bare maxdist shows 7 and 1, and tol shows 0.25.
TEST_F(SelfWeighting, Settings) {
  struct Case {
    const char* command;
    const char* line;
  } cases[] = {
      {"slfwt maxdist 7;", "Distance limit between states is 7 above, 3 below"},
      {"slfwt maxdist 7 1;", "Distance limit between states is 7 above, 1 below"},
      {"slfwt maxdist;", "Distance limit between states is 7 above, 1 below"},
      {"slfwt tolerance 0.25;", "Tolerance for auto-weighted optimization is 0.25000"},
      {"slfwt tol;", "Tolerance for auto-weighted optimization is 0.25000"},
      {"slfwt noautotune;", "Not auto-tuning during searches (error margin set to 0.50000"},
      {"slfwt autotune;", "Auto-tuning (level 1) during searches (initial error margin 0.50000)"},
      {"slfwt autotune 2;", "Auto-tuning (level 2) during searches (initial error margin 0.50000)"},
      {"slfwt autotune 0;", "Not auto-tuning during searches (error margin set to 0.50000"},
      {"slfwt exops 3;", "Allowing all transformations for characters below 3 states"},
      {"slfwt maxtbr 2;", "Maximum reroot distance under TBR is 2"},
      {"slfwt nopoly;", "Polymorphic taxa considered as missing entries in auto-weighted optimization"},
      {"slfwt xyz;", "Unrecognized string in slfwt options: xyz"},
  };
  for (const Case& c : cases) EXPECT_TRUE(mentions(run(c.command), c.line)) << c.command << "\n" << window.all();
  // A negative tolerance or error margin keeps the setting, and the options
  // after it are read on.
  const std::vector<std::string> kept = run("slfwt tolerance -1 errmargin -0.3 maxtbr 2;");
  // 0.25 is the value left by the table above, which shows that -1 was not stored.
  EXPECT_TRUE(has(kept, "Tolerance for auto-weighted optimization is 0.25000")) << joined(kept);
  EXPECT_TRUE(has(kept, "Error margin during searches is 0.50000")) << joined(kept);
  EXPECT_TRUE(has(kept, "Maximum reroot distance under TBR is 2")) << joined(kept);
  EXPECT_FALSE(mentions(kept, "Unrecognized")) << joined(kept);
  // The record carries the options as doubles by position: slot 7 is the tolerance and slot 8 the
  // reroot distance, still 2 from the commands above.
  SlfwtTransferRecord record;
  set_transfer_sl_vals(&record);
  EXPECT_DOUBLE_EQ(record.values[7], 0.25);
  EXPECT_DOUBLE_EQ(record.values[8], 2);
  record.values[7] = 0.5;
  // A fraction shows the conversion to an integer option: 9.7 is cut to 9, not rounded to 10.
  record.values[3] = 9.7;
  get_transfer_sl_vals(&record);
  EXPECT_DOUBLE_EQ(sl_tolerance, 0.5);
  EXPECT_EQ(sl_maxrepeat, 9);
}

// The tag stands in for a finished search packing. A new backbuf value must clear it, while
// repeating the same value must leave it set, so the second half depends on the 3 stored by the
// first.
TEST_F(SelfWeighting, ChangedBufferingReleasesTheSearchMemory) {
  run("xread 1 4\nA 0\nB 0\nC 1\nD 1\n;piwe+;");
  lockram(&schtag);
  run("slfwt backbuf 3;");
  EXPECT_EQ(schtag, 0u);
  lockram(&schtag);
  run("slfwt backbuf 3;");
  EXPECT_NE(schtag, 0u);
  // The tag was locked by hand, so it is released here and does not reach the next case.
  wipetag(&schtag);
}

// Each taxon gets a state of its own, 0 to 9 and then A to G, which makes 17. The limit is raised
// to 32 first so that the refusal comes from optmem and not from reading the data.
TEST_F(SelfWeighting, SeventeenStatesRefused) {
  std::string data = "nstates 32; xread 1 17\n";
  for (int t = 0; t < 17; ++t) data += fmt("T%i %c\n", t, t < 10 ? '0' + t : 'A' + t - 10);
  data += ";\nccode -0;piwe+;";
  run(data);
  EXPECT_NE(error_of([] { optmem(); }).find("Character 0 has too many states (17)"), std::string::npos);
}

// A tree as parent array of nt + nodes: the root nt, taxa 0 .. nt - 1.
struct SmallTree {
  std::vector<int> parent;  // nodz entries
};

// A random rooted binary tree of n taxa as a parenthetical text.
std::string random_tree(int n, std::mt19937& rng) {
  std::vector<std::string> parts;
  for (int t = 0; t < n; ++t) parts.push_back(std::to_string(t));
  // Each pass joins two different parts into one, so n taxa take n - 1 passes and every node has
  // exactly two descendants, as this optimisation requires.
  while (parts.size() > 1) {
    std::uniform_int_distribution<size_t> pick(0, parts.size() - 1);
    size_t a = pick(rng), b = pick(rng);
    while (b == a) b = pick(rng);
    const std::string joined = "(" + parts[a] + " " + parts[b] + ")";
    // The higher index is erased first, because erasing the lower one would shift it. With a = 0
    // and b = 2, part 2 goes and then part 0.
    parts.erase(parts.begin() + static_cast<long>(std::max(a, b)));
    parts.erase(parts.begin() + static_cast<long>(std::min(a, b)));
    parts.push_back(joined);
  }
  return parts[0];
}

// The best score of one character over every reconstruction: each internal
// node takes any state, each polymorphic terminal any of its states, and
// missing terminals take part in nothing.
double brute_force(const int* tree, const std::vector<uint32_t>& cells, int states,
                   const std::function<int(int, int)>& cost, double k) {
  // The root has no ancestor, so its entry holds the end of the node numbers in use; internal
  // nodes run from nt to count - 1.
  const int count = tree[nt];
  std::vector<int> nodes;  // everything that takes a state
  std::vector<std::vector<int>> choices;
  for (int v = 0; v < count; ++v) {
    // Ancestors are numbered from nt up, so a parent of 0 can only mean a taxon that is not in the
    // tree.
    if (v < nt && !tree[v]) continue;
    std::vector<int> options;
    if (v < nt) {
      // A missing terminal is left out of nodes, so its state stays -1 and the counting loop
      // passes over it.
      if (cells[v] == MISSING) continue;
      for (int s = 0; s < states; ++s)
        if (cells[v] >> s & 1) options.push_back(s);
    } else {
      for (int s = 0; s < states; ++s) options.push_back(s);
    }
    nodes.push_back(v);
    choices.push_back(options);
  }
  std::vector<int> state(count, -1), at(nodes.size(), 0);
  double best = 1e30;
  while (true) {
    for (size_t i = 0; i < nodes.size(); ++i) state[nodes[i]] = choices[i][at[i]];
    // Changes are pooled over the whole tree by ordered pair, ancestor's state first, so 0 -> 1
    // and 1 -> 0 are charged separately. Callers must keep states at 16 or below.
    int n[16][16] = {};
    for (int v = 0; v < count; ++v) {
      if (v == nt || state[v] < 0) continue;
      const int p = tree[v];
      if (state[v] != state[p]) ++n[state[p]][state[v]];
    }
    double score = 0;
    for (int i = 0; i < states; ++i)
      for (int j = 0; j < states; ++j)
        if (n[i][j]) score += cost(i, j) * F(n[i][j], k);
    best = std::min(best, score);
    // Counts through the combinations like an odometer: a position that runs out returns to 0 and
    // carries to the next. Two nodes with two choices give 00, 10, 01, 11; a carry past the last
    // node ends the search.
    size_t i = 0;
    while (i < nodes.size() && ++at[i] == static_cast<int>(choices[i].size())) at[i++] = 0;
    if (i == nodes.size()) break;
  }
  return best;
}

// Rounds cycle through the cost types: remainder 3 by 4 is additive and remainder 1 puts a step
// matrix on character 2, so the two never meet. The fixed seed makes a failing round repeatable.
TEST_F(SelfWeighting, OptimumEqualsBruteForce) {
  std::mt19937 rng(7);
  const double k = 3;
  int compared = 0;
  for (int round = 0; round < 40; ++round) {
    const int taxa = 5 + round % 3;
    const int chars = 3;
    const bool additive = round % 4 == 3;
    std::string data = "xread " + std::to_string(chars) + " " + std::to_string(taxa) + "\n";
    std::uniform_int_distribution<int> cell(0, 9);
    for (int t = 0; t < taxa; ++t) {
      data += "T" + std::to_string(t) + " ";
      for (int c = 0; c < chars; ++c) {
        // One draw in ten gives a missing entry and one in ten a polymorphism; the other eight are
        // reduced to a state of the character.
        const int x = cell(rng);
        const int states = c == 2 ? 3 : 2;
        if (x == 0)
          data += "?";
        else if (x == 1)
          data += c == 2 ? "[02]" : "[01]";
        else
          data += std::to_string(x % states);
      }
      data += "\n";
    }
    data += ";\n";
    data += additive ? "ccode + .;" : "ccode - .;";
    // Every fourth round character 2 has a step matrix.
    const bool sankoff = round % 4 == 1;
    if (sankoff) data += "costs 2 = 0/1 1 0/2 2 1/2 3; ccode ( 2;";
    data += "piwe + 3; tread " + random_tree(taxa, rng) + ";";
    run(data);
    // All rounds run in one session, so this makes sure that gettre(0) is the tree of this round
    // and not one left from an earlier round.
    ASSERT_EQ(trees_in_mem, 1) << window.all();
    ASSERT_EQ(charcodes[2].sankoff != 0, sankoff) << window.all();
    optmem();
    int* tree = gettre(0);
    const double total = packdownpass(tree);
    double expected_total = 0;
    for (int c = 0; c < chars; ++c) {
      std::vector<uint32_t> cells(static_cast<size_t>(nt));
      for (int t = 0; t < nt; ++t) {
        uint32_t x = matrix_cell(t, c);
        // A cell holding every state of the character says nothing and counts as missing: [01] in
        // a binary character is 3, equal to the state set 3. The test for more than one member
        // keeps the single state of a constant character from being dropped.
        if (x == static_cast<uint32_t>(charcodes[c].states) && fmems(x) > 1) x = MISSING;
        cells[static_cast<size_t>(t)] = x;
      }
      const int states = std::max(charcodes[c].numstates, charcodes[c].allstates);
      const auto cost = [&](int i, int j) {
        if (sankoff && c == 2) return charcodes[c].costs[i][j];
        return additive ? std::abs(i - j) : int(i != j);
      };
      const double want = brute_force(tree, cells, states, cost, k);
      // Checking each character as well as the sum shows which one is wrong and keeps two opposite
      // errors from cancelling.
      EXPECT_NEAR(charcodes[c].charfit, want, 1e-9) << data << "\ncharacter " << c;
      expected_total += want;
      ++compared;
    }
    EXPECT_NEAR(total, expected_total, 1e-9) << data;
  }
  // 40 rounds of 3 characters; guards against rounds that compare nothing.
  EXPECT_EQ(compared, 120);
}

// Characters of four to six states, where the possible sets of the internal
// nodes are limited by the states observed near them, with polymorphic
// terminals.
TEST_F(SelfWeighting, OptimumEqualsBruteForceWithManyStates) {
  std::mt19937 rng(11);
  const double k = 3;
  for (int round = 0; round < 30; ++round) {
    // Taxa and states grow together: 5 with 4, 6 with 5 and 7 with 6. Additive rounds are those
    // with remainder 2, so they have 7 taxa and 6 states. Brute force tries every state at each of
    // up to 6 internal nodes, 6^6 = 46656 combinations before polymorphisms, so larger sizes soon
    // become slow.
    const int taxa = 5 + round % 3, states = 4 + round % 3;
    const bool additive = round % 3 == 2;
    std::string data = "nstates 32;xread 1 " + std::to_string(taxa) + "\n";
    std::uniform_int_distribution<int> state(0, states - 1), kind(0, 3);
    for (int t = 0; t < taxa; ++t) {
      const int a = state(rng), b = state(rng);
      data += "T" + std::to_string(t) + " ";
      if (kind(rng) == 0 && a != b)
        data += "[" + std::to_string(std::min(a, b)) + std::to_string(std::max(a, b)) + "]";
      else
        data += std::to_string(a);
      data += "\n";
    }
    data += std::string(";\n") + (additive ? "ccode + .;" : "ccode - .;");
    data += "piwe + 3; tread " + random_tree(taxa, rng) + ";";
    run(data);
    ASSERT_EQ(trees_in_mem, 1) << window.all();
    optmem();
    int* tree = gettre(0);
    const double total = packdownpass(tree);
    std::vector<uint32_t> cells(static_cast<size_t>(nt));
    for (int t = 0; t < nt; ++t) {
      uint32_t x = matrix_cell(t, 0);
      if (x == static_cast<uint32_t>(charcodes[0].states) && fmems(x) > 1) x = MISSING;
      cells[static_cast<size_t>(t)] = x;
    }
    const int n = std::max(charcodes[0].numstates, charcodes[0].allstates);
    const auto cost = [&](int i, int j) { return additive ? std::abs(i - j) : int(i != j); };
    // With a single character the tree's total is that character's score.
    EXPECT_NEAR(total, brute_force(tree, cells, n, cost, k), 1e-9) << data;
  }
}

TEST_F(SelfWeighting, HandCases) {
  // Three independent gains of 0 -> 1 score F(3); one gain and two losses 1 + 2.
  struct Case {
    const char* data;
    const char* tree;
    double score;
  } cases[] = {
      {"xread 1 6\nA 0\nB 1\nC 0\nD 1\nE 0\nF 1\n;", "(A (B (C (D (E F)))))", 2.75},
      {"xread 1 6\nA 0\nB 1\nC 0\nD 1\nE 0\nF 1\n;", "((A B) ((C D) (E F)))", 2.75},
      {"xread 1 4\nA 0\nB 0\nC 1\nD 1\n;", "(A (B (C D)))", 1},
      {"xread 1 4\nA 1\nB 1\nC 1\nD ?\n;", "(A (B (C D)))", 0},
  };
  for (const Case& c : cases) {
    run(std::string(c.data) + "piwe+3; tread " + c.tree + ";");
    optmem();
    EXPECT_NEAR(packdownpass(gettre(0)), c.score, 1e-9) << c.data << c.tree;
  }
}

// The root has three descendants here. optmem runs outside error_of because the refusal is
// expected from the pass over the tree, not from the setup.
TEST_F(SelfWeighting, PolytomiesRefused) {
  run("xread 1 4\nA 0\nB 0\nC 1\nD 1\n;piwe+;tread (A B (C D));");
  optmem();
  EXPECT_NE(
      error_of([] { packdownpass(gettre(0)); }).find("Auto-weighted optimization can't be done on polytomous trees"),
      std::string::npos);
}

TEST_F(SelfWeighting, TransformationCounts) {
  // The one optimal reconstruction has three gains 0 -> 1 from a root in
  // state 0 on this tree.
  run("xread 1 7\nA 0\nB 1\nC 0\nD 1\nE 0\nF 1\nG 0\n;piwe+3;tread ((A B) ((C D) ((E F) G)));");
  optmem();
  int* tree = gettre(0);
  // States are passed as bit sets, 1u for state 0 and 2u for state 1. With a single optimal
  // reconstruction '-' and '+' must agree, and the reversed pair must find nothing.
  EXPECT_EQ(sl_countrans('-', 0, 1u, 2u, tree), 3);
  EXPECT_EQ(sl_countrans('+', 0, 1u, 2u, tree), 3);
  EXPECT_EQ(sl_countrans('+', 0, 2u, 1u, tree), 0);
}

TEST_F(SelfWeighting, AllReconstructions) {
  // The root takes 0 (one gain) or 1 (one loss): two reconstructions of score 1.
  run("xread 1 4\nA 0\nB 0\nC 1\nD 1\n;piwe+3;tread ((A B) (C D));");
  // Cleared so that the checks see only what the listing prints.
  window.shown.clear();
  EXPECT_EQ(slfwt_allrecons(0, 0), 1);
  const std::vector<std::string> lines = window.lines();
  for (const char* want : {"Character 0, reconstruction 0:", "    0 -> 1: 1 changes", "    score: 1.000000 (steps: 1)",
                           "Character 0, reconstruction 1:", "    1 -> 0: 1 changes"})
    EXPECT_TRUE(has(lines, want)) << want << "\n" << window.all();
  EXPECT_TRUE(mentions(lines, "Mapping of char. 0, rec. 1")) << window.all();
  // Numbering starts at 0, so the absence of a number 2 shows that no third reconstruction was
  // listed.
  EXPECT_FALSE(mentions(lines, "reconstruction 2")) << window.all();
  // Settled by the reductions: nothing to list.
  run("xread 1 4\nA 1\nB 1\nC 1\nD ?\n;piwe+3;tread ((A B) (C D));");
  // Without this the listing of the first data set would still be shown and the check below would
  // fail.
  window.shown.clear();
  slfwt_allrecons(0, 0);
  EXPECT_FALSE(mentions(window.lines(), "reconstruction")) << window.all();
}

}  // namespace
