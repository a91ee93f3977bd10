// Stand-ins for character optimisation, at rest until it is built.
#include "optim/optim.h"

#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "trees/trees.h"

// Lock tags of the optimisation, Sankoff and packing memory: nothing held.
unsigned opttag = 0, sanktag = 0, packtag = 0;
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
// Reference steps and fits: laid out with the data set, never filled yet.
double *ref_steps = nullptr, *ref_fit = nullptr;
uint32_t* uninf_states = nullptr;
// The node-cluster size of the optimisation code.
int clustersize = 15;
void init_clustersize() { clustersize = nt < 15 ? nt : 15; }
// Extended implied weighting: laid out with the data set while implied weighting is on.
double* multik_userk = nullptr;
int xdopiwe_numsets = 0;
int* xdopiwe_isinset_user = nullptr;
unsigned char* xdopiwe_fixwt_user = nullptr;
WeightingSet* xdopiwe_setlist = nullptr;
unsigned char xdopiwe_stat = 0;
int multik_equalize = 0;
int* xdopiwe_isinset_true = nullptr;
// Packed numbering: no search packing yet.
int* backfrompack = nullptr;
// Banning unobserved states belongs to the user maxima of Sankoff characters, not built yet.
void ban_unobserved_states() { errmsg("Banning unobserved states is not available yet"); }
// The recoding of inapplicables as Sankoff characters is not built yet.
void auto_inappsank() { errmsg("Recoding inapplicables as sankoff characters is not available yet"); }
void undo_auto_inappsank() { errmsg("Recoding inapplicables as sankoff characters is not available yet"); }
// Per-character steps of linked characters: asked for around some scorings.
int must_allocate_linksteps = 0;
// Plain steps without weighting factors: asked for by the homoplasy report.
int avoid_all_wt_factors = 0;
// Codes over the active taxa: every active character is recomputed counting
// the active taxa only, then marked again so that the next recomputation
// counts all taxa.
void set_all_charcodes() {
  const char was_breakable = breakable;
  for (int c = 0; c < nc; ++c)
    if (charcodes[c].active) charcodes[c].changed = 1;
  check_only_active_taxa = 1;
  ccodetag = 0;
  breakable = 0;
  set_charcodes();
  breakable = was_breakable;
  ccodetag = 0;
  for (int c = 0; c < nc; ++c)
    if (charcodes[c].active) charcodes[c].changed = 1;
  check_only_active_taxa = 0;
}
// Self-weighted optimisation is not built yet.
double selfoptimize(int*, int) { errmsg("Self-weighted optimization is not available yet"); }
double unichar_uniselfo(const int*, int) { errmsg("Self-weighted optimization is not available yet"); }
// Individual concavities: no tables until the light packing lays them out.
double** multik_fitf = nullptr;
double* multik_eqfact = nullptr;
// Self-weighting memory: laid out only while self-weighting is on, which cannot be used yet.
void set_slmem(int) {
  if (dopiwe && doautowt) errmsg("Self-weighted optimization is not available yet");
}
