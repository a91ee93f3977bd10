// Branch lengths of landmark characters: on any tree, the lengths that the
// branch-length report gives the branches add up to the tree's landmark
// score, which the landmark scorer computes by its own passes over all
// points (with character weights, point weights and scaling factors).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "landmarks/landmarks.h"
#include "optim/optim.h"
#include "output/diagnostics.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

// A random rooted binary tree over taxa T0 .. T(n-1) in parenthetical form.
std::string random_tree(std::mt19937& gen, int taxa) {
  std::vector<std::string> forest;
  for (int i = 0; i < taxa; ++i) forest.push_back("T" + std::to_string(i));
  while (forest.size() > 1) {
    const size_t a = gen() % forest.size();
    const std::string first = forest[a];
    forest.erase(forest.begin() + static_cast<long>(a));
    const size_t b = gen() % forest.size();
    const std::string second = forest[b];
    forest.erase(forest.begin() + static_cast<long>(b));
    forest.push_back("(" + first + " " + second + ")");
  }
  return forest[0];
}

class LandmarkBranchLengths : public QuietInterpreterTest {
 protected:
  // A 2-D configuration of three points and a 3-D one of two points for
  // `taxa` random taxa (one point shared by all taxa, so that it adds
  // nothing), a discrete character, and `trees` random trees; read from a file.
  void read_random_data(unsigned seed, int taxa, int trees) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-50, 50);
    std::ostringstream data;
    data.precision(10);
    data << "xread\n3 " << taxa << "\n&[num]\n";
    for (int t = 0; t < taxa; ++t) data << "T" << t << " " << (t % 2) << "\n";
    data << "&[landmark 2D]\n";
    for (int t = 0; t < taxa; ++t)
      data << "T" << t << " 1,2 " << u(gen) << "," << u(gen) << " " << u(gen) << "," << u(gen) << "\n";
    data << "&[landmark 3D]\n";
    for (int t = 0; t < taxa; ++t)
      data << "T" << t << " " << u(gen) << "," << u(gen) << "," << u(gen) << " " << u(gen) << "," << u(gen) << ","
           << u(gen) << "\n";
    data << ";\ntread ";
    for (int i = 0; i < trees; ++i) data << (i ? " * " : "") << random_tree(gen, taxa);
    data << ";\nproc/;\n";
    const std::string path = ::testing::TempDir() + "landmark_branch_lengths_" + std::to_string(getpid()) + ".xol";
    std::ofstream(path) << data.str();
    run("proc " + path + ";");
    ASSERT_EQ(trees_in_mem, trees);
  }

  // Every tree: its branch lengths add up to its landmark score.
  void expect_lengths_add_up_to_scores() {
    for (int i = 0; i < trees_in_mem; ++i) {
      optmem();  // as the report prepares it
      const std::vector<double> lengths = min_branch_lengths(i);
      const int* tree = mem_tree[i];
      double sum = 0;
      for (int n = 0; n < static_cast<int>(lengths.size()); ++n)
        if (n != nt && tree[n]) sum += lengths[static_cast<size_t>(n)];
      EXPECT_EQ(lengths[static_cast<size_t>(nt)], -1);
      const double score = lmarkscore_all(i);
      EXPECT_GT(score, 0);
      EXPECT_NEAR(sum, score, 1e-6 * score) << "tree " << i;
    }
  }
};

TEST_F(LandmarkBranchLengths, AddUpToTheLandmarkScore) {
  read_random_data(3, 9, 5);
  // The discrete character is left out, so that the lengths are the landmarks' alone.
  run("ccode ] 0;");
  expect_lengths_add_up_to_scores();
}

TEST_F(LandmarkBranchLengths, WithCharacterAndPointWeights) {
  read_random_data(7, 12, 4);
  run("ccode ] 0;ccode /3 1;lmark wts =2.5 2/0 =0 1/2;lmark inscale;");
  expect_lengths_add_up_to_scores();
}

}  // namespace
