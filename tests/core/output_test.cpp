// The output layer: line assembly and its limits, emission to the display
// and the log file, the number ring and name cutting.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/core_private.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

namespace {

class Output : public ::testing::Test {
 protected:
  RecordingWindow window;
  FILE* saved_log = nullptr;

  void SetUp() override {
    window.install();
    saved_log = logfile;
    logfile = stderr;
    silent = 0;
    tmpsilent = 0;
    max_namesize_on_output = 0;
    Namesize = 32;
    clear_pending_line();
  }
  void TearDown() override {
    if (logfile != stderr) {
      fbuf_flush();
      std::fclose(logfile);
    }
    logfile = saved_log;
  }
};

TEST_F(Output, JoinemEmitsPiecesWithoutLineEnd) {
  joinem("abc");
  joinem("def", 12);
  EXPECT_EQ(window.shown, (std::vector<std::string>{"abc", "def12"}));
  EXPECT_STREQ(pending_line(), "");
}

TEST_F(Output, SpewemSeparatesByBlanksAndEndsTheLineOnce) {
  spewem("a", "b");
  spewem();  // nothing pending: nothing emitted
  tojoin("x\n");
  spewout();  // already ends with a line end
  EXPECT_EQ(window.shown, (std::vector<std::string>{"a b \n", "x\n"}));
}

TEST_F(Output, OverlongStringIsDroppedWholeWhileLaterOnesStillFit) {
  tojoin(std::string(2000, 'a'));
  joinem(std::string(100, 'b'), "cd", std::string(46, 'e'), "f");
  ASSERT_EQ(window.shown.size(), 1u);
  const std::string& line = window.shown[0];
  EXPECT_EQ(line.size(), 2048u);
  EXPECT_EQ(line.substr(2000), "cd" + std::string(46, 'e'));
}

TEST_F(Output, LineLimitsAtTheEdgeOfTheBuffer) {
  tojoin(std::string(2048, 'a'));
  tojoin("b");  // would pass 2048
  spewspx(1);   // likewise
  spewch('x');  // one last single character still goes in
  spewch('y');
  EXPECT_EQ(std::strlen(pending_line()), 2049u);
  EXPECT_EQ(pending_line()[2048], 'x');
  clear_pending_line();

  tospew(std::string(2048, 'a'));  // fits, and takes its blank into the margin
  EXPECT_EQ(std::string(pending_line()).substr(2046), "aa ");
  spewout();  // no room left for the line end
  ASSERT_EQ(window.shown.size(), 1u);
  EXPECT_EQ(window.shown[0].size(), 2049u);
}

TEST_F(Output, NumberFormatters) {
  struct Case {
    const char* got;
    const char* want;
  };
  const Case cases[] = {
      {intvert(-7), "-7"},
      {wintvert(-5, 42), "42   "},
      {wintvert(5, 42), "   42"},
      {wintvert(2, 12345), "12345"},
      {wintvert(0, 3), "3"},
      {floatvert(8, 3, 2.5), "   2.500"},
      {floatvert(-6, 1, 1.25), "1.2   "},
      {floatvert(1, 0, 10.0), "10"},
  };
  // All results are taken before any is checked: each keeps its own slot.
  for (const Case& c : cases) EXPECT_STREQ(c.got, c.want);
}

TEST_F(Output, RingKeepsEveryValueOfALineAndNeverOverruns) {
  joinem(wintvert(4, 1), wintvert(-4, 2), "|");
  ASSERT_EQ(window.shown.size(), 1u);
  EXPECT_EQ(window.shown[0], "   12   |");

  std::vector<const char*> got;
  for (int i = 0; i < 150; ++i) got.push_back(wintvert(10, 1000 + i));
  for (int i = 0; i < 150; ++i) EXPECT_STREQ(got[i], ("      " + std::to_string(1000 + i)).c_str());

  // Widths beyond the ring are cut to what it holds; the digits stay at the end.
  for (int i = 0; i < 5; ++i) {
    std::string wide = wintvert(5000, 7);
    EXPECT_EQ(wide.size(), 2047u);
    EXPECT_EQ(wide.back(), '7');
    std::string left = floatvert(-5000, 2, 1.5);
    EXPECT_EQ(left.substr(0, 5), "1.50 ");
  }
}

TEST_F(Output, JoinameCutsNamesAsConfigured) {
  struct Case {
    int max;
    const char* name;
    const char* want;
  };
  const Case cases[] = {
      {0, "Homo@sapiens", "Homo@sapiens"},      {-1, "Homo@sapiens", "Homo"},
      {-1, "Pan____troglodytes@x", "Pan"},      {-1, "Gor@illa____x", "Gor"},
      {-1, "Pongo___abelii", "Pongo___abelii"}, {3, "Hylobates", "Hyl"},
      {40, "Hylobates", "Hylobates"},  // not below Namesize: whole name
  };
  for (const Case& c : cases) {
    max_namesize_on_output = c.max;
    window.shown.clear();
    joiname(c.name);
    ASSERT_EQ(window.shown.size(), 1u) << c.name;
    EXPECT_EQ(window.shown[0], c.want) << c.max << " " << c.name;
  }
}

TEST_F(Output, LogBufferReachesTheFile) {
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  logfile = f;
  spewem("first");
  EXPECT_EQ(stream_text(f), "");  // held in the buffer until flushed
  silent = 1;                     // not to the file
  spewem("hidden");
  silent = 4;  // to the file, not to the display
  spewem("logged");
  silent = 0;
  fbuf_flush();
  EXPECT_EQ(stream_text(f), "first \nlogged \n");
  EXPECT_EQ(window.shown, (std::vector<std::string>{"first \n", "hidden \n"}));

  // tmpsilent 2 writes straight to the file and nowhere else.
  tmpsilent = 2;
  spewem("direct");
  tmpsilent = 1;
  spewem("dropped");
  tmpsilent = 0;
  EXPECT_EQ(stream_text(f), "first \nlogged \ndirect \n");
  EXPECT_EQ(window.shown.size(), 2u);
}

TEST_F(Output, FullLogBufferIsWrittenInBlocks) {
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  logfile = f;
  std::string expected;
  for (int i = 0; i < 3; ++i) {
    std::string line(999, static_cast<char>('a' + i));
    joinem(line + "\n");
    expected += line + "\n";
  }
  EXPECT_EQ(stream_text(f), expected.substr(0, 2046));
  fbuf_flush();
  EXPECT_EQ(stream_text(f), expected);
}

}  // namespace
