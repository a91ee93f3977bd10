// One landmark point scored on a search tree: the grid passes give the
// internal nodes starting positions, nested windows refine them and Fermat
// passes move each node to the Fermat point of its neighbours until none
// moves. A worker thread scores in its own tables (its steps, scale, flags,
// generator) and writes only the point it was given; the serial scorer uses
// the interpreter's tables.
#include <algorithm>
#include <climits>
#include <cmath>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "optim/optim.h"
#include "trees/trees.h"

unsigned char* ischgd_space = nullptr;

namespace {

// Internal nodes of the tree listed in landnodlist.
int listed_search_nodes() {
  int n = 1;
  for (int at = 0; at < n; ++at) {
    const int v = landnodlist[at], a = lef[v];
    if (a >= ntax) ++n;
    if (a >= 0 && sis[a] >= ntax) ++n;
  }
  return n;
}

// Every internal node slot at one position.
void internal_at(LandPoint* p, const LandCoord& where) { std::fill(p->positions + ntax, p->positions + hinod, where); }

// The grid passes with randomly stretched steps, n times, in the tables of
// scorer k (-1: the serial tables; a worker uses its own steps, generator
// and best positions); the best positions and steps are kept (the plain
// grid's when none scores at all).
void shaken_grids(const int* tree, LandPoint* p, int n, void (*down)(const int*, LandPoint*, int), int k) {
  double& xs = k < 0 ? xshif : land_thread_scratch[k].thread_xshif;
  double& ys = k < 0 ? yshif : land_thread_scratch[k].thread_yshif;
  double& zs = k < 0 ? zshif : land_thread_scratch[k].thread_zshif;
  const double sx = xs, sy = ys, sz = zs;
  double best = LAND_UNREACHABLE, bx = sx, by = sy, bz = sz;
  bool saved = false;
  for (int i = 0; i < n; ++i) {
    const int r1 = landrand(k), r2 = landrand(k), r3 = landrand(k);
    xs = (r1 % 100) * sx / 450 + sx;
    ys = (r2 % 100) * sy / 450 + sy;
    zs = (r3 % 100) * sz / 450 + sz;
    sch_retriangulate(p, k);
    down(tree, p, k);
    sch_sankup(tree, p, k);
    sch_port_points(tree, p, k);
    const double length = iterate_landmarks ? sch_landiterpass(tree, p, k) : sch_sumpointscore(tree, p);
    if (length < best) {
      best = length;
      sch_store_best_points(p, k);
      bx = xs, by = ys, bz = zs;
      saved = true;
    }
  }
  if (saved) {
    sch_restore_best_points(p, k);
  } else {
    xs = sx, ys = sy, zs = sz;
    sch_retriangulate(p, k);
    down(tree, p, k);
    sch_sankup(tree, p, k);
    sch_port_points(tree, p, k);
  }
  // The table holds the plain grid's distances again for later scorings.
  xs = sx, ys = sy, zs = sz;
  sch_retriangulate(p, k);
  if (saved) xs = bx, ys = by, zs = bz;
}

}  // namespace

double sch_landiterpass(const int* tree, LandPoint* point, int k) {
  unsigned char* flagged = k < 0 ? ischgd_space : land_thread_scratch[k].thread_ischgd;
  std::fill(flagged, flagged + hinod, 1);
  LandCoord* pos = point->positions;
  void (*fermat)(LandCoord*, int, LandCoord, LandCoord, LandCoord) = point->dims == 3 ? fermatero_3d : fermatero_2d;
  const int count = listed_search_nodes(), top = ntax, c1 = lef[top], c2 = c1 >= 0 ? sis[c1] : -1;
  for (int passes = 1; passes < maxiters; ++passes) {
    bool changed = false;
    for (int at = count - 1; at >= 0; --at) {
      const int n = landnodlist[at];
      if (n == top) {
        // The root sits on its terminal child; no branch is measured through it.
        if (c1 >= 0) pos[top] = pos[c1 < ntax || c2 < 0 ? c1 : c2];
        continue;
      }
      const int parent = tree[n];
      if (!parent || !flagged[n]) continue;
      const LandCoord old = pos[n];
      const int a = lef[n], b = sis[a];
      const int c = parent == top ? (n == c1 ? c2 : c1) : parent;
      fermat(&pos[n], k, pos[a], pos[b], pos[c]);
      if (land_node_settled(&pos[n], old, pos[a], pos[b], pos[c])) {
        flagged[parent] = flagged[n] = flagged[a] = flagged[b] = 1;
        changed = true;
      } else {
        flagged[n] = 0;
      }
    }
    if (!changed) break;
  }
  return sch_sumpointscore(tree, point);
}

double sch_singlandoptimize(const int* tree, LandPoint* point, int k) {
  double g = point->factor;
  if (g == 0 || point->maxdist == 0) return 0;
  if (!showing_multi_points) {
    if (dopiwe) {
      g = 1;
    } else {
      g = point->factor * charcodes[point->character].weight;
      if (point->userwt >= 0) g *= point->userwt;
    }
    if (g == 0) {
      for (int t = 0; t < ntax; ++t)
        if (!land_missing(point->positions[t])) {
          internal_at(point, point->positions[t]);
          break;
        }
      return 0;
    }
  }
  // Terminal candidates alone mean no stretched grids and no nested windows.
  const bool terms_only = use_terms_only && add_termpoints;
  const int nests = terms_only ? 0 : numsankiters, shakes = terms_only ? 0 : shake_grid;
  void (*down)(const int*, LandPoint*, int) = sch_sankdown;
  if (k < 0) {
    down = add_termpoints ? sch_termpoints_sankdown : skip_sankoff_cells ? sch_skip_sankdown : sch_no_skip_sankdown;
    fermatpoint = point->dims == 3 ? dofermatpoint_3d : dofermatpoint_2d;
  }
  if (use_low_mem_opt) point->cellcosts = k < 0 ? gtcosts : land_thread_scratch[k].thread_gtcosts;
  const double div = divcells > 0 ? divcells : 1;
  double& xs = k < 0 ? xshif : land_thread_scratch[k].thread_xshif;
  double& ys = k < 0 ? yshif : land_thread_scratch[k].thread_yshif;
  double& zs = k < 0 ? zshif : land_thread_scratch[k].thread_zshif;
  xs = (point->xmax - point->xmin) / div;
  ys = (point->ymax - point->ymin) / div;
  zs = (point->zmax - point->zmin) / div;
  (k < 0 ? fermat_scale : land_thread_scratch[k].thread_fermat_scale) = point->maxdist;

  if (min_coord_shif > 0 && (point->xmax - point->xmin) / min_coord_shif < 0.5 &&
      (point->ymax - point->ymin) / min_coord_shif < 0.5 &&
      (point->dims == 2 || (point->zmax - point->zmin) / min_coord_shif < 0.5)) {
    int t = 0;
    while (t < ntax && (!tree[t] || land_missing(point->positions[t]))) ++t;
    if (t == ntax) return 0;
    internal_at(point, point->positions[t]);
    const double score = iterate_landmarks ? sch_landiterpass(tree, point, k) : sch_sumpointscore(tree, point);
    return score * g;
  }
  if (shakes > 0) {
    shaken_grids(tree, point, shakes, down, k);
  } else {
    if (use_low_mem_opt) sch_retriangulate(point, k);
    down(tree, point, k);
    sch_sankup(tree, point, k);
    sch_port_points(tree, point, k);
  }
  for (int i = 0; i < nests; ++i) {
    xs *= sankiters_window / div;
    ys *= sankiters_window / div;
    zs *= sankiters_window / div;
    if (min_coord_shif > 0 && (xs < min_coord_shif || ys < min_coord_shif || (point->dims == 3 && zs < min_coord_shif)))
      break;
    sch_nested_sankdown(tree, point, k);
    sch_nested_sankup(tree, point, k);
    sch_port_nested_points(tree, point, k);
  }
  const double score = iterate_landmarks ? sch_landiterpass(tree, point, k) : sch_sumpointscore(tree, point);
  return score * g;
}

void point_function_pointers() {
  sch_sankdown = add_termpoints       ? sch_termpoints_sankdown
                 : skip_sankoff_cells ? sch_skip_sankdown
                                      : sch_no_skip_sankdown;
}

double sch_landoptimize(int* list, int* tree, int save, int whole) {
  landnodlist = list;
  bring_back_packed_workers();
  if (threads_are_up) return threaded_landoptimize(list, tree, save, whole);
  double sum = 0;
  LandPoint* p = landlist;
  for (int q = 0; q < sch_landnc; ++q) {
    landrandinit(-1);
    CharCode& cc = charcodes[landischar[q]];
    cc.charfit = 0;
    cc.auxsteps = 0;
    double k0 = konk, e = 1, character_sum = 0;
    const int mode = land_point_mode(landischar[q], &k0, &e);
    for (int i = 0; i < schgnumrecs[q]; ++i, ++p) {
      if (!p->positions || p->userwt <= 0 || p->factor == 0 || p->maxdist == 0) continue;
      const double s = sch_singlandoptimize(tree, p, -1);
      if (save) std::copy(p->positions + ntax, p->positions + hinod, p->savedpositions);
      LandMinimumNote note;
      double v = 0;
      sum += account_land_point(p, s, mode, k0, e, whole, &v, &note);
      if (note.changed) warned_change_of_minimum = 1;
      if (note.lowered) {
        mywarn(
            "Ch. %i, landmark %i, user min. set to %6f, but found a tree with %6f\nMinimum will be updated (this may "
            "affect previous calculations).",
            landischar[q], p->landmark, note.old_minimum, s);
      }
      character_sum += v;
    }
    cc.auxsteps = character_sum;
    (whole == 1 ? homoindwhole : homoindnew)[q] = character_sum;
  }
  return sum;
}
