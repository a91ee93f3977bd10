// Stand-ins for likelihood, at rest until it is built.
#include "core/core.h"
#include "lik/lik.h"

// Likelihood memory: refused, likelihood calculations are not built yet.
void optmem_for_lik(int) { errmsg("Likelihood calculations are not available yet"); }
// Likelihood scores: refused, likelihood calculations are not built yet.
double mklik(int) { errmsg("Likelihood calculations are not available yet"); }
double implik(int) { errmsg("Likelihood calculations are not available yet"); }
// Likelihoods for scripts: refused, likelihood calculations are not built yet.
double mplik(int) { errmsg("Likelihood calculations are not available yet"); }
double smplik(int) { errmsg("Likelihood calculations are not available yet"); }
double simplik(int) { errmsg("Likelihood calculations are not available yet"); }
double fixlik(int, int, int) { errmsg("Likelihood calculations are not available yet"); }
// Likelihood settings: repacking allowed, invariant characters kept, exact rates.
int no_lik_repacking = 0, without_invariants = 0, dotararates = 1;
