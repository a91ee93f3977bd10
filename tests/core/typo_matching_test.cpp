// Typo-tolerant name matching: the similarity of two words, the question
// that offers a candidate, same names in data files, the edit cost of two
// sequences of state sets, and the matrix kept in the arena.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/core_private.h"
#include "data/data.h"
#include "data/data_private.h"
#include "program/program.h"
#include "tests/support/test_session.h"

namespace {

// Values for window.answer, which the recording window returns from a message box that asks a
// question.
constexpr int YES = 1, NO = 0, CANCEL = 2;

// Fixes the globals that decide whether a question is asked: no window command, no background run,
// and a limit of 0.75. Tests that change one of them start from this state.
class Typos : public TrappedInterpreterTest {
 protected:
  void SetUp() override {
    TrappedInterpreterTest::SetUp();
    menuing = 0;
    inbground = 0;
    // A similarity equal to the limit still counts as close, as the case "colapsex" shows.
    name_match_limit = 0.75;
  }
  // Sets typo matching up as the arena does: the matrix locked under admit_typos.
  static void lock_typo_matrix() {
    // An edit matrix needs one row and one column more than the words have characters, so 26 by 26
    // serves the 25 characters that the question compares. It has to exist before lockram can tag
    // it.
    alloc_needwunsch_mem(26, 26);
    lockram(&admit_typos);
  }
};

// ---------------------------------------------------------------------------
// Similarity
// ---------------------------------------------------------------------------

TEST_F(Typos, SimilarityIsOneMinusEditDistanceOverLength) {
  // The sign of x picks the divisor: the shorter length for zero or more, the longer for a
  // negative value. For "abcd" and "abcdef" the two edits give 1 - 2/4 = 0.5 in the first mode and
  // 1 - 2/6 in the second. Case is ignored, and two empty words count as equal.
  struct Case {
    const char* a;
    const char* b;
    double x;
    double similarity;
  } cases[] = {
      {"tread", "traed", 0, 0.6},
      {"colapse", "collaps", 0, 1 - 2.0 / 7},
      {"collapxe", "collapse", 0.75, 0.875},
      {"TrEaD", "tread", 0.75, 1},
      {"abcdef", "abef", -1, 1 - 2.0 / 6},  // one gap of two
      {"abcd", "abcdef", 0, 0.5},           // divided by the shorter length
      {"abcd", "abcdef", -1, 1 - 2.0 / 6},  // by the longer
      {"abc", "xyz", 0, 0},
      {"a", "B", -1, 0},  // two single characters that differ
      {"a", "A", 0, 1},
      {"", "", 0, 1},
      {"", "a", -1, 0},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(needwunsch_cmp(c.a, c.b, nullptr, nullptr, c.x), c.similarity) << c.a << " / " << c.b;
}

TEST_F(Typos, EndPointersLimitTheComparedText) {
  const char* a = "treadmill";
  const char* b = "TREADS";
  // Each end pointer is one past the last character compared, so this is "tread" against "TREAD".
  EXPECT_DOUBLE_EQ(needwunsch_cmp(a, b, a + 5, b + 5, 0), 1);
  // A null end means up to the closing zero: "treadm" against "TREADS" has one substitution in six
  // characters.
  EXPECT_DOUBLE_EQ(needwunsch_cmp(a, b, a + 6, nullptr, 0), 1 - 1.0 / 6);
}

// With a positive x the result is the similarity only if it reaches the limit, and 0 otherwise.
// The four edits in eight characters give 0.5 when x is 0, but 0 when x is 0.75, so a 0 in this
// mode does not mean that the words share nothing.
TEST_F(Typos, PositiveModeStopsOnceTheLimitIsOutOfReach) {
  EXPECT_DOUBLE_EQ(needwunsch_cmp("abcdefgh", "abcdxxxx", nullptr, nullptr, 0), 0.5);
  EXPECT_DOUBLE_EQ(needwunsch_cmp("abcdefgh", "abcdxxxx", nullptr, nullptr, 0.75), 0);
  EXPECT_DOUBLE_EQ(needwunsch_cmp("tread", "traed", nullptr, nullptr, 0.75), 0);
  // Both the global limit and the argument go down to 0.5, so the 0.6 of this pair is within reach
  // and is returned.
  name_match_limit = 0.5;
  EXPECT_DOUBLE_EQ(needwunsch_cmp("tread", "traed", nullptr, nullptr, 0.5), 0.6);
}

TEST_F(Typos, ComparisonGivesItsMemoryBack) {
  // The mark is the current top of the arena, so an equal mark afterwards means that the
  // comparison released whatever it took.
  char* const mark = lomark();
  needwunsch_cmp("a rather long name of a taxon", "a rather lung name of a taxon", nullptr, nullptr, 0.75);
  EXPECT_EQ(lomark(), mark);
}

TEST_F(Typos, LockedMatrixServesWhenTheArenaIsFull) {
  // A machine that gives no more than the arena has: a full arena stays full.
  Keep<uint64_t> ceiling(ram_ceiling, Minram);
  lock_typo_matrix();
  ASSERT_NE(admit_typos, 0u);
  char* const mark = lomark();
  // Takes all that is left, so the comparisons below can only work in the locked matrix.
  loram(vailram());
  EXPECT_DOUBLE_EQ(needwunsch_cmp("tread", "traed", nullptr, nullptr, 0), 0.6);
  EXPECT_DOUBLE_EQ(needwunsch_cmp("collapxe", "collapse", nullptr, nullptr, 0.75), 0.875);
  loset(mark);
  // Without the lock there is no matrix to use.
  wipetag(&admit_typos);
  // Filled a second time because loset gave the first filling back. With neither a lock nor free
  // memory, the comparison must end in an error.
  loram(vailram());
  EXPECT_THROW(needwunsch_cmp("tread", "traed", nullptr, nullptr, 0), XolError);
}

TEST_F(Typos, MatrixGivenBackIsNeverWrittenAgain) {
  // A matrix taken for one command and released with its scratch memory
  // (not through free_needwunsch_mem) must not be used by later comparisons.
  alloc_needwunsch_mem(26, 26);
  // Releases the matrix along with the rest of the scratch memory, without a word to the matcher
  // that it is gone.
  freelo();
  const size_t size = 64 * 1024;
  // Taken right after the release, so that it can cover the place where the matrix was.
  unsigned char* data = static_cast<unsigned char*>(loram(size));
  std::memset(data, 0xA5, size);
  // Words of 25 characters need the full 26 by 26 matrix, and an x of 0 sets no limit that could
  // stop the work early.
  needwunsch_cmp("abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrstuvwxz", nullptr, nullptr, 0);
  for (size_t i = 0; i < size; ++i)
    if (data[i] != 0xA5) FAIL() << "byte " << i << " was overwritten";
}

// Allocations nest: each free brings back the matrix that was current before the matching alloc.
// Two allocs and two frees therefore end at the locked matrix, with the arena at its old mark.
TEST_F(Typos, FreeRestoresTheEarlierMatrixAndItsMemory) {
  lock_typo_matrix();
  CellCost** const locked = cellcost;
  char* const mark = lomark();
  alloc_needwunsch_mem(100, 40);
  EXPECT_NE(cellcost, locked);
  alloc_needwunsch_mem(3, 3);
  free_needwunsch_mem();
  free_needwunsch_mem();
  EXPECT_EQ(cellcost, locked);
  EXPECT_EQ(lomark(), mark);
}

// ---------------------------------------------------------------------------
// The question
// ---------------------------------------------------------------------------

TEST_F(Typos, QuestionIsAskedOnlyForCloseCandidates) {
  const std::string long_word(25, 'k');
  // A result of 1 accepts the candidate and 0 rejects it. Where no question is expected, the
  // answer is set to the opposite of the result, so the result cannot have come from the box.
  // "colapse" is compared with "collaps", the candidate cut to seven characters, and 1 - 2/7 is
  // below 0.75.
  struct Case {
    std::string typed, name;
    int answer, result;
    bool asked;
  } cases[] = {
      {"tread", "traed", YES, 0, false},       // 0.6
      {"colapse", "collapse", YES, 0, false},  // against "collaps": 1 - 2/7
      {"collapxe", "collapse", YES, 1, true},  // 0.875
      {"collapxe", "collapse", NO, 0, true},
      {"colapsex", "collapse", YES, 1, true},                // 0.75: at the limit
      {"COLLAPSE", "collapse", NO, 1, false},                // equal without regard to case
      {"col", "collapse", NO, 1, false},                     // the candidate cut to the typed length
      {long_word + "abc", long_word + "xyz", NO, 1, false},  // 25 characters compared
      {"", "anything", NO, 1, false},
  };
  for (const auto& c : cases) {
    window.boxes.clear();
    window.answer = c.answer;
    EXPECT_EQ(ask_did_you_mean(c.typed.c_str(), c.name.c_str(), "taxon"), c.result) << c.typed;
    EXPECT_EQ(window.boxes.size(), c.asked ? 1u : 0u) << c.typed;
  }
}

TEST_F(Typos, QuestionShowsTheWholeCandidateAndTheCutWord) {
  window.answer = YES;
  // The 36 characters typed are cut to 25, "treadx" and 19 times q, in the comparison and in the
  // box. The candidate has 30 characters and is shown whole.
  const std::string typed = "treadx" + std::string(30, 'q');
  ask_did_you_mean("treadx", "treadmill", "command");
  ask_did_you_mean(typed.c_str(), ("treadm" + std::string(19, 'q') + "_tail").c_str(), "taxon");
  ASSERT_EQ(window.boxes.size(), 2u);
  // The recording window puts the box title and a colon before the text. The word "command" or
  // "taxon" is right-aligned in 13 columns, so the quoted names line up with the typed word below.
  EXPECT_EQ(window.boxes[0],
            "WARNING: \n\rDid you mean:\n\r      command \"treadmill\"\n\r\ninstead of:\n\r"
            "              \"treadx\" ?");
  EXPECT_EQ(window.boxes[1], "WARNING: \n\rDid you mean:\n\r        taxon \"treadm" + std::string(19, 'q') +
                                 "_tail\"\n\r\ninstead of:\n\r              \"treadx" + std::string(19, 'q') + "\" ?");
}

TEST_F(Typos, CancelStopsOrIsAnErrorInAWindowCommand) {
  window.answer = CANCEL;
  // Outside a window command the caller gets -1 and can tell cancelling from a plain no, which
  // gives 0.
  EXPECT_EQ(ask_did_you_mean("collapxe", "collapse", "taxon"), -1);
  menuing = 1;
  window.shown.clear();
  EXPECT_THROW(ask_did_you_mean("collapxe", "collapse", "taxon"), XolError);
  EXPECT_NE(window.all().find("Can't match taxon name!"), std::string::npos) << window.all();
}

TEST_F(Typos, BackgroundRunsNeverAsk) {
  window.answer = YES;
  EXPECT_EQ(needwunsch_typo("collapxe", "collapse", "command"), 1);
  // In a background run the result is 0 even for identical words, and the count of boxes stays at
  // the one asked before.
  inbground = 1;
  EXPECT_EQ(needwunsch_typo("collapxe", "collapse", "command"), 0);
  EXPECT_EQ(needwunsch_typo("collapse", "collapse", "command"), 0);
  EXPECT_EQ(window.boxes.size(), 1u);
}

TEST_F(Typos, MisspeltCommandWordFromTheWindowRunsAfterYes) {
  lock_typo_matrix();
  window.answer = YES;
  window.shown.clear();
  // "quotx" differs from "quote" in one of five letters, a similarity of 0.8, so the question
  // comes up. After a yes the rest of the line runs as the argument of quote, and after a no the
  // word is reported as unknown.
  gtkXol("quotx hello");
  ASSERT_EQ(window.boxes.size(), 1u);
  EXPECT_NE(window.boxes[0].find("\"quote\""), std::string::npos) << window.boxes[0];
  EXPECT_NE(window.all().find("hello"), std::string::npos) << window.all();
  window.boxes.clear();
  window.shown.clear();
  window.answer = NO;
  gtkXol("quotx hello");
  EXPECT_NE(window.all().find("Unknown command:"), std::string::npos) << window.all();
}

TEST_F(Typos, TypoLimitIsThePlaceOfZzz) {
  // Cleared first, so that the index found below must come from the call.
  typolimit = 0;
  set_typolimit();
  EXPECT_STREQ(comtable[typolimit].name, "zzz");
}

// ---------------------------------------------------------------------------
// Names in data files
// ---------------------------------------------------------------------------

TEST_F(Typos, SameNamesInDataFiles) {
  char homo[32] = "Homo_sapiens";
  char pan[32] = "Pan____troglodytes";
  char* names[] = {homo, pan, nullptr};
  // The number of characters of each taxon name that count in the comparison: all 12 of the first,
  // and only "Pan" of the second. The cut of the incoming name is passed in last_cut_value_is.
  uint16_t cuts[] = {12, 3};
  data_set.taxname = names;
  data_set.nt = 2;
  cut_name_to = cuts;
  // Here 0 means the same name and 1 a different one, the reverse of ask_did_you_mean. Only the
  // pair that differs in one of 12 letters leads to a question.
  struct Case {
    const char* name;
    int cut, taxon, answer, result;
    bool asked;
  } cases[] = {
      {"Homo_sapiens", 12, 0, NO, 0, false},
      {"Pan____paniscus", 3, 1, NO, 0, false},  // both cut before the run of underscores
      {"Gorilla_gorilla", 15, 0, YES, 1, false},
      {"Homo_sapienz", 12, 0, YES, 0, true},
      {"Homo_sapienz", 12, 0, NO, 1, true},
  };
  for (const auto& c : cases) {
    window.boxes.clear();
    window.shown.clear();
    window.answer = c.answer;
    last_cut_value_is = c.cut;
    EXPECT_EQ(needwunsch_matchdiff(c.name, c.taxon), c.result) << c.name;
    ASSERT_EQ(window.boxes.size(), c.asked ? 1u : 0u) << c.name;
    if (!c.asked) continue;
    EXPECT_EQ(window.boxes[0], "WARNING: Are\n   Homo_sapienz\nand\n   Homo_sapiens\nthe same ? ");
    EXPECT_EQ(window.all(), std::string(" \nTaxon names:\n  Homo_sapienz\n \n  Homo_sapiens\n \n") +
                                (c.result ? "Considered as different...\n \n" : "Considered the same...\n \n"));
  }
  // The names and cuts are locals of this test, so the globals must let go of them before it
  // returns.
  data_set.taxname = nullptr;
  data_set.nt = 0;
  cut_name_to = nullptr;
  last_cut_value_is = 0;
}

TEST_F(Typos, CutOnUnderscores) {
  // A name is cut where four underscores in a row begin after its first character. "_____abc" has
  // five, so four remain after the first and the cut falls at 1, while "____abc" has only three
  // left there and stays whole.
  struct Case {
    const char* name;
    const char* after;
    int at;  // -1: not cut
  } cases[] = {
      {"Homo____sapiens", "Homo", 4},
      {"a______b", "a", 1},
      {"____abc", "____abc", -1},  // the run must start after the first character
      {"_____abc", "_", 1},
      {"ab___c", "ab___c", -1},
      {"", "", -1},
  };
  for (const auto& c : cases) {
    // The cut is made in place, so the name is copied from its literal into a buffer that may be
    // written.
    char buf[32];
    std::strcpy(buf, c.name);
    char* cut = cut_on_underscs(buf);
    EXPECT_STREQ(buf, c.after);
    EXPECT_EQ(cut ? cut - buf : -1, c.at) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Edit cost of sequences
// ---------------------------------------------------------------------------

constexpr uint32_t A = 1, C = 2, G = 4, T = 8;

TEST_F(Typos, EditCostOfStateSetSequences) {
  // Each element is a bit mask of states, and two elements match when they share a bit: A | G
  // against A costs nothing. Without trace, a gap costs open for its first column and ext for each
  // further one, so three elements against none cost 2 + 1 + 1 = 4. With trace, the two gap
  // columns count 2 / 2 = 1, whatever open and ext are.
  struct Case {
    std::vector<uint32_t> a, b;
    int trace, sub, open, ext, cost;
  } cases[] = {
      {{A, C, G, T}, {A, C, G, T}, 0, 1, 1, 1, 0},
      {{A, C, G, T}, {A, C, G, T}, 1, 1, 1, 1, 0},
      {{A, C, G, T}, {A, G, G, T}, 0, 1, 1, 1, 1},          // one substitution
      {{A, C, G, T}, {A | G, C, G, C | T}, 0, 1, 1, 1, 0},  // sets that share a state match
      {{A, C, G, G, T}, {A, C, T}, 0, 1, 1, 1, 2},
      {{A, C, G, G, T}, {A, C, T}, 0, 10, 3, 1, 4},  // one gap: opened, then extended
      {{A, C, G, G, T}, {A, C, T}, 1, 10, 3, 1, 1},  // two gap columns, halved
      {{}, {}, 0, 1, 1, 1, 0},
      {{}, {A, C, T}, 0, 1, 2, 1, 4},
  };
  for (const auto& c : cases) {
    char* const mark = lomark();
    // Lengths are passed apart from the pointers, and data() of an empty vector may be null, so a
    // length of 0 must keep the pointer from being read.
    EXPECT_EQ(needwunsch_sets_cost(c.a.data(), static_cast<int>(c.a.size()), c.b.data(), static_cast<int>(c.b.size()),
                                   c.trace, c.sub, c.open, c.ext),
              c.cost)
        << c.a.size() << " / " << c.b.size() << " trace " << c.trace;
    EXPECT_EQ(lomark(), mark);
  }
}

TEST_F(Typos, EditCostNeedsTaxa) {
  // With no taxa there is no taxon 0 to compare, and the call must end in an error instead of
  // giving a cost.
  data_set.nt = 0;
  EXPECT_THROW(needwunsch_edit_cost(0, 0, 0, 1, 1, 1), XolError);
}

}  // namespace
