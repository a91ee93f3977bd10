// How likelihood answers the core: it answers none of the core's hooks yet.
#include "lik/lik.h"

void install_lik() {}
