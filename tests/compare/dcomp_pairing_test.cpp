// Character and state pairing of a dataset comparison, the settings
// comparison of the pairs and the recoding of their cells. Each test loads a
// small combined dataset by hand: the first dataset's characters followed by
// the second's, named with cnames, with the layout sizes of the comparison
// set to match. Expected reports, translation lists and recoded cells are
// worked out by hand from the rules of the comparison.
#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "compare/dataset/dataset.h"
#include "compare/dataset/pairing.h"
#include "data/data.h"
#include "tests/support/test_files.h"
#include "tests/support/test_session.h"

namespace {

using Pairs = std::vector<std::pair<int, int>>;  // translation entries (255: none)
constexpr uint32_t MISS = 0xFFFFFFFF;            // a missing 32-bit cell

StateTranslation translation(const Pairs& entries) {
  StateTranslation list;
  list.fill(StatePair{});
  for (size_t k = 0; k < entries.size(); ++k)
    list[k] = StatePair{static_cast<unsigned char>(entries[k].first), static_cast<unsigned char>(entries[k].second)};
  return list;
}

Pairs entries(const std::optional<StateTranslation>& list) {
  Pairs out;
  if (!list) return out;
  for (int k = 0; k < translation_size(*list); ++k) out.emplace_back((*list)[k].a, (*list)[k].b);
  return out;
}

uint32_t set_of(std::initializer_list<int> states) {
  uint32_t s = 0;
  for (int k : states) s |= uint32_t{1} << k;
  return s;
}

// The column heading of the character and state reports.
std::string columns_heading() {
  return fmt("     %45s     %-45s\n", "newest", "oldest") +
         "                              --------------------     -------------------- \n";
}

std::string result_line(const char* left, const char* mark, const char* right) {
  return fmt("     %45s  %s%-45s\n", left, mark, right);
}

class DcompPairing : public TrappedInterpreterTest {
 protected:
  void SetUp() override {
    TrappedInterpreterTest::SetUp();
    quiet();
    reset_dcomp_settings();
    reset_dcomp_counters();
    dcomp_run = DatasetComparison();
    dcomp_run.name1 = "newest";
    dcomp_run.name2 = "oldest";
  }

  // Loads rows (one per taxon, all taxa of the first dataset) of first + second
  // characters, then the names (a cnames body). Rows of missing entries
  // complete the four taxa a matrix needs. False when it failed.
  bool load(int first, int second, std::vector<std::string> rows, const std::string& names) {
    while (rows.size() < 4) rows.push_back(std::string(static_cast<size_t>(first + second), '?'));
    std::string text = "nstates 32; xread " + std::to_string(first + second) + " " + std::to_string(rows.size()) + "\n";
    for (size_t t = 0; t < rows.size(); ++t) text += "T" + std::to_string(t) + " " + rows[t] + "\n";
    run(text + ";\ncnames " + names + ";\n");
    if (!datatag || !charnames) {
      ADD_FAILURE() << "the data did not load: " << window.all();
      return false;
    }
    firstnc = first;
    secnc = second;
    totchars = first + second;
    firstax = static_cast<int>(rows.size());
    tottax = combtax = firstax;
    return true;
  }

  // The first dataset's character i and the second's character k as columns.
  static int colA(int i) { return i; }
  int colB(int k) const { return firstnc + k; }

  // What body printed.
  template <class F>
  std::string printed(F&& body) {
    window.shown.clear();
    body();
    return window.all();
  }
};

// ---------------------------------------------------------------------------
// Character matching
// ---------------------------------------------------------------------------

TEST_F(DcompPairing, LocasediffComparesWithoutCaseAndRefusesMissingNames) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  } cases[] = {{"Wing", "wING", 0}, {"wing", "wings", 1}, {"wings", "wing", 1}, {"", "", 0},
               {nullptr, "x", 1},   {"x", nullptr, 1},    {nullptr, nullptr, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(locasediff(c.a, c.b), c.want) << (c.a ? c.a : "null") << " " << (c.b ? c.b : "null");
}

// Pass 1 pairs equal names and states (letter case aside), pass 2 a similar
// name with the same states after the names question; the unpaired ones are
// listed with their combined numbers, and the inactive "eyes" of the first
// dataset takes part in the best matches only. The lists of ":X" (shared
// characters from cell 100, closest matches from cell 200) receive the
// partners' numbers.
TEST_F(DcompPairing, PairsByExactThenSimilarNamesAndReportsTheRest) {
  ASSERT_TRUE(load(5, 4, {"010100101", "101011010", "0[01]1?01101"},
                   "{0 wing absent present; {1 colour red green; {2 tail short long; {3 antenna; {4 eyes small big;"
                   "{5 colour red green; {6 WING absent present; {7 tails short long; {8 eyes small big;"));
  charcodes[4].active = 0;
  static std::map<int, int> cells;
  cells.clear();
  const Keep<void (*)(int, int, int)> lists(dcomp_needs.setvar_for_dcomp,
                                            [](int cell, int i, int value) { cells[cell + i] = value; });
  dcomp_run.savcshared = dcomp_run.savcmatch = 0;
  dcomp_run.shifcshared = 100;
  dcomp_run.shifcmatch = 200;
  const std::string out = printed([] { check_char_idents(); });
  EXPECT_EQ(chartochar, (std::vector<int>{6, 5, 7, -1, -1, 1, 0, 2, -1}));
  const std::string want = "Equivalence between characters ( =same !different):\n\n" + columns_heading() +
                           result_line("tail", "=  ", "tails") +
                           "\nUnmatched characters (numbering: original -> combined):\n\n   newest:\n"
                           "      antenna (3 -> 3)\n"
                           "\n\n   oldest:\n"
                           "      eyes (3 -> 4)\n"
                           "\n"
                           "\nBest matches for unmatched characters:\n"
                           "\n   eyes (4 of newest, similarity=1.000): \n"
                           "        eyes (3 of oldest)\n"
                           "\n";
  EXPECT_EQ(out, want);
  EXPECT_EQ(dcomp_run.comp_chars, 2);
  EXPECT_EQ(dcomp_run.comp_chars_add, 1);
  EXPECT_EQ(dcomp_run.comp_chars_del, 1);
  // States with the same names in both: no translation anywhere.
  for (int c = 0; c < nc; ++c) EXPECT_FALSE(gmatchst[c]) << c;
  EXPECT_EQ(
      cells,
      (std::map<int, int>{
          {100, 1}, {101, 0}, {102, 2}, {103, -1}, {104, -1}, {200, -1}, {201, -1}, {202, -1}, {203, -1}, {204, 3}}));
}

// A named state that no taxon of one dataset shows is still one of its
// states: the same names in both pair the characters in the first pass,
// without the different-states question or its "*".
TEST_F(DcompPairing, NamedStatesNeverObservedStillMatch) {
  ASSERT_TRUE(load(1, 1, {"00", "10", "00"}, "{0 spines absent present; {1 spines absent present;"));
  const std::string out = printed([] { check_char_idents(); });
  EXPECT_EQ(chartochar, (std::vector<int>{1, 0}));
  EXPECT_EQ(out, "");
  EXPECT_FALSE(gmatchst[0]);
}

// The similarity pass under the settings that change it: state names that
// differ (a third state, additive states in another order), the "-" and "!"
// options and the preset answer for characters.
TEST_F(DcompPairing, SimilarityPassFollowsStatesAndOptions) {
  struct Case {
    const char* what;
    const char* names;
    std::vector<std::string> rows;
    bool additive;
    int compare;
    int matching;
    int preset;
    bool paired;
    std::string report;  // printed before the unmatched list
  } cases[] = {
      {"a third state",
       "{0 size small large; {1 size small large huge;",
       {"00", "11", "02"},
       false,
       1,
       1,
       'y',
       true,
       "Equivalence between characters ( =same !different):\n\n" + columns_heading() +
           result_line("size", "=* ", "size") + "Note: \"*\" indicates a difference in state names\n"},
      {"a third state refused",
       "{0 size small large; {1 size small large huge;",
       {"00", "11", "02"},
       false,
       1,
       1,
       'n',
       false,
       "Equivalence between characters ( =same !different):\n\n" + columns_heading() +
           result_line("size", "!* ", "size") + "Note: \"*\" indicates a difference in state names\n"},
      {"additive, states crossed",
       "{0 ord lo hi; {1 ord hi lo;",
       {"00", "11"},
       true,
       1,
       1,
       'y',
       true,
       "Equivalence between characters ( =same !different):\n\n" + columns_heading() +
           result_line("ord", "=* ", "ord") + "Note: \"*\" indicates a difference in state names\n"},
      {"nonadditive, states crossed", "{0 ord lo hi; {1 ord hi lo;", {"00", "11"}, false, 1, 1, 'y', true, ""},
      {"option -", "{0 size small large; {1 size tiny huge;", {"00", "11"}, false, 0, 1, 'y', true, ""},
      {"option -, similar name",
       "{0 tail small large; {1 tails tiny huge;",
       {"00", "11"},
       false,
       0,
       1,
       'y',
       true,
       "Equivalence between characters ( =same !different):\n\n" + columns_heading() +
           result_line("tail", "=  ", "tails")},
      {"option !", "{0 tail small large; {1 tails small large;", {"00", "11"}, false, 1, 0, 'y', false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_interpreter();
    dcomp_run = DatasetComparison();
    dcomp_run.name1 = "newest";
    dcomp_run.name2 = "oldest";
    ASSERT_TRUE(load(1, 1, c.rows, c.names));
    charcodes[0].additive = charcodes[1].additive = c.additive;
    compare_states = c.compare;
    use_string_matching = c.matching;
    autoresponse_chars = c.preset;
    const std::string out = printed([] { check_char_idents(); });
    EXPECT_EQ(chartochar[0], c.paired ? 1 : -1);
    // The character report ends where the lists of unpaired characters or
    // states begin.
    const size_t unmatched = out.find("\nUnmatched characters");
    EXPECT_EQ(out.substr(0, std::min(unmatched, out.find("\nStates report"))), c.report) << out;
    EXPECT_EQ(unmatched == std::string::npos, c.paired) << out;
    // "!" proposes no best matches.
    if (!c.matching) {
      EXPECT_EQ(out.find("Best matches"), std::string::npos) << out;
    }
  }
}

// Forced pairs stay as the forced-matches file left them; a character forced
// to differ (its own index) stays unpaired even when its name is equal.
TEST_F(DcompPairing, ForcedPairsAreKeptAndForcedDifferencesStayUnpaired) {
  ASSERT_TRUE(load(2, 3, {"01010", "10101"}, "{0 wing a b; {1 leg a b; {2 leg a b; {3 wing a b; {4 horn a b;"));
  chartochar.assign(static_cast<size_t>(nc), -1);
  chartochar[colA(0)] = colB(2);  // wing = horn
  chartochar[colB(2)] = colA(0);
  chartochar[colA(1)] = colA(1);  // leg ! leg
  chartochar[colB(0)] = colB(0);
  const std::string out = printed([] { match_characters_by_name(); });
  EXPECT_EQ(chartochar, (std::vector<int>{4, -1, -1, -1, 0}));
  EXPECT_EQ(out, "");
}

// Continuous characters pair in order in the similarity pass, whatever
// their names, without a word.
TEST_F(DcompPairing, ContinuousCharactersPairInOrderWithoutQuestion) {
  ASSERT_TRUE(load(1, 2, {"010", "101"}, "{0 length a b; {1 size a b; {2 width a b;"));
  charcodes[colA(0)].continuous = charcodes[colB(0)].continuous = 1;
  chartochar.assign(static_cast<size_t>(nc), -1);
  const std::string out = printed([] { match_characters_by_name(); });
  EXPECT_EQ(chartochar[colA(0)], colB(0));
  EXPECT_EQ(chartochar[colB(1)], -1);
  EXPECT_EQ(out, "");
  // Exact pass: continuous only with continuous, and then by name.
  EXPECT_EQ(truly_identical(colA(0), colB(1)), 0);
  EXPECT_EQ(truly_identical(colA(0), colB(0)), 0);
}

// Landmark configurations pair by shape in the similarity pass: equal names
// with another number of points do not pair; the unpaired one is listed with
// its shape.
TEST_F(DcompPairing, LandmarkConfigurationsPairByShape) {
  ScratchDir scratch;
  scratch.enter();
  std::ofstream("shapes.xol") << "xread\n3 4\n&[landmark 2D]\n"
                                 "A 0,0 1,1 | 0,0 1,1 2,2 | 0,0 1,1\nB 0,1 1,1 | 0,1 1,1 2,2 | 0,1 1,1\n"
                                 "C 0,0 1,2 | 0,0 1,2 2,2 | 0,0 1,2\nD 0,2 1,1 | 0,2 1,1 2,2 | 0,2 1,1\n;\n"
                                 "cnames {0 skull; {1 skull; {2 jaw;;\nproc/;\n";
  run("p shapes.xol;");
  ASSERT_NE(charnames, nullptr) << window.all();
  firstnc = 1;
  secnc = 2;
  firstax = tottax = 4;
  use_string_matching = 0;
  const std::string out = printed([] { check_char_idents(); });
  EXPECT_EQ(chartochar, (std::vector<int>{2, -1, 0}));
  EXPECT_EQ(out,
            "\nUnmatched characters:\n\n   oldest:\n"
            "      skull (0 -> 1) - 2D (3 landmarks)\n"
            "\n");
}

TEST_F(DcompPairing, StateListsOfTheDifferentStatesQuestion) {
  ASSERT_TRUE(load(1, 1, {"00", "11"}, "{0 size small large;"));
  struct Case {
    const char* what;
    std::vector<const char*> names;  // empty: no table
    int count;
    std::string want;
  } cases[] = {
      {"no table", {}, 3, "        state(s) 0-2\n"},
      {"named and unnamed", {"small", nullptr, "huge"}, 3, "        small\n        state 1\n        huge\n"},
      {"cut to 45",
       {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz"},
       1,
       "        abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrs\n"},
  };
  for (const Case& c : cases) {
    std::vector<char*> table(32, nullptr);
    for (size_t k = 0; k < c.names.size(); ++k) table[k] = const_cast<char*>(c.names[k]);
    std::string text;
    ouast(text, c.names.empty() ? nullptr : table.data(), c.count);
    EXPECT_EQ(text, c.want) << c.what;
  }
}

TEST_F(DcompPairing, UnnamedCharactersRefuseTheComparison) {
  run("nstates 32; xread 2 4 A 01 B 10 C 00 D 11 ;");
  firstnc = secnc = 1;
  EXPECT_NE(error_of([] { check_char_idents(); }).find("Must name characters for fusing"), std::string::npos);
}

// ---------------------------------------------------------------------------
// State matching
// ---------------------------------------------------------------------------

// The translation lists of the state pairing, and what it reports.
TEST_F(DcompPairing, StatePairingAndTranslationLists) {
  const std::string question_heading =
      "\nStates report:\n\n"
      "      Characters 0 (colour) of newest\n"
      "          and    0 (colour) of oldest\n" +
      columns_heading();
  struct Case {
    const char* what;
    const char* states_a;
    const char* states_b;
    std::vector<std::string> rows;
    int preset;
    int matching;
    Pairs list;
    std::string report;
    int unmatched;
  } cases[] = {
      {"same names", "red green", "red green", {"00", "11"}, 'y', 1, {}, "", 0},
      {"crossed", "red green", "green red", {"01", "10"}, 'y', 1, {{0, 1}, {1, 0}}, "", 0},
      {"similar, accepted",
       "red yellow",
       "red yelow",
       {"00", "11"},
       'y',
       1,
       {},
       question_heading + result_line("yellow", "=  ", "yelow"),
       0},
      {"similar, refused",
       "red yellow",
       "red yelow",
       {"00", "11"},
       'n',
       1,
       {{0, 0}, {1, 255}, {255, 1}},
       question_heading + result_line("yellow", "!  ", "yelow") +
           "      Unmatched state - yellow (1) in newest: ch. colour (0)\n"
           "      Unmatched state - yelow (1) in oldest: ch. colour (0)\n",
       2},
      {"option !",
       "red yellow",
       "red yelow",
       {"00", "11"},
       'y',
       0,
       {{0, 0}, {1, 255}, {255, 1}},
       "\nStates report:\n\n"
       "      Unmatched state - yellow (1) in newest: ch. colour (0)\n"
       "      Unmatched state - yelow (1) in oldest: ch. colour (0)\n",
       2},
      // States 2 and 3 of the first are looked for among the two named
      // states of the second only; state 4 keeps its number.
      {"fewer named states",
       "p q r s",
       "r p",
       {"00", "11", "22", "33"},
       'y',
       1,
       {{0, 1}, {1, 255}, {2, 0}, {3, 255}, {255, 2}, {255, 3}},
       "\nStates report:\n\n"
       "      Unmatched state - q (1) in newest: ch. colour (0)\n"
       "      Unmatched state - s (3) in newest: ch. colour (0)\n",
       2},
      // Green is never seen in the first dataset: its entry is kept so that
      // the second dataset's green cells keep their state.
      {"paired state unseen in the first", "red green", "green red", {"01", "00"}, 'y', 1, {{0, 1}, {1, 0}}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_interpreter();
    dcomp_run = DatasetComparison();
    dcomp_run.name1 = "newest";
    dcomp_run.name2 = "oldest";
    ASSERT_TRUE(load(1, 1, c.rows, std::string("{0 colour ") + c.states_a + "; {1 colour " + c.states_b + ";"));
    autoresponse_states = c.preset;
    use_string_matching = c.matching;
    compare_states = 0;  // the characters pair whatever their states
    const std::string out = printed([] { check_char_idents(); });
    ASSERT_EQ(chartochar[0], 1) << out;
    EXPECT_EQ(entries(gmatchst[0]), c.list);
    EXPECT_EQ(out, c.report);
    EXPECT_EQ(dcomp_run.comp_states, c.unmatched);
  }
}

// The heading "Equivalence between states" opens the first state question
// of the run only; the pair heading comes before every question.
TEST_F(DcompPairing, StateQuestionsOfTwoPairsShareTheStatesHeading) {
  ASSERT_TRUE(load(2, 2, {"0000", "1111"},
                   "{0 colour red yellow; {1 shade dark lightt; {2 colour red yelow; {3 shade dark light;"));
  compare_states = 0;
  const std::string out = printed([] { check_char_idents(); });
  EXPECT_EQ(out.find("\nStates report:\n\n"), 0u) << out;
  EXPECT_EQ(out.find("\nStates report:", 1), std::string::npos) << out;
  EXPECT_NE(out.find("      Characters 1 (shade) of newest\n          and    1 (shade) of oldest\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find(result_line("lightt", "=  ", "light")), std::string::npos) << out;
  EXPECT_EQ(inited_report, 1);
}

// More than 32 combined states: one warning, a full list, the rest of the
// second dataset's states left out.
TEST_F(DcompPairing, MoreThan32CombinedStatesFillTheList) {
  std::string a = "{0 colour", b = "{1 colour";
  for (int k = 0; k < 20; ++k) {
    a += " a" + std::to_string(k);
    b += " b" + std::to_string(k);
  }
  const std::string symbols = "0123456789ABCDEFGHIJ";
  std::vector<std::string> rows;
  for (char s : symbols) rows.push_back(std::string(2, s));
  ASSERT_TRUE(load(1, 1, rows, a + "; " + b + ";"));
  use_string_matching = 0;
  compare_states = 0;
  const std::string out = printed([] { check_char_idents(); });
  ASSERT_TRUE(gmatchst[0]);
  EXPECT_EQ(translation_size(*gmatchst[0]), 32);
  EXPECT_EQ((*gmatchst[0])[19].a, 19);
  EXPECT_EQ((*gmatchst[0])[20].b, 0);
  EXPECT_EQ((*gmatchst[0])[31].b, 11);
  const size_t warned = out.find("Fusing characters 0 and 1 results in more than 32 states");
  EXPECT_NE(warned, std::string::npos) << out;
  EXPECT_EQ(out.find("Fusing characters", warned + 1), std::string::npos) << out;
}

// ---------------------------------------------------------------------------
// Settings comparison
// ---------------------------------------------------------------------------

TEST_F(DcompPairing, SettingsOfAPair) {
  const std::string heading =
      "\nCharacter-state settings:\n"
      "\n  Characters 0 (wing) of newest\n"
      "      and    0 (wing) of oldest\n";
  struct Case {
    const char* what;
    bool add_a, add_b;
    int weight_a, weight_b;
    Pairs list;
    int preset;  // settings and state order
    std::string report;
    bool add_after;
    int weight_after_a, weight_after_b;
    Pairs list_after;
    unsigned char bits;
    int mark;
    std::array<int, 3> counts;  // comp_add, comp_weights, comp_stateseq
  } cases[] = {
      {"nothing differs", false, false, 1, 1, {}, 'y', "", false, 1, 1, {}, 0, 0, {0, 0, 0}},
      {"additivity and weight kept",
       false,
       true,
       1,
       2,
       {},
       'y',
       heading + "      Character set as nonadditive (as in newest)\n      Weight set to 1 (as in newest)\n",
       false,
       1,
       1,
       {},
       DIFF_ADDITIVITY | DIFF_WEIGHT,
       0,
       {1, 1, 0}},
      {"additivity and weight taken",
       false,
       true,
       1,
       2,
       {},
       'n',
       heading + "      Character set as additive (as in oldest)\n      Weight set to 2 (as in oldest)\n",
       true,
       2,
       2,
       {},
       DIFF_ADDITIVITY | DIFF_WEIGHT,
       0,
       {1, 1, 0}},
      {"shifted sequence",
       true,
       true,
       1,
       1,
       {{0, 1}, {1, 2}, {2, 3}, {255, 0}},
       'y',
       "",
       true,
       1,
       1,
       {{255, 0}, {0, 1}, {1, 2}, {2, 3}},
       DIFF_STATE_ORDER,
       1,
       {0, 0, 0}},
      {"shifted sequence, weights differ",
       true,
       true,
       3,
       1,
       {{0, 1}, {1, 2}, {2, 3}, {255, 0}},
       'y',
       heading + "      Weight set to 3 (as in newest)\n\n",
       true,
       3,
       3,
       {{255, 0}, {0, 1}, {1, 2}, {2, 3}},
       DIFF_STATE_ORDER | DIFF_WEIGHT,
       1,
       {0, 1, 0}},
      {"crossed, kept",
       true,
       true,
       1,
       1,
       {{0, 1}, {1, 0}},
       'y',
       heading + "      state-sequence in newest will be retained\n",
       true,
       1,
       1,
       {{0, 1}, {1, 0}},
       DIFF_STATE_ORDER,
       2,
       {0, 0, 1}},
      {"crossed, taken",
       true,
       true,
       1,
       1,
       {{0, 1}, {1, 0}},
       'n',
       heading + "      state-sequence in newest will be changed to that in oldest\n",
       true,
       1,
       1,
       {{1, 0}, {0, 1}},
       DIFF_STATE_ORDER,
       2,
       {0, 0, 1}},
      // Only the second's states in order: the first's state 2 has no
      // partner and loses its combined state.
      {"crossed with an unpaired state, taken",
       true,
       true,
       1,
       1,
       {{0, 1}, {1, 0}, {2, 255}},
       'n',
       heading + "      state-sequence in newest will be changed to that in oldest\n",
       true,
       1,
       1,
       {{1, 0}, {0, 1}},
       DIFF_STATE_ORDER,
       2,
       {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_interpreter();
    dcomp_run = DatasetComparison();
    dcomp_run.name1 = "newest";
    dcomp_run.name2 = "oldest";
    ASSERT_TRUE(load(1, 1, {"00", "11"}, "{0 wing; {1 wing;"));
    chartochar = {1, 0};
    gmatchst.assign(2, std::nullopt);
    if (!c.list.empty()) gmatchst[0] = translation(c.list);
    typeofdiff.assign(2, 0);
    dcomp_run.stateseq_mark.assign(2, 0);
    charcodes[0].additive = c.add_a;
    charcodes[1].additive = c.add_b;
    charcodes[0].weight = c.weight_a;
    charcodes[1].weight = c.weight_b;
    autoresponse_settings = autoresponse_stateseq = c.preset;
    EXPECT_EQ(printed([] { report_unmatched_settings(0); }), c.report);
    EXPECT_EQ(charcodes[0].additive != 0, c.add_after);
    EXPECT_EQ(charcodes[0].weight, c.weight_after_a);
    EXPECT_EQ(charcodes[1].weight, c.weight_after_b);
    EXPECT_EQ(entries(gmatchst[0]), c.list_after);
    EXPECT_EQ(typeofdiff[0], c.bits);
    EXPECT_EQ(typeofdiff[1], c.bits);
    EXPECT_EQ(dcomp_run.stateseq_mark[0], c.mark);
    EXPECT_EQ(dcomp_run.comp_add, c.counts[0]);
    EXPECT_EQ(dcomp_run.comp_weights, c.counts[1]);
    EXPECT_EQ(dcomp_run.comp_stateseq, c.counts[2]);
  }
}

TEST_F(DcompPairing, SankoffPairsEndTheComparison) {
  ASSERT_TRUE(load(1, 1, {"00", "11"}, "{0 wing; {1 wing;"));
  chartochar = {1, 0};
  gmatchst.assign(2, std::nullopt);
  typeofdiff.assign(2, 0);
  charcodes[0].sankoff = 1;
  charcodes[1].weight = 2;
  EXPECT_NE(error_of([] {
              report_unmatched_settings(0);
            }).find("Sorry, comparison for Sankoff characters not yet implemented"),
            std::string::npos);
}

TEST_F(DcompPairing, StateDistancesOfATranslation) {
  struct Case {
    Pairs list;
    int want;
  } cases[] = {{{{0, 1}, {1, 2}, {2, 3}, {255, 0}}, 1},
               {{{0, 1}, {1, 0}}, 2},
               {{{0, 0}, {1, 255}, {2, 1}}, 2},
               {{{0, 2}, {255, 0}, {1, 3}}, 1}};
  ASSERT_TRUE(load(1, 1, {"00", "11"}, "{0 wing; {1 wing;"));
  gmatchst.assign(2, std::nullopt);
  for (const Case& c : cases) {
    gmatchst[0] = translation(c.list);
    EXPECT_EQ(check_add_dists(0), c.want);
  }
}

// ---------------------------------------------------------------------------
// State recoding
// ---------------------------------------------------------------------------

// Cells of a pair recoded through a translation, checked against the
// combined states worked out by hand.
TEST_F(DcompPairing, CellsAreRecodedIntoCombinedStates) {
  struct Case {
    const char* what;
    Pairs list;  // empty: no translation
    int mark;
    std::vector<std::pair<uint32_t, uint32_t>> before, after;  // per taxon: cell of a, cell of b
  } cases[] = {
      {"no translation: empty cells become missing",
       {},
       0,
       {{0, set_of({1})}, {set_of({0}), 0}, {set_of({0}), set_of({1})}},
       {{MISS, set_of({1})}, {set_of({0}), MISS}, {set_of({0}), set_of({1})}}},
      {"shifted sequence",
       {{255, 0}, {0, 1}, {1, 2}, {2, 3}},
       1,
       {{set_of({0}), set_of({0})},
        {set_of({0, 2}), set_of({2})},
        {MISS, set_of({1})},
        {MISS, MISS},
        {set_of({2}), MISS}},
       {{set_of({1}), set_of({0})},
        {set_of({1, 3}), set_of({2})},
        {MISS, set_of({1})},
        {MISS, MISS},
        {set_of({3}), MISS}}},
      {"a state of the second only: missing in the first's cells",
       {{0, 0}, {1, 255}, {255, 1}},
       0,
       {{set_of({1}), set_of({1})}, {set_of({0, 1}), set_of({0})}},
       {{set_of({1}), set_of({2})}, {set_of({0, 1}), set_of({0})}}},
      {"all 32 entries used",
       {{0, 31},  {1, 30},  {2, 29},  {3, 28},  {4, 27},  {5, 26},  {6, 25},  {7, 24},  {8, 23},  {9, 22},  {10, 21},
        {11, 20}, {12, 19}, {13, 18}, {14, 17}, {15, 16}, {16, 15}, {17, 14}, {18, 13}, {19, 12}, {20, 11}, {21, 10},
        {22, 9},  {23, 8},  {24, 7},  {25, 6},  {26, 5},  {27, 4},  {28, 3},  {29, 2},  {30, 1},  {31, 0}},
       0,
       {{set_of({31}), set_of({0})}, {set_of({0}), set_of({31})}},
       {{set_of({31}), set_of({31})}, {set_of({0}), set_of({0})}}},
      {"a translation without entries: everything missing",
       {{255, 255}},
       0,
       {{set_of({0}), set_of({1})}, {MISS, MISS}},
       {{MISS, MISS}, {MISS, MISS}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_interpreter();
    dcomp_run = DatasetComparison();
    ASSERT_TRUE(load(1, 1, std::vector<std::string>(c.before.size(), "00"), "{0 wing; {1 wing;"));
    chartochar = {1, 0};
    gmatchst.assign(2, std::nullopt);
    if (!c.list.empty()) gmatchst[0] = translation(c.list);
    dcomp_run.stateseq_mark = {c.mark, 0};
    for (size_t t = 0; t < c.before.size(); ++t) {
      set_matrix_cell(static_cast<int>(t), 0, c.before[t].first);
      set_matrix_cell(static_cast<int>(t), 1, c.before[t].second);
    }
    compatibilize_disc_states(0);
    for (size_t t = 0; t < c.after.size(); ++t) {
      EXPECT_EQ(matrix_cell(static_cast<int>(t), 0), c.after[t].first) << "taxon " << t;
      EXPECT_EQ(matrix_cell(static_cast<int>(t), 1), c.after[t].second) << "taxon " << t;
    }
  }
}

// Pairs with differing cells are marked, counting only taxa of both
// datasets.
TEST_F(DcompPairing, CellDifferencesOfSharedTaxaMarkThePair) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    std::vector<unsigned char> unique;
    Pairs list;
    bool marked;
  } cases[] = {
      {"equal cells", {"00", "11"}, {0, 0}, {}, false},
      {"difference in a taxon of one dataset", {"00", "10"}, {0, 1}, {}, false},
      {"difference in a shared taxon", {"00", "10"}, {0, 0}, {}, true},
      {"missing against observed", {"0?", "11"}, {0, 0}, {}, true},
      {"missing in both", {"??", "11"}, {0, 0}, {}, false},
      {"equal once recoded", {"01", "10"}, {0, 0}, {{0, 1}, {1, 0}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_interpreter();
    dcomp_run = DatasetComparison();
    ASSERT_TRUE(load(1, 1, c.rows, "{0 wing; {1 wing;"));
    chartochar = {1, 0};
    gmatchst.assign(2, std::nullopt);
    if (!c.list.empty()) gmatchst[0] = translation(c.list);
    typeofdiff.assign(2, 0);
    dcomp_run.isuniquetax = c.unique;
    mark_chars_with_cell_diffs(0);
    EXPECT_EQ(typeofdiff[0] == DIFF_BEFORE_RECODE, c.marked);
  }
}

// The whole road on one dataset: pairing, settings, recoding; and the
// road through the Bremer comparison gives the same cells.
TEST_F(DcompPairing, MarkingThenRecodingGivesTheCellsOfMerging) {
  const std::vector<std::string> rows = {"0110", "1001", "[01]110"};
  const std::string names = "{0 colour red green; {1 size small large; {2 colour green red; {3 size large small;";
  auto cells = [] {
    std::vector<uint32_t> out;
    for (int t = 0; t < nt; ++t)
      for (int c = 0; c < nc; ++c) out.push_back(matrix_cell(t, c));
    return out;
  };
  ASSERT_TRUE(load(2, 2, rows, names));
  check_char_idents();
  charmerge();
  const std::vector<uint32_t> merged = cells();
  // Crossed states: the second's cells recoded into the first's numbering.
  const std::vector<uint32_t> by_hand = {set_of({0}),    set_of({1}), set_of({0}), set_of({1}),
                                         set_of({1}),    set_of({0}), set_of({1}), set_of({0}),
                                         set_of({0, 1}), set_of({1}), set_of({0}), set_of({1}),
                                         MISS,           MISS,        MISS,        MISS};  // the padding taxon
  EXPECT_EQ(merged, by_hand);

  reset_interpreter();
  dcomp_run = DatasetComparison();
  ASSERT_TRUE(load(2, 2, rows, names));
  check_char_idents();
  dcomp_run.isuniquetax.assign(static_cast<size_t>(nt), 0);
  charnotmerge();
  // Taxon 2 differs in colour (red or green against red) once recoded;
  // size agrees everywhere.
  EXPECT_EQ(typeofdiff[0] & DIFF_BEFORE_RECODE, DIFF_BEFORE_RECODE);
  EXPECT_EQ(typeofdiff[1] & DIFF_BEFORE_RECODE, 0);
  chardomerge();
  EXPECT_EQ(cells(), merged);
}

}  // namespace
