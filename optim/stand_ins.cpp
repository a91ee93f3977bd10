// Stand-ins for character optimisation, at rest until it is built.
#include "optim/optim.h"

// Lock tags of the optimisation, Sankoff and packing memory: nothing held.
unsigned opttag = 0, sanktag = 0, packtag = 0;
// Implied weighting: off, concavity 3.
double konk = 3.0;
int dopiwe = 0;
int userdef_weighting_func = 0;
// Default step-matrix flags.
unsigned char defstepmat[128] = {};
// Extended implied weighting defaults.
double multik_missfactor = 0.5, multik_maxprop = 5.0;
int multik_is_on = 0;
// Packing for likelihood and single-character packing: off.
int is_packed_for_xlik = 0, pack_for_xlik = 0, skip_pack_one = 0;
// The default collapsing rule; it marks nothing until optimisation exists.
void rule_1() {}
void (*mark_supported)() = rule_1;
// Restores weights scaled for packing; nothing is ever scaled yet.
void real_wt_reset() {}
// Trees are never packed yet: nothing to mark.
void reaffirm_packed_trees() {}
// Approximate implied-weighting scores: not met.
int warn_some_piwe_error = 0;
