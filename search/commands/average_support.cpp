// The average support of the last summary of group supports, which macros
// read as "lastsupp": the percentages of the groups of a tree, summed and
// divided by the number of groups a fully resolved tree would have.
#include "core/core.h"
#include "data/data.h"
#include "search/search.h"

double jaksumtotfreq = 0;

void set_jaksumtotfreq(const int* values, const signed char* excluded, int nodes, int trees) {
  int taxa = nt;
  if (excluded)
    for (int t = 0; t < nt; ++t) taxa -= excluded[t] > 0;
  double sum = 0;
  for (int v = nt + 1; v < nodes; ++v) sum += values[v] * 100.0 / (trees ? trees : 1);
  jaksumtotfreq = taxa > 2 ? sum / (taxa - 2) : 0;
}
