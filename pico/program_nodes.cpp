// Script functions on the nodes of the trees in memory: ancestors, first
// descendants, sisters, branches and terminals below a node, ancestry,
// distances, common nodes and monophyly; lists of nodes written into script
// arrays; and a tree made by a script stored in the tree buffer. Every tree
// and node number is checked before a tree is read, and every array before
// it is written.
#include <algorithm>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "pico/pico.h"
#include "pico/program_library.h"
#include "trees/trees.h"

namespace pico {

namespace {

const int* tree_of(int t) { return mem_tree[t]; }

// The node count of a tree: its root entry.
int nodes_of(const int* tree) { return tree[nt]; }

// The parent of a node (the root has none).
int parent(const int* tree, int n) { return n == nt ? -1 : tree[n]; }

// The children of every node, in the order of the child lists (mksis).
struct Children {
  std::vector<std::vector<int>> of;
  explicit Children(const int* tree) : of(static_cast<size_t>(std::max(nodz, 1))) {
    mksis(tree);
    for (int n = nt; n < nodes_of(tree) && n < nodz; ++n)
      for (int c = lef[n]; c >= 0; c = sis[c]) of[n].push_back(c);
  }
};

// The common node of two nodes of a tree.
int common_node(const int* tree, int a, int b) {
  std::vector<char> up(static_cast<size_t>(std::max(nodz, 1)), 0);
  for (int n = a; n >= 0; n = parent(tree, n)) up[n] = 1;
  int n = b;
  while (n >= 0 && !up[n]) n = parent(tree, n);
  return n < 0 ? nt : n;
}

int steps_up(const int* tree, int from, int to) {
  int k = 0;
  for (int n = from; n != to && n >= 0; n = parent(tree, n)) ++k;
  return k;
}

int terminals_below(const int* tree, int node) {
  std::vector<int> sizes(static_cast<size_t>(std::max(nodz, 1)) + 1, 0);
  nodsizes(tree, sizes.data());
  return sizes[node];
}

// The two fixed numbers T and N of the simple node functions, checked.
std::pair<int, int> tree_and_node(Parser& p, std::vector<Value>& a) {
  const int t = num_arg(p, a[0]), n = num_arg(p, a[1]);
  CheckTreeNod(t, n, p);
  return {t, n};
}

}  // namespace

Value AncFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  auto [t, n] = tree_and_node(p, a);
  return int_value(pc, tree_of(t)[n]);
}

Value FirstdesFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  CheckDataLoaded(p);
  auto [t, n] = tree_and_node(p, a);
  if (n < nt) return int_value(pc, -1);
  Children ch(tree_of(t));
  return int_value(pc, ch.of[n].empty() ? -1 : ch.of[n][0]);
}

Value SisterFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  auto [t, n] = tree_and_node(p, a);
  const std::vector<int> more = CatchArgs(p, a, 2);
  CheckNumArgs(more.size(), 0, 1, p);
  if (n == nt) return int_value(pc, -1);
  const int* tree = tree_of(t);
  const bool binary = isbintree(tree) != 0;
  Children ch(tree);
  const std::vector<int>& kin = ch.of[tree[n]];
  const auto at = std::find(kin.begin(), kin.end(), n);
  const bool last = at + 1 == kin.end();
  if (!binary || (!more.empty() && more[0] == 1)) return int_value(pc, last ? -1 : *(at + 1));
  return int_value(pc, last ? kin.front() : *(at + 1));
}

Value NodforkFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  auto [t, n] = tree_and_node(p, a);
  if (n < nt) return int_value(pc, 0);
  std::vector<int> forks(static_cast<size_t>(std::max(nodz, 1)) + 1, 0);
  getnodfork(tree_of(t), forks.data());
  return int_value(pc, forks[n]);
}

Value NumdesFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  auto [t, n] = tree_and_node(p, a);
  if (n < nt) return int_value(pc, 0);
  return int_value(pc, terminals_below(tree_of(t), n));
}

Value GetarepFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  CheckDataLoaded(p);
  auto [t, n] = tree_and_node(p, a);
  if (n < nt) return int_value(pc, n);
  Children ch(tree_of(t));
  while (n >= nt && !ch.of[n].empty()) n = ch.of[n][0];
  return int_value(pc, n);
}

Value IsancFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int t = num_arg(p, a[0]), n1 = num_arg(p, a[1]), n2 = num_arg(p, a[2]);
  CheckTreeNod(t, n1, p);
  CheckTreeNod(t, n2, p);
  const int* tree = tree_of(t);
  for (int n = n2; n >= 0; n = parent(tree, n))
    if (n == n1) return int_value(pc, 1);
  return int_value(pc, 0);
}

Value DistnodeFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int t = num_arg(p, a[0]), n1 = num_arg(p, a[1]), n2 = num_arg(p, a[2]);
  CheckTreeNod(t, n1, p);
  CheckTreeNod(t, n2, p);
  const int* tree = tree_of(t);
  const int c = common_node(tree, n1, n2);
  return int_value(pc, steps_up(tree, n1, c) + steps_up(tree, n2, c));
}

namespace {

// The entries of a char list passed by name, one per node (or taxon), read
// as far as count and checked against the array's bounds.
std::vector<signed char> char_list(Interp& pc, Parser& p, Addr at, int count) {
  std::vector<signed char> v(static_cast<size_t>(std::max(count, 0)));
  if (count <= 0) return v;
  if (at == 0) library_fail(p, "NULL pointer given for a list");
  const uint8_t* m = pc.mem(p, at, v.size());
  std::copy(m, m + v.size(), reinterpret_cast<uint8_t*>(v.data()));
  return v;
}

// A list passed through the ellipsis: one argument that is a pointer or an array.
bool list_form(const std::vector<Value>& a) {
  return a.size() == 2 && (a[1].Typ->Base == TypePointer || a[1].Typ->Base == TypeArray);
}

}  // namespace

Value ComNodFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int t = num_arg(p, a[0]);
  CheckTreeNum(t, p);
  const int* tree = tree_of(t);
  if (list_form(a)) {
    const Addr at = CatchPointerArgs(p, a, 1)[0];
    const std::vector<signed char> listed = char_list(pc, p, at, nodes_of(tree));
    int answer = -1;
    for (int i = 0; i < nodes_of(tree); ++i) {
      if (listed[i] <= 0 || (i != nt && tree[i] == 0)) continue;
      answer = answer < 0 ? i : common_node(tree, answer, i);
    }
    return int_value(pc, answer);
  }
  const std::vector<int> nodes = CatchArgs(p, a, 1);
  if (nodes.empty()) library_fail(p, "too few arguments");
  for (int n : nodes) CheckTreeNod(t, n, p);
  int answer = nodes[0];
  for (int n : nodes) answer = common_node(tree, answer, n);
  return int_value(pc, answer);
}

Value IsMonoFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const int t = num_arg(p, a[0]);
  CheckTreeNum(t, p);
  const int* tree = tree_of(t);
  std::vector<char> marked(static_cast<size_t>(std::max(nt, 1)), 0);
  int count = 0, answer = -1;
  auto take = [&](int taxon) {
    if (tree[taxon] == 0) {
      answer = -2;  // a taxon outside the tree: no group of the tree holds it
      return;
    }
    if (!marked[taxon]) ++count;
    marked[taxon] = 1;
    if (answer == -2) return;
    answer = answer < 0 ? taxon : common_node(tree, answer, taxon);
  };
  if (list_form(a)) {
    CheckDataLoaded(p);
    const std::vector<signed char> listed = char_list(pc, p, CatchPointerArgs(p, a, 1)[0], nt);
    for (int i = 0; i < nt; ++i)
      if (listed[i] > 0) take(i);
  } else {
    const std::vector<int> taxa = CatchArgs(p, a, 1);
    for (int x : taxa) CheckTaxNum(x, p);
    for (int x : taxa) take(x);
  }
  if (count == 0 || answer < 0) return int_value(pc, 0);
  return int_value(pc, terminals_below(tree, answer) == count ? answer : 0);
}

Value GroupListFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const Addr save = addr_arg(p, a[0]);
  const int t = num_arg(p, a[1]), n = num_arg(p, a[2]);
  CheckTreeNod(t, n, p);
  const int* tree = tree_of(t);
  std::vector<int> out;
  for (int x = 0; x < nt; ++x) {
    if (tree[x] == 0) continue;
    for (int m = x; m >= 0; m = parent(tree, m))
      if (m == n) {
        out.push_back(x);
        break;
      }
  }
  write_ints(pc, p, save, out.data(), out.size());
  set_script_listsize(pc, static_cast<int>(out.size()));
  return int_value(pc, static_cast<int64_t>(out.size()));
}

namespace {

// deslist and repspoly: the children of N, or one terminal per child.
Value children_list(Interp& pc, Parser& p, std::vector<Value>& a, bool representatives) {
  const Addr save = addr_arg(p, a[0]);
  const int t = num_arg(p, a[1]), n = num_arg(p, a[2]);
  CheckTreeNod(t, n, p);
  std::vector<int> out;
  if (n < nt) {
    out.push_back(n);
  } else {
    Children ch(tree_of(t));
    for (int c : ch.of[n]) {
      int r = c;
      if (representatives)
        while (r >= nt && !ch.of[r].empty()) r = ch.of[r][0];
      out.push_back(r);
    }
  }
  write_ints(pc, p, save, out.data(), out.size());
  set_script_listsize(pc, static_cast<int>(out.size()));
  return int_value(pc, static_cast<int64_t>(out.size()));
}

// The nodes of a subtree breadth-first from its top: internal nodes only, or terminals too.
std::vector<int> breadth_first(const int* tree, int top, bool terminals) {
  Children ch(tree);
  std::vector<int> out{top};
  for (size_t i = 0; i < out.size(); ++i)
    for (int c : ch.of[out[i]])
      if (c >= nt || terminals) out.push_back(c);
  return out;
}

}  // namespace

Value DesListFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return children_list(pc, p, a, false); }
Value RepsPolyFunc(Interp& pc, Parser& p, std::vector<Value>& a) { return children_list(pc, p, a, true); }

Value DownListFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const Addr save = addr_arg(p, a[0]);
  const int t = num_arg(p, a[1]);
  const std::vector<int> more = CatchArgs(p, a, 2);
  CheckTreeNum(t, p);
  int top = nt;
  if (!more.empty()) {
    top = more[0];
    if (top >= 0 && top < nt) library_fail(p, fmt("Node %i is a terminal; downlist() uses internal nodes", top));
    CheckTreeNod(t, top, p);
  }
  std::vector<int> out = breadth_first(tree_of(t), top, false);
  std::reverse(out.begin(), out.end());
  write_ints(pc, p, save, out.data(), out.size());
  set_script_listsize(pc, static_cast<int>(out.size()));
  return int_value(pc, static_cast<int64_t>(out.size()));
}

Value UpListFunc(Interp& pc, Parser& p, std::vector<Value>& a) {
  const Addr save = addr_arg(p, a[0]);
  const int t = num_arg(p, a[1]);
  const std::vector<int> more = CatchArgs(p, a, 2);
  CheckTreeNum(t, p);
  std::vector<int> out;
  if (!more.empty()) {
    const int top = more[0];
    if (top >= 0 && top < nt) library_fail(p, fmt("Node %i is a terminal; uplist() uses internal nodes", top));
    CheckTreeNod(t, top, p);
    CheckNumArgs(more.size(), 0, 2, p);
    if (more.size() == 2 && more[1] > 1) library_fail(p, "Wrong argument for uplist(): expected 0/1");
    out = breadth_first(tree_of(t), top, more.size() == 2 && more[1] != 0);
  } else {
    out = breadth_first(tree_of(t), nt, false);
    out.erase(out.begin());
  }
  write_ints(pc, p, save, out.data(), out.size());
  set_script_listsize(pc, static_cast<int>(out.size()));
  return int_value(pc, static_cast<int64_t>(out.size()));
}

namespace {

// The rules a tree made by a script must keep; the first broken one ends the script.
void tree_sanity_check(Parser& p, const std::vector<int>& src) {
  if (!datatag) library_fail(p, "must read data before setting trees!");
  const int e = src[nt];
  if (e < nt + 1 || e > nodz)
    library_fail(p, fmt("wrong tree --ancestor of Ntax (=%i) must be %i-%i", nt, nt + 1, nodz - 1));
  for (int i = 0; i < e; ++i) {
    if (i == nt) continue;
    const int v = src[i];
    if (i < nt) {
      if (v != 0 && (v < nt || v > e - 1))
        library_fail(p, fmt("wrong tree --ancestor of terminal %i\n     (=%s) must be %i-%i (0 to exclude from tree)",
                            i, taxname && taxname[i] ? taxname[i] : "", nt, e - 1));
    } else if (v < nt || v > e - 1) {
      library_fail(p, fmt("wrong tree --ancestor of node %i must be %i-%i", i, nt, e - 1));
    }
  }
  std::vector<int> kids(static_cast<size_t>(nodz), 0);
  for (int i = 0; i < e; ++i)
    if (i != nt && src[i] > 0) ++kids[src[i]];
  for (int i = nt; i < e; ++i)
    if (kids[i] < 2) library_fail(p, fmt("wrong tree --node %i has %i descendants (minimum is 2)", i, kids[i]));
  // Every node must reach the root: a cycle among internal nodes is no tree.
  for (int i = 0; i < e; ++i) {
    if (i != nt && i < nt && src[i] == 0) continue;
    int n = i, k = 0;
    while (n != nt && k++ <= nodz) n = src[n];
    if (n != nt) library_fail(p, fmt("wrong tree --node %i does not reach the root", i));
  }
}

}  // namespace

Value SetTree(Interp& pc, Parser& p, std::vector<Value>& a) {
  const Addr from = addr_arg(p, a[0]);
  const std::vector<int> more = CatchArgs(p, a, 1);
  if (!datatag) library_fail(p, "must read data before setting trees!");
  std::vector<int> src = read_ints(pc, p, from, static_cast<size_t>(nodz));
  tree_sanity_check(p, src);
  int target;
  if (!more.empty()) {
    target = more[0];
    if (target < 0) library_fail(p, fmt("invalid tree number: %i", target));
    if (target >= trees_in_mem) library_fail(p, fmt("no tree number %i", target));
  } else {
    if (trees_in_mem >= maxtrees) library_fail(p, "can't add trees to tree-buffer");
    target = trees_in_mem;
  }
  int* tree = mem_tree[target];
  std::copy(src.begin(), src.end(), tree);
  reset_nodz(tree, nullptr);
  if (target == trees_in_mem) trinc(nullptr, 0);
  mark_trees_changed();
  initXolPicoEnv();
  return int_value(pc, 1);
}

}  // namespace pico
