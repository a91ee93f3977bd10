// How the optimisation layer answers the core: its memory in the report of
// mxram, its share of the reset after an error, and the one warning about
// approximate implied-weighting scores that it gives after a command. For the
// tree store: the packed terminals and the scores of the edit command. Also
// the hooks through which it asks the folders above it.
#include "core/core.h"
#include "optim/fit_tables.h"
#include "optim/optim.h"
#include "optim/packing.h"
#include "trees/trees.h"

OptionalCharacterHooks optional_character_hooks;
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

}  // namespace

void install_optim() {
  name_lock_tag(LockRole::Optimisation, &opttag);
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
}
