// Stand-ins for likelihood, at rest until it is built.
#include "lik/lik.h"

// State priors: never user-defined yet.
int use_empifreq = 0;
