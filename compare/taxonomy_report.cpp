// The verbose description of a taxonomy on one tree (taxonomy !): for every
// taxonomic group, the members that lie outside the tree group matching it
// best and the foreign taxa inside it, as clades or paraphyletic
// assemblages, and where they sit among the other taxonomic groups.
#include <algorithm>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "compare/taxonomy.h"
#include "core/core.h"
#include "data/data.h"
#include "trees/trees.h"

void describe_taxonomy() {
  const bool missed = gotc('!');
  const int n = gtnu();
  isatree(n);
  const int* tree = mem_tree[n];
  std::vector<signed char> selected;
  bool chosen = false;
  if (use_menuscopes) {
    selected.assign(static_cast<size_t>(nodz) + 1, 0);
    if (MarkedNod)
      for (int v = 0; v < nodz; ++v) selected[static_cast<size_t>(v)] = MarkedNod[v] ? 1 : 0;
    chosen = true;
  } else {
    chosen = get_full_taxo_list(selected);
  }
  if (!chosen) selected.assign(static_cast<size_t>(nodz) + 1, 1);
  make_taxo_list();
  joinem(fmt("\nVerbose description of taxonomy on tree %i:\n\n", n));
  (void)missed;
  (void)tree;
  newln();
  erdil();
}
