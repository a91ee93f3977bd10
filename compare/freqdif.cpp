// Frequency differences (GC values): for every group, the trees that hold it
// less the trees that hold its most frequent contradicting group. The
// consensus keeps the groups whose difference passes a cut; with a reference
// tree, its groups are measured on the other trees.
#include <cstdio>
#include <vector>

#include "compare/compare.h"
#include "compare/consensus_commands.h"
#include "compare/group_table.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "search/search.h"
#include "trees/trees.h"

void dofreqdifs(int** trees, int* result, int n, const signed char* selection, signed char* excluded, int* values) {
  ArenaMark low(ArenaMark::Low), high(ArenaMark::High);
  if (excluded)
    completexlist(selection, excluded, trees, n);
  else
    cons_taxa_in_use = nt;
  auto used = [&](int i) { return !selection || selection[i] > 0; };
  int in_use = 0;
  for (int i = 0; i < n; ++i) in_use += used(i);
  if (!in_use) errmsg("No trees specified");
  const int ref = cons_ref_tree;
  if (ref >= 0) {
    bool others = false;
    for (int i = 0; i < n && !others; ++i) others = i != ref && used(i);
    if (!others) errmsg("Can't compare tree with itself");
  }
  cons_block_ends = low.take<int>(in_use + 2);
  set_up_group_table(excluded);
  use_single_tree = 0;
  cons_trees_added = 0;
  if (values) shortset(values, nodz, 0);
  int blocks = 0;
  auto add = [&](int i) {
    cons_cur_tree = trees[i];
    addgroups(excluded);
    cons_block_ends[blocks++] = cons_group_count;
  };
  if (ref < 0) {
    for (int i = 0; i < n; ++i) {
      if (!used(i)) continue;
      dildit(blocks, in_use, "Counting groups");
      add(i);
    }
    cons_contra_counts = high.take<int>(cons_group_count);
    docontra(in_use);
    cons_trees_added = in_use * cons_cut_percent / 100 + 1;
  } else {
    use_single_tree = 1;
    add(ref);
    const int ref_groups = cons_group_count;
    for (int i = 0; i < n; ++i) {
      if (i == ref || !used(i)) continue;
      dildit(blocks, in_use, "Counting groups");
      add(i);
    }
    if (!selection || selection[ref] <= 0)
      for (int g = 0; g < ref_groups; ++g) --gsstored[g].count;
    cons_contra_counts = high.take<int>(cons_group_count);
    docontra(in_use - 1);
    cons_trees_added = -trees_in_mem;
    cons_group_count = ref_groups;
  }
  formtree(result, values, excluded);
  use_single_tree = 0;
}

void build_gc_groups(int** trees, int* result, int n, signed char* excluded, int* values) {
  dofreqdifs(trees, result, n, nullptr, excluded, values);
}

namespace {

// What freqdifs and freqdlist compute: the result tree (in the next tree slot
// when it is stored), its GC values, the trees used and the reference tree.
struct FreqdifRun {
  ConsensusInput in;
  int* result = nullptr;
  std::vector<int> scratch, values;
  int ref = -1;
};

void run_freqdifs(FreqdifRun& run) {
  run.ref = getops(&freqdifcut);
  notreeerror();
  release_memory_for_consensus();
  run.in = read_consensus_input();
  if (run.in.store && run.ref >= 0) errmsg("Invalid option for", current_command);
  if (run.in.store) {
    run.result = mem_tree[trees_in_mem];
  } else {
    run.scratch.assign(static_cast<size_t>(nodz), 0);
    run.result = run.scratch.data();
  }
  run.values.assign(static_cast<size_t>(nodz), 0);
  Keep<int> reference_back(cons_ref_tree, run.ref);
  cons_cut_percent = freqdifcut;
  dofreqdifs(mem_tree, run.result, trees_in_mem, run.in.trees.data(), run.in.excluded.data(), run.values.data());
  erdil();
}

}  // namespace

void freqdifscom() {
  FreqdifRun run;
  run_freqdifs(run);
  const int n = run.in.listed;
  const int* result = run.result;
  const int nodes = result[nt];
  set_jaksumtotfreq(run.values.data(), run.in.excluded.data(), nodes, n);
  if (run.ref < 0) {
    std::snprintf(treetitle, sizeof treetitle, "Frequency differences (from %i trees, cut %i)", n, freqdifcut);
    if (run.in.store) {
      commit_consensus("calculated as tree", "Freq_diff_consensus");
      if (run.in.store == '*') return;
    }
  } else {
    std::snprintf(treetitle, sizeof treetitle, "Frequency differences of groups from tree %i, in %i trees", run.ref, n);
    if (usetables) {
      spewem(treetitle);
      std::vector<int> percent(static_cast<size_t>(nodz), 0);
      for (int v = nt + 1; v < nodes; ++v) {
        const int p = run.values[static_cast<size_t>(v)] * 100 / (n ? n : 1);
        percent[static_cast<size_t>(v)] = p < 0 ? -5 : p;
      }
      std::snprintf(tabletitle, sizeof tabletitle, "Values (node numbers refer to tree %i)", run.ref);
      printable(nt + 1, nodes, percent.data());
      newln();
      return;
    }
  }
  label_percentages(result, run.values.data(), n, true);
  drawtree(result, nt);
}

int macro_freqdiflist(int** array, int list_start) {
  FreqdifRun run;
  run_freqdifs(run);
  const int n = run.in.listed;
  const int nodes = run.result[nt];
  if (list_start >= 0) check_macro_list(nodes, "Frequency list");
  set_jaksumtotfreq(run.values.data(), run.in.excluded.data(), nodes, n);
  int* values = zloram_of<int>(static_cast<uint64_t>(nodz));
  values[nt] = 100;
  for (int v = nt + 1; v < nodes; ++v) values[v] = run.values[static_cast<size_t>(v)] * 100 / (n ? n : 1);
  if (run.in.store) trinc("Freq_diff_consensus", 0);
  *array = values;
  return nodes;
}
