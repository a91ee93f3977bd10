// The expressions of variables, the macro state, settings and the search
// state: the text stored in cells, the error margin of auto-weighted
// optimisation, the rearrangements of the last search, and the nodes of the
// whole tree that a tracked sector holds.
#include <algorithm>
#include <span>
#include <string>

#include "compare/compare.h"
#include "core/core.h"
#include "macro/expression_families.h"
#include "macro/macro_state.h"
#include "optim/optim.h"
#include "search/frame/frame.h"
#include "search/newtech/newtech.h"
#include "trees/trees.h"

namespace {

// ---------------------------------------------------------------------------
// Variables and settings
// ---------------------------------------------------------------------------

// A variable given as an argument: a name stands for its own cell, a number
// counts from the variable base of the input level.
int variable_argument() {
  const long long cell = read_reference_cell();
  if (cell < 0 || cell >= Maxvars) errmsg("No variable", cell, "(only", Maxvars, "variables in use)");
  return static_cast<int>(cell);
}

// "[v]": the cell that holds the end of the text stored from v on. Texts
// are counted in words of four characters whatever the cells hold, and the
// count stops at the last cell.
double stringend(const std::string&) {
  if (!gotc('[')) errmsg("Need opening brackets");
  const int v = variable_argument();
  matchbra();
  const long long end = v + static_cast<long long>(cell_string(v).size() / 4);
  return static_cast<double>(std::min<long long>(end, Maxvars));
}

double slerrmarg(const std::string&) { return SLERRMARGIN; }

// ---------------------------------------------------------------------------
// Search state
// ---------------------------------------------------------------------------

double rearrangs(const std::string&) { return give_last_rearrangs(); }

// The tracked sector being analysed; the expression is refused elsewhere.
// (This program never runs as a parallel task, so the first level of a
// tracked sectorial search is the only place that has one.)
TrackedSector sector_for(const std::string& name) {
  const TrackedSector s = tracked_sector();
  if (!s.tree) errmsg("Expression", "\"" + name + "\"", "recognized only from first-level tracked sectorial searches");
  return s;
}

// "[T]": the nodes of the whole tree that correspond to a node of the
// sector, listed when the sector's group of that node is in tree T
// (biginsect) or is not (bignotsect).
double sector_nodes(const std::string& name) {
  const bool inside = name == "biginsect";
  const TrackedSector s = sector_for(name);
  const int t = braknu();
  if (t < 0 || t >= trees_in_mem) errmsg("Only", trees_in_mem, "trees in memory");
  matchbra();
  ArenaMark scratch;
  int* list = scratch.take<int>(static_cast<uint64_t>(std::max(s.limit, 1)));
  int n = 0;
  for (int i = 0; i < s.limit; ++i)
    if (s.chart[i] != -1 && (find_matching_group(s.tree, s.chart[i], mem_tree[t]) >= 0) == inside) list[n++] = i;
  isit_array(n, inside ? "Biginsect" : "Bignotsect");
  MacroListTarget& l = macro_list;
  for (int k = 0; k < n; ++k) set_cell_value(l.shifted_liststart + k, list[k]);
  l.listsize = n;
  return cell_value(l.liststart);
}

// "[N T]": the node of tree T that holds the sector's group of node N of the
// whole tree; -1 when N lies outside the sector or T has no such group.
double nodtosect(const std::string& name) {
  const TrackedSector s = sector_for(name);
  const int n = braknu();
  if (n < 0) errmsg("Give number");
  const int t = expr_tree_number();
  matchbra();
  if (n >= s.limit || s.chart[n] == -1) return -1;
  return find_matching_group(s.tree, s.chart[n], mem_tree[t]);
}

constexpr ExprEntry SETTINGS[] = {
    {"stringend", stringend},    {"slerrmarg", slerrmarg},     {"rearrangs", rearrangs}, {"tcount", rearrangs},
    {"biginsect", sector_nodes}, {"bignotsect", sector_nodes}, {"nodtosect", nodtosect},
};

}  // namespace

std::span<const ExprEntry> setting_expressions() { return SETTINGS; }
