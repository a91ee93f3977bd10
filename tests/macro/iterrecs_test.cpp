// iterrecs lists exactly the most parsimonious reconstructions: every
// assignment of states (or values on a grid) to the nodes of small trees is
// tried, those of least length kept, and the set compared with the lines the
// command's body prints. Characters of each kind: non-additive, additive,
// step-matrix, continuous, with missing and polymorphic cells, and with
// states forced or forbidden at internal nodes.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/data.h"
#include "macro/macro.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

using Recon = std::vector<int>;  // one value per node slot (-1: absent taxon)

// Six taxa: character 0 continuous, 1-3 non-additive (with polymorphic and
// missing cells), 4 additive, 5 step matrix.
const char* const DATA =
    "nstates 32; xread 'reconstructions' 6 6\n"
    "&[cont]\nA 0.0\nB 3.0\nC 1.0-2.0\nD 4.0\nE ?\nF 2.0\n"
    "&[num]\nA 0 0 0 0 ?\nB 1 [01] 1 2 1\nC 2 1 ? 3 2\nD 1 2 1 0 2\nE 0 [12] 2 1 1\nF 2 1 0 3 0\n;\n"
    "ccode + 4; costs 5 = 0>1 1 1>0 2 0>2 3 2>0 1 1>2 1 2>1 2; ccode ( 5;";

const char* const TREES[] = {
    "(A (B (C (D (E F)))))",
    "((A B) (C D) (E F))",
    "(A (B C) (D E F))",
    "((A C) ((B E) (D F)))",
};

class Reconstructions : public QuietInterpreterTest {
 protected:
  // The reconstructions the body printed, one per "R" line.
  std::set<Recon> listed(const std::string& head, const std::string& before = "", bool repeats = false) {
    const int* tree = mem_tree[0];
    const int nodes = tree[nt];
    std::string body = "quote R";
    for (int v = 0; v < nodes; ++v) body += " 'r[" + std::to_string(v) + "]'";
    body += ";set s recsteps;quote S 's'";
    std::set<Recon> found;
    for (const std::string& line : run(before + "iterrecs " + head + " r " + body + "; endrecs;")) {
      if (line.rfind("S ", 0) == 0) {
        EXPECT_EQ(std::stod(line.substr(2)), least_length);
      }
      if (line.rfind("R ", 0) != 0) continue;
      std::istringstream in(line.substr(2));
      Recon r;
      double x;
      for (int v = 0; v < nodes && in >> x; ++v)
        r.push_back(v < nt && !tree[v] ? -1 : static_cast<int>(x * 1000 + 0.5));
      EXPECT_TRUE(found.insert(r).second || repeats) << "listed twice: " << line;
    }
    return found;
  }

  // Every assignment of the candidate values; those of least length.
  static std::set<Recon> brute_force(int c, const std::vector<unsigned>& allowed_internal) {
    const int* tree = mem_tree[0];
    const int nodes = tree[nt];
    const CharCode& cc = charcodes[c];
    std::vector<std::vector<int>> choices(static_cast<size_t>(nodes));
    const int top = cc.continuous ? 4 : cc.numstates - 1;
    const int unit = cc.continuous ? 1000 : 1;
    for (int v = 0; v < nodes; ++v) {
      if (v < nt && !tree[v]) {
        choices[v] = {-1};
        continue;
      }
      for (int s = 0; s <= top; ++s) {
        const int value = s * unit;
        if (v >= nt) {
          if (!cc.continuous && !(allowed_internal[v] & (1u << s))) continue;
          choices[v].push_back(value);
          continue;
        }
        const uint32_t cell = matrix_cell(v, c);
        const bool in_cell = cc.continuous
                                 ? value >= static_cast<int>(cell & 0xFFFF) && value <= static_cast<int>(cell >> 16)
                                 : (cell & (1u << s)) != 0;
        if (in_cell) choices[v].push_back(value);
      }
    }
    auto step = [&](int from, int to) {
      if (cc.continuous) return std::abs(from - to);
      if (from == to) return 0;
      if (cc.sankoff) return cc.costs[from][to];
      return cc.additive ? std::abs(from - to) : 1;
    };
    std::set<Recon> best;
    int least = INT_MAX;
    Recon r(static_cast<size_t>(nodes));
    std::vector<size_t> at(static_cast<size_t>(nodes), 0);
    for (;;) {
      for (int v = 0; v < nodes; ++v) r[v] = choices[v][at[v]];
      int length = 0;
      for (int v = 0; v < nodes; ++v)
        if (v != nt && r[v] >= 0) length += step(r[tree[v]], r[v]);
      if (length < least) {
        least = length;
        best.clear();
      }
      if (length == least) best.insert(r);
      int v = 0;
      while (v < nodes && ++at[v] == choices[v].size()) at[v++] = 0;
      if (v == nodes) break;
    }
    least_length = cc.continuous ? least / 1000.0 : least;
    if (cc.continuous) return best;
    std::set<Recon> in_thousandths;  // as listed reads them
    for (Recon x : best) {
      for (int& v : x)
        if (v > 0) v *= 1000;
      in_thousandths.insert(x);
    }
    return in_thousandths;
  }
  static inline double least_length = 0;  // of the last brute force, in the user's units

  void SetUp() override {
    QuietInterpreterTest::SetUp();
    run(DATA);
    run("macro=; macfloat 3; var: r[20] s;");
  }
};

TEST_F(Reconstructions, EveryKindOfCharacterAgreesWithBruteForce) {
  for (const char* text : TREES) {
    run(std::string("keep 0; tread ") + text + ";");
    const std::vector<unsigned> free(static_cast<size_t>(mem_tree[0][nt]), ~0u);
    for (int c = 0; c < 6; ++c) {
      SCOPED_TRACE(std::string(text) + " char " + std::to_string(c));
      const std::set<Recon> expected = brute_force(c, free);
      ASSERT_FALSE(expected.empty());
      const std::string head = "0 " + std::to_string(c) + (c == 0 ? " *1" : "");
      EXPECT_EQ(listed(head), expected);
      // Random resolutions give most parsimonious reconstructions only.
      const std::set<Recon> drawn = listed(head + " \\ 25", "", true);
      EXPECT_FALSE(drawn.empty());
      for (const Recon& r : drawn) EXPECT_TRUE(expected.count(r)) << "not most parsimonious";
    }
  }
}

// Under "&" the array's internal cells force (a state), forbid (minus the
// state; -0.5 forbids state 0) or leave free (missing).
TEST_F(Reconstructions, ConstraintsAgreeWithBruteForce) {
  run("keep 0; tread ((A B) (C D) (E F));");
  const int nodes = mem_tree[0][nt];
  struct Case {
    int c, node;
    double value;
  } cases[] = {{1, 6, 2}, {1, 7, -1}, {2, 6, -0.5}, {4, 8, 0}, {5, 7, -2}, {3, 9, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE("char " + std::to_string(k.c) + " node " + std::to_string(k.node));
    std::vector<unsigned> allowed(static_cast<size_t>(nodes), ~0u);
    const int s = static_cast<int>(k.value < 0 ? -k.value : k.value);
    allowed[k.node] = k.value >= 0 ? 1u << s : ~(1u << s);
    const std::set<Recon> expected = brute_force(k.c, allowed);
    ASSERT_FALSE(expected.empty());
    std::string before = "set r[0] -1; ";
    for (int v = nt; v < nodes; ++v)
      before +=
          "set r[" + std::to_string(v) + "] " + (v == k.node ? "(" + std::to_string(k.value) + ")" : "missing") + "; ";
    const std::set<Recon> found = listed("0 " + std::to_string(k.c) + " &", before);
    EXPECT_EQ(found, expected);
  }
}

}  // namespace
