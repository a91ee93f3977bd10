// The questions of a dataset comparison and what surrounds them: the dcomp
// expression over the counters, the yes/no and five-answer decisions (presets,
// a replayed decisions file, the box, the file being recorded), the header of
// a decisions file, the pairing of taxa by name with its report, the
// summary printed from hand-set counters, and a whole comparison decided in
// the boxes, recorded and replayed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "compare/dataset/dataset.h"
#include "tests/support/test_files.h"
#include "tests/support/test_input.h"
#include "tests/support/test_session.h"

namespace {

// The bytes a file holds (read from its start).
std::string contents(FILE* f) {
  // The flush and rewind have to sit between writing and reading the same stream, as C requires
  // for a file open for update. Reading starts at byte 0 and leaves the position at the end, and
  // the file stays open for its owner. Bytes are taken one by one as int, so zero bytes are kept
  // and a byte of value 255 is not mistaken for EOF.
  std::fflush(f);
  std::rewind(f);
  std::string out;
  for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) out += static_cast<char>(c);
  return out;
}

// The bytes are written by length, so a header with zero bytes inside arrives whole, and the
// rewind makes the first read start at the first byte. The file has no name and disappears when it
// is closed. An empty string gives an open file that ends at once, which the decision tests treat
// differently from no file at all.
FILE* file_with(const std::string& bytes) {
  FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

// Fixture for the tests that call the comparison procedures directly. Those procedures keep their
// state in globals (dcomp_run, the taxon tables, the two decisions files), so each test has to
// start from fresh values and leave no file open for the next one.
class DcompTest : public TrappedInterpreterTest {
 protected:
  void SetUp() override {
    TrappedInterpreterTest::SetUp();
    quiet();
    // Replaces the whole comparison state, so counters, names and options set by an earlier test
    // cannot reach this one.
    dcomp_run = DatasetComparison();
  }
  void TearDown() override {
    // A test may end with a replayed or recorded file still set, for instance after an error has
    // cut a question short. The two pointers are global, so the files are closed here, before the
    // base fixture takes its own state down.
    close_decisions_files();
    TrappedInterpreterTest::TearDown();
  }
  // Taxa of both datasets by name, all unpaired.
  static void taxa(const std::vector<std::string>& first, const std::vector<std::string>& second) {
    // Both datasets share one numbering: the first's taxa come first and the second's follow. With
    // 3 and 4 names, the second's taxon 0 is combined taxon 3 and tottax is 7. In taxcorresp each
    // taxon holds the combined number of its partner, or -1 while it has none, so a pair is
    // written at both ends.
    firstax = static_cast<int>(first.size());
    sectax = static_cast<int>(second.size());
    // With nothing paired yet, every taxon counts separately in the combined matrix; the matching
    // then lowers combtax by one for each pair it makes.
    tottax = combtax = firstax + sectax;
    totnames = first;
    totnames.insert(totnames.end(), second.begin(), second.end());
    taxcorresp.assign(static_cast<size_t>(tottax), -1);
    dcomp_run.name1 = "newer";
    dcomp_run.name2 = "older";
  }
  // What the output layer showed, as one text.
  std::string shown() const { return window.all(); }
};

// ---------------------------------------------------------------------------
// The dcomp expression
// ---------------------------------------------------------------------------

double counter(const std::string& text) {
  // get_data_comp_stats takes no argument: it reads its text from the current input, which is this
  // object for as long as it is in scope.
  StringInput in(text);
  return get_data_comp_stats();
}

TEST_F(DcompTest, BeforeAnyComparisonEveryKeyIsZero) {
  // Sixteen keys with four suffixes each, so all 64 spellings must be accepted even for keys that
  // have no separate added, deleted or shared count.
  for (const char* key : {"taxa", "chars", "missing", "states", "weights", "add", "sank", "data", "seq", "ancst",
                          "scale", "landmarks", "landmiss", "crit", "scoradd", "scordel"})
    for (const char* suffix : {"", "+", "-", "="})
      EXPECT_EQ(counter(std::string("[") + key + suffix + "]"), 0) << key << suffix;
}

TEST_F(DcompTest, EveryKeyAndSuffixSelectsItsCounter) {
  DatasetComparison& r = dcomp_run;
  // The 24 counters get the distinct values 1 to 24 in the order listed, so an expression that
  // reads the wrong counter gives a number that shows which one it read.
  int v = 1;
  for (int* c : {&r.comp_taxa,          &r.comp_taxa_add,
                 &r.comp_taxa_del,      &r.sharedt,
                 &r.comp_chars,         &r.comp_chars_add,
                 &r.comp_chars_del,     &r.sharedc,
                 &r.comp_missing,       &r.comp_missing_add,
                 &r.comp_missing_del,   &r.comp_states,
                 &r.comp_weights,       &r.comp_add,
                 &r.comp_sank,          &r.comp_cells,
                 &r.comp_stateseq,      &r.comp_ancstate,
                 &r.comp_scales,        &r.comp_landmark,
                 &r.comp_landmiss,      &r.comp_critical_cells,
                 &r.comp_addtax_scored, &r.comp_deltax_scored})
    *c = v++;
  // Only taxa and chars have four counters of their own. The key missing has added and deleted
  // counts but no shared one, so "=" falls back to the plain 9. For the other keys the suffix is
  // accepted and changes nothing: "[sank-]" is 15, just like "[sank]".
  const struct {
    const char* key;
    int plain, added, deleted, shared;
  } cases[] = {
      {"taxa", 1, 2, 3, 4},         {"chars", 5, 6, 7, 8},       {"missing", 9, 10, 11, 9},
      {"states", 12, 12, 12, 12},   {"weights", 13, 13, 13, 13}, {"add", 14, 14, 14, 14},
      {"sank", 15, 15, 15, 15},     {"data", 16, 16, 16, 16},    {"seq", 17, 17, 17, 17},
      {"ancst", 18, 18, 18, 18},    {"scale", 19, 19, 19, 19},   {"landmarks", 20, 20, 20, 20},
      {"landmiss", 21, 21, 21, 21}, {"crit", 22, 22, 22, 22},    {"scoradd", 23, 23, 23, 23},
      {"scordel", 24, 24, 24, 24},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(counter(std::string("[") + c.key + "]"), c.plain) << c.key;
    EXPECT_EQ(counter(std::string("[") + c.key + "+]"), c.added) << c.key;
    EXPECT_EQ(counter(std::string("[") + c.key + "-]"), c.deleted) << c.key;
    EXPECT_EQ(counter(std::string("[") + c.key + "=]"), c.shared) << c.key;
  }
  // Blanks around the key and the suffix; capitals read as lower case; the
  // input after "]" is left for the reader of the expression.
  StringInput in("  [ TAXA = ] ;");
  // Blanks, capitals and the "=" suffix together still select sharedt, the fourth counter set
  // above. The reader stops right after the bracket, so the blank before the semicolon is not
  // consumed.
  EXPECT_EQ(get_data_comp_stats(), 4);
  EXPECT_EQ(in.unread(), " ;");
}

TEST_F(DcompTest, AMalformedExpressionEndsWithItsMessage) {
  // A key must be complete ("tax" is no abbreviation of taxa) and takes at most one suffix, so in
  // "[taxa+-]" the second sign stands where the bracket should be. An empty key is reported as
  // unrecognized with nothing after the colon, and input that simply ends counts as a missing
  // closing bracket.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"taxa]", "Expected opening brackets"},
      {"[taxa;", "Expected closing brackets"},
      {"[taxa+;", "Expected closing brackets"},
      {"[taxa+-]", "Expected closing brackets"},
      {"[tax]", "Unrecognized option for \"dcomp\":tax"},
      {"[]", "Unrecognized option for \"dcomp\":"},
      {"[taxa", "Expected closing brackets"},
  };
  for (const auto& c : cases) {
    const std::string error = error_of([&] { counter(c.text); });
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
  }
}

// ---------------------------------------------------------------------------
// Decisions
// ---------------------------------------------------------------------------

// One question put to the decision procedures, with what it must give.
struct QuestionCase {
  const char* what;
  bool cell;             // the five-answer question (else yes/no)
  int preset;            // 0: ask
  // These are C strings, so a row cannot hold a zero byte. A hexadecimal escape also takes in
  // every hex digit that follows it: "\x02y" is two bytes, but "\x02a" would be a single one.
  const char* replayed;  // bytes of the replayed file (null: none)
  int box;               // the box's answer
  bool recording;
  int answer;            // 1/0 yes/no, or the letter of a cell question
  int boxes;             // boxes shown
  const char* recorded;  // bytes written to the recorded file
  bool replay_ended;     // the replayed file was closed with the message
};

// The rows follow the order of precedence. A preset wins over file and box and is not recorded.
// Next comes a byte of the replayed file, and the box is asked only when the file gives no answer.
// A yes/no question records the answer it gave, so a replayed "q" becomes "n", while a cell
// question copies the byte itself: "x" answers 'n' but is recorded as "x".
const QuestionCase question_cases[] = {
    {"preset yes", false, 'y', "n", 0, true, 1, 0, "", false},
    {"preset no", false, 'n', "y", 1, true, 0, 0, "", false},
    {"preset of a cell", true, 'b', "y", 1, true, 'b', 0, "", false},
    {"replayed yes", false, 0, "y", 0, true, 1, 0, "y", false},
    {"replayed other byte", false, 0, "q", 1, true, 0, 0, "n", false},
    {"no file: the box", false, 0, nullptr, 1, true, 1, 1, "y", false},
    {"no file, box says no", false, 0, nullptr, 0, false, 0, 1, "", false},
    {"ended file: the box", false, 0, "", 1, true, 1, 1, "y", false},
    {"escape byte: the box", false, 0, "\x1bn", 1, true, 1, 1, "y", false},
    {"interruption mark", false, 0, "\x02y", 1, true, 1, 1, "y", true},
    {"replayed cell letter", true, 0, "a", 0, true, 'a', 0, "a", false},
    {"replayed cell byte copied", true, 0, "x", 1, true, 'n', 0, "x", false},
    {"cell box yes", true, 0, nullptr, 1, true, 'y', 1, "y", false},
    {"cell box no", true, 0, nullptr, 0, true, 'n', 1, "n", false},
    {"cell box both", true, 0, "", 'b', true, 'b', 1, "b", false},
    {"cell box reject", true, 0, "\x1b", 'r', true, 'r', 1, "r", false},
    {"cell interruption mark", true, 0, "\x02", 'a', true, 'a', 1, "a", true},
};

TEST_F(DcompTest, EachQuestionIsSettledByPresetFileOrBox) {
  for (const QuestionCase& c : question_cases) {
    // Only a null pointer means that there is no file to replay. The rows with an empty string get
    // a real file that is already at its end, and that file must still be open after the question.
    autoresponse_infile = c.replayed ? file_with(c.replayed) : nullptr;
    autoresponse_outfile = c.recording ? std::tmpfile() : nullptr;
    FILE* out = autoresponse_outfile;
    window.answer = c.box;
    window.questions = 0;
    // The notice that the replay has ended goes to stderr and not to the window, so it is captured
    // around the question alone.
    testing::internal::CaptureStderr();
    const int answer = c.cell ? cell_decision_query(c.preset, "Cell differences", "Take it?", 0)
                              : decision_query(c.preset, "Taxon matching", "Same?");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, c.answer) << c.what;
    EXPECT_EQ(window.questions, c.boxes) << c.what;
    if (out) {
      EXPECT_EQ(contents(out), c.recorded) << c.what;
    }
    EXPECT_EQ(err.find("(end of infile, switching to screen now)") != std::string::npos, c.replay_ended) << c.what;
    // The pointer may be null for two reasons only: no file was given, or the interruption mark
    // closed it. A preset, the end of the file and an escape byte all leave the file open.
    EXPECT_EQ(autoresponse_infile == nullptr, !c.replayed || c.replay_ended) << c.what;
    close_decisions_files();
  }
}

TEST_F(DcompTest, AFileThatEndsStaysOpenAndEveryLaterQuestionGoesToTheBox) {
  autoresponse_infile = file_with("n");
  window.answer = 1;
  // The single byte "n" settles this question without a box. The next two find the end of the file
  // and go to the box, which answers 1, hence two boxes for three questions.
  EXPECT_FALSE(decision_query(0, "Taxon matching", "Same?"));
  EXPECT_TRUE(decision_query(0, "Taxon matching", "Same?"));
  EXPECT_TRUE(decision_query(0, "Taxon matching", "Same?"));
  EXPECT_EQ(window.questions, 2);
  EXPECT_NE(autoresponse_infile, nullptr);
}

TEST_F(DcompTest, EscapeInTheBoxIsAUserInterrupt) {
  // The box returns 2 for Escape, which is neither yes nor no and must stop the comparison with an
  // error.
  window.answer = 2;
  for (bool cell : {false, true}) {
    autoresponse_outfile = std::tmpfile();
    FILE* out = autoresponse_outfile;
    autoresponse_infile = file_with("y");  // the first question is replayed, the second asked
    const std::string error = error_of([&] {
      for (int i = 0; i < 2; ++i)
        cell ? cell_decision_query(0, "Cell differences", "Take it?", 0) : decision_query(0, "Taxon matching", "?");
    });
    EXPECT_NE(error.find("User interrupt"), std::string::npos) << cell;
    // What was decided is in the file already; a cell question adds the
    // interruption mark.
    EXPECT_EQ(contents(out), cell ? std::string("y\x02") : std::string("y")) << cell;
    // The error leaves both files open, which is why the recorded one could still be read above.
    // They are closed here so that the second pass starts with files of its own.
    close_decisions_files();
  }
}

TEST_F(DcompTest, ARecordedInterruptionIsReplayedThenAskedAgain) {
  // Recording: two decisions from the box, then Escape at a cell question.
  autoresponse_outfile = std::tmpfile();
  // autoresponse_outfile is pointed at a new file further down, so this copy is the only handle
  // left for reading the first recording and closing it. At that point the file holds "y", "b" and
  // the interruption mark.
  FILE* recorded = autoresponse_outfile;
  window.answer = 1;
  decision_query(0, "Taxon matching", "?");
  window.answer = 'b';
  cell_decision_query(0, "Cell differences", "?", 0);
  window.answer = 2;
  EXPECT_NE(error_of([] { cell_decision_query(0, "Cell differences", "?", 0); }), "");
  // Replaying it while recording a new file: the two decisions come from the
  // file, the interrupted question is asked, and the new file is complete.
  autoresponse_infile = file_with(contents(recorded));
  std::fclose(recorded);
  // The replay is itself recorded. The new file must receive the two replayed answers and the one
  // given in the box, but not the old interruption mark, so that it can stand in for the first
  // file.
  autoresponse_outfile = std::tmpfile();
  FILE* again = autoresponse_outfile;
  window.questions = 0;
  window.answer = 0;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(decision_query(0, "Taxon matching", "?"));
  EXPECT_EQ(cell_decision_query(0, "Cell differences", "?", 0), 'b');
  // The next byte is the interruption mark, so the replayed file is closed with its notice and the
  // question goes to the box. The box answers 0, which a cell question returns and records as 'n'.
  EXPECT_EQ(cell_decision_query(0, "Cell differences", "?", 0), 'n');
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\n(end of infile, switching to screen now)\n");
  EXPECT_EQ(window.questions, 1);
  EXPECT_EQ(contents(again), "ybn");
}

TEST_F(DcompTest, TheYesNoAndCellBoxesAreDistinctWindowOperations) {
  window.answer = 'a';
  EXPECT_EQ(cell_decision_query(0, "Cell differences", "Take it?", 0), 'a');
  ASSERT_EQ(window.boxes.size(), 1u);
  EXPECT_EQ(window.boxes[0], "Cell differences: Take it?");
}

// ---------------------------------------------------------------------------
// The header of a decisions file
// ---------------------------------------------------------------------------

TEST_F(DcompTest, TheHeaderHoldsTheSettingsAndTheFileNames) {
  // The blank in this name must be written as "^" in the header, as the expected text shows; each
  // name is ended by a newline.
  dcomp_run.name1 = "new data.xol";
  dcomp_run.name2 = "old.xol";
  use_string_matching = 0;
  autoresponse_taxa = 0;
  autoresponse_missing = 'i';
  autoresponse_data = 'b';
  use_taxorder = 1;
  autoresponse_outfile = std::tmpfile();
  FILE* out = autoresponse_outfile;
  write_decisions_header();
  const std::string header = contents(out);
  // The settings take 11 bytes, some of them zero, so the expected string is built with an
  // explicit length; without it the text would stop at the first byte. The 'i' and 'b' set above
  // appear in it, and the value of use_taxorder is the last byte before the names.
  EXPECT_EQ(header, std::string("\x00\x01y\x00iyybyy\x01", 11) + "new^data.xol\nold.xol\n@");
  // Read back under the same settings: the header is passed up to its "@".
  autoresponse_infile = file_with(header + "n");
  // Reading must stop exactly behind the "@". One byte further and the "n" would be lost, the
  // question below would find the end of the file, and the box would be asked.
  check_decisions_header();
  EXPECT_FALSE(decision_query(0, "Taxon matching", "?"));
  EXPECT_EQ(window.questions, 0);
}

TEST_F(DcompTest, AHeaderOfOtherSettingsOrFilesIsRefused) {
  dcomp_run.name1 = "a.xol";
  dcomp_run.name2 = "b.xol";
  autoresponse_outfile = std::tmpfile();
  FILE* out = autoresponse_outfile;
  write_decisions_header();
  const std::string header = contents(out);
  // Each case changes one setting or name after the header was written, and the message has to
  // name that very difference. The changes are functions without captures because they act on
  // global state.
  const struct {
    void (*change)();
    const char* what;
  } cases[] = {
      {[] { compare_states = 0; }, "comparing state names"},
      {[] { autoresponse_chars = 'n'; }, "matching characters"},
      {[] { autoresponse_landmarks = 0; }, "different observed entries"},
      {[] { use_taxorder = 1; }, "using taxon (instead of char) sequence"},
      {[] { dcomp_run.name2 = "c.xol"; }, "input files"},
  };
  for (const auto& c : cases) {
    // A copy taken before the change, from which the altered values are put back after each case.
    // Without that, a later case would still differ in an earlier setting and could be refused
    // with the wrong message.
    const DatasetComparison kept = dcomp_run;
    c.change();
    autoresponse_infile = file_with(header);
    const std::string error = error_of([] { check_decisions_header(); });
    EXPECT_NE(error.find("Sorry, file to take responses from was"), std::string::npos) << c.what;
    EXPECT_NE(error.find(std::string("created with a different option for\n") + c.what), std::string::npos)
        << c.what << ": " << error;
    // The refused file is still open after the error, so it is closed by hand and the pointer
    // cleared; otherwise the teardown would meet a closed file.
    std::fclose(autoresponse_infile);
    autoresponse_infile = nullptr;
    dcomp_run.name2 = kept.name2;
    compare_states = kept.compare_states;
    autoresponse_chars = kept.autoresponse_chars;
    autoresponse_landmarks = kept.autoresponse_landmarks;
    use_taxorder = kept.use_taxorder;
  }
  // A file cut short inside the header is refused, not read past its end.
  for (size_t n : {size_t{5}, size_t{13}, header.size() - 1}) {
    // The header is 24 bytes here: 11 of settings, two names of 6 bytes with their newlines, and
    // the "@". Cutting at 5 ends inside the settings, at 13 two letters into the first name, and
    // at 23 just before the "@".
    autoresponse_infile = file_with(header.substr(0, n));
    EXPECT_NE(error_of([] { check_decisions_header(); }).find("Sorry, file to take responses"), std::string::npos) << n;
    std::fclose(autoresponse_infile);
    autoresponse_infile = nullptr;
  }
}

// ---------------------------------------------------------------------------
// Taxon matching
// ---------------------------------------------------------------------------

TEST_F(DcompTest, EqualNamesPairWithoutAWordAndTheEarlierDuplicateWins) {
  taxa({"Alpha", "Beta", "Gamma"}, {"gamma", "ALPHA", "alpha", "Delta"});
  window.shown.clear();
  match_taxa_by_name();
  // The combined numbers are Alpha 0, Beta 1, Gamma 2, gamma 3, ALPHA 4, alpha 5 and Delta 6.
  // Alpha pairs with ALPHA at 4 because it comes before alpha, and Gamma with gamma at 3. Two
  // pairs out of seven taxa leave combtax at 5.
  EXPECT_EQ(taxcorresp, (std::vector<int>{4, -1, 3, 2, 0, -1, -1}));
  EXPECT_EQ(combtax, 5);
  EXPECT_EQ(shown(), "");
  EXPECT_EQ(window.questions, 0);
}

TEST_F(DcompTest, SimilarNamesAreSettledByThePreset) {
  // Seven and eight letters differing by the added last letter: 1 - 1/7.
  const std::vector<std::string> heading = {"Equivalence between taxa ( =same !different):", "",
                                            std::string(45, ' ') + "newer     older",
                                            std::string(30, ' ') + "--------------------     --------------------"};
  // The first name is set flush right in a field of 45 after five blanks, so seven letters need 5
  // + 45 - 7 = 43 blanks before them.
  const std::string result = std::string(43, ' ') + "Abcdefg  ";
  for (int preset : {'y', 'n'}) {
    taxa({"Outgrp", "Abcdefg"}, {"Outgrp", "Abcdefgh", "Abcdefgx"});
    autoresponse_taxa = preset;
    // The heading is printed once, when the first line of the report is due. The flag is cleared
    // so that the second preset prints it again.
    inited_report = 0;
    window.shown.clear();
    match_taxa_by_name();
    std::vector<std::string> want = heading;
    if (preset == 'y') {
      // Accepted: the next candidate is not asked about.
      want.push_back(result + "=  Abcdefgh");
      // Abcdefg is 1 and Abcdefgh is 3 in the combined numbering. The two Outgrp pair as equal
      // names and so have no line in the report; the second's Abcdefgx stays alone.
      EXPECT_EQ(taxcorresp, (std::vector<int>{2, 3, 0, 1, -1}));
      EXPECT_EQ(combtax, 3);
    } else {
      // Refused: the scan goes on to the next candidate.
      want.push_back(result + "!  Abcdefgh");
      want.push_back(result + "!  Abcdefgx");
      EXPECT_EQ(taxcorresp, (std::vector<int>{2, -1, 0, -1, -1}));
      EXPECT_EQ(combtax, 4);
    }
    EXPECT_EQ(window.lines(), want) << shown();
  }
  EXPECT_EQ(window.questions, 0);
}

TEST_F(DcompTest, ASimilarPairAskedInTheBoxShowsTheWholeNames) {
  // The two names have 48 letters and differ only in the last one. The report cuts names at 45
  // letters, where they look the same, so the box has to show them whole for the question to make
  // sense.
  const std::string long1 = "Genusname_speciesname_subspeciesname_populationA";
  const std::string long2 = "Genusname_speciesname_subspeciesname_populationB";
  taxa({"Out", long1}, {"Out", long2});
  autoresponse_taxa = 0;
  window.answer = 1;
  window.shown.clear();
  match_taxa_by_name();
  ASSERT_EQ(window.boxes.size(), 1u);
  // The box numbers each taxon within its own dataset: the second name is 1 in older, although its
  // combined number is 3.
  EXPECT_EQ(window.boxes[0], "Taxon matching: \nTaxa:\n\n    1 in newer - " + long1 + "\n    1 in older - " + long2 +
                                 "\n\nare they the same ? ");
  EXPECT_EQ(window.lines().back(), "     " + long1.substr(0, 45) + "  =  " + long2.substr(0, 45));
  EXPECT_EQ(taxcorresp[1], 3);
}

TEST_F(DcompTest, ExactMatchingAsksNothing) {
  taxa({"Out", "Abcdefg"}, {"Out", "Abcdefgh"});
  // With string matching off, Abcdefg and Abcdefgh are not compared for similarity at all. No box
  // appears even though the preset is 0, which would mean asking, and the report leaves out its
  // section of best matches.
  use_string_matching = 0;
  autoresponse_taxa = 0;
  window.shown.clear();
  match_taxa_by_name();
  EXPECT_EQ(taxcorresp, (std::vector<int>{2, -1, 0, -1}));
  // The value returned is the number of paired taxa, here only Out, and not the number of
  // unmatched ones.
  EXPECT_EQ(report_unmatched_taxa(), 1);
  EXPECT_EQ(window.questions, 0);
  EXPECT_EQ(shown().find("Equivalence"), std::string::npos);
  EXPECT_EQ(shown().find("Best matches"), std::string::npos);
  EXPECT_NE(shown().find("Unmatched taxa"), std::string::npos);
}

TEST_F(DcompTest, ForcedPairsAndForcedDifferencesAreLeftAlone) {
  taxa({"Out", "Abc", "Same"}, {"Out", "Same", "Abc"});
  // Abc forced to pair with the second's Same; Same forced to differ (it
  // holds its own index while the names are matched).
  taxcorresp[1] = 4;
  taxcorresp[4] = 1;
  taxcorresp[2] = 2;
  // Six taxa with one pair already made, which the matching does not count again. It only adds the
  // pair of the two Out, bringing combtax to 4. The second's Abc stays at -1, because the first's
  // Abc is already taken by the forced pair.
  combtax = 5;
  match_taxa_by_name();
  EXPECT_EQ(taxcorresp, (std::vector<int>{3, 4, 2, 0, 1, -1}));
  EXPECT_EQ(combtax, 4);
}

// Kept outside the test so that the hook, a lambda without captures, can reach it.
std::vector<std::vector<int>> macro_cells;  // (cell, offset, value) written to macro lists

TEST_F(DcompTest, TheUnmatchedTaxaAreListedWithTheirMutualBestMatches) {
  taxa({"Out", "Homo_sapiens", "Pan", "Zzyzx"}, {"Out", "Homo_sapien", "Gorilla", "Pongo", "Qqq"});
  // The first's Pan and the second's Pongo are each other's best match
  // (1 - 3/5 = 0.4); Homo_sapiens is left out of the passes by a forced
  // difference of its partner.
  taxcorresp[0] = 4;
  taxcorresp[4] = 0;
  taxcorresp[5] = -2;
  // Both macro lists are switched on, starting at cells 10 and 20. The first receives the partner
  // of each of the newer's taxa, the second its best match, both in the older's own numbering.
  dcomp_run.savtshared = 1;
  dcomp_run.shiftshared = 10;
  dcomp_run.savtmatch = 1;
  dcomp_run.shiftmatch = 20;
  macro_cells.clear();
  dcomp_needs.setvar_for_dcomp = [](int cell, int offset, int value) { macro_cells.push_back({cell, offset, value}); };
  window.shown.clear();
  EXPECT_EQ(report_unmatched_taxa(), 1);
  // The hook is global, so it is taken out again before anything else can call it.
  dcomp_needs = DcompNeeds();
  EXPECT_EQ(window.lines(), (std::vector<std::string>{"",
                                                      "Unmatched taxa (numbering: original -> combined):",
                                                      "",
                                                      "   newer:",
                                                      "      Homo_sapiens (1 -> 1)",
                                                      "      Pan (2 -> 2)",
                                                      "      Zzyzx (3 -> 3)",
                                                      "",
                                                      "",
                                                      "   older:",
                                                      "      Homo_sapien (1 -> 4)",
                                                      "      Gorilla (2 -> 5)",
                                                      "      Pongo (3 -> 6)",
                                                      "      Qqq (4 -> 7)",
                                                      "",
                                                      "",
                                                      "Best matches for unmatched taxa:",
                                                      "",
                                                      "   Homo_sapiens (1 of newer, similarity=0.917):",
                                                      "        Homo_sapien (1 of older)",
                                                      "",
                                                      "   Pan (2 of newer, similarity=0.400):",
                                                      "        Pongo (3 of older)",
                                                      ""}))
      << shown();
  // The 3 taxa found only in newer count as added and the 4 found only in older as deleted;
  // comp_taxa is their sum.
  EXPECT_EQ(dcomp_run.comp_taxa, 7);
  EXPECT_EQ(dcomp_run.comp_taxa_add, 3);
  EXPECT_EQ(dcomp_run.comp_taxa_del, 4);
  // Every entry of the best-match list is first set to -1, and the matches found are written over
  // it afterwards: taxon 1 gets 1 (Homo_sapien) and taxon 2 gets 3 (Pongo). Zzyzx has none and
  // keeps its -1, so a macro can tell it from a match with taxon 0.
  EXPECT_EQ(macro_cells, (std::vector<std::vector<int>>{{10, 0, 0},
                                                        {10, 1, -1},
                                                        {10, 2, -1},
                                                        {10, 3, -1},
                                                        {20, 0, -1},
                                                        {20, 1, -1},
                                                        {20, 2, -1},
                                                        {20, 3, -1},
                                                        {20, 1, 1},
                                                        {20, 2, 3}}));
  // Pan and Pongo were listed at 0.400, far below this limit, yet the limit must read 0.75 once
  // the report is done. A lower value left behind would make later name matching accept weaker
  // pairs.
  EXPECT_DOUBLE_EQ(name_match_limit, 0.75);
}

TEST_F(DcompTest, NothingIsPrintedWhenEveryTaxonIsPaired) {
  taxa({"A", "B"}, {"b", "a"});
  match_taxa_by_name();
  window.shown.clear();
  EXPECT_EQ(report_unmatched_taxa(), 2);
  EXPECT_EQ(shown(), "");
  EXPECT_EQ(dcomp_run.comp_taxa, 0);
}

// ---------------------------------------------------------------------------
// The summary
// ---------------------------------------------------------------------------

class DcompSummaryTest : public DcompTest {
 protected:
  void SetUp() override {
    DcompTest::SetUp();
    // The summary takes the size of the combined matrix from the data in memory, so a matrix of 4
    // characters and 5 taxa is read in. All other numbers come from the counters each test sets by
    // hand.
    run("xread 4 5\nA 0000\nB 0011\nC 1101\nD 1111\nE 1110\n;");
    dcomp_run.name1 = "newer";
    dcomp_run.name2 = "older";
    dcomp_run.skip_svgs = 1;
    window.shown.clear();
  }
  // Clears the window first, so a test can change counters and call this again, getting only the
  // lines of the latest summary.
  std::vector<std::string> summary() {
    window.shown.clear();
    print_comparison_summary();
    return window.lines();
  }
};

TEST_F(DcompSummaryTest, IdenticalFilesHaveNoStatistics) {
  dcomp_run.skip_svgs = 0;
  dcomp_run.outdir = "/tmp/x/";
  dcomp_run.user_wants_brems = 1;
  EXPECT_EQ(summary(), (std::vector<std::string>{"", "Final combined matrix contains 4 characters, 5 taxa",
                                                 "No differences between the two matrices!", "",
                                                 "Saved image file(s) with summaries (in /tmp/x/):",
                                                 "    matrix_differences.svg", "    bremer_differences.svg"}));
  // An empty outdir drops the folder from the heading, and the value 2 lists one file for each
  // direction of the comparison instead of the single bremer file. The first four lines do not
  // change and are skipped.
  dcomp_run.complens.resize(4);
  dcomp_run.outdir.clear();
  dcomp_run.user_wants_brems = 2;
  const std::vector<std::string> lines = summary();
  EXPECT_EQ(
      std::vector<std::string>(lines.begin() + 4, lines.end()),
      (std::vector<std::string>{"Saved image file(s) with summaries:", "    matrix_differences.svg",
                                "    newer-not-older.svg (synapomorphies for groups exclusive of trees in newer)",
                                "    older-not-newer.svg (synapomorphies for groups exclusive of trees in older)"}));
}

TEST_F(DcompSummaryTest, TheCountsOfEachKindOfDifference) {
  DatasetComparison& r = dcomp_run;
  r.sharedt = 4;
  r.sharedc = 3;
  r.comp_taxa = r.comp_taxa_add = 1;
  r.comp_addtax_scored = 3;
  r.comp_chars = r.comp_chars_add = 1;
  r.comp_weights = 2;
  // Missing entries weigh half in the CSSI, and the half is a whole-number division: 3 / 2 gives
  // 1, not 1.5. With the 2 changed cells that makes 3 out of 4 x 3 = 12 shared cells, hence 0.750.
  // The total of 8 score differences adds 3 missing, 2 changed and 3 scored in the added taxon.
  r.comp_missing = 3;
  r.comp_missing_add = 2;
  r.comp_missing_del = 1;
  r.comp_cells = 2;
  r.comp_critical_settings = 1;
  r.comp_critical_cells = 2;
  r.numcombs = 12;
  r.maxnumelems = 3;
  // CSI = (4 - 1) / 4; CSSI = (12 - (3 / 2 + 2)) / 12 = 9 / 12.
  EXPECT_EQ(summary(), (std::vector<std::string>{
                           "",
                           "Final combined matrix contains 4 characters, 5 taxa",
                           "Stats. (CSI=0.750, CSSI=0.750)",
                           "  Matrices share 4 taxa and 3 characters",
                           "  1 taxa are unique to one of the matrices",
                           "    newer adds 1 taxa (and deletes 0) to older",
                           "    added taxa scored for 3 cells (of 4=1x4 available)",
                           "  1 un-matched chars.",
                           "    newer adds 1 chars. (and deletes 0) to older",
                           "  2 different character weights",
                           "  1 differences in settings critical for synapomorphies of conflicting groups",
                           "  Matrix score differences:",
                           "    Total 8 (3 miss/obs, 2 shared cells, 3 added/removed taxa)",
                           "        2 differences critical for tree differences",
                           "        (evaluated by trying 12 combinations of 1-3 cells)",
                           "        3 matrix cells missing/observed",
                           "           newer resolves 2 missing entries from older",
                           "           (and eliminates 1 entries)",
                           "        2 matrix cells with different states",
                           "",
                       }));
}

TEST_F(DcompSummaryTest, CombinationCountsAndCriticalBits) {
  // One changed cell is enough to take the summary out of its "No differences" branch, where none
  // of the lines checked here would be printed.
  dcomp_run.comp_cells = 1;
  dcomp_run.comp_critical_cells = 1;
  dcomp_run.comp_critical_settings = 1;
  dcomp_run.maxnumelems = 2;
  // The number of combinations is kept in two parts, with big counting units of 100000000. The low
  // part is padded to eight digits when big is not 0: 2 and 12 print as 200000012, while 0 and 12
  // print as plain 12. In the show values used here, bit 1 brings the line on settings, and either
  // bit 1 or bit 2 brings the line with the count.
  const struct {
    int big, low, show;
    const char* count;  // null: no critical lines
    bool settings;
  } cases[] = {
      {2, 50000012, 7, "250000012", true}, {2, 12, 7, "200000012", true}, {0, 12, 7, "12", true},
      {1, 0, 7, "100000000", true},        {0, 12, 2, "12", false},       {0, 12, 1, "12", true},
      {0, 12, 4, nullptr, false},          {0, 12, 0, nullptr, false},
  };
  for (const auto& c : cases) {
    dcomp_run.bignumcombs = c.big;
    dcomp_run.numcombs = c.low;
    dcomp_run.show_critical = c.show;
    const std::vector<std::string> lines = summary();
    EXPECT_EQ(mentions(lines, "differences in settings critical"), c.settings) << c.show;
    if (c.count) {
      EXPECT_TRUE(has(lines, std::string("        (evaluated by trying ") + c.count + " combinations of 1-2 cells)"))
          << c.count;
    } else {
      EXPECT_FALSE(mentions(lines, "evaluated by trying")) << c.show;
    }
  }
}

TEST_F(DcompSummaryTest, IndicesWithNothingToCompareAreNotDivisions) {
  // No shared character: the shared-cell index has no cells to count.
  dcomp_run.comp_chars = dcomp_run.comp_chars_add = dcomp_run.comp_chars_del = 2;
  // sharedc and sharedt are left at 0, so the product that the CSSI divides by is 0 and the index
  // is printed as n/a.
  dcomp_run.comp_taxa = dcomp_run.comp_taxa_del = 1;
  const std::vector<std::string> lines = summary();
  EXPECT_EQ(lines[2], "Stats. (CSI=0.000, CSSI=n/a)");
  // Nothing deleted or added, nothing differing in shared cells: both 1.
  dcomp_run = DatasetComparison();
  // The reset above also cleared this option, so it is set again. The single weight difference
  // then makes the summary print its statistics line without touching either index.
  dcomp_run.skip_svgs = 1;
  dcomp_run.comp_weights = 1;
  dcomp_run.sharedc = 4;
  dcomp_run.sharedt = 5;
  EXPECT_EQ(summary()[2], "Stats. (CSI=1.000, CSSI=1.000)");
}

}  // namespace

// ---------------------------------------------------------------------------
// A whole comparison decided in the boxes, recorded and replayed
// ---------------------------------------------------------------------------

namespace {

// A window that gives the answers of a list to the questions in turn (0 once
// the list is used up).
class AnsweringWindow : public RecordingWindow {
 public:
  // Answers in the order the questions will come. They may be 0, 1 or the letter of a cell
  // question, and they are returned unchanged.
  std::vector<int> answers;
  int messageBox(const char* title, const char* text, int flags) override {
    boxes.push_back(std::string(title) + ": " + text);
    // A box whose flags have none of these bits is not a question: it returns 1 at once without
    // using up an answer or raising the count, though its text is still kept in boxes.
    if (!(flags & 0x52)) return 1;
    const size_t k = static_cast<size_t>(questions++);
    return k < answers.size() ? answers[k] : 0;
  }
};

// The newer dataset: taxa and characters reordered, a taxon and two
// characters renamed a little, colour and eyes recoded (state names swapped),
// five cells changed, a taxon and a character of its own.
constexpr const char* NEWER =
    "xread\n8 7\nOutgroup 10001000\nGamma 01111101\nAlpha 00000?01\nBetulla 111100[01]0\nDelta 21100010\n"
    "Epsilon 01111110\nEta 1?010011\n;\ncnames\n{0 colour blue red green;\n{1 body_size small large;\n"
    "{2 wings absent present;\n{3 horns absent present;\n{4 eyes present absent;\n{5 legs short long;\n"
    "{6 tail_shapes round pointed;\n{7 antennae absent present;\n;\nproc/;\n";
// The counterpart of NEWER. Zeta and the character scales occur only here, while Eta and horns
// occur only in the newer. Colour lists red before blue here and eyes lists absent before present,
// so equal digits in the two files can mean different states and must be translated by state name.
constexpr const char* OLDER =
    "xread\n8 7\nOutgroup 00000000\nAlpha 01011010\nBetula 10101101\nGamma 11010011\nDelta 02101100\n"
    "Epsilon 1?110101\nZeta 01100110\n;\ncnames\n{0 body_size small large;\n{1 colour red blue green;\n"
    "{2 wings absent present;\n{3 legs short long;\n{4 eyes absent present;\n{5 tail_shape round pointed;\n"
    "{6 antenna absent present;\n{7 scales few many;\n;\nproc/;\n";

class DcompDecisionsTest : public QuietInterpreterTest {
 protected:
  ScratchDir dir;
  AnsweringWindow box;
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    // Installed after the base fixture has been set up, so that the questions of the run reach
    // this window.
    box.install();
    dir.write("new.xol", NEWER);
    dir.write("old.xol", OLDER);
    // The commands name their files without a folder, so the test has to run inside the scratch
    // folder; out.xol and decisions are then written there too.
    dir.enter();
  }
  // The rows of the loaded dataset as the matrix listing prints them.
  std::vector<std::string> rows() {
    // Has the program list its matrix and keeps the lines that follow "&[num]", without the blank
    // ones. Nothing ends the collecting, so this suits a listing in which the rows come last, in a
    // single block.
    box.shown.clear();
    xolpivot("xread*;");
    std::vector<std::string> out;
    bool in_matrix = false;
    for (const std::string& line : box.lines()) {
      if (line == "&[num]") {
        in_matrix = true;
      } else if (in_matrix && !line.empty()) {
        out.push_back(line);
      }
    }
    return out;
  }
};

TEST_F(DcompDecisionsTest, EveryKindOfAnswerIsRecordedAndTheReplayPutsEachCellWhereItDid) {
  // Betulla is Betula; tail_shapes is tail_shape, antennae is not antenna;
  // the cells: Epsilon's colour as in the older file, Delta's body size both,
  // Gamma's wings as in the newer, Alpha's legs as in the older, Betulla's
  // tail rejected (the older's).
  box.answers = {1, 1, 0, 0, 'b', 1, 0, 'r'};
  run("dcomp ](tcd? >decisions) out.xol new.xol old.xol;");
  EXPECT_EQ(box.questions, 8);
  // Taken before the second run replaces the data. Zeta shows the translation: its older row
  // 01100110 becomes 001?101?10. Its colour 1 is blue, which is 0 in the newer, and its eyes 0 is
  // absent, which is 1 there. Horns and antennae do not exist in the older file and become "?".
  const std::vector<std::string> decided = rows();
  // Columns: the newer's eight characters, then antenna and scales of the
  // older; rows: the newer's taxa, then Zeta.
  EXPECT_EQ(decided, (std::vector<std::string>{"Outgroup         1000100000", "Gamma            0111110111",
                                               "Alpha            0000010110", "Betulla          1111001001",
                                               "Delta            2[01]10001000", "Epsilon          ?111111001",
                                               "Eta              1?010011??", "Zeta             001?101?10"}));
  std::ifstream in(dir.path("decisions"), std::ios::binary);
  // The extra parentheses around the first iterator keep the line from being read as the
  // declaration of a function.
  const std::string recorded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The settings and file names end at the first "@", so what follows is one byte for each of the
  // eight questions.
  EXPECT_EQ(recorded.substr(recorded.find('@') + 1), "yynnbynr");

  box.questions = 0;
  // With the list empty, a question that still reached the box would be answered 0 and counted, so
  // both the count and the rows would give it away.
  box.answers.clear();
  run("dcomp ](tcd? <decisions) out.xol new.xol old.xol;");
  EXPECT_EQ(box.questions, 0);
  EXPECT_EQ(rows(), decided);
}

}  // namespace
