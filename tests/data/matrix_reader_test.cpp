// Tests of the native matrix reader and the dataset memory: data files are
// written to a scratch folder and read with procedure through the real
// command loop; the cells, names and settings left in the dataset are then
// inspected directly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"
#include "links/links.h"
#include "optim/optim.h"
#include "output/output.h"
#include "program/program.h"
#include "tests/support/test_files.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

// Fixture that reads matrices from a scratch file through the command loop. The settings it fixes
// are globals that decide how symbols turn into cells, so they are set again for every case, and
// cases that need another cell width or data type change them before reading.
class MatrixReading : public InterpreterTest {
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
    // The defaults are two-byte cells with 16 states, numeric data, gaps read as missing, and
    // names of up to 31 letters.
    set_cells(2);
    data_type = 1;
    read_gaps_as_missing = 1;
    Namesize = 32;
  }

  // The cell width that nstates would set.
  static void set_cells(int bytes) {
    // A cell has one bit per state, so 1, 2 or 4 bytes give 8, 16 or 32 states. The symbol tables
    // depend on the width and must be rebuilt after it changes.
    celldim = bytes;
    maxstate = 8 * bytes;
    initialize_mask();
  }

  // Reads text as a data file; the lines printed, trailing blanks cut.
  std::vector<std::string> read(const std::string& text) {
    const std::string path = scratch.write("data.xol", text);
    // Clearing the window first means the returned lines belong to this read alone, also when a
    // case reads several files. The scratch file is written anew under the same name.
    window.shown.clear();
    xolpivot(("procedure " + path + ";").c_str());
    return window.lines();
  }
};

// ---------------------------------------------------------------------------
// Plain rows
// ---------------------------------------------------------------------------

TEST_F(MatrixReading, PlainNumericMatrixWithPolymorphismsAndRowsOverLines) {
  // Blanks between cells are optional, and both a row and a bracket may run over line ends. Delta
  // therefore reads as 1, [012], F, 1, 0, and its second cell is 1 + 2 + 4 = 7.
  const auto lines = read(
      "xread\n'A title'\n5 4\n"
      "Alpha 0 1 2 3 4\n"
      "Beta [01] - * ? A\n"
      "Gamma 00\n000\n"
      "Delta 1\n[0 1\n 2]F10\n;\n");
  EXPECT_TRUE(has(lines, "A title")) << joined(lines);
  EXPECT_TRUE(has(lines, "Matrix (5x4, 16 states). Memory required for data: 0.02 Mbytes")) << joined(lines);
  ASSERT_NE(datatag, 0u);
  EXPECT_NE(datonlytag, 0u);
  EXPECT_EQ(nt, 4);
  EXPECT_EQ(nc, 5);
  // Four taxa give 2 * 4 - 1 = 7 nodes, and the root is the last of them, number 6.
  EXPECT_EQ(nodz, 7);
  EXPECT_EQ(root, 6);
  EXPECT_STREQ(taxname[3], "Delta");
  // The name after the last taxon is null.
  EXPECT_EQ(taxname[4], nullptr);
  EXPECT_EQ(matrix_cell(0, 4), 1u << 4);
  EXPECT_EQ(matrix_cell(1, 0), 3u);
  // The gap is stored as missing because of the setting made in SetUp, while "*" keeps a value of
  // its own.
  EXPECT_EQ(matrix_cell(1, 1), MISSING);
  EXPECT_EQ(matrix_cell(1, 2), INAPPSET);
  EXPECT_EQ(matrix_cell(1, 3), MISSING);
  EXPECT_EQ(matrix_cell(1, 4), 1u << 10);
  EXPECT_EQ(matrix_cell(2, 4), 1u);
  EXPECT_EQ(matrix_cell(3, 1), 7u);
  EXPECT_EQ(matrix_cell(3, 2), 1u << 15);
  EXPECT_EQ(matrix_cell(3, 4), 1u);
  for (int c = 0; c < nc; ++c) {
    EXPECT_EQ(charcodes[c].datatype, 1);
    EXPECT_EQ(charcodes[c].block, 0);
    EXPECT_EQ(charcodes[c].weight, 1);
    EXPECT_EQ(charcodes[c].active, 1);
  }
  // A matrix without "&" has no blocks, and its characters carry block number 0.
  EXPECT_EQ(nblocks, 0);
  EXPECT_EQ(outgroup, 0);
  // The ancestral states are the row of taxon 0 itself, the outgroup after a read, and not a copy
  // of it.
  EXPECT_EQ(ancstates, matrix[0]);
  EXPECT_EQ(dataname, scratch.path("data.xol"));
  EXPECT_EQ(maxtrees, 100);
  EXPECT_EQ(trees_in_mem, 0);
  EXPECT_STREQ(taxgroupname[31], "Group_31");
  EXPECT_STREQ(chargroupname[0], "Group_0");
}

TEST_F(MatrixReading, OneByteCellsHaveEightStates) {
  // With eight states, 7 is the highest symbol and takes the top bit, 0x80. "*" is the same byte
  // without that bit, and "?" has all eight bits set.
  set_cells(1);
  read("xread 2 4\nA 07\nB 0*\nC 0?\nD 0-\n;\n");
  ASSERT_NE(datatag, 0u);
  EXPECT_EQ(matrix_cell(0, 1), 0x80u);
  EXPECT_EQ(matrix_cell(1, 1), 0x7fu);
  EXPECT_EQ(matrix_cell(2, 1), 0xffu);
  // State 8 would need a ninth bit, so it is refused. The message counts taxa and characters from
  // 0 but speaks of block 1 even for a plain matrix, and the data set read before is gone too.
  const auto lines = read("xread 2 4\nA 08\nB 00\nC 00\nD 00\n;\n");
  EXPECT_TRUE(has(lines, "Found alien symbol for taxon 0 (A), char. 1 (block 1): '8'")) << joined(lines);
  EXPECT_EQ(datatag, 0u);
}

TEST_F(MatrixReading, FourByteCellsReadUpToStateThirtyOne) {
  set_cells(4);
  // Letters continue after the digits: A is 10, G is 16 and V is 31, in either case. X is not
  // state 33 but stands for all 32 bits.
  read("xread 3 4\nA 0Vx\nB GgX\nC 000\nD 000\n;\n");
  ASSERT_NE(datatag, 0u);
  EXPECT_EQ(matrix_cell(0, 1), 1u << 31);
  EXPECT_EQ(matrix_cell(0, 2), 0xffffffffu);
  EXPECT_EQ(matrix_cell(1, 0), 1u << 16);
  EXPECT_EQ(matrix_cell(1, 1), 1u << 16);
}

// Names: cut to Namesize - 1 with one warning, "+", "/" and "-" made "_".
TEST_F(MatrixReading, LongNamesAreCutAndSymbolsChanged) {
  // Eight bytes hold seven letters and the end mark. "A+b/c-d" just fits, and the two long names
  // still differ in their seventh letter after the cut.
  Namesize = 8;
  window.shown.clear();
  xolpivot("xread 1 4\nA+b/c-d 0\nLongername 0\nLongerstill 1\nD 1\n;\n");
  const auto lines = window.lines();
  ASSERT_NE(datatag, 0u) << joined(lines);
  EXPECT_STREQ(taxname[0], "A_b_c_d");
  EXPECT_STREQ(taxname[1], "Longern");
  EXPECT_STREQ(taxname[2], "Longers");
  const std::string all = joined(lines);
  EXPECT_NE(all.find("Symbol '-' in taxon names will be changed to '_' (=underscore)."), std::string::npos) << all;
  EXPECT_NE(all.find("Taxon names over 7 letters will be cut to their first 7"), std::string::npos) << all;
  // One warning covers the changed symbols and one the cut names, although two names were cut.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "WARNING:"), 2) << all;
}

// ---------------------------------------------------------------------------
// Sequences
// ---------------------------------------------------------------------------

TEST_F(MatrixReading, DnaBlockReadsIupacCodesGapsAndTheMatchSymbol) {
  // The bases are bits in the order A, G, C, T, with the values 1, 2, 4 and 8, and ambiguity codes
  // are sums: R is 1 + 2 = 3, Y is 4 + 8 = 12, and [AC] is 5. The match symbol copies the cell of
  // the first taxon, so t1 starts with A. The format in the block overrides the numeric data type
  // set in SetUp.
  const auto lines = read(
      "xread 6 4\n&[dna]\n"
      "t0 ACGTRN\n"
      "t1 ..-[AC]?*\n"
      "t2 u-y.WN\n"
      "t3 TCGTAA\n;\n");
  ASSERT_NE(datatag, 0u) << joined(lines);
  EXPECT_EQ(matrix_cell(0, 0), 1u);
  EXPECT_EQ(matrix_cell(0, 2), 2u);   // G
  EXPECT_EQ(matrix_cell(0, 4), 3u);   // R = A G
  EXPECT_EQ(matrix_cell(1, 0), 1u);   // match
  EXPECT_EQ(matrix_cell(1, 2), 15u);  // a gap reads as N
  EXPECT_EQ(matrix_cell(1, 3), 5u);
  EXPECT_EQ(matrix_cell(1, 5), 0x7fu);
  EXPECT_EQ(matrix_cell(2, 0), 8u);   // U
  EXPECT_EQ(matrix_cell(2, 2), 12u);  // Y = C T
  EXPECT_EQ(charcodes[0].datatype, 2);
  EXPECT_EQ(charcodes[1].datatype, 2);
  EXPECT_EQ(charcodes[0].block, 1);
  EXPECT_EQ(nblocks, 1);
  EXPECT_EQ(types_read, 2);
}

TEST_F(MatrixReading, GapsAsAStateAndTrimming) {
  // Trimming turns the gaps before the first base and after the last one into missing cells.
  // "--A--" keeps no gap at all, while the inner gaps of "A-A-A" stay as states.
  const auto lines = read(
      "xread 5 4\n&[dna gaps trimtail trimhead]\n"
      "t0 --A--\n"
      "t1 A-A-A\n"
      "t2 AAAA-\n"
      "t3 -AAAA\n;\n");
  ASSERT_NE(datatag, 0u) << joined(lines);
  // The format word changes the global setting, not just this block.
  EXPECT_EQ(read_gaps_as_missing, 0);
  // The gap is the fifth state, after the four bases, so its bit is 1 << 4; the symbol table holds
  // "-" at index 4 to match.
  const uint32_t gap = 16;
  EXPECT_EQ(matrix_cell(0, 0), MISSING);
  EXPECT_EQ(matrix_cell(0, 1), MISSING);
  EXPECT_EQ(matrix_cell(0, 3), MISSING);
  EXPECT_EQ(matrix_cell(1, 1), gap);
  EXPECT_EQ(matrix_cell(1, 3), gap);
  EXPECT_EQ(matrix_cell(2, 4), MISSING);
  EXPECT_EQ(matrix_cell(3, 0), MISSING);
  EXPECT_EQ(dna_mask[4], '-');
}

TEST_F(MatrixReading, ProteinsNeedFourByteCells) {
  // Residues use the bits 0 to 20, which do not fit the 16 states of a two-byte cell, so the read
  // is refused until the cells are wider.
  auto lines = read("xread 2 4\n&[prot]\nA AC\nB AC\nC AC\nD AC\n;\n");
  EXPECT_TRUE(has(lines, "To read data as protein, must set nstates to 32 before reading matrix")) << joined(lines);
  set_cells(4);
  lines = read("xread 7 4\n&[prot]\nA AY-*XB1\nB ..UZ?N5\nC AAAAAA0\nD AAAAAA0\n;\n");
  ASSERT_NE(datatag, 0u) << joined(lines);
  // Bits 0 to 20 together, the value of a gap or "*" here. X is wider, with all 32 bits set.
  const uint32_t any = (1u << 21) - 1;
  EXPECT_EQ(matrix_cell(0, 1), 1u << 19);  // Y
  EXPECT_EQ(matrix_cell(0, 2), any);       // a gap reads as any residue
  EXPECT_EQ(matrix_cell(0, 3), any);
  EXPECT_EQ(matrix_cell(0, 4), MISSING);                 // X
  EXPECT_EQ(matrix_cell(0, 5), (1u << 2) | (1u << 11));  // B = D N
  EXPECT_EQ(matrix_cell(1, 2), 1u << 20);                // U
  EXPECT_EQ(matrix_cell(1, 3), (1u << 3) | (1u << 13));  // Z = E Q
  EXPECT_EQ(matrix_cell(1, 6), 1u << 5);                 // the digit 5
  // The last column holds digits, so it becomes a numeric character inside the protein block; its
  // neighbours keep the protein type.
  EXPECT_EQ(charcodes[6].datatype, 1);
  EXPECT_EQ(charcodes[0].datatype, 4);
}

// ---------------------------------------------------------------------------
// Continuous characters
// ---------------------------------------------------------------------------

TEST_F(MatrixReading, ContinuousRangesDeviationsAndRescaling) {
  // Continuous cells pack two 16-bit numbers, which takes the full four bytes.
  set_cells(4);
  const auto lines = read(
      "xread 6 4\n&[cont]\n"
      "A 1.5-2.5 2/0.5 1/2 2.3 10\n"
      "B 2 - 1 ? * 0 70\n"
      "C 0 0 0 65 ?\n"
      "D 0 0 0 0 *\n"
      "&[num]\nA 0\nB 1\nC 1\nD 1\n;\n");
  ASSERT_NE(datatag, 0u) << joined(lines);
  // The low half is the minimum and the high half the maximum, both in thousandths: 1.5-2.5 is
  // stored as 1500 and 2500.
  auto cell = [](uint32_t lo, uint32_t hi) { return lo | (hi << 16); };
  EXPECT_EQ(matrix_cell(0, 0), cell(1500, 2500));
  // A slash gives a mean and a deviation, so 2/0.5 is the same range as 1.5-2.5. In the next cell
  // 1/2 would start at -1 and is cut off at 0, giving 0 to 3000.
  EXPECT_EQ(matrix_cell(0, 1), cell(1500, 2500));
  EXPECT_EQ(matrix_cell(0, 2), cell(0, 3000));
  EXPECT_EQ(matrix_cell(0, 3), cell(2300, 2300));
  // The ends of "2 - 1" are put in order, and blanks around the dash are accepted.
  EXPECT_EQ(matrix_cell(1, 0), cell(1000, 2000));
  // A missing value is the range from 0 to 65535, and "*" the one from 0 to 65534. Both lie above
  // 65000, the highest measured value stored, so they stay apart from data.
  EXPECT_EQ(matrix_cell(1, 1), 0xffff0000u);
  EXPECT_EQ(matrix_cell(1, 2), 0xfffe0000u);
  EXPECT_EQ(matrix_cell(2, 3), cell(65000, 65000));
  // Character 4 held 10 and 70: stored from 0 to 65000 with its scale kept.
  EXPECT_EQ(matrix_cell(0, 4), cell(0, 0));
  // The stored range of 65000 covers the 60 units from 10 to 70. Reading back multiplies by the
  // scale and adds the shift, so 65000 returns 70 again.
  EXPECT_EQ(matrix_cell(1, 4), cell(65000, 65000));
  EXPECT_EQ(matrix_cell(2, 4), 0xffff0000u);
  EXPECT_EQ(matrix_cell(3, 4), 0xfffe0000u);
  ASSERT_NE(cont_scale_back, nullptr);
  EXPECT_DOUBLE_EQ(cont_scale_back[4].shift, 10.0);
  EXPECT_DOUBLE_EQ(give_cont_scale_back(4, 65000), 70.0);
  // The message names taxon B, whose 70 is the first value above 65.
  EXPECT_NE(joined(lines).find("Taxon 1 (B), char. 4 (block 1): continuous characters with"), std::string::npos);
  EXPECT_TRUE(has(lines, "Data were read as mixed types: numeric, and continuous")) << joined(lines);
  // Continuous characters are set to additive by the reader itself; no ccode command is given
  // here.
  for (int c = 0; c < 5; ++c) {
    EXPECT_EQ(charcodes[c].datatype, 8);
    EXPECT_EQ(charcodes[c].continuous, 1);
    EXPECT_EQ(charcodes[c].additive, 1);
  }
  EXPECT_EQ(charcodes[5].datatype, 1);
  // The numeric block can follow the continuous one but could not precede it, as one of the
  // failing matrices further down shows.
  EXPECT_EQ(charcodes[5].block, 2);
}

TEST_F(MatrixReading, UnrescaledContinuousDataGetPlainScales) {
  set_cells(4);
  // The type is set for the whole matrix, so no "&[cont]" line is needed.
  data_type = 8;
  read("xread 2 4\nA 1 2\nB 1 ?\nC 3 1\nD 0.001 0\n;\n");
  ASSERT_NE(datatag, 0u);
  // 0.001 is the smallest step, stored as 1 in both halves.
  EXPECT_EQ(matrix_cell(3, 0), 1u | (1u << 16));
  // The scales exist even though no value here needs rescaling, so reading back 1000 gives 1.0
  // without a special case for the caller.
  ASSERT_NE(cont_scale_back, nullptr);
  EXPECT_DOUBLE_EQ(cont_scale_back[1].scale, 1.0);
  EXPECT_DOUBLE_EQ(give_cont_scale_back(1, 1000), 1.0);
}

// ---------------------------------------------------------------------------
// Blocks
// ---------------------------------------------------------------------------

TEST_F(MatrixReading, BlocksMatchTaxaByNameAndByLeadingPart) {
  // The first block defines the names and later blocks may list them in another order. In block 2
  // "Homo..." gives its state 2 to both Homo taxa, so three rows fill four. In block 3 the four
  // underscores of "Pan____x" end the part that is compared, and the row goes to Pan.
  const auto lines = read(
      "xread 7 4\n"
      "&[num verbose /first]\n"
      "Homo_sapiens 00\nHomo_erectus 01\nPan 10\nGorilla 11\n"
      "&\nGorilla 1\nPan 0\nHomo... 2\n"
      "& [/third]\nPan____x 0123\nGorilla 0000\nHomo_erectus 1111\nHomo_sapiens 2222\n;\n");
  ASSERT_NE(datatag, 0u) << joined(lines);
  EXPECT_TRUE(has(lines, "Block 1: 4 taxa (4 total), 2 characters (2 total)")) << joined(lines);
  EXPECT_EQ(nblocks, 3);
  // State 2 is bit value 4, and it is found in both rows that "Homo..." stands for.
  EXPECT_EQ(matrix_cell(0, 2), 4u);
  EXPECT_EQ(matrix_cell(1, 2), 4u);
  EXPECT_EQ(matrix_cell(2, 2), 1u);
  EXPECT_EQ(matrix_cell(3, 2), 2u);
  EXPECT_EQ(matrix_cell(2, 6), 8u);
  EXPECT_EQ(matrix_cell(0, 6), 4u);
  EXPECT_EQ(charcodes[0].block, 1);
  EXPECT_EQ(charcodes[2].block, 2);
  EXPECT_EQ(charcodes[6].block, 3);
  ASSERT_NE(blockname, nullptr);
  EXPECT_STREQ(blockname[0], "all");
  EXPECT_STREQ(blockname[1], "first");
  // A block without a name has a null entry, so code that prints block names must check for it.
  // Entry 0 is the whole matrix under the name "all".
  EXPECT_EQ(blockname[2], nullptr);
  EXPECT_STREQ(blockname[3], "third");
  EXPECT_EQ(blocks_were_named, 1);
  // The cutting of names is a state of the reading and must not outlast it.
  EXPECT_EQ(cut_name_to, nullptr);
}

// Loose matching compares names by similarity; names that differ only in
// case are the same name without a question.
TEST_F(MatrixReading, LooseMatchingForOneBlock) {
  auto lines =
      read("xread 3 4\n&\nAlpha 00\nBeta 01\nGamma 10\nDelta 11\n&[match]\nDELTA 1\nbeta 1\nalpha 0\nGAMMA 0\n;\n");
  ASSERT_NE(datatag, 0u) << joined(lines);
  EXPECT_EQ(matrix_cell(3, 2), 2u);
  EXPECT_EQ(matrix_cell(0, 2), 1u);
  // Without the match option case counts: "beta" is not Beta and would be a fifth name, but the
  // four declared taxa are all named.
  lines = read("xread 3 4\n&\nAlpha 00\nBeta 01\nGamma 10\nDelta 11\n& beta 1\n;\n");
  EXPECT_TRUE(has(lines, "Error reading block 2: beta ?")) << joined(lines);
  EXPECT_TRUE(has(lines, "All taxon names already defined")) << joined(lines);
}

TEST_F(MatrixReading, FewerTaxaAndCharactersThanDeclaredAreWarnedAndShrunk) {
  // Six taxa and six characters are declared and four by two are given. The matrix shrinks, and
  // the node count and root must follow the new number of taxa: 7 and 6 instead of 11 and 10.
  const auto lines = read("xread 6 6\n&\nA 00\nB 01\nC 10\nD 11\n;\n");
  ASSERT_NE(datatag, 0u) << joined(lines);
  const std::string all = joined(lines);
  EXPECT_NE(all.find("Number of taxa set to 6, but only 4 taxon names defined.\nNumber of taxa will be re-set to 4"),
            std::string::npos)
      << all;
  EXPECT_NE(
      all.find("Number of characters set to 6, but characters 2-5 undefined\nNumber of chars. will be re-set to 2"),
      std::string::npos)
      << all;
  EXPECT_EQ(nt, 4);
  EXPECT_EQ(nodz, 7);
  EXPECT_EQ(root, 6);
  EXPECT_EQ(nc, 2);
  EXPECT_EQ(taxname[4], nullptr);
  // A single undefined character gets the wording for one instead of a range such as "2-5".
  const auto one = read("xread 3 4\n&\nA 00\nB 01\nC 10\nD 11\n;\n");
  EXPECT_NE(joined(one).find("Number of characters set to 3, but character 2 undefined"), std::string::npos)
      << joined(one);
}

// The end of the file after a whole row of a block reads as the ";" that
// ends the matrix, with or without a last line end.
TEST_F(MatrixReading, TheEndOfTheFileEndsABlockMatrix) {
  // Row D must be complete for the end of the file to count as the end of the matrix. A row that
  // stops halfway is still an error, and so is a plain matrix cut short.
  for (const char* end : {"\n", ""}) {
    const auto lines =
        read(std::string("xread 4 4\n&[num]\nA 00\nB 01\nC 10\nD 11\n&[dna]\nA AC\nB AG\nC TT\nD CA") + end);
    ASSERT_NE(datatag, 0u) << joined(lines);
    EXPECT_EQ(nt, 4);
    EXPECT_EQ(nc, 4);
    EXPECT_EQ(nblocks, 2);
    EXPECT_EQ(matrix_cell(3, 1), 2u);
    EXPECT_EQ(matrix_cell(3, 3), 1u);  // A
  }
}

// ---------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------

struct FailedRead {
  // The text is the whole data file, starting with the command itself.
  const char* text;
  int cells;  // cell width in bytes
  int type;   // data type in force
  const char* message;
};

TEST_F(MatrixReading, BadMatricesFailWithTheirMessage) {
  // Rows fail at different stages. The first row of a block fixes its width, so "B 00" after "A
  // 000" is too short, while the first row itself is held against the declared total. In the same
  // way a digit in the first row makes a column numeric, and a base in a later row is then
  // refused.
  const FailedRead cases[] = {
      {"xread 5 3;", 2, 1, "Must specify number of taxa (4 or more)"},
      {"xread;", 2, 1, "Must specify number of characters"},
      {"xread 2 4\nA 00\nB 0%\nC 00\nD 00\n;", 2, 1, "Found alien symbol for taxon 1 (B), char. 1 (block 1): '%'"},
      {"xread 2 4\nA 0[0%]\nB 00\nC 00\nD 00\n;", 2, 1, "Unexpected state reading char. 1 for taxon A: %"},
      {"xread 2 4\nA .A\nB AA\nC AA\nD AA\n;", 2, 2, "The match symbol ('.') cannot be used for taxon 0"},
      {"xread 2 4\n&[dna]\nA 1A\nB AA\nC AA\nD AA\n;", 2, 1, "Taxon B - ch. 0 was alphanumeric for previous taxa!"},
      {"xread 2 4\n&[dna]\nA AA\nB 1A\nC AA\nD AA\n;", 2, 1, "Taxon B - ch. 0 was non-alphanumeric for previous taxa!"},
      {"xread 2 4\n&[cont]\nA 1 x\nB 1 1\nC 1 1\nD 1 1\n;", 4, 1,
       "Taxon 0 (A), char. 1 (block 1): expecting real number; found 'x'"},
      {"xread 2 4\n&[cont]\nA 1 1\nB 1 1\nC 1 1\nD 1 1\n;", 2, 1,
       "To read data as continuous, must set nstates to 32 before reading matrix"},
      {"xread 2 4\n&[num]\nA 0\nB 0\nC 0\nD 0\n&[cont]\nA 1\nB 1\nC 1\nD 1\n;", 4, 1,
       "Continuous characters must precede all other ones!"},
      {"xread 3 4\n&\nA 000\nB 00\nC 000\nD 000\n;", 2, 1, "Error reading block 1: too few chars. for B"},
      {"xread 3 4\n&\nA 000\nB 0000\nC 000\nD 000\n;", 2, 1, "Error reading block 1: too many chars. for B"},
      {"xread 3 4\n&\nA 0000\nB 000\nC 000\nD 000\n;", 2, 1, "Error reading block 1, taxon A: too many characters"},
      {"xread 3 4\n&\nA 000\nB 000\nA 000\nD 000\n;", 2, 1,
       "Error reading block 1: each taxon can appear only once - A appears twice"},
      {"xread 3 4\n&\nA 000\nB 000\nC 000\nD 000\nE 000\n;", 2, 1,
       "Error reading block 1 : can't have more than 4 taxa in a block"},
      {"xread 4 4\n&\nA 000\nB 000\nC 000\nD 000\n&\nE 0\n;", 2, 1, "All taxon names already defined"},
      {"xread 3 4\n&[foo]\nA 000\n;", 2, 1, "Unrecognized string in format command: foo"},
      {"xread 3 4\n&[/]\nA 000\n;", 2, 1, "Expected block name after slash"},
      {"xread 3 4\n&[%]\nA 000\n;", 2, 1, "Expected format (dna, prot, contin, num) or closing bracket"},
      {"xread 3 4\n&[landmark 4d]\nA 000\n;", 2, 1, "Landmark data must be 2D or 3D"},
      {"xread 3 4\n&[landmark 2d]\nA 000\n;", 2, 1,
       "Format for 2-dim landmark data:  X1,Y1  X2,Y2 ... Xn,Yn | (new character)"},
      {"xread / 3 5 40;", 2, 1, "With current settings, can have 16 states at the most"},
      {"xread = 0 0 1;", 2, 1, "Must read data before editing data"},
      {"xread > 1;", 2, 1, "Must read data before generating data from a tree"},
      {"xread + 0;", 2, 1, "Must read data before generating data from a tree"},
      // Cut short by the end of the file, in a row, in a bracket, in a title, in a block.
      {"xread 4 4\nA 0000\nB 00", 2, 1, "Unexpected end of file (possibly missing \"procedure/;\")"},
      {"xread 4 4\nA 00[01", 2, 1, "Unexpected end of file (possibly missing \"procedure/;\")"},
      {"xread 'title\n4 4\nA 0000\n", 2, 1, "Unexpected end of file (possibly missing \"procedure/;\")"},
      {"xread 4 4\n&\nA 0000\nB 00", 2, 1, "Error reading block 1: too few chars. for B"},
      // Blocks that end early with fewer than four taxa.
      {"xread 2 4\n&\nA 00\nB 00\n", 2, 1, "Only 2 taxon names defined: a matrix needs 4 taxa or more"},
      {"xread 2 4\n&\nA 00\nB 00\nC 00\n;", 2, 1, "Only 3 taxon names defined: a matrix needs 4 taxa or more"},
      {"xread 2 4\n&\n", 2, 1, "Only 0 taxon names defined: a matrix needs 4 taxa or more"},
  };
  for (const FailedRead& c : cases) {
    set_cells(c.cells);
    data_type = c.type;
    // set_cells built the symbol tables with the data type of the previous row, so they are built
    // again once this row's type is set.
    initialize_mask();
    const auto lines = read(c.text);
    EXPECT_TRUE(has(lines, c.message)) << c.text << "\n---\n" << joined(lines);
    EXPECT_EQ(datatag, 0u) << c.text;
    // No data set was loaded before: the error does not speak of one.
    EXPECT_FALSE(has(lines, "No data are loaded now")) << c.text << "\n---\n" << joined(lines);
  }
}

// A matrix in error after a data set was replaced leaves none loaded, and
// the error says so in the line after its message.
TEST_F(MatrixReading, AnErrorAfterReplacingDataSaysNoDataAreLoaded) {
  const std::string good = "xread 1 4\nA 0\nB 0\nC 1\nD 1\n;\n";
  const FailedRead cases[] = {
      {"xread 2 4\nA 00\nB 0%\nC 00\nD 00\n;", 2, 1, "Found alien symbol for taxon 1 (B), char. 1 (block 1): '%'"},
      {"xread 5 3;", 2, 1, "Must specify number of taxa (4 or more)"},
      {"xread 3 4\n&\nA 000\nB 00\nC 000\nD 000\n;", 2, 1, "Error reading block 1: too few chars. for B"},
  };
  for (const FailedRead& c : cases) {
    // Loaded again for each row, since the failing read takes the data set with it. "xread 5 3;"
    // shows that this also happens when the error comes before any cell is read.
    read(good);
    ASSERT_NE(datatag, 0u);
    const auto lines = read(c.text);
    // The message must be a line of its own, because the place of the next line is checked. The
    // test for a following line comes before at[1] is read.
    const auto at = std::find(lines.begin(), lines.end(), c.message);
    ASSERT_NE(at, lines.end()) << c.text << "\n---\n" << joined(lines);
    ASSERT_NE(at + 1, lines.end()) << c.text << "\n---\n" << joined(lines);
    EXPECT_EQ(at[1], "No data are loaded now") << c.text << "\n---\n" << joined(lines);
    EXPECT_EQ(datatag, 0u) << c.text;
  }
}

// A read that fails, before or after the data set was laid out, leaves
// neither dimensions nor anything that points into the memory it took: later
// commands that need no data (group names in lists, a drawing's labels) find
// no data set, also after mxram gives the memory back to the system.
TEST_F(MatrixReading, AFailedReadLeavesNothingOfItsDataSet) {
  // The texts stop the reader at different stages, so the clearing cannot depend on how far a read
  // had come.
  const char* const failed[] = {
      "xread 2147483647 !;",             // no taxa declared
      "xread 5 4 A 0;",                  // laid out, then an error in the first row
      "xread 2 4\nA 00\nB 0%\nC 00\n;",  // an error in a later row
      "xread 0 4\nA\nB\nC\nD\n;",        // an error in the last step, when settings are stored
  };
  for (const char* text : failed) {
    // A good data set comes first, so that dimensions and pointers exist which the failed read
    // could leave behind.
    read("xread 2 4\nA 00\nB 01\nC 11\nD 10\n;\n");
    ASSERT_NE(datatag, 0u);
    read(text);
    EXPECT_EQ(datatag, 0u) << text;
    EXPECT_EQ(nt, 0) << text;
    EXPECT_EQ(nc, 0) << text;
    EXPECT_EQ(taxgroupname, nullptr) << text;
    EXPECT_EQ(chargroupname, nullptr) << text;
    EXPECT_EQ(treegroupname, nullptr) << text;
    EXPECT_EQ(nodmsg, nullptr) << text;
    for (const char* after :
         {"tread (0 1 2 3);", "mxram 2; tnodes {xyz};", "mxram 3; tplot;", "mxram 2; piwe&0 {A};", "piwe&0;"}) {
      // "Group_" starts the default group names, so finding it in the output would mean that a
      // command had read names belonging to the dropped data set.
      const auto lines = run(after);
      EXPECT_FALSE(mentions(lines, "Group_")) << text << " / " << after << "\n" << joined(lines);
    }
  }
}

// The data set of a read that fails goes also when it was already locked,
// and an error that no read caused leaves a loaded data set alone.
TEST_F(MatrixReading, AnErrorOutsideAReadKeepsTheDataSet) {
  read("xread 2 4\nA 00\nB 01\nC 11\nD 10\n;\n");
  ASSERT_NE(datatag, 0u);
  // The unknown name raises an error while a complete data set is loaded and no read is under way,
  // so the clean-up after failed reads must not run.
  run("tnodes {nothing};");
  EXPECT_NE(datatag, 0u);
  EXPECT_EQ(nt, 4);
  EXPECT_EQ(nc, 2);
  EXPECT_NE(taxgroupname, nullptr);
}

// A declared matrix that the machine could never hold is refused before the
// arena is remade or touched; one whose layout cannot fit in the arena that
// automatic sizing would make (the clade-shrinking sets grow with the
// square of the taxa) fails as out of memory, also before anything is taken.
TEST_F(MatrixReading, HugeDeclarationsAreRefusedBeforeMemoryIsTaken) {
  // The ceiling is set to 2000 Mbytes for this case, so the result does not depend on the memory
  // of the machine that runs it.
  Keep<uint64_t> ceiling(ram_ceiling, 2000000000);
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"xread 1000000 100000\nA 0\n;", "A matrix of 1000000 characters and 100000 taxa needs"},
      {"xread 10 100000\nA 0\n;", "xread - out of ram (change \"hold\" and/or \"mxram\")"},
      {"xread 2147483647 2147483647\nA 0\n;", "out of ram"},
  };
  for (const auto& c : cases) {
    // The arena size and its low mark are taken before the read. Equal values afterwards show that
    // the refusal came before the arena was remade or anything was taken from it.
    const uint64_t size = Minram;
    const char* const low = losegis();
    const auto lines = read(c.text);
    // The first matrix has 10^11 cells, far above the ceiling by itself. The second has a million
    // cells and passes that check, but sets that grow with the square of 100000 taxa do not fit.
    // The third uses the largest 32-bit int for both numbers, so sizes must be computed in a wider
    // type.
    EXPECT_TRUE(mentions(lines, c.message)) << c.text << "\n---\n" << joined(lines);
    EXPECT_EQ(Minram, size) << c.text;
    EXPECT_EQ(losegis(), low) << c.text;
    EXPECT_EQ(nc, 0) << c.text;
    EXPECT_EQ(nt, 0) << c.text;
  }
  EXPECT_TRUE(mentions(read("xread 1000000 100000\nA 0\n;"), "- more than the 2000 Mbytes this machine can give"));
}

TEST_F(MatrixReading, ReplacingDataWarnsAndWipingIsSilentTheSecondTime) {
  read("xread 1 4\nA 0\nB 0\nC 1\nD 1\n;\n");
  ASSERT_NE(datatag, 0u);
  // A copy is needed because the second read sets dataname again before the text is compared.
  const std::string before = dataname;
  auto lines = read("xread 1 4\nA 0\nB 0\nC 1\nD 1\n;\n");
  EXPECT_NE(joined(lines).find("Data from:\n\n       " + before + "\n\nwill be replaced with data from:"),
            std::string::npos)
      << joined(lines);
  window.shown.clear();
  xolpivot("xwipe;");
  EXPECT_NE(window.all().find("will be erased from memory"), std::string::npos) << window.all();
  EXPECT_EQ(datatag, 0u);
  EXPECT_EQ(datonlytag, 0u);
  EXPECT_EQ(trees_in_mem, 0);
  window.shown.clear();
  // With nothing loaded there is nothing to announce, so the second wipe prints no line at all.
  xolpivot("xwipe;");
  EXPECT_EQ(window.all(), "");
}

TEST_F(MatrixReading, RandomDataNameTheirTaxa) {
  // The numbers are characters, taxa and states, in that order. Names are numbered from 0, so the
  // fifth taxon is TAX4.
  const auto lines = read("xread / 6 5 3;\n");
  ASSERT_NE(datatag, 0u) << joined(lines);
  EXPECT_EQ(nt, 5);
  EXPECT_EQ(nc, 6);
  EXPECT_STREQ(taxname[4], "TAX4");
  EXPECT_EQ(dataname, "Random Data (3 states)");
  for (int t = 0; t < nt; ++t)
    for (int c = 0; c < nc; ++c) {
      const uint32_t cell = matrix_cell(t, c);
      // Three states use the bits 1, 2 and 4, and a cell holds exactly one of them: random data
      // have no polymorphic or missing cells.
      EXPECT_TRUE(cell == 1 || cell == 2 || cell == 4) << cell;
    }
}

// ---------------------------------------------------------------------------
// Helpers of the dataset memory
// ---------------------------------------------------------------------------

TEST(DatasetHelpers, MemoryEstimate) {
  start_program();  // the estimate asks the output and optimisation layers through their hooks
  RecordingWindow window;
  window.install();
  Keep<int> sankoff_setting(allow_sankoff);
  Namesize = 32;
  // The dimensions are written by hand because the estimate works from them and needs no matrix;
  // 19 nodes are 2 * 10 - 1.
  data_set.nt = 10;
  data_set.nc = 20;
  data_set.nodz = 19;
  celldim = 2;
  maxstate = 16;
  maxtxtsz = 128;
  allow_sankoff = 0;
  xlinks_allowed = 0;
  ram_x_proportion = 0;
  // A quarter is added to the plain sum of 20703, with the division first: 20703 / 4 is 5175, and
  // five times that is 25875.
  EXPECT_EQ(datasize(), 25875u);
  EXPECT_EQ(window.lines().back(), "Matrix (20x10, 16 states). Memory required for data: 0.03 Mbytes");
  allow_sankoff = 1;
  // Step matrices add 8 bytes per character and a table of 16 by 16 four-byte costs for each of
  // the 20 characters, before the quarter is added.
  EXPECT_EQ(datasize(), (20703u + 8 * 20 + 4 * 16 * 16 * 20) / 4 * 5);
  // Dimensions without a matrix behind them would mislead the cases that run later in the same
  // program.
  data_set.nt = data_set.nc = data_set.nodz = 0;
}

TEST(DatasetHelpers, NameCutPoints) {
  // A cut needs at least three dots or four underscores: "Homo..x" and "a___b" are too short for
  // one and give their full length. The first such run decides the place, but dots further on
  // still set the flag, as in "ab____c...", cut at 2.
  const struct {
    const char* name;
    int cut;
    int dots;
  } cases[] = {
      {"Homo...x", 4, 1}, {"Homo____erectus", 4, 0}, {"Homo..x", 7, 0},
      {"a___b", 5, 0},    {"ab____c...", 2, 1},      {"", 0, 0},
  };
  for (const auto& c : cases) {
    // The call returns the full length and leaves its other two results in globals, so it must
    // come before the two checks below.
    EXPECT_EQ(name_lengther(c.name), static_cast<int>(std::string(c.name).size())) << c.name;
    EXPECT_EQ(last_cut_value_is, c.cut) << c.name;
    EXPECT_EQ(istripledot, c.dots) << c.name;
  }
}

TEST(DatasetHelpers, SymbolTablesFollowTheCellWidth) {
  // The tables depend on both the data type and the cell width, so initialize_mask is called again
  // after each change.
  data_type = 1;
  celldim = 1;
  initialize_mask();
  EXPECT_EQ(MISSING, 0xffu);
  EXPECT_EQ(INAPPSET, 0x7fu);
  // A symbol beyond the cell width has mask 0, which is how a reader can tell that it is not a
  // state: 8 for one byte, G for two.
  EXPECT_EQ(tmpmask[static_cast<int>('8')], 0u);
  EXPECT_EQ(anti_mask[7], '7');
  celldim = 2;
  initialize_mask();
  EXPECT_EQ(tmpmask[static_cast<int>('f')], 1u << 15);
  EXPECT_EQ(tmpmask[static_cast<int>('G')], 0u);
  // Both "A" and "a" mean state 10, and the reverse table has room for one of them.
  EXPECT_EQ(anti_mask[10], 'a');  // the highest-coded symbol of the state
  celldim = 4;
  initialize_mask();
  EXPECT_EQ(tmpmask[static_cast<int>('v')], 1u << 31);
  EXPECT_EQ(tmpmask[static_cast<int>('x')], 0xffffffffu);
  data_type = 2;
  initialize_mask();
  EXPECT_EQ(tmpmask[static_cast<int>('n')], 15u);
  EXPECT_EQ(tmpmask[static_cast<int>('-')], 16u);
  EXPECT_EQ(tmpmask[static_cast<int>('*')], 0x7fu);
  // The tables are global, so the numeric two-byte setting is put back for whatever runs next.
  data_type = 1;
  celldim = 2;
  initialize_mask();
}

}  // namespace
