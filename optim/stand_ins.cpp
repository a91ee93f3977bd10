// Stand-ins for the Parts of character optimisation not built yet.
#include "core/core.h"
#include "data/data.h"
#include "optim/char_passes.h"
#include "optim/cost_tables.h"
#include "optim/optim.h"
#include "optim/packing.h"

// Self-weighted optimisation of a tree and of one character is not built yet.
double selfoptimize(int*, int) { errmsg("Self-weighted optimization is not available yet"); }
double unichar_uniselfo(const int*, int) { errmsg("Self-weighted optimization is not available yet"); }
// Turning self-weighted optimisation on (piwe +): refused, as it is not built yet.
void need_self_weighting() { errmsg("Auto-weighted optimization is not available yet"); }
// Self-weighting memory: laid out only while self-weighting is on, which cannot be used yet.
void set_slmem(int) {
  if (dopiwe && doautowt) errmsg("Self-weighted optimization is not available yet");
}
// The self-weighted collapser: self-weighted optimisation is not built yet.
void sl_schcollapser(int*, int*) { errmsg("Self-weighted optimization is not available yet"); }
// Self-weighted swapping: never leaves a score behind.
double ref_sl_score = -1;

// Weighting sets without landmark characters: all of them, as no landmark sets are packed yet.
int xdopiwe_non_landsets = 0;
// Every packed weighting set's extra steps back to its base: the whole data's base, as no sector is packed yet.
void set_all_wtsets_to_zero() {
  for (int s = 0; s < xdopiwe_numpacksets; ++s) xdopiwe_setlist[s].current_steps = xdopiwe_setlist[s].full_base;
}
// Reduced packings of sectors are not built: no packing of the whole data is ever set aside.
void debuf_reduced_data(int) {}
