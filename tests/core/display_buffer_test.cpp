// Tests of the display buffer: allocation, appending, wrapping and dropping of
// old lines, the window's joined view, blank compression and the queries.
// The view is read the way the window reads it: the joined text, then a line
// end and the text after the wrap point, then set_buffer_back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/core_private.h"
#include "program/program.h"
#include "tests/core/test_log.h"
#include "tests/support/test_files.h"
#include "tests/support/test_input.h"
#include "tests/support/test_window.h"

namespace {

long long area() { return gilend - bgilspace; }

std::vector<std::string> held_lines() {
  std::vector<std::string> v;
  for (int i = 0; i < give_total_lines(); ++i) v.emplace_back(giveme_one_line(i));
  return v;
}

// What the window's refresh shows.
std::string window_view() {
  std::string s = all_buffer_string();
  if (extra_content) s += std::string("\n") + extra_content;
  set_buffer_back();
  return s;
}

// A numbered line of the given total length (without its line end).
std::string numbered(int n, size_t len) {
  char head[16];
  std::snprintf(head, sizeof head, "%07d", n);
  std::string s = head;
  if (len > s.size()) s += std::string(len - s.size(), 'a' + n % 26);
  return s;
}

class DisplayBuffer : public ::testing::Test {
 protected:
  void SetUp() override {
    pressbuff = 0;
    initialize_winbufsiz(50);
  }
};

TEST_F(DisplayBuffer, AllocationSizes) {
  struct Case {
    int kb;
    long long area;
    int slots;
    int size_kb;
  } cases[] = {
      {0, 50002, 5000, 50},   // below the minimum
      {20, 50002, 5000, 50},  // below the minimum
      {51, 51002, 5100, 51},
      {250, 250002, 25000, 250},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kb);
    initialize_winbufsiz(c.kb);
    EXPECT_EQ(area(), c.area);
    EXPECT_EQ(maxlines, c.slots);
    EXPECT_EQ(give_display_buffer_size(), c.size_kb);
    EXPECT_EQ(give_total_lines(), 0);
    EXPECT_EQ(give_display_buffer_use(), 0);
    EXPECT_EQ(give_free_buffer_bytes(), c.area);
    EXPECT_STREQ(giveme_one_line(0), "");
  }
}

TEST_F(DisplayBuffer, ImpossibleSizeFallsBackToSmallest) {
  initialize_winbufsiz(3000000);
  ASSERT_NE(bgilspace, nullptr);
  EXPECT_EQ(area(), 50002);
  spewtogil("still works\n");
  EXPECT_EQ(held_lines(), std::vector<std::string>{"still works"});
}

TEST_F(DisplayBuffer, ResetChangesSizeAndEmpties) {
  spewtogil("one\ntwo\n");
  reset_winbufsiz(100, 0);
  EXPECT_EQ(give_display_buffer_size(), 100);
  EXPECT_EQ(maxlines, 10000);
  EXPECT_EQ(give_total_lines(), 0);
}

TEST_F(DisplayBuffer, AppendsJoinPiecesIntoLines) {
  spewtogil("ab");
  spewtogil("c\nde");
  EXPECT_EQ(give_total_lines(), 1);
  spewtogil("f\n\ng");
  EXPECT_EQ(held_lines(), (std::vector<std::string>{"abc", "def", ""}));
  EXPECT_STREQ(giveme_one_line(3), "g");  // the open line
  EXPECT_STREQ(giveme_one_line(4), "");   // out of range
  EXPECT_STREQ(giveme_one_line(-1), "");
  EXPECT_EQ(WINBUFSIZ, 3);
  EXPECT_EQ(give_display_buffer_use(), (4 + 4 + 1 + 1) / 500);
  EXPECT_EQ(give_free_buffer_bytes(), 50002 - 10);
}

TEST_F(DisplayBuffer, ViewShowsCompleteLinesAndIsUndone) {
  EXPECT_EQ(window_view(), "");  // empty buffer
  spewtogil("only open");
  EXPECT_EQ(window_view(), "");  // no complete line yet
  spewtogil("\nsecond\nthi");
  EXPECT_EQ(window_view(), "only open\nsecond\n");
  EXPECT_EQ(extra_content, nullptr);
  // The buffer is as before: lines intact and appends carry on.
  EXPECT_EQ(held_lines(), (std::vector<std::string>{"only open", "second"}));
  spewtogil("rd\n");
  EXPECT_EQ(window_view(), "only open\nsecond\nthird\n");
  clear_text_buffer();
  EXPECT_EQ(window_view(), "");
  EXPECT_EQ(give_total_lines(), 0);
}

// Prints far more than the area holds, in the given pieces, and checks that
// the held lines are the newest ones, in order, intact, and fill the area.
TEST_F(DisplayBuffer, WrappingKeepsNewestLinesInOrder) {
  enum Feed { PerLine, OneAppend, ThreePieces };
  struct Case {
    const char* name;
    std::vector<size_t> lengths;  // line lengths, used in turn
    int lines;
    Feed feed;
  } cases[] = {
      {"short lines, table shifts", {19}, 12000, PerLine},
      {"mixed lengths", {5, 300, 0, 1999, 42, 777}, 600, PerLine},
      {"long lines", {2047}, 100, PerLine},
      {"all in one append", {13, 200, 1500}, 3000, OneAppend},
      {"lines given in pieces", {60}, 4000, ThreePieces},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    initialize_winbufsiz(50);
    std::vector<std::string> all;
    std::string big;
    size_t longest = 0;
    for (int n = 0; n < c.lines; ++n) {
      all.push_back(numbered(n, c.lengths[n % c.lengths.size()]));
      longest = std::max(longest, all.back().size());
      std::string s = all.back() + "\n";
      if (c.feed == OneAppend) {
        big += s;
      } else if (c.feed == ThreePieces) {
        spewtogil(s.substr(0, 7).c_str());
        spewtogil(s.substr(7, 20).c_str());
        spewtogil(s.substr(27).c_str());
      } else {
        spewtogil(s.c_str());
      }
    }
    if (c.feed == OneAppend) spewtogil(big.c_str());
    std::vector<std::string> held = held_lines();
    ASSERT_FALSE(held.empty());
    ASSERT_LE(held.size(), all.size());
    std::vector<std::string> tail(all.end() - held.size(), all.end());
    EXPECT_EQ(held, tail);
    EXPECT_EQ(window_view(), joined(tail));
    EXPECT_EQ(held_lines(), tail);  // the view changed nothing
    long long bytes = 0;
    for (const auto& l : held) bytes += l.size() + 1;
    EXPECT_LE(bytes, area());
    EXPECT_GE(bytes, area() - 2 * static_cast<long long>(longest + 1) - 2);
    EXPECT_EQ(give_display_buffer_use(), 100);
    EXPECT_LE(atlin, maxlines);
  }
}

TEST_F(DisplayBuffer, ViewAcrossWrapPointIsInOutputOrder) {
  // Lines of 999 bytes: the area of 50,002 bytes wraps inside line 50.
  std::vector<std::string> all;
  for (int n = 0; n < 52; ++n) {
    all.push_back(numbered(n, 998));
    spewtogil((all.back() + "\n").c_str());
  }
  std::string s = all_buffer_string();
  ASSERT_NE(extra_content, nullptr);
  EXPECT_EQ(extra_content, bgilspace);
  std::string before = s, after = extra_content;
  set_buffer_back();
  std::vector<std::string> held = held_lines();
  std::vector<std::string> tail(all.end() - held.size(), all.end());
  EXPECT_EQ(held, tail);
  EXPECT_EQ(before + "\n" + after, joined(tail));
  EXPECT_EQ(after.substr(0, 7), "0000050");
}

TEST_F(DisplayBuffer, OpenLineLongerThanAreaIsBroken) {
  for (size_t len : {25000u, 50001u, 50002u, 60000u, 200000u}) {
    SCOPED_TRACE(len);
    initialize_winbufsiz(50);
    spewtogil("before\n");
    spewtogil(std::string(len, 'x').c_str());
    spewtogil("\nafter\n");
    std::vector<std::string> held = held_lines();
    ASSERT_FALSE(held.empty());
    EXPECT_EQ(held.back(), "after");
    long long bytes = 0;
    size_t xs = 0;
    for (size_t i = 0; i + 1 < held.size(); ++i) {
      bytes += held[i].size() + 1;
      if (held[i] == "before") continue;
      EXPECT_EQ(held[i].find_first_not_of('x'), std::string::npos);
      xs += held[i].size();
    }
    EXPECT_LE(bytes, area());
    EXPECT_LE(xs, len);
    EXPECT_EQ(window_view(), joined(held));
  }
}

TEST_F(DisplayBuffer, FullLineTableEmptiesBufferWithNote) {
  for (int i = 0; i < maxlines - 1; ++i) spewtogil("a\n");
  EXPECT_EQ(give_total_lines(), maxlines - 1);
  spewtogil("a\nb");
  EXPECT_EQ(held_lines(), std::vector<std::string>{"NOTE: wrapped lines before wrapping buffer contents!"});
  EXPECT_STREQ(giveme_one_line(1), "b");
  spewtogil("c\n");
  EXPECT_EQ(window_view(), "NOTE: wrapped lines before wrapping buffer contents!\nbc\n");
}

TEST_F(DisplayBuffer, CompressedRunsOfBlanks) {
  struct Case {
    std::vector<std::string> pieces;
    std::string stored;
    int printed;
  } cases[] = {
      {{"a b"}, "a b", 3},
      {{"a  b"}, std::string("a\1\2b"), 4},
      {{"a" + std::string(12, ' ') + "b"}, std::string("a\1\14b"), 14},
      {{"a" + std::string(125, ' ') + "b"}, std::string("a\1\175b"), 127},
      {{"a" + std::string(126, ' ') + "b"}, std::string("a\1\175 b"), 128},
      {{"a" + std::string(127, ' ') + "b"}, std::string("a\1\175\1\2b"), 129},
      {{"a" + std::string(250, ' ') + "b"}, std::string("a\1\175\1\175b"), 252},
      {{"a  ", "  b"}, std::string("a\1\4b"), 6},  // a run across appends
      {{"  x  "}, std::string("\1\2x\1\2"), 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    initialize_winbufsiz(50);
    pressbuff = 1;
    for (const auto& p : c.pieces) spewtogil(p.c_str());
    spewtogil("\n");
    EXPECT_EQ(std::string(giveme_one_line(0)), c.stored);
    EXPECT_EQ(buflinlen(giveme_one_line(0)), c.printed);
    EXPECT_EQ(uncompressed_buffer_size(1), c.printed + 1);
    // The window declines a compressed buffer without an error and without
    // changing it.
    EXPECT_STREQ(all_buffer_string(), "");
    EXPECT_EQ(extra_content, nullptr);
    set_buffer_back();
    EXPECT_EQ(std::string(giveme_one_line(0)), c.stored);
    pressbuff = 0;
  }
}

TEST_F(DisplayBuffer, RunDoesNotReachBackAcrossEmptying) {
  pressbuff = 1;
  spewtogil("a ");
  clear_text_buffer();
  spewtogil("  b\n");
  EXPECT_EQ(std::string(giveme_one_line(0)), "\1\2b");
  EXPECT_EQ(buflinlen(giveme_one_line(0)), 3);
}

TEST_F(DisplayBuffer, UncompressedSizeCountsLineEnds) {
  spewtogil("abc\n\nde  f\nopen");
  EXPECT_EQ(uncompressed_buffer_size(1), 4 + 1 + 6 + 4);
}

TEST_F(DisplayBuffer, UseIsPerCentOfArea) {
  initialize_winbufsiz(250);  // one per cent is 2500 bytes
  struct Case {
    size_t bytes;
    int use;
  } cases[] = {{0, 0}, {2499, 0}, {2500, 1}, {125000, 50}, {249999, 99}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    clear_text_buffer();
    spewtogil(std::string(c.bytes, 'z').c_str());
    EXPECT_EQ(give_display_buffer_use(), c.use);
  }
  spewtogil(std::string(10, 'z').c_str());  // wraps
  EXPECT_EQ(give_display_buffer_use(), 100);
}

TEST(DisplayBufferHelpers, Txmatch) {
  struct Case {
    const char* s;
    const char* t;
    int expected;
  } cases[] = {{"Hello world", "hello", 1}, {"Hello", "HELLO", 1}, {"Hell", "hello", 0}, {"abc", "", 1},
               {"abc", "abd", 0},           {"", "a", 0}};
  for (const auto& c : cases) EXPECT_EQ(txmatch(c.s, c.t), c.expected) << c.s << " / " << c.t;
}

TEST_F(DisplayBuffer, ConsoleViewScrollsWithinHeldLines) {
  for (int i = 0; i < 10; ++i) spewtogil((std::to_string(i) + "\n").c_str());
  Keep<int> rows(screen_size, 3);
  struct Case {
    int delta, first, last;
  } cases[] = {{0, 7, 9}, {-5, 2, 4}, {-100, 0, 2}, {1, 1, 3}, {100, 7, 9}};
  for (const auto& c : cases) {
    copygil(c.delta);
    EXPECT_EQ(first_linout, c.first) << c.delta;
    EXPECT_EQ(last_linout, c.last) << c.delta;
    EXPECT_EQ(linsdone, 3);
  }
}

// --- box characters: stored as bytes, shown as boxes ---

// A drawn line: two box characters, then a name whose first letter has the
// byte of a box character, then text up to about a thousand bytes.
DrawnText drawn_line(int n) { return DrawnText::boxes("\xDA\xC4") + "\xC4ngstr\xF6m " + numbered(n, 990) + "\n"; }
std::string shown_line(int n) { return "┌─Ängström " + numbered(n, 990); }

TEST_F(DisplayBuffer, BoxCharactersAreShownAsBoxesAndLettersAsLetters) {
  // Sixty lines wrap the area: the line that crosses the wrap point moves
  // with its marks.
  const std::string log = printed_to_log([] {
    for (int n = 0; n < 60; ++n) joinem(drawn_line(n));
  });
  const int held = give_total_lines();
  ASSERT_LT(held, 60);
  // The log and the buffer get the line as UTF-8: the drawn bytes as boxes,
  // the letters as letters.
  EXPECT_EQ(log.substr(0, 17), "┌─Ängström ");
  EXPECT_TRUE(std::string(giveme_one_line(0)) == shown_line(60 - held));
  std::string view = display_utf8(all_buffer_string());
  ASSERT_NE(extra_content, nullptr);
  view += "\n" + display_utf8(extra_content);
  set_buffer_back();
  std::string want;
  for (int n = 60 - held; n < 60; ++n) want += shown_line(n) + "\n";
  // (Compared as truth values: the texts are too long to be worth printing.)
  EXPECT_TRUE(view == want) << view.substr(0, 40);
  EXPECT_TRUE(display_utf8(giveme_one_line(0)) == shown_line(60 - held));
  EXPECT_TRUE(display_utf8(last_display_text()) == shown_line(59) + "\n");
  // The same text outside the display stays as it is.
  const std::string copy = giveme_one_line(0);
  EXPECT_EQ(display_utf8(copy.c_str()).substr(0, 17), "┌─Ängström ");
}

// Names in UTF-8 pass through unchanged; bytes that begin no character of
// UTF-8 (a name from a single-byte code page) are read as WINDOWS-1252, so
// that the text shown is always valid UTF-8.
TEST(DisplayBufferHelpers, TextBecomesValidUtf8) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"Bufo_caf\xC3\xA9", "Bufo_café"}, {"\xCE\x96\xCF\x89\xCE\xAE \xE8\x9B\x99 \xF0\x9F\x90\xB8", "Ζωή 蛙 🐸"},
      {"Bufo_caf\xE9", "Bufo_café"},     {"\x80uro \xC3", "€uro Ã"},
      {"\xED\xA0\x80", "í\u00A0€"},      {"\xC0\xAF", "À¯"}};
  for (const auto& c : cases) EXPECT_EQ(text_utf8(c.text, nullptr), c.shown) << c.text;
}

// Names are cut by characters, never inside one; they are measured and
// padded by the columns a terminal gives them, so that what follows a name
// of an East Asian script lines up with what follows any other.
TEST(DisplayBufferHelpers, TextsAreCutInCharactersAndMeasuredInColumns) {
  const std::string name = "\xE8\x9B\x99_\xCE\x96\xCF\x89";  // 蛙_Ζω
  EXPECT_EQ(text_prefix(name, 2), 4u);
  EXPECT_EQ(text_char_size(name, 0), 3u);
  EXPECT_EQ(text_char_size(name, 1), 1u);  // inside a character: one byte
  struct Case {
    const char* text;
    size_t columns;
  } widths[] = {
      {"Bufo", 4},
      {"caf\xC3\xA9", 4},                               // café
      {"caf\xE9", 4},                                   // café in WINDOWS-1252
      {"cafe\xCC\x81", 4},                              // e and a combining acute
      {"\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1", 5},  // Ωμέγα
      {"\xE4\xB8\xAD\xE6\x96\x87", 4},                  // 中文
      {"\xED\x95\x9C", 2},                              // 한
      {"\xE3\x81\x8B\xEF\xBD\xB1", 3},                  // か and a half-width ｱ
      {"\xEF\xBC\xA1", 2},                              // a full-width Ａ
      {"\xF0\x9F\x90\xB8", 2},                          // 🐸
      {"\xF0\xA0\x80\x8B", 2},                          // 𠀋, past the first plane
      {"\xE2\x94\x82", 1},                              // a box-drawing line
  };
  for (const auto& c : widths) EXPECT_EQ(text_width(c.text), c.columns) << c.text;
  struct Prefix {
    const char* text;
    size_t columns, bytes;
  } prefixes[] = {
      {"\xE4\xB8\xAD\xE6\x96\x87", 3, 3},  // a wide character that does not fit stays out
      {"\xE4\xB8\xAD\xE6\x96\x87", 1, 0},
      {"ab\xE4\xB8\xAD", 4, 5},
      {"e\xCC\x81x", 1, 3},  // a mark stays with its letter
      {"Bufo", 9, 4},
  };
  for (const auto& c : prefixes) EXPECT_EQ(column_prefix(c.text, c.columns), c.bytes) << c.text << " " << c.columns;
  EXPECT_EQ(pad_text(name, 6), name + " ");
  EXPECT_EQ(pad_text("caf\xE9", 5), "caf\xE9 ");
  EXPECT_EQ(pad_text("\xE4\xB8\xAD\xE6\x96\x87", 6), "\xE4\xB8\xAD\xE6\x96\x87  ");
}

TEST_F(DisplayBuffer, TextLaterWrittenWhereBoxesWereIsText) {
  // A full round of drawn lines, then a round of text over the same bytes.
  for (int n = 0; n < 60; ++n) joinem(drawn_line(n));
  for (int n = 0; n < 60; ++n) joinem(drawn_line(n).bytes());
  for (int i = 0; i < give_total_lines(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(display_utf8(giveme_one_line(i)).substr(0, 14), "ÚÄÄngström");
  }
}

// --- svtxt and system, fed from a string through the character reader ---

class DisplayBufferCommands : public DisplayBuffer {
 protected:
  // The interpreter's defaults (input levels, log file) as the window's first
  // call sets them; errors need them to unwind.
  static void SetUpTestSuite() {
    start_program();
    gtkXol(";");
    mybeep = 0;
  }
  void TearDown() override { reset_interpreter(); }
  StringInput input;
};

TEST_F(DisplayBufferCommands, SvtxtWritesLinesToLogFile) {
  ScratchDir scratch;
  const std::string name = scratch.path("svtxt_log.txt"), errname = scratch.path("svtxt_err.txt");
  Keep<FILE*> log(logfile);
  Keep<std::string> log_name(logfilename);
  Keep<char> reports(report_status, 0);
  pressbuff = 1;
  for (int i = 0; i < 10; ++i) spewtogil(("line" + std::to_string(i) + std::string(12, ' ') + "end\n").c_str());
  // Out of range: the error, nothing written.
  logfile = std::fopen(errname.c_str(), "w");
  ASSERT_NE(logfile, nullptr);
  input.feed("0 11;");
  EXPECT_EQ(with_trap_frame([] { svtxtcom(); }), 0);
  std::fclose(logfile);
  EXPECT_EQ(file_text(errname).find("line0"), std::string::npos);
  // Lines 2 to 4 of the held lines, blanks written out.
  logfile = std::fopen(name.c_str(), "w");
  ASSERT_NE(logfile, nullptr);
  logfilename = name;
  input.feed("2 4;");
  svtxtcom();
  EXPECT_EQ(input.unread(), ";");
  std::fclose(logfile);
  logfile = stderr;
  std::string blanks(12, ' ');
  EXPECT_EQ(file_text(name), "line2" + blanks + "end\nline3" + blanks + "end\nline4" + blanks + "end\n");
}

TEST_F(DisplayBufferCommands, SvtxtNeedsLogFile) {
  Keep<FILE*> log(logfile, stderr);
  input.feed(";");
  EXPECT_EQ(with_trap_frame([] { svtxtcom(); }), 0);
}

TEST_F(DisplayBufferCommands, SystemTakesRestOfLine) {
  ScratchDir scratch;
  const std::string out = scratch.path("system_out.txt");
  Keep<int> background(inbground, 1);  // no terminal clearing, no console screen
  struct Case {
    std::string input, unread, written;
  } cases[] = {
      {"  printf A > " + out + "; printf B >> " + out + "\nnext;", "next;", "AB"},
      {"printf C > " + out + "^rest;", "rest;", "C"},
      {"^printf D > " + out + "\n", "^printf D > " + out + "\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    std::remove(out.c_str());
    input.feed(c.input);
    systemcom();
    EXPECT_EQ(input.unread(), c.unread);
    EXPECT_EQ(file_text(out), c.written);
  }
}

}  // namespace
