// The export command: the exact text of NEXUS, FASTA and Newick files, how
// taxa are written in trees, the refusals, and files that read back to the
// same matrix and trees.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"
#include "io/io.h"
#include "io/io_private.h"
#include "output/output.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

using Lines = std::vector<std::string>;

// Numeric data: twelve states, a polymorphism, missing and inapplicable
// cells, names that need changing and one of more than 15 letters.
const char* const NUMERIC =
    "nstates 16;\n"
    "xread\n'numeric'\n6 5\n"
    "Alpha 0123[01]?\n"
    "Beta(x) 1111-0\n"
    "Gamma_long_name_xx 000BA9\n"
    "Delta 1*0000\n"
    "Eps 010101\n"
    ";\n";

// DNA with gaps read as a fifth state.
const char* const DNA =
    "nstates dna;\nnstates gaps;\n"
    "xread\n'dna'\n7 4\n"
    "Alpha ACGT-RN\n"
    "Beta AC?TAAA\n"
    "Gamma GGGG-TT\n"
    "Delta TTCA-CA\n"
    ";\n";

class Export : public QuietInterpreterTest {
 protected:
  ScratchDir scratch;
  // Each case starts as a fresh program: the width of names on output that
  // a case sets is given back after it, and the data set goes.
  Keep<int> name_width_kept{max_namesize_on_output};
  void TearDown() override {
    data_hooks.discard();
    QuietInterpreterTest::TearDown();
  }

  std::string path(const std::string& name) const { return scratch.path(name); }
  std::string contents(const std::string& name) const { return file_text(path(name)); }

  // Loads data, then runs one export command (file names relative to the
  // scratch folder); the lines that command printed.
  Lines exported(const char* data, const std::string& options, const std::string& file, const std::string& extra = "") {
    run(data);
    EXPECT_NE(datatag, 0u) << window.all();
    return run("export " + options + " " + path(file) + extra + ";");
  }
};

TEST_F(Export, NumericMatrixWithSettings) {
  run(NUMERIC);
  run("ccode + 0; ccode ] 1 2; ccode /3 3; taxcode -3;");
  const Lines said = run("export " + path("n.nex") + ";");
  EXPECT_TRUE(has(said, "Saved data (Nexus format) to file " + path("n.nex"))) << window.all();
  // Twelve states: 0-9 then A and B, each listed. Inapplicable cells are
  // missing; names with brackets are quoted as they are (so that no two
  // names become one); the long name is followed by one blank.
  EXPECT_EQ(contents("n.nex"),
            "#NEXUS\n"
            "begin data;\n"
            "dimensions ntax=5 nchar=6;\n"
            "format missing=? symbols=\"0123456789AB\";\n"
            "matrix\n"
            "Alpha            0123{01}?\n"
            "'Beta(x)'        1111?0\n"
            "Gamma_long_name_xx 000BA9\n"
            "Delta            1?0000\n"
            "Eps              010101\n"
            ";\nend;\n"
            "\ndelete 4 ;\n"
            "\nexclude 2 3 ;\n"
            "\nctype ord: 1 ;\n"
            "\nweights 3: 4 ;\n");
}

TEST_F(Export, DnaLettersOrDigits) {
  exported(DNA, "", "a.nex");
  EXPECT_EQ(contents("a.nex"),
            "#NEXUS\nbegin data;\ndimensions ntax=4 nchar=7;\n"
            "format missing=? datatype=dna gap=- ;\nmatrix\n"
            "Alpha            ACGT-{AG}{AGCT}\n"
            "Beta             AC?TAAA\n"
            "Gamma            GGGG-TT\n"
            "Delta            TTCA-CA\n"
            ";\nend;\npset gapmode=newstate;\n");
  run("export ] " + path("b.nex") + ";");
  EXPECT_EQ(contents("b.nex"),
            "#NEXUS\nbegin data;\ndimensions ntax=4 nchar=7;\n"
            "format missing=? symbols=\"01234\";\nmatrix\n"
            "Alpha            02134{01}{0123}\n"
            "Beta             02?3000\n"
            "Gamma            1111433\n"
            "Delta            3320420\n"
            ";\nend;\n");
}

TEST_F(Export, FastaKeepsOrDropsGaps) {
  // A FASTA file is written without a message, as the plain Newick and TPS files are.
  const Lines said = exported(DNA, "!", "f.fas");
  EXPECT_FALSE(has(said, "Saved data (FASTA format) to file " + path("f.fas"))) << window.all();
  EXPECT_EQ(contents("f.fas"), ">Alpha\nACGT-RN\n>Beta\nAC?TAAA\n>Gamma\nGGGG-TT\n>Delta\nTTCA-CA\n");
  run("export !! " + path("g.fas") + ";");
  EXPECT_EQ(contents("g.fas"), ">Alpha\nACGTRN\n>Beta\nAC?TAAA\n>Gamma\nGGGGTT\n>Delta\nTTCACA\n");
}

// Numeric data are written with their state symbols; missing cells are no
// gaps, so "!!" keeps them. Cells without a symbol are said before writing.
TEST_F(Export, FastaOfNumericData) {
  struct Case {
    const char* data;
    const char* fasta;
  };
  const Case cases[] = {
      {"nstates 16;\nxread\n'n16'\n5 4\nA 0?AF*\nB 1-9B0\nC 22222\nD 01010\n;\n",
       ">A\n0?AF*\n>B\n1?9B0\n>C\n22222\n>D\n01010\n"},
      {"nstates 8;\nxread\n'n8'\n5 4\nA 0?77*\nB 1-650\nC 22222\nD 01010\n;\n",
       ">A\n0?77*\n>B\n1?650\n>C\n22222\n>D\n01010\n"},
  };
  for (const Case& c : cases) {
    for (const char* options : {"!", "!!"}) {
      exported(c.data, options, "n.fas");
      EXPECT_EQ(contents("n.fas"), c.fasta) << c.data << options;
      EXPECT_FALSE(mentions(window.lines(), "Cells without")) << window.all();
    }
  }
  // A polymorphism has no symbol: the warning comes before the file is
  // written, and answering no leaves the file as it was.
  scratch.write("p.fas", "keep");
  run("nstates 16;\nxread\n'poly'\n2 4\nA 0[01]\nB 11\nC 00\nD 10\n;\n");
  warning = 1;
  window.answer = 0;
  window.boxes.clear();
  run("export ! " + path("p.fas") + ";");
  ASSERT_FALSE(window.boxes.empty());
  EXPECT_NE(window.boxes[0].find("Cells without a symbol in FASTA: 1 (the first: taxon 0 (A), char. 1);"),
            std::string::npos)
      << window.boxes[0];
  EXPECT_EQ(contents("p.fas"), "keep");
  window.answer = 1;
  run("export ! " + path("p.fas") + ";");
  EXPECT_EQ(contents("p.fas"), ">A\n0?\n>B\n11\n>C\n00\n>D\n10\n");
}

TEST_F(Export, FastaLinesOfSixtyOnlyActiveItems) {
  std::string data = "nstates dna;\nxread\n'long'\n70 5\n";
  for (const char* name : {"A", "B", "C", "D", "E"}) data += std::string(name) + " " + std::string(70, 'C') + "\n";
  data += ";\n";
  run(data);
  run("ccode ]0; taxcode -1;");
  run("export ! " + path("l.fas") + ";");
  const std::string row = "\n" + std::string(60, 'C') + "\n" + std::string(9, 'C') + "\n";
  EXPECT_EQ(contents("l.fas"), ">A" + row + ">C" + row + ">D" + row + ">E" + row);
}

// Protein cells in the symbols that NEXUS and FASTA readers know: a gap,
// "*" and "X" are no set of every residue with U (which NEXUS protein data
// lack), but "?" when gaps are no state, and every residue but the gap when
// they are. A cell with U has no NEXUS form: said, and written as "?".
TEST_F(Export, ProteinCellsInSymbolsReadersKnow) {
  struct Case {
    const char* gaps;
    const char* nexus_rows;
    const char* fasta;
  };
  const Case cases[] = {
      {"nstates nogaps;",
       "A                ACD???{DN}{AC}\nB                ACDE????\nC                KLMNPQRY\nD                "
       "RSTVWYKY\n"
       ";\nend;\npset gapmode=missing;\n",
       ">A\nACD???B?\n>B\nACDE????\n>C\nKLMNPQRY\n>D\nRSTVWYKY\n"},
      {"nstates gaps;",
       "A                ACD?{ACDEFGHIKLMNPQRSTVWY}-{DN}{AC}\nB                ACDE?\?-?\nC                KLMNPQRY\n"
       "D                RSTVWYKY\n;\nend;\npset gapmode=newstate;\n",
       ">A\nACD?X-B?\n>B\nACDE?\?-?\n>C\nKLMNPQRY\n>D\nRSTVWYKY\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gaps);
    run(std::string("nstates prot;") + c.gaps +
        "xread 'p' 8 4 A ACDX*-[DN][AC] B ACDE?[-ACDEFGHIKLMNPQRSTVWYU]-[AU] C KLMNPQRY D RSTVWYKY;");
    ASSERT_EQ(nt, 4) << window.all();
    // The FASTA writer's own symbol for D or N stays "B".
    run("export ! " + path("p.fas") + ";");
    EXPECT_EQ(contents("p.fas"), c.fasta);
    warning = 1;
    window.answer = 1;
    window.boxes.clear();
    const std::string nexus = std::string(c.gaps).substr(8, 1) + ".nex";
    run("export " + path(nexus) + ";");
    ASSERT_EQ(window.boxes.size(), 1u) << window.all();
    EXPECT_NE(window.boxes[0].find("Cells holding state U, which NEXUS protein data have no symbol for: 1 (the first: "
                                   "taxon 1 (B), char. 7);\nthey will be written as \"?\""),
              std::string::npos)
        << window.boxes[0];
    warning = 0;
    const std::string text = contents(nexus);
    ASSERT_NE(text.find("matrix\n"), std::string::npos) << window.all();
    EXPECT_EQ(text.substr(text.find("matrix\n") + 7), c.nexus_rows);
  }
}

// Step-matrix characters, semi-additive ones among them, keep their costs
// only as user types: a file without them says so before it is written.
TEST_F(Export, StepMatrixCostsOnlyWithUserTypes) {
  run("xread 'sa' 4 5 A 0000 B 0123 C 3210 D 2301 E 1230; ccode ~ 0 2;");
  warning = 1;
  window.boxes.clear();
  run("export + " + path("u.nex") + ";");
  EXPECT_TRUE(window.boxes.empty()) << window.boxes[0];
  window.answer = 1;
  run("export * " + path("s.nex") + ";");
  ASSERT_EQ(window.boxes.size(), 1u) << window.all();
  EXPECT_NE(window.boxes[0].find(
                "The file will not hold the costs of the step-matrix or semi-additive characters: 2 (the first: char. "
                "0);\nthey will read back as non-additive (\"export +\" writes their costs as user types)"),
            std::string::npos)
      << window.boxes[0];
}

// Cells line up after names of letters that take more than one byte or two
// columns, and a name is cut after whole letters.
TEST_F(Export, NamesPaddedAndCutByLetters) {
  run("nstates 8; xread 'u' 2 4 Caf\xc3\xa9_\xc3\xb1"
      "and\xc3\xba 01 \xce\x96\xcf\x89\xce\xae 11 Hyla 10 "
      "\xe8\x9b\x99_\xe9\x9d\x92\xe8\x9b\x99\xe8\x9b\x99\xe8\x9b\x99\xe8\x9b\x99 00;");
  ASSERT_EQ(nt, 4) << window.all();
  run("export " + path("u.nex") + ";");
  std::string text = contents("u.nex");
  EXPECT_EQ(text.substr(text.find("matrix\n") + 7, text.find(";\nend") - text.find("matrix\n") - 7),
            "Caf\xc3\xa9_\xc3\xb1"
            "and\xc3\xba       01\n"
            "\xce\x96\xcf\x89\xce\xae              11\n"
            "Hyla             10\n"
            "\xe8\x9b\x99_\xe9\x9d\x92\xe8\x9b\x99\xe8\x9b\x99\xe8\x9b\x99\xe8\x9b\x99    00\n");
  run("taxname [4; export " + path("w.nex") + ";");
  text = contents("w.nex");
  EXPECT_NE(text.find("\nCaf\xc3\xa9             01\n\xce\x96\xcf\x89\xce\xae              11\n"), std::string::npos)
      << text;
}

TEST_F(Export, UserTypesAndRootingConstraint) {
  run("nstates 16;\nxread\n'sank'\n4 5\nA 0012\nB 1100\nC 2210\nD 0121\nE 1012\n;");
  run("ccode ( 0 1 2; costs 0 = 0/1 4 0/2 4 1/2 4; costs 1 = 0/1 4 0/2 4 1/2 4;"
      "costs 2 = 0>1 1 1>0 3 0/2 2 1/2 1; outgroup 2; tread (0 1 (2 (3 4)));");
  run("export +* " + path("u.nex") + ";");
  const std::string text = contents("u.nex");
  // Characters 1 and 2 share one user type; character 3 is asymmetric, so
  // the trees are rooted on the outgroup.
  const std::string tail =
      "\nbegin assumptions ; \nusertype ustyp1 = 3\n"
      "  0   1   2 \n  -   4   4 \n  4   -   4 \n  4   4   - \n;end;\nctype ustyp1: 1 2 ;\n"
      "\nbegin assumptions ; \nusertype ustyp2 = 3\n"
      "  0   1   2 \n  -   1   2 \n  3   -   1 \n  2   1   - \n;end;\nctype ustyp2: 3 ;\n"
      "\nconstraints outout [ MONOPHYLY ] =\n(3 (1 2 4 5 ))\n;\n"
      "\nbegin trees;\ntranslate\n1 A,\n2 B,\n3 C,\n4 D,\n5 E;\ntree xol_1 = [&R] \n(1,2,(3,(4,5)));\n\nend;\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  // Without "+" the same trees are unrooted.
  run("export * " + path("v.nex") + ";");
  EXPECT_NE(contents("v.nex").find("tree xol_1 = [&U] \n"), std::string::npos);
}

TEST_F(Export, TaxaInTreesReadBack) {
  // Names the tree readers cannot take, or that another taxon reads back
  // as, are written as numbers from 1; in a NEXUS file then every taxon is,
  // and the TRANSLATE table names each by its matrix row.
  run("xread\n'names'\n2 6\nAlpha 01\nBeta(x) 11\nA_b_ 10\nA(b) 00\n9lives 01\nZeta 11\n;");
  run("taxname=; tread (0 1 2 (3 (4 5)))*(0 (1 2) 3 4 5);");
  run("export * " + path("t.nex") + ";");
  const std::string text = contents("t.nex");
  const std::string trees =
      "\nbegin trees;\ntranslate\n1 Alpha,\n2 'Beta(x)',\n3 A_b_,\n4 'A(b)',\n5 9lives,\n6 Zeta;\n"
      "tree xol_1 = [&U] \n(1,2,3,(4,(5,6)));\n"
      "tree xol_2 = [&U] \n(1,4,5,6,(2,3));\n\nend;\n";
  EXPECT_EQ(text.substr(text.find("\nbegin trees")), trees);
  // Plain Newick has no table, and a number there names no taxon to other
  // readers: every taxon by name, quoted where needed, also with taxname-.
  const std::string named =
      "(Alpha ,'Beta(x)' ,A_b_ ,('A(b)' ,(9lives ,Zeta )));\n(Alpha ,'A(b)' ,9lives ,Zeta ,('Beta(x)' ,A_b_ ));\n";
  run("export = " + path("t.nwk") + ";");
  EXPECT_EQ(contents("t.nwk"), named);
  run("taxname-; export = " + path("n.nwk") + ";");
  EXPECT_EQ(contents("n.nwk"), named);
}

TEST_F(Export, TagTreeSeparators) {
  run(NUMERIC);
  run("taxname=; tread (0 (1=a (2 3)=b ) 4=c )=r ;");
  run("export =< " + path("b.nwk") + ";");
  EXPECT_EQ(contents("b.nwk"), "(Alpha ,Eps c,('Beta(x)' a,(Gamma_long_name_xx ,Delta )b))r;\n");
  // Without the matrix a TAXA block names the taxa (by their names in
  // memory, quoted where NEXUS needs it); Beta(x) is no tree token, so the
  // trees go by number with a TRANSLATE table.
  const std::string taxa =
      "#NEXUS\n\nbegin taxa;\ndimensions ntax=5;\ntaxlabels\n"
      "Alpha\n'Beta(x)'\nGamma_long_name_xx\nDelta\nEps\n;\nend;\n"
      "\nbegin trees;\ntranslate\n1 Alpha,\n2 'Beta(x)',\n3 Gamma_long_name_xx,\n4 Delta,\n5 Eps;\n";
  run("export > " + path("c.nex") + ";");
  EXPECT_EQ(contents("c.nex"), taxa + "tree tagged_tree = [&U] \n(1:,5:c,(2:a,(3:,4:):b):);\n\nend;\n");
  // Trees only: the tag tree, its tags in comments, then every tree.
  run("export - " + path("d.nex") + ";");
  EXPECT_EQ(contents("d.nex"), taxa +
                                   "tree tagged_tree = [&U] \n(1,5[c],(2[a],(3,4)[b]))[r];\n"
                                   "tree xol_1 = [&U] \n(1,5,(2,(3,4)));\n\nend;\n");
}

// With the trees ("*", "-") tags are written as other programs read them:
// numbers as branch lengths, a text with a number after its last ":" as a
// comment and the length, any other text as a comment with its brackets
// made braces; the importer reads them back (but for the braces).
TEST_F(Export, TagsWithTheTreesAsOtherProgramsReadThem) {
  run(NUMERIC);
  run("taxname=; tread (0=0.5 (1=-2e-3 (2=it's 3=90:0.25 )=x:1:2 )=7 4=a:b )=r ;");
  run("ttags +2 [x] 1;");
  run("export - " + path("r.nex") + ";");
  const std::string text = contents("r.nex");
  EXPECT_NE(text.find("tree tagged_tree = [&U] \n(1:0.5,5[a:b],(2:-2e-3,(3[it's{x} 1],4[90]:0.25)[x:1]:2):7)[r];\n"),
            std::string::npos)
      << text;
  std::vector<std::string> before;
  for (int v = 0; v < txtr[nt]; ++v) before.emplace_back(txtrmsg[v]);
  run("keep 0; procedure " + path("r.nex") + ";");
  std::vector<std::string> after;
  for (int v = 0; v < txtr[nt]; ++v) after.emplace_back(txtrmsg[v]);
  for (std::string& tag : before)
    for (char& c : tag)
      if (c == '[' || c == ']') c = c == '[' ? '{' : '}';
  EXPECT_EQ(after, before) << window.all();
}

TEST_F(Export, EmptyNewickAndAppendedText) {
  exported(NUMERIC, "=", "e.nwk");
  EXPECT_EQ(contents("e.nwk"), "");
  run("export " + path("p.nex") + " + begin paup., set increase=auto., end.,;");
  const std::string text = contents("p.nex");
  const std::string tail = ";\nend;\n\n begin paup; set increase=auto; end;;";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(Export, NamesCutToOutputWidth) {
  run(NUMERIC);
  run("taxname [4;");
  run("export " + path("w.nex") + ";");
  EXPECT_NE(contents("w.nex").find("\nAlph             0123{01}?\nBeta             1111?0\nGamm "), std::string::npos);
}

TEST_F(Export, Refusals) {
  struct Case {
    const char* data;
    const char* command;
    const char* message;
  };
  const Case cases[] = {
      {nullptr, "export x.nex;", "Must read data before exporting"},
      {DNA, "export | x.tps;", "Cannot save in TPS with costs or trees"},
      {NUMERIC, "export !| x.tps;", "Cannot save as both Fasta and TPS"},
      {NUMERIC, "export *| x.tps;", "Cannot save in TPS with costs or trees"},
      {NUMERIC, "export < x.nex;", "No tree-tags to save!"},
      {NUMERIC, "export =< x.nwk;", "No tree-tags to save!"},
      {NUMERIC, "export !+ x.fas;", "Saving trees as FASTA doesn't allow saving trees/costs"},
      {NUMERIC, "export - x.nex;", "No trees to save to NEXUS file!"},
      {NUMERIC, "export;", "Must give name of file"},
      {NUMERIC, "export *  ;", "Must give name of file"},
      {NUMERIC, "export [ x.nex;", "Cannot save data as DNA (too many states!)"},
      {"nstates 32;\nxread\n'mixed'\n2 4\n&[num]\nA V\nB 0\nC 0\nD 0\n&[prot]\nA A\nB C\nC D\nD E\n;\n",
       "export x.nex;", "Cannot save data as proteins (too many states!)"},
      {DNA, "export ]| x.tps 9;", "Specify character to save (no valid character specified)"},
      {DNA, "export ]| x.tps 2;", "Character 2 is not a landmark configuration"},
      {"nstates cont;\nxread\n'cont'\n1 4\nA 1.5\nB 2\nC 3\nD 0.5\n;\n", "export x.nex;",
       "Cannot export data sets with continuous characters"},
      {NUMERIC, "export /no/such/dir/x.nex;", "Can't open file \"/no/such/dir/x.nex\" for writing..."},
  };
  for (const Case& c : cases) {
    if (c.data) run(c.data);
    // Every file goes to the scratch folder.
    std::string command = c.command;
    if (const size_t at = command.find(" x."); at != std::string::npos) command.insert(at + 1, scratch.dir() + "/");
    const Lines said = run(command);
    EXPECT_TRUE(has(said, c.message)) << command << "\n" << window.all();
    xolpivot("xwipe;");
  }
}

TEST_F(Export, RefusedExportLeavesFileAlone) {
  scratch.write("keep.nex", "keep");
  run("nstates cont;\nxread\n'cont'\n1 4\nA 1.5\nB 2\nC 3\nD 0.5\n;\n");
  run("export " + path("keep.nex") + ";");
  EXPECT_EQ(contents("keep.nex"), "keep");
  xolpivot("xwipe;");
  // Refusing the overwrite question writes nothing; accepting overwrites.
  run(NUMERIC);
  warning = 1;
  window.answer = 0;
  run("export " + path("keep.nex") + ";");
  EXPECT_EQ(contents("keep.nex"), "keep");
  window.answer = 1;
  run("export " + path("keep.nex") + ";");
  EXPECT_EQ(contents("keep.nex").substr(0, 7), "#NEXUS\n");
}

// ---------------------------------------------------------------------------
// Files that read back
// ---------------------------------------------------------------------------

// What must survive a round trip: names as the matrix rows carry them, cells
// (missing in any form as missing), activity, character settings, trees.
struct Snapshot {
  std::vector<std::string> names;
  std::vector<uint32_t> cells;
  std::vector<int> settings;
  std::vector<std::vector<int>> trees;
  bool operator==(const Snapshot&) const = default;
};

std::vector<int> canonical(const int* tree) {
  std::vector<int> copy(tree, tree + nodz);
  reset_nodz(copy.data(), nullptr);
  copy.resize(static_cast<size_t>(copy[static_cast<size_t>(nt)]));
  return copy;
}

Snapshot snapshot(bool cells_only, int first_tree = 0) {
  Snapshot s;
  for (int t = 0; t < nt; ++t) {
    s.names.push_back(export_taxon_name(t));
    if (!cells_only) s.settings.push_back(taxact[t]);
  }
  for (int t = 0; t < nt; ++t)
    for (int c = 0; c < nc; ++c) {
      const uint32_t cell = matrix_cell(t, c);
      s.cells.push_back((cell & INAPPSET) == INAPPSET ? 0xffffffffu : cell);
    }
  if (!cells_only)
    for (int c = 0; c < nc; ++c) {
      const CharCode& cc = charcodes[c];
      s.settings.insert(s.settings.end(), {cc.active, cc.additive, cc.weight});
    }
  for (int k = first_tree; k < trees_in_mem; ++k) s.trees.push_back(canonical(mem_tree[k]));
  return s;
}

// The importers may still be missing; then these tests have nothing to run.
bool imported(const Lines& said) {
  for (const std::string& line : said)
    if (line.find("not available yet") != std::string::npos) return false;
  return true;
}

TEST_F(Export, NexusReadsBackToTheSameMatrixAndTrees) {
  run("nstates 16;\nxread\n'rt'\n6 5\nAlpha 0123[01]?\nBeta(x) 1111-0\nGamma 000BA9\nDelta 1[AB]0000\nEps 010101\n;");
  run("ccode + 0; ccode ] 1 2; ccode /3 3; taxcode -3; taxname=; tread (0 (1 2)(3 4))*(0 (1 (2 3)) 4);");
  const Snapshot before = snapshot(false);
  run("export * " + path("rt.nex") + ";");
  const Lines said = run("procedure " + path("rt.nex") + ";");
  if (!imported(said)) GTEST_SKIP() << "NEXUS import not built";
  EXPECT_EQ(snapshot(false), before) << window.all();
}

TEST_F(Export, NexusDnaWithUserTypesReadsBack) {
  run(DNA);
  run("ccode ( 1 2; costs 1 2 = 0/1 2 0/2 1 0/3 2 1/2 1 1/3 1 2/3 2;");
  const Snapshot before = snapshot(false);
  std::vector<int> costs;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) costs.push_back(charcodes[1].costs[i][j]);
  run("export + " + path("d.nex") + ";");
  const Lines said = run("procedure " + path("d.nex") + ";");
  if (!imported(said)) GTEST_SKIP() << "NEXUS import not built";
  EXPECT_EQ(snapshot(false), before) << window.all();
  ASSERT_TRUE(charcodes[2].sankoff && charcodes[2].costs);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) EXPECT_EQ(charcodes[2].costs[i][j], costs[static_cast<size_t>(i * 5 + j)]);
}

// Names with blanks, quotes or the punctuation of NEXUS are written in
// quotes (a quote doubled), so that the file reads back to the same names.
TEST_F(Export, NamesQuotedWhereNexusNeedsIt) {
  run("procedure " +
      scratch.write("q.nex",
                    "#NEXUS\nbegin data; dimensions ntax=5 nchar=2; matrix\n"
                    "'Homo sapiens' 01\n'O''Hara' 11\n'a,b;c' 10\n'x{y}=z' 00\nPlain 01\n;\nend;\n") +
      ";");
  ASSERT_EQ(nt, 5) << window.all();
  const std::vector<std::string> names = {"Homo sapiens", "O'Hara", "a,b;c", "x{y}=z", "Plain"};
  run("tread (0 1 (2 (3 4))); export * " + path("back.nex") + ";");
  const std::string text = contents("back.nex");
  EXPECT_NE(text.find("matrix\n'Homo sapiens'   01\n'O''Hara'        11\n'a,b;c'          10\n"
                      "'x{y}=z'         00\nPlain            01\n;\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("translate\n1 'Homo sapiens',\n2 'O''Hara',\n3 'a,b;c',\n4 'x{y}=z',\n5 Plain;\n"),
            std::string::npos)
      << text;
  const std::vector<int> tree = canonical(mem_tree[0]);
  run("procedure " + path("back.nex") + ";");
  for (int t = 0; t < nt; ++t) EXPECT_EQ(taxname[t], names[static_cast<size_t>(t)]) << window.all();
  ASSERT_EQ(trees_in_mem, 1) << window.all();
  EXPECT_EQ(canonical(mem_tree[0]), tree);
}

TEST_F(Export, FastaReadsBack) {
  run(DNA);
  const Snapshot before = snapshot(true);
  run("export ! " + path("rt.fas") + ";");
  const Lines said = run("procedure & " + path("rt.fas") + ";");
  if (!imported(said)) GTEST_SKIP() << "FASTA import not built";
  EXPECT_EQ(snapshot(true), before) << window.all();
}

TEST_F(Export, NewickReadsBackWithTags) {
  run(NUMERIC);
  run("taxname=; tread (0 (1 2)(3 4))*(0 (1 (2 3)) 4)*(0 (1=a (2 3)=b ) 4=c )=r ;");
  const Snapshot before = snapshot(true);
  std::vector<std::string> tags;
  for (int v = 0; v < txtr[nt]; ++v) tags.push_back(txtrmsg[v]);
  run("export = " + path("rt.nwk") + "; export =< " + path("tag.nwk") + "; keep 0;");
  Lines said = run("procedure [ " + path("rt.nwk") + ";");
  if (!imported(said)) GTEST_SKIP() << "Newick import not built";
  EXPECT_EQ(snapshot(true), before) << window.all();
  run("keep 0;");
  run("procedure [ " + path("tag.nwk") + ";");
  ASSERT_EQ(trees_in_mem, 1) << window.all();
  EXPECT_EQ(canonical(mem_tree[0]), before.trees[2]);
  for (int v = 0; v < txtr[nt]; ++v) EXPECT_EQ(txtrmsg[v], tags[static_cast<size_t>(v)]) << "node " << v;
}

// Real files written by other programs (the fixtures of the NEXUS import
// tests): the matrix read back from each exported form equals the one read
// from the original.
TEST_F(Export, RealFilesReadBack) {
  const std::filesystem::path fixtures = std::filesystem::path(XOL_SOURCE_DIR) / "tests" / "data" / "nexus_files";
  for (const char* file : {"primates-dna.nex", "chloroplast-protein.nex"}) {
    const std::filesystem::path source = fixtures / file;
    if (!std::filesystem::exists(source)) GTEST_SKIP() << source << " missing";
    if (!imported(run("procedure " + source.string() + ";"))) GTEST_SKIP() << "NEXUS import not built";
    const Snapshot before = snapshot(true);
    run("export " + path("real.nex") + ";");
    run("procedure " + path("real.nex") + ";");
    EXPECT_EQ(snapshot(true), before) << file << " as NEXUS\n" << window.all();
    run("export ! " + path("real.fas") + "; nstates gaps;");
    run("procedure & " + path("real.fas") + ";");
    EXPECT_EQ(snapshot(true), before) << file << " as FASTA\n" << window.all();
    xolpivot("xwipe;");
    read_gaps_as_missing = 1;
  }
}

}  // namespace
