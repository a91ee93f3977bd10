// Reconstructions drawn by recons: one drawn at random against the full list
// of the same character, the number listed against an enumeration of every
// assignment of states to the internal nodes, and an enumeration too long
// to wait for stopped by a key pressed in the window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

// Eight taxa whose single character has eight most parsimonious
// reconstructions on the tree.
const char* const EIGHT = "xread 1 8 A 0 B 1 C 2 D 0 E 1 F 2 G 0 H 1 ;tread (((A B)(C D))((E F)(G H)));";

// The drawings printed: their titles, and the lines under each title.
struct Drawings {
  std::vector<std::string> titles, bodies;
};

Drawings drawings_of(const std::vector<std::string>& lines) {
  Drawings d;
  for (const std::string& line : lines) {
    if (line.rfind("Tree 0, char. 0", 0) == 0) {
      d.titles.push_back(line);
      d.bodies.emplace_back();
    } else if (!d.bodies.empty() && !line.empty()) {
      d.bodies.back() += line + "\n";
    }
  }
  return d;
}

class Reconstructions : public QuietInterpreterTest {};

TEST_F(Reconstructions, RandomDrawIsOneOfAllAndReachesEveryOne) {
  run(EIGHT);
  const Drawings all = drawings_of(run("recons 0;"));
  ASSERT_EQ(all.bodies.size(), 8u) << window.all();
  const std::set<std::string> every(all.bodies.begin(), all.bodies.end());
  ASSERT_EQ(every.size(), 8u);
  std::map<std::string, int> drawn;
  for (int seed = 1; seed <= 100; ++seed) {
    const Drawings one = drawings_of(run("rseed " + std::to_string(seed) + ";recons * 0;"));
    ASSERT_EQ(one.bodies.size(), 1u) << "seed " << seed << "\n" << window.all();
    EXPECT_EQ(one.titles[0], "Tree 0, char. 0 (a randomly chosen reconstruction)");
    EXPECT_TRUE(every.count(one.bodies[0])) << "seed " << seed << " drew no reconstruction of the list:\n"
                                            << one.bodies[0];
    ++drawn[one.bodies[0]];
    // The same seed draws the same reconstruction.
    if (seed == 7) {
      EXPECT_EQ(drawings_of(run("rseed 7;recons * 0;")).bodies, one.bodies);
    }
  }
  EXPECT_EQ(drawn.size(), every.size()) << "some reconstructions are never drawn";
  // The random draw was for that command only.
  EXPECT_EQ(drawings_of(run("recons 0;")).bodies, all.bodies);
}

TEST_F(Reconstructions, RandomDrawUnderSelfWeighting) {
  // The root takes 0 (one gain) or 1 (one loss): two reconstructions.
  run("xread 1 4 A 0 B 0 C 1 D 1 ;piwe+3;tread ((A B) (C D));");
  std::set<std::string> seen;
  for (int seed = 1; seed <= 20; ++seed) {
    const std::vector<std::string> lines = run("rseed " + std::to_string(seed) + ";recons * 0;");
    int listed = 0;
    for (const std::string& line : lines)
      if (line.rfind("Character 0, reconstruction ", 0) == 0) {
        ++listed;
        seen.insert(line);
      }
    EXPECT_EQ(listed, 1) << window.all();
  }
  EXPECT_EQ(seen, (std::set<std::string>{"Character 0, reconstruction 0:", "Character 0, reconstruction 1:"}));
}

// A random tree of the taxa A, B, C... with one character: its text, the
// children of each internal node (nodes numbered from the taxa on, the root
// last) and the cells (-1 missing).
struct RandomCase {
  std::string tree;
  std::vector<std::vector<int>> children;
  std::vector<int> cells;
};

RandomCase random_case(std::mt19937& draw, int taxa, int states, bool polytomies) {
  RandomCase c;
  std::vector<std::string> text;
  std::vector<int> node;
  for (int t = 0; t < taxa; ++t) {
    text.emplace_back(1, static_cast<char>('A' + t));
    node.push_back(t);
    c.cells.push_back(draw() % 8 == 0 ? -1 : static_cast<int>(draw() % states));
  }
  while (text.size() > 1) {
    const size_t joined = polytomies && text.size() > 2 && draw() % 3 == 0 ? 3 : 2;
    std::string group = "(";
    std::vector<int> kids;
    for (size_t k = 0; k < joined; ++k) {
      const size_t at = draw() % text.size();
      group += (k ? " " : "") + text[at];
      kids.push_back(node[at]);
      text.erase(text.begin() + static_cast<long>(at));
      node.erase(node.begin() + static_cast<long>(at));
    }
    text.push_back(group + ")");
    node.push_back(taxa + static_cast<int>(c.children.size()));
    c.children.push_back(kids);
  }
  c.tree = text[0];
  return c;
}

// The number of assignments of single states to the internal nodes whose
// cost is the least: |i - j| for an additive character, 1 for any change
// otherwise; a terminal costs its distance from its parent's state.
long long least_cost_assignments(const RandomCase& c, int states, bool additive) {
  const int taxa = static_cast<int>(c.cells.size()), inner = static_cast<int>(c.children.size());
  auto change = [&](int i, int j) { return additive ? std::abs(i - j) : (i != j); };
  std::vector<int> at(static_cast<size_t>(inner), 0);
  long long count = 0;
  int least = 1 << 30;
  for (;;) {
    int cost = 0;
    for (int v = 0; v < inner; ++v)
      for (int k : c.children[static_cast<size_t>(v)]) {
        if (k >= taxa)
          cost += change(at[static_cast<size_t>(v)], at[static_cast<size_t>(k - taxa)]);
        else if (c.cells[static_cast<size_t>(k)] >= 0)
          cost += change(at[static_cast<size_t>(v)], c.cells[static_cast<size_t>(k)]);
      }
    if (cost < least) {
      least = cost;
      count = 0;
    }
    count += cost == least;
    int v = 0;
    while (v < inner && ++at[static_cast<size_t>(v)] == states) at[static_cast<size_t>(v++)] = 0;
    if (v == inner) break;
  }
  return count;
}

TEST_F(Reconstructions, EveryOneOfLeastCostIsListed) {
  std::mt19937 draw(20261230);
  for (int round = 0; round < 300; ++round) {
    const bool additive = round % 3 != 2, polytomies = round % 4 == 3;
    const int taxa = 4 + round % 4, states = 3 + round % 3;
    const RandomCase c = random_case(draw, taxa, states, polytomies);
    // The states the enumeration may give: those up to the highest observed.
    int highest = 0;
    for (int cell : c.cells) highest = std::max(highest, cell);
    std::string commands = "xread 1 " + std::to_string(taxa);
    for (int t = 0; t < taxa; ++t)
      commands += std::string(" ") + static_cast<char>('A' + t) + " " +
                  (c.cells[static_cast<size_t>(t)] < 0 ? "?" : std::to_string(c.cells[static_cast<size_t>(t)]));
    commands += std::string(" ;ccode ") + (additive ? "+" : "-") + " 0;keep 0;tread " + c.tree + ";recons 0;";
    const Drawings listed = drawings_of(run(commands));
    const long long expected = least_cost_assignments(c, highest + 1, additive);
    EXPECT_EQ(static_cast<long long>(listed.bodies.size()), expected)
        << (additive ? "additive" : "non-additive") << " character on " << c.tree << ": " << commands;
  }
}

// A window that, like the real one, learns of a key only when the program
// lets it take its pending events.
class EscapeOnEvents : public RecordingWindow {
 public:
  void loopPending() override { key = 0xFF1B; }
};

time_t fake_now = 1000000;
time_t ticking_clock() { return fake_now += 2; }

TEST_F(Reconstructions, EscapeStopsALongEnumeration) {
  // 32 taxa: 512 reconstructions of the character.
  std::string rows, blocks[4];
  for (int t = 0; t < 32; ++t) rows += " T" + std::to_string(t) + " " + std::to_string(t % 8 % 3);
  for (int b = 0; b < 4; ++b) {
    auto taxon = [&](int k) { return "T" + std::to_string(8 * b + k); };
    blocks[b] = "(((" + taxon(0) + " " + taxon(1) + ")(" + taxon(2) + " " + taxon(3) + "))((" + taxon(4) + " " +
                taxon(5) + ")(" + taxon(6) + " " + taxon(7) + ")))";
  }
  run("xread 1 32" + rows + " ;tread ((" + blocks[0] + blocks[1] + ")(" + blocks[2] + blocks[3] + "));");
  ASSERT_EQ(trees_in_mem, 1) << window.all();
  EscapeOnEvents escaping;
  escaping.install();
  Keep<time_t (*)()> clock(progress_now, ticking_clock);
  report_status = breakable = 1;
  xolpivot("recons 0;");
  const std::vector<std::string> lines = escaping.lines();
  EXPECT_TRUE(has(lines, "User interrupt...")) << escaping.all();
  int drawn = 0;
  for (const std::string& line : lines) drawn += line.rfind("Tree 0, char. 0, reconstruction", 0) == 0;
  EXPECT_LT(drawn, 512) << escaping.all();
}

}  // namespace
