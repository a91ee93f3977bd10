// Groups of terminals matched between trees: the size and representative of
// every node's group, and for every node of one tree the node of another
// that holds the same group.
#include <cstdint>
#include <map>
#include <vector>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "trees/trees.h"

int prepare_bremer_gcomps(const int* tree, int* sizes, int* reps, int* list) {
  for (int t = 0; t < nt; ++t) sizes[t] = 1, reps[t] = t;
  const int n = mkoptlist(list, tree);
  for (int i = n - 1; i >= 0; --i) {
    const int v = list[i];
    sizes[v] = 0;
    for (int c = lef[v]; c >= 0; c = sis[c]) sizes[v] += sizes[c], reps[v] = reps[c];
  }
  return tree[nt] - nt;
}

// Each node's group as a bit set, matched through a table of the first
// tree's groups.
void do_node_equivalences(const int* first, const int* second, int* map, const unsigned char* mask, int) {
  const size_t words = (static_cast<size_t>(nt) + 63) / 64;
  auto groups_of = [&](const int* tree) {
    std::vector<std::vector<uint64_t>> sets(static_cast<size_t>(tree[nt]), std::vector<uint64_t>(words));
    for (int t = 0; t < nt; ++t) {
      if (!tree[t] || (mask && mask[t])) continue;
      // The walk is bounded by the node count, so a malformed tree cannot loop.
      for (int v = t, steps = 0; v >= 0 && v < tree[nt] && steps <= tree[nt]; ++steps) {
        sets[static_cast<size_t>(v)][static_cast<size_t>(t) / 64] |= uint64_t{1} << (t % 64);
        if (v == nt) break;
        v = tree[v];
      }
    }
    return sets;
  };
  const auto a = groups_of(first), b = groups_of(second);
  std::map<std::vector<uint64_t>, int> where;
  for (int v = static_cast<int>(a.size()) - 1; v >= 0; --v)
    if (v >= nt || first[v]) where[a[static_cast<size_t>(v)]] = v;
  const std::vector<uint64_t> none(words);
  for (int v = 0; v < static_cast<int>(b.size()); ++v) {
    map[v] = -1;
    if (b[static_cast<size_t>(v)] == none) continue;
    const auto found = where.find(b[static_cast<size_t>(v)]);
    if (found != where.end()) map[v] = found->second;
  }
}
