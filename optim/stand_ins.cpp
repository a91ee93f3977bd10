// Stand-ins for the Parts of character optimisation not built yet.
#include "core/core.h"
#include "data/data.h"
#include "optim/char_passes.h"
#include "optim/collapsing_rules.h"
#include "optim/cost_tables.h"
#include "optim/optim.h"
#include "optim/packing.h"

// The default collapsing rule (minimum length zero): leaves the marks as
// they are (the callers start with every node supported).
void rule_1(int*, int*, const signed char*) {}
// The code of the rule in force: only none (0) and rule 1 (3) exist yet.
int current_collapsing_rule() { return mark_supported == nocollapse ? 0 : 3; }
// The rule in force in words: only none and rule 1 exist yet.
void report_collapse_rule() {
  joinem(mark_supported == nocollapse ? "(not collapsing)" : "(when min. branch length = 0)");
}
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
// The search collapsers: no collapsing yet, so every internal node of a
// search tree is supported.
int collapse_level = 0;
namespace {
void mark_all_supported(int*, int* supported) {
  for (int v = ntax; v < hinod; ++v) supported[v] = 1;
}
}  // namespace
void (*schcollapser)(int* tree, int* supported) = mark_all_supported;
// The self-weighted collapser: self-weighted optimisation is not built yet.
void sl_schcollapser(int*, int*) { errmsg("Self-weighted optimization is not available yet"); }
// The constraint collapser: no constraints can be defined yet, so it adds no mark.
void constcollapser(int*, int*) {}
// The collapsing level from the rule in force: no collapsing until the collapsers are built.
void set_collapse_level() {
  collapse_level = 0;
  schcollapser = mark_all_supported;
}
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
