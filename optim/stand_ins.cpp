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
// Weighting sets without landmark characters: all of them, as no landmark sets are packed yet.
int xdopiwe_non_landsets = 0;
// Every packed weighting set's extra steps back to its base: the whole data's base, as no sector is packed yet.
void set_all_wtsets_to_zero() {
  for (int s = 0; s < xdopiwe_numpacksets; ++s) xdopiwe_setlist[s].current_steps = xdopiwe_setlist[s].full_base;
}
// Reduced packings of sectors are not built: no packing of the whole data is ever set aside.
void debuf_reduced_data(int) {}
