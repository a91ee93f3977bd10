// How the data layer answers the core: the loaded data set as the command
// readers, tables and memory report see it (its complexes of dependent
// characters as the links kind gives them), the groups that lists name in
// braces, and the data layer's share of the reset after an error.
#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"

HookList on_data_layout_start;
HookList on_data_laid_out;
HookList on_new_data_set;
HookList on_cells_read;
HookList on_data_read;
HookList on_data_erased;
HookList on_characters_changed;
HookList on_taxa_activity_changed;
DataNeeds data_needs;
std::array<DataKind, char_kinds> data_kinds;

namespace {

// The taxon names in force when the data set was laid out; a command that
// renames taxa for its own output gives them back when it is abandoned.
char** default_taxname = nullptr;

bool word_has(uint32_t word, int g) { return g >= 0 && g < 32 && (word >> g) & 1; }

ItemGroups taxon_groups() {
  ItemGroups groups;
  groups.count = 32;
  groups.name = taxgroup_name;
  groups.member = [](int i, int g) { return word_has(taxgroup_word(i), g); };
  groups.items = nt;  // only terminal taxa belong to taxon groups
  return groups;
}

ItemGroups character_groups() {
  ItemGroups groups;
  groups.count = 32;
  groups.name = chargroup_name;
  groups.member = [](int i, int g) { return word_has(chargroup_word(i), g); };
  groups.items = nc;
  return groups;
}

// mxram with data loaded: the data set goes as on every other road.
void discard_data() {
  discard_data_set();
  datatag = datonlytag = cnamestag = 0;
  data_set.ccodetag = 0;
  blockname = nullptr;
  data_set.statenames = nullptr;
  data_set.charnames = nullptr;
  nblocks = 0;
}

}  // namespace

void reset_taxname_reset() { default_taxname = taxname; }

void install_data() {
  DataHooks& h = data_hooks;
  h.loaded = [] { return datatag != 0; };
  h.taxa = [] { return nt; };
  h.characters = [] { return nc; };
  h.name = [] { return dataname.c_str(); };
  h.taxon_names = [] { return taxname; };
  h.taxon_names_on = [] { return usetaxnames != 0; };
  h.taxon_name_cut = [](int taxon) { return cut_name_to ? static_cast<int>(cut_name_to[taxon]) : -1; };
  h.last_name_cut = [] { return last_cut_value_is; };
  h.character_names = [] { return use_charnames && cnamestag && charnames ? charnames : nullptr; };
  h.state_names = [](int c) { return statenames ? statenames[c] : nullptr; };
  h.character_type = char_datatype;
  h.character_active = [](int c) { return char_active(c) != 0; };
  h.character_block = char_block;
  h.cell = matrix_cell;
  h.continuous_characters = [] { return num_continuous_chars; };
  h.implied_weighting = [] { return dopiwe != 0; };
  h.blocks = [] { return nblocks; };
  h.block_name = [](int b) {
    return blockname && b >= 0 && b <= nblocks ? const_cast<const char*>(blockname[b]) : nullptr;
  };
  h.taxon_marks = [] { return ladd; };
  h.complexes = [] { return data_kind(CharKind::links).find_units(); };
  h.complex_of = [](int c) { return data_kind(CharKind::links).unit_of(c); };
  h.discard = discard_data;
  h.unpermute = deperm;
  item_groups[static_cast<int>(ItemKind::Taxon)] = taxon_groups;
  item_groups[static_cast<int>(ItemKind::Character)] = character_groups;
  name_lock_tag(LockRole::DataOnly, &datonlytag);
  name_lock_tag(LockRole::Data, &datatag);
  name_lock_tag(LockRole::CharacterNames, &cnamestag);
  on_error_reset.add([] {
    check_only_active_taxa = 0;
    forget_unfinished_data_set();
  });
  on_abandon.add([] {
    unhide();
    if (default_taxname) data_set.taxname = default_taxname;
  });
}
