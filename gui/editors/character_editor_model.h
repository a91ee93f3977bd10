// The character editor's lists without GTK: one character's row of the
// working copy sorted into one list of taxa per state and one of the taxa
// with the character missing; moving and adding the ticked taxa between the
// lists; the lists turned back into the row; which columns the dialog shows;
// the character typed by number or name.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gui/editors/working_copy_model.h"

constexpr int EDITOR_STATES = EDIT_STATES;       // state lists 0 to 9
constexpr int MISSING_LIST = EDITOR_STATES;      // the index of the missing list
constexpr int EDITOR_LISTS = EDITOR_STATES + 1;  // the state lists and the missing list
constexpr int NO_FORCED_TAXON = -1;              // force_insertion when no row was double-clicked

// One row of an editor list: its tick and its taxon.
struct EditorRow {
  bool ticked = false;
  int taxon = 0;
};
using EditorList = std::vector<EditorRow>;  // rows in ascending taxon order

// The eleven lists of one character: lists[i] the taxa with state i,
// lists[MISSING_LIST] the taxa with the character missing.
struct StateLists {
  std::array<EditorList, EDITOR_LISTS> lists;
  EditorList& missing() { return lists[MISSING_LIST]; }
  const EditorList& missing() const { return lists[MISSING_LIST]; }
};

// The states that cells of cell_bytes bytes can hold in the editor: 8 with
// one-byte cells, else 10.
int editable_states(int cell_bytes);

// Whether a taxon's row is ticked when the lists are filled.
using TaxonTest = std::function<bool(int taxon)>;

// Sorts the taxa of one character (row: one cell per taxon) into the lists: a
// missing cell into the missing list, any other into the list of each of its
// states below states (a taxon with no state is in no list). ticked tells
// which rows start ticked (none when empty).
StateLists sort_taxa_by_state(const uint16_t* row, int taxa, int states, const TaxonTest& ticked = {});

// Turns the lists back into the row: each taxon gets the states whose lists
// hold it, missing when the missing list holds it, no state (0) otherwise.
void collect_state_lists(const StateLists& lists, uint16_t* row, int taxa);

// Sends the ticked taxa to the target list (a state, or MISSING_LIST). With
// move, each ticked row leaves its list; with add (only to a state), the
// ticked rows stay and their taxa also get the target state. Ticked rows of
// the missing list always leave it, and a taxon sent to the missing list
// leaves every state list, since a missing cell holds no state. forced, when
// not negative, is a double-clicked taxon sent as well; it is set back to
// NO_FORCED_TAXON. Rows inserted in the target are ticked when tick_inserted
// says so (group mode: the taxa of the group). Lists at or beyond states are
// left alone.
void send_ticked_to(StateLists& lists, int target, bool move, int& forced, int states,
                    const TaxonTest& tick_inserted = {});

// Takes a taxon's row out of one list (a double-clicked row leaving it).
void remove_taxon(EditorList& list, int taxon);

// The taxa ticked in any list, one flag per taxon.
std::vector<bool> ticked_taxa(const StateLists& lists, int taxa);

// Ticks or unticks every row of a list (its "all" box).
void tick_all(EditorList& list, bool on);

// Number of state columns shown for a character of states states: at least 2,
// at most the states the cells can hold.
int columns_for_states(int character_states, int cell_bytes);

// Which columns the dialog shows, for columns state columns shown from
// the shift shift, and which of its column buttons can be used.
struct ColumnView {
  int first = 0;              // first state column shown
  bool missing_shown = true;  // the missing column is shown (shift 0)
  std::array<bool, EDITOR_STATES> state_shown{};
  bool more = false;   // "more" and "move >>>"
  bool fewer = false;  // "fewer"
  bool left = false;   // "<<< move"
};
ColumnView column_view(int columns, int shift, int cell_bytes);

// The label of a state column: "State %i (x%i)", or "%s (x%i)" with the
// state's name when it has one; of the missing column "Missing (x%i)".
std::string state_column_label(int state, const char* state_name, int rows);
std::string missing_column_label(int rows);

// The character typed into the character entry. A text starting with a digit
// is a number (none at or beyond characters: NoNumber); any other text is
// the first character whose name starts with it, ignoring case (none:
// NoName; the caller may still offer near names). name gives a character's
// name, null when it has none.
struct TypedCharacter {
  enum Kind { Empty, Found, NoNumber, NoName } kind = Empty;
  int character = -1;  // the character found, or the number typed (NoNumber)
};
TypedCharacter find_typed_character(const std::string& text, int characters,
                                    const std::function<const char*(int)>& name);
