// The square linear assignment problem, which the clustering information
// distance solves to match the splits of two trees: the shortest augmenting
// path method for dense problems. A column reduction, a reduction transfer
// and two passes of augmenting row reduction settle most rows cheaply; each
// row still free is then placed by a Dijkstra-like search for the shortest
// augmenting path in the reduced costs.
#include "compare/compare.h"
#include "core/core.h"

namespace {

// The starting value of every running minimum: far above any cost.
constexpr long long B = 36028797018963967LL;  // 2^55 - 1

}  // namespace

bool nontrivially_less_than(long long a, long long b) { return a > 4194304 ? b > a + 8 : b > a; }

long long lap(int n, long long* const* cost, int* rowcol, int* colrow, long long* u, long long* v) {
  if (n <= 0) return 0;
  ArenaMark scratch;
  int* free_rows = scratch.take<int>(n);
  int* columns = scratch.take<int>(n);
  int* matches = scratch.take<int>(n);
  long long* dist = scratch.take<long long>(n);
  int* back = scratch.take<int>(n);
  for (int i = 0; i < n; ++i) matches[i] = 0;

  // Column reduction: each column to its cheapest row, the last columns first.
  for (int j = n - 1; j >= 0; --j) {
    long long least = cost[0][j];
    int r = 0;
    for (int i = 1; i < n; ++i)
      if (cost[i][j] < least) {
        least = cost[i][j];
        r = i;
      }
    v[j] = least;
    if (++matches[r] == 1) {
      rowcol[r] = j;
      colrow[j] = r;
    } else if (v[j] < v[rowcol[r]]) {
      colrow[rowcol[r]] = -1;
      rowcol[r] = j;
      colrow[j] = r;
    } else {
      colrow[j] = -1;
    }
  }

  // Reduction transfer: rows without a column are free; a row with one
  // column passes the slack to its next best column to that column's price.
  int free_count = 0;
  for (int i = 0; i < n; ++i) {
    if (matches[i] == 0) {
      free_rows[free_count++] = i;
    } else if (matches[i] == 1) {
      const int c = rowcol[i];
      long long least = B;
      for (int j = 0; j < n; ++j)
        if (j != c && cost[i][j] - v[j] < least) least = cost[i][j] - v[j];
      v[c] -= least;
    }
  }

  // Augmenting row reduction, two passes over the free rows.
  for (int pass = 0; pass < 2 && free_count > 0; ++pass) {
    const int listed = free_count;
    free_count = 0;
    int k = 0;
    while (k < listed) {
      const int i = free_rows[k++];
      long long m1 = cost[i][0] - v[0], m2 = B;
      int c1 = 0, c2 = 0;
      for (int j = 1; j < n; ++j) {
        const long long h = cost[i][j] - v[j];
        if (h < m2) {
          if (h >= m1) {
            m2 = h;
            c2 = j;
          } else {
            m2 = m1;
            c2 = c1;
            m1 = h;
            c1 = j;
          }
        }
      }
      int r0 = colrow[c1];
      const bool lower = nontrivially_less_than(m1, m2);
      if (lower) {
        v[c1] -= m2 - m1;
      } else if (r0 >= 0) {
        c1 = c2;
        r0 = colrow[c2];
      }
      rowcol[i] = c1;
      colrow[c1] = i;
      if (r0 >= 0) {
        // With a lowered price the displaced row is taken next in this pass;
        // otherwise it waits for the next one.
        if (lower)
          free_rows[--k] = r0;
        else
          free_rows[free_count++] = r0;
      }
    }
  }

  // Augmentation: each row still free by the shortest path to a free column.
  for (int f = 0; f < free_count; ++f) {
    const int start = free_rows[f];
    for (int j = 0; j < n; ++j) {
      dist[j] = cost[start][j] - v[j];
      back[j] = start;
      columns[j] = j;
    }
    int lo = 0, hi = 0, last = 0, end = -1;
    long long md = 0;
    while (end < 0) {
      if (lo == hi) {
        // The columns of the smallest distance not yet scanned, gathered at hi.
        last = lo - 1;
        md = dist[columns[hi++]];
        for (int p = hi; p < n; ++p) {
          const int j = columns[p];
          const long long h = dist[j];
          if (h <= md) {
            if (h < md) {
              hi = lo;
              md = h;
            }
            columns[p] = columns[hi];
            columns[hi++] = j;
          }
        }
        for (int p = lo; p < hi; ++p)
          if (colrow[columns[p]] < 0) {
            end = columns[p];
            break;
          }
      }
      if (end >= 0) break;
      // Scans the next column of the front group from the row holding it.
      const int c = columns[lo++];
      const int i = colrow[c];
      const long long h = cost[i][c] - v[c] - md;
      for (int p = hi; p < n; ++p) {
        const int j = columns[p];
        const long long g = cost[i][j] - v[j] - h;
        if (g < dist[j]) {
          back[j] = i;
          if (g == md) {
            if (colrow[j] < 0) {
              end = j;
              break;
            }
            columns[p] = columns[hi];
            columns[hi++] = j;
          }
          dist[j] = g;
        }
      }
    }
    // Prices of the scanned columns, then the assignment flipped along the path.
    for (int p = 0; p <= last; ++p) {
      const int j = columns[p];
      v[j] += dist[j] - md;
    }
    int i;
    do {
      i = back[end];
      colrow[end] = i;
      const int held = rowcol[i];
      rowcol[i] = end;
      end = held;
    } while (i != start);
  }

  long long total = 0;
  for (int i = n - 1; i >= 0; --i) {
    u[i] = cost[i][rowcol[i]] - v[rowcol[i]];
    total += cost[i][rowcol[i]];
  }
  return total;
}
