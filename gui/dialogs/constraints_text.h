// The define constraints dialog without GTK: its working settings, the rule
// that keeps OK from constraints that cannot both be built, and the force
// command it composes.
#pragma once

#include <string>

struct ConstraintSettings {
  int positive_on = 0;      // the groups of a tree are enforced (monophyly)
  int positive_tree = 0;    // that tree
  int positive_picked = 0;  // 0 all its groups, 1 the groups picked on it
  int negative_on = 0;      // the groups of a tree are forbidden (non-monophyly)
  int negative_tree = 0;    // that tree
  int negative_picked = 0;  // 0 all its groups, 1 the groups picked on it
  int floaters = 0;         // some taxa float (those chosen in the taxon scope list)
};

// Both sides on the same tree with a full tree buffer: the negative side
// would need a copy of the tree that there is no room for.
bool constraints_need_room(const ConstraintSettings& s, int trees_in_mem, int maxtrees);
// OK can be pressed: some side is on and the sides can be built.
bool constraints_ok_allowed(const ConstraintSettings& s, int trees_in_mem, int maxtrees);
// The force command; negative_tree is the tree the negative side uses (a
// copy of the positive tree when both sides name it and there is room).
std::string constraints_command(const ConstraintSettings& s, int negative_tree);
