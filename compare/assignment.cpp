// The square linear assignment problem, which the clustering information
// distance solves to match the splits of two trees.
#include <algorithm>
#include <limits>
#include <vector>

#include "compare/compare.h"

// The Hungarian method with row and column potentials, one shortest augmenting path per row, O(n^3).
long long lap(int n, long long* const* cost, int* rowcol, int* colrow, long long* u, long long* v) {
  if (n <= 0) return 0;
  constexpr long long Infinite = std::numeric_limits<long long>::max() / 4;
  // Index 0 is the virtual column of the row being placed; rows and columns count from 1.
  std::vector<long long> pu(static_cast<size_t>(n) + 1, 0), pv(static_cast<size_t>(n) + 1, 0),
      least(static_cast<size_t>(n) + 1);
  std::vector<int> owner(static_cast<size_t>(n) + 1, 0), way(static_cast<size_t>(n) + 1, 0);
  std::vector<char> used(static_cast<size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) {
    owner[0] = i;
    int j0 = 0;
    std::fill(least.begin(), least.end(), Infinite);
    std::fill(used.begin(), used.end(), 0);
    do {
      used[static_cast<size_t>(j0)] = 1;
      const int i0 = owner[static_cast<size_t>(j0)];
      long long delta = Infinite;
      int j1 = 0;
      for (int j = 1; j <= n; ++j) {
        if (used[static_cast<size_t>(j)]) continue;
        const long long cur = cost[i0 - 1][j - 1] - pu[static_cast<size_t>(i0)] - pv[static_cast<size_t>(j)];
        if (cur < least[static_cast<size_t>(j)]) least[static_cast<size_t>(j)] = cur, way[static_cast<size_t>(j)] = j0;
        if (least[static_cast<size_t>(j)] < delta) delta = least[static_cast<size_t>(j)], j1 = j;
      }
      for (int j = 0; j <= n; ++j) {
        if (used[static_cast<size_t>(j)]) {
          pu[static_cast<size_t>(owner[static_cast<size_t>(j)])] += delta;
          pv[static_cast<size_t>(j)] -= delta;
        } else {
          least[static_cast<size_t>(j)] -= delta;
        }
      }
      j0 = j1;
    } while (owner[static_cast<size_t>(j0)] != 0);
    do {
      const int j1 = way[static_cast<size_t>(j0)];
      owner[static_cast<size_t>(j0)] = owner[static_cast<size_t>(j1)];
      j0 = j1;
    } while (j0);
  }
  long long total = 0;
  for (int j = 1; j <= n; ++j) {
    const int i = owner[static_cast<size_t>(j)];
    rowcol[i - 1] = j - 1;
    colrow[j - 1] = i - 1;
  }
  for (int i = 0; i < n; ++i) {
    u[i] = pu[static_cast<size_t>(i) + 1];
    v[i] = pv[static_cast<size_t>(i) + 1];
    total += cost[i][rowcol[i]];
  }
  return total;
}
