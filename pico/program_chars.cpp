// Script functions that read one character's settings (type, activity,
// additivity, step-matrix kind, weight, states, informativeness, continuous
// scale, landmark dimensions and points), one taxon's state (activity,
// missing entries, the data blocks it is scored in), the character ranges of
// data blocks, the categories of the taxonomy and whether a tree group exists.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmarks.h"
#include "pico/pico.h"
#include "pico/program_library.h"
#include "trees/trees.h"

namespace pico {

namespace {

bool is_configuration(int c) { return landnc > 0 && goestoland && goestoland[c] >= 0; }

// The character argument, checked.
int char_arg(Parser& p, std::vector<Value>& a) {
  const int c = num_arg(p, a[0]);
  pico_parse_state = &p;
  CheckCharNum(c, p);
  return c;
}

int taxon_arg(Parser& p, const Value& v) {
  const int t = num_arg(p, v);
  pico_parse_state = &p;
  CheckTaxNum(t, p);
  return t;
}

// The derived values of character c computed again, so that its state
// count is that of the matrix now.
void recompute_codes(int c) {
  charcodes[c].changed = 1;
  derived_values_out_of_date();
  set_charcodes();
}

// Taxon t is scored for character c, as the block queries count it: a
// configuration with some point present, a continuous character whose
// 4-byte cell is not missing (narrower cells always count), any other
// character whose cell is not missing.
bool scored_in(int c, int t) {
  if (is_configuration(c)) return land_taxon_has_points(c, t) != 0;
  const uint32_t cell = matrix_cell(t, c);
  if (charcodes[c].continuous) return celldim != 4 || cell != CONT_MISSING;
  return cell != MISSING;
}

// The first and the last character of block b.
int first_of_block(int b) {
  if (b < 2 || nc <= 0 || charcodes[0].block >= b) return 0;
  for (int c = 1; c < nc; ++c)
    if (charcodes[c].block >= b) return c;
  return nc;
}

int last_of_block(int b) {
  if (b == nblocks || nc <= 1) return nc > 0 ? nc - 1 : 0;
  for (int c = nc - 1; c >= 1; --c)
    if (charcodes[c].block <= b) return c;
  return 0;
}

}  // namespace

Value IscontFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return int_value(pc, charcodes[char_arg(p, a)].continuous ? 1 : 0);
}

Value WeightFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return int_value(pc, charcodes[char_arg(p, a)].weight);
}

Value IsactFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return int_value(pc, charcodes[char_arg(p, a)].active ? 1 : 0);
}

Value IsaddFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const CharCode& code = charcodes[char_arg(p, a)];
  return int_value(pc, !code.sankoff && code.additive ? 1 : 0);
}

Value IssankFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const CharCode& code = charcodes[char_arg(p, a)];
  if (!code.sankoff) return int_value(pc, 0);
  if (!code.asymmetric) return int_value(pc, 1);
  return int_value(pc, code.ancestral ? 3 : 2);
}

Value NstatesFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int c = char_arg(p, a);
  set_charcodes();
  return int_value(pc, std::popcount(static_cast<uint32_t>(charcodes[c].states)));
}

Value MAXStateFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int c = char_arg(p, a);
  recompute_codes(c);
  const CharCode& code = charcodes[c];
  return double_value(pc, code.continuous ? code.numstates / 1000.0 : code.numstates);
}

Value MaxstateFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int c = char_arg(p, a);
  recompute_codes(c);
  const CharCode& code = charcodes[c];
  return double_value(pc, code.continuous ? code.numstates / 1000.0 : code.numstates - 1);
}

Value IsinfoFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const std::vector<int> more = CatchArgs(p, a, 1);
  const int c = char_arg(p, a);
  if (more.size() > 1) library_fail(p, "too many arguments");
  if (!more.empty() && more[0] != 0 && more[0] != 1) library_fail(p, "Optional second parameter must be 0 or 1");
  const bool active_only = !more.empty() && more[0] == 1;
  {
    const Keep<int> taxa = keep_check_only_active_taxa(active_only ? 1 : 0);
    set_one_charcode(c);
  }
  const int informative = charcodes[c].informative ? 1 : 0;
  // Codes counted over the active taxa only must not pass for those of the
  // whole data: the character is computed again at the next use.
  if (active_only) recompute_codes(c);
  return int_value(pc, informative);
}

Value ContscaleFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int c = char_arg(p, a);
  const double x = to_double(p, a[1]);
  if (!charcodes[c].continuous) return double_value(pc, -1);
  if (!cont_scale_back) return double_value(pc, x);
  return double_value(pc, give_cont_scale_back(c, x * 1000));
}

Value LmdimsFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return double_value(pc, land_dimension_of(char_arg(p, a)));
}

Value LmnpointsFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  if (landnc <= 0) library_fail(p, "No landmarks were read!");
  const int c = char_arg(p, a);
  return double_value(pc, is_configuration(c) ? gnumrecs[goestoland[c]] - 1 : 0);
}

Value IslmarkFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return int_value(pc, is_configuration(char_arg(p, a)) ? 1 : 0);
}

Value IsactaxFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return int_value(pc, taxact[taxon_arg(p, a[0])] ? 1 : 0);
}

Value NummissingFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return int_value(pc, missing_entries_of_taxon(taxon_arg(p, a[0])));
}

Value TaxinblockFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int t = taxon_arg(p, a[0]);
  const int b = num_arg(p, a[1]);
  // Block 0 is the whole data, as the block lists of commands name it.
  if (b > nblocks || b < 0) library_fail(p, fmt("Only %i blocks (1-%i) defined", nblocks, nblocks));
  const int first = b == 0 ? 0 : first_of_block(b);
  const int last = b == 0 ? nc - 1 : last_of_block(b);
  for (int c = first; c <= last && c < nc; ++c)
    if (scored_in(c, t)) return int_value(pc, 1);
  return int_value(pc, 0);
}

Value BlockstartFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int b = num_arg(p, a[0]);
  pico_parse_state = &p;
  return int_value(pc, datatag ? first_of_block(b) : 0);
}

Value BlockendFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int b = num_arg(p, a[0]);
  pico_parse_state = &p;
  return int_value(pc, datatag ? last_of_block(b) : 0);
}

Value BlockListFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const Addr save = addr_arg(p, a[0]);
  const int t = num_arg(p, a[1]);
  pico_parse_state = &p;
  if (!datatag) library_fail(p, "No data file has been read!");
  isatax(t);
  // A block comes again when characters of other blocks stand between its
  // own, so the list is made whole before the script's array is written.
  std::vector<int> blocks;
  for (int c = 0, previous = 0; c < nc; ++c) {
    const bool present = is_configuration(c) ? land_taxon_has_points(c, t) != 0 : matrix_cell(t, c) != MISSING;
    if (!present || charcodes[c].block == previous) continue;
    previous = charcodes[c].block;
    blocks.push_back(previous);
  }
  write_ints(pc, p, save, blocks.data(), blocks.size());
  const int last = static_cast<int>(blocks.size()) - 1;
  set_script_listsize(pc, last);
  return int_value(pc, last);
}

Value IscategFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int n = num_arg(p, a[0]);
  pico_parse_state = &p;
  if (!allow_taxonomy || !datatag || !taxonomy_tree || !taxonomy_names) return int_value(pc, 0);
  if (n < 0 || n >= taxonomy_tree[nt] || n > nodz) return int_value(pc, 0);
  return int_value(pc, taxonomy_names[n] && taxonomy_names[n][0] ? 1 : 0);
}

Value HaveTgpFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const Addr at = addr_arg(p, a[0]);
  pico_parse_state = &p;
  if (!datatag) library_fail(p, "Need to read data before referring to tree groups");
  if (at == 0) library_fail(p, "NULL pointer given for a text");
  const std::string name = read_bounded(p, at, static_cast<size_t>(Namesize));
  if (static_cast<int>(name.size()) >= Namesize - 1) library_fail(p, "Name for tree group too long");
  for (int i = 0; i < num_treegroups && treegroupdef && treegroupname; ++i) {
    if (!(treegroupdef[i / 32] & (1u << (i % 32)))) continue;
    if (!namediff(name.c_str(), treegroupname[i])) return int_value(pc, 1);
  }
  return int_value(pc, 0);
}

}  // namespace pico
