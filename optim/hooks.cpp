// How the optimisation layer answers the core: its memory in the report of
// mxram, its share of the reset after an error, and the one warning about
// approximate implied-weighting scores that it gives after a command. For the
// tree store: the packed terminals, the scores of the edit command and the
// collapsing rule in force. For the data layer: its arrays laid out with a
// data set, what it forgets with the old one, and its memory released when
// characters or the activity of taxa change. Also the hooks through which it asks the folders above it.
#include <cstdint>
#include <new>

#include "core/core.h"
#include "data/data.h"
#include "optim/fit_tables.h"
#include "optim/optim.h"
#include "optim/packing.h"
#include "trees/trees.h"

std::array<OptimKind, char_kinds> optim_kinds;
OptimHooks optim_hooks;

namespace {

// Once a command has met an approximate score, the warning is given once,
// after that command; it is not repeated later.
void warn_approximate_scores() {
  if ((warn_some_piwe_error & 1) && !(warn_some_piwe_error & 2)) {
    with_trap_frame([] {
      warnem(
          "Some of the score calculations for implied weights\nare only approximate (calculation of minima "
          "for\ndependent characters with strong penalties is approximate!)");
    });
    warn_some_piwe_error = 2;
  }
}

uint64_t count_of(int n) { return n > 0 ? static_cast<uint64_t>(n) : 0; }

// The arrays of optimisation that the data set sizes, laid out with it: the
// reference scores, and under implied weighting the user's fit table,
// concavities and weighting sets; the cell passes for its cell width.
void lay_out_with_data() {
  packing_state.ref_steps = zloram_of<double>(count_of(nc));
  packing_state.ref_fit = zloram_of<double>(count_of(nc));
  packing_state.uninf_states = zloram_of<uint32_t>(count_of(nc));
  if (dopiwe) {
    const int entries = iamslave && data_needs.sector_task() ? userdef_fit_size + 1 : nt * 3 / 4 + 1;
    weighting_settings.userdef_fitf = zloram_of<double>(count_of(entries));
    weighting_settings.multik_userk = loram_of<double>(count_of(nc));
    for (int i = 0; i < nc; ++i) multik_userk[i] = -1.0;
    weighting_settings.xdopiwe_numsets = 0;
    weighting_settings.xdopiwe_isinset_user = loram_of<int>(count_of(nc));
    for (int i = 0; i < nc; ++i) xdopiwe_isinset_user[i] = -1;
    weighting_settings.xdopiwe_fixwt_user = static_cast<unsigned char*>(zloram(count_of(nc)));
    xdopiwe_setlist = loram_of<WeightingSet>(count_of(nc));
    for (int i = 0; i < nc; ++i) new (&xdopiwe_setlist[i]) WeightingSet();
  } else {
    // Without implied weighting none of its arrays is laid out: nothing may
    // point into a data set that is gone.
    xdopiwe_stat = weighting_settings.xdopiwe_numsets = 0;
    weighting_settings.userdef_fitf = weighting_settings.multik_userk = nullptr;
    weighting_settings.xdopiwe_isinset_user = nullptr;
    weighting_settings.xdopiwe_fixwt_user = nullptr;
    xdopiwe_setlist = nullptr;
  }
  set_chardownup();
}

}  // namespace

void install_optim() {
  name_lock_tag(LockRole::Optimisation, &opttag);
  name_lock_tag(LockRole::Search, &schtag);
  TreeStoreHooks& t = tree_store_hooks;
  t.release_search_memory = [] { wipetag(&schtag); };
  t.release_optimisation_memory = [] { wipetag(&opttag); };
  t.take_self_weighted_score = [] {
    const double score = ref_sl_score;
    ref_sl_score = -1;
    return score;
  };
  t.packed_scratch = [] { return schtag ? tmptbuf : static_cast<int*>(nullptr); };
  t.check_trees_before_search = chk_tree_status;
  t.pack_search_data = schpack;
  t.unpack_search_trees = unpack_trees;
  other_hooks.packed_for_likelihood = [] { return is_packed_for_xlik != 0; };
  on_error_message.add(real_wt_reset);
  // An interrupt may come while the exact minima of a character are sought on
  // the bush: the next soft-polytomy score must not take the bush's rule.
  on_error_reset.add([] { pack_for_xlik = skip_pack_one = just_set_minmax = 0; });
  on_command_start.add([] { warn_some_piwe_error &= 2; });
  on_command_done.add(warn_approximate_scores);
  tree_store_hooks.packed_to_taxon = [] { return const_cast<const int*>(backfrompack); };
  tree_store_hooks.prepare_scores = optmem;
  tree_store_hooks.score = packdownpass;
  tree_store_hooks.mark_supported = [](int* tree, int* marks, const signed char* ignore) {
    mark_supported(tree, marks, ignore);
  };
  tree_store_hooks.collapse_rule = current_collapsing_rule;
  tree_store_hooks.report_collapse_rule = report_collapse_rule;
  on_data_layout_start.add([] { multik_is_on = 0; });
  on_data_laid_out.add(lay_out_with_data);
  on_new_data_set.add([] { user_maxstate = 0; });
  on_data_read.add([] {
    packing_state.realntax = packing_state.ntax = nt;
    ban_userdef_weighting_func();
    init_clustersize();
  });
  on_data_erased.add([] {
    wipetag(&schtag);
    wipetag(&opttag);
    sanktag = packtag = opttag = schtag = 0;
  });
  on_characters_changed.add([] {
    wipetag(&opttag);
    wipetag(&schtag);
  });
  on_taxa_activity_changed.add([] {
    if ((dopiwe || actlandnc) && opttag) freelock(&opttag);
    wipetag(&schtag);
  });
  data_needs.sankoff_allowed = [] { return allow_sankoff != 0; };
  data_needs.derive_values = derive_values;
  data_needs.run_costs = costcom;
  data_needs.run_ancstates = ancstatescom;
  data_needs.write_costs = save_native_cost;
}
