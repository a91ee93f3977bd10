// Stand-ins for the search subsystems, at rest until they are built: no
// search, resampling or sectorial search ever runs.
#include <algorithm>

#include "data/data.h"
#include "optim/optim.h"
#include "search/newtech/xmult.h"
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

// What xmult and pfijo use of sectorial searches and tree fusing, at rest
// until built.
// Sectorial-search settings: their start-up values.
int ssminsize = 45, ssmaxsize = 45, ssglobaltbr = 10, ss_large_globaltbr = 10, ssgrowfactor = 100, ssmaxsubfactor = 50;
int num_fuses_all_starts = 0;
// Sectorial searches: the tree comes back as it was, with its score.
double random_ss(int* tree) { return schoptimize(tree, 1); }
double const_ss(int* tree) { return schoptimize(tree, 1); }
double serial_xss(int* tree) { return schoptimize(tree, 1); }
// Tree fusing and hybridization: the settings' start-up values; the trees
// are scored and none is added.
int fusetakequals = 0, treechkshift = -1, hyb_numinrounds = 1000, hyb_outrounds = 1, hyb_samplesize = 50, fusesdone = 0;
namespace {
double best_of(int n, int** list) {
  double best = 1e10;
  for (int i = 0; i < n; ++i) best = std::min(best, schoptimize(schgettree(list[i]), 1));
  return best;
}
}  // namespace
double dofuse(int* n, int** list, int, double) {
  fusesdone = 0;
  return best_of(*n, list);
}
double hybridize_tree_set(int* count, int** list, int, int, int, double) {
  fusesdone = 0;
  return best_of(*count, list);
}
void assign_memory_for_hybrid(int) {}
double calculate_fuse_props(int**, int) { return -1; }
