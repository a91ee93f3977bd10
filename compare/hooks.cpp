// How consensus and comparison answer the core: the decimals of Bremer
// supports follow the precision of tables under implied weighting.
#include "compare/compare.h"
#include "core/core.h"

void install_compare() {
  other_hooks.table_precision_changed = set_bremer_precision;
}
