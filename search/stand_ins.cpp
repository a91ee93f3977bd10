// Stand-ins for the search subsystems, at rest until they are built: no
// search, resampling or sectorial search ever runs.
#include "data/data.h"
#include "optim/optim.h"
#include "search/newtech/sector.h"
#include "search/newtech/sectsch.h"
#include "search/search.h"
#include "trees/trees.h"

// Taxa of the data set: set by the data readers.
int realnt = 0;
// Swapping outside searches: no swap counters or progress state exist yet.
void reset_swap_state() {}

// --- sectorial searches: the pieces the drivers call, at rest until built ---
#include "search/newtech/sector_search.h"
// What the sector code reads of the recursion of sectorial searches (at rest until built).
int set_tracking_buffers_for_slaves = 0;
// Sector terminals when the whole tree is searched in place of a sector.
int ntax_for_sl_n_lands = 0;
