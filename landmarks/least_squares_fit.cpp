// The closed-form least-squares superimposition of one configuration on
// another: the turn, size and shift that make the weighted sum of squared
// distances between their points least. In the plane the best angle and size
// follow from two sums; in space the best turn is the unit quaternion of the
// largest eigenvalue of a symmetric 4x4 matrix of the cross sums, found here
// by Jacobi's method (a proper turn, never a reflection).
#include <cmath>

#include "landmarks/alignment_methods.h"

namespace {

// The eigenvector of the largest eigenvalue of the symmetric matrix a (4x4,
// destroyed), by cyclic Jacobi rotations; the eigenvalue goes to *largest.
void largest_eigenvector(double a[4][4], double v[4], double* largest) {
  double e[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  // A sweep over the six pairs at a time: a few sweeps bring the pairs below
  // rounding; the bound only keeps a matrix holding no number from looping.
  for (int sweep = 0; sweep < 64; ++sweep) {
    double off = 0, all = 0;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) (i == j ? all : off) += a[i][j] * a[i][j];
    all += off;
    if (!(off > 1e-32 * all)) break;
    for (int p = 0; p < 3; ++p)
      for (int q = p + 1; q < 4; ++q) {
        if (a[p][q] == 0) continue;
        const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
        const double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        for (int r = 0; r < 4; ++r) {
          const double arp = a[r][p], arq = a[r][q];
          a[r][p] = c * arp - s * arq;
          a[r][q] = s * arp + c * arq;
        }
        for (int r = 0; r < 4; ++r) {
          const double apr = a[p][r], aqr = a[q][r];
          a[p][r] = c * apr - s * aqr;
          a[q][r] = s * apr + c * aqr;
        }
        for (int r = 0; r < 4; ++r) {
          const double erp = e[r][p], erq = e[r][q];
          e[r][p] = c * erp - s * erq;
          e[r][q] = s * erp + c * erq;
        }
      }
  }
  int best = 0;
  for (int i = 1; i < 4; ++i)
    if (a[i][i] > a[best][best]) best = i;
  for (int i = 0; i < 4; ++i) v[i] = e[i][best];
  *largest = a[best][best];
}

}  // namespace

bool least_squares_fit(const LandCoord* reference, const LandCoord* moving, int n, int k, int dims, bool turn,
                       bool resize, LandFit* fit) {
  // The weighted centroids of the points present in both rows.
  double total = 0;
  LandCoord from{}, to{};
  for (int i = 0; i < n; ++i) {
    if (land_missing(reference[i]) || land_missing(moving[i])) continue;
    const double w = alignment_weight(k, i);
    if (!(w > 0)) continue;
    total += w;
    from.x += w * moving[i].x, from.y += w * moving[i].y, from.z += w * moving[i].z;
    to.x += w * reference[i].x, to.y += w * reference[i].y, to.z += w * reference[i].z;
  }
  if (!(total > 0)) return false;
  from.x /= total, from.y /= total, from.z /= total;
  to.x /= total, to.y /= total, to.z /= total;
  if (dims != 3) from.z = to.z = 0;
  // s[i][j]: the weighted sum of the moving row's coordinate i times the
  // reference's coordinate j, both about their centroids; spread: the
  // weighted sum of the moving row's squared distances from its centroid.
  double s[3][3] = {}, spread = 0;
  for (int i = 0; i < n; ++i) {
    if (land_missing(reference[i]) || land_missing(moving[i])) continue;
    const double w = alignment_weight(k, i);
    if (!(w > 0)) continue;
    const double a[3] = {moving[i].x - from.x, moving[i].y - from.y, dims == 3 ? moving[i].z - from.z : 0};
    const double b[3] = {reference[i].x - to.x, reference[i].y - to.y, dims == 3 ? reference[i].z - to.z : 0};
    for (int r = 0; r < 3; ++r) {
      spread += w * a[r] * a[r];
      for (int c = 0; c < 3; ++c) s[r][c] += w * a[r] * b[c];
    }
  }
  double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  double along = s[0][0] + s[1][1] + s[2][2];  // the sum of b . (turn a)
  if (turn && dims != 3) {
    const double cosine = s[0][0] + s[1][1], sine = s[0][1] - s[1][0];
    const double length = std::hypot(cosine, sine);
    if (length > 0) {
      m[0][0] = m[1][1] = cosine / length;
      m[1][0] = sine / length;
      m[0][1] = -sine / length;
    }
    along = length;
  } else if (turn) {
    double nq[4][4] = {{s[0][0] + s[1][1] + s[2][2], s[1][2] - s[2][1], s[2][0] - s[0][2], s[0][1] - s[1][0]},
                       {s[1][2] - s[2][1], s[0][0] - s[1][1] - s[2][2], s[0][1] + s[1][0], s[2][0] + s[0][2]},
                       {s[2][0] - s[0][2], s[0][1] + s[1][0], -s[0][0] + s[1][1] - s[2][2], s[1][2] + s[2][1]},
                       {s[0][1] - s[1][0], s[2][0] + s[0][2], s[1][2] + s[2][1], -s[0][0] - s[1][1] + s[2][2]}};
    double q[4];
    largest_eigenvector(nq, q, &along);
    const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (!(norm > 0)) return false;
    const double w = q[0] / norm, x = q[1] / norm, y = q[2] / norm, z = q[3] / norm;
    m[0][0] = w * w + x * x - y * y - z * z;
    m[0][1] = 2 * (x * y - w * z);
    m[0][2] = 2 * (x * z + w * y);
    m[1][0] = 2 * (y * x + w * z);
    m[1][1] = w * w - x * x + y * y - z * z;
    m[1][2] = 2 * (y * z - w * x);
    m[2][0] = 2 * (z * x - w * y);
    m[2][1] = 2 * (z * y + w * x);
    m[2][2] = w * w - x * x - y * y + z * z;
  }
  double scale = 1;
  if (resize) {
    // A size of 0 or below (no turn, and a row facing away) is no size.
    if (!(spread > 0) || !(along > 0)) return false;
    scale = along / spread;
  }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) fit->turn[r][c] = m[r][c];
  fit->scale = scale;
  fit->from = from;
  fit->to = to;
  fit->dims = dims;
  return std::isfinite(scale);
}

LandCoord fitted(const LandFit& fit, const LandCoord& p) {
  const double a[3] = {p.x - fit.from.x, p.y - fit.from.y, fit.dims == 3 ? p.z - fit.from.z : 0};
  double b[3];
  for (int r = 0; r < 3; ++r)
    b[r] = fit.scale * (fit.turn[r][0] * a[0] + fit.turn[r][1] * a[1] + fit.turn[r][2] * a[2]);
  return {b[0] + fit.to.x, b[1] + fit.to.y, fit.dims == 3 ? b[2] + fit.to.z : p.z};
}
