// The shortest tree of four positions split {P1, P2} | {P3, P4}, compared
// with a brute-force minimum: for every S2 of a fine grid (refined around the
// best cell) the best S1 is the Fermat point of P1, P2 and S2, whose summed
// distance has a closed form of its own (the sides, or the triangle's sides
// and area); the tree's length is convex in S2, so the grid finds its least.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "landmarks/landmark_tables.h"

namespace {

double dist(const LandCoord& a, const LandCoord& b) { return land_distance(a, b); }

// Least summed distance from a point to a, b and c.
double fermat_sum(const LandCoord& a, const LandCoord& b, const LandCoord& c) {
  const double ab = dist(a, b), ac = dist(a, c), bc = dist(b, c);
  // An angle of 120 degrees or more: the point is that vertex.
  auto wide = [](double x, double y, double opposite) {
    return x > 0 && y > 0 && (x * x + y * y - opposite * opposite) / (2 * x * y) <= -0.5;
  };
  if (wide(ab, ac, bc)) return ab + ac;
  if (wide(ab, bc, ac)) return ab + bc;
  if (wide(ac, bc, ab)) return ac + bc;
  const LandCoord u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
  const LandCoord cross{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  const double area = std::sqrt(cross.x * cross.x + cross.y * cross.y + cross.z * cross.z) / 2;
  return std::sqrt((ab * ab + ac * ac + bc * bc) / 2 + 2 * std::sqrt(3.0) * area);
}

double brute_force(int dims, const LandCoord p[4]) {
  auto length = [&](const LandCoord& s2) { return fermat_sum(p[0], p[1], s2) + dist(s2, p[2]) + dist(s2, p[3]); };
  LandCoord lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
  for (int i = 0; i < 4; ++i) {
    lo = {std::min(lo.x, p[i].x), std::min(lo.y, p[i].y), std::min(lo.z, p[i].z)};
    hi = {std::max(hi.x, p[i].x), std::max(hi.y, p[i].y), std::max(hi.z, p[i].z)};
  }
  const int n = dims == 3 ? 24 : 100;
  LandCoord centre{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
  double span = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z}) + 1e-9;
  double best = 1e300;
  for (int level = 0; level < 40; ++level) {
    const double step = span / n;
    LandCoord at = centre;
    for (int i = -n / 2; i <= n / 2; ++i)
      for (int j = -n / 2; j <= n / 2; ++j)
        for (int k = dims == 3 ? -n / 2 : 0; k <= (dims == 3 ? n / 2 : 0); ++k) {
          const LandCoord s{centre.x + i * step, centre.y + j * step, centre.z + k * step};
          const double l = length(s);
          if (l < best) best = l, at = s;
        }
    // Halving keeps a wide margin around the best cell, which a narrow
    // valley of the length needs.
    centre = at;
    span /= 2;
  }
  return best;
}

struct Four {
  LandPoint point;
  LandCoord p[4];
};

Four four_of(int dims, const LandCoord (&p)[4]) {
  Four f;
  f.point.dims = dims;
  f.point.xmin = f.point.ymin = f.point.zmin = 1e9;
  f.point.xmax = f.point.ymax = f.point.zmax = -1e9;
  double widest = 0;
  for (int i = 0; i < 4; ++i) {
    f.p[i] = p[i];
    if (dims == 2) f.p[i].z = 0;
    f.point.xmin = std::min(f.point.xmin, p[i].x), f.point.xmax = std::max(f.point.xmax, p[i].x);
    f.point.ymin = std::min(f.point.ymin, p[i].y), f.point.ymax = std::max(f.point.ymax, p[i].y);
    f.point.zmin = std::min(f.point.zmin, f.p[i].z), f.point.zmax = std::max(f.point.zmax, f.p[i].z);
    for (int j = 0; j < i; ++j) widest = std::max(widest, dist(f.p[i], f.p[j]));
  }
  f.point.maxdist = widest;
  fermatpoint = dims == 3 ? dofermatpoint_3d : dofermatpoint_2d;
  fermat_scale = widest;
  return f;
}

double steiner(Four& f, LandCoord* s1, LandCoord* s2) {
  return steiner_four(&f.point, s1, s2, f.p[0], f.p[1], f.p[2], f.p[3]);
}

// The length found for random sets of four is never below the least length
// of the split, and above it by less than 1% (two alternation rounds from each
// start do not always settle: 0.63% at worst among these sets, mostly far less).
TEST(SteinerFour, RandomSetsReachTheBruteForceMinimum) {
  for (int dims : {2, 3}) {
    std::mt19937 gen(dims == 2 ? 3 : 4);
    std::uniform_real_distribution<double> u(0, 100);
    double worst = 0;
    for (int round = 0; round < (dims == 2 ? 60 : 25); ++round) {
      const LandCoord p[4] = {
          {u(gen), u(gen), u(gen)}, {u(gen), u(gen), u(gen)}, {u(gen), u(gen), u(gen)}, {u(gen), u(gen), u(gen)}};
      Four f = four_of(dims, p);
      LandCoord s1, s2;
      const double got = steiner(f, &s1, &s2);
      const double best = brute_force(dims, f.p);
      // The length returned is that of the points returned.
      EXPECT_NEAR(got, dist(f.p[0], s1) + dist(f.p[1], s1) + dist(s1, s2) + dist(s2, f.p[2]) + dist(s2, f.p[3]),
                  1e-9 * got);
      EXPECT_GE(got, best - 1e-6 * best) << dims << "-D round " << round;
      EXPECT_LE(got, best * 1.01) << dims << "-D round " << round;
      worst = std::max(worst, got / best - 1);
    }
    RecordProperty(dims == 2 ? "worst_excess_2d" : "worst_excess_3d", std::to_string(worst));
  }
}

TEST(SteinerFour, EdgeCases) {
  const double root3 = std::sqrt(3.0);
  struct Case {
    const char* name;
    int dims;
    LandCoord p[4];
  } const table[] = {
      {"square split along two sides", 2, {{0, 0, 0}, {0, 10, 0}, {10, 0, 0}, {10, 10, 0}}},
      {"P1 = P2", 2, {{3, 4, 0}, {3, 4, 0}, {20, 1, 0}, {9, 17, 0}}},
      {"in a line", 2, {{0, 0, 0}, {2, 1, 0}, {7, 3.5, 0}, {10, 5, 0}}},
      {"in a line in space", 3, {{0, 0, 0}, {1, 2, 3}, {2, 4, 6}, {5, 10, 15}}},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    Four f = four_of(c.dims, c.p);
    LandCoord s1, s2;
    const double got = steiner(f, &s1, &s2);
    if (c.name[0] == 's') {
      EXPECT_NEAR(got, 10 * (1 + root3), 1e-6);
      for (const LandCoord& s : {s1, s2}) {
        EXPECT_NEAR(s.y, 5, 1e-6);
        EXPECT_GT(s.x, 0);
        EXPECT_LT(s.x, 10);
      }
    } else if (c.name[0] == 'P') {
      EXPECT_NEAR(s1.x, 3, 1e-9);
      EXPECT_NEAR(s1.y, 4, 1e-9);
      EXPECT_NEAR(got, fermat_sum(f.p[0], f.p[2], f.p[3]), 1e-6);
    } else {
      EXPECT_NEAR(got, dist(f.p[0], f.p[3]), 1e-9 * got);
    }
  }
}

// In 2-D the z values of the positions take no part.
TEST(SteinerFour, PlaneIgnoresZ) {
  const LandCoord flat[4] = {{1, 2, 0}, {5, 9, 0}, {12, 3, 0}, {8, 14, 0}};
  const LandCoord lifted[4] = {{1, 2, 50}, {5, 9, -3}, {12, 3, 7}, {8, 14, 1}};
  Four a = four_of(2, flat);
  LandCoord a1, a2;
  const double la = steiner(a, &a1, &a2);
  LandPoint box = a.point;
  fermatpoint = dofermatpoint_2d;
  LandCoord b1, b2;
  const double lb = steiner_four(&box, &b1, &b2, lifted[0], lifted[1], lifted[2], lifted[3]);
  EXPECT_EQ(la, lb);
  EXPECT_EQ(a1.x, b1.x);
  EXPECT_EQ(a1.y, b1.y);
  EXPECT_EQ(a2.x, b2.x);
  EXPECT_EQ(a2.y, b2.y);
}

// The point of least summed distance to four positions: the crossing of the
// diagonals of a convex quadrilateral.
TEST(SteinerFour, LeastSummedDistanceOfFour) {
  const LandCoord p[4] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  Four f = four_of(2, p);
  LandCoord r{-5, -5, 0};
  dofermat_for_clipping(&f.point, &r, f.p[0], f.p[1], f.p[2], f.p[3]);
  EXPECT_NEAR(set_to_sum_F(2, &r, f.p[0], f.p[1], f.p[2], f.p[3]), 4 * std::sqrt(50.0), 1e-3);
}

}  // namespace
