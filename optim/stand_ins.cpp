// Stand-ins for the Parts of character optimisation not built yet.
#include "core/core.h"
#include "data/data.h"
#include "optim/char_passes.h"
#include "optim/cost_tables.h"
#include "optim/optim.h"
#include "optim/packing.h"

// smatrix <: the user maxima of Sankoff characters are not built yet.
void ban_unobserved_states() { errmsg("Banning unobserved states is not available yet"); }
// smatrix & and |: the recoding of inapplicables as Sankoff characters is not built yet.
void auto_inappsank() { errmsg("Recoding inapplicables as sankoff characters is not available yet"); }
void undo_auto_inappsank() { errmsg("Recoding inapplicables as sankoff characters is not available yet"); }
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

// Reduced packings of sectors are not built: no packing of the whole data is ever set aside.
void debuf_reduced_data(int) {}
