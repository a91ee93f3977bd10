// The minima that lmark usmin =! finds by searches, each point searched
// alone, are the shortest lengths of the points over every tree of five
// taxa (the lengths of each tree taken by lmark usmin =(tree)).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

// The 15 binary trees of B, C, D and E, each joined to A at the root.
std::vector<std::string> all_trees() {
  const std::string l[4] = {"B", "C", "D", "E"};
  std::vector<std::string> trees;
  const int pairs[3][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {0, 3, 1, 2}};
  for (const auto& p : pairs)
    trees.push_back("(A ((" + l[p[0]] + " " + l[p[1]] + ") (" + l[p[2]] + " " + l[p[3]] + ")))");
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) {
      if (b == a) continue;
      std::vector<std::string> rest;
      for (int k = 0; k < 4; ++k)
        if (k != a && k != b) rest.push_back(l[k]);
      trees.push_back("(A (" + l[a] + " (" + l[b] + " (" + rest[0] + " " + rest[1] + "))))");
    }
  return trees;
}

class SearchedMinima : public QuietInterpreterTest {};

TEST_F(SearchedMinima, AreTheShortestLengthsOverEveryTree) {
  const std::vector<std::string> trees = all_trees();
  ASSERT_EQ(trees.size(), 15u);
  const std::string path = ::testing::TempDir() + "searched_minima_" + std::to_string(getpid()) + ".xol";
  std::ofstream(path) << "xread\n1 5\n&[landmark 2D]\n"
                         "A 0,0 5,5 1,9\nB 1,0 7,4 2,8\nC 4,3 5,9 8,8\nD 6,1 2,2 9,1\nE 3,7 8,8 5,0\n;\n"
                         "proc/;\n";
  run("proc " + path + ";report-;lmark threads 0;rseed 1;");
  ASSERT_EQ(totlands, 3);
  std::vector<double> shortest(3, 1e30);
  for (size_t t = 0; t < trees.size(); ++t) {
    run("keep 0;tread " + trees[t] + ";lmark usmin =(0);");
    for (int p = 0; p < 3; ++p) shortest[p] = std::min(shortest[p], landdata.landusermins[p]);
  }
  run("keep 0;hold 5;lmark usmin =!;");
  EXPECT_EQ(did_searched_minima, 1);
  for (int p = 0; p < 3; ++p) EXPECT_NEAR(landdata.landusermins[p], shortest[p], 1e-6) << "point " << p;
}

}  // namespace
