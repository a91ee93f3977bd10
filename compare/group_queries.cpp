// Questions about single groups: how often a group of a tree occurs among the
// trees in memory, how two groups of two trees relate, into which nodes of a
// tree a group is split; and tzert, which forces the groups of one tree onto
// another.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "compare/compare.h"
#include "compare/group_table.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "trees/trees.h"

int inorito() { return ignore_unshared_taxa; }

// Only the lowest bit survives, so 3 becomes 1 and 2 becomes 0.
void reset_taxexlist(signed char* excluded) {
  if (!excluded) return;
  for (int t = 0; t < nt; ++t) excluded[t] = static_cast<signed char>(excluded[t] & 1);
}

// The queried tree is added to an empty table first, so its records follow its node numbers; the
// other trees then raise the counts. The result is a whole percentage, rounded down, and 0 for a
// terminal or when no tree is used.
int single_group_freq(int tree, int node) {
  ArenaMark low(ArenaMark::Low), high(ArenaMark::High);
  prepare_collapsing_for_consensus(0, "single group frequencies");
  excluding_taxa = 0;
  cons_taxa_in_use = nt;
  set_up_group_table(nullptr);
  cons_trees_added = 0;
  const unsigned char* tree_list = pico_hooks.item_list(ItemKind::Tree);
  const unsigned char* taxon_list = pico_hooks.item_list(ItemKind::Taxon);
  // The C-script taxon list goes to the collapsing rule as taxa to leave out.
  std::vector<signed char> ignored;
  if (taxon_list) {
    ignored.assign(static_cast<size_t>(nodz), 0);
    for (int t = 0; t < nt; ++t) ignored[static_cast<size_t>(t)] = taxon_list[t] ? 1 : 0;
  }
  const signed char* ignore = taxon_list ? ignored.data() : nullptr;
  cons_cur_tree = mem_tree[tree];
  addgroups(nullptr);
  auto used = [&](int i) { return !tree_list || tree_list[i]; };
  int record = node - nt;
  if (cons_node_sizes[nt] == nt) {
    // The root of a tree with every taxon holds the group of all taxa, which
    // the table leaves out: every tree holds it.
    if (node == nt) {
      for (int i = 0; i < trees_in_mem; ++i)
        if (used(i)) return 100;
      return 0;
    }
    // Without a record for the root, the others move down by one: with nt 10 and all taxa present,
    // node 11 has record 0. In a tree lacking taxa the root itself has record 0.
    --record;
  }
  if (record < 0 || record >= cons_group_count) return 0;
  const int own = gsstored[record].count;
  storenomore = 1;
  int added = 0;
  for (int i = 0; i < trees_in_mem; ++i) {
    if (i == tree || !used(i)) continue;
    dildit(i, trees_in_mem, "Counting groups");
    cons_cur_tree = mem_tree[i];
    addgroups(ignore);
    ++added;
  }
  int count = gsstored[record].count;
  int trees = added;
  // The queried tree counts only if it is in the list. For a group also held by 3 of 4 other
  // trees, that gives 4 * 100 / 5 = 80 with it and 3 * 100 / 4 = 75 without.
  if (used(tree))
    ++trees;
  else
    count -= own;
  erdil();
  return trees ? count * 100 / trees : 0;
}

// Returns 0 for conflicting groups, 1 when the first contains the second, 2 when the second
// contains the first, 3 for equal sets and 4 for disjoint ones. Two empty groups give 3, as
// equality is tested before overlap; one empty group gives 4.
int group_compatibility(int tree1, int node1, int tree2, int node2) {
  const size_t words = static_cast<size_t>(nt + 31) / 32;
  // The taxa below a node of a tree, climbing from every present terminal.
  auto taxa_of = [&](const int* tree, int node) {
    std::vector<uint32_t> set(words, 0);
    for (int t = 0; t < nt; ++t)
      if (tree[t] && is_below(tree, t, node)) set[static_cast<size_t>(t) / 32] |= 1u << (t % 32);
    return set;
  };
  const std::vector<uint32_t> a = taxa_of(mem_tree[tree1], node1), b = taxa_of(mem_tree[tree2], node2);
  bool meet = false, a_out = false, b_out = false;
  for (size_t w = 0; w < words; ++w) {
    meet |= (a[w] & b[w]) != 0;
    a_out |= (a[w] & ~b[w]) != 0;
    b_out |= (b[w] & ~a[w]) != 0;
    if (meet && a_out && b_out) return 0;
  }
  if (!a_out && !b_out) return 3;
  if (!meet) return 4;
  return a_out ? 1 : 2;
}

// Writes inner nodes of tree2 to output, which needs room for all of them, and returns their
// number. The limit must be above 0, because nodes are ruled out by setting their share to 0.
int find_split_group(int tree1, int node, int tree2, int* output, double limit) {
  const int* t1 = mem_tree[tree1];
  const int* t2 = mem_tree[tree2];
  std::vector<int> members(static_cast<size_t>(nodz) + 1, 0), sizes(static_cast<size_t>(nodz) + 1, 0),
      list(static_cast<size_t>(nodz) + 1);
  std::vector<double> share(static_cast<size_t>(nodz) + 1, 0);
  for (int t = 0; t < nt; ++t) members[static_cast<size_t>(t)] = t1[t] && is_below(t1, t, node) ? 1 : 0;
  nodsizes(t2, sizes.data());
  const int inner = mkoptlist(list.data(), t2);
  for (int t = 0; t < nt; ++t) share[static_cast<size_t>(t)] = members[static_cast<size_t>(t)];
  for (int i = inner - 1; i >= 0; --i) {
    const int v = list[static_cast<size_t>(i)];
    int m = 0;
    for (int c = lef[v]; c >= 0; c = sis[c]) m += members[static_cast<size_t>(c)];
    members[static_cast<size_t>(v)] = m;
    share[static_cast<size_t>(v)] =
        sizes[static_cast<size_t>(v)] ? static_cast<double>(m) / sizes[static_cast<size_t>(v)] : 0;
  }
  for (int i = inner - 1; i > 0; --i) {
    const int v = list[static_cast<size_t>(i)];
    const double own = share[static_cast<size_t>(v)];
    // Children come before their parent in this loop, so the parent's share is still the plain
    // fraction. The root is not visited and thus keeps its share.
    if (own < limit || own < share[static_cast<size_t>(t2[v])]) continue;
    int bad = 0, good = 0;
    for (int c = lef[v]; c >= 0; c = sis[c]) {
      const bool is_bad = c < nt ? !members[static_cast<size_t>(c)] : share[static_cast<size_t>(c)] < limit;
      (is_bad ? bad : good) += 1;
    }
    // Either the node or its children stand for this part of the group. With members A and B and
    // an outsider C below it, the share is 0.667 and good beats bad 2 to 1, so the node stays,
    // given a limit of 0.5. A tie drops the node.
    if (bad < good) {
      for (int c = lef[v]; c >= 0; c = sis[c]) share[static_cast<size_t>(c)] = 0;
    } else {
      share[static_cast<size_t>(v)] = 0;
    }
  }
  int found = 0;
  for (int i = inner - 1; i >= 0; --i) {
    const int v = list[static_cast<size_t>(i)];
    if (share[static_cast<size_t>(v)] >= limit) output[found++] = v;
  }
  return found;
}

// The first n records have priority: a later group that conflicts with one of them gets 0, the
// rest keep 2. Earlier counts are overwritten.
void get_rid_of_contradicted_groups(int n) {
  for (int g = 0; g < cons_group_count; ++g) gsstored[g].count = 2;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < cons_group_count; ++j) {
      const GroupRecord &gi = gsstored[i], &gj = gsstored[j];
      // Groups whose word ranges don't overlap share no taxon and can't conflict, so the full
      // comparison is skipped.
      if (gi.last_word < gj.first_word || gj.last_word < gi.first_word) continue;
      if (groups_conflict(i, j)) gsstored[j].count = 0;
    }
}

void zert_groups_onto_tree(int source, int target, int* result) {
  if (source == target) {
    movi(nodz, mem_tree[source], result);
    return;
  }
  ArenaMark low(ArenaMark::Low), high(ArenaMark::High);
  cons_taxa_in_use = nt;
  excluding_taxa = 0;
  set_up_group_table(nullptr);
  // A bar of 1 separates the counts 2 and 0 that get_rid_of_contradicted_groups leaves.
  cons_trees_added = 1;
  {
    const Keep<char> no_collapsing = keep_collapse_consensuses(0);
    cons_cur_tree = mem_tree[source];
    addgroups(nullptr);
    // The source tree must be added first, since this count marks which records win a conflict.
    const int from_source = cons_group_count;
    cons_cur_tree = mem_tree[target];
    addgroups(nullptr);
    get_rid_of_contradicted_groups(from_source);
  }
  groups_to_tree(result, nullptr);
}

void tzertcom() {
  chktreespace();
  const int a = gtnu();
  isatree(a);
  const int b = gtnu();
  isatree(b);
  // The result is built in the slot after the last tree, so space is checked beforehand and trinc
  // is called once the slot is filled.
  const int slot = trees_in_mem;
  zert_groups_onto_tree(a, b, mem_tree[slot]);
  trinc(fmt("Tree_%i_on_%i_", a, b).c_str(), 0);
  joinem(fmt("Inserted tree %i onto %i (as tree %i)", a, b, slot));
  newln();
}
