// How consensus and comparison answer the core: the decimals of Bremer
// supports follow the precision of tables under implied weighting; and how
// they answer the data layer: the taxonomy of a new data set, and what goes
// with the old one.
#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"

void install_compare() {
  other_hooks.table_precision_changed = set_bremer_precision;
  on_startup.add([] { set_bremer_precision(0); });
  on_data_read.add([] { set_taxonomy(0); });
  on_data_erased.add([] {
    taxonomic_outgroup = -1;
    automate_taxonomic_rooting = 0;
  });
  data_needs.reset_taxonomy = reset_taxon_taxonomy;
}
