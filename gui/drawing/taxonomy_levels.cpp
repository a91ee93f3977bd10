// Level walks of taxonomic group picking.
#include "gui/drawing/taxonomy_levels.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Breadth-first from o: visit(child, level) for every child of a group
// taken from the queue; the child is queued when visit says so.
template <typename Visit>
void walk_levels(const TaxonomyLevels& t, int o, Visit visit) {
  std::vector<std::pair<int, int>> queue{{o, 0}};
  for (std::size_t at = 0; at < queue.size(); ++at) {
    const auto [node, level] = queue[at];
    if (node < t.nt) continue;
    for (int b = t.lef[node]; b >= 0; b = t.sis[b])
      if (visit(b, level + 1)) queue.emplace_back(b, level + 1);
  }
}

}  // namespace

int mark_taxonomy_level(const TaxonomyLevels& t, int o, int a, int* report) {
  int only_taxa = 1, deepest = 0;
  walk_levels(t, o, [&](int b, int c) {
    if (t.sizes[b] > t.min_size) {
      if (c < a) {
        t.marks[b] = 0;
        return true;
      }
      if (c > a) return false;
    } else if (c > a) {
      return false;
    }
    t.marks[b] = 1;
    deepest = std::max(deepest, c);
    if (b >= t.nt) only_taxa = 0;
    return false;
  });
  if (report) *report = a == 0 ? 0 : only_taxa;
  return deepest;
}

void wipe_taxonomy_level(const TaxonomyLevels& t, int o, int a) {
  walk_levels(t, o, [&](int b, int c) {
    if (c == a) t.marks[b] = 0;
    return c < a;
  });
}
