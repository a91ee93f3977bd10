// How character dependences answer the core: the complexes that lists name
// after "^", and their share of the reset after an error. For the tree store:
// complexes worked out again for a new outgroup. For the output layer: the
// complexes and sets of ambiguous homology that reports mention.
#include "core/core.h"
#include "links/links.h"
#include "optim/optim.h"
#include "output/output.h"
#include "trees/trees.h"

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
}
