// How consensus and comparison answer the core: the decimals of Bremer
// supports follow the precision of tables under implied weighting. For the
// tree store: the taxonomy that rooting uses, the node equivalences of
// tags, the tree shapes of alltrees and the strict consensus of the
// constraint checks. For the data layer: the taxonomy of a new data set.
#include <algorithm>
#include <vector>

#include "compare/compare.h"
#include "compare/taxonomy.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "search/newtech/xmult.h"
#include "search/search.h"
#include "trees/trees.h"

CompareNeeds compare_needs;

void install_compare() {
  // What resampling and consensus estimation summarise their replicates with.
  ResamplingHooks& r = resampling_hooks;
  r.strict_of_memory = do_strict_for_jak;
  r.strict_of_trees = [](int** trees, int* result, int n, signed char* excluded) {
    const Keep<char> collapsing = keep_collapse_consensuses(0);
    std::fill(issupp, issupp + nodz, 1);
    build_strict_groups(trees, result, n, excluded, 0);
  };
  r.frequencies = do_major_for_jak;
  r.gc_values = do_gc_for_jak;
  r.slopes = do_slope_for_jak;
  // What the consensus of stabilization of xmult is computed with.
  xmult_consensus_hooks.stabilization = do_strict_for_consensus_stabilization;
  xmult_consensus_hooks.strict = dostrict;
  other_hooks.table_precision_changed = set_bremer_precision;
  TreeStoreHooks& t = tree_store_hooks;
  t.taxonomy_defined = [] { return allow_taxonomy != 0; };
  t.taxonomy = [] { return const_cast<const int*>(taxonomy_tree); };
  t.category_name = [](int node) -> const char* {
    return taxonomy_names && taxonomy_names[node] ? taxonomy_names[node] : "";
  };
  // Rooting counts the categories listed; removed ones are not among them.
  t.read_categories = [](unsigned char* mask) {
    const int count = taxonomy_tree ? taxonomy_tree[nt] : 0;
    std::vector<signed char> marks(static_cast<size_t>(count), 0);
    get_list_of_categories(marks.data());
    for (int v = 0; v < count; ++v) mask[v] = marks[static_cast<size_t>(v)] > 0;
  };
  t.similar_group = [](const int* reference, int node, const int* tree, bool* exact) {
    const int found = find_similar_group(reference, node, tree, 1);
    *exact = !taxadded && !taxsubtr;
    return found;
  };
  t.node_equivalences = [](const int* first, const int* second, int* map, const unsigned char* mask) {
    std::vector<signed char> excluded;
    if (mask) excluded.assign(mask, mask + nodz);
    do_node_equivalences(first, second, map, mask ? excluded.data() : nullptr, 0);
  };
  t.ignore_unshared_taxa = [] { return ignore_unshared_taxa != 0; };
  t.generate_tree_shapes = generate_tree_shapes;
  // The strict consensus of two trees for the constraint checks: without
  // collapsing, and with a list of set-aside taxa every taxon missing from either tree set aside.
  t.strict_of_two = [](const int* a, const int* b, int* out, signed char* exclude) {
    const Keep<char> collapsing = keep_collapse_consensuses(0);
    Keep<char> unshared(ignore_unshared_taxa, 1);
    std::fill(issupp, issupp + nodz, 1);
    int* pair[2] = {const_cast<int*>(a), const_cast<int*>(b)};
    dostrict(pair, out, 2, nullptr, exclude, 0);
  };
  t.strict_fits = [] { return enomem_for_strict() != 0; };
  // The strict consensus that the common apomorphies and super-sets report on.
  output_hooks.strict_consensus = [](const signed char* mask, int* out) {
    if (collapse_consensuses && current_collapsing_rule()) consensus_collapse_setup(1, nullptr);
    std::fill(issupp, issupp + nodz, 1);
    dostrict(mem_tree, out, trees_in_mem, mask, nullptr, 0);
  };
  on_data_read.add([] { set_taxonomy(0); });
  t.bytes_with_buffer = taxonomy_bytes;
  t.set_aside_with_buffer = set_taxonomy_aside;
  t.lay_out_with_buffer = lay_out_taxonomy_again;
  on_new_data_set.add(forget_taxonomy);
  on_data_erased.add(forget_taxonomy);
  data_needs.reset_taxonomy = reset_taxon_taxonomy;
}
