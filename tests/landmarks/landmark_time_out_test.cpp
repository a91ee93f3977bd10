// A search with landmark characters whose time runs out stops scoring
// trees: scoring a tree with landmarks is the costly step of such a search
// (a second or more on large data), so a search that went on scoring the
// stored trees after its time-out would run seconds past it. The clock is
// the test's own: it says the time is out from the first tree scored on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "landmarks/landmarks.h"
#include "optim/optim.h"
#include "search/search.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

int scorings = 0;       // whole trees scored with landmarks
int scorings_late = 0;  // of them, once the time was out
time_t started = 0;     // what the clock says before the first scoring
double (*landmark_score)(int*, int*) = nullptr;

time_t test_clock() { return scorings ? started + 10 : started; }

double counted_score(int* list, int* tree) {
  if (scorings) ++scorings_late;
  ++scorings;
  return landmark_score(list, tree);
}

class LandmarkTimeOut : public QuietInterpreterTest {
 protected:
  void read_data() {
    std::mt19937 gen(5);
    std::normal_distribution<double> noise(0, 1);
    std::ostringstream data;
    data.precision(8);
    data << "xread\n1 14\n&[landmark 3D]\n";
    for (int t = 0; t < 14; ++t) {
      data << "T" << t;
      for (int p = 0; p < 5; ++p) data << " " << 3 * p + noise(gen) << "," << p * p + noise(gen) << "," << noise(gen);
      data << "\n";
    }
    data << ";\nproc/;\n";
    const std::string path = ::testing::TempDir() + "landmark_time_out_" + std::to_string(getpid()) + ".xol";
    std::ofstream(path) << data.str();
    run("proc " + path + ";");
  }
};

TEST_F(LandmarkTimeOut, SearchStopsScoringOnceTheTimeIsOut) {
  read_data();
  for (const char* threads : {"lmark threads 1;", "lmark threads 3;"}) {
    SCOPED_TRACE(threads);
    run(threads);
    run("timeout 1;hold 10;");
    EngineKind& landmarks = engine_kind(CharKind::landmarks);
    landmark_score = landmarks.score;
    Keep<double (*)(int*, int*)> counting(landmarks.score, counted_score);
    Keep<time_t (*)()> clock(progress_now, test_clock);
    Keep<char> breaks(breakable, 1);
    scorings = scorings_late = 0;
    started = time(nullptr);
    const std::vector<std::string> lines = run("mult=rep 3 hold 5;");
    EXPECT_TRUE(mentions(lines, "Interrupting search (time is out!)")) << window.all();
    EXPECT_GE(scorings, 1);
    // The tree being scored when the time ran out may be stored (scored
    // once more); nothing else is scored.
    EXPECT_LE(scorings_late, 1) << window.all();
  }
}

// The recheck of a batch of candidate moves scores a whole tree for each
// candidate: once the time is out (here from the first batch on) it
// rescores none of them and drops them all, and the search stops. (The
// test's clock says a later time in each round, as a clock does.)
using Recheck = decltype(EngineKind::recheck);
Recheck real_recheck = nullptr;
int batches = 0;        // batches of candidates handed to the recheck
int rescored_late = 0;  // candidates rescored once the time was out
time_t late_by = 0;     // how late the test's clock says it is once the time is out

time_t recheck_clock() { return batches ? started + late_by : started; }

double counted_recheck(int* tree, CandidateMove* end, CandidateMove** best, int a, int b, int* destination,
                       double bound, int relative) {
  ++batches;
  std::vector<double> before;
  for (CandidateMove* r = gooddest; r < end; ++r) before.push_back(r->score);
  const double m = real_recheck(tree, end, best, a, b, destination, bound, relative);
  for (CandidateMove* r = gooddest; r < end; ++r)
    if (r->score != before[static_cast<size_t>(r - gooddest)]) ++rescored_late;
  return m;
}

TEST_F(LandmarkTimeOut, RechecksStopOnceTheTimeIsOut) {
  read_data();
  for (const char* threads : {"lmark threads 1;", "lmark threads 3;"}) {
    SCOPED_TRACE(threads);
    run(threads);
    run("timeout 1;hold 10;rseed 1;");
    EngineKind& landmarks = engine_kind(CharKind::landmarks);
    real_recheck = landmarks.recheck;
    Keep<Recheck> counting(landmarks.recheck, counted_recheck);
    Keep<time_t (*)()> clock(progress_now, recheck_clock);
    Keep<char> breaks(breakable, 1);
    batches = rescored_late = 0;
    started = time(nullptr);
    late_by += 100;
    const std::vector<std::string> lines = run("mult=rep 3 hold 5;");
    EXPECT_TRUE(mentions(lines, "Interrupting search (time is out!)")) << window.all();
    EXPECT_GE(batches, 1) << window.all();
    EXPECT_EQ(rescored_late, 0) << window.all();
  }
}

}  // namespace
