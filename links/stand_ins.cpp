// Stand-ins for character dependences, at rest until they are built.
#include "core/core.h"
#include "data/data.h"
#include "links/links.h"

// Implied weighting of complexes is refused by their down pass, so none has a concavity to set.
void set_all_nuclei_kas() {}
// Only sets of ambiguous homology add to a complex's minimum, and none can be defined yet.
double xnuc_minimum_extra(int) { return 0; }
// No complexes whose steps could go to weighting sets.
void redirect_linked_steps_to_sets() {}
// The supports of branches by complexes in the search collapsers: none counted yet.
int sch_support_from_nucs(int, int, int) { return 0; }
// Member positions of complexes, filled by the grouping once it lists the sets' members.
int* ismembnum = nullptr;
