// Pairwise linear-distance alignment ("lmrealign pairlin", with changes of
// size "!" and without) on exact copies of the reference: every copy turned
// (half a turn included, about any axis in 3-D), scaled and shifted comes
// back onto the reference, and no configuration is ever shrunk to a point.
// The exact answer is known: each copy's points are the reference's. Noisy
// copies are compared with their least-squares superimposition, worked out
// here on its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/alignment.h"
#include "landmarks/landmark_tables.h"
#include "tests/support/test_session.h"

namespace {

struct Point {
  double x = 0, y = 0, z = 0;
};

// Rotation of p by angle a about the unit axis u (Rodrigues' formula).
Point turned(const Point& p, const Point& u, double a) {
  const double c = std::cos(a), s = std::sin(a), d = u.x * p.x + u.y * p.y + u.z * p.z;
  const Point cross{u.y * p.z - u.z * p.y, u.z * p.x - u.x * p.z, u.x * p.y - u.y * p.x};
  return {p.x * c + cross.x * s + u.x * d * (1 - c), p.y * c + cross.y * s + u.y * d * (1 - c),
          p.z * c + cross.z * s + u.z * d * (1 - c)};
}

// A copy of the reference: turned by angle about axis (about the origin),
// then scaled and shifted.
struct Copy {
  Point axis;
  double angle, scale;
  Point shift;
};

Point copied(const Point& p, const Copy& c) {
  const Point r = turned(p, c.axis, c.angle);
  return {r.x * c.scale + c.shift.x, r.y * c.scale + c.shift.y, r.z * c.scale + c.shift.z};
}

// An exact copy comes back onto the reference within this, per coordinate.
constexpr double CLOSE = 1e-6;

class PairlinCopies : public QuietInterpreterTest {
 protected:
  // Reads the reference T0 and the taxa T1, T2, ... (at least 4 taxa, the
  // last row repeated) as one configuration and aligns them with
  // "lmrealign [T0] <options>".
  void align(int dims, const std::vector<std::vector<Point>>& rows, const std::string& options) {
    const int taxa = std::max(static_cast<int>(rows.size()), 4);
    std::ostringstream data;
    data.precision(17);
    data << "xread\n1 " << taxa << "\n&[landmark " << dims << "D]\n";
    for (int t = 0; t < taxa; ++t) {
      data << "T" << t;
      for (const Point& p : rows[static_cast<size_t>(std::min(t, static_cast<int>(rows.size()) - 1))]) {
        data << " " << p.x << "," << p.y;
        if (dims == 3) data << "," << p.z;
      }
      data << "\n";
    }
    data << ";\nproc/;\n";
    const std::string path = ::testing::TempDir() + "pairlin_copies_" + std::to_string(getpid()) + ".xol";
    std::ofstream(path) << data.str();
    run("proc " + path + ";");
    const std::vector<std::string> lines = run("lmrealign [T0] " + options + ";");
    ASSERT_TRUE(mentions(lines, "Landmark matrix modified for 1 configuration(s)")) << options << window.all();
  }

  // Aligns exact copies of the reference (random points unless given; point
  // `missing` of every copy written as missing) and checks every point of
  // every copy: the missing one keeps its mark.
  void check(int dims, const std::vector<Copy>& copies, unsigned seed, std::vector<Point> ref = {},
             const std::string& options = "pairlin !", int missing = -1) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-10, 10);
    if (ref.empty()) {
      ref.resize(9);
      for (Point& p : ref) p = {u(gen), u(gen), dims == 3 ? u(gen) : 0};
    }
    std::vector<std::vector<Point>> rows{ref};
    for (const Copy& c : copies) {
      rows.emplace_back();
      for (const Point& p : ref) rows.back().push_back(copied(p, c));
      if (missing >= 0) rows.back()[static_cast<size_t>(missing)] = {LAND_MISSING, LAND_MISSING, LAND_MISSING};
    }
    align(dims, rows, options);
    for (int t = 1; t < nt; ++t) {
      const LandCoord* got = land_matrix[t][0].points;
      for (size_t i = 0; i < ref.size(); ++i) {
        if (static_cast<int>(i) == missing) {
          EXPECT_EQ(got[i].x, LAND_MISSING) << options << ": taxon " << t << " point " << i;
          continue;
        }
        EXPECT_NEAR(got[i].x, ref[i].x, CLOSE) << options << ": taxon " << t << " point " << i;
        EXPECT_NEAR(got[i].y, ref[i].y, CLOSE) << options << ": taxon " << t << " point " << i;
        EXPECT_NEAR(got[i].z, ref[i].z, CLOSE) << options << ": taxon " << t << " point " << i;
      }
    }
  }
};

constexpr double PI = std::numbers::pi;
const Point Z{0, 0, 1};

// The copies of a table, in 2-D and 3-D, with changes of size ("!") and
// without, with turns skipped ("="): half turns, any angle, sizes 0.5 and 3,
// shifts.
struct CopiesCase {
  const char* name;
  int dims;
  const char* options;
  std::vector<Copy> copies;
  std::vector<Point> ref;  // random points when empty
  unsigned seed = 5;       // of the random points
  int missing = -1;        // a point missing in every copy (-1: none)
};

// A configuration whose copies turned by half a turn used to fit best by
// shrinking to a point.
const std::vector<Point> INVITES_SHRINKING{{0, 9}, {-7, 9}, {-4, -2}, {7, -2}, {1, -9}, {5, 1}, {-3, 6}, {-4, -1}};
const double R3 = 1 / std::sqrt(3.0);

const CopiesCase COPIES_CASES[] = {
    {"PlaneResized",
     2,
     "pairlin !",
     {{Z, PI, 1, {4, -31}},
      {Z, PI, 2.5, {-3, 7}},
      {Z, -PI, 0.4, {0, 0}},
      {Z, 0.3, 1.7, {5, -2}},
      {Z, 2.0, 0.6, {-8, 1}},
      {Z, -2.5, 3, {20, 20}},
      {Z, 1.0, 1, {0.5, 0.25}},
      {Z, 1.0, 0.5, {0.5, 0.25}}},
     {},
     3},
    {"PlaneHalfTurnsInvitingShrinking",
     2,
     "pairlin !",
     {{Z, PI, 1, {4, -22}}, {Z, PI, 2, {1, 1}}, {Z, -PI, 0.5, {-6, 3}}, {Z, 3.0, 1.2, {2, -5}}, {Z, 3.0, 3, {2, -5}}},
     INVITES_SHRINKING,
     1},
    {"PlaneRigid",
     2,
     "pairlin",
     {{Z, PI, 1, {4, -31}}, {Z, -PI, 1, {0, 0}}, {Z, 0.3, 1, {5, -2}}, {Z, 2.0, 1, {-8, 1}}, {Z, -2.5, 1, {20, 20}}},
     {}},
    {"PlaneRigidHalfTurnsInvitingShrinking",
     2,
     "pairlin",
     {{Z, PI, 1, {4, -22}}, {Z, 3.0, 1, {2, -5}}},
     INVITES_SHRINKING},
    {"PlaneShiftedOnly", 2, "pairlin =", {{Z, 0, 1, {4, -31}}, {Z, 0, 1, {-0.25, 7}}}, {}},
    {"PlaneShiftedAndResized", 2, "pairlin = !", {{Z, 0, 0.5, {4, -31}}, {Z, 0, 3, {-0.25, 7}}}, {}},
    {"SpaceResized",
     3,
     "pairlin !",
     {{{1, 0, 0}, PI, 1.5, {3, -4, 5}},
      {{0, 1, 0}, PI, 0.7, {-1, 2, 0}},
      {{0, 0, 1}, PI, 2, {0, 0, -6}},
      {{R3, R3, R3}, 0.4, 1.3, {2, 2, 2}},
      {{0, 0, 1}, 0.2, 1, {1, -1, 0.5}},
      {{0, 1, 0}, PI, 0.5, {-1, 2, 0}},
      {{R3, -R3, R3}, 2.6, 0.5, {-7, 1, 3}},
      {{0, 0, 1}, 0.2, 3, {1, -1, 0.5}}},
     {},
     5},
    {"SpaceRigid",
     3,
     "pairlin",
     {{{1, 0, 0}, PI, 1, {3, -4, 5}},
      {{0, 1, 0}, PI, 1, {-1, 2, 0}},
      {{0, 0, 1}, PI, 1, {0, 0, -6}},
      {{R3, R3, R3}, 0.4, 1, {2, 2, 2}},
      {{R3, -R3, R3}, 2.6, 1, {-7, 1, 3}}},
     {}},
    {"SpaceShiftedOnly", 3, "pairlin =", {{Z, 0, 1, {3, -4, 5}}, {Z, 0, 1, {-0.5, 20, 0}}}, {}},
    {"PlaneResizedWithAMissingPoint", 2, "pairlin !", {{Z, PI, 3, {4, -31}}, {Z, 0.3, 0.5, {5, -2}}}, {}, 5, 3},
    {"SpaceResizedWithAMissingPoint",
     3,
     "pairlin !",
     {{{0, 1, 0}, PI, 3, {-1, 2, 0}}, {{R3, -R3, R3}, 2.6, 0.5, {-7, 1, 3}}},
     {},
     5,
     3},
};

class PairlinCopiesTable : public PairlinCopies, public ::testing::WithParamInterface<CopiesCase> {};

TEST_P(PairlinCopiesTable, ComeBackOntoTheReference) {
  const CopiesCase& c = GetParam();
  check(c.dims, c.copies, c.seed, c.ref, c.options, c.missing);
}

INSTANTIATE_TEST_SUITE_P(Copies, PairlinCopiesTable, ::testing::ValuesIn(COPIES_CASES),
                         [](const ::testing::TestParamInfo<CopiesCase>& c) { return c.param.name; });

// The least-squares superimposition of the moving points on the reference,
// turned and resized, worked out here on its own: in the plane from the
// angle of the complex cross sum, in space from the polar factor of the
// cross-covariance matrix (Newton's iteration X <- (X + X^-T) / 2), a proper
// turn for copies that are not mirrored.
std::vector<Point> procrustes(const std::vector<Point>& ref, const std::vector<Point>& moving, int dims) {
  const double count = static_cast<double>(ref.size());
  Point cr, cm;
  for (size_t i = 0; i < ref.size(); ++i) {
    cr = {cr.x + ref[i].x / count, cr.y + ref[i].y / count, cr.z + ref[i].z / count};
    cm = {cm.x + moving[i].x / count, cm.y + moving[i].y / count, cm.z + moving[i].z / count};
  }
  double m[3][3] = {}, spread = 0;  // m[r][c]: sum of reference r times moving c
  for (size_t i = 0; i < ref.size(); ++i) {
    const double a[3] = {moving[i].x - cm.x, moving[i].y - cm.y, moving[i].z - cm.z};
    const double b[3] = {ref[i].x - cr.x, ref[i].y - cr.y, ref[i].z - cr.z};
    for (int r = 0; r < 3; ++r) {
      spread += a[r] * a[r];
      for (int c = 0; c < 3; ++c) m[r][c] += b[r] * a[c];
    }
  }
  double turn[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  if (dims == 2) {
    const double angle = std::atan2(m[1][0] - m[0][1], m[0][0] + m[1][1]);
    turn[0][0] = turn[1][1] = std::cos(angle);
    turn[1][0] = std::sin(angle);
    turn[0][1] = -std::sin(angle);
  } else {
    double x[3][3];
    std::copy(&m[0][0], &m[0][0] + 9, &x[0][0]);
    for (int step = 0; step < 200; ++step) {
      const double det = x[0][0] * (x[1][1] * x[2][2] - x[1][2] * x[2][1]) -
                         x[0][1] * (x[1][0] * x[2][2] - x[1][2] * x[2][0]) +
                         x[0][2] * (x[1][0] * x[2][1] - x[1][1] * x[2][0]);
      double inv_t[3][3];  // the inverse transposed: the cofactors over the determinant
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
          inv_t[r][c] = (x[(r + 1) % 3][(c + 1) % 3] * x[(r + 2) % 3][(c + 2) % 3] -
                         x[(r + 1) % 3][(c + 2) % 3] * x[(r + 2) % 3][(c + 1) % 3]) /
                        det;
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) x[r][c] = 0.5 * (x[r][c] + inv_t[r][c]);
    }
    std::copy(&x[0][0], &x[0][0] + 9, &turn[0][0]);
    const double det = x[0][0] * (x[1][1] * x[2][2] - x[1][2] * x[2][1]) -
                       x[0][1] * (x[1][0] * x[2][2] - x[1][2] * x[2][0]) +
                       x[0][2] * (x[1][0] * x[2][1] - x[1][1] * x[2][0]);
    EXPECT_NEAR(det, 1, 1e-9) << "a mirrored copy";
  }
  double along = 0;  // the sum of reference . (turn moving), all about the centroids
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) along += turn[r][c] * m[r][c];
  const double scale = along / spread;
  std::vector<Point> out;
  for (const Point& p : moving) {
    const double a[3] = {p.x - cm.x, p.y - cm.y, p.z - cm.z};
    double b[3];
    for (int r = 0; r < 3; ++r) b[r] = scale * (turn[r][0] * a[0] + turn[r][1] * a[1] + turn[r][2] * a[2]);
    out.push_back({b[0] + cr.x, b[1] + cr.y, b[2] + cr.z});
  }
  return out;
}

double distance(const Point& p, const Point& q) { return std::hypot(p.x - q.x, p.y - q.y, p.z - q.z); }
double summed_distance(const std::vector<Point>& a, const std::vector<Point>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += distance(a[i], b[i]);
  return sum;
}

// Sixty noisy copies of one configuration, turned any way (every fifth by
// half a turn), resized from 0.5 to 3 and shifted: none shrinks, and each
// lies as close to the reference as its least-squares superimposition does
// (pairlin makes the sum of distances least: the least-squares place is one
// it could have taken) and near that place: the two differ by some of the
// noise (0.2 along each axis), a copy shrunk or turned the wrong way by ten
// times more.
class PairlinNoisyCopies : public PairlinCopies, public ::testing::WithParamInterface<int> {};

TEST_P(PairlinNoisyCopies, NoneShrinksAndEachLiesNearItsLeastSquaresPlace) {
  const int dims = GetParam();
  std::mt19937 gen(71);
  std::uniform_real_distribution<double> u(-10, 10), unit(-1, 1), sizes(0.5, 3);
  std::normal_distribution<double> noise(0, 0.2);
  std::vector<Point> ref(10);
  for (Point& p : ref) p = {u(gen), u(gen), dims == 3 ? u(gen) : 0};
  std::vector<std::vector<Point>> rows{ref};
  for (int t = 1; t <= 60; ++t) {
    Point axis = Z;
    if (dims == 3) {
      axis = {unit(gen), unit(gen), unit(gen)};
      const double length = std::hypot(axis.x, axis.y, axis.z);
      axis = {axis.x / length, axis.y / length, axis.z / length};
    }
    const Copy c{axis, t % 5 == 0 ? PI : PI * unit(gen), sizes(gen), {u(gen), u(gen), dims == 3 ? u(gen) : 0}};
    rows.emplace_back();
    for (const Point& p : ref)
      rows.back().push_back(copied({p.x + noise(gen), p.y + noise(gen), dims == 3 ? p.z + noise(gen) : 0}, c));
  }
  align(dims, rows, "pairlin !");
  auto size_of = [](const std::vector<Point>& points) {
    Point c;
    for (const Point& p : points) c = {c.x + p.x, c.y + p.y, c.z + p.z};
    const double count = static_cast<double>(points.size());
    c = {c.x / count, c.y / count, c.z / count};
    double sum = 0;
    for (const Point& p : points) sum += distance(p, c) * distance(p, c);
    return std::sqrt(sum / count);
  };
  for (int t = 1; t <= 60; ++t) {
    const LandCoord* got = land_matrix[t][0].points;
    std::vector<Point> aligned;
    for (size_t i = 0; i < ref.size(); ++i) aligned.push_back({got[i].x, got[i].y, got[i].z});
    const std::vector<Point> least = procrustes(ref, rows[static_cast<size_t>(t)], dims);
    EXPECT_NEAR(size_of(aligned) / size_of(ref), 1, 0.1) << "taxon " << t;
    EXPECT_LE(summed_distance(aligned, ref), summed_distance(least, ref) * (1 + 1e-9)) << "taxon " << t;
    for (size_t i = 0; i < ref.size(); ++i) EXPECT_LT(distance(aligned[i], least[i]), 1.0) << "taxon " << t;
  }
}

INSTANTIATE_TEST_SUITE_P(Dimensions, PairlinNoisyCopies, ::testing::Values(2, 3),
                         [](const ::testing::TestParamInfo<int>& d) { return d.param == 2 ? "Plane" : "Space"; });

// The long loops of the alignments look at the time-out: with the time out
// from the start (the test's clock), random moves and the tree method stop
// after their first cycle and say why; each configuration keeps what was done.
time_t late_clock() { return time(nullptr) + 100; }

TEST_F(PairlinCopies, AlignmentsStopAtTheTimeOut) {
  check(2, {{{0, 0, 1}, 0.3, 1, {1, 2}}}, 9);
  run("timeout 1;tread (T0 (T1 (T2 T3)));");
  Keep<time_t (*)()> clock(progress_now, late_clock);
  Keep<char> breaks(breakable, 1);
  for (const char* command : {"lmrealign random 100000;", "lmrealign cycles 100000 level 4 tree 0;"}) {
    const std::vector<std::string> lines = run(command);
    EXPECT_TRUE(mentions(lines, "Interrupting search (time is out!)")) << command << window.all();
    EXPECT_LE(workdone, 1) << command;
  }
}

}  // namespace
