// Searches on small random matrices checked against the least length of all
// their trees: the matrix reader, the lengths `length;` reports and the trees
// in memory.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "tests/support/random_matrices.h"
#include "tests/support/search_results.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

class LeastLengthSearchTest : public QuietInterpreterTest, protected RandomMatrices {
 protected:
  explicit LeastLengthSearchTest(unsigned seed) : RandomMatrices(seed) {}

  // Reads a random matrix of 2 to 4 states a character, one cell in 20 missing.
  void read_random(int taxa, int chars) {
    run(xread_text(random_matrix(taxa, chars, 2, 4, 20)) + "\nhold 20000;");
    ASSERT_NE(datatag, 0u) << window.all();
  }

  // Reads a random matrix with about a third of its characters weighted 2 to
  // 4, makes all its trees and gives their least length in least.
  void read_weighted_random(int taxa, int chars, double& least) {
    ASSERT_NO_FATAL_FAILURE(read_random(taxa, chars));
    std::string weighting;
    for (int c = 0; c < chars; ++c)
      if (pick(3) == 0) weighting += "ccode /" + std::to_string(2 + pick(3)) + " " + std::to_string(c) + ";";
    run(weighting + "alltrees;");
    const std::vector<double> all = lengths();
    ASSERT_FALSE(all.empty()) << window.all();
    least = *std::min_element(all.begin(), all.end());
  }

  std::vector<double> lengths() { return reported_lengths(run("length;")); }

  static std::vector<std::vector<int>> trees() {
    std::vector<std::vector<int>> all;
    for (int i = 0; i < trees_in_mem; ++i) all.emplace_back(gettre(i), gettre(i) + nodz);
    return all;
  }
};
