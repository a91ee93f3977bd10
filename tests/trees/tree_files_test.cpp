// Parenthetical tree files: the text of trees (canonical whatever the order
// they were read in), taxon names that must read back as the same taxa,
// the header, the save options, the parser's repairs and refusals, and tags.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "output/output.h"
#include "tests/support/test_input.h"
#include "tests/support/tree_test_util.h"
#include "trees/tree_store.h"

namespace {

using Tree = std::vector<int>;
using Lines = std::vector<std::string>;

class TreeFiles : public TreeFileTest {
 protected:
  void TearDown() override {
    if (treefile) run("tsave /;");  // closes the tree file the test left open
    TreeFileTest::TearDown();
  }

  void rename(int t, const std::string& name) {
    ASSERT_LT(name.size(), static_cast<size_t>(Namesize));
    std::copy(name.begin(), name.end(), taxname[t]);
    taxname[t][name.size()] = '\0';
  }

  // The text savetree writes for a tree.
  static std::string text_of(const Tree& tree) {
    FILE* f = std::tmpfile();
    savetree(tree.data(), f);
    const std::string text = stream_text(f);
    std::fclose(f);
    return text;
  }
  // The tree leatre reads from text (as tread does, an opening parenthesis
  // taken first unless told otherwise); empty when the parse ended in an error.
  static Tree parse(const std::string& text, bool take_open = true) {
    StringInput in(text);
    Tree tree(static_cast<size_t>(nodz), 0);
    if (!with_trap_frame([&] {
          if (take_open && in.unread().front() == '(') gtch();
          leatre(tree.data());
        }))
      return {};
    return Tree(tree.begin(), tree.begin() + tree[nt]);
  }

  // The terminal text the file must hold: the name, or the number.
  std::function<std::string(int)> label = [](int t) { return std::to_string(t); };

  // An independent writer of the canonical text: at every node the
  // terminals in increasing number, then the groups ordered by their
  // lowest terminal.
  std::string expected_text(const Tree& t, int v) const {
    if (v < nt) return label(v) + " ";
    std::vector<int> terms, groups;
    for (int c : children(t, v)) (c < nt ? terms : groups).push_back(c);
    auto low = [&](int g) { return *group(t, g).begin(); };
    std::sort(groups.begin(), groups.end(), [&](int a, int b) { return low(a) < low(b); });
    std::string s = "(";
    for (int c : terms) s += expected_text(t, c);
    for (int c : groups) s += expected_text(t, c);
    return s + ")";
  }
  // The tree as a user might type it: children in random order, taxa by
  // name or number, blanks or none, with or without the outer parentheses.
  std::string typed_text(const Tree& t, int v) {
    if (v < nt) return (pick(2) ? std::string(taxname[v]) : std::to_string(v)) + (pick(2) ? " " : "\n ");
    std::vector<int> c = children(t, v);
    std::shuffle(c.begin(), c.end(), rng);
    std::string s = "(";
    for (int x : c) s += typed_text(t, x) + (x >= nt && pick(2) ? " " : "");
    return s + ")";
  }
};

// The example of a complete file: two trees of four taxa saved by number
// from data read from d.txt.
TEST_F(TreeFiles, FourLineFileOfTwoTrees) {
  data(4);
  dataname = "d.txt";
  const std::string f = path("t.tre");
  run("tread (0 1 (2 3))*(0 2 (1 3)); tsave *" + f + "; save; tsave /;");
  EXPECT_EQ(file_text(f),
            "tread 'tree(s) from XOL, for data in d.txt'\n"
            "(0 1 (2 3 ))*\n"
            "(0 2 (1 3 ));\n"
            "proc-;\n");
}

// Trees typed in any child order and numbering are written in the one
// canonical form, and the file text reads back to the same tree, with
// polytomies, absent taxa, names and numbers.
TEST_F(TreeFiles, AnyOrderGivesCanonicalTextThatReadsBack) {
  data({"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta", "Eta", "Theta", "Iota", "Kappa", "Lambda"});
  for (int names = 0; names < 2; ++names) {
    usetaxnames = names;
    if (names) label = [](int t) { return std::string(taxname[t]); };
    for (int round = 0; round < 200; ++round) {
      const Tree tree = random_tree(round % 3 ? 100 : 70, round % 2 ? 40 : 0);
      const Tree canon = canonical_tree(tree);
      const std::string text = text_of(canon);
      ASSERT_EQ(text, expected_text(canon, nt)) << round;
      std::string typed = typed_text(shuffle_internal(tree), nt);
      const bool outer = pick(2);
      if (!outer) typed = typed.substr(1, typed.size() - 2);
      const Tree read = parse(typed + ";", outer);
      ASSERT_EQ(read, canon) << typed;
      EXPECT_EQ(text_of(read), text) << typed;
      EXPECT_EQ(parse(text + ";"), canon) << text;
    }
  }
}

// Names the reader would take as syntax, as a number, as a search, or as
// another taxon (names match by prefix, first taxon first) are written as
// numbers; every other name as it is, cut to the output width.
TEST_F(TreeFiles, TaxonNamesThatReadBackAsTheSameTaxon) {
  data(12);
  const std::vector<std::string> names = {"Alphabet", "Alpha", "a(b)", "3rd", ":x",    "@x",
                                          "x...",     "x-y",   "x=y",  "Gam", "Gamma", "Q.u?a_r:k@"};
  for (size_t t = 0; t < names.size(); ++t) rename(static_cast<int>(t), names[t]);
  usetaxnames = 1;
  const char* expected[] = {"Alphabet", "1", "2", "3", "4", "5", "6", "7", "8", "Gam", "Gamma", "Q.u?a_r:k@"};
  for (int t = 0; t < 12; ++t) EXPECT_EQ(tree_taxon_text(t), expected[t]) << names[t];
  // Cut to three characters, "Gamma" becomes "Gam", which reads as taxon 9.
  max_namesize_on_output = 3;
  EXPECT_EQ(tree_taxon_text(10), "10");
  EXPECT_EQ(tree_taxon_text(9), "Gam");
  max_namesize_on_output = 0;
  usetaxnames = 0;
  EXPECT_EQ(tree_taxon_text(0), "0");
  // A whole tree of such names reads back as written.
  usetaxnames = 1;
  Tree bush(static_cast<size_t>(nodz), nt);
  bush[nt] = nt + 1;
  const std::string text = text_of(bush);
  EXPECT_EQ(text, "(Alphabet 1 2 3 4 5 6 7 8 Gam Gamma Q.u?a_r:k@ )");
  EXPECT_EQ(parse(text + ";"), Tree(bush.begin(), bush.begin() + nt + 1));
}

// A quote in the data name cannot end the title of the header line.
TEST_F(TreeFiles, HeaderKeepsTheDataNameInsideTheTitle) {
  data(4);
  dataname = "it's; quit;";
  EXPECT_EQ(treefile_header(), "tread 'tree(s) from XOL, for data in it\"s; quit;'\n");
  const std::string f = path("q.tre");
  run("tread (0 1 (2 3)); tsave *" + f + "; save; tsave /; keep 0;");
  const Lines lines = run("procedure " + f + ";");
  EXPECT_TRUE(has(lines, "'tree(s) from XOL, for data in it\"s; quit;'")) << window.all();
  EXPECT_EQ(trees_in_mem, 1);
}

TEST_F(TreeFiles, SaveSelectionsSeparatorsAndClosing) {
  data(5);
  dataname = "d";
  const std::string f = path("s.tre");
  run("tread (0 1 (2 3 4))*(0 2 (1 3 4))*(0 3 (1 2 4))*(0 4 (1 2 3));");
  const std::string head = "tread 'tree(s) from XOL, for data in d'\n";
  // Opening and closing without saving leaves only the header.
  run("tsave *" + f + "; tsave /;");
  EXPECT_EQ(file_text(f), head);
  // Two saves make one block; "/" is the last tree, listed trees come in tree order.
  const Lines said = run("tsave *" + f + "; save / ; save 2 0 / ;");
  EXPECT_TRUE(has(said, "3 trees saved to " + f)) << window.all();
  run("tsave /;");
  EXPECT_EQ(file_text(f), head +
                              "(0 4 (1 2 3 ))*\n"
                              "(0 1 (2 3 4 ))*\n"
                              "(0 3 (1 2 4 ))*\n"
                              "(0 4 (1 2 3 ));\n"
                              "proc-;\n");
  // Appending adds a second header and block in place of the first
  // closing, so that the file reads back whole.
  run("tsave *" + f + " +; save 1; tsave /;");
  EXPECT_EQ(file_text(f), head +
                              "(0 4 (1 2 3 ))*\n"
                              "(0 1 (2 3 4 ))*\n"
                              "(0 3 (1 2 4 ))*\n"
                              "(0 4 (1 2 3 ));\n" +
                              head + "(0 2 (1 3 4 ));\nproc-;\n");
  // All at once.
  const std::string g = path("all.tre");
  run("tsave *=" + g + ";");
  EXPECT_EQ(treefile, nullptr);
  EXPECT_EQ(file_text(g), head + "(0 1 (2 3 4 ))*\n(0 2 (1 3 4 ))*\n(0 3 (1 2 4 ))*\n(0 4 (1 2 3 ));\nproc-;\n");
}

// Saving by active-taxon number: inactive taxa renumber the others; a tree
// holding an inactive taxon is refused before anything of it is written.
TEST_F(TreeFiles, ReducedSaving) {
  data(5);
  dataname = "d";
  const std::string f = path("r.tre");
  run("tread (0 1 (3 4))*(0 1 (2 3 4)); tsave *" + f + ";");
  taxact[2] = 0;
  run("save - 0;");
  const Lines refused = run("save - 1;");
  EXPECT_TRUE(has(refused, "Cannot save tree as reduced: it contains some inactive taxa")) << window.all();
  // With names every terminal is written by name and nothing is refused.
  usetaxnames = 1;
  run("save - 1;");
  run("tsave /;");
  EXPECT_EQ(file_text(f),
            "tread 'tree(s) from XOL, for data in d'\n"
            "(0 1 (2 3 ))*\n"
            "(T0 T1 (T2 T3 T4 ));\n"
            "proc-;\n");
}

// Compact saving completes incomplete trees in memory, with one warning.
TEST_F(TreeFiles, CompactSaveJoinsAbsentTaxaToTheBase) {
  data(5);
  warning = 0;
  run("tread (0 1 (2 3))*(0 1 2 3);");
  const Lines said = run("tsave " + path("c.bin") + "; save; tsave /;");
  EXPECT_EQ(std::count(said.begin(), said.end(), "Absent taxa will be joined to base and saved"), 1) << window.all();
  EXPECT_EQ(Tree(mem_tree[0], mem_tree[0] + mem_tree[0][nt]), Tree({6, 6, 7, 7, 5, 8, 5, 6}));
  EXPECT_EQ(Tree(mem_tree[1], mem_tree[1] + mem_tree[1][nt]), Tree({6, 6, 6, 6, 5, 7, 5}));
}

// The errors of tsave and save, each with its message.
TEST_F(TreeFiles, WriterRefusals) {
  const Lines nodata = run("tsave *x.tre;");
  EXPECT_TRUE(has(nodata, "Must read data before opening a tree file")) << window.all();
  data(4);
  struct Case {
    std::string commands, message;
  } cases[] = {
      {"save;", "Must open treefile first!"},
      {"tsave *;", "Must give filename"},
      {"tsave *" + path("a") + "; save;", "No trees to save!"},
      {"tsave *" + path("a") + "; tsave *" + path("b") + ";", "Can't open new file: Tree file " + path("a") + " open"},
      {"tsave " + path("a") + "; save *;", "Tree-tags can be saved only in parenthetical notation"},
      {"tsave " + path("a") + "; save -;", "Can't save trees for active taxa in compact mode"},
      {"tsave *" + path("a") + "; save *;", "No tags to save"},
      {"tsave *" + path("none/a") + ";", "Can't open file " + path("none/a")},
  };
  for (const Case& c : cases) {
    const Lines lines = run(c.commands);
    EXPECT_TRUE(has(lines, c.message)) << c.commands << "\n" << window.all();
    run("tsave /;");
  }
}

// The parser's repairs: extra or missing parentheses, empty and
// single-child groups, taxon sets, insertions of stored nodes, and taxa
// sent to the base.
TEST_F(TreeFiles, ParserRepairsAndForms) {
  data(6);
  run("tread ((0 1) (2 3) 4 5);");  // tree 0: nodes 7 = (0 1), 8 = (2 3)
  struct Case {
    const char* text;
    Tree tree;  // before canonical renumbering
    bool warns;
  } cases[] = {
      {"(0 1 (2 3) 4 5);", {6, 6, 7, 7, 6, 6, 8, 6}, false},
      {"0 1 (2 3) 4 5;", {6, 6, 7, 7, 6, 6, 8, 6}, false},
      {"(0 1 (2 3) 4 5;", {6, 6, 7, 7, 6, 6, 8, 6}, false},
      {"((0 1 (2 3) 4 5));", {6, 6, 7, 7, 6, 6, 8, 6}, false},
      {"((0 1 (2 3) 4 5);", {6, 6, 7, 7, 6, 6, 8, 6}, true},
      {"(0 1 (2 3) 4 5)));", {6, 6, 7, 7, 6, 6, 8, 6}, true},
      {"(0 1 ((2 3)) (4) 5 ());", {6, 6, 7, 7, 6, 6, 8, 6}, false},
      {"(0 @0 7 5 3);", {6, 6, 0, 6, 0, 6, 7}, false},
      {"(+0 7 (+0 8 4) 5);", {7, 7, 9, 9, 8, 6, 10, 6, 6, 8}, false},
      {"(0 +0 1 2);", {6, 6, 6, 0, 0, 0, 7}, false},
  };
  for (const Case& c : cases) {
    window.shown.clear();
    const Tree read = parse(c.text);
    EXPECT_EQ(read, canonical_tree(c.tree)) << c.text;
    const Lines lines = window.lines();
    EXPECT_EQ(has(lines, "excess parentheses will be ignored"), c.warns) << c.text << "\n" << window.all();
  }
  // With absincl, the taxa a tree does not name hang from its base.
  send_to_base = 1;
  EXPECT_EQ(parse("(0 1);"), canonical_tree({7, 7, 6, 6, 6, 6, 8, 6}));
}

TEST_F(TreeFiles, ParserRefusals) {
  data(4);
  run("tread (0 1 (2 3));");
  const std::string deep(40, '(');
  struct Case {
    std::string text, message;
  } cases[] = {
      {"(1);", "A parenthetical tree must contain two or more terminals"},
      {"(0 1 0);", "Taxon 0 repeated"},
      {"(0 zz 2);", "Unidentified taxon name: zz"},
      {"(0 - 2);", "Unidentified taxon name: -"},
      {deep + "0 1;", "Parenthetical tree contains too many opening parents ... can't read it"},
      {"((0 1) ());", "Sorry, couldn't fix excess of opening parentheses!"},
      {"(+a 1);", "Must give tree number"},
      {"(+3 0 1);", "Tree number 3 ?"},
      {"(+0 9 1);", "No node 9 in tree 0"},
      {"(2 +0 5);", "Can't insert node 5 of tree 0:"},
      {"(0=x (1) 2 3);", "Sorry, for reading trees with tags, parentheses *must* be balanced"},
      // Only the root's own ")" may be left out: a group left open is refused.
      {"(0 (1 (2 3);", "Parenthetical tree contains unbalanced parentheses (1 group not closed) ... can't read it"},
      {"(0 (1 (2 3;", "Parenthetical tree contains unbalanced parentheses (2 groups not closed) ... can't read it"},
      {"(0 (1 (2 3)*", "Parenthetical tree contains unbalanced parentheses (1 group not closed) ... can't read it"},
      {"(0 1 ((2 3);", "Parenthetical tree contains unbalanced parentheses (1 group not closed) ... can't read it"},
  };
  for (const Case& c : cases) {
    window.shown.clear();
    EXPECT_TRUE(parse(c.text).empty()) << c.text;
    EXPECT_TRUE(has(window.lines(), c.message)) << c.text << "\n" << window.all();
  }
  // Before refusing a tree with tags, the terminals around the fault are named.
  window.shown.clear();
  parse("(0=x (1) 2 3);");
  EXPECT_TRUE(has(window.lines(), "Note: error seems to be around terminal 1 (T1)")) << window.all();
}

// tread itself: groups, titles, lists of trees, the buffer growing, and
// the tree stored as a bush when fewer than two taxa were named.
TEST_F(TreeFiles, TreadGroupsTitlesAndLists) {
  data(4);
  const Lines first = run("tread =3 'a title' (0 1 (2 3))*(0 2 (1 3))*;");
  EXPECT_TRUE(has(first, "'a title'")) << window.all();
  EXPECT_TRUE(has(first, "2 trees read (trees 0-1)")) << window.all();
  EXPECT_TRUE(treegroup[0][0] & (1u << 3));
  EXPECT_TRUE(treegroupdef[0] & (1u << 3));
  run("tread >3 (0 3 (1 2)); tread =3 (0 1 2 3);");
  EXPECT_EQ(trees_in_mem, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<bool>(treegroup[i][0] & (1u << 3)), i == 3) << i;
  EXPECT_TRUE(has(run("tread =64 (0 1);"), "Can store trees only as groups 0-63")) << window.all();
  // The buffer grows by 100 trees while a list is read.
  run("keep 0; hold 2;");
  std::string many = "tread ";
  for (int i = 0; i < 5; ++i) many += "(0 1 (2 3))*";
  run(many + ";");
  EXPECT_EQ(trees_in_mem, 5);
  EXPECT_GE(maxtrees, 102);
}

// A tree in error ends tread: the trees before it stay, and the error says
// how many they are; a first tree in error adds no such line.
TEST_F(TreeFiles, TreadErrorTellsTheTreesKept) {
  data(4);
  struct Case {
    std::string trees, error, kept;
    int in_memory;
  } cases[] = {
      {"(0 1 (2 3))*(0 2 (1 3))*(0 1 (2 9))*(0 3 (1 2));", "Error: no taxon 9",
       "2 trees read (trees 0-1) before the error; they stay in memory", 2},
      {"(0 1 (2 3))*(0 (1 (2 3);",
       "Parenthetical tree contains unbalanced parentheses (1 group not closed) ... can't read it",
       "1 tree read (tree 0) before the error; it stays in memory", 1},
      {"(0 1 (2 0));", "Taxon 0 repeated", "", 0},
  };
  for (const Case& c : cases) {
    run("keep 0;");
    const Lines lines = run("tread " + c.trees);
    EXPECT_EQ(trees_in_mem, c.in_memory) << c.trees;
    EXPECT_TRUE(has(lines, c.error)) << c.trees << "\n" << window.all();
    if (c.kept.empty()) {
      EXPECT_FALSE(mentions(lines, "before the error")) << c.trees << "\n" << window.all();
    } else {
      EXPECT_TRUE(has(lines, c.kept)) << c.trees << "\n" << window.all();
    }
  }
  // Trees already in memory are not counted among those read.
  run("keep 0; tread (0 1 (2 3));");
  EXPECT_TRUE(has(run("tread (0 2 (1 3))*(0 1 (2 9));"), "1 tree read (tree 1) before the error; it stays in memory"))
      << window.all();
}

// Tags: a tree with tags becomes the tag tree; in adding mode tags read on
// the same tree join with the separator and on another tree are matched by
// groups; in replacing mode the tree read becomes the tag tree.
TEST_F(TreeFiles, TagsReadMergedAndSaved) {
  data(4);
  dataname = "d";
  const std::string f = path("tags.tre");
  auto saved_tags = [&](const std::string& commands) {
    run(commands);
    run("tsave *" + f + "; save *; tsave /;");
    const std::string text = file_text(f);
    const size_t at = text.find('\n') + 1;
    return text.substr(at, text.find(";\n", at) - at);
  };
  EXPECT_EQ(saved_tags("tread (0=a 1=b (2 3)=c )=r ;"), "(0 =a 1 =b (2 3 )=c )=r ");
  EXPECT_EQ(saved_tags("tread [ /; tread (0=1 1 (2 3)=3 );"), "(0 =a/1 1 =b/ (2 3 )=c/3 )=r/ ");
  // On another tree: terminals by number, groups by their terminals.
  EXPECT_EQ(saved_tags("tread (0=x 2 (1 3)=y )=z ;"), "(0 =a/1/x 1 =b// (2 3 )=c/3/ )=r//z ");
  EXPECT_EQ(saved_tags("tread ]; tread (0=x 2 (1 3)=y );"), "(0 =x 2 (1 3 )=y )");
  // A tag right before ";" takes it: the tree goes on.
  EXPECT_EQ(saved_tags("tread (0=p;1 2 3);"), "(0 =p 1 2 3 )");
  // Joined tags that grow too long are refused.
  std::string longtag(static_cast<size_t>(maxtxtsz) - 2, 'k');
  run("tread (0=" + longtag + " 1 2 3);");
  const Lines lines = run("tread [; tread (0=" + longtag + " 1 2 3);");
  EXPECT_TRUE(has(lines, "Sorry, concatenated tags are too long (change max. with \"taxname+\")")) << window.all();
}

}  // namespace
