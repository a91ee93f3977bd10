// The level walks of taxonomic group picking: below a taxonomy group, the
// groups of one level (children level 1, grandchildren level 2, ...) are
// marked or unmarked. Groups with at most a minimum number of taxa count as
// undivided: they are marked at every level from theirs down.
#pragma once

// The taxonomy tree as the viewer laid it out.
struct TaxonomyLevels {
  const int* lef = nullptr;    // first child of each node (-1 none)
  const int* sis = nullptr;    // next sibling (-1 none)
  const int* sizes = nullptr;  // taxa in each node's clade
  int nt = 0;                  // nodes below nt are taxa
  int min_size = 1;            // groups of at most this many taxa are not divided
  unsigned char* marks = nullptr;
};

// Marks the groups at level a below o (and the undivided ones above it);
// groups crossed on the way are unmarked. *report (when given) becomes 1
// when only taxa were marked and a is above 0, else 0. Returns the deepest
// level marked (0 when nothing was).
int mark_taxonomy_level(const TaxonomyLevels& t, int o, int a, int* report);
// Clears the marks of the groups at level a below o.
void wipe_taxonomy_level(const TaxonomyLevels& t, int o, int a);
