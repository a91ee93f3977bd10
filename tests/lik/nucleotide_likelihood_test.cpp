// The nucleotide likelihood: the score with estimated branch lengths
// against the maximum found by summing over the internal states of a small
// tree, the two-taxon closed form, R's phangorn on a real data set (when
// installed) and the maxima it found on saturated data, and the refusals of what it cannot score: incomplete and
// polytomous trees, data that are not DNA. A cell that holds no base (a gap
// read as a fifth state) counts as missing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "lik/lik.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

class NucleotideLik : public QuietInterpreterTest {
 protected:
  // The scores that lik printed, by line.
  std::vector<double> scores(const std::string& commands) {
    std::vector<double> all;
    for (const std::string& line : run(commands)) {
      const std::string head = "Ln lik (tree ";
      if (line.compare(0, head.size(), head) != 0) continue;
      all.push_back(std::strtod(line.c_str() + line.find('=') + 1, nullptr));
    }
    return all;
  }
};

// The bases of a sequence symbol, as bits A 1, G 2, C 4, T 8 (all for ? and N).
int bases_of(char c) {
  switch (c) {
    case 'A':
      return 1;
    case 'G':
      return 2;
    case 'C':
      return 4;
    case 'T':
      return 8;
    case 'R':
      return 3;
    case 'Y':
      return 12;
    default:
      return 15;
  }
}

// Minus the log-likelihood of the sequences on a rooted tree (parent array
// of the tree store) with a length for every branch, summed over every
// assignment of bases to the internal nodes.
double brute_score(const std::vector<int>& tree, const std::vector<std::string>& seqs, const std::vector<double>& len) {
  const int taxa = static_cast<int>(seqs.size()), nodes = tree[static_cast<size_t>(taxa)];
  const int inner = nodes - taxa;
  const auto p = [&](int x, int from, int to) {
    const double d = std::exp(-len[static_cast<size_t>(x)]);
    return from == to ? 0.25 + 0.75 * d : 0.25 - 0.25 * d;
  };
  double score = 0;
  for (size_t site = 0; site < seqs[0].size(); ++site) {
    double like = 0;
    int combos = 1;
    for (int i = 0; i < inner; ++i) combos *= 4;
    for (int a = 0; a < combos; ++a) {
      std::vector<int> state(static_cast<size_t>(nodes));
      for (int i = 0, code = a; i < inner; ++i, code /= 4) state[static_cast<size_t>(taxa + i)] = code % 4;
      double term = 0.25;
      for (int x = taxa + 1; x < nodes; ++x)
        term *= p(x, state[static_cast<size_t>(tree[static_cast<size_t>(x)])], state[static_cast<size_t>(x)]);
      for (int t = 0; t < taxa; ++t) {
        const int set = bases_of(seqs[static_cast<size_t>(t)][site]);
        double any = 0;
        for (int b = 0; b < 4; ++b)
          if (set >> b & 1) any += p(t, state[static_cast<size_t>(tree[static_cast<size_t>(t)])], b);
        term *= any;
      }
      like += term;
    }
    score -= std::log(like);
  }
  return score;
}

// The smallest of f over the branch lengths, by golden sections on the
// logarithm of one length at a time until a round gains nothing. The
// branches of the root act as one: the second stays at 0.
double best_lengths(const std::vector<int>& tree, int taxa,
                    const std::function<double(const std::vector<double>&)>& f) {
  const int nodes = tree[static_cast<size_t>(taxa)];
  std::vector<double> len(static_cast<size_t>(nodes), 0.1);
  int second_root_child = -1;
  for (int x = nodes - 1; x >= 0; --x)
    if (x != taxa && tree[static_cast<size_t>(x)] == taxa) second_root_child = x;
  len[static_cast<size_t>(taxa)] = len[static_cast<size_t>(second_root_child)] = 0;
  double best = f(len);
  for (int round = 0; round < 60; ++round) {
    const double before = best;
    for (int x = 0; x < nodes; ++x) {
      if (x == taxa || x == second_root_child) continue;
      const double g = (std::sqrt(5.0) - 1) / 2;
      double lo = std::log(1e-8), hi = std::log(20.0);
      const auto at = [&](double u) {
        len[static_cast<size_t>(x)] = std::exp(u);
        return f(len);
      };
      double a = hi - g * (hi - lo), b = lo + g * (hi - lo), fa = at(a), fb = at(b);
      for (int k = 0; k < 60; ++k) {
        if (fa < fb) {
          hi = b, b = a, fb = fa, a = hi - g * (hi - lo), fa = at(a);
        } else {
          lo = a, a = b, fa = fb, b = lo + g * (hi - lo), fb = at(b);
        }
      }
      best = at((lo + hi) / 2);
    }
    if (before - best < 1e-10) break;
  }
  return best;
}

std::string dna_read(const std::vector<std::string>& names, const std::vector<std::string>& seqs) {
  std::string text = "nstates dna; xread\n" + std::to_string(seqs[0].size()) + " " + std::to_string(seqs.size()) + "\n";
  for (size_t t = 0; t < seqs.size(); ++t) text += names[t] + " " + seqs[t] + "\n";
  return text + ";\n";
}

// Estimated lengths reach the maximum likelihood: within 1e-3 per site of
// the maximum over the lengths of the sum over internal states, and never
// beyond it (a score below the maximum would be no likelihood of the tree).
TEST_F(NucleotideLik, FourTaxaReachTheMaximumOfTheSumOverInternalStates) {
  const std::vector<std::string> seqs = {"ACGTACGTAACCGGTTAGCTAR", "ACGTACGAAACCGGTTAGCA?A", "ACTTACGTCACCGTTTAGGTTG",
                                         "ACTTAGGTCACAGTTTCGGTYG"};
  run(dna_read({"Alpha", "Beta", "Gamma", "Delta"}, seqs));
  for (const char* shape : {"((Alpha Beta)(Gamma Delta))", "(Alpha (Gamma (Beta Delta)))"}) {
    run(std::string("keep 0; tread ") + shape + ";");
    ASSERT_EQ(trees_in_mem, 1) << window.all();
    const std::vector<int> tree(mem_tree[0], mem_tree[0] + nodz);
    const double best =
        best_lengths(tree, 4, [&](const std::vector<double>& len) { return brute_score(tree, seqs, len); });
    for (int seed : {1, 7, 99}) {
      const std::vector<double> got = scores("rseed " + std::to_string(seed) + "; lik;");
      ASSERT_EQ(got.size(), 1u) << window.all();
      EXPECT_GT(got[0], best - 1e-4) << shape << " seed " << seed;
      EXPECT_LT(got[0] - best, 1e-3 * seqs[0].size()) << shape << " seed " << seed << ": " << got[0] << " vs " << best;
    }
  }
}

// Two pairs of identical taxa: the terminal branches shrink to nothing, and
// the maximum is that of two sequences with d differences in n sites, at a
// probability of difference d / n: -ln L = -(n ln 1/4 + (n - d) ln(1 - d/n)
// + d ln(d/3n)).
TEST_F(NucleotideLik, TwoPairsOfTwinsMatchTheClosedForm) {
  const std::string one = "ACGTACGTTTGACCAGTACA", two = "ACGAACTTTTGACCGGTACA";
  run(dna_read({"Alpha", "Beta", "Gamma", "Delta"}, {one, one, two, two}));
  run("tread ((Alpha Beta) (Gamma Delta));");
  ASSERT_EQ(trees_in_mem, 1) << window.all();
  const double n = 20, d = 3, p = d / n;
  const double want = -(n * std::log(0.25) + (n - d) * std::log(1 - p) + d * std::log(p / 3));
  const std::vector<double> got = scores("lik;");
  ASSERT_EQ(got.size(), 1u) << window.all();
  EXPECT_GT(got[0], want - 1e-9);
  EXPECT_LT(got[0] - want, 1e-3 * n) << got[0] << " vs " << want;
}

// A cell that holds no base (a gap read as a fifth state) scores as a
// missing cell: the score reaches the maximum of the sum over internal
// states in which the gap stands for any base.
TEST_F(NucleotideLik, CellWithoutBasesCountsAsMissing) {
  const std::vector<std::string> seqs = {"ACGT-ACGTAGG", "ACGTTAC-TAGA", "AGGTTACGTTCA", "AGGATACG-TCA"};
  run("nstates gaps;" + dna_read({"Alpha", "Beta", "Gamma", "Delta"}, seqs) + "tread (Alpha (Beta (Gamma Delta)));");
  ASSERT_EQ(trees_in_mem, 1) << window.all();
  ASSERT_NE(matrix_cell(0, 4), MISSING);  // the gap is a state of its own
  ASSERT_EQ(matrix_cell(0, 4) & 15, 0u);  // and no base
  const std::vector<int> tree(mem_tree[0], mem_tree[0] + nodz);
  const double best =
      best_lengths(tree, 4, [&](const std::vector<double>& len) { return brute_score(tree, seqs, len); });
  const std::vector<double> got = scores("lik;");
  ASSERT_EQ(got.size(), 1u) << window.all();
  EXPECT_GT(got[0], best - 1e-4);
  EXPECT_LT(got[0] - best, 1e-3 * seqs[0].size()) << got[0] << " vs " << best;
}

// Fifteen hundred taxa of random bases: the sites' likelihoods lie far
// below what a double holds, yet the score is finite, and no worse than that
// of branches so long that every base is equally likely anywhere (1500 ln 4
// per site).
TEST_F(NucleotideLik, LargeTreesKeepTheirSitesInRange) {
  const int taxa = 1500, sites = 6;
  std::string text = "nstates dna; xread\n" + std::to_string(sites) + " " + std::to_string(taxa) + "\n";
  unsigned seed = 12345;
  for (int t = 0; t < taxa; ++t) {
    text += "T" + std::to_string(t) + " ";
    for (int c = 0; c < sites; ++c) {
      seed = seed * 1103515245u + 12345u;
      text += "ACGT"[(seed >> 16) % 4];
    }
    text += "\n";
  }
  ScratchDir scratch;
  run("procedure " + scratch.write("large.xol", text + ";\nproc/;\n") + "; mu1=wag;");
  ASSERT_EQ(trees_in_mem, 1) << window.all();
  const std::vector<double> got = scores("lik;");
  ASSERT_EQ(got.size(), 1u) << window.all();
  EXPECT_TRUE(std::isfinite(got[0]));
  EXPECT_LT(got[0], sites * taxa * std::log(4.0) + 1e-6);
  EXPECT_GT(
      got[0],
      sites * 710.0);  // below the smallest double, e^-708, per site  // random bases: far from identical sequences
}

TEST_F(NucleotideLik, RefusesWhatItCannotScore) {
  const std::vector<std::string> names = {"Alpha", "Beta", "Gamma", "Delta"};
  const std::string dna = dna_read(names, {"ACGTA", "ACGTT", "AGGTT", "AGGAT"});
  struct Case {
    std::string commands, message;
  };
  const std::vector<Case> cases = {
      {"xwipe; lik;", "Tree(s) are required"},
      {dna + "keep 0; lik;", "Tree(s) are required"},
      {dna + "tread (Alpha (Beta Gamma)); lik;",
       "Can't evaluate incomplete trees (taxon 3 is absent from tree 0 ); likelihood needs every taxon in the tree"},
      {dna + "tread (Alpha Beta (Gamma Delta)); lik;",
       "Can't evaluate polytomous trees (node 4 of tree 0 is a polytomy)"},
      {dna + "tread (Alpha (Beta (Gamma Delta))) * (Alpha Beta Gamma Delta); lik 1;",
       "Can't evaluate polytomous trees (node 4 of tree 1 is a polytomy)"},
      {"nstates num; xread 3 4 Alpha 001 Beta 011 Gamma 111 Delta 110; tread (Alpha (Beta (Gamma Delta))); lik;",
       "Likelihood under the Jukes-Cantor model needs DNA data; character 0 is not DNA"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = run(c.commands);
    EXPECT_TRUE(mentions(lines, c.message)) << c.commands << "\n" << window.all();
    EXPECT_FALSE(mentions(lines, "Ln lik")) << c.commands;
  }
  // Trees scored before a refused one are printed.
  run(dna + "tread (Alpha (Beta (Gamma Delta))) * (Alpha Beta Gamma Delta);");
  const std::vector<std::string> lines = run("lik;");
  EXPECT_TRUE(mentions(lines, "Ln lik (tree 0) = ")) << window.all();
  EXPECT_TRUE(mentions(lines, "node 4 of tree 1 is a polytomy")) << window.all();
}

// Each command starts the random sequence again from the seed: the same
// command gives the same scores; the expression does not reseed.
TEST_F(NucleotideLik, EachCommandReseeds) {
  run(dna_read({"Alpha", "Beta", "Gamma", "Delta", "Eps"},
               {"ACGTAACGTAGG", "ACGTTACGTTGA", "AGGTTACGATGA", "AGGATACGATCA", "CGGATTCGATCA"}));
  run("rseed 5; tread (Alpha (Beta (Gamma (Delta Eps)))) * (Alpha (Beta (Gamma (Delta Eps))));");
  const std::vector<double> first = scores("lik;");
  ASSERT_EQ(first.size(), 2u) << window.all();
  EXPECT_EQ(scores("lik;"), first);
  EXPECT_EQ(scores("lik 1;"), std::vector<double>{first[0]});  // the first tree scored draws the same lengths
  EXPECT_NEAR(first[0], first[1], 0.05);                       // the same shape, other starting lengths
}

// The optimised score of a tree from a search, against R's phangorn
// (pml with optim.pml, model JC, edges optimised): within 1e-3 per site.
TEST_F(NucleotideLik, AgreesWithPhangorn) {
  if (shell("Rscript -e 'suppressMessages(library(phangorn)); cat(1)' 2>/dev/null") != "1")
    GTEST_SKIP() << "R's phangorn is not installed (Debian package r-cran-phangorn): comparison skipped";
  ScratchDir scratch;
  const std::string data = std::string(XOL_SOURCE_DIR) + "/tests/data/nexus_files/primates-dna.nex";
  run("procedure " + data + "; rseed 1; mult; keep 1;");
  ASSERT_EQ(trees_in_mem, 1) << window.all();
  ASSERT_EQ(nt, 12);
  // The tree in parenthetical notation with the taxon names (and starting
  // lengths, which phangorn needs).
  const int* tree = mem_tree[0];
  std::function<std::string(int)> newick = [&](int v) -> std::string {
    if (v < nt) return taxname[v];
    std::string text = "(";
    for (int x = 0; x < tree[nt]; ++x)
      if (x != nt && tree[x] == v) text += (text.size() > 1 ? "," : "") + newick(x) + ":0.1";
    return text + ")";
  };
  scratch.write("tree.tre", newick(nt) + ";\n");
  scratch.write(
      "jc.R",
      "suppressMessages(library(phangorn))\n"
      "d <- read.phyDat('" +
          data +
          "', format = 'nexus', type = 'DNA')\n"
          "t <- read.tree('" +
          scratch.path("tree.tre") +
          "')\n"
          "f <- optim.pml(pml(unroot(t), d, model = 'JC'), optEdge = TRUE, control = pml.control(trace = 0))\n"
          "cat(sprintf('%.6f', f$logLik))\n");
  const std::string r = shell("Rscript " + scratch.path("jc.R") + " 2>&1");
  ASSERT_NE(r.find_first_of("0123456789"), std::string::npos) << "phangorn printed no score:\n" << r;
  const double theirs = -std::strtod(r.c_str() + r.rfind('\n', r.size() - 2) + 1, nullptr);
  const std::vector<double> ours = scores("lik 0;");
  ASSERT_EQ(ours.size(), 1u) << window.all();
  RecordProperty("xol", std::to_string(ours[0]));
  RecordProperty("phangorn", std::to_string(theirs));
  std::printf("-ln L of the tree: xol %.6f, phangorn %.6f (898 sites)\n", ours[0], theirs);
  EXPECT_LT(std::fabs(ours[0] - theirs), 1e-3 * 898) << "xol " << ours[0] << ", phangorn " << theirs;
}

// The searches stop at the maximum likelihood of the tree: on the
// neighbour-joining tree of a data set, made binary, the score it reports
// as stabilized at its default settings lies within 0.01 of the maximum
// that R's phangorn finds (optim.pml, model JC, edges only) on the same
// tree; so does mklik under
// four states, the same model.
TEST_F(NucleotideLik, StabilizesAtTheOptimumOfPhangorn) {
  if (shell("Rscript -e 'suppressMessages(library(phangorn)); cat(1)' 2>/dev/null") != "1")
    GTEST_SKIP() << "R's phangorn is not installed (Debian package r-cran-phangorn): comparison skipped";
  ScratchDir scratch;
  scratch.write("nj.R",
                "suppressMessages(library(phangorn))\n"
                "a <- commandArgs(TRUE)\n"
                "d <- read.phyDat(a[1], format = 'nexus', type = 'DNA')\n"
                "order <- names(read.nexus.data(a[1]))\n"
                "tr <- multi2di(NJ(dist.ml(d)))\n"
                "tr$edge.length[tr$edge.length < 1e-4] <- 1e-4\n"
                "x <- tr\n"
                "x$tip.label <- as.character(match(tr$tip.label, order) - 1)\n"
                "x$edge.length <- NULL\n"
                "writeLines(paste0('tread ', gsub(',', ' ', sub(';$', '', write.tree(x))), ';'), a[2])\n"
                "f <- optim.pml(pml(unroot(tr), d, model = 'JC'), optEdge = TRUE, control = pml.control(trace = 0))\n"
                "cat(sprintf('%.6f', f$logLik))\n");
  for (const char* file : {"tests/data/nexus_files/primates-dna.nex", "examples/laurasiatherian-dna.nex"}) {
    const std::string data = std::string(XOL_SOURCE_DIR) + "/" + file;
    const std::string r =
        shell("Rscript " + scratch.path("nj.R") + " " + data + " " + scratch.path("nj.run") + " 2>&1");
    ASSERT_NE(r.find_first_of("0123456789"), std::string::npos) << "phangorn printed no score:\n" << r;
    const double theirs = -std::strtod(r.c_str() + r.rfind('\n', r.size() - 2) + 1, nullptr);
    run("procedure " + data + "; procedure " + scratch.path("nj.run") + ";");
    ASSERT_EQ(trees_in_mem, 1) << window.all();
    report_status = 1;
    const std::vector<std::string> lines = run("lik 0;");
    report_status = 0;
    std::vector<double> ours;
    for (const std::string& line : lines)
      if (line.rfind("Ln lik (tree ", 0) == 0) ours.push_back(std::strtod(line.c_str() + line.find('=') + 1, nullptr));
    ASSERT_EQ(ours.size(), 1u) << window.all();
    std::printf("%s: -ln L xol %.6f, phangorn %.6f\n", file, ours[0], theirs);
    EXPECT_TRUE(mentions(lines, "STABILIZED")) << file;
    EXPECT_FALSE(mentions(lines, "limit of")) << file;
    EXPECT_LT(std::fabs(ours[0] - theirs), 0.01) << file << ": xol " << ours[0] << ", phangorn " << theirs;
    // The Mk model of four states is the same model: mklik at its
    // defaults reaches the same maximum.
    run("lset gstatespace 4;");
    const double mk = mklik(0);
    std::printf("%s: -ln L mklik %.6f\n", file, mk);
    EXPECT_LT(std::fabs(mk - theirs), 0.01) << file << ": mklik " << mk << ", phangorn " << theirs;
    run("lset nogstatespace;");
  }
}

// On saturated data (40 sites on 25 taxa, simulated by R's phangorn on a
// random tree with long branches) the likelihood has many maxima: lik, and
// mklik under four states, at their default settings reach the best of
// those that phangorn finds on the same tree from three starts
// (tests/lik/saturated/make.R records them), or a better one.
TEST_F(NucleotideLik, SaturatedDataReachTheBestMaximumOfPhangorn) {
  const std::string folder = std::string(XOL_SOURCE_DIR) + "/tests/lik/saturated/";
  std::istringstream recorded(file_text(folder + "phangorn.txt"));
  std::string name;
  double theirs = 0;
  int sets = 0;
  while (recorded >> name >> theirs) {
    recorded.ignore(1000, '\n');
    ++sets;
    run("procedure " + folder + name + ".nex; procedure " + folder + name + ".run;");
    ASSERT_EQ(trees_in_mem, 1) << window.all();
    const std::vector<double> ours = scores("lik 0;");
    ASSERT_EQ(ours.size(), 1u) << window.all();
    EXPECT_LT(ours[0], -theirs + 0.01) << name << ": lik " << ours[0] << ", phangorn " << -theirs;
    run("lset gstatespace 4;");
    const double mk = mklik(0);
    EXPECT_LT(mk, -theirs + 0.01) << name << ": mklik " << mk << ", phangorn " << -theirs;
    run("lset nogstatespace;");
  }
  EXPECT_EQ(sets, 2);
}

// A search that the limit of passes ends before it stabilizes says so.
TEST_F(NucleotideLik, SaysWhenThePassLimitEndedIt) {
  run(dna_read({"Alpha", "Beta", "Gamma", "Delta", "Eps"},
               {"ACGTAACGTAGG", "ACGTTACGTTGA", "AGGTTACGATGA", "AGGATACGATCA", "CGGATTCGATCA"}));
  run("tread (Alpha (Beta (Gamma (Delta Eps)))); lset passes 1 1;");
  EXPECT_TRUE(mentions(run("lik;"),
                       "(tree 0: the limit of 1 passes was reached before the score stabilized; see \"lset passes\")"))
      << window.all();
  run("lset passes 10 10;");
  EXPECT_FALSE(mentions(run("lik;"), "limit of")) << window.all();
}

}  // namespace
