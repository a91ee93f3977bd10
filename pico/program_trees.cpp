// Script functions that read the trees in memory: a tree copied into a
// script array, its taxa and nodes counted, a taxon or node looked for, the
// constraints tested, and its groups marked by a set of taxa.
#include <algorithm>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "pico/pico.h"
#include "pico/program_library.h"
#include "trees/trees.h"

namespace pico {

// Answers script queries about stored trees, which are int arrays where a slot below nt is a
// taxon, a slot from nt up is a node, and tree[nt] is one past the last slot in use. Most
// functions pass their tree number through the check here before indexing mem_tree, while the tree
// copy does its own checks because it also takes negative numbers. Group marking builds its result
// in local vectors and writes it to the script's array at the end.
int checked_tree(Parser& p, const Value& v) {
  const int t = num_arg(p, v);
  CheckTreeNum(t, p);
  return t;
}

// Copies nodz ints whatever the tree's size, so the script's array needs room for all of them; the
// result tells how many slots are in use.
Value GetTree(Interp& pc, Parser& p, std::vector<Value>& a) {
  const Addr save = addr_arg(p, a[0]);
  const std::vector<int> more = CatchArgs(p, a, 1);
  const int* tree = nullptr;
  // Without a number the last tree in memory is taken.
  if (more.empty()) {
    if (trees_in_mem <= 0) library_fail(p, "no trees in memory");
    tree = mem_tree[trees_in_mem - 1];
  } else {
    const int t = more[0];
    // The tag-tree, -2, can be read with no trees in memory; the constraint tree, -1, can't.
    if (trees_in_mem <= 0 && t != -2) library_fail(p, "no trees in memory");
    if (t >= trees_in_mem) library_fail(p, fmt("no tree number %i", t));
    if (t == -1) {
      if (!consttag || !constraint_set.constree) library_fail(p, "no constraint tree");
      tree = constraint_set.constree;
    } else if (t == -2) {
      if (!txtdatin || !txtr) library_fail(p, "no tag-tree");
      tree = txtr;
    } else if (t < 0) {
      library_fail(p, fmt("wrong tree number: %i", t));
    } else {
      tree = mem_tree[t];
    }
  }
  write_ints(pc, p, save, tree, static_cast<size_t>(nodz));
  return int_value(pc, tree[nt]);
}

Value TsizeFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int* tree = mem_tree[checked_tree(p, a[0])];
  int n = 0;
  // A taxon outside the tree has 0 in its slot.
  for (int x = 0; x < nt; ++x)
    if (tree[x]) ++n;
  return int_value(pc, n);
}

Value NNODESFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return int_value(pc, mem_tree[checked_tree(p, a[0])][nt]);
}
Value NnodesFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return int_value(pc, mem_tree[checked_tree(p, a[0])][nt] - 1);
}
// Nodes without the root: with nt = 4 and tree[nt] = 7, nodes 4 to 6 are in use and the result is
// 2.
Value TnodesFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  return int_value(pc, mem_tree[checked_tree(p, a[0])][nt] - nt - 1);
}

Value IsintreeFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  CheckDataLoaded(p);
  const int* tree = mem_tree[checked_tree(p, a[0])];
  const int n = num_arg(p, a[1]);
  // A number out of range answers 0 instead of failing, and is tested before it indexes the array.
  if (n < 0 || n >= tree[nt] || n >= nodz) return int_value(pc, 0);
  return int_value(pc, tree[n] != 0 ? 1 : 0);
}

Value MonoFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int t = checked_tree(p, a[0]);
  pico_parse_state = &p;
  return int_value(pc, mono_isok(mem_tree[t]));
}

namespace {

// withonly and withsome: 1 for the nodes whose taxa are all (some) in the set.
Value mark_groups(Interp& pc, Parser& p, std::vector<Value>& a, bool all) {
  const int t = checked_tree(p, a[0]);
  CheckDataLoaded(p);
  pico_parse_state = &p;
  const std::vector<int> listed = read_ints(pc, p, addr_arg(p, a[1]), static_cast<size_t>(nt));
  const Addr out = addr_arg(p, a[2]);
  const int* tree = mem_tree[t];
  const int count = std::min(tree[nt], nodz);
  // The output is checked before anything is computed.
  if (out == 0) library_fail(p, "NULL pointer given for a list");
  pc.mem(p, out, static_cast<size_t>(count) * 4, true);
  std::vector<int> value(static_cast<size_t>(nodz), 0);
  // Zero and negative entries both leave a taxon out of the set.
  for (int x = 0; x < nt; ++x) value[x] = listed[x] > 0 ? 1 : 0;
  std::vector<int> list(static_cast<size_t>(nodz) + 1);
  const int n = mkoptlist(list.data(), tree);
  // Taken backwards so that a node's descendants have their values before the node reads them.
  for (int i = n - 1; i >= 0; --i) {
    const int v = list[i];
    bool any = false, every = true;
    for (int c = lef[v]; c >= 0; c = sis[c]) {
      any = any || value[c];
      every = every && value[c];
    }
    // Children valued 1 and 0 give 0 for withonly and 1 for withsome.
    value[v] = (all ? every : any) ? 1 : 0;
  }
  write_ints(pc, p, out, value.data(), static_cast<size_t>(count));
  return void_value(pc);
}

}  // namespace

Value WithOnlyFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return mark_groups(pc, p, a, true); }
Value WithSomeFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return mark_groups(pc, p, a, false); }

}  // namespace pico
