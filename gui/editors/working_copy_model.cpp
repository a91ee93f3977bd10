// The data editors' working copy of the matrix: the run record, loading the
// discrete cells and writing the edited ones back through the data layer.
#include "gui/editors/working_copy_model.h"

#include <algorithm>

#include "core/core.h"
#include "data/data.h"

DataEditing data_editing;

namespace {

constexpr int LANDMARK = 16;  // the data type of landmark configurations

}  // namespace

bool is_discrete_character(int c) {
  if (c < 0 || c >= nc || !charcodes) return false;
  return !charcodes[c].continuous && charcodes[c].datatype != LANDMARK;
}

int first_discrete_character() {
  for (int c = 0; c < nc; ++c)
    if (is_discrete_character(c)) return c;
  return nc;
}

// The search starts below c itself, and a c beyond nc is first brought down to nc. With discrete
// characters 0, 2 and 5, the one before 5 is 2 and the one before 0 is -1.
int discrete_before(int c) {
  for (int i = std::min(c, nc) - 1; i >= 0; --i)
    if (is_discrete_character(i)) return i;
  return -1;
}

int discrete_after(int c) {
  // Any negative c starts the search at character 0.
  for (int i = std::max(c, -1) + 1; i < nc; ++i)
    if (is_discrete_character(i)) return i;
  return -1;
}

int character_state_count(int c) { return c >= 0 && c < nc && charcodes ? charcodes[c].numstates : 0; }

uint16_t edited_value_of(uint32_t cell, bool* large) {
  if (large) *large = false;
  // Missing is tested first so that a missing cell, which has high bits set too, is not reported
  // as one with too many states.
  if (cell == MISSING) return EDIT_MISSING;
  if (fhibix(cell) >= EDIT_STATES) {
    if (large) *large = true;
    return EDIT_MISSING;
  }
  return static_cast<uint16_t>(cell);
}

uint16_t matrix_as_edited(int t, int c, bool* large) { return edited_value_of(matrix_cell(t, c), large); }

uint32_t matrix_value_of(uint16_t value) {
  if (value == EDIT_MISSING) return MISSING;
  // The states the cell width holds (one-byte cells hold states 0 to 7).
  const uint32_t held = value & EDIT_STATE_BITS & MISSING;
  return held ? held : MISSING;
}

void take_editing_memory() {
  DataEditing& e = data_editing;
  // The sizes are fixed here for the whole run. The cell index is computed from e.taxa, so later
  // functions limit their loops by these fields as well as by nt and nc.
  e.taxa = std::max(nt, 0);
  e.characters = std::max(nc, 0);
  e.dadat.assign(static_cast<size_t>(e.taxa) * static_cast<size_t>(e.characters), 0);
  e.identichg.assign(static_cast<size_t>(e.characters), 0);
  e.listochar.assign(static_cast<size_t>(e.characters), 0);
  e.instatelist.fill(false);
  e.grpontree.clear();
  e.selfromtree = -1;
  e.force_insertion = -1;
  e.running = true;
}

void release_editing_memory() {
  DataEditing& e = data_editing;
  // Swapping with an empty vector gives the storage back, whereas clear() would keep the capacity.
  std::vector<uint16_t>().swap(e.dadat);
  std::vector<uint16_t>().swap(e.identichg);
  std::vector<int>().swap(e.listochar);
  e.grpontree.clear();
  e.taxa = e.characters = 0;
  e.running = false;
}

int load_edited_data() {
  DataEditing& e = data_editing;
  // The smaller of the two sizes is used, so neither the copy nor the matrix is read beyond its
  // end if the data changed size after the copy was taken.
  const int chars = std::min(e.characters, nc), taxa = std::min(e.taxa, nt);
  for (int c = 0; c < chars; ++c) {
    if (!is_discrete_character(c)) continue;
    for (int t = 0; t < taxa; ++t) {
      bool large = false;
      const uint16_t v = matrix_as_edited(t, c, &large);
      // Stops at the first such cell, so the caller can ask the user, set ignore_large_states and
      // load again.
      if (large && !e.ignore_large_states) return 0;
      e.cell(c, t) = v;
    }
  }
  return 1;
}

void refresh_edited_cell(int c, int t) {
  DataEditing& e = data_editing;
  if (c < 0 || c >= std::min(e.characters, nc) || t < 0 || t >= std::min(e.taxa, nt)) return;
  e.cell(c, t) = matrix_as_edited(t, c);
}

int write_edited_data() {
  DataEditing& e = data_editing;
  const int chars = std::min(e.characters, nc), taxa = std::min(e.taxa, nt);
  int changed = 0;
  for (int c = 0; c < chars; ++c) {
    if (!is_discrete_character(c)) continue;
    bool character_changed = false;
    for (int t = 0; t < taxa; ++t) {
      const uint32_t old = matrix_cell(t, c);
      bool large = false;
      // The old cell is converted the same way as on loading, so the comparison sees what the
      // editor would have shown. A cell of 0x5 still holding 0x5 is skipped; one changed to 0x4
      // goes on.
      const uint16_t shown = edited_value_of(old, &large);
      const uint16_t now = e.cell(c, t);
      // A cell the user left alone keeps its value; a cell with ten or more
      // states, shown as missing, becomes missing.
      if (now == shown && !large) continue;
      const uint32_t value = matrix_value_of(now);
      // Different copy values can stand for the same matrix value: 0 in the copy of a missing cell
      // also means missing, and must not count as a change.
      if (value == old) continue;
      set_matrix_cell(t, c, value);
      character_changed = true;
    }
    // Reported once per character, after all its cells are written, so that
    // character_cells_changed runs on the finished column.
    if (character_changed) {
      character_cells_changed(c);
      changed = 1;
    }
  }
  return changed;
}

void recompute_edited_characters() { set_charcodes(); }
