// Selection of sectors: the clades of the working tree that sectorial
// searches analyse one at a time.
#include <cstdlib>
#include <utility>

#include "optim/optim.h"
#include "search/newtech/newtech.h"
#include "trees/trees.h"

int marknodz(int* list, int start, int mark, int* marks) {
  int n = 0;
  list[n++] = start;
  for (int i = 0; i < n; ++i) {
    const int v = list[i];
    marks[v] = mark;
    if (v < ntax) continue;
    // One random bit decides which child comes first, so that repeated
    // selections at the same node reduce it differently.
    int first = lef[v], second = rig[v];
    if (!(std::rand() & 1)) std::swap(first, second);
    list[n++] = first;
    list[n++] = second;
  }
  return n;
}
