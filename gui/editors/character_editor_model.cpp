// The character editor's lists: sorting a character's taxa by state, moving
// and adding taxa between the lists, and turning the lists back into the
// working copy's row.
#include "gui/editors/character_editor_model.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

#include "core/core.h"

// Works on rows of 16-bit cells, where bit s set means state s and EDIT_MISSING marks a missing
// cell. sort_taxa_by_state spreads a row over the lists, send_ticked_to and remove_taxon rearrange
// them, and collect_state_lists folds them back, so a taxon standing in several lists gets a cell
// with several states. The functions keep nothing between calls: row, lists and forced taxon
// belong to the caller. The lists must stay in ascending taxon order, because insertion finds its
// place by binary search.
int editable_states(int cell_bytes) { return cell_bytes == 1 ? 8 : EDITOR_STATES; }

StateLists sort_taxa_by_state(const uint16_t* row, int taxa, int states, const TaxonTest& ticked) {
  StateLists out;
  states = std::clamp(states, 0, EDITOR_STATES);
  for (int t = 0; t < taxa; ++t) {
    const EditorRow r{ticked && ticked(t), t};
    // Tested before the bits, so that a missing cell is not also read as a set of states. A cell
    // of value 5 (bits 0 and 2) gives the taxon a row in lists 0 and 2.
    if (row[t] == EDIT_MISSING) {
      out.missing().push_back(r);
      continue;
    }
    for (int s = 0; s < states; ++s)
      if (row[t] >> s & 1) out.lists[static_cast<size_t>(s)].push_back(r);
  }
  return out;
}

void collect_state_lists(const StateLists& lists, uint16_t* row, int taxa) {
  std::fill(row, row + taxa, uint16_t{0});
  for (int s = 0; s < EDITOR_STATES; ++s)
    for (const EditorRow& r : lists.lists[static_cast<size_t>(s)])
      if (r.taxon >= 0 && r.taxon < taxa) row[r.taxon] = static_cast<uint16_t>(row[r.taxon] | 1u << s);
  // Comes after the states and assigns instead of adding bits, so missing wins if a taxon also
  // stands in a state list.
  for (const EditorRow& r : lists.missing())
    if (r.taxon >= 0 && r.taxon < taxa) row[r.taxon] = EDIT_MISSING;
}

void remove_taxon(EditorList& list, int taxon) {
  list.erase(std::remove_if(list.begin(), list.end(), [taxon](const EditorRow& r) { return r.taxon == taxon; }),
             list.end());
}

namespace {

// Puts a taxon's row into a list before the first row of a larger taxon,
// unless the list holds it already.
void insert_taxon(EditorList& list, int taxon, bool ticked) {
  // Finds the first row whose taxon is not smaller, which is where a duplicate would be and also
  // where the new row keeps the order: 4 goes into 1, 3, 7 just before 7.
  auto at = std::lower_bound(list.begin(), list.end(), taxon, [](const EditorRow& r, int t) { return r.taxon < t; });
  if (at != list.end() && at->taxon == taxon) return;
  list.insert(at, EditorRow{ticked, taxon});
}

}  // namespace

void send_ticked_to(StateLists& lists, int target, bool move, int& forced, int states, const TaxonTest& tick_inserted) {
  states = std::clamp(states, 0, EDITOR_STATES);
  if (target != MISSING_LIST && (target < 0 || target >= states)) return;
  std::vector<int> sent;
  if (forced >= 0) sent.push_back(forced);
  forced = NO_FORCED_TAXON;
  for (int i = 0; i < EDITOR_LISTS; ++i) {
    if (i == target || (i != MISSING_LIST && i >= states)) continue;
    EditorList& list = lists.lists[static_cast<size_t>(i)];
    // The taxa are noted before the erase below, which takes their ticks away with the rows.
    for (const EditorRow& r : list)
      if (r.ticked) sent.push_back(r.taxon);
    if (move || i == MISSING_LIST)
      list.erase(std::remove_if(list.begin(), list.end(), [](const EditorRow& r) { return r.ticked; }), list.end());
  }
  // A taxon ticked in several lists, or forced as well, is sent once: 5, 2, 5 becomes 2, 5. The
  // sort must come first, since unique drops only neighbouring duplicates.
  std::sort(sent.begin(), sent.end());
  sent.erase(std::unique(sent.begin(), sent.end()), sent.end());
  EditorList& into = lists.lists[static_cast<size_t>(target)];
  for (int t : sent) {
    insert_taxon(into, t, tick_inserted && tick_inserted(t));
    // A missing cell holds no state and a cell with a state is not missing:
    // the taxon leaves the lists that would contradict its new place.
    if (target == MISSING_LIST)
      for (int s = 0; s < states; ++s) remove_taxon(lists.lists[static_cast<size_t>(s)], t);
    else
      remove_taxon(lists.missing(), t);
  }
}

std::vector<bool> ticked_taxa(const StateLists& lists, int taxa) {
  std::vector<bool> out(static_cast<size_t>(std::max(taxa, 0)), false);
  for (const EditorList& list : lists.lists)
    for (const EditorRow& r : list)
      if (r.ticked && r.taxon >= 0 && r.taxon < taxa) out[static_cast<size_t>(r.taxon)] = true;
  return out;
}

void tick_all(EditorList& list, bool on) {
  for (EditorRow& r : list) r.ticked = on;
}

int columns_for_states(int character_states, int cell_bytes) {
  return std::clamp(character_states, 2, editable_states(cell_bytes));
}

ColumnView column_view(int columns, int shift, int cell_bytes) {
  ColumnView v;
  const int states = editable_states(cell_bytes);
  // Shift 1 only hides the missing column, so the states still start at 0; from there each shift
  // drops one state, and shift 3 starts at state 2.
  v.first = shift < 2 ? 0 : shift - 1;
  v.missing_shown = shift == 0;
  for (int i = 0; i < EDITOR_STATES; ++i)
    v.state_shown[static_cast<size_t>(i)] = i < states && i >= v.first && i < v.first + columns;
  // first + columns is the first state past the shown ones: with 10 states and 4 columns, first 5
  // gives 9, which still exists, while first 6 gives 10 and clears the flag.
  v.more = v.first + columns <= states - 1;
  v.fewer = columns > 2;
  v.left = shift != 0;
  return v;
}

std::string state_column_label(int state, const char* state_name, int rows) {
  if (state_name && *state_name) return fmt("%s (x%i)", state_name, rows);
  return fmt("State %i (x%i)", state, rows);
}

std::string missing_column_label(int rows) { return fmt("Missing (x%i)", rows); }

TypedCharacter find_typed_character(const std::string& text, int characters,
                                    const std::function<const char*(int)>& name) {
  TypedCharacter out;
  if (text.empty()) return out;
  if (std::isdigit(static_cast<unsigned char>(text[0]))) {
    const long n = std::strtol(text.c_str(), nullptr, 10);
    // The number is capped before it is narrowed to int, and the range test below uses the
    // uncapped value.
    out.character = static_cast<int>(std::min<long>(n, INT_MAX));
    out.kind = n < characters ? TypedCharacter::Found : TypedCharacter::NoNumber;
    return out;
  }
  for (int c = 0; c < characters; ++c) {
    const char* n = name ? name(c) : nullptr;
    // namediff returns 0 for a match; the lowest-numbered match wins.
    if (n && *n && !namediff(text.c_str(), n)) {
      out.kind = TypedCharacter::Found;
      out.character = c;
      return out;
    }
  }
  out.kind = TypedCharacter::NoName;
  return out;
}
