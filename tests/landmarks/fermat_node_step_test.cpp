// The Fermat triangle score of a node of the tree alignment, the adjusters
// that move a node's children, and the node step that combines them, on a
// working table of four rows: children A (0) and B (1), ancestor C (2) and
// the node N (3).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "landmarks/alignment_methods.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "tests/support/test_session.h"

namespace {

using Row = std::vector<LandCoord>;
constexpr int A = 0, B = 1, C = 2, N = 3;

// The least summed distance from a point of the plane to p, q and r, found
// by nested ternary searches (the sum is convex): an oracle that shares
// nothing with the closed-form construction.
double least_star_2d(const LandCoord& p, const LandCoord& q, const LandCoord& r) {
  auto sum = [&](double x, double y) {
    return std::hypot(x - p.x, y - p.y) + std::hypot(x - q.x, y - q.y) + std::hypot(x - r.x, y - r.y);
  };
  auto best_y = [&](double x) {
    double lo = -100, hi = 100;
    for (int i = 0; i < 200; ++i) {
      const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
      if (sum(x, m1) < sum(x, m2))
        hi = m2;
      else
        lo = m1;
    }
    return sum(x, (lo + hi) / 2);
  };
  double lo = -100, hi = 100;
  for (int i = 0; i < 200; ++i) {
    const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
    if (best_y(m1) < best_y(m2))
      hi = m2;
    else
      lo = m1;
  }
  return best_y((lo + hi) / 2);
}

// A configuration of four points and one of three points in space, for four taxa.
const char* const data_text =
    "xread\n2 4\n&[landmark 2D]\n"
    "A 0,0 1,0 0,1 1,1\nB 0,0 1,0 0,1 1,1\nC 0,0 1,0 0,1 1,1\nD 0,0 1,0 0,1 1,1\n"
    "&[landmark 3D]\n"
    "A 0,0,0 1,0,0 0,1,0\nB 0,0,0 1,0,0 0,1,0\nC 0,0,0 1,0,0 0,1,0\nD 0,0,0 1,0,0 0,1,0\n;";

class FermatNodeStep : public QuietInterpreterTest {
 protected:
  std::vector<Row> rows, copies;
  std::vector<LandCell> table, two;
  std::vector<LandCoord> centres, saved;

  void SetUp() override {
    QuietInterpreterTest::SetUp();
    const std::string path = ::testing::TempDir() + "fermat_node_step_" + std::to_string(getpid()) + ".xol";
    std::ofstream(path) << data_text << "\nproc/;\n";
    run("proc " + path + ";");
    ASSERT_EQ(landnc, 2);
    fermat_scale = 1;
  }

  // Lays out the four rows of configuration k (N starts at A's points).
  void lay_out(const Row& a, const Row& b, const Row& c) {
    rows = {a, b, c, a};
    copies = rows;
    table.assign(4, LandCell{});
    two.assign(4, LandCell{});
    for (int r = 0; r < 4; ++r) {
      table[r] = LandCell{rows[r].data(), static_cast<int32_t>(rows[r].size())};
      two[r] = LandCell{copies[r].data(), static_cast<int32_t>(copies[r].size())};
    }
    centres.assign(4, LandCoord{});
    saved.assign(a.size(), LandCoord{});
    tot_land_matrix = table.data();
    two_land_matrix = two.data();
    centerpts = centres.data();
    bespoints = saved.data();
    for (int r = 0; r < 4; ++r) fillcenterpts_unico(r, static_cast<int>(a.size()));
  }
};

Row turned(const Row& row, double angle, double dx, double dy) {
  Row out;
  for (const LandCoord& p : row)
    out.push_back(
        {p.x * std::cos(angle) - p.y * std::sin(angle) + dx, p.x * std::sin(angle) + p.y * std::cos(angle) + dy, p.z});
  return out;
}

const Row square = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};

TEST_F(FermatNodeStep, ScoreIsTheWeightedLeastStarLength) {
  // Per point: acute, with an angle over 120 degrees, two positions equal,
  // all three on a line.
  const Row a = {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {0, 0, 0}};
  const Row b = {{4, 0, 0}, {4, 0, 0}, {1, 1, 0}, {2, 0, 0}};
  const Row c = {{1, 3, 0}, {2, 0.3, 0}, {5, -2, 0}, {7, 0, 0}};
  const double weights[] = {1, 2, 0.5, 3};
  for (int i = 0; i < 4; ++i) landuserwts[landstartpoint[0] + i] = weights[i];
  lay_out(a, b, c);
  double want = 0;
  for (int i = 0; i < 4; ++i) want += weights[i] * least_star_2d(a[i], b[i], c[i]);
  EXPECT_NEAR(escor_fermat(A, B, C, 0), want, 1e-7);

  // The same three triangles, raised into space by a turn about an oblique
  // axis and shifted, keep their lengths.
  const double tilt = 0.7, swing = 0.4;
  auto raise = [&](const LandCoord& p) {
    const LandCoord q{p.x, p.y * std::cos(tilt), p.y * std::sin(tilt)};
    return LandCoord{q.x * std::cos(swing) - q.z * std::sin(swing) + 1, q.y - 2,
                     q.x * std::sin(swing) + q.z * std::cos(swing) + 3};
  };
  Row a3, b3, c3;
  for (int i = 0; i < 3; ++i) {
    a3.push_back(raise(a[i]));
    b3.push_back(raise(b[i]));
    c3.push_back(raise(c[i]));
    landuserwts[landstartpoint[1] + i] = weights[i];
  }
  lay_out(a3, b3, c3);
  double want3 = 0;
  for (int i = 0; i < 3; ++i) want3 += weights[i] * least_star_2d(a[i], b[i], c[i]);
  EXPECT_NEAR(escor_fermat(A, B, C, 1), want3, 1e-7);
}

TEST_F(FermatNodeStep, NoAdjusterMovesRowsThatCoincide) {
  lay_out(square, square, square);
  const std::vector<Row> before = rows;
  const std::vector<LandCoord> centres_before = centres;
  using Adjust = int (*)(double*);
  const Adjust adjusters[] = {
      [](double* s) { return adjust_angle_3d_tri_new(B, A, B, C, N, s, 0, yira_3DZ, 2); },
      [](double* s) { return adjust_trasx_3d_tri_new(A, A, B, C, N, 0, s); },
      [](double* s) { return adjust_trasy_3d_tri_new(B, A, B, C, N, 0, s); },
      [](double* s) { return adjust_trasz_3d_tri_new(A, A, B, C, N, 0, s); },
      [](double* s) { return adjust_angle_3d_tri_both(A, B, C, N, s, 0, yira_3DZ, 2); },
      [](double* s) { return adjust_trasx_3d_tri_both(A, B, C, N, 0, s); },
      [](double* s) { return adjust_trasy_3d_tri_both(A, B, C, N, 0, s); },
      [](double* s) { return adjust_trasz_3d_tri_both(A, B, C, N, 0, s); },
  };
  for (const Adjust adjust : adjusters) {
    double score = escor_fermat(A, B, C, 0);
    EXPECT_EQ(score, 0);
    EXPECT_EQ(adjust(&score), 0);
    EXPECT_EQ(score, 0);
    for (int r = 0; r < 4; ++r)
      EXPECT_EQ(std::memcmp(rows[r].data(), before[r].data(), sizeof(LandCoord) * square.size()), 0) << r;
    EXPECT_EQ(std::memcmp(centres.data(), centres_before.data(), sizeof(LandCoord) * 4), 0);
  }
}

TEST_F(FermatNodeStep, PairMovesTurnAndShiftBothChildrenAlike) {
  // The ancestor lies to the right of both children: a shift along x moves
  // both by one vector, centres with them.
  const Row a = turned(square, 0, 0, 0), b = turned(square, 0, 0, 3);
  lay_out(a, b, turned(square, 0, 5, 1.5));
  double score = escor_fermat(A, B, C, 0);
  const LandCoord centre_a = centres[A];
  ASSERT_EQ(adjust_trasx_3d_tri_both(A, B, C, N, 0, &score), 1);
  const double dx = rows[A][0].x - a[0].x;
  EXPECT_GT(dx, 1);
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(rows[A][i].x - a[i].x, dx);
    EXPECT_DOUBLE_EQ(rows[B][i].x - b[i].x, dx);
    EXPECT_EQ(rows[A][i].y, a[i].y);
    EXPECT_EQ(rows[B][i].y, b[i].y);
  }
  EXPECT_DOUBLE_EQ(centres[A].x - centre_a.x, dx);
  EXPECT_DOUBLE_EQ(score, escor_fermat(A, B, C, 0));
  for (int i = 0; i < 4; ++i) {
    LandCoord f = rows[A][i];
    dofermatpoint_2d(&f, rows[A][i], rows[B][i], rows[C][i]);
    EXPECT_DOUBLE_EQ(rows[N][i].x, f.x);
    EXPECT_DOUBLE_EQ(rows[N][i].y, f.y);
  }

  // Children turned against the ancestor by 0.2 rad each about its own
  // centre: the pair rotation turns both by one angle, about their centres.
  lay_out(turned(square, -0.2, 0, 0), turned(square, -0.2, 0, 0), square);
  rows[B] = turned(square, -0.2, 0.5, 4);
  table[B].points = rows[B].data();
  fillcenterpts_unico(B, 4);
  const LandCoord ca = centres[A], cb = centres[B];
  score = escor_fermat(A, B, C, 0);
  ASSERT_EQ(adjust_angle_3d_tri_both(A, B, C, N, &score, 0, yira_3DZ, 2), 1);
  auto direction = [&](int r) { return std::atan2(rows[r][1].y - rows[r][0].y, rows[r][1].x - rows[r][0].x); };
  EXPECT_NEAR(direction(A), direction(B), 1e-12);
  EXPECT_GT(direction(A), -0.2 + 0.01);
  EXPECT_NEAR(centres[A].x, ca.x, 1e-12);
  EXPECT_NEAR(centres[B].y, cb.y, 1e-12);
  EXPECT_NEAR(std::hypot(rows[B][3].x - rows[B][0].x, rows[B][3].y - rows[B][0].y), std::sqrt(2.0), 1e-12);
}

TEST_F(FermatNodeStep, SingleShiftMovesOnlyItsRow) {
  const Row a = square;
  lay_out(a, turned(square, 0, 0, -2), turned(square, 0, 0, 1));
  double score = escor_fermat(A, B, C, 0);
  ASSERT_EQ(adjust_trasy_3d_tri_new(B, A, B, C, N, 0, &score), 1);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(std::memcmp(&rows[A][i], &a[i], sizeof(LandCoord)), 0);
    EXPECT_EQ(rows[B][i].x, square[i].x);
    EXPECT_GT(rows[B][i].y, square[i].y - 2);
  }
  EXPECT_DOUBLE_EQ(score, escor_fermat(A, B, C, 0));
}

struct NodeStepCase {
  int random_restarts;  // ferm_azar
  int iterations;       // iter_trip
};

class NodeStepRuns : public FermatNodeStep, public ::testing::WithParamInterface<NodeStepCase> {};

TEST_P(NodeStepRuns, EndsOnItsBestAndKeepsTheAncestor) {
  ferm_azar = GetParam().random_restarts;
  iter_trip = GetParam().iterations;
  std::srand(7);
  const Row c = turned(square, 0.1, 2, 1);
  lay_out(turned(square, 0.5, -1, 0.5), turned(square, -0.3, 1.5, -2), c);
  const std::vector<Row> before = rows;
  const double entry = escor_fermat(A, B, C, 0);
  const double best = min_multiple_fermat(A, B, C, N, 0);
  EXPECT_DOUBLE_EQ(best, escor_fermat(A, B, C, 0));
  EXPECT_EQ(std::memcmp(rows[C].data(), c.data(), sizeof(LandCoord) * 4), 0);
  if (ferm_azar < 0) {
    EXPECT_EQ(best, entry);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(std::memcmp(rows[r].data(), before[r].data(), sizeof(LandCoord) * 4), 0);
    return;
  }
  // Both children are rigid copies of the ancestor: the step brings them
  // close onto it, and the node onto their Fermat points.
  EXPECT_LT(best, 0.05 * entry);
  for (int i = 0; i < 4; ++i) {
    LandCoord f = rows[N][i];
    dofermatpoint_2d(&f, rows[A][i], rows[B][i], rows[C][i]);
    EXPECT_NEAR(rows[N][i].x, f.x, 1e-9);
    EXPECT_NEAR(rows[N][i].y, f.y, 1e-9);
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, NodeStepRuns,
                         ::testing::Values(NodeStepCase{-1, 3}, NodeStepCase{0, 3}, NodeStepCase{2, 1},
                                           NodeStepCase{0, 7}));

}  // namespace
