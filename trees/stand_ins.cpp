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
