// Auto-saving of trees: the interval and the alternation of the two files,
// their exact text, the taxon numbers written during a search and during a
// resampling, and files that cannot be opened or written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/search.h"
#include "tests/support/test_files.h"
#include "tests/support/test_session.h"
#include "tests/support/tree_test_util.h"
#include "trees/tree_store.h"

namespace {

// Drives autosave_the_results with a clock that the tests set by hand and compares the files it
// writes with their exact text. The fixture reads five taxa, swaps in fake_clock and a fixed
// program start, and keeps the replaced functions so that TearDown can put them back. A call of
// save_at moves the clock and asks for one save; the interval, the base name and the count of
// saves are globals that settle whether and where it is written. Trees come from the store or,
// during a resampling, from an array the test supplies.
time_t fake_now = 0;
time_t fake_clock() { return fake_now; }

class Autosave : public QuietInterpreterTest {
 protected:
  ScratchDir scratch;
  time_t (*saved_clock)() = nullptr;
  time_t (*saved_start)() = nullptr;

  void SetUp() override {
    QuietInterpreterTest::SetUp();
    run("xread 1 5 A 0 B 1 C 0 D 1 E 0;");
    ASSERT_NE(datatag, 0u);
    saved_clock = progress_now;
    progress_now = fake_clock;
    saved_start = tree_store_hooks.program_start;
    tree_store_hooks.program_start = [] { return time_t{1000}; };
    // The clock begins at the program start set above, so a save at 1060 comes 60 seconds in, just
    // when the interval set below has passed.
    fake_now = 1000;
    // This count picks the file: at 0 the next save goes to -1, at 1 to -2, at 2 to -1 again.
    did_some_autosave = 0;
    autosave_results = 60;
    autosave_filename = scratch.path("run");
  }
  // The clock comes back; what the test pointed at its own arrays goes with them.
  void TearDown() override {
    progress_now = saved_clock;
    tree_store_hooks.program_start = saved_start;
    backfrompack = nullptr;
    autosave_jak_trees = nullptr;
    autosave_num_jak_trees = 0;
    QuietInterpreterTest::TearDown();
  }

  std::string file(int n) const {
    const std::string name = autosave_filename + "-" + std::to_string(n);
    return std::filesystem::exists(name) ? file_text(name) : "(missing)";
  }
  void save_at(time_t when) {
    fake_now = when;
    autosave_the_results();
  }
};

// ((0 1) 2 (3 4)) and (0 (1 (2 (3 4)))).
const std::vector<int> FIRST = {6, 6, 5, 7, 7, 8, 5, 5, 0};
// An entry holds the parent of its node, but entry 5, the root's, holds the next free node: 9
// here, since nodes 5 to 8 are in use, and 8 in FIRST, whose last slot is unused.
const std::vector<int> SECOND = {5, 6, 7, 8, 8, 9, 5, 6, 7};

TEST_F(Autosave, AlternatesBetweenTwoFilesAtTheInterval) {
  store_tree(FIRST);
  const std::string one = "tread\n'trees saved at 60 secs.'\n(2 (0 1 )(3 4 ));\n";
  save_at(1059);
  EXPECT_EQ(file(1), "(missing)") << "the interval has not elapsed since the program started";
  save_at(1060);
  EXPECT_EQ(file(1), one);
  store_tree(SECOND);
  // The interval now runs from the last save: 1119 is 59 seconds after 1060. The title still
  // counts from the program start, hence 130 secs. for the save at 1130.
  save_at(1119);
  EXPECT_EQ(file(2), "(missing)");
  save_at(1130);
  EXPECT_EQ(file(2), "tread\n'trees saved at 130 secs.'\n(2 (0 1 )(3 4 ))*\n(0 (1 (2 (3 4 ))));\n");
  EXPECT_EQ(file(1), one);
  save_at(1190);
  EXPECT_EQ(did_some_autosave, 3);
  EXPECT_EQ(file(1).substr(0, 37), "tread\n'trees saved at 190 secs.'\n(2 (");
  autosave_results = 0;
  save_at(5000);
  EXPECT_EQ(did_some_autosave, 3) << "off";
}

TEST_F(Autosave, NoTreesGiveOnlyTheClosing) {
  save_at(2000);
  EXPECT_EQ(file(1), ";\n");
}

TEST_F(Autosave, SearchTreesAreWrittenWithTaxonNumbers) {
  // Entry i is the number written for terminal i, so the pair (0 1) of FIRST comes out as (4 3).
  std::vector<int> back = {4, 3, 2, 1, 0};
  backfrompack = back.data();
  doing_a_search = 1;
  packing_state.realntax = packing_state.ntax = 5;
  std::vector<int> flagged = FIRST;
  flagged[2] |= 1 << 31;  // marked by the search store: written like any other entry
  store_tree(flagged);
  store_tree(SECOND);
  save_at(1060);
  EXPECT_EQ(file(1), "tread\n'trees saved at 60 secs.'\n(2 (4 3 )(1 0 ))*\n(4 (3 (2 (1 0 ))));\n");
  // With taxa left out of the search the last tree is not written.
  packing_state.ntax = 4;
  save_at(1120);
  EXPECT_EQ(file(2), "tread\n'trees saved at 120 secs.'\n(2 (4 3 )(1 0 ));\n");
  EXPECT_EQ(trees_in_mem, 2);
  // TearDown leaves packing_state alone, so the two counts are made equal again here.
  packing_state.ntax = 5;
}

TEST_F(Autosave, ResamplingWritesTheReplicatesDone) {
  std::vector<int> a = FIRST, b = SECOND;
  std::vector<int*> reps = {a.data(), b.data()};
  // The reversed numbers are set up to show that they are not applied here: the replicates come
  // out with their own 0 1 2 3 4.
  std::vector<int> back = {4, 3, 2, 1, 0};
  backfrompack = back.data();
  jaking = doing_a_search = 1;
  autosave_jak_trees = reps.data();
  autosave_num_jak_trees = 2;
  store_tree(FIRST);
  save_at(1060);
  EXPECT_EQ(file(1), "tread\n'partial results for resampling (2 reps.)'\n(2 (0 1 )(3 4 ))*\n(0 (1 (2 (3 4 ))));\n");
  // One tree is still in the store, yet with no replicates done the file gets the closing alone.
  autosave_num_jak_trees = 0;
  save_at(1120);
  EXPECT_EQ(file(2), ";\n");
}

TEST_F(Autosave, FilesThatCannotBeOpenedOrWrittenTurnItOff) {
  struct Case {
    const char* what;
    std::string base;
    const char* verb;
  };
  // The link opens normally but writing to /dev/full fails for lack of space, which separates the
  // write error from the open error. Its name ends in -1 because the count of saves is set back to
  // 0 for each case.
  ASSERT_EQ(symlink("/dev/full", scratch.path("full-1").c_str()), 0);
  store_tree(FIRST);
  const Case cases[] = {{"no such directory", scratch.path("none/run"), "open"},
                        {"device full", scratch.path("full"), "write"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    did_some_autosave = 0;
    autosave_results = 60;
    autosave_filename = c.base;
    window.shown.clear();
    save_at(fake_now + 100);
    EXPECT_EQ(autosave_results, 0);
    const std::vector<std::string> expected = {
        "", "------------------------",
        "NOTE: cannot " + std::string(c.verb) + " file " + c.base + "-1 for auto-saving;",
        "      auto-saving turned off!", "------------------------"};
    EXPECT_EQ(window.lines(), expected);
    window.shown.clear();
    // Another 100 seconds would make a save due, but the interval is now 0, so nothing is tried or
    // reported.
    save_at(fake_now + 100);
    EXPECT_TRUE(window.lines().empty()) << "the note comes once";
  }
}

TEST_F(Autosave, AFailedWriteKeepsTheOlderFileAndCountsAsAnError) {
  store_tree(FIRST);
  store_tree(SECOND);
  did_some_autosave = 1;  // the next file is the -2 file
  // Puts the last save 100 seconds before the attempt, so that it is due under the interval of 60.
  last_autosave = 1000;
  const std::string older = scratch.write("run-2", "tread\n'trees saved at 1 secs.'\n(0 1 2 3 4 );\n");
  const int errors_before = errors_caught;
  {
    DiskFullAt full(20);
    save_at(1100);
  }
  EXPECT_EQ(autosave_results, 0);
  // The -2 file was the target of the failed save and must still hold its former text in full.
  EXPECT_EQ(file_text(older), "tread\n'trees saved at 1 secs.'\n(0 1 2 3 4 );\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.dir()), {}), 1) << "nothing is left beside it";
  EXPECT_EQ(errors_caught, errors_before + 1);
  EXPECT_TRUE(mentions(window.lines(), "NOTE: cannot write file " + older + " for auto-saving;")) << window.all();
}

}  // namespace
