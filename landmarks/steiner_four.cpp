// The shortest tree joining four positions split {P1, P2} | {P3, P4}: two
// Steiner points, S1 joined to P1, P2 and S2, and S2 joined to P3, P4 and
// S1, found by alternating Fermat points from seven starts, the shortest kept.
// One start is the position of least summed distance to the four, found by
// line searches along each axis. Searches estimate with it how a landmark
// point's length changes when a subtree is moved.
#include <cmath>

#include "core/core.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"

namespace {

constexpr double NONE = 99999999;      // no length found yet
constexpr double FAR_SUM = 555555555;  // the previous total before the first sweep

double d_in(int dims, const LandCoord& a, const LandCoord& b) {
  return dims == 3 ? land_distance(a, b) : Distanciero_2d(a.x, a.y, b.x, b.y);
}

LandCoord middle(int dims, const LandCoord& a, const LandCoord& b) {
  return {(a.x + b.x) / 2, (a.y + b.y) / 2, dims == 3 ? (a.z + b.z) / 2 : a.z};
}

double LandCoord::*axis_of(int coordinate) {
  return coordinate == 0 ? &LandCoord::x : coordinate == 1 ? &LandCoord::y : &LandCoord::z;
}

}  // namespace

double set_to_sum_F(int dims, const LandCoord* result, LandCoord p1, LandCoord p2, LandCoord p3, LandCoord p4) {
  return d_in(dims, *result, p1) + d_in(dims, *result, p2) + d_in(dims, *result, p3) + d_in(dims, *result, p4);
}

void slide_multipoin_F(int dims, int coordinate, int a, LandCoord* result, double lo, double hi, LandCoord p1,
                       LandCoord p2, LandCoord p3, LandCoord p4) {
  double LandCoord::*m = axis_of(coordinate);
  double step = (hi - lo) / (a + 20), direction = 1;
  for (int moves = 0; moves < 50; ++moves) {
    const double before = set_to_sum_F(dims, result, p1, p2, p3, p4);
    (*result).*m += step * direction;
    const double after = set_to_sum_F(dims, result, p1, p2, p3, p4);
    if (after < before) continue;
    if (after - before < 0.0001) break;
    step /= 2;
    (*result).*m -= step * direction;
    direction = -direction;
  }
}

void dofermat_for_clipping(const LandPoint* point, LandCoord* result, LandCoord p1, LandCoord p2, LandCoord p3,
                           LandCoord p4) {
  const int dims = point->dims;
  const LandCoord incoming = *result;
  *result = {(p1.x + p2.x + p3.x + p4.x) / 4, (p1.y + p2.y + p3.y + p4.y) / 4,
             dims == 3 ? (p1.z + p2.z + p3.z + p4.z) / 4 : incoming.z};
  double previous = FAR_SUM, total = FAR_SUM;
  // At most two sweeps; the second only while the first still gained.
  for (int sweep = 0; sweep < 2; ++sweep) {
    slide_multipoin_F(dims, 0, sweep, result, point->xmin, point->xmax, p1, p2, p3, p4);
    slide_multipoin_F(dims, 1, sweep, result, point->ymin, point->ymax, p1, p2, p3, p4);
    if (dims == 3) slide_multipoin_F(dims, 2, sweep, result, point->zmin, point->zmax, p1, p2, p3, p4);
    total = set_to_sum_F(dims, result, p1, p2, p3, p4);
    if (previous - total < itercut) break;
    previous = total;
  }
  if (total > FAR_SUM) *result = incoming;
}

double dofernet(int dims, int order, LandCoord* s, LandCoord p1, LandCoord p2, LandCoord p3, LandCoord p4) {
  for (int round = 0; round < 2 && order < 20; ++round) {
    if (order < 10) {
      fermatpoint(&s[1], p3, p4, s[0]);
      fermatpoint(&s[0], p1, p2, s[1]);
    } else {
      fermatpoint(&s[0], p1, p2, s[1]);
      fermatpoint(&s[1], p3, p4, s[0]);
    }
  }
  return d_in(dims, p1, s[0]) + d_in(dims, p2, s[0]) + d_in(dims, s[0], s[1]) + d_in(dims, s[1], p3) +
         d_in(dims, s[1], p4);
}

double steiner_four(const LandPoint* point, LandCoord* out1, LandCoord* out2, LandCoord p1, LandCoord p2, LandCoord p3,
                    LandCoord p4) {
  const int dims = point->dims;
  LandCoord s[2] = {middle(dims, p1, p2), middle(dims, p3, p4)};
  double best = NONE;
  auto keep = [&](double length) {
    if (length < best) {
      best = length;
      *out1 = s[0];
      *out2 = s[1];
    }
  };
  keep(dofernet(dims, 0, s, p1, p2, p3, p4));
  s[0] = p1;
  keep(dofernet(dims, 0, s, p1, p2, p3, p4));
  s[0] = p2;
  keep(dofernet(dims, 0, s, p1, p2, p3, p4));
  s[1] = middle(dims, p3, p4);
  keep(dofernet(dims, 3, s, p1, p2, p3, p4));
  s[1] = p3;
  keep(dofernet(dims, 4, s, p1, p2, p3, p4));
  s[1] = p4;
  keep(dofernet(dims, 5, s, p1, p2, p3, p4));
  dofermat_for_clipping(point, &s[0], p1, p2, p3, p4);
  s[1] = s[0];
  keep(dofernet(dims, 6, s, p1, p2, p3, p4));
  return best;
}
