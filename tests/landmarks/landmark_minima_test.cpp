// The smallest and largest possible lengths of landmark points, checked
// against a search of the plane (or space) on a fine grid, the score of a
// tree of three taxa against the same, and the optimiser's own generator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "optim/optim.h"
#include "tests/support/test_session.h"

namespace {

struct P {
  double x, y, z;
};

// The least summed distance from one position to all of pts, over a grid
// refined five times around its best node, and on the positions themselves;
// fine enough that the true minimum lies within 1e-6 of it.
double brute_median(const std::vector<P>& pts, bool three_d) {
  P lo = pts[0], hi = pts[0];
  for (const P& p : pts) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  auto sum = [&](double x, double y, double z) {
    double s = 0;
    for (const P& p : pts) s += std::sqrt((x - p.x) * (x - p.x) + (y - p.y) * (y - p.y) + (z - p.z) * (z - p.z));
    return s;
  };
  const int n = three_d ? 40 : 200;
  // The least sum may lie on a taxon (an angle of 120 degrees or more).
  double best = 1e300;
  P at = lo;
  for (const P& p : pts)
    if (sum(p.x, p.y, p.z) < best) best = sum(p.x, p.y, p.z), at = p;
  for (int round = 0; round < 6; ++round) {
    const double sx = (hi.x - lo.x) / n, sy = (hi.y - lo.y) / n, sz = three_d ? (hi.z - lo.z) / n : 0;
    for (int i = 0; i <= n; ++i)
      for (int j = 0; j <= n; ++j)
        for (int k = 0; k <= (three_d ? n : 0); ++k) {
          const double x = lo.x + i * sx, y = lo.y + j * sy, z = lo.z + k * sz;
          const double s = sum(x, y, z);
          if (s < best) best = s, at = {x, y, z};
        }
    lo = {at.x - 2 * sx, at.y - 2 * sy, at.z - 2 * sz};
    hi = {at.x + 2 * sx, at.y + 2 * sy, at.z + 2 * sz};
  }
  return best;
}

class LandmarkMinima : public QuietInterpreterTest {
 protected:
  // Reads taxa A, B, C ... with one point each, the commands given after the
  // matrix and the trees.
  void read(const std::vector<P>& pts, bool three_d, const std::string& trees, const std::string& more = "") {
    const std::string path = ::testing::TempDir() + "landmark_minima_" + std::to_string(getpid()) + ".xol";
    std::ofstream out(path);
    out.precision(17);
    out << "xread\n1 " << pts.size() << "\n&[landmark " << (three_d ? 3 : 2) << "D]\n";
    for (size_t t = 0; t < pts.size(); ++t) {
      out << static_cast<char>('A' + t) << " " << pts[t].x << "," << pts[t].y;
      if (three_d) out << "," << pts[t].z;
      out << "\n";
    }
    out << ";\n" << more << trees << "proc/;\n";
    out.close();
    run("proc " + path + ";");
    std::remove(path.c_str());
    ASSERT_EQ(landnc, 1);
  }
};

std::vector<P> random_points(std::mt19937& rng, int n, bool three_d) {
  std::uniform_real_distribution<double> u(-5, 5);
  std::vector<P> pts;
  for (int i = 0; i < n; ++i) pts.push_back({u(rng), u(rng), three_d ? u(rng) : 0});
  return pts;
}

// When the fourth taxon lies on the first, the smallest length of a point is
// the Steiner length of the other three: the least summed distance from one
// position to them.
TEST_F(LandmarkMinima, MinimumOfThreeTaxaIsTheirSteinerLength) {
  std::mt19937 rng(17);
  for (bool three_d : {false, true})
    for (int round = 0; round < 4; ++round) {
      std::vector<P> pts = random_points(rng, 3, three_d);
      pts.push_back(pts[0]);
      read(pts, three_d, "");
      pts.pop_back();
      const double brute = brute_median(pts, three_d);
      const double least = return_one_land_min(0, 0);
      EXPECT_NEAR(least, brute, 1e-6) << (three_d ? "3-D" : "2-D") << " round " << round;
      EXPECT_NEAR(return_one_land_min(0, -1), least, 1e-12);
      EXPECT_EQ(return_one_land_min(0, 1), 0);  // no such point
    }
}

// A user minimum is returned as it stands.
TEST_F(LandmarkMinima, UserMinimumStandsForTheEstimate) {
  read({{0, 0, 0}, {4, 0, 0}, {0, 3, 0}, {1, 1, 0}}, false, "", "lmark usmin =3.5;\n");
  EXPECT_DOUBLE_EQ(return_one_land_min(0, 0), 3.5);
  run("lmark usmin =*;");
  EXPECT_GT(return_one_land_min(0, 0), 0);
  EXPECT_NE(return_one_land_min(0, 0), 3.5);
}

// The largest length is that of the bush, whose one internal node lies at
// the position of least summed distance to all taxa.
TEST_F(LandmarkMinima, MaximumIsTheLengthOnTheBush) {
  std::mt19937 rng(5);
  for (bool three_d : {false, true})
    for (int round = 0; round < 3; ++round) {
      const std::vector<P> pts = random_points(rng, 5, three_d);
      read(pts, three_d, "");
      const double brute = brute_median(pts, three_d);
      EXPECT_NEAR(return_one_land_max(0, 0), brute, 1e-4 * brute) << (three_d ? "3-D" : "2-D") << " round " << round;
    }
}

// The largest length makes only its character active, and the list of
// minima makes every configuration active with weight 1, for their own
// time: an error half-way (the arena too full for the scoring memory, and
// not allowed to grow) gives back the activity and weight set before.
TEST_F(LandmarkMinima, AnErrorHalfWayGivesBackActivityAndWeight) {
  std::mt19937 rng(9);
  read(random_points(rng, 5, false), false, "", "ccode ] 0; ccode /3 0;\n");
  ASSERT_EQ(charcodes[0].active, 0);
  ASSERT_EQ(charcodes[0].weight, 3);
  const Keep<int> no_growth(autoset_ram, 0);
  wipetag(&opttag);
  wipetag(&schtag);
  unsigned blocker = 0;
  loram(vailram() - 256);
  lockram(&blocker);
  const std::string bush = error_of([] { return_one_land_max(0, 0); });
  EXPECT_NE(bush.find("out of ram"), std::string::npos) << bush;
  EXPECT_EQ(charcodes[0].active, 0);
  EXPECT_EQ(charcodes[0].weight, 3);
  run("lmark usmin;");
  EXPECT_TRUE(mentions(window.lines(), "lmark - out of ram")) << window.all();
  EXPECT_EQ(charcodes[0].active, 0);
  EXPECT_EQ(charcodes[0].weight, 3);
  wipetag(&blocker);
  // With room again both run to their end and give back the same.
  EXPECT_GT(return_one_land_max(0, 0), 0);
  run("lmark usmin;");
  EXPECT_EQ(charcodes[0].active, 0);
  EXPECT_EQ(charcodes[0].weight, 3);
}

// The score (factor 1) of a tree that joins the fourth taxon, lying on the
// first, to it is the Steiner length of the other three.
TEST_F(LandmarkMinima, ScoreOfThreeTaxaMatchesTheGridSearch) {
  std::mt19937 rng(29);
  for (int round = 0; round < 4; ++round) {
    std::vector<P> pts = random_points(rng, 3, round % 2 == 1);
    pts.push_back(pts[0]);
    read(pts, round % 2 == 1, "tread ((A D) (B C));\n", "lmark factors =1;\n");
    pts.pop_back();
    const double brute = brute_median(pts, round % 2 == 1);
    EXPECT_NEAR(lmarkscore_all(0), brute, 1e-5) << "round " << round;
    EXPECT_NEAR(lmarkscore_choice(0, 0, 0, 1000), brute, 1e-5);
    EXPECT_GE(lmarkscore_all(0), return_one_land_min(0, 0) - 1e-9);
  }
}

TEST_F(LandmarkMinima, GeneratorFollowsItsFormulaPerSeed) {
  base_landrandseed = 1;
  landrandinit(-1);
  unsigned s = 1;
  for (int i = 0; i < 5; ++i) {
    s = s * 1103515245u + 12345u;
    EXPECT_EQ(landrand(-1), static_cast<int>((s >> 16) & 0x7fff));
  }
  // Each worker has its own seed: drawing from one leaves the others as they were.
  alloc_thread_ranseed_list(2);
  landrandinit(0);
  landrandinit(1);
  const int first = landrand(0);
  landrand(0);
  EXPECT_EQ(landrand(1), first);
}

}  // namespace
