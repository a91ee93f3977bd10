// Stand-ins for the search subsystems, at rest until they are built: no
// search, resampling or sectorial search ever runs.
#include "data/data.h"
#include "optim/optim.h"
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
