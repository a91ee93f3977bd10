// The node step of the tree method: the two children of a node moved as
// rigid bodies, together and each in turn, to lower the Fermat triangle
// score they make with the node's ancestor; repeated from randomly perturbed
// starts, ending with the best alignment found.
#include <algorithm>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/alignment_methods.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"

void fillcenterpts_unico(int row, int n) {
  const LandCoord* p = tot_land_matrix[row].points;
  double x = 0, y = 0, z = 0;
  int count = 0;
  for (int i = n - 1; i >= 0; --i) {
    if (land_missing(p[i])) continue;
    x += p[i].x;
    y += p[i].y;
    z += p[i].z;
    ++count;
  }
  if (count) centerpts[row] = {x / count, y / count, z / count};
}

double min_multiple_fermat(int a, int b, int c, int n, int k) {
  const int points = gnumrecs[k];
  const bool three_d = landims[k] == 3;
  ArenaMark memory;
  LandCoord* best_a = memory.take<LandCoord>(points);
  LandCoord* best_b = memory.take<LandCoord>(points);
  LandCoord* best_n = memory.take<LandCoord>(points);
  LandCoord* const pa = tot_land_matrix[a].points;
  LandCoord* const pb = tot_land_matrix[b].points;
  LandCoord* const pn = tot_land_matrix[n].points;
  auto keep_best = [&] {
    std::copy_n(pa, points, best_a);
    std::copy_n(pb, points, best_b);
    std::copy_n(pn, points, best_n);
  };
  auto back_to_best = [&] {
    std::copy_n(best_a, points, pa);
    std::copy_n(best_b, points, pb);
    std::copy_n(best_n, points, pn);
  };
  auto refresh_centres = [&] {
    fillcenterpts_unico(a, points);
    fillcenterpts_unico(b, points);
  };
  keep_best();
  double best = escor_fermat(a, b, c, k), current = best;
  if (ferm_azar >= 0) {
    int attempts = 0, iterations = 0;
    for (;;) {
      refresh_centres();
      double start = current = escor_fermat(a, b, c, k);
      std::copy_n(best_n, points, pn);
      for (;;) {
        int moves = adjust_angle_3d_tri_both(a, b, c, n, &current, k, yira_3DZ, 2);
        moves += adjust_trasx_3d_tri_both(a, b, c, n, k, &current);
        moves += adjust_trasy_3d_tri_both(a, b, c, n, k, &current);
        refresh_centres();
        if (three_d) {
          moves += adjust_angle_3d_tri_both(a, b, c, n, &current, k, yira_3DY, 1);
          moves += adjust_angle_3d_tri_both(a, b, c, n, &current, k, yira_3DX, 0);
          moves += adjust_trasz_3d_tri_both(a, b, c, n, k, &current);
          refresh_centres();
        }
        for (const int m : {b, a}) {
          moves += adjust_angle_3d_tri_new(m, a, b, c, n, &current, k, yira_3DZ, 2);
          refresh_centres();
          moves += adjust_trasx_3d_tri_new(m, a, b, c, n, k, &current);
          moves += adjust_trasy_3d_tri_new(m, a, b, c, n, k, &current);
          if (three_d) {
            moves += adjust_angle_3d_tri_new(m, a, b, c, n, &current, k, yira_3DX, 0);
            moves += adjust_angle_3d_tri_new(m, a, b, c, n, &current, k, yira_3DY, 1);
            moves += adjust_trasz_3d_tri_new(m, a, b, c, n, k, &current);
          }
          refresh_centres();
        }
        // A score of 0 makes the relative gain no number: the loop then ends
        // on no moves or on the iteration limit.
        if ((start - current) / start < 0.0005 || moves == 0 || iterations > iter_trip) break;
        ++iterations;
        start = current;
      }
      if (current < best) {
        keep_best();
        best = current;
      } else {
        current = best;
        back_to_best();
      }
      if (++attempts > ferm_azar) break;
      randomize_one(a, k, best);
      randomize_one(b, k, best);
    }
  }
  back_to_best();
  return best;
}
