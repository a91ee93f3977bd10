// NEXUS files shared with other programs, both ways: what export writes is
// read with DendroPy (Python) and with ape (R), and files that those two
// write, from small data sets of this test, are read with procedure. Both
// programs are required (Debian packages python3-dendropy, r-cran-ape and
// r-base-core); a test fails when one is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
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

// ---------------------------------------------------------------------------
// Readers of a list of files, each program started once
// ---------------------------------------------------------------------------
//
// The list holds one file a line: its kind (nexus, newick or fasta), its
// alphabet (dna, protein, or standard: and the symbols of its states) and
// its path, separated by tabs. For each file both readers print "file:" and
// the path, then what they read: "taxa:" with the names of the matrix rows;
// "row:", a row's name, a tab and its cells, each the sorted symbols of its
// states, or "?" for missing; "tree:" with the sorted tips of a tree, a tab
// and the tips under each of its inner nodes but the root ("," between tips,
// ";" between nodes); or "error:" and the reader's complaint.

const char* const kDendroPyListReader = R"(import sys, dendropy
def cell(state):
    if state.symbol == "?":
        return "?"
    # No stop codon is a state here: X stands for every residue.
    return "".join(sorted(s.symbol for s in state.fundamental_states if s.symbol != "*"))
def matrix(m):
    print("taxa:", "|".join(t.label for t in m))
    for t in m:
        print("row:", t.label + "\t" + " ".join(cell(s) for s in m[t]))
def tree(t):
    tips = sorted(leaf.taxon.label for leaf in t.leaf_node_iter())
    inner = [",".join(sorted(leaf.taxon.label for leaf in n.leaf_iter()))
             for n in t.postorder_internal_node_iter() if n is not t.seed_node]
    print("tree:", "|".join(tips) + "\t" + ";".join(inner))
for line in open(sys.argv[1], encoding="utf-8"):
    kind, alphabet, path = line.rstrip("\n").split("\t")
    print("file:", path)
    try:
        if kind == "nexus":
            ds = dendropy.DataSet.get(path=path, schema="nexus", preserve_underscores=True)
            for m in ds.char_matrices:
                matrix(m)
            for trees in ds.tree_lists:
                for t in trees:
                    tree(t)
        elif kind == "newick":
            for t in dendropy.TreeList.get(path=path, schema="newick", preserve_underscores=True):
                tree(t)
        elif alphabet == "dna":
            matrix(dendropy.DnaCharacterMatrix.get(path=path, schema="fasta"))
        elif alphabet == "protein":
            matrix(dendropy.ProteinCharacterMatrix.get(path=path, schema="fasta"))
        else:
            states = dendropy.new_standard_state_alphabet(alphabet.split(":")[1])
            matrix(dendropy.StandardCharacterMatrix.get(path=path, schema="fasta", default_state_alphabet=states))
    except Exception as e:
        print("error:", (str(e) or type(e).__name__).splitlines()[0])
)";

// ape reads the matrix of a NEXUS file with read.nexus.data and its trees
// with read.nexus, Newick trees with read.tree and FASTA sequences with
// read.FASTA; it has no reader of standard data in FASTA.
const char* const kApeListReader = R"(library(ape)
out <- function(...) writeLines(paste0(...))
codes <- list(dna = c(r = "AG", y = "CT", m = "AC", k = "GT", s = "CG", w = "AT", b = "CGT", d = "AGT", h = "ACT",
                      v = "ACG", n = "ACGT"),
              protein = c(x = "ACDEFGHIKLMNPQRSTVWY", b = "DN", z = "EQ"))
cell <- function(symbols, alphabet) {
  if (symbols == "?") return("?")
  parts <- strsplit(symbols, "/", fixed = TRUE)[[1]]
  table <- codes[[alphabet]]
  if (!is.null(table)) parts <- ifelse(tolower(parts) %in% names(table), table[tolower(parts)], parts)
  states <- unique(strsplit(toupper(paste(parts, collapse = "")), "")[[1]])
  paste(sort(states, method = "radix"), collapse = "")
}
rows <- function(d, alphabet) {
  out("taxa: ", paste(names(d), collapse = "|"))
  for (n in names(d)) out("row: ", n, "\t", paste(vapply(d[[n]], cell, "", alphabet = alphabet), collapse = " "))
}
tree <- function(t) {
  inner <- prop.part(t)
  tips <- enc2utf8(attr(inner, "labels"))
  nodes <- vapply(inner[-1], function(p) paste(sort(tips[p], method = "radix"), collapse = ","), "")
  out("tree: ", paste(sort(tips, method = "radix"), collapse = "|"), "\t", paste(nodes, collapse = ";"))
}
trees <- function(read) {
  if (inherits(read, "phylo")) read <- list(read)
  for (i in seq_along(read)) tree(read[[i]])
}
for (line in readLines(commandArgs(TRUE)[1], encoding = "UTF-8")) {
  f <- strsplit(line, "\t", fixed = TRUE)[[1]]
  alphabet <- sub(":.*", "", f[2])
  out("file: ", f[3])
  tryCatch({
    if (f[1] == "nexus") {
      text <- readLines(f[3], encoding = "UTF-8")
      if (any(grepl("^matrix", text, ignore.case = TRUE))) rows(read.nexus.data(f[3]), alphabet)
      if (any(grepl("^begin trees", text, ignore.case = TRUE))) trees(read.nexus(f[3]))
    } else if (f[1] == "newick") {
      trees(read.tree(f[3]))
    } else if (alphabet == "standard") {
      out("skipped")
    } else {
      rows(as.character(read.FASTA(f[3], type = if (alphabet == "dna") "DNA" else "AA")), alphabet)
    }
  }, error = function(e) out("error: ", conditionMessage(e)))
}
)";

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

// ---------------------------------------------------------------------------
// Every form that export writes, read by DendroPy and by ape
// ---------------------------------------------------------------------------

// The symbols that the states of a NEXUS matrix are written with.
enum class Letters { dna, protein, numbers };

constexpr uint32_t kResidues = (1u << 20) - 1, kU = 1u << 20, kProteinGap = 1u << 21, kDnaGap = 1u << 4;

bool is_missing(uint32_t cell) { return (cell & INAPPSET) == INAPPSET; }

// The sorted symbols of the states of a set.
std::string states_of(uint32_t set, Letters letters) {
  static const char* const symbols[] = {"AGCT-", "ACDEFGHIKLMNPQRSTVWYU-", "0123456789ABCDEFGHIJKLMNOPQRSTUV"};
  const char* table = symbols[static_cast<int>(letters)];
  std::string text;
  for (int s = 0; s < 32 && table[s]; ++s)
    if (set >> s & 1) text += table[s];
  std::sort(text.begin(), text.end());
  return text;
}

// A cell as the readers must find it in a NEXUS matrix: a missing cell as
// missing; a protein cell of every residue as missing, or, when gaps are a
// state and the cell lacks the gap, as every residue; a protein cell with
// U, which NEXUS protein data lack, as missing; any other by its states.
std::string nexus_cell(uint32_t cell, Letters letters, bool gaps) {
  if (is_missing(cell)) return "?";
  if (letters == Letters::protein) {
    if ((cell & kResidues) == kResidues) return !gaps || (cell & kProteinGap) ? "?" : states_of(kResidues, letters);
    if (cell & kU) return "?";
  }
  return states_of(cell, letters);
}

// A cell as the readers must find it in FASTA, which has one symbol a cell:
// a set of bases or the gap (DNA), a residue, D or N, E or Q, every residue
// as in NEXUS (proteins), a state (numeric data); any other set as missing.
std::string fasta_cell(uint32_t cell, int type, bool gaps) {
  if (is_missing(cell)) return "?";
  const bool single = !(cell & (cell - 1));
  if (type == 2) return !(cell & ~0xfu) || cell == kDnaGap ? states_of(cell, Letters::dna) : "?";
  if (type == 4) {
    if ((cell & kResidues) == kResidues) return nexus_cell(cell, Letters::protein, gaps);
    const uint32_t dn = (1u << 2) | (1u << 11), eq = (1u << 3) | (1u << 13);
    return single || cell == dn || cell == eq ? states_of(cell, Letters::protein) : "?";
  }
  return single ? states_of(cell, Letters::numbers) : "?";
}

// A tree as its splits: for each inner branch the taxa (numbered from 1) on
// the side without taxon 0, the splits sorted; so two trees give the same
// text when their Robinson-Foulds distance is 0.
std::string splits_text(std::vector<uint64_t> sides, int taxa) {
  const uint64_t all = (1ull << taxa) - 1;
  std::vector<std::string> splits;
  for (uint64_t side : sides) {
    if (side & 1) side = all & ~side;
    const int n = __builtin_popcountll(side);
    if (n < 2 || n > taxa - 2) continue;
    std::string text;
    for (int t = 0; t < taxa; ++t)
      if (side >> t & 1) text += (text.empty() ? "" : ".") + std::to_string(t + 1);
    splits.push_back(text);
  }
  std::sort(splits.begin(), splits.end());
  splits.erase(std::unique(splits.begin(), splits.end()), splits.end());
  std::string text = "tree:";
  for (const std::string& split : splits) text += " " + split;
  return text;
}

// The splits of a tree of the program (terminals 0..nt-1, root nt holding
// the node count).
std::string tree_splits(const int* tree) {
  const int count = tree[nt];
  std::vector<uint64_t> below(static_cast<size_t>(count), 0);
  for (int t = 0; t < nt; ++t)
    for (int v = tree[t], steps = 0; v > nt && v < count && steps < count; v = tree[v], ++steps)
      below[static_cast<size_t>(v)] |= 1ull << t;
  return splits_text(std::vector<uint64_t>(below.begin() + nt + 1, below.end()), nt);
}

// One file that export wrote: what the readers are told of it, what they
// must print for it, and the taxon each label in its trees stands for.
struct Exported {
  std::string path, kind, alphabet, expected;
  std::string ape;  // what ape must print, where it differs from DendroPy
  std::map<std::string, int> taxa;
  int count = 0;  // the taxa of the data set
};

// A "tree:" line of a reader as splits of the file's taxa; the tips
// instead when they are not every taxon once.
std::string reader_tree(const std::string& line, const Exported& file) {
  const size_t tab = line.find('\t');
  if (tab == std::string::npos) return line;
  auto taxon = [&](const std::string& label) {
    const auto at = file.taxa.find(label);
    return at == file.taxa.end() ? -1 : at->second;
  };
  auto labels = [](const std::string& text, char separator) {
    std::vector<std::string> all;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, separator);) all.push_back(item);
    return all;
  };
  uint64_t tips = 0;
  for (const std::string& label : labels(line.substr(6, tab - 6), '|')) {
    const int t = taxon(label);
    if (t < 0 || (tips >> t & 1)) return "tree: tips " + line.substr(6, tab - 6);
    tips |= 1ull << t;
  }
  if (tips != (1ull << file.count) - 1) return "tree: tips " + line.substr(6, tab - 6);
  std::vector<uint64_t> sides;
  for (const std::string& node : labels(line.substr(tab + 1), ';')) {
    uint64_t side = 0;
    for (const std::string& label : labels(node, ',')) side |= 1ull << taxon(label);
    sides.push_back(side);
  }
  return splits_text(sides, file.count);
}

// The reader's lines for each file, its tree lines as splits.
std::map<std::string, std::string> reader_blocks(const std::string& output, const std::vector<Exported>& files) {
  std::map<std::string, const Exported*> by_path;
  for (const Exported& file : files) by_path[file.path] = &file;
  std::map<std::string, std::string> blocks;
  const Exported* file = nullptr;
  std::stringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("file: ", 0) == 0) {
      const auto at = by_path.find(line.substr(6));
      file = at == by_path.end() ? nullptr : at->second;
      continue;
    }
    if (!file) continue;
    if (line.rfind("tree: ", 0) == 0) line = reader_tree(line, *file);
    blocks[file->path] += line + "\n";
  }
  return blocks;
}

struct DataSetForms;

class ExportForms : public OtherPrograms {
 protected:
  std::vector<Exported> files;

  // Loads a data set: no trees, no tags.
  void load(const DataSetForms& set);
  // Both programs read every file exported: each must read what export_as
  // noted.
  void expect_read();

  // Exports the data and trees in memory with the options given into a
  // file of the scratch folder and notes what the readers must find there.
  // gaps: gaps are a state of the data.
  void export_as(const std::string& set, const std::string& options, bool gaps) {
    const bool newick = options.find('=') != std::string::npos, fasta = options.find('!') != std::string::npos;
    const bool nexus = !newick && !fasta;
    std::string name = set;
    for (char c : options)
      name += std::map<char, std::string>{{'*', "_all"},   {'-', "_trees"}, {'+', "_costs"},  {'=', "_newick"},
                                          {'!', "_fasta"}, {'[', "_dna"},   {']', "_numbers"}}[c];
    name += newick ? ".nwk" : fasta ? ".fas" : ".nex";
    Exported file;
    file.path = scratch.path(name);
    run("export " + options + " " + file.path + ";");
    EXPECT_TRUE(std::filesystem::exists(file.path)) << options << "\n" << window.all();
    file.kind = nexus ? "nexus" : newick ? "newick" : "fasta";
    file.count = nt;
    for (int t = nt - 1; t >= 0; --t) file.taxa[std::to_string(t + 1)] = t;
    for (int t = nt - 1; t >= 0; --t) {
      file.taxa[taxname[t]] = t;
      file.taxa[export_taxon_name(t)] = t;
    }
    Letters letters = data_type == 2 ? Letters::dna : data_type == 4 ? Letters::protein : Letters::numbers;
    if (options.find('[') != std::string::npos) letters = Letters::dna;
    if (options.find(']') != std::string::npos) letters = Letters::numbers;
    int most = 1;
    for (int c = 0; c < nc; ++c) most = std::max(most, charcodes[c].allstates);
    file.alphabet = letters == Letters::dna       ? "dna"
                    : letters == Letters::protein ? "protein"
                                                  : "standard:" + states_of((1u << most) - 1, Letters::numbers);
    std::string& want = file.expected;
    if (nexus && options.find('-') == std::string::npos) {
      std::string taxa;
      for (int t = 0; t < nt; ++t) taxa += (t ? "|" : "") + export_taxon_name(t);
      want += "taxa: " + taxa + "\n";
      for (int t = 0; t < nt; ++t) {
        want += "row: " + export_taxon_name(t) + "\t";
        for (int c = 0; c < nc; ++c) want += (c ? " " : "") + nexus_cell(matrix_cell(t, c), letters, gaps);
        want += "\n";
      }
    }
    if (fasta) {
      // Only active taxa and characters; "!!" leaves gaps out.
      const int type = charcodes[0].datatype;
      file.alphabet = type == 2 ? "dna" : type == 4 ? "protein" : file.alphabet;
      std::string taxa, rows, ape_rows;
      for (int t = 0; t < nt; ++t) {
        if (!taxact[t]) continue;
        taxa += (taxa.empty() ? "" : "|") + std::string(taxname[t]);
        std::string row, ape_row;
        for (int c = 0; c < nc; ++c) {
          const uint32_t cell = matrix_cell(t, c);
          const bool gap = (type == 2 && cell == kDnaGap) || (type == 4 && cell == kProteinGap);
          if (!charcodes[c].active || (gap && options == "!!")) continue;
          const std::string symbols = fasta_cell(cell, type, gaps);
          row += (row.empty() ? "" : " ") + symbols;
          // ape's read.FASTA reads the B of D or N as A.
          ape_row += (ape_row.empty() ? "" : " ") + (type == 4 && symbols == "DN" ? std::string("A") : symbols);
        }
        rows += "row: " + std::string(taxname[t]) + "\t" + row + "\n";
        ape_rows += "row: " + std::string(taxname[t]) + "\t" + ape_row + "\n";
      }
      file.ape = want + "taxa: " + taxa + "\n" + ape_rows;
      want += "taxa: " + taxa + "\n" + rows;
    }
    if (nexus && options.find_first_of("*-") != std::string::npos && txtdatin) want += tree_splits(txtr) + "\n";
    if (newick || (nexus && options.find_first_of("*-") != std::string::npos))
      for (int k = 0; k < trees_in_mem; ++k) want += tree_splits(mem_tree[k]) + "\n";
    if (file.ape.empty()) file.ape = want;
    if (fasta && file.alphabet.rfind("standard", 0) == 0) file.ape = "skipped\n";
    files.push_back(std::move(file));
  }
};

// The data sets that every form is written from: DNA (gaps a state),
// proteins (gaps missing, and a state), standard data and mixed DNA and
// numeric data, with inactive taxa and characters, additive, weighted,
// step-matrix and semi-additive characters, a name of letters beyond ASCII,
// and taxa written in trees by name and by number.
struct DataSetForms {
  const char* name;
  const char* data;
  bool gaps;         // gaps are a state
  bool fasta;        // FASTA is written (one kind of sequence)
  const char* tags;  // a tree with tags: words, or numbers
};
const char* const kTextTags = "(0 (1=a (2 (3 4)=b ) ) 5=c )=r ;";
const char* const kNumberTags = "(0 (1=0.5 (2 (3 4)=95 )=60 ) 5=12 )=100 ;";
const DataSetForms kDataSetForms[] = {
    {"dna",
     "nstates dna; nstates gaps; xread 'dna' 9 6 Alpha ACGT-RN?A Beta AC?TAAAGG Gamma GGGG-TTAC Delta TTCA-CAGT "
     "Eps ACGTACGTA Zeta A[CT]GTTCGAC; taxname=; taxcode -4; ccode ] 8; ccode + 2; ccode /2 3; ccode ( 1; "
     "costs 1 = 0>1 1 1>0 3 0/2 2 1/2 1;",
     true, true, kTextTags},
    {"protein",
     "nstates prot; nstates nogaps; xread 'prot' 9 6 Alpha ACDX*-[DN]KL Beta ACDE?-FGH Gamma KLMNPQRST "
     "Delta RSTVWYACD Eps MNPQ-STVW Zeta ACDEFGHIK; taxname=; ccode + 0; taxcode -3;",
     false, true, kNumberTags},
    {"protein_gaps",
     "nstates prot; nstates gaps; xread 'prot' 9 6 Alpha ACDX*-[DN]KL Beta ACDE?-FGH Gamma KLMNPQRST "
     "Delta RSTVWYACD Eps MNPQ-STVW Zeta ACDEFGHIK; ccode ] 4;",
     true, true, kTextTags},
    {"standard",
     "nstates 16; xread 'std' 8 6 Alpha 0123[01]?AB Beta 1111-0B0 Caf\xc3\xa9_\xc3\xb1"
     "and\xc3\xba 000BA901 Delta 1[AB]000000 Eps 01010101 Zeta 22222222; ccode ~ 2; ccode + 3; ccode ] 5; "
     "taxcode -1; taxname=;",
     false, true, kNumberTags},
    {"mixed",
     "nstates 32;\nxread\n'mixed'\n8 6\n&[dna]\nAlpha ACGT\nBeta ACGA\nGamma A-GT\nDelta RCGT\nEps TTTT\n"
     "Zeta GGCC\n&[num]\nAlpha 0120\nBeta 1201\nGamma 2012\nDelta 0000\nEps 1111\nZeta 2[01]?2\n;\n",
     false, false, kTextTags},
};
const char* const kTrees = "tread (0 (1 (2 (3 (4 5)))))*(0 (2 (1 (5 (4 3)))));";

void ExportForms::load(const DataSetForms& set) {
  run(set.data);
  ASSERT_NE(datatag, 0u) << window.all();
  ASSERT_EQ(txtdatin, 0);
}

void ExportForms::expect_read() {
  std::string list;
  for (const Exported& file : files) list += file.kind + "\t" + file.alphabet + "\t" + file.path + "\n";
  scratch.write("files.txt", list);
  const auto dendropy = reader_blocks(
      run_script("PYTHONIOENCODING=utf-8 /usr/bin/python3", "list_dendropy.py", kDendroPyListReader, "files.txt"),
      files);
  const auto ape =
      reader_blocks(run_script("LC_ALL=C.UTF-8 Rscript", "list_ape.R", kApeListReader, "files.txt"), files);
  const auto read = [](const std::map<std::string, std::string>& blocks, const std::string& path) {
    const auto at = blocks.find(path);
    return at == blocks.end() ? std::string("(nothing)\n") : at->second;
  };
  for (const Exported& file : files) {
    EXPECT_EQ(read(dendropy, file.path), file.expected) << "DendroPy, " << file.path << ":\n" << file_text(file.path);
    EXPECT_EQ(read(ape, file.path), file.ape) << "ape, " << file.path << ":\n" << file_text(file.path);
  }
}

// Every form of NEXUS, Newick and FASTA that export writes, without trees
// and with them: DendroPy and ape read the same taxa, cells and trees (at a
// Robinson-Foulds distance of 0). Not here: the forms that write the tag
// tree alone ("<" and ">"), in the program's own forms of tags; FASTA of
// mixed data and plain Newick without trees (an empty file), which these
// programs have no reading of.
TEST_F(ExportForms, ReadByBothPrograms) {
  for (const DataSetForms& set : kDataSetForms) {
    SCOPED_TRACE(set.name);
    load(set);
    std::vector<std::string> forms = {"", "+", "*"};
    // The symbols of the other kind: numbers for sequences, DNA letters for
    // numeric data of at most five states.
    int most = 0;
    for (int c = 0; c < nc; ++c) most = std::max(most, charcodes[c].allstates);
    if (data_type == 2 || data_type == 4) forms.push_back("]");
    if (data_type == 1 && most <= 5) forms.push_back("[");
    if (set.fasta) forms.insert(forms.end(), {"!", "!!"});
    for (const std::string& options : forms) export_as(set.name, options, set.gaps);
    run(kTrees);
    for (const char* options : {"*", "-", "+*", "="}) export_as(std::string(set.name) + "_trees", options, set.gaps);
    xolpivot("xwipe;");
  }
  expect_read();
}

// The same with tree tags in memory: the tagged tree comes first in the
// NEXUS forms, then every tree.
TEST_F(ExportForms, ReadByBothProgramsWithTreeTags) {
  for (const DataSetForms& set : kDataSetForms) {
    SCOPED_TRACE(set.name);
    load(set);
    run(std::string(kTrees) + "tread " + set.tags);
    ASSERT_NE(txtdatin, 0) << window.all();
    for (const char* options : {"*", "-", "+*", "="}) export_as(std::string(set.name) + "_tags", options, set.gaps);
    xolpivot("xwipe;");
  }
  expect_read();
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

// Names that need quotes in NEXUS and Newick: DendroPy writes a data set
// with a tree (with branch lengths, the program's tags) whose names hold
// blanks, quotes, brackets, accents and CJK letters; the second set holds
// the names that ape can read at all (ape takes no quote inside a name and
// reads brackets in a name as a comment).
const char* const kAwkwardNamesWriter = R"w(import sys, dendropy
sets = {"all": ["Homo sapiens", "O'Brien's frog", "a(b)", "x[y]z", "Café ñandú", "中文 名"],
        "ape": ["Homo sapiens", "a(b)", "Zeta", "Eta 2", "Café ñandú", "中文 名"]}
for name, names in sets.items():
    taxa = dendropy.TaxonNamespace()
    dna = dendropy.DnaCharacterMatrix.from_dict(dict(zip(names, ["ACGTAC", "ACGTTC", "AC-TTG", "GCGT?C", "GCGTAC",
                                                                 "TCGTNC"])), taxon_namespace=taxa)
    q = ["'" + n.replace("'", "''") + "'" for n in names]
    text = "((%s:1,%s:2):0.5,(%s:1,%s:1):0.25,(%s:1,%s:1):0.75);" % tuple(q)
    tree = dendropy.Tree.get(data=text, schema="newick", taxon_namespace=taxa, preserve_underscores=True)
    ds = dendropy.DataSet()
    ds.attach_taxon_namespace(taxa)
    ds.add_char_matrix(dna)
    trees = dendropy.TreeList(taxon_namespace=taxa)
    trees.append(tree)
    ds.add_tree_list(trees)
    ds.write(path=name + ".nex", schema="nexus", preserve_spaces=True)
)w";

// Print, for each file of a list (kind and path a line), the names of each
// matrix and each tree, sorted, and the groups of each tree ("," between
// names, ";" between groups, sorted).
const char* const kDendroPyNames = R"(import sys, dendropy
def tree(t):
    tips = sorted(l.taxon.label for l in t.leaf_node_iter())
    groups = sorted(",".join(sorted(l.taxon.label for l in n.leaf_iter()))
                    for n in t.postorder_internal_node_iter() if n is not t.seed_node)
    print("tree:", "|".join(tips), ";".join(groups))
for line in open(sys.argv[1], encoding="utf-8"):
    kind, path = line.rstrip("\n").split("\t")
    print("file:", path)
    try:
        if kind == "fasta":
            print("matrix:", "|".join(sorted(t.label for t in dendropy.DnaCharacterMatrix.get(path=path, schema="fasta"))))
        elif kind == "newick":
            for t in dendropy.TreeList.get(path=path, schema="newick", preserve_underscores=True):
                tree(t)
        else:
            ds = dendropy.DataSet.get(path=path, schema="nexus", preserve_underscores=True)
            for m in ds.char_matrices:
                print("matrix:", "|".join(sorted(t.label for t in m)))
            for ts in ds.tree_lists:
                for t in ts:
                    tree(t)
    except Exception as e:
        print("error:", str(e).splitlines()[0])
)";
// ape's read.tree keeps the quotes of a quoted label: they are taken off.
const char* const kApeNames = R"(library(ape)
out <- function(...) writeLines(paste0(...))
s <- function(x) sort(enc2utf8(x), method = "radix")
tree <- function(t) {
  t$tip.label <- gsub("''", "'", gsub("^'|'$", "", t$tip.label))
  inner <- prop.part(t)
  tips <- attr(inner, "labels")
  groups <- vapply(inner[-1], function(p) paste(s(tips[p]), collapse = ","), "")
  out("tree: ", paste(s(tips), collapse = "|"), " ", paste(s(groups), collapse = ";"))
}
trees <- function(read) {
  if (inherits(read, "phylo")) read <- list(read)
  for (t in read) tree(t)
}
for (line in readLines(commandArgs(TRUE)[1], encoding = "UTF-8")) {
  f <- strsplit(line, "\t", fixed = TRUE)[[1]]
  out("file: ", f[2])
  tryCatch({
    if (f[1] == "fasta") {
      out("matrix: ", paste(s(names(read.FASTA(f[2]))), collapse = "|"))
    } else if (f[1] == "newick") {
      trees(read.tree(f[2]))
    } else {
      text <- readLines(f[2], encoding = "UTF-8")
      if (any(grepl("^matrix", text, ignore.case = TRUE))) out("matrix: ", paste(s(names(read.nexus.data(f[2]))), collapse = "|"))
      if (any(grepl("^begin trees", text, ignore.case = TRUE))) trees(read.nexus(f[2]))
    }
  }, error = function(e) out("error: ", conditionMessage(e)))
}
)";

// Every form that export writes, after taxname= and after taxname-: ape
// and DendroPy read the names the program holds, and the tree the program
// holds. ape reads a blank in a name of a matrix row as "_".
TEST_F(OtherPrograms, ExportKeepsAwkwardNamesInEveryForm) {
  run_script("/usr/bin/python3", "write_names.py", kAwkwardNamesWriter);
  for (const std::string set : {"all", "ape"}) {
    SCOPED_TRACE(set);
    run("procedure " + scratch.path(set + ".nex") + ";");
    ASSERT_EQ(nt, 6) << window.all();
    ASSERT_NE(txtdatin, 0) << window.all();
    std::vector<std::string> held = names(), ape_rows;
    for (std::string name : held) {
      std::replace(name.begin(), name.end(), ' ', '_');
      ape_rows.push_back(name);
    }
    auto joined_sorted = [](std::vector<std::string> list, const char* separator) {
      std::sort(list.begin(), list.end());
      std::string text;
      for (const std::string& item : list) text += (text.empty() ? "" : separator) + item;
      return text;
    };
    // The tree held: three pairs of names.
    std::vector<std::string> groups;
    for (int v = nt + 1; v < mem_tree[0][nt]; ++v) {
      std::vector<std::string> below;
      for (int t = 0; t < nt; ++t)
        if (mem_tree[0][t] == v) below.push_back(held[static_cast<size_t>(t)]);
      groups.push_back(joined_sorted(below, ","));
    }
    ASSERT_EQ(groups.size(), 3u) << window.all();
    const std::string tree = "tree: " + joined_sorted(held, "|") + " " + joined_sorted(groups, ";") + "\n";
    const std::string matrix = "matrix: " + joined_sorted(held, "|") + "\n";
    const std::string ape_matrix = "matrix: " + joined_sorted(ape_rows, "|") + "\n";
    std::string list, dendropy_want, ape_want;
    // Not here: the tags written after a blank ("<", "=<"), the program's
    // own form, which neither program reads.
    const std::vector<std::string> forms = {"", "]", "+", "*", "-", ">", "=", "=>", "!", "!!"};
    for (const char* mode : {"taxname=", "taxname-"}) {
      run(std::string(mode) + ";");
      for (size_t i = 0; i < forms.size(); ++i) {
        const std::string& o = forms[i];
        const bool newick = o.find('=') != std::string::npos, fasta = o.find('!') != std::string::npos;
        const std::string kind = newick ? "newick" : fasta ? "fasta" : "nexus";
        const std::string path = scratch.path(set + "_" + std::string(mode).substr(7) + std::to_string(i) + "." + kind);
        run("export " + o + " " + path + ";");
        ASSERT_TRUE(std::filesystem::exists(path)) << o << "\n" << window.all();
        list += kind + "\t" + path + "\n";
        const std::string head = "file: " + path + "\n";
        const bool rows = fasta || (!newick && o.find_first_of("-<>") == std::string::npos);
        // The tagged tree and the tree in memory are the same tree.
        const int count = o.find_first_of("*-") != std::string::npos ? 2 : o.find_first_of("<>=") != std::string::npos;
        std::string trees;
        for (int k = 0; k < count; ++k) trees += tree;
        dendropy_want += head + (rows ? matrix : "") + trees;
        ape_want += head + (fasta ? matrix : rows ? ape_matrix : "") + trees;
      }
    }
    scratch.write("list.txt", list);
    const std::string dendropy =
        run_script("PYTHONIOENCODING=utf-8 /usr/bin/python3", "names_dendropy.py", kDendroPyNames, "list.txt");
    const std::string ape = run_script("LC_ALL=C.UTF-8 Rscript", "names_ape.R", kApeNames, "list.txt");
    EXPECT_EQ(dendropy, dendropy_want);
    if (set == "ape") {
      EXPECT_EQ(ape, ape_want);
    }
    run("xwipe;");
  }
}

// Files that other programs write with taxa named by numbers, with a
// byte-order mark, with classic Mac line ends (carriage returns alone), and
// in formats that the program does not read.
const char* const kOtherFilesWriter = R"w(import dendropy
from io import StringIO
from Bio import AlignIO, Phylo, SeqIO
from Bio.Align import MultipleSeqAlignment
from Bio.Seq import Seq
from Bio.SeqRecord import SeqRecord
# Taxa named by numbers, the rows in another order; the tree by those names.
taxa = dendropy.TaxonNamespace()
m = dendropy.StandardCharacterMatrix.from_dict({"3": "0000", "1": "0011", "5": "0111", "2": "1111", "4": "1110"},
                                               taxon_namespace=taxa)
m.taxon_namespace.sort(key=lambda t: "31524".index(t.label))
tree = dendropy.Tree.get(data="((1,2),(3,4),5);", schema="newick", taxon_namespace=taxa)
ds = dendropy.DataSet()
ds.attach_taxon_namespace(taxa)
ds.add_char_matrix(m)
trees = dendropy.TreeList(taxon_namespace=taxa)
trees.append(tree)
ds.add_tree_list(trees)
ds.write(path="numbers.nex", schema="nexus")
trees.write(path="numbers.tre", schema="newick")
# A byte-order mark before a NEXUS file, a FASTA file, Newick trees and a
# command file.
records = [SeqRecord(Seq(s), id=i, description="", annotations={"molecule_type": "DNA"}) for i, s in
           [("Homo", "ACGT-A"), ("Pan", "ACGTTA"), ("Gorilla", "ACGTTT"), ("Pongo", "GCGTTT")]]
SeqIO.write(records, "plain.fasta", "fasta")
dna = dendropy.DnaCharacterMatrix.from_dict({r.id: str(r.seq) for r in records})
dna.write(path="plain.nex", schema="nexus")
dendropy.Tree.get(data="((Homo,Pan),Gorilla,Pongo);", schema="newick").write(path="plain.tre", schema="newick")
open("plain.run", "w").write("quote read the commands;\n")
for name in ["plain.fasta", "plain.nex", "plain.tre", "plain.run"]:
    open("bom_" + name, "w", encoding="utf-8-sig").write(open(name, encoding="utf-8").read())
# Other formats.
alignment = MultipleSeqAlignment(records)
for form in ["clustal", "stockholm", "maf"]:
    AlignIO.write(alignment, "other." + form, form)
SeqIO.write(records, "other.seqxml", "seqxml")
phylo = Phylo.read(StringIO("((Homo,Pan),Gorilla,Pongo);"), "newick")
Phylo.write(phylo, "other.phyloxml", "phyloxml")
dna.write(path="other.nexml", schema="nexml")
)w";

// ape writes an interleaved DNA matrix, FASTA and Newick files; the copies
// of them with carriage returns alone as line ends are made from them.
const char* const kApeLineEnds = R"(library(ape)
rows <- function(...) lapply(list(...), function(r) strsplit(r, "")[[1]])
dna <- rows(Alpha = "acgtacgaac", Beta = "acgttcaaac", Gamma = "ac-ttgaacc", Delta = "gcgt?caact", Eps = "gcgtactatt")
write.nexus.data(dna, file = "lf.nex", format = "dna", interleaved = TRUE, charsperline = 4)
write.FASTA(as.DNAbin(dna), file = "lf.fasta")
write.tree(read.tree(text = "((Alpha,Beta),(Gamma,Delta),Eps);"), file = "lf.tre")
for (f in c("lf.nex", "lf.fasta", "lf.tre")) {
  text <- readChar(f, file.info(f)$size, useBytes = TRUE)
  writeChar(gsub("\n", "\r", text, fixed = TRUE), sub("lf", "cr", f), eos = NULL, useBytes = TRUE)
}
)";

// Labels that are numbers are the taxa of those names where taxa are so
// named (DendroPy's reading), and the program says so.
TEST_F(OtherPrograms, NumbersThatAreNamesAreTheTaxaOfThoseNames) {
  run_script("/usr/bin/python3", "write_other.py", kOtherFilesWriter);
  // Rows: 3 1 5 2 4; the tree ((1,2),(3,4),5) by name.
  const char* const by_name = "((1 3) (0 4) 2)";
  for (const auto& [file, prefix] :
       std::vector<std::pair<std::string, std::string>>{{"numbers.nex", ""}, {"numbers.tre", "["}}) {
    run("procedure " + scratch.path("numbers.nex") + ";");
    ASSERT_EQ(names(), (std::vector<std::string>{"3", "1", "5", "2", "4"})) << window.all();
    const auto want = trees_of(by_name);
    run("keep 0;");
    const auto lines = read_in(file, prefix);
    EXPECT_EQ(stored_trees(), want) << file << "\n" << joined(lines);
    EXPECT_TRUE(mentions(lines,
                         "Tree labels that are numbers are read as taxon names where a taxon has that name: "
                         "label 1 is the taxon named 1 (row 2 of the matrix), not the taxon of row 1 (named 3)"))
        << joined(lines);
    // Exported and read again, by the program and by DendroPy: the same tree.
    for (const char* options : {"=", "*", "-"}) {
      run("taxname=; export " + std::string(options) + " " + scratch.path("again") + ";");
      run("keep 0;");
      read_in("again", options[0] == '=' ? "[" : "");
      EXPECT_EQ(stored_trees(), want) << options << "\n" << file_text(scratch.path("again"));
    }
  }
}

// TRANSLATE keys are tokens, not only the numbers 1 to N.
TEST_F(OtherPrograms, TranslateKeysAreTokens) {
  run("procedure " +
      scratch.write(
          "keys.nex",
          "#NEXUS\nbegin taxa; dimensions ntax=4; taxlabels Tom Simon Bruce Roger; end;\n"
          "begin data; dimensions ntax=4 nchar=2; format symbols=\"01\"; matrix Tom 00 Simon 01 Bruce 10 "
          "Roger 11; end;\nbegin trees;\n translate 0 Tom, 1 Simon, 2 Bruce, 3 Roger;\n tree a = ((0,1),2,3);\n"
          " translate x Bruce, 'y z' Tom, 17 Roger, 5 Simon;\n tree b = ((x,'y z'),17,5);\nend;\n") +
      ";");
  ASSERT_EQ(trees_in_mem, 2) << window.all();
  EXPECT_EQ(stored_trees(), trees_of("((0 1) 2 3)*((2 0) 3 1)"));
}

// The byte-order mark that some editors write first is passed over in
// every kind of file.
TEST_F(OtherPrograms, ByteOrderMarkPassedOver) {
  run_script("/usr/bin/python3", "write_other.py", kOtherFilesWriter);
  for (const char* prefix : {"", "bom_"}) {
    const std::string p = prefix;
    read_in(p + "plain.nex");
    ASSERT_EQ(names(), (std::vector<std::string>{"Homo", "Pan", "Gorilla", "Pongo"})) << p << window.all();
    run("keep 0;");
    read_in(p + "plain.tre", "[");
    EXPECT_EQ(stored_trees(), trees_of("((0 1) 2 3)")) << p << window.all();
    run("xwipe; nstates dna;");
    read_in(p + "plain.fasta", "&");
    EXPECT_EQ(names(), (std::vector<std::string>{"Homo", "Pan", "Gorilla", "Pongo"})) << p << window.all();
    EXPECT_TRUE(mentions(read_in(p + "plain.run"), "read the commands")) << p << window.all();
    run("xwipe; nstates 32;");
  }
}

// Carriage returns alone end lines as line feeds do: an interleaved
// matrix, FASTA and Newick files read alike, and line numbers count them.
TEST_F(OtherPrograms, CarriageReturnsEndLines) {
  run_script("Rscript", "write_ape.R", kApeLineEnds);
  read_in("lf.nex");
  const auto matrix = cells();
  ASSERT_EQ(nblocks, 3) << window.all();
  read_in("cr.nex");
  EXPECT_EQ(cells(), matrix) << window.all();
  EXPECT_EQ(nblocks, 3);
  run("keep 0;");
  read_in("cr.tre", "[");
  EXPECT_EQ(stored_trees(), trees_of("((0 1) (2 3) 4)")) << window.all();
  run("nstates dna;");
  read_in("lf.fasta", "&");
  const auto sequences = cells();
  read_in("cr.fasta", "&");
  EXPECT_EQ(cells(), sequences) << window.all();
  run("nstates 32;");
  scratch.write("cr_error.run", "quote one;\rquote two;\rnosuchcommand;\r");
  EXPECT_TRUE(mentions(read_in("cr_error.run"), "line 3")) << window.all();
}

// Files of other formats given to procedure: what they look like is said.
TEST_F(OtherPrograms, OtherFormatsNamed) {
  run_script("/usr/bin/python3", "write_other.py", kOtherFilesWriter);
  shell("cd " + scratch.dir() + " && Rscript -e 'write.csv(data.frame(a = c(1, 2), b = c(3, 4)), \"other.csv\")'");
  scratch.write("empty.nex", "");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"other.clustal", "looks like a Clustal alignment file"},
      {"other.stockholm", "looks like a Stockholm alignment file"},
      {"other.maf", "looks like a MAF alignment file"},
      {"other.seqxml", "looks like a SeqXML file"},
      {"other.phyloxml", "looks like a PhyloXML file"},
      {"other.nexml", "looks like a NeXML file"},
      {"other.csv", "looks like a CSV (comma-separated values) file"},
      {"empty.nex", "is empty: nothing read"}};
  for (const auto& [file, what] : cases) EXPECT_TRUE(mentions(read_in(file), what)) << file << "\n" << window.all();
  // Commands with commas are commands.
  scratch.write("commas.run", "quote one, two\n, three\n;\n");
  EXPECT_TRUE(mentions(read_in("commas.run"), "one, two")) << window.all();
}

// NEXUS matrices that the readers of other programs take, or refuse with
// what causes it: each file, what must be said, and the cells read (taxon,
// character, state set).
TEST_F(OtherPrograms, MatricesReadOrRefusedWithTheirCause) {
  struct Case {
    const char* text;
    const char* said;
    std::vector<Cell> cells;
  };
  const std::vector<Case> cases = {
      {"#NEXUS\nbegin data; dimensions ntax=4 nchar=6; format datatype=rna missing=? gap=-;\nmatrix\n"
       "a ACGUXA\nb ACGUNA\nc AXGU-A\nd ACGUUA\n;\nend;\n",
       "Matrix (6x4",
       {{0, 4, 15}, {2, 1, 15}, {1, 4, 15}}},
      {"#NEXUS\nbegin data; dimensions ntax=4 nchar=8; format datatype=dna interleave=yes;\nmatrix\n"
       "t1 ACGT\n't2 the name' ACGA\nt3 ACTT\nt4 CCTT\n\nt1 ACGT\nt2_the_name ACGA\nt3 ACTT\nt4 CCTT\n;\nend;\n",
       "Matrix (8x4",
       {{1, 7, 1}}},
      {"#NEXUS\nbegin data; dimensions ntax=5 nchar=2; format symbols=\"01\";\nmatrix\nA 00\nB 01\nA 11\nC 10\nD 10\n;"
       "\nend;\n",
       "Rows 1 and 3 of the matrix are both named A: each row must name a taxon of its own",
       {}},
      {"#NEXUS\nbegin data; dimensions ntax=4 nchar=2; format datatype=continuous;\nmatrix\nA 1.5 2\nB 1 2\nC 0.5 1\n"
       "D 3 1\n;\nend;\nbegin trees; tree t = ((A,B),C,D); end;\n",
       "continuous matrices (DATATYPE=CONTINUOUS) are not read: continuous characters are read from the program's own "
       "matrix format (xread); the trees that follow need the data, and none are loaded",
       {}},
      {"#NEXUS\nbegin data; dimensions ntax=4 nchar=2; format datatype=dna equate=\"Q=(AC)\";\nmatrix\nA AC\nB QC\n"
       "C AG\nD TA\n;\nend;\n",
       "The FORMAT command's EQUATE (EQUATE=\"Q=(AC)\") defines symbols of its own: EQUATE is not read",
       {}},
      {"#NEXUS\nbegin data; dimensions ntax=4 nchar=2; format datatype=standard tokens;\nmatrix\nA red small\n"
       "B blue small\nC red big\nD blue big\n;\nend;\n",
       "matrices of tokens (FORMAT TOKENS: states written as words) are not read",
       {}},
  };
  for (const Case& c : cases) {
    run("xwipe;");
    const auto lines = run("procedure " + scratch.write("case.nex", c.text) + ";");
    EXPECT_TRUE(mentions(lines, c.said)) << c.text << "\n" << joined(lines);
    for (const Cell& cell : c.cells)
      EXPECT_EQ(matrix_cell(cell.taxon, cell.character), cell.set)
          << c.text << ": " << cell.taxon << "," << cell.character;
  }
}

// Names that export would write alike are quoted as they are: ape and
// DendroPy read four taxa, and so does the program.
TEST_F(OtherPrograms, ExportKeepsNamesApart) {
  run("procedure " +
      scratch.write(
          "collide.nex",
          "#NEXUS\nbegin data; dimensions ntax=4 nchar=4; format datatype=dna;\nmatrix\n'E. coli (K12)' ACGT\n"
          "'E. coli _K12_' ACGA\n'a[b]' AGTT\na_b_ CGTT\n;\nend;\n") +
      "; export " + scratch.path("out.nex") + ";");
  const std::vector<std::string> held{"E. coli (K12)", "E. coli _K12_", "a[b]", "a_b_"};
  ASSERT_EQ(names(), held) << window.all();
  EXPECT_NE(dendropy_reads("out.nex").find("taxa: E. coli (K12)|E. coli _K12_|a[b]|a_b_\n"), std::string::npos)
      << file_text(scratch.path("out.nex"));
  run("procedure " + scratch.path("out.nex") + ";");
  EXPECT_EQ(names(), held) << window.all();
}

// FASTA of DNA beside numeric data: each block by its own symbols.
TEST_F(OtherPrograms, FastaOfDnaBesideNumbers) {
  run("procedure " +
      scratch.write("mixed.txt",
                    "xread\n8 4\n&[dna]\na AC?-\nb ACGT\nc ACGT\nd TCGT\n&[num]\na 0?21\nb 0101\n"
                    "c 1111\nd 1100\n;\nproc/;\n") +
      ";");
  const auto lines = run("export ! " + scratch.path("m.fas") + ";");
  ASSERT_NE(datatag, 0u) << window.all();
  EXPECT_EQ(file_text(scratch.path("m.fas")), ">a\nAC?N0?21\n>b\nACGT0101\n>c\nACGT1111\n>d\nTCGT1100\n")
      << joined(lines);
}

}  // namespace
