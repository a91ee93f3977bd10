// Pairwise linear-distance alignment: every taxon's copy of a configuration
// moved as a rigid body (and resized, when changes of size are allowed) to
// lie as close as a local search gets it to the copy of a reference taxon.
// Two-dimensional configurations are searched by bracketed line searches
// over the weighted sum of distances; three-dimensional ones by stepping
// searches over the mean distance. Trials are undone by writing back the
// saved row (bespoints) and its centre, never by the inverse move.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/alignment_methods.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "landmarks/line_search.h"

LandCoord* bespoints = nullptr;

namespace {

LandCoord* row_points(int r) { return tot_land_matrix[r].points; }

// The size of row r over the points present in it and in row q: the root
// mean square distance of those points from their centroid (0 when none).
double row_size(const LandCoord* r, const LandCoord* q, int n) {
  double x = 0, y = 0, z = 0;
  int count = 0;
  for (int i = 0; i < n; ++i) {
    if (land_missing(r[i]) || land_missing(q[i])) continue;
    x += r[i].x, y += r[i].y, z += r[i].z;
    ++count;
  }
  if (!count) return 0;
  x /= count, y /= count, z /= count;
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    if (land_missing(r[i]) || land_missing(q[i])) continue;
    sum += (r[i].x - x) * (r[i].x - x) + (r[i].y - y) * (r[i].y - y) + (r[i].z - z) * (r[i].z - z);
  }
  return std::sqrt(sum / count);
}

// While sizes may change, the least size that a reduction may leave the row
// being aligned (0: none): this share of the reference's size. A row that
// ends within twice that size has been shrunk to (nearly) a point.
constexpr double LEAST_SIZE_SHARE = 0.01;
double size_floor = 0;

bool below_size_floor(int reference, int row, int n) {
  return size_floor > 0 && row_size(row_points(row), row_points(reference), n) < size_floor;
}

// The row and its centre saved, and given back.
void save_row(int r, int n, LandCoord* centre) {
  std::copy_n(row_points(r), n, bespoints);
  if (centre) *centre = centerpts[r];
}
void restore_row(int r, int n, const LandCoord* centre) {
  std::copy_n(bespoints, n, row_points(r));
  if (centre) centerpts[r] = *centre;
}

// Multiplies x, y and z of every present point of the row (not its centre).
void scale_row(int r, int n, double f) {
  LandCoord* p = row_points(r);
  for (int i = 0; i < n; ++i) {
    if (land_missing(p[i])) continue;
    p[i].x *= f;
    p[i].y *= f;
    p[i].z *= f;
  }
}

double axis_value(const LandCoord& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// Twice the absolute mean of the weighted differences along the axis between
// row t (or a saved state) and the reference, over the points present in
// both, summed from the last point to the first; 0 when none is.
double mean_shift(const LandCoord* reference, const LandCoord* moving, int n, int k, int axis) {
  double sum = 0;
  int count = 0;
  for (int i = n - 1; i >= 0; --i) {
    if (land_missing(reference[i]) || land_missing(moving[i])) continue;
    sum += alignment_weight(k, i) * (axis_value(moving[i], axis) - axis_value(reference[i], axis));
    ++count;
  }
  return count ? 2 * std::fabs(sum / count) : 0;
}

void shift_along(int r, int axis, double by) {
  trasl_tresD(r, axis == 0 ? by : 0, axis == 1 ? by : 0, axis == 2 ? by : 0);
}

// A line search of the two-dimensional path along one axis.
int adjust_shift_new(int reference, int row, double* distance, int k, int axis) {
  const int n = gnumrecs[k];
  LandCoord centre;
  save_row(row, n, &centre);
  auto moved = [&](double by) {
    shift_along(row, axis, by);
    const double s = confdist_all(row_points(reference), row_points(row), n, k);
    restore_row(row, n, &centre);
    return s;
  };
  double tolerance = 0;
  auto widths = [&](double& g, double& h) {
    const double d = mean_shift(row_points(reference), row_points(row), n, k, axis);
    g = d < 0.002 ? 0.001 : d;
    h = tolerance = d < 0.002 ? 1e-7 : d / 10000;
  };
  double where = 0;
  if (!bracketed_line_search(
          *distance, [&](int sign) { return moved(sign * 1e-7); }, moved,
          [&](int sign) { return moved(sign * tolerance); }, widths, &where))
    return 0;
  shift_along(row, axis, where);
  save_row(row, n, nullptr);
  *distance = confdist_all(row_points(reference), row_points(row), n, k);
  return 1;
}

// A stepping search of the three-dimensional path along one axis.
int adjust_shift_3d(int reference, int row, int n, double* distance, int axis) {
  double step = std::max(0.02, mean_shift(row_points(reference), bespoints, n, global_conf, axis));
  bool first_direction = true;
  int run = 0, changed = 0;
  for (int trial = 0; trial < MOST_ALIGNMENT_TRIALS && !alignment_must_stop(); ++trial) {
    const LandCoord centre = centerpts[row];
    shift_along(row, axis, step);
    const double s = confdist(row_points(reference), row_points(row), n);
    if (alignment_gain(s, *distance)) {
      save_row(row, n, nullptr);
      *distance = s;
      changed = 1;
      if (++run > 2) {
        step *= 2;
        run = 0;
      }
      continue;
    }
    restore_row(row, n, &centre);
    run = 0;
    if (first_direction) {
      if (step < 1e-8) break;
      step = -step;
      first_direction = false;
    } else {
      step = -step / 2;
      if (step < 1e-8) break;
      first_direction = true;
    }
  }
  return changed;
}

// The distance of the configuration's path: confdist in 3-D, confdist_all in 2-D.
double path_distance(int reference, int row, int n, int k) {
  return landims[k] == 3 ? confdist(row_points(reference), row_points(row), n)
                         : confdist_all(row_points(reference), row_points(row), n, k);
}

// Copies the taxa's cells of configuration k into their rows.
void fill_rows(int k, int n) {
  for (int t = 0; t < nt; ++t)
    if (land_matrix[t][k].points) std::copy_n(land_matrix[t][k].points, n, row_points(t));
}
void write_rows_back(int k, int n) {
  for (int t = 0; t < nt; ++t)
    if (land_matrix[t][k].points) std::copy_n(row_points(t), n, land_matrix[t][k].points);
}

// A working table of rows rows, the taxa's rows holding room for n points
// (taxa without a cell get no points), with bespoints and the centres.
void set_up_table(ArenaMark& memory, int rows, int k, int n) {
  tot_land_matrix = memory.take<LandCell>(rows);
  for (int r = 0; r < rows; ++r) tot_land_matrix[r] = LandCell{};
  for (int t = 0; t < nt; ++t)
    if (land_matrix[t][k].points) tot_land_matrix[t] = LandCell{memory.take<LandCoord>(n), n};
  bespoints = memory.take<LandCoord>(n);
  centerpts = memory.take<LandCoord>(rows);
  for (int r = 0; r < rows; ++r) centerpts[r] = LandCoord{};
  fill_rows(k, n);
  fillcenterpts(nt, n);
}

bool has_points(int t, int k) { return land_matrix[t][k].points != nullptr; }
bool first_present(int t, int k) { return has_points(t, k) && !land_missing(land_matrix[t][k].points[0]); }

// The local search of the configuration's path from row t's present state;
// its final distance.
double search_from_here(int reference, int t, int n, int k) {
  if (landims[k] != 3) return heuristic42_all(reference, t, n, k);
  pairwise_3d_align(reference, t, n);
  return confdist(row_points(reference), row_points(t), n);
}

// The local searches end at their own tolerances (steps of turns, shifts and
// sizes, a least relative gain of a pass), some way short of the exact
// superimposition. Row t at distance d is therefore also moved by the
// closed-form least-squares superimposition on the reference (with the same
// freedoms: turns unless they are skipped, sizes when they may change), and
// the move is kept when it lowers the path's distance and leaves the row above
// the size floor. A copy of the reference then comes back onto it exactly;
// a noisy one, whose least sum of distances is not its least sum of squares,
// keeps its searched place unless that place was worse. True when kept.
bool closed_form_finish(int reference, int t, int n, int k, double d) {
  LandCoord* row = row_points(t);
  LandFit fit;
  if (!least_squares_fit(row_points(reference), row, n, k, landims[k] == 3 ? 3 : 2, !skip_angling, sizing_on != 0,
                         &fit))
    return false;
  ArenaMark memory;
  LandCoord* before = memory.take<LandCoord>(n);
  std::copy_n(row, n, before);
  const LandCoord centre = centerpts[t];
  for (int i = 0; i < n; ++i)
    if (!land_missing(row[i])) row[i] = fitted(fit, row[i]);
  centerpts[t] = fitted(fit, centre);
  const double moved = path_distance(reference, t, n, k);
  if (alignment_gain(moved, d) && !below_size_floor(reference, t, n)) return true;
  std::copy_n(before, n, row);
  centerpts[t] = centre;
  return false;
}

// Aligns row t of configuration k (n points) on the reference row by the
// configuration's path, finished in closed form; its final distance. After a
// closed-form move the search runs once more from there, in case the move
// took the row out of a poorer local minimum.
double align_from_here(int reference, int t, int n, int k) {
  if (sizing_on) sizeado_3D(reference, t);
  double d = search_from_here(reference, t, n, k);
  if (closed_form_finish(reference, t, n, k, d)) d = search_from_here(reference, t, n, k);
  return d;
}

// Aligns row t on the reference. While sizes may change, a row that does
// not face the reference's way can fit best by shrinking towards a point,
// so the search runs also from the start turned half a turn (about Z in
// 2-D, about each axis in 3-D), and a reduction may not take the row below
// the size floor. The best result that keeps a size is taken; when every one
// ends as (nearly) a point, the row keeps its start, with a warning.
void align_row(int reference, int t, int n, int k) {
  if (!sizing_on) {
    align_from_here(reference, t, n, k);
    return;
  }
  ArenaMark memory;
  LandCoord* start = memory.take<LandCoord>(n);
  LandCoord* best = memory.take<LandCoord>(n);
  std::copy_n(row_points(t), n, start);
  const LandCoord start_centre = centerpts[t];
  LandCoord best_centre = start_centre;
  Keep<double> floor(size_floor, LEAST_SIZE_SHARE * row_size(row_points(reference), row_points(t), n));
  void (*const half_turns[])(int, double) = {nullptr, yira_3DZ_new, yira_3DX_new, yira_3DY_new};
  const int starts = landims[k] == 3 ? 4 : 2;
  double best_distance = 0;
  bool found = false;
  for (int i = 0; i < starts; ++i) {
    if (i) {
      if (alignment_must_stop()) break;
      std::copy_n(start, n, row_points(t));
      centerpts[t] = start_centre;
      half_turns[i](t, std::numbers::pi);
    }
    const double d = align_from_here(reference, t, n, k);
    if (row_size(row_points(t), row_points(reference), n) < 2 * size_floor) continue;
    // A later start replaces an earlier result only when clearly better.
    if (found && !(d < best_distance * (1 - 1e-9))) continue;
    found = true;
    best_distance = d;
    std::copy_n(row_points(t), n, best);
    best_centre = centerpts[t];
  }
  std::copy_n(found ? best : start, n, row_points(t));
  centerpts[t] = found ? best_centre : start_centre;
  if (!found)
    mywarn(
        "Taxon %i (%s) cannot be superimposed on the reference in configuration %i without shrinking it to a "
        "point;\nit is left as it was",
        t, taxname[t], k);
}

}  // namespace

int adjust_angle_3d_new(int reference, int row, double* distance, int k, void (*step_rotation)(int, int)) {
  const int n = gnumrecs[k];
  save_row(row, n, nullptr);
  auto scored = [&] {
    const double s = confdist_all(row_points(reference), row_points(row), n, k);
    restore_row(row, n, nullptr);
    return s;
  };
  auto stepped = [&](int sign) {
    step_rotation(sign * 19, row);
    return scored();
  };
  auto turned = [&](double angle) {
    yira_3DZ_new(row, angle);
    return scored();
  };
  auto widths = [](double& g, double& h) {
    g = std::acos(cosenos[6]);
    h = std::acos(cosenos[19]);
  };
  double where = 0;
  if (!bracketed_line_search(*distance, stepped, turned, stepped, widths, &where)) return 0;
  yira_3DZ_new(row, where);
  save_row(row, n, nullptr);
  *distance = confdist_all(row_points(reference), row_points(row), n, k);
  return 1;
}

int adjust_trasx_3d_new(int reference, int row, double* distance, int k) {
  return adjust_shift_new(reference, row, distance, k, 0);
}
int adjust_trasy_3d_new(int reference, int row, double* distance, int k) {
  return adjust_shift_new(reference, row, distance, k, 1);
}

int adjust_size(int reference, int row, int n, double* distance) {
  int changed = 0;
  for (int trial = 0; trial < 100; ++trial) {
    scale_row(row, n, 1.05);
    const double s = confdist(row_points(reference), row_points(row), n);
    // A trial that brings the distance (nearly) to 0 is kept like any other
    // accepted one, so that the saved row and the distance stay those of the
    // row as it now is.
    if (s < 1e-11 || alignment_gain(s, *distance)) {
      save_row(row, n, nullptr);
      *distance = s;
      changed = 1;
      if (s < 1e-11) break;
      continue;
    }
    restore_row(row, n, nullptr);
    break;
  }
  return changed;
}

int adjust_angle_3d(int reference, int row, int n, double* distance, void (*step_rotation)(int, int)) {
  int s = 1, changed = 0;
  bool first_direction = true;
  for (int trial = 0; trial < MOST_ALIGNMENT_TRIALS && !alignment_must_stop(); ++trial) {
    step_rotation(s, row);
    const double d = confdist(row_points(reference), row_points(row), n);
    if (alignment_gain(d, *distance)) {
      save_row(row, n, nullptr);
      *distance = d;
      changed = 1;
      continue;
    }
    restore_row(row, n, nullptr);
    if (first_direction) {
      s = -s;
      first_direction = false;
    } else {
      s = 1 - s;
      if (s > 19) break;
      first_direction = true;
    }
  }
  return changed;
}

int adjust_trasx_3d(int reference, int row, int n, double* distance) {
  return adjust_shift_3d(reference, row, n, distance, 0);
}
int adjust_trasy_3d(int reference, int row, int n, double* distance) {
  return adjust_shift_3d(reference, row, n, distance, 1);
}
int adjust_trasz_3d(int reference, int row, int n, double* distance) {
  return adjust_shift_3d(reference, row, n, distance, 2);
}

int heuristic_adjust_size(int reference, int row, double* distance, int k) {
  const int n = gnumrecs[k];
  restore_row(row, n, nullptr);
  const double start = path_distance(reference, row, n, k);
  double current = start, e = 0.05;
  bool growing = true;
  for (int trial = 0; trial < MOST_ALIGNMENT_TRIALS && !alignment_must_stop(); ++trial) {
    scale_row(row, n, growing ? 1 + e : 1 - e);
    const double s = path_distance(reference, row, n, k);
    // A reduction that would leave the row (nearly) a point is refused as
    // a worse trial would be: its size may never reach 0.
    if (s < current && (growing || !below_size_floor(reference, row, n))) {
      save_row(row, n, nullptr);
      current = s;
      continue;
    }
    restore_row(row, n, nullptr);
    if (growing) {
      if (!(e > 1e-5)) break;
      growing = false;
    } else {
      e /= 2;
      if (!(e > 1e-5)) break;
      growing = true;
    }
  }
  restore_row(row, n, nullptr);
  *distance = path_distance(reference, row, n, k);
  return *distance != start;
}

double heuristic42_all(int reference, int row, int n, int k) {
  double d = confdist_all(row_points(reference), row_points(row), n, k), prev = d;
  for (int pass = 0; pass < MOST_ALIGNMENT_TRIALS && !alignment_must_stop(); ++pass) {
    int moves = 0;
    if (!skip_angling) moves += adjust_angle_3d_new(reference, row, &d, k, yira_3DZ);
    moves += adjust_trasx_3d_new(reference, row, &d, k);
    moves += adjust_trasy_3d_new(reference, row, &d, k);
    if (sizing_on) moves += heuristic_adjust_size(reference, row, &d, k);
    // A distance of 0 makes the relative gain no number: the pass that
    // moves nothing ends the loop then.
    if (moves == 0 || (prev - d) / prev < 5e-7) break;
    prev = d;
  }
  return d;
}

void pairwise_3d_align(int reference, int row, int n) {
  double d = confdist(row_points(reference), row_points(row), n), prev = d;
  if (!tot_land_matrix[row].points || n == 0) return;
  save_row(row, n, nullptr);
  for (int pass = 0; pass < MOST_ALIGNMENT_TRIALS && !alignment_must_stop(); ++pass) {
    int moves = 0;
    if (sizing_on) moves += adjust_size(reference, row, n, &d);
    if (!skip_angling) {
      moves += adjust_angle_3d(reference, row, n, &d, yira_3DX);
      moves += adjust_angle_3d(reference, row, n, &d, yira_3DY);
      moves += adjust_angle_3d(reference, row, n, &d, yira_3DZ);
    }
    moves += adjust_trasx_3d(reference, row, n, &d);
    moves += adjust_trasy_3d(reference, row, n, &d);
    moves += adjust_trasz_3d(reference, row, n, &d);
    if (sizing_on) moves += heuristic_adjust_size(reference, row, &d, global_conf);
    if (moves == 0 || (prev - d) / prev < 5e-7) break;
    prev = d;
  }
  restore_row(row, n, nullptr);
}

void TresD_aligner(int reference, int k) {
  const int n = gnumrecs[k];
  ArenaMark memory;
  set_up_table(memory, nt, k, n);
  for (int t = 0; t < nt; ++t) {
    if (t == reference || !first_present(t, k)) continue;
    align_row(reference, t, n, k);
  }
  write_rows_back(k, n);
}

void heuristic_alignment(int reference, int k) {
  const int n = gnumrecs[k];
  if (reference < 0 || reference >= nt || !first_present(reference, k)) {
    int found = -1;
    for (int t = 0; t < nt && found < 0; ++t)
      if (first_present(t, k)) found = t;
    if (found < 0) return;
    reference = found;
    if (!warnd_4_missing)
      warnem(
          "Configurations where reference taxon is missing\nwill be aligned by reference to the first\nnon-missing "
          "taxon in the configuration.");
    warnd_4_missing = 1;
  }
  // The caller's table and centres (dataset comparison keeps one of its own)
  // are there again when the alignment returns.
  Keep<LandCell*> table(tot_land_matrix);
  Keep<LandCoord*> centres(centerpts);
  Keep<LandCoord*> saved(bespoints);
  if (landims[k] == 3) {
    TresD_aligner(reference, k);
    return;
  }
  ArenaMark memory;
  set_up_table(memory, nodz, k, n);
  for (int t = 0; t < nt; ++t) {
    if (t == reference || !has_points(t, k)) continue;
    align_row(reference, t, n, k);
  }
  write_rows_back(k, n);
}
