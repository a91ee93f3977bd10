// Rebuilding judged by its results: from a Wagner tree of a random matrix it
// never ends with a tree longer than the start, and every tree it keeps has
// the score it reports as the length report gives it (all within the
// tolerance when all trees are kept); clipped clades of several taxa put
// back as well. Also the settings listing and the option checks.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "search/build/build.h"
#include "search/search.h"
#include "tests/support/search_results.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

class Rebuilding : public QuietInterpreterTest {
 protected:
  // The generator starts from a fixed seed, and a new fixture object is built for every test, so a
  // test draws the same matrices whether it runs alone or after the other one.
  std::mt19937 rng{515};
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  void read_random(int taxa, int chars) {
    std::vector<std::vector<uint32_t>> m(static_cast<size_t>(taxa), std::vector<uint32_t>(static_cast<size_t>(chars)));
    // A cell is a state set with a single bit: 1, 2 or 4 for states 0, 1 and 2. There are no
    // missing entries or polymorphisms.
    for (auto& row : m)
      for (auto& cell : row) cell = 1u << pick(3);
    run("keep 0; " + xread_text(m) + " hold 100; collapse none;");
    ASSERT_EQ(nt, taxa) << window.all();
  }
  // The score of the "Saved N trees, best score S" line (-1: none).
  static double saved_score(const std::vector<std::string>& lines) {
    // A line counts when "Saved " stands at its very start. The 11 skipped characters are the
    // length of "best score ", so "Saved 3 trees, best score 57" gives 57.
    for (const std::string& line : lines)
      if (line.rfind("Saved ", 0) == 0) {
        std::istringstream in(line.substr(line.find("best score ") + 11));
        double s = -1;
        in >> s;
        return s;
      }
    return -1;
  }
};

TEST_F(Rebuilding, NeverKeepsATreeLongerThanTheStartAndKeepsWhatItReports) {
  // Ten rounds over five option strings run each string twice, on different matrices. The fourth
  // is the one without "nokeep", which the checks below rely on.
  const char* options[] = {"nohybrid nokeep cycles 15", "nohybrid nokeep cycles 15 size 4 clip 2-6",
                           "nohybrid nokeep cycles 10 size 3 noancfirst", "nohybrid cycles 10 keep",
                           "nohybrid nokeep cycles 10 size 5 pclip 40 reset 3+0"};
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    read_random(10 + pick(10), 15 + pick(15));
    run(std::string("rseed ") + std::to_string(round + 1) + "; mult 1 = wagner;");
    // The starting length has to be read before rebuilding, because the later length report
    // describes the trees that rebuilding left in memory.
    const double start = reported_lengths(run("length;")).at(0);
    const std::string option = options[round % 5];
    const std::vector<std::string> lines = run("rebuild = " + option + ";");
    const double best = saved_score(lines);
    // A missing "Saved" line gives -1, which would pass the comparison with the start, so it is
    // ruled out first.
    ASSERT_GE(best, 0) << window.all();
    EXPECT_LE(best, start);
    const std::vector<double> lengths = reported_lengths(run("length;"));
    // One length per tree in memory shows that no kept tree escapes the checks in the loop.
    ASSERT_EQ(static_cast<int>(lengths.size()), trees_in_mem);
    ASSERT_GT(trees_in_mem, 0);
    double least = 1e30;
    for (const double length : lengths) {
      least = std::min(least, length);
      EXPECT_GE(length, best);
      // With "nokeep" every tree must have the reported score. With "keep" longer trees may stay,
      // so there the score is a lower bound for each tree.
      if (option.find("nokeep") != std::string::npos) {
        EXPECT_EQ(length, best) << option;
      }
    }
    // The lower bound in the loop would also hold for a reported score that no tree reaches; this
    // asks that some kept tree has exactly that score.
    EXPECT_EQ(least, best) << option;
  }
}

TEST_F(Rebuilding, ListsItsSettingsAndRefusesWrongOptions) {
  read_random(20, 10);
  const std::vector<std::string> listed = run("rebuild: ;");
  const std::vector<std::string> want = {
      "Settings for tree-rebuilding:", "    * 4000 cycles, clipping 20% of clades (i.e. 2-7 clades), with 1 taxa",
      "    * After 500 cycles without matching score, resetting to best tree",
      "    * Hybridizing results 6 times, with a sample size of 50",
      "    * Keeping only the best trees found by rebuilding"};
  for (const std::string& line : want) EXPECT_TRUE(has(listed, line)) << line << "\n" << window.all();
  // The range is given the wrong way round on purpose: 7-3 must be stored as minimum 3 and maximum
  // 7, and listed as 3-7.
  run("rebuild: clip 7-3 size 4 noreset nohybrid keep findscore 12;");
  EXPECT_EQ(rebuild_abs_min, 3);
  EXPECT_EQ(rebuild_abs_clips, 7);
  const std::vector<std::string> again = run("rebuild:;");
  for (const char* line :
       {"    * 4000 cycles, clipping 3-7 clades, with 4 taxa (or less)",
        "    * Clipped ancestors re-inserted before their clipped members",
        "    * Abandoning search as soon as score 12 found", "    * Keeping all the trees found by rebuilding"})
    EXPECT_TRUE(has(again, line)) << line << "\n" << window.all();
  // After "noreset" the line about resetting has to vanish from the listing, not just change its
  // number.
  EXPECT_FALSE(mentions(again, "resetting")) << window.all();
  for (const auto& [command, message] : std::vector<std::pair<std::string, std::string>>{
           {"rebuild: clip 0;", "Give absolute number of taxa to clip, as range (min-max)"},
           {"rebuild: clip 51;", "Give absolute number of taxa to clip, as range (min-max)"},
           {"rebuild: pclip 60;", "Give percentage of taxa to clip (0-50)"},
           {"rebuild: sample 1;", "Give number of trees to use for hybridizations (2 or more!)"},
           {"rebuild: frobnicate;", "Unidentified string in rebuild options:"},
           {"rebuild 5;", "Give rebuild options with \":\" or \"=\";"}}) {
    run(command);
    EXPECT_TRUE(mentions(window.lines(), message)) << command << "\n" << window.all();
  }
  // A correct option still takes effect after the refusals, and with no tree in memory it is clear
  // that none of the option commands above started a search.
  run("rebuild: cycles 10;");
  EXPECT_EQ(rebuild_cycles, 10);
  EXPECT_EQ(trees_in_mem, 0);
}

}  // namespace
