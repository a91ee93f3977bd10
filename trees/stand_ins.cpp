// Stand-ins for the Parts of the tree store not built yet.
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "trees/tree_store.h"

// Pruning taxa from a tree (until the pruning commands are built): the
// terminals whose mask byte is 1 or more are removed, internal nodes left
// with one child go, and the rest is renumbered canonically.
void pruntaxa(int* tree, const unsigned char* mask) {
  std::vector<int> below(static_cast<size_t>(nodz), 0);
  int kept = 0;
  for (int t = 0; t < nt; ++t) {
    if (!tree[t] || mask[t] >= 1) continue;
    ++kept;
    for (int v = tree[t];; v = tree[v]) {
      ++below[static_cast<size_t>(v)];
      if (v == nt) break;
    }
  }
  if (kept < 2) errmsg("Tree must have two or more taxa");
  // A node stays when two or more of its children hold kept terminals.
  std::vector<int> branches(static_cast<size_t>(nodz), 0);
  const int count = tree[nt];
  for (int v = 0; v < count; ++v) {
    if (v == nt || (v < nt && (!tree[v] || mask[v] >= 1))) continue;
    if (v > nt && !below[static_cast<size_t>(v)]) continue;
    ++branches[static_cast<size_t>(tree[v])];
  }
  // The new root: the highest node with two such children (the root's single
  // kept branch leads to it).
  std::vector<int> flags(static_cast<size_t>(nodz), 0);
  for (int v = nt + 1; v < count; ++v) flags[static_cast<size_t>(v)] = branches[static_cast<size_t>(v)] < 2;
  if (branches[static_cast<size_t>(nt)] < 2) {
    int top = -1;
    for (int v = nt + 1; v < count; ++v)
      if (!flags[static_cast<size_t>(v)] &&
          (top < 0 || below[static_cast<size_t>(v)] > below[static_cast<size_t>(top)]))
        top = v;
    flags[static_cast<size_t>(top)] = 1;
  }
  for (int t = 0; t < nt; ++t)
    if (mask[t] >= 1) tree[t] = 0;
  delnodz(tree, flags.data());
  reset_nodz(tree, nullptr);
}
