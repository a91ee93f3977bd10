// The status line of searches on a clock the tests move: its header and
// columns, when a line is shown, kept or skipped, the checkpoint's polling,
// the texts it is built from, qcollapse, and a search that ends in an error
// or an interrupt leaving nothing of itself behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/frame/frame.h"
#include "search/search.h"
#include "search/swap/swap.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

time_t status_clock = 1000000;
time_t status_now() { return status_clock; }

class SearchStatus : public QuietInterpreterTest {
 protected:
  Keep<time_t (*)()> clock{progress_now, status_now};

  void SetUp() override {
    QuietInterpreterTest::SetUp();
    startime = status_clock;
    search_settings.xreports = 1;
    no_reports_yet = 1;
    last_record = status_clock;
    current_replication = 3;
    current_treenum = 1;
    curalg = 2;
    overall_bestscore = -1;
    numrearrangs = 1234;
    bigrearrangs = 0;
  }
  static void tick(int seconds = 1) { status_clock += seconds; }
};

// The column of each word of the header, as the status line fills it.
const std::vector<std::pair<const char*, size_t>> kHeaderColumns = {
    {"Algor.", 6}, {"Tree", 17}, {"Score", 29}, {"Best Score", 41}, {"Time", 54}, {"Rearrangs.", 65}};

TEST_F(SearchStatus, HeaderNamesTheColumnsOfTheLine) {
  report_status = 1;
  report_search_status(0, 25);
  ASSERT_EQ(window.status.size(), 2u);
  const std::string header = window.status[0];
  EXPECT_EQ(header, "Repl. Algor.     Tree        Score       Best Score   Time       Rearrangs.\n");
  EXPECT_EQ(window.lines(), std::vector<std::string>{header.substr(0, 75)});  // printed as an output line too
  for (const auto& [word, column] : kHeaderColumns) EXPECT_EQ(header.find(word), column) << word;
  const std::string line = window.status[1];
  EXPECT_EQ(line, "3     TBR        1 of 0      25          25           0:00:00    1,234        ");
  EXPECT_EQ(line.substr(29, 2), "25");
  EXPECT_EQ(line.substr(41, 2), "25");
  EXPECT_EQ(line.substr(54, 7), "0:00:00");
  EXPECT_EQ(line.substr(65, 5), "1,234");
}

TEST_F(SearchStatus, IterationsHeadTheColumnOfPerturbationsAndRebuilds) {
  for (int alg : {0, 1, 2, 3, 4, 5, 9, 12}) {
    curalg = alg;
    no_reports_yet = 1;
    window.status.clear();
    report_search_status(0, -1);
    ASSERT_FALSE(window.status.empty());
    const bool iter = alg == 4 || alg == 5 || alg == 9;
    EXPECT_EQ(window.status[0].substr(0, 5), iter ? "Iter." : "Repl.") << alg;
  }
}

TEST_F(SearchStatus, LinesAtMostOnceASecondUnlessFinal) {
  report_status = 0;
  report_search_status(0, 30);  // the header only: reports are off
  ASSERT_EQ(window.status.size(), 1u);
  report_search_status(0, 30);
  EXPECT_EQ(window.status.size(), 1u);
  tick();
  report_search_status(0, 30);
  ASSERT_EQ(window.status.size(), 2u);
  EXPECT_EQ(window.status[1].substr(0, 5), "3    ");
  report_search_status(0, 28);  // the same second
  EXPECT_EQ(window.status.size(), 2u);
  window.shown.clear();
  report_search_status(1, 28);  // final: at once, and kept in the output
  ASSERT_EQ(window.status.size(), 3u);
  EXPECT_EQ(window.status[2].rfind("final: 3     TBR", 0), 0u);
  ASSERT_EQ(window.lines().size(), 1u);
  EXPECT_EQ(window.lines()[0].substr(0, 40), "3     TBR        1 of 0      28         ");
}

TEST_F(SearchStatus, RecordsEveryIntervalSet) {
  Keep<int> every(xreport_status_time, 10);
  report_status = 1;
  report_search_status(0, 5);
  int records = 0;
  for (int s = 1; s <= 30; ++s) {
    tick();
    window.status.clear();
    report_search_status(0, 5);
    ASSERT_EQ(window.status.size(), 1u) << s;
    const bool kept = window.status[0].rfind("final: ", 0) == 0;
    EXPECT_EQ(kept, s % 10 == 0) << s;
    records += kept;
  }
  EXPECT_EQ(records, 3);
}

struct BestCase {
  const char* name;
  int perturbating, emulating;
  double score, best_before, best_after;
  const char* score_text;
};

class BestScore : public SearchStatus, public ::testing::WithParamInterface<BestCase> {};

TEST_P(BestScore, LowerScoresOnlyOutsidePerturbations) {
  const BestCase& c = GetParam();
  perturbating = c.perturbating;
  emulating_tradrat = c.emulating;
  overall_bestscore = c.best_before;
  report_status = 1;
  report_search_status(0, c.score);
  EXPECT_EQ(overall_bestscore, c.best_after);
  ASSERT_EQ(window.status.size(), 2u);
  EXPECT_EQ(window.status[1].substr(29, 11), c.score_text);
}

const BestCase kBestCases[] = {
    {"first", 0, 0, 10, -1, 10, "10         "},    {"worse", 0, 0, 12, 10, 10, "12         "},
    {"better", 0, 0, 8, 10, 8, "8          "},     {"none", 0, 0, -1, 10, 10, "------     "},
    {"zero", 0, 0, 0, 10, 0, "0          "},       {"perturbing", 1, 0, 8, 10, 10, "8          "},
    {"emulating", 0, 1, 8, 10, 10, "------     "},
};
INSTANTIATE_TEST_SUITE_P(Cases, BestScore, ::testing::ValuesIn(kBestCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(SearchStatus, WagnerPercentageAndXmultForms) {
  report_status = 1;
  curalg = 0;
  wagner_percentage = 40;
  report_search_status_noscore();
  ASSERT_EQ(window.status.size(), 2u);
  const std::string& wag = window.status[1];
  EXPECT_EQ(wag.substr(wag.size() - 11), "    40%    ");
  EXPECT_EQ(wag.find(','), std::string::npos);  // no rearrangement count

  no_reports_yet = 1;
  xmulting = 1;
  window.status.clear();
  report_search_status(0, 7);
  ASSERT_EQ(window.status.size(), 2u);
  EXPECT_EQ(window.status[1].substr(0, 40), "3     WAG        1           7          ");
  EXPECT_EQ(window.status[1].substr(65, 5), "1,234");  // no percentage during xmult
}

TEST_F(SearchStatus, SilencedOutputStillPolls) {
  Keep<unsigned char> quiet_output(silent, 4);
  breakable = 1;
  window.key = 'm';
  window.answer = 1;
  doing_a_search = 1;
  report_status = 1;
  report_search_status(0, 5);
  EXPECT_TRUE(window.status.empty());
  EXPECT_EQ(userstop, 0);  // the first line needs no wait, and so polls nothing
  tick();
  report_search_status(0, 5);
  EXPECT_TRUE(window.status.empty());
  EXPECT_EQ(userstop, 1);
  doing_a_search = 0;
}

TEST_F(SearchStatus, QuietSearchesPollOnceASecond) {
  search_settings.xreports = 0;
  breakable = 1;
  window.key = 'm';
  window.answer = 1;
  doing_a_search = 1;
  report_search_status(0, 5);  // the first call polls at once
  EXPECT_EQ(window.questions, 1);
  EXPECT_EQ(userstop, 1);
  userstop = 0;
  report_search_status(0, 5);  // the same second: not even polled
  EXPECT_EQ(window.questions, 1);
  tick();
  report_search_status(0, 5);
  EXPECT_EQ(window.questions, 2);
  EXPECT_TRUE(window.status.empty());
  EXPECT_TRUE(window.shown.empty());
  doing_a_search = 0;
}

TEST_F(SearchStatus, TimeOutStopsBeforeTheLine) {
  doing_a_search = 1;
  report_status = 0;
  Keep<int> timeout(mytimeout, 5);
  report_search_status(0, 5);
  window.status.clear();
  tick(6);
  report_search_status(0, 5);
  EXPECT_EQ(userstop, 3);
  EXPECT_TRUE(window.status.empty());
  EXPECT_TRUE(mentions(window.lines(), "Interrupting search (time is out!)"));
  doing_a_search = 0;
}

struct CountCase {
  uint64_t below, billions;
  const char* text;
};

TEST_F(SearchStatus, RearrangementCountsWithSeparators) {
  const CountCase cases[] = {{0, 0, "0"},
                             {999, 0, "999"},
                             {1000, 0, "1,000"},
                             {1234567, 0, "1,234,567"},
                             {0, 1, "1,000,000,000"},
                             {5, 1, "1,000,000,005"},
                             {999999999, 12, "12,999,999,999"},
                             {1, 123456, "123,456,000,000,001"}};
  for (const CountCase& c : cases) {
    numrearrangs = c.below;
    bigrearrangs = c.billions;
    EXPECT_STREQ(give_numrearrangs(), c.text);
    EXPECT_EQ(give_last_rearrangs(), static_cast<double>(c.below) + 1e9 * static_cast<double>(c.billions));
  }
}

// With landmarks, the rearrangements column shows the error margin in force
// while the staged margin has stages to go, or at its last stage when the
// landmarks kind keeps the margin dynamic.
TEST_F(SearchStatus, LandmarkErrorMarginFollowsItsStages) {
  struct Case {
    int stages, reached;
    double margin;
    bool dynamic;
    const char* shown;  // null: no margin in the line
  } cases[] = {
      {2, 0, 0.0, false, " em=0.0"},  {2, 1, 0.05, false, " em=5.0"}, {2, 2, 0.15, false, nullptr},
      {2, 2, 0.15, true, " em=15.0"}, {0, 6, 0.15, true, nullptr},
  };
  Keep<int> landmarks(actlandnc, 1);
  Keep<char> reports(report_status, 1);
  Keep<EngineKind> kind(engine_kind(CharKind::landmarks));
  for (const Case& c : cases) {
    Keep<int> stages(numstages_plandsch_errmarg, c.stages);
    Keep<int> reached(at_stage_plandsch_errmarg, c.reached);
    Keep<double> margin(plandsch_errmarg, c.margin);
    engine_kind(CharKind::landmarks).dynamic_margin = c.dynamic ? +[] { return 1; } : +[] { return 0; };
    no_reports_yet = 1;
    window.status.clear();
    report_search_status(0, 25);
    ASSERT_EQ(window.status.size(), 2u);
    const std::string& line = window.status[1];
    const size_t at = line.find(" em=");
    if (!c.shown) {
      EXPECT_EQ(at, std::string::npos) << line;
      continue;
    }
    ASSERT_NE(at, std::string::npos) << line;
    EXPECT_EQ(line.substr(at, std::strlen(c.shown)), c.shown) << line;
  }
  EXPECT_EQ(give_numrearrangs(), std::string("1,234"));  // outside the status line: never a margin
}

TEST_F(SearchStatus, ReplicationColumnHoldsWholeNumbers) {
  const std::pair<int, const char*> cases[] = {{-1, "---"}, {0, "0"}, {999999, "999999"}, {12345678, "12345678"}};
  for (const auto& [rep, text] : cases) {
    current_replication = rep;
    EXPECT_STREQ(give_numreplication(), text);
  }
  report_status = 1;
  report_search_status(0, 5);
  ASSERT_EQ(window.status.size(), 2u);
  EXPECT_EQ(window.status[1].rfind("12345678 TBR", 0), 0u);
}

TEST_F(SearchStatus, QcollapseSwitch) {
  report_status = 1;
  struct Case {
    const char* command;
    int before, after;
    const char* printed;
  };
  const Case cases[] = {{"qcollapse -;", 1, 0, "Quick collapse is OFF"},
                        {"qcollapse =;", 0, 1, "Quick collapse is ON"},
                        {"qcollapse /;", 1, 0, "Quick collapse is OFF"},
                        {"qcollapse /;", 0, 1, "Quick collapse is ON"},
                        {"qcollapse;", 1, 1, "Quick collapse is ON"}};
  for (const Case& c : cases) {
    quick_collapse = static_cast<char>(c.before);
    EXPECT_EQ(run(c.command), std::vector<std::string>{c.printed}) << c.command;
    EXPECT_EQ(quick_collapse, c.after) << c.command;
  }
}

// ---------------------------------------------------------------------------
// A search that fails or is interrupted half-way leaves no state behind
// ---------------------------------------------------------------------------

int other_checker(CandidateMove*, CandidateMove*, int, int, int) { return 0; }

int fail_at_report = -1;  // the status call at which the search errs (-1: never)

// A minimal search command: the check before it, then search-time state of
// every kind, then status calls a second apart until it is stopped or fails.
void minimal_search() {
  schpack();
  numrearrangs = bigrearrangs = 0;
  doing_a_search = 1;
  no_reports_yet = 1;
  search_settings.xreports = 1;
  real_maxtrees = maxtrees;
  tree_memory.maxtrees = trees_in_mem;
  packing_state.ntax = realntax - 1;  // as in a sector
  tbring = 1;
  swapcollapse = 1;
  move_checker = other_checker;
  for (int i = 0; i < 50 && !userstop; ++i) {
    ++status_clock;
    ++numrearrangs;
    report_search_status(0, 10);
    if (i == fail_at_report) errmsg("The search failed");
  }
}

class FailingSearch : public SearchStatus {
 protected:
  CommandEntry* entry = nullptr;
  CommandHandler saved = nullptr;
  // The check before the search keeps every tree read (the longest is 2
  // steps longer than the best; no collapsing makes two of them equal).
  Keep<double> subopt{suboptimal, 5.0};

  void SetUp() override {
    SearchStatus::SetUp();
    for (int i = 0; comtable[i].name; ++i)
      if (!std::strcmp(comtable[i].name, "mult")) entry = &comtable[i];
    ASSERT_NE(entry, nullptr);
    saved = entry->handler;
    entry->handler = minimal_search;
    run("xread 6 5\nA 001100\nB 011100\nC 110011\nD 100110\nE 110001\n;"
        "hold 20; collapse none; tread (A (B (C (D E))))*(A ((B C) (D E)))*(A (E (D (C B))));");
    ASSERT_EQ(trees_in_mem, 3) << window.all();
  }
  void TearDown() override {
    entry->handler = saved;
    SearchStatus::TearDown();
  }

  std::vector<std::vector<int>> trees() const {
    std::vector<std::vector<int>> out;
    for (int i = 0; i < trees_in_mem; ++i) out.emplace_back(mem_tree[i], mem_tree[i] + nodz);
    return out;
  }

  // After the search command, the trees, the limit, the numbering and the
  // search state are as before it.
  void expect_nothing_left(const std::vector<std::vector<int>>& before, const std::vector<std::string>& lengths) {
    EXPECT_EQ(trees(), before);
    EXPECT_EQ(trees_are_packed, 0);
    EXPECT_EQ(maxtrees, 20);
    EXPECT_EQ(ntax, realntax);
    EXPECT_EQ(doing_a_search, 0);
    EXPECT_EQ(tbring, 0);
    EXPECT_EQ(swapcollapse, 0);
    EXPECT_EQ(move_checker, check_good_moves_multiple_trees);
    EXPECT_EQ(run("length;"), lengths);
  }
};

TEST_F(FailingSearch, ErrorHalfWay) {
  const auto before = trees();
  const std::vector<std::string> lengths = run("length;");
  fail_at_report = 5;
  const std::vector<std::string> printed = run("mult;");
  EXPECT_TRUE(mentions(printed, "The search failed"));
  EXPECT_EQ(numrearrangs, 6u);
  expect_nothing_left(before, lengths);
}

TEST_F(FailingSearch, EscapeHalfWay) {
  const auto before = trees();
  const std::vector<std::string> lengths = run("length;");
  fail_at_report = -1;
  breakable = 1;
  window.key = 0xFF1B;  // Escape
  run("mult;");
  EXPECT_EQ(numrearrangs, 2u);  // stopped at the first checkpoint after the first line
  window.key = 0;
  expect_nothing_left(before, lengths);
}

TEST_F(SearchStatus, EndWithoutSearchMemoryOnlyClearsTheSearchFlag) {
  ASSERT_EQ(schtag, 0u);
  doing_a_search = 1;
  tbring = 1;
  end_of_search();
  EXPECT_EQ(doing_a_search, 0);
  EXPECT_EQ(tbring, 1);
  end_of_search();  // safe to repeat
  EXPECT_EQ(doing_a_search, 0);
}

}  // namespace
