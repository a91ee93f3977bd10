// How the output layer answers the core and the tree store: node labels given
// back when a command is abandoned, the tree-tag SVG file closed when the
// program ends, and the drawings and node labels of the edit command. It
// also gives optimisation the rows of the branch-length report's bounds.
#include <cstdio>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/diagnostics.h"
#include "trees/trees.h"

OutputHooks output_hooks;

namespace {

// Every node labelled with its number, for the drawings of the edit command.
void number_node_labels() {
  tplotmem();
  const size_t label_size = 2 * static_cast<size_t>(Namesize);
  for (int v = 0; v < nodz; ++v) std::snprintf(nodmsg[v], label_size, "%d", v);
}

// Node v of a tree of count nodes is gone: the labels above it move down one.
void drop_node_label(int v, int count) {
  if (!nodmsg) return;
  const size_t size = 2 * static_cast<size_t>(Namesize);
  for (int j = v; j < count - 1; ++j) std::snprintf(nodmsg[j], size, "%s", nodmsg[j + 1]);
  nodmsg[count - 1][0] = 0;
}

}  // namespace

void install_output() {
  // A command that pointed the node labels elsewhere gives them back.
  on_abandon.add([] {
    if (default_nodmsg) nodmsg = default_nodmsg;
  });
  on_quit.add(close_tags_as_svg);
  TreeStoreHooks& t = tree_store_hooks;
  t.draw = [](const int* tree, int node) { drawtree(tree, node); };
  t.number_node_labels = number_node_labels;
  t.drop_node_label = drop_node_label;
  t.program_start = [] { return progstartime; };
  // The up pass of continuous characters fills the branch-length report's bounds.
  optim_hooks.branch_bounds = [] {
    return calcmaxincrdecr && maxblenincr && maxblendecr ? BranchBounds{maxblenincr, maxblendecr} : BranchBounds{};
  };
}
