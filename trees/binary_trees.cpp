// Binary trees: child lists and node lists of dichotomous trees, the test for
// polytomies, and the random resolution of polytomies. Also the random orders
// of items (addition sequences).
#include <cstdlib>
#include <utility>

#include "core/core.h"
#include "data/data.h"
#include "trees/tree_store.h"

void binmksis(const int* tree) {
  const int taxon_count = tree_store_hooks.packed_taxa(), node_count = tree_store_hooks.packed_nodes();
  for (int i = 0; i < node_count; ++i) nodfork[i] = 0;
  const int stop = tree[taxon_count];
  for (int t = taxon_count - 1; t >= 0; --t) {
    if (!tree[t]) continue;
    int from = t;
    for (int p = tree[t]; p != stop; p = tree[p]) {
      if (nodfork[p]++ == 0) {
        lef[p] = from;
        from = p;
        continue;
      }
      rig[p] = from;
      sis[from] = lef[p];
      sis[lef[p]] = from;
      break;
    }
  }
}

int binoptlist(const int*, int* list) {
  const int taxon_count = tree_store_hooks.packed_taxa();
  int* const clade_sizes = tree_store_hooks.packed_clade_sizes();
  int n = 0;
  list[n++] = taxon_count;
  for (int at = 0; at < n; ++at) {
    const int v = list[at];
    if (lef[v] >= taxon_count) list[n++] = lef[v];
    if (rig[v] >= taxon_count) list[n++] = rig[v];
  }
  for (int at = n - 1; at >= 0; --at) {
    const int v = list[at];
    clade_sizes[v] = clade_sizes[rig[v]] + clade_sizes[lef[v]];
  }
  return n;
}

int isbintree(const int* tree) {
  const int count = tree[nt];
  for (int i = 0; i < count; ++i) nodfork[i] = 0;
  int binary = 1;
  for (int t = nt - 1; t >= 0; --t) {
    if (!tree[t]) continue;
    int from = t;
    for (int p = tree[t];; p = tree[p]) {
      if (nodfork[p]++ == 0) {
        lef[p] = from;
        sis[from] = -1;
        if (p == nt) break;
        from = p;
        continue;
      }
      if (nodfork[p] == 2)
        sis[lef[p]] = from;
      else {
        sis[rig[p]] = from;
        binary = 0;
      }
      rig[p] = from;
      sis[from] = -1;
      break;
    }
  }
  return binary;
}

void add_resol(int a, int b, int* tree) {
  const int u = tree[nt]++;
  tree[u] = tree[a];
  tree[a] = tree[b] = u;
}

namespace {

// Resolves the polytomy at v (children chained from lef[v] through sis) by
// e - 2 random joins. Slots hold units (ladd) with their tops (htulist):
// top 0 marks a free slot, whose node is a current sub-clade of v; otherwise
// the slot's node lies inside the sub-clade named by the top.
void resolve_polytomy(int* tree, int v, int e) {
  int* unit = ladd;
  int* top = htulist;
  int slots = 0;
  for (int c = lef[v]; c >= 0; c = sis[c]) {
    unit[slots] = c;
    top[slots++] = 0;
  }
  for (int k = 0; k <= e - 3; ++k) {
    const int j = e - 1 + k;
    const int u = tree[nt];
    const int r1 = std::rand() % (2 * e - 1 - j);
    const int r2 = std::rand() % (j + 1);
    int s1 = 0;
    for (int seen = -1;; ++s1)
      if (!top[s1] && ++seen == r1) break;
    const int x = unit[s1];
    // The target moves on past X's own slots; moving on from slot j - 1 (or
    // from slot j) goes back to slot 0.
    int target = r2;
    while (target == s1 || (x >= nt && top[target] == x)) target = target + 1 > j - 1 ? 0 : target + 1;
    const int y = unit[target];
    // u takes Y's place, with X and Y as its children.
    tree[u] = tree[y];
    tree[x] = tree[y] = u;
    ++tree[nt];
    const int newslot = e + k;
    if (!top[target]) {
      for (int i = 0; i < newslot; ++i)
        if (top[i] && (top[i] == x || top[i] == y)) top[i] = u;
      unit[s1] = u;
      top[s1] = 0;
      unit[newslot] = x;
      top[target] = top[newslot] = u;
    } else {
      const int z = top[target];
      for (int i = 0; i < newslot; ++i)
        if (top[i] && top[i] == x) top[i] = z;
      top[s1] = z;
      unit[newslot] = u;
      top[newslot] = z;
    }
  }
}

}  // namespace

// The tree is left in canonical numbering also when the outgroup already
// hangs from the root and no rerooting renumbers it.
int dichotomize_tree(int* tree, int seed, int reroot_flag, int quiet) {
  if (isbintree(tree)) {
    if (!reroot_flag) return 0;
    if (tree[outgroup] != nt && tree[outgroup] && !quiet)
      mywarn("Trees will be rerooted on %s (current outgroup)", taxname[outgroup]);
    reroot(tree, outgroup, nt);
    return 1;
  }
  int polys = 0;
  for (int i = tree[nt] - 1; i >= nt; --i)
    if (nodfork[i] > 2) nodlist[polys++] = i;
  if (!quiet) warnem("Non-binary starting trees will be dichotomized (randomly)");
  std::srand(static_cast<unsigned>(seed));
  for (int at = polys - 1; at >= 0; --at) resolve_polytomy(tree, nodlist[at], nodfork[nodlist[at]]);
  if (reroot_flag || tree[outgroup] != nt) reroot(tree, outgroup, nt);
  reset_nodz(tree, nullptr);
  return 1;
}
