// Tests of the FASTA, Newick and NEXUS tree readers: files are written to a
// scratch folder and read with procedure through the real command loop; the
// cells, names, trees and tags left behind are then inspected directly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"
#include "io/io.h"
#include "io/io_private.h"
#include "output/output.h"
#include "tests/support/test_files.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

class ImportTest : public InterpreterTest {
 protected:
  ScratchDir scratch;

  void SetUp() override {
    InterpreterTest::SetUp();
    Namesize = 32;
    read_gaps_as_missing = 1;
    send_to_base = 0;
    set_type(1, 2);
  }

  // The data type and cell width that nstates would set.
  static void set_type(int type, int bytes) {
    data_type = type;
    celldim = bytes;
    maxstate = 8 * bytes;
    initialize_mask();
  }

  std::vector<std::string> fasta(const std::string& text, const std::string& option = "") {
    return run("procedure &" + option + " " + scratch.write("seqs.fas", text) + ";");
  }
  std::vector<std::string> newick(const std::string& text) {
    return run("procedure [" + scratch.write("trees.tre", text) + ";");
  }
  // Four taxa A to D of three numeric characters.
  void four_taxa() {
    run("procedure " + scratch.write("data.xol", "xread 3 4 A 000 B 011 C 110 D 111;") + ";");
    ASSERT_EQ(nt, 4);
  }
  // Tree i as nested groups of taxon names, children in name order, e.g. "(A,B,(C,D))".
  static std::string shape(const int* tree, int node = -1) {
    if (node < 0) node = nt;
    if (node < nt) return taxname[node];
    std::vector<std::string> parts;
    for (int v = 0; v < tree[nt]; ++v)
      if (v != nt && tree[v] == node && (v >= nt || tree[v])) parts.push_back(shape(tree, v));
    std::sort(parts.begin(), parts.end());
    std::string text = "(";
    for (size_t i = 0; i < parts.size(); ++i) text += (i ? "," : "") + parts[i];
    return text + ")";
  }
  // The tag texts of the tag tree by the group of names below each node.
  static std::vector<std::string> tags() {
    std::vector<std::string> found;
    for (int v = 0; v < txtr[nt]; ++v)
      if (txtrmsg[v][0] && (v >= nt || txtr[v])) found.push_back(shape(txtr, v) + "=" + txtrmsg[v]);
    std::sort(found.begin(), found.end());
    return found;
  }
};

// ---------------------------------------------------------------------------
// FASTA
// ---------------------------------------------------------------------------

TEST_F(ImportTest, FastaDnaKeepsAlignmentWithBracketedPolymorphisms) {
  set_type(2, 1);
  const auto lines = fasta(
      ">first taxon\tname\nAC[AG]T\n-A\n"
      ">b\nACGTCC\n"
      ">c\n..[CT]T.A\n"
      ">d\nAC[ A G ]TN?\n");
  ASSERT_EQ(nt, 4) << joined(lines);
  ASSERT_EQ(nc, 6);
  EXPECT_STREQ(taxname[0], "first_taxon_name");
  const uint32_t A = 1, G = 2, C = 4, T = 8;
  const std::vector<std::vector<uint32_t>> want = {
      {A, C, A | G, T, MISSING, A},
      {A, C, G, T, C, C},
      {A, C, C | T, T, MISSING, A},
      {A, C, A | G, T, A | G | C | T, MISSING},
  };
  for (int t = 0; t < 4; ++t)
    for (int c = 0; c < 6; ++c) EXPECT_EQ(matrix_cell(t, c), want[t][c]) << "taxon " << t << " char " << c;
  EXPECT_EQ(charcodes[0].datatype, 2);
}

TEST_F(ImportTest, FastaGapIsStateWhenGapsAreNotMissing) {
  set_type(2, 1);
  read_gaps_as_missing = 0;
  fasta(">a\nA-\n>b\nAC\n>c\nAG\n>d\nAT\n");
  ASSERT_EQ(nc, 2);
  EXPECT_EQ(matrix_cell(0, 1), tmpmask[static_cast<unsigned char>('-')]);
}

TEST_F(ImportTest, FastaEqualisingPadsShortSequencesWithGaps) {
  set_type(2, 1);
  read_gaps_as_missing = 0;
  fasta(">a\nACG\n>b\nA[CG]\n>c\nA\n>d\nACGT\n", "=4");
  ASSERT_EQ(nc, 4);
  const uint32_t gap = tmpmask[static_cast<unsigned char>('-')];
  EXPECT_EQ(matrix_cell(2, 1), gap);
  EXPECT_EQ(matrix_cell(2, 3), gap);
  // A polymorphic cell is one position, and the padding follows it.
  EXPECT_EQ(matrix_cell(1, 1), tmpmask[static_cast<unsigned char>('c')] | tmpmask[static_cast<unsigned char>('g')]);
  EXPECT_EQ(matrix_cell(1, 2), gap);
  EXPECT_EQ(matrix_cell(1, 3), gap);
  EXPECT_EQ(matrix_cell(3, 3), tmpmask[static_cast<unsigned char>('t')]);
  // The length given in the file is used when the command gives none.
  fasta("=5 >a\nACG\n>b\nAC\n>c\nA\n>d\nACGT\n");
  EXPECT_EQ(nc, 5);
}

// An equalising length beyond the memory the data may have is refused before
// any sequence is padded to it (the padding of a few sequences would take
// gigabytes), and the reading of a sound file goes on as before. A length
// that no machine's memory holds is refused as the data set it would make,
// at once, and the data set in memory stays; one that the machine holds but
// the arena may not grow to is refused as memory for the sequences.
TEST_F(ImportTest, FastaEqualisingBeyondMemoryIsRefusedAtOnce) {
  // A machine of 2 GB: a data set of 4 taxa by 10 million positions needs
  // more, by a million fewer.
  const Keep<uint64_t> ceiling(ram_ceiling, 2000000000);
  four_taxa();
  set_type(2, 1);
  const uint64_t arena = Minram;
  auto lines = fasta(">a\nACG\n>b\nAC\n>c\nA\n>d\nACGT\n>e\nA\n", "=10000000");
  EXPECT_TRUE(mentions(lines, "A matrix of 10000000 characters and 4 taxa needs")) << joined(lines);
  EXPECT_TRUE(mentions(lines, "this machine can give")) << joined(lines);
  EXPECT_FALSE(mentions(lines, "will be replaced")) << joined(lines);
  EXPECT_EQ(Minram, arena);
  ASSERT_NE(datatag, 0u);
  EXPECT_EQ(nc, 3);
  EXPECT_STREQ(taxname[3], "D");

  run("mxram 1;mxram ];");
  for (const char* option : {"", "=1000000"}) {
    SCOPED_TRACE(option);
    const auto refused = fasta(std::string(*option ? "" : "=999999") + ">a\nACG\n>b\nAC\n>c\nA\n", option);
    EXPECT_TRUE(has(refused, "Not enough memory to read FASTA sequences. Re-set RAM and re-try")) << joined(refused);
    EXPECT_EQ(datatag, 0u);
  }
  fasta(">a\nACG\n>b\nAC\n>c\nA\n>d\nACGT\n", "=4");
  EXPECT_EQ(nc, 4);
}

TEST_F(ImportTest, FastaNumericNamesCutAndSymbolsReplaced) {
  const auto lines = fasta(">a-very long name that goes on and on and on\n0101\n>b+c\n0[01]10\n>d/e\n1111\n>f\n0000\n");
  ASSERT_EQ(nt, 4);
  EXPECT_STREQ(taxname[0], "a_very_long_name_that_goes_on_a") << joined(lines);
  EXPECT_STREQ(taxname[1], "b_c");
  EXPECT_STREQ(taxname[2], "d_e");
  EXPECT_EQ(matrix_cell(1, 1), 3u);
  EXPECT_EQ(charcodes[3].datatype, 1);
}

TEST_F(ImportTest, FastaRefusals) {
  struct Case {
    int type;
    std::string option, text, message;
  };
  const std::vector<Case> cases = {
      {2, "", "ACGT\n>b\nA\n", "FASTA taxon names must start with '>'"},
      {2, "", ">a\nAC\n>b\nAC\n>c\nAC\n", "Sorry, can't read less than 4 taxa"},
      {2, "", ">a\nACG\n>b\nACG\n>c\nACG\n>d\nAC\n",
       "Sequences in FASTA file seem not to be aligned!\n d has less than 3 positions"},
      {2, "", ">a\nACG\n>bb\nACGT\n>c\nACG\n>d\nACG\n",
       "Sequences in FASTA file seem not to be aligned!\n bb has more than 3 positions"},
      {2, "=3", ">a\nACG\n>b\nACGT\n>c\nA\n>d\nA\n", "Cannot equalize to 3 characters: b has more than 3 positions"},
      {2, "", ">a\n.CG\n>b\nACG\n>c\nACG\n>d\nACG\n", "The match symbol ('.') cannot be used for taxon 0"},
      {2, "", ">a\nACG\n>b\nAC!\n>c\nACG\n>d\nACG\n", "Found alien symbol for taxon 1 (b), char. 2: '!'"},
      {1, "", ">a\n012\n>b\n01Z\n>c\n012\n>d\n012\n", "Found alien symbol for taxon 1 (b), char. 2: 'Z'"},
  };
  for (const Case& k : cases) {
    set_type(k.type, k.type == 2 ? 1 : 2);
    const std::string all = joined(fasta(k.text, k.option));
    // Each line of the message appears in the output.
    size_t from = 0;
    for (size_t end; from <= k.message.size(); from = end + 1) {
      end = std::min(k.message.find('\n', from), k.message.size());
      EXPECT_NE(all.find(k.message.substr(from, end - from)), std::string::npos) << k.text << "\n" << all;
    }
    EXPECT_EQ(ignore_eof_msg, 0);
  }
}

// A letter that numeric data lack, under the numeric data type, is most
// likely a DNA or protein file read before the type was set: the message
// says how to set it. Other alien symbols get no such line.
TEST_F(ImportTest, FastaAlienLetterNamesTheDataType) {
  const std::string hint =
      "Sequences are read as numeric data: set the data type first with \"nstates dna\" or \"nstates prot\"";
  struct Case {
    int type;
    std::string text, message;
    bool hinted;
  };
  const std::vector<Case> cases = {
      {1, ">a\nACGT\n>b\nACGT\n>c\nACGT\n>d\nACGT\n", "Found alien symbol for taxon 0 (a), char. 2: 'G'", true},
      {1, ">a\n012\n>b\n01!\n>c\n012\n>d\n012\n", "Found alien symbol for taxon 1 (b), char. 2: '!'", false},
      {2, ">a\nACG\n>b\nACJ\n>c\nACG\n>d\nACG\n", "Found alien symbol for taxon 1 (b), char. 2: 'J'", false},
  };
  for (const Case& k : cases) {
    set_type(k.type, k.type == 2 ? 1 : 2);
    const auto lines = fasta(k.text);
    EXPECT_TRUE(has(lines, k.message)) << k.text << "\n" << joined(lines);
    EXPECT_EQ(has(lines, hint), k.hinted) << k.text << "\n" << joined(lines);
    EXPECT_EQ(datatag, 0u);
  }
  // Read again with the type set, the same file is taken.
  run("nstates dna;");
  fasta(cases[0].text);
  EXPECT_EQ(nc, 4);
  EXPECT_NE(datatag, 0u);
}

// A FASTA file whose data set needs more than the arena holds grows the
// arena as every other matrix reader does, when automatic sizing is on; the
// sequences read before it grew are kept. With automatic sizing off the
// file is refused.
TEST_F(ImportTest, FastaGrowsTheArena) {
  set_type(4, 4);
  const std::string residues = "ACDEFGHIKLMNPQRSTVWY";
  std::string text;
  std::vector<std::string> sequences;
  for (int t = 0; t < 19; ++t) {
    std::string sequence;
    for (int j = 0; j < 5144; ++j) sequence += residues[static_cast<size_t>((t * 7 + j * 3 + j / 11) % 20)];
    sequences.push_back(sequence);
    text += ">taxon" + std::to_string(t) + "\n";
    for (size_t at = 0; at < sequence.size(); at += 60) text += sequence.substr(at, 60) + "\n";
  }
  run("mxram 16;");
  const uint64_t before = Minram;
  run("mxram ];");
  auto lines = fasta(text);
  EXPECT_TRUE(has(lines, "Not enough memory to read FASTA sequences. Re-set RAM and re-try")) << joined(lines);
  EXPECT_EQ(datatag, 0u);
  EXPECT_EQ(Minram, before);

  run("mxram [;");
  lines = fasta(text);
  ASSERT_NE(datatag, 0u) << joined(lines);
  EXPECT_GT(Minram, before);
  ASSERT_EQ(nt, 19);
  ASSERT_EQ(nc, 5144);
  for (int t = 0; t < nt; ++t) {
    EXPECT_EQ(taxname[t], "taxon" + std::to_string(t));
    for (int j = 0; j < nc; j += 97)
      ASSERT_EQ(matrix_cell(t, j), tmpmask[static_cast<unsigned char>(sequences[t][j])]) << t << " " << j;
  }
}

// While the data set is laid out, the text of the file stays at the top of
// the arena; when the arena has to grow for the data, the text moves to the
// top of the new one and is read from there. A sweep of sizes on both sides
// of the growth step, with texts of every length modulo 8, must give every
// name and every cell as the file wrote them.
TEST_F(ImportTest, FastaReadsEveryCellAcrossArenaGrowth) {
  window.answer = 1;  // data sets are replaced
  struct Case {
    int type, taxa, chars;
  };
  std::vector<Case> cases;
  const int numeric_taxa[] = {4, 9, 23};
  for (int k = 0; k < 15; ++k) cases.push_back({1, numeric_taxa[k % 3], 2900 + 47 * k});
  for (int k = 0; k < 4; ++k) cases.push_back({2, k % 2 ? 47 : 5, 7001 + 1667 * k});
  uint32_t random = 12345;
  auto draw = [&random](uint32_t n) {
    random = random * 1103515245u + 12345u;
    return (random >> 16) % n;
  };
  size_t grown = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.taxa) + " taxa x " + std::to_string(k.chars) + " characters");
    set_type(k.type, k.type == 2 ? 1 : 2);
    const std::string symbols = k.type == 2 ? "acgtACGT" : "0123456789";
    std::vector<std::string> names, rows;
    std::string text;
    for (int t = 0; t < k.taxa; ++t) {
      names.push_back("t" + std::to_string(t) + std::string(draw(9), 'x'));
      std::string row;
      for (int j = 0; j < k.chars; ++j) row += symbols[draw(static_cast<uint32_t>(symbols.size()))];
      rows.push_back(row);
      text += ">" + names.back() + "\n" + row + "\n";
    }
    run("mxram 16;");
    const uint64_t before = Minram;
    const auto lines = fasta(text);
    ASSERT_EQ(nt, k.taxa) << joined(lines);
    ASSERT_EQ(nc, k.chars);
    if (Minram > before) ++grown;
    int wrong = 0;
    std::string first_wrong;
    for (int t = 0; t < nt; ++t) {
      EXPECT_EQ(taxname[t], names[static_cast<size_t>(t)]);
      for (int j = 0; j < nc; ++j) {
        const auto symbol =
            static_cast<unsigned char>(std::tolower(rows[static_cast<size_t>(t)][static_cast<size_t>(j)]));
        if (matrix_cell(t, j) == tmpmask[symbol]) continue;
        if (!wrong++) first_wrong = "taxon " + std::to_string(t) + " char. " + std::to_string(j);
      }
    }
    EXPECT_EQ(wrong, 0) << "first wrong cell: " << first_wrong;
  }
  // Most sizes lie beyond the step, so that the sweep goes through the growth.
  EXPECT_GT(grown, cases.size() / 2);

  // A file larger than the whole arena reads too: the arena grows for the
  // data as it does for any matrix.
  run("mxram 2;");
  std::string text;
  std::vector<std::string> rows(4);
  for (int t = 0; t < 4; ++t) {
    for (int j = 0; j < 700000; ++j) rows[static_cast<size_t>(t)] += "0123"[draw(4)];
    text += ">big" + std::to_string(t) + "\n" + rows[static_cast<size_t>(t)] + "\n";
  }
  set_type(1, 2);
  const auto lines = fasta(text);
  ASSERT_EQ(nt, 4) << joined(lines);
  ASSERT_EQ(nc, 700000);
  int wrong = 0;
  for (int t = 0; t < nt; ++t)
    for (int j = 0; j < nc; ++j)
      wrong += matrix_cell(t, j) !=
               tmpmask[static_cast<unsigned char>(rows[static_cast<size_t>(t)][static_cast<size_t>(j)])];
  EXPECT_EQ(wrong, 0);
}

// FASTA as other programs write it: sequences wrapped over lines or cut into
// blocks of ten, Windows line ends, lower case, descriptions after the name
// (the whole line is the name, blanks made "_"), blank lines between records
// and no line end at the end of the file.
TEST_F(ImportTest, FastaAsOtherProgramsWriteIt) {
  window.answer = 1;  // data sets are replaced
  set_type(2, 1);
  struct Case {
    std::string what, text;
    std::vector<std::string> names;
  };
  const std::vector<std::string> rows = {"ACGTACGTACGTA", "CCGTACGTACGTT", "GCGTACGTACGTA", "TCGTACGTACGTC"};
  auto records = [&rows](const std::vector<std::string>& heads, const std::string& eol, size_t width,
                         const std::string& between) {
    std::string text;
    for (size_t t = 0; t < rows.size(); ++t) {
      text += ">" + heads[t] + eol;
      for (size_t at = 0; at < rows[t].size(); at += width) text += rows[t].substr(at, width) + eol;
      text += between;
    }
    return text;
  };
  const std::vector<std::string> plain = {"a", "b", "c", "d"};
  std::string lower = records(plain, "\n", 60, "");
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
  std::string blocks;
  for (size_t t = 0; t < rows.size(); ++t)
    blocks += ">" + plain[t] + "\n" + rows[t].substr(0, 10) + " " + rows[t].substr(10) + "\n";
  std::string unended = records(plain, "\n", 60, "");
  unended.pop_back();
  const std::vector<std::string> described = {"AB1.1 Homo sapiens cytb", "AB2.1 Pan troglodytes\tcytb",
                                              "AB3.1 Gorilla gorilla", "AB4.1 Pongo abelii"};
  const std::vector<std::string> described_names = {"AB1.1_Homo_sapiens_cytb", "AB2.1_Pan_troglodytes_cytb",
                                                    "AB3.1_Gorilla_gorilla", "AB4.1_Pongo_abelii"};
  const std::vector<Case> cases = {
      {"wrapped", records(plain, "\n", 5, ""), plain},
      {"Windows line ends", records(plain, "\r\n", 60, ""), plain},
      {"Windows line ends, wrapped", records(plain, "\r\n", 4, ""), plain},
      {"lower case", lower, {"a", "b", "c", "d"}},
      {"blocks of ten", blocks, plain},
      {"descriptions", records(described, "\r\n", 6, ""), described_names},
      {"blank lines between records", records(plain, "\n", 60, "\n\n"), plain},
      {"no line end at the end", unended, plain},
  };
  for (const Case& k : cases) {
    const auto lines = fasta(k.text);
    ASSERT_EQ(nt, 4) << k.what << "\n" << joined(lines);
    ASSERT_EQ(nc, 13) << k.what;
    for (int t = 0; t < 4; ++t) {
      EXPECT_EQ(taxname[t], k.names[static_cast<size_t>(t)]) << k.what;
      for (int j = 0; j < 13; ++j)
        EXPECT_EQ(matrix_cell(t, j), tmpmask[std::tolower(rows[static_cast<size_t>(t)][static_cast<size_t>(j)])])
            << k.what << ": taxon " << t << " char. " << j;
    }
  }
}

// An error in a FASTA file's sequences after a data set was replaced says
// that none is loaded now.
TEST_F(ImportTest, FastaErrorAfterReplacingDataSaysNoDataAreLoaded) {
  window.answer = 1;  // the data set is replaced
  four_taxa();
  set_type(2, 1);
  const auto lines = fasta(">a\nACG\n>b\nAC!\n>c\nACG\n>d\nACG\n");
  EXPECT_TRUE(has(lines, "Found alien symbol for taxon 1 (b), char. 2: '!'")) << joined(lines);
  EXPECT_TRUE(has(lines, "No data are loaded now")) << joined(lines);
  EXPECT_EQ(datatag, 0u);
  // A file refused before the data set is replaced leaves it loaded, and says nothing of it.
  four_taxa();
  const auto kept = fasta(">a\nACG\n>b\nAC\n>c\nACG\n>d\nACG\n");
  EXPECT_TRUE(mentions(kept, "seem not to be aligned")) << joined(kept);
  EXPECT_FALSE(has(kept, "No data are loaded now")) << joined(kept);
  EXPECT_NE(datatag, 0u);
}

// ---------------------------------------------------------------------------
// Newick
// ---------------------------------------------------------------------------

TEST_F(ImportTest, NewickTreesSeparatedOnlyBySemicolonsKeepTheirFirstCharacter) {
  four_taxa();
  const auto lines = newick("(A,(B,(C,D)));(A,B,(C,D));\n\n(1,2,(3,4));\n");
  ASSERT_EQ(trees_in_mem, 3) << joined(lines);
  EXPECT_EQ(shape(mem_tree[0]), "(((C,D),B),A)");
  EXPECT_EQ(shape(mem_tree[1]), "((C,D),A,B)");
  EXPECT_EQ(shape(mem_tree[2]), "((C,D),A,B)");
  EXPECT_TRUE(has(lines, "Read 3 trees from Newick tree-file (trees 0-2)")) << joined(lines);
  EXPECT_EQ(txtdatin, 0);
}

TEST_F(ImportTest, NewickLabelsBecomeTreeTags) {
  four_taxa();
  const auto lines = newick("(A:0.5,B[&&NHX:S=x (y), z],(C,D)95:0.1);\n");
  ASSERT_EQ(trees_in_mem, 1) << joined(lines);
  EXPECT_TRUE(has(lines, "Read 1 tree from Newick tree-file (tree 0) (stored tree-tags as well)")) << joined(lines);
  EXPECT_EQ(txtdatin, 1);
  EXPECT_EQ(globaltitle, "Tree-tags from trees.tre");
  const std::vector<std::string> want = {"(C,D)=95:0.1", "A=0.5", "B=[&&NHX:S=x (y), z"};
  EXPECT_EQ(tags(), want);
}

// Comments in Newick files: before a tree ([&R], [&U], nested ones), between
// a label and its length, after a length. A comment right after a taxon or
// ")" is the label when nothing else is; before a length it joins it.
TEST_F(ImportTest, NewickCommentsWhereNexusAllowsThem) {
  four_taxa();
  const auto lines = newick(
      "[&R] ((A:1,B:1):2,C:3,D:1);\n[a file comment [nested (A,B);] here]\n[&U] (A[c]:0.5,B:1[&&NHX:x=1],"
      "(C,D)90[x]:0.25[y]);\n[&U](A,B,(C,D)[&prob=0.9]:0.1) [trailing];\n[last]");
  ASSERT_EQ(trees_in_mem, 3) << joined(lines);
  EXPECT_EQ(shape(mem_tree[0]), "((A,B),C,D)");
  EXPECT_EQ(shape(mem_tree[1]), "((C,D),A,B)");
  const std::vector<std::string> want = {"((C,D),A,B)=[trailing", "(C,D)=[&prob=0.9]:0.1"};
  EXPECT_EQ(tags(), want);
  newick("[&U] (A[c]:0.5,B:1[&&NHX:x=1],(C,D)90[x]:0.25[y]);");
  const std::vector<std::string> labels = {"(C,D)=90:0.25", "A=[c]:0.5", "B=1"};
  EXPECT_EQ(tags(), labels);
}

// Tree labels are matched to the data's names as NEXUS readers match them:
// quotes removed and "''" read as one, "_" equal to a blank, case ignored
// when no name matches exactly, the changes the names got when read ("-" to
// "_", names cut), quotes inside unquoted labels and letters beyond ASCII
// kept. The same in TRANSLATE tables and Newick files.
TEST_F(ImportTest, TreeLabelsMatchTheDataNames) {
  run("procedure " +
      scratch.write("data.nex",
                    "#NEXUS\nbegin data; dimensions ntax=6 nchar=1; matrix\n'O''Brien''s frog' 0\nHomo_sapiens 1\n"
                    "'Homo erectus' 1\nEps-ilon 0\nCafé_ñandú 1\nA_name_of_thirty_three_characters 0\n;\nend;\n") +
      ";");
  ASSERT_EQ(nt, 6) << window.all();
  struct Case {
    const char* labels;  // the six taxa, as a tree calls them
  };
  const Case cases[] = {
      {"'O''Brien''s frog','Homo sapiens',Homo_erectus,'Eps-ilon','Café_ñandú',A_name_of_thirty_three_characters"},
      {"O'Brien's_frog,homo_SAPIENS,'homo erectus',Eps_ilon,Café_ñandú,'A_name_of_thirty_three_characters'"},
  };
  for (const Case& c : cases) {
    const std::string tree = std::string("((") + c.labels + "));";
    std::string six = tree.substr(2, tree.size() - 5);
    std::vector<std::string> label;
    for (size_t at = 0, comma; at != std::string::npos; at = comma == std::string::npos ? comma : comma + 1) {
      comma = six.find(',', at);
      label.push_back(six.substr(at, comma == std::string::npos ? comma : comma - at));
    }
    const std::string nested = "(" + label[0] + ",(" + label[1] + ",(" + label[2] + ",(" + label[3] + ",(" + label[4] +
                               "," + label[5] + ")))));";
    tree_memory.trees_in_mem = 0;
    auto lines = newick(nested);
    ASSERT_EQ(trees_in_mem, 1) << c.labels << "\n" << joined(lines);
    const std::string want =
        "(((((A_name_of_thirty_three_characte,Café_ñandú),Eps_ilon),Homo erectus),Homo_sapiens),"
        "O'Brien's frog)";
    EXPECT_EQ(shape(mem_tree[0]), want) << c.labels;
    std::string table = "translate ";
    for (size_t i = 0; i < label.size(); ++i) table += std::to_string(i + 1) + " " + label[i] + (i < 5 ? ", " : ";");
    lines = run("procedure " +
                scratch.write("t.nex", "#NEXUS\nbegin trees; " + table +
                                           "\ntree t = (1,(2,(3,(4,(5,6)))));\n"
                                           "tree n = " +
                                           nested + "\nend;\n") +
                ";");
    ASSERT_EQ(trees_in_mem, 3) << c.labels << "\n" << joined(lines);
    EXPECT_EQ(shape(mem_tree[1]), want) << c.labels;
    EXPECT_EQ(shape(mem_tree[2]), want) << c.labels;
  }
  // A name that only case tells apart from two others is no match.
  std::strcpy(taxname[2], "homo_Sapiens");
  forget_tree_taxon_names();
  const auto lines = newick("(HOMO_SAPIENS,(1,(3,(4,(5,6)))));");
  EXPECT_TRUE(has(lines, "Unidentified taxon name: HOMO_SAPIENS")) << joined(lines);
}

// A tree file longer than the tree buffer says how many trees it holds and
// which hold keeps them all, for Newick files and TREES blocks.
TEST_F(ImportTest, TreeFileBeyondTheBuffer) {
  four_taxa();
  run("hold 3;");
  std::string trees;
  for (int k = 0; k < 8; ++k) trees += k % 2 ? "(A,B,(C,D));\n" : "[a tree; (A,B)] (A,C,(B,D));\n";
  auto lines = newick(trees);
  EXPECT_TRUE(has(lines,
                  "The file holds 8 trees and the tree buffer 3: tree 4 of the file (line 4) is the first that "
                  "does not fit. \"keep 0; hold 8;\" before reading the file again keeps them all"))
      << joined(lines);
  run("keep 1;");
  lines = run("procedure " +
              scratch.write("t.nex", "#NEXUS\nbegin trees;\n" + std::string(5, ' ') +
                                         "tree a = (A,B,(C,D));\ntree b = (A,C,(B,D));\ntree c = (A,B,(C,D));\n"
                                         "[tree x = (A,B,(C,D));]\ntree 'd;' = (A,D,(B,C));\nend;\n") +
              ";");
  EXPECT_TRUE(has(lines,
                  "The file holds 4 trees and the tree buffer 3: tree 3 of the file (line 5) is the first that "
                  "does not fit. \"keep 1; hold 5;\" before reading the file again keeps them all"))
      << joined(lines);
}

TEST_F(ImportTest, TreeRefusalsKeepTheTreesReadBefore) {
  four_taxa();
  struct Case {
    std::string text, message;
  };
  const std::vector<Case> cases = {
      {"(A,B,(C,D));(A,B,(C,A));", "Taxon A repeated"},
      {"(A,B,(C,D));((A,B));", "Sorry, couldn't read tree (unbalanced parents.)"},
      {"(A,B,(C,D));(A,B,(C,D)));", "Too many trailing parentheses in tread"},
      {"(A,B,(C,D));(A,B,(C,5));", "No taxon 5"},
      {"(A,B,(C,D));(A,B,(C,E));", "Unidentified taxon name: E"},
      {"(A,B,(C,D));(A,B,(C,:1));", "Expected taxon name"},
      // Missing closing parentheses, of a group or of the root.
      {"(A,B,(C,D));(A,(B,(C,D);", "Sorry, couldn't read tree (unbalanced parents.)"},
      {"(A,B,(C,D));(A,B,(C,D);", "Sorry, couldn't read tree (unbalanced parents.)"},
      {"(A,B,(C,D));(A,B,(C,D)", "Sorry, couldn't read tree (unbalanced parents.)"},
  };
  for (const Case& k : cases) {
    tree_memory.trees_in_mem = 0;
    const auto lines = newick(k.text);
    EXPECT_TRUE(has(lines, k.message)) << k.text << "\n" << joined(lines);
    EXPECT_TRUE(has(lines, "Read 1 tree from Newick tree-file (tree 0) before the error; it stays in memory"))
        << k.text << "\n"
        << joined(lines);
    EXPECT_EQ(trees_in_mem, 1) << k.text;
  }
  // Several trees before the error; none when the first tree is in error.
  tree_memory.trees_in_mem = 0;
  EXPECT_TRUE(has(newick("(A,B,(C,D));(A,C,(B,D));(A,(B,(C,D);"),
                  "Read 2 trees from Newick tree-file (trees 0-1) before the error; they stay in memory"));
  tree_memory.trees_in_mem = 0;
  const auto first = newick("(A,(B,(C,D);");
  EXPECT_TRUE(has(first, "Sorry, couldn't read tree (unbalanced parents.)")) << joined(first);
  EXPECT_FALSE(mentions(first, "before the error")) << joined(first);
}

// NEXUS TREES blocks refuse unclosed trees too, and tell the trees kept.
TEST_F(ImportTest, NexusTreeRefusalsKeepTheTreesReadBefore) {
  four_taxa();
  const auto lines = run("procedure " +
                         scratch.write("t.nex",
                                       "#NEXUS\nbegin trees;\n"
                                       "  tree t1 = (A,B,(C,D));\n"
                                       "  tree t2 = (A,(B,(C,D));\n"
                                       "end;\n") +
                         ";");
  EXPECT_EQ(trees_in_mem, 1) << joined(lines);
  EXPECT_TRUE(has(lines, "Sorry, couldn't read tree (unbalanced parents.)")) << joined(lines);
  EXPECT_TRUE(has(lines, "Read 1 tree from NEXUS file (tree 0) before the error; it stays in memory")) << joined(lines);
}

TEST_F(ImportTest, MissingTaxaGoToTheBaseWhenAsked) {
  four_taxa();
  send_to_base = 1;
  newick("(A,(B,C));");
  ASSERT_EQ(trees_in_mem, 1);
  EXPECT_EQ(shape(mem_tree[0]), "(((B,C),A),D)");
}

// ---------------------------------------------------------------------------
// NEXUS trees
// ---------------------------------------------------------------------------

TEST_F(ImportTest, NexusTranslateAndTags) {
  four_taxa();
  const auto lines = run("procedure " +
                         scratch.write("t.nex",
                                       "#NEXUS\nbegin trees;\n"
                                       "  translate 1 D, 2 C, 3 B, 4 A;\n"
                                       "  tree t1 = [&U] (1,(2,(3,4)));\n"
                                       "  tree t2 = [&U] (A:0.1,B:0.2,(C,D)0.9:0.3);\n"
                                       "end;\n") +
                         ";");
  ASSERT_EQ(trees_in_mem, 2) << joined(lines);
  EXPECT_TRUE(has(lines, "Read 2 trees (0-1) from NEXUS file")) << joined(lines);
  EXPECT_EQ(shape(mem_tree[0]), "(((A,B),C),D)");
  const std::vector<std::string> want = {"(C,D)=0.9:0.3", "A=0.1", "B=0.2"};
  EXPECT_EQ(tags(), want);
  EXPECT_EQ(globaltitle, "Tree-tags from t.nex");
  EXPECT_EQ(transtable, nullptr);
}

// Names as other programs write them: quoted, with a doubled quote for a
// quote, in TRANSLATE tables, in trees, as tree names and in labels; a name
// found as the matrix row it was read into ("+", "/" and "-" made "_");
// comments anywhere.
TEST_F(ImportTest, NexusQuotedNamesInTrees) {
  run("procedure " +
      scratch.write("data.nex",
                    "#NEXUS\nbegin data; dimensions ntax=4 nchar=2; matrix\n"
                    "'Homo sapiens' 00\n'O''Hara' 01\n'A+b' 11\n'D;[x]' 10\n;\nend;\n") +
      ";");
  ASSERT_EQ(nt, 4);
  ASSERT_STREQ(taxname[1], "O'Hara");
  ASSERT_STREQ(taxname[2], "A_b");
  ASSERT_STREQ(taxname[3], "D;[x]");
  const auto lines =
      run("procedure " +
          scratch.write("t.nex",
                        "#NEXUS\nbegin trees;\n"
                        "  translate 1 'Homo sapiens', 2 'O''Hara' , 3 A+b,4 'D;[x]';\n"
                        "  tree 'first = one;' = [&U] (1,(2[c],(3,4)));\n"
                        "  tree t2 = ('Homo sapiens',('O''Hara':0.5,'A/b'),'D;[x]'[&x]'clade one':0.2);\n"
                        "end;\n") +
          ";");
  ASSERT_EQ(trees_in_mem, 2) << joined(lines);
  EXPECT_EQ(shape(mem_tree[0]), "(((A_b,D;[x]),O'Hara),Homo sapiens)");
  EXPECT_EQ(shape(mem_tree[1]), "((A_b,O'Hara),D;[x],Homo sapiens)");
  const std::vector<std::string> want = {"D;[x]=clade one:0.2", "O'Hara=0.5"};
  EXPECT_EQ(tags(), want);
  // A quote that is never closed.
  const auto open = run("procedure " + scratch.write("u.nex", "#NEXUS\nbegin trees; tree t = ('Homo sapiens,") + ";");
  EXPECT_TRUE(has(open, "A quoted name has no closing quote: 'Homo sapiens,")) << joined(open);
}

// Taxa that share a name are told apart in a TRANSLATE table by the entry's
// number, as export writes them.
TEST_F(ImportTest, NexusTranslateTellsTaxaOfOneNameApart) {
  four_taxa();
  std::strcpy(taxname[3], "C");
  // The same trees in a block without a table: numbers in taxon order.
  const auto lines = run("procedure " +
                         scratch.write("t.nex",
                                       "#NEXUS\nbegin trees; translate 1 A, 2 B, 3 C, 4 C;\n"
                                       "tree t1 = (1,(2,(3,4))); tree t2 = (1,(4,(2,3)));\nend;\n"
                                       "begin trees; tree t1 = (1,(2,(3,4))); tree t2 = (1,(4,(2,3)));\nend;\n") +
                         ";");
  ASSERT_EQ(trees_in_mem, 4) << joined(lines);
  for (int k = 0; k < 2; ++k)
    EXPECT_TRUE(std::equal(mem_tree[k], mem_tree[k] + nodz, mem_tree[k + 2])) << "tree " << k << "\n" << joined(lines);
}

TEST_F(ImportTest, NexusTranslationErrors) {
  four_taxa();
  struct Case {
    std::string table, message;
  };
  const std::vector<Case> cases = {
      // Keys are tokens: 5 is a key even with four taxa, and its name is checked.
      {"translate 5 Q;", "Error reading NEXUS file: unrecognized name in translation table (Q)"},
      {"translate 1 ;", "Error reading NEXUS file: expected taxon name in translation table"},
      {"translate 1 Q;", "Error reading NEXUS file: unrecognized name in translation table (Q)"},
  };
  for (const Case& k : cases) {
    const auto lines =
        run("procedure " + scratch.write("t.nex", "#NEXUS\nbegin trees;\n" + k.table + "\nend;\n") + ";");
    EXPECT_TRUE(has(lines, k.message)) << k.table << "\n" << joined(lines);
  }
}

}  // namespace
