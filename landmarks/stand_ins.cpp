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
// Landmark search scores: no landmark character is ever active yet, so
// trees and moves get no landmark score and no constant-weight fits.
double sch_landoptimize(int*, int*) { return 0; }
double landfits_for_xpiwe() { return 0; }
// Supported branches: no landmark character supports any yet.
void mark_land_sup_branches(int*) {}
void add_landmark_supports(int*) {}
int landtree_to_set = 0;
void quick_set_curland_updn() {}
// Wagner trees: without landmark characters, no positions to place or
// refine, and no increase from joining a node.
void land_netnit(int, int, int) {}
void wagner_landiterpass(int*) {}
double check_landmark_increase(int*, int, int) { return 0; }
void recalculate_points_for_wagner(int, int*, int*) {}
// No landmark characters: no weighting set can mix them with others, and no
// approximation error is monitored.
void xpiwe_ban_mixtures_of_dimensions() {}
void initialize_landerrmonitor() {}
// The dynamic error margin: nothing to set it from, no errors are monitored.
void set_dyno_errmarg() {}
// Approximation errors: no search has met a landmark point, so there are no cases.
double calculate_curlanderror(int, int) { return 0; }
// The rotation matrices of configuration alignment: the alignment is not built yet, nothing to allocate.
void initialize_ma_rota() {}
// The working table of configuration alignment: no alignment runs yet.
LandCell* tot_land_matrix = nullptr;
