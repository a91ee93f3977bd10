// Stand-ins for character dependences, at rest until they are built.
#include "core/core.h"
#include "data/data.h"
#include "links/links.h"

// Only sets of ambiguous homology add to a complex's minimum; sets can be defined, but no complex contains one yet.
double xnuc_minimum_extra(int) { return 0; }
// Member positions of complexes, filled by the grouping once it lists the sets' members.
int* ismembnum = nullptr;
