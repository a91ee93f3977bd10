// Stand-ins for the search subsystems, at rest until they are built: no
// search, resampling or sectorial search ever runs.
#include "data/data.h"
#include "optim/optim.h"
#include "search/newtech/sector.h"
#include "search/search.h"
#include "search/search_private.h"
#include "trees/trees.h"

// Recursive sectorial searches: none runs.
int ss_recurse_level = 0;
// Search flags: never set.
int skip_the_storing = 0, skip_trian_check = 0;
// Recursive sectorial searches: none runs, so no command is refused inside one.
void ban_commands_from_ss_recursion(CommandHandler) {}
// The state before a recursive sectorial search: none is saved.
void reset_pre_recurse_status() {}
// Sectorial searches with the user's commands: none runs.
int use_user_ss_insts = 0;
// New-technology search parameters: none to set yet.
void initialize_autoset() {}
// Memory of recursive sectorial searches: none to lay out yet.
void prepare_ss_recursive_mem() {}
// Taxa of the data set: set by the data readers.
int realnt = 0;
// The first level of a recursive sectorial search: no trees kept.
int** giveme_tmpmemtree(int* count, int* taxa) {
  *count = 0;
  *taxa = realntax;
  return nullptr;
}
// Swapping outside searches: no swap counters or progress state exist yet.
void reset_swap_state() {}
// xmult searches are not built: no xmult memory is ever held.
void wipe_xmulttag() {}

// --- at rest until built: what the sector code reads of the sectorial
// settings, the selection, the drivers and the recursion of sectorial
// searches ---
// Sector terminals of the selection, the outside one counted.
int expected_ntax = 0;
// The arena's low end before the sector's reduced data (none taken).
char* ramwasat = nullptr;
// Constrained terminals below each node (no constraint sectors yet).
int* realtreesize_at = nullptr;
// Sizes of sectors analysed with drift and with combined algorithms.
int ssgotodrift = 75, ssgotocomb = 0;
// No sector is analysed by user instructions; no tracking is asked for.
int sector_user_insts = 0;
int is_tracked_sectsch = 0, set_tracking_buffers_for_slaves = 0;
// Per recursion level, the sector's terminals (no recursion runs).
int* ___rec_ntax = nullptr;
// The tracking chart (not laid out until sectorial searches are).
int* sectsch_tracking_chart = nullptr;
int sectsch_tracking_limit = 0;
// Weighting sets before a reduced tree is scored: their accumulated extra
// steps start from their reduced base.
void set_set_insteps_to_zero() { set_all_wtsets_to_zero(); }
// Sector terminals when the whole tree is searched in place of a sector.
int ntax_for_sl_n_lands = 0;
