// What the window's parts call in subsystems not built yet, each entry with
// what it stands for. Each part of the window keeps a block of its own.

// --- Selection, group and scope dialogs ------------------------------------
#include "gui/selects.h"

// The colour-map mode of the tree viewers (0 no colouring, 1 default, 2
// colour codes); the viewers are not built yet.
int do_color_map = 0;
