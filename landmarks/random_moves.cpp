// Random moves of landmark configurations: small random turns and shifts of
// every taxon's copy (the "random" method of lmrealign), the turn-and-shift
// of one row in the plane, and the random perturbation of one row. The draws
// of the system's generator come in a fixed order, so that a seed
// reproduces the moves.
#include <cstdlib>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/alignment.h"
#include "landmarks/landmarks.h"

namespace {

// The moves of one row of a flat configuration: a turn, then shifts along y and x.
void random_flat_moves(int t, int k, double fy, double fx, double fa) {
  const int r = rand() % 100;
  const double a = r / ((1 / fa) * 10000);
  const bool positive = rand() % 2 == 1;
  gir_y_tras(t, k, 0, 0, positive ? a : -a);
  double dy = (rand() % 3) * fy / 20;
  if (rand() % 2 == 0) dy = -dy;
  gir_y_tras(t, k, 0, dy, 0);
  double dx = (rand() % 3) * fx / 20;
  if (rand() % 2 == 0) dx = -dx;
  gir_y_tras(t, k, dx, 0, 0);
}

// A random step (-19 to 19) for a turn about one axis.
int random_step() {
  int s = rand() % 20;
  if (rand() % 2) s = -s;
  return s;
}

// The moves of one row of a configuration in space: turns about X, Y and Z
// by random steps, then shifts towards positive x, y and z.
void random_spatial_moves(int t) {
  int s = random_step();
  if (s) yira_3DX(s, t);
  s = random_step();
  if (s) yira_3DY(s, t);
  s = random_step();
  if (s) yira_3DZ(s, t);
  trasl_tresD(t, (rand() % 50) / 10000.0, 0, 0);
  trasl_tresD(t, 0, (rand() % 50) / 10000.0, 0);
  trasl_tresD(t, 0, 0, (rand() % 50) / 10000.0);
}

}  // namespace

void gir_y_tras(int row, int k, double dx, double dy, double angle) {
  LandCoord* p = tot_land_matrix[row].points;
  if (!p) return;
  const int n = gnumrecs[k];
  if (angle != 0) {
    const LandCoord centre = centerpts ? centerpts[row] : LandCoord{};
    for (int i = 0; i < n; ++i) {
      if (!land_present(p[i])) continue;
      p[i].x -= centre.x, p[i].y -= centre.y, p[i].z -= centre.z;
      rotate_in_plane(p[i], angle);
      p[i].x += centre.x, p[i].y += centre.y, p[i].z += centre.z;
    }
  }
  if (dx != 0)
    for (int i = 0; i < n; ++i)
      if (land_present(p[i])) p[i].x += dx;
  if (dy != 0)
    for (int i = 0; i < n; ++i)
      if (land_present(p[i])) p[i].y += dy;
}

void randomize_alignments(int k, int cycles, int, double fy, double fx, double fa) {
  score_conf = gcurconf = k;
  const int n = gnumrecs[k];
  // The working table lives for this call only; what it held before comes back after.
  const Keep<LandCell*> table(tot_land_matrix);
  const Keep<LandCoord*> centres(centerpts);
  ArenaMark scratch;
  tot_land_matrix = scratch.take<LandCell>(nodz);
  centerpts = scratch.take<LandCoord>(nt);
  for (int r = 0; r < nodz; ++r) tot_land_matrix[r] = LandCell{};
  for (int t = 0; t < nt; ++t) {
    const LandCoord* from = land_matrix[t][k].points;
    if (!from) continue;
    LandCoord* row = scratch.take<LandCoord>(n);
    for (int i = 0; i < n; ++i) row[i] = from[i];
    tot_land_matrix[t] = {row, n};
  }
  fillcenterpts(nt, n);
  for (int cycle = 0; cycle < cycles; ++cycle) {
    if (alignment_must_stop()) break;
    ++workdone;
    for (int t = 0; t < nt; ++t) {
      if (!tot_land_matrix[t].points) continue;
      if (landims[k] == 3)
        random_spatial_moves(t);
      else
        random_flat_moves(t, k, fy, fx, fa);
    }
  }
  for (int t = 0; t < nt; ++t) {
    const LandCoord* row = tot_land_matrix[t].points;
    if (!row) continue;
    LandCoord* to = land_matrix[t][k].points;
    for (int i = 0; i < n; ++i) to[i] = row[i];
  }
}

void randomize_one(int row, int k, double size) {
  for (int pass = 0; pass < 4; ++pass) {
    const int turn = rand() % 3;
    if (turn == 0) gir_y_tras(row, k, 0, 0, -0.2);
    if (turn == 1) gir_y_tras(row, k, 0, 0, 0.2);
    double v = size / 10;
    const int along_y = rand() % 3;
    if (along_y == 0) v = -v;
    if (along_y != 2) gir_y_tras(row, k, 0, v, 0);
    const int along_x = rand() % 3;
    if (along_x == 0) gir_y_tras(row, k, -v, 0, 0);
    if (along_x == 1) gir_y_tras(row, k, v, 0, 0);
  }
}
