// The expressions of trees and nodes: relations of nodes (sisters, children,
// descendants, distances, common nodes), groups of taxa, the vault, the
// constraint tree, and lists of nodes written into arrays. Every tree and
// node number is bounded before it indexes a tree; absent terminals listed
// by the user are left out of common nodes.
//
// Drawings put children in the order of clade size only while a tree
// traversal asks for the numbering of the drawings, and tree traversals are
// not built: the child lists are used as built.
#include <algorithm>
#include <span>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "macro/expression_families.h"
#include "macro/macro_state.h"
#include "optim/optim.h"
#include "trees/trees.h"

namespace {

// Node v is part of the tree: the root, an internal node in use or a present terminal.
bool in_tree(const int* tree, int v) { return v >= 0 && v < tree[nt] && (v == nt || tree[v] != 0); }

// Branches from v up to the root (bounded by the node count, should a chain be broken).
int depth_of(const int* tree, int v) {
  int d = 0;
  for (; v != nt && d <= tree[nt]; ++d) v = tree[v];
  return d;
}

// The nearest common ancestor of two nodes of the tree.
int common_node(const int* tree, int a, int b) {
  int da = depth_of(tree, a), db = depth_of(tree, b);
  for (; da > db; --da) a = tree[a];
  for (; db > da; --db) b = tree[b];
  while (a != b) {
    a = tree[a];
    b = tree[b];
  }
  return a;
}

// The common node of the nodes marked in mask (first to end - 1) that are in the tree; -1 for none.
int common_of_marked(const int* tree, const signed char* mask, int end, int* marked) {
  int result = -1;
  *marked = 0;
  for (int v = 0; v < end; ++v) {
    if (!mask[v] || !in_tree(tree, v)) continue;
    ++*marked;
    result = result < 0 ? v : common_node(tree, result, v);
  }
  return result;
}

// "[T": a tree number, too high refused with the tree message, negative with "Give number".
const int* bracketed_tree() {
  const int t = braknu();
  if (t >= trees_in_mem) errmsg("Only", trees_in_mem, "trees in memory");
  if (t < 0) errmsg("Give number");
  return mem_tree[t];
}

// "[T": a tree number checked as the command readers check it.
const int* checked_tree() {
  const int t = braknu();
  isatree(t);
  return mem_tree[t];
}

// Writes n values into the list target (after its checks); listsize becomes n when counted.
double write_list(const int* values, int n, const char* label, bool counted) {
  isit_array(n, label);
  for (int i = 0; i < n; ++i) set_cell_value(macro_list.shifted_liststart + i, values[i]);
  if (counted) macro_list.listsize = n;
  return cell_value(macro_list.liststart);
}

// The terminal reached from v by first children (child lists of mksis current).
int representative(int v) {
  for (int steps = 0; v >= nt && lef[v] >= 0 && steps < nodz; ++steps) v = lef[v];
  return v;
}

double sister(const std::string&) {
  int t, n;
  get_treenod(&t, &n);
  if (n == nt) return -1;
  const int* tree = mem_tree[t];
  const int binary = isbintree(tree);
  mksis(tree);
  if (sis[n] >= 0 || !binary) return sis[n];
  return lef[tree[n]];
}

double firstdes(const std::string&) {
  const int* tree = checked_tree();
  const int n = imacnu();
  matchbra();
  if (n < nt || n >= tree[nt] || !in_tree(tree, n)) return -1;
  mksis(tree);
  return lef[n];
}

double nodfork_value(const std::string&) {
  int t, n;
  get_treenod(&t, &n);
  if (n < nt) return 0;
  getnodfork(mem_tree[t], nodfork);
  return nodfork[n];
}

double numdes(const std::string&) {
  int t, n;
  get_treenod(&t, &n);
  if (n < nt) return 0;
  ArenaMark scratch;
  int* sizes = scratch.take<int>(nodz);
  nodsizes(mem_tree[t], sizes);
  return sizes[n];
}

double getarep(const std::string&) {
  int t, n;
  get_treenod(&t, &n);
  mksis(mem_tree[t]);
  return representative(n);
}

double distnode(const std::string&) {
  int t, a, b;
  get_treenodnod(&t, &a, &b);
  movi(nodz, mem_tree[t], anx);
  const int c = common_node(anx, a, b);
  return depth_of(anx, a) + depth_of(anx, b) - 2 * depth_of(anx, c);
}

double comnod_value(const std::string&) {
  const int* tree = bracketed_tree();
  movi(nodz, tree, anx);
  ArenaMark scratch;
  const int count = anx[nt];
  signed char* mask = scratch.take<signed char>(count);
  std::fill_n(mask, count, 0);
  read_scope(mask, 0, count, "taxon", taxname);
  matchbra();
  int marked;
  return common_of_marked(anx, mask, count, &marked);
}

double ismono(const std::string&) {
  const int* tree = bracketed_tree();
  movi(nodz, tree, anx);
  ArenaMark scratch;
  signed char* mask = scratch.take<signed char>(nt);
  std::fill_n(mask, nt, 0);
  read_scope(mask, 0, nt, "taxon", taxname);
  matchbra();
  int marked;
  const int c = common_of_marked(anx, mask, nt, &marked);
  if (c < 0) return 0;
  int* sizes = scratch.take<int>(nodz);
  nodsizes(anx, sizes);
  return sizes[c] == marked ? c : 0;
}

double mono(const std::string&) {
  movi(nodz, mem_tree[get_treenu()], anx);
  return mono_isok(anx);
}

double maxcfork(const std::string&) {
  if (!consttag || !constree || constreenum <= nt) return 0;
  getnodfork(constree, nodfork);
  int most = 0;
  for (int v = nt; v < constreenum; ++v) most = std::max(most, nodfork[v]);
  return most;
}

double vtrees(const std::string&) { return have_vault ? trees_in_vault - 1 : -1; }

double invault(const std::string&) {
  const int* tree = checked_tree();
  matchbra();
  if (!have_vault) return -1;
  for (int k = 0; k < trees_in_vault; ++k)
    if (equal_tree(vault_tree_row(k), tree)) return k;
  return -1;
}

double havetgp(const std::string&) {
  if (!datatag) errmsg("Must read data before", "referring to tree groups");
  if (!gotc('[')) errmsg("Need opening brackets");
  std::string name;
  int c = gtnb();
  for (; c > 32 && c != ']'; c = gtch()) {
    if (static_cast<int>(name.size()) >= Namesize - 1) errmsg("Name for tree group too long");
    name += static_cast<char>(c);
  }
  if (c >= 0 && c <= 32) c = gtnb();
  if (c != ']') errmsg("Need closing brackets");
  for (int g = 0; g < num_treegroups; ++g)
    if ((treegroupdef[g / 32] >> (g % 32) & 1u) && !namediff(name.c_str(), treegroupname[g])) return 1;
  return 0;
}

// The internal nodes of the subtree of n, breadth-first (n itself first, also when a terminal).
double uplist(const std::string&) {
  int t, n;
  get_treenod(&t, &n);
  const int count = mklist(nodlist, mem_tree[t], nt, n);
  return write_list(nodlist, count, "Uplist", true);
}

// The internal nodes of the tree, children before parents.
double downlist(const std::string&) {
  const int t = braknu();
  if (t >= trees_in_mem) errmsg("Only", trees_in_mem, "trees in memory");
  matchbra();
  if (t < 0) errmsg("Give number");
  const int count = mklist(nodlist, mem_tree[t], nt, nt);
  std::reverse(nodlist, nodlist + count);
  return write_list(nodlist, count, "Downlist", true);
}

// The children of n (deslist) or a terminal of each child's clade (repspoly);
// a terminal writes nothing and gives itself.
double children_list(const std::string& name) {
  int t, n;
  get_treenod(&t, &n);
  if (n < nt) {
    macro_list.listsize = 1;
    return n;
  }
  mksis(mem_tree[t]);
  const bool representatives = name == "repspoly";
  int count = 0;
  for (int d = lef[n]; d >= 0 && count < nodz; d = sis[d]) nodlist[count++] = representatives ? representative(d) : d;
  return write_list(nodlist, count, representatives ? "Repspoly" : "Deslist", true);
}

// The terminals of the clade of n.
double grouplist(const std::string&) {
  int t, n;
  get_treenod(&t, &n);
  ArenaMark scratch;
  int* nodes = scratch.take<int>(nodz);
  const int listed = mklist(nodes, mem_tree[t], 0, n);
  int count = 0;
  for (int i = listed - 1; i >= 0; --i)
    if (nodes[i] < nt) nodlist[count++] = nodes[i];
  macro_list.listsize = count;
  return write_list(nodlist, count, "Grouplist", false);
}

// Per node slot: its clade holds only listed taxa (withonly) or some (withsome).
double with_taxa(const std::string& name) {
  const bool only = name == "withonly";
  const int* tree = checked_tree();
  const int count = tree[nt];
  isit_array(count, only ? "Withonly" : "Withsome");
  ArenaMark scratch;
  signed char* mask = scratch.take<signed char>(nt);
  std::fill_n(mask, nt, 0);
  read_scope(mask, 0, nt, "taxon", taxname);
  matchbra();
  const int internal = mkoptlist(nodlist, tree);
  int* value = scratch.take<int>(nodz);
  std::fill_n(value, nodz, 0);
  for (int v = 0; v < nt; ++v) value[v] = mask[v] != 0;
  for (int i = internal - 1; i >= 0; --i) {
    const int v = nodlist[i];
    int joined = only ? 1 : 0;
    for (int d = lef[v]; d >= 0; d = sis[d]) joined = only ? joined & value[d] : joined | value[d];
    value[v] = joined;
  }
  for (int v = count - 1; v >= 0; --v) set_cell_value(macro_list.shifted_liststart + v, value[v]);
  return cell_value(macro_list.liststart);
}

// Per internal node: 1 when the collapsing rule in force keeps its branch.
double supplist(const std::string&) {
  const int* tree = checked_tree();
  const int rule = current_collapsing_rule();
  if (rule == 4) errmsg("Sorry, this option is not available\nfor collapsing rules 4");
  const int count = tree[nt];
  isit_array(count, "Supplist");
  matchbra();
  if (rule == 5 || rule == 6) prepare_swap_collapse();
  optmem();
  ArenaMark scratch;
  int* marks = scratch.take<int>(nodz);
  std::fill_n(marks, nodz, 0);
  movi(nodz, tree, anx);
  mark_unsupported_for_condensing(anx, marks, nullptr);
  if (do_constraints) {
    alloc_uppass_constmat();
    mark_constnodz_to_keep(anx, marks);
  }
  for (int v = nt; v < count; ++v) set_cell_value(macro_list.shifted_liststart + v, 1 - marks[v]);
  return cell_value(macro_list.liststart);
}

constexpr ExprEntry TREE_EXPRESSIONS[] = {
    {"comnod", comnod_value},   {"deslist", children_list}, {"distnode", distnode},      {"downlist", downlist},
    {"firstdes", firstdes},     {"getarep", getarep},       {"grouplist", grouplist},    {"havetgp", havetgp},
    {"invault", invault},       {"ismono", ismono},         {"maxcfork", maxcfork},      {"mono", mono},
    {"nodfork", nodfork_value}, {"numdes", numdes},         {"repspoly", children_list}, {"sister", sister},
    {"supplist", supplist},     {"uplist", uplist},         {"vtrees", vtrees},          {"withonly", with_taxa},
    {"withsome", with_taxa},
};

}  // namespace

std::span<const ExprEntry> tree_expressions() { return TREE_EXPRESSIONS; }
