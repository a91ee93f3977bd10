// Errors that come out of the middle of a search. Raised where the search
// reads the clock (its status reports and its checkpoints for interrupts
// and the time-out), at many points of every kind of search, an error ends
// the command with its message (the program goes on), holds no more memory
// than the finished search would, and leaves nothing behind that changes
// the next search: the same search run again finds the same trees and
// prints the same report as the run without the error.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "search/build/build.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

// A clock that has always moved on, so that every checkpoint polls for the
// last key; its n-th reading raises the test's error.
time_t fake_clock = 1000000;
int readings = 0, raise_at = 0;
const char* const raised = "Error raised inside the search";
time_t raising_clock() {
  if (++readings == raise_at) errmsg(raised);
  return fake_clock += 2;
}

struct SearchCase {
  const char* name;
  std::string before;  // sets the search up (no error is raised there)
  const char* search;  // the search the error comes out of
};

// DNA evolved on a random tree, with sites that vary in most sectors: the
// sectors of this matrix need more room than the search memory sets aside.
const char* const data =
    "rseed 5; nstates dna; xread / 10 32 4; randtrees 1; xread + 0 90 60 4; hold 1000; report-; warn-;";

class ErrorInsideSearch : public QuietInterpreterTest, public ::testing::WithParamInterface<SearchCase> {
 protected:
  time_t (*kept_clock)() = progress_now;

  void SetUp() override {
    QuietInterpreterTest::SetUp();
    progress_now = raising_clock;
    breakable = 1;
    run(data);
    ASSERT_EQ(nt, 32) << window.all();
  }
  void TearDown() override {
    progress_now = kept_clock;
    QuietInterpreterTest::TearDown();
  }

  // What a run of the search left: its report (times masked) and its trees.
  struct Outcome {
    std::vector<std::string> report;
    std::vector<std::vector<int>> trees;
  };
  Outcome search(int error_at) {
    raise_at = 0;
    run(GetParam().before);
    readings = 0;
    raise_at = error_at;
    Outcome o;
    static const std::regex clock("[0-9]+:[0-9]{2}:[0-9]{2}|[0-9]+\\.[0-9]+ sec");
    for (const std::string& line : run(GetParam().search)) o.report.push_back(std::regex_replace(line, clock, "T"));
    raise_at = 0;
    for (int i = 0; i < trees_in_mem; ++i) o.trees.emplace_back(gettre(i), gettre(i) + nodz);
    return o;
  }
};

TEST_P(ErrorInsideSearch, EndsTheCommandAndLeavesNothingBehind) {
  const Outcome reference = search(0);
  const int total = readings;
  ASSERT_GT(total, 0) << "the search never read the clock\n" << window.all();
  ASSERT_FALSE(reference.trees.empty()) << window.all();
  const uint64_t free_after_search = vailram();
  std::vector<int> points = {1, 2, 3};
  for (int k = 1; k <= 10; ++k) points.push_back(k * total / 10);
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  int errors = 0;
  for (const int at : points) {
    if (at < 1 || at > total) continue;
    SCOPED_TRACE("error at reading " + std::to_string(at) + " of " + std::to_string(total));
    const Outcome failed = search(at);
    // A later run may read the clock less often than the first, which packed
    // the data (the search memory stays between commands): the last points
    // may raise nothing.
    if (readings < at) continue;
    ++errors;
    EXPECT_TRUE(mentions(failed.report, raised)) << window.all();
    EXPECT_GE(vailram(), free_after_search);
    const Outcome again = search(0);
    EXPECT_EQ(again.report, reference.report);
    EXPECT_EQ(again.trees, reference.trees);
  }
  EXPECT_GE(errors, std::min(total, 3));
}

// Two groups of the taxa as constraints, for constraint sectors.
const std::string two_groups =
    "force = (TAX0 (TAX1 TAX2 TAX3 TAX4 TAX5 TAX6 TAX7 TAX8 TAX9 TAX10 TAX11 TAX12 TAX13 TAX14 TAX15) (TAX16 TAX17 "
    "TAX18 TAX19 TAX20 TAX21 TAX22 TAX23 TAX24 TAX25 TAX26 TAX27 TAX28 TAX29 TAX30 TAX31)); constrain=;";

const SearchCase search_cases[] = {
    {"Mult", "keep 0; rseed 3;", "mult 3;"},
    {"Bbreak", "keep 0; rseed 3; mult 2=wagner;", "bbreak;"},
    {"Ratchet", "keep 0; rseed 3; mult 1=wagner;", "ratchet=iter 4;"},
    {"Drift", "keep 0; rseed 3; mult 1=wagner;", "drift=iter 4;"},
    {"Rebuild", "keep 0; rseed 3; mult 1=wagner;", "rebuild=cycles 3 nohybrid;"},
    {"Resample", "keep 0; rseed 3;", "resample rep 3;"},
    {"ResampleXmult", "keep 0; rseed 3;", "resample rep 2 [xmult;];"},
    {"RandomSectors", "keep 0; rseed 3; mult 1=wagner;", "sectsch=rss;"},
    {"ConstraintSectors", two_groups + "keep 0; rseed 3; mult 1=wagner;", "sectsch=css;"},
    {"ExclusiveSectors", "keep 0; rseed 3; mult 1=wagner;", "sectsch=xss;"},
    {"FixedPivot", "keep 0; rseed 3; pfijo: drift 1; mult 1=wagner;", "pfijo;"},
    {"Fusing", "keep 0; rseed 3; mult 4=tbr ho3;", "tfuse;"},
    {"Hybridizing", "keep 0; hold 40; rseed 3; mult 4=tbr ho3;", "tfuse=hybridize 60*1/3;"},
    {"Xmult", "keep 0; rseed 3;", "xmult;"},
    {"XmultPerturbed", "rebuild:nohybrid; keep 0; rseed 3;", "xmult=hits 2 ratchet 3 drift 3 rebuild 2 xss;"},
    {"XmultHybrid", "keep 0; rseed 3;", "xmult=hybrid;"},
    {"SankoffMinima",
     "ccode ( 0 1 2; costs 0 1 2 = 0/1 1 0/2 2 0/3 2 1/2 3 1/3 1 2/3 2; keep 0; rseed 3; mult 2=wagner;",
     "usminmax !;"},
};

INSTANTIATE_TEST_SUITE_P(Searches, ErrorInsideSearch, ::testing::ValuesIn(search_cases),
                         [](const ::testing::TestParamInfo<SearchCase>& p) { return p.param.name; });

}  // namespace
