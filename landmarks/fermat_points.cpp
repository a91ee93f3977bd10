// Fermat points: the position of least summed distance to three positions,
// in two and three dimensions, found in closed form from the equilateral
// triangles erected on two sides (the vertex itself when the triangle has an
// angle of 120 degrees or more). Missing and coincident inputs have rules of
// their own; where the construction has no answer (a degenerate triangle,
// coordinates out of bounds) a coordinate search finds the point instead.
// Also the refinement of a node with more than two children and the
// search-time bound of the largest Steiner length of three terminals.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "optim/optim.h"
#include "trees/trees.h"

double fermat_scale = 0;
void (*dofermatpoint)(LandCoord*, LandCoord, LandCoord, LandCoord) = dofermatpoint_2d;
void (*fermatpoint)(LandCoord*, LandCoord, LandCoord, LandCoord) = dofermatpoint_2d;
double gloxmin = 0, gloxmax = 0, gloymin = 0, gloymax = 0, glozmin = 0, glozmax = 0;
double itercut = 1e-6;

namespace {

constexpr double EQUILATERAL = 0.866025403783588;  // sine of 60 degrees

double dist2(const LandCoord& a, const LandCoord& b) { return Distanciero_2d(a.x, a.y, b.x, b.y); }

// Makes a take b's value when they differ by less than threshold x the scale
// (written as a product, so that a scale of 0 compares nothing).
void equalize(double& a, double b, double threshold, double scale) {
  if (std::fabs(a - b) < threshold * scale) a = b;
}

// The unit of near-equality of a triangle: the given scale (the largest
// distance between the point's taxa), but never more than the triangle's
// shortest side between present positions. Positions made equal then move by
// a trifle of the triangle itself: with one taxon 1e11 away from the others,
// the scale alone would merge coordinates that lie units apart, and the
// point found would be the Fermat point of another triangle. The sides are
// measured only when some two coordinates lie within threshold x scale (a
// unit of 0 then makes nothing equal).
double near_equality_unit(double scale, double threshold, const LandCoord& a, const LandCoord& b, const LandCoord& c,
                          bool with_z) {
  const double within = threshold * scale;
  auto near = [within](double p, double q, double r) {
    return std::fabs(p - q) < within || std::fabs(p - r) < within || std::fabs(q - r) < within;
  };
  if (!near(a.x, b.x, c.x) && !near(a.y, b.y, c.y) && !(with_z && near(a.z, b.z, c.z))) return 0;
  auto squared = [with_z](const LandCoord& p, const LandCoord& q) {
    const double dx = p.x - q.x, dy = p.y - q.y, dz = with_z ? p.z - q.z : 0;
    return dx * dx + dy * dy + dz * dz;
  };
  const bool pa = !land_missing(a), pb = !land_missing(b), pc = !land_missing(c);
  double shortest = HUGE_VAL;
  if (pa && pb) shortest = std::min(shortest, squared(a, b));
  if (pa && pc) shortest = std::min(shortest, squared(a, c));
  if (pb && pc) shortest = std::min(shortest, squared(b, c));
  return shortest < scale * scale ? std::sqrt(shortest) : scale;
}

LandCoord midpoint(const LandCoord& a, const LandCoord& b, bool with_z) {
  return {(a.x + b.x) / 2, (a.y + b.y) / 2, with_z ? (a.z + b.z) / 2 : a.z};
}

// Angle in degrees from the law of cosines (the cosine kept within -1 and 1).
double angle_radians(double adjacent1, double adjacent2, double opposite) {
  const double cosine =
      (adjacent1 * adjacent1 + adjacent2 * adjacent2 - opposite * opposite) / (2 * adjacent1 * adjacent2);
  return std::acos(std::clamp(cosine, -1.0, 1.0));
}

// The angle at o between the directions to p and to q, in radians, from the
// coordinate differences (their cross and dot products). The law of cosines
// on the squared sides loses a short side next to two long ones (a triangle
// with one vertex far from the other two); this form keeps it.
double vertex_angle(const LandCoord& o, const LandCoord& p, const LandCoord& q) {
  const double ux = p.x - o.x, uy = p.y - o.y, uz = p.z - o.z;
  const double vx = q.x - o.x, vy = q.y - o.y, vz = q.z - o.z;
  const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
  return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), ux * vx + uy * vy + uz * vz);
}

// The vertex of a triangle with an angle of 120 degrees or more: the one
// opposite the longest side.
const LandCoord& wide_vertex(const LandCoord& a, const LandCoord& b, const LandCoord& c, double ab, double ac,
                             double bc) {
  if (ac <= ab) return bc < ab ? c : a;
  return bc < ac ? b : a;
}

// Whether one angle of the triangle is 120 degrees or more (two angles sum below 60).
bool has_wide_angle(double a, double b, double c) { return a + b < 60 || a + c < 60 || c + b < 60; }

// Where the line from p through q meets the line from r through s (false
// when they are parallel).
bool intersect(double px, double py, double qx, double qy, double rx, double ry, double sx, double sy, double* x,
               double* y) {
  const double dx1 = qx - px, dy1 = qy - py, dx2 = sx - rx, dy2 = sy - ry;
  const double den = dx1 * dy2 - dy1 * dx2;
  const double scale = std::max({std::fabs(dx1), std::fabs(dy1)}) * std::max({std::fabs(dx2), std::fabs(dy2)});
  if (!(std::fabs(den) > 1e-14 * scale)) return false;
  const double t = ((rx - px) * dy2 - (ry - py) * dx2) / den;
  *x = px + t * dx1;
  *y = py + t * dy1;
  return std::isfinite(*x) && std::isfinite(*y);
}

double summed(const LandCoord& p, const LandCoord& a, const LandCoord& b, const LandCoord& c, bool with_z) {
  if (with_z) return land_distance(p, a) + land_distance(p, b) + land_distance(p, c);
  return dist2(p, a) + dist2(p, b) + dist2(p, c);
}

// The coordinate search of the point of least summed distance, from the
// centroid: line searches along each axis in turn, with steps halved and
// directions reversed when a move does not help, sweeps repeated until they
// gain less than 1e-7. The incoming position is kept when it was better.
// Sums beyond 1e8 are not fixed to 1e-7 by doubles: there the gains that
// count are a few units in the last place of the sum, or the sweeps would
// run on through rounding noise.
void fermat_by_search(LandCoord* result, const LandCoord& a, const LandCoord& b, const LandCoord& c, bool with_z) {
  const LandCoord incoming = *result;
  const double s0 = summed(incoming, a, b, c, with_z);
  LandCoord p{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, with_z ? (a.z + b.z + c.z) / 3 : incoming.z};
  double previous = s0, s = summed(p, a, b, c, with_z);
  const double gain = std::max(1e-7, 8 * DBL_EPSILON * s);
  for (int sweep = 0; sweep < 1000; ++sweep) {
    for (int axis = 0; axis < (with_z ? 3 : 2); ++axis) {
      double LandCoord::*m = axis == 0 ? &LandCoord::x : axis == 1 ? &LandCoord::y : &LandCoord::z;
      double step = std::min(std::fabs(p.*m - b.*m), std::fabs(p.*m - c.*m));
      double direction = 1;
      double here = summed(p, a, b, c, with_z);
      for (int moves = 0; moves < 100000 && step > 0; ++moves) {
        p.*m += step * direction;
        const double there = summed(p, a, b, c, with_z);
        if (there < here) {
          here = there;
          continue;
        }
        if (there - here < gain) {
          here = there;
          break;
        }
        step /= 2;
        p.*m -= step * direction;
        direction = -direction;
        here = summed(p, a, b, c, with_z);
      }
    }
    s = summed(p, a, b, c, with_z);
    if (!(s - previous < -gain) || sweep + 1 == 1000) break;
    previous = s;
  }
  if (s0 < s || !std::isfinite(s)) {
    *result = incoming;
    return;
  }
  result->x = p.x;
  result->y = p.y;
  if (with_z) result->z = p.z;
}

// Whether a constructed point needs the search instead: when it is not a
// number, or lies beyond +-10000000 outside the box of the triangle (a point
// of least summed distance is inside its triangle; with positions that far
// out, a point inside their box is the construction's own answer).
bool out_of_bounds(const LandCoord& p, const LandCoord& a, const LandCoord& b, const LandCoord& c, bool with_z) {
  auto bad = [](double v) { return !(v <= 10000000 && v >= -10000000); };
  if (!bad(p.x) && !bad(p.y) && !(with_z && bad(p.z))) return false;
  auto outside = [](double v, double u, double w, double t) {
    const double lo = std::min({u, w, t}), hi = std::max({u, w, t}), margin = 1e-9 * (hi - lo);
    return !(v >= lo - margin && v <= hi + margin);
  };
  return outside(p.x, a.x, b.x, c.x) || outside(p.y, a.y, b.y, c.y) || (with_z && outside(p.z, a.z, b.z, c.z));
}

}  // namespace

double Distanciero_2d(double x1, double y1, double x2, double y2) {
  return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}

double land_distance(const LandCoord& a, const LandCoord& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// The Fermat points under a given unit of near-equality.
void fermat_2d(LandCoord* result, LandCoord a, LandCoord b, LandCoord c, double scale) {
  scale = near_equality_unit(scale, 1e-12, a, b, c, false);
  equalize(a.x, b.x, 1e-12, scale);
  equalize(a.y, b.y, 1e-12, scale);
  equalize(a.x, c.x, 1e-12, scale);
  equalize(a.y, c.y, 1e-12, scale);
  equalize(b.x, c.x, 1e-12, scale);
  equalize(b.y, c.y, 1e-12, scale);
  auto put = [result](const LandCoord& p) {
    result->x = p.x;
    result->y = p.y;
  };
  if (land_missing(c)) {
    if (land_missing(a))
      put(b);
    else if (!land_missing(b))
      put(midpoint(a, b, false));
    else
      put(a);
    return;
  }
  if (land_missing(a)) {
    put(land_missing(b) ? c : midpoint(b, c, false));
    return;
  }
  if (land_missing(b)) {
    put(midpoint(a, c, false));
    return;
  }
  const double ab = dist2(a, b), ac = dist2(a, c), bc = dist2(b, c);
  auto same = [](const LandCoord& p, const LandCoord& q) { return p.x == q.x && p.y == q.y; };
  if (same(a, b) || same(a, c)) return put(a);
  if (same(b, c)) return put(b);
  constexpr double DEGREES = 180 / 3.14159;
  const double angle_a = angle_radians(ab, ac, bc) * DEGREES, angle_b = angle_radians(ab, bc, ac) * DEGREES,
               angle_c = angle_radians(ac, bc, ab) * DEGREES;
  if (has_wide_angle(angle_a, angle_b, angle_c)) return put(wide_vertex(a, b, c, ab, ac, bc));

  // P1, the leftmost vertex (the upper one of two); P2 the one along the
  // larger slope from it, P3 the other.
  const LandCoord* v[3] = {&a, &b, &c};
  int first = 0;
  for (int i = 1; i < 3; ++i)
    if (v[i]->x < v[first]->x || (v[i]->x == v[first]->x && v[i]->y > v[first]->y)) first = i;
  const LandCoord& p1 = *v[first];
  const LandCoord& u = *v[(first + 1) % 3];
  const LandCoord& w = *v[(first + 2) % 3];
  auto slope = [&p1](const LandCoord& q) {
    const double dx = q.x - p1.x, dy = q.y - p1.y;
    if (dx == 0) return dy > 0 ? HUGE_VAL : -HUGE_VAL;
    return dy / dx;
  };
  const bool u_steeper = slope(u) > slope(w);
  const LandCoord& p2 = u_steeper ? u : w;
  const LandCoord& p3 = u_steeper ? w : u;
  const double l2 = dist2(p1, p2), l1 = dist2(p1, p3);
  const double t2 = std::atan(slope(p2)), t3 = std::atan(slope(p3));
  const double e1x = p1.x + l2 * (0.5 * std::cos(t2) - EQUILATERAL * std::sin(t2));
  const double e1y = p1.y + l2 * (0.5 * std::sin(t2) + EQUILATERAL * std::cos(t2));
  const double e2x = p1.x + l1 * (0.5 * std::cos(t3) + EQUILATERAL * std::sin(t3));
  const double e2y = p1.y + l1 * (0.5 * std::sin(t3) - EQUILATERAL * std::cos(t3));
  // The lines from each apex to the opposite vertex meet at the Fermat point
  // (taken in point-direction form, which holds for vertical lines too).
  LandCoord f = *result;
  if (!intersect(e1x, e1y, p3.x, p3.y, e2x, e2y, p2.x, p2.y, &f.x, &f.y) || out_of_bounds(f, a, b, c, false)) {
    fermat_by_search(result, a, b, c, false);
    return;
  }
  put(f);
}

void fermat_3d(LandCoord* result, LandCoord a, LandCoord b, LandCoord c, double scale) {
  if (land_missing(c)) {
    if (land_missing(a))
      *result = b;
    else if (land_missing(b))
      *result = a;
    else
      *result = midpoint(a, b, true);
    return;
  }
  scale = near_equality_unit(scale, 1e-10, a, b, c, true);
  equalize(a.x, b.x, 1e-10, scale);
  equalize(a.y, b.y, 1e-10, scale);
  equalize(a.x, c.x, 1e-10, scale);
  equalize(a.y, c.y, 1e-10, scale);
  equalize(b.x, c.x, 1e-10, scale);
  equalize(b.y, c.y, 1e-10, scale);
  equalize(a.z, b.z, 1e-10, scale);
  equalize(c.z, b.z, 1e-10, scale);
  equalize(a.z, c.z, 1e-10, scale);
  if (land_missing(a)) {
    *result = land_missing(b) ? c : midpoint(b, c, true);
    return;
  }
  if (land_missing(b)) {
    *result = midpoint(a, c, true);
    return;
  }
  const double ab = land_distance(a, b), ac = land_distance(a, c), bc = land_distance(b, c);
  auto same = [](const LandCoord& p, const LandCoord& q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
  LandCoord f;
  if (same(a, b) || same(a, c)) {
    f = a;
  } else if (same(b, c)) {
    f = b;
  } else {
    const double ra = vertex_angle(a, b, c), rb = vertex_angle(b, a, c), rc = vertex_angle(c, a, b);
    constexpr double DEGREES = 180 / 3.141592654;
    if (has_wide_angle(ra * DEGREES, rb * DEGREES, rc * DEGREES)) {
      f = wide_vertex(a, b, c, ab, ac, bc);
    } else {
      // The triangle laid into a plane frame: origin O at a vertex whose
      // angle is below 90 degrees, Q along the x axis, P above it. P's
      // place in the frame comes from its projection on OQ (no angle is
      // taken), so that a far P keeps the near geometry.
      const bool wide_a = ra * DEGREES >= 90;
      const LandCoord& o = wide_a ? b : a;
      const LandCoord& q = wide_a ? a : c;
      const LandCoord& p = wide_a ? c : b;
      const double l = wide_a ? ab : ac;
      // Back into space through the frame's axes: u along OQ, v towards P.
      const LandCoord uq{(q.x - o.x) / l, (q.y - o.y) / l, (q.z - o.z) / l};
      const LandCoord rel{p.x - o.x, p.y - o.y, p.z - o.z};
      const double px = rel.x * uq.x + rel.y * uq.y + rel.z * uq.z;
      LandCoord vp{rel.x - px * uq.x, rel.y - px * uq.y, rel.z - px * uq.z};
      const double py = std::sqrt(vp.x * vp.x + vp.y * vp.y + vp.z * vp.z);
      // The apexes of the equilateral triangles on OP (P turned by 60
      // degrees about O, away from Q) and on OQ (away from P).
      const double e1x = 0.5 * px - EQUILATERAL * py, e1y = EQUILATERAL * px + 0.5 * py;
      const double e2x = 0.5 * l, e2y = -EQUILATERAL * l;
      double fx = 0, fy = 0;
      if (py > 0 && intersect(e1x, e1y, l, 0, e2x, e2y, px, py, &fx, &fy)) {
        vp = {vp.x / py, vp.y / py, vp.z / py};
        f = {o.x + fx * uq.x + fy * vp.x, o.y + fx * uq.y + fy * vp.y, o.z + fx * uq.z + fy * vp.z};
      } else {
        f = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
      }
    }
  }
  if (out_of_bounds(f, a, b, c, true)) {
    fermat_by_search(result, a, b, c, true);
    return;
  }
  *result = f;
}

void dofermatpoint_2d(LandCoord* result, LandCoord a, LandCoord b, LandCoord c) {
  fermat_2d(result, a, b, c, fermat_scale);
}
void dofermatpoint_3d(LandCoord* result, LandCoord a, LandCoord b, LandCoord c) {
  fermat_3d(result, a, b, c, fermat_scale);
}

// A worker's Fermat points take the scale of its own point; the serial
// scorer (worker -1) the shared one.
void fermatero_2d(LandCoord* position, int k, LandCoord a, LandCoord b, LandCoord c) {
  fermat_2d(position, a, b, c, k < 0 ? fermat_scale : land_thread_scratch[k].thread_fermat_scale);
}
void fermatero_3d(LandCoord* position, int k, LandCoord a, LandCoord b, LandCoord c) {
  fermat_3d(position, a, b, c, k < 0 ? fermat_scale : land_thread_scratch[k].thread_fermat_scale);
}

void dofermat_for_polytomies(LandPoint* point, int node, int parent, LandCoord* position) {
  const bool with_z = point->dims == 3;
  LandCoord* pos = point->positions;
  auto total = [&] {
    double sum = land_distance(*position, pos[parent]);
    for (int ch = lef[node]; ch >= 0; ch = sis[ch])
      if (ch >= nt || !land_missing(pos[ch])) sum += land_distance(*position, pos[ch]);
    return sum;
  };
  const LandCoord start = *position;
  const double l0 = total();
  double y = 20, z = l0, t = l0;
  const double extent[3] = {gloxmax - gloxmin, gloymax - gloymin, with_z ? glozmax - glozmin : 0};
  for (int sweep = 0; sweep < 10000; ++sweep) {
    for (int axis = 0; axis < 3; ++axis) {
      double LandCoord::*m = axis == 0 ? &LandCoord::x : axis == 1 ? &LandCoord::y : &LandCoord::z;
      double step = extent[axis] / y, direction = 1;
      double before = total();
      for (int moves = 0; moves < 100000 && step > 0; ++moves) {
        (*position).*m += step * direction;
        const double after = total();
        if (after < before) {
          before = after;
          continue;
        }
        if (after - before < itercut / 10000) break;
        step /= 2;
        (*position).*m -= step * direction;
        direction = -direction;
        before = total();
      }
    }
    t = total();
    y += 1;
    if (t - z < itercut / 1000) break;
    z = t;
  }
  if (l0 < t) *position = start;
}

double sch_size_largest_triplet(LandPoint* point) {
  if (!point->positions) return 0;
  fermatpoint = point->dims == 3 ? dofermatpoint_3d : dofermatpoint_2d;
  fermat_scale = point->maxdist;
  const bool with_z = point->dims == 3;
  LandCoord* pos = point->positions;
  auto d = [with_z](const LandCoord& a, const LandCoord& b) {
    return with_z ? land_distance(a, b) : Distanciero_2d(a.x, a.y, b.x, b.y);
  };
  // The root's slot of the search tree serves as scratch.
  LandCoord& scratch = pos[ntax];
  double best = 0;
  for (int i = ntax - 1; i >= 2; --i) {
    if (land_missing(pos[i])) continue;
    for (int j = i - 1; j >= 1; --j) {
      if (land_missing(pos[j])) continue;
      for (int k = j - 1; k >= 0; --k) {
        if (land_missing(pos[k])) continue;
        const double perimeter = d(pos[i], pos[j]) + d(pos[i], pos[k]) + d(pos[j], pos[k]);
        if (best > perimeter) continue;
        fermatpoint(&scratch, pos[i], pos[j], pos[k]);
        best = std::max(best, d(scratch, pos[i]) + d(scratch, pos[j]) + d(scratch, pos[k]));
      }
    }
  }
  return best;
}
