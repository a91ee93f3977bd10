// The landmark swappers against the scores of every tree of small data
// sets (random configurations of 6 and 7 taxa: all 105 or 945 trees): the
// best score of TBR, SPR and limited searches, with and without the error
// margin, is that of the best tree; limited swaps stop within their
// distance; suboptimal trees stay within their distance of the best.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data/data.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "optim/optim.h"
#include "search/search.h"
#include "tests/support/search_options_kept.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

// Every rooted binary tree of taxa T1 .. Tn-1 joined to T0 at the root (so
// every unrooted tree once), by adding each taxon on every branch in turn.
struct Shape {
  std::vector<int> left, right;  // children of internal nodes (id >= taxa)
  int root = 0;
};

std::string text_of(const Shape& s, int v, int taxa) {
  if (v < taxa) return "T" + std::to_string(v);
  const int i = v - taxa;
  return "(" + text_of(s, s.left[static_cast<size_t>(i)], taxa) + " " +
         text_of(s, s.right[static_cast<size_t>(i)], taxa) + ")";
}

void add_taxon(const Shape& s, int next, int taxa, std::vector<std::string>& out) {
  if (next == taxa) {
    out.push_back("(T0 " + text_of(s, s.root, taxa) + ")");
    return;
  }
  // The new taxon above every node in turn (the root's branch included).
  const int nodes = taxa + static_cast<int>(s.left.size());
  for (int v = 1; v < nodes; ++v) {
    if (v >= next && v < taxa) continue;
    Shape t = s;
    const int fresh = taxa + static_cast<int>(t.left.size());
    t.left.push_back(v);
    t.right.push_back(next);
    if (t.root == v) {
      t.root = fresh;
    } else {
      for (size_t i = 0; i + 1 < t.left.size(); ++i) {
        if (t.left[i] == v) t.left[i] = fresh;
        if (t.right[i] == v) t.right[i] = fresh;
      }
    }
    add_taxon(t, next + 1, taxa, out);
  }
}

std::vector<std::string> swapper_all_trees(int taxa) {
  Shape s;
  s.left = {1};
  s.right = {2};
  s.root = taxa;
  std::vector<std::string> out;
  add_taxon(s, 3, taxa, out);
  return out;
}

class LandmarkSwapper : public QuietInterpreterTest {
 protected:
  // Each case starts as a fresh program: the options of the searches that
  // the cases set are given back after each, and the data set goes.
  SearchOptionsKept options_kept;
  void TearDown() override {
    data_hooks.discard();
    QuietInterpreterTest::TearDown();
  }
  std::string path;
  // Commands run after each reading of the data (weighting sets).
  std::string settings;

  // Two 2-D configurations of 3 points for taxa T0 .. Tn-1.
  void write_data(unsigned seed, int taxa) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0, 20);
    std::ostringstream data;
    data << "xread\n2 " << taxa << "\n&[landmark 2D]\n";
    for (int t = 0; t < taxa; ++t) {
      data << "T" << t;
      for (int p = 0; p < 3; ++p) data << " " << u(gen) << "," << u(gen);
      data << " |";
      for (int p = 0; p < 3; ++p) data << " " << u(gen) << "," << u(gen);
      data << "\n";
    }
    data << ";\nproc/;\n";
    path = ::testing::TempDir() + "landmark_swapper_" + std::to_string(getpid()) + ".xol";
    std::ofstream(path) << data.str();
  }

  // The score of tree t: its landmark score, or under implied weighting
  // the whole score that the program gives it.
  static double score_of(int t) {
    if (!dopiwe) return lmarkscore_all(t);
    optmem();
    return packdownpass(mem_tree[t]);
  }

  // The least score of all trees.
  double enumerated_best(int taxa) {
    const std::vector<std::string> trees = swapper_all_trees(taxa);
    double best = 1e300;
    for (size_t from = 0; from < trees.size(); from += 100) {
      std::string text = "proc " + path + ";" + settings + "lmark threads 0;hold 200;tread ";
      for (size_t i = from; i < std::min(trees.size(), from + 100); ++i) text += (i > from ? " * " : "") + trees[i];
      run(text + ";");
      for (int t = 0; t < trees_in_mem; ++t) best = std::min(best, score_of(t));
    }
    return best;
  }

  // The least score of the trees a search left in memory.
  double searched_best(const std::string& search) {
    run("proc " + path + ";" + settings + "lmark threads 0;rseed 3;hold 100;" + search);
    EXPECT_GT(trees_in_mem, 0) << search;
    double best = 1e300;
    for (int t = 0; t < trees_in_mem; ++t) best = std::min(best, score_of(t));
    return best;
  }
};

TEST_F(LandmarkSwapper, BestScoreIsThatOfTheBestOfAllTrees) {
  // 6 taxa: 105 trees; 7 taxa: 945.
  const struct {
    unsigned seed;
    int taxa;
  } cases[] = {{1, 6}, {2, 6}, {3, 7}};
  const char* searches[] = {
      "lmark errmargin 0;mult 3;",
      "lmark errmargin 15;mult 3;",
      "lmark errmargin 15;mult=rep 3 spr;",
      "lmark errmargin 100;mult=rep 2 wagner;bbreak=limit 10;",
      "lmark errmargin 15;mult=rep 2 wagner;bbreak=limit 10 spr;",
  };
  for (const auto& c : cases) {
    write_data(c.seed, c.taxa);
    const double best = enumerated_best(c.taxa);
    for (const char* search : searches)
      EXPECT_NEAR(searched_best(search), best, 1e-6) << "seed " << c.seed << ", " << search;
  }
}

// A swap limited by distance stops where no move within the distance
// improves the tree: swapped again under the same limit the tree stays,
// while an unlimited swap (or one whose limit spans the tree) goes on to
// the best tree.
TEST_F(LandmarkSwapper, LimitedSwapKeepsToItsDistance) {
  write_data(3, 7);
  const double best = enumerated_best(7);
  const std::string start = "lmark errmargin 100;mult=rep 2 wagner;";
  const double limited = searched_best(start + "bbreak=limit 3;");
  EXPECT_GT(limited, best + 1e-3);
  std::vector<int> stuck(mem_tree[0], mem_tree[0] + nodz);
  run("bbreak=limit 3;");
  ASSERT_EQ(trees_in_mem, 1);
  EXPECT_NEAR(lmarkscore_all(0), limited, 1e-9);
  EXPECT_TRUE(std::equal(stuck.begin(), stuck.end(), mem_tree[0]));
  run("bbreak=nolimit;");
  EXPECT_NEAR(lmarkscore_all(0), best, 1e-6);
  EXPECT_NEAR(searched_best(start + "bbreak=limit 10;"), searched_best(start + "bbreak=nolimit;"), 1e-9);
}

// Swapping that keeps worse trees keeps only those within the suboptimal
// distance of the best one, with and without a relative limit.
TEST_F(LandmarkSwapper, SuboptimalTreesStayWithinTheirDistance) {
  write_data(2, 6);
  const double best = enumerated_best(6);
  for (const char* subopt : {"subopt 0.3;", "subopt 0.3x0.5;"}) {
    searched_best(std::string("lmark errmargin 15;mult 2;") + subopt + "hold 40;bbreak;");
    EXPECT_GT(trees_in_mem, 1) << subopt;
    for (int t = 0; t < trees_in_mem; ++t) {
      EXPECT_GE(lmarkscore_all(t), best - 1e-9) << subopt;
      EXPECT_LE(lmarkscore_all(t), best + 0.3 + 1e-6) << subopt << " tree " << t;
    }
  }
}

// Under implied weighting, with the landmark characters in one weighting
// set, in a set each, or one of constant weight, the searches (with and
// without the error margin, with the second guesses a wide margin brings)
// still reach the best fit of all trees.
TEST_F(LandmarkSwapper, UnderWeightingSetsTheBestFitIsThatOfTheBestOfAllTrees) {
  run("piwe=;");
  const struct {
    const char* name;
    const char* settings;
    unsigned seed;
    int taxa;
  } cases[] = {
      {"implied weighting", "", 1, 6},
      {"one set of both", "xpiwe=;xpiwe [ 0 1;", 2, 6},
      {"one set of both, 7 taxa", "xpiwe=;xpiwe [ 0 1;", 3, 7},
      {"a set each", "xpiwe=;xpiwe [ 0 1 = 1;", 1, 6},
      {"one of constant weight", "xpiwe=;xpiwe /0 0;", 2, 6},
  };
  // (Without a margin no move whose estimate is a little high is rescored,
  // so more starting trees are needed.)
  const char* searches[] = {"lmark errmargin 0;mult 12;", "lmark errmargin 15;mult 3;", "lmark errmargin 60;mult 3;"};
  for (const auto& c : cases) {
    write_data(c.seed, c.taxa);
    settings = c.settings;
    const double best = enumerated_best(c.taxa);
    for (const char* search : searches) EXPECT_NEAR(searched_best(search), best, 1e-6) << c.name << ", " << search;
  }
}

// Under a weighting set the relative limit weighs each move by the shares
// of the set's fit that its points take: the trees kept stay within the
// absolute distance of the best one, and the best one is the best of all.
TEST_F(LandmarkSwapper, SuboptimalTreesUnderASetStayWithinTheirDistance) {
  run("piwe=;");
  write_data(2, 6);
  settings = "xpiwe=;xpiwe [ 0 1;";
  const double best = enumerated_best(6);
  searched_best("lmark errmargin 15;mult 3;subopt 0.05x0.5;hold 40;bbreak;");
  EXPECT_GT(trees_in_mem, 1);
  double least = 1e300;
  for (int t = 0; t < trees_in_mem; ++t) {
    const double score = score_of(t);
    least = std::min(least, score);
    EXPECT_LE(score, best + 0.05 + 1e-6) << "tree " << t;
  }
  EXPECT_NEAR(least, best, 1e-6);
}

// The second guess of a move whose characters share a weighting set gains
// what the relaxation lowers the set's fit: the fit of the set's extra
// length on the candidate tree less the fit of that extra length less the
// length saved. The length saved is found by the same relaxation with the
// characters made of constant weight (step cost 1, weight 1), from the same
// working positions.
using SecondGuess = double (*)(int*, int, int, int);
SecondGuess plain_second_guess = nullptr;
int guesses_checked = 0;

double checked_second_guess(int* tree, int a, int b, int c) {
  std::vector<std::vector<LandCoord>> working;
  for (int i = 0; i < totpoints; ++i) working.emplace_back(landlist[i].tmppositions, landlist[i].tmppositions + hinod);
  const auto restore = [&] {
    for (int i = 0; i < totpoints; ++i) std::copy(working[i].begin(), working[i].end(), landlist[i].tmppositions);
  };
  const double gain = plain_second_guess(tree, a, b, c);
  restore();
  const int set = xdopiwe_isinset_true[landischar[0]];
  const double extra = land_set_fits[static_cast<size_t>(set)].new_extra;
  double saved;
  {
    Keep<double> unit_cost(xdopiwe_factor, 1.0);
    std::vector<int> sets(static_cast<size_t>(sch_landnc));
    for (int q = 0; q < sch_landnc; ++q) {
      sets[static_cast<size_t>(q)] = xdopiwe_isinset_true[landischar[q]];
      xdopiwe_isinset_true[landischar[q]] = -1;
      xdopiwe_fixwt_user[landischar[q]] = 1;
    }
    saved = plain_second_guess(tree, a, b, c);
    for (int q = 0; q < sch_landnc; ++q) {
      xdopiwe_isinset_true[landischar[q]] = sets[static_cast<size_t>(q)];
      xdopiwe_fixwt_user[landischar[q]] = 0;
    }
  }
  // (Fermat points are found to a tolerance: a relaxation may lose a trace.)
  EXPECT_GE(saved, -1e-5);
  EXPECT_GE(gain, -1e-5);
  EXPECT_NEAR(gain, land_set_fit(set, extra) - land_set_fit(set, extra - saved), 1e-9)
      << "move of " << a << " (" << b << ") to " << c;
  ++guesses_checked;
  return gain;
}

TEST_F(LandmarkSwapper, SecondGuessInASetGainsWhatItLowersTheSetsFit) {
  run("piwe=;");
  settings = "xpiwe=;xpiwe [ 0 1;";
  EngineKind& landmarks = engine_kind(CharKind::landmarks);
  plain_second_guess = landmarks.second_guess;
  landmarks.second_guess = checked_second_guess;
  for (unsigned seed : {2u, 4u}) {
    write_data(seed, 7);
    searched_best("lmark errmargin 60;mult 4;");
  }
  landmarks.second_guess = plain_second_guess;
  EXPECT_GT(guesses_checked, 0);
}

// While chkmoves marks the moves of a tree, the landmark swap that collapses
// for it names that tree in its progress line (not the "Marking" of other
// data), and no tree is named once the command is over.
time_t progress_clock = 0;

TEST_F(LandmarkSwapper, ChkmovesSwapNamesTheTreeItMarks) {
  write_data(1, 6);
  run("proc " + path + ";lmark threads 0;hold 10;tread (T0 (T1 (T2 (T3 (T4 T5))))) * (T0 ((T1 T2) (T3 (T4 T5))));");
  ASSERT_EQ(trees_in_mem, 2);
  // Every progress call finds a second gone since the one before.
  Keep<time_t (*)()> clock(progress_now, [] { return progress_clock += 2; });
  Keep<decltype(report_status)> reports(report_status, 1);
  window.drawn.clear();
  run("chkmoves;");
  const auto drawn = [&](const std::string& text) {
    return std::count(window.drawn.begin(), window.drawn.end(), text) > 0;
  };
  EXPECT_TRUE(drawn("Swapping 0 "));
  EXPECT_TRUE(drawn("Swapping 1 "));
  EXPECT_FALSE(drawn("Marking "));
  EXPECT_EQ(now_marking_tree, -1);
}

}  // namespace
