// The help texts of the command table, "help*", and the switches of
// typo-tolerant matching.
#include "help/help.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/core_private.h"
#include "data/data.h"
#include "lik/lik.h"
#include "tests/support/test_session.h"

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

class Help : public TrappedInterpreterTest {
 protected:
  // Each case starts as a fresh program: the echo a case sets is given back,
  // and the data set goes.
  Keep<char> echo_kept{myecho};
  void TearDown() override {
    data_hooks.discard();
    TrappedInterpreterTest::TearDown();
  }
  void SetUp() override {
    TrappedInterpreterTest::SetUp();
    quiet();
    menuing = 0;
    inbground = 0;
    name_match_limit = 0.75;
  }
  // The lines docomhlp prints for a table name; the error text when it fails.
  std::vector<std::string> help_of(const char* name, std::string* error) {
    current_command = name;
    *error = error_of([] { docomhlp(); });
    return window.lines();
  }
};

// A command added to the table without a help text fails here.
TEST_F(Help, EveryCommandOfTheTableHasAHeadedText) {
  int texts = 0;
  for (CommandEntry* e = comtable; e->name; ++e) {
    std::string error;
    const std::vector<std::string> lines = help_of(e->name, &error);
    if (e->name[0] == '\n') {
      EXPECT_TRUE(lines.empty()) << "the separator prints nothing";
      continue;
    }
    ++texts;
    EXPECT_EQ(error, "") << e->name;
    ASSERT_GE(lines.size(), 3u) << e->name;
    EXPECT_EQ(lines[0], "") << e->name;
    EXPECT_EQ(lines[1], upper(e->name));
    // The barplot text is the macro language's own.
    for (size_t i = 2; i < lines.size() && std::strcmp(e->name, "barplot"); ++i) {
      if (lines[i].empty()) continue;  // the blank line after a paragraph
      EXPECT_EQ(lines[i].substr(0, 4), std::string(4, ' ')) << e->name << ": " << lines[i];
      EXPECT_LE(lines[i].size(), 4u + 89u) << e->name << ": " << lines[i];
    }
  }
  EXPECT_EQ(texts, 206);
}

TEST_F(Help, NameWithoutTextFailsAfterItsHeading) {
  std::string error;
  help_of("nosuchcommand", &error);
  EXPECT_NE(error.find("NOSUCHCOMMAND"), std::string::npos) << error;
  EXPECT_NE(error.find("Oops!!!"), std::string::npos) << error;
  EXPECT_NE(error.find("is not included in help list !"), std::string::npos) << error;
}

TEST_F(Help, HeadingIsPrintedWithEchoOffAndEchoStaysOff) {
  for (char echo : {0, 1}) {
    myecho = echo;
    std::string error;
    const std::vector<std::string> lines = help_of("keep", &error);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "KEEP");
    EXPECT_EQ(lines[2], "    N   keep no more than N trees, discard the rest");
    EXPECT_EQ(myecho, echo);
  }
}

// Every headed text once, in table order; the interrupt switch given back.
TEST_F(Help, StarPrintsEveryTextInTableOrder) {
  breakable = 1;
  const std::vector<std::string> lines = run("help*;");
  std::vector<std::string> headings, want;
  for (CommandEntry* e = comtable; e->name; ++e)
    if (e->name[0] != '\n') want.push_back(upper(e->name));
  for (size_t i = 0; i + 1 < lines.size(); ++i)
    if (lines[i].empty() && !lines[i + 1].empty() && lines[i + 1][0] != ' ') headings.push_back(lines[i + 1]);
  EXPECT_EQ(headings, want);
  EXPECT_EQ(breakable, 1);
}

TEST_F(Help, SwitchesOfTypoMatching) {
  ASSERT_EQ(admit_typos, 0u);
  const int locks = numramlocks;
  EXPECT_EQ(first_printed("help !0.9;"), "Searching closest string in lists of names (threshold=0.90)...");
  EXPECT_EQ(admit_inner_typos, 0);
  EXPECT_DOUBLE_EQ(name_match_limit, 0.9);
  ASSERT_NE(admit_typos, 0u);
  EXPECT_EQ(numramlocks, locks + 1);
  EXPECT_EQ(first_printed("help >;"), "Searching closest string in lists of names (threshold=0.90)...");
  EXPECT_EQ(admit_inner_typos, 1);
  EXPECT_EQ(numramlocks, locks + 1) << "the matrix is taken once";

  // A mistyped command word is now offered its command.
  name_match_limit = 0.75;
  window.answer = 1;
  window.boxes.clear();
  gtkXol("quotx hello");
  ASSERT_EQ(window.boxes.size(), 1u);
  EXPECT_NE(window.boxes[0].find("\"quote\""), std::string::npos) << window.boxes[0];

  for (int twice = 0; twice < 2; ++twice) {
    EXPECT_EQ(first_printed("help <;"), "String match must be exact...");
    EXPECT_EQ(admit_typos, 0u);
    EXPECT_EQ(admit_inner_typos, 0);
    EXPECT_EQ(numramlocks, locks);
  }
  window.boxes.clear();
  window.shown.clear();
  gtkXol("quotx hello");
  EXPECT_TRUE(window.boxes.empty() || window.boxes[0].find("\"quote\"") == std::string::npos);
  EXPECT_NE(window.all().find("Unknown command:"), std::string::npos) << window.all();
}

}  // namespace

namespace {

// With data loaded the matrix is kept with the data's memory; switching
// matching off gives it back and leaves the data as they were.
TEST_F(Help, SwitchesOfTypoMatchingWithData) {
  run("xread 3 4 a 000 b 011 c 111 d 110;");
  ASSERT_NE(datatag, 0u);
  const int locks = numramlocks;
  const uint64_t used = used_ram();
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(first_printed("help >;"), "Searching closest string in lists of names (threshold=0.75)...");
    EXPECT_NE(admit_typos, 0u);
    EXPECT_EQ(admit_inner_typos, 1);
    EXPECT_EQ(first_printed("help <;"), "String match must be exact...");
    EXPECT_EQ(admit_typos, 0u);
    EXPECT_EQ(numramlocks, locks);
    EXPECT_EQ(used_ram(), used);
  }
  EXPECT_EQ(nt, 4) << "the data are still there";
}

}  // namespace

namespace {

// The option words that the texts of the search commands list (the first
// word of each option line, and the "no" forms named in the descriptions).
std::vector<std::string> option_words(std::string_view text) {
  std::vector<std::string> words;
  auto word_at = [](std::string_view s, size_t at) {
    size_t end = at;
    while (end < s.size() && std::islower(static_cast<unsigned char>(s[end]))) ++end;
    return std::string(s.substr(at, end - at));
  };
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(text.size(), end + 1));
    if (!line.empty() && std::islower(static_cast<unsigned char>(line[0]))) {
      // "rss, css, xss" and "cas N, fas N" list several words.
      const std::string_view column = line.substr(0, line.find("  "));
      for (size_t at = 0; at < column.size(); at = column.find(", ", at) + 2) {
        words.push_back(word_at(column, at));
        if (column.find(", ", at) == std::string_view::npos) break;
      }
    }
    for (size_t at = line.find("(no"); at != std::string_view::npos; at = line.find("(no", at + 1))
      words.push_back(word_at(line, at + 1));
    for (size_t at = line.find("; no"); at != std::string_view::npos; at = line.find("; no", at + 1))
      words.push_back(word_at(line, at + 2));
  }
  return words;
}

// Every option word that the help of a search command names is one its
// option reader knows (a missing number may fail, an unknown word may not);
// an unknown word shows what the reader says to one.
TEST_F(Help, OptionWordsOfTheSearchTextsAreKnown) {
  run("xread 3 6 a 000 b 011 c 111 d 110 e 100 f 001;");
  ASSERT_NE(datatag, 0u);
  for (const char* command : {"xmult", "sectsch", "tfuse", "pfijo"}) {
    const std::vector<std::string> words = option_words(help_text_of(command));
    EXPECT_GE(words.size(), 10u) << command;
    for (const std::string& word : words) {
      run(std::string(command) + ":" + word + ";");
      const std::string said = window.all();
      EXPECT_EQ(said.find("Unidentified string"), std::string::npos) << command << " " << word << ": " << said;
      EXPECT_EQ(said.find("Wrong option"), std::string::npos) << command << " " << word << ": " << said;
    }
    run(std::string(command) + ":bogusword;");
    EXPECT_NE(window.all().find("Unidentified string"), std::string::npos) << command << ": " << window.all();
  }
}

}  // namespace

namespace {

// The option symbols that the reports on trees and the consensus commands
// read, as their texts must show them. A plain entry begins an option line;
// an entry in quotes or parentheses stands somewhere in the text.
struct OptionsShown {
  const char* command;
  std::vector<const char*> options;
};

const OptionsShown options_shown[] = {
    {"apo", {"-", "!", "[", "]", ">", "(W)"}},
    {"blength", {"/", "*", "!", "<", ">", "\"[\"", "\"]\""}},
    {"change", {"]", "[", "?"}},
    {"recons", {"*", "|", "(W:S)", "["}},
    {"scores", {"!", "*", "&", "|"}},
    {"length", {"!", "&", "|"}},
    {"fit", {"!", "*", "&", "|"}},
    {"cscores", {"!", "/"}},
    {"map", {"[", "-", ":", "!", ">", "<"}},
    {"majority", {"=", "[J]", "(J)", "*", "&"}},
    {"freqdifs", {"=", "[J]", "(J)", "*", "&"}},
    {"rfreqs", {"[J]", "(J)"}},
    // The chart forms that the refusals of graphs send users to.
    {"var", {"\\", "!", "!:", "!>", "!*", "!!", "!=", "!+", "+", "|"}},
    {"tcomp", {"[", "]", "*",      "<",      ">",      ":",      "=",      "@",      "|",      "&",     "(",
               ")", "!", "\"<<\"", "\">>\"", "\":!\"", "\"==\"", "\"=!\"", "\"@!\"", "\"(!\"", "\")!\""}},
};

TEST_F(Help, OptionsOfReportsAndConsensusesAreShown) {
  for (const OptionsShown& entry : options_shown) {
    const std::string text(help_text_of(entry.command));
    std::vector<std::string> starts;
    for (size_t at = 0; at < text.size();) {
      const size_t end = std::min(text.find('\n', at), text.size());
      starts.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    for (const std::string option : entry.options) {
      bool shown;
      if (option[0] == '"' || option[0] == '(')
        shown = text.find(option) != std::string::npos;
      else
        shown = std::any_of(starts.begin(), starts.end(),
                            [&](const std::string& line) { return line.compare(0, option.size(), option) == 0; });
      EXPECT_TRUE(shown) << entry.command << " does not show " << option << ":\n" << text;
    }
  }
}

}  // namespace

namespace {

// Every option word that the help of a settings command lists is one its
// reader knows: a missing number may fail, an unknown word may not.
class SettingWords : public TrappedInterpreterTest {
 protected:
  // Each case starts as a fresh program: the data set (of landmarks, which
  // leaves the reader reading landmarks) goes, and the reader's data type and
  // the likelihood settings that the option words set are given back.
  Keep<int> type_kept{data_type};
  Keep<LikSettings> lik_kept{lik_settings};
  void TearDown() override {
    data_hooks.discard();
    TrappedInterpreterTest::TearDown();
  }
  void SetUp() override {
    TrappedInterpreterTest::SetUp();
    quiet();
    menuing = 0;
    inbground = 0;
  }
  // The words of the text that the command answers as unknown.
  std::vector<std::string> refused_words(const char* command, const char* refusal,
                                         const std::vector<std::string>& skip = {}) {
    const std::vector<std::string> words = option_words(help_text_of(command));
    EXPECT_GE(words.size(), 10u) << command;
    std::vector<std::string> refused;
    for (const std::string& word : words) {
      if (std::find(skip.begin(), skip.end(), word) != skip.end()) continue;
      run(std::string(command) + " " + word + ";");
      if (window.all().find(refusal) != std::string::npos) refused.push_back(word);
    }
    run(std::string(command) + " bogusword;");
    EXPECT_NE(window.all().find(refusal), std::string::npos) << command << ": " << window.all();
    return refused;
  }
};

TEST_F(SettingWords, LikelihoodSettings) {
  EXPECT_EQ(refused_words("lset", "Unrecognized option for \"lset\":"), std::vector<std::string>());
}

// With landmark data every word but maxpoints is an option; maxpoints is the
// one word taken before landmark data are read.
TEST_F(SettingWords, LandmarkSettings) {
  run("lmark maxpoints 600;");
  EXPECT_NE(window.all().find("Allowing up to 600 points per landmark configuration"), std::string::npos)
      << window.all();
  const std::string path = ::testing::TempDir() + "help_lmark_" + std::to_string(getpid()) + ".xol";
  std::ofstream(path) << "xread\n2 4\n&[landmark 2D]\nA 0,0\nB 1,0\nC 0,1\nD 1,1\n"
                         "&[landmark 3D]\nA 0,0,0\nB 1,2,3\nC 4,5,6\nD 7,8,9\n;\nproc/;\n";
  const std::vector<std::string> said = run("proc " + path + ";");
  std::remove(path.c_str());
  ASSERT_NE(datatag, 0u) << ::testing::PrintToString(said);
  EXPECT_EQ(refused_words("lmark", "Unrecognized landmark option:", {"maxpoints"}), std::vector<std::string>());
}

}  // namespace
