// Stand-ins for landmark characters, at rest until they are built.
#include <ctime>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/alignment.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"

// The configuration of a TPS export: with none read, the first.
int dalandis = 0;
// Alignment of configurations by pairwise linear distances against a reference taxon.
void heuristic_alignment(int, int) { errmsg("Alignment by pairwise linear distances is not available yet"); }
// Alignment of configurations on a tree.
int heuristic_on_a_tree(int, int) { errmsg("Alignment on a tree is not available yet"); }
