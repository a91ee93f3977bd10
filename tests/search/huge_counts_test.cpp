// Counts near the largest int in the options of the search commands: every
// option that the help of tfuse, rebuild, sectsch, xmult, pfijo and bbreak
// lists with a number is given 2147483647, on a 40-taxon matrix with three
// trees and a time-out of one second. Each case runs as a fresh headless
// program under the sanitizers: it must end by itself (a refusal or a search
// the time-out stops), with no sanitizer report (a wrapped sum or product is
// one) and no signal, and with the trees it held. The sums that used to wrap
// are refused with the messages that smaller counts get.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "help/help.h"
#include "tests/support/test_paths.h"

namespace {

constexpr const char* LARGEST_INT = "2147483647";

struct Outcome {
  int status = -1;  // the exit status; -1 when a signal ended the program
  std::string out;  // standard output and error
};

class HugeCounts : public ::testing::Test {
 protected:
  std::filesystem::path dir;

  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("huge_counts_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // 40 taxa by 30 characters of 4 states, the same for every run.
    std::mt19937 draw(5);
    std::ofstream data(dir / "data.xol");
    data << "xread\n30 40\n";
    for (int t = 0; t < 40; ++t) {
      data << 't' << t << ' ';
      for (int c = 0; c < 30; ++c) data << static_cast<char>('0' + draw() % 4);
      data << '\n';
    }
    data << ";\nproc/;\n";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // The headless program on the data, three random trees and a time-out of
  // one second, then command and a line "after" when nothing stopped it.
  Outcome run(const std::string& command) {
    const std::string script = ",timeout 1;proc data.xol;hold 50;randtrees 3;" + command + "quote after;";
    const std::string line = "cd '" + dir.string() +
                             "' && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 '" +
                             XOL_PROGRAM + "' \"" + script + "\" < /dev/null 2>&1";
    Outcome r;
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  }
};

// The option words that the help of a command lists with a number after them
// ("rounds N", "sample N", "clip N-M").
std::vector<std::string> counted_options(const char* command) {
  std::vector<std::string> words;
  std::istringstream text{std::string(help_text_of(command))};
  static const std::regex counted(R"(^([a-z]+) +[NMRS]\b.*)");
  std::smatch m;
  for (std::string line; std::getline(text, line);)
    if (std::regex_match(line, m, counted)) words.push_back(m[1]);
  return words;
}

TEST_F(HugeCounts, EveryCountedOptionOfTheSearchesEndsCleanly) {
  std::vector<std::string> cases;
  for (const char* command : {"tfuse", "rebuild", "sectsch", "xmult", "pfijo", "bbreak"}) {
    const std::vector<std::string> words = counted_options(command);
    EXPECT_FALSE(words.empty()) << command;
    for (const std::string& word : words) cases.push_back(std::string(command) + "=" + word + " " + LARGEST_INT + ";");
  }
  // Options with more than one count, each at the largest int.
  const std::string h = LARGEST_INT;
  cases.push_back("tfuse=hybridize " + h + "*" + h + "/" + h + ";");
  cases.push_back("rebuild=sample " + h + " hybrid " + h + ";");
  cases.push_back("rebuild=nosample hybrid " + h + " cycles " + h + ";");
  cases.push_back("sectsch=starts " + h + " fuse 99;");
  cases.push_back("mult=hold " + h + ";");
  cases.push_back("pfijo=autofuse 1 " + h + ";");
  cases.push_back("sectsch=gocomb 5 combstarts " + h + " fuse 99;");
  for (const std::string& c : cases) {
    const Outcome r = run(c);
    EXPECT_GE(r.status, 0) << c << "\n" << r.out;
    EXPECT_EQ(r.out.find("runtime error"), std::string::npos) << c << "\n" << r.out;
    EXPECT_EQ(r.out.find("Sanitizer"), std::string::npos) << c << "\n" << r.out;
  }
}

// The checks that wrapped refuse the largest int as they refuse smaller counts.
TEST_F(HugeCounts, WrappedSumsAreRefused) {
  struct Case {
    std::string command;
    const char* message;
  } cases[] = {
      {"tfuse=rounds 1000;", "1000 fusing rounds with 3 trees in memory require max.trees 1003 or more"},
      {std::string("tfuse=rounds ") + LARGEST_INT + ";",
       "2147483647 fusing rounds with 3 trees in memory require max.trees 2147483650 or more"},
      {"rebuild=sample 2147483000;", "Can't hybridize with samplesize 2147483000"},
      {std::string("rebuild=sample ") + LARGEST_INT + ";", "Can't hybridize with samplesize 2147483647"},
      {std::string("rebuild=sample ") + LARGEST_INT + " hybrid " + LARGEST_INT + ";",
       "Can't hybridize with samplesize 2147483647"},
  };
  for (const Case& c : cases) {
    const Outcome r = run(c.command);
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.command << "\n" << r.out;
    EXPECT_EQ(r.out.find("\nafter"), std::string::npos) << c.command << "\n" << r.out;
  }
}

// Random rootings of one pair of trees look at the time-out between them:
// the largest count stops at the time-out like a small one.
TEST_F(HugeCounts, RootingsOfOnePairStopAtTheTimeOut) {
  const Outcome r = run(std::string("tfuse=xroot ") + LARGEST_INT + ";");
  EXPECT_NE(r.out.find("Interrupting search (time is out!)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nafter"), std::string::npos) << r.out;
}

}  // namespace
