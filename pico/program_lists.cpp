// What a C script shares with the commands it runs: its own lists of trees,
// characters and taxa, which replace the lists that commands read from their
// text; an array that receives the values of every table printed; tables of
// its own printed with the program's layout; variables of the macro
// language declared and removed; the members of groups counted; and a whole
// data matrix written from an array.
//
// The script's lists and collector are kept as script addresses and looked
// up each time a command uses them: a list is copied into a buffer of the
// program long enough for any scope, so that a script array that is shorter
// than the items, or that the script has freed, is never read beyond its end.
#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "pico/pico.h"
#include "pico/program_library.h"
#include "search/search.h"
#include "trees/trees.h"

int use_treelist_from_pico = 0, use_taxlist_from_pico = 0, use_charlist_from_pico = 0;
unsigned char *treelist_from_pico = nullptr, *taxlist_from_pico = nullptr, *charlist_from_pico = nullptr;
int save_tablevals_to_pico = 0;

namespace pico {

namespace {

// One list a script handed over: where it is in the script's memory, and
// the program's copy that commands read.
struct ScriptList {
  Addr at = 0;
  std::vector<unsigned char> copy;
};
ScriptList tree_list, char_list, tax_list;

// The script's table collector (pico_collectable): an array of doubles.
Addr pico_collectable = 0;

// The bytes of the script's block from a on (0 when the block is gone).
size_t room_at(Interp& pc, Addr a) {
  const uint32_t slot = slot_of(a);
  if (a == 0 || slot == 0 || slot >= pc.blocks.size()) return 0;
  const Block& b = pc.blocks[slot];
  if (!b.live || b.gen != static_cast<uint8_t>(a >> 56)) return 0;
  const size_t off = static_cast<uint32_t>(a);
  return off < b.bytes.size() ? b.bytes.size() - off : 0;
}

// Items that any scope may name: trees (memory and vault), taxa with the
// internal nodes, characters.
size_t scope_room() {
  const int most = std::max({nodz + 1, nc, maxtrees, trees_in_mem, trees_in_vault, 1});
  return static_cast<size_t>(most);
}

// Keeps the pointer to a list; counts its non-zero bytes among the first n.
int hand_list(Interp& pc, Parser& p, const Value& v, ScriptList& list, int& use, unsigned char*& pointer, int n) {
  const Addr at = addr_arg(p, v);
  pico_parse_state = &p;
  if (at == 0) {
    use = 0;
    list.at = 0;
    pointer = nullptr;
    return 0;
  }
  const uint8_t* bytes = pc.mem(p, at, static_cast<size_t>(std::max(n, 0)));
  int listed = 0;
  for (int i = 0; i < n; ++i) listed += bytes[i] != 0;
  list.at = at;
  list.copy.assign(scope_room(), 0);
  pointer = list.copy.data();
  use = 1;
  return listed;
}

bool valid_variable_name(const std::string& name) {
  if (name.empty() || static_cast<int>(name.size()) >= Namesize) return false;
  if (!std::isalpha(static_cast<unsigned char>(name[0])) && name[0] != '_') return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// The doubles of a table go into the collector, when it has room for them.
void collect(int n, const double* values) {
  Interp* pc = running_instance;
  if (!pc || !pico_collectable || n <= 0) return;
  const size_t room = room_at(*pc, pico_collectable) / 8;
  if (room < static_cast<size_t>(n))
    errmsg(fmt("The script's array for tables has room for %i values; the table has %i", static_cast<int>(room), n));
  std::memcpy(pc->blocks[slot_of(pico_collectable)].bytes.data() + static_cast<uint32_t>(pico_collectable), values,
              static_cast<size_t>(n) * 8);
}

}  // namespace

// The program's copy of a list a script handed over, made again from the
// script's array now (so that the script may change it between commands).
}  // namespace pico

const unsigned char* script_item_list(ItemKind kind) {
  using namespace pico;
  ScriptList* list = nullptr;
  const unsigned char* pointer = nullptr;
  switch (kind) {
    case ItemKind::Tree:
    case ItemKind::VaultTree:
      if (!use_treelist_from_pico) return nullptr;
      list = &tree_list, pointer = treelist_from_pico;
      break;
    case ItemKind::Taxon:
      if (!use_taxlist_from_pico) return nullptr;
      list = &tax_list, pointer = taxlist_from_pico;
      break;
    case ItemKind::Character:
      if (!use_charlist_from_pico) return nullptr;
      list = &char_list, pointer = charlist_from_pico;
      break;
    default:
      return nullptr;
  }
  Interp* pc = running_instance;
  if (!list->at || !pc || pointer != list->copy.data()) return pointer;
  const size_t room = room_at(*pc, list->at);
  if (!room) errmsg("The list the C-script handed over is no longer there");
  list->copy.assign(scope_room(), 0);
  const size_t n = std::min(room, list->copy.size());
  std::memcpy(list->copy.data(), pc->blocks[slot_of(list->at)].bytes.data() + static_cast<uint32_t>(list->at), n);
  return list->copy.data();
}

namespace pico {

Value SetTreelist(Interp& pc, Parser& p, std::vector<Value>& a) {
  return int_value(pc, hand_list(pc, p, a[0], tree_list, use_treelist_from_pico, treelist_from_pico, trees_in_mem));
}

Value SetCharlist(Interp& pc, Parser& p, std::vector<Value>& a) {
  return int_value(pc, hand_list(pc, p, a[0], char_list, use_charlist_from_pico, charlist_from_pico, nc));
}

Value SetTaxlist(Interp& pc, Parser& p, std::vector<Value>& a) {
  const std::vector<int> more = CatchArgs(p, a, 1);
  if (more.size() > 1) library_fail(p, "too many arguments");
  const int n = !more.empty() && more[0] ? nodz : nt;
  return int_value(pc, hand_list(pc, p, a[0], tax_list, use_taxlist_from_pico, taxlist_from_pico, n));
}

Value SetTableCollector(Interp& pc, Parser& p, std::vector<Value>& a) {
  const Addr at = addr_arg(p, a[0]);
  pico_parse_state = &p;
  if (at) pc.mem(p, at, 8, true);  // a writable array of one double at least
  pico_collectable = at;
  save_tablevals_to_pico = at ? 1 : 0;
  return int_value(pc, save_tablevals_to_pico);
}

Value DispTableFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const std::vector<int> more = CatchArgs(p, a, 3);
  const Addr values = addr_arg(p, a[0]);
  const int n = num_arg(p, a[1]);
  const Addr title = addr_arg(p, a[2]);
  if (more.size() > 2) library_fail(p, "too many arguments");
  pico_parse_state = &p;
  if (n < 0) library_fail(p, "Number of values for a table must be 0 or more");
  const int precision = more.empty() ? table_precision : more[0];
  if (precision < 0 || precision > 10) library_fail(p, "Table precision must be 0-10");
  const int names = more.size() > 1 ? more[1] : 0;
  // Cells labelled by names must be items that have names.
  if (names == 1 && n > nc) library_fail(p, fmt("A table of characters has %i values at the most", nc));
  if (names == 2 && n > nt) library_fail(p, fmt("A table of taxa has %i values at the most", nt));
  // The script's block is checked before anything is sized by its count.
  const void* block = n ? pc.mem(p, values, static_cast<size_t>(n) * 8) : nullptr;
  std::vector<double> v(static_cast<size_t>(n));
  if (n) std::memcpy(v.data(), block, v.size() * 8);
  const std::string text = title ? read_bounded(p, title, sizeof tabletitle - 1) : std::string();
  const Keep<int> decimals = keep_table_precision(precision);
  const Keep<int> characters = keep_ischartable(names == 1);
  const Keep<int> taxa = keep_istaxtable(names == 2);
  std::memcpy(tabletitle, text.c_str(), text.size() + 1);
  printable_floats(0, n, v.data());
  return void_value(pc);
}

Value CharsingpFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const uint32_t bit = 1u << (num_arg(p, a[0]) & 31);
  int members = 0;
  if (datatag && chargroup)
    for (int c = 0; c < nc; ++c) members += (chargroup[c] & bit) != 0;
  return int_value(pc, members);
}

Value TaxingpFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const uint32_t bit = 1u << (num_arg(p, a[0]) & 31);
  int members = 0;
  if (datatag && taxgroup)
    for (int t = 0; t < nt; ++t) members += (taxgroup[t] & bit) != 0;
  return int_value(pc, members);
}

Value TreesingpFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int g = num_arg(p, a[0]);
  int members = 0;
  // Groups beyond the table have no members.
  if (g >= 0 && g < num_treegroups && g / 32 < treegroupcells && treegroup)
    for (int t = 0; t < trees_in_mem; ++t) members += treegroup[t] && (treegroup[t][g / 32] & (1u << (g % 32))) != 0;
  return int_value(pc, members);
}

Value VarDecFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const std::vector<int> dims = CatchArgs(p, a, 1);
  const Addr at = addr_arg(p, a[0]);
  pico_parse_state = &p;
  if (!at) library_fail(p, "NULL pointer given for a text");
  const std::string name = read_bounded(p, at, static_cast<size_t>(Namesize));
  // The name goes into command text: only a plain name may, never further commands.
  if (!valid_variable_name(name)) library_fail(p, fmt("Bad name for a variable: \"%s\"", name));
  if (!macro_hooks.on()) macro_hooks.turn_on();
  std::string text = "var: " + name;
  if (!dims.empty()) {
    text += "[";
    for (int d : dims) text += fmt("%i ", d);
    text += "]";
  }
  text += "; return=; ";
  fake_cmd_loop_for_pico(text.c_str(), &p);
  return void_value(pc);
}

Value VarDelFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const Addr at = addr_arg(p, a[0]);
  pico_parse_state = &p;
  if (!at) library_fail(p, "NULL pointer given for a text");
  const std::string name = read_bounded(p, at, static_cast<size_t>(Namesize));
  if (name != "-" && !valid_variable_name(name)) library_fail(p, fmt("Bad name for a variable: \"%s\"", name));
  const std::string text = name == "-" ? "- ; " : "- " + name + "; ";
  // The silence holds until the variables are gone, so that nothing the
  // removal says is shown.
  const Keep<unsigned char> quiet = keep_silent(silent);
  tmp_input(text.c_str(), &p);
  // The level closes whether the command succeeds or not.
  struct CloseLevel {
    ~CloseLevel() { closetmpproc(); }
  } close_level;
  macro_hooks.remove_variables_for_script();
  return void_value(pc);
}

Value SetatsFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int chars = num_arg(p, a[1]);
  const int taxa = num_arg(p, a[2]);
  pico_parse_state = &p;
  if (chars < 1 || taxa < 1) library_fail(p, "A matrix needs at least one character and one taxon");
  // Each row is reached through its own pointer; everything is read before anything changes.
  const Addr base = addr_arg(p, a[0]);
  if (!base) library_fail(p, "NULL pointer given for a matrix");
  // The script's block of row pointers is checked before anything is sized by its count.
  const void* block = pc.mem(p, base, static_cast<size_t>(chars) * 8);
  std::vector<std::vector<int>> rows(static_cast<size_t>(chars));
  std::vector<Addr> row_at(static_cast<size_t>(chars));
  std::memcpy(row_at.data(), block, row_at.size() * 8);
  for (int j = 0; j < chars; ++j) rows[j] = read_ints(pc, p, row_at[j], static_cast<size_t>(taxa));
  const uint32_t missing = MISSING;
  int high = -1;
  for (const auto& row : rows)
    for (int v : row)
      if (v && static_cast<uint32_t>(v) != missing)
        high = std::max(high, 31 - std::countl_zero(static_cast<uint32_t>(v)));
  const bool same = datatag && chars == nc && taxa == nt;
  if (same && high + 1 > celldim * 8)
    library_fail(p,
                 fmt("State %i does not fit the cells of the matrix in memory (states 0-%i)", high, celldim * 8 - 1));
  if (!same) {
    // A new empty matrix, of cells wide enough for the highest state.
    int width = celldim;
    while (width * 8 < high + 1) width *= 2;
    const std::string wider = width != celldim ? fmt("nstates %i; ", width * 8) : std::string();
    const Keep<unsigned char> quiet = keep_silent(7);
    fake_cmd_loop_for_pico(fmt("xwipe; %sxr/%i %i 1;", wider, chars, taxa).c_str(), &p);
  }
  for (int j = 0; j < chars; ++j) {
    charcodes[j].changed = 1;
    for (int k = 0; k < taxa; ++k) {
      const uint32_t v = static_cast<uint32_t>(rows[j][k]);
      set_matrix_cell(k, j, v == 0 || v == missing ? MISSING : v);
    }
  }
  wipetag(&opttag);
  wipetag(&schtag);
  derived_values_out_of_date();
  set_charcodes();
  return void_value(pc);
}

}  // namespace pico

void store_table_for_pico_ints(int n, const int* values) {
  std::vector<double> v(values, values + std::max(n, 0));
  pico::collect(n, v.data());
}

void store_table_for_pico_doubles(int n, const double* values) { pico::collect(n, values); }
