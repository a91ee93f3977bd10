// Per-character down and up passes over given trees: steps and final sets
// against an exhaustive search over the states of the internal nodes, the
// rules at dichotomies and polytomies, continuous intervals, and the fits
// under implied weighting.
#include "optim/char_passes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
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

constexpr int IMPOSSIBLE = 32700;

uint32_t states_below(int n) { return n >= 32 ? ~0u : (1u << n) - 1; }

class CharPasses : public QuietInterpreterTest {
 protected:
  OptimSettingsKept settings_kept;
  Keep<int> type_kept{data_type}, width_kept{celldim}, states_kept{maxstate};  // nstates
  // Internal rows of the matrix and the cost rows of step-matrix characters,
  // laid out here the way the optimisation memory lays them out.
  std::vector<uint32_t> cells;
  std::vector<int> cost_cells;
  std::vector<int*> cost_rows;
  std::vector<int**> cost_tables;
  int*** saved_cost_matrix = nullptr;
  std::vector<double> fit_table;
  double* saved_fitf = nullptr;
  int saved_globmaxh = 0;

  void SetUp() override {
    QuietInterpreterTest::SetUp();
    saved_cost_matrix = cost_matrix;
    saved_fitf = fitf;
    saved_globmaxh = globmaxh;
  }
  // What the test pointed at its own arrays goes with them.
  void TearDown() override {
    data_hooks.discard();
    if (datatag)
      for (int v = nt; v < nodz; ++v) matrix[v] = nullptr, matrix1[v] = nullptr, matrix4[v] = nullptr;
    packing_state.cost_matrix = saved_cost_matrix;
    fitf = saved_fitf;
    globmaxh = saved_globmaxh;
    maxblenincr = maxblendecr = nullptr;
    calcmaxincrdecr = 0;
    QuietInterpreterTest::TearDown();
  }

  // Reads the data and lays out the rows the passes write.
  void read(const std::string& commands) {
    run(commands);
    ASSERT_NE(datatag, 0u) << window.all();
    set_charcodes();
    cells.assign(static_cast<size_t>(nodz - nt) * nc + 1, 0);
    for (int v = nt; v < nodz; ++v) {
      void* row = &cells[static_cast<size_t>(v - nt) * nc];
      matrix[v] = static_cast<uint16_t*>(row);
      matrix1[v] = static_cast<uint8_t*>(row);
      matrix4[v] = static_cast<uint32_t*>(row);
    }
    cost_cells.assign(static_cast<size_t>(nc) * nodz * 32, 0);
    cost_rows.assign(static_cast<size_t>(nc) * nodz, nullptr);
    cost_tables.assign(nc, nullptr);
    for (int c = 0; c < nc; ++c) {
      for (int v = 0; v < nodz; ++v) cost_rows[c * nodz + v] = &cost_cells[(static_cast<size_t>(c) * nodz + v) * 32];
      cost_tables[c] = &cost_rows[c * nodz];
    }
    packing_state.cost_matrix = cost_tables.data();
    fill_terminal_costs();
    set_chardownup();
  }
  void fill_terminal_costs() {
    for (int c = 0; c < nc; ++c)
      for (int t = 0; t < nt; ++t) {
        const uint32_t cell = matrix_cell(t, c);
        for (int s = 0; s < 32; ++s) cost_matrix[c][t][s] = cell >> s & 1 ? 0 : IMPOSSIBLE;
      }
  }
  // fitf[e] = e / (3 + e) for up to 40 extra steps.
  void use_fit_table() {
    fit_table.resize(41);
    for (int e = 0; e <= 40; ++e) fit_table[e] = e / (3.0 + e);
    fitf = fit_table.data();
    globmaxh = 40;
  }

  // Down pass of one character on a tree (node lists built first).
  double down(std::vector<int>& tree, int c) {
    mkoptlist(nodlist, tree.data());
    return chardownpass(tree.data(), c);
  }
};

// A tree from text, e.g. "(0 (1 2) (3 4 5))": numbers are taxa.
std::vector<int> parse_tree(const std::string& text) {
  std::vector<int> tree(static_cast<size_t>(nodz), 0);
  int next = nt + 1;
  size_t at = 0;
  std::function<void(int)> group = [&](int node) {
    ++at;  // "("
    while (text[at] != ')') {
      if (text[at] == ' ') {
        ++at;
      } else if (text[at] == '(') {
        const int inner = next++;
        tree[inner] = node;
        group(inner);
      } else {
        tree[std::stoi(text.substr(at))] = node;
        while (isdigit(static_cast<unsigned char>(text[at]))) ++at;
      }
    }
    ++at;
  };
  group(nt);
  tree[nt] = next;
  return tree;
}

// ---------------------------------------------------------------------------
// Exhaustive reconstructions
// ---------------------------------------------------------------------------

// A random tree over all taxa whose internal nodes have two to four children.
std::vector<int> random_tree(std::mt19937& rng) {
  std::vector<int> tree(static_cast<size_t>(nodz), 0);
  int next = nt + 1;
  std::function<void(std::vector<int>, int)> place = [&](std::vector<int> group, int parent) {
    std::shuffle(group.begin(), group.end(), rng);
    const int parts = std::min<int>(static_cast<int>(group.size()), std::uniform_int_distribution<int>(2, 4)(rng));
    std::vector<int> cuts(group.size() - 1);
    std::iota(cuts.begin(), cuts.end(), 1);
    std::shuffle(cuts.begin(), cuts.end(), rng);
    cuts.resize(parts - 1);
    cuts.push_back(0);
    cuts.push_back(static_cast<int>(group.size()));
    std::sort(cuts.begin(), cuts.end());
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
      std::vector<int> part(group.begin() + cuts[i], group.begin() + cuts[i + 1]);
      if (part.size() == 1) {
        tree[part[0]] = parent;
      } else {
        const int node = next++;
        tree[node] = parent;
        place(part, node);
      }
    }
  };
  std::vector<int> taxa(static_cast<size_t>(nt));
  std::iota(taxa.begin(), taxa.end(), 0);
  place(taxa, nt);
  tree[nt] = next;
  return tree;
}

// The least cost over all assignments of states 0 .. n - 1 to the internal
// nodes, and per node the states it takes in some assignment of least
// cost. cost(s, t) is the cost of a change from s (ancestor) to t, leaf(s,
// x) the least cost of a change from s to terminal x.
struct Exact {
  long long best = -1;
  std::vector<uint32_t> states;  // per node
};
Exact exhaustive(const std::vector<int>& tree, int n, const std::function<long long(int, int)>& cost,
                 const std::function<long long(int, int)>& leaf) {
  std::vector<int> internal;
  for (int v = nt; v < tree[nt]; ++v) internal.push_back(v);
  std::vector<int> state(static_cast<size_t>(nodz), 0);
  Exact exact;
  exact.states.assign(static_cast<size_t>(nodz), 0);
  long long assignments = 1;
  for (size_t i = 0; i < internal.size(); ++i) assignments *= n;
  for (long long code = 0; code < assignments; ++code) {
    long long rest = code;
    for (int v : internal) {
      state[v] = static_cast<int>(rest % n);
      rest /= n;
    }
    long long total = 0;
    for (int x = 0; x < tree[nt]; ++x) {
      if (x == nt || (x < nt && !tree[x])) continue;
      total += x < nt ? leaf(state[tree[x]], x) : cost(state[tree[x]], state[x]);
    }
    if (exact.best >= 0 && total > exact.best) continue;
    if (total < exact.best || exact.best < 0) {
      exact.best = total;
      std::fill(exact.states.begin(), exact.states.end(), 0);
    }
    for (int v : internal) exact.states[v] |= 1u << state[v];
  }
  return exact;
}

// A discrete character: a terminal takes the cheapest state of its cell.
Exact exhaustive(const std::vector<int>& tree, int c, int n, const std::function<long long(int, int)>& cost) {
  return exhaustive(tree, n, cost, [&](int s, int x) {
    const uint32_t cell = matrix_cell(x, c) == MISSING ? states_below(n) : matrix_cell(x, c) & states_below(n);
    long long least = -1;
    for (int t = 0; t < n; ++t)
      if (cell >> t & 1 && (least < 0 || cost(s, t) < least)) least = cost(s, t);
    return least;
  });
}

// Random characters: 0-3 non-additive, 4-7 additive, 8-11 step matrices
// with random costs of 1 to 4, states 0 to 3 with missing entries and
// polymorphisms.
std::string random_matrix(std::mt19937& rng, int taxa) {
  std::string text = "xread 12 " + std::to_string(taxa) + "\n";
  std::uniform_int_distribution<int> pick(0, 9);
  for (int t = 0; t < taxa; ++t) {
    text += "T" + std::to_string(t) + " ";
    for (int c = 0; c < 12; ++c) {
      const int r = pick(rng);
      if (r == 0)
        text += "?";
      else if (r == 1)
        text += "[" + std::to_string(pick(rng) % 2) + std::to_string(2 + pick(rng) % 2) + "]";
      else
        text += std::to_string(r % 4);
    }
    text += "\n";
  }
  return text + ";\nccode + 4.7 ( 8.11;";
}

void randomize_costs(std::mt19937& rng) {
  for (int c = 8; c < 12; ++c)
    for (int s = 0; s < maxstate; ++s)
      for (int t = 0; t < maxstate; ++t) charcodes[c].costs[s][t] = s == t ? 0 : 1 + static_cast<int>(rng() % 4);
}

std::function<long long(int, int)> cost_of(int c) {
  const CharCode& cc = charcodes[c];
  if (cc.sankoff) return [&cc](int s, int t) { return static_cast<long long>(cc.costs[s][t]); };
  if (cc.additive) return [](int s, int t) { return static_cast<long long>(std::abs(s - t)); };
  return [](int s, int t) { return static_cast<long long>(s != t); };
}

// An additive character with just two observed states that are not
// neighbours is optimised as binary: its sets hold only those two states,
// while exhaustive reconstructions may put the states between them.
bool binary_with_gap(const CharCode& cc) {
  const uint32_t s = static_cast<uint32_t>(cc.states);
  return cc.additive && !cc.sankoff && __builtin_popcount(s) == 2 && (s >> __builtin_ctz(s)) != 3;
}

TEST_F(CharPasses, StepsAndFinalSetsMatchExhaustiveReconstructions) {
  std::mt19937 rng(20240607);
  for (int states : {8, 16, 32}) {
    for (int round = 0; round < 4; ++round) {
      const int taxa = 5 + round % 3;
      read("nstates " + std::to_string(states) + "; " + random_matrix(rng, taxa));
      ASSERT_EQ(celldim * 8, states);
      randomize_costs(rng);
      for (int trial = 0; trial < 25; ++trial) {
        std::vector<int> tree = random_tree(rng);
        for (int c = 0; c < nc; ++c) {
          const CharCode& cc = charcodes[c];
          const int n = cc.numstates;
          if (n < 1) continue;
          const double steps = down(tree, c);
          const Exact exact = exhaustive(tree, c, n, cost_of(c));
          SCOPED_TRACE("states " + std::to_string(states) + " char " + std::to_string(c) + " trial " +
                       std::to_string(trial));
          ASSERT_EQ(steps, static_cast<double>(exact.best));
          ASSERT_EQ(cc.cursteps, exact.best);
          if (binary_with_gap(cc)) continue;
          charuppass(tree.data(), c);
          for (int v = nt; v < tree[nt]; ++v)
            ASSERT_EQ(node_row_cell(v, c) & states_below(n), exact.states[v]) << "node " << v;
        }
      }
    }
    run("xwipe;");
  }
}

// Continuous characters with values and ranges of whole units from 0 to 6:
// the best values of every node lie on that grid, so the exhaustive search
// over it gives the length and the final intervals.
TEST_F(CharPasses, ContinuousMatchesExhaustiveReconstructions) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> value(0, 6);
  for (int round = 0; round < 6; ++round) {
    std::string text = "nstates cont; xread 4 6\n";
    for (int t = 0; t < 6; ++t) {
      text += "T" + std::to_string(t);
      for (int c = 0; c < 4; ++c) {
        const int a = value(rng), b = value(rng);
        text += " " + (a == b || c < 2 ? std::to_string(a)
                                       : std::to_string(std::min(a, b)) + "-" + std::to_string(std::max(a, b)));
      }
      text += "\n";
    }
    read(text + ";");
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<int> tree = random_tree(rng);
      for (int c = 0; c < nc; ++c) {
        const double length = down(tree, c);
        const Exact exact = exhaustive(
            tree, 7, [](int s, int t) { return static_cast<long long>(std::abs(s - t)) * 1000; },
            [c](int s, int x) {
              const uint32_t v = matrix_cell(x, c);
              const long long y = s * 1000LL, lo = v & 0xFFFF, hi = v >> 16;
              return y < lo ? lo - y : y > hi ? y - hi : 0;
            });
        SCOPED_TRACE("char " + std::to_string(c) + " trial " + std::to_string(trial));
        ASSERT_DOUBLE_EQ(length, exact.best / 1000.0);
        charuppass(tree.data(), c);
        for (int v = nt; v < tree[nt]; ++v) {
          const uint32_t grid = exact.states[v];
          const uint32_t expect = 1000u * __builtin_ctz(grid) | (1000u * (31 - __builtin_clz(grid))) << 16;
          ASSERT_EQ(node_row_cell(v, c), expect) << "node " << v;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The rules, case by case
// ---------------------------------------------------------------------------

// Reads one character over six taxa A to F from its cells.
std::string one_character(const std::vector<std::string>& column, const std::string& settings = "") {
  std::string text = "nstates 16; xread 1 6";
  for (size_t t = 0; t < column.size(); ++t) text += std::string(" ") + static_cast<char>('A' + t) + " " + column[t];
  return text + ";" + settings;
}

TEST_F(CharPasses, DownPassSetsAndSteps) {
  constexpr uint32_t ALL = ~0u;  // MISSING at the cell width
  struct Case {
    const char* settings;
    std::vector<std::string> column;
    const char* tree;
    uint32_t set;  // of node nt + 1, the first internal node below the root
    int steps;
  } cases[] = {
      {"", {"0", "1", "2", "0", "0", "0"}, "(3 4 5 (0 1 2))", 0b111, 2},                 // Fitch trichotomy, all differ
      {"", {"0", "[01]", "1", "1", "1", "1"}, "(3 4 5 (0 1 2))", 0b11, 1},               // two of three share a state
      {"", {"0", "0", "1", "1", "0", "0"}, "(4 5 (0 1 2 3))", 0b11, 2},                  // polytomy: ties join the set
      {"", {"0", "0", "0", "1", "0", "0"}, "(4 5 (0 1 2 3))", 0b1, 1},                   // polytomy: the majority
      {"", {"0", "1", "2", "3", "0", "0"}, "(4 5 (0 1 2 3))", 0b1111, 3},                // polytomy, all differ
      {"ccode + 0;", {"0", "3", "1", "1", "1", "1"}, "(2 3 4 5 (0 1))", 0b1111, 3},      // additive gap
      {"ccode + 0;", {"[01]", "4", "1", "1", "1", "1"}, "(2 3 4 5 (0 1))", 0b11110, 3},  // gap between ends
      {"ccode + 0;", {"0", "3", "3", "3", "3", "3"}, "(4 5 (0 1 2 3))", 0b1000, 3},      // polytomy: median
      {"ccode + 0;", {"0", "3", "0", "0", "0", "0"}, "(0 (1 2 3 4 5))", 0b1, 3},         // two states 3 apart
      {"", {"1", "1", "1", "1", "1", "1"}, "(0 (1 2 3 4 5))", 0b10, 0},                  // constant
      {"", {"?", "?", "?", "?", "?", "?"}, "(0 (1 2 3 4 5))", ALL, 0},                   // no state observed
      {"ccode ( 0;", {"0", "1", "2", "0", "0", "0"}, "(3 4 5 (0 1 2))", 0b111, 2},       // unit step matrix
  };
  for (const Case& k : cases) {
    for (int constant_mark = 0; constant_mark < 2; ++constant_mark) {
      read(one_character(k.column, k.settings));
      const bool constant = __builtin_popcount(static_cast<uint32_t>(charcodes[0].states)) < 2;
      if (constant_mark && !constant) continue;
      charcodes[0].packed_alt = static_cast<uint8_t>(constant_mark);
      std::vector<int> tree = parse_tree(k.tree);
      SCOPED_TRACE(std::string(k.settings) + " " + k.tree + " cell " + k.column[0] + (constant_mark ? " marked" : ""));
      EXPECT_EQ(down(tree, 0), k.steps);
      EXPECT_EQ(charcodes[0].cursteps, k.steps);
      EXPECT_EQ(node_row_cell(nt + 1, 0), k.set == ALL ? MISSING : k.set);
    }
  }
}

// The root of a step-matrix character whose root states are fixed may only
// take the outgroup's states: forcing it off its best state costs steps.
TEST_F(CharPasses, FixedRootStatesOfStepMatrixCharacters) {
  read(one_character({"0", "1", "1", "1", "1", "1"}, "ccode ( 0;"));
  std::vector<int> tree = parse_tree("(0 1 (2 3 4 5))");
  EXPECT_EQ(down(tree, 0), 1);
  EXPECT_EQ(node_row_cell(nt, 0), 0b10u);
  run("ancstates 0;");
  set_charcodes();
  EXPECT_EQ(down(tree, 0), 2);
  EXPECT_EQ(node_row_cell(nt, 0), 0b1u);
}

TEST_F(CharPasses, ContinuousIntervals) {
  read("nstates cont; xread 1 4 A 1-2 B 5-6 C 5 D 5;");
  std::vector<int> tree = parse_tree("(2 3 (0 1))");
  EXPECT_EQ(down(tree, 0), 3.0);
  EXPECT_EQ(charcodes[0].auxsteps, 3.0);
  EXPECT_EQ(node_row_cell(nt + 1, 0), 2000u | 5000u << 16);
  // A polytomy: the median of the children's values.
  read("nstates cont; xread 1 5 A 0 B 4 C 10 D 4 E 4;");
  tree = parse_tree("(3 4 (0 1 2))");
  EXPECT_EQ(down(tree, 0), 10.0);
  EXPECT_EQ(node_row_cell(nt + 1, 0), 4000u | 4000u << 16);
  // Overlapping children keep what they share.
  read("nstates cont; xread 1 4 A 1-4 B 3-6 C 3 D 3;");
  tree = parse_tree("(2 3 (0 1))");
  EXPECT_EQ(down(tree, 0), 0.0);
  EXPECT_EQ(node_row_cell(nt + 1, 0), 3000u | 4000u << 16);
}

// Up passes from a parent's final set put in place by hand.
TEST_F(CharPasses, UpPassFromTheParentsFinalSet) {
  struct Case {
    std::string data;
    const char* tree;
    uint32_t parent;  // final set given to node nt (0: the down-pass set stays)
    uint32_t final_set;
  } cases[] = {
      // Fitch: children {0} and {1}.
      {one_character({"0", "1", "1", "1", "1", "1"}), "(2 3 4 5 (0 1))", 0, 0b10},
      {one_character({"0", "1", "2", "2", "2", "2"}), "(2 3 4 5 (0 1))", 0, 0b111},
      // Step matrix: a parent set within the node's set is taken whatever the costs.
      {one_character({"0", "1", "2", "2", "2", "2"}, "ccode ( 0; costs 0 = 0/1 9 0/2 1 1/2 1;"), "(2 3 4 5 (0 1))",
       0b10, 0b10},
      // Continuous: children [0, 1] and [5, 6], down-pass [1, 5].
      {"nstates cont; xread 1 6 A 0-1 B 5-6 C 1 D 1 E 1 F 1;", "(2 3 4 5 (0 1))", 10000u | 12000u << 16,
       5000u | 6000u << 16},
      {"nstates cont; xread 1 6 A 0-1 B 5-6 C 1 D 1 E 1 F 1;", "(2 3 4 5 (0 1))", 2000u | 8000u << 16,
       2000u | 6000u << 16},
      // Continuous polytomy: children 0, 4 and 10, down-pass [4, 4], parent 6.
      {"nstates cont; xread 1 6 A 0 B 4 C 10 D 4 E 4 F 4;", "(3 4 5 (0 1 2))", 6000u | 6000u << 16,
       4000u | 6000u << 16},
  };
  for (const Case& k : cases) {
    read(k.data);
    std::vector<int> tree = parse_tree(k.tree);
    down(tree, 0);
    if (k.parent) set_node_row_cell(nt, 0, k.parent);
    const uint32_t root = node_row_cell(nt, 0);
    charuppass(tree.data(), 0);
    EXPECT_EQ(node_row_cell(nt + 1, 0), k.final_set) << k.data;
    EXPECT_EQ(node_row_cell(nt, 0), root) << k.data;
  }
  // A tree whose only internal node is the root: nothing changes.
  read(one_character({"0", "1", "2", "2", "2", "2"}));
  std::vector<int> bush = parse_tree("(0 1 2 3 4 5)");
  down(bush, 0);
  charuppass(bush.data(), 0);
  EXPECT_EQ(node_row_cell(nt, 0), 0b100u);
}

TEST_F(CharPasses, BranchLengthBoundsOfContinuousCharacters) {
  std::vector<int> increase(64, 99), decrease(64, 99);
  maxblenincr = increase.data();
  maxblendecr = decrease.data();
  calcmaxincrdecr = 1;
  struct Case {
    uint32_t parent;
    int increase, decrease;
  } cases[] = {
      {10000u | 12000u << 16, 6000 - 10000, 5000 - 12000},  // parent above the children
      {2000u | 4000u << 16, 0, 0},                          // parent within the down-pass interval
      {2000u | 8000u << 16, 0, 5000 - 8000},                // overlapping, reaching higher
  };
  for (const Case& k : cases) {
    read("nstates cont; xread 1 6 A 0-1 B 5-6 C 1 D 1 E 1 F 1;");
    std::vector<int> tree = parse_tree("(2 3 4 5 (0 1))");
    down(tree, 0);
    set_node_row_cell(nt, 0, k.parent);
    charuppass(tree.data(), 0);
    EXPECT_EQ(increase[nt + 1], k.increase);
    EXPECT_EQ(decrease[nt + 1], k.decrease);
  }
}

// ---------------------------------------------------------------------------
// Implied weighting
// ---------------------------------------------------------------------------

TEST_F(CharPasses, ImpliedWeightingFits) {
  struct Case {
    const char* name;
    std::string data;
    const char* tree;
    int steps;   // left in the record: each change counted once
    double fit;  // with fitf[e] = e / (3 + e), k = 3
  } cases[] = {
      // Additive 0 to 2: its two binary variables have 2 steps each, so its
      // fit is 2 fitf[1], not fitf[4 - 2] of its total steps.
      {"additive", one_character({"0", "2", "0", "2", "1", "1"}, "ccode + 0;"), "((0 1) (2 3) (4 5))", 4, 2 * 0.25},
      // A character-state tree 0-1-2-3 with state 0 unobserved: only the
      // edges 1-2 and 2-3 are variables; the others count no step.
      {"cstree", one_character({"1", "1", "2", "2", "3", "3"}, "ccode ( 0; cstree 0 =\n0-1-2-3\n\n"),
       "((0 1) (2 3) (4 5))", 2, 0},
      // Each edge of 0-1-2 changes twice: 2 fitf[1], not fitf[4 - 2].
      {"cstree homoplasy", one_character({"0", "2", "0", "2", "1", "1"}, "ccode ( 0; cstree 0 =\n0-1-2\n\n"),
       "((0 1) (2 3) (4 5))", 4, 2 * 0.25},
      // Non-additive: the fit of its extra steps.
      {"fitch", one_character({"0", "1", "0", "1", "0", "1"}), "((0 1) (2 3) (4 5))", 3, 2 / 5.0},
      // Minimum equal to maximum: no homoplasy possible, fit 0 even with internal steps.
      {"no homoplasy", one_character({"0", "1", "0", "0", "0", "0"}, "ccode =2 0;"), "((0 1) (2 3) (4 5))", 1, 0},
      // Step matrix with changes costing 2: 4 extra steps are h = 2 changes, fit h / (k + h).
      {"step matrix", one_character({"0", "1", "0", "1", "0", "1"}, "ccode ( 0; costs 0 = 0/1 2;"),
       "((0 1) (2 3) (4 5))", 6, 2 / 5.0},
      // Continuous: length 3 over a minimum of 1.
      {"continuous", "nstates cont; xread 1 6 A 0 B 1 C 0 D 1 E 0 F 1;", "((0 1) (2 3) (4 5))", 0, 2 / 5.0},
  };
  for (const Case& k : cases) {
    read(k.data);
    use_fit_table();
    weighting_switches.dopiwe = 1;
    std::vector<int> tree = parse_tree(k.tree);
    SCOPED_TRACE(k.name);
    EXPECT_DOUBLE_EQ(down(tree, 0), k.fit);
    EXPECT_DOUBLE_EQ(charcodes[0].charfit, k.fit);
    EXPECT_EQ(charcodes[0].cursteps, k.steps);
    weighting_switches.dopiwe = 0;
  }
}

TEST_F(CharPasses, TreesMustMatchTheActiveTaxa) {
  read("xread 1 4 A 0 B 1 C 0 D 1;");
  std::vector<int> tree = parse_tree("(0 (1 2))");
  for (int iw : {1, 0}) {
    weighting_switches.dopiwe = iw;
    window.shown.clear();
    EXPECT_EQ(with_trap_frame([&] { check_taxon_composition(tree.data()); }), 0);
    EXPECT_TRUE(has(window.lines(), iw ? "To optimize trees under implied weighting, trees must match active taxa"
                                       : "To optimize trees for landmark data, trees must match active taxa"))
        << window.all();
  }
  taxact[3] = 0;
  EXPECT_EQ(with_trap_frame([&] { check_taxon_composition(tree.data()); }), 1);
  weighting_switches.dopiwe = 0;
}

TEST_F(CharPasses, UserWeightingFunctionsRefuseStepMatrices) {
  read("xread 2 4 A 00 B 11 C 00 D 11; ccode ( 1;");
  weighting_switches.dopiwe = 1;
  weighting_settings.userdef_weighting_func = 1;
  EXPECT_EQ(with_trap_frame([] { check_validity_of_weighting_func(); }), 0);
  EXPECT_TRUE(has(window.lines(), "Sorry: user weighting functions are invalid")) << window.all();
  run("ccode ] 1;");
  EXPECT_EQ(with_trap_frame([] { check_validity_of_weighting_func(); }), 1);
  weighting_settings.userdef_weighting_func = 0;
  weighting_switches.dopiwe = 0;
}

}  // namespace
