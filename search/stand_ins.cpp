// Stand-ins for the search subsystems, at rest until they are built: no
// search, resampling or sectorial search ever runs.
#include "data/data.h"
#include "optim/optim.h"
#include "search/newtech/sector.h"
#include "search/newtech/sectsch.h"
#include "search/search.h"
#include "search/search_private.h"
#include "trees/trees.h"

// Search flags: never set.
int skip_the_storing = 0, skip_trian_check = 0;
// Taxa of the data set: set by the data readers.
int realnt = 0;
// Swapping outside searches: no swap counters or progress state exist yet.
void reset_swap_state() {}

// --- sectorial searches: the pieces the drivers call, at rest until built ---
#include "search/newtech/sector_search.h"
// The reduced packing dropped no Sankoff characters (at rest until built).
int wiped_some_sankoff = 0;
// What the sector code reads of the recursion of sectorial searches (at rest until built).
int set_tracking_buffers_for_slaves = 0;
// Sector terminals when the whole tree is searched in place of a sector.
int ntax_for_sl_n_lands = 0;
// The reduced packing: nothing is packed, every sector is refused.
int pack_reduced_data(int) { return 0; }
// Sector analysis, at rest until built: no sector's tree is ever replaced.
int minianal(int) { return 0; }
// The full tree buffer, at rest until built: the message and the stop.
void setxmulfull() {
  {
    Keep<unsigned char> loud(silent, 0);
    joinem("\n\nNo space to store more trees! Increase max.trees and retry.\n\n");
  }
  userstop = 2;
  if (jaking) errmsg_pieces({});
}
