// Alignment by pairwise linear distances: copies of the reference taxon's
// configuration that were turned, shifted (and resized) come back onto it;
// missing points, a missing reference and the caller's working table are
// dealt with as the method promises.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "landmarks/alignment_methods.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "tests/support/test_session.h"

namespace {

using Shape = std::vector<LandCoord>;

// An irregular shape of five points, in the plane and in space.
const Shape flat = {{0, 0, 0}, {1.2, 0.1, 0}, {0.9, 1.1, 0}, {-0.3, 0.8, 0}, {0.4, -0.6, 0}};
const Shape solid = {{0, 0, 0}, {1.2, 0.1, 0.3}, {0.9, 1.1, -0.2}, {-0.3, 0.8, 0.5}, {0.4, -0.6, 1.0}};

// The shape turned by angle about the z axis through the origin, then
// about the x axis by tilt, scaled by f and shifted.
Shape moved(const Shape& s, double angle, double tilt, double f, double dx, double dy, double dz) {
  Shape out;
  for (const LandCoord& p : s) {
    const double x = p.x * std::cos(angle) - p.y * std::sin(angle);
    const double y = p.x * std::sin(angle) + p.y * std::cos(angle);
    const double y2 = y * std::cos(tilt) - p.z * std::sin(tilt);
    const double z2 = y * std::sin(tilt) + p.z * std::cos(tilt);
    out.push_back({f * x + dx, f * y2 + dy, f * z2 + dz});
  }
  return out;
}

std::string row_text(const std::string& name, const Shape& s, bool three_d, int missing = -1) {
  std::ostringstream out;
  out.precision(17);
  out << name;
  for (int i = 0; i < static_cast<int>(s.size()); ++i) {
    out << ' ';
    if (i == missing) {
      out << '?';
      continue;
    }
    out << s[i].x << ',' << s[i].y;
    if (three_d) out << ',' << s[i].z;
  }
  return out.str();
}

class DistanceAlignment : public QuietInterpreterTest {
 protected:
  // Reads one configuration (2-D or 3-D) with the rows given (a name alone
  // leaves the configuration out), and copies of the shape as further taxa
  // up to four.
  void read(bool three_d, const std::vector<std::string>& rows) {
    std::vector<std::string> all = rows;
    for (int i = 0; all.size() < 4; ++i)
      all.push_back(row_text("Pad" + std::to_string(i), three_d ? solid : flat, three_d));
    std::ostringstream text;
    text << "xread\n1 " << all.size() << "\n&[landmark " << (three_d ? "3D" : "2D") << "]\n";
    for (const std::string& r : all) text << r << "\n";
    text << ";\nproc/;\n";
    const std::string path = ::testing::TempDir() + "distance_alignment_" + std::to_string(getpid()) + ".xol";
    std::ofstream(path) << text.str();
    run("proc " + path + ";");
    ASSERT_EQ(landnc, 1);
    global_conf = 0;
    sizing_on = skip_angling = warnd_4_missing = 0;
  }
  static const LandCoord* points(int taxon) { return land_matrix[taxon][0].points; }
  static double worst_gap(int taxon, const Shape& want) {
    double gap = 0;
    for (int i = 0; i < static_cast<int>(want.size()); ++i)
      gap = std::max(gap, land_distance(points(taxon)[i], want[i]));
    return gap;
  }
};

struct RigidCase {
  bool three_d;
  double angle, tilt, scale;
};

class RigidCopies : public DistanceAlignment, public ::testing::WithParamInterface<RigidCase> {};

TEST_P(RigidCopies, ComeBackOntoTheReference) {
  const RigidCase c = GetParam();
  const Shape& base = c.three_d ? solid : flat;
  const Shape copy = moved(base, c.angle, c.tilt, c.scale, 5, -2, c.three_d ? 1.5 : 0);
  read(c.three_d, {row_text("Ref", base, c.three_d), row_text("Copy", copy, c.three_d)});
  sizing_on = c.scale != 1;
  heuristic_alignment(0, 0);
  EXPECT_LT(worst_gap(1, base), 1e-6);
  EXPECT_EQ(worst_gap(0, base), 0);  // the reference never moves
}

// Turns on either side of the +x direction and across it, beyond pi/2 and
// near pi; resized copies with changes of size allowed, among them one that
// a single enlargement step of the three-dimensional search fits exactly.
INSTANTIATE_TEST_SUITE_P(Cases, RigidCopies,
                         ::testing::Values(RigidCase{false, 0.3, 0, 1}, RigidCase{false, -0.3, 0, 1},
                                           RigidCase{false, 2.5, 0, 1}, RigidCase{false, -3.0, 0, 1},
                                           RigidCase{false, 1.0, 0, 2}, RigidCase{false, -0.7, 0, 0.5},
                                           RigidCase{true, 0.3, 0, 1}, RigidCase{true, 0.4, 0.3, 1},
                                           RigidCase{true, 0, 0, 1 / 1.05}, RigidCase{true, 0.2, 0.1, 1.3}));

TEST_F(DistanceAlignment, MissingPointsAndMissingReference) {
  // The reference (Ref) lacks the configuration: the first taxon whose
  // first landmark is present (Copy) takes its place, with one warning. A taxon
  // missing a point is aligned on the others and keeps its marker; one
  // that lacks the configuration stays missing.
  const Shape turned = moved(flat, 0.4, 0, 1, 1, 1, 0);
  read(false, {row_text("Copy", flat, false), "Ref", row_text("Gappy", turned, false, 2),
               row_text("First", turned, false, 0)});
  window.shown.clear();
  warnd_4_missing = 0;
  heuristic_alignment(1, 0);
  heuristic_alignment(1, 0);
  int warnings = 0;
  for (const std::string& line : window.lines())
    warnings += line.find("reference taxon is missing") != std::string::npos;
  EXPECT_EQ(warnings, 1);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(land_missing(points(1)[i]));
  for (int taxon : {2, 3}) {
    const int gap = taxon == 2 ? 2 : 0;
    EXPECT_TRUE(land_missing(points(taxon)[gap]));
    EXPECT_EQ(points(taxon)[gap].x, LAND_MISSING);
    for (int i = 0; i < 5; ++i) {
      if (i == gap) continue;
      EXPECT_LT(land_distance(points(taxon)[i], flat[i]), 1e-6) << taxon << " " << i;
    }
  }
}

TEST_F(DistanceAlignment, ThreeDimensionalTaxonWithoutFirstPointStays) {
  const Shape copy = moved(solid, 0.3, 0, 1, 1, 0, 0);
  read(true, {row_text("Ref", solid, true), row_text("First", copy, true, 0)});
  heuristic_alignment(0, 0);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(land_distance(points(1)[i], copy[i]), 0);
}

TEST_F(DistanceAlignment, WithoutRotationsOnlyShifts) {
  const Shape copy = moved(flat, 0.5, 0, 1, 3, -1, 0);
  read(false, {row_text("Ref", flat, false), row_text("Copy", copy, false)});
  skip_angling = 1;
  heuristic_alignment(0, 0);
  const double dx = points(1)[0].x - copy[0].x, dy = points(1)[0].y - copy[0].y;
  EXPECT_GT(std::hypot(dx, dy), 1);
  for (int i = 1; i < 5; ++i) {
    EXPECT_NEAR(points(1)[i].x - copy[i].x, dx, 1e-9);
    EXPECT_NEAR(points(1)[i].y - copy[i].y, dy, 1e-9);
  }
}

TEST_F(DistanceAlignment, KeepsTheCallersTableAndLeavesAnExactFitAlone) {
  read(false, {row_text("Ref", flat, false), row_text("Same", flat, false)});
  Shape mine = flat;
  LandCell table[2] = {{mine.data(), 5}, {mine.data(), 5}};
  tot_land_matrix = table;
  heuristic_alignment(0, 0);
  EXPECT_EQ(tot_land_matrix, table);
  EXPECT_EQ(worst_gap(1, flat), 0);
  tot_land_matrix = nullptr;
}

TEST_F(DistanceAlignment, AnEnlargementOntoTheReferenceIsKept) {
  // A copy at 1 / 1.05 of the reference's size, about the origin: the first
  // enlargement brings the distance to 0, and the saved row and the
  // distance follow the row so enlarged.
  read(true, {row_text("Ref", solid, true), row_text("Small", solid, true)});
  Shape reference = solid, small = moved(solid, 0, 0, 1 / 1.05, 0, 0, 0), saved = small;
  LandCell table[2] = {{reference.data(), 5}, {small.data(), 5}};
  LandCoord centres[2] = {};
  tot_land_matrix = table;
  centerpts = centres;
  bespoints = saved.data();
  double d = confdist(reference.data(), small.data(), 5);
  ASSERT_GT(d, 0.01);
  EXPECT_EQ(adjust_size(0, 1, 5, &d), 1);
  EXPECT_LT(d, 1e-11);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(saved[i].x, small[i].x);
    EXPECT_EQ(saved[i].z, small[i].z);
    EXPECT_NEAR(small[i].y, solid[i].y, 1e-12);
  }
  tot_land_matrix = nullptr;
  centerpts = nullptr;
  bespoints = nullptr;
}

}  // namespace
