// Stand-ins for consensus and support, at rest until they are built.
#include "compare/compare.h"

// Number of decimals of printed support values.
static int bremer_precision = 0;
void set_bremer_precision(int decimals) { bremer_precision = decimals; }
// Taxonomies are not built yet: nothing to build from the names.
void set_taxonomy(int) {}
int taxonomic_outgroup = -1, automate_taxonomic_rooting = 0;
