// Tests of the argument readers and the shared helpers. The readers are fed
// from a string through a test character source installed in gtch/ungtch,
// so each case checks both the result and what stays unread.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/core_private.h"
#include "data/data.h"
#include "pico/pico.h"
#include "program/program.h"
#include "tests/core/test_log.h"
#include "tests/support/test_input.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

// Each test feeds a piece of text to the command readers, calls one, and then compares both the
// returned value and the text still unread, because the next reader starts exactly where the last
// one stopped. Refusals go through error_printed, which hands back the message to search. The
// later tests need no input text: they set up global tables or local arrays and check the number
// checks, name output, sorting and binary reading directly.
class Readers : public TrappedInterpreterTest {
 protected:
  StringInput input;
};

// ---------------------------------------------------------------------------
// Readers of the command input
// ---------------------------------------------------------------------------

TEST_F(Readers, LookAheadAndSkipping) {
  input.feed("  \t\na;");
  EXPECT_EQ(peep(), 'a');
  EXPECT_EQ(input.unread(), "a;");
  // The blank after \x01 also ends the hex escape; written as "\x01b" it would be the single
  // character 0x1B. The control character is skipped like a blank.
  input.feed(" \x01 b");
  EXPECT_EQ(gtnb(), 'b');
  EXPECT_EQ(input.unread(), "");
  input.feed("  x y");
  EXPECT_EQ(gotc('x'), 1);
  // A failed match consumes no character but the blanks before it: from " y" the blank is gone and
  // "y" stays.
  EXPECT_EQ(gotc('x'), 0);
  EXPECT_EQ(input.unread(), "y");
  input.feed("ab c;d");
  gott(';');
  EXPECT_EQ(input.unread(), ";d");
  input.feed("no end");
  gott(';');  // stops at the end of the input
  EXPECT_EQ(input.unread(), "");
}

// The result -1 means that no number was there, and the offending character stays unread, so a
// minus sign is never taken. Blanks and line ends after the digits are consumed: "12 x" leaves "x"
// and "12\n;" leaves ";".
TEST_F(Readers, GtnuReadsAndLeavesTheRest) {
  struct Case {
    const char* in;
    int value;
    const char* rest;
  } cases[] = {
      {"12;", 12, ";"},
      {"12 x", 12, "x"},
      {"12\n;", 12, ";"},
      {"7,8", 7, ",8"},
      {"  5a", 5, "a"},
      {"-3", -1, "-3"},
      {"x", -1, "x"},
      {";", -1, ";"},
      {"000000000000042;", 42, ";"},  // fifteen digits
      {"2147483647;", INT_MAX, ";"},
  };
  for (const auto& c : cases) {
    input.feed(c.in);
    EXPECT_EQ(gtnu(), c.value) << c.in;
    EXPECT_EQ(input.unread(), c.rest) << c.in;
  }
}

TEST_F(Readers, GtnuRefusesLongAndLargeNumbers) {
  // Length and value are separate limits. The first number has sixteen digits and fails on length;
  // the last has fifteen, so it passes that check and fails on value, as does INT_MAX + 1.
  struct Case {
    const char* in;
    const char* message;
  } cases[] = {
      {"1234567890123456;", "Number too long (max.: 15 characters)"},
      {"2147483648;", "Number too large (max.: 2147483647)"},
      {"999999999999999;", "Number too large (max.: 2147483647)"},
  };
  for (const auto& c : cases) {
    input.feed(c.in);
    EXPECT_NE(error_printed([] { gtnu(); }).find(c.message), std::string::npos) << c.in;
  }
}

TEST_F(Readers, Gtdouble) {
  // A second point ends the number, so "1.5.2" gives 1.5 and leaves ".2". A lone point counts as 0
  // and is consumed. Unlike gtnu, a line end after the number stays unread, though a blank is
  // skipped.
  struct Case {
    const char* in;
    double value;
    const char* rest;
  } cases[] = {
      {"1.5.2", 1.5, ".2"}, {".5 ;", 0.5, ";"}, {"x", -1.0, "x"},   {"  3\n;", 3.0, "\n;"}, {"2.;", 2.0, ";"},
      {".;", 0.0, ";"},     {"-1", -1.0, "-1"}, {"1e;", 1.0, "e;"}, {"2ex", 2.0, "ex"},
  };
  for (const auto& c : cases) {
    input.feed(c.in);
    EXPECT_DOUBLE_EQ(gtdouble(), c.value) << c.in;
    EXPECT_EQ(input.unread(), c.rest) << c.in;
  }
  input.feed("1234567890.12345678901234;");  // 25 characters
  // A double near 1.2e9 has steps of about 2.4e-7, so the last digits cannot be held and the
  // comparison needs a tolerance.
  EXPECT_NEAR(gtdouble(), 1234567890.12345678901234, 1e-5);
  input.feed("1234567890.123456789012345;");  // 26 characters
  EXPECT_NE(error_printed([] { gtdouble(); }).find("Number too long (max.: 25 characters)"), std::string::npos);
}

// A number written with an exponent is refused whole by both readers, and
// none of it is left to run as another command or option.
TEST_F(Readers, ExponentsAreRefusedWhole) {
  // The flag integer picks the reader, gtnu or gtdouble, and with it the wording expected. The
  // refused text runs on through attached letters: "3e1x;" is shown as "3e1x" and leaves ";",
  // while a blank ends it and stays unread.
  struct Case {
    const char* in;
    bool integer;
    const char* shown;
    const char* rest;
  } cases[] = {
      {"1e3;", true, "1e3", ";"},      {"1E3 x", true, "1E3", " x"},  {"7e+2;", true, "7e+2", ";"},
      {"7e-2;", true, "7e-2", ";"},    {"1e5;", false, "1e5", ";"},   {"2.5E-4;", false, "2.5E-4", ";"},
      {".5e1 y", false, ".5e1", " y"}, {"3e1x;", false, "3e1x", ";"},
  };
  for (const auto& c : cases) {
    input.feed(c.in);
    const std::string message = c.integer ? error_printed([] { gtnu(); }) : error_printed([] { gtdouble(); });
    const std::string want =
        std::string("in digits") + (c.integer ? "" : " with at most one point") + ": cannot read \"" + c.shown + "\"";
    EXPECT_NE(message.find(want), std::string::npos) << c.in << "\n" << message;
    EXPECT_EQ(input.unread(), c.rest) << c.in;
  }
  input.feed("4e;");  // an "e" that starts no exponent stays, as any letter does
  EXPECT_EQ(gtnu(), 4);
  EXPECT_EQ(input.unread(), "e;");
}

// A count is read whole: a number with a fraction is refused, not read up to
// its point; a point that no digit follows stays, as after gtnu.
TEST_F(Readers, CountsWithFractionsAreRefusedWhole) {
  // A blank separates the count from what follows, so "3 .5;" gives 3 and leaves ".5;", whereas
  // "1.5;" is one refused word. With both a fraction and an exponent, as in "4.25e1", the whole
  // word is taken.
  struct Case {
    const char* in;
    int value;  // -2: refused
    const char* shown;
    const char* rest;
  } cases[] = {
      {"12;", 12, "", ";"},     {"3 .5;", 3, "", ".5;"},          {"2.;", 2, "", ".;"},
      {"1.5;", -2, "1.5", ";"}, {"4.25e1 x", -2, "4.25e1", " x"}, {"7e1;", -2, "7e1", ";"},
  };
  for (const auto& c : cases) {
    input.feed(c.in);
    if (c.value == -2) {
      const std::string message = error_printed([] { gtcount(); });
      EXPECT_NE(message.find(std::string(": cannot read \"") + c.shown + "\""), std::string::npos) << c.in << "\n"
                                                                                                   << message;
    } else {
      EXPECT_EQ(gtcount(), c.value) << c.in;
    }
    EXPECT_EQ(input.unread(), c.rest) << c.in;
  }
}

TEST_F(Readers, Gtnubrack) {
  input.feed(" [ 4 ] ;");
  // Blanks are allowed around the number inside the brackets, but nothing after the closing one is
  // consumed.
  EXPECT_EQ(gtnubrack(), 4);
  EXPECT_EQ(input.unread(), " ;");
  input.feed("  x");
  EXPECT_EQ(gtnubrack(), -1);
  EXPECT_EQ(input.unread(), "x");
  // Without an opening bracket the result is just -1. Once the bracket is there, an empty,
  // unclosed or negative entry is an error.
  for (const char* in : {"[];", "[3 x;", "[-1];"}) {
    input.feed(in);
    EXPECT_NE(error_printed([] { gtnubrack(); }).find("Usage: \"[ Number ]\""), std::string::npos) << in;
  }
}

TEST_F(Readers, Rdfilename) {
  // The character ^ stands for a blank inside a name, since a real blank ends it. The delimiter
  // stays unread, and an empty name gives length 0.
  struct Case {
    const char* in;
    const char* name;
    const char* rest;
  } cases[] = {
      {"my^file.tre;", "my file.tre", ";"},
      {"   ;", "", ";"},
      {" a/b.c d;", "a/b.c", " d;"},
      {"x\ty", "x", "\ty"},
      {"end", "end", ""},
  };
  for (const auto& c : cases) {
    input.feed(c.in);
    EXPECT_EQ(rdfilename(), static_cast<int>(std::strlen(c.name))) << c.in;
    EXPECT_STREQ(cmdname, c.name) << c.in;
    EXPECT_EQ(input.unread(), c.rest) << c.in;
  }
}

TEST_F(Readers, Getdastr) {
  // Points, commas, colons and quotes belong to a word; a dash, brace, equals sign or semicolon
  // ends it and stays. A blank that ends the word is consumed, unlike in rdfilename: "a.b c"
  // leaves "c".
  struct Case {
    const char* in;
    const char* word;
    const char* rest;
  } cases[] = {
      {"Homo_sapiens-x", "Homo_sapiens", "-x"}, {"{A}", "", "{A}"},   {"a.b c", "a.b", "c"},
      {"  x,y:'z\";", "x,y:'z\"", ";"},         {"n1=2", "n1", "=2"}, {"last", "last", ""},
  };
  for (const auto& c : cases) {
    input.feed(c.in);
    EXPECT_EQ(getdastr(), static_cast<int>(std::strlen(c.word))) << c.in;
    EXPECT_STREQ(cmdname, c.word) << c.in;
    EXPECT_EQ(input.unread(), c.rest) << c.in;
  }
}

TEST_F(Readers, OverlongWordsStopAtTheBuffer) {
  const std::string word(CMDNAME_SIZE + 500, 'w');
  for (int (*reader)() : {rdfilename, getdastr}) {
    input.feed(word + ";");
    // One byte of the buffer is kept for the terminating null, so of CMDNAME_SIZE + 500 letters,
    // CMDNAME_SIZE - 1 are read and 501 remain.
    EXPECT_EQ(reader(), CMDNAME_SIZE - 1);
    EXPECT_EQ(std::strlen(cmdname), static_cast<size_t>(CMDNAME_SIZE - 1));
    EXPECT_EQ(input.unread(), std::string(501, 'w') + ";");
  }
}

// ---------------------------------------------------------------------------
// Checks
// ---------------------------------------------------------------------------

TEST_F(Readers, NumberChecks) {
  tree_memory.trees_in_mem = 5;
  data_set.nt = 4;
  data_set.nc = 3;
  // Tree 0 has 7 nodes in use (the count is held in the root slot, index nt).
  std::vector<int> tree(8, 0);
  tree[nt] = 7;
  int* trees[] = {tree.data()};
  // The array is local to this test, so the global pointer must not go on pointing at it after the
  // test returns.
  Keep<int**> buffer(tree_memory.mem_tree, trees);

  // Indices run from 0 to the count minus one, so these are the highest valid ones: tree 4 of 5,
  // taxon 3 of 4, character 2 of 3, node 6 of 7. A length equal to its maximum is still accepted.
  EXPECT_NO_THROW(isatree(4));
  EXPECT_NO_THROW(isatax(3));
  EXPECT_NO_THROW(isachar(2));
  EXPECT_NO_THROW(isanod(6, 0));
  EXPECT_NO_THROW(chk_strlen(10, 10, "Name"));
  struct Case {
    void (*check)();
    const char* message;
  } cases[] = {
      {[] { isatree(5); }, "Tree number 5 ? "},
      {[] { isatree(-1); }, "Must give tree number "},
      {[] { isatax(4); }, "Taxon number 4 ? "},
      {[] { isatax(-1); }, "Must give taxon number "},
      {[] { isachar(3); }, "Character number 3 ? "},
      {[] { isachar(-1); }, "Must give character number "},
      {[] { isanod(7, 0); }, "No node 7 in tree 0 "},
      {[] { isanod(-1, 0); }, "Must give node number "},
      {[] { chk_strlen(11, 10, "Name"); }, "Name too long (max.: 10 characters)"},
  };
  for (const auto& c : cases) EXPECT_NE(error_printed(c.check).find(c.message), std::string::npos) << c.message;
  // These counts are globals that outlast the fixture, so they go back to zero here for the tests
  // that follow.
  tree_memory.trees_in_mem = data_set.nt = data_set.nc = 0;
}

TEST_F(Readers, TaxaOnOutput) {
  char names[3][32] = {"Homo_sapiens", "Pan____troglodytes", "Gorilla@zoo"};
  char* table[] = {names[0], names[1], names[2]};
  Keep<char**> names_in_use(data_set.taxname, table);
  data_set.nt = 3;
  struct Case {
    int names, width, taxon;
    const char* out;
  } cases[] = {
      {0, 0, 1, "1 "},    {1, 0, 0, "Homo_sapiens "}, {1, 0, 3, "3 "},  // not a taxon: written as a number
      {1, 4, 0, "Homo "}, {1, -1, 1, "Pan "},         {1, -1, 2, "Gorilla "},
  };
  for (const auto& c : cases) {
    usetaxnames = c.names;
    max_namesize_on_output = c.width;
    EXPECT_EQ(printed_to_log([&] { gimetax(c.taxon); }), c.out) << c.out;
  }
  EXPECT_STREQ(names[0], "Homo_sapiens");  // names are left whole

  // Taxa 0 and 1 in node 4, taxon 2 at the root 3; 5 nodes in use.
  usetaxnames = 0;
  max_namesize_on_output = 0;
  // Each entry is the parent of its index, except slot 3, the root, which holds the node count 5.
  // Taxa are listed from the highest index down, so node 4 gives "1 0".
  const int anc[] = {4, 4, 3, 5, 3};
  EXPECT_EQ(printed_to_log([&] { termslist(anc, 4, "in", "4: "); }), "(in4: 1 0 )");
  EXPECT_EQ(printed_to_log([&] { termslist(anc, 3); }), "(2 1 0 )");
  const int partial[] = {4, 0, 3, 5, 3};  // taxon 1 is not in the tree
  EXPECT_EQ(printed_to_log([&] { termslist(partial, 3); }), "(2 0 )");
  data_set.nt = 0;
}

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

TEST_F(Readers, BitTables) {
  // For an empty word the lowest and highest bit come out as 32 and -1, both outside 0 to 31. In
  // 0x00F0F000 bits 12 to 15 and 20 to 23 are set: lowest 12, highest 23, eight in all.
  struct Case {
    uint32_t w;
    int lo, hi, mems;
  } cases[] = {
      {0, 32, -1, 0},          {0xFFFFFFFFu, 0, 31, 32}, {1, 0, 0, 1}, {0x100, 8, 8, 1}, {0x80000000u, 31, 31, 1},
      {0x00010001u, 0, 16, 2}, {0x00F0F000u, 12, 23, 8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(flobix(c.w), c.lo) << std::hex << c.w;
    EXPECT_EQ(fhibix(c.w), c.hi) << std::hex << c.w;
    EXPECT_EQ(fmems(c.w), c.mems) << std::hex << c.w;
  }
}

TEST_F(Readers, NumberLists) {
  struct Case {
    std::vector<int> selected;
    int size;
    const char* text;
    // The length counts a comma after every number plus the terminating null, one more than a
    // nonempty list needs: "0,10" takes 2 + 3 + 1 = 6.
    int buflen;
  } cases[] = {
      {{0, 10}, 12, "0,10", 6},
      {{1, 5, 7}, 8, "1,5,7", 7},
      {{}, 4, "", 1},
      {{99, 100}, 101, "99,100", 8},
  };
  for (const auto& c : cases) {
    std::vector<unsigned char> mask(c.size, 0);
    for (int i : c.selected) mask[i] = 1;
    int len = numstrilen(mask.data(), c.size);
    EXPECT_EQ(len, c.buflen) << c.text;
    // The filler makes a missing terminator visible, as a fresh vector would otherwise already
    // hold zeros.
    std::vector<char> buf(len, 'X');
    char* end = copynumstri(mask.data(), c.size, buf.data());
    EXPECT_STREQ(buf.data(), c.text);
    EXPECT_EQ(end, buf.data() + std::strlen(c.text));
  }
}

TEST_F(Readers, Fills) {
  unsigned char b[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_EQ(setb(4, 7, b), b + 4);
  // A count of zero writes nothing and returns the start; otherwise the fills return the place
  // just after the last element written.
  EXPECT_EQ(setb(0, 1, b), b);
  // Only the first byte takes the value and the other becomes 0, where setb would repeat it.
  EXPECT_EQ(identb(2, 255, b + 4), b + 6);
  EXPECT_EQ(std::vector<int>(b, b + 6), (std::vector<int>{7, 7, 7, 7, 255, 0}));
  int x[4] = {1, 2, 3, 4}, y[4] = {0, 0, 0, 0};
  EXPECT_EQ(movi(3, x, y), y + 3);
  EXPECT_EQ(movi(0, x, y), y);
  EXPECT_EQ(seti(1, -5, y + 3), y + 4);
  EXPECT_EQ(std::vector<int>(y, y + 4), (std::vector<int>{1, 2, 3, -5}));
  char s[32] = "xx";
  // The returned pointer is at the terminating null, so a second call with it appends.
  char* end = namov("Ab", s);
  namov("Cd", end);
  EXPECT_STREQ(s, "AbCd");
  makelower(s);
  EXPECT_STREQ(s, "abcd");
  EXPECT_EQ(strend(s), s + 4);
  int a = 5, c = 2;
  chigra(&a, &c);
  // Swapped values give 2 * 10 + 5 = 25; unswapped ones would give 52.
  EXPECT_EQ(a * 10 + c, 25);
}

TEST_F(Readers, NameComparisons) {
  // All of these ignore case. namtrun is 1 when the first name is a prefix of the second or equal
  // to it, but not the other way round. namediff gives 0 in that case, else the first name's
  // character at the first mismatch; namdiff takes the names in the opposite order.
  struct Case {
    const char* a;
    const char* b;
    int comp;  // sign of namecomp
    int trun;  // namtrun
    int diff;  // namediff
  } cases[] = {
      {"homo", "Homo_sapiens", -1, 1, 0}, {"HOMO_SAPIENS", "homo_sapiens", 0, 1, 0},
      {"", "anything", -1, 1, 0},         {"", "", 0, 1, 0},
      {"Homx", "homo", 1, 0, 'x'},        {"Homo_sapiens", "Homo", 1, 0, '_'},
      {"abc", "abd", -1, 0, 'c'},
  };
  for (const auto& c : cases) {
    int comp = namecomp(c.a, c.b);
    EXPECT_EQ((comp > 0) - (comp < 0), c.comp) << c.a << " / " << c.b;
    EXPECT_EQ(namtrun(c.a, c.b), c.trun) << c.a << " / " << c.b;
    EXPECT_EQ(namediff(c.a, c.b), c.diff) << c.a << " / " << c.b;
    EXPECT_EQ(namdiff(c.b, c.a), c.diff) << c.a << " / " << c.b;
  }
  // The shorter name's terminating null is compared with 'c', giving 0 - 'c'.
  EXPECT_EQ(namecomp("ab", "abc"), -'c');

  EXPECT_EQ(find_isinstring_all_low("Homo_Sapiens", "SAP"), 1);
  EXPECT_EQ(find_isinstring_all_low("Homo", "mos"), 0);
  EXPECT_EQ(find_isinstring_all_low("Homo", ""), 0);
  // The match begun at index 0 fails on its third letter, so the search has to start again at
  // index 1, not after the letters already matched.
  EXPECT_EQ(find_isinstring_all_low("aaab", "aab"), 1);

  EXPECT_EQ(brevcomp("mul", "mulpars"), 0);
  EXPECT_EQ(brevcomp("", "mulpars"), 0);
  // Unlike the name comparisons above, abbreviations are case-sensitive.
  EXPECT_NE(brevcomp("Mul", "mulpars"), 0);
  EXPECT_NE(brevcomp("mulparsx", "mulpars"), 0);
}

TEST_F(Readers, Gimetrunc) {
  // Width 0 keeps the name whole and a positive width cuts it to that many characters. With -1 it
  // ends at the first @ or run of four underscores, whichever comes first; three underscores are
  // kept.
  struct Case {
    int width;
    const char* name;
    const char* out;
  } cases[] = {
      {0, "Homo_sapiens@x", "Homo_sapiens@x"},
      {4, "Homo_sapiens", "Homo"},
      {40, "Homo", "Homo"},
      {-1, "Homo@sapiens", "Homo"},
      {-1, "Homo____sapiens@x", "Homo"},
      {-1, "Homo___sapiens", "Homo___sapiens"},
      {-1, "Ho@mo____x", "Ho"},
      {-1, "_____x", ""},
  };
  for (const auto& c : cases) {
    max_namesize_on_output = c.width;
    EXPECT_STREQ(gimetrunc(c.name), c.out) << c.width << " " << c.name;
  }
}

TEST_F(Readers, Mysorter) {
  // The result lists indices by ascending value. Ties come out with the higher index first, as in
  // {1, 0, 1}, yet when all values are equal the indices keep their own order.
  struct Case {
    std::vector<double> values;
    std::vector<int> order;
  } cases[] = {
      {{3.0, 1.0, 2.0}, {1, 2, 0}},
      {{2.0, 2.0, 2.0}, {0, 1, 2}},
      {{1.0, 0.0, 1.0}, {1, 2, 0}},
      {{-1.0, -3.0, -2.0, -3.0}, {3, 1, 2, 0}},
      {{5.0}, {0}},
      {{1e9, std::nextafter(1e9, 2e9), 1e9}, {2, 0, 1}},  // a range too narrow for the bucket width
      {{1.0, NAN, 0.0, 2e10}, {2, 0, 1, 3}},              // unsortable values go last
  };
  for (const auto& c : cases) {
    std::vector<int> order(c.values.size(), -1);
    char* mark = lomark();
    mysorter(c.values.data(), order.data(), static_cast<int>(c.values.size()));
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(lomark(), mark) << "scratch memory not given back";
  }

  // Many values over several buckets: ascending values, ties in descending
  // index order.
  const int n = 45000;
  std::vector<double> values(n);
  unsigned r = 12345;
  for (auto& v : values) {
    // A fixed seed and unsigned wrap-around repeat the same values on each run. With at most 5000
    // distinct values among 45000, ties are certain.
    r = r * 1103515245u + 12345u;
    v = static_cast<double>((r >> 8) % 5000) / 7.0;
  }
  std::vector<int> order(n, -1);
  mysorter(values.data(), order.data(), n);
  // Every index must occur exactly once, so none is lost or repeated between buckets.
  std::vector<int> times_seen(n, 0);
  for (int i = 0; i < n; ++i) times_seen[order[i]]++;
  EXPECT_EQ(std::count(times_seen.begin(), times_seen.end(), 1), n);
  for (int i = 1; i < n; ++i) {
    double a = values[order[i - 1]], b = values[order[i]];
    ASSERT_TRUE(a < b || (a == b && order[i - 1] > order[i])) << i;
  }
}

TEST_F(Readers, Geforbis) {
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  const unsigned char bytes[] = {0x01, 0x02, 0x03, 0x84, 0x05, 0x06};
  std::fwrite(bytes, 1, sizeof bytes, f);
  std::rewind(f);
  // The first byte is the least significant. The top bit of 0x84 is set, so the comparison is made
  // unsigned.
  EXPECT_EQ(static_cast<uint32_t>(geforbis(f, 1)), 0x84030201u);
  EXPECT_EQ(geforbis(f, 0), 0x0605);  // short read: the bytes that were there
  std::rewind(f);
  geforbis(f, 1);
  // Four of the six bytes are already read, so only two are left; with the flag at 1 a short read
  // throws instead of returning a partial value.
  EXPECT_THROW(geforbis(f, 1), XolError);
  std::fclose(f);
}

}  // namespace
