// How the search layer answers the core: the check before each command, the
// end of each search, the depth of recursive sectorial searches, its memory
// in the report of mxram, and its share of the reset after an error. For the
// tree store: its memory released, the packed numbering, and the trees that
// auto-saving writes during searches. It also answers optimisation: the
// search memory released, the fit tables' offset. For the data layer: its
// memory laid out with a data set, its settings for a new one, and its memory
// released when the data change.
#include <algorithm>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "search/commands/commands.h"
#include "search/engine/engine.h"
#include "search/frame/frame.h"
#include "search/newtech/newtech.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "trees/trees.h"

std::array<EngineKind, char_kinds> engine_kinds;

namespace {

// The supported nodes of a scored search tree: the search collapser in
// force (under self-weighting, its own collapser as a tree is stored), and
// the nodes constraints require as a tree is stored or checked.
const int* store_support_marks(int* tree, int how) {
  if (!schtag) return nullptr;
  std::fill(nodsuprt, nodsuprt + nodz, 0);
  if (how == 1 && dopiwe && doautowt)
    sl_schcollapser(tree, nodsuprt);
  else
    schcollapser(tree, nodsuprt);
  if (how != 0) constcollapser(tree, nodsuprt);
  return nodsuprt;
}

void reset_after_error() {
  // A search that an error stops leaves its memory half-way (node rows,
  // clusters, sector maps): it goes, and the next search lays it out anew.
  const bool in_search = doing_a_search != 0;
  end_of_jak();
  abandon_sector_recursion();
  // The guards of the search have not given their counts back yet: slots
  // that it used for a while above the trees the buffer holds (hybrids, a
  // tree count raised for its reports) are no trees to turn back.
  if (change_trees_in_mem >= 0 && change_trees_in_mem < trees_in_mem) truncate_tree_buffer(change_trees_in_mem);
  end_of_search();
  if (in_search) wipetag_held(&schtag);
  use_user_ss_insts = 0;
}

}  // namespace

void install_search() {
  SearchHooks& h = search_hooks;
  h.before_command = precheck;
  h.recursion_level = [] { return ss_recurse_level; };
  h.refuse_while_resampling = notinjak;
  tree_check_hooks.all_commands_allowed = [] { return allow_all_commands != 0; };
  h.read_seed_step = get_slopy_seeds;
  h.keeps_commas = reading_sector_instructions;
  optim_hooks.search_sankoff_minima = autosearch_all_sank_minima;
  optim_hooks.set_score_checkers = set_score_checkers;
  optim_hooks.alloc_and_ord_list = alloc_and_ord_list;
  on_command_end.add(end_of_search);
  on_error_reset.add(reset_after_error);
  TreeStoreHooks& t = tree_store_hooks;
  t.packed_taxa = [] { return ntax; };
  t.packed_nodes = [] { return hinod; };
  t.packed_clade_sizes = [] { return tnodsize; };
  t.resampling_trees = [](int* reps, int* count, int* taxa) {
    *reps = *count = autosave_num_jak_trees;
    return ss_recurse_level ? giveme_tmpmemtree(taxa, count) : autosave_jak_trees;
  };
  t.search_data_taxa = [] { return realntax; };
  t.search_taxa = [] { return ntax; };
  t.working_tree = tbring_a_tree;
  t.collapse_searches = [] { return autocollapse_searches != 0; };
  t.collapse_level = [] { return collapse_level; };
  t.choose_search_collapser = set_collapse_level;
  collapsing_hooks.swap_collapse = [](int swapper, int* tree, int* marks, const signed char* ignore) {
    effect_swap_collapsing(swapper ? tbrswap : sprswap, tree, marks, ignore);
  };
  // Equally good moves of clades: one marking TBR swap of a copy of the tree.
  output_hooks.mark_moves = [](int* tree, int(*records)[5]) {
    Keep<int(*)[5]> list(flolis, records);
    Keep<int> mark(mark_the_floaters, 1);
    std::vector<int> marks(static_cast<size_t>(nodz));
    effect_swap_collapsing(tbrswap, tree, marks.data(), nullptr);
  };
  t.suboptimal = [] { return &suboptimal; };
  t.set_start_score = [](double score) { search_settings.startscore = score; };
  t.support_marks = store_support_marks;
  t.search_score = schoptimize;
  t.constraint_sizes = fill_constree_sizes;
  t.prepare_constraints = prepare_constraints;
  t.reset_swap_state = reset_swap_state;
  on_data_laid_out.add(prepare_ss_recursive_mem);
  on_data_read.add([] {
    realnt = nt;
    initialize_autoset();
  });
}
