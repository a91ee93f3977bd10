// Branch swapping under self-weighted optimisation. Scores are the sums of
// per-character branch-and-bound searches, so every rearrangement is scored
// by optimising the rearranged tree.
#include <algorithm>
#include <cmath>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/search.h"
#include "search/search_private.h"
#include "trees/trees.h"

void sl_schcollapser(int* tree, int* supported) {
  const int rule = dacollrule;
  supported[ntax] = 1;
  const int T = slmem.taxa;
  for (int v = T + 1; v < slmem.slots; ++v) {
    const int p = tree[v];
    if (p == T) {
      supported[v] = 1;
      continue;
    }
    int mark = 0;
    for (int r = 0; r < slmem.records && !mark; ++r) {
      const uint32_t a = slmem.cur[r][v], b = slmem.cur[r][p];
      mark = rule < 3 ? a != b : !(a & b);
    }
    supported[v] = mark;
  }
  if (use_constraints) constcollapser(tree, supported);
}

double sl_relative_fit_difference() { return 0; }
