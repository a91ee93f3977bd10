// Sequences planted reversed and complemented are found: the smaller side is
// listed, whichever direction it has; identical sequences agree without an
// alignment; a taxon group receives the taxa listed; bad groups are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"
#include "tests/support/test_session.h"

namespace {

std::string reverse_complement(std::string s) {
  std::reverse(s.begin(), s.end());
  for (char& c : s) c = c == 'A' ? 'T' : c == 'T' ? 'A' : c == 'G' ? 'C' : 'G';
  return s;
}

class ReverseComplements : public QuietInterpreterTest {
 protected:
  // Seven taxa of one sequence with a few changes each; the listed ones reversed and complemented.
  void read(const std::vector<int>& reversed) {
    std::mt19937 rng(5);
    const char* bases = "ACGT";
    std::string base(40, 'A');
    for (char& c : base) c = bases[rng() % 4];
    std::string text = "nstates dna;\nxread 40 7\n";
    for (int t = 0; t < 7; ++t) {
      std::string s = base;
      for (int k = 0; k < 3; ++k) s[rng() % s.size()] = bases[rng() % 4];
      if (std::count(reversed.begin(), reversed.end(), t)) s = reverse_complement(s);
      text += "T" + std::to_string(t) + " " + s + "\n";
    }
    run(text + ";\n");
    ASSERT_NE(datatag, 0u) << window.all();
  }
};

TEST_F(ReverseComplements, ThePlantedTaxaAreListed) {
  const struct {
    std::vector<int> reversed;
    std::vector<std::string> listed;
  } cases[] = {
      {{2, 5}, {"2 T2", "5 T5"}},
      {{0, 1, 3, 4, 6}, {"2 T2", "5 T5"}},  // five reversed: the two forward ones are listed
  };
  for (const auto& k : cases) {
    read(k.reversed);
    const std::vector<std::string> lines = run("rcompl >5;");
    EXPECT_TRUE(mentions(lines, "The following 2 taxa seem reverse-complemented:")) << window.all();
    for (const std::string& want : k.listed) EXPECT_TRUE(mentions(lines, want)) << want << "\n" << window.all();
    for (int t = 0; t < nt; ++t) {
      const bool listed = t == 2 || t == 5;
      EXPECT_EQ((taxgroup[t] >> 5 & 1u) != 0, listed) << t;
    }
  }
  read({});
  EXPECT_TRUE(mentions(run("rcompl;"), "No taxon seems to be reverse-complemented")) << window.all();
  EXPECT_EQ(rev_compl_check(0, 0, 0, nc, 1), -3);
  EXPECT_EQ(rev_compl_cost(0, 0, 0, nc), 0);
  EXPECT_TRUE(mentions(run("rcompl >32;"), "Indicate taxon-group, 0-31")) << window.all();
}

TEST_F(ReverseComplements, TaxaAreListedUnderTheirOutputNames) {
  read({2, 5});
  max_namesize_on_output = 1;  // names cut to their first letter on output
  const std::vector<std::string> lines = run("rcompl;");
  EXPECT_TRUE(mentions(lines, "2 T") && mentions(lines, "5 T")) << window.all();
  EXPECT_FALSE(mentions(lines, "T2") || mentions(lines, "T5")) << window.all();
}

}  // namespace
