// The landmark points packed for scoring given trees: one record per point
// with the positions of all taxa, the frame of the grid of candidate
// positions, the distances between candidates, and the point's factor,
// weight and minimum; the scratch tables of the grid passes; and the largest
// Steiner length of three taxa, which no tree can beat.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "optim/optim.h"

// Packs each landmark point of the data into a LandPoint record and answers questions about those
// records afterwards. landpack runs the whole sequence: it takes the records and the scratch
// tables, settles whether memory is short, packs the points one by one, and then sets factors,
// weights and minima, which read what packing stored. loc_landpack does the shorter job for one
// configuration. The steps between grid nodes live in the shared xshif, yshif and zshif, not in
// the record, so a distance table must be filled while they hold the steps of its own point. With
// use_low_mem_opt on, no tables are filled here and the points share gtcosts.
int landcells = 6, divcells = 5, add_termpoints = 1, use_terms_only = 0, shrink_frame = 0, skip_sankoff_cells = 0,
    rescale_big = 0, use_low_mem_opt = 0;
LandPoint* landlist = nullptr;
int totpoints = 0;
double xshif = 0, yshif = 0, zshif = 0;
int *optcelllist = nullptr, *trsfcelllist = nullptr, *tmpcellcosts = nullptr, *optisinanc = nullptr;
double* endcellcosts = nullptr;
LandCoord* bestartpoints = nullptr;
LandCoord** ltmpgrid = nullptr;
double** ltmpsank = nullptr;
double** gsank = nullptr;
double** gtcosts = nullptr;
CellBox* clademaxs = nullptr;

namespace {

// The minimum length of each configuration under implied weighting (sum of
// its points' minima), kept from the last packing.
std::vector<double> configuration_minima;

int grid_nodes(int dims) { return dims == 3 ? landcells * landcells * landcells : landcells * landcells; }

// Candidates of a point: the grid nodes, then one per taxon when the taxa's
// positions are candidates too.
int candidates(const LandPoint* p) { return p->ncells + add_termpoints * nt; }

// The frame of a point over the first `taxa` position slots that have it
// (active taxa only when only_active): extremes and second extremes on each
// axis.
void frame_point(LandPoint* p, int taxa, bool only_active) {
  // The start values lie far outside the cutoffs of 10000000 that frame_point_grid and
  // landoptimize test, so a point that no counted taxon has is recognised by its untouched
  // extremes.
  p->xmin = p->ymin = p->zmin = 1e8;
  p->xmax = p->ymax = p->zmax = -1e8;
  p->xmin2 = p->ymin2 = p->zmin2 = 1e8;
  p->xmax2 = p->ymax2 = p->zmax2 = -1e8;
  // Keeps the two largest and two smallest values in one sweep. For 3, 7, 5 it ends with hi 7, hi2
  // 5, lo 3 and lo2 5. A repeat of the largest value lands in hi2, so a tied extreme counts as its
  // own second.
  auto take = [](double v, double& lo, double& lo2, double& hi, double& hi2) {
    if (v > hi) {
      hi2 = hi;
      hi = v;
    } else if (v > hi2) {
      hi2 = v;
    }
    if (v < lo) {
      lo2 = lo;
      lo = v;
    } else if (v < lo2) {
      lo2 = v;
    }
  };
  for (int t = 0; t < taxa; ++t) {
    const LandCoord& q = p->positions[t];
    if ((only_active && !taxact[t]) || land_missing(q)) continue;
    take(q.x, p->xmin, p->xmin2, p->xmax, p->xmax2);
    take(q.y, p->ymin, p->ymin2, p->ymax, p->ymax2);
    take(q.z, p->zmin, p->zmin2, p->zmax, p->zmax2);
  }
}

// Pulls each end halfway to its second extreme, which tempers a single outlying taxon: 0, 4, 6, 10
// gives the range 2 to 8. When the second extremes meet or cross, as with three values or fewer,
// the range stays as it is; that also keeps the start values out of the averages.
void shrink(double& lo, double lo2, double& hi, double hi2) {
  if (hi2 <= lo2) return;
  hi = (hi + hi2) / 2;
  lo = (lo + lo2) / 2;
}

// Compares the counted positions pair by pair, so the work grows with the square of the taxa.
// Fewer than two present positions give 0, which later code reads as a point without variation.
double largest_distance(const LandCoord* pos, int taxa, bool only_active) {
  double best = 0;
  for (int i = 0; i < taxa; ++i) {
    if ((only_active && !taxact[i]) || land_missing(pos[i])) continue;
    for (int j = 0; j < i; ++j)
      if ((!only_active || taxact[j]) && !land_missing(pos[j])) best = std::max(best, land_distance(pos[i], pos[j]));
  }
  return best;
}

// The largest Steiner length of three of the positions (present ones only),
// with the Fermat point built in scratch; triples whose perimeter cannot
// beat the best so far are passed over.
double largest_triplet(const std::vector<const LandCoord*>& pos, bool with_z, LandCoord* scratch) {
  auto d = [with_z](const LandCoord& a, const LandCoord& b) {
    return with_z ? land_distance(a, b) : Distanciero_2d(a.x, a.y, b.x, b.y);
  };
  double best = 0;
  const int n = static_cast<int>(pos.size());
  // With fewer than three positions the loops never run and the result is 0, even if two taxa
  // differ.
  for (int i = n - 1; i >= 2; --i)
    for (int j = i - 1; j >= 1; --j)
      for (int k = j - 1; k >= 0; --k) {
        const LandCoord &a = *pos[static_cast<size_t>(i)], &b = *pos[static_cast<size_t>(j)],
                        &c = *pos[static_cast<size_t>(k)];
        const double perimeter = d(a, b) + d(a, c) + d(b, c);
        // Joining three points through one of them costs two sides, so the Steiner length is never
        // above the perimeter. Sides 3, 4 and 5 have perimeter 12 but can be joined with 7, so
        // with a best of 13 the Fermat point need not be built.
        if (perimeter < best) continue;
        dofermatpoint(scratch, a, b, c);
        best = std::max(best, d(*scratch, a) + d(*scratch, b) + d(*scratch, c));
      }
  return best;
}

// Scratch tables of the grid passes, sized for the largest case.
void take_pass_scratch() {
  // Sized for a three-dimensional grid even if the points are flat, so one set of tables serves
  // configurations of both kinds.
  take_grid_scratch(landcells * landcells * landcells + add_termpoints * nt, std::max(nodz - nt, 1), nodz, true);
}

// Whether the per-point cell-cost tables would leave too little of the
// arena: then all points share one table.
void decide_low_memory(int first = 0, int end = landnc) {
  // Once on, the low-memory setting is kept: nothing here turns it off again for a later, smaller
  // packing.
  if (use_low_mem_opt) return;
  std::vector<int> configs;
  for (int conf = first; conf < end; ++conf) configs.push_back(conf);
  if (!cell_tables_too_big(configs, nodz, nt)) return;
  warnem("Landmark optimization will use low-mem algorithms");
  use_low_mem_opt = 1;
}

// Packs point k of configuration conf; with a working table (one cell per
// taxon, the configuration alignment's), positions come from it and every
// taxon counts for the frame.
void pack_point(LandPoint* p, int conf, int k, const LandCell* working = nullptr) {
  p->ncells = 0;
  p->dims = landims[conf];
  p->config = conf;
  p->landmark = k;
  // One slot per node, not just per taxon: the first nt hold the data and the rest receive the
  // positions of internal nodes during scoring. All start as missing.
  p->positions = loram_of<LandCoord>(static_cast<uint64_t>(nodz));
  for (int n = 0; n < nodz; ++n) p->positions[n] = LandCoord{LAND_MISSING, 0, 0};
  for (int t = 0; t < nt; ++t) {
    const LandCell& cell = land_matrix[t][conf];
    // A taxon without points in land_matrix stays missing even if the working table has a cell for
    // it; the working table only replaces positions that exist.
    LandCoord q = !cell.points                   ? LandCoord{LAND_MISSING, 0, 0}
                  : working && working[t].points ? working[t].points[k]
                                                 : cell.points[k];
    // Clearing z lets the three-dimensional distance be used on flat points, as largest_distance
    // does.
    if (p->dims == 2) q.z = 0;
    p->positions[t] = q;
  }
  // The table is filled at once because the shared steps now belong to this point. A false result
  // means there is no table of its own to fill, either because no taxon counted or because memory
  // is short.
  if (frame_point_grid(p, nt, working == nullptr, nt)) retriangulate(p);
}

void set_factors() {
  for (int conf = 0; conf < landnc; ++conf)
    set_point_factors(landlist + landstartpoint[conf], gnumrecs[conf], landuserfactors + landstartpoint[conf]);
}

// Divides the character's weight evenly over its points, then applies the user weight, a negative
// one meaning none given. A character of weight 2 with four points and no user weights gives each
// point 0.5.
void set_weights() {
  for (int c = 0; c < nc; ++c) {
    if (goestoland[c] < 0) continue;
    const int conf = goestoland[c], n = gnumrecs[conf];
    if (n <= 0) continue;
    for (int k = 0; k < n; ++k) {
      LandPoint& p = landlist[landstartpoint[conf] + k];
      const double u = landuserwts[landstartpoint[conf] + k];
      p.character = c;
      p.userwt = u >= 0 ? u : 1;
      p.weight = static_cast<double>(charcodes[c].weight) * p.userwt / n;
    }
  }
}

// Takes the minimum of each point from must_re_search_lands_error, or from the largest triplet
// when that answer is negative. The per-configuration sums are kept apart from landlist so that
// land_char_minimum can read them without the records.
void set_minima() {
  configuration_minima.assign(static_cast<size_t>(landnc), 0.0);
  const bool progress = nt > 15;
  for (int conf = 0; conf < landnc; ++conf)
    for (int k = 0; k < gnumrecs[conf]; ++k) {
      const int flat = landstartpoint[conf] + k;
      double m = must_re_search_lands_error(flat);
      if (progress) dildit(flat, totpoints, "Checking min/max");
      if (m < 0) m = size_largest_triplet(&landlist[flat]);
      landlist[flat].minscore = m;
      configuration_minima[static_cast<size_t>(conf)] += m;
    }
  if (progress) erdil();
}

}  // namespace

// Returns true only if a distance table was taken for the point and still has to be filled. The
// frame, the largest distance, the shared steps and ncells are already set when it returns false
// for lack of memory.
bool frame_point_grid(LandPoint* p, int taxa, bool only_active, int terminals) {
  frame_point(p, taxa, only_active);
  p->maxdist = 0;
  if (p->xmax < -10000000 && p->xmin > 10000000) return false;  // no counted taxon has the point
  if (shrink_frame) {
    shrink(p->xmin, p->xmin2, p->xmax, p->xmax2);
    shrink(p->ymin, p->ymin2, p->ymax, p->ymax2);
    shrink(p->zmin, p->zmin2, p->zmax, p->zmax2);
  }
  // Measured on the real positions, so shrinking the frame does not change the point's size or the
  // factor derived from it.
  p->maxdist = largest_distance(p->positions, taxa, only_active);
  // The steps divide the extent by the gaps, not the nodes: with 6 cells and 5 divisions an extent
  // of 10 gives steps of 2 and nodes at 0, 2, 4, 6, 8 and 10.
  const double div = divcells > 0 ? divcells : 1;
  xshif = (p->xmax - p->xmin) / div;
  yshif = (p->ymax - p->ymin) / div;
  zshif = (p->zmax - p->zmin) / div;
  p->ncells = use_terms_only ? 0 : grid_nodes(p->dims);
  if (use_low_mem_opt) return false;
  const int s = p->ncells + add_termpoints * terminals;
  p->cellcosts = reinterpret_cast<double**>(loray(s, s, sizeof(double)));
  return true;
}

// Scales points so that their sizes are comparable; needs maxdist, hence runs after packing.
// Normally every varying point shares one factor: sizes 2, 3 and 5 all get 1/10. With rescale_big
// each is scaled by its own size, giving 1/6, 1/9 and 1/15. A user factor of 0 or more replaces
// the computed one.
void set_point_factors(LandPoint* pts, int count, const double* user) {
  if (!rescale_big) {
    double sum = 0;
    for (int k = 0; k < count; ++k) sum += pts[k].maxdist;
    for (int k = 0; k < count; ++k) pts[k].factor = user[k] >= 0 ? user[k] : pts[k].maxdist > 0 ? 1 / sum : 0;
    return;
  }
  int moving = 0;
  for (int k = 0; k < count; ++k) moving += pts[k].maxdist != 0;
  for (int k = 0; k < count; ++k) {
    // If no point varies, every factor is 0 here, user factors included.
    if (!moving)
      pts[k].factor = 0;
    else if (user[k] >= 0)
      pts[k].factor = user[k];
    else
      pts[k].factor = pts[k].maxdist > 0 ? 1 / (pts[k].maxdist * moving) : 0;
  }
}

// Takes every table from the arena anew, s being the number of candidates and internal the number
// of internal nodes. Without with_transfer, trsfcelllist keeps the pointer it had.
void take_grid_scratch(int s, int internal, int slots, bool with_transfer) {
  optcelllist = loram_of<int>(static_cast<uint64_t>(s));
  if (with_transfer) trsfcelllist = loram_of<int>(static_cast<uint64_t>(s));
  tmpcellcosts = loram_of<int>(static_cast<uint64_t>(s));
  endcellcosts = loram_of<double>(static_cast<uint64_t>(s));
  optisinanc = zloram_of<int>(static_cast<uint64_t>(slots));
  bestartpoints = loram_of<LandCoord>(static_cast<uint64_t>(slots));
  ltmpgrid = reinterpret_cast<LandCoord**>(loray(internal, s, sizeof(LandCoord)));
  ltmpsank = reinterpret_cast<double**>(loray(internal, s, sizeof(double)));
  gsank = reinterpret_cast<double**>(loray(internal, s, sizeof(double)));
  clademaxs = loram_of<CellBox>(static_cast<uint64_t>(slots));
}

// Adds up the tables configuration by configuration and stops as soon as the total plus a quarter
// exceeds the free arena. A flat grid of 6 by 6 without taxa has h = 36, so 36 + 1296 = 1332
// entries per point. totpoints must be set before the call.
bool cell_tables_too_big(const std::vector<int>& configs, int slots, int terminals) {
  double estimate = static_cast<double>(slots) * totpoints * 24;
  for (int conf : configs) {
    const double h = add_termpoints * terminals + grid_nodes(landims[conf]);
    estimate += (h + h * h) * gnumrecs[conf] * 8;
    if (estimate + estimate / 4 > static_cast<double>(vailram())) return true;
  }
  return false;
}

// Candidates past the grid nodes are taxa. Grid nodes are numbered with x fastest, then y, then z:
// with landcells 6, node 45 is i = 3, j = 1, k = 1. The result depends on the shared steps, so
// these must be the point's.
LandCoord candidate_position(const LandPoint* point, int c) {
  if (c >= point->ncells) return point->positions[c - point->ncells];
  const int l = landcells;
  const int i = c % l, j = (c % (l * l)) / l, k = c / (l * l);
  return {point->xmin + i * xshif, point->ymin + j * yshif, point->dims == 3 ? point->zmin + k * zshif : point->zmin};
}

// Gives -1 when either candidate is a taxon lacking the point, so a negative table entry is a
// mark, not a length.
double triangulate_grid(LandPoint* point, int c1, int c2) {
  const LandCoord a = candidate_position(point, c1), b = candidate_position(point, c2);
  if ((c1 >= point->ncells && land_missing(a)) || (c2 >= point->ncells && land_missing(b))) return -1;
  if (a.x == b.x && a.y == b.y && (point->dims == 2 || a.z == b.z)) return 0;
  return point->dims == 3 ? land_distance(a, b) : Distanciero_2d(a.x, a.y, b.x, b.y);
}

// Must be run again after any change of the shared steps, since the entries follow from them. Only
// half the pairs are computed and mirrored: a flat grid of 36 nodes with 10 taxa has 46 candidates
// and 1035 pairs.
void retriangulate(LandPoint* point) {
  const int s = candidates(point);
  double** table = point->cellcosts;
  for (int i = 0; i < s; ++i) {
    table[i][i] = 0;
    for (int j = i + 1; j < s; ++j) table[i][j] = table[j][i] = triangulate_grid(point, i, j);
  }
}

void landpack() {
  // Cleared before the early return, so that without landmarks optlandconfig finds no list and
  // scores 0.
  landlist = nullptr;
  totpoints = 0;
  if (!landnc) return;
  set_threads_to_use();
  // With the grid left out, the taxa are the sole candidates, so they have to be switched on.
  if (use_terms_only) add_termpoints = 1;
  totpoints = totlands;
  landlist = loram_of<LandPoint>(static_cast<uint64_t>(totpoints));
  // The arena hands out plain memory; constructing in place gives each record its default field
  // values.
  for (int p = 0; p < totpoints; ++p) new (&landlist[p]) LandPoint();
  take_pass_scratch();
  // Has to come after totpoints is set, which the estimate uses, and before packing, where the
  // setting decides whether points get their own tables.
  decide_low_memory();
  if (use_low_mem_opt) {
    const int g = landcells * landcells * landcells + add_termpoints * nt;
    gtcosts = reinterpret_cast<double**>(loray(g, g, sizeof(double)));
  }
  for (int conf = 0, done = 0; conf < landnc; ++conf)
    for (int k = 0; k < gnumrecs[conf]; ++k, ++done) {
      dildit(done, totpoints, "Preparing data");
      pack_point(&landlist[landstartpoint[conf] + k], conf, k);
    }
  erdil();
  set_factors();
  set_weights();
  if (dopiwe)
    set_minima();
  else
    configuration_minima.clear();  // minima are computed under implied weighting only
}

// Chooses the Fermat routine and its scale for the point's dimensions before measuring. The root's
// slot is overwritten, which is harmless to lengths because sumpointscore passes over that node.
double size_largest_triplet(LandPoint* point) {
  if (!point->positions) return 0;
  fermat_scale = point->maxdist;
  dofermatpoint = point->dims == 3 ? dofermatpoint_3d : dofermatpoint_2d;
  std::vector<const LandCoord*> present;
  for (int t = 0; t < nt; ++t)
    if (taxact[t] && !land_missing(point->positions[t])) present.push_back(&point->positions[t]);
  // The root's slot serves as scratch for the Fermat points.
  point->positions[nt] = LandCoord{LAND_MISSING, 0, 0};
  return largest_triplet(present, point->dims == 3, &point->positions[nt]);
}

// Works directly on land_matrix, for points with no record. It takes the number of dimensions from
// whichever Fermat routine is currently selected, so the caller must have chosen it. Indices out
// of range give 0.
double size_largest_triplet_unpacked(int c, int p) {
  if (c < 0 || c >= landnc || !land_matrix || p < 0 || p >= gnumrecs[c]) return 0;
  const bool with_z = dofermatpoint == dofermatpoint_3d;
  std::vector<const LandCoord*> present;
  for (int t = 0; t < nt; ++t) {
    const LandCell& cell = land_matrix[t][c];
    if (taxact[t] && cell.points && !land_missing(cell.points[p])) present.push_back(&cell.points[p]);
  }
  double widest = 0;
  for (size_t i = 0; i < present.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      widest = std::max(widest, with_z ? land_distance(*present[i], *present[j])
                                       : Distanciero_2d(present[i]->x, present[i]->y, present[j]->x, present[j]->y));
  // The widest pair plays the part that maxdist plays for a packed point.
  fermat_scale = widest;
  LandCoord scratch{LAND_MISSING, 0, 0};
  return largest_triplet(present, with_z, &scratch);
}

// Gives 0 for characters without landmarks and whenever no minima are stored, as after a packing
// without implied weighting.
double land_char_minimum(int character) {
  if (!goestoland || character < 0 || character >= nc || goestoland[character] < 0) return 0;
  const size_t conf = static_cast<size_t>(goestoland[character]);
  return conf < configuration_minima.size() ? configuration_minima[conf] : 0;
}

void forget_landmark_minima() { configuration_minima.clear(); }

// Called by optlandconfig when a tree beats a point's minimum, so that the stored sum stays equal
// to the sum of its points' minima.
void lower_landmark_minimum(int conf, double by) {
  if (conf >= 0 && static_cast<size_t>(conf) < configuration_minima.size())
    configuration_minima[static_cast<size_t>(conf)] -= by;
}

// Packs configuration c alone from tot_land_matrix, with all taxa counting for the frame. Its
// points start at index 0 of landlist, not at landstartpoint, and no weights or minima are set.
void loc_landpack(int c) {
  landlist = nullptr;
  totpoints = 0;
  if (c < 0 || c >= landnc || !tot_land_matrix) return;
  totpoints = gnumrecs[c];
  landlist = loram_of<LandPoint>(static_cast<uint64_t>(std::max(totpoints, 1)));
  for (int p = 0; p < totpoints; ++p) new (&landlist[p]) LandPoint();
  take_pass_scratch();
  decide_low_memory(c, c + 1);
  if (use_low_mem_opt) {
    const int g = landcells * landcells * landcells + add_termpoints * nt;
    gtcosts = reinterpret_cast<double**>(loray(g, g, sizeof(double)));
  }
  for (int k = 0; k < totpoints; ++k) {
    dildit(k, totpoints, "Preparing data");
    pack_point(&landlist[k], c, k, tot_land_matrix);
    landlist[k].factor = 1;
    landlist[k].character = c;
  }
  erdil();
}

LandmarkGridSettings landmark_grid_settings() {
  LandmarkGridSettings g;
  g.add_termpoints = add_termpoints;
  g.use_terms_only = use_terms_only;
  g.numsankiters = numsankiters;
  g.iterate_landmarks = iterate_landmarks;
  g.rescale_big = rescale_big;
  g.landcells = landcells;
  g.sankiters_window = sankiters_window;
  // The flag turns on at the first minimum of 0 or more; negative entries mean the user gave none.
  if (landusermins)
    for (int i = 0; i < totlands && !g.user_minima; ++i) g.user_minima = landusermins[i] >= 0;
  return g;
}
