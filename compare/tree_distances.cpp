// Distances and similarities between the trees of two sets: Robinson-Foulds
// distances (rooted or unrooted, normalised by the largest possible count or
// by the groups present), distortion and symmetric coefficients of the
// trees' dummy matrices, clustering information distances, the observed
// success of resolution, and the flip distance of the data to one tree.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "compare/group_table.h"
#include "compare/tree_comparison.h"
#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "trees/trees.h"

// Entries are indexed by tree number, so the set always has trees_in_mem bytes. A zero result from
// read_scope is taken as nothing listed, and then the whole set is switched on.
ItemList read_tree_list() {
  ItemList set(static_cast<size_t>(trees_in_mem), 0);
  if (!read_scope(set.data(), 0, trees_in_mem, "tree", nullptr)) std::fill(set.begin(), set.end(), 1);
  return set;
}

ItemList read_tree_set() {
  if (gotc('/')) return ItemList(static_cast<size_t>(trees_in_mem), 1);
  ItemList set = read_tree_list();
  // The optional closing slash is consumed here so that the next call starts at the next set: in
  // "0 1 / 2 3" the first call takes 0 1 and the slash, the second takes 2 3.
  gotc('/');
  return set;
}

ItemList read_ignored_taxa() {
  ItemList taxa(static_cast<size_t>(nodz), 0);
  read_scope(taxa.data(), 0, nt, "taxon", taxname);
  // calculOSR hands these bytes to dogroupsin as they are, without a test for above 0, so negative
  // marks must not survive the reading.
  for (auto& t : taxa)
    if (t < 0) t = 0;
  return taxa;
}

namespace {
int used_in(const ItemList& set) {
  int n = 0;
  for (signed char c : set) n += c > 0;
  return n;
}
}  // namespace

void check_tree_sets(const ItemList& first, const ItemList& second) {
  if (!used_in(first)) errmsg("First tree list contains no trees!");
  if (!used_in(second)) errmsg("Second tree list contains no trees!");
}

double compare_tree_sets(const SetComparison& how) {
  const ItemList &first = *how.first, &second = *how.second;
  // Self pairs are counted too, because the total serves both as the end of the progress scale and
  // as the test for a single pair below. The cast keeps the product from overflowing int.
  const long long pairs = static_cast<long long>(used_in(first)) * used_in(second);
  double best = how.none;
  bool any = false;
  long long done = 0;
  std::vector<double> row(static_cast<size_t>(trees_in_mem));
  if (how.print && how.header) joinem(how.header);
  for (int r = 0; r < trees_in_mem; ++r) {
    if (first[static_cast<size_t>(r)] <= 0) continue;
    // The row covers all trees in memory so that a cell's index is its tree number; -1 stays in
    // cells that are not compared.
    std::fill(row.begin(), row.end(), -1.0);
    if (how.start_row) how.start_row(r);
    double row_best = how.none;
    bool row_any = false;
    for (int s = 0; s < trees_in_mem; ++s) {
      if (second[static_cast<size_t>(s)] <= 0) continue;
      dildit(done++, pairs, how.progress);
      // A tree against itself would always win and hide the real best, so it is skipped. When it
      // is the sole pair and the caller allows it, its value is returned instead of none.
      if (s == r && !(how.self_when_single && pairs == 1)) continue;
      const double v = how.value(r, s);
      row[static_cast<size_t>(s)] = v;
      auto better = [&](double a, double b) { return how.smallest ? a < b : a > b; };
      // The first value is accepted through the flag, not by comparing it with none, so a value
      // worse than none still counts as a best.
      if (!row_any || better(v, row_best)) row_best = v;
      if (!any || better(v, best)) best = v;
      row_any = any = true;
    }
    if (!how.print) continue;
    erdil();
    // row_title must be set whenever print is on. A title that holds just %i is fine, since printf
    // formatting ignores surplus arguments.
    std::snprintf(tabletitle, sizeof tabletitle, how.row_title, r, row_best);
    printable_floats(0, trees_in_mem, row.data());
    if (how.line_after_row) newln();
  }
  erdil();
  return best;
}

// ---------------------------------------------------------------------------
// Robinson-Foulds distances
// ---------------------------------------------------------------------------

void in_one_not_other_sizes(const int* tree, int* sizes, int* reps) { calcusizes(tree, sizes, reps, nullptr); }

// Counts the groups of b for which match_groups found no partner in a. Slot nt of a tree holds one
// past its last node in use, so b[nt] bounds the loop. The count is one-sided; a distance needs a
// second call with the trees swapped.
int in_one_not_other(const int* a, const int* b) {
  ArenaMark scratch;
  int* map = scratch.take<int>(nodz + 1);
  int* candidate = scratch.take<int>(nodz + 1);
  match_groups(a, b, map, nullptr, candidate);
  int missing = 0;
  for (int v = nt; v < b[nt]; ++v) missing += map[v] < 0;
  return missing;
}

double robinson_foulds_on_low_budget(const int* a, const int* b, const signed char* ignore, int rooted, int by_groups) {
  if (!nt) return 0;
  std::vector<unsigned char> ignored(static_cast<size_t>(nodz), 0);
  if (ignore)
    for (int t = 0; t < nt; ++t) ignored[static_cast<size_t>(t)] = ignore[t] > 0;
  bool prune = false;
  int shared = 0;
  for (int t = 0; t < nt; ++t) {
    const bool in_a = a[t] != 0, in_b = b[t] != 0;
    if (ignored[static_cast<size_t>(t)]) {
      prune = prune || in_a || in_b;
    } else if (!in_a && !in_b) {
      prune = true;
    } else if (in_a != in_b) {
      // A taxon held by one tree alone is treated as ignored: it is cut from the tree that has it
      // and does not count as shared. Setting prune afterwards keeps the warning to one per pair.
      ignored[static_cast<size_t>(t)] = 1;
      if (!prune)
        warnem(
            fmt("To calculate RF distances, trees must have the same taxa.\ntaxa (e.g. %s) present or absent in the "
                "tree(s) will be ignored.",
                taxname[t]));
      prune = true;
    } else {
      ++shared;
    }
  }
  // Three taxa rooted, or four unrooted, are the fewest that allow a group to differ, so smaller
  // overlaps count as distance 0.
  if (shared < (rooted ? 3 : 4)) return 0;
  // Rerooting, pruning and the basal change below rewrite the parent arrays, so they work on
  // copies and the trees in memory stay as they are.
  std::vector<int> ca(a, a + nodz), cb(b, b + nodz);
  if (!rooted) {
    if (!a[outgroup] || !b[outgroup] || ignored[static_cast<size_t>(outgroup)])
      myerr("For unrooted Robinson-Foulds, outgroup (=%s) must be included in all trees", taxname[outgroup]);
    // Both trees are brought to the same form, with the outgroup as sister of all the rest, so
    // that equal splits appear as equal groups. A root left with three or more children gets a
    // basal dichotomy, which adds the one node that the unrooted divisor discounts in each tree.
    for (auto* t : {&ca, &cb}) {
      if ((*t)[static_cast<size_t>(outgroup)] != nt) reroot(t->data(), outgroup, nt);
      if (prune) pruntaxa(t->data(), ignored.data());
      int children = 0;
      for (int x = 0; x < (*t)[static_cast<size_t>(nt)]; ++x) children += x != nt && (*t)[static_cast<size_t>(x)] == nt;
      if (children >= 3) set_basal_dicho(t->data(), outgroup);
    }
  } else if (prune) {
    pruntaxa(ca.data(), ignored.data());
    pruntaxa(cb.data(), ignored.data());
  }
  // The divisor is the largest possible number of differing groups, or the number present. With 10
  // shared taxa the first gives 2 * 8 = 16 rooted and 2 * 7 = 14 unrooted. With nt = 10 and both
  // trees fully resolved, slot nt holds 19, so the second gives 8 + 8 = 16 rooted and, less the
  // two ingroup nodes, 14 unrooted.
  int d;
  if (!by_groups)
    d = 2 * (shared - (rooted ? 2 : 3));
  else
    d = (ca[static_cast<size_t>(nt)] - nt - 1) + (cb[static_cast<size_t>(nt)] - nt - 1) - (rooted ? 0 : 2);
  // Reached just with by_groups, when neither tree has a group to divide by; the other divisor is
  // at least 2 after the check on shared taxa.
  if (d <= 0) return 1;
  // With 2 groups found in one tree alone, 3 in the other alone and a divisor of 14, the distance
  // is 5 / 14, about 0.357.
  return static_cast<double>(in_one_not_other(ca.data(), cb.data()) + in_one_not_other(cb.data(), ca.data())) / d;
}

double do_multiple_tree_RFs(int print, int rooted, int by_groups) {
  // Declarators are initialised from left to right, so the first set is taken from the input
  // before the second; the ignored taxa must be read after both.
  const ItemList first = read_tree_set(), second = read_tree_set();
  const ItemList ignored = read_ignored_taxa();
  check_tree_sets(first, second);
  std::string header = "Robinson-Foulds distances";
  if (rooted)
    header += std::string(" (rooted") + (by_groups ? ", rescaled to 0 for a bush" : "") + ")";
  else if (by_groups)
    header += " (rescaled to 0 for a bush)";
  header += ":\n";
  SetComparison how(first, second, print, true);
  how.self_when_single = true;
  // SetComparison keeps plain pointers to the sets and to this text, so header must not change or
  // go out of scope before the comparison has run.
  how.header = header.c_str();
  how.row_title = "Tree %i is reference (best %.3f)";
  how.value = [&](int r, int s) {
    return robinson_foulds_on_low_budget(mem_tree[r], mem_tree[s], ignored.data(), rooted, by_groups);
  };
  return compare_tree_sets(how);
}

// ---------------------------------------------------------------------------
// Distortion and symmetric coefficients
// ---------------------------------------------------------------------------

double do_multiple_tree_ris(int print, int symmetric) {
  const ItemList first = read_tree_set(), second = read_tree_set();
  const ItemList ignored = read_ignored_taxa();
  check_tree_sets(first, second);
  std::vector<unsigned char> left_out(static_cast<size_t>(nodz), 0);
  for (int t = 0; t < nt; ++t) left_out[static_cast<size_t>(t)] = ignored[static_cast<size_t>(t)] > 0;
  // The reference tree's dummies live from the start of its row to the end of the command.
  ArenaMark scratch;
  SetComparison how(first, second, print, false);
  if (symmetric) {
    how.header = "Symmetric-Coefficients (G-S/G-M for both MRPs):\n";
    how.row_title = "Similarity to tree %i (best %.3f)";
    how.value = [&](int r, int s) { return calculate_sym_coeff(mem_tree[r], mem_tree[s], left_out.data()); };
  } else {
    how.header = "Distortion-Coefficients (RI for MRP of reference tree):\n";
    how.row_title = "Tree %i is reference (best %.3f)";
    how.start_row = [&](int r) {
      // Going back to the mark releases the dummies of the previous reference tree, so the memory
      // in use does not grow with the number of rows.
      loset(scratch.mark());
      tree_2_dummies(mem_tree[r], left_out.data());
    };
    // The reference argument is unused because the reference is already present as the dummies
    // built by start_row; this relies on start_row running before the row's first value.
    how.value = [&](int, int s) { return calculate_discoeff(mem_tree[s]); };
  }
  return compare_tree_sets(how);
}

// ---------------------------------------------------------------------------
// Clustering information distances
// ---------------------------------------------------------------------------

namespace {

// The clustering information distance of two trees, which must hold the same taxa.
double cid_of_pair(int r, int s) {
  const int* a = mem_tree[r];
  const int* b = mem_tree[s];
  ArenaMark scratch;
  uint32_t* mask = scratch.take<uint32_t>((nt + 31) / 32 + 1);
  std::fill(mask, mask + (nt + 31) / 32 + 1, 0u);
  int shared = 0;
  for (int t = 0; t < nt; ++t) {
    // One mask and one count describe both trees in the call to clusterInfo, so a taxon found in
    // just one of them is an error here, not something to prune.
    if ((a[t] != 0) != (b[t] != 0)) errmsg("Cluster Info Dist needs identical taxon sets");
    if (a[t]) setNotPrunedTaxa(mask, t), ++shared;
  }
  return clusterInfo(r, s, mask, shared);
}

}  // namespace

double do_multiple_tree_CLs() {
  const ItemList first = read_tree_set(), second = read_tree_set();
  check_tree_sets(first, second);
  SetComparison how(first, second, false, true);
  how.self_when_single = true;
  how.value = cid_of_pair;
  const double best = compare_tree_sets(how);
  // With printing off, compare_tree_sets leaves tabletitle alone; the title set here is the one in
  // place when the value is returned.
  std::snprintf(tabletitle, sizeof tabletitle, "Clustering Information Distance (normalized)");
  return best;
}

void do_clustinfos() {
  const ItemList first = read_tree_list();
  const ItemList second = gotc('/') ? read_tree_list() : ItemList(static_cast<size_t>(trees_in_mem), 1);
  check_tree_sets(first, second);
  SetComparison how(first, second, true, true);
  how.row_title = "Cluster Info Dist's to tree %i:";
  how.progress = "Checking";
  how.line_after_row = true;
  // self_when_single stays false here, so a tree listed alone against itself prints -1 instead of
  // a distance.
  how.value = cid_of_pair;
  compare_tree_sets(how);
}

// ---------------------------------------------------------------------------
// Observed success of resolution
// ---------------------------------------------------------------------------

double calculOSR(int print) {
  notreeerror();
  compcont = 0;
  // The trees are read straight from mem_tree below, so temporary collapsing is switched off, with
  // a warning, before anything is compared.
  no_temp_colla_warn("To calculate OSR, ");
  const ItemList first = read_tree_list();
  // A "/" with no list after it means all trees, as an absent second set does.
  const ItemList second = gotc('/') ? read_tree_list() : ItemList(static_cast<size_t>(trees_in_mem), 1);
  const ItemList ignored = gotc('/') ? read_ignored_taxa() : ItemList(static_cast<size_t>(nodz), 0);
  excluding_taxa = 0;
  if (!enomem_for_tcomp()) errmsg("Sorry, not enough memory to calculate OSR");
  // Groups of x absent from y: those that y contradicts and those present in y.
  auto count = [&](int x, int y, int* contradicted, int* present) {
    ArenaMark scratch;
    int* result = scratch.take<int>(nodz + 1);
    int* marks = scratch.take<int>(nodz + 1);
    // dogroupsin receives a writable array, so each call gets its own copy of the ignored taxa.
    ItemList excluded = ignored;
    dogroupsin(mem_tree[x], mem_tree[y], result, excluded.data(), marks);
    // The root slot nt is passed over. The groups present in y are counted by difference: the
    // nodes of x less those left in result.
    for (int v = nt + 1; v < result[nt]; ++v) *contradicted += marks[v] == 1;
    *present += mem_tree[x][nt] - result[nt];
  };
  SetComparison how(first, second, print, false);
  how.row_title = "OSR values to tree %i:";
  how.line_after_row = true;
  // Both directions are added up, so the value runs from 0, with all groups contradicted, to 1 for
  // identical trees. Two trees of 8 groups each, with 4 contradicted and 10 present in total, give
  // 1 - (0.5 + 0.5 * (4 - 10) / 16) = 0.6875.
  how.value = [&](int r, int s) {
    int contradicted = 0, present = 0;
    count(r, s, &contradicted, &present);
    count(s, r, &contradicted, &present);
    const int groups = (mem_tree[r][nt] - nt - 1) + (mem_tree[s][nt] - nt - 1);
    // Two bushes have no groups to divide by. The literal must be a double, because the lambda's
    // return type is deduced and both returns have to agree.
    if (groups < 1) return 0.0;
    return 1 - (0.5 + 0.5 * (contradicted - present) / groups);
  };
  return compare_tree_sets(how);
}

// ---------------------------------------------------------------------------
// Flip distance
// ---------------------------------------------------------------------------

int get_flipd(const int* tree, int cost01, int cost10) {
  nodaterror("Calculating flip distances");
  for (int c = 0; c < nc; ++c) {
    const CharCode& code = charcodes[c];
    if (code.active && (code.sankoff || code.continuous || code.numstates > 2))
      myerr("Flip distance is to binary, non-sankoff matrices (char. %i)", c);
  }
  no_temp_colla_warn("To calculate flip distance, ");
  ArenaMark scratch;
  // The candidate groups: every node's set of present terminals, the single
  // taxa included, but for a set of all taxa.
  const int words = (nt + 31) / 32;
  const int nodes = tree[nt];
  uint32_t** sets = reinterpret_cast<uint32_t**>(zloray(nodes, words, sizeof(uint32_t)));
  int* list = scratch.take<int>(nodz + 1);
  const int listed = mklist(list, tree, 0, nt);
  for (int t = 0; t < nt; ++t)
    if (tree[t]) sets[t][t / 32] |= 1u << (t % 32);
  // The list is walked backwards so that a node's set is complete before it is merged into its
  // parent's; this needs mklist to place parents ahead of their descendants. Entry 0 is the
  // starting node and has nothing to pass on.
  for (int k = listed - 1; k > 0; --k) {
    const int v = list[k], p = tree[v];
    for (int w = 0; w < words; ++w) sets[p][w] |= sets[v][w];
  }
  std::vector<int> candidates;
  for (int v = 0; v < nodes; ++v) {
    if (v < nt && !tree[v]) continue;
    int size = 0;
    for (int w = 0; w < words; ++w) size += fmems(sets[v][w]);
    if (size && size < nt) candidates.push_back(v);
  }
  // Every taxon's cell is read from the matrix, those beyond the search data's terminals too.
  uint32_t* relevant = scratch.take<uint32_t>(words);
  uint32_t* ones = scratch.take<uint32_t>(words);
  int total = 0;
  for (int c = 0; c < nc; ++c) {
    if (!charcodes[c].active) continue;
    std::fill(relevant, relevant + words, 0u);
    std::fill(ones, ones + words, 0u);
    for (int t = 0; t < nt; ++t) {
      if (!tree[t]) continue;
      const uint32_t cell = matrix_cell(t, c) & 3u;
      // Of the two low bits, 1 stands for state 0 and 2 for state 1. A cell with both or neither
      // fits any group, so it stays out of relevant and never costs a flip.
      if (cell == 3u || cell == 0u) continue;
      relevant[t / 32] |= 1u << (t % 32);
      if (cell == 2u) ones[t / 32] |= 1u << (t % 32);
    }
    int least = 100000000;
    for (int v : candidates) {
      int cost = 0;
      // A flip is charged for each 1 outside the group and each 0 inside it. For group A B C and
      // ones in B C D, D and A each need a flip: cost 2 when cost01 is negative, which means unit
      // costs and leaves cost10 unused, or 2 + 3 = 5 with cost01 = 2 and cost10 = 3.
      for (int w = 0; w < words; ++w) {
        const uint32_t in = sets[v][w] & relevant[w];
        const uint32_t one_out = ones[w] & ~sets[v][w];
        const uint32_t zero_in = in & ~ones[w];
        if (cost01 < 0)
          cost += fmems(one_out) + fmems(zero_in);
        else
          cost += cost01 * fmems(one_out) + cost10 * fmems(zero_in);
      }
      least = std::min(least, cost);
      if (!least) break;
    }
    // Each character is charged for its cheapest group independently, so several characters may
    // settle on the same group.
    total += least;
  }
  return total;
}
