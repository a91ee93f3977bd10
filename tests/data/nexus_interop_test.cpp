// NEXUS files shared with other programs, both ways: what export writes is
// read with DendroPy (Python) and with ape (R), and files that those two
// write, from small data sets of this test, are read with procedure. Both
// programs are required (Debian packages python3-dendropy, r-cran-ape and
// r-base-core); a test fails when one is missing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "io/io.h"
#include "io/io_private.h"
#include "tests/support/test_files.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

// Prints what DendroPy reads from a NEXUS file: the taxa, each matrix with
// its rows, and the trees with their tips numbered by taxon (from 1).
const char* const kDendroPyReader = R"(import sys, dendropy
ds = dendropy.DataSet.get(path=sys.argv[1], schema="nexus", preserve_underscores=True)
taxa = ds.taxon_namespaces[0]
print("taxa:", "|".join(t.label for t in taxa))
for m in ds.char_matrices:
    print("nchar:", m.max_sequence_size)
    for t in m:
        print("row:", t.label, " ".join(str(s) for s in m[t]))
for i, t in enumerate(taxa):
    t.label = str(i + 1)
for trees in ds.tree_lists:
    for tree in trees:
        print("tree:", tree.as_string(schema="newick", suppress_rooting=True).strip())
)";

// Prints what ape reads from a NEXUS file: the matrix (unless the second
// argument is "trees") and the tips of each tree, then each tree with its
// tips numbered in the order of the file's taxa (from 1).
const char* const kApeReader = R"(library(ape)
args <- commandArgs(TRUE)
if (is.na(args[2]) || args[2] != "trees") {
  d <- read.nexus.data(args[1])
  cat("taxa:", paste(names(d), collapse = "|"), "\n")
  cat("nchar:", length(d[[1]]), "\n")
  for (n in names(d)) cat("row:", n, paste(d[[n]], collapse = " "), "\n")
}
trees <- read.nexus(args[1])
if (inherits(trees, "phylo")) trees <- list(trees)
order <- attr(trees, "TipLabel")
if (is.null(order)) order <- trees[[1]]$tip.label
for (i in seq_along(trees)) {
  tree <- trees[[i]]
  cat("tips:", paste(tree$tip.label, collapse = "|"), "\n")
  tree$tip.label <- as.character(match(tree$tip.label, order))
  cat("tree:", write.tree(tree), "\n")
}
)";

// Writes NEXUS files with DendroPy from a data set of its own: names with
// a blank (written unquoted with "_"), with "_" (quoted) and with a quote.
const char* const kDendroPyWriter = R"(import dendropy
taxa = dendropy.TaxonNamespace()
dna = dendropy.DnaCharacterMatrix.from_dict({"Alpha one": "ACGTAC-A", "Beta_two": "ACGTTCAA",
    "Gamma's": "AC-TTGAA", "Delta": "GCGT?CAA", "Eps": "GCGTACTA"}, taxon_namespace=taxa)
trees = dendropy.TreeList(taxon_namespace=taxa)
for text in ["((Alpha_one,'Beta_two'),('Gamma''s',(Delta,Eps)));", "(Alpha_one,('Beta_two','Gamma''s'),(Delta,Eps));"]:
    trees.append(dendropy.Tree.get(data=text, schema="newick", taxon_namespace=taxa, rooting="force-unrooted"))
both = dendropy.DataSet()
both.attach_taxon_namespace(taxa)
both.add_char_matrix(dna)
both.add_tree_list(trees)
both.write(path="dendropy_dna.nex", schema="nexus")
both.write(path="dendropy_translated.nex", schema="nexus", translate_tree_taxa=True)
standard = dendropy.StandardCharacterMatrix.from_dict({"Alpha one": "0120", "Beta_two": "1?10",
    "Gamma's": "2201", "Delta": "0011", "Eps": "1100"}, taxon_namespace=dendropy.TaxonNamespace())
standard.write(path="dendropy_standard.nex", schema="nexus")
)";

// Writes NEXUS files with ape from a data set of its own: DNA interleaved,
// standard data, and trees with a TRANSLATE table and without.
const char* const kApeWriter = R"(library(ape)
rows <- function(...) lapply(list(...), function(r) strsplit(r, "")[[1]])
write.nexus.data(rows(Alpha = "acgtac-a", Beta_two = "acgttcaa", Gamma.3 = "ac-ttgaa", Delta = "gcgt?caa",
                      Eps = "gcgtacta"), file = "ape_dna.nex", format = "dna", interleaved = TRUE, charsperline = 5)
write.nexus.data(rows(Alpha = "012", Beta_two = "110", Gamma.3 = "0?1", Delta = "100", Eps = "201"),
                 file = "ape_standard.nex", format = "standard")
t1 <- read.tree(text = "((Alpha:1,Beta_two:1):0.5,(Gamma.3:2,(Delta:1,Eps:1):0.25):0.5);")
t2 <- read.tree(text = "(Alpha,(Beta_two,Gamma.3),(Delta,Eps));")
write.nexus(t1, t2, file = "ape_translated.nex")
write.nexus(t1, t2, file = "ape_names.nex", translate = FALSE)
)";

// Standard data with names that NEXUS must quote, read by the program from
// this file.
const char* const kQuotedNames =
    "#NEXUS\n"
    "begin data;\n"
    "dimensions ntax=5 nchar=6;\n"
    "format datatype=standard symbols=\"012\" missing=?;\n"
    "matrix\n"
    "Alpha       012100\n"
    "'Beta two'  1{01}0?11\n"
    "'O''Hara'   210011\n"
    "Delta_d     000000\n"
    "Eps         011211\n"
    ";\n"
    "end;\n";

class OtherPrograms : public QuietInterpreterTest {
 protected:
  ScratchDir scratch;

  void SetUp() override {
    QuietInterpreterTest::SetUp();
    read_gaps_as_missing = 1;
    scratch.enter();
  }

  // Runs a program in the scratch folder with a script written there; its
  // standard output (standard error goes to the test's).
  std::string run_script(const std::string& program, const std::string& name, const char* script,
                         const std::string& args = "") {
    scratch.write(name, script);
    return shell("cd " + scratch.dir() + " && " + program + " " + name + " " + args);
  }
  std::string dendropy_reads(const std::string& file) {
    return run_script("/usr/bin/python3", "read_dendropy.py", kDendroPyReader, file);
  }
  std::string ape_reads(const std::string& file, const std::string& what = "") {
    return run_script("Rscript", "read_ape.R", kApeReader, file + " " + what);
  }

  // The trees in memory, each renumbered canonically.
  static std::vector<std::vector<int>> stored_trees() {
    std::vector<std::vector<int>> all;
    for (int k = 0; k < trees_in_mem; ++k) {
      std::vector<int> copy(mem_tree[k], mem_tree[k] + nodz);
      reset_nodz(copy.data(), nullptr);
      copy.resize(static_cast<size_t>(copy[static_cast<size_t>(nt)]));
      all.push_back(copy);
    }
    return all;
  }
  // The trees that a tread command gives, for the data in memory.
  std::vector<std::vector<int>> trees_of(const std::string& tread) {
    run("keep 0; tread " + tread + ";");
    return stored_trees();
  }

  // A cell of the matrix read and the state set it must hold; kMissing for
  // the missing cell of the width read (known only then).
  static constexpr uint32_t kMissing = 0;
  struct Cell {
    int taxon, character;
    uint32_t set;
  };
  // Reads a file of the scratch folder: the data set must hold the taxa,
  // the number of characters and the cells given.
  void expect_read(const std::string& file, const std::vector<std::string>& taxa, int characters,
                   const std::vector<Cell>& cells) {
    run("procedure " + scratch.path(file) + ";");
    ASSERT_NE(datatag, 0u) << file << "\n" << window.all();
    EXPECT_EQ(names(), taxa) << file;
    EXPECT_EQ(nc, characters) << file;
    for (const Cell& c : cells)
      EXPECT_EQ(matrix_cell(c.taxon, c.character), c.set == kMissing ? MISSING : c.set)
          << file << ": taxon " << c.taxon << ", char. " << c.character;
  }

  std::vector<std::string> names() const {
    std::vector<std::string> all;
    for (int t = 0; t < nt; ++t) all.emplace_back(taxname[t]);
    return all;
  }
};

// The programs are there: without them the tests below would show nothing.
TEST_F(OtherPrograms, AreInstalled) {
  EXPECT_EQ(shell("/usr/bin/python3 -c 'import dendropy; print(1)' 2>&1"), "1\n")
      << "DendroPy is required: install the Debian package python3-dendropy";
  EXPECT_EQ(shell("Rscript -e 'library(ape); cat(1)' 2>&1"), "1")
      << "ape is required: install the Debian packages r-cran-ape and r-base-core";
}

// Data and trees exported with taxa by number: the TRANSLATE table names
// them, quoted where needed; without the matrix a TAXA block declares them.
TEST_F(OtherPrograms, ReadWhatExportWrites) {
  run("procedure " + scratch.write("quoted.nex", kQuotedNames) + ";");
  ASSERT_EQ(names(), (std::vector<std::string>{"Alpha", "Beta two", "O'Hara", "Delta_d", "Eps"})) << window.all();
  run("tread (0 (1 (2 (3 4))))*(0 (1 2) (3 4)); export * data.nex; export - trees.nex;");
  const std::string rows =
      "nchar: 6\n"
      "row: Alpha 0 1 2 1 0 0\n"
      "row: Beta two 1 {0,1} 0 ? 1 1\n"
      "row: O'Hara 2 1 0 0 1 1\n"
      "row: Delta_d 0 0 0 0 0 0\n"
      "row: Eps 0 1 1 2 1 1\n";
  const std::string trees = "tree: (1,(2,(3,(4,5))));\ntree: (1,(2,3),(4,5));\n";
  const std::string taxa = "taxa: Alpha|Beta two|O'Hara|Delta_d|Eps\n";
  EXPECT_EQ(dendropy_reads("data.nex"), taxa + rows + trees);
  EXPECT_EQ(dendropy_reads("trees.nex"), taxa + trees);
  // ape drops a quote inside a quoted name and reads the blank of a matrix
  // row as "_".
  const std::string tips = "tips: Alpha|Beta two|OHara|Delta_d|Eps \n";
  const std::string ape_trees = tips + "tree: (1,(2,(3,(4,5)))); \n" + tips + "tree: (1,(2,3),(4,5)); \n";
  EXPECT_EQ(ape_reads("data.nex"),
            "taxa: Alpha|Beta_two|OHara|Delta_d|Eps \n"
            "nchar: 6 \n"
            "row: Alpha 0 1 2 1 0 0 \n"
            "row: Beta_two 1 0/1 0 ? 1 1 \n"
            "row: OHara 2 1 0 0 1 1 \n"
            "row: Delta_d 0 0 0 0 0 0 \n"
            "row: Eps 0 1 1 2 1 1 \n" +
                ape_trees);
  EXPECT_EQ(ape_reads("trees.nex", "trees"), ape_trees);
  // The program reads its own files back to the same names and trees.
  const auto before = stored_trees();
  run("procedure data.nex; procedure trees.nex;");
  EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "Beta two", "O'Hara", "Delta_d", "Eps"})) << window.all();
  ASSERT_EQ(trees_in_mem, 4) << window.all();
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(stored_trees()[k], before[k % 2]) << "tree " << k;
}

// DNA exported with taxa by name: trees name their taxa, gaps are a state.
TEST_F(OtherPrograms, ReadDnaWithTreesByName) {
  run("nstates dna; nstates gaps;\nxread\n'dna'\n7 5\nAlpha ACGT-RN\nBeta AC?TAAA\nGamma GGGG-TT\n"
      "Delta TTCA-CA\nEps ACGTACG\n;\ntaxname=; tread (0 (1 (2 (3 4))))*(0 (1 2) (3 4)); export * dna.nex;");
  ASSERT_NE(file_text(scratch.path("dna.nex")).find("(Alpha ,(Beta ,"), std::string::npos) << window.all();
  const std::string trees = "tree: (1,(2,(3,(4,5))));\ntree: (1,(2,3),(4,5));\n";
  EXPECT_EQ(dendropy_reads("dna.nex"),
            "taxa: Alpha|Beta|Gamma|Delta|Eps\n"
            "nchar: 7\n"
            "row: Alpha A C G T - R N\n"
            "row: Beta A C ? T A A A\n"
            "row: Gamma G G G G - T T\n"
            "row: Delta T T C A - C A\n"
            "row: Eps A C G T A C G\n" +
                trees);
  const std::string tips = "tips: Alpha|Beta|Gamma|Delta|Eps \n";
  EXPECT_EQ(ape_reads("dna.nex"),
            "taxa: Alpha|Beta|Gamma|Delta|Eps \n"
            "nchar: 7 \n"
            "row: Alpha a c g t - a/g a/g/c/t \n"
            "row: Beta a c ? t a a a \n"
            "row: Gamma g g g g - t t \n"
            "row: Delta t t c a - c a \n"
            "row: Eps a c g t a c g \n" +
                tips + "tree: (1,(2,(3,(4,5)))); \n" + tips + "tree: (1,(2,3),(4,5)); \n");
}

// DendroPy's files: TAXA and CHARACTERS blocks, quoted names, trees by
// name and through a TRANSLATE table.
TEST_F(OtherPrograms, ReadWhatDendroPyWrites) {
  run_script("/usr/bin/python3", "write_dendropy.py", kDendroPyWriter);
  const std::vector<std::string> taxa{"Alpha_one", "Beta_two", "Gamma's", "Delta", "Eps"};
  // C, a gap read as missing (any base), ?
  const std::vector<Cell> dna{{0, 1, 4}, {2, 2, 15}, {3, 4, kMissing}};
  for (const char* file : {"dendropy_dna.nex", "dendropy_translated.nex"}) {
    expect_read(file, taxa, 8, dna);
    EXPECT_EQ(celldim, 1) << file;
    const auto read = stored_trees();
    EXPECT_EQ(read, trees_of("((0 1)(2 (3 4)))*(0 (1 2)(3 4))")) << file << "\n" << window.all();
  }
  expect_read("dendropy_standard.nex", taxa, 4, {{0, 2, 4}, {1, 1, kMissing}});
}

// ape's files: interleaved DNA, standard data, trees by name and through a
// TRANSLATE table, with branch lengths.
TEST_F(OtherPrograms, ReadWhatApeWrites) {
  run_script("Rscript", "write_ape.R", kApeWriter);
  const std::vector<std::string> taxa{"Alpha", "Beta_two", "Gamma.3", "Delta", "Eps"};
  expect_read("ape_standard.nex", taxa, 3, {{4, 0, 4}, {2, 1, kMissing}});
  // ? in the first block, c in the second
  expect_read("ape_dna.nex", taxa, 8, {{3, 4, kMissing}, {1, 5, 4}});
  EXPECT_EQ(nblocks, 2);
  for (const char* file : {"ape_translated.nex", "ape_names.nex"}) {
    if (trees_in_mem) run("keep 0;");
    run("procedure " + scratch.path(file) + ";");
    const auto read = stored_trees();
    EXPECT_EQ(read, trees_of("((0 1)(2 (3 4)))*(0 (1 2)(3 4))")) << file << "\n" << window.all();
  }
}

}  // namespace
