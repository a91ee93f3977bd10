// What built code already reads of the search packing: its lock tags, what
// the packing was made for, the packed numbering of the terminals, the
// weighting factors it may leave out, the uninformative states it records,
// the node-cluster size, and the codes over the active taxa that the light
// packing takes from it under implied weighting.
#include <cstdint>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "optim/packing.h"

unsigned sanktag = 0, packtag = 0;
int is_packed_for_xlik = 0, pack_for_xlik = 0, skip_pack_one = 0;
int* backfrompack = nullptr;
int realntax = 0, ntax = 0, hinod = 0;
int* tnodsize = nullptr;
int avoid_all_wt_factors = 0;
uint32_t* uninf_states = nullptr;
int clustersize = 15;

void init_clustersize() { clustersize = nt < 15 ? nt : 15; }

bool scoring_a_sector() { return search_hooks.recursion_level() || optim_hooks.sector_task(); }

// Every active character is recomputed counting the active taxa only, then
// marked again so that the next recomputation counts all taxa.
void set_all_charcodes() {
  for (int c = 0; c < nc; ++c)
    if (charcodes[c].active) charcodes[c].changed = 1;
  {
    Keep<int> active_taxa_only(check_only_active_taxa, 1);
    Keep<char> quiet(breakable, 0);
    ccodetag = 0;
    set_charcodes();
  }
  ccodetag = 0;
  for (int c = 0; c < nc; ++c)
    if (charcodes[c].active) charcodes[c].changed = 1;
}
