// The taxon editor's changes to the working copy.
#include "gui/editors/taxon_editor_model.h"

#include <algorithm>

#include "core/core.h"
#include "data/data.h"
#include "trees/trees.h"

namespace {

// Without a MarkedNod array no taxon belongs to a group, so group operations touch no cell.
bool in_group(int t) { return MarkedNod && MarkedNod[t] > 0; }

const char* state_name(int c, int s) {
  if (!charnames || !statenames || c < 0 || c >= nc || !statenames[c] || s >= maxstate) return nullptr;
  const char* name = statenames[c][s];
  return name && *name ? name : nullptr;
}

}  // namespace

int offered_states(int c) {
  const int most = std::min(EDIT_STATES, maxstate);
  if (charnames && statenames && c >= 0 && c < nc && statenames[c]) {
    // Counting stops at the first gap: if states 0, 1 and 3 have names but 2 has none, two states
    // are offered.
    int named = 0;
    while (named < most && state_name(c, named)) ++named;
    return named;
  }
  const int count = character_state_count(c);
  return count > 0 ? std::min(count, most) : most;
}

std::string state_label(int c, int s) {
  const char* name = state_name(c, s);
  return name ? std::string(name) : std::to_string(s);
}

uint16_t group_common_value(int c) {
  DataEditing& e = data_editing;
  if (c < 0 || c >= e.characters) return 0;
  bool first = true;
  uint16_t value = 0;
  for (int t = 0; t < e.taxa; ++t) {
    if (!in_group(t)) continue;
    // A separate flag marks the first member because 0 is itself a possible cell value and could
    // not serve as "nothing read yet".
    if (first) {
      value = e.cell(c, t);
      first = false;
    } else if (e.cell(c, t) != value) {
      return 0;
    }
  }
  return value;
}

bool state_is_with(int c, int s) {
  DataEditing& e = data_editing;
  if (c < 0 || c >= e.characters) return false;
  const uint16_t bit = static_cast<uint16_t>(1u << s);
  if (e.selfromtree < 0) {
    if (e.edtaxis < 0 || e.edtaxis >= e.taxa) return false;
    const uint16_t cell = e.cell(c, e.edtaxis);
    // EDIT_MISSING has every bit set, so without the first test a missing taxon would show all
    // states as present.
    return cell != EDIT_MISSING && (cell & bit);
  }
  const uint16_t v = e.identichg[static_cast<size_t>(c)];
  return v && (v & bit);
}

void move_states(int c, const std::array<bool, EDIT_STATES>& moved, bool into_with) {
  DataEditing& e = data_editing;
  if (c < 0 || c >= e.characters) return;
  if (e.selfromtree < 0) {
    if (e.edtaxis < 0 || e.edtaxis >= e.taxa) return;
    uint16_t& cell = e.cell(c, e.edtaxis);
    for (int s = 0; s < EDIT_STATES; ++s) {
      if (!moved[static_cast<size_t>(s)]) continue;
      const uint16_t bit = static_cast<uint16_t>(1u << s);
      if (into_with) {
        // Or-ing into a missing cell would leave all bits set, so the first state replaces it.
        // Moving states 0 and 2 into a missing cell gives 0x1, then 0x5.
        cell = cell == EDIT_MISSING ? bit : static_cast<uint16_t>(cell | bit);
      } else if (cell != EDIT_MISSING) {
        cell = static_cast<uint16_t>(cell & ~bit);
        // From 0x5, taking out 0 leaves 0x4 and taking out 2 leaves nothing, which is stored as
        // missing.
        if (!(cell & EDIT_STATE_BITS)) cell = EDIT_MISSING;
      }
    }
    return;
  }
  uint16_t& v = e.identichg[static_cast<size_t>(c)];
  for (int s = 0; s < EDIT_STATES; ++s) {
    if (!moved[static_cast<size_t>(s)]) continue;
    const uint16_t bit = static_cast<uint16_t>(1u << s);
    v = into_with ? static_cast<uint16_t>(v | bit) : static_cast<uint16_t>(v & ~bit);
  }
  // The mark lies outside EDIT_STATE_BITS, so the mask below keeps it out of the cells: taking
  // state 0 from 0x5 stores 0x404 here and 0x4 in each cell.
  v |= GROUP_WRITTEN;
  for (int t = 0; t < e.taxa; ++t)
    if (in_group(t)) e.cell(c, t) = static_cast<uint16_t>(v & EDIT_STATE_BITS);
}
