// Commands tplot and lintrees: SVG margins, layout and order settings,
// previews, the initial zoom, drawing the trees in memory and writing them
// as text that reads them back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "output/diagnostics.h"
#include "output/output.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

using Lines = std::vector<std::string>;

// Fixture with a fresh matrix of six taxa, A to F, for each test. Taxa count from 0, so A to F are
// terminals 0 to 5 and the root is node 6; the numbers in the expected drawings and tree texts
// below come from this.
class Tplot : public QuietInterpreterTest {
 protected:
  // Each case starts as a fresh program: the data set that a case reads goes
  // with it, and the settings it changes are given back.
  Keep<int> symmetric_kept{dotruesymtrees}, heavy_kept{heavy_first}, preview_kept{preview_trees};
  Keep<char> plain_kept{linux_trees};
  void TearDown() override {
    data_hooks.discard();
    QuietInterpreterTest::TearDown();
  }
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    run("xread 1 6 A 0 B 1 C 0 D 1 E 0 F 1;");
    // A fatal failure here makes gtest skip the test body, so no case runs without its matrix.
    ASSERT_NE(datatag, 0u);
  }
};

TEST_F(Tplot, SvgMargins) {
  struct Case {
    const char* command;
    const char* shown;
  };
  const Case cases[] = {
      {"tplot = 5 10;", "Margins for SVG files are 5/10/0/0 (left,top,right,bottom)"},
      {"tplot =>7 3;", "Margins for SVG files are 0/0/7/3 (left,top,right,bottom)"},
      {"tplot =\\2 9;", "Margins for SVG files are 9/0/0/2 (left,top,right,bottom)"},
      {"tplot =/4 < 1;", "Margins for SVG files are 1/4/0/0 (left,top,right,bottom)"},
      {"tplot =;", "Margins for SVG files are 0/0/0/0 (left,top,right,bottom)"},
      {"tplot = 1 2 3 4 5;", "Too many values for margins"},
      {"tplot =x;", "Must give numbers (left/top/right/bottom),"},
      {"tplot =<;", "Symbol \"<\" must be followed by margin value"},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so that a side the command does not name must read 0 whatever the
    // case before it set.
    SVG_xmargin_left = SVG_xmargin_top = SVG_xmargin_right = SVG_xmargin_bottom = 0;
    EXPECT_TRUE(mentions(run(c.command), c.shown)) << c.command;
  }
  // Values taken before an error stay.
  SVG_xmargin_left = 0;
  // The fifth number raises the error after four are stored; the bottom was 0 until then, so the 4
  // comes from this command.
  run("tplot = 1 2 3 4 5;");
  EXPECT_EQ(SVG_xmargin_bottom, 4);
}

TEST_F(Tplot, LayoutPreviewAndZoomSettings) {
  // The signs go by position: the first sets symmetry, the second clade order. Blanks between them
  // are allowed, as the next command shows.
  EXPECT_EQ(run("tplot -+;"), (Lines{"Drawing trees asymmetrycally", "Drawing second largest clade first"}));
  EXPECT_EQ(dotruesymtrees, 0);
  EXPECT_EQ(heavy_first, 1);
  EXPECT_EQ(run("tplot + -;"), (Lines{"Drawing trees symmetrically", "Drawing trees with clades increasing in size"}));
  EXPECT_EQ(dotruesymtrees, 1);
  EXPECT_EQ(heavy_first, 0);
  run("tplot ];");
  EXPECT_EQ(preview_trees, 0);
  run("tplot [;");
  EXPECT_EQ(preview_trees, 1);
  // Blanks inside the name stay, those before the semicolon are dropped.
  EXPECT_EQ(run("tplot :Some clade  ;"), Lines{"Defined initial zoom for tree displays: \"Some clade\""});
  EXPECT_STREQ(start_zooming, "Some clade");
  // A name that is too long is cut to its first 63 characters, not refused.
  EXPECT_EQ(run("tplot :" + std::string(100, 'x') + ";"),
            Lines{"Defined initial zoom for tree displays: \"" + std::string(63, 'x') + "\""});
  EXPECT_EQ(run("tplot :;"), Lines{"No initial zoom for tree displays"});
  EXPECT_STREQ(start_zooming, "");
  EXPECT_TRUE(mentions(run("tplot >;"), "Give name of tree-format file (*.tfm)"));
}

TEST_F(Tplot, DrawsTheTreesInMemory) {
  EXPECT_TRUE(mentions(run("tplot;"), "Tree(s) are required"));
  run("tread (A B (C D) (E F)) * (A (B (C (D (E F)))));");
  ASSERT_EQ(trees_in_mem, 2);
  linux_trees = 1;
  Lines all = run("tplot;");
  EXPECT_TRUE(has(all, "Tree 0:"));
  EXPECT_TRUE(has(all, "Tree 1:"));
  Lines last = run("tplot /;");
  EXPECT_FALSE(has(last, "Tree 0:"));
  EXPECT_TRUE(has(last, "Tree 1 (last tree in memory):"));
  // Each of the six taxa takes one row.
  EXPECT_EQ(last.size(), 1 + 1 + 6 + 1u);  // blank line, title, six rows, closing line
  Lines one = run("tplot 0;");
  EXPECT_TRUE(has(one, "Tree 0:"));
  EXPECT_FALSE(has(one, "Tree 1:"));
  // With node numbers: the root's number stands on its connector.
  run("naked-;");
  EXPECT_TRUE(mentions(run("tplot 0;"), "|--6"));
}

TEST_F(Tplot, WritesTreesAsTextThatReadsBack) {
  run("tread (A B (C D) (E F)) * (A (B (C (D (E F)))));");
  ASSERT_EQ(trees_in_mem, 2);
  const Lines text = run("tplot *0 1;");
  // Terminals are written as numbers; a star joins one tree to the next and a semicolon ends the
  // last.
  EXPECT_EQ(text, (Lines{"Tread 'set of 2 trees'", "(0 1 (2 3 )(4 5 )) *", "(0 (1 (2 (3 (4 5 ))))) ;", ""}));
  std::string again;
  for (const auto& line : text) again += line + "\n";
  // Copied because reading the text back refills the same tree buffer.
  const std::vector<int> first(mem_tree[0], mem_tree[0] + nodz), second(mem_tree[1], mem_tree[1] + nodz);
  // Emptying the buffer first means the two trees counted next come from the text alone.
  run("keep 0;" + again);
  ASSERT_EQ(trees_in_mem, 2);
  EXPECT_EQ(std::vector<int>(mem_tree[0], mem_tree[0] + nodz), first);
  EXPECT_EQ(std::vector<int>(mem_tree[1], mem_tree[1] + nodz), second);
  // The title counts the trees written, not those in memory.
  EXPECT_EQ(run("tplot */;"), (Lines{"Tread 'set of 1 trees'", "(0 (1 (2 (3 (4 5 ))))) ;", ""}));
}

TEST_F(Tplot, LintreesSwitchesPlainCharacters) {
  report_status = 1;
  EXPECT_EQ(run("lintrees =;"), Lines{"LINUX trees is ON"});
  EXPECT_EQ(linux_trees, 1);
  EXPECT_EQ(run("lintrees -;"), Lines{"LINUX trees is OFF"});
  EXPECT_EQ(linux_trees, 0);
  // Without an argument the command prints nothing, even with status reports on, and leaves the
  // setting alone.
  EXPECT_TRUE(run("lintrees;").empty());
  EXPECT_EQ(linux_trees, 0);
}

}  // namespace
