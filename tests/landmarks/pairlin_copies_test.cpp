// Pairwise linear-distance alignment with changes of size ("lmrealign
// pairlin !") on exact copies of the reference: every copy turned (half a
// turn included, about any axis in 3-D), scaled and shifted comes back onto
// the reference, and no configuration is ever shrunk to a point. The exact
// answer is known: each copy's points are the reference's.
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

// The searches end at their own tolerances (changes of size by 1.2e-5 of
// the size, turns of about 1e-6, a pass gaining less than 5e-7 of the
// distance), which leave points within about 1e-4 of the reference here.
constexpr double CLOSE = 1e-3;

class PairlinCopies : public QuietInterpreterTest {
 protected:
  // Reads the reference T0 (random points) and its copies T1, T2, ..., aligns
  // them with "lmrealign [T0] pairlin !" and checks every point of every copy.
  void check(int dims, const std::vector<Copy>& copies, unsigned seed, std::vector<Point> ref = {}) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-10, 10);
    if (ref.empty()) {
      ref.resize(9);
      for (Point& p : ref) p = {u(gen), u(gen), dims == 3 ? u(gen) : 0};
    }
    const int taxa = static_cast<int>(copies.size()) + 1;
    std::ostringstream data;
    data.precision(17);
    data << "xread\n1 " << std::max(taxa, 4) << "\n&[landmark " << dims << "D]\n";
    auto write = [&](int t, const std::vector<Point>& points) {
      data << "T" << t;
      for (const Point& p : points) {
        data << " " << p.x << "," << p.y;
        if (dims == 3) data << "," << p.z;
      }
      data << "\n";
    };
    write(0, ref);
    for (int t = 1; t < std::max(taxa, 4); ++t) {
      const Copy& c = copies[static_cast<size_t>(std::min(t, taxa - 1) - 1)];
      std::vector<Point> points;
      for (const Point& p : ref) {
        const Point r = turned(p, c.axis, c.angle);
        points.push_back({r.x * c.scale + c.shift.x, r.y * c.scale + c.shift.y, r.z * c.scale + c.shift.z});
      }
      write(t, points);
    }
    data << ";\nproc/;\n";
    const std::string path = ::testing::TempDir() + "pairlin_copies_" + std::to_string(getpid()) + ".xol";
    std::ofstream(path) << data.str();
    run("proc " + path + ";");
    const std::vector<std::string> lines = run("lmrealign [T0] pairlin !;");
    ASSERT_TRUE(mentions(lines, "Landmark matrix modified for 1 configuration(s)")) << window.all();
    for (int t = 1; t < nt; ++t) {
      const LandCoord* got = land_matrix[t][0].points;
      for (size_t i = 0; i < ref.size(); ++i) {
        EXPECT_NEAR(got[i].x, ref[i].x, CLOSE) << "taxon " << t << " point " << i;
        EXPECT_NEAR(got[i].y, ref[i].y, CLOSE) << "taxon " << t << " point " << i;
        EXPECT_NEAR(got[i].z, ref[i].z, CLOSE) << "taxon " << t << " point " << i;
      }
    }
  }
};

constexpr double PI = std::numbers::pi;

TEST_F(PairlinCopies, TurnedScaledAndShiftedIn2D) {
  const Point z{0, 0, 1};
  check(2,
        {{z, PI, 1, {4, -31}},
         {z, PI, 2.5, {-3, 7}},
         {z, -PI, 0.4, {0, 0}},
         {z, 0.3, 1.7, {5, -2}},
         {z, 2.0, 0.6, {-8, 1}},
         {z, -2.5, 3, {20, 20}},
         {z, 1.0, 1, {0.5, 0.25}}},
        3);
}

// A configuration whose copies turned by half a turn used to fit best by
// shrinking to a point.
TEST_F(PairlinCopies, HalfTurnsOfAConfigurationThatInvitesShrinking) {
  const std::vector<Point> ref{{0, 9}, {-7, 9}, {-4, -2}, {7, -2}, {1, -9}, {5, 1}, {-3, 6}, {-4, -1}};
  const Point z{0, 0, 1};
  check(2, {{z, PI, 1, {4, -22}}, {z, PI, 2, {1, 1}}, {z, -PI, 0.5, {-6, 3}}, {z, 3.0, 1.2, {2, -5}}}, 1, ref);
}

TEST_F(PairlinCopies, TurnedScaledAndShiftedIn3D) {
  const double r = 1 / std::sqrt(3.0);
  check(3,
        {{{1, 0, 0}, PI, 1.5, {3, -4, 5}},
         {{0, 1, 0}, PI, 0.7, {-1, 2, 0}},
         {{0, 0, 1}, PI, 2, {0, 0, -6}},
         {{r, r, r}, 0.4, 1.3, {2, 2, 2}},
         {{0, 0, 1}, 0.2, 1, {1, -1, 0.5}}},
        5);
}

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
