// The reports and diagrams of a dataset comparison, drawn from a combined
// dataset whose records are set by hand: the difference-matrix SVG (layout
// values, every kind of cell, legends, critical cells and favouring boxes,
// well-formed XML and a drawing by a real browser), the scoring-difference
// tables, the difference codes, the synapomorphy tag texts and the rows of
// the favouring-characters report.
//
// The combined dataset: taxa A and B in both datasets, F only in the first,
// D only in the second; characters 0 1 2 of the first dataset (columns 0 1
// 2) and 0 1 2 of the second (columns 3 4 5), with the pairs 0-3 and 1-4.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "compare/dataset/dataset.h"
#include "core/core.h"
#include "data/data.h"
#include "tests/support/test_files.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

bool on_path(const char* program) { return !shell(std::string("command -v ") + program).empty(); }

// The number-of-states symbols: cells set by hand.
uint32_t states(std::initializer_list<int> s) {
  uint32_t cell = 0;
  for (int k : s) cell |= 1u << k;
  return cell;
}

class DcompReports : public QuietInterpreterTest {
 protected:
  ScratchDir dir;
  DcompNeeds saved_needs = dcomp_needs;
  DataKind saved_land = data_kind(CharKind::landmarks);

  void SetUp() override {
    QuietInterpreterTest::SetUp();
    dir.enter();
    run("nstates 32;\nxread 6 4\nA 0[01]C021\nB 1?1??\?\nF ?00???\nD ???1?0\n;\n"
        "cnames {0 a<b&c's one& two>;{1 x s0 s1;{3 y;{4 z t0 t1 t2;;");
    ASSERT_EQ(nt, 4) << window.all();
    DatasetComparison& d = dcomp_run;
    d = DatasetComparison();
    d.name1 = "one&<x>";
    d.name2 = "two";
    d.firstax = 3;
    d.firstnc = 3;
    d.secnc = 3;
    d.totcont = 0;
    d.chartochar = {3, 4, -1, 0, 1, -1};
    d.typeofdiff = {DIFF_WEIGHT, 0, 0, DIFF_WEIGHT, 0, 0};
    d.gmatchst.assign(6, std::nullopt);
    StateTranslation list;
    list[0] = {0, 1};
    list[1] = {1, 255};
    list[2] = {255, 2};
    d.gmatchst[1] = list;
    d.taxuniquetoa = {1u << 2};
    d.taxuniquetob = {1u << 3};
    d.outdir = dir.path("");
    d.ussilent = 0;
    ASSERT_TRUE(layout_built());
  }
  void TearDown() override {
    dcomp_needs = saved_needs;
    data_kind(CharKind::landmarks) = saved_land;
    dcomp_run = DatasetComparison();
    QuietInterpreterTest::TearDown();
  }

  // The column numbers of the combined dataset follow its layout.
  static bool layout_built() { return isfromfirst(2) && !isfromfirst(3) && curtoorb(5) == 2; }

  std::string draw() {
    run("");
    window.shown.clear();
    draw_difmat();
    return file_text(dir.path("matrix_differences.svg"));
  }

  // The texts of the elements named tag, as an XML parser reads them, one a
  // line ("not XML" when the file is not).
  std::string texts_of(const char* tag) {
    return shell(std::string("python3 -c 'import sys, xml.dom.minidom as m\n"
                             "try: d = m.parse(sys.argv[1])\n"
                             "except Exception: print(\"not XML\"); sys.exit()\n"
                             "for t in d.getElementsByTagName(\"") +
                 tag +
                 "\"): print(\"\".join(c.data if c.nodeType == 3 else c.firstChild.data for c in t.childNodes))' " +
                 dir.path("matrix_differences.svg"));
  }

  // Fit ranges that favour neither tree set.
  static void neutral_fits() { complens.assign(6, CharFitRange{0, 0, 0, 0}); }
};

TEST_F(DcompReports, LayoutValuesOfTheDiagram) {
  struct Case {
    const char* what;
    int firstnc, secnc;
    bool continuous, landmark;
    const char* long_name;  // taxon B renamed (null: kept)
    bool wide_cell;         // a cell of 4 characters
    int charlabs_height, upspace, taxwid, cellwid;
  };
  const Case cases[] = {
      {"small datasets", 3, 3, false, false, nullptr, false, 36, 236, 169, 2},
      {"one dataset of 10 characters", 10, 2000, false, false, nullptr, false, 36, 236, 169, 2},
      {"150 and 2000 characters", 150, 2000, false, false, nullptr, false, 60, 260, 169, 2},
      {"11 characters each", 11, 11, false, false, nullptr, false, 48, 248, 169, 2},
      {"100 and 101 characters", 100, 101, false, false, nullptr, false, 48, 248, 169, 2},
      {"101 characters each", 101, 101, false, false, nullptr, false, 60, 260, 169, 2},
      {"continuous characters", 3, 3, true, false, nullptr, false, 36, 268, 169, 2},
      {"landmark characters", 3, 3, false, true, nullptr, false, 36, 252, 169, 2},
      {"both kinds", 3, 3, true, true, nullptr, false, 36, 284, 169, 2},
      {"name of 20 characters", 3, 3, false, false, "Twenty_characters_xy", false, 36, 236, 265, 2},
      {"cell of 4 characters", 3, 3, false, false, nullptr, true, 36, 236, 169, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int old_firstnc = firstnc;
    const std::string old_b = taxname[1];
    firstnc = c.firstnc;
    secnc = c.secnc;
    // The column numbers stay those of 3 + 3 characters.
    if (c.firstnc != 3) {
      chartochar = {3, 4, -1, 0, 1, -1};
    }
    charcodes[2].continuous = c.continuous;
    charcodes[5].datatype = c.landmark ? 16 : 0;
    if (c.long_name) std::snprintf(taxname[1], static_cast<size_t>(Namesize), "%s", c.long_name);
    const uint32_t old_cell = matrix_cell(0, 1);
    if (c.wide_cell) set_matrix_cell(0, 1, states({0, 1, 2}));
    const std::string svg = draw();
    EXPECT_NE(svg, "");
    EXPECT_EQ(difmat_layout.charlabs_height, c.charlabs_height);
    EXPECT_EQ(difmat_layout.UPSPACE, c.upspace);
    EXPECT_EQ(difmat_layout.taxwid, c.taxwid);
    EXPECT_EQ(difmat_layout.CELLWID, c.cellwid);
    firstnc = old_firstnc;
    secnc = 3;
    charcodes[2].continuous = 0;
    charcodes[5].datatype = 0;
    std::snprintf(taxname[1], static_cast<size_t>(Namesize), "%s", old_b.c_str());
    set_matrix_cell(0, 1, old_cell);
  }
  // The picture's size: 4 drawn columns, the longest bottom label (that of
  // column 0, "a<b&c's" with "one&" and "two>") 15 characters long.
  draw();
  EXPECT_EQ(totcnamlen(0), 15);
  EXPECT_EQ(totcnamlen(1), 7);  // x, s0 and s1 of its own, t2 of its partner
  EXPECT_EQ(difmat_layout.width, 12 * 12 + 12 * 2 * 4 + 25 + 16 * 7);
  EXPECT_EQ(difmat_layout.height, 236 + 16 * 4 + 12 * 15);
}

TEST_F(DcompReports, EachKindOfCellIsDrawnInItsColours) {
  const std::string svg = draw();
  ASSERT_NE(svg, "") << window.all();
  // Drawn columns 0 1 2 5 at x 169 193 217 241; rows A B F D at y 236 252 268 284.
  const char* cells[] = {
      // pair 0-3: equal, only the first's, missing in both (F only in the first), only the second's
      "<text x=\"169\" y=\"236\" text-anchor=\"middle\" style=\"stroke:rgb(0,0,0)\">0</text>",
      "<text x=\"169\" y=\"252\" text-anchor=\"middle\" style=\"stroke:rgb(255,0,0)\">1</text>",
      "<text x=\"169\" y=\"268\" text-anchor=\"middle\" style=\"stroke:rgb(255,160,160)\">?</text>",
      "<text x=\"169\" y=\"284\" text-anchor=\"middle\" style=\"stroke:rgb(0,0,255)\">1</text>",
      // pair 1-4: different entries, missing for a shared taxon and for D (only in the second)
      "<text x=\"193\" y=\"236\" text-anchor=\"middle\" style=\"stroke:rgb(255,0,0)\">01<tspan "
      "style=\"stroke:rgb(0,0,255)\">2</tspan></text>",
      "<text x=\"193\" y=\"252\" text-anchor=\"middle\" style=\"stroke:rgb(160,160,160)\">?</text>",
      "<text x=\"193\" y=\"284\" text-anchor=\"middle\" style=\"stroke:rgb(160,160,255)\">?</text>",
      // column 2, only in the first dataset: state 12 written as a letter
      "<text x=\"217\" y=\"236\" text-anchor=\"middle\" style=\"stroke:rgb(255,0,0)\">C</text>",
      "<text x=\"217\" y=\"284\" text-anchor=\"middle\" style=\"stroke:rgb(255,160,255)\">?</text>",
      // column 5, only in the second dataset
      "<text x=\"241\" y=\"236\" text-anchor=\"middle\" style=\"stroke:rgb(0,0,255)\">1</text>",
      "<text x=\"241\" y=\"252\" text-anchor=\"middle\" style=\"stroke:rgb(160,160,255)\">?</text>",
      "<text x=\"241\" y=\"268\" text-anchor=\"middle\" style=\"stroke:rgb(255,160,255)\">?</text>",
      // taxon names: shared black, only in the first red, only in the second blue
      "<text x=\"10\" y=\"252\" style=\"stroke:rgb(0,0,0)\">B</text>",
      "<text x=\"10\" y=\"268\" style=\"stroke:rgb(255,0,0)\">F</text>",
      "<text x=\"10\" y=\"284\" style=\"stroke:rgb(0,0,255)\">D</text>",
      // number labels: a pair, the first's alone, the second's alone
      "<text x=\"172\" y=\"140\" style=\"stroke:rgb(100,50,110)\" transform=\"rotate(-60,172,140)\">0=<tspan "
      "style=\"stroke:rgb(255,0,0)\">0=</tspan><tspan style=\"stroke:rgb(0,0,255)\">0</tspan></text>",
      "<text x=\"220\" y=\"140\" style=\"stroke:rgb(100,50,110)\" transform=\"rotate(-60,220,140)\">2=<tspan "
      "style=\"stroke:rgb(255,0,0)\">2</tspan></text>",
      "<text x=\"244\" y=\"140\" style=\"stroke:rgb(100,50,110)\" transform=\"rotate(-60,244,140)\">3=<tspan "
      "style=\"stroke:rgb(0,0,255)\">2</tspan></text>",
      // settings marks of column 0: only the weights differ
      "<text x=\"165\" y=\"172\">-</text>\n<text x=\"165\" y=\"188\">-</text>\n<text x=\"165\" y=\"204\">X</text>",
      // bottom labels: black for a pair, red and blue for one dataset's own
      "<text x=\"193\" y=\"300\" style=\"stroke:rgb(0,0,0)\" transform=\"rotate(60,193,300)\">x 0 s0, 1 s1, 2 "
      "t2</text>",
      "<text x=\"217\" y=\"300\" style=\"stroke:rgb(255,0,0)\" transform=\"rotate(60,217,300)\"> </text>",
  };
  for (const char* cell : cells) EXPECT_NE(svg.find(cell), std::string::npos) << cell;
  // The pairs are drawn once: four number labels.
  size_t labels = 0;
  for (size_t at = svg.find("rotate(-60"); at != std::string::npos; at = svg.find("rotate(-60", at + 1)) ++labels;
  EXPECT_EQ(labels, 4u);
}

TEST_F(DcompReports, ContinuousAndLandmarkCells) {
  // Columns 0-3 continuous ranges; column 1-4 a landmark pair, column 5 a
  // landmark configuration of the second dataset alone.
  for (int c : {0, 3}) charcodes[c].continuous = 1;
  for (int c : {1, 4, 5}) charcodes[c].datatype = 16;
  const uint32_t range = 1000u | (2000u << 16), other = 1500u | (2000u << 16), none = 0xFFFF0000u;
  const uint32_t col0[4] = {range, range, none, none}, col3[4] = {range, none, none, other};
  for (int r = 0; r < 4; ++r) {
    set_matrix_cell(r, 0, col0[r]);
    set_matrix_cell(r, 3, col3[r]);
  }
  set_matrix_cell(0, 3, other);  // A: different ranges
  set_matrix_cell(1, 3, range);  // B: equal ranges
  set_matrix_cell(1, 0, range);
  set_matrix_cell(2, 0, range);  // F: only the first's
  // Configurations 0 (column 1), 1 (column 4), 2 (column 5): A has all of
  // them, B only 0, F none, D 1 and 2.
  DataKind& land = data_kind(CharKind::landmarks);
  land.unit_number = [](int c) { return c == 1 ? 0 : c == 4 ? 1 : c == 5 ? 2 : -1; };
  land.taxon_has_points = [](int c, int taxon) {
    const bool has[4][3] = {{true, true, true}, {true, false, false}, {false, false, false}, {false, true, true}};
    return has[taxon][c == 1 ? 0 : c == 4 ? 1 : 2];
  };
  dcomp_needs.landisdiff = [](int taxon, int a, int b) { return taxon == 0 && a == 0 && b == 1 ? 2 : 1; };
  const std::string svg = draw();
  ASSERT_NE(svg, "") << window.all();
  // UPSPACE 284: rows at 284 300 316 332; boxes 4 left of and 8 above the centre.
  auto box = [](int x, int y, const char* colour, bool filled) {
    return "<rect x=\"" + std::to_string(x - 4) + "\" y=\"" + std::to_string(y - 8) +
           "\" width=\"10\" height=\"8\" stroke=\"" + colour + "\" style=\"fill:" + (filled ? colour : "none") +
           "\" stroke-width=\"2.5\" />";
  };
  const std::string cells[] = {
      box(169, 284, "rgb(180,0,180)", false),  // different ranges
      box(169, 300, "rgb(0,0,0)", false),      // equal ranges
      box(169, 316, "rgb(255,0,0)", false),    // only the first's
      box(169, 332, "rgb(0,0,255)", false),    // only the second's
      box(193, 284, "rgb(80,80,80)", true),    // equal once superimposed
      box(193, 300, "rgb(255,0,0)", true),     // only the first's configuration
      "<text x=\"193\" y=\"316\" text-anchor=\"middle\" style=\"stroke:rgb(160,160,160)\">?</text>",
      box(193, 332, "rgb(0,0,255)", true),  // only the second's
      box(241, 284, "rgb(0,0,255)", true),  // the second's own column
      "<text x=\"241\" y=\"300\" text-anchor=\"middle\" style=\"stroke:rgb(160,160,160)\">?</text>",
      // bottom labels
      "transform=\"rotate(60,169,348)\">a_smaller_than_b_n_cs  (continuous)</text>",
      "transform=\"rotate(60,193,348)\">x  (landmark)</text>",
  };
  for (const std::string& cell : cells) EXPECT_NE(svg.find(cell), std::string::npos) << cell;
}

TEST_F(DcompReports, LegendsFollowWhatTheComparisonHolds) {
  struct Case {
    const char* what;
    bool continuous, landmark, fits;
  };
  const Case cases[] = {
      {"nothing more", false, false, false},
      {"continuous characters", true, false, false},
      {"landmark characters", false, true, false},
      {"fit ranges", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    charcodes[2].continuous = c.continuous;
    charcodes[5].datatype = c.landmark ? 16 : 0;
    if (c.fits)
      neutral_fits();
    else
      complens.clear();
    const std::string svg = draw();
    EXPECT_NE(svg.find("<text x=\"10\" y=\"26\" style=\"stroke:rgb(255,0,0)\">one&amp;&lt;x&gt;</text>"),
              std::string::npos);
    EXPECT_EQ(svg.find("Continuous Codes:") != std::string::npos, c.continuous);
    EXPECT_EQ(svg.find("Landmark Codes:") != std::string::npos, c.landmark);
    EXPECT_EQ(svg.find("favoring trees in") != std::string::npos, c.fits);
    EXPECT_EQ(svg.find("Unaligned") != std::string::npos, c.landmark);
    if (c.continuous) {  // the second name's entry follows the first's name (7 characters)
      EXPECT_NE(svg.find("<text x=\"552\" y=\"80\" style=\"stroke:rgb(0,0,0)\">two</text>"), std::string::npos);
    }
    if (c.fits) {
      EXPECT_NE(svg.find("<line x1=\"134\" y1=\"42\" x2=\"194\" y2=\"42\" stroke-dasharray=\"5,1\""),
                std::string::npos);
    }
  }
  charcodes[2].continuous = 0;
  charcodes[5].datatype = 0;
}

TEST_F(DcompReports, CriticalCellsAndFavouringCharacters) {
  neutral_fits();
  complens[0] = {1, 5, 2, 6};  // favours the first dataset's trees...
  complens[3] = {4, 0, 4, 1};  // ...its partner the second's
  complens[1] = {7, 2, 8, 3};  // favours the second's; its partner neither
  complens[2] = {1, 9, 1, 9};  // would favour the first's, but weighs nothing
  charcodes[2].weight = 0;
  complens[5] = {0, 3, 1, 3};  // the second dataset's own, favours the first's
  critical_cells = 1;
  acellstat = {states({0, 2}), 0, 0, 0};  // A: pair 0-3 and column 2 (no partner)
  bcellstat = {0, states({1, 5}), 0, 0};  // B: pair 1-4 and column 5 (second dataset)
  show_critical = 7;
  const std::string svg = draw();
  const char* marks[] = {
      "<ellipse cx=\"169\" cy=\"232\" rx=\"12\" ry=\"8\" fill=\"none\" style=\"stroke:rgb(255,0,0)\" "
      "stroke-width=\"1.5\" />",
      "<ellipse cx=\"193\" cy=\"248\" rx=\"10\" ry=\"6\" fill=\"none\" style=\"stroke:rgb(0,0,255)\" "
      "stroke-dasharray=\"2,1\" stroke-width=\"1.5\" />",
      // column 0: inner dashed blue, then outer solid red
      "<rect x=\"161\" y=\"222\" width=\"17\" height=\"68\" stroke=\"rgb(0,0,255)\" stroke-dasharray=\"5,1\" "
      "style=\"fill:none\" stroke-width=\"1.5\" />\n<rect x=\"159\" y=\"220\" width=\"21\" height=\"72\" "
      "stroke=\"rgb(255,0,0)\" style=\"fill:none\" stroke-width=\"1.5\" />",
      // column 1: outer dashed red
      "<rect x=\"183\" y=\"220\" width=\"21\" height=\"72\" stroke=\"rgb(255,0,0)\" stroke-dasharray=\"5,1\" "
      "style=\"fill:none\" stroke-width=\"1.5\" />",
      // column 5: inner solid blue
      "<rect x=\"233\" y=\"222\" width=\"17\" height=\"68\" stroke=\"rgb(0,0,255)\" style=\"fill:none\" "
      "stroke-width=\"1.5\" />",
  };
  for (const char* mark : marks) EXPECT_NE(svg.find(mark), std::string::npos) << mark;
  size_t ellipses = 0, boxes = 0;
  for (size_t at = svg.find("<ellipse"); at != std::string::npos; at = svg.find("<ellipse", at + 1)) ++ellipses;
  for (const char* height : {"height=\"72\"", "height=\"68\""})
    for (size_t at = svg.find(height); at != std::string::npos; at = svg.find(height, at + 1)) ++boxes;
  EXPECT_EQ(ellipses, 2u);  // none for a column without partner
  EXPECT_EQ(boxes, 4u);     // none for the weightless column
  // Without the favouring bit no box; without the criteria bits no ellipse.
  show_critical = 3;
  EXPECT_EQ(draw().find("height=\"72\""), std::string::npos);
  show_critical = 4;
  EXPECT_EQ(draw().find("<ellipse"), std::string::npos);
}

TEST_F(DcompReports, TheDiagramIsWellFormedXmlAndDrawnByABrowser) {
  charcodes[2].continuous = 1;
  neutral_fits();
  // A taxon name holding every markup character, and state 12 in a cell.
  std::snprintf(taxname[1], static_cast<size_t>(Namesize), "%s", "B<&>\"'q");
  draw();
  const std::string texts = texts_of("text");
  ASSERT_EQ(texts.find("not XML"), std::string::npos);
  EXPECT_EQ(texts.find("one&<x>\ntwo\nBOTH\n"), 0u) << texts;
  EXPECT_NE(texts.find("\nB<&>\"'q\n"), std::string::npos) << texts;
  EXPECT_NE(texts.find("\na_smaller_than_b_n_cs 0 one_n_, 1 two_greater_than_\n"), std::string::npos) << texts;
  EXPECT_NE(texts.find("\n012\n"), std::string::npos) << texts;  // a pair of differing cells
  if (!on_path("chromium"))
    GTEST_SKIP() << "chromium is not installed (Debian package chromium): no browser to draw with";
  if (!on_path("identify")) GTEST_SKIP() << "identify is not installed (Debian package imagemagick)";
  const std::string png = dir.path("matrix.png");
  shell("timeout 120 chromium --headless --no-sandbox --disable-gpu --window-size=900,700 --screenshot=" + png +
        " file://" + dir.path("matrix_differences.svg") + " 2>/dev/null");
  ASSERT_NE(file_text(png), "");
  const char* where = std::getenv("XOL_ARTIFACTS");
  const std::filesystem::path artifacts = where ? where : "../artifacts";
  std::error_code ignored;
  std::filesystem::create_directories(artifacts, ignored);
  std::filesystem::copy_file(png, artifacts / "dcomp_matrix_differences.png",
                             std::filesystem::copy_options::overwrite_existing, ignored);
  // Black, red, blue, purple and greys at least.
  EXPECT_GT(std::atoi(shell("identify -format %k " + png).c_str()), 5);
}

TEST_F(DcompReports, ADiagramCutShortByAFullDiskLeavesTheOldFile) {
  const std::string old = dir.write("matrix_differences.svg", "old");
  run("");
  window.shown.clear();
  {
    DiskFullAt full(400);
    draw_difmat();
  }
  EXPECT_TRUE(mentions(window.lines(), "matrix_differences.svg")) << window.all();
  EXPECT_EQ(file_text(old), "old");
  const auto files = std::distance(std::filesystem::directory_iterator(dir.dir()), {});
  EXPECT_EQ(files, 1);  // nothing left beside it
  EXPECT_NE(draw().find("</svg>"), std::string::npos);
}

TEST_F(DcompReports, AnUnwritableDiagramIsWarnedAboutAndTheComparisonGoesOn) {
  dcomp_run.outdir = dir.path("no/such/dir/");
  run("");
  window.shown.clear();
  draw_difmat();
  EXPECT_TRUE(mentions(window.lines(), "Can't open file \"matrix_differences.svg\" for writing")) << window.all();
  EXPECT_FALSE(std::filesystem::exists(dir.path("no")));
}

TEST_F(DcompReports, ScoringDifferenceTables) {
  show_scoring_diffs = 0;
  window.shown.clear();
  extra_report_scoring_diffs();
  EXPECT_EQ(window.all(), "");
  show_scoring_diffs = 1;
  extra_report_scoring_diffs();
  const std::vector<std::string> want = {
      "",
      "",
      "Number of cell-scoring differences in one&<x>",
      "and two, per character:",
      "",
      "  Character name                                    numbers   Total  Scores Missing/Not",
      "",
      // A and B only (F is only in the first dataset): B's missing cell in 3
      "  a<b&c's                                             0-0        1     0    1",
      "  x                                                   1-1        1     1    0",
      "",
      "",
      "Number of cell-scoring differences in one&<x>",
      "and two, per taxon:",
      "",
      "    Taxon                                               Total Scores Missing/Not",
      "",
      // each pair counted from both of its members
      "    A                                                       2     2     0",
      "    B                                                       2     0     2",
      "",
      "",
      "Minimum scoring differences, for unmatched taxa",
      "(total/actual scores; * = mutual best matches)",
      "",
      "       F",
      "         |",
      "       *2/0     D",
  };
  EXPECT_EQ(window.lines(), want);
}

TEST_F(DcompReports, ClosestTaxaMarkMutualBestMatches) {
  // 100 characters in each dataset; U only in the first, G and H added by
  // the second, both T cells away from U: U's best is G, the earlier.
  struct Case {
    int t;
    const char* g_row;
  };
  const Case cases[] = {{7, "       *7/7     G"}, {42, "      *42/42    G"}, {100, "     *100/100   G"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    std::string first(100, '0'), none(100, '?');
    std::string second = std::string(static_cast<size_t>(c.t), '1') + std::string(static_cast<size_t>(100 - c.t), '0');
    run("xread 200 4\nS " + first + second + "\nU " + first + none + "\nG " + none + second + "\nH " + none + second +
        "\n;");
    ASSERT_EQ(nc, 200) << window.all();
    firstax = 2;
    firstnc = 100;
    secnc = 100;
    chartochar.assign(200, -1);
    for (int i = 0; i < 100; ++i) chartochar[i] = 100 + i, chartochar[100 + i] = i;
    taxuniquetoa = {1u << 1};
    taxuniquetob = {states({2, 3})};
    show_scoring_diffs = 1;
    window.shown.clear();
    extra_report_scoring_diffs();
    const std::vector<std::string> lines = window.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], c.g_row);
    EXPECT_EQ(lines.back(), fmt("     %4i/%-4i  H", c.t, c.t));
  }
}

TEST_F(DcompReports, DifferenceCodes) {
  typeofdiff = {
      DIFF_CELLS | DIFF_WEIGHT, DIFF_STATE_ORDER | DIFF_ADDITIVITY | DIFF_MISSING, 0, DIFF_CELLS | DIFF_WEIGHT, 0, 0};
  const char* want[] = {"c  w ", " ao m", "     "};
  for (int c = 0; c < 3; ++c) {
    window.shown.clear();
    showthedifftype(c);
    EXPECT_EQ(window.all(), want[c]) << c;
  }
}

TEST_F(DcompReports, SynapomorphyTagTexts) {
  const Keep<int> names(Namesize, 2048);
  const std::string n0 = truncnam(0), n1 = truncnam(1), n2 = truncnam(2), n5 = truncnam(5);
  // Columns 0 and its partner 3, 1 without its partner, 2 and 5 without one.
  const uint32_t group = states({0, 1, 2, 3, 5});
  EXPECT_EQ(apolis_text(&group, false), "0=0:" + n0 + "\\<1:" + n1 + "\\<2:" + n2 + "\\>2:" + n5);
  EXPECT_EQ(apolis_text(&group, true),
            "(0,0,0)/{0,0,0}0=0:" + n0 + "\\{255,0,0}1:" + n1 + "\\{255,0,0}2:" + n2 + "\\{0,0,255}2:" + n5);
  const uint32_t second_only = states({4});
  EXPECT_EQ(apolis_text(&second_only, false), std::string(">1:") + truncnam(4));
  const uint32_t nothing = 0;
  EXPECT_EQ(apolis_text(&nothing, false), "NoSynaps");
  EXPECT_EQ(apolis_text(&nothing, true), "(160,160,0)/NoSynaps");
  // A small tag: the list ends before an entry when the text so far and 32
  // bytes reach Namesize - 1, and never passes Namesize - 1 bytes.
  const std::string full = apolis_text(&group, false);
  std::vector<std::string> entries;
  for (size_t at = 0, next; at <= full.size(); at = next + 1) {
    next = full.find('\\', at);
    if (next == std::string::npos) next = full.size();
    entries.push_back(full.substr(at, next - at));
  }
  for (int size = 20; size <= 80; ++size) {
    const Keep<int> small(Namesize, size);
    std::string want;
    for (size_t i = 0; i < entries.size(); ++i) {
      const std::string piece = std::string(i ? "\\" : "") + entries[i];
      if (want.size() + 32 >= static_cast<size_t>(size - 1) ||
          want.size() + piece.size() > static_cast<size_t>(size - 1))
        break;
      want += piece;
    }
    const std::string got = apolis_text(&group, false);
    EXPECT_EQ(got, want.empty() ? "NoSynaps" : want) << size;
    EXPECT_LE(got.size(), static_cast<size_t>(size - 1));
  }
}

TEST_F(DcompReports, TagTreeFilesStayInTheOutputDirectory) {
  struct Case {
    const char* outdir;
    const char* x;
    const char* y;
    const char* command;  // "" refused
  };
  const Case cases[] = {
      {"", "one", "two", "ttag &one-not-two.svg color thick 4 fonts 12;"},
      {"out dir/", "my data", "two", "ttag &out^dir/my^data-not-two.svg color thick 4 fonts 12;"},
      {"", "..", "x", "ttag &..-not-x.svg color thick 4 fonts 12;"},
      {"", "a/../../b", "x", ""},
      {"", "a;quit", "x", ""},
      {"", "x", "a^b", ""},
      {"in;dir/", "x", "y", ""},
      {"", "x", "it's", ""},
  };
  for (const Case& c : cases) {
    dcomp_run.outdir = c.outdir;
    EXPECT_EQ(tag_svg_command(c.x, c.y), c.command) << c.outdir << c.x << " " << c.y;
  }
}

TEST_F(DcompReports, RowsOfTheFavouringReport) {
  dcomp_run.name1 = "first";   // w1 = 10
  dcomp_run.name2 = "second";  // w2 = 11
  typeofdiff = {DIFF_CELLS | DIFF_WEIGHT, DIFF_MISSING, 0, DIFF_CELLS | DIFF_WEIGHT, DIFF_MISSING, 0};
  neutral_fits();
  complens[0] = {1, 5, 2, 6};  // favours the first's trees by 3
  complens[3] = {4, 0, 4, 1};  // its partner the second's by 3
  complens[1] = {7, 2, 8, 3};  // the second's by 4; its partner neither
  complens[2] = {1, 9, 1, 9};  // weightless
  charcodes[2].weight = 0;
  complens[5] = {0, 3, 1, 3};  // the second dataset's own: the first's by 2
  window.shown.clear();
  report_tree_interactions();
  const std::vector<std::string> want = {
      "",
      "Characters favoring tree(s) in first",
      "",
      "        first     second        Step Diff",
      "c  w        0                       3        a<b&c's",
      "                      2              ,2",
      "",
      "Characters favoring tree(s) in second",
      "",
      "        first     second        Step Diff",
      "c  w                  0              ,3      a<b&c's",
      "    m       1                       4        x",
      "",
  };
  std::vector<std::string> got = window.lines();
  // The tag trees that follow are not drawn here (no consensus trees).
  EXPECT_EQ(got, want);
}

}  // namespace

namespace {

// The taxa below node v of a parent-array tree (bit t = taxon t).
uint32_t taxa_below(const std::vector<int>& tree, int v) {
  uint32_t set = 0;
  for (int t = 0; t < nt; ++t)
    for (int u = t; tree[u] && u != nt; u = tree[u])
      if (tree[u] == v) set |= 1u << t;
  return set;
}

TEST_F(DcompReports, GroupsTheOtherConsensusLacksGetTheirSynapomorphies) {
  // D is absent from the second tree: groups are matched without it. The
  // group (B F D) then equals (B F) of the other tree, but on pruned trees
  // it holds only one part with taxa of every tree, so it keeps its list.
  run("tread (A ((B F) D)) * (A (B F));\nttag*0;");
  ASSERT_EQ(trees_in_mem, 2) << window.all();
  ASSERT_TRUE(txtdatin && txtrmsg) << window.all();
  const std::vector<int> x(mem_tree[0], mem_tree[0] + nodz), y(mem_tree[1], mem_tree[1] + nodz);
  int bfd = -1, bf = -1;
  for (int v = nt + 1; v < x[nt]; ++v) {
    if (taxa_below(x, v) == states({1, 2, 3})) bfd = v;
    if (taxa_below(x, v) == states({1, 2})) bf = v;
  }
  ASSERT_TRUE(bfd > nt && bf > nt);
  dcomp_run.apocells = 1;
  const std::vector<uint32_t> lists(static_cast<size_t>(nt), states({0, 3}));
  struct Case {
    int complete;
    bool coloured;
    bool bfd_listed;
  };
  const Case cases[] = {{1, false, false}, {0, false, true}, {1, true, false}, {0, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "complete " << c.complete << " coloured " << c.coloured);
    complete_the_trees = c.complete;
    tag_exclusive_groups(x, y, lists, c.coloured);
    const std::string list = apolis_text(&lists[0], c.coloured), shared = c.coloured ? "(0,0,0)" : "";
    EXPECT_EQ(txtrmsg[bf], shared);
    EXPECT_EQ(txtrmsg[bfd], c.bfd_listed ? list : shared);
    EXPECT_EQ(dcomp_run.taxisperm, (std::vector<unsigned char>{0, 0, 0, 1}));
  }
}

}  // namespace
