// The collapsing rules: private to the optimisation folder until the rules
// are built (collapsing_rules.cpp, stand_ins.cpp).
#pragma once

// The collapsing rule in force: marks the branches that the data support.
extern void (*mark_supported)();
// Rule 1 (minimum length zero), the rule at start-up (a stand-in).
void rule_1();
