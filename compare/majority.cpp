// Majority-rule consensus: the groups found in more than a cut percentage of
// the trees, each node labelled with its frequency; given a reference tree,
// the frequency of each of its groups among the trees. The group table counts
// the groups of every tree; the low-memory algorithm compares the groups of
// each tree with the trees after it, using one mark bit per node and tree.
#include <algorithm>
#include <cstdio>
#include <cstring>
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

void (*check_macro_list)(int values, const char* what) = [](int, const char*) {};
void set_check_macro_list(void (*check)(int values, const char* what)) { check_macro_list = check; }

namespace {

bool used(const signed char* mask, int i) { return !mask || mask[i] > 0; }

int trees_used(const signed char* mask, int n) {
  int in_use = 0;
  for (int i = 0; i < n; ++i) in_use += used(mask, i);
  if (!in_use) errmsg("No trees specified");
  return in_use;
}

// The count a group must reach: found in more than cut percent of n trees.
int majority_threshold(int n, int cut) { return n * cut / 100 + 1; }

void majority_with_group_table(int** trees, int* result, int n, const signed char* mask, signed char* excluded,
                               int* counts) {
  ArenaMark low(ArenaMark::Low), high(ArenaMark::High);
  if (excluded)
    completexlist(mask, excluded, trees, n);
  else
    cons_taxa_in_use = nt;
  const int in_use = trees_used(mask, n);
  set_up_group_table(excluded);
  cons_trees_added = 0;
  const int ref = cons_ref_tree;
  if (ref < 0) {
    // A group first seen after the last_new'th tree can no longer reach the threshold.
    const int last_new = in_use - in_use * cons_cut_percent / 100;
    int added = 0;
    for (int i = 0; i < n; ++i) {
      if (!used(mask, i)) continue;
      dildit(added, in_use, "Counting groups");
      cons_cur_tree = trees[i];
      addgroups(excluded);
      if (++added > last_new) storenomore = 1;
    }
    cons_trees_added = majority_threshold(in_use, cons_cut_percent);
  } else {
    cons_cur_tree = trees[ref];
    addgroups(excluded);
    storenomore = 1;
    const int ref_groups = cons_group_count;
    int added = 0;
    for (int i = 0; i < n; ++i) {
      if (i == ref || !used(mask, i)) continue;
      dildit(added++, in_use, "Counting groups");
      cons_cur_tree = trees[i];
      addgroups(excluded);
    }
    cons_group_count = ref_groups;
    cons_trees_added = 0;
    if (!mask || mask[ref] <= 0)
      for (int g = 0; g < ref_groups; ++g) --gsstored[g].count;
  }
  formtree(result, counts, excluded);
}

// Sizes, representatives and internal nodes (breadth-first) of the tree
// whose groups are being counted.
struct Reference {
  std::vector<int> size, rep, inner;
  void of(const int* tree, const signed char* excluded) {
    size.assign(static_cast<size_t>(nodz) + 1, 0);
    rep.assign(static_cast<size_t>(nodz) + 1, -1);
    calcusizes(tree, size.data(), rep.data(), excluded);
    inner.assign(nodlist, nodlist + (tree[nt] - nt));
  }
};

// Finds in tree (sizes and representatives in other, child lists in lef and
// sis) the node holding exactly the non-excluded taxa of node x of the
// reference ref_tree; -1 when there is none. matched holds, for the nodes of
// tree already matched, a taxon of the reference group they matched.
int equal_group(const int* ref_tree, const Reference& ref, int x, const int* tree, const Reference& other,
                const signed char* excluded, const std::vector<int>& matched, std::vector<int>& stack) {
  const int r = ref.rep[x], s = ref.size[x];
  if (!tree[r]) return -1;
  int cand = tree[r];
  while (other.size[cand] < s) {
    if (cand == nt) return -1;
    cand = tree[cand];
  }
  if (other.size[cand] != s) return -1;
  // Taxon k lies below x in the reference (the climb stops once sizes pass x's).
  auto below = [&](int k) {
    if (!ref_tree[k]) return false;
    for (int v = k; v != x; v = ref_tree[v])
      if (v == nt || ref.size[ref_tree[v]] > s) return false;
    return true;
  };
  stack.assign(1, cand);
  while (!stack.empty()) {
    const int u = stack.back();
    stack.pop_back();
    if (u < nt) {
      if (!(excluded && excluded[u] > 0) && !below(u)) return -1;
    } else if (matched[static_cast<size_t>(u)] >= 0) {
      if (!below(matched[static_cast<size_t>(u)])) return -1;
    } else {
      for (int c = lef[u]; c >= 0; c = sis[c]) stack.push_back(c);
    }
  }
  return cand;
}

}  // namespace

void majority_on_low_budget(int** trees, int* result, int n, const signed char* mask, signed char* excluded,
                            int* counts) {
  note_lowmem_consensus();
  const int in_use = trees_used(mask, n);
  shortset(counts, nodz, 0);
  if (collapse_consensuses && current_collapsing_rule())
    errmsg(
        "Low memory majority rule can't be done with temporary collapsing\nCondense trees (excluding taxa, if needed) "
        "and then consense");
  const int ref_tree = cons_ref_tree;
  const int threshold = ref_tree < 0 ? majority_threshold(in_use, cons_cut_percent) : 0;
  cons_trees_added = threshold;
  const size_t words = static_cast<size_t>(nt + 31) / 32 + 1;
  std::vector<std::vector<uint32_t>> counted(static_cast<size_t>(n), std::vector<uint32_t>(words, 0));
  auto is_counted = [&](int tree, int node) {
    return (counted[static_cast<size_t>(tree)][static_cast<size_t>(node - nt) / 32] >> ((node - nt) % 32)) & 1;
  };
  std::vector<MajorityCandidate> candidates;
  std::vector<int> count(static_cast<size_t>(nodz) + 1), matched, stack;
  Reference ref, other;
  int done = 0;
  // With a reference tree, that tree alone is the reference, selected or not.
  for (int r = 0; r < n; ++r) {
    if (ref_tree >= 0 ? r != ref_tree : !used(mask, r)) continue;
    dildit(done, in_use, "Checking groups");
    if (ref_tree < 0 && in_use - done < threshold) break;
    ++done;
    const int* rt = trees[r];
    ref.of(rt, excluded);
    // A node whose taxa equal those of a child (some taxa set aside) repeats
    // the child's group: only the child counts. So do single taxa and groups
    // counted with an earlier tree.
    std::vector<bool> skip(static_cast<size_t>(nodz) + 1, false);
    for (int x : ref.inner)
      if (x != nt && ref.size[x] == ref.size[rt[x]]) skip[static_cast<size_t>(rt[x])] = true;
    for (int x : ref.inner) {
      count[static_cast<size_t>(x)] = 1;
      if (is_counted(r, x) || ref.size[x] <= 1) skip[static_cast<size_t>(x)] = true;
    }
    int compared = 0;
    for (int i = ref_tree < 0 ? r + 1 : 0; i < n; ++i) {
      if (i == r || !used(mask, i)) continue;
      if (ref_tree >= 0) dildit(compared++, in_use, fmt("Checking tree %i of %i", compared, in_use).c_str());
      const int* t = trees[i];
      other.of(t, excluded);
      matched.assign(static_cast<size_t>(t[nt]) + 1, -1);
      for (size_t k = ref.inner.size(); k-- > 0;) {
        const int x = ref.inner[k];
        if (skip[static_cast<size_t>(x)]) continue;
        const int p = equal_group(rt, ref, x, t, other, excluded, matched, stack);
        if (p < 0) continue;
        ++count[static_cast<size_t>(x)];
        if (p >= nt) {
          matched[static_cast<size_t>(p)] = ref.rep[x];
          counted[static_cast<size_t>(i)][static_cast<size_t>(p - nt) / 32] |= 1u << ((p - nt) % 32);
        }
      }
    }
    for (int x : ref.inner)
      if (!skip[static_cast<size_t>(x)] && count[static_cast<size_t>(x)] >= threshold)
        candidates.push_back({r, x, count[static_cast<size_t>(x)], ref.size[x]});
  }
  if (ref_tree >= 0 && (!mask || mask[ref_tree] < 1))
    for (auto& c : candidates) --c.count;
  erdil();
  low_budget_formtree(result, counts, excluded, candidates.data(), static_cast<int>(candidates.size()), trees);
}

void low_budget_formtree(int* result, int* counts, const signed char* excluded, const MajorityCandidate* candidates,
                         int number, int** trees) {
  std::vector<int> level(static_cast<size_t>(nodz) + 1, 0), members, list(static_cast<size_t>(nodz) + 1);
  for (int t = 0; t < nt; ++t) result[t] = excluded && excluded[t] > 0 ? 0 : nt;
  for (int v = nt + 1; v < nodz; ++v) result[v] = 0;
  level[static_cast<size_t>(nt)] = nt;
  result[nt] = nt + 1;
  for (int k = 0; k < number; ++k) {
    const MajorityCandidate& c = candidates[k];
    if (c.size <= 1 || c.size == cons_taxa_in_use || c.count < cons_trees_added) continue;
    if (k % 64 == 0) dildit(k, number, "Combining groups");
    const int* tree = trees[c.tree];
    const int listed = mklist(list.data(), tree, 0, c.node);
    members.clear();
    for (int j = 0; j < listed; ++j)
      if (list[static_cast<size_t>(j)] < nt && result[list[static_cast<size_t>(j)]])
        members.push_back(list[static_cast<size_t>(j)]);
    if (members.empty() || result[nt] >= nodz) continue;
    std::sort(members.begin(), members.end());
    const int fresh = result[nt];
    const int size = static_cast<int>(members.size());
    int p = result[members.front()];
    while (level[static_cast<size_t>(p)] < size) p = result[p];
    for (int k2 : members) {
      int x = k2;
      while (result[x] != p && result[x] != fresh) x = result[x];
      result[x] = fresh;
    }
    result[fresh] = p;
    level[static_cast<size_t>(fresh)] = size;
    if (counts) counts[fresh] = c.count;
    ++result[nt];
  }
  erdil();
  reset_nodz(result, counts);
}

void domajority(int** trees, int* result, int n, const signed char* mask, signed char* excluded, int* counts) {
  ArenaMark high(ArenaMark::High);
  shortset(counts, nodz, 0);
  const bool fits = enomem_for_strict();
  if (fits && !use_low_budget_only) {
    majority_with_group_table(trees, result, n, mask, excluded, counts);
    return;
  }
  // The low-memory algorithm cannot serve: the group table takes over for
  // good when it fits (after the warning, when one is due).
  auto switch_to_table = [&](const char* refusal, const char* caution) {
    if (!fits) errmsg(refusal);
    if (caution) warnem(caution);
    use_low_budget_only = 0;
    cons_lowmem_noted = 0;
    majority_with_group_table(trees, result, n, mask, excluded, counts);
  };
  bool marks = false;
  for (int t = 0; excluded && t < nt; ++t) marks |= excluded[t] > 0;
  if (marks)
    return switch_to_table(
        "Low memory majority rule doesn't allow exclusion of taxa,\nand RAM is insufficient for high-mem algorithms. "
        "You can\ncondense trees (excluding taxa, if needed) and then \nconsense with low-mem algorithms",
        "Low memory majority rule doesn't allow exclusion of taxa\nConsensus algorithm will be set to a more "
        "RAM-intensive type.\nElse, you can condense trees (excluding taxa, if needed) and\nthen consense with low-mem "
        "algorithms");
  if (collapse_consensuses && current_collapsing_rule())
    return switch_to_table(
        "Low memory majority rule can't be done with temporary collapsing,\nand RAM is insufficient for high-mem "
        "algorithms. You can condense\ntrees (excluding taxa, if needed) and then consense with low-mem\nalgorithms.",
        use_low_budget_only
            ? "Low memory majority rule can't be done with temporary collapsing\nConsensus algorithm will be set to a "
              "more RAM-intensive type.\nElse, you can condense trees (excluding taxa, if needed) and\nthen consense "
              "with low-mem algorithms"
            : nullptr);
  if (excluded && !use_low_budget_only)
    completexlist(mask, excluded, trees, n);
  else
    cons_taxa_in_use = nt;
  majority_on_low_budget(trees, result, n, mask, excluded, counts);
}

void build_majority_groups(int** trees, int* result, int n, signed char* excluded, int* counts) {
  domajority(trees, result, n, nullptr, excluded, counts);
}

namespace {

// Steps shared by the command and freqlist: the options, the lists, and the
// consensus or the reference tree's frequencies.
void run_majority(ConsensusRun& run) {
  start_consensus_run(run, &majorcut);
  if (run.ref < 0 && majorcut < 50) errmsg("Cannot do majority rule with cut < 50");
  Keep<int> reference_back(cons_ref_tree, run.ref);
  cons_cut_percent = majorcut;
  domajority(mem_tree, run.result, trees_in_mem, run.in.trees.data(), run.in.excluded.data(), run.values.data());
  erdil();
}

}  // namespace

void majoritycom() {
  ConsensusRun run;
  run_majority(run);
  const int n = run.in.listed;
  int* result = run.result;
  const int nodes = result[nt];
  if (run.ref < 0) {
    std::snprintf(treetitle, sizeof treetitle, "Majority rule tree (from %i trees, cut %i)", n, majorcut);
    set_jaksumtotfreq(run.values.data(), run.in.excluded.data(), nodes, n);
    if (run.in.store) {
      commit_consensus("calculated as tree", "Majority_rule_consensus");
      if (run.in.store == '*') return;
    }
  } else {
    std::snprintf(treetitle, sizeof treetitle, "Frequency of groups from tree %i, in %i trees", run.ref, n);
    set_jaksumtotfreq(run.values.data(), run.in.excluded.data(), nodes, n);
    if (usetables) {
      spewem(treetitle);
      for (int v = nt + 1; v < nodes; ++v)
        run.values[static_cast<size_t>(v)] = run.values[static_cast<size_t>(v)] * 100 / (n ? n : 1);
      std::snprintf(tabletitle, sizeof tabletitle, "Frequency values (node numbers refer to tree %i)", run.ref);
      printable(nt + 1, nodes, run.values.data());
      return;
    }
  }
  label_percentages(result, run.values.data(), n, false);
  drawtree(result, nt);
}

int macro_freqlist(int** array, int mode) {
  ConsensusRun run;
  run_majority(run);
  return hand_over_list(run, array, mode, "Majority_rule_consensus");
}

double do_major_for_jak(int kind, int reference, int** trees, int number, int* result, int cut, int label_tree,
                        int probability, signed char* excluded) {
  std::vector<int> counts(static_cast<size_t>(nodz), 0);
  {
    const Keep<char> no_breaks = keep_breakable(0);
    const Keep<char> no_collapsing = keep_collapse_consensuses(0);
    const Keep<int> in_memory = keep_trees_in_mem(number);
    Keep<int> ref(cons_ref_tree, reference);
    cons_cut_percent = cut;
    if (cut > 99) {
      build_strict_groups(trees, result, number, excluded, 0);
      for (int v = nt + 1; v < result[nt]; ++v) counts[static_cast<size_t>(v)] = number;
    } else {
      build_majority_groups(trees, result, number, use_low_budget_only ? nullptr : excluded, counts.data());
    }
    if (excluded)
      for (int t = 0; t < nt; ++t) excluded[t] = static_cast<signed char>(excluded[t] & 1);
  }
  erdil();
  if (kind == 4) return 0;
  int replicates = reference >= 0 ? number - 1 : number;
  if (!replicates) replicates = 1;
  std::snprintf(treetitle, sizeof treetitle, "Group freqs., %i replicates, cut=%i (tree %i) - ",
                reference >= 0 ? number - 1 : number, cut, label_tree);
  std::string kind_text;
  if (kind == 0)
    kind_text = fmt("Symmetric Resampling (P=%i)", probability);
  else if (kind == 1)
    kind_text = fmt("Jacknifing (P=%i)", probability);
  else if (kind == 2)
    kind_text = "Poisson Bootstrap";
  else if (kind == 3)
    kind_text = "Standard Bootstrap";
  std::strncat(treetitle, kind_text.c_str(), sizeof treetitle - std::strlen(treetitle) - 1);
  double sum = 0;
  for (int v = nt + 1; v < result[nt]; ++v) sum += counts[static_cast<size_t>(v)] * 100.0 / replicates;
  label_percentages(result, counts.data(), replicates, false);
  drawtree(result, nt);
  return sum;
}
