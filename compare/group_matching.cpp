// The size and representative of every node's group, every terminal
// counting one.
#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "trees/trees.h"

int prepare_bremer_gcomps(const int* tree, int* sizes, int* reps, int* list) {
  for (int t = 0; t < nt; ++t) sizes[t] = 1, reps[t] = t;
  const int n = mkoptlist(list, tree);
  for (int i = n - 1; i >= 0; --i) {
    const int v = list[i];
    sizes[v] = 0;
    for (int c = lef[v]; c >= 0; c = sis[c]) sizes[v] += sizes[c], reps[v] = reps[c];
  }
  return tree[nt] - nt;
}
