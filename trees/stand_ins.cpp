// Stand-ins for the tree store, at rest until it is built.
#include "trees/trees.h"

#include "core/core.h"

// Constraint memory lock tag: no constraints.
unsigned consttag = 0;
// Working-tree arrays: laid out with the data set.
int *bufprvtree = nullptr, *lef = nullptr, *rig = nullptr, *anx = nullptr, *sis = nullptr, *issupp = nullptr,
    *nodfork = nullptr, *waglist = nullptr, *nodlist = nullptr, *htulist = nullptr;
int** undo_tree = nullptr;
unsigned char* MarkedNod = nullptr;
// Constraints: none defined.
int* constree = nullptr;
int do_constraints = 0;
// Constraint matrices: none defined.
uint32_t **constmat = nullptr, **anticonstmat = nullptr;
int *consteps = nullptr, *anticonsteps = nullptr;
int poscells = 0, anticells = 0;
// No constraints can be defined yet, so every tree satisfies them.
int mono_isok(int*) { return 1; }
