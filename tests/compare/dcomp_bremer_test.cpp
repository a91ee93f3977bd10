// Bremer-support differences of a dataset comparison: the tag entries and
// their room rule, the plain text of coloured tags, the trees put aside and
// brought back, the relevant characters, and the whole comparison on a small
// combined dataset set up by hand.
#include <algorithm>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "compare/dataset/dataset.h"
#include "core/core.h"
#include "data/data.h"
#include "search/search.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

class DcompBremerTest : public QuietInterpreterTest {
 protected:
  // The comparison raises the name size (the room of a tag) to 2048.
  Keep<int> names{Namesize, 2048};

  // Six taxa; columns 0-2 are the first dataset's characters, 3-5 the
  // second's: 0 and 3 the same character, 1 and 4 a pair whose cells
  // differ, 2 only in the first dataset, 5 only in the second. The first
  // tree is the first dataset's, the second the second dataset's.
  void load() {
    run("xread 6 6\nA 000000\nB 000010\nC 010011\nD 011001\nE 111100\nF 111100\n;"
        "hold 20; tread (A (B (C (D (E F))))) * (A ((B C) (D (E F))));");
    ASSERT_EQ(nt, 6) << window.all();
    ASSERT_EQ(trees_in_mem, 2) << window.all();
    DatasetComparison& r = dcomp_run;
    r.firstax = r.sectax = 6;
    r.firstnc = r.secnc = 3;
    r.totcont = r.firstcont = r.seccont = 0;
    r.totchars = 6;
    r.firsttrees = 1;
    r.chartochar = {3, 4, -1, 0, 1, -1};
    r.typeofdiff.assign(6, 0);
    r.isuniquetax.assign(6, 0);
    r.addtaxlis.assign(7, -1);
    r.user_taxelim_list.assign(6, 0);
    r.exlist.assign(6, 0);
    r.bremtags.clear();
    r.filled_tags = 0;
  }

  // The layout of the combined dataset and the switching of the active
  // flags are those of the comparison's own steps (not stand-ins).
  static bool layout_built() {
    if (isfromfirst(firstnc) != 0 || curtoorb(firstnc) != 0) return false;
    setacts(0);
    setacts(1);
    const bool switched = !charcodes[firstnc].active && charcodes[0].active;
    setacts(3);
    return switched;
  }

  static std::vector<int> tree(int k) { return std::vector<int>(mem_tree[k], mem_tree[k] + nodz); }
};

TEST_F(DcompBremerTest, TagEntriesAndTheirRoom) {
  load();
  const std::string n0 = truncnam(0), n2 = truncnam(2);
  // The tag of node 7 grows entry by entry; a full tag gets "..." once and
  // then takes nothing more.
  struct Case {
    int names;  // Namesize for the entry
    int column, counterpart;
    double first, last;
    int taxon;  // >= 0: a taxon entry
    std::string tag;
    int filled;
  };
  const std::string black = "(0,0,0)/";
  const std::string e1 = "{255,0,0}2:" + n2 + "/+5,-3";
  const std::string e2 = "{255,0,0}*B/-0";
  const std::vector<Case> cases = {
      {2048, 2, -1, 5, -3, -1, black + e1, 0},
      {2048, 0, -1, 0, -0.2, 1, black + e1 + "\\" + e2, 0},
      // 57 bytes of room beyond the tag are needed for a taxon entry.
      {static_cast<int>((black + e1 + "\\" + e2).size()) + 57, 0, -1, 0, 0, 3, black + e1 + "\\" + e2 + "\\...", 1},
      {2048, 2, -1, 9, 9, -1, black + e1 + "\\" + e2 + "\\...", 1},
  };
  dcomp_run.bremtags.assign(static_cast<size_t>(nodz), black);
  for (const Case& c : cases) {
    Namesize = c.names;
    if (c.taxon >= 0)
      build_tax_bremlist(7, c.taxon, c.last);
    else
      build_bremlist(7, c.column, c.counterpart, c.first, c.last);
    EXPECT_EQ(dcomp_run.bremtags[7], c.tag);
    EXPECT_EQ(dcomp_run.filled_tags, c.filled);
  }
  // A character entry needs its own length plus 3; with less than 7 bytes
  // left the tag gets no marker, but it counts as full all the same.
  const std::string e3 = "{255,0,0}0:" + n0 + "/+1,+2";
  const std::string once = black + e3;
  const struct {
    int spare;
    std::string tag;
  } rooms[] = {{3, black + "\\..."}, {4, once}, {6, once}, {7, once + "\\..."}};
  for (const auto& room : rooms) {
    SCOPED_TRACE(room.spare);
    dcomp_run.bremtags[8] = black;
    dcomp_run.filled_tags = 0;
    Namesize = static_cast<int>(once.size()) + room.spare;
    build_bremlist(8, 0, -1, 1, 2);
    build_bremlist(8, 0, -1, 1, 2);
    EXPECT_EQ(dcomp_run.bremtags[8], room.tag);
    EXPECT_EQ(dcomp_run.filled_tags, 1);
  }
}

// The colours of the entries, by the column's dataset and its counterpart;
// the numbers are those within each dataset.
TEST_F(DcompBremerTest, EntryColoursAndNumbers) {
  load();
  ASSERT_TRUE(layout_built());
  dcomp_run.bremtags.assign(static_cast<size_t>(nodz), "(0,0,0)/");
  build_bremlist(8, 1, 4, 12, -7);
  build_bremlist(8, 5, -1, -0.4, 100);
  EXPECT_EQ(dcomp_run.bremtags[8],
            "(0,0,0)/{0,0,0}1=1:" + std::string(truncnam(1)) + "/+12,-7\\{0,0,255}2:" + truncnam(5) + "/-0,+100");
}

TEST_F(DcompBremerTest, TagsAsPlainText) {
  const struct {
    std::string tag, text;
  } cases[] = {
      {"(0,0,0)/", ""},
      {"(0,0,0)/{255,0,0}12:xyz/+5,-3", "<12:xyz/+5,-3"},
      {"(0,0,0)/{0,0,0}4=7:xyz/+1,+2", "4=7:xyz/+1,+2"},
      {"(0,0,0)/{255,0,0}*abc/-8", "*abc/-8"},
      {"(0,0,0)/{0,0,255}3:q/+0,+9\\{255,0,0}*abc/-8\\...", ">3:q/+0,+9\\*abc/-8\\..."},
      {"(0,0,0)/{0,0,0}1=2:a{b/+1,+1", "1=2:a{b/+1,+1"},
  };
  for (const auto& c : cases) EXPECT_EQ(plain_tag_text(c.tag), c.text) << c.tag;
  // The tags are drawn in the outputs the user had on.
  const struct {
    int user;
    const char* command;
  } outputs[] = {
      {0, "sil - file con buf ; ttag;"}, {5, "sil - con ; ttag;"}, {6, "sil - file ; ttag;"}, {7, "sil-all; ttag;"}};
  for (const auto& o : outputs) EXPECT_EQ(tag_display_command(o.user), o.command) << o.user;
}

// The notes after the tags: full tags, and landmark characters left out.
TEST_F(DcompBremerTest, NotesAfterTheTags) {
  load();
  window.shown.clear();
  report("probe\n");
  ASSERT_EQ(window.lines(), std::vector<std::string>{"probe"});
  // The comparison makes the last tree the tag tree before it fills the tags.
  run_quietly("ttag-; ttag*!;");
  for (const int full : {0, 1}) {
    dcomp_run.bremtags.assign(static_cast<size_t>(nodz), "(0,0,0)/");
    dcomp_run.filled_tags = full;
    window.shown.clear();
    clean_and_show_tags_as_text();
    const std::vector<std::string> lines = window.lines();
    EXPECT_EQ(mentions(lines, "NOTE: the tags in some branches could not hold"), full == 1) << window.all();
    EXPECT_EQ(mentions(lines, "running \"dcomp\" to retain all differences."), full == 1);
    EXPECT_FALSE(mentions(lines, "landmark"));
    EXPECT_EQ(dcomp_run.bremtags[8], "");
  }
}

// Trees put aside behind a slot, pruned, brought back pruned, and rescued
// whole; the whole row of each tree is copied.
TEST_F(DcompBremerTest, ProtectRetrieveRescue) {
  load();
  dcomp_run.firsttrees = 2;
  const std::vector<std::vector<int>> before = {tree(0), tree(1)};
  dcomp_run.exlist = {0, 0, 1, 0, 1, 0};  // C and E left out
  protect_trees(5);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(tree(5 + i), before[static_cast<size_t>(i)]);
    EXPECT_EQ(mem_tree[i][2], 0);
    EXPECT_EQ(mem_tree[i][4], 0);
    EXPECT_EQ(mem_tree[i][nt], nt + 3) << "four taxa left: three internal nodes";
  }
  // Pruned of C and E both trees are (A (B (D F))).
  EXPECT_EQ(tree(0), tree(1));
  dcomp_run.exlist = {0, 0, 0, 0, 1, 0};  // C back in
  std::fill(mem_tree[0], mem_tree[0] + nodz, 0);
  retrieve_trees(5);
  EXPECT_NE(mem_tree[0][2], 0);
  EXPECT_EQ(mem_tree[0][4], 0);
  EXPECT_NE(tree(0), tree(1)) << "with C the two trees differ";
  rescue_trees(5);
  EXPECT_EQ(tree(0), before[0]);
  EXPECT_EQ(tree(1), before[1]);
}

// A column is relevant when its counterpart is missing or differs; a pair is
// looked at from its lower column only, and taxa present in one dataset only
// do not count.
TEST_F(DcompBremerTest, RelevantCharacters) {
  load();
  const struct {
    const char* what;
    void (*change)();
    std::vector<int> relevant;
  } cases[] = {
      {"as loaded", [] {}, {1, 2, 5}},
      {"counterpart inactive", [] { charcodes[3].active = 0; }, {0, 1, 2, 5}},
      {"own column inactive", [] { charcodes[2].active = 0; }, {1, 5}},
      {"weights differ", [] { charcodes[3].weight = 2; }, {0, 1, 2, 5}},
      {"additivity differs", [] { charcodes[0].additive = 1; }, {0, 1, 2, 5}},
      {"cells differ only in a taxon of one dataset",
       [] {
         set_matrix_cell(1, 0, 2);
         dcomp_run.isuniquetax[1] = 1;
       },
       {1, 2, 5}},
      {"cells differ in a shared taxon", [] { set_matrix_cell(1, 0, 2); }, {0, 1, 2, 5}},
      {"already marked by the recoding", [] { dcomp_run.typeofdiff[3] = DIFF_BEFORE_RECODE; }, {1, 2, 3, 5}},
  };
  for (const auto& c : cases) {
    load();
    c.change();
    fill_relevant_chars();
    std::vector<int> got;
    for (int k = 0; k < 6; ++k)
      if (dcomp_run.typeofdiff[static_cast<size_t>(k)] & DIFF_BEFORE_RECODE) got.push_back(k);
    EXPECT_EQ(got, c.relevant) << c.what;
  }
}

// The whole comparison: column 2 (only in the first dataset) is the only
// character for the group (D E F), so adding it to the second dataset's
// characters and removing it from the first's both change that group's
// support by the whole of it. With threshold 0 every measured group gets an
// entry for every relevant column. Afterwards the trees, their number, the
// active flags and the active taxa are as before.
TEST_F(DcompBremerTest, ComparisonOnTheFirstDatasetsGroups) {
  load();
  ASSERT_TRUE(layout_built());
  DatasetComparison& r = dcomp_run;
  r.consfora = tree(0);
  const std::vector<int> first = tree(0), second = tree(1);
  const Keep<double> sub(suboptimal), rel(relative_suboptimal);
  const Keep<int> wants(r.user_wants_brems, 0);
  // The nodes of (C D E F), (D E F) and (E F) in the first tree.
  const int cdef = first[2], def = first[3], ef = first[4];
  ASSERT_EQ(first[cdef], first[1]);
  for (const double threshold : {5.0, 0.0}) {
    SCOPED_TRACE(threshold);
    load();
    r.consfora = first;
    const Keep<double> limit(r.bremer_difflim, threshold);
    std::vector<unsigned char> active(6);
    for (int c = 0; c < 6; ++c) active[static_cast<size_t>(c)] = charcodes[c].active;
    evaluate_bremers();
    EXPECT_EQ(trees_in_mem, 2);
    EXPECT_EQ(tree(0), first);
    EXPECT_EQ(tree(1), second);
    for (int c = 0; c < 6; ++c) EXPECT_EQ(charcodes[c].active, active[static_cast<size_t>(c)]) << c;
    for (int t = 0; t < nt; ++t) EXPECT_EQ(taxact[t], 1) << t;
    // The node below the root never gets an entry.
    EXPECT_EQ(r.bremtags[static_cast<size_t>(first[1])], "(0,0,0)/");
    // With the first dataset's characters each group holds one character
    // and no conflict: a rearrangement costs one step and nothing favours
    // it, 100 x 0.64 combined. Without column 2, (D E F) has no support left.
    for (const int node : {cdef, def, ef}) EXPECT_EQ(r.endbremsup[static_cast<size_t>(node)], 64) << node;
    const std::string entry = "{255,0,0}2:" + std::string(truncnam(2)) + "/";
    const std::string& tag = r.bremtags[static_cast<size_t>(def)];
    const size_t at = tag.find(entry);
    ASSERT_NE(at, std::string::npos) << tag;
    const size_t end = tag.find('\\', at);
    EXPECT_TRUE(tag.substr(at, end == std::string::npos ? end : end - at).ends_with(",+64")) << tag;
    for (const int node : {cdef, ef}) {
      const std::string& t = r.bremtags[static_cast<size_t>(node)];
      if (threshold > 0)
        EXPECT_EQ(t.find(entry), std::string::npos) << t;
      else
        EXPECT_EQ(std::count(t.begin(), t.end(), '{'), 3) << node << ": " << t;
    }
  }
}

// The taxon pass: G is in the first dataset only, so the second dataset's
// tree lacks it and the estimates leave it out, except when it is measured.
// Each group of the first tree holds one uncontradicted character of the
// first dataset (64 each); without G, (F G) has no counterpart in the pruned
// consensus and the others keep their support, so adding G gives (F G) its
// whole support and changes nothing else. The paired characters are equal
// but for G, whose cells do not count: no character is relevant.
TEST_F(DcompBremerTest, TaxonTheSecondDatasetsTreesLack) {
  run("xread 8 7\nA 00000000\nB 00000000\nC 00010001\nD 00110011\nE 01110111\nF 11111111\nG 1111????\n;"
      "hold 20; tread (A (B (C (D (E (F G)))))) * (A (B (C (D (E F)))));");
  ASSERT_EQ(trees_in_mem, 2) << window.all();
  ASSERT_EQ(mem_tree[1][6], 0);
  DatasetComparison& r = dcomp_run;
  r.firstax = 7;
  r.sectax = 6;
  r.firstnc = r.secnc = 4;
  r.totcont = r.firstcont = r.seccont = 0;
  r.totchars = 8;
  r.firsttrees = 1;
  r.chartochar = {4, 5, 6, 7, 0, 1, 2, 3};
  r.typeofdiff.assign(8, 0);
  r.isuniquetax = {0, 0, 0, 0, 0, 0, 1};
  r.addtaxlis = {6, -1, -1, -1, -1, -1, -1, -1};
  r.user_taxelim_list.assign(7, 0);
  r.comp_taxa_add = 1;
  ASSERT_TRUE(layout_built());
  const std::vector<int> first = tree(0);
  r.consfora = first;
  const Keep<double> sub(suboptimal), rel(relative_suboptimal), limit(r.bremer_difflim, 5);
  evaluate_bremers();
  EXPECT_EQ(tree(0), first);
  EXPECT_EQ(trees_in_mem, 2);
  EXPECT_EQ(taxact[6], 1);
  const int fg = first[5];
  for (int v = nt; v < first[nt]; ++v) {
    const std::string want = v == fg ? "(0,0,0)/{255,0,0}*G/+64" : "(0,0,0)/";
    EXPECT_EQ(r.bremtags[static_cast<size_t>(v)], want) << v;
  }
  for (int k = 0; k < 8; ++k) EXPECT_EQ(r.typeofdiff[static_cast<size_t>(k)], 0) << k;

  // The same as a table: a row per taxon, "--" for the group below the root.
  window.shown.clear();
  report("probe\n");
  ASSERT_EQ(window.lines(), std::vector<std::string>{"probe"});
  const Keep<int> table(r.user_wants_brems, 2);
  const Keep<std::string> file(r.logfilename, "out.xol");
  const Keep<std::string> name(r.name1, "new");
  window.shown.clear();
  evaluate_bremers();
  std::string nodes;
  for (int v = nt + 1; v < first[nt]; ++v) nodes += fmt("%4i ", v);
  std::string row;
  for (int v = nt + 1; v < first[nt]; ++v) row += first[v] == nt ? "  -- " : v == fg ? " +64 " : "  +0 ";
  const std::vector<std::string> want = {
      "",
      "Comparing bremer supports (suboptimal 2x1)",
      "",
      "Table with Changes in Combined Bremer Support",
      "(node numbers refer to consensus of trees in out.xol, tree-group \"from_new\")",
      "",
      std::string(45, ' ') + "Node: " + nodes.substr(0, nodes.size() - 1),
      "Tax6    " + std::string(34, ' ') + "G(last)  " + row.substr(0, row.size() - 1),
      "",
      ""};
  EXPECT_EQ(window.lines(), want) << window.all();
}

// A group that no rearrangement may break (held by a constraint) stays
// unbroken whatever the suboptimal limit: the limit stops rising at its
// ceiling, and the group counts as fully supported.
TEST_F(DcompBremerTest, UnbreakableGroupEndsTheSuboptimalSearch) {
  load();
  ASSERT_TRUE(layout_built());
  run("force + [C D E F]; constrain = ;");
  DatasetComparison& r = dcomp_run;
  r.consfora = tree(0);
  const Keep<double> sub(suboptimal), rel(relative_suboptimal), limit(r.bremer_difflim, 5);
  evaluate_bremers();
  // The first dataset's characters take at most 2, 2 and 3 steps on any
  // tree: the limit rose to one past their sum, then once more.
  EXPECT_EQ(suboptimal, 9);
  EXPECT_EQ(r.endbremsup[static_cast<size_t>(r.consfora[2])], 100);
  EXPECT_EQ(r.bremtags[static_cast<size_t>(r.consfora[2])], "(0,0,0)/");
}

}  // namespace
