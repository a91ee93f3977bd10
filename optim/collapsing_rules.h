// The collapsing rules: private to the optimisation folder until the rules
// are built (collapsing_rules.cpp, stand_ins.cpp).
#pragma once

// A collapsing rule: fills marks (one int per node) with 1 for the internal
// nodes of tree (a parent array whose root entry holds the node count) that
// the data support and 0 for those that collapse; the taxa whose byte in
// ignored is above 0 (ignored may be null) are left out of the judgement.
using CollapseRule = void (*)(int* tree, int* marks, const signed char* ignored);

// The collapsing rule in force.
extern CollapseRule mark_supported;
// No collapsing: every node from the root to the last internal node is supported.
void nocollapse(int* tree, int* marks, const signed char* ignored);
// Rule 1 (minimum length zero), the rule at start-up (a stand-in).
void rule_1(int* tree, int* marks, const signed char* ignored);
// The code of the rule in force: 0 none, 1 rule 3, 2 ambiguous, 3 rule 1,
// 4 rule 4, 5 SPR, 6 TBR (a stand-in: only none and rule 1 exist yet).
int current_collapsing_rule();
// Prints the rule in force in words, without a line end (a stand-in).
void report_collapse_rule();
