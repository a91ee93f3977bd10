// Charts and bar plots of arrays as SVG files where a command script cannot
// reach: a disk that fills while a chart or a bar plot is written (the file
// is given up with an error and the old file stays), texts holding every
// markup character, quotes included, read back by an XML parser unchanged,
// and files whose texts the page check reads drawn by a real browser, whose
// screenshots stay in the artifacts folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/core.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"
#include "tests/support/test_session.h"

namespace {

bool on_path(const char* program) { return !shell(std::string("command -v ") + program).empty(); }

// The text of every <text> element of an SVG file, one per line, as an XML
// parser reads it ("not XML" when it cannot).
std::string texts_of(const std::string& file) {
  return shell(
      "python3 -c 'import sys, xml.dom.minidom as m\n"
      "try: d = m.parse(sys.argv[1])\n"
      "except Exception: print(\"not XML\"); sys.exit()\n"
      "for t in d.getElementsByTagName(\"text\"): print(\"\".join(c.data for c in t.childNodes))' " +
      file);
}

class SvgCharts : public QuietInterpreterTest {
 protected:
  ScratchDir dir;

  void SetUp() override {
    QuietInterpreterTest::SetUp();
    dir.enter();
    run("macro=;");
    ASSERT_EQ(domacros, 1);
    run("var: x[40] y[40]; loop 0 39 set x[#1] #1; set y[#1] #1 * #1; stop;");
  }
  void TearDown() override {
    run("var !; barplot close;");
    if (domacros) run("macro-;");
    QuietInterpreterTest::TearDown();
  }

  // Draws file with a headless browser; the screenshot is kept under name in
  // the artifacts folder. The number of colours in it.
  int colours_drawn(const std::string& file, const std::string& name) {
    const std::string png = dir.path(name);
    shell("timeout 120 chromium --headless --no-sandbox --disable-gpu --window-size=1300,600 --screenshot=" + png +
          " file://" + dir.path(file) + " 2>/dev/null");
    if (file_text(png).empty()) return 0;
    const char* where = std::getenv("XOL_ARTIFACTS");
    const std::filesystem::path artifacts = where ? where : "../artifacts";
    std::error_code ignored;
    std::filesystem::create_directories(artifacts, ignored);
    std::filesystem::copy_file(png, artifacts / name, std::filesystem::copy_options::overwrite_existing, ignored);
    return std::atoi(shell("identify -format %k " + png).c_str());
  }
};

TEST_F(SvgCharts, AFullDiskGivesTheChartUpAndKeepsTheOldFile) {
  const std::string old = dir.write("chart.svg", "old");
  run("var \\ 300 200;");
  run("var ! chart.svg;");
  ASSERT_EQ(svg_layout.have_svg_file, 1);
  std::vector<std::string> lines;
  {
    DiskFullAt full(400);
    lines = run("var + 10 5 x y 3 (255 0 0);");
  }
  EXPECT_TRUE(mentions(lines, "chart.svg")) << window.all();
  EXPECT_EQ(svg_layout.have_svg_file, 0);
  EXPECT_EQ(file_text(old), "old");
  // Nothing is left to complete, and the next chart is written whole.
  run("var !;");
  EXPECT_EQ(file_text(old), "old");
  run("var ! chart.svg; var + 10 5 x y; var !;");
  EXPECT_EQ(texts_of(old).find("not XML"), std::string::npos);
  EXPECT_NE(file_text(old), "old");
}

TEST_F(SvgCharts, AFullDiskGivesTheBarPlotUpAndKeepsTheOldFile) {
  const std::string old = dir.write("bars.svg", "old");
  run("barplot open bars.svg numcols 40;");
  std::vector<std::string> lines;
  {
    DiskFullAt full(600);
    lines = run("barplot plot y;");
  }
  EXPECT_TRUE(mentions(lines, "bars.svg")) << window.all();
  EXPECT_EQ(file_text(old), "old");
  EXPECT_TRUE(mentions(run("barplot close;"), "Must open barplot file first"));
}

TEST_F(SvgCharts, TextsWithMarkupAndQuotesReadBackUnchanged) {
  // Quotes followed by a blank reach the commands as they are typed.
  const std::string text = "a&b <c> \" ' end";
  run("var \\ 300 200;");
  run("var ! chart.svg " + text + ";");
  run("var + \\ 1 1 " + text + "; 10 [0 39] 5 x y;");
  run("var +- \\ 2 2 (0 0 255 1 30) " + text + "; 10 [0 39] 5 [0 1600];");
  run("var !! " + text + ";");
  run("var !;");
  run("barplot open bars.svg; barplot title " + text + "; barplot legend " + text + "; barplot close;");
  // The title, two text inserts and the free legend, among the value labels.
  const std::string chart = texts_of(dir.path("chart.svg"));
  size_t found = 0;
  for (size_t at = chart.find(text + "\n"); at != std::string::npos; at = chart.find(text + "\n", at + 1)) ++found;
  EXPECT_EQ(found, 4u) << file_text(dir.path("chart.svg"));
  EXPECT_EQ(texts_of(dir.path("bars.svg")), text + "\n" + text + "\n") << file_text(dir.path("bars.svg"));
}

// A chart with a title and two legends over its first cell, whole numbers
// on its axes and points on the limits of its ranges, and a bar plot whose
// first bar reaches the top of its scale: the page check reads every text
// of both, and a browser draws them.
TEST_F(SvgCharts, ABrowserDrawsChartsAndBarPlots) {
  if (!on_path("chromium"))
    GTEST_SKIP() << "chromium is not installed (Debian package chromium): no browser to draw with";
  if (!on_path("identify")) GTEST_SKIP() << "identify is not installed (Debian package imagemagick)";
  const auto page_check = [&](const std::string& file) {
    return shell("python3 " + std::string(XOL_SOURCE_DIR) + "/tests/macro/scripts/chart_inside_page/check_page.py " +
                 dir.path(file));
  };
  run("var \\ 300 200 x 2;");
  run("var ! macro_chart.svg Squares;");
  run("var !! x and its square; var !! a straight line;");
  run("var ++ / 0 0 39 1521 (0 160 0 3) 10 [0 39 / 5 2] 5 x y 4 [200 0 0];");
  run("var !+ 1; var +*(240 240 200) 10 5 x y 3 /0 0 255/; var !;");
  EXPECT_TRUE(page_check("macro_chart.svg").ends_with("can be read\n")) << page_check("macro_chart.svg");
  EXPECT_GT(colours_drawn("macro_chart.svg", "macro_chart.png"), 3);
  run("barplot open macro_barplot.svg numcols 40 tiled 2; barplot title Squares; barplot usmax 1600;");
  run("barplot plot y color 200 0 0; barplot divide /400; barplot legend range 0 39 /3;");
  run("var: hm[2 2]; set hm[0 0] 255; set hm[0 1] 65280; set hm[1 0] 16711680; set hm[1 1] 8421504;");
  run("barplot graph 1 0; barplot legend Heat;");
  run("barplot heatmap hm; barplot close;");
  EXPECT_TRUE(page_check("macro_barplot.svg").ends_with("can be read\n")) << page_check("macro_barplot.svg");
  EXPECT_GT(colours_drawn("macro_barplot.svg", "macro_barplot.png"), 3);
}

}  // namespace
