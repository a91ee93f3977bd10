// resample, resample sibyl and qnelsen: the resamplers draw in a fixed order
// and touch what they should; a seed gives the same table every time; a
// group that every character supports comes out near 100 under each
// resampler; the texts the commands print; the stability indices of known
// trees against a hand count and a brute-force distortion coefficient; the
// choice of qnelsen's replicates; and everything a run changes comes back
// after it, after an error inside a replicate and after an interruption.
#include "search/commands/resampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/core_private.h"
#include "data/data.h"
#include "optim/optim.h"
#include "search/commands/commands.h"
#include "search/search.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

// Eight taxa in pairs of pairs, (A,B), (C,D), (E,F), (G,H) and (A-D), each
// group supported by five characters and contradicted by none.
const char* const strong_data =
    "xread 25 8\n"
    "A 11111 00000 00000 00000 11111\n"
    "B 11111 00000 00000 00000 11111\n"
    "C 00000 11111 00000 00000 11111\n"
    "D 00000 11111 00000 00000 11111\n"
    "E 00000 00000 11111 00000 00000\n"
    "F 00000 00000 11111 00000 00000\n"
    "G 00000 00000 00000 11111 00000\n"
    "H 00000 00000 00000 11111 00000;\n";

// Eight taxa whose characters disagree, so that replicates differ.
const char* const weak_data =
    "xread 12 8\n"
    "A 000000000000\n"
    "B 110000111000\n"
    "C 111100001100\n"
    "D 011110000110\n"
    "E 001111100011\n"
    "F 000111110001\n"
    "G 100011111000\n"
    "H 010001111100;\n";

// The optimal tree of strong_data and one that misplaces B and C.
const char* const right_tree = "(A (B ((C D) ((E F) (G H)))))";
const char* const wrong_tree = "(A (C (B (D ((E F) (G H))))))";

class Resampling : public QuietInterpreterTest {
 protected:
  // The seed is set along with the data, so a test that gives no seed of its own still starts from
  // a known one.
  void load(const char* data) { run(std::string(data) + "rseed 1;"); }
  static std::vector<int> weights() {
    std::vector<int> w;
    for (int c = 0; c < nc; ++c) w.push_back(charcodes[c].weight);
    return w;
  }
  // This copies the tree's array of ancestors out of tree memory, so the copy can be compared
  // after later commands have replaced the trees.
  static std::vector<int> tree(int n) { return std::vector<int>(mem_tree[n], mem_tree[n] + nodz); }
  // The lines that begin with prefix.
  static std::vector<std::string> starting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : lines)
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }
};

// The groups of a tree, each as its taxa.
std::set<std::set<int>> clusters(const std::vector<int>& tree) {
  // The root is node nt, and its entry holds the first unused node number, so the loop covers the
  // internal nodes above the root. A taxon belongs to v when the climb from it towards the root
  // passes v. Groups are held as sets of taxa, so two trees compare equal even when their nodes
  // are numbered differently.
  std::set<std::set<int>> out;
  for (int v = nt + 1; v < tree[static_cast<size_t>(nt)]; ++v) {
    std::set<int> members;
    for (int t = 0; t < nt; ++t)
      for (int x = tree[static_cast<size_t>(t)]; x > nt; x = tree[static_cast<size_t>(x)])
        if (x == v) members.insert(t);
    out.insert(members);
  }
  return out;
}

// --- the resamplers ---

TEST(PoissonThresholds, AreTheCumulativeProbabilitiesRoundedUp) {
  // The term is exp(-mean) * mean^k / k!, built up factor by factor and added to the sum so far.
  // For mean 1 the sums start 0.3679 and 0.7358, which in thousandths round up to 368 and 736. A
  // draw from 0 to 999 below the first threshold thus stands for no occurrence.
  for (int mean = 1; mean <= 6; ++mean) {
    double p = 0;
    for (int k = 0; k < 5; ++k) {
      double term = std::exp(-mean);
      for (int i = 1; i <= k; ++i) term *= static_cast<double>(mean) / i;
      p += term;
      EXPECT_EQ(poisson_thresholds[mean - 1][k], static_cast<int>(std::ceil(1000 * p))) << mean << " " << k;
    }
  }
}

// Forty characters, the last five inactive, all of weight 1; each resampler
// run from one seed, then its results checked against what it may do.
struct ResamplerCase {
  // The name becomes part of the test's name through the generator given at instantiation, so it
  // has to be unique and made of letters, digits or underscores.
  const char* name;
  const char* settings;  // commands run before
  void (*resampler)(int);
  // Passed straight to the resampler as a percentage; the two bootstrap cases pass 0.
  int probability;
  // Checks the weights of the active characters (and the counts).
  void (*check)(const std::vector<int>& active);
};

class Resamplers : public Resampling, public ::testing::WithParamInterface<ResamplerCase> {};

int count_of(const std::vector<int>& w, int value) { return static_cast<int>(std::count(w.begin(), w.end(), value)); }

// All characters start at weight 1, so the weights afterwards show directly what a resampler did.
// The checks that use resampled_kept and resampled_changed tie those counters to the weights
// actually written.
const ResamplerCase resampler_cases[] = {
    {"Symmetric", "", sym_resampler, 33,
     [](const std::vector<int>& w) {
       // The three counts must add up to all 35 active characters, which rules out any weight
       // other than 0, 1 or 2.
       EXPECT_EQ(count_of(w, 0) + count_of(w, 1) + count_of(w, 2), 35);
       EXPECT_EQ(count_of(w, 1), resampled_kept);
       EXPECT_EQ(count_of(w, 0) + count_of(w, 2), resampled_changed);
       EXPECT_GT(resampled_changed, 0);
     }},
    {"SymmetricLoweringWeights", "resample nozerowt:;", sym_resampler, 33,
     [](const std::vector<int>& w) {
       // With "nozerowt" a character that stays as it was has weight 2, and the changed ones go to
       // 1 or 4. Lowering a weight therefore halves it and never removes the character.
       EXPECT_EQ(count_of(w, 1) + count_of(w, 2) + count_of(w, 4), 35);
       EXPECT_EQ(count_of(w, 2), resampled_kept);
       EXPECT_GT(count_of(w, 1), 0);
     }},
    {"Jackknife", "", jak_resampler, 36,
     [](const std::vector<int>& w) {
       EXPECT_EQ(count_of(w, 0) + count_of(w, 1), 35);
       EXPECT_EQ(count_of(w, 0), resampled_changed);
       EXPECT_EQ(count_of(w, 1), resampled_kept);
     }},
    {"JackknifeDeletingAll", "", jak_resampler, 100, [](const std::vector<int>& w) { EXPECT_EQ(count_of(w, 0), 35); }},
    {"Bootstrap", "", boot_resampler, 0,
     [](const std::vector<int>& w) {
       // The bootstrap samples as many characters as are active, with replacement, so the weights
       // add up to 35 again. Some characters must have been passed over, or nothing was resampled.
       int sum = 0;
       for (int x : w) sum += x;
       EXPECT_EQ(sum, 35);
       EXPECT_GT(count_of(w, 0), 0);
     }},
    {"SoftBootstrap", "resample softboot 50:;", boot_resampler, 0,
     [](const std::vector<int>& w) {
       int sum = 0;
       for (int x : w) sum += x;
       // Softening 50 adds five draws per active character to the ordinary 35, so the weights add
       // up to 35 + 175 = 210.
       EXPECT_EQ(sum, 35 + 5 * 35);
     }},
};

TEST_P(Resamplers, ChangeOnlyTheActiveCharactersAsTheyMay) {
  const ResamplerCase& c = GetParam();
  // What the taxa hold does not matter here: A has 0 and the others 1 throughout, and the checks
  // look at weights alone. Forty equal columns simply give the resampler enough characters to work
  // on.
  std::string data = "xread 40 4\n";
  for (const char* row : {"A ", "B ", "C ", "D "}) data += row + std::string(40, row[0] == 'A' ? '0' : '1') + "\n";
  run(data + ";ccode ] 35.39;" + c.settings);
  // The seed is set after the commands have run, right before the resampler, so draws made while
  // reading data or settings cannot shift the sequence.
  std::srand(11);
  c.resampler(c.probability);
  std::vector<int> active;
  for (int k = 0; k < 35; ++k) active.push_back(charcodes[k].weight);
  c.check(active);
  // Inactive characters must keep weight 1 even when every active one is deleted, as in the case
  // with probability 100.
  for (int k = 35; k < 40; ++k) EXPECT_EQ(charcodes[k].weight, 1) << "inactive character " << k;
}

INSTANTIATE_TEST_SUITE_P(Each, Resamplers, ::testing::ValuesIn(resampler_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// The symmetric resampler draws once per character, and a second time only
// for the characters that change, in character order.
TEST_F(Resampling, SymmetricResamplingDrawsInCharacterOrder) {
  load(weak_data);
  std::srand(5);
  std::vector<int> want;
  // With probability 20 a draw of 0 to 60 keeps the character, and 61 to 99 changes it. A second
  // draw then doubles the weight when below 50 and deletes the character otherwise. As kept
  // characters take one number and changed ones two, drawing in another order or always drawing
  // twice would give different weights from the first changed character on.
  for (int c = 0; c < nc; ++c) {
    if (std::rand() % 100 <= 100 - 2 * 20)
      want.push_back(1);
    else
      want.push_back(std::rand() % 100 < 50 ? 2 : 0);
  }
  // The sequence starts again from the same seed, so the resampler meets the very numbers the
  // expected weights were made from.
  std::srand(5);
  sym_resampler(20);
  EXPECT_EQ(weights(), want);
}

TEST_F(Resampling, PoissonBootstrapVisitsEveryCharacterWithTheRowOfTheSoftening) {
  load(weak_data);
  // Character 0 is made inactive, yet the expected list below has an entry drawn for it too: this
  // resampler, unlike the others, does not skip inactive characters.
  run("ccode ] 0;resample softboot 50:;");
  std::srand(3);
  std::vector<int> want;
  for (int c = 0; c < nc; ++c) {
    const int d = std::rand() % 1000;
    // Row 3 belongs to mean 4, the mean that softening 50 leads to.
    const int* e = poisson_thresholds[3];
    // The weight is the number of thresholds that the draw reaches, from 0 to 5. The first two in
    // this row are 19 and 92, so a draw of 10 gives weight 0 and a draw of 50 gives weight 1; a
    // draw at or beyond the fifth gives 5.
    want.push_back(d < e[0] ? 0 : d < e[1] ? 1 : d < e[2] ? 2 : d < e[3] ? 3 : d < e[4] ? 4 : 5);
  }
  std::srand(3);
  poisson_resampler(0);
  EXPECT_EQ(weights(), want);
}

// --- runs ---

TEST_F(Resampling, TheSameSeedGivesTheSameTable) {
  // The data with conflicting characters are needed here: on strong_data replicates would mostly
  // agree, and a different seed could well give the same table.
  load(weak_data);
  // The seed is given again in both commands, because the second run has to start from the same
  // point as the first.
  const std::vector<std::string> first = run("rseed 7; resample jak frequency rep 30;");
  const std::vector<std::string> again = run("rseed 7; resample jak frequency rep 30;");
  EXPECT_EQ(first, again);
  EXPECT_EQ(starting(first, "Group freqs., 30 replicates, cut=50 (tree 0) - Jacknifing (P=36)").size(), 1u)
      << joined(first);
  EXPECT_EQ(starting(first, "GC values, 30 replicates, cut=0 (tree 1) - Jacknifing (P=36)").size(), 1u);
  // Without this run the equality above would also hold for a table that took no notice of the
  // seed.
  const std::vector<std::string> other = run("rseed 8; resample jak frequency rep 30;");
  EXPECT_NE(first, other) << "the seed makes no difference";
}

// Every resampler finds the groups that every character supports in nearly
// every replicate.
TEST_F(Resampling, GroupsOfStronglyStructuredDataComeOutNearHundred) {
  load(strong_data);
  for (const char* kind : {"jak", "boot", "sym", "poisson"}) {
    const std::vector<std::string> lines = run(std::string("resample ") + kind + " frequency nogc rep 40;");
    EXPECT_GE(do_the_resample(1), 95.0) << kind << "\n" << joined(lines);
    // With "nogc" just the frequency summary is asked for, so it is the one tree left.
    EXPECT_EQ(trees_in_mem, 1) << kind;
    // Eight taxa give a fully resolved rooted tree seven internal nodes, 8 to 14. The root's entry
    // is then 15, and 15 - 8 = 7; any unresolved node would make the difference smaller.
    EXPECT_EQ(tree(0)[nt] - nt, 7) << kind << ": the summary tree is not fully resolved";
  }
}

struct TextCase {
  const char* name;
  // Earlier commands set the scene, for instance "mult;" to have trees in memory; their output is
  // dropped when the next one runs.
  std::vector<const char*> commands;  // run in turn, the last one's lines checked
  std::vector<std::string> printed;   // lines that must be among them
};

class ResamplingTexts : public Resampling, public ::testing::WithParamInterface<TextCase> {};

// Every case starts from strong_data with seed 1, so the tree numbers and node counts in the
// expected lines are fixed. Other lines may be printed as well; the test asks for the listed ones.
TEST_P(ResamplingTexts, ArePrintedExactly) {
  const TextCase& c = GetParam();
  load(strong_data);
  std::vector<std::string> lines;
  for (const char* commands : c.commands) lines = run(commands);
  for (const std::string& want : c.printed) EXPECT_TRUE(has(lines, want)) << want << "\n---\n" << joined(lines);
}

// Several numbers follow from the eight taxa and the space for trees. Leaving out five taxa leaves
// 3. Saving 200 trees needs room for 201, and slopes for 150 trees need 153. With both frequency
// and GC summaries as trees 0 and 1, three saved replicates are trees 2-4; with a reference as
// tree 0 they are trees 1-3. Excluding one taxon takes the estimated consensus from 7 nodes to 6.
const TextCase text_cases[] = {
    {"ProbabilityIgnoredForBootstrap",
     {"resample boot probability 20 rep 2;"},
     {"Note: probability specified for \"boot\" or \"poisson\" options will be ignored"}},
    {"FrequencyCutRaisedTo50",
     {"resample frequency cut 30 rep 2;"},
     {"Note: cutoff for frequency calculations will be re-set to 50"}},
    {"SlopesNeedAReference", {"resample jak slope;"}, {"To calculate frequency slopes, must define a reference tree"}},
    {"SlopesDroppedForBootstrap",
     {"resample boot slope nogc;"},
     {"Must specify either a summary type (freq, slope, gc) or \"savetrees\""}},
    {"TooManyLeftOut",
     {"resample / 0 1 2 3 4;"},
     {"Cannot exclude so many taxa from consensus calculation (only 3 remain)"}},
    {"SibylFirst", {"resample rep 2 sibyl;"}, {"\"Sibyl\" option must be the first option to \"resample\""}},
    {"SibylNeedsTrees", {"resample sibyl;"}, {"\"Sibyl\" option requires pre-existing trees"}},
    {"NoReplicates", {"resample rep 0;"}, {"Must specify a number of repls. greater than zero"}},
    {"TooManyReplicates", {"resample rep 2147483647;"}, {"Can't do 2147483647 replications (max=100000)"}},
    {"SibylTooManyReplicates", {"mult;", "resample sibyl rep 100001;"}, {"Can't do 100001 replications (max=100000)"}},
    {"Softening", {"resample softboot 101;"}, {"Bootstrap softening must be 0-100"}},
    {"UnknownWord", {"resample xyz;"}, {"Unidentified string in resampling options: xyz"}},
    {"UnknownSymbol", {"resample 5;"}, {"Unexpected symbol found on resampling options: 5"}},
    {"NozerowtOnlySymmetric", {"resample jak nozerowt;"}, {"\"Nozerowt\" option can be used with \"sym\" only"}},
    {"SymmetricProbability",
     {"resample sym probability 51;"},
     {"Probability of change for symmetric resampling can't be more than 50"}},
    {"DeletionProbability", {"resample jak probability 100;"}, {"Deletion probability must be 0-99"}},
    {"TreeSpaceForSavedTrees",
     {"resample savetrees rep 200;"},
     {"To save 200 trees (and summaries), set maxtrees to 201 or more"}},
    {"TreeSpaceForSlopes",
     {"mult;", "resample jak slope fromtree 0 rep 150;"},
     {"To do slopes for 150 trees (and summaries), set maxtrees to 153 or more"}},
    {"ReferenceMustExist", {"resample fromtree 3;"}, {"Tree number 3 ?"}},
    {"LoweringWeightsNote",
     {"resample nozerowt rep 2;"},
     {"Note: symmetric resampling lowers weights, instead of deleting"}},
    {"SoftBootstrapNote",
     {"resample boot softboot 50 rep 2;"},
     {"Note: bootstrapping samples an extra 5.0 characters per active character"}},
    {"PoissonMeanNote", {"resample poisson softboot 50 rep 2;"}, {"Note: Poisson bootstrapping uses a mean = 4"}},
    {"SavedTrees", {"resample frequency rep 3 savetrees;"}, {"Note: saved resampled trees as trees 2-4"}},
    {"SavedTreesWithReference",
     {"mult;", "resample fromtree 0 frequency rep 3 savetrees;"},
     {"Note: saved resampled trees as trees 1-3 (tree 0 is reference tree)"}},
    {"AverageSupport", {"resample rep 5;"}, {"Average group support: 100.0"}},
    {"SlopesOnTheReference",
     {"mult;", "resample jak slope fromtree 0 rep 5 nogc;"},
     {"Frequency slopes, 5 replicates (tree 0) - Jacknifing (P=36)"}},
    {"RefusedInsideReplicates",
     {"resample rep 2 [mult1=ho1; resample rep 1;];"},
     {"Cannot run command \"resample\" when resampling or estimating consensus"}},
    {"NoDataForResampling", {"xwipe;", "resample;"}, {"Must read data before Resampling"}},
    {"NoDataForEstimation", {"xwipe;", "qnelsen;"}, {"Must read data before Estimating consensus"}},
    {"SibylProbability", {"mult;", "resample sibyl probability 0;"}, {"Must specify probability, 1-99"}},
    {"SibylUnknownWord", {"mult;", "resample sibyl xyz;"}, {"Unidentified string in sibyl options: xyz"}},
    {"QnelsenMajorityCut", {"qnelsen majorcut 40;"}, {"Must specify a cutoff percentage 0-100"}},
    {"QnelsenPercentage", {"qnelsen select 101;"}, {"Must specify a percentage 0-100"}},
    {"QnelsenReplicates", {"qnelsen rep 0;"}, {"Must specify a number of repls. greater than zero"}},
    {"QnelsenTooManyReplicates", {"qnelsen rep 100001;"}, {"Can't do 100001 replications (max=100000)"}},
    {"QnelsenIgnoresOtherWords", {"qnelsen xyz;"}, {"Estimated consensus, 7 nodes, saved as tree 0"}},
    {"QnelsenLeftOut", {"qnelsen / 7;"}, {"Estimated consensus, 6 nodes (1 taxa excluded), saved as tree 0"}},
};

INSTANTIATE_TEST_SUITE_P(Each, ResamplingTexts, ::testing::ValuesIn(text_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// A bracketed search command holds up to 600 characters; a longer one is
// refused instead of being cut and read on as options.
TEST_F(Resampling, SearchCommandsInBracketsHoldUpTo600Characters) {
  load(strong_data);
  std::string commands;
  // One command is 10 characters long, so 60 of them fill the limit of 600 exactly.
  for (int i = 0; i < 60; ++i) commands += "mult1=ho1;";
  std::vector<std::string> lines = run("resample rep 1 [" + commands + "];");
  EXPECT_TRUE(has(lines, "GC values, 1 replicates, cut=0 (tree 0) - Symmetric Resampling (P=33)")) << joined(lines);
  // The stored text is longer than what was typed: a semicolon and the end mark are added after
  // it, and the limit of 600 does not count them.
  EXPECT_EQ(resample_command, commands + ";" + NESTED_TEXT_END);
  // A single extra character makes 601, the shortest text that is refused.
  lines = run("resample rep 1 [" + commands + "x];");
  EXPECT_TRUE(has(lines, "Search commands in brackets are too long (max. 600 characters)")) << joined(lines);
  // The refused text must not reach the stored command, which still is the one from the run
  // before.
  EXPECT_EQ(resample_command, commands + ";" + NESTED_TEXT_END);
}

TEST_F(Resampling, ProbabilityGivenWithBootstrapIsTheDeletionProbability) {
  // The run itself ignores the probability, but the number is stored as the deletion probability,
  // so it can matter to a later jackknife. The symmetric probability keeps its 33.
  load(strong_data);
  run("resample boot probability 20 rep 2;");
  EXPECT_EQ(resample_delprob, 20);
  EXPECT_EQ(resample_symprob, 33);
}

TEST_F(Resampling, TheTreesBeforeAreReplacedByTheSummariesAndAReferenceStaysFirst) {
  load(strong_data);
  run("mult;");
  // The reference is copied before the run, since the run rebuilds the tree memory around it.
  const std::vector<int> reference = tree(0);
  run("resample fromtree 0 frequency rep 3 savetrees;");
  // These are the reference and the three saved replicates, in that order.
  EXPECT_EQ(trees_in_mem, 4);
  EXPECT_EQ(tree(0), reference);
  run("resample frequency rep 3 nosavetrees;");
  // Without a reference or saved replicates the four trees from before give way to two summaries,
  // one for the frequencies and one for the GC values.
  EXPECT_EQ(trees_in_mem, 2);
}

// The search command is shared: a command given to resample is what a later
// qnelsen runs once its own default has been installed.
TEST_F(Resampling, TheSearchCommandIsShared) {
  load(strong_data);
  // This has to come before any command is given to resample: it shows the default that qnelsen
  // installs by itself.
  run("qnelsen rep 1;");
  EXPECT_EQ(resample_command, std::string("mult1=ho1 tb norat;") + NESTED_TEXT_END);
  run("resample rep 1 [mult3=ho3];");
  EXPECT_EQ(resample_command, std::string("mult3=ho3;") + NESTED_TEXT_END);
  // The default is not installed a second time, so this run searches with the command that was
  // given to resample.
  run("qnelsen rep 1;");
  EXPECT_EQ(resample_command, std::string("mult3=ho3;") + NESTED_TEXT_END);
}

// --- stability indices ---

// The distortion coefficient by brute force: the groups of the reference as
// binary characters, their Fitch lengths on the other tree, and the
// retention index of that matrix.
double distortion(const std::vector<int>& reference, const std::vector<int>& other) {
  // The climb starts at the taxon's ancestor and ends after the root nt, where v is set to 0. Zero
  // can serve as the end mark because node 0 is a taxon and so is never an ancestor.
  const auto below = [](const std::vector<int>& t, int taxon, int node) {
    for (int v = t[static_cast<size_t>(taxon)]; v != 0; v = v == nt ? 0 : t[static_cast<size_t>(v)])
      if (v == node) return true;
    return false;
  };
  double max_steps = 0, steps = 0;
  int characters = 0;
  for (int g = nt + 1; g < reference[static_cast<size_t>(nt)]; ++g) {
    int inside = 0;
    for (int t = 0; t < nt; ++t) inside += below(reference, t, g);
    ++characters;
    // A group's character needs at most as many steps as the rarer state has taxa, with one taxon
    // more counted on the outside than the tree has. Of eight taxa, a group of 4 gives min(4, 5) =
    // 4 and a group of 6 gives min(6, 3) = 3.
    max_steps += std::min(inside, nt - inside + 1);
    // Fitch on the other tree: state sets per node, children before parents.
    std::vector<int> set(static_cast<size_t>(nodz), 0), kids(static_cast<size_t>(nodz), 0);
    // States are bits, so that sets can be intersected and joined: 2 for a taxon inside the group,
    // 1 for one outside.
    for (int t = 0; t < nt; ++t) set[static_cast<size_t>(t)] = below(reference, t, g) ? 2 : 1;
    std::vector<std::vector<int>> children(static_cast<size_t>(nodz));
    // The root is left out because its entry is the first unused node number and not an ancestor;
    // taken as one, it would list the root as a child of an unused node.
    for (int v = 0; v < other[static_cast<size_t>(nt)]; ++v)
      if (v != nt) children[static_cast<size_t>(other[static_cast<size_t>(v)])].push_back(v);
    std::function<int(int)> pass = [&](int v) -> int {
      if (v < nt) return set[static_cast<size_t>(v)];
      // The children are folded in one after the other, starting with the first. Where the sets
      // share a state the common part goes on; where they share none, both are kept and a step is
      // counted.
      int s = pass(children[static_cast<size_t>(v)][0]);
      for (size_t k = 1; k < children[static_cast<size_t>(v)].size(); ++k) {
        const int x = pass(children[static_cast<size_t>(v)][k]);
        if (s & x)
          s &= x;
        else
          s |= x, ++steps;
      }
      return s;
    };
    // The set that comes back for the root is not needed; the result of the pass is what it added
    // to steps.
    pass(nt);
  }
  // A binary character takes at least one step, so the number of characters is the least possible
  // length. A tree with every reference group gives 1. For right_tree measured on wrong_tree the
  // greatest lengths add up to 15, the steps to 8 and there are 6 groups, so the result is (15 -
  // 8) / (15 - 6) = 0.778. Some group must have a greatest length above 1, or the divisor is zero.
  return (max_steps - steps) / (max_steps - characters);
}

TEST_F(Resampling, StabilityIndicesOfKnownTreesMatchAHandCount) {
  load(strong_data);
  // The wrong tree becomes tree 0 and the right one tree 1; "errcount 0" refers to the first of
  // them.
  run(std::string("tread ") + wrong_tree + "*" + right_tree + ";");
  // Four shared groups of six give 0.667 and the other two 0.333. Supported and compatible agree,
  // as do wrong and incompatible, because both remaining groups conflict with the replicates
  // instead of merely being absent from them.
  const std::vector<std::string> lines = run("resample sibyl rep 5 errcount 0;");
  // The replicates all give the right tree: 4 of its 6 groups are in the
  // wrong tree, the 2 others contradict it.
  const std::vector<std::string> want = {"Stability indices, for p(del)=33%",
                                         "    Supported 0.667, compatible 0.667",
                                         "    Normalized: supported 0.667, compatible 0.667",
                                         "    Average distortion coeff.: 1.000-1.000",
                                         "    Wrong groups 0.333, wrong and incompatible 0.333",
                                         "    Missed groups 0.333, missed and incompatible 0.333"};
  EXPECT_EQ(lines, want);
  // The tight tolerance is meant: the index holds 0.6666, two thirds cut to four decimals, which
  // the printed line then rounds to 0.667.
  EXPECT_NEAR(sibylcom(3), 0.6666, 1e-9);
  // Unlike a plain resample, the sibyl leaves the trees it judges in memory.
  EXPECT_EQ(trees_in_mem, 2);
}

TEST_F(Resampling, DistortionOfAWrongTreeMatchesTheRetentionIndexOfItsGroups) {
  load(strong_data);
  run(std::string("tread ") + wrong_tree + "*" + right_tree + ";");
  // Both trees are copied while they are still in memory, as the next command leaves the wrong one
  // alone there.
  const std::vector<int> wrong = tree(0), right = tree(1);
  run("tchoose 0;");
  ASSERT_EQ(trees_in_mem, 1);
  const std::vector<std::string> lines = run("resample sibyl rep 3;");
  // The tolerance allows for indices held to four decimals. The replicates all give the right
  // tree, so the average over them is the value for that single pair of trees.
  EXPECT_NEAR(sibylcom(5), distortion(right, wrong), 1e-4) << joined(lines);
  // The coefficient is not symmetric, so the other direction is a check of its own: here the wrong
  // tree's groups are the characters, giving (17 - 8) / (17 - 6) = 0.818 instead of 0.778.
  EXPECT_NEAR(sibylcom(6), distortion(wrong, right), 1e-4);
  // A coefficient stuck at 1 would mean that the misplaced B and C were not noticed.
  EXPECT_LT(sibylcom(5), 1.0);
  EXPECT_EQ(sibylcom(7), 0.0) << "no reference tree, no wrong groups";
}

// --- qnelsen ---

struct SelectionCase {
  const char* name;
  // Both are percentages: the first decides which replicates are kept, the second which of those
  // form the strict choice.
  int select, strictperc;
  // One score per replicate, where lower is better; equal scores are allowed.
  std::vector<double> scores;
  // Positions in scores, counted from 0 and in rising order, not the scores themselves.
  std::vector<int> kept, strict;
};

class QnelsenSelection : public Resampling, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(QnelsenSelection, KeepsTheBestScoringReplicates) {
  const SelectionCase& c = GetParam();
  Keep<int> select(qnelsen_select, c.select), strictperc(qnelsen_strictperc, c.strictperc);
  std::vector<int> kept;
  // One call gives both results: the strict choice is returned, and the wider one is written to
  // kept. It has to come before the check of kept.
  EXPECT_EQ(qnelsen_selection(c.scores, kept), c.strict);
  EXPECT_EQ(kept, c.kept);
}

// A quarter of eight replicates is two, so scores 5 and 6 at positions 1 and 3 make the strict
// choice. Ties are not broken: four equal scores all stay at 25 percent, and at 0 percent both
// replicates with the best score 5 are taken. The first selection does not grow with its number:
// of four replicates 100 keeps all, 50 keeps two and 99 just the best one, so the result is never
// empty here.
const SelectionCase selection_cases[] = {
    {"AllTiedKeepAll", 100, 25, {5, 5, 5, 5}, {0, 1, 2, 3}, {0, 1, 2, 3}},
    {"BestQuarter", 100, 25, {9, 5, 7, 6, 8, 10, 11, 12}, {0, 1, 2, 3, 4, 5, 6, 7}, {1, 3}},
    {"NothingAtZeroPercentTakesTheBest", 100, 0, {9, 5, 7, 5}, {0, 1, 2, 3}, {1, 3}},
    {"FirstSelectionHalf", 50, 100, {9, 5, 7, 6}, {1, 3}, {1, 3}},
    {"FirstSelectionTooStrictTakesTheBest", 99, 25, {9, 5, 7, 6}, {1}, {1}},
};

INSTANTIATE_TEST_SUITE_P(Each, QnelsenSelection, ::testing::ValuesIn(selection_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Resampling, EstimatedConsensusOfStrongDataIsTheOptimalTree) {
  load(strong_data);
  run("mult;");
  // The tree found by mult is copied first because the estimated consensus takes its place as tree
  // 0.
  const std::vector<int> optimal = tree(0);
  const std::vector<std::string> lines = run("qnelsen;");
  EXPECT_TRUE(has(lines, "Estimated consensus, 7 nodes, saved as tree 0")) << joined(lines);
  ASSERT_EQ(trees_in_mem, 1);
  // Groups are compared instead of the raw arrays, since the two trees may number their nodes
  // differently.
  EXPECT_EQ(clusters(tree(0)), clusters(optimal));
}

// --- what a run gives back ---

struct RestoreCase {
  const char* name;
  const char* command;
  const char* printed;  // a line it must print
  bool keeps_trees;     // the trees in memory before come back
  // Cases that run to their end can leave this out, as the number of summary trees is not what
  // they are about.
  int trees_left = -1;  // the trees in memory after the run (-1: not checked)
};

class RunRestores : public Resampling, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RunRestores, WhatItChanged) {
  const RestoreCase& c = GetParam();
  load(strong_data);
  run(std::string("tread ") + wrong_tree + "*" + right_tree + ";");
  // Each setting gets a value that a run would have to change or could easily lose: weight 3 for
  // character 0, both suboptimal limits, the seed and collapsing. Left at their defaults, a
  // setting that was reset instead of restored would go unnoticed.
  run("ccode /3 0; subopt 2x0.5; rseed 9; collapse [;");
  // The weights are taken after "ccode /3 0", so they are the user's weights and not those the
  // data came with.
  const std::vector<int> before = weights();
  const std::vector<int> first = tree(0);
  const std::vector<std::string> lines = run(c.command);
  // The expected line proves that the run reached the error, the refusal or the end that the case
  // is about; otherwise the checks below could pass on a command that did nothing.
  EXPECT_TRUE(has(lines, c.printed)) << joined(lines);
  EXPECT_EQ(weights(), before);
  EXPECT_EQ(suboptimal, 2.0);
  EXPECT_EQ(relative_suboptimal, 0.5);
  EXPECT_EQ(ranseed, 9);
  // With these two at 0 the program no longer takes itself to be inside a replicate: a value left
  // over would have later commands refused or their output held back.
  EXPECT_EQ(jaking, 0);
  EXPECT_EQ(silent, 0);
  EXPECT_EQ(autocollapse_searches, 1);
  // The store for the replicates' trees must be let go of, or a later search could still save
  // trees into it.
  EXPECT_EQ(autosave_jak_trees, nullptr);
  if (c.keeps_trees) {
    EXPECT_EQ(trees_in_mem, 2);
    // The number of trees alone would not show that the first one had been replaced by a
    // replicate's tree.
    EXPECT_EQ(tree(0), first);
  }
  if (c.trees_left >= 0) {
    EXPECT_EQ(trees_in_mem, c.trees_left);
  }
  // The weights are the user's again for the next command.
  run("mult;");
  // A further search must leave the weights alone too, which shows that no resampled set is put
  // back later.
  EXPECT_EQ(weights(), before);
}

// In the failing cases "mult1=ho1" succeeds before the faulty command, so the error strikes in the
// middle of a replicate, with weights resampled and settings changed. After such an error resample
// and qnelsen leave no trees, while the sibyl gives back the two it was judging.
const RestoreCase restore_cases[] = {
    {"ResampleAfterAnError", "resample jak rep 3 [mult1=ho1; xyzzy];", "Unknown command: xyzzy", false, 0},
    {"ResampleAfterARefusal", "resample rep 3 [mult1=ho1; resample;];",
     "Cannot run command \"resample\" when resampling or estimating consensus", false, 0},
    {"ResampleAtItsEnd", "resample jak rep 3;", "GC values, 3 replicates, cut=0 (tree 0) - Jacknifing (P=36)", false},
    {"SibylAfterAnError", "resample sibyl rep 3 [mult1=ho1; xyzzy];", "Unknown command: xyzzy", true},
    {"SibylAtItsEnd", "resample sibyl rep 3;", "Stability indices, for p(del)=33%", true},
    {"QnelsenAfterAnError", "qnelsen rep 3 [mult1=ho1; xyzzy];", "Unknown command: xyzzy", false, 0},
    {"QnelsenAtItsEnd", "qnelsen rep 3;", "Estimated consensus, 7 nodes, saved as tree 0", false},
};

INSTANTIATE_TEST_SUITE_P(Each, RunRestores, ::testing::ValuesIn(restore_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// An interruption inside a replicate search ends the run: the replicates
// completed are summarised and the settings come back.
int key_calls = 0;
constexpr int ESCAPE = 0xFF1B;
// Escape, once, at the first poll after five replicates are done.
int escape_after_five_replicates() {
  // The key is held back until five replicates have been saved, so there is something to
  // summarise. Once key_calls is set, further polls report no key.
  if (autosave_num_jak_trees < 5 || key_calls) return 0;
  ++key_calls;
  return ESCAPE;
}
time_t resampling_seconds = 0;
// Every reading of the clock is five seconds later than the one before, so time passes for the run
// without the test having to wait.
time_t resampling_fast_clock() { return resampling_seconds += 5; }

TEST_F(Resampling, AnInterruptionKeepsTheReplicatesDoneAndGivesBackTheSettings) {
  load(strong_data);
  run("ccode /3 0; subopt 2; rseed 9;");
  const std::vector<int> before = weights();
  // The clock and the keyboard are replaced and interruption is allowed before the run starts, so
  // the run sees the simulated Escape and no real key is needed.
  Keep<time_t (*)()> clock(progress_now, resampling_fast_clock);
  Keep<int (*)()> keys(progress_last_key, escape_after_five_replicates);
  Keep<char> breaks(breakable, 1);
  window.answer = 1;
  // The counter is global, so it is cleared here; a value left from an earlier repetition would
  // keep the key from ever being sent.
  key_calls = 0;
  const std::vector<std::string> lines = run("resample jak rep 50;");
  // This makes sure that the interruption took place; without it the restored settings would
  // merely be those of an ordinary run.
  ASSERT_EQ(key_calls, 1) << joined(lines);
  const std::vector<std::string> titles = starting(lines, "GC values, ");
  ASSERT_EQ(titles.size(), 1u) << joined(lines);
  // The title must name the replicates really done and not the 50 asked for, since the frequencies
  // are taken over the former.
  EXPECT_EQ(titles[0].find("GC values, 50 "), std::string::npos) << titles[0];
  EXPECT_EQ(weights(), before);
  EXPECT_EQ(suboptimal, 2.0);
  EXPECT_EQ(ranseed, 9);
  EXPECT_EQ(jaking, 0);
}

}  // namespace
