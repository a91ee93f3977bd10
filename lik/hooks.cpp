// How likelihood answers the data layer: whether the state priors are the
// user's, which keeps the stored character settings from carrying costs.
#include "core/core.h"
#include "data/data.h"
#include "lik/lik.h"

void install_lik() {
  data_needs.user_state_priors = [] { return use_empifreq == 3; };
}
