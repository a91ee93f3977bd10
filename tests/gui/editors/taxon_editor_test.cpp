// The taxon editor's changes to the working copy without a display: the
// states offered (named states up to the first gap), the side each state
// stands on, and moves for one taxon and for a group of taxa, written back
// into the matrix.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "gui/editors/taxon_editor_model.h"
#include "gui/editors/working_copy_model.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

// Five taxa, four characters; characters 1 and 3 vary among A, B and C,
// character 2 is the same for them (state 1).
const char* const DATA =
    "xread 4 5\n"
    "A 0011\n"
    "B 0110\n"
    "C 0[01]1?\n"
    "D 1100\n"
    "E 1200\n"
    ";";

std::array<bool, EDIT_STATES> states(std::initializer_list<int> list) {
  std::array<bool, EDIT_STATES> flags{};
  for (int s : list) flags[static_cast<size_t>(s)] = true;
  return flags;
}

class TaxonEditor : public QuietInterpreterTest {
 protected:
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    run(DATA);
    ASSERT_EQ(nt, 5);
    data_editing = DataEditing{};
    take_editing_memory();
    ASSERT_EQ(load_edited_data(), 1);
  }
  void TearDown() override {
    release_editing_memory();
    QuietInterpreterTest::TearDown();
  }
  // Taxa A, B and C as the group picked on tree 0.
  static void group_abc() {
    std::memset(MarkedNod, 0, static_cast<size_t>(nodz));
    MarkedNod[0] = MarkedNod[1] = MarkedNod[2] = 1;
    MarkedNod[nt + 1] = 1;  // an internal node: not a taxon of the group
    data_editing.selfromtree = 0;
  }
  static std::vector<int> with(int c) {
    std::vector<int> list;
    for (int s = 0; s < offered_states(c); ++s)
      if (state_is_with(c, s)) list.push_back(s);
    return list;
  }
};

// One taxon: the only state taken away leaves it missing; a state given to a
// missing taxon is all it has; states added to a polymorphic set join it.
TEST_F(TaxonEditor, MovesForOneTaxon) {
  struct Case {
    int taxon, character;
    std::vector<int> moved;
    bool into_with;
    uint16_t cell;  // in the copy afterwards
    std::vector<int> shown_with;
  } const table[] = {
      {0, 0, {0}, false, EDIT_MISSING, {}},   {2, 3, {1}, true, 1 << 1, {1}},  {2, 1, {1}, false, 1 << 0, {0}},
      {3, 1, {0, 2}, true, 0b111, {0, 1, 2}}, {4, 1, {0}, false, 1 << 2, {2}},  // state 0 was not there: nothing
                                                                                // changes
  };
  for (const Case& c : table) {
    data_editing.edtaxis = c.taxon;
    std::array<bool, EDIT_STATES> moved{};
    for (int s : c.moved) moved[static_cast<size_t>(s)] = true;
    move_states(c.character, moved, c.into_with);
    EXPECT_EQ(data_editing.cell(c.character, c.taxon), c.cell) << c.taxon << "," << c.character;
    EXPECT_EQ(with(c.character), c.shown_with) << c.taxon << "," << c.character;
  }
  // Back in the matrix: the missing cell as missing, the others as sets.
  ASSERT_EQ(write_edited_data(), 1);
  EXPECT_EQ(matrix_cell(0, 0), MISSING);
  EXPECT_EQ(matrix_cell(2, 3), 2u);
  EXPECT_EQ(matrix_cell(3, 1), 7u);
  EXPECT_EQ(matrix_cell(4, 1), 4u);
}

// A group: its common value is shown (0 when its taxa differ), a move
// changes every taxon of the group and only those, and a move of nothing
// gives the group the value shown: a variable group becomes missing.
TEST_F(TaxonEditor, MovesForAGroup) {
  group_abc();
  EXPECT_EQ(group_common_value(2), 1 << 1);
  EXPECT_EQ(group_common_value(1), 0) << "A, B and C differ";
  EXPECT_EQ(group_common_value(3), 0) << "A, B and C differ, C missing";
  data_editing.identichg[2] = group_common_value(2);
  move_states(2, states({0}), true);
  for (int t : {0, 1, 2}) EXPECT_EQ(data_editing.cell(2, t), 0b11) << t;
  EXPECT_EQ(data_editing.cell(2, 3), 1 << 0) << "D is outside the group";
  EXPECT_TRUE(data_editing.identichg[2] & GROUP_WRITTEN);
  EXPECT_EQ(with(2), (std::vector<int>{0, 1}));

  data_editing.identichg[1] = group_common_value(1);
  EXPECT_EQ(with(1), std::vector<int>{}) << "a variable group shows every state without";
  move_states(1, states({}), false);
  for (int t : {0, 1, 2}) EXPECT_EQ(data_editing.cell(1, t), 0) << t;
  ASSERT_EQ(write_edited_data(), 1);
  for (int t : {0, 1, 2}) {
    EXPECT_EQ(matrix_cell(t, 1), MISSING) << t;
    EXPECT_EQ(matrix_cell(t, 2), 3u) << t;
  }
  EXPECT_EQ(matrix_cell(3, 1), 2u);
  EXPECT_EQ(matrix_cell(4, 1), 4u);
}

// The states offered: those below the number of states, all ten for a
// character without states, and with named states those up to the first
// state without a name.
TEST_F(TaxonEditor, StatesOffered) {
  EXPECT_EQ(offered_states(0), 2);
  EXPECT_EQ(offered_states(1), 3);
  run("cnames {0 first zero one; {1 second zero one; {3 fourth s0 s1 s2;;");
  ASSERT_NE(statenames, nullptr);
  EXPECT_EQ(offered_states(3), 3);
  EXPECT_EQ(offered_states(1), 2) << "named states win over the states observed";
  EXPECT_EQ(state_label(3, 2), "s2");
  EXPECT_EQ(offered_states(2), 2) << "no state names: the states observed";
  EXPECT_EQ(state_label(2, 1), "1");
  run("xread 2 4\nA ??\nB ??\nC ??\nD ?1\n;");
  EXPECT_EQ(offered_states(0), EDIT_STATES) << "no state at all: all ten";
}

}  // namespace
