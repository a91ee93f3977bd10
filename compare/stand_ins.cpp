// Stand-ins for consensus and support, at rest until they are built.
#include "compare/compare.h"

#include <cstdint>
#include <map>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "trees/trees.h"

// Number of decimals of printed support values.
static int bremer_precision = 0;
void set_bremer_precision(int decimals) { bremer_precision = decimals; }
// Taxonomies are not built yet: nothing to build from the names.
void set_taxonomy(int) {}
// Taxonomic groups of taxa cannot be changed until taxonomies are built.
void reset_taxon_taxonomy() { errmsg("Taxonomic groups are not available yet"); }
// Group sizes and representatives of a tree's nodes, until tree comparison is built.
int prepare_bremer_gcomps(const int* tree, int* sizes, int* reps, int* list) {
  for (int t = 0; t < nt; ++t) sizes[t] = 1, reps[t] = t;
  const int n = mkoptlist(list, tree);
  for (int i = n - 1; i >= 0; --i) {
    const int v = list[i];
    sizes[v] = 0;
    for (int c = lef[v]; c >= 0; c = sis[c]) sizes[v] += sizes[c], reps[v] = reps[c];
  }
  return tree[nt] - nt;
}
// Consensus setting: taxa absent from some tree are set aside.
char ignore_unshared_taxa = 1;
// Node equivalences by groups of terminals, until tree comparison is built:
// each node's group as a bit set, matched through a table of the first tree's groups.
void do_node_equivalences(const int* first, const int* second, int* map, const unsigned char* mask, int) {
  const size_t words = (static_cast<size_t>(nt) + 63) / 64;
  auto groups_of = [&](const int* tree) {
    std::vector<std::vector<uint64_t>> sets(static_cast<size_t>(tree[nt]), std::vector<uint64_t>(words));
    for (int t = 0; t < nt; ++t) {
      if (!tree[t] || (mask && mask[t])) continue;
      // The walk is bounded by the node count, so a malformed tree cannot loop.
      for (int v = t, steps = 0; v >= 0 && v < tree[nt] && steps <= tree[nt]; ++steps) {
        sets[static_cast<size_t>(v)][static_cast<size_t>(t) / 64] |= uint64_t{1} << (t % 64);
        if (v == nt) break;
        v = tree[v];
      }
    }
    return sets;
  };
  const auto a = groups_of(first), b = groups_of(second);
  std::map<std::vector<uint64_t>, int> where;
  for (int v = static_cast<int>(a.size()) - 1; v >= 0; --v)
    if (v >= nt || first[v]) where[a[static_cast<size_t>(v)]] = v;
  const std::vector<uint64_t> none(words);
  for (int v = 0; v < static_cast<int>(b.size()); ++v) {
    map[v] = -1;
    if (b[static_cast<size_t>(v)] == none) continue;
    const auto found = where.find(b[static_cast<size_t>(v)]);
    if (found != where.end()) map[v] = found->second;
  }
}
// No taxonomy can be defined yet.
int allow_taxonomy = 0;
int* taxonomy_tree = nullptr;
char** taxonomy_names = nullptr;
// Categories: none exist, so none is marked.
void get_list_of_categories(unsigned char*) {}
// Group matching against a taxonomy: none exists; no node matches.
int find_similar_group(const int*, int, const int*, int) {
  taxadded = taxsubtr = 0;
  return 0;
}
int taxadded = 0, taxsubtr = 0;
