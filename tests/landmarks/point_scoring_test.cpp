// Lengths of trees for landmark points, compared with the optimal Steiner
// length of each tree found by a second method: every internal node moved in
// turn to the geometric median of its neighbours (Weiszfeld iterations) until
// nothing moves, which for a fixed tree reaches the least total length.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "landmarks/landmark_tables.h"
#include "tests/support/search_results.h"
#include "tests/support/test_session.h"

namespace {

struct Pos {
  double x = 0, y = 0, z = 0;
};
double dist(const Pos& a, const Pos& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// A tree over taxa 0 .. n - 1 as edges; internal nodes numbered from n.
struct Tree {
  std::string text;
  std::vector<std::pair<int, int>> edges;
  int nodes = 0;
};

// A random rooted binary tree by random joins, with its parenthetical text.
Tree random_tree(std::mt19937& gen, int taxa) {
  Tree t;
  std::vector<std::pair<int, std::string>> forest;
  for (int i = 0; i < taxa; ++i) forest.push_back({i, "T" + std::to_string(i)});
  t.nodes = taxa;
  while (forest.size() > 1) {
    const size_t a = gen() % forest.size();
    auto first = forest[a];
    forest.erase(forest.begin() + static_cast<long>(a));
    const size_t b = gen() % forest.size();
    auto second = forest[b];
    forest.erase(forest.begin() + static_cast<long>(b));
    const int node = t.nodes++;
    t.edges.push_back({node, first.first});
    t.edges.push_back({node, second.first});
    forest.push_back({node, "(" + first.second + " " + second.second + ")"});
  }
  t.text = forest[0].second;
  return t;
}

// The least total length of the tree with the taxa at their positions.
double steiner_length(const Tree& t, const std::vector<Pos>& taxa) {
  const int n = static_cast<int>(taxa.size());
  std::vector<Pos> p(static_cast<size_t>(t.nodes));
  std::vector<std::vector<int>> around(static_cast<size_t>(t.nodes));
  for (auto [a, b] : t.edges) {
    around[static_cast<size_t>(a)].push_back(b);
    around[static_cast<size_t>(b)].push_back(a);
  }
  for (int i = 0; i < n; ++i) p[static_cast<size_t>(i)] = taxa[static_cast<size_t>(i)];
  // Internal nodes start near the centroid, apart from one another.
  Pos centre;
  for (const Pos& q : taxa) centre = {centre.x + q.x / n, centre.y + q.y / n, centre.z + q.z / n};
  for (int i = n; i < t.nodes; ++i)
    p[static_cast<size_t>(i)] = {centre.x + 0.01 * (i - n), centre.y - 0.013 * (i - n), centre.z + 0.007 * (i - n)};
  auto total = [&] {
    double s = 0;
    for (auto [a, b] : t.edges) s += dist(p[static_cast<size_t>(a)], p[static_cast<size_t>(b)]);
    return s;
  };
  // Majorise and minimise: with each edge weighted by 1 / its smoothed
  // length, the positions of all internal nodes at once solve the weighted
  // Laplacian system; the smoothing shrinks round by round.
  const int m = t.nodes - n;
  for (double eps : {1.0, 1e-2, 1e-4, 1e-6, 1e-8, 1e-10})
    for (int round = 0; round < 3000; ++round) {
      std::vector<std::vector<double>> a(static_cast<size_t>(m), std::vector<double>(static_cast<size_t>(m) + 3, 0));
      for (auto [u, v] : t.edges) {
        const double w =
            1 / std::sqrt(std::pow(dist(p[static_cast<size_t>(u)], p[static_cast<size_t>(v)]), 2) + eps * eps);
        for (auto [x, y] : {std::pair{u, v}, std::pair{v, u}}) {
          if (x < n) continue;
          auto& row = a[static_cast<size_t>(x - n)];
          row[static_cast<size_t>(x - n)] += w;
          if (y >= n) {
            row[static_cast<size_t>(y - n)] -= w;
          } else {
            row[static_cast<size_t>(m)] += w * p[static_cast<size_t>(y)].x;
            row[static_cast<size_t>(m) + 1] += w * p[static_cast<size_t>(y)].y;
            row[static_cast<size_t>(m) + 2] += w * p[static_cast<size_t>(y)].z;
          }
        }
      }
      for (int i = 0; i < m; ++i)  // Gauss-Jordan; the matrix is positive definite
        for (int k = 0; k < m; ++k) {
          if (k == i) continue;
          const double f =
              a[static_cast<size_t>(k)][static_cast<size_t>(i)] / a[static_cast<size_t>(i)][static_cast<size_t>(i)];
          for (int j = 0; j < m + 3; ++j)
            a[static_cast<size_t>(k)][static_cast<size_t>(j)] -= f * a[static_cast<size_t>(i)][static_cast<size_t>(j)];
        }
      double moved = 0;
      for (int i = 0; i < m; ++i) {
        const auto& row = a[static_cast<size_t>(i)];
        const double d = row[static_cast<size_t>(i)];
        const Pos next{row[static_cast<size_t>(m)] / d, row[static_cast<size_t>(m) + 1] / d,
                       row[static_cast<size_t>(m) + 2] / d};
        moved = std::max(moved, dist(next, p[static_cast<size_t>(n + i)]));
        p[static_cast<size_t>(n + i)] = next;
      }
      if (moved < 1e-13) break;
    }
  return total();
}

class LandmarkScores : public QuietInterpreterTest {
 protected:
  // The grid settings a test changed go back to their start-up values.
  void TearDown() override {
    add_termpoints = iterate_landmarks = numsankiters = 1;
    skip_sankoff_cells = shake_grid = 0;
    QuietInterpreterTest::TearDown();
  }
  // Reads one configuration of one point per taxon and the trees; the
  // lengths that `scores` reports.
  std::vector<double> scores_of(const std::vector<Pos>& taxa, int dims, const std::vector<Tree>& trees) {
    std::ostringstream data;
    data.precision(17);
    data << "xread\n1 " << taxa.size() << "\n&[landmark " << dims << "D]\n";
    for (size_t i = 0; i < taxa.size(); ++i) {
      data << "T" << i << " " << taxa[i].x << "," << taxa[i].y;
      if (dims == 3) data << "," << taxa[i].z;
      data << "\n";
    }
    data << ";\ntread ";
    for (size_t i = 0; i < trees.size(); ++i) data << (i ? " * " : "") << trees[i].text;
    data << ";\nproc/;\n";
    // Through a file: commas typed at the bottom input level separate commands.
    const std::string path = ::testing::TempDir() + "landmark_scores_" + std::to_string(getpid()) + ".xol";
    std::ofstream(path) << data.str();
    run("proc " + path + ";");
    return reported_lengths(run("scores;"));
  }
  static double widest(const std::vector<Pos>& taxa) {
    double w = 0;
    for (const Pos& a : taxa)
      for (const Pos& b : taxa) w = std::max(w, dist(a, b));
    return w;
  }
  void check_random(int dims, int taxa, unsigned seed, double slack = 1.005) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0, 100);
    for (int round = 0; round < 6; ++round) {
      std::vector<Pos> pos;
      for (int i = 0; i < taxa; ++i) pos.push_back({u(gen), u(gen), dims == 3 ? u(gen) : 0});
      std::vector<Tree> trees;
      for (int k = 0; k < 4; ++k) trees.push_back(random_tree(gen, taxa));
      const std::vector<double> got = scores_of(pos, dims, trees);
      ASSERT_EQ(got.size(), trees.size());
      const double factor = 1 / widest(pos);  // one point: its length over its largest distance
      for (size_t k = 0; k < trees.size(); ++k) {
        const double best = steiner_length(trees[k], pos) * factor;
        // Never shorter than the optimum; the passes approximate it closely.
        EXPECT_GE(got[k], best - 1e-5) << trees[k].text;
        EXPECT_LE(got[k], best * slack + 1e-5) << trees[k].text;
      }
    }
  }
};

TEST_F(LandmarkScores, RandomTreesIn2DReachTheSteinerLength) { check_random(2, 6, 5); }
TEST_F(LandmarkScores, RandomTreesIn3DReachTheSteinerLength) { check_random(3, 6, 9); }

// The grid alone as candidates, every cell or only those near each clade's
// taxa: coarser starting positions, which the passes refine less closely.
TEST_F(LandmarkScores, GridCandidatesOnly) {
  add_termpoints = 0;
  check_random(2, 6, 21, 1.03);
  check_random(3, 5, 23, 1.03);
}
TEST_F(LandmarkScores, GridCellsNearTheCladesOnly) {
  add_termpoints = 0;
  skip_sankoff_cells = 1;
  check_random(2, 6, 31, 1.03);
  check_random(3, 5, 33, 1.03);
}

// Stretched grids and two nested windows before the iterative passes.
TEST_F(LandmarkScores, ShakenGridsAndNestedWindows) {
  shake_grid = 3;
  numsankiters = 2;
  check_random(2, 6, 41);
  check_random(3, 5, 43);
}

// Without the iterative passes a tree is no shorter than with them, and
// never shorter than the optimum.
TEST_F(LandmarkScores, GridPositionsAloneAreNoShorter) {
  std::mt19937 gen(51);
  std::uniform_real_distribution<double> u(0, 100);
  std::vector<Pos> pos;
  for (int i = 0; i < 7; ++i) pos.push_back({u(gen), u(gen), 0});
  std::vector<Tree> trees;
  for (int k = 0; k < 5; ++k) trees.push_back(random_tree(gen, 7));
  const std::vector<double> iterated = scores_of(pos, 2, trees);
  iterate_landmarks = 0;
  const std::vector<double> grid = scores_of(pos, 2, trees);
  ASSERT_EQ(grid.size(), iterated.size());
  for (size_t k = 0; k < grid.size(); ++k) {
    EXPECT_GE(grid[k], iterated[k] - 1e-5);
    EXPECT_GE(grid[k], steiner_length(trees[k], pos) / widest(pos) - 1e-5);
  }
}

TEST_F(LandmarkScores, SquareOnTwoPairs) {
  // Side 10 on ((A, B), (C, D)) with A, B on one side: 10 (1 + sqrt 3).
  const std::vector<Pos> square{{0, 0}, {0, 10}, {10, 0}, {10, 10}};
  Tree t;
  t.text = "((T0 T1) (T2 T3))";
  const std::vector<double> got = scores_of(square, 2, {t});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NEAR(got[0], 10 * (1 + std::sqrt(3.0)) / (10 * std::sqrt(2.0)), 1e-5);
}

}  // namespace
