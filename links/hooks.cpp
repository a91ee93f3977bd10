// How character dependences answer the core: the complexes that lists name
// after "^", and their share of the reset after an error.
#include "core/core.h"
#include "links/links.h"
#include "optim/optim.h"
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
}
