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

#include "landmarks/landmarks.h"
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

}  // namespace
