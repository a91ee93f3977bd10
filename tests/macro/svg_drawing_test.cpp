// The pens and drawing operations of SVG drawings, and the projection of
// three-dimensional points: each operation's element as written into a file,
// the projection against the rotation it stands for, and pages of landmark
// boxes drawn by a real browser.
#include "macro/svg_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/core.h"
#include "landmarks/landmarks.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"
#include "tests/support/test_session.h"

namespace {

// Rests on the shell's "command -v", which prints nothing for a program it cannot find, so empty
// output means it is absent.
bool drawing_on_path(const char* program) { return !shell(std::string("command -v ") + program).empty(); }

// The fixture lends its own file to the global svg_drawing, where the drawing calls find their
// output. Tests that run whole commands set that pointer to null first, so that the fixture's file
// takes no part in them.
class SvgDrawingTest : public QuietInterpreterTest {
 protected:
  ScratchDir dir;
  CheckedFile file;

  void SetUp() override {
    QuietInterpreterTest::SetUp();
    // If the file cannot be opened, the assertion ends SetUp here and the global pointer is not
    // set to it.
    ASSERT_TRUE(file.open(dir.path("d.svg"), "SVG file"));
    svg_drawing.SVG_fp = &file;
    svg_drawing.black_and_white = 0;
  }
  void TearDown() override {
    // The global outlives this fixture and its file member. Without the reset, the next test would
    // begin with a pointer to a destroyed object.
    svg_drawing.SVG_fp = nullptr;
    file.give_up();
    QuietInterpreterTest::TearDown();
  }
  // Writes through body into a fresh file and hands back the text.
  template <class F>
  std::string drawn(F body) {
    // Drops what an earlier call wrote, so each result holds only the output of its own body.
    // SVG_fp needs no update, because the same CheckedFile object is opened again.
    file.give_up();
    // The page is read back by its path while the file is still open, which is why it is written
    // in place and flushed before reading. The check is an EXPECT because gtest's ASSERT macros
    // cannot be used in a function that returns a value.
    EXPECT_TRUE(file.open(dir.path("d.svg"), "SVG file", CheckedFile::Mode::InPlace));
    body();
    file.flush();
    return file_text(dir.path("d.svg"));
  }
  // With both angles zero, a point keeps its scaled x and y and depth has no effect on the page.
  // With factors of 1, no shifts, gloxmin 0 and gloymax 10, the point (3, 4, 0) lands at x 3, y 6.
  // The angles are globals that another test may have changed, so a test that needs the flat view
  // must call this.
  static void identity_view() {
    tilt = 0;
    rot = 0;
    change_tilt_rot();
  }
};

TEST_F(SvgDrawingTest, PensInColourAndInBlackAndWhite) {
  struct Case {
    int pen;
    // Both strings hold only what follows the common head of the line element. Pen 7, for
    // instance, is red with width 1 in colour, but grey with width 5 in black and white.
    const char* colour;
    const char* bw;
  };
  const char* head = "<line x1=\"1\" y1=\"2\" x2=\"3\" y2=\"4\" ";
  const Case cases[] = {
      {1, "stroke-width=\"2\" stroke=\"rgb(0,0,0)\" />", "stroke-width=\"3\" stroke=\"rgb(0,0,0)\" />"},
      {2, "stroke-width=\"1\" stroke=\"rgb(160,160,160)\" />", "stroke-width=\"1\" stroke=\"rgb(160,160,160)\" />"},
      {3, "stroke-width=\"1\" stroke=\"rgb(0,0,0)\" />", "stroke-width=\"1\" stroke=\"rgb(0,0,0)\" />"},
      {7, "stroke-width=\"1\" stroke=\"rgb(255,0,0)\" />", "stroke-width=\"5\" stroke=\"rgb(100,100,100)\" />"},
      {8, "stroke-width=\"1\" stroke-dasharray=\"2,2\"  stroke=\"gray\" />",
       "stroke-width=\"5\" stroke-dasharray=\"3,2\"  stroke=\"gray\" />"},
      {9, "stroke-width=\"1\" stroke-dasharray=\"2,2\"  stroke=\"gray\" />",
       "stroke-width=\"5\" stroke-dasharray=\"3,2\"  stroke=\"gray\" />"},
      {10, "stroke-width=\"1\" stroke=\"rgb(0,0,255)\" />", "stroke-width=\"3\" stroke=\"rgb(160,160,160)\" />"},
      {11, "stroke-width=\"2\" stroke=\"rgb(0,255,0)\" />", "stroke-width=\"3\" stroke=\"rgb(160,160,160)\" />"},
      {12, "stroke-width=\"2\" stroke=\"rgb(100,100,100)\" />", "stroke-width=\"2\" stroke=\"rgb(100,100,100)\" />"},
  };
  for (const Case& c : cases)
    for (int bw = 0; bw < 2; ++bw) {
      // The mode is set before the pen is chosen, so both the choice and the drawing happen under
      // it.
      svg_drawing.black_and_white = bw;
      const std::string text = drawn([&] {
        SVG_SetPen(c.pen);
        SVG_MoveToEx(1, 2);
        SVG_LineTo(3, 4);
      });
      EXPECT_EQ(text, std::string(head) + (bw ? c.bw : c.colour) + "\n") << "pen " << c.pen << " bw " << bw;
    }
  // Pens 4 and 6 are tested apart from the table because they are checked through circles. In
  // black and white they share a radius of 4 and differ only in shade.
  svg_drawing.black_and_white = 1;
  EXPECT_EQ(drawn([] {
              SVG_SetPen(4);
              SVG_Circle(5, 6);
              SVG_SetPen(6);
              SVG_Circle(7, 8);
            }),
            "<circle cx=\"5\" cy=\"6\" r=\"4\" stroke=\"black\" fill=\"black\" />\n"
            "<circle cx=\"7\" cy=\"8\" r=\"4\" stroke=\"gray\" fill=\"gray\" />\n");
  svg_drawing.black_and_white = 0;
  EXPECT_EQ(drawn([] {
              SVG_SetPen(4);
              SVG_Circle(5, 6);
              // Radius first, then red, green and blue. This replaces the style pen 4 had set, so
              // the second circle has radius 3 and no stroke.
              SVG_SetCircle(3, 1, 2, 3);
              SVG_Circle(7, 8);
              // Expected to add nothing: the text ends with the second circle.
              SVG_TextOut();
            }),
            "<circle cx=\"5\" cy=\"6\" r=\"2\" stroke=\"red\" fill=\"red\" />\n"
            "<circle cx=\"7\" cy=\"8\" r=\"3\" fill=\"rgb(1,2,3)\" />\n");
}

// SVG_LineTo leaves the current point where SVG_MoveToEx put it, so the second line starts at
// 10,20 again and not at 30,40. Drawing a chain takes a move before each segment.
TEST_F(SvgDrawingTest, LinesFanOutFromTheCurrentPoint) {
  EXPECT_EQ(drawn([] {
              SVG_SetPen(3);
              SVG_MoveToEx(10, 20);
              SVG_LineTo(30, 40);
              SVG_LineTo(50, 60);
            }),
            "<line x1=\"10\" y1=\"20\" x2=\"30\" y2=\"40\" stroke-width=\"1\" stroke=\"rgb(0,0,0)\" />\n"
            "<line x1=\"10\" y1=\"20\" x2=\"50\" y2=\"60\" stroke-width=\"1\" stroke=\"rgb(0,0,0)\" />\n");
}

// The projection is the box scaled, turned by rot about the vertical axis
// and tipped by tilt: compared with that rotation written out by hand.
TEST_F(SvgDrawingTest, ProjectionTurnsAndTipsTheBox) {
  // The three factors and the two shifts all differ, so a mix-up of axes shows in the results.
  SvgDrawing& d = svg_drawing;
  d.gloxmin = -1;
  d.gloymax = 3;
  d.glozmin = 0.5;
  d.gfactorx = 2;
  d.gfactory = 3;
  d.gfactorz = 4;
  d.linexshif = 100;
  d.lineyshif = 200;
  const double points[][3] = {{0, 0, 0}, {1.5, -2, 3}, {-4, 7, 0.25}};
  for (const auto& angles : {std::pair{0, 0}, {60, 30}, {90, 90}, {45, 10}}) {
    tilt = angles.first;
    rot = angles.second;
    // Must follow the assignment of both angles and come before the projections that are to use
    // them.
    change_tilt_rot();
    const double t = tilt * M_PI / 180, r = rot * M_PI / 180;
    for (const auto& p : points) {
      // x and z are measured from their minimum, but y down from its maximum, as page y grows
      // downwards. The point (1.5, -2, 3) gives a = 5, b = 15, c = 10: with no rotation that is x
      // 105, y 215, depth -10, and with both angles at 90 it is x 85, y 190, depth 5.
      const double a = (p[0] - d.gloxmin) * d.gfactorx, b = (d.gloymax - p[1]) * d.gfactory,
                   c = (p[2] - d.glozmin) * d.gfactorz;
      const SvgProjected s = SVG_project_3d(p[0], p[1], p[2]);
      EXPECT_NEAR(s.x, std::cos(r) * a - std::sin(r) * b + 100, 1e-9);
      EXPECT_NEAR(s.y, std::cos(t) * (std::sin(r) * a + std::cos(r) * b) - std::sin(t) * c + 200, 1e-9);
      EXPECT_NEAR(s.depth, std::sin(t) * (std::sin(r) * a + std::cos(r) * b) - std::cos(t) * c, 1e-9);
    }
  }
}

TEST_F(SvgDrawingTest, MissingPointsAreWrittenFarOutside) {
  identity_view();
  SvgDrawing& d = svg_drawing;
  d.gloxmin = 0;
  d.gloymax = 10;
  d.glozmin = 0;
  d.gfactorx = d.gfactory = d.gfactorz = 1;
  d.linexshif = d.lineyshif = 0;
  EXPECT_EQ(drawn([] {
              SVG_SetPen(3);
              // Page values are cut towards zero: 1.9 becomes 1, and 10 - 2.5 = 7.5 becomes 7. The
              // missing end gets x -1000001 and repeats the y of the first end, so it is 7 and not
              // 10.
              SVG_line3d(1.9, 2.5, 0, SVG_MISSING, 0, 0);
              // Labels stand 4 to the right of and 4 below their point: (3, 4) projects to 3,6 and
              // is written at 7,10. A missing point has no earlier one to take y from, so it
              // counts as 0 and the label is written at y 4.
              SVG_nodenum_3d(7, 3, 4, 0);
              SVG_nodenum_3d(8, SVG_MISSING, 4, 0);
            }),
            "<line x1=\"1\" y1=\"7\" x2=\"-1000001\" y2=\"7\" stroke-width=\"1\" stroke=\"rgb(0,0,0)\" />\n"
            "<text x=\"7\" y=\"10\" stroke-width=\"1\" font-family=\"Verdana\" font-size=\"6\">7 </text>\n"
            "<text x=\"-999997\" y=\"4\" stroke-width=\"1\" font-family=\"Verdana\" font-size=\"6\">8 </text>\n");
  // The negative y values give page y 20, 40 and 80 after subtraction from 10. The missing third
  // corner takes the 40 of the corner before it, so the polygon still has four points.
  const SvgPoint3 quad[4] = {{10, -10, 0}, {30, -30, 0}, {SVG_MISSING, 0, 0}, {70, -70, 0}};
  EXPECT_EQ(drawn([&] { SVG_quad_3d(quad, 200, 200, 200); }),
            "<polygon points=\"10,20 30,40 -1000001,40 70,80\" fill=\"rgb(200,200,200)\" "
            "stroke=\"rgb(100,100,100)\" stroke-width=\"2\" />\n");
}

TEST_F(SvgDrawingTest, PageCoordinatesStayWithinAnInt) {
  EXPECT_EQ(svg_page(1e300), 2147483647);
  // The lowest int is written as a subtraction because 2147483648 alone does not fit an int
  // literal.
  EXPECT_EQ(svg_page(-1e300), -2147483647 - 1);
  // NaN gives the same far-outside value as the x of a missing point.
  EXPECT_EQ(svg_page(NAN), -1000001);
  EXPECT_EQ(svg_page(-2.7), -2);
}

// A page that cannot be written whole leaves the file it was to replace as it
// was, and the command fails.
TEST_F(SvgDrawingTest, AFailedWriteLeavesTheOldPage) {
  // Drops the pointer set in SetUp, so that the last check of this test tells what the command
  // left behind.
  svg_drawing.SVG_fp = nullptr;
  run("proc " + std::string(XOL_SOURCE_DIR) + "/tests/macro/scripts/lmbox_pages/data.xol;");
  const std::string page = dir.write("page.svg", "old");
  // The counter is compared with its value just before the command, so errors counted earlier do
  // not matter.
  const int errors = errors_caught;
  {
    // The full disk lasts only for this block and is over before the page is read back.
    DiskFullAt full(300);
    run("lmbox " + page + " 0 0;");
  }
  EXPECT_EQ(file_text(page), "old");
  EXPECT_GT(errors_caught, errors);
  EXPECT_EQ(svg_drawing.SVG_fp, nullptr);
}

// Pages of landmark boxes, flat and projected, and a chart of three arrays
// drawn by a browser; the
// screenshots are left in test_artifacts/ of the test's working directory.
TEST_F(SvgDrawingTest, ABrowserDrawsLandmarkPages) {
  if (!drawing_on_path("chromium"))
    GTEST_SKIP() << "chromium is not installed (Debian package chromium): no browser to draw with";
  if (!drawing_on_path("identify")) GTEST_SKIP() << "identify is not installed (Debian package imagemagick)";
  svg_drawing.SVG_fp = nullptr;
  const std::string data = std::string(XOL_SOURCE_DIR) + "/tests/macro/scripts/lmbox_pages/data.xol";
  run("proc " + data + ";");
  std::filesystem::create_directories("test_artifacts");
  for (const char* page : {"flat", "deep"}) {
    const std::string svg = dir.path(std::string(page) + ".svg");
    const std::string png = std::filesystem::absolute(std::string("test_artifacts/lmbox_") + page + ".png");
    run(std::string("lmbox ") + svg + " 0 " + (page[0] == 'f' ? "0" : "1") + " lines +gnsd tilt 20-80/3 rot 10-70;");
    // The folder outlives the test, so a screenshot of an earlier run could otherwise pass for a
    // new one when the browser fails.
    std::filesystem::remove(png);
    shell("timeout 120 chromium --headless --no-sandbox --disable-gpu --window-size=1100,900 --screenshot=" + png +
          " file://" + svg + " 2>/dev/null");
    ASSERT_FALSE(file_text(png).empty()) << "no screenshot of " << page;
    // A blank page would have a single colour. If identify prints no number, atoi gives 0 and the
    // check fails too.
    EXPECT_GT(std::atoi(shell("identify -format %k " + png).c_str()), 3) << page;
  }
  // A chart of three arrays: two views with faces, grids and symbols.
  const std::string chart = dir.path("chart.svg");
  const std::string png = std::filesystem::absolute("test_artifacts/chart_3d.png");
  // The chart is opened by "var !" with a file name and completed by the last "var !", so the
  // browser can only be started after this run. The angle brackets in the title must be escaped
  // for the page to parse as XML.
  run("macro=;var: xs[10] ys[10] zs[10];loop 0 9 set xs[#1] #1; set ys[#1] (#1*#1)/10; set zs[#1] 10-#1; stop "
      "var\\ 300 300/20 x 2 x 1;var ! " +
      chart +
      " <views>;var | (60) + 0 [0 10/2 5] 0 0 xs ys zs 6 [255 0 0] : 5 8 {0 0 255} : 10 ;var != 1;"
      "var | (30) * (250 0 100) 0 0 0 xs ys zs 3 /0 128 0/;var ! ;");
  std::filesystem::remove(png);
  shell("timeout 120 chromium --headless --no-sandbox --disable-gpu --window-size=800,400 --screenshot=" + png +
        " file://" + chart + " 2>/dev/null");
  ASSERT_FALSE(file_text(png).empty()) << "no screenshot of the chart";
  EXPECT_GT(std::atoi(shell("identify -format %k " + png).c_str()), 3);
}

}  // namespace
