// The collapsing rule in force: it marks the branches of a tree that the data
// support, so that the others can be collapsed.
#include "optim/collapsing_rules.h"

void (*mark_supported)() = rule_1;
