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

// A null selection means that every tree is used. With a reference tree, its groups enter the
// table first and so hold the lowest records, which lets the later steps address them as 0 to
// ref_groups - 1.
void dofreqdifs(int** trees, int* result, int n, const signed char* selection, signed char* excluded, int* values) {
  ArenaMark low(ArenaMark::Low), high(ArenaMark::High);
  auto used = [&](int i) { return !selection || selection[i] > 0; };
  const int ref = cons_ref_tree;
  if (ref >= 0) {
    bool others = false;
    for (int i = 0; i < n && !others; ++i) others = i != ref && used(i);
    if (!others && used(ref)) errmsg("Can't compare tree with itself");
  }
  const int in_use = lay_out_counting_table(trees, n, selection, excluded, values, low);
  if (!in_use) errmsg("No trees specified");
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
    // Taken only after the last tree is added, since the array needs one count for each group in
    // the finished table.
    cons_contra_counts = high.take<int>(cons_group_count);
    docontra(in_use);
    // Integer division, then one more, puts the bar just above the cut: 50 trees at cut 33 give 16
    // + 1 = 17, and a cut of 0 gives 1.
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
    // The reference tree was counted when its groups were stored. If it is not among the selected
    // trees, that one occurrence is taken off again, so a group also found in 4 selected trees
    // goes from 5 to 4.
    if (!selection || selection[ref] <= 0)
      for (int g = 0; g < ref_groups; ++g) --gsstored[g].count;
    cons_contra_counts = high.take<int>(cons_group_count);
    docontra(in_use - 1);
    // Differences can be negative here, and a bar this low lets them through. The table is cut
    // back to the reference tree's groups only after docontra, which needs the contradicting
    // groups of the other trees.
    cons_trees_added = -trees_in_mem;
    cons_group_count = ref_groups;
  }
  formtree(result, values, excluded);
  use_single_tree = 0;
}

// The reference tree and the cut are not arguments: cons_ref_tree and cons_cut_percent are used as
// they stand, so the caller must have set them.
void build_gc_groups(int** trees, int* result, int n, signed char* excluded, int* values) {
  dofreqdifs(trees, result, n, nullptr, excluded, values);
}

namespace {

void run_freqdifs(ConsensusRun& run) {
  start_consensus_run(run, &freqdifcut);
  Keep<int> reference_back(cons_ref_tree, run.ref);
  cons_cut_percent = freqdifcut;
  dofreqdifs(mem_tree, run.result, trees_in_mem, run.in.trees.data(), run.in.excluded.data(), run.values.data());
  erdil();
}

}  // namespace

void freqdifscom() {
  ConsensusRun run;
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
        // Multiplying first keeps the fraction: 12 of 50 gives 24. Negative percentages all become
        // -5, but -1 of 200 truncates to 0 and stays 0. The divisor falls back to 1 when no tree
        // is listed.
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
  ConsensusRun run;
  run_freqdifs(run);
  return hand_over_list(run, array, list_start, "Freq_diff_consensus");
}
