// Fermat points of three positions in two and three dimensions, compared
// with the optimum found by Weiszfeld iterations, and the rules for missing,
// coincident, collinear and degenerate inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "landmarks/landmark_tables.h"

namespace {

double summed(const LandCoord& p, const LandCoord& a, const LandCoord& b, const LandCoord& c) {
  return land_distance(p, a) + land_distance(p, b) + land_distance(p, c);
}

// The optimum by Weiszfeld iterations from the centroid, or the best vertex.
LandCoord brute_force(const LandCoord& a, const LandCoord& b, const LandCoord& c) {
  LandCoord best = a;
  for (const LandCoord* v : {&b, &c})
    if (summed(*v, a, b, c) < summed(best, a, b, c)) best = *v;
  LandCoord p{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
  for (int i = 0; i < 200000; ++i) {
    double wx = 0, wy = 0, wz = 0, w = 0;
    bool at_vertex = false;
    for (const LandCoord* v : {&a, &b, &c}) {
      const double d = land_distance(p, *v);
      if (d < 1e-15) {
        at_vertex = true;
        break;
      }
      wx += v->x / d, wy += v->y / d, wz += v->z / d, w += 1 / d;
    }
    if (at_vertex) break;
    const LandCoord next{wx / w, wy / w, wz / w};
    const bool done = land_distance(next, p) < 1e-15;
    p = next;
    if (done) break;
  }
  return summed(p, a, b, c) < summed(best, a, b, c) ? p : best;
}

double widest(const LandCoord& a, const LandCoord& b, const LandCoord& c) {
  return std::max({land_distance(a, b), land_distance(a, c), land_distance(b, c)});
}

LandCoord fermat(bool three_d, const LandCoord& a, const LandCoord& b, const LandCoord& c) {
  fermat_scale = widest(a, b, c);
  LandCoord r{LAND_MISSING, 0, 0};
  (three_d ? dofermatpoint_3d : dofermatpoint_2d)(&r, a, b, c);
  return r;
}

// Random triangles, many of them with an angle of 120 degrees or more: the
// point found sums no more than the optimum and lies on it.
void check_random_triangles(bool three_d) {
  std::mt19937 gen(three_d ? 7 : 3);
  std::uniform_real_distribution<double> u(-50, 50);
  int wide = 0;
  for (int i = 0; i < 1500; ++i) {
    LandCoord a{u(gen), u(gen), three_d ? u(gen) : 0}, b{u(gen), u(gen), three_d ? u(gen) : 0},
        c{u(gen), u(gen), three_d ? u(gen) : 0};
    if (i % 3 == 0) {  // c near the segment ab: a wide angle at c
      const double t = (u(gen) + 50) / 100;
      c = {a.x + t * (b.x - a.x) + u(gen) / 20, a.y + t * (b.y - a.y) + u(gen) / 20,
           three_d ? a.z + t * (b.z - a.z) + u(gen) / 20 : 0};
    }
    if (i % 50 == 1) c.x = a.x;  // construction lines parallel to an axis
    if (i % 50 == 2) b.y = a.y;
    const LandCoord f = fermat(three_d, a, b, c), opt = brute_force(a, b, c);
    const double scale = widest(a, b, c);
    ASSERT_TRUE(std::isfinite(f.x) && std::isfinite(f.y) && std::isfinite(f.z)) << i;
    ASSERT_NEAR(summed(f, a, b, c), summed(opt, a, b, c), 1e-8 * scale) << i;
    ASSERT_LT(land_distance(f, opt), 1e-4 * scale) << i;
    const bool vertex = land_distance(f, a) == 0 || land_distance(f, b) == 0 || land_distance(f, c) == 0;
    wide += vertex;
  }
  EXPECT_GT(wide, 250);  // the vertex rule was met often
}

TEST(FermatPoints, RandomTrianglesMatchTheOptimumIn2D) { check_random_triangles(false); }
TEST(FermatPoints, RandomTrianglesMatchTheOptimumIn3D) { check_random_triangles(true); }

TEST(FermatPoints, SpecialTriangles) {
  const double h = std::sqrt(3.0) / 2;
  struct Case {
    const char* what;
    LandCoord a, b, c, want;
  } cases[] = {
      {"collinear gives the middle", {0, 0, 0}, {4, 0, 0}, {1, 0, 0}, {1, 0, 0}},
      {"collinear on a slant", {0, 0, 0}, {2, 2, 0}, {1, 1, 0}, {1, 1, 0}},
      {"equilateral gives the centre", {0, 0, 0}, {1, 0, 0}, {0.5, h, 0}, {0.5, h / 3, 0}},
      {"130 degrees at the vertex",
       {0, 0, 0},
       {10, 0, 0},
       {10 * std::cos(2.26893), 10 * std::sin(2.26893), 0},
       {0, 0, 0}},
      {"A = B gives A", {2, 3, 0}, {2, 3, 0}, {9, 9, 0}, {2, 3, 0}},
      {"B = C gives B", {0, 0, 0}, {5, 1, 0}, {5, 1, 0}, {5, 1, 0}},
      {"three identical points", {1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0}},
  };
  for (const Case& k : cases)
    for (bool three_d : {false, true}) {
      const LandCoord f = fermat(three_d, k.a, k.b, k.c);
      EXPECT_NEAR(f.x, k.want.x, 1e-9) << k.what << (three_d ? " (3-D)" : "");
      EXPECT_NEAR(f.y, k.want.y, 1e-9) << k.what << (three_d ? " (3-D)" : "");
    }
}

TEST(FermatPoints, MissingInputs) {
  const LandCoord m{LAND_MISSING, LAND_MISSING, LAND_MISSING}, a{0, 0, 0}, b{2, 0, 0}, c{0, 4, 0};
  struct Case {
    LandCoord a, b, c, want;
  } cases[] = {
      {m, b, c, {1, 2, 0}},  // midpoint of B and C
      {m, m, c, c},          // C
      {m, b, m, b},          // B
      {a, m, c, {0, 2, 0}},  // midpoint of A and C
      {a, b, m, {1, 0, 0}},  // midpoint of A and B
      {a, m, m, a},          // A
  };
  for (const Case& k : cases)
    for (bool three_d : {false, true}) {
      fermat_scale = 4;
      LandCoord r{};
      (three_d ? dofermatpoint_3d : dofermatpoint_2d)(&r, k.a, k.b, k.c);
      EXPECT_EQ(r.x, k.want.x);
      EXPECT_EQ(r.y, k.want.y);
    }
  fermat_scale = 0;
  LandCoord r{};
  dofermatpoint_2d(&r, m, m, m);
  EXPECT_TRUE(land_missing(r));  // nothing to go by: the result stays missing
}

TEST(FermatPoints, NearEqualCoordinatesAreMadeEqual) {
  // A lies on the segment BC (an angle of 180 degrees: the result is A) but
  // for its x. An x within 1e-12 x the unit (1e-10 in 3-D) is made B's; the
  // unit is the scale, or the triangle's shortest side when that is
  // shorter, so that beside a far taxon (a scale of 1e11) coordinates units
  // apart stay apart.
  struct Case {
    double scale, x;
    bool three_d;
    double want;
  } cases[] = {
      {10, 5e-12, false, 0}, {10, 5e-11, false, 5e-11}, {1e11, 0.05, false, 0.05},
      {10, 5e-10, true, 0},  {10, 5e-9, true, 5e-9},    {1e11, 5, true, 5},
  };
  for (const Case& k : cases) {
    fermat_scale = k.scale;
    LandCoord r{};
    (k.three_d ? dofermatpoint_3d : dofermatpoint_2d)(&r, {k.x, 0, 0}, {0, 10, 0}, {0, -10, 0});
    EXPECT_EQ(r.x, k.want) << k.scale << " " << k.x << (k.three_d ? " (3-D)" : "");
    EXPECT_EQ(r.y, 0);
  }
}

// Two positions units apart and a third one 1e11 away (the largest distance
// of such a point, and so the scale, is 1e11): the point found is still the
// Fermat point to a small fraction of the near side, as the lengths of such
// landmarks under implied weights (their extra length over the minimum) are
// differences of units between sums of 1e11. (An x below -1000000 marks a
// missing position: the far one lies at positive x.)
TEST(FermatPoints, FarThirdPositionKeepsTheNearGeometry) {
  std::mt19937 gen(13);
  std::uniform_real_distribution<double> u(-10, 10), turn(-1.5, 1.5), tilt(0.1, 3);
  for (bool three_d : {false, true})
    for (int i = 0; i < 300; ++i) {
      const LandCoord a{u(gen), u(gen), three_d ? u(gen) : 0}, b{u(gen), u(gen), three_d ? u(gen) : 0};
      const double t = turn(gen), s = three_d ? tilt(gen) : 1.5707963267948966;
      LandCoord c{1e11 * std::cos(t) * std::sin(s), 1e11 * std::sin(t) * std::sin(s), three_d ? 1e11 * std::cos(s) : 0};
      if (i % 3 == 0) c = {three_d ? 1e6 : 0, 1e11, three_d ? 1e6 : 0};  // far along one axis only
      fermat_scale = 1e11;
      LandCoord f{0, 0, 0};
      (three_d ? dofermatpoint_3d : dofermatpoint_2d)(&f, a, b, c);
      const double near = land_distance(a, b), found = summed(f, a, b, c), best = summed(brute_force(a, b, c), a, b, c);
      ASSERT_LE(found - best, 1e-3 * near + 1e-3) << (three_d ? "3-D " : "2-D ") << i;
    }
}

TEST(FermatPoints, ThreeDimensionsInAPlaneAgreeWithTwo) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> u(-5, 5);
  for (int i = 0; i < 200; ++i) {
    const LandCoord a{u(gen), u(gen), 0}, b{u(gen), u(gen), 0}, c{u(gen), u(gen), 0};
    const LandCoord f2 = fermat(false, a, b, c), f3 = fermat(true, a, b, c);
    EXPECT_NEAR(f2.x, f3.x, 1e-9);
    EXPECT_NEAR(f2.y, f3.y, 1e-9);
    EXPECT_NEAR(f3.z, 0, 1e-9);
  }
}

// Zero, tiny and huge triangles never give a result that is not a number.
TEST(FermatPoints, DegenerateScalesGiveNumbers) {
  const LandCoord cases[][3] = {
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {{0, 0, 0}, {1e-300, 0, 0}, {0, 1e-300, 0}},
      {{1e6, 1e6, 1e6}, {1e6, 1e6 + 1e-9, 1e6}, {1e6 + 1e-9, 1e6, 1e6}},
      {{0, 0, 0}, {1e9, 0, 1}, {0, 1e9, 1}},
      {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}},
      {{0, 0, 0}, {0, 0, 1}, {0, 0, 3}},
  };
  for (double scale : {0.0, 1.0, 1e-300})
    for (const auto& k : cases)
      for (bool three_d : {false, true}) {
        LandCoord a = k[0], b = k[1], c = k[2];
        if (!three_d) a.z = b.z = c.z = 0;  // the 2-D routine reads no z
        fermat_scale = scale;
        LandCoord r{0, 0, 0};
        (three_d ? dofermatpoint_3d : dofermatpoint_2d)(&r, a, b, c);
        EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z));
        const double best = summed(brute_force(a, b, c), a, b, c);
        EXPECT_LE(summed(r, a, b, c), best + 1e-6 * std::max(1.0, widest(a, b, c)));
      }
}

}  // namespace
