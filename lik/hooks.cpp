// The records of the likelihood kind: for the output layer, the likelihood
// form of the score reports (its settings, its memory and the likelihood of
// each tree); for the data layer, whether the state priors are the user's,
// which keeps the stored character settings from carrying costs; the
// per-character settings bytes that the links lay out with a data set,
// forgotten with the data set; the tables of the complexes, forgotten with
// the command.
#include "core/core.h"
#include "data/data.h"
#include "lik/complex_state.h"
#include "lik/lik.h"
#include "output/output.h"

void install_lik() {
  OutputKind& h = output_kind(CharKind::lik);
  h.empirical_frequencies = [] { return lik_settings.use_empifreq != 0; };
  h.lay_out = [] { optmem_for_lik(1); };
  // The listing lays out the memory once for all its trees; the skip of the
  // layout lasts for one tree's call, so that a call that fails leaves none
  // behind for a later command (which would then score without memory).
  h.likelihood = [](int n, bool mk) {
    const Keep<int> skip_layout(no_lik_repacking, 1);
    return mk ? mklik(n) : implik(n);
  };
  h.done = [] { no_lik_repacking = 0; };
  h.without_invariants = [] { return without_invariants != 0; };
  h.exact_rates = [] { return dotararates != 0; };
  data_kind(CharKind::lik).show_complex_tables = show_basic_inapplik_data;
  data_kind(CharKind::lik).user_state_priors = [] { return lik_settings.use_empifreq == 3; };
  // The per-character dependence settings live in the data set's memory and
  // go with it; data read with links lay out a table of their own.
  on_data_erased.add([] { lik_settings.char_dep_model = nullptr; });
  // The tables of the complexes live in the memory of the command that laid
  // them out, and go with it: a later command lays them out again.
  on_command_end.add([] { xlt = ComplexLikTables{}; });
  data_kind(CharKind::lik).take_dependence_bytes = [](unsigned char* bytes) {
    const bool other = lik_settings.dependence_model != 1 || lik_settings.allow_covariation != 1;
    lik_settings.char_dep_model = bytes;
    lik_settings.dependence_model = lik_settings.allow_covariation = 1;
    return other;
  };
}
