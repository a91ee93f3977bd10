// The alignment methods of lmrealign, run through the command: resistant
// fit, two-point registration and random moves, checked against the
// similarity transforms that made the copies; and the command's refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "data/data.h"
#include "landmarks/alignment.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "tests/support/test_session.h"

namespace {

using Shape = std::vector<LandCoord>;
constexpr double MISSING_COORD = LAND_MISSING;

// The reference shape: six landmarks, no two at one place.
const Shape base_shape = {{0, 0, 0}, {2, 0, 0}, {2.5, 1, 0}, {1, 3, 0}, {-0.5, 1.5, 0}, {0.7, 0.4, 0}};

// The shape scaled by f about the origin, turned by angle and shifted by (dx, dy).
Shape moved_shape(const Shape& s, double f, double angle, double dx, double dy) {
  Shape out;
  for (const LandCoord& p : s) {
    if (p.x < -1000000) {
      out.push_back(p);
      continue;
    }
    const double x = p.x * f, y = p.y * f;
    out.push_back({x * std::cos(angle) - y * std::sin(angle) + dx, x * std::sin(angle) + y * std::cos(angle) + dy, 0});
  }
  return out;
}

// One row of a 2-D landmark block.
std::string row(const std::string& name, const Shape& s) {
  std::string line = name;
  char buf[100];
  for (const LandCoord& p : s) {
    if (p.x < -1000000) {
      line += " ?";
      continue;
    }
    std::snprintf(buf, sizeof buf, " %.17g,%.17g", p.x, p.y);
    line += buf;
  }
  return line + "\n";
}

class AlignmentMethods : public QuietInterpreterTest {
 protected:
  // Each case starts as a fresh program: the data set that a case reads goes
  // with it, and the settings it changes are given back.
  Keep<int> type_kept{data_type};  // landmark blocks leave the reader reading landmarks
  void TearDown() override {
    data_hooks.discard();
    QuietInterpreterTest::TearDown();
  }
  // Reads a data set of one discrete character and one 2-D configuration, one
  // taxon per shape (and copies of the base shape up to the four taxa of a data set).
  void read(std::vector<Shape> shapes, const std::string& more = "") {
    while (shapes.size() < 4) shapes.push_back(base_shape);
    std::string text = "xread\n2 " + std::to_string(shapes.size()) + "\n&[num]\n";
    for (size_t t = 0; t < shapes.size(); ++t) text += "T" + std::to_string(t) + " 0\n";
    text += "&[landmark 2D]\n";
    for (size_t t = 0; t < shapes.size(); ++t) text += row("T" + std::to_string(t), shapes[t]);
    text += ";\n" + more;
    const std::string path = ::testing::TempDir() + "alignment_methods_" + std::to_string(getpid()) + ".xol";
    std::ofstream(path) << text << "\nproc/;\n";
    run("proc " + path + ";");
    ASSERT_EQ(landnc, 1);
  }
  // Taxon t's copy of the configuration of character 1.
  static Shape copy_of(int t) {
    const LandCell& cell = land_matrix[t][goestoland[1]];
    return Shape(cell.points, cell.points + gnumrecs[goestoland[1]]);
  }
  // Taxon t's copy lies on want (within 1e-6), landmark by landmark, but for the landmark skipped.
  static void expect_on(int t, const Shape& want, int skip = -1) {
    const Shape got = copy_of(t);
    for (size_t i = 0; i < want.size(); ++i) {
      if (static_cast<int>(i) == skip) continue;
      EXPECT_NEAR(got[i].x, want[i].x, 1e-6) << "taxon " << t << " landmark " << i;
      EXPECT_NEAR(got[i].y, want[i].y, 1e-6) << "taxon " << t << " landmark " << i;
    }
  }
  static double distance(const LandCoord& a, const LandCoord& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
  }
};

// Turned, shifted copies come back onto the reference, also when the turn
// takes directions across the positive x axis or near a half turn; a copy
// with one landmark far off has the others put back exactly.
TEST_F(AlignmentMethods, ResistantFitPutsTurnedCopiesBack) {
  const double angles[] = {0.3, -0.3, 1.0, 2.9, -3.1};
  std::vector<Shape> shapes{base_shape};
  for (double a : angles) shapes.push_back(moved_shape(base_shape, 1, a, 5, -2));
  Shape outlier = moved_shape(base_shape, 1, 0.8, -3, 4);
  outlier[2] = {40, -17, 0};
  shapes.push_back(outlier);
  read(shapes);
  const std::vector<std::string> out = run("lmrealign rftra;");
  EXPECT_TRUE(has(out, "Landmark matrix modified for 1 configuration(s) with RFTRA against a reference taxon"));
  for (int t = 1; t <= 5; ++t) expect_on(t, base_shape);
  expect_on(6, base_shape, 2);
}

// With changes of size allowed the copies are scaled back; without, their size stays.
TEST_F(AlignmentMethods, ResistantFitChangesSizeOnlyWhenAllowed) {
  read({base_shape, moved_shape(base_shape, 2, 0.5, 1, 1), moved_shape(base_shape, 0.25, -2, -7, 3)});
  run("lmrealign ! rftra;");
  expect_on(1, base_shape);
  expect_on(2, base_shape);
  read({base_shape, moved_shape(base_shape, 2, 0.5, 1, 1)});
  run("lmrealign rftra;");
  const Shape got = copy_of(1);
  EXPECT_NEAR(distance(got[0], got[1]), 4, 1e-9);
}

// Landmarks missing in a copy stay missing and the fit uses the others; a
// copy sharing fewer than two landmarks with the reference, or lacking the
// configuration, is left as it is; coinciding landmarks make no NaN.
TEST_F(AlignmentMethods, ResistantFitWithMissingAndCoincidingLandmarks) {
  Shape holes = moved_shape(base_shape, 1, 1.2, 3, 3);
  holes[1] = holes[4] = {MISSING_COORD, MISSING_COORD, MISSING_COORD};
  Shape lonely = Shape(base_shape.size(), {MISSING_COORD, MISSING_COORD, MISSING_COORD});
  lonely[3] = {9, 9, 0};
  Shape absent = Shape(base_shape.size(), {MISSING_COORD, MISSING_COORD, MISSING_COORD});
  Shape twins = moved_shape(base_shape, 1, -0.7, 2, 0);
  twins[5] = twins[0];
  read({base_shape, holes, lonely, absent, twins});
  run("lmrealign rftra;");
  Shape want = base_shape;
  want[1] = want[4] = {MISSING_COORD, MISSING_COORD, MISSING_COORD};
  expect_on(1, want);
  EXPECT_LT(copy_of(1)[1].x, -1000000);
  expect_on(2, lonely);
  for (const LandCoord& p : copy_of(3)) EXPECT_LT(p.x, -1000000);
  for (const LandCoord& p : copy_of(4)) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  expect_on(4, base_shape, 5);
}

// A reference lacking its first landmark gives way to the first taxon that
// has it, with one warning in the command.
TEST_F(AlignmentMethods, ResistantFitReplacesAReferenceWithoutItsFirstLandmark) {
  Shape first_missing = base_shape;
  first_missing[0] = {MISSING_COORD, MISSING_COORD, MISSING_COORD};
  read({first_missing, moved_shape(base_shape, 1, 0.4, 1, 1), moved_shape(base_shape, 1, -1.4, 0, 2)});
  const std::vector<std::string> out = run("lmrealign rftra;");
  int warned = 0;
  for (const std::string& line : out)
    warned += line.find("Configurations where reference taxon is missing") != std::string::npos;
  EXPECT_EQ(warned, 1);
  // Every other taxon, the first among them, goes onto the new reference.
  for (int t : {0, 2, 3}) expect_on(t, moved_shape(base_shape, 1, 0.4, 1, 1), 0);
  EXPECT_LT(copy_of(0)[0].x, -1000000);
}

// Two-point registration puts a scaled, turned and shifted copy back; its
// landmarks p1 and p2 fall on the reference's; a landmark the reference
// lacks moves with the copy; a copy missing a registration point is left.
TEST_F(AlignmentMethods, TwoPointRegistration) {
  Shape reference = base_shape;
  reference[4] = {MISSING_COORD, MISSING_COORD, MISSING_COORD};
  Shape no_p2 = moved_shape(base_shape, 1, 1, 1, 1);
  no_p2[3] = {MISSING_COORD, MISSING_COORD, MISSING_COORD};
  Shape together = moved_shape(base_shape, 1, 1, 1, 1);
  together[3] = together[1];
  read({reference, moved_shape(base_shape, 3, 1, 4, -6), moved_shape(base_shape, 0.5, -3.0, 0, 0), no_p2,
        moved_shape(base_shape, 1, 3.1, 1, 2), together});
  const std::vector<std::string> out = run("lmrealign (1 3);");
  EXPECT_TRUE(
      has(out, "Landmark matrix modified for 1 configuration(s) by two point registration on landmarks 1 and 3"));
  EXPECT_TRUE(mentions(out, "Taxon 3 (T3) has a missing entry for a registration point --can't align it"));
  EXPECT_TRUE(mentions(out, "Taxon 5 (T5) has its registration points at the same position --can't align it"));
  for (int t : {1, 2, 4}) expect_on(t, base_shape);
  expect_on(3, no_p2);
  expect_on(5, together);
  // "t" with the pair does the same, and a word that names no option is passed over.
  read({base_shape, moved_shape(base_shape, 2, -0.5, 1, 1)});
  run("lmrealign t (0 2) whatever;");
  expect_on(1, base_shape);
}

// Random moves keep every copy's shape (rigid moves), keep missing
// landmarks missing, change nothing in 0 cycles, and repeat with the seed.
TEST_F(AlignmentMethods, RandomMovesAreRigidAndRepeatable) {
  Shape holes = moved_shape(base_shape, 1, 1, 1, 1);
  holes[2] = {MISSING_COORD, MISSING_COORD, MISSING_COORD};
  const std::vector<Shape> shapes{base_shape, moved_shape(base_shape, 1, 2, 3, 4), holes};
  read(shapes);
  run("lmrealign random 0;");
  for (int t = 0; t < 3; ++t) {
    const Shape got = copy_of(t);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].x, shapes[t][i].x);
  }
  run("rseed 7;lmrealign random 20;");
  std::vector<Shape> first;
  for (int t = 0; t < 3; ++t) {
    first.push_back(copy_of(t));
    EXPECT_LT(first[t][2].x == shapes[t][2].x ? 0 : 1, 2);
    for (size_t i = 0; i < base_shape.size(); ++i)
      for (size_t j = 0; j < base_shape.size(); ++j) {
        if (shapes[t][i].x < -1000000 || shapes[t][j].x < -1000000) continue;
        EXPECT_NEAR(distance(first[t][i], first[t][j]), distance(shapes[t][i], shapes[t][j]), 1e-9);
      }
  }
  EXPECT_LT(first[2][2].x, -1000000);
  EXPECT_NE(first[1][0].x, shapes[1][0].x);
  read(shapes);
  run("rseed 7;lmrealign random 20;");
  for (int t = 0; t < 3; ++t)
    for (size_t i = 0; i < base_shape.size(); ++i) EXPECT_EQ(copy_of(t)[i].x, first[t][i].x);
}

// In space the copies turn about their centres and drift towards positive
// x, y and z only, by at most 0.0049 per cycle along each axis.
TEST_F(AlignmentMethods, RandomMovesInSpace) {
  const std::string path = ::testing::TempDir() + "alignment_space_" + std::to_string(getpid()) + ".xol";
  std::ofstream(path) << "xread\n1 4\n&[landmark 3D]\nA 0,0,0 1,0,0 0,2,0 0,0,3\nB 1,1,1 2,1,1 1,3,1 1,1,4\n"
                         "C 5,0,0 ? 5,1,0 5,0,1\nD 0,0,0 0,0,1 0,1,1 1,1,1\n;\nproc/;\n";
  run("proc " + path + ";");
  std::vector<Shape> before;
  for (int t = 0; t < 4; ++t) before.emplace_back(land_matrix[t][0].points, land_matrix[t][0].points + 4);
  run("lmrealign random 10;");
  for (int t = 0; t < 4; ++t) {
    const LandCoord* p = land_matrix[t][0].points;
    LandCoord was{}, now{};
    int present = 0;
    for (int i = 0; i < 4; ++i) {
      if (before[t][i].x < -1000000) {
        EXPECT_LT(p[i].x, -1000000);
        continue;
      }
      was.x += before[t][i].x, was.y += before[t][i].y, was.z += before[t][i].z;
      now.x += p[i].x, now.y += p[i].y, now.z += p[i].z;
      ++present;
      for (int j = 0; j < 4; ++j) {
        if (before[t][j].x < -1000000) continue;
        EXPECT_NEAR(distance(p[i], p[j]), distance(before[t][i], before[t][j]), 1e-9);
      }
    }
    for (double drift : {now.x - was.x, now.y - was.y, now.z - was.z}) {
      EXPECT_GE(drift / present, -1e-9);
      EXPECT_LE(drift / present, 0.049 + 1e-9);
    }
  }
}

// The turn-and-shift of one row: nothing for nothing; a shift alone moves
// the points and leaves the centre.
TEST_F(AlignmentMethods, TurnAndShiftOfOneRow) {
  read({base_shape, base_shape});
  Shape points = {{1, 2, 0}, {MISSING_COORD, MISSING_COORD, MISSING_COORD}, {3, -1, 0}};
  LandCell cells[1] = {{points.data(), 3}};
  LandCoord centres[1] = {{2, 0.5, 0}};
  const Keep<LandCell*> table(tot_land_matrix, cells);
  const Keep<LandCoord*> centre(centerpts, centres);
  Keep<int> count(gnumrecs[0], 3);
  gir_y_tras(0, 0, 0, 0, 0);
  EXPECT_EQ(points[0].x, 1);
  EXPECT_EQ(points[2].y, -1);
  gir_y_tras(0, 0, 0.5, 0, 0);
  EXPECT_EQ(points[0].x, 1.5);
  EXPECT_EQ(points[2].x, 3.5);
  EXPECT_EQ(points[0].y, 2);
  EXPECT_EQ(points[1].x, MISSING_COORD);
  EXPECT_EQ(centres[0].x, 2);
  // A half turn about the centre (2, 0.5): (1.5, 2) goes to (2.5, -1).
  gir_y_tras(0, 0, 0, 0, M_PI);
  EXPECT_NEAR(points[0].x, 2.5, 1e-12);
  EXPECT_NEAR(points[0].y, -1, 1e-12);
}

// The weight test: a configuration whose weights add up to 0 is skipped with a message.
TEST_F(AlignmentMethods, WeightTest) {
  read({base_shape, base_shape});
  EXPECT_EQ(check_wts(0), 1);
  for (int i = 0; i < 6; ++i) landuserwts[landstartpoint[0] + i] = 0;
  window.shown.clear();
  EXPECT_EQ(check_wts(0), 0);
  EXPECT_TRUE(mentions(window.lines(), "Configuration 0 skipped. Weight for every landmark equal to zero"));
  landuserwts[landstartpoint[0]] = NAN;
  EXPECT_EQ(check_wts(0), 1);
}

// Options the command refuses, each with its message; a refused run changes nothing.
TEST_F(AlignmentMethods, Refusals) {
  Shape first_missing = base_shape;
  first_missing[1] = {MISSING_COORD, MISSING_COORD, MISSING_COORD};
  Shape coinciding = base_shape;
  coinciding[3] = coinciding[1];
  struct Case {
    const char* command;
    const char* message;
  };
  const Case cases[] = {
      {"lmrealign;", "Must specify some type of alignment: rftra, twopoint, pairlin, tree, or random"},
      {"lmrealign !;", "Must specify some type of alignment: rftra or pairmin"},
      {"lmrealign rftra pairlin;", "You cannot specify several types of alignment together!"},
      {"lmrealign (0 1) random 3;", "You cannot specify several types of alignment together!"},
      {"lmrealign = rftra;", "Rotations can be skipped only with \"pairlin\" option"},
      {"lmrealign ! random 3;", "You can change the size of configurations only in pairlin and rftra superimposition"},
      {"lmrealign level 5;", "Must give level of throughness for tree-alignment (0-4)"},
      {"lmrealign cycles;", "Must give number of cycles of improvement/perturbation for tree-alignment"},
      {"lmrealign random;", "Must give number of cycles of random moves!"},
      {"lmrealign [ ] rftra;", "Reference taxon expected within brackets"},
      {"lmrealign [T1 rftra;", "Closing brackets expected"},
      {"lmrealign rftra 3;", "Uknown option for realigning: 3"},
      {"lmrealign (0);", "Expected second landmark for 2-point registration ..."},
      {"lmrealign (x 1);", "Expected first landmark for 2-point registration ..."},
      {"lmrealign (0 1;", "Expected closing parenthesis..."},
      {"lmrealign (0 99);", "No landmark  99 in character 1"},
      // The two-point method without its landmarks, or with one landmark twice.
      {"lmrealign twopoint;", "Must give the two landmarks for 2-point registration, as (p1 p2)"},
      {"lmrealign (2 2);", "The two landmarks for 2-point registration must differ"},
      // "cycles" and "level" choose tree 0 without naming it: there must be one.
      {"lmrealign cycles 3;", "Tree number 0 ?"},
      {"lmrealign level 1;", "Tree number 0 ?"},
      {"lmrealign tree 0;", "Tree number 0 ?"},
      {"lmrealign tree;", "Must give tree number"},
      // Registration on a reference without the point, or with both points at one place.
      {"lmrealign [T1] (1 2);",
       "Reference (taxon T1) has a missing entry for a registration point --can't align from it"},
      {"lmrealign [T2] (3 1);", "Reference (taxon T2) has its registration points at the same position"},
  };
  for (const Case& k : cases) {
    read({base_shape, first_missing, coinciding, moved_shape(base_shape, 2, 1, 1, 1)});
    const std::vector<std::string> out = run(k.command);
    EXPECT_TRUE(mentions(out, k.message)) << k.command << "\n" << testing::PrintToString(out);
    expect_on(3, moved_shape(base_shape, 2, 1, 1, 1));
  }
}

TEST_F(AlignmentMethods, RefusalsOfData) {
  EXPECT_TRUE(mentions(run("lmrealign rftra;"), "Must read data before realigning landmarks"));
  const std::string path = ::testing::TempDir() + "alignment_plain_" + std::to_string(getpid()) + ".xol";
  std::ofstream(path) << "xread\n2 4\nA 00\nB 01\nC 11\nD 10\n;\nproc/;\n";
  run("proc " + path + ";");
  EXPECT_TRUE(mentions(run("lmrealign rftra;"), "No landmark characters in matrix"));
  std::ofstream(path) << "xread\n1 4\n&[landmark 3D]\nA 0,0,0 1,0,0 0,2,0\nB 1,1,1 2,1,1 1,3,1\nC 5,0,0 5,1,0 5,0,1\nD "
                         "0,0,0 0,1,0 1,1,1\n;\nproc/;\n";
  run("proc " + path + ";");
  EXPECT_TRUE(mentions(run("lmrealign rftra;"), "RFTRA can only handle 2D landmark data; character 0 is 3D"));
  EXPECT_TRUE(mentions(run("lmrealign (0 1);"),
                       "Sorry, 2-point registration can only handle 2D landmark data; character 0 is 3D"));
}

}  // namespace
