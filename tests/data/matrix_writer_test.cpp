// The native matrix writer: the text of each writing mode and its options,
// the forms of cells, the settings after the data, and errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"
#include "io/io.h"
#include "io/io_private.h"
#include "tests/support/test_files.h"
#include "tests/support/test_input.h"
#include "tests/support/test_session.h"

namespace {

using Lines = std::vector<std::string>;

// DNA and numeric blocks; the DNA block reads gaps as a state.
const char* const MIXED =
    "nstates 16;\n"
    "xread 'two blocks'\n"
    "6 5\n"
    "&[dna gaps]\n"
    "Alpha ACR\n"
    "Beta A[A-]G\n"
    "Gamma A?*\n"
    "Delta TTN\n"
    "Epsilon CC-\n"
    "&[num]\n"
    "Alpha 0[02]?\n"
    "Beta 11*\n"
    "Gamma 2[012]0\n"
    "Delta 000\n"
    "Epsilon 101\n"
    ";\n"
    "nstates nogaps;\n";

class MatrixWriter : public QuietInterpreterTest {
 protected:
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    ranseed = 1;
  }

  // Reads data; what a command printed afterwards.
  Lines written(const std::string& data, const std::string& command) {
    run(data);
    EXPECT_NE(datatag, 0u) << window.all();
    return run(command);
  }
};

TEST_F(MatrixWriter, AllCharactersAndTaxa) {
  const Lines expected = {
      "nstates 8;",
      "xread 'Data saved from XOL'",
      "6 5",
      "&[dna gaps]",  // a cell holds the gap, though gaps are now read as missing
      "Alpha            ACR",
      "Beta             A[A-]G",
      "Gamma            A?*",
      "Delta            TTN",
      "Epsilon          CC-",
      "&[num]",
      "Alpha            0[02]?",
      "Beta             11*",
      "Gamma            2[012]0",
      "Delta            000",
      "Epsilon          101",
  };
  EXPECT_EQ(written(MIXED, "xread*;"), expected);
  // With the settings: the ccode command follows the data.
  const Lines with_settings = run("ccode ]1; ccode /3 4; xread**;");
  ASSERT_GE(with_settings.size(), 6u);
  const Lines tail(with_settings.end() - 6, with_settings.end());
  EXPECT_EQ(tail, (Lines{";", "", "Ccode", "   -[/1  0        -]/1  1        -[/1  2        -[/1  3        -[/3  4",
                         "   -[/1  5", ";"}))
      << window.all();
  // Inactive taxa close the settings as a taxcode command, eight to a line.
  std::string many = "xread 1 14\n";
  for (int t = 0; t < 14; ++t) many += "T" + std::to_string(t) + " 0\n";
  run(many + ";\noutgroup 13;");
  EXPECT_EQ(run("taxcode - 0 2;xread**;").back(), "taxcode -0      -2      ;") << window.all();
  run("taxcode - 1 3 4 5 7 9;");
  const Lines nine = run("xread**;");
  ASSERT_GE(nine.size(), 2u);
  EXPECT_EQ(nine[nine.size() - 2], "taxcode -0      -1      -2      -3      -4      -5      -7      -9");
  EXPECT_EQ(nine.back(), ";");
}

TEST_F(MatrixWriter, StateCountsChooseTheCellWidth) {
  struct Case {
    const char* data;
    const char* line;
  } cases[] = {
      {"nstates 32; xread 2 4 A 07 B 10 C 11 D 00;", "nstates 16;"},
      {"nstates 32; xread 2 4 A 06 B 10 C 11 D 00;", "nstates 8;"},
      {"nstates 32; xread 2 4 A 0F B 10 C 11 D 00;", "nstates 32;"},
      {"nstates 32; xread 2 4 A 0G B 10 C 11 D 00;", "nstates 32;"},
      // Continuous and protein characters are read into 4-byte cells only.
      {"nstates cont; xread 2 4 A 0.001 0 B 0 0 C 0 0 D 0 0;", "nstates 32;"},
      {"nstates prot; xread 2 4 A AC B AA C CC D AA;", "nstates 32;"},
  };
  for (const Case& c : cases) {
    const Lines out = written(c.data, "xread*;");
    EXPECT_TRUE(std::find(out.begin(), out.end(), c.line) != out.end()) << c.data << "\n" << window.all();
  }
}

TEST_F(MatrixWriter, ActiveOnlyNumbersTheCharactersWritten) {
  const Lines expected = {
      "nstates 8;",
      "xread 'Data saved from XOL'",
      "2 5",
      "&[num]",
      "Alpha            0?",
      "Beta             1*",
      "Gamma            20",
      "Delta            00",
      "Epsilon          11",
      ";",
      "ccode",
      "-[/1  0    +[/4  1    ;",
  };
  EXPECT_EQ(written(MIXED, "ccode ]0.2 4; ccode +/4 5; xread-*;"), expected);
}

TEST_F(MatrixWriter, RowsOnly) {
  EXPECT_EQ(written(MIXED, "xread!/ 0 4;"),
            (Lines{"Alpha            A", "Beta             A", "Gamma            A", "Delta            T",
                   "Epsilon          C", "Alpha            [02]", "Beta             1", "Gamma            [012]",
                   "Delta            0", "Epsilon          0", ""}));
  EXPECT_EQ(run("xread! 1 Delta;"), (Lines{"Beta             A[A-]G", "Delta            TTN", "Beta             11*",
                                           "Delta            000", ""}));
  // Without a tree, ":" writes the rows as "!" does.
  EXPECT_EQ(run("xread: 1 3 / 2;"), (Lines{"Beta             G", "Delta            N", ""}));
}

TEST_F(MatrixWriter, ColumnWidthPadsEveryCell) {
  const Lines out = written(MIXED, "xread!+4 2;");
  EXPECT_EQ(out, (Lines{"Gamma            A   -   *", "Gamma            2   [012]0", ""}));
}

TEST_F(MatrixWriter, NumericForm) {
  const Lines out = written(MIXED, "xread--;");
  EXPECT_EQ(out, (Lines{"nstates 8;", "xread 'Data saved from XOL'", "6 5", "&[num]", "Alpha            02[01]",
                        "Beta             0[04]1", "Gamma            0?[0123456]", "Delta            33[0123]",
                        "Epsilon          224", "&[num]", "Alpha            0[02]?", "Beta             11*",
                        "Gamma            2[012]0", "Delta            000", "Epsilon          101"}));
  // The conversion stays.
  EXPECT_EQ(charcodes[0].datatype, 1);
}

TEST_F(MatrixWriter, MangledCharactersAndNames) {
  run(MIXED);
  EXPECT_EQ(run("xread[;").at(0), "Cannot mangle characters in different blocks");
  // One block holding a DNA and a numeric run: the same invented names in both.
  const Lines out = written("nstates dna; xread 3 4 &\nA AC1\nB AG0\nC TT1\nD TT0\n;", "rseed 1; xread[;");
  ASSERT_GE(out.size(), 17u) << window.all();
  const auto name = [](const std::string& row) { return row.substr(0, 16); };
  EXPECT_EQ(out[4], "&[dna]");
  EXPECT_EQ(out[9], "&[num]");
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(name(out[5 + r]), name(out[10 + r]));
    EXPECT_NE(name(out[5 + r]), name("A                "));
  }
  // The settings are always written.
  EXPECT_EQ(out[14], ";");
  EXPECT_EQ(out[15], "ccode");
  EXPECT_EQ(out[16], "-[/1  0    -[/1  1    -[/1  2    ;");
  // The same seed gives the same text.
  EXPECT_EQ(run("rseed 1; xread[;"), out);
}

TEST_F(MatrixWriter, LongRowsAreWrittenWhole) {
  std::string data = "xread 3000 4\n";
  for (const char* name : {"A", "B", "C", "D"}) data += std::string(name) + " " + std::string(3000, '1') + "\n";
  ScratchDir scratch;
  const Lines out = written("procedure " + scratch.write("long_rows.xol", data + ";\n") + ";", "xread*;");
  ASSERT_EQ(out.size(), 8u) << window.all();
  EXPECT_EQ(out[4], "A                " + std::string(3000, '1'));
}

TEST_F(MatrixWriter, DataWithoutCharacters) {
  const Lines out = written(MIXED, "ccode ]0.5; xread-*;");
  EXPECT_EQ(out, (Lines{"nstates 8;", "xread 'Data saved from XOL'", "0 5", "Alpha", "Beta", "Gamma", "Delta",
                        "Epsilon", ";", "ccode", ";"}));
}

// The empty characters and taxa that a matrix written whole gets: the counts
// in the heading, every entry missing, the taxa named on from the last with
// the names in use passed over. Read back and written again without them,
// the data give the same text.
TEST_F(MatrixWriter, EmptyCharactersAndTaxaAdded) {
  const char* const NAMED = "xread 2 4\nTaxon4 01\nTaxon5 10\nC 11\nD 00\n;";
  struct Case {
    const char* data;  // and the settings before the writing
    const char* command;
    int chars, taxa;  // asked for
    const char* heading;
    Lines names;      // of the empty taxa
    bool same_again;  // written again ("xread*") the data read back give the same text
  } cases[] = {
      {MIXED, "xread*;", 2, 1, "8 6", {"Taxon5"}, true},
      {MIXED, "xread*;", 0, 2, "6 7", {"Taxon5", "Taxon6"}, true},
      {MIXED, "xread*;", 3, 0, "9 5", {}, true},
      // Active only: the inactive taxon and characters are left out.
      {"taxcode -1; ccode ]2;", "xread-;", 1, 1, "6 5", {"Taxon5"}, false},
      // No character active: the names, then the empty entries.
      {"ccode ]0.5;", "xread-;", 2, 1, "2 6", {"Taxon5"}, false},
      {NAMED, "xread*;", 1, 2, "3 6", {"Taxon6", "Taxon7"}, true},
      // Forms that do not write the matrix whole get none.
      {MIXED, "xread!;", 2, 2, nullptr, {}, false},
  };
  for (const Case& c : cases) {
    if (c.data != MIXED && c.data != NAMED) run(MIXED);
    run(c.data);
    Lines out;
    {
      const Keep<int> chars = keep_save_xtra_nc(c.chars);
      const Keep<int> taxa = keep_save_xtra_nt(c.taxa);
      out = run(c.command);
    }
    EXPECT_EQ(save_xtra_nc, 0);
    EXPECT_EQ(save_xtra_nt, 0);
    if (!c.heading) {
      EXPECT_EQ(out, run(c.command)) << c.command;
      continue;
    }
    ASSERT_GE(out.size(), 3u) << window.all();
    EXPECT_EQ(out[2], c.heading) << c.command;
    std::string text;
    for (const std::string& line : out) text += line + "\n";
    run(text + ";\n");
    ASSERT_EQ(fmt("%i %i", nc, nt), c.heading) << text << window.all();
    const int first = nt - static_cast<int>(c.names.size());
    for (size_t k = 0; k < c.names.size(); ++k) EXPECT_EQ(taxname[first + static_cast<int>(k)], c.names[k]) << text;
    for (int t = 0; t < nt; ++t)
      for (int ch = nc - c.chars; ch < nc; ++ch) EXPECT_EQ(matrix_cell(t, ch), MISSING) << t << " " << ch;
    if (c.same_again) {
      EXPECT_EQ(run("xread*;"), out) << c.command;
    }
  }
}

TEST_F(MatrixWriter, BlocksOnlyForOtherCommands) {
  run(MIXED);
  run("ccode ]1;");
  window.shown.clear();
  {
    StringInput input("*;");
    savedatcom('$', "part");
  }
  EXPECT_EQ(window.lines(),
            (Lines{"&[dna gaps /part ]", "Alpha            ACR", "Beta             A[A-]G", "Gamma            A?*",
                   "Delta            TTN", "Epsilon          CC-", "&[num /part ]", "Alpha            0[02]?",
                   "Beta             11*", "Gamma            2[012]0", "Delta            000", "Epsilon          101",
                   ";", "ccode", "-[/1  0    -[/1  1    -[/1  2    -[/1  3    -[/1  4", ";"}));
}

TEST_F(MatrixWriter, LettersOfDnaStateSets) {
  fill_antidnamask();
  EXPECT_EQ(std::string(antidnamask, 16), "EAGRCMSVTWKDYHBN");
}

TEST_F(MatrixWriter, Errors) {
  xolpivot("xwipe;");
  EXPECT_EQ(run("xread*;").at(0), "Must read data before saving");
  run(MIXED);
  // No tree in memory to take internal nodes from.
  EXPECT_EQ(run("xread!(0);").at(0), "Tree number 0 ?");
  // A column width that would pad every cell with hundreds of megabytes.
  EXPECT_EQ(run("xread!+666666666;").at(0), "Column width can be at most 1000");
  EXPECT_EQ(run("xread!+1000 2;").size(), 3u);
}

}  // namespace
