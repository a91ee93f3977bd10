// The command hybrid on two trees of 17 taxa, more than one node cluster
// holds: whether the trees hang from the outgroup or not, and whatever the
// data (DNA with polymorphic cells, binary characters, no active character),
// the two hybrids keep the outgroup, are completed to every taxon, and the
// scores the command reports are those the score report gives the trees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "tests/support/search_results.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

const char* const dna_data =
    "nstates dna; xread\n15 17\n"
    "T0 ?-??C?[GC]GG[TGA]CC[CG][AC]G\nT1 ?GTA??[GCT]-CAAAC--\nT2 G-CTATGAAGTA[GA]?T\n"
    "T3 GA[CAG]-[TG]-A[GCA][AT]GATTT-\nT4 AGC?C[AG][TCG]A[TCG][AGC]TCAA[CAT]\n"
    "T5 [AC][CAT]C??[CGA]T[ATG]C[CAG]GC?[GCT]C\nT6 [TAG][AC]T-T[CA]C-[CGA]?--T[CAG]T\n"
    "T7 ?TTAC[AGT]-?[TAC][TG]TGTA[AGC]\nT8 [AT]?T[GC]T[ATC]C[AG]TA?AAGA\nT9 GCC?AT[CG]AG[ACG]TA-[GT]G\n"
    "T10 G-AA?-GT?A?A[TC]C[CTG]\nT11 TTC-T[CTG]CA-C[CT][AG][CG][AG]C\nT12 G[GA]-C[TCA][AT]GAGC[TA]T?A[CA]\n"
    "T13 C[GT]A-TGA[GA]AT-C[AGC]CA\nT14 A[ATG]-T[TG]GAGTAT[AT][GTA]TT\nT15 ?TC[TGC]AGA??[AC]?[TA]-CA\n"
    "T16 TGG[GCT]AC[AG]?ACTCCCA\n;";

const char* const binary_data =
    "nstates 16; xread\n10 17\n"
    "T0 0110100101\nT1 1011001110\nT2 0001110100\nT3 1100011011\nT4 0111000110\nT5 1010110001\n"
    "T6 0100101111\nT7 1101100000\nT8 0011011010\nT9 1000111100\nT10 0110010011\nT11 1111000101\n"
    "T12 0001101011\nT13 1010011100\nT14 0101110010\nT15 1100100111\nT16 0011001001\n;";

// Two trees rooted away from the outgroup; two trees whose groups of about
// half the taxa hold the outgroup in one tree only (it would be cut out).
const char* const tree_pairs[] = {
    "tread (((6 11) ((((14 15) 0) 8) 13)) ((12 1) ((((7 10) 4) (9 2)) ((3 16) 5))))"
    "*(((((4 9) (7 11)) 1) ((5 (16 (10 15))) (14 3))) ((6 (8 (2 0))) (13 12)));",
    "tread (((((0 1) (2 3)) ((4 5) (6 7))) 8) (((9 10) (11 12)) ((13 14) (15 16))))"
    "*(((((1 2) (3 4)) ((5 6) (7 8))) 9) (((0 10) (11 12)) ((13 14) (15 16))));"};

struct DataCase {
  const char* name;
  const char* matrix;
  const char* settings;
};

class Hybrid : public QuietInterpreterTest, public ::testing::WithParamInterface<DataCase> {
 protected:
  void read(const char* pairs) {
    run(std::string("mxram 60; ") + GetParam().matrix + GetParam().settings + " hold 100;" + pairs);
    ASSERT_EQ(trees_in_mem, 2) << window.all();
  }
  // The numbers that follow "what" in the lines printed, in order.
  static std::vector<double> reported(const std::vector<std::string>& lines, const std::string& what) {
    std::vector<double> found;
    for (const std::string& line : lines)
      for (size_t at = line.find(what); at != std::string::npos; at = line.find(what, at + 1))
        found.push_back(std::stod(line.substr(at + what.size())));
    return found;
  }
  void expect_complete_with_outgroup(int i) {
    const int* tree = gettre(i);
    for (int t = 0; t < nt; ++t) EXPECT_NE(tree[t], 0) << "tree " << i << " lacks taxon " << t;
  }
};

TEST_P(Hybrid, HybridsKeepTheOutgroupAndAreCompletedWithTheScoresTheyReport) {
  for (const char* pairs : tree_pairs) {
    SCOPED_TRACE(pairs);
    ASSERT_NO_FATAL_FAILURE(read(pairs));
    const std::vector<std::string> swapped = run("hybrid 0 1;");
    ASSERT_EQ(trees_in_mem, 4) << joined(swapped);
    expect_complete_with_outgroup(2);
    expect_complete_with_outgroup(3);
    const std::vector<double> scores = reported_lengths(run("scores;"));
    ASSERT_EQ(scores.size(), 4u) << window.all();
    EXPECT_EQ(reported(swapped, "TBR score "), std::vector<double>(scores.begin() + 2, scores.end()))
        << joined(swapped);

    // Completed only: the hybrids kept incomplete, then completed one by one.
    run("keep 2; hybrid -0 1;");
    ASSERT_EQ(trees_in_mem, 4) << window.all();
    EXPECT_NE(gettre(2)[outgroup], 0) << window.all();
    EXPECT_NE(gettre(3)[outgroup], 0) << window.all();
    const std::vector<std::string> completed = run("hybrid +2; hybrid +3;");
    expect_complete_with_outgroup(2);
    expect_complete_with_outgroup(3);
    const std::vector<double> after = reported_lengths(run("scores;"));
    ASSERT_EQ(after.size(), 4u) << window.all();
    EXPECT_EQ(reported(completed, "score "), std::vector<double>(after.begin() + 2, after.end())) << joined(completed);
  }
}

INSTANTIATE_TEST_SUITE_P(Data, Hybrid,
                         ::testing::Values(DataCase{"dna", dna_data, ""}, DataCase{"binary", binary_data, ""},
                                           DataCase{"no_active_character", dna_data, " ccode ] .;"}),
                         [](const ::testing::TestParamInfo<DataCase>& p) { return std::string(p.param.name); });

}  // namespace
