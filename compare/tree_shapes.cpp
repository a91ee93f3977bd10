// Tree shapes: the number of rooted binary shapes of n leaves and `alltrees *`,
// which fills the tree buffer with every shape of nt - 1 leaves, each stored
// as a tree of all the taxa with taxon 0 as the sister of the shape.
//
// The shapes come in a fixed order. The shapes of n leaves fall into blocks,
// one per split of the leaves into a smaller side of i leaves (the first i
// positions) and a larger side of n - i leaves (i = 1 ... n / 2). In a block
// of unequal sides, row L g + s pairs larger-side shape L with smaller-side
// shape s (g shapes on the smaller side); in a block of two equal sides of g
// shapes each, the rows hold the unordered pairs (s1, s2), s1 >= s2, ordered
// by s2 and then s1, with s1 on the first half. Every row's place is known
// from the counts alone, so each row is built on its own from its number.
#include <cstdint>
#include <vector>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "trees/trees.h"

namespace {

size_t sz(long long n) { return static_cast<size_t>(n); }

// The largest number of leaves of a shape: the counts of up to 30 leaves fit
// in 32 bits, and the command takes at most 29 taxa (shapes of 28 leaves).
constexpr int max_shape_leaves = 30;

// The highest progress percentage shown so far by the running command.
double prevprop = 0;

// The shape counts W(0 ... max_shape_leaves), computed once.
const std::vector<int64_t>& shape_counts() {
  static const std::vector<int64_t> counts = [] {
    std::vector<int64_t> w(max_shape_leaves + 1, 1);
    for (int n = 4; n <= max_shape_leaves; ++n) {
      int64_t sum = 0;
      for (int i = 1; i <= n / 2; ++i) sum += i == n - i ? w[sz(i)] * (w[sz(i)] + 1) / 2 : w[sz(i)] * w[sz(n - i)];
      w[sz(n)] = sum;
    }
    return w;
  }();
  return counts;
}

// The rows of the block for the split of n leaves with i on the smaller side.
int64_t block_rows(int n, int i) {
  const int64_t g = countshapes(i);
  return i == n - i ? g * (g + 1) / 2 : g * countshapes(n - i);
}

// Writes shape k of n leaves into the parent array row: its leaves are the
// positions pos ... pos + n - 1 and its top is node parent (whose own parent
// the caller sets); internal nodes below the top are taken from next.
void write_shape(int* row, int n, int64_t k, int pos, int parent, int& next);

// One side of a split: a single leaf hangs from parent itself, a larger side
// gets a node of its own that hangs from parent.
void write_side(int* row, int n, int64_t k, int pos, int parent, int& next) {
  if (n == 1) {
    row[pos] = parent;
    return;
  }
  const int top = next++;
  row[top] = parent;
  write_shape(row, n, k, pos, top, next);
}

void write_shape(int* row, int n, int64_t k, int pos, int parent, int& next) {
  if (n == 2) {
    row[pos] = row[pos + 1] = parent;
    return;
  }
  int i = 1;
  for (; i < n / 2 && k >= block_rows(n, i); ++i) k -= block_rows(n, i);
  const int64_t g = countshapes(i);
  int64_t first = k % g, second = k / g;  // the smaller side's shape, the larger side's
  if (i == n - i && g > 1) {
    // Pairs (s1, s2) with s1 >= s2, s2 the outer count: s2 = 0 holds g rows,
    // s2 = 1 holds g - 1, and so on.
    int64_t s2 = 0;
    while (k >= g - s2) k -= g - s2++;
    first = s2 + k;
    second = s2;
  }
  write_side(row, i, first, pos, parent, next);
  write_side(row, n - i, second, pos + i, parent, next);
}

// Stores shape k of nt - 1 leaves in row as a complete tree: leaf position 0
// is taxon nt - 1, positions 1 ... nt - 2 the taxa of the same numbers, the
// shape hangs from node nodz - 1 and taxon 0 is its sister at the root.
void store_shape(int* row, int64_t k) {
  const int m = nt - 1;
  std::vector<int> shape(sz(nodz), 0);
  int next = nt + 1;
  write_shape(shape.data(), m, k, 0, nodz - 1, next);
  for (int v = 0; v < nodz; ++v) row[v] = 0;
  row[nt - 1] = shape[0];
  for (int t = 1; t < m; ++t) row[t] = shape[sz(t)];
  for (int v = nt + 1; v < nodz - 1; ++v) row[v] = shape[sz(v)];
  row[0] = nt;
  row[nodz - 1] = nt;
  row[nt] = nodz;
  reset_nodz(row, nullptr);
}

}  // namespace

int64_t countshapes(int n) {
  if (n < 0 || n > max_shape_leaves) errmsg("Shapes can be counted only for 0 to ", max_shape_leaves, " leaves");
  return shape_counts()[sz(n)];
}

void shape_of_leaves(int* row, int n, int64_t k, int parent, int first_node) {
  if (n < 2 || n > max_shape_leaves || k < 0 || k >= countshapes(n)) errmsg("No such tree shape");
  int next = first_node;
  write_shape(row, n, k, 0, parent, next);
}

void generate_tree_shapes() {
  if (nt > 29) errmsg("Sorry, max. number of taxa is 29!");
  if (nt < 3) errmsg("Tree shapes need at least 3 taxa");
  const int m = nt - 1;
  const int64_t wanted = countshapes(m);
  const int total = maxtrees;
  set_trees_in_mem(0);
  prevprop = 0;
  for (int64_t k = 0; k < wanted && trees_in_mem < total; ++k) {
    if (m > 12) {
      const double p = static_cast<double>(static_cast<long long>(100.0 * static_cast<double>(k) / total));
      if (p > prevprop) {
        prevprop = p;
        dildit(static_cast<long long>(p), 100, "Generating");
      }
    }
    store_shape(mem_tree[trees_in_mem], k);
    take_next_tree_slot();
  }
  erdil();
  myp("Generated %i tree-shapes%s", trees_in_mem, trees_in_mem == maxtrees ? " (filled tree buffer)" : "");
}
