// The expressions of characters, taxa, blocks and groups: state counts and
// costs of characters, missing entries and sequence ends of taxa, the extent
// of data blocks and the blocks a taxon has data in, categories of the
// taxonomy, the scale of continuous characters and the edit cost of two
// taxa's sequences. (The plainest of them, the counts, settings and group
// memberships, answer in the evaluator's own table.)
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmarks.h"
#include "macro/expression_families.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "optim/optim.h"

namespace {

// A missing entry of a continuous character in a 4-byte cell.
constexpr uint32_t MISSING_INTERVAL = 0xFFFF0000u;

// "[C" read, C a character; negative numbers refused with the same message.
int character_after_bracket() {
  const int c = braknu();
  if (c < 0 || c >= nc) errmsg("Character number required ( 0 -", nc - 1, ")");
  return c;
}

// "[T" read, T a taxon.
int taxon_after_bracket() {
  const int t = braknu();
  isatax(t);
  return t;
}

bool is_configuration(int c) { return landnc > 0 && goestoland && goestoland[c] >= 0; }

// The derived values of character c computed again, with those of every
// other character marked as changed.
void recompute_codes(int c) {
  charcodes[c].changed = 1;
  derived_values_out_of_date();
  set_charcodes();
}

double nstates(const std::string&) {
  const int c = getcharnu();
  recompute_codes(c);
  return std::popcount(static_cast<uint32_t>(charcodes[c].states));
}

double maxstate_value(const std::string&) {
  const int c = getcharnu();
  recompute_codes(c);
  const CharCode& code = charcodes[c];
  return code.continuous ? code.numstates / 1000.0 : code.numstates - 1;
}

// "[C]" or "[C -]": the informative flag, the codes of C computed again
// (over the active taxa only with "-").
double isinfo(const std::string&) {
  const int c = character_after_bracket();
  const bool active_only = peep() == '-';
  if (active_only) gtch();
  matchbra();
  {
    const Keep<int> taxa = keep_check_only_active_taxa(active_only ? 1 : check_only_active_taxa);
    derive_values(c);
  }
  const double informative = charcodes[c].informative ? 1 : 0;
  // Codes over the active taxa alone must not pass for the whole data's:
  // the next use of the derived values computes them again.
  if (active_only) recompute_codes(c);
  return informative;
}

double cost(const std::string&) {
  const int c = character_after_bracket();
  const int from = imacnu();
  const int to = imacnu();
  matchbra();
  // The costs as the optimisation uses them: a table that breaks the
  // triangle inequality is repaired first.
  set_charcodes();
  const CharCode& code = charcodes[c];
  const int count = code.numstates;
  if (from < 0 || to < 0 || from >= count || to >= count) errmsg("Max. state for character", c, "is", count - 1);
  if (from == to) return 0;
  if (code.sankoff && code.costs) return code.costs[from][to];
  return code.additive ? std::abs(from - to) : 1;
}

// The discrete cells of a taxon, read as the sequence ends count them.
bool discrete_entry(int c, int t) {
  const CharCode& code = charcodes[c];
  return code.active && !code.continuous && !is_configuration(c) && matrix_cell(t, c) != MISSING;
}

double nummissing(const std::string&) {
  const int t = taxon_after_bracket();
  matchbra();
  return missing_entries_of_taxon(t);
}

double seqstart(const std::string&) {
  const int t = taxon_argument();
  for (int c = 0; c < nc; ++c)
    if (discrete_entry(c, t)) return c;
  return nc;
}

double seqend(const std::string&) {
  const int t = taxon_argument();
  for (int c = nc - 1; c >= 0; --c)
    if (discrete_entry(c, t)) return c;
  return -1;
}

// "[" and a block by number or name.
int block_argument() {
  if (!gotc('[')) errmsg("Need opening brackets");
  return get_block_number();
}

// The first character of block b.
int block_start(int b) {
  if (nc <= 0 || b <= charcodes[0].block) return 0;
  for (int c = 1; c < nc; ++c)
    if (charcodes[c].block >= b) return c;
  return nc;
}

// The last character of block b.
int block_end(int b) {
  if (nc <= 1) return 0;
  if (charcodes[nc - 1].block <= b) return nc - 1;
  for (int c = nc - 2; c >= 1; --c)
    if (charcodes[c].block <= b) return c;
  return 0;
}

double blockstart(const std::string&) {
  const int b = block_argument();
  matchbra();
  return block_start(b);
}

double blockend(const std::string&) {
  const int b = block_argument();
  matchbra();
  return block_end(b);
}

// Taxon t has data in character c, as the block lists count it: continuous
// cells are compared with the missing state set too.
bool has_data_for_blocks(int c, int t) {
  if (is_configuration(c)) return land_taxon_has_points(c, t);
  return matrix_cell(t, c) != MISSING;
}

double blocklist(const std::string&) {
  const int t = taxon_after_bracket();
  matchbra();
  // The blocks are counted first: a block comes again when characters of
  // other blocks stand between its own, so the list may be longer than the
  // number of blocks, and the target is tested for what will be written.
  int values = 0;
  for (int c = 0, previous = 0; c < nc; ++c) {
    if (!has_data_for_blocks(c, t) || charcodes[c].block == previous) continue;
    previous = charcodes[c].block;
    ++values;
  }
  isit_array(values > nblocks ? values : nblocks, "Blocklist possibly");
  MacroListTarget& l = macro_list;
  l.listsize = -1;
  for (int c = 0, previous = 0; c < nc; ++c) {
    if (!has_data_for_blocks(c, t) || charcodes[c].block == previous) continue;
    previous = charcodes[c].block;
    set_cell_value(l.shifted_liststart + ++l.listsize, previous);
  }
  return cell_value(l.liststart);
}

double taxinblock(const std::string&) {
  const int t = taxon_after_bracket();
  const int b = get_block_number();
  matchbra();
  int first = 0;
  while (first < nc && charcodes[first].block < b) ++first;
  int last = nc - 1;
  while (last > 0 && charcodes[last].block > b) --last;
  for (int c = first; c <= last; ++c) {
    if (is_configuration(c)) {
      if (land_taxon_has_points(c, t)) return 1;
      continue;
    }
    const uint32_t cell = matrix_cell(t, c);
    if (charcodes[c].continuous) {
      if (celldim != 4 || cell != MISSING_INTERVAL) return 1;
    } else if (cell != MISSING) {
      return 1;
    }
  }
  return 0;
}

// The taxonomy's node slots, 0 when there is none.
int taxonomy_nodes() { return datatag && allow_taxonomy && taxonomy_tree ? taxonomy_tree[nt] : 0; }

double iscateg(const std::string&) {
  const int n = braknu();
  matchbra();
  if (n < nt || n >= taxonomy_nodes() || !taxonomy_names) return 0;
  return taxonomy_names[n] && *taxonomy_names[n] ? 1 : 0;
}

double numcategs(const std::string&) {
  const int nodes = taxonomy_nodes();
  return nodes ? nodes - 1 : 0;
}

double contscale(const std::string&) {
  const int c = character_after_bracket();
  const double n = macnu();
  matchbra();
  if (!charcodes[c].continuous) return -1;
  if (!cont_scale_back) return n;
  return give_cont_scale_back(c, n * 1000);
}

double editcost(const std::string&) {
  if (!gotc('[')) errmsg("Need opening brackets");
  const int a = imacnu();
  isatax(a);
  const int b = imacnu();
  isatax(b);
  // Substitution, gap opening, gap extension and "gaps only", each optional.
  int costs[4] = {1, 1, 1, 0};
  int given = 0;
  while (given < 4 && peep() != ']') costs[given++] = imacnu();
  matchbra();
  if (given == 2) costs[2] = costs[1];  // the extension as the opening
  if (given == 1) costs[1] = costs[2] = 1;
  return static_cast<unsigned>(needwunsch_edit_cost(a, b, costs[3], costs[0], costs[1], costs[2]));
}

constexpr ExprEntry CHARACTER_EXPRESSIONS[] = {
    {"blockend", blockend},   {"blocklist", blocklist}, {"blockstart", blockstart},
    {"contscale", contscale}, {"cost", cost},           {"editcost", editcost},
    {"iscateg", iscateg},     {"isinfo", isinfo},       {"maxstate", maxstate_value},
    {"nstates", nstates},     {"numcategs", numcategs}, {"nummissing", nummissing},
    {"seqend", seqend},       {"seqstart", seqstart},   {"taxinblock", taxinblock},
};

}  // namespace

std::span<const ExprEntry> character_expressions() { return CHARACTER_EXPRESSIONS; }
