// Stand-ins for consensus, supports and taxonomies, at rest until they are built.
#include "compare/compare.h"
#include "core/core.h"

// Taxonomies from taxon names: nothing to build until taxonomies are built.
void set_taxonomy(int) {}
// Moving taxa into a taxonomic group: refused until taxonomies are built.
void reset_taxon_taxonomy() { errmsg("Taxonomic groups are not available yet"); }
// Taxonomies: none can be defined yet.
int allow_taxonomy = 0;
int* taxonomy_tree = nullptr;
char** taxonomy_names = nullptr;
// Lists of taxonomic categories: none exist, so none is marked.
void get_list_of_categories(unsigned char*) {}
// Group matching against a taxonomy: none exists, so no node matches.
int find_similar_group(const int*, int, const int*, int) {
  taxadded = taxsubtr = 0;
  return 0;
}
int taxadded = 0, taxsubtr = 0;
// Tree shapes (alltrees *): refused until tree shapes are built.
void generate_tree_shapes() { errmsg("Tree shapes are not available yet"); }
// Triplet distances: refused until the tree-comparison extras are built.
void do_tripdis(int) { errmsg("Triplet distances are not available yet"); }
// PCR values: refused until the tree-comparison extras are built.
void show_pcrvals() { errmsg("PCR values are not available yet"); }
