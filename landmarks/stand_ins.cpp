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
// User weights of landmark points: with no configurations, no point is weighted.
int land_has_weighted_points(int) { return 0; }
// The landmark block writer: no landmark characters exist yet, nothing to write.
void display_block_of_landmarks(int, int, int, const signed char*, const signed char*, const unsigned char*) {}
// Landmark minima and maxima of a configuration or a point: no configurations are read yet.
double return_one_land_min(int, int) { return 0; }
double return_one_land_max(int, int) { return 0; }
// No landmark minima are ever searched yet, so none need recalculating.
int did_searched_minima = 0;
void all_land_minima_to_redo() {}
// The TPS writer: no configuration exists yet, so every character number is refused.
void save_a_tps_file(CheckedFile&) {
  const int c = gtnu();
  if (c < 0 || c >= nc) errmsg("Specify character to save (no valid character specified)");
  myerr("Character %i is not a landmark configuration", c);
}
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
int land_slower_wagner = 0;
// No landmark characters: no weighting set can mix them with others, and no
// approximation error is monitored.
void xpiwe_ban_mixtures_of_dimensions() {}
void initialize_landerrmonitor() {}
// The dynamic error margin: off, and nothing to set it from.
int dyno_errmarg = 0;
void set_dyno_errmarg() {}
// Points of configurations: none are read yet, so none is ever asked for.
double giveme_a_land_factor(int, int) { return 0; }
double giveme_a_land_wt(int, int) { return 1; }
double giveme_a_land_maxptdist(int, int) { return 0; }
double land_point_coordinate(int, int, int, int) { return 0; }
double land_cell_size(int, int, int) { return 0; }
// Approximation errors: no search has met a landmark point, so there are no cases.
double calculate_curlanderror(int, int) { return 0; }
// Landmark scores: without configurations, none.
double lmarkscore_all(int) { return 0; }
double lmarkscore_choice(int, int, int, int) { return 0; }
// The rotation matrices of configuration alignment: the alignment is not built yet, nothing to allocate.
void initialize_ma_rota() {}
// The working table of configuration alignment: no alignment runs yet.
LandCell* tot_land_matrix = nullptr;

// --- random numbers of the workers: the least of the landmark generator's accessors ---
// One seed per worker, laid out with the search memory.
unsigned* thread_ranseed_list = nullptr;
// The next number of scorer k's generator (k < 0: the serial one).
int landrand(int k) {
  if (k < 0) return landrand();
  unsigned& s = thread_ranseed_list[k];
  s = s * 1103515245u + 12345u;
  return static_cast<int>((s >> 16) & 0x7fff);
}
// Scorer k's seed back to the base seed (the clock when it is 0).
void landrandinit(int k) {
  if (k < 0) return reset_landrandseed();
  thread_ranseed_list[k] =
      base_landrandseed ? static_cast<unsigned>(base_landrandseed) : static_cast<unsigned>(time(nullptr));
}
// Seeds for n workers.
void alloc_thread_ranseed_list(int n) {
  thread_ranseed_list = zloram_of<unsigned>(static_cast<uint64_t>(n > 0 ? n : 1));
}
