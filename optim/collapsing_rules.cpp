// The collapsing rule in force: it marks the branches of a tree that the data
// support, so that the others can be collapsed.
#include "optim/collapsing_rules.h"

#include "data/data.h"

CollapseRule mark_supported = rule_1;

void nocollapse(int* tree, int* marks, const signed char*) {
  for (int v = nt; v < tree[nt]; ++v) marks[v] = 1;
}
