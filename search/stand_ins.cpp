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

// --- parallel sectorial searches: the launchers are not built yet ---
// Random parallel sectors: refused until the launcher is built.
void parallel_rss(int, int, int, int) { errmsg("P-XOL: parallel sectorial searches are not available yet"); }
// Exclusive parallel sectors: refused until the launcher is built.
void parallel_xss(int, int) { errmsg("P-XOL: parallel sectorial searches are not available yet"); }
// Single-node parallel sectors: refused until the launcher is built.
void parallel_css(int, int) { errmsg("P-XOL: parallel sectorial searches are not available yet"); }
// Diameter parallel sectors: refused until the launcher is built.
void parallel_dss(int, int, int) { errmsg("P-XOL: parallel sectorial searches are not available yet"); }
// Whole data after a sector: nothing was reduced.
void restore_full_data_after_sector() {}
