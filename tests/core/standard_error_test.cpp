// What errors, warnings and progress lines write to standard error beside
// their text: the bell and the wiping of the progress line (a carriage
// return, blanks and a carriage return) are for a terminal, and a standard
// error that is a file or a pipe receives none of them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/core_private.h"
#include "tests/support/test_files.h"
#include "tests/support/test_session.h"

namespace {

// Standard error goes to fd while the object lives.
class StderrTo {
 public:
  explicit StderrTo(int fd) {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(fd, STDERR_FILENO);
  }
  ~StderrTo() {
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  StderrTo(const StderrTo&) = delete;
  StderrTo& operator=(const StderrTo&) = delete;

 private:
  int saved_ = -1;
};

// What body wrote to standard error while that was a file.
std::string written_to_file(const std::function<void()>& body) {
  ScratchDir scratch;
  const std::string name = scratch.path("stderr.txt");
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  EXPECT_GE(fd, 0);
  {
    StderrTo to_file(fd);
    body();
  }
  ::close(fd);
  return file_text(name);
}

// What body wrote to standard error while that was a terminal (a
// pseudo-terminal whose other end the test reads).
std::string written_to_terminal(const std::function<void()>& body) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) || ::unlockpt(master)) {
    ADD_FAILURE() << "no pseudo-terminal";
    return "";
  }
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  EXPECT_GE(slave, 0);
  {
    StderrTo to_terminal(slave);
    body();
  }
  ::close(slave);
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  ::close(master);
  return text;
}

class StandardError : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    mybeep = 1;
    report_status = 1;
  }
};

const std::string bell = "\a";
const std::string wipe = "\r" + std::string(79, ' ') + "\r";

struct CodesCase {
  const char* name;
  std::function<void()> body;
  std::vector<std::string> codes;  // the control codes a terminal receives
};

const CodesCase codes_cases[] = {
    {"Error", [] { with_trap_frame([] { errmsg("A test error"); }); }, {wipe, bell}},
    {"RefusedWarning",
     [] {
       Keep<char> asks(warning, 1);
       with_trap_frame([] { warnem("A test warning"); });
     },
     {wipe, bell}},
    {"Beep", [] { noisy(); }, {bell}},
    {"ProgressLineWiped", [] { erdil(); }, {wipe}},
};

void PrintTo(const CodesCase& c, std::ostream* os) { *os << c.name; }
std::string case_name(const ::testing::TestParamInfo<CodesCase>& info) { return info.param.name; }

class ControlCodes : public StandardError, public ::testing::WithParamInterface<CodesCase> {};

TEST_P(ControlCodes, GoToATerminalOnly) {
  const CodesCase& c = GetParam();
  EXPECT_EQ(written_to_file(c.body), "");
  const std::string shown = written_to_terminal(c.body);
  for (const std::string& code : c.codes) EXPECT_NE(shown.find(code), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(All, ControlCodes, ::testing::ValuesIn(codes_cases), case_name);

}  // namespace
