// Stand-ins for likelihood, at rest until it is built.
#include "core/core.h"
#include "lik/lik.h"
#include "lik/mk_state.h"

// Joint mapping of characters of a complex: refused until it is built.
void map_complex_jointly() { errmsg("Joint mapping of characters of a complex is not available yet"); }
