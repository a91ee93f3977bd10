// Stand-ins for consensus, supports and taxonomies, at rest until they are built.
#include <cctype>
#include <string>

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
// Taxonomies from the tree tags (copytree [): refused until taxonomies are built.
void copy_tree_tags_to_taxonomy() { errmsg("Taxonomies made from tree tags are not available yet"); }
// Lists of taxonomic categories: none exist, so none is marked.
void get_list_of_categories(unsigned char*) {}
// Group matching against a taxonomy: none exists, so no node matches.
int find_similar_group(const int*, int, const int*, int) {
  taxadded = taxsubtr = 0;
  return 0;
}
int taxadded = 0, taxsubtr = 0;
// The counters of the last dataset comparison, by key: the comparison itself
// is refused until it is built, so none has run and every counter is 0.
double get_data_comp_stats() {
  static constexpr const char* keys[] = {"taxa",     "chars", "missing", "states", "weights", "add",
                                         "sank",     "data",  "seq",     "ancst",  "scale",   "landmarks",
                                         "landmiss", "crit",  "scoradd", "scordel"};
  if (!gotc('[')) errmsg("Need opening brackets");
  std::string key;
  int c = gtnb();
  for (; std::isalpha(c) && key.size() < 16; c = gtch()) key += static_cast<char>(c);
  if (c >= 0) ungtch();
  if (!gotc(']')) errmsg("Need closing brackets");
  for (const char* k : keys)
    if (key == k) return 0;
  errmsg("No dataset-comparison counter called", key.empty() ? "\"\"" : key);
}
