// Every command that writes a file, when the writing fails: on a full device,
// on a full disk, or with its directory gone while the file is open. The
// command reports an error (which the exit status counts) and claims no
// success. A file written whole by one command leaves an old file at the
// target as it was; a file that grows command by command is the target
// itself, and keeps what was written before the failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "tests/support/test_files.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

using Lines = std::vector<std::string>;

// Five taxa and a hundred trees: enough text that writing it outgrows the
// small disk of the tests, whose first few hundred bytes still fit.
std::string data_and_trees() {
  std::string text = "xread\n'five taxa'\n5 5\nAlpha 00000\nBeta 00011\nGamma 11100\nDelta 11111\nEps 11011\n;\n";
  text += "hold 200;\ntread ";
  const char* const trees[] = {"(0 1 (2 3 4))", "(0 2 (1 3 4))", "(0 (1 2) (3 4))", "(0 3 (1 (2 4)))"};
  for (int i = 0; i < 100; ++i) text += std::string(i ? "*" : "") + trees[i % 4];
  return text + ";\n";
}

const std::string OLD_CONTENTS = "the old file\n";
constexpr rlim_t SMALL_DISK = 300;

// How a file is written: whole by one command (beside the target, which it
// replaces), or growing in place from its start or at the end of the target.
enum class Growth { Whole, FromStart, AtEnd };

// A command that writes a file: the commands up to the moment the file is
// open (FILE stands for the file), and those that end it (none for commands that
// write the whole file at once).
struct Writer {
  std::string name;
  std::string open;
  std::string close;
  std::string success;  // what the commands print when they succeed
  std::string closed;   // what the ending commands print when they succeed
  Growth growth;
};

const Writer writers[] = {
    {"TreeFile", "tsave *FILE; save;", "tsave /;", "trees saved", "Closing", Growth::FromStart},
    {"CompactTreeFile", "tsave FILE; save;", "tsave /;", "trees saved", "Closing", Growth::FromStart},
    {"TreeFileAppended", "tsave *FILE +; save;", "tsave /;", "trees saved", "Closing", Growth::AtEnd},
    {"TreeFileAtOnce", "tsave *= FILE;", "", "trees saved", "", Growth::Whole},
    {"Export", "export *FILE;", "", "Saved", "", Growth::Whole},
    {"ExportNewick", "export =FILE;", "", "Saved", "", Growth::Whole},
    {"LogFile", "log FILE; quote " + std::string(400, 'q') + ";", "log /;", "", "", Growth::FromStart},
    {"DataWrittenToTheLog", "log FILE; xread*; xread*; xread*;", "log /;", "", "", Growth::FromStart},
    {"NamesFromNexus", "cnames | NEXUS FILE;", "", "Converted", "", Growth::Whole},
    {"BufferSavedToTheLog", "quote " + std::string(400, 'q') + "; log FILE; svtxt;", "log /;", "Buffer: lines", "",
     Growth::FromStart},
};

enum class Way { DeviceFull, DiskFull, DirectoryGone };

struct WriterCase {
  Writer writer;
  Way way;
  // How GoogleTest shows the case.
  friend void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.writer.name; }
};

std::vector<WriterCase> writer_cases() {
  std::vector<WriterCase> all;
  for (const Writer& w : writers)
    for (Way way : {Way::DeviceFull, Way::DiskFull, Way::DirectoryGone})
      if (way != Way::DirectoryGone || !w.close.empty()) all.push_back({w, way});
  return all;
}

std::string case_name(const ::testing::TestParamInfo<WriterCase>& info) {
  const char* const ways[] = {"DeviceFull", "DiskFull", "DirectoryGone"};
  return info.param.writer.name + ways[static_cast<int>(info.param.way)];
}

// Character and state names in a NEXUS file, for cnames to convert.
std::string nexus_names() {
  std::string text = "#NEXUS\nbegin characters;\nCHARSTATELABELS\n";
  for (int c = 1; c <= 5; ++c)
    text += std::string(c > 1 ? ",\n" : "") + std::to_string(c) + " character_" + std::to_string(c) +
            " / first_state_of_a_long_name second_state_of_a_long_name";
  return text + ";\nend;\n";
}

// The commands with the file and the NEXUS file in place of their marks.
std::string with_file(std::string commands, const std::string& file, const std::string& nexus = "") {
  for (const auto& [mark, name] : {std::pair<std::string, std::string>{"FILE", file}, {"NEXUS", nexus}}) {
    const size_t at = commands.find(mark);
    if (at != std::string::npos) commands.replace(at, mark.size(), name);
  }
  return commands;
}

class FailedWrites : public QuietInterpreterTest, public ::testing::WithParamInterface<WriterCase> {
 protected:
  ScratchDir scratch;
  std::string dir = scratch.path("out");
  std::string nexus = scratch.write("names.nex", nexus_names());

  void SetUp() override {
    QuietInterpreterTest::SetUp();
    initialize_winbufsiz(50);  // the display buffer, whose lines svtxt saves
    report_status = 1;
    run(data_and_trees());
    ASSERT_EQ(tree_hooks.in_memory(), 100) << window.all();
    std::filesystem::create_directory(dir);
  }
  void TearDown() override {
    run("tsave /; log /;");
    QuietInterpreterTest::TearDown();
  }
};

TEST_P(FailedWrites, AreErrorsAndKeepWhatMustStay) {
  const Writer& w = GetParam().writer;
  const Way way = GetParam().way;
  const std::string file =
      way == Way::DeviceFull ? std::string("/dev/full") : scratch.write("out/old.txt", OLD_CONTENTS);
  const int errors_before = errors_caught;
  Lines said;
  std::string success = w.success;
  if (way == Way::DiskFull) {
    DiskFullAt full(SMALL_DISK);
    said = run(with_file(w.open, file, nexus) + with_file(w.close, file));
  } else if (way == Way::DeviceFull) {
    said = run(with_file(w.open, file, nexus) + with_file(w.close, file));
  } else {
    // The file was written while the directory was there; ending it fails.
    run(with_file(w.open, file, nexus));
    std::filesystem::remove_all(dir);
    said = run(with_file(w.close, file));
    success = w.closed;
  }
  const std::string shown = joined(said);
  EXPECT_GT(errors_caught, errors_before) << shown;
  EXPECT_TRUE(mentions(said, "Cannot write")) << shown;
  if (!success.empty()) {
    EXPECT_FALSE(mentions(said, success)) << shown;
  }
  switch (way) {
    case Way::DeviceFull:
      EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
      break;
    case Way::DiskFull: {
      const std::string text = file_text(file);
      switch (w.growth) {
        case Growth::Whole:
          EXPECT_EQ(text, OLD_CONTENTS);
          break;
        case Growth::FromStart:
          EXPECT_TRUE(!text.empty() && text != OLD_CONTENTS) << "what fit on the disk stays: " << text;
          break;
        case Growth::AtEnd:
          EXPECT_TRUE(text.size() > OLD_CONTENTS.size() && text.compare(0, OLD_CONTENTS.size(), OLD_CONTENTS) == 0)
              << text;
          break;
      }
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "nothing is left beside it";
      break;
    }
    case Way::DirectoryGone:
      EXPECT_FALSE(std::filesystem::exists(dir)) << "nothing is written where the directory was";
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, FailedWrites, ::testing::ValuesIn(writer_cases()), case_name);

// Files kept open across commands (the log, the tree file) hold what each
// command wrote as soon as it ends, and get their closing when they are
// closed, or at the end of the program by whatever road it ends.
class KeptFiles : public QuietInterpreterTest {
 protected:
  ScratchDir scratch;
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    run(data_and_trees());
  }
};

TEST_F(KeptFiles, HoldWhatEachCommandWrote) {
  const std::string log = scratch.write("run.log", OLD_CONTENTS), trees = scratch.write("run.tre", OLD_CONTENTS);
  run("log " + log + "; quote logged; tsave *" + trees + "; save 0;");
  EXPECT_NE(file_text(log).find("logged"), std::string::npos) << file_text(log);
  EXPECT_EQ(file_text(trees), "tread 'tree(s) from XOL, for data in Menu'\n(0 1 (2 3 4 ))");
  run("save 1; tsave /; log /;");
  EXPECT_EQ(file_text(trees), "tread 'tree(s) from XOL, for data in Menu'\n(0 1 (2 3 4 ))*\n(0 2 (1 3 4 ));\nproc-;\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.dir()), {}), 2) << "nothing beside them";
}

TEST_F(KeptFiles, ReachTheirTargetsAtTheEnd) {
  const std::string log = scratch.write("run.log", OLD_CONTENTS), trees = scratch.write("run.tre", OLD_CONTENTS);
  run("log " + log + "; quote logged; tsave *" + trees + "; save 0;");
  const int errors_before = errors_caught;
  finish_kept_files();
  // The end of the program finished the open tree file: its stream is
  // forgotten, so that the next case starts, as a fresh program does,
  // without one (rather than closing it a second time).
  treefile = nullptr;
  EXPECT_EQ(errors_caught, errors_before);
  EXPECT_NE(file_text(log).find("logged"), std::string::npos) << file_text(log);
  EXPECT_EQ(file_text(trees), "tread 'tree(s) from XOL, for data in Menu'\n(0 1 (2 3 4 ))");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.dir()), {}), 2);
}

}  // namespace
