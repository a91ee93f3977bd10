// Tests of the NEXUS importer and the NEXUS settings commands: files are
// written to a scratch folder and read with procedure through the real
// command loop; the data set and settings left behind are then inspected.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"
#include "io/io.h"
#include "io/io_private.h"
#include "optim/optim.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

const std::filesystem::path kFixtures = std::filesystem::path(XOL_SOURCE_DIR) / "tests" / "data" / "nexus_files";

const char* const kFourTaxa =
    "#NEXUS\n"
    "[written by hand]\n"
    "BEGIN DATA;\n"
    "  DIMENSIONS NTAX=4 NCHAR=6;\n"
    "  FORMAT DATATYPE=STANDARD MISSING=? SYMBOLS=\"012\";\n"
    "  MATRIX\n"
    "    Alpha 000000\n"
    "    Beta  0 1 1 0 [a comment] 1 1\n"
    "    Gamma 1{01}1?11\n"
    "    Delta 1(12)2\n 222\n"
    "  ;\n"
    "END;\n";

class NexusImport : public InterpreterTest {
 protected:
  // Each case starts as a fresh program: the data set that a case reads goes
  // with it.
  void TearDown() override {
    data_hooks.discard();
    InterpreterTest::TearDown();
  }
  ScratchDir scratch;

  void SetUp() override {
    InterpreterTest::SetUp();
    warning = 0;
    Namesize = 32;
    read_gaps_as_missing = 1;
  }

  std::vector<std::string> read_file(const std::string& path) {
    window.shown.clear();
    xolpivot(("procedure " + path + ";").c_str());
    return window.lines();
  }
  std::vector<std::string> read(const std::string& text) { return read_file(scratch.write("data.nex", text)); }
  // A four-taxon standard matrix followed by the given text.
  std::vector<std::string> read_with(const std::string& more) { return read(kFourTaxa + more); }
};

TEST_F(NexusImport, SequentialStandardMatrix) {
  const auto lines = read(std::string(kFourTaxa) + "begin notes; text taxon=1 text='x'; end;\n[! shown note]\n");
  EXPECT_TRUE(has(lines, "Reading file " + scratch.path("data.nex") + " as NEXUS")) << joined(lines);
  EXPECT_TRUE(has(lines, "Matrix (6x4, 16 states). Memory required for data: 0.02 Mbytes")) << joined(lines);
  EXPECT_TRUE(has(lines, "  ... Skipping notes block ...")) << joined(lines);
  EXPECT_TRUE(has(lines, " shown note")) << joined(lines);
  EXPECT_TRUE(has(lines, "Closing NEXUS file")) << joined(lines);
  ASSERT_NE(datatag, 0u);
  EXPECT_EQ(reading_nexus_file, 0);
  EXPECT_EQ(doing_quotes, 0);
  EXPECT_EQ(nt, 4);
  EXPECT_EQ(nc, 6);
  EXPECT_EQ(nodz, 7);
  EXPECT_STREQ(taxname[1], "Beta");
  EXPECT_EQ(matrix_cell(1, 1), 2u);
  EXPECT_EQ(matrix_cell(2, 1), 3u);
  EXPECT_EQ(matrix_cell(2, 3), MISSING);
  EXPECT_EQ(matrix_cell(3, 1), 6u);
  EXPECT_EQ(matrix_cell(3, 5), 4u);
  EXPECT_EQ(nblocks, 0);
  EXPECT_EQ(charcodes[0].datatype, 1);
  EXPECT_EQ(dataname, scratch.path("data.nex"));
  EXPECT_EQ(maxtrees, 100);
}

TEST_F(NexusImport, InterleavedDnaWithBlocksInAnyOrder) {
  const auto lines = read(
      "#NEXUS\nbegin data;\n dimensions ntax=4 nchar=7;\n"
      " FORMAT DATATYPE=DNA missing=- INTERLEAVE;\n"
      " matrix\n"
      "  one   ACGT\n  two   A..T\n  three RN-a\n  four  ?CG?\n\n"
      "  four  TTT\n  three ggg\n  one   ccc\n  two   .a.\n;\nend;\n");
  ASSERT_NE(datatag, 0u) << joined(lines);
  EXPECT_EQ(celldim, 1);
  EXPECT_EQ(nc, 7);
  EXPECT_STREQ(taxname[2], "three");
  EXPECT_EQ(matrix_cell(1, 1), 4u);   // "." copies taxon 0
  EXPECT_EQ(matrix_cell(2, 0), 3u);   // R = A or G
  EXPECT_EQ(matrix_cell(2, 2), 15u);  // gap read as N
  EXPECT_EQ(matrix_cell(3, 0), MISSING);
  EXPECT_EQ(matrix_cell(3, 4), 8u);
  EXPECT_EQ(matrix_cell(1, 5), 1u);
  EXPECT_EQ(matrix_cell(1, 4), 4u);
  EXPECT_EQ(nblocks, 2);
  EXPECT_EQ(charcodes[3].block, 1);
  EXPECT_EQ(charcodes[4].block, 2);
  EXPECT_EQ(charcodes[0].datatype, 2);
}

// INTERLEAVE=NO asks for rows that may run over several lines.
TEST_F(NexusImport, InterleaveNoReadsSequentially) {
  read(
      "#NEXUS\nbegin data; dimensions ntax=4 nchar=6; format datatype=dna interleave=no;\n"
      "matrix\nA ACG\nTAC\nB ACGTAC\nC AC\nGTAC\nD ACGTAA;\nend;\n");
  ASSERT_NE(datatag, 0u);
  EXPECT_EQ(nblocks, 0);
  EXPECT_EQ(matrix_cell(3, 5), 1u);
}

// Standard data whose symbols go beyond F (state 15) need cells of 4 bytes;
// the states are those of the symbols 0-9 and A-V.
TEST_F(NexusImport, SymbolsBeyondFifteenStatesWidenTheCells) {
  struct Case {
    const char* symbols;
    int cells;
  };
  for (const Case& c : {Case{"\"0~9ABCDEFGHIJ\"", 4}, Case{"\" 0 1 2 g\"", 4}, Case{"0~V", 4}, Case{"\"0~9ABCDEF\"", 2},
                        Case{"\"012\"", 2}}) {
    const std::string symbols = c.symbols;
    const bool wide = c.cells == 4;
    const auto lines = read("#NEXUS\nbegin data; dimensions ntax=4 nchar=2;\nformat symbols=" + symbols +
                            " missing=-;\nmatrix\nA 0" + (wide ? "g" : "f") + "\nB 1?\nC 20\nD 2{0A}\n;\nend;\n");
    ASSERT_NE(datatag, 0u) << symbols << "\n" << joined(lines);
    EXPECT_EQ(celldim, c.cells) << symbols;
    EXPECT_EQ(matrix_cell(0, 1), wide ? 1u << 16 : 1u << 15) << symbols;
    EXPECT_EQ(matrix_cell(1, 1), MISSING) << symbols;
    EXPECT_EQ(matrix_cell(3, 1), 1u | 1u << 10) << symbols;
  }
}

TEST_F(NexusImport, FewerNamesAndCharactersThanDeclared) {
  const auto lines = read(
      "#NEXUS\nbegin data; dimensions ntax=5 nchar=8; format interleave;\nmatrix\n"
      "a 01\nb 01\nc 11\nd 10\n;\nend;\n");
  ASSERT_NE(datatag, 0u) << joined(lines);
  EXPECT_EQ(nt, 4);
  EXPECT_EQ(nodz, 7);
  EXPECT_EQ(nc, 2);
  EXPECT_TRUE(mentions(lines, "but only 4 taxon names defined.")) << joined(lines);
  EXPECT_TRUE(mentions(lines, "Number of characters set to 8, but characters 2-7 undefined")) << joined(lines);
}

// PSET GAPMODE sets whether gaps are a state; given after the matrix, it
// reads the "-" of that matrix again (alone, in braces, and copied by ".").
TEST_F(NexusImport, GapModeSetsGapsAndReadsTheMatrixAgain) {
  struct Case {
    int gaps_missing_before;
    const char* type;
    const char* pset_before;
    const char* pset_after;
    int gaps_missing_after;
    uint32_t gap, dash;  // the cells that "-" and "{A-}" read as
  };
  constexpr uint32_t N = 15, DNA_GAP = 16, ANY_RESIDUE = (1u << 21) - 1, RESIDUE_GAP = 1u << 21;
  const Case cases[] = {
      {1, "dna", "", "pset gapmode=newstate;", 0, DNA_GAP, 1 | DNA_GAP},
      {0, "dna", "", "pset gapmode=missing;", 1, N, N},
      {1, "dna", "pset gapmode=newstate;", "", 0, DNA_GAP, 1 | DNA_GAP},
      {1, "dna", "", "begin paup; pset increase=auto gapmode=new; end;", 0, DNA_GAP, 1 | DNA_GAP},
      {1, "dna", "", "", 1, N, N},
      {1, "protein", "", "pset gapmode=newstate;", 0, RESIDUE_GAP, 1 | RESIDUE_GAP},
      {0, "protein", "", "pset gapmode=missing;", 1, ANY_RESIDUE, ANY_RESIDUE},
  };
  for (const Case& c : cases) {
    read_gaps_as_missing = c.gaps_missing_before;
    const std::string text = std::string("#NEXUS\n") + c.pset_before + "\nbegin data; dimensions ntax=4 nchar=3;\n" +
                             "format datatype=" + c.type + ";\nmatrix\nA A-{A-}\nB AC.\nC .-C\nD CCC\n;\nend;\n" +
                             c.pset_after + "\n";
    const auto lines = read(text);
    ASSERT_NE(datatag, 0u) << text << "\n" << joined(lines);
    EXPECT_EQ(read_gaps_as_missing, c.gaps_missing_after) << text;
    EXPECT_EQ(matrix_cell(0, 1), c.gap) << text;
    EXPECT_EQ(matrix_cell(2, 1), c.gap) << text;
    EXPECT_EQ(matrix_cell(0, 2), c.dash) << text;
    EXPECT_EQ(matrix_cell(1, 2), c.dash) << text;  // "." copies taxon 0
    EXPECT_EQ(matrix_cell(3, 2), data_type == 2 ? 4u : 2u) << text;
  }
  read_gaps_as_missing = 1;
  const auto lines = read_with("pset gapmode=other;");
  EXPECT_TRUE(has(lines, "Error reading NEXUS file: expected \"newstate\" or \"missing\" after \"gapmode\""))
      << joined(lines);
}

TEST_F(NexusImport, XolBlockHandsTheRestToTheCommandLoop) {
  const auto lines = read_with("begin xol;\nquote native command;\n");
  EXPECT_TRUE(has(lines, "Leaving NEXUS mode, parsing XOL commands...")) << joined(lines);
  EXPECT_TRUE(has(lines, "native command")) << joined(lines);
  EXPECT_EQ(reading_nexus_file, 0);
}

// Files as other programs write them: the header in lower case, a
// CHARACTERS block that takes its number of rows from the TAXA block (or
// from NEWTAXA), quoted names (a doubled quote for a quote) in sequential and
// interleaved rows, quoted text that holds words of NEXUS, comments anywhere
// and FORMAT words with blanks around "=".
TEST_F(NexusImport, FilesOfOtherWriters) {
  struct Case {
    const char* text;
    int taxa, characters;
    const char* name;  // the name of taxon 1
    uint32_t cell;     // the cell of taxon 1, character 2
  };
  const Case cases[] = {
      {"#nexus\nbegin taxa;\n  dimensions ntax=4;\n  taxlabels A 'B end' 'C;x' D;\nend;\n"
       "begin characters;\n  dimensions nchar=3;\n"
       "  format datatype = standard gap = - missing = ? symbols = \"0 1 2\";\n"
       "  charstatelabels 1 'end matrix' / 'the end' zero, 2 two;\n"
       "  matrix\n    A 012\n    'B end' 1[c]2?\n    'C;x' 110\n    D 000\n  ;\nend;\n",
       4, 3, "B end", MISSING},
      {"#NEXUS\nBEGIN CHARACTERS; DIMENSIONS NEWTAXA NTAX=4 NCHAR=3;\n"
       "FORMAT DATATYPE=DNA MISSING=? GAP=- EQUATE=\"R=(AG) matrix\" INTERLEAVE;\nMATRIX\n"
       "'O''Hara'[first] AC\n'Homo sapiens' GT\nPan AA\n'Go rilla' CC\n\n"
       "'Homo sapiens' N\n'O''Hara' A\nPan A\n'Go rilla' -\n;\nEND;\n",
       4, 3, "Homo sapiens", 15},
  };
  for (const Case& c : cases) {
    const auto lines = read(c.text);
    ASSERT_NE(datatag, 0u) << c.text << "\n" << joined(lines);
    EXPECT_EQ(nt, c.taxa) << c.text;
    EXPECT_EQ(nc, c.characters) << c.text;
    EXPECT_STREQ(taxname[1], c.name) << c.text;
    EXPECT_EQ(matrix_cell(1, 2), c.cell) << c.text;
  }
  EXPECT_STREQ(taxname[0], "O'Hara");
  EXPECT_STREQ(taxname[3], "Go rilla");
  EXPECT_EQ(nblocks, 2);
}

// A file that leaves no data set says so and is an error, as is a DATA or
// CHARACTERS block without a matrix; a loaded data set stays.
TEST_F(NexusImport, NoMatrixIsAnError) {
  const std::string none =
      "Error reading NEXUS file: no matrix in the file (a DATA or CHARACTERS block with MATRIX), and no data set is "
      "loaded";
  struct Case {
    const char* text;
    std::string message;
  };
  const Case cases[] = {
      {"", none},
      {"begin taxa; dimensions ntax=4; taxlabels A B C D; end;\nbegin sets; end;", none},
      {"begin data; dimensions ntax=4 nchar=2; end;", "Error reading NEXUS file: the data block ends without a MATRIX"},
      {"begin taxa; dimensions ntax=4; end; begin characters; dimensions nchar=2;",
       "Error reading NEXUS file: the characters block ends without a MATRIX"},
      {"begin taxa; dimensions ntax=3; end; begin characters; dimensions nchar=2;",
       "Error reading NEXUS file: expected number of taxa (4 or more)"},
  };
  xolpivot("xwipe;");
  for (const Case& c : cases) {
    auto lines = read(std::string("#NEXUS\n") + c.text + "\n");
    EXPECT_TRUE(has(lines, c.message)) << c.text << "\n" << joined(lines);
    EXPECT_EQ(datatag, 0u) << c.text;
    EXPECT_EQ(reading_nexus_file, 0);
    read(kFourTaxa);
    ASSERT_NE(datatag, 0u);
    lines = read(std::string("#NEXUS\n") + c.text + "\n");
    EXPECT_EQ(has(lines, c.message), c.message != none) << c.text << "\n" << joined(lines);
    EXPECT_NE(datatag, 0u) << c.text;
    xolpivot("xwipe;");
  }
}

// Errors end the import with the message given; the table gives the file
// text after "#NEXUS\n" and a part of the message line.
TEST_F(NexusImport, ErrorsAreReported) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"begin data; dimensions ntax=3 nchar=2;", "Error reading NEXUS file: expected number of taxa (4 or more)"},
      {"begin data; format datatype=dna;", "Error reading NEXUS file: must set \"ntax\" and \"nchar\""},
      {"begin data; dimensions ntax=4 nchar=2; format datatype=codons;",
       "Error reading NEXUS file: expected strings \"dna,\" \"proteins,\" or \"standard\" after \"datatype\""},
      {"begin data; dimensions ntax", "Error reading NEXUS file: expected '=' after \"ntax\""},
      {"begin data; dimensions ntax=4 nchar=2; matrix A 01 B 0x C 00 D 00;",
       "Found alien symbol for taxon 2 (B), char. 2: 'x'"},
      {"begin data; dimensions ntax=4 nchar=2; format datatype=dna; matrix A .C B AC C AC D AC;",
       "Can't use \".\" for the first taxon"},
      {"begin data; dimensions ntax=4 nchar=2; format interleave; matrix\nA 0\nB 0\nA 1\n",
       "Error reading block 1: each taxon can appear only once - A appears twice"},
      {"begin data; dimensions ntax=4 nchar=2; format interleave; matrix\nA 01\nB 01\n;",
       "Only 2 taxon names defined: a matrix needs 4 taxa or more"},
      {"begin data; dimensions ntax=4 nchar=4; format interleave; matrix\nA 00\nB 000\n",
       "Error reading block 1: too many chars. for B"},
      {"begin data; dimensions ntax=4 nchar=4; format interleave; matrix\nA 00\nB 0\n",
       "Error reading block 1: too few chars. for B"},
      {"begin data; dimensions ntax=4 nchar=2; format interleave; matrix\nA 0\nB 0\nC 0\nD 0\n\nE 1\n",
       "All taxon names already defined"},
      {"begin data; dimensions ntax=4 nchar=2; format interleave; matrix\nA 00 B 00\n",
       "(last ch.) should be followed by newline"},
  };
  for (const Case& c : cases) {
    const auto lines = read(std::string("#NEXUS\n") + c.text + "\n");
    EXPECT_TRUE(mentions(lines, c.message)) << c.text << "\n" << joined(lines);
    EXPECT_EQ(reading_nexus_file, 0);
    EXPECT_EQ(ignore_eof_msg, 0);
  }
}

// A sequential matrix that ends before its ntax rows, or inside a row, is
// refused with the alien ";" and a line that says the matrix ended early.
TEST_F(NexusImport, MatrixEndingEarlyIsNamed) {
  struct Case {
    const char* matrix;
    const char* alien;
    const char* early;
  } cases[] = {
      {"A 0000\nB 0011\nC 0110\nD 1110\n;", "Found alien symbol for taxon 5 (), char. 1: ';'",
       "The matrix ended early: it holds 4 rows, and ntax is 5"},
      {"A 0000\nB 0011\nC 0110\nD 11\n;", "Found alien symbol for taxon 4 (D), char. 3: ';'",
       "The matrix ended early: the row of taxon 4 (D) holds 2 of its 4 characters"},
  };
  for (const Case& c : cases) {
    const auto lines =
        read(std::string("#NEXUS\nbegin data; dimensions ntax=5 nchar=4;\nmatrix\n") + c.matrix + "\nend;\n");
    EXPECT_TRUE(has(lines, c.alien)) << c.matrix << "\n" << joined(lines);
    EXPECT_TRUE(has(lines, c.early)) << c.matrix << "\n" << joined(lines);
    EXPECT_EQ(datatag, 0u);
  }
  // Any other alien symbol gets no such line.
  const auto lines = read("#NEXUS\nbegin data; dimensions ntax=4 nchar=2; matrix A 01 B 0x C 00 D 00;\n");
  EXPECT_FALSE(mentions(lines, "ended early")) << joined(lines);
}

// An error in the matrix after a data set was replaced says that none is
// loaded now; with no data set loaded before, the error has no such line.
TEST_F(NexusImport, ErrorInMatrixSaysNoDataAreLoaded) {
  const std::string bad = "#NEXUS\nbegin data; dimensions ntax=4 nchar=2; matrix A 01 B 0x C 00 D 00;\n";
  auto lines = read(bad);
  EXPECT_TRUE(has(lines, "Found alien symbol for taxon 2 (B), char. 2: 'x'")) << joined(lines);
  EXPECT_FALSE(has(lines, "No data are loaded now")) << joined(lines);
  read(kFourTaxa);
  ASSERT_NE(datatag, 0u);
  lines = read(bad);
  EXPECT_TRUE(has(lines, "Found alien symbol for taxon 2 (B), char. 2: 'x'")) << joined(lines);
  EXPECT_TRUE(has(lines, "No data are loaded now")) << joined(lines);
  EXPECT_EQ(datatag, 0u);
}

// An error before MATRIX leaves the loaded data set as it was.
TEST_F(NexusImport, ErrorBeforeMatrixKeepsLoadedData) {
  read(kFourTaxa);
  ASSERT_NE(datatag, 0u);
  read("#NEXUS\nbegin data; dimensions ntax=3 nchar=900; format datatype=protein;\n");
  EXPECT_NE(datatag, 0u);
  EXPECT_EQ(nt, 4);
  EXPECT_EQ(nc, 6);
  EXPECT_EQ(data_type, 1);
  EXPECT_EQ(celldim, 2);
}

TEST_F(NexusImport, CharacterSettingsFromAssumptionsAndTopLevel) {
  const auto lines = read_with(
      "begin assumptions;\n"
      "  options deftype=unord;\n"
      "  usertype sm (stepmatrix) = 3\n   0 1 2\n   9 2 i\n   - - 3\n   4 5 0;\n"
      "  ctype ord: 1-3, unord: 4 6;\n"
      "  ctype sm: 5;\n"
      "  weights 3: 1 2, 7: 4-.;\n"
      "  exclude 3-;\n"
      "  include 6;\n"
      "end;\n"
      "undelete 2;\n");
  ASSERT_NE(datatag, 0u) << joined(lines);
  EXPECT_TRUE(has(lines, "Ordered characters: 1 2 3")) << joined(lines);
  EXPECT_TRUE(has(lines, "Type \"sm\" characters: 5")) << joined(lines);
  EXPECT_TRUE(has(lines, "Character weight 7: 4 5 6")) << joined(lines);
  EXPECT_EQ(charcodes[0].additive, 1);
  EXPECT_EQ(charcodes[2].additive, 1);
  EXPECT_EQ(charcodes[3].additive, 0);
  EXPECT_EQ(charcodes[0].weight, 3);
  EXPECT_EQ(charcodes[5].weight, 7);
  EXPECT_EQ(charcodes[1].active, 1);
  EXPECT_EQ(charcodes[2].active, 0);
  EXPECT_EQ(charcodes[4].active, 0);
  EXPECT_EQ(charcodes[5].active, 1);
  EXPECT_EQ(nexus_usertype_count, 1);
  EXPECT_STREQ(stepmatrixname[0], "sm");
  EXPECT_EQ(stepmatrix[0][0][0], 0);  // diagonal always 0
  EXPECT_EQ(stepmatrix[0][0][1], 2);
  EXPECT_EQ(stepmatrix[0][0][2], 32767);
  EXPECT_EQ(stepmatrix[0][1][0], 0);
  EXPECT_EQ(stepmatrix[0][2][1], 5);
  EXPECT_EQ(charcodes[4].sankoff, 1);
  ASSERT_NE(charcodes[4].costs, nullptr);
  EXPECT_EQ(charcodes[4].costs[2][0], 4);
  // The saved copy holds the file's settings.
  EXPECT_EQ(oldccodes[0].additive, 1);
  EXPECT_EQ(oldccodes[2].active, 0);
}

TEST_F(NexusImport, TaxonDeletion) {
  const std::string six =
      "#NEXUS\nbegin data; dimensions ntax=6 nchar=2;\nmatrix\n"
      "Alpha 00\nBeta 01\nGamma 11\nGalago 10\nDelta 11\nEps 10\n;\nend;\n";
  auto lines = read(six + "delete ga;\n");
  EXPECT_TRUE(has(lines, "Deleting: 3 4")) << joined(lines);
  EXPECT_EQ(taxact[1], 1);
  EXPECT_EQ(taxact[2], 0);
  EXPECT_EQ(taxact[3], 0);
  EXPECT_EQ(taxact[4], 1);
  lines = read(six + "delete 3-;\nundelete 2;\n");
  EXPECT_TRUE(has(lines, "Cannot have less than 4 active taxa")) << joined(lines);
  for (int t = 0; t < nt; ++t) EXPECT_EQ(taxact[t], 1);
  lines = read(six + "delete all;\n");
  EXPECT_TRUE(has(lines, "Cannot deactivate Alpha (it is current outgroup)")) << joined(lines);
}

TEST_F(NexusImport, SettingErrors) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"exclude one;", "Expecting character number"},
      {"exclude 7;", "No character 7"},
      {"delete Homo;", "No taxon named Homo"},
      {"ctype sm: 1;", "Error reading NEXUS file: type sm is not defined"},
      {"ctype ;", "Expected character type after \"ctype\""},
      {"ctype ord 1;", "Error reading NEXUS file: expected ':' after ord"},
      {"weights : 1;", "Error reading NEXUS file: expected character weight"},
      {"weights 2 1;", "Error reading NEXUS file: expected ':' after character weight"},
      {"weights 0: 1;", "Error reading NEXUS file: character weight must be between 1 and 1000"},
      {"begin assumptions; usertype = 2 0 1 - 1 1 -;", "Error reading NEXUS file: expected name of usertype"},
      {"begin assumptions; usertype u = 2 0 x 0 1 1 0;", "Error reading NEXUS file: expected list of (single) states"},
      {"begin assumptions; usertype u = 2 0 1 0 q 1 0;", "Error reading NEXUS file: expected cost"},
      {"begin assumptions; usertype u = 33;", "Error reading NEXUS file: can' define usertypes over 32 states"},
  };
  for (const Case& c : cases) {
    const auto lines = read_with(std::string(c.text) + "\n");
    EXPECT_TRUE(has(lines, c.message)) << c.text << "\n" << joined(lines);
  }
  // A user type defined before the last matrix is forgotten there.
  const auto lines = read(std::string("#NEXUS\nbegin assumptions; usertype early = 2 0 1 - 1 1 -; end;\n") +
                          (kFourTaxa + 7) + "ctype early: 1;\n");
  EXPECT_TRUE(has(lines, "Error reading NEXUS file: type early is not defined")) << joined(lines);
}

// Files written by other programs.
TEST_F(NexusImport, RealFiles) {
  struct Case {
    const char* file;
    int taxa, characters, type;
    const char* first;
  };
  const Case cases[] = {
      {"primates-dna.nex", 12, 898, 2, "Tarsius_syrichta"},
      {"chloroplast-protein.nex", 19, 5144, 4, "Trico"},
  };
  for (const Case& c : cases) {
    const auto lines = read_file((kFixtures / c.file).string());
    ASSERT_NE(datatag, 0u) << c.file << "\n" << joined(lines);
    EXPECT_TRUE(has(lines, "Closing NEXUS file")) << joined(lines);
    EXPECT_EQ(nt, c.taxa);
    EXPECT_EQ(nc, c.characters);
    EXPECT_EQ(data_type, c.type);
    EXPECT_STREQ(taxname[0], c.first);
    EXPECT_EQ(charcodes[nc - 1].block, nblocks);
  }
}

// Comments nest: the first "]" inside a comment ends only the inner one,
// in the header of a file as in a TREES block holding trees in a comment.
TEST_F(NexusImport, CommentsNest) {
  auto lines = read("#NEXUS\n[Sequences written by a tool [NHap = 22] with 22 haplotypes, i.e. all of them]\n" +
                    std::string(kFourTaxa + 7) + "[! shown [with a note] whole]\n");
  ASSERT_NE(datatag, 0u) << joined(lines);
  EXPECT_TRUE(has(lines, " shown [with a note] whole")) << joined(lines);
  lines = read_with(
      "begin trees;\n[ trees of an earlier run:\n  tree old1 = ((Alpha,Beta),(Gamma,Delta)); [run 1]\n"
      "  tree old2 = ((Alpha,Gamma),(Beta,Delta)); [run 2]\n  tree old3 = ((Alpha,Delta),(Beta,Gamma));\n]\n"
      "tree t1 = [&R] ((Alpha,Beta),(Gamma,Delta));\ntree t2 = ((Alpha,Gamma),(Beta,Delta));\nend;\n");
  EXPECT_TRUE(has(lines, "Read 2 trees (0-1) from NEXUS file")) << joined(lines);
  EXPECT_EQ(trees_in_mem, 2);
}

// Data types: RNA reads as DNA (U as T), NUCLEOTIDE as DNA, RESTRICTION as
// standard data; continuous, mixed, transposed and unlabelled matrices are
// refused with what they are, and passed over when another matrix follows.
TEST_F(NexusImport, DataTypes) {
  const std::string dna = "matrix A ACGT B ACGG C ACTT D AGTT;\nend;\n";
  read("#NEXUS\nbegin data; dimensions ntax=4 nchar=4; format datatype=dna;\n" + dna);
  ASSERT_NE(datatag, 0u);
  std::vector<uint32_t> want;
  for (int t = 0; t < nt; ++t)
    for (int c = 0; c < nc; ++c) want.push_back(matrix_cell(t, c));
  for (const char* type : {"RNA", "Nucleotide"}) {
    std::string rows = dna;
    if (type[0] == 'R') std::replace(rows.begin(), rows.end(), 'T', 'U');
    const auto lines =
        read(std::string("#NEXUS\nbegin data; dimensions ntax=4 nchar=4; format datatype=") + type + ";\n" + rows);
    ASSERT_NE(datatag, 0u) << type << "\n" << joined(lines);
    std::vector<uint32_t> got;
    for (int t = 0; t < nt; ++t)
      for (int c = 0; c < nc; ++c) got.push_back(matrix_cell(t, c));
    EXPECT_EQ(got, want) << type;
    EXPECT_EQ(celldim, 1) << type;
  }
  read("#NEXUS\nbegin data; dimensions ntax=4 nchar=3; format datatype=restriction; matrix A 010 B 011 C 110 D 100;\n");
  ASSERT_NE(datatag, 0u);
  EXPECT_EQ(matrix_cell(1, 2), 2u);
  struct Case {
    const char* format;
    const char* message;
    const char* skipped;
  };
  const Case cases[] = {
      {"datatype=continuous", "continuous matrices (DATATYPE=CONTINUOUS) are not read", "(DATATYPE=CONTINUOUS)"},
      {"datatype=mixed(dna:1-2,standard:3-4)", "matrices of mixed data types (DATATYPE=MIXED) are not read",
       "(DATATYPE=MIXED)"},
      {"transpose", "transposed matrices (FORMAT TRANSPOSE) are not read", "(FORMAT TRANSPOSE)"},
      {"labels=no", "(FORMAT NOLABELS) are not read", "(FORMAT NOLABELS)"},
  };
  for (const Case& c : cases) {
    const std::string block = std::string("begin characters; dimensions ntax=4 nchar=2; format ") + c.format +
                              "; matrix A 1.5 2 B 1 2 C 0 0 D 3 1; end;\n";
    xolpivot("xwipe;");
    auto lines = read("#NEXUS\n" + block);
    EXPECT_TRUE(has(lines, std::string("Error reading NEXUS file: ") + c.message) || mentions(lines, c.message))
        << c.format << "\n"
        << joined(lines);
    EXPECT_EQ(datatag, 0u) << c.format;
    // Another matrix after it is read.
    lines = read("#NEXUS\n" + block + "begin data; dimensions ntax=4 nchar=4; format datatype=dna;\n" + dna);
    ASSERT_NE(datatag, 0u) << c.format << "\n" << joined(lines);
    EXPECT_TRUE(mentions(lines, std::string("CHARACTERS block ") + c.skipped)) << c.format << "\n" << joined(lines);
  }
}

// The parts of a file that the program does not use are passed over and
// named in one warning when the file closes: blocks, the commands of DATA,
// SETS, ASSUMPTIONS and TREES blocks it does not read, user types and
// character types it has not, and the matrices after the first one.
TEST_F(NexusImport, UnusedPartsAreNamedInOneWarning) {
  const auto lines = read(
      "#NEXUS\nbegin data; dimensions ntax=4 nchar=6; format datatype=dna;\n"
      "charstatelabels 1 matrix_head / small large, 2 format / a b;\nblockid WM1;\n"
      "matrix A ACGTAA B ACTTAA C AGTTAC D TGTTAC;\nend;\n"
      "begin data; dimensions ntax=4 nchar=1; matrix A 0 B 1 C 1 D 0; end;\n"
      "begin sets; charpartition p = a: 1-3, b: 4-6; end;\n"
      "begin assumptions; options deftype=unord; usertype t (cstree) = ((0,1)2);\n"
      "usertype r (stepmatrix) = 2 0 1 . 0.5 0.5 .; ctype dollo.up: 1, t: 2, ord: 3; end;\n"
      "begin codons; codonposset * c = N: 1-6; end;\n"
      "begin trees; title T; tree t = ((A,B),(C,D)); end;\n");
  ASSERT_NE(datatag, 0u) << joined(lines);
  EXPECT_EQ(nc, 6);
  EXPECT_STREQ(taxname[0], "A");
  EXPECT_EQ(charcodes[2].additive, 1);
  EXPECT_EQ(charcodes[0].additive, 0);
  EXPECT_EQ(trees_in_mem, 1);
  EXPECT_TRUE(has(
      lines,
      "Skipped in data.nex, as the program does not use them: CHARSTATELABELS (DATA block), "
      "BLOCKID (DATA block), CHARPARTITION (SETS block), OPTIONS (ASSUMPTIONS block), USERTYPE t (CSTREE), USERTYPE r "
      "(costs that are not whole numbers), CTYPE dollo.up, CTYPE t, CODONS block, 1 more matrix "
      "(the first one is read)"))
      << joined(lines);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "WARNING:"), 1) << joined(lines);
}

// Blocks that link to the TAXA and CHARACTERS blocks by title: a CHARACTERS
// block takes the number of its rows from the TAXA block it links to, and
// blocks that belong to other taxa or another matrix are passed over.
TEST_F(NexusImport, LinkedBlocks) {
  const auto lines = read(
      "#NEXUS\nbegin taxa; title Main; dimensions ntax=5; taxlabels A B C D E; end;\n"
      "begin taxa; title Other; dimensions ntax=4; taxlabels P Q R S; end;\n"
      "begin characters; title 'Main matrix'; link taxa = Main; dimensions nchar=2;\n"
      "matrix A 01 B 11 C 10 D 00 E 01; end;\n"
      "begin characters; link taxa = Other; dimensions nchar=1; matrix P 0 Q 0 R 1 S 1; end;\n"
      "begin assumptions; link characters = 'Main matrix'; exclude 1; end;\n"
      "begin assumptions; link characters = Second; exclude 2; end;\n"
      "begin trees; link taxa = Other; tree t = ((P,Q),(R,S)); end;\n"
      "begin trees; link taxa = Main; tree t = ((A,B),(C,(D,E))); end;\n");
  ASSERT_NE(datatag, 0u) << joined(lines);
  EXPECT_EQ(nt, 5);
  EXPECT_EQ(charcodes[0].active, 0);
  EXPECT_EQ(charcodes[1].active, 1);
  EXPECT_EQ(trees_in_mem, 1);
  EXPECT_TRUE(mentions(lines, "ASSUMPTIONS block of another matrix, TREES block of other taxa, 1 more matrix"))
      << joined(lines);
}

// CHARSET and TAXSET define sets that later lists name: ranges with steps,
// "." for the last item, names that start with digits, sets within sets.
TEST_F(NexusImport, NamedSets) {
  const std::string six =
      "#NEXUS\nbegin data; dimensions ntax=5 nchar=12; format datatype=dna;\nmatrix\n"
      "Alpha ACGTACGTACGT\nBeta ACGTACGTACGA\nGamma ACGTACGTACTT\nDelta ACGTACGTAGTT\nEps ACGTACGTAGTA\n;\nend;\n";
  auto lines = read(six +
                    "begin sets; charset 3rdpos = 3-9\\3 10-.\\3; charset Ends = 1 .; charset both = 3rdpos ends;\n"
                    "taxset far = Delta Eps; end;\n"
                    "begin paup; exclude both; delete far; end;\n");
  ASSERT_NE(datatag, 0u) << joined(lines);
  EXPECT_TRUE(has(lines, "Excluding: 1 3 6 9 10 12")) << joined(lines);
  EXPECT_TRUE(has(lines, "Deleting: 4 5")) << joined(lines);
  // A set that names what the program cannot resolve is passed over.
  lines = read(six + "begin sets; charset labels = head tail; end;\n");
  EXPECT_TRUE(mentions(lines, "CHARSET labels")) << joined(lines);
}

// An error in a sequential matrix names the line where a row holds more
// or fewer cells than NCHAR, besides the line where reading stopped.
TEST_F(NexusImport, RowLengthsNameTheirLines) {
  struct Case {
    const char* rows;
    const char* note;
  };
  const Case cases[] = {
      {"Alpha ACGTACGTACGT\nBeta  ACGTACGTACGT\nGamma ACGTACGTACGTAC\nDelta ACGTACGTACGT\n",
       "Line 8 holds more than the 12 characters of the row of taxon 3 (Gamma): it goes on with \"AC\", read as the "
       "name of taxon 4"},
      {"Alpha ACGTACGTACGT\nBeta  ACGTACGTAC\nEps   ACGTACGTACGT\nDelta ACGTACGTACGT\n",
       "Line 7 holds 10 of the 12 characters of the row of taxon 2 (Beta); the row goes on on the next line"},
  };
  for (const Case& c : cases) {
    const auto lines =
        read(std::string("#NEXUS\nbegin data;\ndimensions ntax=4 nchar=12;\nformat datatype=dna;\nmatrix\n") + c.rows +
             ";\nend;\n");
    EXPECT_TRUE(has(lines, c.note)) << c.rows << "\n" << joined(lines);
    EXPECT_TRUE(mentions(lines, "Error reading line ")) << joined(lines);
  }
}

// Names beyond the name size: the warning says how many characters are kept.
TEST_F(NexusImport, LongNamesSayWhatIsKept) {
  const auto lines = read(
      "#NEXUS\nbegin data; dimensions ntax=4 nchar=1; matrix\n"
      "A_name_of_thirty_three_characters 0 B 1 C 1 D 0;\nend;\n");
  EXPECT_TRUE(has(lines, "Taxon names with more than 31 characters will be cut to their first 31")) << joined(lines);
  EXPECT_STREQ(taxname[0], "A_name_of_thirty_three_characte");
}

// A step matrix with "." on its diagonal, as other programs write it.
TEST_F(NexusImport, StepMatrixWithDotsOnTheDiagonal) {
  const auto lines = read_with(
      "begin assumptions; usertype sm (stepmatrix) = 3\n 0 1 2\n . 1 2\n 1 . i\n 2 3 .;\n"
      "ctype sm: 1; end;\n");
  EXPECT_TRUE(has(lines, "Type \"sm\" characters: 1")) << joined(lines);
  EXPECT_EQ(stepmatrix[0][0][1], 1);
  EXPECT_EQ(stepmatrix[0][1][2], 32767);
  EXPECT_EQ(stepmatrix[0][2][1], 3);
}

// A number written with an exponent is refused whole wherever the importer
// reads digits, and nothing after it is read as another keyword or value.
TEST_F(NexusImport, ExponentNumbersAreRefusedWhole) {
  struct Case {
    bool after_matrix;  // the text follows the four-taxon matrix
    const char* text;
    const char* word;  // the number as the refusal quotes it
  };
  const Case cases[] = {
      {false, "begin data; dimensions ntax=4e0 nchar=2;", "4e0"},
      {false, "begin data; dimensions ntax=4 nchar=2E+0;", "2E+0"},
      {true, "weights 2e1: 1;", "2e1:"},  // the word is quoted up to a blank or ";"
      {true, "exclude 1-2e0;", "2e0"},
      {true, "begin assumptions; usertype u = 2e0 0 1 - 1 1 -;", "2e0"},
      {true, "begin assumptions; usertype u = 2 0 1 - 1e0 1 -;", "1e0"},
      {true, "begin assumptions; usertype u = 2 0 1 - 2.5e-1 1 -;", "2.5e-1"},
  };
  for (const Case& c : cases) {
    const auto lines =
        c.after_matrix ? read_with(std::string(c.text) + "\n") : read(std::string("#NEXUS\n") + c.text + "\n");
    EXPECT_TRUE(mentions(lines, std::string("cannot read \"") + c.word + "\"")) << c.text << "\n" << joined(lines);
    EXPECT_EQ(nexus_usertype_count, 0) << c.text;
    EXPECT_EQ(reading_nexus_file, 0);
    for (int ch = 0; datatag && ch < nc; ++ch) {
      EXPECT_EQ(charcodes[ch].weight, 1) << c.text;
      EXPECT_TRUE(charcodes[ch].active) << c.text;
    }
  }
}

}  // namespace
