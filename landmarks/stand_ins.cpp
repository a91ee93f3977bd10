// Stand-ins for landmark characters, at rest until they are built.
#include <ctime>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"

// The workers' monitor: no worker runs yet.
int monitoring = 0;
// The configuration of a TPS export: with none read, the first.
int dalandis = 0;
// The score parts of a landmark move: none is estimated yet.
void quick_set_curland_updn() {}
// Wagner trees: without landmark characters, no positions to place or
// refine, and no increase from joining a node.
void land_netnit(int, int, int) {}
void wagner_landiterpass(int*) {}
double check_landmark_increase(int*, int, int) { return 0; }
void recalculate_points_for_wagner(int, int*, int*) {}
// The rotation matrices of configuration alignment: the alignment is not built yet, nothing to allocate.
void initialize_ma_rota() {}
// The working table of configuration alignment: no alignment runs yet.
LandCell* tot_land_matrix = nullptr;
