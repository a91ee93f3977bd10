// Stand-ins for the constraints of the tree store, at rest until they are built.
#include "core/core.h"
#include "trees/tree_store.h"

// Constraint memory lock tag: no constraints.
unsigned consttag = 0;
// Constraints: none defined.
int *constree = nullptr;
int do_constraints = 0;
// Constraint matrices: none defined.
uint32_t **constmat = nullptr, **anticonstmat = nullptr;
int *consteps = nullptr, *anticonsteps = nullptr;
int poscells = 0, anticells = 0;
// No constraints can be defined yet, so every tree satisfies them.
int mono_isok(int *) { return 1; }
// No constraints can be defined yet, so a tree violates none of them.
int num_failed_constraints(int *) { return 0; }
// No positive groups can be defined yet, so there are no final sets to hold.
uint32_t **alloc_uppass_constmat() { return nullptr; }
// No constraints can be defined yet, so no node is kept for them.
void mark_constnodz_to_keep(int *, int *) {}
