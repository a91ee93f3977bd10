// Combinable component consensus: every group found (as a supported branch)
// in at least one tree and contradicted by no group of any tree.
#include <cstdio>
#include <vector>

#include "compare/compare.h"
#include "compare/consensus_commands.h"
#include "compare/group_table.h"
#include "core/core.h"
#include "data/data.h"
#include "output/output.h"
#include "trees/trees.h"

// Tallies groups tree by tree into one shared table, then strikes out the contradicted ones and
// builds the result from those left. Contradictions can be counted only once every used tree has
// added its groups.
void dobremercons(int** trees, int* result, int n, const signed char* selection, signed char* excluded, int* values) {
  ArenaMark low(ArenaMark::Low), high(ArenaMark::High);
  auto used = [&](int i) { return !selection || selection[i] > 0; };
  const int in_use = lay_out_counting_table(trees, n, selection, excluded, values, low);
  int blocks = 0;
  for (int i = 0; i < n; ++i) {
    if (!used(i)) continue;
    dildit(blocks, in_use, "Checking groups");
    cons_cur_tree = trees[i];
    addgroups(excluded);
    // Skipped trees take no block, so blocks can lag behind i. The ends are running totals: ends
    // of 4 and 6 mean the second used tree brought the total from 4 to 6.
    cons_block_ends[blocks++] = cons_group_count;
  }
  cons_contra_counts = high.take<int>(cons_group_count);
  docontra(in_use);
  cons_trees_added = 1;
  // With the threshold at 1, a group in a single tree survives if uncontradicted, while one in
  // many trees with even one contradiction drops to 0 and is lost.
  for (int g = 0; g < cons_group_count; ++g)
    if (cons_contra_counts[g]) gsstored[g].count = 0;
  formtree(result, values, excluded);
}

void comcompcom() {
  notreeerror();
  release_memory_for_consensus();
  ConsensusInput in = read_consensus_input();
  int* result;
  std::vector<int> scratch, values(static_cast<size_t>(nodz), 0);
  if (in.store) {
    // This slot lies just past the trees being read, so building the consensus in it overwrites
    // none of them.
    result = mem_tree[trees_in_mem];
  } else {
    scratch.assign(static_cast<size_t>(nodz), 0);
    result = scratch.data();
  }
  dobremercons(mem_tree, result, trees_in_mem, in.trees.data(), in.excluded.data(), values.data());
  erdil();
  const int n = in.listed;
  std::snprintf(treetitle, sizeof treetitle, "Combinable component consensus (from %i trees)", n);
  if (in.store) {
    commit_consensus(", saved as tree ", "Combinable_Component_Consensus");
    return;
  }
  // The longer title is put together in a separate string because snprintf must not read from the
  // buffer it writes to.
  const std::string title = std::string(treetitle) + " (some trees only = |O|)";
  std::snprintf(treetitle, sizeof treetitle, "%s", title.c_str());
  tplotmem();
  // result[nt] holds the node count, so the loop covers the internal nodes above the root. With 5
  // trees listed, a group held by 3 is labelled and one held by all 5 is not.
  for (int v = nt + 1; v < result[nt]; ++v)
    if (values[static_cast<size_t>(v)] != n) std::snprintf(nodmsg[v], 2 * static_cast<size_t>(Namesize), "|O|");
  drawtree(result, nt);
}
