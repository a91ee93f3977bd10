// Stand-ins for parts of the data layer that are not built yet.
#include "data/data.h"
#include "data/data_private.h"

// --- Stand-ins the window's selection dialog reads ---
// The active data block (0: none), which the active-blocks dialog of the parameter dialogs sets.
int active_block = 0;
