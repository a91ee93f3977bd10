// How character dependences answer the core: the complexes that lists name
// after "^", and their share of the reset after an error. For the tree store:
// complexes worked out again for a new outgroup. For the output layer: the
// complexes and sets of ambiguous homology that reports mention. Complexes of
// dependent characters plug into optimisation through its optional hooks.
#include "core/core.h"
#include "links/links.h"
#include "optim/optim.h"
#include "output/output.h"
#include "trees/trees.h"

namespace {

// The complex of a character, once complexes exist.
int complex_of(int c) { return inappnucs && isinnuc ? isinnuc[c] : -1; }

// Complexes of dependent characters plug into the per-character passes.
void plug_into_optimisation() {
  OptionalCharacterHooks& h = optional_character_hooks;
  h.complexes = [] { return inappnucs; };
  h.complex_of = complex_of;
  h.new_pass = nullify_all_nuc_states;
  h.complex_downpass = [](const int* tree, int c) {
    const int k = complex_of(c);
    if (k < 0) return -1;
    if (nucisdone[k]) return 0;
    nucisdone[k] = 1;
    score_in_all_nuclei += static_cast<int>(nucleus_downpass(tree, k));
    return 1;
  };
  h.complex_uppass = [](const int* tree, int c) {
    const int k = complex_of(c);
    if (k < 0) return false;
    if (nucisdone[k] != 2) {
      nucisdone[k] = 2;
      nucleus_uppass_all_states(tree, k);
    }
    return true;
  };
  h.complexes_score = [] { return score_in_all_nuclei; };
  h.lay_out_complexes = alloc_xinapp_optmem;
  h.complexes_to_sets = redirect_linked_steps_to_sets;
  h.links_in_force = [] { return xlinks_allowed && !disable_existing_links; };
  h.read_homology_costs = read_ustranscosts;
  h.save_homology_costs = save_ustranscosts;
}

}  // namespace

void install_links() {
  other_hooks.complexes = [] {
    if (!inappnucs) find_nuclei();
    return inappnucs;
  };
  other_hooks.complex_of = [](int c) { return isinnuc[c]; };
  on_error_reset.add(retrieve_nlinks);
  on_outgroup_changed.add([] {
    if (xlinks_allowed) wipetag(&opttag);
    find_nuclei();
  });
  output_hooks.complexes = [] { return inappnucs; };
  output_hooks.complex_of = [](int c) { return isinnuc ? isinnuc[c] : -1; };
  output_hooks.ambiguous_homology = [] { return have_ambaln != 0; };
  output_hooks.complexes_not_optimised = nullify_all_nuc_states;
  plug_into_optimisation();
}
