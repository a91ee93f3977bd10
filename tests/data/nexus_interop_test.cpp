// NEXUS files shared with other programs, both ways: what export writes is
// read with DendroPy (Python) and with ape (R), and files that those two
// write, from small data sets of this test, are read with procedure. Both
// programs are required (Debian packages python3-dendropy, r-cran-ape and
// r-base-core); a test fails when one is missing.
#include <gtest/gtest.h>

#include <algorithm>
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

// Writes every form ape offers from one small data set whose names ape
// writes unquoted (O'Brien's_frog): NEXUS data of each format, interleaved
// and not; trees with branch lengths and supports, with a TRANSLATE table
// and without; Newick trees; PHYLIP files; a continuous matrix; and 1000
// random trees as NEXUS and as Newick.
const char* const kApeEveryForm = R"w(library(ape)
rows <- function(...) lapply(list(...), function(r) strsplit(r, "")[[1]])
dna <- rows(Alpha = "acgtacgaac", "O'Brien's_frog" = "acgttcaaac", Gamma = "ac-ttgaacc", Delta = "gcgt?caact",
            Eps = "gcgtactatt", Zeta = "gcgtnctatt")
prot <- rows(Alpha = "ACDEFGHIKL", "O'Brien's_frog" = "ACDEFGHIKM", Gamma = "ACDEF-HIKL", Delta = "ACDXFGHI?L",
             Eps = "MCDEFGHIKL", Zeta = "MCDEFGHIKW")
std <- rows(Alpha = "0120", "O'Brien's_frog" = "1?10", Gamma = "2201", Delta = "0011", Eps = "1100", Zeta = "1101")
for (il in c("yes", "no")) {
  write.nexus.data(dna, file = paste0("dna_", il, ".nex"), format = "dna", interleaved = il == "yes", charsperline = 4)
  write.nexus.data(prot, file = paste0("protein_", il, ".nex"), format = "protein", interleaved = il == "yes")
  write.nexus.data(std, file = paste0("standard_", il, ".nex"), format = "standard", interleaved = il == "yes")
}
write.nexus.data(list(Alpha = c(1.5, 2), Beta = c(1.2, 3), Gamma = c(0.5, 2.2), Delta = c(3, 1)),
                 file = "continuous.nex", format = "continuous")
t1 <- read.tree(text = "((Alpha:1,OB:1)90:0.5,(Gamma:2,(Delta:1,Eps:1)80:0.25):0.5,Zeta:1);")
t2 <- read.tree(text = "(Alpha,(OB,Gamma),(Delta,(Eps,Zeta)));")
t1$tip.label[t1$tip.label == "OB"] <- "O'Brien's_frog"
t2$tip.label[t2$tip.label == "OB"] <- "O'Brien's_frog"
write.nexus(t1, t2, file = "trees_translated.nex")
write.nexus(t1, t2, file = "trees_named.nex", translate = FALSE)
write.tree(c(t1, t2), file = "trees.tre")
write.dna(as.DNAbin(dna), file = "sequential.phy", format = "sequential")
write.dna(as.DNAbin(dna), file = "interleaved.phy", format = "interleaved")
set.seed(1)
many <- rmtree(1000, 6, tip.label = names(dna))
write.nexus(many, file = "many.nex")
write.tree(many, file = "many.tre")
)w";

// Writes every format of phangorn's write.phyDat for DNA, amino acids and
// standard data.
const char* const kPhangornEveryForm = R"w(suppressMessages(library(phangorn))
rows <- function(...) lapply(list(...), function(r) strsplit(r, "")[[1]])
dna <- phyDat(rows(Alpha = "acgtacgaac", Beta = "acgttcaaac", Gamma = "ac-ttgaacc", Delta = "gcgt?caact",
                   Eps = "gcgtactatt"), type = "DNA")
aa <- phyDat(rows(Alpha = "ACDEFGHIKL", Beta = "ACDEFGHIKM", Gamma = "ACDEF-HIKL", Delta = "ACDEFGHI?L",
                  Eps = "MCDEFGHIKL"), type = "AA")
std <- phyDat(rows(Alpha = "0120", Beta = "1?10", Gamma = "2201", Delta = "0011", Eps = "1100"), type = "USER",
              levels = c("0", "1", "2"))
for (f in c("phylip", "nexus", "fasta")) {
  write.phyDat(dna, file = paste0("dna.", f), format = f)
  write.phyDat(aa, file = paste0("aa.", f), format = f)
  write.phyDat(std, file = paste0("std.", f), format = f)
}
for (f in c("interleaved", "sequential")) write.phyDat(dna, file = paste0("dna_", f, ".phy"), format = f)
)w";

// Writes NEXUS and Newick files with DendroPy under each of its writing
// options that change what the file holds, from taxa whose names need
// quotes or carry letters beyond ASCII, with trees with branch lengths,
// supports and annotations; and matrices of RNA, standard data and
// continuous values.
const char* const kDendroPyEveryOption = R"w(import dendropy
taxa = dendropy.TaxonNamespace()
names = ["Homo sapiens", "O'Brien's frog", "luteiventris' WA", "Café_ñandú", "Eps-ilon", "Zeta"]
dna = dendropy.DnaCharacterMatrix.from_dict(dict(zip(names, ["ACGTACGAAC", "ACGTTCAAAC", "AC-TTGAACC", "GCGT?CAACT",
    "GCGTACTATT", "GCGTNCTATT"])), taxon_namespace=taxa)
newick = ["(('Homo sapiens':1,'O''Brien''s frog':1)90:0.5,('luteiventris'' WA':2,('Café_ñandú':1,'Eps-ilon':1)80:0.25)"
          ":0.5,Zeta:1);",
          "('Homo sapiens',('O''Brien''s frog','luteiventris'' WA'),('Café_ñandú',('Eps-ilon',Zeta)));"]
trees = dendropy.TreeList(taxon_namespace=taxa)
for i, text in enumerate(newick):
    tree = dendropy.Tree.get(data=text, schema="newick", taxon_namespace=taxa, preserve_underscores=True,
                             rooting="force-rooted" if i == 0 else "force-unrooted")
    tree.seed_node.annotations.add_new("note", "x")
    for edge in tree.postorder_edge_iter():
        if edge.length is not None:
            edge.annotations.add_new("rate", 0.5)
    trees.append(tree)
ds = dendropy.DataSet()
ds.attach_taxon_namespace(taxa)
ds.add_char_matrix(dna)
ds.add_tree_list(trees)
nexus = {"plain": {}, "translate": dict(translate_tree_taxa=True), "unquoted": dict(unquoted_underscores=True),
         "spaces": dict(preserve_spaces=True), "simple": dict(simple=True), "nhx": dict(annotations_as_nhx=True),
         "noannotations": dict(suppress_annotations=True), "comments": dict(file_comments=["by [the] test", "x"]),
         "weights": dict(store_tree_weights=True), "norooting": dict(suppress_rooting=True),
         "nolengths": dict(suppress_edge_lengths=True), "nolabels": dict(suppress_internal_node_labels=True)}
for name, options in nexus.items():
    ds.write(path="dp_%s.nex" % name, schema="nexus", **options)
newick = {"plain": {}, "norooting": dict(suppress_rooting=True), "annotations": dict(suppress_annotations=False),
          "nhx": dict(suppress_annotations=False, annotations_as_nhx=True), "unquoted": dict(unquoted_underscores=True),
          "spaces": dict(preserve_spaces=True)}
for name, options in newick.items():
    trees.write(path="dp_%s.tre" % name, schema="newick", **options)
def matrix(kind, cells):
    return kind.from_dict(dict(zip(names, cells)), taxon_namespace=dendropy.TaxonNamespace())
matrix(dendropy.RnaCharacterMatrix, ["ACGUACGAAC", "ACGUUCAAAC", "AC-UUGAACC", "GCGU?CAACU", "GCGUACUAUU",
       "GCGUNCUAUU"]).write(path="dp_rna.nex", schema="nexus")
matrix(dendropy.StandardCharacterMatrix, ["0120", "1?10", "2201", "0011", "1100", "1101"]).write(
    path="dp_standard.nex", schema="nexus")
matrix(dendropy.ProteinCharacterMatrix, ["ACDEFGHIKL", "ACDEFGHIKM", "ACDEF-HIKL", "ACDXFGHI?L", "MCDEFGHIKL",
       "MCDEFGHIKW"]).write(path="dp_protein.nex", schema="nexus")
matrix(dendropy.ContinuousCharacterMatrix, [[1.5, 2], [1.2, 3], [0.5, 2.2], [3, 1], [2, 2], [1, 1]]).write(
    path="dp_continuous.nex", schema="nexus")
)w";

// Writes an alignment and a tree with Biopython: NEXUS data, NEXUS trees
// (a tree name followed directly by "="), Newick and PHYLIP.
const char* const kBiopythonWriter = R"w(from io import StringIO
from Bio import AlignIO, Phylo
from Bio.Align import MultipleSeqAlignment
from Bio.Seq import Seq
from Bio.SeqRecord import SeqRecord
records = [SeqRecord(Seq(s), id=i, annotations={"molecule_type": "DNA"}) for i, s in
           [("Homo_sapiens", "ACGT-A"), ("Pan", "ACGTTA"), ("Gorilla", "ACGTTT"), ("Pongo", "GCGTTT")]]
alignment = MultipleSeqAlignment(records)
for name, form in [("bio.nex", "nexus"), ("bio.phy", "phylip"), ("bio_relaxed.phy", "phylip-relaxed")]:
    AlignIO.write(alignment, name, form)
tree = Phylo.read(StringIO("((Homo_sapiens:0.1,Pan:0.2)0.9:0.05,Gorilla:0.3,Pongo:0.4);"), "newick")
Phylo.write(tree, "bio.tre", "newick")
Phylo.write(tree, "bio_trees.nex", "nexus")
)w";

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

  // Every cell of the matrix in memory, row after row.
  static std::vector<uint32_t> cells() {
    std::vector<uint32_t> all;
    for (int t = 0; t < nt; ++t)
      for (int c = 0; c < nc; ++c) all.push_back(matrix_cell(t, c));
    return all;
  }

  // The tags of the tag tree, each as the names of the taxa below its node
  // (in taxon order, joined by ",") and its text.
  static std::vector<std::string> tags() {
    std::vector<std::string> found;
    if (!txtdatin) return found;
    for (int v = 0; v < txtr[nt]; ++v) {
      if (!txtrmsg[v][0] || (v < nt && !txtr[v])) continue;
      std::string below;
      for (int t = 0; t < nt; ++t) {
        int u = t;
        while (u != v && u != nt && txtr[u]) u = txtr[u];
        if (u == v && txtr[t]) below += (below.empty() ? "" : ",") + std::string(taxname[t]);
      }
      found.push_back(below + "=" + txtrmsg[v]);
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  // Reads a file of the scratch folder with procedure (prefix "&" or "["
  // for FASTA and Newick files); the lines printed.
  std::vector<std::string> read_in(const std::string& file, const std::string& prefix = "") {
    return run("procedure " + prefix + scratch.path(file) + ";");
  }

  // The trees of a file written by another program, after keep 0: they must
  // be the trees that the tread command gives for the data in memory.
  void expect_trees(const std::string& file, const std::string& prefix, const std::string& tread) {
    const auto want = trees_of(tread);
    run("keep 0;");
    const auto lines = read_in(file, prefix);
    EXPECT_EQ(stored_trees(), want) << file << "\n" << joined(lines);
  }
};

// The trees of ape's, phangorn's and DendroPy's files below, with taxa
// numbered in the data's order, and the tags of the first tree (branch
// lengths, and supports with the lengths).
const char* const kTwoTrees = "((0 1)(2 (3 4)) 5)*(0 (1 2)(3 (4 5)))";

std::vector<std::string> first_tree_tags(const std::vector<std::string>& n) {
  std::vector<std::string> tags = {
      n[0] + "=1", n[0] + "," + n[1] + "=90:0.5",  n[1] + "=1", n[2] + "=2", n[2] + "," + n[3] + "," + n[4] + "=0.5",
      n[3] + "=1", n[3] + "," + n[4] + "=80:0.25", n[4] + "=1", n[5] + "=1"};
  std::sort(tags.begin(), tags.end());
  return tags;
}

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

// Every form ape writes: data of each format, interleaved or not, names
// with quotes written unquoted, trees with lengths and supports through a
// TRANSLATE table, by name and as Newick; PHYLIP and continuous matrices are
// refused with what they are.
TEST_F(OtherPrograms, ReadWhatApeWritesInEveryForm) {
  run_script("Rscript", "write_ape.R", kApeEveryForm);
  const std::vector<std::string> taxa{"Alpha", "O'Brien's_frog", "Gamma", "Delta", "Eps", "Zeta"};
  // t in the second row, a gap (any base) and ? in the third and fourth
  expect_read("dna_yes.nex", taxa, 10, {{1, 4, 8}, {2, 2, 15}, {3, 4, kMissing}, {5, 4, 15}});
  const auto dna = cells();
  expect_read("dna_no.nex", taxa, 10, {});
  EXPECT_EQ(cells(), dna);
  expect_read("standard_yes.nex", taxa, 4, {{0, 2, 4}, {1, 1, kMissing}});
  const auto standard = cells();
  expect_read("standard_no.nex", taxa, 4, {});
  EXPECT_EQ(cells(), standard);
  expect_read("protein_yes.nex", taxa, 10, {});
  EXPECT_EQ(celldim, 4);
  const auto protein = cells();
  EXPECT_NE(matrix_cell(4, 0), matrix_cell(0, 0));  // M, A
  EXPECT_EQ(matrix_cell(3, 8), MISSING);
  expect_read("protein_no.nex", taxa, 10, {});
  EXPECT_EQ(cells(), protein);

  read_in("dna_yes.nex");
  for (const auto& [file, prefix] : std::vector<std::pair<std::string, std::string>>{
           {"trees_translated.nex", ""}, {"trees_named.nex", ""}, {"trees.tre", "["}}) {
    expect_trees(file, prefix, kTwoTrees);
    EXPECT_EQ(tags(), first_tree_tags(taxa)) << file;
  }

  for (const char* file : {"sequential.phy", "interleaved.phy"}) {
    const auto lines = read_in(file);
    EXPECT_TRUE(mentions(lines,
                         "looks like a PHYLIP file (its first line, \"6 10\", gives the numbers of taxa and "
                         "characters): PHYLIP files are not read"))
        << file << "\n"
        << joined(lines);
    EXPECT_EQ(names(), taxa) << file;
  }
  run("xwipe;");
  EXPECT_TRUE(mentions(read_in("continuous.nex"),
                       "Error reading NEXUS file: continuous matrices (DATATYPE=CONTINUOUS) are not read"));
  EXPECT_EQ(datatag, 0u);
}

// Bootstrap or posterior samples beyond the tree buffer: the message says
// how many trees the file holds and what keeps them all, which then does.
TEST_F(OtherPrograms, TreeFilesBeyondTheTreeBuffer) {
  run_script("Rscript", "write_ape.R", kApeEveryForm);
  read_in("dna_yes.nex");
  auto lines = read_in("many.nex");
  EXPECT_TRUE(has(lines, "No space to store new trees")) << joined(lines);
  EXPECT_TRUE(mentions(lines,
                       "The file holds 1000 trees and the tree buffer 100: tree 101 of the file (line 124) is "
                       "the first that does not fit. \"keep 0; hold 1000;\" before reading the file again "
                       "keeps them all"))
      << joined(lines);
  run("keep 0; hold 1000;");
  read_in("many.nex");
  EXPECT_EQ(trees_in_mem, 1000);
  // A Newick file after trees of another file.
  run("keep 3; hold 500;");
  lines = read_in("many.tre", "[");
  EXPECT_TRUE(mentions(lines,
                       "The file holds 1000 trees and the tree buffer 500: tree 498 of the file (line 498) is "
                       "the first that does not fit. \"keep 3; hold 1003;\" before reading the file again "
                       "keeps them all"))
      << joined(lines);
  run("keep 3; hold 1003;");
  read_in("many.tre", "[");
  EXPECT_EQ(trees_in_mem, 1003);
}

// phangorn's formats: NEXUS and FASTA are read, PHYLIP is refused.
TEST_F(OtherPrograms, ReadWhatPhangornWrites) {
  run_script("Rscript", "write_phangorn.R", kPhangornEveryForm);
  const std::vector<std::string> taxa{"Alpha", "Beta", "Gamma", "Delta", "Eps"};
  struct Form {
    const char* nexus;
    const char* fasta;
    const char* type;  // nstates for the FASTA file
    int characters;
  };
  for (const Form& f : {Form{"dna.nexus", "dna.fasta", "dna", 10}, Form{"aa.nexus", "aa.fasta", "prot", 10},
                        Form{"std.nexus", "std.fasta", "8", 4}}) {
    expect_read(f.nexus, taxa, f.characters, {});
    const auto from_nexus = cells();
    run(std::string("nstates ") + f.type + "; nstates gaps;");
    // Gaps are a state in both.
    expect_read(f.nexus, taxa, f.characters, {});
    const auto nexus_gaps = cells();
    run("procedure & " + scratch.path(f.fasta) + ";");
    EXPECT_EQ(names(), taxa) << f.fasta << "\n" << window.all();
    EXPECT_EQ(cells(), nexus_gaps) << f.fasta;
    run("nstates nogaps;");
    EXPECT_FALSE(from_nexus.empty());
  }
  for (const char* file : {"dna.phylip", "aa.phylip", "std.phylip", "dna_interleaved.phy", "dna_sequential.phy"})
    EXPECT_TRUE(mentions(read_in(file), "looks like a PHYLIP file")) << file;
}

// DendroPy's NEXUS and Newick files under each option: names quoted, with
// blanks or "_", letters beyond ASCII unquoted, rooting and weight comments,
// annotations and NHX comments after lengths; RNA read as DNA, continuous
// matrices refused.
TEST_F(OtherPrograms, ReadWhatDendroPyWritesWithEveryOption) {
  run_script("/usr/bin/python3", "write_dendropy.py", kDendroPyEveryOption);
  std::vector<std::string> taxa{"Homo_sapiens", "O'Brien's frog", "luteiventris' WA", "Café_ñandú", "Eps_ilon", "Zeta"};
  for (const char* option : {"plain", "translate", "unquoted", "spaces", "simple", "nhx", "noannotations", "comments",
                             "weights", "norooting", "nolengths", "nolabels"}) {
    const std::string file = std::string("dp_") + option + ".nex";
    taxa[0] = std::string(option) == "spaces" ? "Homo sapiens" : "Homo_sapiens";
    expect_read(file, taxa, 10, {{1, 4, 8}, {2, 2, 15}, {3, 4, kMissing}});
    EXPECT_EQ(stored_trees(), trees_of(kTwoTrees)) << file << "\n" << window.all();
  }
  // Newick files for the data with names as DendroPy writes them, and for
  // the data with blanks in its names.
  for (const char* data : {"dp_plain.nex", "dp_spaces.nex"})
    for (const char* option : {"plain", "norooting", "annotations", "nhx", "unquoted", "spaces"}) {
      read_in(data);
      expect_trees(std::string("dp_") + option + ".tre", "[", kTwoTrees);
    }
  read_in("dp_plain.nex");
  const auto dna = cells();
  expect_read("dp_rna.nex", taxa, 10, {});
  EXPECT_EQ(cells(), dna);
  EXPECT_EQ(celldim, 1);
  expect_read("dp_standard.nex", taxa, 4, {{0, 2, 4}, {1, 1, kMissing}});
  expect_read("dp_protein.nex", taxa, 10, {});
  EXPECT_EQ(celldim, 4);
  run("xwipe;");
  EXPECT_TRUE(mentions(read_in("dp_continuous.nex"),
                       "Error reading NEXUS file: continuous matrices (DATATYPE=CONTINUOUS) are not read"));
}

// Biopython's files: a tree name followed directly by "=", supports and
// lengths; its PHYLIP files are refused with what they are.
TEST_F(OtherPrograms, ReadWhatBiopythonWrites) {
  run_script("/usr/bin/python3", "write_biopython.py", kBiopythonWriter);
  expect_read("bio.nex", {"Homo_sapiens", "Pan", "Gorilla", "Pongo"}, 6, {{0, 4, 15}, {3, 0, 2}});
  for (const auto& [file, prefix] :
       std::vector<std::pair<std::string, std::string>>{{"bio_trees.nex", ""}, {"bio.tre", "["}}) {
    expect_trees(file, prefix, "((0 1) 2 3)");
    const std::vector<std::string> want = {"Gorilla=0.30000",
                                           "Homo_sapiens,Pan,Gorilla,Pongo=0.00000",
                                           "Homo_sapiens,Pan=0.90:0.05000",
                                           "Homo_sapiens=0.10000",
                                           "Pan=0.20000",
                                           "Pongo=0.40000"};
    auto sorted = want;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(tags(), sorted) << file;
  }
  for (const char* file : {"bio.phy", "bio_relaxed.phy"})
    EXPECT_TRUE(mentions(read_in(file), "looks like a PHYLIP file (its first line, \"4 6\"")) << file;
}

// Trees with tags exported with the data (export *) or alone (export -):
// ape and DendroPy read the whole file, the tags that are numbers as branch
// lengths, and the program reads the tags back as they were.
TEST_F(OtherPrograms, ExportedTagsAreReadByApeAndDendroPy) {
  run_script("Rscript", "write_ape.R", kApeEveryForm);
  read_in("dna_yes.nex");
  read_in("trees_named.nex");
  // Tags that are no numbers: on Alpha, and after the support of its group.
  run("ttags +0 support x; ttags +7 it's;");
  const auto tagged = tags();
  ASSERT_EQ(tagged.size(), 9u) << window.all();
  run("export * " + scratch.path("data.nex") + "; export - " + scratch.path("trees.nex") + ";");
  for (const char* file : {"data.nex", "trees.nex"}) {
    const std::string dendropy = dendropy_reads(file);
    EXPECT_NE(dendropy.find("tree: (6:1.0,(1,2:1.0),(3:2.0,(4:1.0,5:1.0):0.25):0.5);\n"
                            "tree: (6,(1,2),(3,(4,5)));\n"
                            "tree: (1,(2,3),(4,(5,6)));\n"),
              std::string::npos)
        << file << "\n"
        << dendropy;
    const std::string ape = ape_reads(file, std::string(file) == "trees.nex" ? "trees" : "");
    // ape numbers the tips in the order of the first tree (Zeta first); the
    // tags that are no numbers leave no length.
    EXPECT_NE(ape.find("tree: (1:1,(2:NaN,3:1):NaN,(4:2,(5:1,6:1):0.25):0.5); \n"), std::string::npos) << file << "\n"
                                                                                                       << ape;
  }
  run("keep 0;");
  read_in("trees.nex");
  EXPECT_EQ(tags(), tagged) << window.all();
  EXPECT_EQ(trees_in_mem, 3);
}

}  // namespace
