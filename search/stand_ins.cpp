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
// Tree fusing is not built: no down pass records steps for it.
int prepare_fusing = 0;
int* fuse_steps = nullptr;
// Swapping outside searches: no swap counters or progress state exist yet.
void reset_swap_state() {}
// The exchange of terminal data of tree fusing, until tree fusing is built:
// the data rows (and their views), Sankoff costs and continuous values of
// terminal slots 0 and t trade places.
void switch_pems(int t) {
  if (t == 0) return;
  std::swap(pem[0].row[ROW_DOWN], pem[t].row[ROW_DOWN]);
  if (!have_unpacked) return;
  for (PackedNodeSets* view : {spem16, xpem32, spemsan16, xpemsan32})
    if (view) std::swap(view[0].row[ROW_DOWN], view[t].row[ROW_DOWN]);
  if (wkcostmat) std::swap(wkcostmat[0].vec[COST_DOWN], wkcostmat[t].vec[COST_DOWN]);
  if (contmat) std::swap(contmat[0].row[0], contmat[t].row[0]);
}

// xmult searches are not built: no xmult memory is ever held.
void wipe_xmulttag() {}
