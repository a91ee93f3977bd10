// Stand-ins for the search subsystems, at rest until they are built: no
// search, resampling or sectorial search ever runs.
#include "data/data.h"
#include "optim/optim.h"
#include "search/newtech/sectsch.h"
#include "search/search.h"
#include "search/search_private.h"
#include "trees/trees.h"

// Search flags: never set.
int skip_the_storing = 0, skip_trian_check = 0;
// New-technology search parameters: none to set yet.
void initialize_autoset() {}
// Taxa of the data set: set by the data readers.
int realnt = 0;
// Swapping outside searches: no swap counters or progress state exist yet.
void reset_swap_state() {}
// xmult searches are not built: no xmult memory is ever held.
void wipe_xmulttag() {}
// The sector drivers' arena mark and per-level arrays (node-selection marks
// of random sectors, constraint-sector arrays, clade sizes) and the sector
// kind in the status line: at rest until built.
char* ramwasat = nullptr;
unsigned char* nodwaselected_at = nullptr;
int *constsectsize_at = nullptr, *constsectlast_at = nullptr, *constsectlist_at = nullptr, *realtreesize_at = nullptr;
int xcuralgtype = 0;
