// The exact search judged against every tree: on random matrices of up to 9
// taxa, ienum keeps exactly the trees that alltrees and the score report
// find best (or within the suboptimal tolerance), with and without lower
// bounds and the pair pre-check, under implied weights, with additive
// characters, and under positive, negative and tree constraints; its report
// gives their score. Also the option checks, the sample of optimal trees,
// the report of a full buffer and the stop at a time-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "search/search.h"
#include "tests/support/random_matrices.h"
#include "tests/support/search_results.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

using Matrix = RandomMatrices::Matrix;
using Taxa = RandomMatrices::Taxa;
using Clades = std::vector<Taxa>;  // the clades of a tree, sorted

// The clades of tree i of the buffer (plain numbering, rooted on taxon 0):
// per internal node but the root the taxa below it.
Clades clades_of(int i) {
  const int* tree = gettre(i);
  std::vector<Taxa> below(static_cast<size_t>(nodz), 0);
  for (int t = 0; t < nt; ++t)
    for (int v = tree[t], steps = 0; v != nt && steps < nodz; v = tree[v], ++steps)
      below[static_cast<size_t>(v)] |= Taxa{1} << t;
  Clades c;
  for (int v = nt + 1; v < nodz; ++v)
    if (below[static_cast<size_t>(v)]) c.push_back(below[static_cast<size_t>(v)]);
  std::sort(c.begin(), c.end());
  return c;
}

// What a case asks of the trees beyond their score: groups that must be
// clades, groups that must not.
struct Demands {
  std::vector<Taxa> clades, not_clades;
  bool met(const Clades& c) const {
    auto has = [&](Taxa s) { return std::binary_search(c.begin(), c.end(), s); };
    for (const Taxa s : clades)
      if (!has(s)) return false;
    for (const Taxa s : not_clades)
      if (has(s)) return false;
    return true;
  }
};

struct EnumerationCase {
  const char* name;
  int taxa, rounds;
  const char* settings;  // run before the search (after the data)
  const char* options;   // of ienum
  int constraints;       // 0 none, 1 positive and negative groups, 2 a constraint tree
  bool additive;         // some characters additive
  bool continuous;       // a continuous character of one value in every taxon comes first
};

class ExactSearch : public QuietInterpreterTest,
                    public ::testing::WithParamInterface<EnumerationCase>,
                    protected RandomMatrices {
 protected:
  ExactSearch() : RandomMatrices(9091) {}
  // 2 to 4 states a character, one cell in 15 missing.
  Matrix random_matrix(int taxa, int chars) { return RandomMatrices::random_matrix(taxa, chars, 2, 4, 15); }
  // The constraint command of a case and what it demands.
  std::string constraints(int kind, int n, Demands& d) {
    if (kind == 1) {
      const Taxa in = random_set(n), out = random_set(n);
      d.clades.push_back(in);
      if (out != in) d.not_clades.push_back(out);
      return "force + [" + names(in) + "] - [" + names(out) + "]; constrain =;";
    }
    // A tree of nested groups: (T0 (T1 .. Tk) rest...) with a group inside.
    const Taxa outer = random_set(n);
    std::string text = "(T0 (";
    Taxa inner = 0;
    for (int t = 1; t < n; ++t)
      if (outer >> t & 1) {
        if (__builtin_popcount(inner) < 2 && pick(2)) inner |= Taxa{1} << t;
      }
    if (__builtin_popcount(inner) == 2 && inner != outer) {
      d.clades.push_back(inner);
      text += "(" + names(inner) + ") " + names(outer & ~inner);
    } else {
      text += names(outer);
    }
    text += ") " + names(((Taxa{1} << n) - 2) & ~outer) + ")";
    d.clades.push_back(outer);
    return "force = " + text + "; constrain =;";
  }

  // The matrix read after a continuous character of one value in every
  // taxon: the search data then hold no continuous character, the data set
  // does.
  static std::string with_constant_continuous(const Matrix& m) {
    const std::string text = xread_text(m);
    std::string out =
        "nstates 32; xread " + std::to_string(m[0].size() + 1) + " " + std::to_string(m.size()) + "\n&[cont]\n";
    for (size_t t = 0; t < m.size(); ++t) out += "T" + std::to_string(t) + " 2.5\n";
    return out + "&[num]\n" + text.substr(text.find('\n') + 1);
  }

  // The scores that `scores;` gives the trees in memory.
  std::vector<double> scores() { return ::reported_lengths(run("scores;")); }
};

TEST_P(ExactSearch, KeepsExactlyTheTreesThatEveryTreeShowsBest) {
  const EnumerationCase& k = GetParam();
  for (int round = 0; round < k.rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int n = k.taxa - round % 2;
    const Matrix m = random_matrix(n, 5 + pick(8));
    // Equal weights unless the case asks otherwise: in a program that runs
    // one case after another the weighting of the case before would stay.
    std::string setup = "mxram 60; piwe-; " + (k.continuous ? with_constant_continuous(m) : xread_text(m)) +
                        "\n collapse none; hold 140000; ";
    if (k.additive) setup += "ccode + 0 2 4;";
    run(setup);
    ASSERT_EQ(nt, n) << window.all();
    Demands demands;
    if (k.constraints) run(constraints(k.constraints, n, demands));
    run(k.settings);
    const std::vector<std::string> lines = run(std::string("ienum") + k.options + ";");
    std::set<Clades> found;
    for (int i = 0; i < trees_in_mem; ++i) found.insert(clades_of(i));
    ASSERT_EQ(static_cast<int>(found.size()), trees_in_mem) << "the same tree twice\n" << window.all();
    std::string report;
    for (const std::string& line : lines)
      if (line.rfind("Implicit enumeration,", 0) == 0) report = line;
    ASSERT_FALSE(report.empty()) << window.all();

    run("keep 0; constrain -; alltrees;");
    const std::vector<double> all = scores();
    ASSERT_EQ(static_cast<int>(all.size()), trees_in_mem) << window.all();
    double best = 1e30;
    for (int i = 0; i < trees_in_mem; ++i)
      if (demands.met(clades_of(i))) best = std::min(best, all[static_cast<size_t>(i)]);
    const double tolerance = best + suboptimal + 1e-6;
    std::set<Clades> wanted;
    for (int i = 0; i < trees_in_mem; ++i) {
      const Clades c = clades_of(i);
      if (demands.met(c) && all[static_cast<size_t>(i)] <= tolerance) wanted.insert(c);
    }
    EXPECT_EQ(found, wanted) << report;
    EXPECT_NE(report.find(std::string("score ") + fmt(dopiwe ? "%.5f" : "%.0f", best)), std::string::npos)
        << report << " best " << best;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExactSearch,
                         ::testing::Values(EnumerationCase{"plain", 8, 6, "", "", 0, false, false},
                                           EnumerationCase{"nine_taxa", 9, 1, "", "", 0, false, false},
                                           EnumerationCase{"no_lower_bounds", 8, 4, "", "-", 0, false, false},
                                           EnumerationCase{"no_pair_precheck", 7, 4, "", "!-", 0, false, false},
                                           EnumerationCase{"additive", 8, 4, "", "", 0, true, false},
                                           EnumerationCase{"suboptimal", 7, 4, "subopt 1;", "", 0, false, false},
                                           EnumerationCase{"implied_weights", 7, 4, "piwe=3;", "", 0, false, false},
                                           EnumerationCase{"implied_additive", 7, 3, "piwe=5;", "", 0, true, false},
                                           EnumerationCase{"groups", 8, 6, "", "", 1, false, false},
                                           EnumerationCase{"constraint_tree", 8, 6, "", "", 2, false, false},
                                           EnumerationCase{"five_and_four_taxa", 5, 2, "", "", 0, false, false},
                                           EnumerationCase{"constant_continuous", 7, 4, "", "", 0, true, true}),
                         [](const ::testing::TestParamInfo<EnumerationCase>& p) { return std::string(p.param.name); });

class IenumCommand : public QuietInterpreterTest {
 protected:
  void read_eight() {
    run("xread 6 8\nA 000000\nB 110000\nC 111000\nD 111100\nE 111110\nF 111111\nG 111111\nH 111111\n;"
        "collapse none;");
  }
  std::string last_error(const std::string& commands) {
    run(commands);
    return window.all();
  }
};

// Options are checked before any search.
TEST_F(IenumCommand, RefusesWrongOptionsAndSamplesOfSuboptimalTrees) {
  read_eight();
  EXPECT_NE(last_error("ienum x;").find("Wrong argument: x"), std::string::npos) << window.all();
  EXPECT_NE(last_error("subopt 1; ienum &;").find("A sample can be taken only for optimal trees (set suboptimal to 0)"),
            std::string::npos)
      << window.all();
  EXPECT_NE(last_error("subopt 0; collapse 3; ienum &;")
                .find("A sample can be taken only for uncollapsed trees (set collapse to \"none\")"),
            std::string::npos)
      << window.all();
}

// Nested groups that F, G and H close: the three resolutions of that triple
// are the optimal trees. A buffer that they fill reports an overflow; a
// smaller one with "&" holds a sample and names how many were met.
TEST_F(IenumCommand, ReportsOverflowAndSamples) {
  read_eight();
  run("hold 1000; ienum;");
  const int optimal = trees_in_mem;
  ASSERT_GT(optimal, 2) << window.all();
  EXPECT_TRUE(has(window.lines(), fmt("Implicit enumeration, %i trees found, score 6.", optimal))) << window.all();

  run(fmt("keep 0; hold %i; ienum;", optimal));
  EXPECT_EQ(trees_in_mem, optimal);
  EXPECT_TRUE(has(window.lines(), fmt("Implicit enumeration, %i trees found, score 6 (overflow).", optimal)))
      << window.all();

  run("keep 0; hold 2; ienum &;");
  EXPECT_EQ(trees_in_mem, 2);
  EXPECT_TRUE(
      has(window.lines(), fmt("Implicit enumeration, 2 trees found, score 6 (sampled from %i trees).", optimal)))
      << window.all();

  run("keep 0; hold 2; ienum;");
  EXPECT_EQ(trees_in_mem, 2);
  EXPECT_TRUE(has(window.lines(), "Implicit enumeration, 2 trees found, score 6 (overflow).")) << window.all();
}

// A clock that stands still (at the time the command started) until the
// first tree is stored and then runs five seconds a reading; or one that runs
// from the start.
time_t seconds = 0;
bool clock_runs_from_start = false;
time_t late_clock() { return clock_runs_from_start || trees_in_mem ? seconds += 5 : seconds; }

// Nine taxa whose characters are all inactive: nothing prunes, every tree is
// optimal. The time-out is looked at on every level: a run out of time stops
// within a few trees of the first one stored, not after the thousands under
// the partial tree of five taxa in hand. A run stopped before any complete
// tree keeps the tree of the upper bound whose score it reports.
TEST_F(IenumCommand, StopsAtATimeOutOnAnyLevelAndKeepsTheTreeItReports) {
  run("xread 2 9\nA 10\nB 10\nC 00\nD 10\nE 00\nF 01\nG 10\nH 00\nI 10\n;"
      "ccode ] .; collapse none; hold 100000; timeout 1;");
  Keep<time_t (*)()> clock(progress_now, late_clock);
  Keep<char> breaks(breakable, 1);

  clock_runs_from_start = false;
  seconds = time(nullptr);
  std::vector<std::string> lines = run("ienum;");
  EXPECT_TRUE(mentions(lines, "NOTE: implicit enumeration completed only")) << joined(lines);
  EXPECT_GE(trees_in_mem, 1) << joined(lines);
  EXPECT_LE(trees_in_mem, 2 * nt) << joined(lines);

  clock_runs_from_start = true;
  seconds = time(nullptr);
  lines = run("ccode [ .; keep 0; ienum;");
  const std::string prefix = "Implicit enumeration, 1 trees found, score ";
  const auto report =
      std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
  ASSERT_NE(report, lines.end()) << joined(lines);
  ASSERT_EQ(trees_in_mem, 1) << joined(lines);
  const double reported = std::stod(report->substr(prefix.size()));
  EXPECT_GT(reported, 0) << *report;
  EXPECT_EQ(reported_lengths(run("scores;")), std::vector<double>{reported}) << window.all();
}

}  // namespace
