// The geometry that every alignment method works with: the working table of
// one configuration and its row centres, rotations of a row by a step of a
// fixed table or by any angle, translations, changes of size, distances
// between rows, medians, and the landmark score of the table on a tree.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/alignment.h"
#include "landmarks/landmarks.h"
#include "trees/trees.h"

AlignmentState alignment;
LandCell* tot_land_matrix = nullptr;

namespace {

// The row's points, or null when the row has none.
LandCoord* row_points(int r) { return tot_land_matrix ? tot_land_matrix[r].points : nullptr; }

// The number of points of a row: those of its cell, or of the configuration
// being aligned when the cell does not say.
int row_count(int r) {
  const LandCell& cell = tot_land_matrix[r];
  return cell.count > 0 ? cell.count : (gcurconf >= 0 && gcurconf < landnc ? gnumrecs[gcurconf] : 0);
}

// Each coordinate of the product of the matrix and the point, added up in
// the order of the matrix's columns.
void matXvect(double** m, LandCoord& p) {
  const double in[3] = {p.x, p.y, p.z};
  double out[3];
  for (int i = 0; i < 3; ++i) {
    double v = 0;
    for (int j = 0; j < 3; ++j) v += m[i][j] * in[j];
    out[i] = v;
  }
  p = {out[0], out[1], out[2]};
}

// Turns row r about its centre with the matrix m, whose angle's cosine c and
// sine s are written first at the places the axis takes them.
enum class Axis { X, Y, Z };
void turn_row(int r, Axis axis, double c, double s) {
  LandCoord* p = row_points(r);
  if (!p) return;
  const int n = row_count(r);
  const LandCoord centre = centerpts ? centerpts[r] : LandCoord{};
  double** m = nullptr;
  switch (axis) {
    case Axis::X:
      m = ma_rotaX;
      m[1][1] = c, m[1][2] = s, m[2][1] = -s, m[2][2] = c;
      break;
    case Axis::Y:
      m = ma_rotaY;
      m[0][0] = c, m[0][2] = s, m[2][0] = -s, m[2][2] = c;
      break;
    case Axis::Z:
      m = ma_rotaZ;
      m[0][0] = c, m[0][1] = -s, m[1][0] = s, m[1][1] = c;
      break;
  }
  for (int i = 0; i < n; ++i) {
    if (!land_present(p[i])) continue;
    p[i].x -= centre.x, p[i].y -= centre.y, p[i].z -= centre.z;
    matXvect(m, p[i]);
    p[i].x += centre.x, p[i].y += centre.y, p[i].z += centre.z;
  }
}

// Cosine and sine of rotation step s (negative: the opposite turn).
void step_angle(int s, double& c, double& sn) {
  if (s > 0) {
    c = cosenos[s], sn = senos[s];
  } else {
    c = cosenos_neg[-s], sn = senos_neg[-s];
  }
}

}  // namespace

void trigo() {
  cosenos = loram_of<double>(20);
  senos = loram_of<double>(20);
  cosenos_neg = loram_of<double>(20);
  senos_neg = loram_of<double>(20);
  cosenos[0] = cosenos_neg[0] = 1;
  senos[0] = senos_neg[0] = 0;
  double angle = 0.25;
  for (int s = 1; s < 20; ++s, angle /= 2) {
    double sn, c;
    sincos(angle, &sn, &c);
    cosenos[s] = cosenos_neg[s] = c;
    senos[s] = sn;
    senos_neg[s] = -sn;
  }
}

void initialize_ma_rota() {
  trigo();
  ma_rotaX = reinterpret_cast<double**>(zloray(3, 3, sizeof(double)));
  ma_rotaY = reinterpret_cast<double**>(zloray(3, 3, sizeof(double)));
  ma_rotaZ = reinterpret_cast<double**>(zloray(3, 3, sizeof(double)));
  ma_rotaX[0][0] = 1;  // the other entries of the fixed axis stay 0
  ma_rotaY[1][1] = 1;
  ma_rotaZ[2][2] = 1;
}

void fillcenterpts(int rows, int n) {
  for (int r = 0; r < rows; ++r) {
    const LandCoord* p = row_points(r);
    if (!p) continue;
    double x = 0, y = 0, z = 0;
    int present = 0;
    for (int i = n - 1; i >= 0; --i) {
      if (!land_present(p[i])) continue;
      x += p[i].x, y += p[i].y, z += p[i].z;
      ++present;
    }
    // A row with no point present has nothing to turn: its centre is left at the origin.
    centerpts[r] = present ? LandCoord{x / present, y / present, z / present} : LandCoord{};
  }
}

void yira_3DX(int s, int r) {
  double c, sn;
  step_angle(s, c, sn);
  turn_row(r, Axis::X, c, sn);
}
void yira_3DY(int s, int r) {
  double c, sn;
  step_angle(s, c, sn);
  turn_row(r, Axis::Y, c, sn);
}
void yira_3DZ(int s, int r) {
  double c, sn;
  step_angle(s, c, sn);
  turn_row(r, Axis::Z, c, sn);
}
void yira_3DX_new(int r, double angle) { turn_row(r, Axis::X, std::cos(angle), std::sin(angle)); }
void yira_3DY_new(int r, double angle) { turn_row(r, Axis::Y, std::cos(angle), std::sin(angle)); }
void yira_3DZ_new(int r, double angle) { turn_row(r, Axis::Z, std::cos(angle), std::sin(angle)); }

void trasl_tresD(int r, double dx, double dy, double dz) {
  LandCoord* p = row_points(r);
  if (!p) return;
  const int n = row_count(r);
  if (centerpts) {
    if (dx != 0) centerpts[r].x += dx;
    if (dy != 0) centerpts[r].y += dy;
    if (dz != 0) centerpts[r].z += dz;
  }
  for (int i = 0; i < n; ++i) {
    if (!land_present(p[i])) continue;
    if (dx != 0) p[i].x += dx;
    if (dy != 0) p[i].y += dy;
    if (dz != 0) p[i].z += dz;
  }
}

void sizeado_3D(int R, int r) {
  const LandCoord* ref = row_points(R);
  LandCoord* p = row_points(r);
  if (!ref || !p) return;
  const int n = row_count(R);
  // The ratio of each pair present in both rows at distinct positions: a
  // pair missing in the reference, or coinciding in the row, has no ratio.
  std::vector<double> values, ratios;
  for (int i = 0; i < n; ++i) {
    if (!land_present(p[i]) || !land_present(ref[i])) continue;
    ratios.clear();
    for (int j = 0; j < n; ++j) {
      if (j == i || !land_present(p[j]) || !land_present(ref[j])) continue;
      const double d = distancia_3D(&p[i], &p[j]);
      if (d > 0) ratios.push_back(distancia_3D(&ref[i], &ref[j]) / d);
    }
    if (!ratios.empty()) values.push_back(medianeer(ratios.data(), static_cast<int>(ratios.size())));
  }
  if (values.empty()) return;  // no defined scale: the size stays
  const double f = medianeer(values.data(), static_cast<int>(values.size()));
  if (!centerpts) errmsg("OOPS!! ... internal error, sizeado_3D called without allocating centerpts");
  if (!std::isfinite(f) || f <= 0) return;
  centerpts[r].x *= f, centerpts[r].y *= f, centerpts[r].z *= f;
  for (int i = 0; i < row_count(r); ++i)
    if (land_present(p[i])) p[i].x *= f, p[i].y *= f, p[i].z *= f;
}

double distancia(const LandCoord* p, const LandCoord* q) {
  if (!p || !q || !land_present(*p) || !land_present(*q)) return 0;
  return std::sqrt((p->x - q->x) * (p->x - q->x) + (p->y - q->y) * (p->y - q->y));
}

double distancia_3D(const LandCoord* p, const LandCoord* q) {
  if (!p || !q || !land_present(*p) || !land_present(*q)) return 0;
  return std::sqrt((p->x - q->x) * (p->x - q->x) + (p->y - q->y) * (p->y - q->y) + (p->z - q->z) * (p->z - q->z));
}

namespace {
// The user weight of a point; a point without one (negative) weighs 1.
double point_weight(const double* w, int i) { return w[i] >= 0 ? w[i] : 1; }
}  // namespace

double confdist(const LandCoord* a, const LandCoord* b, int n) {
  if (!a || !b || n <= 0) return 0;
  const double* w = landuserwts + landstartpoint[global_conf];
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    if (!land_present(a[i]) || !land_present(b[i])) continue;
    const double d = distancia_3D(&a[i], &b[i]);
    sum += std::sqrt(point_weight(w, i) * d * d);
  }
  return sum / n;
}

double confdist_all(const LandCoord* a, const LandCoord* b, int n, int k) {
  if (!a || !b) return 0;
  const double* w = landuserwts + landstartpoint[k];
  const bool flat = landims[k] == 2;
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    if (!land_present(a[i]) || !land_present(b[i])) continue;
    sum += point_weight(w, i) * (flat ? distancia(&a[i], &b[i]) : distancia_3D(&a[i], &b[i]));
  }
  return sum;
}

bool alignment_must_stop() {
  dildit(workdone, worktodo, "Aligning");
  return userstop != 0 || (mytimeout && timed_out_as_search());
}

void ordenar(double* values, int m) {
  for (int pass = 0; pass < m - 1; ++pass)
    for (int i = 0; i + 1 < m - pass; ++i)
      if (values[i] > values[i + 1]) std::swap(values[i], values[i + 1]);
}

double medianeer(double* values, int m) {
  ordenar(values, m);
  if (m % 2) return values[m / 2];
  return 0.5 * (values[m / 2 - 1] + values[m / 2]);
}

double lmscore_on(const int* tree, const std::function<void()>& positions) {
  ArenaMark mark;
  // The packing of the table is scratch: the records in force before come back.
  const Keep<LandPoint*> packed(landlist);
  const Keep<int> packed_count(totpoints);
  loc_landpack(score_conf);
  const Keep<int> plain = keep_dopiwe(0);
  mkoptlist(nodlist, tree);
  reset_landrandseed();
  double total = 0;
  for (int i = 0; i < totpoints; ++i)
    if (landlist[i].positions) total += landoptimize(tree, &landlist[i]);
  if (positions) positions();
  return total;
}

double cur_lmscore(int tree_number) { return lmscore_on(gettre(tree_number)); }

int All_desc(int node, int* list) {
  int head = 0, tail = 0, count = 0;
  htulist[tail++] = node;
  while (head < tail) {
    const int x = htulist[head++];
    if (x < nt) {
      list[count++] = x;
      continue;
    }
    for (int ch = lef[x]; ch >= 0; ch = sis[ch]) htulist[tail++] = ch;
  }
  return count;
}

void rotate_in_plane(LandCoord& p, double angle) {
  const double r = std::sqrt(p.x * p.x + p.y * p.y);
  if (r == 0) return;
  const double phi0 = std::acos(std::clamp(p.x / r, -1.0, 1.0));
  const double phi = p.y < 0 ? -phi0 : phi0;
  double s, c;
  sincos(phi + angle, &s, &c);
  p.x = r * c;
  p.y = r * s;
}

double wrap_angle(double angle) {
  constexpr double turn = 2 * std::numbers::pi;
  angle = std::fmod(angle, turn);
  if (angle > std::numbers::pi) angle -= turn;
  if (angle <= -std::numbers::pi) angle += turn;
  return angle;
}
