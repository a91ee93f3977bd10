// Trees as arrays: "tvault ! array < T" copies the parent list of tree T into
// an array, "tvault ! array > T" stores the array as tree T once it is known
// to describe a tree, renumbered canonically.
#include <algorithm>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "trees/trees.h"

namespace {

constexpr const char* EXCHANGE_LABEL = "Exchanging between tree buffer and variables";

// The tree number after "<" ("/": the last tree), refused outside 0 .. trees - 1.
int tree_to_get() {
  if (!trees_in_mem) errmsg("Tree(s) are required");
  const int last = trees_in_mem - 1;
  const int c = peep();
  int t = -1;
  if (c == '/')
    t = (gtch(), last);
  else if (c >= 0 && c != ';')
    t = imacnu();
  if (t < 0 || t > last || t >= maxtrees) myerr("Must specify tree to get (0-%i)", last);
  return t;
}

// The tree number after ">" (";": a new tree after the last), refused outside 0 .. trees.
int tree_to_change() {
  const int c = peep();
  int t = -1;
  if (c == ';')
    t = trees_in_mem;
  else if (c == '/')
    t = (gtch(), trees_in_mem - 1);
  else if (c >= 0)
    t = imacnu();
  if (t < 0 || t > trees_in_mem || t >= maxtrees) myerr("Must specify tree to change (0-%i)", trees_in_mem);
  return t;
}

// The array holds nodz cells from cell on.
void check_exchange_array(int base, int cell) {
  if (cell < 0 || cell >= Maxvars) errmsg("Only", Maxvars, "variables available");
  if (static_cast<long long>(cell) + nodz > Maxvars) errmsg("Cannot store", nodz, "values in variable");
  excep_raiser(base, macro_vars.numdims);
  if (!macprotmod) return;
  const int dims = cell_dims(cell);
  if (dims <= 0) errmsg(EXCHANGE_LABEL, "requires arrays");
  const int size = cell_dim_record(cell).dims[0];
  if (size < nodz) errmsg(EXCHANGE_LABEL, "has", nodz, "values, but array can store only", size);
}

// The name of the array in reports, or its number when it has none.
std::string array_name(int base) {
  const char* name = macro_vars.usvarname ? macro_vars.usvarname[base] : nullptr;
  return name ? std::string(name) : std::to_string(base);
}

// The cells of a parent list: refused unless they describe a tree.
void loc_sanity_check(const int* anc) {
  if (!datatag) errmsg("must read data before setting trees!");
  const int n = anc[nt];
  if (n <= nt || n > nodz) myerr("wrong tree --ancestor of Ntax (=%i) must be %i-%i", nt, nt + 1, nodz);
  for (int v = 0; v < n; ++v) {
    if (v == nt) continue;
    const int a = anc[v];
    const bool internal_parent = a >= nt && a < n;
    if (v < nt && a != 0 && !internal_parent)
      myerr("wrong tree --ancestor of terminal %i\n     (=%s) must be %i-%i (0 to exclude from tree)", v, taxname[v],
            nt, n - 1);
    if (v > nt && !internal_parent) myerr("wrong tree --ancestor of node %i must be %i-%i", v, nt, n - 1);
  }
  ArenaMark scratch;
  int* children = scratch.take<int>(n);
  std::fill_n(children, n, 0);
  for (int v = 0; v < n; ++v)
    if (v != nt && (v > nt || anc[v])) ++children[anc[v]];
  for (int v = nt; v < n; ++v)
    if (children[v] < 2) myerr("wrong tree --node %i has %i descendants (minimum is 2)", v, children[v]);
  // Every internal node must lead to the root: parents chosen among the
  // internal nodes may still close a loop that never reaches it.
  for (int v = nt + 1; v < n; ++v) {
    int at = v, steps = 0;
    while (at != nt && steps++ < n) at = anc[at];
    if (at != nt) myerr("wrong tree --node %i is in a cycle of nodes that never reaches the root (%i)", v, nt);
  }
}

}  // namespace

void treetovar() {
  if (!domacros) errmsg("Exchanges between trees/user variables requires macros");
  if (peep() == ';') return;
  int base;
  const int cell = read_var_reference(&base, nullptr);
  const int direction = gtnb();
  if (direction != '<' && direction != '>') errmsg("Must indicate '>' or '<'");
  const int t = direction == '<' ? tree_to_get() : tree_to_change();
  check_exchange_array(base, cell);
  if (direction == '<') {
    const int* tree = mem_tree[t];
    for (int i = 0; i < nodz; ++i) set_cell_value(cell + i, tree[i]);
    if (report_status) myp("Copied from tree %i to var %s\n", t, array_name(base).c_str());
    return;
  }
  ArenaMark scratch;
  int* tree = scratch.take<int>(nodz);
  for (int i = 0; i < nodz; ++i) tree[i] = whole_value(cell_value(cell + i));
  loc_sanity_check(tree);
  reset_nodz(tree, nullptr);
  movi(nodz, tree, mem_tree[t]);
  if (t == trees_in_mem) {
    for (int w = 0; w < treegroupcells; ++w) treegroup[t][w] = 0;
    take_next_tree_slot();
  }
  if (report_status) myp("Copied from var %s to tree %i\n", array_name(base).c_str(), t);
}
