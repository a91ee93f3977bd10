// The command travtree: walks the nodes of a tree in memory in one of five
// orders (up, down, below, path, des) and runs its body once per node, with
// the node's number in a variable. Its body may skip the descendants of the
// current node (skipdes) or end the walk (killtrav).
#include <string>
#include <vector>

#include "core/core.h"
#include "macro/macro_state.h"
#include "output/output.h"
#include "trees/trees.h"

namespace {

// Children are listed in the order of the tree drawings (1) or of the subtree
// listing (0).
int honor_node_numbering = 0;

enum class Order { Up, Down, Below, Path, Des };

Order read_order(bool* terminals) {
  rdcmd();
  const std::string word = cmdname;
  *terminals = false;
  if (word == "up") {
    const int c = peep();
    if (c < '0' || c > '9') {
      rdcmd();
      if (std::string(cmdname) != "terms") myerr("Unexpected string in travtree: %s", cmdname);
      *terminals = true;
    }
    return Order::Up;
  }
  if (word == "down") return Order::Down;
  if (word == "below") return Order::Below;
  if (word == "path") return Order::Path;
  if (word == "des") return Order::Des;
  myerr("Unexpected string in travtree: %s (expecting up, down, below, des, or path)", word);
}

// A node of tree: a present terminal, the root, or an internal node in use.
int read_node(const int* tree, int number) {
  const int node = imacnu();
  const bool present = node >= 0 && node < nodz && tree[node] && (node < nt || node < tree[nt]);
  if (!present) myerr("No node %i in tree %i", node, number);
  return node;
}

// The children of v in the order chosen, from the child lists lef/sis.
void children_of(int v, std::vector<int>& out) {
  for (int c = lef[v]; c >= 0; c = sis[c]) out.push_back(c);
}

// Breadth-first from start: the children of each listed internal node
// (terminals too when asked), in the drawing order.
void breadth_first(int start, bool terminals, std::vector<int>& list) {
  list.push_back(start);
  for (size_t i = 0; i < list.size(); ++i) {
    const int v = list[i];
    if (v < nt) continue;
    for (int c = lef[v]; c >= 0; c = sis[c])
      if (terminals || c >= nt) list.push_back(c);
  }
}

// N, its ancestors up to their nearest common ancestor with N2, then the way
// down to N2.
void path_between(const int* tree, int from, int to, std::vector<int>& list) {
  std::vector<char> above_from(static_cast<size_t>(nodz), 0);
  for (int v = from;; v = tree[v]) {
    above_from[static_cast<size_t>(v)] = 1;
    if (v == nt) break;
  }
  int meet = to;
  std::vector<int> down;
  while (!above_from[static_cast<size_t>(meet)]) {
    down.push_back(meet);
    meet = tree[meet];
  }
  for (int v = from;; v = tree[v]) {
    list.push_back(v);
    if (v == meet) break;
  }
  list.insert(list.end(), down.rbegin(), down.rend());
}

std::vector<int> visiting_list(Order order, bool terminals, const int* tree, int node, int node2) {
  std::vector<int> list;
  switch (order) {
    case Order::Up:
    case Order::Down:
      if (honor_node_numbering) {
        drawing_child_order(tree);
        breadth_first(node, terminals, list);
      } else {
        list.resize(static_cast<size_t>(nodz) + 1);
        list.resize(static_cast<size_t>(mklist(list.data(), tree, terminals ? 0 : nt, node)));
      }
      break;
    case Order::Below:
      for (int v = node;; v = tree[v]) {
        list.push_back(v);
        if (v == nt) break;
      }
      break;
    case Order::Path:
      // The path is found in the working tree of the searches, which keeps the copy.
      for (int i = 0; i < tree[nt]; ++i) anx[i] = tree[i];
      path_between(tree, node, node2, list);
      break;
    case Order::Des:
      if (node < nt) {
        list.push_back(node);
      } else {
        if (honor_node_numbering)
          drawing_child_order(tree);
        else
          mksis(tree);
        children_of(node, list);
      }
      break;
  }
  return list;
}

}  // namespace

void travtreecom() {
  macro_command_check();
  const int c = peep();
  if (c == '+' || c == '-') {
    gtch();
    honor_node_numbering = c == '+';
    spewem(c == '+' ? "Using the same sequence for plotting and traversing trees"
                    : "Not using the same sequence for plotting and traversing trees");
    return;
  }
  if (c == '=') {
    gtch();
    set_max_iterator_level("tree-traversing");
    return;
  }
  bool terminals = false;
  const Order order = read_order(&terminals);
  const int number = imacnu();
  isatree(number);
  const int* tree = gettre(number);
  const int node = read_node(tree, number);
  const int node2 = order == Order::Path ? read_node(tree, number) : -1;

  const int level = alloc_curse_recs_mem();
  CurseRecsArrays& levels = curse_recs_arrays;
  const int count = tree[nt];
  auto* list_space = static_cast<int*>(macloram(static_cast<long>(nodz) * static_cast<long>(sizeof(int))));
  auto* skips = static_cast<unsigned char*>(macloram(nodz));
  auto* parents = static_cast<int*>(macloram(static_cast<long>(nodz) * static_cast<long>(sizeof(int))));
  for (int i = 0; i < nodz; ++i) {
    skips[i] = 0;
    parents[i] = i < count ? tree[i] : 0;
  }
  const bool skip_first = gotc('-') != 0;
  std::string name;
  const int cell = read_iterator_variable(&name);
  levels.curse_recs_varstart[level] = cell;
  char* body =
      store_iterator_body({2, "travtree", "endtrav", "expecting \"endtrav\"", "Cannot nest travtree (change mxproc)"});
  cursinsts[level] = body;
  if (macroreport) {
    if (name.empty())
      myp("Doing tree %i, node %i, and var. %i (unnamed)", number, node, cell);
    else
      myp("Doing tree %i, node %i, and var. %s", number, node, name);
  }

  const std::vector<int> list = visiting_list(order, terminals, parents, node, node2);
  const int listed = static_cast<int>(list.size());
  for (int i = 0; i < listed; ++i) list_space[i] = list[static_cast<size_t>(i)];

  Keep<unsigned char*> keep_skips(gskipdades, skips);
  Keep<int> keep_skip_nodes(gskipdades_nodes, nodz);
  gkeep_reconstructing = 1;
  const auto visit = [&](int v) {
    set_cell_value(cell, v);
    fake_cmd_loop_allrecons(1);
    return gkeep_reconstructing != 0;
  };
  if (order == Order::Down) {
    for (int i = listed - 1; i >= (skip_first ? 1 : 0); --i)
      if (!visit(list_space[i])) break;
  } else {
    for (int i = skip_first ? 1 : 0; i < listed; ++i) {
      const int v = list_space[i];
      if (order == Order::Up && v != nt && skips[parents[v]]) {
        // Skipping spreads to every descendant of a skipped node.
        skips[v] = 1;
        continue;
      }
      if (!visit(v)) break;
    }
  }
  gkeep_reconstructing = userstop ? 0 : 1;
  give_back_curse_recs_level(level);
}
