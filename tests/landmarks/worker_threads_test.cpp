// Landmark points scored on search trees by the pool of worker threads (and
// by the serial search-time scorer) give, point by point and bit for bit, the
// lengths and positions of the scoring of given trees; stopping the pool, and
// an error while it is up, leave no worker running and the lock free.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "optim/optim.h"
#include "tests/support/test_input.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

// Threads of this process.
int threads_now() {
  int n = 0;
  DIR* d = opendir("/proc/self/task");
  if (!d) return -1;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') ++n;
  closedir(d);
  return n;
}

// A random binary tree of taxa 1 .. n - 1 joined to T0 at the root, as the
// search trees are rooted.
std::string random_tree(std::mt19937& gen, int taxa) {
  std::vector<std::string> forest;
  for (int i = 1; i < taxa; ++i) forest.push_back("T" + std::to_string(i));
  while (forest.size() > 1) {
    const size_t a = gen() % forest.size();
    const std::string first = forest[a];
    forest.erase(forest.begin() + static_cast<long>(a));
    const size_t b = gen() % forest.size();
    const std::string second = forest[b];
    forest.erase(forest.begin() + static_cast<long>(b));
    forest.push_back("(" + first + " " + second + ")");
  }
  return "(T0 " + forest[0] + ")";
}

// The settings of the grid passes a case runs under.
struct Settings {
  const char* name;
  int termpoints, skip, nests, iterate, letters, shakes = 0;
};

class LandmarkWorkers : public QuietInterpreterTest {
 protected:
  static constexpr int TAXA = 8, TREES = 3;

  void TearDown() override {
    use_permanent_threads = 0;
    kill_all_threads();
    add_termpoints = iterate_landmarks = numsankiters = 1;
    skip_sankoff_cells = shake_grid = 0;
    QuietInterpreterTest::TearDown();
  }

  // Three configurations (2-D of 4 points, 2-D of 3, 3-D of 3) with random
  // positions, a few missing, one taxon without the second configuration;
  // packed for scoring given trees. Integer coordinates on a small range
  // make ties between grid cells common.
  void read_data(unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> u(0, 12);
    std::ostringstream data;
    data << "xread\n3 " << TAXA << "\n&[landmark 2D]\n";
    auto coord = [&](int dims) {
      if (gen() % 17 == 0) return std::string("?");
      std::string s = std::to_string(u(gen)) + "," + std::to_string(u(gen));
      if (dims == 3) s += "," + std::to_string(u(gen));
      return s;
    };
    for (int t = 0; t < TAXA; ++t) {
      data << "T" << t;
      for (int p = 0; p < 4; ++p) data << " " << coord(2);
      if (t != 3) {
        data << " |";
        for (int p = 0; p < 3; ++p) data << " " << coord(2);
      }
      data << "\n";
    }
    data << "&[landmark 3D]\n";
    for (int t = 0; t < TAXA; ++t) {
      data << "T" << t;
      for (int p = 0; p < 3; ++p) data << " " << coord(3);
      data << "\n";
    }
    data << ";\ntread ";
    for (int k = 0; k < TREES; ++k) data << (k ? " * " : "") << random_tree(gen, TAXA);
    data << ";\nproc/;\n";
    const std::string path = ::testing::TempDir() + "landmark_workers_" + std::to_string(getpid()) + ".xol";
    std::ofstream(path) << data.str();
    run("proc " + path + ";scores;");
    ASSERT_GT(totpoints, 0);
    ASSERT_EQ(trees_in_mem, TREES);
  }

  // The search's view of the packed points: the tree numbering of the data
  // set (all taxa active, T0 the outgroup), the active characters and the
  // per-thread scratch of n workers.
  std::vector<int> columns, chars, counts;
  std::vector<double> whole_sums, new_sums;
  std::vector<std::vector<LandCoord>> saved;
  void lay_out_search(int workers) {
    chars.clear();
    counts.clear();
    columns.assign(static_cast<size_t>(landnc), 0);
    for (int c = 0; c < nc; ++c)
      if (goestoland[c] >= 0) {
        columns[static_cast<size_t>(goestoland[c])] = static_cast<int>(chars.size());
        chars.push_back(c);
        counts.push_back(gnumrecs[goestoland[c]]);
      }
    sch_landnc = static_cast<int>(chars.size());
    landischar = chars.data();
    schgnumrecs = counts.data();
    thread_landtoland = columns.data();
    whole_sums.assign(chars.size(), 0);
    new_sums.assign(chars.size(), 0);
    homoindwhole = whole_sums.data();
    homoindnew = new_sums.data();
    saved.assign(static_cast<size_t>(totpoints), std::vector<LandCoord>(static_cast<size_t>(nodz - nt)));
    for (int i = 0; i < totpoints; ++i) landlist[i].savedpositions = saved[static_cast<size_t>(i)].data();
    num_termpoints = nt;
    take_thread_scratch(workers, landcells * landcells * landcells + nt, false);
  }

  struct Scored {
    std::vector<double> score;
    std::vector<std::vector<LandCoord>> internal;
  };
  static Scored snapshot(const std::vector<double>& scores) {
    Scored s;
    s.score = scores;
    for (int i = 0; i < totpoints; ++i)
      s.internal.emplace_back(landlist[i].positions + nt, landlist[i].positions + nodz);
    return s;
  }
  static void expect_same(const Scored& want, const Scored& got, const std::string& what) {
    for (int i = 0; i < totpoints; ++i) {
      EXPECT_EQ(want.score[static_cast<size_t>(i)], got.score[static_cast<size_t>(i)]) << what << " point " << i;
      for (int n = 0; n < nodz - nt; ++n) {
        const LandCoord &a = want.internal[static_cast<size_t>(i)][static_cast<size_t>(n)],
                        &b = got.internal[static_cast<size_t>(i)][static_cast<size_t>(n)];
        EXPECT_TRUE(std::memcmp(&a, &b, sizeof a) == 0) << what << " point " << i << " node " << nt + n;
      }
    }
  }
  // Points the search scorers skip (no length to compare).
  static bool scored(const LandPoint& p) { return p.positions && p.userwt > 0 && p.factor != 0 && p.maxdist != 0; }
};

TEST_F(LandmarkWorkers, ThreadsGiveTheScoresOfGivenTreesBitForBit) {
  const Settings table[] = {
      {"taxa and grid", 1, 0, 1, 1, 0},     {"grid only", 0, 0, 1, 1, 0},
      {"cells near clades", 0, 1, 1, 1, 0}, {"two nested windows", 1, 0, 2, 1, 0},
      {"no Fermat passes", 0, 0, 0, 0, 0},  {"tie-break letters", 0, 0, 1, 1, 'X' | ('y' << 8)},
      {"shaken grids", 1, 0, 1, 1, 0, 3},   {"shaken grids only", 0, 0, 0, 1, 0, 2},
  };
  for (const Settings& s : table) {
    SCOPED_TRACE(s.name);
    add_termpoints = s.termpoints;
    skip_sankoff_cells = s.skip;
    numsankiters = s.nests;
    iterate_landmarks = s.iterate;
    shake_grid = s.shakes;
    read_data(7);  // packed under these settings
    for (int c = 0; c < nc; ++c) usambchoice[c] = s.letters;
    for (int t = 0; t < TREES; ++t) {
      int* tree = gettre(t);
      const int listed = mkoptlist(nodlist, tree);
      std::vector<int> list(nodlist, nodlist + listed);
      // The scoring of given trees, each point from the base seed.
      std::vector<double> plain(static_cast<size_t>(totpoints), 0);
      for (int i = 0; i < totpoints; ++i) {
        if (!scored(landlist[i])) continue;
        reset_landrandseed();
        plain[static_cast<size_t>(i)] = landoptimize(tree, &landlist[i]);
      }
      const Scored want = snapshot(plain);
      double want_total = 0;
      for (double v : plain) want_total += v;

      const PackedSize packed = keep_packed_size(nt, nodz);
      // The serial search-time scorer.
      lay_out_search(0);
      landnodlist = list.data();
      std::vector<double> serial(static_cast<size_t>(totpoints), 0);
      for (int i = 0; i < totpoints; ++i) {
        if (!scored(landlist[i])) continue;
        landrandinit(-1);
        serial[static_cast<size_t>(i)] = sch_singlandoptimize(tree, &landlist[i], -1);
      }
      expect_same(want, snapshot(serial), "serial");
      // Pools of 1 to 8 workers.
      for (int workers = 1; workers <= 8; ++workers) {
        lay_out_search(workers);
        threads_to_use = workers;
        just_get_the_threads_up();
        ASSERT_EQ(threads_are_up, 1);
        for (int i = 0; i < totpoints; ++i) landlist[i].score = 0;
        const double total = threaded_landoptimize(list.data(), tree, 1, 1);
        std::vector<double> got(static_cast<size_t>(totpoints), 0);
        for (int i = 0; i < totpoints; ++i) got[static_cast<size_t>(i)] = landlist[i].score;
        const std::string what = std::to_string(workers) + " workers, tree " + std::to_string(t);
        expect_same(want, snapshot(got), what);
        EXPECT_NEAR(total, want_total, 1e-9 * (1 + want_total)) << what;
        // The per-character sums and the positions kept for the moves.
        for (size_t q = 0; q < chars.size(); ++q) {
          const int conf = goestoland[chars[q]];
          double sum = 0;
          for (int k = 0; k < gnumrecs[conf]; ++k) sum += plain[static_cast<size_t>(landstartpoint[conf] + k)];
          EXPECT_NEAR(whole_sums[q], sum, 1e-9 * (1 + sum)) << what;
          EXPECT_NEAR(charcodes[chars[q]].auxsteps, sum, 1e-9 * (1 + sum)) << what;
        }
        for (int i = 0; i < totpoints; ++i)
          if (scored(landlist[i])) {
            EXPECT_TRUE(std::memcmp(landlist[i].savedpositions, landlist[i].positions + nt,
                                    sizeof(LandCoord) * static_cast<size_t>(nodz - nt)) == 0)
                << what << " point " << i;
          }
        threads_to_use = 0;
        kill_all_threads();
        ASSERT_EQ(threads_are_up, 0);
      }
    }
  }
}

// Three workers share seven points cyclically: worker k takes the points k,
// k + 3, ...; with a job filling the candidates' scores, the whole-tree
// scores stay as they were.
TEST_F(LandmarkWorkers, CandidateJobsFillNewScoresOnly) {
  read_data(11);
  int* tree = gettre(0);
  const int listed = mkoptlist(nodlist, tree);
  std::vector<int> list(nodlist, nodlist + listed);
  const PackedSize packed = keep_packed_size(nt, nodz);
  lay_out_search(3);
  threads_to_use = 3;
  just_get_the_threads_up();
  for (int i = 0; i < totpoints; ++i) landlist[i].score = -7, landlist[i].newscore = 0;
  const double total = threaded_landoptimize(list.data(), tree, 0, 0);
  double sum = 0;
  for (int i = 0; i < totpoints; ++i) {
    EXPECT_EQ(landlist[i].score, -7);
    sum += landlist[i].newscore;
  }
  EXPECT_NEAR(total, sum, 1e-9 * (1 + sum));
  EXPECT_GT(total, 0);
  double news = 0;
  for (double v : new_sums) news += v;
  EXPECT_NEAR(news, sum, 1e-9 * (1 + sum));
}

// Stopping the pool ends every worker and frees the lock; a pool kept up
// between searches survives the stop; an error while it is up stops it
// through the reset after errors.
TEST_F(LandmarkWorkers, StoppingAndErrorsLeaveNoWorkerRunning) {
  read_data(13);
  int* tree = gettre(1);
  const int listed = mkoptlist(nodlist, tree);
  std::vector<int> list(nodlist, nodlist + listed);
  const PackedSize packed = keep_packed_size(nt, nodz);
  const int before = threads_now();
  ASSERT_GT(before, 0);
  auto lock_is_free = [] {
    if (!land_threads.tlock.try_lock()) return false;
    land_threads.tlock.unlock();
    return true;
  };

  lay_out_search(4);
  threads_to_use = 4;
  just_get_the_threads_up();
  EXPECT_EQ(threads_now(), before + 4);
  kill_all_threads();
  EXPECT_EQ(threads_are_up, 0);
  EXPECT_EQ(threads_now(), before);
  EXPECT_TRUE(lock_is_free());

  just_get_the_threads_up();
  use_permanent_threads = 1;
  kill_all_threads();
  EXPECT_EQ(threads_now(), before + 4);
  use_permanent_threads = 0;
  kill_all_threads();
  EXPECT_EQ(threads_now(), before);

  just_get_the_threads_up();
  threaded_landoptimize(list.data(), tree, 1, 1);
  const std::string error = error_of([&] { errmsg("An error while the workers are up"); });
  EXPECT_NE(error.find("An error while the workers are up"), std::string::npos) << error;
  EXPECT_EQ(threads_are_up, 0);
  EXPECT_EQ(threads_now(), before);
  EXPECT_TRUE(lock_is_free());
}

// The copies that keep the best stretched grid keep it in the tables of the
// scorer that asks (the serial one or a worker), none in another's.
TEST_F(LandmarkWorkers, BestGridCopiesKeepEachScorersOwn) {
  read_data(17);
  const PackedSize packed = keep_packed_size(nt, nodz);
  lay_out_search(2);
  LandPoint& p = landlist[0];
  auto fill = [&](double x) {
    for (int n = nt; n < nodz; ++n) p.positions[n] = {x + n, x - n, 0};
  };
  fill(100);
  sch_store_best_points(&p, -1);
  fill(200);
  sch_store_best_points(&p, 1);
  fill(300);
  sch_store_best_points(&p, 0);
  for (const auto& [scorer, x] : {std::pair{1, 200.0}, std::pair{-1, 100.0}, std::pair{0, 300.0}}) {
    fill(0);
    sch_restore_best_points(&p, scorer);
    for (int n = nt; n < nodz; ++n) EXPECT_EQ(p.positions[n].x, x + n) << "scorer " << scorer << " node " << n;
  }
}

// The number of workers of a search: none without active landmarks, the
// user's number, one in a parallel task, and the automatic choice with its
// note printed once.
TEST_F(LandmarkWorkers, NumberOfThreads) {
  read_data(19);
  const Keep<int> slave(iamslave, 0);
  struct Case {
    int active, user, slave, want;
  } const table[] = {{0, 8, 0, 0}, {1, 8, 0, 8}, {1, 0, 0, 0}, {1, -1, 1, 1}};
  for (const Case& c : table) {
    const Keep<int> active(actlandnc, c.active);
    const Keep<int> user(user_land_threads, c.user);
    const Keep<int> task(iamslave, c.slave);
    threads_to_use = 99;
    set_threads_to_use();
    EXPECT_EQ(threads_to_use, c.want) << c.active << " " << c.user << " " << c.slave;
  }
  // While resampling runs the number stays.
  {
    const Keep<int> resampling(jaking, 1);
    threads_to_use = 5;
    set_threads_to_use();
    EXPECT_EQ(threads_to_use, 5);
  }
  const int n = give_nprocs();
  const int want = n <= 3 ? n : std::min(10, 3 * n / 4);
  const Keep<char> reports(report_status, 1);
  const Keep<int> active(actlandnc, 1);
  user_land_threads = -1;
  window.shown.clear();
  set_threads_to_use();
  EXPECT_EQ(threads_to_use, want);
  EXPECT_EQ(user_land_threads, want);
  EXPECT_NE(window.all().find("Note: setting number of threads to " + std::to_string(want)), std::string::npos);
  user_land_threads = -1;
  window.shown.clear();
  set_threads_to_use();
  EXPECT_EQ(window.all().find("Note:"), std::string::npos);
}

// The lmark option that sets the number of threads: the number given (0 and
// 1 serial, up to 32), one per processor, or an error that leaves the
// setting as it was.
TEST_F(LandmarkWorkers, ThreadsOption) {
  read_data(23);
  const int n = give_nprocs();
  const std::string per_cpu =
      n >= 2 ? "Landmark searches will use " + std::to_string(std::min(n, 32)) + " threads (i.e. one per CPU)"
             : "Landmark searches done serially (i.e. a single processor is available)";
  struct Case {
    const char* in;
    int want;  // user_land_threads afterwards
    std::string says;
  } const table[] = {
      {"8;", 8, "Landmark searches will use 8 threads"},
      {"1;", 0, "Landmark searches will be done serially (i.e. on a single processor)"},
      {"0;", 0, "Landmark searches will be done serially (i.e. on a single processor)"},
      {"*;", n >= 2 ? std::min(n, 32) : 0, per_cpu},
      {"33;", 5, "Give number of threads for landmark"},
      {";", 5, "Give number of threads for landmark"},
  };
  StringInput input;
  for (const Case& c : table) {
    user_land_threads = 5;
    input.feed(c.in);
    const std::string error = error_of([] { handle_land_threads(); });
    const std::string said = error.empty() ? window.all() : error;
    EXPECT_EQ(user_land_threads, c.want) << c.in;
    EXPECT_NE(said.find(c.says), std::string::npos) << c.in << ": " << said;
  }
  // Not while resampling runs; a pool kept up only reports its number.
  {
    const Keep<int> resampling(jaking, 1);
    input.feed("4;");
    EXPECT_NE(error_of([] { handle_land_threads(); }).find("Can't change nr. of threads"), std::string::npos);
  }
  const PackedSize packed = keep_packed_size(nt, nodz);
  lay_out_search(2);
  threads_to_use = 2;
  just_get_the_threads_up();
  use_permanent_threads = 1;
  user_land_threads = 2;
  input.feed("4;");
  EXPECT_NE(error_of([] { handle_land_threads(); }).find("use \"lmark noxthread\" before"), std::string::npos);
  input.feed(";");
  window.shown.clear();
  EXPECT_EQ(error_of([] { handle_land_threads(); }), "");
  EXPECT_NE(window.all().find("Landmark searches will use 2 threads"), std::string::npos);
  EXPECT_EQ(threads_are_up, 1);
}

}  // namespace
