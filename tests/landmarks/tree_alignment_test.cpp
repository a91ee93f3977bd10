// Alignment on a tree, driven through lmrealign: rigid copies of one shape
// come to coincide; taxa that lack the configuration are left out and keep
// their points; a configuration with a gap is skipped untouched; a seed
// reproduces a run with perturbations; the random shifts are sized against
// a taxon that has the configuration.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "landmarks/alignment_methods.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

const double shape[5][3] = {{0, 0, 0}, {1.2, 0.1, 0.3}, {0.9, 1.1, -0.2}, {-0.3, 0.8, 0.5}, {0.4, -0.6, 1.0}};
// Per taxon: a turn about z and a shift.
const double moves[6][4] = {{0, 0, 0, 0},    {0.3, 3, 1, 1},    {-0.5, -2, 2, 0},
                            {1.0, 1, -3, 2}, {2.5, 0.5, 4, -1}, {-2.8, 2, 2, 0.5}};

// Six taxa A to F, each a rigid copy of the shape (2-D or 3-D); the taxa
// named in `lacking` leave the configuration out, and `gap` (taxon, point)
// leaves one point missing. With numbers_first, a block of one number per
// taxon comes first, so that the landmark block may begin with B.
std::string data_text(bool three_d, const std::string& lacking = "", int gap_taxon = -1, int gap_point = -1,
                      bool numbers_first = false) {
  std::ostringstream out;
  out.precision(17);
  out << "xread\n" << (numbers_first ? 2 : 1) << " 6\n";
  if (numbers_first) out << "&[num]\nA 0\nB 0\nC 0\nD 0\nE 0\nF 0\n";
  out << "&[landmark " << (three_d ? "3D" : "2D") << "]\n";
  for (int row = 0; row < 6; ++row) {
    const int t = numbers_first ? (row + 1) % 6 : row;
    const char name = static_cast<char>('A' + t);
    out << name;
    if (lacking.find(name) == std::string::npos) {
      const double a = moves[t][0];
      for (int i = 0; i < 5; ++i) {
        if (t == gap_taxon && i == gap_point) {
          out << " ?";
          continue;
        }
        const double* p = shape[i];
        out << ' ' << p[0] * std::cos(a) - p[1] * std::sin(a) + moves[t][1] << ','
            << p[0] * std::sin(a) + p[1] * std::cos(a) + moves[t][2];
        if (three_d) out << ',' << p[2] + moves[t][3];
      }
    }
    out << "\n";
  }
  out << ";\ntread ((A B) (C (D (E F))));\nproc/;\n";
  return out.str();
}

class TreeAlignment : public QuietInterpreterTest {
 protected:
  void read(const std::string& text) {
    const std::string path = ::testing::TempDir() + "tree_alignment_" + std::to_string(getpid()) + ".xol";
    std::ofstream(path) << text;
    run("proc " + path + ";");
    ASSERT_EQ(landnc, 1);
  }
  static const LandCoord* points(int taxon) { return land_matrix[taxon][0].points; }
  // The largest distance between the copies of a point in the taxa listed.
  static double spread_of(const std::vector<int>& taxa) {
    double worst = 0;
    for (int i = 0; i < 5; ++i)
      for (int a : taxa)
        for (int b : taxa) worst = std::max(worst, land_distance(points(a)[i], points(b)[i]));
    return worst;
  }
  static std::vector<LandCoord> snapshot() {
    std::vector<LandCoord> all;
    for (int t = 0; t < 6; ++t) all.insert(all.end(), points(t), points(t) + 5);
    return all;
  }
};

TEST_F(TreeAlignment, RigidCopiesComeToCoincide) {
  for (const bool three_d : {false, true}) {
    read(data_text(three_d));
    EXPECT_GT(spread_of({0, 1, 2, 3, 4, 5}), 5);
    run("lmrealign tree 0 level 2;");
    EXPECT_LT(spread_of({0, 1, 2, 3, 4, 5}), 1e-4) << three_d;
  }
}

TEST_F(TreeAlignment, TaxaLackingTheConfigurationAreLeftOut) {
  read(data_text(false, "C"));
  // The pruned copy of the tree needs a free slot of the tree buffer.
  const std::vector<std::string> refused = run("hold 1;lmrealign tree 0;");
  EXPECT_TRUE(mentions(refused, "you need to increase max. trees"));
  run("hold 10;lmrealign tree 0 level 2;");
  EXPECT_LT(spread_of({0, 1, 3, 4, 5}), 1e-4);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(points(2)[i].x, LAND_MISSING);
  EXPECT_EQ(trees_in_mem, 1);
}

TEST_F(TreeAlignment, AGapSkipsTheConfigurationUntouched) {
  read(data_text(false, "", 3, 1));
  const std::vector<LandCoord> before = snapshot();
  const std::vector<std::string> lines = run("lmrealign tree 0;");
  EXPECT_TRUE(mentions(lines, "Note: 1 configs. were skipped due to missing entries in some landmarks"));
  const std::vector<LandCoord> after = snapshot();
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].x, before[i].x);
    EXPECT_EQ(after[i].y, before[i].y);
  }
}

TEST_F(TreeAlignment, ASeedReproducesARunWithPerturbations) {
  std::vector<LandCoord> first;
  for (int run_number = 0; run_number < 2; ++run_number) {
    read(data_text(false));
    run("rseed 17;lmrealign tree 0 cycles 3 level 3;");
    const std::vector<LandCoord> now = snapshot();
    if (run_number == 0) {
      first = now;
      continue;
    }
    for (size_t i = 0; i < now.size(); ++i) {
      EXPECT_EQ(now[i].x, first[i].x);
      EXPECT_EQ(now[i].y, first[i].y);
    }
  }
}

TEST_F(TreeAlignment, SpreadsAreMeasuredAgainstATaxonWithTheConfiguration) {
  // Taxon A lacks the configuration: the spreads are measured against B,
  // not against A's missing markers.
  read(data_text(false, "A", -1, -1, true));
  const unsigned char marks[6] = {1, 0, 0, 0, 0, 0};
  double sx = 0, sy = 0;
  tree_alignment_spreads(0, marks, 5, &sx, &sy);
  double want_x = 0, want_y = 0;
  for (int t = 1; t < 6; ++t)
    for (int i = 0; i < 5; ++i) {
      want_x += 2 * std::fabs(points(t)[i].x - points(1)[i].x) / 5;
      want_y += 2 * std::fabs(points(t)[i].y - points(1)[i].y) / 5;
    }
  EXPECT_NEAR(sx, want_x / 5, 1e-12);
  EXPECT_NEAR(sy, want_y / 5, 1e-12);
  EXPECT_LT(sx, 100);
  // Cycles with perturbations stay within bounds and still align the others.
  run("rseed 5;lmrealign tree 0 cycles 3 level 1;");
  EXPECT_LT(spread_of({1, 2, 3, 4, 5}), 1e-3);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(points(0)[i].x, LAND_MISSING);
}

TEST_F(TreeAlignment, RefusesTreesItCannotUse) {
  read(data_text(false));
  EXPECT_TRUE(
      mentions(run("tread (A B C (D (E F)));lmrealign tree 1;"), "Reference tree for tree-alignment must be binary!"));
  EXPECT_TRUE(mentions(run("tread ((A B) (C (D E)));lmrealign tree 2;"),
                       "For tree alignment, taxa in tree must match active taxa"));
}

}  // namespace
