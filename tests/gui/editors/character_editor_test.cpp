// The character editor's lists without a display: taxa sorted by state,
// moves and adds between the lists, the lists turned back into the working
// copy's row, the columns shown and the character typed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/data.h"
#include "gui/editors/character_editor_model.h"
#include "tests/support/test_session.h"

namespace {

constexpr uint16_t M = EDIT_MISSING;

// The taxa of one list, in its order.
std::vector<int> taxa_of(const EditorList& list) {
  std::vector<int> out;
  for (const EditorRow& r : list) out.push_back(r.taxon);
  return out;
}

// Ticks the given taxa wherever they stand.
void tick(StateLists& lists, std::initializer_list<std::pair<int, int>> list_and_taxon) {
  // Ticks are only set here, never cleared, and a pair whose taxon is not in the named list is
  // passed over silently.
  for (auto [l, t] : list_and_taxon)
    for (EditorRow& r : lists.lists[static_cast<size_t>(l)])
      if (r.taxon == t) r.ticked = true;
}

std::vector<uint16_t> collected(const StateLists& lists, int taxa) {
  // The cells start as 0x5555, a value no test expects, so a cell that collect_state_lists leaves
  // unwritten shows up as a mismatch.
  std::vector<uint16_t> row(static_cast<size_t>(taxa), 0x5555);
  collect_state_lists(lists, row.data(), taxa);
  return row;
}

TEST(CharacterEditorLists, SortedByStateAndBackUnchanged) {
  // Taxon 0 state 0, 1 states 1 and 2 (polymorphic), 2 missing, 3 state 9,
  // 4 no state, 5 states 0 and 9.
  const std::vector<uint16_t> row{0x001, 0x006, M, 0x200, 0, 0x201};
  // Bit s of a cell puts the taxon in list s: 0x201 has bits 0 and 9, so taxon 5 stands in both
  // lists. A missing taxon stands in the missing list alone.
  const StateLists l = sort_taxa_by_state(row.data(), 6, 10);
  EXPECT_EQ(taxa_of(l.lists[0]), (std::vector<int>{0, 5}));
  EXPECT_EQ(taxa_of(l.lists[1]), (std::vector<int>{1}));
  EXPECT_EQ(taxa_of(l.lists[2]), (std::vector<int>{1}));
  EXPECT_EQ(taxa_of(l.lists[9]), (std::vector<int>{3, 5}));
  EXPECT_EQ(taxa_of(l.missing()), (std::vector<int>{2}));
  for (int s : {3, 4, 5, 6, 7, 8}) EXPECT_TRUE(l.lists[static_cast<size_t>(s)].empty()) << s;
  // Taxon 4 is in no list at all and must still come back as 0, not as missing.
  EXPECT_EQ(collected(l, 6), row);
}

TEST(CharacterEditorLists, RowsTickedByTheCaller) {
  const std::vector<uint16_t> row{0x1, 0x3, M};
  // The callback is asked about the taxon, not the position in a list, so taxon 1 (0x3) is ticked
  // in list 0 and in list 1.
  const StateLists l = sort_taxa_by_state(row.data(), 3, 10, [](int t) { return t != 0; });
  EXPECT_FALSE(l.lists[0][0].ticked);
  EXPECT_TRUE(l.lists[0][1].ticked);
  EXPECT_TRUE(l.lists[1][0].ticked);
  EXPECT_TRUE(l.missing()[0].ticked);
}

// Each case: the row, the ticks, the target, move or add, the row after.
struct SendCase {
  const char* what;
  std::vector<uint16_t> before;
  std::vector<std::pair<int, int>> ticks;  // (list, taxon)
  // A state number or MISSING_LIST.
  int target;
  // True takes the ticked rows out of their old lists, false leaves them there as well.
  bool move;
  // The double-clicked taxon, or -1 for none. The loop below takes it out of list 0, so such a
  // case needs a taxon with state 0.
  int forced;
  std::vector<uint16_t> after;
};

TEST(CharacterEditorLists, MovesAndAdds) {
  // A tick counts only in the list where it stands. With 0x3 ticked in list 0 alone, a move to 2
  // drops bit 0, keeps bit 1 and sets bit 2, giving 0x6; ticked in both lists it gives 0x4, and an
  // add gives 0x7. Missing excludes states in both directions: a state given to a missing taxon
  // ends its being missing, and a move to missing drops even its unticked states.
  const std::vector<SendCase> cases{
      {"move ticked in 0 and 1 to 2: only 2", {0x3, 0x1}, {{0, 0}, {1, 0}}, 2, true, -1, {0x4, 0x1}},
      {"add ticked in 0 and 1 to 2: 0, 1 and 2", {0x3, 0x1}, {{0, 0}, {1, 0}}, 2, false, -1, {0x7, 0x1}},
      {"move ticked in 0 only keeps the unticked 1", {0x3, 0x1}, {{0, 0}}, 2, true, -1, {0x6, 0x1}},
      {"add to a missing taxon takes it out of missing", {M, 0x1}, {{MISSING_LIST, 0}}, 3, false, -1, {0x8, 0x1}},
      {"move to missing", {0x1, 0x2}, {{1, 1}}, MISSING_LIST, true, -1, {0x1, M}},
      {"move to missing drops the unticked states", {0x3, 0x2}, {{0, 0}}, MISSING_LIST, true, -1, {M, 0x2}},
      {"move to state 9", {0x1, 0x2}, {{0, 0}}, 9, true, -1, {0x200, 0x2}},
      {"add to state 9", {0x1, 0x2}, {{1, 1}}, 9, false, -1, {0x1, 0x202}},
      {"move from 9 to 8", {0x200, 0x2}, {{9, 0}}, 8, true, -1, {0x100, 0x2}},
      {"ticked already in the target stays", {0x4, 0x1}, {{2, 0}, {0, 1}}, 2, true, -1, {0x4, 0x4}},
      {"a double-clicked taxon goes too", {0x1, 0x1, 0x1}, {{0, 2}}, 1, true, 0, {0x2, 0x1, 0x2}},
      {"nothing ticked changes nothing", {0x1, M}, {}, 1, true, -1, {0x1, M}},
  };
  for (const SendCase& c : cases) {
    const int taxa = static_cast<int>(c.before.size());
    StateLists l = sort_taxa_by_state(c.before.data(), taxa, 10);
    // The pairs go one at a time because tick takes an initializer list, which cannot be made from
    // a vector.
    for (auto [list, t] : c.ticks) tick(l, {{list, t}});
    // A copy, since the send resets the variable it is given and the case is const.
    int forced = c.forced;
    if (forced >= 0) remove_taxon(l.lists[0], forced);  // the double-clicked row leaves its list first
    // A double-clicked taxon whose only state was 0 is in no list by now, so forced alone carries
    // it to the target: its cell goes from 0x1 to 0x2.
    send_ticked_to(l, c.target, c.move, forced, 10);
    // The forced taxon is used up by one send; left set, it would go along with the next one too.
    EXPECT_EQ(forced, NO_FORCED_TAXON) << c.what;
    EXPECT_EQ(collected(l, taxa), c.after) << c.what;
    // Every list stays in ascending taxon order, each taxon once.
    for (const EditorList& list : l.lists)
      for (size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1].taxon, list[i].taxon) << c.what;
  }
}

TEST(CharacterEditorLists, InsertedRowsKeepOrderAndTakeTheGroupTicks) {
  const std::vector<uint16_t> row{0x2, 0x1, 0x2, 0x1, 0x2};
  StateLists l = sort_taxa_by_state(row.data(), 5, 10);
  tick(l, {{0, 1}, {0, 3}});
  int forced = NO_FORCED_TAXON;
  // Taxa 1 and 3 are both ticked when sent, but the tick of a row put into the target comes from
  // this callback, so only 3 arrives ticked.
  send_ticked_to(l, 1, true, forced, 10, [](int t) { return t == 3; });
  // Stops the test on a mismatch, because the lines below index into this list.
  ASSERT_EQ(taxa_of(l.lists[1]), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(l.lists[1][1].ticked);
  EXPECT_TRUE(l.lists[1][3].ticked);
  EXPECT_TRUE(l.lists[0].empty());
}

TEST(CharacterEditorLists, OneByteCellsLeaveStatesEightAndNineAlone) {
  const std::vector<uint16_t> row{0x80, 0x1};
  // The argument is the size of a cell in bytes. One byte holds states 0 to 7, so 0x80 is the last
  // state there is.
  StateLists l = sort_taxa_by_state(row.data(), 2, editable_states(1));
  EXPECT_EQ(taxa_of(l.lists[7]), (std::vector<int>{0}));
  tick(l, {{7, 0}});
  int forced = NO_FORCED_TAXON;
  send_ticked_to(l, 8, true, forced, editable_states(1));  // no such state: nothing moves
  EXPECT_EQ(collected(l, 2), row);
  // No new tick is made: the refused send must have left the one in list 7 in place, and it now
  // moves taxon 0 from state 7 to state 0.
  send_ticked_to(l, 0, true, forced, editable_states(1));
  EXPECT_EQ(collected(l, 2), (std::vector<uint16_t>{0x1, 0x1}));
}

TEST(CharacterEditorLists, TickedTaxaAndAllBox) {
  const std::vector<uint16_t> row{0x1, 0x3, M, 0x2};
  StateLists l = sort_taxa_by_state(row.data(), 4, 10);
  tick_all(l.lists[1], true);
  // One tick in any list is enough: taxon 1 also stands unticked in list 0 and still counts.
  EXPECT_EQ(ticked_taxa(l, 4), (std::vector<bool>{false, true, false, true}));
  tick_all(l.lists[1], false);
  tick(l, {{MISSING_LIST, 2}});
  EXPECT_EQ(ticked_taxa(l, 4), (std::vector<bool>{false, false, true, false}));
}

TEST(CharacterEditorColumns, ColumnsForStates) {
  // The number of states is held between 2 and what the cell can show: 1 becomes 2, and 12 becomes
  // 10, or 8 with one-byte cells. Wider cells do not raise the limit above ten.
  EXPECT_EQ(columns_for_states(1, 2), 2);
  EXPECT_EQ(columns_for_states(0, 2), 2);
  EXPECT_EQ(columns_for_states(4, 2), 4);
  EXPECT_EQ(columns_for_states(12, 2), 10);
  EXPECT_EQ(columns_for_states(12, 4), 10);
  EXPECT_EQ(columns_for_states(12, 1), 8);
}

TEST(CharacterEditorColumns, WindowOfColumnsAndItsButtons) {
  struct Case {
    // The missing column takes up the first step of the shift, so from shift 1 on the first state
    // is shift - 1, and the last is first + columns - 1: 3 columns at shift 8 show states 7 to 9.
    // At shift 0 the missing column comes in addition to the state columns.
    int columns, shift, cell_bytes;
    bool missing;
    int first, last;  // state columns shown
    // In these cases more holds while a state remains to the right of the last one shown, fewer
    // while there are over two columns, and left once the shift is above 0.
    bool more, fewer, left;
  };
  const std::vector<Case> cases{
      {2, 0, 2, true, 0, 1, true, false, false},   // a two-state character
      {10, 0, 2, true, 0, 9, false, true, false},  // all ten
      {3, 1, 2, false, 0, 2, true, true, true},    // shift 1 hides only the missing column
      {3, 2, 2, false, 1, 3, true, true, true},    // shift 2 starts at state 1
      {3, 8, 2, false, 7, 9, false, true, true},   // the last three: no more
      {8, 0, 1, true, 0, 7, false, true, false},   // one-byte cells stop at state 7
      {3, 6, 1, false, 5, 7, false, true, true},   // ... also when shifted
      {2, 7, 1, false, 6, 7, false, false, true},
  };
  for (const Case& c : cases) {
    const ColumnView v = column_view(c.columns, c.shift, c.cell_bytes);
    const std::string at =
        std::to_string(c.columns) + "/" + std::to_string(c.shift) + "/" + std::to_string(c.cell_bytes);
    EXPECT_EQ(v.missing_shown, c.missing) << at;
    EXPECT_EQ(v.first, c.first) << at;
    // Runs over all the editor's states even for one-byte cells, so states 8 and 9 are checked to
    // be hidden there.
    for (int s = 0; s < EDITOR_STATES; ++s)
      EXPECT_EQ(v.state_shown[static_cast<size_t>(s)], s >= c.first && s <= c.last) << at << " state " << s;
    EXPECT_EQ(v.more, c.more) << at;
    EXPECT_EQ(v.fewer, c.fewer) << at;
    EXPECT_EQ(v.left, c.left) << at;
  }
}

TEST(CharacterEditorColumns, Labels) {
  // A null name and an empty one both fall back to the state's number; a real name replaces it.
  EXPECT_EQ(state_column_label(3, nullptr, 4), "State 3 (x4)");
  EXPECT_EQ(state_column_label(3, "", 0), "State 3 (x0)");
  EXPECT_EQ(state_column_label(1, "red", 2), "red (x2)");
  EXPECT_EQ(missing_column_label(7), "Missing (x7)");
}

TEST(CharacterEditorChoice, TypedByNumberOrName) {
  const std::vector<const char*> names{"wing_colour", nullptr, "Wing_shape", "tail"};
  // There is no bounds check, so the search may ask only for characters below the count of 4 it is
  // given. It must also cope with the null name of character 1.
  auto name = [&](int c) { return names[static_cast<size_t>(c)]; };
  struct Case {
    const char* text;
    TypedCharacter::Kind kind;
    int character;
  };
  // Digits are taken as a character number, and one too large for an int is cut to 2147483647.
  // Other text matches the start of a name without regard to case, the first match winning: "WING"
  // fits characters 0 and 2 and gives 0, while "wing_s" fits only 2. Text longer than the name,
  // such as "tails", finds nothing.
  const std::vector<Case> cases{
      {"", TypedCharacter::Empty, -1},
      {"2", TypedCharacter::Found, 2},
      {"0", TypedCharacter::Found, 0},
      {"4", TypedCharacter::NoNumber, 4},
      {"99999999999999", TypedCharacter::NoNumber, 2147483647},
      {"WING", TypedCharacter::Found, 0},
      {"wing_s", TypedCharacter::Found, 2},
      {"Tail", TypedCharacter::Found, 3},
      {"tails", TypedCharacter::NoName, -1},
      {"fin", TypedCharacter::NoName, -1},
  };
  for (const Case& c : cases) {
    const TypedCharacter got = find_typed_character(c.text, 4, name);
    EXPECT_EQ(got.kind, c.kind) << c.text;
    // The -1 in the table is only a filler for these two kinds, so the character is not compared.
    if (c.kind != TypedCharacter::NoName && c.kind != TypedCharacter::Empty) {
      EXPECT_EQ(got.character, c.character) << c.text;
    }
  }
}

// The lists of a loaded matrix's character, edited and written back through
// the working copy: only the cells moved change in the matrix.
class CharacterEditorOnMatrix : public QuietInterpreterTest {
 protected:
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    // Taxon A polymorphic (0 and 1) for character 1, B missing for it.
    run("xread 2 4\nA 0[01]\nB 1?\nC 20\nD 01\n;");
    ASSERT_EQ(nt, 4);
    // The working copy is a global, so it is reset first to keep settings of an earlier test out;
    // then its memory is taken, and only then is it filled.
    data_editing = DataEditing{};
    take_editing_memory();
    ASSERT_EQ(load_edited_data(), 1);
  }
  void TearDown() override {
    release_editing_memory();
    QuietInterpreterTest::TearDown();
  }
};

TEST_F(CharacterEditorOnMatrix, OnlyTheCellsMovedChange) {
  // Taken before any edit, to compare the cells that must not change.
  const uint32_t before[4][2] = {{matrix_cell(0, 0), matrix_cell(0, 1)},
                                 {matrix_cell(1, 0), matrix_cell(1, 1)},
                                 {matrix_cell(2, 0), matrix_cell(2, 1)},
                                 {matrix_cell(3, 0), matrix_cell(3, 1)}};
  StateLists l = sort_taxa_by_state(data_editing.row(1), nt, editable_states(celldim));
  EXPECT_EQ(taxa_of(l.lists[0]), (std::vector<int>{0, 2}));
  EXPECT_EQ(taxa_of(l.lists[1]), (std::vector<int>{0, 3}));
  EXPECT_EQ(taxa_of(l.missing()), (std::vector<int>{1}));
  // A's state 0 taken away (it keeps 1); B given state 2 out of missing.
  tick(l, {{0, 0}, {MISSING_LIST, 1}});
  int forced = NO_FORCED_TAXON;
  send_ticked_to(l, 2, true, forced, editable_states(celldim));
  // This changes only the working copy's row, in place; the matrix follows with write_edited_data,
  // which returns 1 when it changed something.
  collect_state_lists(l, data_editing.row(1), nt);
  EXPECT_EQ(write_edited_data(), 1);
  // A had 0x3: without bit 0 and with bit 2 added it is 0x6.
  EXPECT_EQ(matrix_cell(0, 1), 0x6u);
  EXPECT_EQ(matrix_cell(1, 1), 0x4u);
  for (int t = 0; t < 4; ++t) EXPECT_EQ(matrix_cell(t, 0), before[t][0]) << t;
  for (int t : {2, 3}) EXPECT_EQ(matrix_cell(t, 1), before[t][1]) << t;
  // Everything of a taxon sent to missing: written back as missing.
  l = sort_taxa_by_state(data_editing.row(0), nt, editable_states(celldim));
  // C is the only taxon with state 2 for character 0, and it has no other state.
  tick(l, {{2, 2}});
  send_ticked_to(l, MISSING_LIST, true, forced, editable_states(celldim));
  collect_state_lists(l, data_editing.row(0), nt);
  EXPECT_EQ(write_edited_data(), 1);
  // The matrix has its own missing value, MISSING, into which the copy's EDIT_MISSING is turned on
  // writing back.
  EXPECT_EQ(matrix_cell(2, 0), MISSING);
  EXPECT_EQ(matrix_cell(3, 0), before[3][0]);
}

}  // namespace
