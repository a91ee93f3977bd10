// The strict consensus: the tree of the groups present in every tree of a
// list, after temporary collapsing and without the excluded taxa. Two
// algorithms give the same tree: the group table counts the groups of every
// tree, and the low-memory one tests the groups of the first tree against
// every other tree with per-node scratch only.
#include <vector>

#include "compare/compare.h"
#include "compare/group_table.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "optim/packing.h"
#include "search/search.h"
#include "trees/trees.h"

int use_low_budget_only = 1;
char cons_lowmem_noted = 0;

namespace {

// Bytes the group table needs for nt taxa.
uint64_t strict_memory_need() {
  const uint64_t w = (static_cast<uint64_t>(nt) + 31) / 32;
  uint64_t need = (8 * w + 68) * 2 * static_cast<uint64_t>(nt);
  if (nt > 10000) need += 16 * static_cast<uint64_t>(nt);
  return need;
}

// While trees of a search in packed numbering are compared under a swap
// rule, the taxa are those of the search.
struct SearchTaxa {
  TaxaInForce taxa;
  explicit SearchTaxa(int search_numbering)
      : taxa(keep_taxa_in_force(search_numbering && nt != ntax && current_collapsing_rule() > 4 ? ntax : -1)) {}
};

// The excluded list completed for the used trees, or every taxon in use.
void complete_exclusions(const signed char* tree_mask, signed char* excluded, int** trees, int n) {
  if (excluded)
    completexlist(tree_mask, excluded, trees, n);
  else
    cons_taxa_in_use = nt;
}

bool used(const signed char* tree_mask, int i) { return !tree_mask || tree_mask[i] > 0; }

// The number of trees used; none is an error, as there is nothing to agree on.
int trees_used(const signed char* tree_mask, int n) {
  int in_use = 0;
  for (int i = 0; i < n; ++i) in_use += used(tree_mask, i);
  if (!in_use) errmsg("consensus of", 0, "trees?");
  return in_use;
}

void strict_with_group_table(int** trees, int* result, int n, const signed char* tree_mask, signed char* excluded,
                             int search_numbering) {
  const int in_use = trees_used(tree_mask, n);
  ArenaMark low(ArenaMark::Low), high(ArenaMark::High);
  SearchTaxa taxa(search_numbering);
  complete_exclusions(tree_mask, excluded, trees, n);
  set_up_group_table(excluded);
  cons_trees_added = 0;
  int done = 0;
  for (int i = 0; i < n; ++i) {
    if (!used(tree_mask, i)) continue;
    dildit(done++, in_use, "Checking groups");
    cons_cur_tree = trees[i];
    addgroups(excluded);
    storenomore = 1;
    ++cons_trees_added;
    bool any = false;
    for (int g = 0; g < cons_group_count && !any; ++g) any = gsstored[g].count == cons_trees_added;
    if (!any) break;  // no group can be in all the trees
  }
  formtree(result, nullptr, excluded);
  erdil();
}

// Child lists and clade sizes of a tree without arena memory: sizes count
// the non-excluded terminals, reps name one of them (-1: none), order lists
// the internal nodes breadth-first from the root.
struct Clades {
  std::vector<int> first, next, size, rep, order;
  void of(const int* tree, const signed char* excluded) {
    const auto count = static_cast<size_t>(tree[nt]);
    first.assign(count, -1);
    next.assign(count, -1);
    size.assign(count, 0);
    rep.assign(count, -1);
    order.clear();
    for (int j = static_cast<int>(count) - 1; j >= 0; --j) {
      if (j == nt || (j < nt && !tree[j])) continue;
      next[j] = first[tree[j]];
      first[tree[j]] = j;
    }
    order.push_back(nt);
    for (size_t i = 0; i < order.size(); ++i)
      for (int c = first[order[i]]; c >= 0; c = next[c])
        if (c > nt) order.push_back(c);
    for (int t = 0; t < nt; ++t)
      if (tree[t] && !(excluded && excluded[t] > 0)) size[t] = 1, rep[t] = t;
    for (size_t i = order.size(); i-- > 0;) {
      const int v = order[i];
      for (int c = first[v]; c >= 0; c = next[c]) {
        size[v] += size[c];
        if (rep[c] >= 0) rep[v] = rep[c];
      }
    }
  }
};

// Detaches the excluded taxa, removes the internal nodes left with fewer than
// two taxa or with the same taxa as their parent, and numbers the tree
// canonically.
void drop_excluded_and_fold(int* tree, const signed char* excluded) {
  if (excluded)
    for (int t = 0; t < nt; ++t)
      if (excluded[t] > 0) tree[t] = 0;
  Clades c;
  c.of(tree, nullptr);
  std::vector<int> flags(static_cast<size_t>(tree[nt]), 0);
  for (int v = nt + 1; v < tree[nt]; ++v) flags[v] = c.size[v] <= 1 || c.size[v] == c.size[tree[v]];
  delnodz(tree, flags.data());
  reset_nodz(tree, nullptr);
}

}  // namespace

void note_lowmem_consensus() {
  if (use_low_budget_only || cons_lowmem_noted) return;
  erdil();
  cons_lowmem_noted = 1;
  newln();
  joinem("Note: using alternative consensus algorithm\n(memory is insufficient for standard algorithm)");
  newln();
  newln();
}

int enomem_for_strict() { return vailram() > strict_memory_need() ? 1 : 0; }

void strict_on_low_budget(int** trees, int* result, int n, const signed char* tree_mask, signed char* excluded,
                          int search_numbering) {
  const int in_use = trees_used(tree_mask, n);
  note_lowmem_consensus();
  SearchTaxa taxa(search_numbering);
  if (search_numbering == 2) {
    cons_taxa_in_use = nt;
    if (excluded)
      for (int t = 0; t < nt; ++t) cons_taxa_in_use -= excluded[t] > 0;
  } else {
    complete_exclusions(tree_mask, excluded, trees, n);
  }
  int ref = 0;
  while (!used(tree_mask, ref)) ++ref;
  movi(trees[ref][nt], trees[ref], result);
  for (int v = trees[ref][nt]; v < nodz; ++v) result[v] = 0;
  Clades r, t;
  r.of(result, excluded);
  consensus_support_marks(result, issupp, excluded);
  std::vector<int> marks, lineof, stack;
  bool root_shared = true;  // every tree holds the non-excluded taxa of the reference
  int done = 0;
  // x in the reference holds taxon k (climbing while the sizes stay within x's).
  auto below = [&](int k, int x) {
    if (!result[k]) return false;
    for (int v = k; v != x; v = result[v])
      if (v == nt || r.size[result[v]] > r.size[x]) return false;
    return true;
  };
  for (int i = ref + 1; i < n; ++i) {
    if (!used(tree_mask, i)) continue;
    dildit(++done, in_use, "Checking groups");
    int* tree = trees[i];
    t.of(tree, excluded);
    // A collapsing rule may mark every node slot (swap collapsing does).
    marks.assign(static_cast<size_t>(nodz), 1);
    consensus_support_marks(tree, marks.data(), excluded);
    lineof.assign(static_cast<size_t>(tree[nt]), -1);
    root_shared = root_shared && t.size[nt] == r.size[nt];
    for (int k = 0; k < nt && root_shared; ++k) root_shared = !t.size[k] || result[k];
    for (size_t k = r.order.size(); k-- > 0;) {
      const int x = r.order[k];
      if (!issupp[x] || r.rep[x] < 0) continue;
      const int rep = r.rep[x], s = r.size[x];
      auto test = [&]() -> int {
        if (!tree[rep]) return -1;
        int cand = rep;
        if (s > 1) {
          cand = tree[rep];
          while (t.size[cand] < s) {
            if (cand == nt) return -1;
            cand = tree[cand];
          }
          if (t.size[cand] != s) return -1;
        }
        while (cand >= nt && !marks[cand]) {
          if (cand == nt || t.size[tree[cand]] != s) return -1;
          cand = tree[cand];
        }
        stack.assign(1, cand);
        while (!stack.empty()) {
          const int u = stack.back();
          stack.pop_back();
          if (u < nt) {
            if (!(excluded && excluded[u] > 0) && !below(u, x)) return -1;
          } else if (lineof[u] >= 0) {
            if (!below(lineof[u], x)) return -1;
          } else {
            for (int c = t.first[u]; c >= 0; c = t.next[c]) stack.push_back(c);
          }
        }
        return cand;
      };
      const int cand = test();
      if (cand < 0)
        issupp[x] = 0;
      else if (cand >= nt)
        lineof[cand] = rep;
    }
  }
  for (int v = nt; v < result[nt]; ++v) issupp[v] = 1 - issupp[v];
  issupp[nt] = 0;
  delnodz(result, issupp);
  // As in the group table, a taxon that is not excluded but missing from the
  // reference stays in the consensus, unresolved at the root; the taxa that
  // every tree holds then form a group of their own.
  bool missing = false;
  for (int k = 0; k < nt; ++k) missing |= !result[k] && !(excluded && excluded[k] > 0);
  if (missing) {
    if (root_shared && r.size[nt] > 1) {
      const int m = result[nt]++;
      for (int v = 0; v < m; ++v)
        if (v != nt && result[v] == nt) result[v] = m;
      result[m] = nt;
    }
    for (int k = 0; k < nt; ++k)
      if (!result[k] && !(excluded && excluded[k] > 0)) result[k] = nt;
  }
  drop_excluded_and_fold(result, excluded);
  erdil();
}

void dostrict(int** trees, int* result, int n, const signed char* tree_mask, signed char* excluded,
              int search_numbering) {
  if (!use_low_budget_only && enomem_for_strict())
    strict_with_group_table(trees, result, n, tree_mask, excluded, search_numbering);
  else
    strict_on_low_budget(trees, result, n, tree_mask, excluded, search_numbering);
}

void build_strict_groups(int** trees, int* result, int n, signed char* excluded, int search_numbering) {
  dostrict(trees, result, n, nullptr, excluded, search_numbering);
}

void do_strict_for_jak(int* result, signed char* excluded, int collapse) {
  if (!trees_in_mem) errmsg("The search commands must include options for tree-calculation");
  const Keep<char> reports = keep_report_status(0);
  const Keep<char> breaks = keep_breakable(0);
  const Keep<char> collapsing = keep_collapse_consensuses(collapse ? 1 : 0);
  const bool repack = collapse && current_collapsing_rule() > 4 && ntax != nt;
  int numbering = 0;
  if (collapse) {
    if (current_collapsing_rule()) consensus_collapse_setup(1, nullptr);
    if (repack) {
      set_skip_pack_one(1);
      pack_trees();
      numbering = 1;
    }
  }
  silence_output();
  shortset(issupp, nodz, 1);
  build_strict_groups(mem_tree, result, trees_in_mem, excluded, numbering);
  if (excluded)
    for (int t = 0; t < nt; ++t) excluded[t] = static_cast<signed char>(excluded[t] & 1);
  if (repack) {
    set_skip_pack_one(0);
    unpack_trees();
    depack_result(result);
  }
  reset_move_checker();
}

void do_strict_for_consensus_stabilization(int* result, int** trees, int n, signed char* excluded) {
  mark_trees_packed(false);
  const Keep<char> reports = keep_report_status(0);
  const Keep<char> breaks = keep_breakable(0);
  const Keep<char> collapsing = keep_collapse_consensuses(1);
  {
    const Keep<int> none_in_memory = keep_trees_in_mem(0);
    if (current_collapsing_rule()) consensus_collapse_setup(1, nullptr);
  }
  mark_trees_packed(true);
  silence_output();
  shortset(issupp, nodz, 1);
  {
    const Keep<int> one_packing = keep_skip_pack_one(1);
    build_strict_groups(trees, result, n, excluded, 1);
  }
  if (excluded)
    for (int t = 0; t < nt; ++t) excluded[t] = static_cast<signed char>(excluded[t] & 1);
  reset_move_checker();
}

void depack_result(int* tree) {
  // Ordinary numbers of the packed nodes: the outgroup, the other active
  // taxa in increasing order, then the root and the internal nodes.
  std::vector<int> ordinary;
  ordinary.push_back(outgroup);
  for (int t = 0; t < nt; ++t)
    if (taxact[t] && t != outgroup) ordinary.push_back(t);
  if (static_cast<int>(ordinary.size()) != ntax) errmsg("The packed tree does not match the active taxa");
  const int count = tree[ntax];
  for (int k = ntax; k < count; ++k) ordinary.push_back(nt + k - ntax);
  std::vector<int> out(static_cast<size_t>(nodz), 0);
  for (int k = 0; k < count; ++k)
    if (k != ntax) out[ordinary[k]] = ordinary[tree[k]];
  out[nt] = nt + count - ntax;
  movi(nodz, out.data(), tree);
}
