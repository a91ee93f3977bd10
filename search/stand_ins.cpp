// Stand-ins for the search subsystems, at rest until they are built: no
// search, resampling or sectorial search ever runs.
#include <string>

#include "data/data.h"
#include "optim/optim.h"
#include "search/search.h"
#include "search/search_private.h"
#include "trees/trees.h"

// Recursive sectorial searches: none runs.
int ss_recurse_level = 0;
// Search flags: never set.
int skip_the_storing = 0, skip_trian_check = 0;
// The check before each command: no search command exists yet.
void precheck(CommandHandler, int) {}
// The end of resampling: no resampling state to undo.
void end_of_jak() {}
// The refusal while resampling: resampling never runs.
void notinjak() {}
// The state before a recursive sectorial search: none is saved.
void reset_pre_recurse_status() {}
// The seed step of replications: no search uses it, so the number is only consumed.
void get_slopy_seeds() { gtnu(); }
// The running sectorial search: no tree, report, replication or score.
int current_treenum = 0, no_reports_yet = 0, current_replication = 0;
double overall_bestscore = 0.0;
// Sectorial searches with the user's commands: none runs.
int use_user_ss_insts = 0;
// New-technology search parameters: none to set yet.
void initialize_autoset() {}
// Memory of recursive sectorial searches: none to lay out yet.
void prepare_ss_recursive_mem() {}
// Taxa of the data set: set by the data readers.
int realnt = 0;
// Resampling: no replicate trees.
int** autosave_jak_trees = nullptr;
int autosave_num_jak_trees = 0;
// The first level of a recursive sectorial search: no trees kept.
int** giveme_tmpmemtree(int* count, int* taxa) {
  *count = 0;
  *taxa = realntax;
  return nullptr;
}
// The move checkers of extended implied weighting are not built yet.
double set_pair_checker_xpiwe() { errmsg("Searches under extended implied weighting are not available yet"); }
double three_set_checker_xpiwe(const uint32_t*, const uint32_t*, const uint32_t*) {
  errmsg("Searches under extended implied weighting are not available yet");
}
double unpacked_checker_xpiwe(int, int, int) {
  errmsg("Searches under extended implied weighting are not available yet");
}
double unpacked_double_checker_xpiwe(int, int, int) {
  errmsg("Searches under extended implied weighting are not available yet");
}
// The running values of the weighting sets: no checker keeps any yet.
void calibrate_all_sets() {}
// Relative fit differences of moves are not built yet: no clip-site values, every move differs by 0.
void fill_onclip_diff_standard(int, int) {}
void fill_onclip_diff_piwe(int, int) {}
void fill_onclip_diff_xxxpiwexxx(int, int) {}
double relative_fit_difference_standard(int, int) { return 0; }
double relative_fit_difference_piwe(int, int) { return 0; }
double relative_fit_difference_xxxpiwexxx(int, int) { return 0; }
// Intersection lists of clusters are not built yet: no list is made.
void set_and_list_no_weights(int, int, int) {}
// The TBR swappers are not built: no rooting sets asymmetric steps.
int* numpist = nullptr;
// Tree fusing is not built: no down pass records steps for it.
int prepare_fusing = 0;
int* fuse_steps = nullptr;
// Search settings and state of the store of search trees: only optimal
// trees are kept, trees are not collapsed automatically, no search has set
// a best score.
double suboptimal = 0.0, startscore = 0.0;
int autocollapse_searches = 0;
// Constraints during searches: none can be defined yet, so there are no
// group sizes to recompute and no constraint characters to prepare.
void fill_constree_sizes() {}
void prepare_constraints(int*) {}
// Swapping outside searches: no swap counters or progress state exist yet.
void reset_swap_state() {}
// The swappers are not built: no distance limit, clipping sequence or random clipping order has been asked for.
int tbr_distlim = 0, use_prearrangs = 0, randomize_clipping_sequence = 0;
// Exact move scores under extended implied weighting are not built yet.
double xpiwe_full_move_score(int, int) { errmsg("Searches under extended implied weighting are not available yet"); }
// Wagner trees with node clusters are not built yet.
void wagner_with_clusters(int*, int) { errmsg("Wagner trees with node clusters are not available yet"); }
// Constraints during searches cannot be defined yet: every position is
// valid, the first branch is the root branch, and there is nothing to count.
int isavalidpos(int, int) { return 1; }
int constraint_node_for_wagner(int) { return sis[0]; }
void constraint_sizes_for_wagner(int, int) {}
void constraint_chars_repass(int) {}
void init_treeconsts() {}
void init_constraint_chars(int, PackedNodeSets*, int32_t*, uint32_t*, uint32_t*) {}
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

// The state of the search commands that the status line and the end of a
// search read: no search command is built, so none reports, perturbs or
// records a tree-buffer limit.
int xreports = 0;
int curalg = 0, xmulting = 0, perturbating = 0, emulating_tradrat = 0;
time_t last_record = 0;
int real_maxtrees = 0;
int out_of_new_ienumcom = 0;
int swapcollapse = 0;
// Scores as the search commands show them: an integer for plain lengths,
// three decimals with continuous characters, five under implied weights or
// with landmarks.
const char* treescoretxt(double score) {
  static std::string text;
  if (score < 0)
    text = "------  ";
  else if (score == 1e10)
    text = "(none)";
  else if (dopiwe || actlandnc)
    text = fmt("%.5f", score);
  else if (num_cont)
    text = fmt("%.3f", score);
  else
    text = fmt("%i", static_cast<long long>(score));
  return text.c_str();
}
// xmult searches are not built: no xmult memory is ever held.
void wipe_xmulttag() {}
// Settings and state of the swappers: no limit of kept scores, no
// relative-fit tolerance, no tree being swapped, nothing accepted.
double suboptimal_limit = 1e10, relative_suboptimal = 0.0;
int now_being_swapped = 0;
long acceprearrangs = 0;
// Constraint pseudo-characters: the constraint packing is not built, so none are in force to update.
void constraint_chars_on_clip(int, int) {}
void constraint_chars_on_unclip(int, int, int) {}
// The settings of bbreak and mult that the TBR swappers read, until those
// commands are built: moves updated incrementally, the swappers' own rate of
// status reports.
int use_safe_unclip = 0, user_cuts_for_report = 0;
