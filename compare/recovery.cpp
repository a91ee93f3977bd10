// How closely another tree recovers a group: the degree of recovery of its
// most similar node, where taxa added to or removed from the group lower the
// value. On it rest the most similar group of another tree, the rough
// recovery frequencies of a reference tree's groups (rfreqs) and a group
// distance between trees.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "compare/compare.h"
#include "compare/tree_comparison.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "trees/trees.h"

int absrel = 0;
void set_absrel(int normalised) { absrel = normalised; }
int simgroup_shared = 0, simgroup_removed = 0, simgroup_added = 0;

namespace {

// The group being recovered: g taxa among n usable ones, and the filter of
// taxa that may be added or removed.
struct Recovery {
  int g, n, p, q;
  Recovery(int group, int usable) : g(group), n(usable) {
    p = static_cast<int>(maxgpprop * (n - g));
    q = static_cast<int>(maxgpprop * g);
  }
  // The degree of recovery by a node of size taxa, inside of them in the group.
  double of(int size, int inside) const {
    const int added = size - inside, removed = g - inside;
    if (inside <= 0 || added > p || added > q || removed > p || removed > q) return 0;
    const int both = std::min(inside, n - (g + size - inside));
    const double b = both;
    return b / (b + wtoutside * added + wtinside * removed);
  }
};

// The best degree of recovery of the group (in_group per taxon) among the
// internal nodes of tree, children first, stopping at an exact match.
// Excluded taxa count in no size.
double best_recovery(const int* tree, const Recovery& rec, const unsigned char* in_group, const signed char* excluded,
                     int* list, int* size, int* inside) {
  const int n = mklist(list, tree, nt, nt);
  for (int k = 0; k < n; ++k) size[list[k]] = inside[list[k]] = 0;
  for (int t = 0; t < nt; ++t) {
    if (!tree[t] || (excluded && excluded[t] > 0)) continue;
    ++size[tree[t]];
    inside[tree[t]] += in_group[t];
  }
  double best = 0;
  for (int k = n - 1; k >= 0; --k) {
    const int v = list[k];
    best = std::max(best, rec.of(size[v], inside[v]));
    if (best >= 1) break;
    if (v != nt) size[tree[v]] += size[v], inside[tree[v]] += inside[v];
  }
  return best;
}

// Rough frequencies of reference's groups in the listed trees.
void rough_frequencies(const int* reference, int* const* trees, int count, const signed char* selection,
                       const signed char* excluded, double* values) {
  ArenaMark scratch;
  int* list = scratch.take<int>(nodz + 1);
  int* size = scratch.take<int>(nodz + 1);
  int* inside = scratch.take<int>(nodz + 1);
  unsigned char* in_group = scratch.take<unsigned char>(nodz + 1);
  std::fill(values, values + nodz, 0.0);
  int usable = 0;
  for (int t = 0; t < nt; ++t) usable += reference[t] && !(excluded && excluded[t] > 0);
  const int groups = reference[nt];
  for (int v = nt + 1; v < groups; ++v) {
    dildit(v - nt - 1, groups - nt - 1, "Working");
    std::fill(in_group, in_group + nt, 0);
    int g = 0;
    for (int t = 0; t < nt; ++t)
      if (reference[t] && !(excluded && excluded[t] > 0) && is_below(reference, t, v)) in_group[t] = 1, ++g;
    const Recovery rec(g, usable);
    for (int i = 0; i < count; ++i)
      if (!selection || selection[i] > 0)
        values[v] += best_recovery(trees[i], rec, in_group, excluded, list, size, inside);
  }
}

}  // namespace

void do_rough_frequencies(const int* reference, const signed char* selection, const signed char* excluded,
                          double* values) {
  rough_frequencies(reference, mem_tree, trees_in_mem, selection, excluded, values);
}

int most_similar_group(const int* first, int node, const int* second) {
  ArenaMark scratch;
  int* list = scratch.take<int>(nodz + 1);
  int* size = scratch.take<int>(nodz + 1);
  int* inside = scratch.take<int>(nodz + 1);
  unsigned char* in_group = scratch.take<unsigned char>(nodz + 1);
  int usable = 0, g = 0;
  for (int t = 0; t < nt; ++t) {
    const bool both = first[t] && second[t];
    usable += both;
    in_group[t] = both && (t == node || (node >= nt && is_below(first, t, node)));
    g += in_group[t];
  }
  numtaxintree = usable;
  const Recovery rec(g, usable);
  // Sizes of the second tree's nodes, every terminal of it counting.
  const int n = mklist(list, second, 0, nt);
  for (int k = 0; k < n; ++k) {
    const int v = list[k];
    size[v] = v < nt;
    inside[v] = v < nt && in_group[v];
  }
  for (int k = n - 1; k > 0; --k) {
    const int v = list[k];
    size[second[v]] += size[v];
    inside[second[v]] += inside[v];
  }
  int best_node = 0;
  double best = 0;
  for (int v = 0; v < second[nt] && best < 1; ++v) {
    if (v == nt || (v < nt && !second[v])) continue;
    const double s = rec.of(size[v], inside[v]);
    if (s <= best) continue;
    best = s;
    best_node = v;
    simgroup_shared = inside[v];
    simgroup_removed = g - inside[v];
    simgroup_added = size[v] - inside[v];
    // The counts of the best group so far, read as regalfa, regbeta and regr.
    macro_hooks.set_correlation(simgroup_added, simgroup_shared, simgroup_removed);
  }
  return best_node;
}

double symmetric_rfreqs(const int* a, const int* b, const signed char* excluded) {
  bool pruned = false;
  for (int t = 0; t < nt; ++t) {
    const bool out = excluded && excluded[t] > 0;
    if (!out && (a[t] != 0) != (b[t] != 0)) errmsg("Group-to-Group distances require identical taxon sets");
    pruned = pruned || (out && a[t]);
  }
  std::vector<int> ca(a, a + nodz), cb(b, b + nodz);
  if (pruned) {
    std::vector<unsigned char> mask(static_cast<size_t>(nodz), 0);
    for (int t = 0; t < nt; ++t) mask[static_cast<size_t>(t)] = excluded[t] > 0;
    pruntaxa(ca.data(), mask.data());
    pruntaxa(cb.data(), mask.data());
  }
  ArenaMark scratch;
  double* values = scratch.take<double>(nodz + 1);
  int* other[1];
  double sums[2] = {0, 0};
  const std::vector<int>* pair[2] = {&ca, &cb};
  for (int k = 0; k < 2; ++k) {
    other[0] = const_cast<int*>(pair[1 - k]->data());
    rough_frequencies(pair[k]->data(), other, 1, nullptr, excluded, values);
    for (int v = 0; v < nodz; ++v) sums[k] += values[v];
  }
  cons_ref_tree = -1;
  const int groups = (ca[static_cast<size_t>(nt)] - nt - 1) + (cb[static_cast<size_t>(nt)] - nt - 1);
  // Two bushes share everything they have: no distance.
  if (groups <= 0) return 0;
  if (!absrel) return 1 - (sums[0] + sums[1]) / groups;
  const int taxa = terminals_in(ca.data());
  return (groups - sums[0] - sums[1]) / (2.0 * taxa - 4);
}

double do_group_distances(int print) {
  notreeerror();
  wipetag(&schtag);
  wipetag(&opttag);
  const ItemList first = read_tree_set(), second = read_tree_set();
  const ItemList ignored = read_ignored_taxa();
  check_tree_sets(first, second);
  if (current_collapsing_rule()) no_temp_colla_warn("To calculate rough frequencies, ");
  SetComparison how(first, second, print, true);
  how.header = "Group-to-Group distances:\n";
  how.row_title = "Distance to tree %i (best %.3f)";
  how.value = [&](int r, int s) { return symmetric_rfreqs(mem_tree[r], mem_tree[s], ignored.data()); };
  return compare_tree_sets(how);
}

void rfreqscom() {
  notreeerror();
  const int reference = getops(&freqdifcut);
  wipetag(&schtag);
  const ItemList trees = read_tree_list();
  ItemList excluded = gotc('/') ? read_ignored_taxa() : ItemList(static_cast<size_t>(nodz), 0);
  if (reference < 0) errmsg("Must specify tree with reference groups");
  if (collapse_consensuses && current_collapsing_rule() > 4)
    for (int t = 0; t < nt; ++t)
      if (!taxact[t]) excluded[static_cast<size_t>(t)] = 1;
  excluding_taxa = 0;
  if (collapse_consensuses && current_collapsing_rule())
    warnem("To calculate rough frequencies, temporary collapsing will be deactivated");
  const Keep<char> no_collapsing = keep_collapse_consensuses(0);
  std::vector<int> tree(mem_tree[reference], mem_tree[reference] + nodz);
  bool any = false;
  for (int t = 0; t < nt; ++t) any = any || excluded[static_cast<size_t>(t)] > 0;
  if (any) {
    std::vector<unsigned char> mask(static_cast<size_t>(nodz), 0);
    for (int t = 0; t < nt; ++t) mask[static_cast<size_t>(t)] = excluded[static_cast<size_t>(t)] > 0;
    pruntaxa(tree.data(), mask.data());
  }
  std::vector<double> values(static_cast<size_t>(nodz), 0.0);
  do_rough_frequencies(tree.data(), trees.data(), excluded.data(), values.data());
  erdil();
  int used = 0;
  for (signed char c : trees) used += c > 0;
  std::snprintf(treetitle, sizeof treetitle, "Frequency of Rough Recovery (groups from tree %i, in %i trees)",
                reference, used);
  if (usetables) spewem(treetitle);
  tplotmem();
  const size_t width = 2 * static_cast<size_t>(Namesize);
  for (int v = nt + 1; v < tree[static_cast<size_t>(nt)]; ++v)
    std::snprintf(nodmsg[v], width, "%.*f", table_precision, used ? 100 * values[static_cast<size_t>(v)] / used : 0.0);
  drawtree(tree.data(), nt);
  if (!store_treemsg) spewem("Please note: these values do NOT measure group support!");
}
