// The steps that the commands majority, freqdifs and comcomp share after
// their leading option, and the labels and storing of their results.
#include "compare/consensus_commands.h"

#include <algorithm>
#include <cstdio>

#include "compare/compare.h"
#include "compare/group_table.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "search/search.h"
#include "trees/trees.h"

void release_memory_for_consensus() {
  wipetag(&schtag);
  if (use_low_budget_only && !(collapse_consensuses && current_collapsing_rule())) wipetag(&opttag);
}

// The order of input is fixed: the store mark first, then the list of trees, then "/" with its
// taxa.
ConsensusInput read_consensus_input() {
  ConsensusInput in;
  if (gotc('*'))
    in.store = '*';
  else if (gotc('&'))
    in.store = '&';
  if (in.store) chktreespace();
  if (collapse_consensuses && current_collapsing_rule()) consensus_collapse_setup(1, nullptr);
  // One entry is kept even with no tree in memory, so the array is never empty.
  in.trees.assign(static_cast<size_t>(std::max(trees_in_mem, 1)), 0);
  if (!read_scope(in.trees.data(), 0, trees_in_mem, "tree", nullptr)) std::fill(in.trees.begin(), in.trees.end(), 1);
  in.excluded.assign(static_cast<size_t>(nodz), 0);
  if (gotc('/')) read_scope(in.excluded.data(), 0, nt, "taxon", taxname);
  if (collapse_consensuses && current_collapsing_rule() > 4)
    for (int t = 0; t < nt; ++t)
      if (!taxact[t]) in.excluded[static_cast<size_t>(t)] = 1;
  excluding_taxa = 0;
  shortset(issupp, nodz, 1);
  // Counted after the default fill, so without a list this equals trees_in_mem; the padding entry
  // of an empty buffer stays outside the count.
  in.listed = countlist(in.trees.data(), trees_in_mem);
  return in;
}

void label_percentages(const int* tree, const int* values, int trees, bool brackets) {
  tplotmem();
  const int divisor = trees ? trees : 1;
  const size_t size = 2 * static_cast<size_t>(Namesize);
  // tree[nt] is one past the highest node number: with nt = 10 and tree[nt] = 14, nodes 11 to 13
  // get labels and the root 10 none.
  for (int v = nt + 1; v < tree[nt]; ++v) {
    // Division truncates toward zero: 2 of 3 trees gives 66, and -2 gives -66, drawn as "[66]"
    // with brackets and "-66" without.
    const int p = values[v] * 100 / divisor;
    if (brackets && p < 0)
      std::snprintf(nodmsg[v], size, "[%i]", -p);
    else
      std::snprintf(nodmsg[v], size, "%i", p);
  }
}

void commit_consensus(const char* words, const char* group_name) {
  const int slot = trees_in_mem;
  spewem(treetitle, words, slot);
  trinc(group_name, 0);
}

void start_consensus_run(ConsensusRun& run, int* setting) {
  run.ref = getops(setting);
  notreeerror();
  release_memory_for_consensus();
  run.in = read_consensus_input();
  if (run.in.store && run.ref >= 0) errmsg("Invalid option for", current_command);
  if (run.in.store) {
    // The slot's address is taken only after read_consensus_input, whose chktreespace call may
    // have reset the tree buffer.
    run.result = mem_tree[trees_in_mem];
  } else {
    run.scratch.assign(static_cast<size_t>(nodz), 0);
    // result points into run's own scratch, so scratch must not be resized afterwards, and a copy
    // of run would still point at the original's array.
    run.result = run.scratch.data();
  }
  run.values.assign(static_cast<size_t>(nodz), 0);
}

int hand_over_list(ConsensusRun& run, int** array, int start, const char* group_name) {
  const int n = run.in.listed;
  const int nodes = run.result[nt];
  if (start >= 0) check_macro_list(nodes, "Frequency list");
  set_jaksumtotfreq(run.values.data(), run.in.excluded.data(), nodes, n);
  int* list = zloram_of<int>(static_cast<uint64_t>(nodz));
  list[nt] = 100;
  for (int v = nt + 1; v < nodes; ++v) list[v] = run.values[static_cast<size_t>(v)] * 100 / (n ? n : 1);
  if (run.in.store) trinc(group_name, 0);
  *array = list;
  return nodes;
}

int lay_out_counting_table(int** trees, int n, const signed char* selection, signed char* excluded, int* values,
                           ArenaMark& low) {
  if (excluded)
    completexlist(selection, excluded, trees, n);
  else
    cons_taxa_in_use = nt;
  int in_use = 0;
  // A null selection counts all n trees; otherwise any entry above 0 counts, so 1, 0, 2, 1 gives
  // 3, where countlist would give 2.
  for (int i = 0; i < n; ++i) in_use += !selection || selection[i] > 0;
  cons_block_ends = low.take<int>(in_use + 2);
  set_up_group_table(excluded);
  use_single_tree = 0;
  cons_trees_added = 0;
  if (values) shortset(values, nodz, 0);
  return in_use;
}
