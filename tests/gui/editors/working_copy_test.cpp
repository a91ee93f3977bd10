// The data editors' working copy without a display: what loading takes from
// the matrix, what writing back changes (exactly the cells edited, compared
// with the matrix before, cell by cell), cells with ten or more states, rows
// of continuous and landmark characters left alone, and the copy kept intact
// while the arena is given back and made anew.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "gui/editors/working_copy_model.h"
#include "tests/support/test_files.h"
#include "tests/support/test_session.h"

namespace {

// Four taxa: a continuous character (0), six discrete ones (1 to 6) and a
// landmark configuration (7). Character 5 holds a cell of ten and more
// states for taxon B ([0A]); character 6 a polymorphic cell and a missing one.
const char* const MIXED =
    "nstates 32; xread 8 4\n"
    "&[cont]\nA 1.5\nB 2\nC ?\nD 3\n"
    "&[num]\n"
    "A 01230[01]\n"
    "B 1023[0A]?\n"
    "C 210112\n"
    "D 331023\n"
    "&[landmark 2D]\nA 0,0 1,0\nB 0,1 1,0\nC 1,0 1,1\nD 0,0 2,0\n;\nproc/;\n";

class WorkingCopy : public QuietInterpreterTest {
 protected:
  ScratchDir scratch;
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    // From a file: in command text a comma would end the command.
    run("proc " + scratch.write("mixed.xol", MIXED) + ";");
    ASSERT_EQ(nc, 8) << window.all();
    ASSERT_EQ(nt, 4);
    data_editing = DataEditing{};
  }
  void TearDown() override {
    release_editing_memory();
    QuietInterpreterTest::TearDown();
  }
  // Every cell of the matrix, character by character.
  static std::vector<uint32_t> cells() {
    std::vector<uint32_t> all;
    for (int c = 0; c < nc; ++c)
      for (int t = 0; t < nt; ++t) all.push_back(matrix_cell(t, c));
    return all;
  }
  static size_t at(int c, int t) { return static_cast<size_t>(c) * static_cast<size_t>(nt) + static_cast<size_t>(t); }
};

TEST_F(WorkingCopy, DiscreteCharactersAreTheEditedOnes) {
  EXPECT_FALSE(is_discrete_character(0));
  for (int c = 1; c <= 6; ++c) EXPECT_TRUE(is_discrete_character(c)) << c;
  EXPECT_FALSE(is_discrete_character(7));
  EXPECT_EQ(first_discrete_character(), 1);
  EXPECT_EQ(discrete_before(1), -1);
  EXPECT_EQ(discrete_after(6), -1);
  EXPECT_EQ(discrete_after(0), 1);
  EXPECT_EQ(discrete_before(7), 6);
}

// Loading stops at the cell of ten and more states unless the user agreed to
// see it as missing; then every discrete cell is the matrix's, missing as
// EDIT_MISSING, and the rows of other characters stay empty.
TEST_F(WorkingCopy, LoadingTakesTheDiscreteCells) {
  take_editing_memory();
  EXPECT_EQ(load_edited_data(), 0);
  data_editing.ignore_large_states = 1;
  ASSERT_EQ(load_edited_data(), 1);
  const struct {
    int c, t;
    uint16_t want;
  } table[] = {
      {1, 0, 1},
      {2, 0, 2},
      {6, 0, 3},             // states 0, 1, and the set {0, 1}
      {5, 1, EDIT_MISSING},  // ten and more states: missing
      {6, 1, EDIT_MISSING},  // missing
      {5, 3, 1 << 2},
      {6, 3, 1 << 3},  // states 2 and 3
      {0, 0, 0},
      {7, 2, 0},  // continuous and landmark rows: not loaded
  };
  for (const auto& r : table) EXPECT_EQ(data_editing.cell(r.c, r.t), r.want) << r.c << "," << r.t;
}

// Edits of a few cells reach the matrix, and nothing else changes: the
// continuous and landmark rows, the cells left alone, the cell of ten and
// more states only when it was shown as missing.
TEST_F(WorkingCopy, WritingBackChangesExactlyTheEditedCells) {
  set_charcodes();  // derived values up to date, so that a change must clear them
  take_editing_memory();
  data_editing.ignore_large_states = 1;
  ASSERT_EQ(load_edited_data(), 1);
  const std::vector<uint32_t> before = cells();
  EXPECT_EQ(write_edited_data(), 1) << "the cell of ten and more states goes missing";
  std::vector<uint32_t> want = before;
  want[at(5, 1)] = MISSING;
  EXPECT_EQ(cells(), want);
  EXPECT_EQ(write_edited_data(), 0) << "nothing left to change";

  data_editing.cell(1, 0) = 1 << 7;             // state 0 becomes 7
  data_editing.cell(2, 2) = (1 << 1) | 1 << 9;  // polymorphic, with state 9
  data_editing.cell(6, 1) = 1 << 2;             // a missing cell gets state 2
  data_editing.cell(3, 3) = 0;                  // no state left: missing
  data_editing.cell(4, 0) = EDIT_MISSING;       // made missing
  ASSERT_EQ(write_edited_data(), 1);
  want[at(1, 0)] = 1 << 7;
  want[at(2, 2)] = (1 << 1) | 1 << 9;
  want[at(6, 1)] = 1 << 2;
  want[at(3, 3)] = MISSING;
  want[at(4, 0)] = MISSING;
  const std::vector<uint32_t> after = cells();
  for (int c = 0; c < nc; ++c)
    for (int t = 0; t < nt; ++t) EXPECT_EQ(after[at(c, t)], want[at(c, t)]) << "character " << c << ", taxon " << t;
  // The derived values follow: character 1 has state 7 now.
  set_charcodes();
  EXPECT_TRUE(charcodes[1].states & (1 << 7));
}

// A copy taken with one-byte cells cuts to the states the cell holds; a set
// of states that the cell cannot hold at all is written as missing.
TEST_F(WorkingCopy, OneByteCellsKeepTheStatesTheyHold) {
  run("nstates 8; xread 2 4\nA 01\nB 10\nC 11\nD 00\n;");
  ASSERT_EQ(celldim, 1);
  take_editing_memory();
  ASSERT_EQ(load_edited_data(), 1);
  data_editing.cell(0, 0) = (1 << 9) | 1 << 2;
  data_editing.cell(1, 1) = 1 << 8;
  ASSERT_EQ(write_edited_data(), 1);
  EXPECT_EQ(matrix_cell(0, 0), 1u << 2);
  EXPECT_EQ(matrix_cell(1, 1), MISSING);
  EXPECT_EQ(matrix_cell(1, 0), 2u);
}

// The copy lives outside the arena: scratch memory taken and given back, and
// a new arena made, while the run is open leave its cells as they were.
TEST_F(WorkingCopy, ArenaChangesLeaveTheCopyIntact) {
  take_editing_memory();
  data_editing.ignore_large_states = 1;
  ASSERT_EQ(load_edited_data(), 1);
  data_editing.cell(2, 1) = 1 << 7;
  const std::vector<uint16_t> copy = data_editing.dadat;
  const uint16_t* where = data_editing.dadat.data();
  char* mark = static_cast<char*>(loram(1 << 16));
  std::fill(mark, mark + (1 << 16), '\xAB');
  loset(mark);
  run("mxram 40;");  // a new arena, and the data set discarded with the old one
  EXPECT_EQ(data_editing.dadat, copy);
  EXPECT_EQ(data_editing.dadat.data(), where);
  EXPECT_TRUE(data_editing.running);
  // With the data gone, writing back changes nothing and reaches nothing.
  EXPECT_EQ(nt, 0);
  EXPECT_EQ(write_edited_data(), 0);
}

}  // namespace
