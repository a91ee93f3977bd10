// Two-point registration of a two-dimensional configuration: every other
// taxon's copy is scaled, turned and shifted so that its landmarks p1 and p2
// fall on the reference taxon's.
#include <cmath>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/alignment.h"
#include "landmarks/landmarks.h"

void baseline_realign(int ref, int k, int p1, int p2) {
  const LandCoord* R = land_matrix[ref][k].points;
  if (!R)
    myerr("Reference (taxon %s) is unobserved for configuration %i --cannot use as reference for realignment",
          taxname[ref], k);
  if (!land_present(R[p1]) || !land_present(R[p2]))
    myerr("Reference (taxon %s) has a missing entry for a registration point --can't align from it", taxname[ref]);
  if (landims[k] == 3) errmsg("Baseline cannot be used for 3D characters");
  // Registration points at one place give no size and no direction to register on.
  const double reference_distance = distancia(&R[p1], &R[p2]);
  if (reference_distance == 0)
    myerr("Reference (taxon %s) has its registration points at the same position --can't align from it", taxname[ref]);
  const double reference_angle = std::atan2(R[p2].y - R[p1].y, R[p2].x - R[p1].x);
  const int n = gnumrecs[k];
  for (int t = 0; t < nt; ++t) {
    LandCoord* T = land_matrix[t][k].points;
    if (t == ref || !T) continue;
    if (!land_present(T[p1]) || !land_present(T[p2])) {
      mywarn("Taxon %i (%s) has a missing entry for a registration point --can't align it", t, taxname[t]);
      continue;
    }
    const double distance = distancia(&T[p1], &T[p2]);
    if (distance == 0) {
      mywarn("Taxon %i (%s) has its registration points at the same position --can't align it", t, taxname[t]);
      continue;
    }
    const double f = reference_distance / distance;
    const double theta = wrap_angle(reference_angle - std::atan2(T[p2].y - T[p1].y, T[p2].x - T[p1].x));
    LandCoord moved{T[p1].x * f, T[p1].y * f, T[p1].z};
    rotate_in_plane(moved, theta);
    const double vx = R[p1].x - moved.x, vy = R[p1].y - moved.y;
    for (int i = 0; i < n; ++i) {
      if (!land_present(T[i])) continue;
      T[i].x *= f, T[i].y *= f;
      rotate_in_plane(T[i], theta);
      T[i].x += vx, T[i].y += vy;
    }
  }
}
