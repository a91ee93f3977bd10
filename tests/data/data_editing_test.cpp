// Cells set by hand change exactly the cells asked; random missing entries;
// permutations keep each column's states and are undone exactly; bad input
// is refused with its message and leaves the cells alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"
#include "tests/support/test_session.h"

namespace {

using Cells = std::vector<std::vector<uint32_t>>;

// Edits the matrix through the "xread=" and xperm commands and compares full snapshots of it taken
// before and after. Since cells() copies the whole matrix, a change to a cell that was not asked
// for fails a test just as a missing change does. The ccodetag marker is followed as well, because
// edits can leave the derived values waiting to be recomputed.
class DataEditing : public QuietInterpreterTest {
 protected:
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    run("xread 5 6\nA 01201\nB 10210\nC 11100\nD 00011\nE 21012\nF 12120\n;\n");
    ASSERT_NE(datatag, 0u) << window.all();
  }
  // Returns a copy indexed by taxon and then character, which later commands cannot alter.
  static Cells cells() {
    Cells m(static_cast<size_t>(nt), std::vector<uint32_t>(static_cast<size_t>(nc)));
    for (int t = 0; t < nt; ++t)
      for (int c = 0; c < nc; ++c) m[static_cast<size_t>(t)][static_cast<size_t>(c)] = matrix_cell(t, c);
    return m;
  }
};

TEST_F(DataEditing, CellsSetByHandChangeOnlyThoseAsked) {
  // Commands name the character first and the taxon second, the reverse of the pairs in this
  // table. A cell is a set of bits, one per state: 0 is 1, 1 is 2 and 2 is 4, so "01" gives 3 and
  // "[12]" gives 6. Empty brackets select all the taxa, and taxa can be given by name, as B and D
  // for 1 and 3.
  const struct {
    const char* command;
    std::vector<std::pair<int, int>> cells;  // (taxon, character) that change
    uint32_t value;
    bool recomputed;
  } cases[] = {
      {"xread=3 5 01;", {{5, 3}}, 3u, true},
      {"xread=!3 5 [12];", {{5, 3}}, 6u, false},
      {"xread=[0 1] [] ?;",
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}},
       MISSING,
       true},
      {"xread=4 [B D] 2;", {{1, 4}, {3, 4}}, 4u, true},
  };
  for (const auto& k : cases) {
    // Taken afresh for each case, because the edits pile up from one case to the next.
    Cells want = cells();
    for (auto [t, c] : k.cells) want[static_cast<size_t>(t)][static_cast<size_t>(c)] = k.value;
    run(k.command);
    EXPECT_EQ(cells(), want) << k.command << ": " << window.all();
    // The "!" form leaves the tag at 0; the edit after it, without "!", must make it nonzero
    // again.
    EXPECT_EQ(ccodetag != 0, k.recomputed) << k.command;
  }
  // "==" recomputes what "!" left waiting.
  run("xread=!0 0 2; xread==;");
  EXPECT_NE(ccodetag, 0);
}

TEST_F(DataEditing, BadInputIsRefused) {
  const struct {
    const char* command;
    const char* message;
  } cases[] = {
      {"xread=3 5 ;", "You must specify a state"},
      {"xread=3 5 x;", "Found alien char. for ch. 3, taxon 5: 'x'"},
      {"xread=3 [0 1 5;", "Expected closing brackets to end taxon list"},
      {"xread=?0 0.5;", "Probability for char,tax must be 0 < P <= 1"},
      {"xread=?1 1.5;", "Probability for char,tax must be 0 < P <= 1"},
  };
  // Taken once for all the cases, so damage done by one refused command would also show in those
  // after it.
  const Cells before = cells();
  for (const auto& k : cases) {
    const std::vector<std::string> lines = run(k.command);
    EXPECT_TRUE(mentions(lines, k.message)) << k.command << ": " << window.all();
    EXPECT_EQ(cells(), before) << k.command;
  }
}

TEST_F(DataEditing, EveryCellMissingWithCertainty) {
  // Probability 1 is the highest accepted value, and makes the result independent of the random
  // draws.
  run("xread=?1 1;");
  for (const auto& row : cells())
    for (uint32_t v : row) EXPECT_EQ(v, MISSING);
}

TEST_F(DataEditing, PermutationsKeepColumnsAndAreUndone) {
  for (const char* seed : {"rseed 0;", "rseed 5;"}) {
    run(seed);
    const Cells before = cells();
    const std::vector<std::string> lines = run("xperm;");
    EXPECT_TRUE(has(lines, "Random permutation of states completed")) << window.all();
    const Cells after = cells();
    for (int c = 0; c < nc; ++c) {
      std::vector<uint32_t> a, b;
      for (int t = 0; t < nt; ++t) {
        a.push_back(before[static_cast<size_t>(t)][static_cast<size_t>(c)]);
        b.push_back(after[static_cast<size_t>(t)][static_cast<size_t>(c)]);
      }
      // Sorting removes the order of the taxa, so equal columns mean that the states were only
      // moved among taxa and none was lost or changed.
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      EXPECT_EQ(a, b) << seed << " char " << c;
    }
    // The way back must be exact, cell by cell, and must also clear the flag that says the data
    // are permuted.
    run("xperm-;");
    EXPECT_EQ(cells(), before) << seed;
    EXPECT_EQ(datisperm, 0);
  }
  // A second xperm undoes the first before drawing anew; one marked taxon changes nothing.
  const Cells before = cells();
  // Were the first permutation not undone, its shuffled cells would remain here, since a single
  // marked taxon has no other to exchange states with.
  run("xperm; xperm / 2;");
  EXPECT_EQ(cells(), before);
}

}  // namespace
