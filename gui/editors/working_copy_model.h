// The working copy of the matrix that the two data editors (taxon editor and
// character editor) share during one editing run, without GTK: the record of
// the run, loading the discrete cells from the matrix, writing the edited
// cells back, and the values a cell of the copy holds.
//
// A cell of the copy is 16 bits: bit i set when the taxon has state i (states
// 0 to 9), EDIT_MISSING for a missing entry, and 0 (no state) only
// transiently, after the last state of a group was taken away; 0 is written
// back as missing.
//
// The copy and the lists of the run live in std::vector fields of the run
// record, not in the arena: the arena may be given back or made anew while
// the editors are open (a command, an error), and nothing it does can then
// move or overwrite the cells being edited.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint16_t EDIT_MISSING = 0xffff;    // a missing cell of the working copy
constexpr uint16_t EDIT_STATE_BITS = 0x3ff;  // the states a cell of the copy can hold
constexpr uint16_t GROUP_WRITTEN = 0x400;    // identichg: a value was written to the group
constexpr int EDIT_STATES = 10;              // states 0 to 9

// Character c is edited: neither a continuous nor a landmark character.
bool is_discrete_character(int c);
int first_discrete_character();  // the first discrete character; nc when there is none
int discrete_before(int c);      // the nearest discrete character before c; -1 when none
int discrete_after(int c);       // the nearest discrete character after c; -1 when none
// The number of states the editors offer for character c (its observed
// states; 0 when it has none).
int character_state_count(int c);

// A matrix cell as the working copy holds it: missing as EDIT_MISSING, a
// cell with ten or more states as EDIT_MISSING with *large set (when large
// is given), any other cell as it is.
uint16_t edited_value_of(uint32_t cell, bool* large = nullptr);
// The working copy's value of the matrix cell of taxon t and character c.
uint16_t matrix_as_edited(int t, int c, bool* large = nullptr);
// The matrix value that a working-copy value stands for at the cell width in
// force: EDIT_MISSING and 0 (and a set that the cell cannot hold) as missing.
uint32_t matrix_value_of(uint16_t value);

// One editing run and the settings of the editors that outlive it.
struct DataEditing {
  // Kept from one editing run to the next.
  int edcharis = 0;    // character shown by both editors
  int edtaxis = 0;     // taxon shown by the taxon editor
  int autoswitch = 0;  // the "on double click, switch" check boxes of both editors
  // The run.
  bool running = false;         // the run's memory is taken (between its first opening and its end)
  int selfromtree = -1;         // the tree on which a group of taxa was picked; -1 when single taxa are edited
  int switching = 0;            // one editor closes to open the other
  int ignore_large_states = 0;  // the user agreed to treat cells with ten or more states as missing
  int switchtypeis = 0;      // the character editor's selection conflicts: 0 not asked, 1 ticks win, 2 tree marks win
  int force_insertion = -1;  // the number held in the double-clicked row of a list, for one action; -1 none
  int makechosentaxo = -1;   // the tree under which the taxonomy was stored for this run; -1 none
  int changes = 0;           // non-zero once the matrix was changed in this run, or a state moved
  int trees_at_start = 0;    // trees in memory when the run began
  int taxa = 0, characters = 0;  // the size of the data when the copy was taken
  std::vector<uint16_t> dadat;   // the working copy: one row of `taxa` cells per character
  std::vector<uint16_t>
      identichg;               // group mode: per character the common cell of the group (0 differing) | GROUP_WRITTEN
  std::vector<int> listochar;  // the character of each row of the taxon editor's character list
  std::array<bool, EDIT_STATES> instatelist{};  // the states moved by one move of the taxon editor
  std::string grpontree;                        // the label "GROUP (tree %i)" of group mode

  uint16_t* row(int c) { return dadat.data() + static_cast<size_t>(c) * static_cast<size_t>(taxa); }
  uint16_t& cell(int c, int t) { return row(c)[t]; }
};
extern DataEditing data_editing;

// Takes the memory of a new run for the data loaded (every cell 0) and
// clears the per-run fields; the settings that outlive a run stay.
void take_editing_memory();
// Releases the memory of the run (its end, or a refused opening).
void release_editing_memory();
// Fills the copy from the matrix, every discrete character and every taxon:
// 0 when a cell has ten or more states and ignore_large_states is clear (the
// copy then holds what was loaded so far), else 1.
int load_edited_data();
// Takes back from the matrix the cell of character c and taxon t: missing,
// and ten or more states, as EDIT_MISSING.
void refresh_edited_cell(int c, int t);
// Writes the copy into the matrix: every cell whose value differs from the
// matrix's (a cell with ten or more states left missing counts as changed),
// its character marked changed. 1 when some cell changed, else 0.
int write_edited_data();
// Ends the character settings of the run: the derived values of the
// characters changed in it are computed again.
void recompute_edited_characters();
