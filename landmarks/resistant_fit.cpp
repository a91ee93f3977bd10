// Resistant fit of a two-dimensional configuration against a reference
// taxon: every other taxon's copy is scaled (when changes of size are
// allowed), turned and shifted by repeated medians over pairs of the
// landmarks it shares with the reference.
#include <cmath>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/alignment.h"
#include "landmarks/landmarks.h"

namespace {

// The first taxon whose copy of configuration k has its first landmark present (-1: none).
int first_taxon_with_first_landmark(int k) {
  for (int t = 0; t < nt; ++t) {
    const LandCoord* p = land_matrix[t][k].points;
    if (p && land_present(p[0])) return t;
  }
  return -1;
}

// The circular mean of the differences a[i] - b[i] (0 when they cancel out),
// the centre about which each difference is brought within half a turn.
double mean_direction(const std::vector<double>& differences) {
  double s = 0, c = 0;
  for (double d : differences) s += std::sin(d), c += std::cos(d);
  return s == 0 && c == 0 ? 0 : std::atan2(s, c);
}

}  // namespace

double sizeate(const LandCoord* R, const LandCoord* T, double* pair_values, double* values, int m) {
  // A pair that coincides in T has no ratio; a landmark without ratios gives no value.
  int count = 0;
  for (int i = 0; i < m; ++i) {
    int pairs = 0;
    for (int j = 0; j < m; ++j) {
      if (j == i) continue;
      const double d = distancia(&T[i], &T[j]);
      if (d > 0) pair_values[pairs++] = distancia(&R[i], &R[j]) / d;
    }
    if (pairs) values[count++] = medianeer(pair_values, pairs);
  }
  return count ? medianeer(values, count) : 1;
}

double girate(const LandCoord* R, const LandCoord* T, double* pair_values, double* values, int m) {
  // The direction of a pair that coincides in R or in T is undefined: the
  // pair is left out. Each difference is taken within half a turn of the
  // differences' mean direction, so that directions either side of the
  // axis (or of a half turn) compare as the near angles they are.
  std::vector<double> all;
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < m; ++j) {
      if (j == i || distancia(&R[i], &R[j]) == 0 || distancia(&T[i], &T[j]) == 0) continue;
      all.push_back(std::atan2(R[j].y - R[i].y, R[j].x - R[i].x) - std::atan2(T[j].y - T[i].y, T[j].x - T[i].x));
    }
  const double centre = mean_direction(all);
  int count = 0;
  for (int i = 0; i < m; ++i) {
    int pairs = 0;
    for (int j = 0; j < m; ++j) {
      if (j == i || distancia(&R[i], &R[j]) == 0 || distancia(&T[i], &T[j]) == 0) continue;
      const double a = std::atan2(R[j].y - R[i].y, R[j].x - R[i].x);
      const double b = std::atan2(T[j].y - T[i].y, T[j].x - T[i].x);
      pair_values[pairs++] = centre + wrap_angle(a - b - centre);
    }
    if (pairs) values[count++] = medianeer(pair_values, pairs);
  }
  return count ? medianeer(values, count) : 0;
}

void pairwise_realign(int ref, int k) {
  if (landims[k] == 3) errmsg("Sorry, cannot realign 3D characters with RFTRA");
  const LandCoord* first = land_matrix[ref][k].points;
  if (!first || !land_present(first[0])) {
    const int other = first_taxon_with_first_landmark(k);
    if (other < 0) return;
    if (!warnd_4_missing)
      warnem(
          "Configurations where reference taxon is missing\nwill be aligned by reference to the first\nnon-missing "
          "taxon in the configuration.");
    warnd_4_missing = 1;
    ref = other;
  }
  const int n = gnumrecs[k];
  ArenaMark scratch;
  LandCoord* R = scratch.take<LandCoord>(n);
  LandCoord* T = scratch.take<LandCoord>(n);
  double* values = scratch.take<double>(n);
  double* differences = scratch.take<double>(n);
  double* pair_values = scratch.take<double>(n);
  const LandCoord* reference = land_matrix[ref][k].points;
  for (int t = 0; t < nt; ++t) {
    LandCoord* copy = land_matrix[t][k].points;
    if (t == ref || !copy) continue;
    int m = 0;
    for (int i = 0; i < n; ++i)
      if (land_present(reference[i]) && land_present(copy[i])) R[m] = reference[i], T[m++] = copy[i];
    // Fewer than two shared landmarks give no fit: the taxon stays as it is.
    if (m < 2) continue;
    if (sizing_on) {
      const double f = sizeate(R, T, pair_values, values, m);
      if (std::isfinite(f) && f > 0) {
        for (int i = 0; i < m; ++i) T[i].x *= f, T[i].y *= f;
        for (int i = 0; i < n; ++i)
          if (land_present(copy[i])) copy[i].x *= f, copy[i].y *= f;
      }
    }
    const double theta = girate(R, T, pair_values, values, m);
    for (int i = 0; i < m; ++i) rotate_in_plane(T[i], theta);
    for (int i = 0; i < n; ++i)
      if (land_present(copy[i])) rotate_in_plane(copy[i], theta);
    for (int i = 0; i < m; ++i) differences[i] = R[i].x - T[i].x;
    const double dx = medianeer(differences, m);
    for (int i = 0; i < m; ++i) differences[i] = R[i].y - T[i].y;
    const double dy = medianeer(differences, m);
    for (int i = 0; i < n; ++i)
      if (land_present(copy[i])) copy[i].x += dx, copy[i].y += dy;
  }
}
