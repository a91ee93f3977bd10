// Stand-ins for likelihood, at rest until it is built.
#include "core/core.h"
#include "lik/lik.h"
#include "lik/mk_state.h"

// State values of a member of a complex at a node: refused; no complexes can be defined yet.
void complex_state_values(int, int, double*, double*, int) { errmsg("Likelihoods of complexes are not available yet"); }
// Joint mapping of characters of a complex: refused; no complexes can be defined yet.
void map_complex_jointly() { errmsg("Likelihoods of complexes are not available yet"); }
