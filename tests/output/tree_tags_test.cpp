// The tree-tag store and its SVG export: labels of later trees joined to the
// equivalent nodes with the separator in force ("?" where a group is
// missing), the title growing once past its room, the saved command script
// rebuilding the same tags, and SVG files whose names and tags hold markup
// characters read by an XML parser and drawn by a real browser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "output/diagnostics.h"
#include "output/output.h"
#include "tests/support/test_files.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

class TreeTags : public QuietInterpreterTest {
 protected:
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    run("xread 2 5\nA 00\nB 01\nC 10\nD 11\nE 01\n;\n"
        "tread (A (B (C (D E)))) * (A (C (B (D E))));");
    ASSERT_EQ(trees_in_mem, 2) << window.all();
  }
  void TearDown() override {
    reset_output_records();
    new_line_for_tags = 0;
    cattagseparator = 0;
    QuietInterpreterTest::TearDown();
  }

  // Draws tree i with every node labelled text while the store collects.
  static void store_labelled(int i, const char* text, const char* title) {
    tplotmem();
    for (int v = 0; v < nodz; ++v) std::snprintf(nodmsg[v], 2 * static_cast<size_t>(Namesize), "%s", text);
    std::snprintf(treetitle, sizeof treetitle, "%s", title);
    EXPECT_EQ(drawtree(mem_tree[i], nt), 1);
  }

  static std::vector<std::string> tags() {
    std::vector<std::string> all;
    for (int v = 0; v < txtr[nt]; ++v) all.push_back(txtrmsg[v]);
    return all;
  }
};

TEST_F(TreeTags, LaterTreesJoinTheirLabelsWithTheSeparatorInForce) {
  // The group (C D E) of tree 0 is missing from tree 1, whose own groups
  // are (C B D E), (B D E) and (D E).
  struct Case {
    int new_lines, separator;
    const char* joined;
    const char* missing;
  };
  for (const Case& c :
       {Case{0, 0, "a/b", "a/?"}, Case{1, 0, "a\\b", "a\\?"}, Case{0, 1, "ab", "a?"}, Case{0, '+', "a+b", "a+?"}}) {
    run("ttags -;ttags (;");
    new_line_for_tags = c.new_lines;
    cattagseparator = c.separator;
    store_labelled(0, "a", "first");
    store_labelled(1, "b", "second");
    drawing_arrays.store_treemsg = 0;
    ASSERT_EQ(txtdatin, 1);
    std::vector<int> sizes(static_cast<size_t>(nodz));
    nodsizes(txtr, sizes.data());
    for (int v = 0; v < txtr[nt]; ++v) {
      const bool missing = v > nt && sizes[static_cast<size_t>(v)] == 3;
      EXPECT_EQ(std::string(txtrmsg[v]), missing ? c.missing : c.joined) << "node " << v << " sep " << c.separator;
    }
    EXPECT_EQ(globaltitle, "first/second");
  }
  new_line_for_tags = 0;
  cattagseparator = 0;
}

TEST_F(TreeTags, TitleGrowsOncePastItsRoom) {
  run("ttags -;ttags (;");
  store_labelled(0, "", "first");
  run("ttags >" + std::string(500, 't') + ";");
  store_labelled(1, "", "Tree 12:");
  store_labelled(1, "", "Tree 13:");
  EXPECT_EQ(globaltitle, std::string(500, 't') + "/ (etc.)");
}

TEST_F(TreeTags, DifferentTaxaCannotBeJoined) {
  run("ttags -;ttags (;tread (A (B (C D)));");
  store_labelled(0, "a", "first");
  const std::string text = error_of([] { store_labelled(2, "b", "second"); });
  EXPECT_NE(text.find("To concatenate messages, trees must include same taxa"), std::string::npos) << text;
}

TEST_F(TreeTags, SavedScriptRebuildsTheTags) {
  run("ttags -;ttags (;");
  store_labelled(1, "x1", "one");
  store_labelled(1, "y", "two");
  drawing_arrays.store_treemsg = 0;
  run("ttags +3 more text;ttags <4;");
  const std::vector<std::string> before = tags();
  std::string script;
  for (const std::string& line : run("ttags /;")) script += line + "\n";
  run("ttags -;");
  tplotmem();
  run(script);
  drawing_arrays.store_treemsg = 0;
  EXPECT_EQ(tags(), before) << script;
  EXPECT_EQ(std::string(txtrmsg[3]), "x1/ymore text");
  EXPECT_EQ(std::string(txtrmsg[4]), "");
}

TEST_F(TreeTags, EmptyLinesLeaveTheTags) {
  run("ttags -;ttags (;");
  store_labelled(0, "", "t");
  drawing_arrays.store_treemsg = 0;
  struct Case {
    const char* tag;
    const char* kept;
  };
  const Case cases[] = {{"\\a", "a"},     {"a\\\\b", "a\\b"}, {"a/\\b", "a/b"},
                        {"a\\  ", "a  "}, {"a\\b", "a\\b"},   {"a\\\\\\", "a"}};
  for (int i = 0; i < 6; ++i) std::snprintf(txtrmsg[i], static_cast<size_t>(maxtxtsz), "%s", cases[i].tag);
  EXPECT_TRUE(has(run("ttags !;"), "Eliminated empty lines in tags"));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(std::string(txtrmsg[i]), cases[i].kept) << cases[i].tag;
}

bool on_path(const char* program) { return !shell(std::string("command -v ") + program).empty(); }

class TagsSvg : public QuietInterpreterTest {
 protected:
  ScratchDir dir;

  void SetUp() override {
    QuietInterpreterTest::SetUp();
    run("xread 2 5\nA&B 00\nC<D 01\nE\"F 10\nG'H 11\nI>J 01\n;\n"
        "tread (0 (1 (2 (3 4))));ttags (;");
    ASSERT_EQ(trees_in_mem, 1) << window.all();
    tplotmem();
    for (int v = 0; v < nodz; ++v) std::snprintf(nodmsg[v], 2 * static_cast<size_t>(Namesize), "%d/<&\"'%d", v % 10, v);
    drawtree(mem_tree[0], nt);
    drawing_arrays.store_treemsg = 0;
  }
  void TearDown() override {
    reset_output_records();
    QuietInterpreterTest::TearDown();
  }

  // The texts of the file's text elements as an XML parser reads them, one a
  // line; "" when it does not parse.
  static std::string parsed_texts(const std::string& file) {
    return shell(
        "python3 -c 'import sys, xml.etree.ElementTree as E\n"
        "for t in E.parse(sys.argv[1]).iter(\"{http://www.w3.org/2000/svg}text\"): print(t.text)' " +
        file + " 2>&1");
  }
};

TEST_F(TagsSvg, NamesAndTagsWithMarkupStayWellFormed) {
  for (const char* options : {"", " colors", " colors rotate italics caption <a & b>"}) {
    const std::string file = dir.path("tags.svg");
    run("ttags & " + file + options + ";");
    const std::string texts = parsed_texts(file);
    for (const char* name : {"A&B", "C<D", "E\"F", "G'H", "I>J"})
      EXPECT_NE(texts.find(std::string(name) + "\n"), std::string::npos) << options << "\n" << texts;
    // Plain exports show the whole tag, colour exports what follows the "/".
    const std::string tag = std::string(*options ? "" : "7/") + "<&\"'7\n";
    EXPECT_NE(texts.find(tag), std::string::npos) << options << "\n" << texts;
  }
}

// Tags whose line counts differ, set to stand below their branches, push the
// rows apart so that each block of lines has room; tags of one line each
// keep the ordinary rows.
TEST_F(TagsSvg, TagsOfSeveralLinesMakeRoomForThemselves) {
  auto name_rows = [&](const std::string& file) {
    std::vector<int> rows;
    const std::regex name(R"re(<text x="\d+" y="(\d+)" stroke-width="\d+">)re");
    std::istringstream lines(file_text(file));
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (std::regex_search(line, m, name)) rows.push_back(std::stoi(m[1]));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  const std::string file = dir.path("tags.svg");
  for (int v = 0; v < mem_tree[0][nt]; ++v)
    std::snprintf(txtrmsg[v], static_cast<size_t>(maxtxtsz), "%s", v == 1 ? "x\\y\\z" : "x");
  run("ttags [b; ttags & " + file + ";");
  std::vector<int> rows = name_rows(file);
  ASSERT_EQ(rows.size(), 5u) << file_text(file);
  int widest_gap = 0;
  for (size_t i = 1; i < rows.size(); ++i) {
    EXPECT_GE(rows[i] - rows[i - 1], 2 * svg_txtsep) << file_text(file);
    widest_gap = std::max(widest_gap, rows[i] - rows[i - 1]);
  }
  EXPECT_GE(widest_gap, 4 * svg_txtsep) << "three lines and a gap below one name\n" << file_text(file);
  for (const char* place : {"a", "c"}) {
    run(std::string("ttags [") + place + "; ttags & " + file + ";");
    rows = name_rows(file);
    ASSERT_EQ(rows.size(), 5u);
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_GT(rows[i], rows[i - 1]) << place << "\n" << file_text(file);
  }
  for (int v = 0; v < mem_tree[0][nt]; ++v) std::snprintf(txtrmsg[v], static_cast<size_t>(maxtxtsz), "x\\y");
  run("ttags [b; ttags & " + file + ";");
  rows = name_rows(file);
  ASSERT_EQ(rows.size(), 5u);
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i] - rows[i - 1], svg_bspan) << file_text(file);
}

// Hollow (white) branches are boxes; where a hollow branch meets a hollow
// piece of its parent's line a white box hides the outlines between them,
// and nowhere else.
TEST_F(TagsSvg, HollowBranchesAreJoinedWithoutOutlines) {
  const std::string file = dir.path("tags.svg");
  auto count = [&](const std::string& what) {
    const std::string text = file_text(file);
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  const char* cover = "style=\"fill:rgb(255,255,255);stroke:white;stroke-width:1\"";
  for (int v = 0; v < mem_tree[0][nt]; ++v) std::snprintf(txtrmsg[v], static_cast<size_t>(maxtxtsz), "(255,255,255)/");
  run("ttags & " + file + " colors;");
  // Five taxa and three internal nodes below the root: one join each.
  EXPECT_EQ(count(cover), 8u) << file_text(file);
  EXPECT_GT(count("stroke:black;stroke-width:1"), 8u);
  for (int v = 0; v < mem_tree[0][nt]; ++v) std::snprintf(txtrmsg[v], static_cast<size_t>(maxtxtsz), "1/");
  run("ttags & " + file + " colors;");
  EXPECT_EQ(count(cover), 0u);
}

TEST_F(TagsSvg, AFailedWriteLeavesTheOldFile) {
  const std::string file = dir.write("tags.svg", "old");
  {
    DiskFullAt full(200);
    run("ttags & " + file + ";");
  }
  EXPECT_EQ(file_text(file), "old");
}

TEST_F(TagsSvg, ABrowserDrawsTheFile) {
  if (!on_path("chromium"))
    GTEST_SKIP() << "chromium is not installed (Debian package chromium): no browser to draw with";
  if (!on_path("identify")) GTEST_SKIP() << "identify is not installed (Debian package imagemagick)";
  const std::string file = dir.path("tags.svg"), png = dir.path("tags.png");
  run("ttags & " + file + " colors;");
  shell("timeout 120 chromium --headless --no-sandbox --disable-gpu --window-size=400,300 --screenshot=" + png +
        " file://" + file + " 2>/dev/null");
  ASSERT_FALSE(file_text(png).empty()) << "no screenshot";
  // A blank page has one colour; lines and names in several colours make many.
  EXPECT_GT(std::atoi(shell("identify -format %k " + png).c_str()), 3);
}

}  // namespace
