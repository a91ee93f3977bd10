// Reconstructions drawn by recons: one drawn at random against the full list
// of the same character, and an enumeration too long to wait for stopped by
// a key pressed in the window.
#include <gtest/gtest.h>

#include <map>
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
