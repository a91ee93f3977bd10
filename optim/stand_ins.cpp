// Stand-ins for character optimisation, at rest until it is built.
#include "optim/optim.h"

#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "trees/trees.h"

// Lock tags of the optimisation, Sankoff and packing memory: nothing held.
unsigned opttag = 0, sanktag = 0, packtag = 0;
// Implied weighting: off, concavity 3.
double konk = 3.0;
int dopiwe = 0;
int userdef_weighting_func = 0;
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
// Optimisation memory: no tree can be scored yet, nothing to prepare.
void optmem() {}
// The down-pass of every character: no optimisation exists yet.
void downpass(int*) {}
// Minimum steps: heuristic.
int use_exact_mincalc = 0;
// Reference steps and fits: laid out with the data set, never filled yet.
double *ref_steps = nullptr, *ref_fit = nullptr;
uint32_t* uninf_states = nullptr;
// Per-width optimisation routines: there are none yet to choose from.
void set_chardownup() {}
// A user weighting function can never be set yet, so there is none to drop.
void ban_userdef_weighting_func() {}
// The node-cluster size of the optimisation code.
int clustersize = 15;
void init_clustersize() { clustersize = nt < 15 ? nt : 15; }
// Extended implied weighting: laid out with the data set while implied weighting is on.
double* userdef_fitf = nullptr;
int userdef_fit_size = 0;
double* multik_userk = nullptr;
int xdopiwe_numsets = 0;
int* xdopiwe_isinset_user = nullptr;
unsigned char* xdopiwe_fixwt_user = nullptr;
WeightingSet* xdopiwe_setlist = nullptr;
unsigned char xdopiwe_stat = 0;
int just_set_minmax = 0;
int32_t* dapost = nullptr;
namespace {
// Least number of states that meet every cell (a hitting set), searched by
// branching on the states of the first cell not yet met.
int fewest_meeting_states(const std::vector<uint32_t>& cells, uint32_t chosen, int used, int best) {
  if (used >= best) return best;
  for (uint32_t cell : cells) {
    if (cell & chosen) continue;
    for (int s = 0; s < 32; ++s)
      if (cell >> s & 1) best = fewest_meeting_states(cells, chosen | 1u << s, used + 1, best);
    return best;
  }
  return used;
}
}  // namespace
// Exact minimum and maximum of a non-additive character over the taxa on the
// bush (the children of the root nt in lef / sis): the maximum is the bush
// length, the minimum one less than the fewest states that meet every cell.
double find_a_min(int character, int) {
  CharCode& cc = charcodes[character];
  std::vector<uint32_t> cells;
  auto take = [&](int t) {
    const uint32_t cell = matrix_cell(t, character);
    if (cell && (cell & INAPPSET) != INAPPSET) cells.push_back(cell);
  };
  if (lef && sis) {
    for (int t = lef[nt]; t >= 0; t = sis[t]) take(t);
  } else {
    for (int t = 0; t < nt; ++t) take(t);
  }
  int longest = 0;
  if (cells.size() >= 2) {
    longest = 32700;
    for (int r = 0; r < maxstate; ++r) {
      int length = 0;
      for (uint32_t cell : cells) length += !(cell >> r & 1);
      if (length < longest) longest = length;
    }
  }
  const int fewest = cells.empty() ? 1 : fewest_meeting_states(cells, 0, 0, 33);
  cc.maxsteps = longest;
  cc.minsteps = fewest - 1;
  return cc.minsteps;
}
// Trees cannot be scored until optimisation is built.
double packdownpass(int*) { return 0; }
// Packed numbering: no search packing yet.
int* backfrompack = nullptr;
// Banning unobserved states belongs to the user maxima of Sankoff characters, not built yet.
void ban_unobserved_states() { errmsg("Banning unobserved states is not available yet"); }
// The recoding of inapplicables as Sankoff characters is not built yet.
void auto_inappsank() { errmsg("Recoding inapplicables as sankoff characters is not available yet"); }
void undo_auto_inappsank() { errmsg("Recoding inapplicables as sankoff characters is not available yet"); }
// Per-character steps of linked characters: asked for around some scorings.
int must_allocate_linksteps = 0;
