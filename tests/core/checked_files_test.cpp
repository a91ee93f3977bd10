// Checked output files: a file that replaces its target reaches it only
// when everything succeeded, and every failure (a full disk, a directory that
// went away, one that cannot be written in) leaves the target as it was and
// no stray file beside it; devices and appended files are written in place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/core_private.h"
#include "tests/support/test_files.h"

namespace {

// The names of the entries of a directory, sorted.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const std::string OLD = "the old contents\n";
const std::string NEW = std::string(5000, 'n') + "\n";  // more than a stream buffer

class Checked : public ::testing::Test {
 protected:
  ScratchDir scratch;
  std::string target = scratch.path("target.txt");
  void SetUp() override { scratch.write("target.txt", OLD); }
};

TEST_F(Checked, TheTargetChangesOnlyWhenTheFileIsFinished) {
  CheckedFile file;
  ASSERT_TRUE(file.open(target, "test file"));
  EXPECT_TRUE(file.write(NEW));
  EXPECT_TRUE(file.flush());
  EXPECT_EQ(file_text(target), OLD);
  EXPECT_EQ(entries(scratch.dir()).size(), 2u) << "the new file is written beside the target";
  EXPECT_TRUE(file.finish());
  EXPECT_EQ(file_text(target), NEW);
  EXPECT_EQ(entries(scratch.dir()), std::vector<std::string>{"target.txt"});
}

// Every way a file can end unfinished or fail leaves the target as it was
// (or gone with its directory) and nothing beside it.
struct Failure {
  const char* name;
  // Makes the file, opened for a target in dir, fail; false when its steps
  // report no failure.
  std::function<bool(CheckedFile& file, const std::string& dir)> fail;
  const char* reason;      // in the message; "" when no message is expected
  bool directory_remains;  // the old target is still there afterwards
};

const Failure failures[] = {
    {"GivenUp",
     [](CheckedFile& file, const std::string&) {
       file.write(NEW);
       file.give_up();
       return true;
     },
     "", true},
    {"DiskFull",
     [](CheckedFile& file, const std::string&) {
       DiskFullAt full(100);
       file.write(NEW);
       return !file.finish();
     },
     "File too large", true},
    {"DirectoryVanished",
     [](CheckedFile& file, const std::string& dir) {
       file.write(NEW);
       std::filesystem::remove_all(dir);
       std::filesystem::create_directory(dir);
       return !file.finish();
     },
     "No such file or directory", false},
};

class Failures : public Checked, public ::testing::WithParamInterface<Failure> {
 protected:
  std::string dir = scratch.path("sub");
  void SetUp() override {
    Checked::SetUp();
    std::filesystem::create_directory(dir);
  }
};

TEST_P(Failures, LeaveTheTargetAsItWas) {
  const Failure& f = GetParam();
  const std::string old = scratch.write("sub/target.txt", OLD);
  CheckedFile file;
  ASSERT_TRUE(file.open(old, "test file"));
  EXPECT_TRUE(f.fail(file, dir));
  EXPECT_FALSE(file.is_open());
  if (f.directory_remains) {
    EXPECT_EQ(file_text(old), OLD);
    EXPECT_EQ(entries(dir), std::vector<std::string>{"target.txt"});
  } else {
    EXPECT_TRUE(entries(dir).empty()) << "no part of the new file appears";
  }
  if (*f.reason) {
    EXPECT_NE(file.failure().find(f.reason), std::string::npos) << file.failure();
    EXPECT_NE(file.failure().find("Cannot write test file " + old), std::string::npos) << file.failure();
    EXPECT_NE(file.failure().find("the file is left as it was"), std::string::npos) << file.failure();
  }
}

TEST_P(Failures, LeaveNoFileWhereThereWasNone) {
  const Failure& f = GetParam();
  CheckedFile file;
  ASSERT_TRUE(file.open(dir + "/fresh.txt", "test file"));
  EXPECT_TRUE(f.fail(file, dir));
  EXPECT_TRUE(entries(dir).empty());
  if (*f.reason) {
    EXPECT_NE(file.failure().find("no file was written"), std::string::npos) << file.failure();
  }
}

std::string failure_name(const ::testing::TestParamInfo<Failure>& info) { return info.param.name; }
void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

INSTANTIATE_TEST_SUITE_P(Every, Failures, ::testing::ValuesIn(failures), failure_name);

TEST_F(Checked, AnErrorUnwindingThroughTheWriterGivesTheFileUp) {
  {
    CheckedFile file;
    ASSERT_TRUE(file.open(target, "test file"));
    file.write(NEW);
  }
  EXPECT_EQ(file_text(target), OLD);
  EXPECT_EQ(entries(scratch.dir()), std::vector<std::string>{"target.txt"});
}

TEST_F(Checked, FailuresOfWritesMadeThroughTheStreamAreFound) {
  CheckedFile file;
  ASSERT_TRUE(file.open(target, "test file"));
  {
    DiskFullAt full(100);
    std::fputs(NEW.c_str(), file.stream());
    EXPECT_FALSE(file.finish());
  }
  EXPECT_EQ(file_text(target), OLD);
}

TEST_F(Checked, ADirectoryThatCannotBeWrittenInRefusesTheFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  const std::string dir = scratch.path("locked");
  std::filesystem::create_directory(dir);
  scratch.write("locked/target.txt", OLD);
  ::chmod(dir.c_str(), 0555);
  CheckedFile file;
  EXPECT_FALSE(file.open(dir + "/target.txt", "test file"));
  EXPECT_NE(file.failure().find("Permission denied"), std::string::npos) << file.failure();
  ::chmod(dir.c_str(), 0755);
  EXPECT_EQ(file_text(dir + "/target.txt"), OLD);
}

TEST_F(Checked, AFileSystemThatCannotBeWrittenRefusesTheFile) {
  CheckedFile file;
  EXPECT_FALSE(file.open("/proc/xol_checked_file_test", "test file"));
  EXPECT_FALSE(file.is_open());
}

TEST_F(Checked, DevicesAreWrittenInPlace) {
  CheckedFile full;
  ASSERT_TRUE(full.open("/dev/full", "test file"));
  full.write(NEW);
  EXPECT_FALSE(full.flush());
  EXPECT_FALSE(full.finish());
  EXPECT_EQ(full.failure(), "Cannot write test file /dev/full (No space left on device)");
  CheckedFile null;
  ASSERT_TRUE(null.open("/dev/null", "test file"));
  null.write(NEW);
  EXPECT_TRUE(null.finish());
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

TEST_F(Checked, ALinkIsFollowedAndStays) {
  const std::string link = scratch.path("link.txt");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  CheckedFile file;
  ASSERT_TRUE(file.open(link, "test file"));
  file.write(NEW);
  EXPECT_TRUE(file.finish());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(file_text(target), NEW);
}

TEST_F(Checked, TheNewFileKeepsThePermissionsOfTheOld) {
  ::chmod(target.c_str(), 0640);
  CheckedFile file;
  ASSERT_TRUE(file.open(target, "test file"));
  file.write(NEW);
  EXPECT_TRUE(file.finish());
  struct stat info;
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(Checked, KeepingContentsStartsWithTheOldFile) {
  CheckedFile file;
  ASSERT_TRUE(file.open(target, "test file", CheckedFile::Mode::ReplaceKeepingContents));
  file.write("more\n");
  EXPECT_EQ(file_text(target), OLD);
  EXPECT_TRUE(file.finish());
  EXPECT_EQ(file_text(target), OLD + "more\n");
}

// A file that grows as the program runs is the target itself: each flush
// shows there, nothing is written beside it, and giving it up (a failed
// write) keeps what was written.
TEST_F(Checked, GrowingFilesAreWrittenInPlace) {
  const struct {
    CheckedFile::Mode mode;
    std::string before;  // what the target holds before the first write
  } modes[] = {{CheckedFile::Mode::Append, OLD}, {CheckedFile::Mode::InPlace, ""}};
  for (const auto& m : modes) {
    scratch.write("target.txt", OLD);
    CheckedFile file;
    ASSERT_TRUE(file.open(target, "test file", m.mode));
    EXPECT_EQ(file_text(target), m.before);
    file.write("more\n");
    EXPECT_TRUE(file.flush());
    EXPECT_EQ(file_text(target), m.before + "more\n");
    EXPECT_EQ(entries(scratch.dir()), std::vector<std::string>{"target.txt"});
    file.write("last\n");
    file.give_up();
    EXPECT_EQ(file_text(target), m.before + "more\nlast\n");
  }
}

TEST_F(Checked, ADirectoryIsNoTarget) {
  CheckedFile file;
  EXPECT_FALSE(file.open(scratch.dir(), "test file"));
  EXPECT_NE(file.failure().find("Is a directory"), std::string::npos) << file.failure();
}

// A signal that ends the program while files are written beside their
// targets removes them: the targets stay as they were, and nothing is left.
TEST_F(Checked, EndingSignalsLeaveNoFileBeside) {
  for (int sig : {SIGTERM, SIGHUP}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      remove_unfinished_files_on_signals();
      CheckedFile file, other;
      const bool opened = file.open(target, "test file") && other.open(scratch.path("new.txt"), "test file");
      if (opened && file.write(NEW) && file.flush()) ::raise(sig);
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "signal " << sig << ", status " << status;
    EXPECT_EQ(entries(scratch.dir()), std::vector<std::string>{"target.txt"}) << "signal " << sig;
    EXPECT_EQ(file_text(target), OLD);
  }
}

}  // namespace
