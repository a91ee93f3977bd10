// The compact tree file: the exact bytes of known trees, random trees written
// and read back (both variants), the header checks, and damaged files, which
// must end in an error and never in a crash or a malformed tree.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "tests/support/test_input.h"
#include "tests/support/tree_test_util.h"
#include "trees/tree_store.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Tree = std::vector<int>;

// Writes compact tree files, reads them back and checks both the bytes and the trees that reach
// the buffer. Writing goes through two globals: write_trees opens treefile and copies a tree into
// anx, and the save functions code from there. Reading goes through the shortread command or, for
// the large variant, straight through x_shortreadcom, and read_back returns the printed lines for
// either. Files with chosen or random faults are made with put_bytes, and the tests then look at
// the message and at which trees stayed in the buffer.
class CompactFiles : public TreeFileTest {
 protected:
  void data(int taxa) {
    TreeFileTest::data(taxa);
    ASSERT_EQ(nt, taxa);
  }

  // Writes the header and the trees the way save does: each copied into anx and coded.
  void write_trees(const std::string& file, const std::vector<Tree>& trees, bool large) {
    treefile = std::fopen(file.c_str(), "wb");
    ASSERT_NE(treefile, nullptr);
    if (large) {
      // The large header is a 16-bit zero, where the small one has its taxon count, followed by
      // the count in four bytes, low byte first. Tests with few taxa write it by hand, since
      // write_compact_header would pick the small form for them.
      const unsigned char head[6] = {0, 0, static_cast<unsigned char>(nt & 0xff), static_cast<unsigned char>(nt >> 8),
                                     0, 0};
      std::fwrite(head, 1, 6, treefile);
    } else {
      ASSERT_EQ(write_compact_header(treefile), 1);
    }
    for (const Tree& t : trees) {
      // The save functions take no tree as argument: they code whatever anx holds, so the copy
      // must come first.
      movi(nodz, t.data(), anx);
      ASSERT_EQ(large ? x_saveshort() : saveshort(), 1);
    }
    std::fclose(treefile);
    treefile = nullptr;
  }
  // A file that cannot be opened gives an empty list, which then fails the comparison in the
  // caller.
  static Bytes bytes_of(const std::string& file) {
    Bytes b;
    FILE* f = std::fopen(file.c_str(), "rb");
    for (int c; f && (c = std::fgetc(f)) != EOF;) b.push_back(static_cast<unsigned char>(c));
    if (f) std::fclose(f);
    return b;
  }
  static void put_bytes(const std::string& file, const Bytes& b) {
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
  }
  // Runs shortread (or the large-variant reader) on the file; the lines printed.
  std::vector<std::string> read_back(const std::string& options, const std::string& file, bool large = false) {
    if (!large) return run("shortread " + options + file + ";");
    window.shown.clear();
    // The reader is entered after the command word, so the input starts with the options and the
    // file name.
    StringInput in(options + file + ";");
    with_trap_frame([] { x_shortreadcom(); });
    return window.lines();
  }
};

TEST_F(CompactFiles, KnownTreesAreCodedByteForByte) {
  data(5);
  struct Case {
    const char* what;
    Tree tree;
    long bits;
    Bytes file;
  };
  const Case cases[] = {
      {"((0 1) 2 (3 4))", {6, 6, 5, 7, 7, 8, 5, 5, 0}, 11, {0x05, 0x00, 0x01, 0x00, 0x3C, 0x05}},
      {"bush of five", {5, 5, 5, 5, 5, 6, 0, 0, 0}, 10, {0x05, 0x00, 0x01, 0x00, 0x7B, 0x02}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    movi(nodz, c.tree.data(), anx);
    // One word per taxon is the most a tree may take; the reader refuses a larger count, as a case
    // further down shows.
    std::vector<uint16_t> words(static_cast<size_t>(nt));
    // The result is the length in bits, not words. The 11 bits of the first tree fit in one 16-bit
    // word, hence the word count 1 that stands before the code in the file.
    EXPECT_EQ(convertree(words.data()), c.bits);
    write_trees(path("one.ctf"), {c.tree}, false);
    EXPECT_EQ(bytes_of(path("one.ctf")), c.file);
  }
}

TEST_F(CompactFiles, HeaderVariantChangesAbove16383Taxa) {
  data(5);
  const int kept = nt;
  for (const auto& [taxa, head] :
       std::vector<std::pair<int, Bytes>>{{16383, {0xFF, 0x3F}}, {16384, {0x00, 0x00, 0x00, 0x40, 0x00, 0x00}}}) {
    // Just the count is altered, and it is put back right after the header is written, because the
    // data in memory are still those of five taxa. 16383 is 0x3FFF and fits the two-byte form;
    // 16384 is 0x4000 and needs the six-byte one.
    data_set.nt = taxa;
    FILE* f = std::fopen(path("h").c_str(), "wb");
    write_compact_header(f);
    std::fclose(f);
    data_set.nt = kept;
    EXPECT_EQ(bytes_of(path("h")), head) << taxa;
  }
}

// Complete random trees, resolved and with polytomies, of sizes around the
// points where the code width grows, come back with the same arrays.
TEST_F(CompactFiles, RandomTreesReadBackUnchanged) {
  for (int taxa : {4, 5, 8, 9, 17, 33, 70}) {
    for (bool large : {false, true}) {
      SCOPED_TRACE(std::to_string(taxa) + (large ? " taxa, large variant" : " taxa"));
      data(taxa);
      std::vector<Tree> trees;
      // The second argument is 0 for every third tree and otherwise 0, 25, 50 or 75, so resolved
      // trees and trees with polytomies are mixed in one file.
      for (int i = 0; i < 24; ++i) trees.push_back(random_tree(100, i % 3 == 0 ? 0 : 25 * (i % 4)));
      trees.push_back(Tree(static_cast<size_t>(nodz), nt));  // the bush
      // The root is the one inner node in use, so the next free node is nt + 1. The entries after
      // it still hold nt but belong to no node.
      trees.back()[nt] = nt + 1;
      write_trees(path("r.ctf"), trees, large);
      const std::vector<std::string> out = read_back("", path("r.ctf"), large);
      ASSERT_EQ(trees_in_mem, static_cast<int>(trees.size())) << window.all();
      for (size_t i = 0; i < trees.size(); ++i) {
        // Reading may number the inner nodes otherwise than the tree written, so the arrays are
        // compared in canonical form; the groups are compared as well, which does not depend on
        // numbering.
        EXPECT_EQ(stored_tree(static_cast<int>(i)), canonical_tree(trees[i])) << "tree " << i;
        EXPECT_EQ(groups(stored_tree(static_cast<int>(i))), groups(trees[i]));
      }
      // With 24 random trees and the bush this reads 25 trees, numbered 0-24.
      EXPECT_EQ(out.back(), fmt("%i trees read from %s (trees 0-%i)", trees.size(), path("r.ctf"), trees.size() - 1));
      // write_trees copied the bush into anx last, so finding tree 0 there shows that reading has
      // set it.
      EXPECT_EQ(used(Tree(anx, anx + nodz)), stored_tree(0)) << "the working tree is tree 0";
      // Empties the buffer for the next size; otherwise the count of trees and the numbers from 0
      // would not hold.
      erase_data();
    }
  }
}

TEST_F(CompactFiles, TreesGoToTheGroupAsked) {
  data(6);
  write_trees(path("g.ctf"), {random_tree(), random_tree()}, false);
  run("shortread " + path("g.ctf") + ";");
  // The first read names no group, so trees 0 and 1 stay outside. With = the group gets trees 2
  // and 3, and with > trees 4 and 5 are added to them.
  run("shortread =3 " + path("g.ctf") + ";");
  run("shortread >3 " + path("g.ctf") + ";");
  ASSERT_EQ(trees_in_mem, 6);
  const bool in3[] = {false, false, true, true, true, true};
  // Groups are bits of a word: group 3 is bit 3, the value 8, of the tree's first word.
  for (int i = 0; i < 6; ++i) EXPECT_EQ((treegroup[i][0] >> 3) & 1, in3[i] ? 1u : 0u) << i;
  // The group takes its name from the file, without the directory.
  EXPECT_STREQ(treegroupname[3], "g.ctf");
  EXPECT_TRUE(treegroupdef[0] & (1u << 3));
  run("shortread =3 " + path("g.ctf") + ";");
  for (int i = 0; i < 6; ++i) EXPECT_EQ((treegroup[i][0] >> 3) & 1, 0u) << "= empties the group first: " << i;
}

TEST_F(CompactFiles, HeadersAndDamagedFiles) {
  data(5);
  const Bytes good = {0x01, 0x00, 0x3C, 0x05};  // one tree
  struct Case {
    const char* what;
    Bytes file;
    std::string message;  // "" = no error
    int trees;            // trees that stay in the buffer
  };
  // Puts the header for 5 taxa and one good tree before the faulty bytes, so the fault falls on
  // tree 1 and tree 0 must survive it.
  auto after_good = [&](Bytes tail) {
    Bytes b = {0x05, 0x00};
    for (const auto byte : good) b.push_back(byte);
    for (const auto byte : tail) b.push_back(byte);
    return b;
  };
  const std::string damaged = "Tree file " + path("d.ctf") + " is damaged: can't decode tree 1";
  // A file that ends right after the header, or between two trees, is complete; an end anywhere
  // else is an error. With no trees read the closing line runs from 0 to -1, printed as 0--1.
  const Case cases[] = {
      {"header only", {0x05, 0x00}, "", 0},
      {"empty file", {}, "Unexpected end of file", 0},
      {"half a header", {0x05}, "Unexpected end of file", 0},
      {"count 0",
       {0x00, 0x00, 0x01, 0x00, 0x3C, 0x05},
       "Tree file " + path("d.ctf") + " doesn't look like a tree file for 5 taxa",
       0},
      {"other taxa", {0x07, 0x00}, "Tree file " + path("d.ctf") + " is for 7 taxa - Current data file has 5 taxa", 0},
      {"label beyond those given", after_good({0x01, 0x00, 0x07, 0x00}), damaged, 1},
      {"joins above the root", after_good({0x01, 0x00, 0x05, 0x00}), damaged, 1},
      {"too few words", after_good({0x00, 0x00}), damaged, 1},
      {"too many words", after_good({0x02, 0x00, 0x3C, 0x05, 0x00, 0x00}), damaged, 1},
      {"more words than taxa", after_good({0x06, 0x00}), damaged, 1},
      {"ends inside the words", after_good({0x01, 0x00, 0x3C}), "Unexpected end of file", 1},
      {"ends inside a word count", after_good({0x01}), "Unexpected end of file", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Counting starts from 0 for each case, so c.trees refers to this file alone.
    tree_memory.trees_in_mem = 0;
    put_bytes(path("d.ctf"), c.file);
    const std::vector<std::string> out = read_back("", path("d.ctf"));
    EXPECT_EQ(trees_in_mem, c.trees);
    if (c.message.empty())
      EXPECT_EQ(out.back(), fmt("0 trees read from %s (trees 0--1)", path("d.ctf")));
    else
      EXPECT_TRUE(has(out, c.message)) << window.all();
  }
  // The large variant's header.
  struct LargeCase {
    Bytes file;
    std::string message;
  };
  // This reader wants the leading zero and all six bytes. Unlike the small variant, it reports a
  // bare header with no tree after it as an unexpected end.
  const LargeCase large[] = {
      {{0x00, 0x00, 0x05, 0x00, 0x00, 0x00}, "Unexpected end of file"},
      {{0x05, 0x00, 0x00, 0x00, 0x00, 0x00}, "Tree file " + path("d.ctf") + " is not for 5 taxa"},
      {{0x00, 0x00, 0x05, 0x00}, "Unexpected end of file"},
      {{0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
       "Tree file " + path("d.ctf") + " is for 9 taxa - Current data file has 5 taxa"},
  };
  for (const LargeCase& c : large) {
    put_bytes(path("d.ctf"), c.file);
    EXPECT_TRUE(has(read_back("", path("d.ctf"), true), c.message)) << window.all();
  }
}

// Whatever follows a valid header, every tree taken into the buffer is a
// complete, well-formed tree.
TEST_F(CompactFiles, GarbageNeverGivesMalformedTrees) {
  data(9);
  // The fixed seed gives the same garbage on every run, so a round number printed by a failure can
  // be traced again.
  std::mt19937 bytes(7);
  for (int round = 0; round < 300; ++round) {
    Bytes b = {0x09, 0x00};
    const int length = static_cast<int>(bytes() % 40);
    for (int i = 0; i < length; ++i) b.push_back(static_cast<unsigned char>(bytes()));
    // A random 16-bit word count is nearly always above 9 and refused at once. Odd rounds
    // therefore force a count of 0 to 3, so that the decoder itself gets to work on the random
    // words.
    if (round % 2 && b.size() > 3) b[2] = static_cast<unsigned char>(bytes() % 4), b[3] = 0;
    put_bytes(path("x.ctf"), b);
    tree_memory.trees_in_mem = 0;
    // Errors are expected here and the lines are ignored; what counts is the trees that were
    // accepted before one.
    read_back("", path("x.ctf"));
    for (int i = 0; i < trees_in_mem; ++i) {
      ASSERT_EQ(assertree(mem_tree[i]), 1) << round;
      // A well-formed tree could still lack taxa, so the number of terminals is checked
      // separately.
      ASSERT_EQ(terminals_in(mem_tree[i]), nt) << round;
    }
  }
}

}  // namespace
