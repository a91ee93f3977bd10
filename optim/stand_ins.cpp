// Stand-ins for the Parts of character optimisation not built yet.
#include "core/core.h"
#include "data/data.h"
#include "optim/char_passes.h"
#include "optim/cost_tables.h"
#include "optim/optim.h"
#include "optim/packing.h"

// The constraints coded for a search: none can be defined yet, so nothing is coded.
void pack_constraints() {}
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
// Constraints of searches: the constraint packing is not built, so none are in force.
int use_constraints = 0, use_treeconstraints = 0;
int *nodeisfix = nullptr, *hardconst = nullptr;
int hardfixpoint = -1;
int cncneg = 0, numcneg = 0, numcpos = 0;
PackedNodeSets* cpemneg = nullptr;
int32_t* cnegsteps = nullptr;
uint32_t *cnegsinglesets = nullptr, *cnegsets = nullptr, *cneginfomsk = nullptr;
// Hard tree constraints: the constraint packing is not built, so no taxon floats.
int is_float_constree = 0;
int* float_nodsize = nullptr;
// Hard tree constraints: none in force, so no group sizes.
int* constsz = nullptr;

// Weighting sets without landmark characters: all of them, as no landmark sets are packed yet.
int xdopiwe_non_landsets = 0;
// Constraint pseudo-characters: the constraint packing is not built, so none are in force.
int use_matconstraints = 0, cncpos = 0;
PackedNodeSets* cpempos = nullptr;
int32_t* cpossteps = nullptr;
// Every packed weighting set's extra steps back to its base: the whole data's base, as no sector is packed yet.
void set_all_wtsets_to_zero() {
  for (int s = 0; s < xdopiwe_numpacksets; ++s) xdopiwe_setlist[s].current_steps = xdopiwe_setlist[s].full_base;
}
// Negative constraint pseudo-characters: the constraint packing is not built, so none are in force.
PackedNodeSets *cpemposis = nullptr, *cpemnegis = nullptr;
// Reduced packings of sectors are not built: no packing of the whole data is ever set aside.
void debuf_reduced_data(int) {}
// Constraints in searches: nothing is closed.
int *bufnodeisfix = nullptr, *buffloat_nodsize = nullptr;
