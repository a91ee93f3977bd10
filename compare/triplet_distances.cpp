// Triplet distances between trees rooted on the same terminal taxon: for
// every three taxa other than the root taxon, whether each tree groups two of
// them apart from the third, and whether the trees agree. Tables for tcomp
// "(" and ")", values for the expression language and the scripts.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "compare/compare.h"
#include "compare/tree_comparison.h"
#include "core/core.h"
#include "data/data.h"
#include "trees/trees.h"

int outtax = 0;

namespace {

// The node marks of one tree and the relation of every taxon to the current
// pair. Marks above the staleness limit belong to the current pair.
struct TripletTree {
  const int* tree;
  std::vector<int> mark;      // per node slot (terminals unused)
  std::vector<int> relation;  // per taxon: the code of (a, b, taxon)
  int lca = 0;                // lowest common ancestor of the current pair
};

// Marks the paths of the pair (a, b) in one tree: the ancestors of a with
// base + a, the path of b up to the meeting node with base + b, and the
// nodes above the meeting node with base + nt.
void mark_pair(TripletTree& t, int a, int b, int base) {
  const int* tree = t.tree;
  for (int x = tree[a];; x = tree[x]) {
    t.mark[static_cast<size_t>(x)] = base + a;
    if (x == nt) break;
  }
  int x = tree[b];
  while (t.mark[static_cast<size_t>(x)] != base + a) {
    t.mark[static_cast<size_t>(x)] = base + b;
    x = tree[x];
  }
  t.lca = x;
  while (x != nt) {
    x = tree[x];
    t.mark[static_cast<size_t>(x)] = base + nt;
  }
}

// The relation code of (a, b, c) in one tree, c walking up to the first node
// marked for this pair. Taxa joining the path of an earlier c' share its code.
int relate(TripletTree& t, int a, int b, int c, int base, int stale) {
  const int* tree = t.tree;
  int x = tree[c];
  while (t.mark[static_cast<size_t>(x)] <= stale) {
    t.mark[static_cast<size_t>(x)] = base + c;
    x = tree[x];
  }
  int code = t.mark[static_cast<size_t>(x)] - base;
  if (code != a && code != b && code != nt) code = t.relation[static_cast<size_t>(code)];
  if (x == t.lca) code = nt + 1;
  t.relation[static_cast<size_t>(c)] = code;
  return code;
}

}  // namespace

int trees_ok_for_tripdis(int a, int b) {
  const int *ta = mem_tree[a], *tb = mem_tree[b];
  for (int t = 0; t < nt; ++t)
    if ((ta[t] != 0) != (tb[t] != 0)) myerr("Triplet distances need identical taxon sets (trees %i-%i)", a, b);
  int taxon = -1;
  for (int t = 0; t < nt && taxon < 0; ++t)
    if (ta[t] == nt) taxon = t;
  if (taxon < 0) myerr("For triplet distances, trees (%i-%i) must be rooted on a terminal taxon", a, b);
  if (tb[taxon] != nt) myerr("For triplet distances, trees (%i-%i) must be rooted identically", a, b);
  return taxon;
}

double calcu_tripdis(const int* a_tree, const int* b_tree) {
  if (nt < 3) return 0;
  uint64_t possible = 0, resolved = 0, wrong = 0;
  TripletTree trees[2] = {{a_tree, {}, {}, 0}, {b_tree, {}, {}, 0}};
  for (auto& t : trees) {
    t.mark.assign(2 * static_cast<size_t>(nt) + 1, -1);
    t.relation.assign(static_cast<size_t>(nt) + 2, 0);
  }
  // The stamp base moves on by nt + 2 for each pair, so that the marks of
  // earlier pairs go stale without being cleared; near the top of the int
  // range the marks are cleared and the base starts again from 0.
  int base = 0, stale = 1500000000;
  auto usable = [&](int t) { return a_tree[t] != 0 && t != outtax; };
  for (int a = 0; a < nt - 2; ++a) {
    if (!usable(a)) continue;
    for (int b = a + 1; b < nt - 1; ++b) {
      if (!usable(b)) continue;
      if (stale > 1499999999 - (nt + 2)) {
        base = 0;
        stale = -1;
        for (auto& t : trees)
          for (int v = nt; v < t.tree[nt]; ++v) t.mark[static_cast<size_t>(v)] = -1;
      } else {
        base += nt + 2;
        stale += nt + 2;
      }
      for (auto& t : trees) mark_pair(t, a, b, base);
      for (int c = b + 1; c < nt; ++c) {
        if (!usable(c)) continue;
        possible += 2;
        const int ra = relate(trees[0], a, b, c, base, stale);
        const int rb = relate(trees[1], a, b, c, base, stale);
        const bool in_a = ra != nt + 1, in_b = rb != nt + 1;
        if (in_a && in_b) {
          resolved += 2;
          if (ra != rb) wrong += abstripdis == 3 ? 1 : 2;
        } else if (in_a || in_b) {
          ++resolved;
          ++wrong;
        }
      }
    }
  }
  if (abstripdis >= 2) return static_cast<double>(wrong);
  // No resolved (or no examined) triplet: the trees cannot disagree.
  const uint64_t over = abstripdis == 1 ? possible : resolved;
  return over ? static_cast<double>(wrong) / static_cast<double>(over) : 0;
}

double do_tripdis(int display) {
  notreeerror();
  ItemList first = read_tree_list();
  ItemList second(static_cast<size_t>(trees_in_mem), 1);
  if (gotc('/')) {
    std::fill(second.begin(), second.end(), 0);
    read_scope(second.data(), 0, trees_in_mem, "tree", nullptr);
  }
  long long in_first = 0, in_second = 0;
  for (int i = 0; i < trees_in_mem; ++i) {
    in_first += first[static_cast<size_t>(i)] > 0;
    in_second += second[static_cast<size_t>(i)] > 0;
  }
  const long long pairs = in_first * in_second;
  long long done = 0;
  double best = 0;
  std::vector<double> row(static_cast<size_t>(trees_in_mem));
  for (int i = 0; i < trees_in_mem; ++i) {
    if (first[static_cast<size_t>(i)] <= 0) continue;
    for (int j = 0; j < trees_in_mem; ++j) {
      double& cell = row[static_cast<size_t>(j)];
      cell = -1;
      if (second[static_cast<size_t>(j)] <= 0) continue;
      if (display) dildit(done++, pairs, "Triplet distances");
      if (j == i) continue;
      outtax = trees_ok_for_tripdis(i, j);
      cell = calcu_tripdis(mem_tree[i], mem_tree[j]);
      best = std::max(best, cell);
    }
    if (!display) continue;
    erdil();
    static constexpr const char* titles[] = {
        "Triplet distances to tree %i:", "Triplet distances to tree %i:", "False triplets, between tree %i:",
        "Differently resolved triplets, relative to tree %i:"};
    std::snprintf(tabletitle, sizeof tabletitle, titles[abstripdis & 3], i);
    if (abstripdis < 2) {
      printable_floats(0, trees_in_mem, row.data());
    } else {
      // Counts beyond the int range are shown as they are rather than wrapped.
      const bool fits = std::all_of(row.begin(), row.end(), [](double v) { return v <= INT_MAX; });
      if (fits) {
        std::vector<int> counts(row.begin(), row.end());
        printable(0, trees_in_mem, counts.data());
      } else {
        printable_floats(0, trees_in_mem, row.data());
      }
    }
    newln();
  }
  return best;
}
