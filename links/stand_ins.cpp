// Stand-ins for character dependences, at rest until they are built.
#include "core/core.h"
#include "data/data.h"
#include "links/links.h"

// The supports of branches by complexes in the search collapsers: none counted yet.
int sch_support_from_nucs(int, int, int) { return 0; }
