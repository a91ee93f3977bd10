// The dataset comparison's layout of the combined dataset (which column holds
// which dataset's character, and back), its path helpers, its made-up tree
// and the reading of forced matches: checked against hand-worked tables.
#include <fstream>
#include <sstream>

#include "compare/dataset/dataset.h"
#include "data/data.h"
#include "landmarks/landmark_tables.h"
#include "landmarks/landmarks.h"
#include "tests/support/tree_test_util.h"
#include "trees/trees.h"

namespace {

// Continuous characters are part of the totals: firstcont of the firstnc characters are
// continuous, and seccont of the secnc. They are the first characters of their dataset, so {5, 4,
// 2, 1} makes characters 0 and 1 of the first dataset continuous and 2, 3 and 4 discrete.
struct Sizes {
  int firstnc, secnc, firstcont, seccont;
};

// Sets the global counts first and then has the ranges worked out from them, so a test must call
// this before it asks for a column. The counts outlast the test that sets them.
void lay_out(const Sizes& s) {
  firstnc = s.firstnc;
  secnc = s.secnc;
  firstcont = s.firstcont;
  seccont = s.seccont;
  totcont = s.firstcont + s.seccont;
  set_layout_ranges();
}

// Every character of both datasets goes to its own column, each column comes
// back to its character, and isfromfirst names the dataset of the column.
TEST(DcompLayout, ColumnsOfBothDatasets) {
  // The position in first_cols or second_cols is the character's number in its own dataset, and
  // the value there is its column in the combined dataset.
  struct Case {
    Sizes sizes;
    std::vector<int> first_cols, second_cols;
  };
  // Columns run in four groups: continuous of the first, continuous of the second, discrete of the
  // first, discrete of the second. With {5, 4, 2, 1} the first's continuous pair takes 0 and 1,
  // the second's single one takes 2, the first's three discrete ones take 3 to 5 and the second's
  // three take 6 to 8. The other cases leave one or more groups empty; in the third, the second
  // dataset comes wholly before the first.
  const std::vector<Case> cases = {
      {{5, 4, 2, 1}, {0, 1, 3, 4, 5}, {2, 6, 7, 8}},
      {{3, 2, 0, 0}, {0, 1, 2}, {3, 4}},
      {{2, 3, 0, 3}, {3, 4}, {0, 1, 2}},
      {{3, 1, 3, 0}, {0, 1, 2}, {3}},
  };
  for (const Case& c : cases) {
    lay_out(c.sizes);
    const int all = c.sizes.firstnc + c.sizes.secnc;
    // Filled from the two tables as they are walked: 1 for a column of the first dataset, 2 for
    // one of the second. A column left at 0 would be in neither table, and the last loop would
    // then expect both membership tests to be false.
    std::vector<int> owner(static_cast<size_t>(all), 0);
    for (int i = 0; i < c.sizes.firstnc; ++i) {
      const int w = c.first_cols[static_cast<size_t>(i)];
      EXPECT_EQ(ortucura(i), w) << "first " << i;
      EXPECT_EQ(curtoora(w), i);
      owner[static_cast<size_t>(w)] = 1;
    }
    for (int k = 0; k < c.sizes.secnc; ++k) {
      const int w = c.second_cols[static_cast<size_t>(k)];
      EXPECT_EQ(ortucurb(k), w) << "second " << k;
      EXPECT_EQ(curtoorb(w), k);
      owner[static_cast<size_t>(w)] = 2;
    }
    for (int w = 0; w < all; ++w) {
      EXPECT_EQ(isfromfirst(w), owner[static_cast<size_t>(w)] == 1) << "column " << w;
      EXPECT_EQ(isfromsecond(w), owner[static_cast<size_t>(w)] == 2) << "column " << w;
    }
  }
}

TEST(DcompLayout, RangeBounds) {
  // The ranges are half open, and each starts where the one before it ends. Here the bounds are
  // 0-2 and 2-3 for the continuous characters, then 3-6 and 6-9 for the discrete ones, with 9 = 5
  // + 4 as the total.
  lay_out({5, 4, 2, 1});
  const DatasetComparison& r = dcomp_run;
  EXPECT_EQ(std::vector<int>(
                {r.contnita, r.contenda, r.contnitb, r.contendb, r.discnita, r.discenda, r.discnitb, r.discendb}),
            std::vector<int>({0, 2, 2, 3, 3, 6, 6, 9}));
  // Without continuous characters both continuous ranges shrink to 0-0 and the discrete ones start
  // at column 0.
  lay_out({3, 2, 0, 0});
  EXPECT_EQ(std::vector<int>(
                {r.contnita, r.contenda, r.contnitb, r.contendb, r.discnita, r.discenda, r.discnitb, r.discendb}),
            std::vector<int>({0, 0, 0, 0, 0, 3, 3, 5}));
}

TEST(DcompLayout, PathsAndNames) {
  struct Case {
    const char *path, *wiped, *dir;
  };
  // Only a ".dat" ending is cut off; "data.ss" and "a.b" keep theirs. A name that is nothing but
  // ".dat" stays whole instead of becoming empty. The directory keeps its final slash.
  const Case cases[] = {
      {"dir/sub/data.dat", "data", "dir/sub/"},
      {"dir/data.ss", "data.ss", "dir/"},
      {"x.dat", "x", "keep"},
      {"/tmp/x/data.ss", "data.ss", "/tmp/x/"},
      {"a.b", "a.b", "keep"},
      {"d/.dat", ".dat", "d/"},
  };
  for (const Case& c : cases) {
    // The starting value "keep" shows that a path without a slash leaves the caller's directory
    // string as it was, instead of emptying it.
    std::string name = c.path, dir = "keep";
    wipepath(name);
    EXPECT_EQ(name, c.wiped) << c.path;
    getpathin(c.path, dir);
    EXPECT_EQ(dir, c.dir) << c.path;
  }
}

TEST(DcompLayout, TaxaFromOneMatrix) {
  // Bit sets with 32 taxa to a word: 0x5 puts taxa 0 and 2 only in the first dataset, 0x2 puts
  // taxon 1 only in the second, and bit 0 of the second word stands for taxon 32.
  taxuniquetoa = {0x5u, 0};
  taxuniquetob = {0x2u, 0x1u};
  const int want[] = {1, 2, 1, 0, 0};
  // The last round asks about taxon 32 in place of 4, to reach the second word, and expects 2, so
  // the fifth entry of the table is not used. Taxon 3 is in neither set and gives 0.
  for (int t = 0; t < 5; ++t) EXPECT_EQ(tax_from_one_matrix(t == 4 ? 32 : t), t == 4 ? 2 : want[t]) << t;
  // Taxon 500 would be in word 15, past the two words held here, and must count as belonging to
  // neither set.
  EXPECT_EQ(tax_from_one_matrix(500), 0);
  taxuniquetoa.clear();
  taxuniquetob.clear();
}

class DcompDataTest : public TreeFileTest {};

TEST_F(DcompDataTest, MadeUpTree) {
  data(4);
  run("keep 0;");
  // The values expected below are the whole flag word, so bits left by an earlier test have to go
  // first.
  trees_are_fake = 0;
  fake_a_tree(1);
  ASSERT_EQ(trees_in_mem, 1);
  const int* tree = mem_tree[0];
  // A parent array for 4 taxa, whose root is node 4: taxon 0 hangs from the root, taxa 1 to 3 from
  // node 5, and node 5 from the root, which reads (0 (1 2 3)). The root's own entry holds 6, one
  // past the last node in use.
  EXPECT_EQ(std::vector<int>(tree, tree + 6), std::vector<int>({4, 5, 5, 5, 6, 4}));
  // Each dataset has its own bit: making a tree for dataset 1 sets 2, and making one for dataset 0
  // adds 1, giving 3.
  EXPECT_EQ(trees_are_fake, 2);
  fake_a_tree(0);
  EXPECT_EQ(trees_are_fake, 3);
}

// Taxon pairs of a forced-matches file: 3 taxa in the first dataset, 4 in the
// second. Each case gives the file and the partners it leaves (entries of the
// first dataset, then of the second), or the error.
TEST_F(DcompDataTest, ForcedTaxonPairs) {
  struct Case {
    const char* text;
    std::vector<int> corresp;  // empty: the error
  };
  // A plain pair links both ways, with the second dataset's numbers raised by 3: "0 0" gives entry
  // 0 the value 3 and entry 3 the value 0. A pair with "!" is forced to differ, and each of its
  // taxa then points to itself, as 2 and 6 do after "2!3". Hexadecimal numbers are read, and the
  // other section is passed over. A starred section that isn't recognised leaves no pairs and no
  // error, while a file without any star is an error, as are an odd count, a taxon used twice and
  // a number out of range.
  const std::vector<Case> cases = {
      {"*taxa\n0 0\n2!3\n1 ! 1\n", {3, 1, 2, 0, 4, -1, 6}},
      {"junk *characters 0 0 * taxa 1 2", {-1, 5, -1, -1, -1, 1, -1}},
      {"*characters 0 0 *other *taxa 0 0", {-1, -1, -1, -1, -1, -1, -1}},
      {"*Taxa 0 0", {-1, -1, -1, -1, -1, -1, -1}},
      {"*taxa 010 0", {}},
      {"*taxa 0x2 0x3 *characters 5 5", {-1, -1, 6, -1, -1, -1, 2}},
      {"*taxa 0 0 1", {}},
      {"*taxa 0 0 0 1", {}},
      {"*taxa 3 0", {}},
      {"*taxa 0 -1", {}},
      {"no section at all", {}},
  };
  for (const Case& c : cases) {
    {
      // The inner block closes the stream, so the text is on disk before the reader opens the
      // file.
      std::ofstream f(path("forced.txt"));
      f << c.text;
    }
    dcomp_run.forced_matches_filename = path("forced.txt");
    firstax = 3;
    sectax = 4;
    tottax = combtax = 7;
    dcomp_run.totnames = {"a0", "a1", "a2", "b0", "b1", "b2", "b3"};
    // Starts every case without partners, whatever the case before it left behind, including one
    // that ended in an error.
    taxcorresp.assign(7, -1);
    const std::string error = error_of([] { read_forced_matches(0); });
    if (c.corresp.empty()) {
      EXPECT_NE(error.find("Sorry, error in list of taxa/characters (" + path("forced.txt") + ")"), std::string::npos)
          << c.text << ": " << error;
      // After an error the partners and the taxon count are not compared, since the case makes no
      // promise about them.
      continue;
    }
    EXPECT_EQ(error, "") << c.text;
    EXPECT_EQ(taxcorresp, c.corresp) << c.text;
    int pairs = 0;
    // Only values of 3 or more in the first dataset's entries are real partners; a taxon forced to
    // differ holds its own number, which is below 3. In the first case {3, 1, 2, ...} has one
    // pair, so 6 taxa remain of 7.
    for (int t = 0; t < 3; ++t) pairs += c.corresp[static_cast<size_t>(t)] >= 3;
    EXPECT_EQ(combtax, 7 - pairs) << c.text;
  }
}

// Character pairs go to the combined positions of the layout.
TEST_F(DcompDataTest, ForcedCharacterPairsUseColumns) {
  {
    std::ofstream f(path("forced.txt"));
    // "2 0" joins a2 in column 3 with b0 in column 1, so those two entries hold each other's
    // column. "0 ! 1" keeps a0 and b1 apart, and columns 0 and 4 point to themselves. Column 2,
    // a1, is not mentioned and stays -1.
    f << "*characters\n2 0\n0 ! 1\n";
  }
  dcomp_run.forced_matches_filename = path("forced.txt");
  lay_out({3, 2, 1, 1});  // columns: a0 b0 a1 a2 b1
  chartochar.assign(5, -1);
  EXPECT_EQ(error_of([] { read_forced_matches(1); }), "");
  EXPECT_EQ(chartochar, std::vector<int>({0, 3, -1, 1, 4}));
  // Puts the counts and ranges back to zero, because they are global and would otherwise carry
  // over into later tests.
  lay_out({0, 0, 0, 0});
}

// The combined file of two small data files, written as the command writes
// it once the taxa are paired, then read back: paired rows merged, the
// second dataset's unpaired taxon after the first's, blocks and names kept.
class DcompCombinedTest : public DcompDataTest {
 protected:
  // The pairs are a flat list of combined taxon numbers, 0 to 3 for the first file and 4 to 7 for
  // the second, so it must have an even length. A taxon paired with itself, as in 3, 3, is forced
  // to stay apart. Both files must have four taxa.
  std::string combine(const std::string& one, const std::string& two, const std::vector<int>& pairs,
                      const CombinedSections& found, const Sizes& sizes = {2, 2, 0, 0}) {
    {
      // These streams are temporaries that end with their statement, so both files are complete
      // before anything reads them.
      std::ofstream(path("one.xol")) << one;
      std::ofstream(path("two.xol")) << two;
    }
    DatasetComparison& r = dcomp_run;
    r.name1 = path("one.xol");
    r.name2 = path("two.xol");
    r.logfilename = path("out.xol");
    firstax = sectax = 4;
    lay_out(sizes);
    totchars = sizes.firstnc + sizes.secnc;
    tottax = 8;
    // Starts from all 8 taxa and loses one for each real pair: {0, 4, 1, 5, 3, 7} leaves 5, while
    // {0, 4, 1, 5, 3, 3, 7, 7} leaves 6, since a taxon paired with itself merges nothing.
    combtax = 8;
    taxcorresp.assign(8, -1);
    r.totnames = {"Alpha", "Beta", "Gamma", "Eta", "Alpha", "Beta", "Delta", "Eta"};
    for (size_t i = 0; i < pairs.size(); i += 2) {
      taxcorresp[static_cast<size_t>(pairs[i])] = pairs[i + 1];
      taxcorresp[static_cast<size_t>(pairs[i + 1])] = pairs[i];
      if (pairs[i] != pairs[i + 1]) --combtax;
    }
    // Turns each taxon that points to itself into -2, the mark for one forced to differ. A real
    // pair is left alone: entry 0 holds 4, but entry 4 holds 0 and not 4. The test for t >= 0 has
    // to come first, because -1 can't be used as an index.
    for (int& t : taxcorresp)
      if (t >= 0 && taxcorresp[static_cast<size_t>(t)] == t) t = -2;
    // The writer may make up trees for files without any, so the flags of an earlier test are
    // cleared first.
    trees_are_fake = 0;
    FILE* out = std::fopen(path("out.xol").c_str(), "wb");
    const std::string error = error_of([&] { write_combined_file(out, found); });
    // The file has to be closed before it is read back, or text still in the stream's buffer would
    // be absent from the result.
    std::fclose(out);
    EXPECT_EQ(error, "");
    std::ifstream in(path("out.xol"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

const char* const ONE =
    "xread\n2 4\nAlpha 01\nBeta 10\nGamma 11\nEta 00\n;\ncnames\n{0 size small large;\n{1 colour red "
    "blue;\n;\nproc/;\n";
const char* const TWO =
    "xread\n2 4\nAlpha 00\nBeta 1?\nDelta 11\nEta 01\n;\ncnames\n{0 size small large;\n{1 shape round "
    "square;\n;\nproc/;\n";

TEST_F(DcompCombinedTest, WithoutTreesOrBlocks) {
  // Only Gamma (2) and Delta (6) have no partner, so the header must declare 4 characters and 5
  // taxa.
  const std::string text = combine(ONE, TWO, {0, 4, 1, 5, 3, 7}, {});
  const std::string head =
      "nstates 32;\nxread\n'Data from \n   " + path("one.xol") + ", " + path("two.xol") + "\nmerged together'\n4 5\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  const std::string rest = text.substr(head.size());
  // Neither file has a tree, so each gets a made-up one over its own taxa. In the second, Delta
  // has the number 4, after the first file's four taxa, and Eta keeps 3, hence (0 (1 4 3 )). The
  // second file's character names move up by two.
  const std::string want_tail =
      ";\n\ntread\n'tree(s) for " + path("one.xol") + "'\n(0 (1 2 3 ))\n;\n\ntread\n'tree(s) for " + path("two.xol") +
      "'\n(0 (1 4 3 ))\n;\ncnames\n[1 " + path("one.xol") + " ;\n[2 " + path("two.xol") +
      " ;\n{0 size small large; \n{1 colour red blue; \n{2 size small large; \n{3 shape round "
      "square; \n; \n\n;\nproc/; \n";
  // Has to stop the test when the text is too short, as the unsigned subtraction in the next check
  // would wrap round and substr would throw.
  ASSERT_GE(rest.size(), want_tail.size()) << text;
  EXPECT_EQ(rest.substr(rest.size() - want_tail.size()), want_tail) << text;
  // Read back: five taxa, the pairs merged, four characters.
  run("p " + path("out.xol") + ";");
  ASSERT_NE(datatag, 0u) << window.all();
  EXPECT_EQ(nt, 5);
  EXPECT_EQ(nc, 4);
  EXPECT_STREQ(taxname[4], "Delta");
  EXPECT_EQ(trees_in_mem, 2);
}

TEST_F(DcompCombinedTest, TreesBlocksAndTaxaForcedToDiffer) {
  // The first file has two blocks of one character, and only the first block has a name, so the
  // writer has to supply "block_2" for the other. It also has two trees of its own.
  const std::string one = std::string(
                              "xread\n2 4\n&[num]\nAlpha 0\nBeta 1\nGamma 1\nEta 0\n&[num]\nAlpha 1\nBeta 0\n"
                              "Gamma 1\nEta 0\n;\ncnames [1 front; {0 size small large;\n{1 colour red blue;\n;\n") +
                          "tread (Alpha (Beta (Gamma Eta)))*(Alpha (Eta (Gamma Beta)));\nproc/;\n";
  // Eta of both datasets forced to differ.
  const std::string text = combine(one, TWO, {0, 4, 1, 5, 3, 3, 7, 7}, {true, false, true});
  // The first file's trees keep their groups with names turned into numbers: (Alpha (Eta (Gamma
  // Beta))) becomes (0 (3 (1 2 ))). The second file has no tree and gets a made-up one, in which
  // Delta is 4 and its own Eta, kept apart from the first's, is 5.
  const std::string trees = "\ntread\n'tree(s) from " + path("one.xol") +
                            "'\n(0 (1 (2 3 ))) * \n(0 (3 (1 2 )))\n;\n\ntread\n'tree(s) from " + path("two.xol") +
                            "'\n(0 (1 4 5 ))\n;\n";
  EXPECT_NE(text.find(trees), std::string::npos) << text;
  // The three blocks start at columns 0, 1 and 2. The first file's block names get the file name
  // in brackets, while the second file, with a single block, gives it just the file name.
  const std::string blocks = "blocks \n0 1 2 ; \ncnames\n[1 front_(" + path("one.xol") + ");\n[2 block_2_(" +
                             path("one.xol") + ");\n[3 " + path("two.xol") + ";\n; \ncnames\n{0 size";
  EXPECT_NE(text.find(blocks), std::string::npos) << text;
  EXPECT_NE(text.find("Eta_A"), std::string::npos) << text;
  EXPECT_NE(text.find("Eta_B"), std::string::npos) << text;
  // The declared count (6) is the taxa left after two pairs: Eta_A and Eta_B stay apart.
  run("p " + path("out.xol") + ";");
  ASSERT_NE(datatag, 0u) << window.all();
  EXPECT_EQ(nt, 6);
  EXPECT_EQ(nblocks, 3);
  ASSERT_NE(blockname, nullptr);
  EXPECT_STREQ(blockname[1], ("front_(" + path("one.xol") + ")").c_str());
  EXPECT_STREQ(charnames[3], "shape");
  // Two trees from the first file and the made-up one of the second.
  EXPECT_EQ(trees_in_mem, 3);
}

// Continuous characters in one or both files: the rows in two passes (the
// continuous characters of both files, "&[num]", then the discrete ones as
// one block), the two ccode commands, the "cont_" block names; read back,
// every cell stands in its column of the combined layout.
TEST_F(DcompCombinedTest, ContinuousCharactersFirst) {
  const std::string one =
      "nstates 32;\nxread\n3 4\n&[cont]\nAlpha 1.5\nBeta 0.5\nGamma 2\nEta 3\n&[num]\nAlpha 01\nBeta 10\n"
      "Gamma 11\nEta 00\n;\nccode ] 2;\ncnames\n{0 length;\n{1 size small large;\n{2 colour red blue;\n;\nproc/;\n";
  // The same first file without its continuous character. Its inactive character is now number 1
  // instead of 2, but it is still the colour.
  const std::string one_discrete =
      "xread\n2 4\nAlpha 01\nBeta 10\nGamma 11\nEta 00\n;\nccode ] 1;\ncnames\n{0 size small large;\n{1 colour red "
      "blue;\n;\nproc/;\n";
  const std::string two_cont =
      "nstates 32;\nxread\n3 4\n&[cont]\nAlpha 1.25 4\nBeta 0.75 5-6\nDelta 2.5 ?\nEta 3 7\n&[num]\nAlpha 0\n"
      "Beta 1\nDelta 1\nEta 1\n;\ncnames\n{0 length;\n{1 width;\n{2 size small large;\n;\nproc/;\n";
  struct Case {
    const char* label;
    std::string two;
    Sizes sizes;
    std::string rows, ccodes, names;
    // Per combined column, the cells of Alpha, Beta, Gamma, Eta, Delta read
    // back (continuous values in thousandths, discrete as state sets).
    std::vector<std::vector<uint32_t>> cells;
  };
  const std::string p1 = path("one.xol"), p2 = path("two.xol");
  // A continuous cell: its low and high value in thousandths; Q missing.
  const auto C = [](uint32_t low, uint32_t high = 0) { return low | (high ? high : low) << 16; };
  // Q marks a missing cell in the tables for either kind of character. When the cells are compared
  // it stands for QC in a continuous column, a range from 0 up to 0xffff, and for MISSING in a
  // discrete one.
  const uint32_t Q = ~0u, QC = 0xffffu << 16;
  // In the first case the columns are one continuous of the first file, two of the second, two
  // discrete of the first and one of the second. The first file's inactive character 2 therefore
  // becomes column 4, written with "]" in the second ccode command. A file without continuous
  // characters still lists its taxa in the continuous pass, with no values, as the last case
  // shows.
  const std::vector<Case> cases = {
      {"both",
       two_cont,
       {3, 3, 1, 2},
       "&[cont]\nAlpha              1.500\nBeta               0.500\nGamma              2.000\nEta                "
       "3.000\n"
       "&[cont]\nAlpha              1.250  4.000\nBeta               0.750  5.000-6.000\n"
       "Delta              2.500   ?\nEta                3.000  7.000\n\n&[num]\n"
       "&[num]\nAlpha            01\nBeta             10\nGamma            11\nEta              00\n"
       "&[num]\nAlpha            0\nBeta             1\nDelta            1\nEta              1\n",
       "ccode\n+[/1  0    +[/1  1    +[/1  2    ; \nccode\n-[/1  3    -]/1  4    \n-[/1  5    ; \n",
       "cnames\n[1 cont_" + p1 + " ;\n[2 cont_" + p2 + " ;\n[3 " + p1 +
           " ;\n{0 length; \n{1 length; \n{2 width; \n{3 size small large; \n{4 colour red blue; \n"
           "{5 size small large; \n; \n",
       {{C(1500), C(500), C(2000), C(3000), Q},
        {C(1250), C(750), Q, C(3000), C(2500)},
        {C(4000), C(5000, 6000), Q, C(7000), Q},
        {1, 2, 2, 1, Q},
        {2, 1, 2, 1, Q},
        {1, 2, Q, 2, 2}}},
      {"first only",
       "nstates 32;\nxread\n1 4\nAlpha 0\nBeta 1\nDelta 1\nEta 1\n;\ncnames\n{0 size small large;\n;\nproc/;\n",
       {3, 1, 1, 0},
       "&[cont]\nAlpha              1.500\nBeta               0.500\nGamma              2.000\nEta                "
       "3.000\n"
       "\n&[num]\n&[num]\nAlpha            01\nBeta             10\nGamma            11\nEta              00\n"
       "&[num]\nAlpha            0\nBeta             1\nDelta            1\nEta              1\n",
       "ccode\n+[/1  0    ; \nccode\n-[/1  1    -]/1  2    -[/1  3    ; \n",
       "cnames\n[1 cont_" + p1 + " ;\n[2 " + p1 +
           " ;\n{0 length; \n{1 size small large; \n{2 colour red blue; \n{3 size small large; \n; \n",
       {{C(1500), C(500), C(2000), C(3000), Q}, {1, 2, 2, 1, Q}, {2, 1, 2, 1, Q}, {1, 2, Q, 2, 2}}},
      {"second only",
       two_cont,
       {2, 3, 0, 2},
       "&[cont]\nAlpha\nBeta\nGamma\nEta\n&[cont]\nAlpha              1.250  4.000\n",
       "ccode\n+[/1  0    +[/1  1    ; \nccode\n-[/1  2    -]/1  3    -[/1  4    \n; \n",
       "cnames\n[1 cont_" + p2 + " ;\n[2 " + p1 + " ;\n{0 length; \n{1 width; \n{2 size small large; \n",
       {{C(1250), C(750), Q, C(3000), C(2500)},
        {C(4000), C(5000, 6000), Q, C(7000), Q},
        {1, 2, 2, 1, Q},
        {2, 1, 2, 1, Q},
        {1, 2, Q, 2, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The comparison reads every file with room for 32 states.
    run("nstates 32;");
    // Delta (taxon 2 of the second file) is written under the name the
    // second dataset's taxa take: the first file's Gamma is unpaired.
    dcomp_run.totnames = {"Alpha", "Beta", "Gamma", "Eta", "Alpha", "Beta", "Delta", "Eta"};
    // Lines compared without their trailing blanks.
    const auto trimmed = [](std::string text) {
      // Takes out one blank before a line end at a time, until none is left; each round shortens
      // the text, so the loop ends. The expected text goes through the same step, so padding at
      // line ends doesn't matter.
      for (size_t at; (at = text.find(" \n")) != std::string::npos;) text.erase(at, 1);
      return text;
    };
    // The first file must agree with the sizes given to the layout, so the version without a
    // continuous character is used when firstcont is 0.
    const std::string first = c.sizes.firstcont ? one : one_discrete;
    const std::string text = trimmed(combine(first, c.two, {0, 4, 1, 5, 3, 7}, {false, true, false}, c.sizes));
    EXPECT_NE(text.find(trimmed(c.rows)), std::string::npos) << text;
    EXPECT_NE(text.find(trimmed(c.ccodes)), std::string::npos) << text;
    EXPECT_NE(text.find(trimmed(c.names)), std::string::npos) << text;
    EXPECT_EQ(text.find("blocks"), std::string::npos) << text;
    run("p " + path("out.xol") + ";");
    ASSERT_NE(datatag, 0u) << window.all();
    ASSERT_EQ(nt, 5);
    // Also guards the loops below, which use the column number as an index into the expected
    // cells.
    ASSERT_EQ(nc, static_cast<int>(c.cells.size()));
    for (int w = 0; w < nc; ++w) {
      EXPECT_EQ(charcodes[w].continuous != 0, w < totcont) << "column " << w;
      for (int t = 0; t < nt; ++t) {
        // Discrete cells are sets with one bit per state, so state 0 reads back as 1 and state 1
        // as 2. A range such as 5-6 reads back as 5000 in the low half and 6000 in the high half.
        const uint32_t want = c.cells[static_cast<size_t>(w)][static_cast<size_t>(t)];
        EXPECT_EQ(matrix_cell(t, w), want != Q     ? want
                                     : w < totcont ? QC
                                                   : MISSING)
            << "column " << w << " taxon " << taxname[t];
      }
    }
  }
}

// Files with continuous, discrete and landmark characters: the discrete pass
// writes each file's landmark configurations after its other discrete
// characters, so that read back every continuous value, cell and landmark
// point stands in its column of the combined layout.
TEST_F(DcompCombinedTest, ContinuousAndLandmarkCharacters) {
  const std::string one =
      "nstates 32;\nxread\n4 4\n&[cont]\nAlpha 1.5\nBeta 0.5\nGamma 2\nEta 3\n&[num]\nAlpha 01\nBeta 10\n"
      "Gamma 11\nEta 00\n&[landmark 2D]\nAlpha 0,0 1,0 0,1\nBeta 0,0 2,0 0,2\nGamma 1,1 2,1 1,2\nEta 0,0 1,0 1,1\n;\n"
      "cnames\n{0 length;\n{1 size small large;\n{2 colour red blue;\n{3 shape;\n;\nproc/;\n";
  const std::string two =
      "nstates 32;\nxread\n4 4\n&[cont]\nAlpha 1.25 4\nBeta 0.75 5-6\nDelta 2.5 ?\nEta 3 7\n&[num]\nAlpha 0\n"
      "Beta 1\nDelta 1\nEta 1\n&[landmark 3D]\nAlpha 1,2,3 4,5,6\nBeta ? 7,8,9\nDelta 0,0,1 0,1,0\nEta ? ?\n;\n"
      "cnames\n{0 length;\n{1 width;\n{2 size small large;\n{3 form;\n;\nproc/;\n";
  run("nstates 32;");
  dcomp_run.totnames = {"Alpha", "Beta", "Gamma", "Eta", "Alpha", "Beta", "Delta", "Eta"};
  const auto trimmed = [](std::string text) {
    for (size_t at; (at = text.find(" \n")) != std::string::npos;) text.erase(at, 1);
    return text;
  };
  // The sizes {4, 4, 1, 2} count the landmark configuration among the discrete characters. The
  // columns are then 0 for the first file's continuous character, 1 and 2 for the second's, 3 to 5
  // for the first's discrete ones and 6 and 7 for the second's, with the configurations last in
  // each group, at 5 and 7.
  const std::string text = trimmed(combine(one, two, {0, 4, 1, 5, 3, 7}, {}, {4, 4, 1, 2}));
  const std::string rows =
      "&[cont]\nAlpha              1.500\nBeta               0.500\nGamma              2.000\nEta                "
      "3.000\n"
      "&[cont]\nAlpha              1.250  4.000\nBeta               0.750  5.000-6.000\n"
      "Delta              2.500   ?\nEta                3.000  7.000\n\n&[num]\n"
      "&[num]\nAlpha            01\nBeta             10\nGamma            11\nEta              00\n"
      "&[ landmark 2D ]\nAlpha              +0.00000,+0.00000  +1.00000,+0.00000  +0.00000,+1.00000\n"
      "Beta               +0.00000,+0.00000  +2.00000,+0.00000  +0.00000,+2.00000\n"
      "Gamma              +1.00000,+1.00000  +2.00000,+1.00000  +1.00000,+2.00000\n"
      "Eta                +0.00000,+0.00000  +1.00000,+0.00000  +1.00000,+1.00000\n"
      "&[num]\nAlpha            0\nBeta             1\nDelta            1\nEta              1\n"
      "&[ landmark 3D ]\nAlpha              +1.00000,+2.00000,+3.00000  +4.00000,+5.00000,+6.00000\n"
      "Beta                ?     +7.00000,+8.00000,+9.00000\n"
      "Delta              +0.00000,+0.00000,+1.00000  +0.00000,+1.00000,+0.00000\n"
      "Eta                 ?      ?\n";
  EXPECT_NE(text.find(trimmed(rows)), std::string::npos) << text;
  EXPECT_NE(text.find("{5 shape;\n{6 size small large;\n{7 form;\n"), std::string::npos) << text;
  run("p " + path("out.xol") + ";");
  ASSERT_NE(datatag, 0u) << window.all();
  ASSERT_EQ(nt, 5);
  ASSERT_EQ(nc, 8);
  for (int w = 0; w < nc; ++w) {
    EXPECT_EQ(charcodes[w].continuous != 0, w < 3) << "column " << w;
    EXPECT_EQ(charcodes[w].datatype == 16, w == 5 || w == 7) << "column " << w;
  }
  // Rows: Alpha, Beta, Gamma, Eta, Delta.
  const auto C = [](uint32_t low, uint32_t high = 0) { return low | (high ? high : low) << 16; };
  const uint32_t QC = 0xffffu << 16;
  // Columns 5 and 7 are left out because their content is in the landmark points, which are
  // compared separately below.
  const std::vector<std::pair<int, std::vector<uint32_t>>> cells = {{0, {C(1500), C(500), C(2000), C(3000), QC}},
                                                                    {1, {C(1250), C(750), QC, C(3000), C(2500)}},
                                                                    {2, {C(4000), C(5000, 6000), QC, C(7000), QC}},
                                                                    {3, {1, 2, 2, 1, MISSING}},
                                                                    {4, {2, 1, 2, 1, MISSING}},
                                                                    {6, {1, 2, MISSING, 2, 2}}};
  for (const auto& [w, column] : cells)
    for (int t = 0; t < nt; ++t)
      EXPECT_EQ(matrix_cell(t, w), column[static_cast<size_t>(t)]) << "column " << w << " taxon " << taxname[t];
  // The two configurations are numbered in column order, and these checks come before the points
  // are read by those numbers.
  ASSERT_EQ(landnc, 2);
  ASSERT_EQ(goestoland[5], 0);
  ASSERT_EQ(goestoland[7], 1);
  EXPECT_EQ(landims[0], 2);
  EXPECT_EQ(landims[1], 3);
  // Each configuration's points per taxon: x, y, z per point; empty when the
  // taxon gives no points of it.
  const auto points = [](int t, int conf) {
    std::vector<double> xyz;
    const LandCell& cell = landdata.land_matrix[t][conf];
    // Tells a taxon absent from the configuration, which gives an empty list, from one that is
    // present with all its points missing, which gives one marker per point.
    if (!cell.count) return xyz;
    for (int p = 0; p < gnumrecs[conf]; ++p) {
      const LandCoord& q = cell.points[p];
      // A missing point adds a single marker instead of three coordinates, so Beta's "? 7,8,9"
      // becomes a list of four numbers.
      if (land_missing(q)) {
        xyz.push_back(LAND_MISSING);
        continue;
      }
      xyz.insert(xyz.end(), {q.x, q.y, q.z});
    }
    return xyz;
  };
  using V = std::vector<double>;
  // Points of the 2D configuration read back with a z of 0. Delta, the last row, occurs only in
  // the second file and has no points here.
  const std::vector<V> shape_points = {{0, 0, 0, 1, 0, 0, 0, 1, 0},
                                       {0, 0, 0, 2, 0, 0, 0, 2, 0},
                                       {1, 1, 0, 2, 1, 0, 1, 2, 0},
                                       {0, 0, 0, 1, 0, 0, 1, 1, 0},
                                       {}};
  // Gamma's row is empty, since it occurs only in the first file, while Eta's "? ?" gives two
  // markers.
  const std::vector<V> form = {
      {1, 2, 3, 4, 5, 6}, {LAND_MISSING, 7, 8, 9}, {}, {LAND_MISSING, LAND_MISSING}, {0, 0, 1, 0, 1, 0}};
  for (int t = 0; t < nt; ++t) {
    EXPECT_EQ(points(t, 0), shape_points[static_cast<size_t>(t)]) << "shape of " << taxname[t];
    EXPECT_EQ(points(t, 1), form[static_cast<size_t>(t)]) << "form of " << taxname[t];
  }
}

// The reader takes a declared number of taxa larger than the names it meets
// in the blocks (as when names were straightened alike).
TEST_F(DcompDataTest, ReaderTakesFewerTaxaThanDeclared) {
  // Six taxa are declared, but the two blocks name only A, B, C, D and E, and A is in both. The
  // count must drop to 5 without the data being refused.
  run("xread\n2 6\n&[num]\nA 0\nB 1\nC 1\nD 0\n&[num]\nA 1\nE 0\n;");
  ASSERT_NE(datatag, 0u) << window.all();
  EXPECT_EQ(nt, 5);
  EXPECT_EQ(nc, 2);
}

}  // namespace
