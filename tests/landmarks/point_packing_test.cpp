// The landmark points packed for scoring given trees: factors, weights,
// frames, the distances between candidate positions, and the largest
// Steiner length of three taxa.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "data/data.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "optim/optim.h"
#include "tests/support/test_session.h"

namespace {

class LandmarkPacking : public QuietInterpreterTest {
 protected:
  // Reads a data file of the given text and packs the points.
  void read_and_pack(const std::string& text) {
    const std::string path = ::testing::TempDir() + "landmark_packing_" + std::to_string(getpid()) + ".xol";
    std::ofstream(path) << text << "\nproc/;\n";
    run("proc " + path + ";");
    ASSERT_GT(landnc, 0);
    optmem();
    ASSERT_NE(landlist, nullptr);
  }
};

// Four points whose largest distances are 1, 2, 3 and 4.
const char* const four_points =
    "xread\n1 4\n&[landmark 2D]\n"
    "A 0,0 0,0 0,0 0,0\n"
    "B 1,0 0,2 3,0 0,4\n"
    "C 0,0 0,0 0,0 0,0\n"
    "D 0,0 0,0 0,0 0,0\n;";

TEST_F(LandmarkPacking, FactorsShareTheSumOfLargestDistances) {
  read_and_pack(four_points);
  ASSERT_EQ(totpoints, 4);
  for (int k = 0; k < 4; ++k) {
    EXPECT_DOUBLE_EQ(landlist[k].maxdist, k + 1);
    EXPECT_DOUBLE_EQ(landlist[k].factor, 0.1);
    EXPECT_DOUBLE_EQ(landlist[k].weight, 0.25);  // weight 1 over 4 points
    EXPECT_EQ(landlist[k].ncells, 36);
  }
}

TEST_F(LandmarkPacking, RescaledFactorsDivideByEachDistance) {
  rescale_big = 1;
  read_and_pack(four_points);
  const double want[] = {1.0 / 4, 1.0 / 8, 1.0 / 12, 1.0 / 16};
  for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(landlist[k].factor, want[k]);
  rescale_big = 0;
}

TEST_F(LandmarkPacking, SamePositionEverywhereHasNoFactor) {
  read_and_pack("xread\n1 4\n&[landmark 2D]\nA 2,2 0,0\nB 2,2 1,1\nC 2,2 0,5\nD 2,2 3,3\n;");
  EXPECT_EQ(landlist[0].maxdist, 0);
  EXPECT_EQ(landlist[0].factor, 0);
  EXPECT_GT(landlist[1].factor, 0);
}

TEST_F(LandmarkPacking, ShrunkFrameAndInactiveTaxa) {
  shrink_frame = 1;
  read_and_pack("xread\n1 5\n&[landmark 2D]\nA 0,0\nB 1,0\nC 2,0\nD 10,0\nE 50,50\n;");
  shrink_frame = 0;
  // E widens the frame while active; the shrunk frame on x goes halfway to
  // the second extremes.
  EXPECT_DOUBLE_EQ(landlist[0].xmax, 30);
  run("taxcode - 4;");
  shrink_frame = 1;
  optmem();
  shrink_frame = 0;
  EXPECT_DOUBLE_EQ(landlist[0].xmin, 0.5);
  EXPECT_DOUBLE_EQ(landlist[0].xmax, 6);
  EXPECT_DOUBLE_EQ(landlist[0].maxdist, 10);
  EXPECT_DOUBLE_EQ(landlist[0].positions[4].x, 50);  // still copied
}

TEST_F(LandmarkPacking, CellCostsAreDistancesBetweenCandidates) {
  read_and_pack("xread\n1 4\n&[landmark 3D]\nA 0,0,0\nB 5,0,0\nC 0,5,5\nD ?\n;");
  const LandPoint& p = landlist[0];
  ASSERT_EQ(p.ncells, 216);
  const int s = p.ncells + nt;
  for (int i = 0; i < s; i += 7)
    for (int j = 0; j < s; j += 5) {
      EXPECT_EQ(p.cellcosts[i][j], p.cellcosts[j][i]);
      if (i == j) {
        EXPECT_EQ(p.cellcosts[i][j], 0);
      }
    }
  EXPECT_DOUBLE_EQ(p.cellcosts[0][215], std::sqrt(75.0));  // opposite corners of the 5 x 5 x 5 box
  EXPECT_DOUBLE_EQ(p.cellcosts[0][216 + 1], 5);            // the grid's origin and taxon B
  EXPECT_EQ(p.cellcosts[1][216 + 3], -1);                  // D lacks the point
}

TEST_F(LandmarkPacking, LargestTripletIsASteinerLength) {
  read_and_pack("xread\n1 4\n&[landmark 2D]\nA 0,0 0,0\nB 1,0 1,0\nC 0,1 ?\nD ? ?\n;");
  EXPECT_NEAR(size_largest_triplet(&landlist[0]), std::sqrt(2.0 + std::sqrt(3.0)), 1e-12);  // about 1.9319
  EXPECT_EQ(size_largest_triplet(&landlist[1]), 0);                                         // two taxa only
  dofermatpoint = dofermatpoint_2d;
  EXPECT_NEAR(size_largest_triplet_unpacked(0, 0), std::sqrt(2.0 + std::sqrt(3.0)), 1e-12);
}

// The search-time bound goes over the packed terminals of the search tree.
TEST_F(LandmarkPacking, SearchTimeTripletBound) {
  read_and_pack("xread\n1 5\n&[landmark 2D]\nA 0,0\nB 1,0\nC 0,1\nD 5,5\nE 9,0\n;");
  const int taxa = ntax;
  set_packed_taxa(3);  // the search tree holds the first three only
  EXPECT_NEAR(sch_size_largest_triplet(&landlist[0]), std::sqrt(2.0 + std::sqrt(3.0)), 1e-12);
  set_packed_taxa(5);
  const double all = sch_size_largest_triplet(&landlist[0]);
  EXPECT_NEAR(all, size_largest_triplet(&landlist[0]), 1e-12);
  EXPECT_GT(all, 9);
  set_packed_taxa(taxa);
}

// One configuration packed from the alignment's working table: every taxon
// counts, inactive ones too, and each point has factor 1.
TEST_F(LandmarkPacking, OneConfigurationFromTheWorkingTable) {
  read_and_pack("xread\n2 4\n&[landmark 2D]\nA 0,0 | 9,9\nB 1,0 | 9,9\nC 0,1 | 9,9\nD 2,2 | 9,9\n;");
  run("taxcode - 3;");
  std::vector<LandCoord> moved{{10, 0, 0}, {11, 0, 0}, {10, 1, 0}, {14, 3, 0}};
  std::vector<LandCell> table(4);
  for (int t = 0; t < 4; ++t) table[static_cast<size_t>(t)] = {&moved[static_cast<size_t>(t)], 1};
  tot_land_matrix = table.data();
  loc_landpack(0);
  tot_land_matrix = nullptr;
  ASSERT_EQ(totpoints, 1);
  EXPECT_DOUBLE_EQ(landlist[0].positions[3].x, 14);
  EXPECT_DOUBLE_EQ(landlist[0].xmax, 14);
  EXPECT_DOUBLE_EQ(landlist[0].maxdist, 5);  // from (10, 0) to (14, 3), D inactive
  EXPECT_EQ(landlist[0].factor, 1);
  EXPECT_EQ(landlist[0].character, 0);
}

}  // namespace
