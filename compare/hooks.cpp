// How consensus and comparison answer the core: the decimals of Bremer
// supports follow the precision of tables under implied weighting. For the
// tree store: the taxonomy that rooting uses and the node equivalences of
// tags, and the tree shapes of alltrees. For the data layer: the taxonomy of a new data set.
#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "trees/trees.h"

void install_compare() {
  other_hooks.table_precision_changed = set_bremer_precision;
  TreeStoreHooks& t = tree_store_hooks;
  t.taxonomy_defined = [] { return allow_taxonomy != 0; };
  t.taxonomy = [] { return const_cast<const int*>(taxonomy_tree); };
  t.category_name = [](int node) -> const char* {
    return taxonomy_names && taxonomy_names[node] ? taxonomy_names[node] : "";
  };
  t.read_categories = get_list_of_categories;
  t.similar_group = [](const int* reference, int node, const int* tree, bool* exact) {
    const int found = find_similar_group(reference, node, tree, 1);
    *exact = !taxadded && !taxsubtr;
    return found;
  };
  t.node_equivalences = [](const int* first, const int* second, int* map, const unsigned char* mask) {
    do_node_equivalences(first, second, map, mask, 0);
  };
  t.ignore_unshared_taxa = [] { return ignore_unshared_taxa != 0; };
  t.generate_tree_shapes = generate_tree_shapes;
  on_data_read.add([] { set_taxonomy(0); });
  data_needs.reset_taxonomy = reset_taxon_taxonomy;
}
