// The Fermat triangle score of a node of the tree method and the adjusters
// that lower it. A node with children A and B and ancestor C is a star of
// three branches for every landmark point, joined at the Fermat point of the
// three positions; the score is the weighted length of these stars. The
// adjusters move A or B alone, or both together, by one rotation or one
// translation found by a bracketed line search from the state the rows had
// when the search began; each trial is undone by writing that state back.
#include <algorithm>
#include <cmath>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/alignment_methods.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "landmarks/line_search.h"

namespace {

LandCoord* row_points(int r) { return tot_land_matrix[r].points; }

double star_length(const LandCoord& a, const LandCoord& b, const LandCoord& c, const LandCoord& f, bool with_z) {
  if (with_z) return land_distance(a, f) + land_distance(b, f) + land_distance(c, f);
  return Distanciero_2d(a.x, a.y, f.x, f.y) + Distanciero_2d(b.x, b.y, f.x, f.y) + Distanciero_2d(c.x, c.y, f.x, f.y);
}

void fermat_of(LandCoord* out, const LandCoord& a, const LandCoord& b, const LandCoord& c, int k) {
  if (landims[k] == 2)
    dofermatpoint_2d(out, a, b, c);
  else
    dofermatpoint_3d(out, a, b, c);
}

void (*const free_rotation[3])(int, double) = {yira_3DX_new, yira_3DY_new, yira_3DZ_new};

// The rows a search moves (one, or two together), saved with their centres
// when the search starts and written back after every trial.
class MovingRows {
 public:
  MovingRows(int first, int second, int n) : rows_{first, second}, count_(second < 0 ? 1 : 2), n_(n) {
    for (int i = 0; i < count_; ++i) {
      std::copy_n(row_points(rows_[i]), n_, copy(i));
      centres_[i] = centerpts[rows_[i]];
    }
  }
  void restore() const {
    for (int i = 0; i < count_; ++i) {
      std::copy_n(copy(i), n_, row_points(rows_[i]));
      centerpts[rows_[i]] = centres_[i];
    }
  }
  template <class Move>
  void each(Move move) const {
    for (int i = 0; i < count_; ++i) move(rows_[i]);
  }

 private:
  // A single row is kept in bespoints, a pair in its rows of two_land_matrix.
  LandCoord* copy(int i) const { return count_ == 1 ? bespoints : two_land_matrix[rows_[i]].points; }
  int rows_[2];
  int count_, n_;
  LandCoord centres_[2];
};

// The line search of a move of the rows, scored on (a, b, c); on a move,
// the score is rewritten and node n receives the Fermat points.
template <class Probe, class Trial, class Widths>
int search_and_move(const MovingRows& rows, int a, int b, int c, int n, int k, double* score, Probe probe, Trial trial,
                    Widths widths) {
  auto scored = [&] {
    const double s = escor_fermat(a, b, c, k);
    rows.restore();
    return s;
  };
  auto probe_score = [&](int sign) {
    probe(sign);
    return scored();
  };
  auto trial_score = [&](double t) {
    trial(t);
    return scored();
  };
  double check_distance = 0;
  auto check_score = [&](int sign) {
    if (check_distance == 0) return probe_score(sign);
    trial(sign * check_distance);
    return scored();
  };
  auto widths_kept = [&](double& g, double& h) { widths(g, h, check_distance); };
  double where = 0;
  if (!bracketed_line_search(*score, probe_score, trial_score, check_score, widths_kept, &where)) return 0;
  trial(where);
  *score = escor_fermat(a, b, c, k);
  set_fermat_node(a, b, c, n, k);
  return 1;
}

// A rotation of the rows about one axis: probes and checks by the step
// rotation's step 19, trials by any angle.
int rotate_rows(const MovingRows& rows, int a, int b, int c, int n, int k, double* score,
                void (*step_rotation)(int, int), int axis) {
  auto turn = free_rotation[axis];
  return search_and_move(
      rows, a, b, c, n, k, score, [&](int sign) { rows.each([&](int r) { step_rotation(sign * 19, r); }); },
      [&](double angle) { rows.each([&](int r) { turn(r, angle); }); },
      [](double& g, double& h, double& check) {
        g = std::acos(cosenos[6]);
        h = std::acos(cosenos[19]);
        check = 0;  // the check turns by step 19, as the probes do
      });
}

double axis_value(const LandCoord& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// A translation of the rows along one axis; the stride comes from the
// weighted differences of row q against the ancestor c.
int shift_rows(const MovingRows& rows, int q, int a, int b, int c, int n, int k, double* score, int axis) {
  auto shift = [&](double by) {
    rows.each([&](int r) { trasl_tresD(r, axis == 0 ? by : 0, axis == 1 ? by : 0, axis == 2 ? by : 0); });
  };
  return search_and_move(
      rows, a, b, c, n, k, score, [&](int sign) { shift(sign * 1e-7); }, shift,
      [&](double& g, double& h, double& check) {
        const int points = gnumrecs[k];
        const LandCoord* pq = row_points(q);
        const LandCoord* pc = row_points(c);
        double sum = 0;
        int count = 0;
        for (int i = points - 1; i >= 0; --i) {
          if (land_missing(pq[i]) || land_missing(pc[i])) continue;
          sum += alignment_weight(k, i) * (axis_value(pq[i], axis) - axis_value(pc[i], axis));
          ++count;
        }
        const double d = count ? 2 * std::fabs(sum / count) : 0;
        g = d < 0.002 ? 0.001 : d;
        if (axis == 0)
          h = d < 0.002 ? 1e-6 : d / 1000;
        else
          h = d < 0.002 ? 1e-8 : d / 100000;
        check = h;
      });
}

}  // namespace

double escor_fermat(int a, int b, int c, int k) {
  const int n = gnumrecs[k];
  const bool with_z = landims[k] != 2;
  const LandCoord *pa = row_points(a), *pb = row_points(b), *pc = row_points(c);
  double score = 0;
  for (int i = 0; i < n; ++i) {
    LandCoord f = pa[i];
    fermat_of(&f, pa[i], pb[i], pc[i], k);
    score += alignment_weight(k, i) * star_length(pa[i], pb[i], pc[i], f, with_z);
  }
  return score;
}

void set_fermat_node(int a, int b, int c, int n, int k) {
  const int points = gnumrecs[k];
  const LandCoord *pa = row_points(a), *pb = row_points(b), *pc = row_points(c);
  LandCoord* pn = row_points(n);
  for (int i = 0; i < points; ++i) fermat_of(&pn[i], pa[i], pb[i], pc[i], k);
}

int adjust_angle_3d_tri_new(int m, int a, int b, int c, int n, double* score, int k, void (*step_rotation)(int, int),
                            int axis) {
  const MovingRows rows(m, -1, gnumrecs[k]);
  return rotate_rows(rows, a, b, c, n, k, score, step_rotation, axis);
}
int adjust_trasx_3d_tri_new(int m, int a, int b, int c, int n, int k, double* score) {
  const MovingRows rows(m, -1, gnumrecs[k]);
  return shift_rows(rows, m, a, b, c, n, k, score, 0);
}
int adjust_trasy_3d_tri_new(int m, int a, int b, int c, int n, int k, double* score) {
  const MovingRows rows(m, -1, gnumrecs[k]);
  return shift_rows(rows, m, a, b, c, n, k, score, 1);
}
int adjust_trasz_3d_tri_new(int m, int a, int b, int c, int n, int k, double* score) {
  const MovingRows rows(m, -1, gnumrecs[k]);
  return shift_rows(rows, m, a, b, c, n, k, score, 2);
}

int adjust_angle_3d_tri_both(int a, int b, int c, int n, double* score, int k, void (*step_rotation)(int, int),
                             int axis) {
  const MovingRows rows(a, b, gnumrecs[k]);
  return rotate_rows(rows, a, b, c, n, k, score, step_rotation, axis);
}
int adjust_trasx_3d_tri_both(int a, int b, int c, int n, int k, double* score) {
  const MovingRows rows(a, b, gnumrecs[k]);
  return shift_rows(rows, a, a, b, c, n, k, score, 0);
}
int adjust_trasy_3d_tri_both(int a, int b, int c, int n, int k, double* score) {
  const MovingRows rows(a, b, gnumrecs[k]);
  return shift_rows(rows, a, a, b, c, n, k, score, 1);
}
int adjust_trasz_3d_tri_both(int a, int b, int c, int n, int k, double* score) {
  const MovingRows rows(a, b, gnumrecs[k]);
  return shift_rows(rows, a, a, b, c, n, k, score, 2);
}
