// Random orders of items: the addition sequences of tree building, the
// clipping sequences of the swappers and the random samples of taxa and
// characters draw them.
#include <algorithm>
#include <cstdlib>

#include "core/core.h"

void quick_randomlist(int n, int* list, int keep, int first) {
  if (ranseed != -1) randinit();
  if (!keep)
    for (int i = 0; i < n; ++i) list[i] = i;
  if (first < 0 || first >= n) {
    for (int i = n; i >= 1; --i) std::swap(list[i - 1], list[std::rand() % i]);
    return;
  }
  // The fixed item trades places with item 0, then positions 1 .. n - 1 are shuffled.
  list[first] = list[0];
  list[0] = first;
  for (int i = n - 1; i >= 1; --i) std::swap(list[i], list[1 + std::rand() % i]);
}

void randomlist(int n, int* array, int first, const unsigned char* list) {
  if (ranseed != -1) randinit();
  const bool fixed = first >= 0 && first < n;
  if (quick_randomization) {
    int k = n;
    if (list) {
      int front = 0, back = n - 1;
      for (int i = 0; i < n; ++i) {
        if (list[i])
          array[front++] = i;
        else
          array[back--] = i;
      }
      k = front;
    } else {
      for (int i = 0; i < n; ++i) array[i] = i;
    }
    if (!fixed) {
      for (int p = 0; p < k; ++p) std::swap(array[p], array[std::rand() % k]);
      return;
    }
    for (int p = 0; p < n; ++p)
      if (array[p] == first) {
        std::swap(array[0], array[p]);
        break;
      }
    for (int p = 1; p < k; ++p) std::swap(array[p], array[1 + std::rand() % (k - 1)]);
    return;
  }
  bool some_inactive = false;
  if (list)
    for (int i = 0; i < n && !some_inactive; ++i) some_inactive = !list[i];
  if (!some_inactive) {
    for (int i = 0; i < n; ++i) array[i] = i;
    if (!fixed) {
      for (int i = n; i >= 1; --i) std::swap(array[i - 1], array[std::rand() % i]);
      return;
    }
    std::swap(array[0], array[first]);
    for (int i = n - 1; i >= 1; --i) std::swap(array[i], array[1 + std::rand() % i]);
    return;
  }
  // The active items (the fixed one first, the others in decreasing order)
  // are drawn into the front; the inactive ones fill the end in increasing
  // order. A fixed item counts as active even when the mask says otherwise.
  ArenaMark scratch;
  int* seq = loram_of<int>(static_cast<uint64_t>(n));
  int* perm = loram_of<int>(static_cast<uint64_t>(n));
  int m = 0;
  if (fixed) seq[m++] = first;
  for (int i = n - 1; i >= 0; --i)
    if (list[i] && i != first) seq[m++] = i;
  int tail = m;
  for (int i = 0; i < n; ++i)
    if (!list[i] && !(fixed && i == first)) array[tail++] = i;
  for (int i = 0; i < m; ++i) perm[i] = i;
  if (!fixed)
    for (int i = m; i >= 1; --i) std::swap(perm[i - 1], perm[std::rand() % i]);
  else
    for (int i = m - 1; i >= 1; --i) std::swap(perm[i], perm[1 + std::rand() % i]);
  for (int i = 0; i < m; ++i) array[i] = seq[perm[i]];
}
