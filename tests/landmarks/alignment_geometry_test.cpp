// The geometry of configuration alignment: rotations by a step and by any
// angle, translations, changes of size, centres, distances between rows,
// medians, descendant lists and the landmark score of the working table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "data/data.h"
#include "landmarks/alignment.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

constexpr double M = LAND_MISSING;

class AlignmentGeometry : public QuietInterpreterTest {
 protected:
  // Reads a data file of the given text (with landmark configurations).
  void read(const std::string& text) {
    const std::string path = ::testing::TempDir() + "alignment_geometry_" + std::to_string(getpid()) + ".xol";
    std::ofstream(path) << text << "\nproc/;\n";
    run("proc " + path + ";");
    ASSERT_GT(landnc, 0);
  }
  // A working table of the given rows (an empty row has no points), with room for their centres.
  void table(std::vector<std::vector<LandCoord>> rows) {
    rows_ = std::move(rows);
    cells_.assign(rows_.size(), LandCell{});
    for (size_t r = 0; r < rows_.size(); ++r)
      if (!rows_[r].empty()) cells_[r] = {rows_[r].data(), static_cast<int32_t>(rows_[r].size())};
    centres_.assign(rows_.size(), LandCoord{});
    tot_land_matrix = cells_.data();
    centerpts = centres_.data();
  }
  void TearDown() override {
    tot_land_matrix = nullptr;
    centerpts = nullptr;
    QuietInterpreterTest::TearDown();
  }
  static void expect_point(const LandCoord& p, double x, double y, double z) {
    EXPECT_NEAR(p.x, x, 1e-12);
    EXPECT_NEAR(p.y, y, 1e-12);
    EXPECT_NEAR(p.z, z, 1e-12);
  }
  std::vector<std::vector<LandCoord>> rows_;
  std::vector<LandCell> cells_;
  std::vector<LandCoord> centres_;
};

const char* const two_dimensional =
    "xread\n1 4\n&[landmark 2D]\n"
    "A 0,0 1,0 0,1\n"
    "B 1,0 2,1 0,2\n"
    "C 0,0 3,3 1,0\n"
    "D 2,2 2,0 0,0\n;";

// The step tables halve the angle step by step from 0.25 rad, and every
// rotation turns a point about the row's centre the way its matrix says.
TEST_F(AlignmentGeometry, RotationsByStepAndByAngle) {
  read(two_dimensional);
  const double c = std::cos(0.25), s = std::sin(0.25);
  for (int step = 1; step < 20; ++step) {
    EXPECT_DOUBLE_EQ(cosenos[step], std::cos(std::ldexp(1.0, -(step + 1))));
    EXPECT_DOUBLE_EQ(senos_neg[step], -senos[step]);
  }
  struct Case {
    void (*turn)(int, int);
    int step;
    LandCoord in, out;
  };
  const Case cases[] = {
      {yira_3DZ, 1, {1, 0, 0}, {c, s, 0}},  {yira_3DZ, -1, {1, 0, 0}, {c, -s, 0}}, {yira_3DX, 1, {0, 1, 0}, {0, c, -s}},
      {yira_3DX, -1, {0, 1, 0}, {0, c, s}}, {yira_3DY, 1, {1, 0, 0}, {c, 0, -s}},  {yira_3DY, 1, {0, 0, 1}, {s, 0, c}},
  };
  for (const Case& k : cases) {
    // The point turns about the centre (5, -3, 2), which stays put; the missing point stays missing.
    const LandCoord centre{5, -3, 2};
    table({{{k.in.x + 5, k.in.y - 3, k.in.z + 2}, {M, M, M}}});
    centerpts[0] = centre;
    k.turn(k.step, 0);
    expect_point(rows_[0][0], k.out.x + 5, k.out.y - 3, k.out.z + 2);
    expect_point(rows_[0][1], M, M, M);
    expect_point(centerpts[0], 5, -3, 2);
  }
  // A turn by any angle equals the turn by the step of that angle, about every axis.
  void (*by_step[])(int, int) = {yira_3DX, yira_3DY, yira_3DZ};
  void (*by_angle[])(int, double) = {yira_3DX_new, yira_3DY_new, yira_3DZ_new};
  for (int axis = 0; axis < 3; ++axis) {
    table({{{1, 2, 3}, {-1, 0.5, 2}}, {{1, 2, 3}, {-1, 0.5, 2}}});
    by_step[axis](-6, 0);
    by_angle[axis](1, -0.0078125);
    for (int i = 0; i < 2; ++i) expect_point(rows_[0][i], rows_[1][i].x, rows_[1][i].y, rows_[1][i].z);
  }
  // A row without points is left alone.
  table({{}});
  yira_3DZ(1, 0);
  yira_3DZ_new(0, 1.0);
  EXPECT_EQ(cells_[0].points, nullptr);
}

TEST_F(AlignmentGeometry, CentresAndTranslations) {
  read(two_dimensional);
  table({{{0, 0, 0}, {2, 0, 0}, {M, M, M}}, {{M, 0, 0}, {M, 0, 0}, {M, 0, 0}}, {}});
  fillcenterpts(3, 3);
  expect_point(centerpts[0], 1, 0, 0);
  expect_point(centerpts[1], 0, 0, 0);  // nothing present: nothing to turn about
  // Translations move the centre with the points, component by component.
  rows_[0][0] = {0.1, 0.2, 0.3};
  trasl_tresD(0, 0, 1.5, -2);
  expect_point(rows_[0][0], 0.1, 1.7, -1.7);
  EXPECT_EQ(rows_[0][0].x, 0.1);  // x untouched, not added 0 to
  expect_point(centerpts[0], 1, 1.5, -2);
  expect_point(rows_[0][2], M, M, M);
  trasl_tresD(2, 1, 1, 1);  // no points: no centre moved either
  expect_point(centerpts[2], 0, 0, 0);
}

// Changes of size: the repeated median of distance ratios. The scale is
// taken about the origin, centre included.
TEST_F(AlignmentGeometry, ChangesOfSize) {
  read(two_dimensional);
  // Row 1 is row 0 halved, with an outlier: the median ignores it.
  table({{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {4, 4, 0}, {2, 2, 2}},
         {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}, {30, -7, 1}}});
  fillcenterpts(2, 5);
  const LandCoord centre = centerpts[1];
  sizeado_3D(0, 1);
  expect_point(rows_[1][1], 4, 0, 0);
  expect_point(rows_[1][3], 4, 4, 0);
  expect_point(centerpts[1], 2 * centre.x, 2 * centre.y, 2 * centre.z);
  expect_point(rows_[0][1], 4, 0, 0);  // the reference stays
  // Scales that are not defined leave the size as it was: a reference that
  // lacks the configuration, a row with one point present, a row whose
  // points coincide.
  const std::vector<std::vector<std::vector<LandCoord>>> undefined = {
      {{{M, 0, 0}, {M, 0, 0}, {M, 0, 0}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
      {{{0, 0, 0}, {5, 0, 0}, {0, 5, 0}}, {{1, 1, 0}, {M, M, M}, {M, M, M}}},
      {{{0, 0, 0}, {5, 0, 0}, {0, 5, 0}}, {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}}},
  };
  for (const auto& rows : undefined) {
    table(rows);
    fillcenterpts(2, 3);
    const std::vector<LandCoord> before = rows_[1];
    sizeado_3D(0, 1);
    for (size_t i = 0; i < before.size(); ++i) expect_point(rows_[1][i], before[i].x, before[i].y, before[i].z);
  }
  centerpts = nullptr;
  table({{{0, 0, 0}, {4, 0, 0}}, {{0, 0, 0}, {2, 0, 0}}});
  centerpts = nullptr;
  EXPECT_NE(error_of([] { sizeado_3D(0, 1); }).find("sizeado_3D called without allocating centerpts"),
            std::string::npos);
}

TEST_F(AlignmentGeometry, DistancesBetweenRows) {
  read("xread\n1 4\n&[landmark 3D]\nA 0,0,0 1,1,1\nB 1,0,0 1,2,1\nC 0,0,0 1,1,1\nD 0,0,0 1,1,1\n;");
  landuserwts[landstartpoint[0]] = 4;
  global_conf = 0;
  // One point present in both, 2 apart (in z too); the other missing in one row.
  const LandCoord a[] = {{0, 0, 0}, {M, M, M}}, b[] = {{0, 0, 2}, {3, 3, 3}};
  EXPECT_DOUBLE_EQ(confdist(a, b, 2), 2);         // sqrt(4 x 4) / 2
  EXPECT_DOUBLE_EQ(confdist_all(a, b, 2, 0), 8);  // 4 x 2
  EXPECT_EQ(confdist(a, nullptr, 2), 0);
  EXPECT_EQ(confdist_all(nullptr, b, 2, 0), 0);
  EXPECT_DOUBLE_EQ(distancia(&a[0], &b[0]), 0);  // in x and y only
  EXPECT_DOUBLE_EQ(distancia_3D(&a[0], &b[0]), 2);
  EXPECT_EQ(distancia_3D(&a[1], &b[1]), 0);
}

TEST_F(AlignmentGeometry, Medians) {
  struct Case {
    std::vector<double> values;
    double median;
  };
  const Case cases[] = {{{3, 1, 2}, 2}, {{4, 1, 3, 2}, 2.5}, {{7}, 7}, {{-1, 5}, 2}, {{2, 2, 9, 2, -4}, 2}};
  for (Case k : cases) {
    std::vector<double> sorted = k.values;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_DOUBLE_EQ(medianeer(k.values.data(), static_cast<int>(k.values.size())), k.median);
    EXPECT_EQ(k.values, sorted);
  }
}

TEST_F(AlignmentGeometry, DescendantLists) {
  read(two_dimensional);
  run("tread (A (B (C D)));");
  const int* tree = gettre(0);
  mkoptlist(nodlist, tree);
  std::vector<int> list(static_cast<size_t>(nt));
  for (int node = 0; node < tree[nt]; ++node) {
    // The taxa below node by walking up the parent array.
    std::vector<int> want;
    for (int t = 0; t < nt; ++t)
      for (int x = t;; x = tree[x]) {
        if (x == node) {
          want.push_back(t);
          break;
        }
        if (x == nt) break;
      }
    const int count = All_desc(node, list.data());
    std::vector<int> got(list.begin(), list.begin() + count);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want) << "node " << node;
  }
}

// The score of the working table is the unscaled landmark score of the
// configuration placed as the table says: the data's own score (with every
// point's factor 1) when it is a copy of them, the same after the whole
// table is shifted, more when one taxon strays.
TEST_F(AlignmentGeometry, ScoreOfTheWorkingTable) {
  read(two_dimensional);
  run("tread (A (B (C D)));");
  for (int i = 0; i < 3; ++i) landuserfactors[i] = 1;
  const double data_score = lmarkscore_all(0);
  std::vector<std::vector<LandCoord>> rows;
  for (int t = 0; t < nt; ++t) rows.emplace_back(land_matrix[t][0].points, land_matrix[t][0].points + 3);
  table(rows);
  score_conf = 0;
  EXPECT_NEAR(cur_lmscore(0), data_score, 1e-9);
  for (int t = 0; t < nt; ++t) trasl_tresD(t, 10, -4, 0);
  EXPECT_NEAR(cur_lmscore(0), data_score, 1e-6);
  trasl_tresD(3, 5, 0, 0);
  EXPECT_GT(cur_lmscore(0), data_score + 1);
}

}  // namespace
