// The landmark boxes drawn into image and SVG surfaces: where the points of
// a box land (against the scaling and projection computed here), the grid,
// the pens of points and lines taken from the ancestor, the depth order of
// 3-D boxes, boxes left out, coordinates with no range, and the settings
// that the viewer's keys change.
#include "gui/drawing/landmark_diagrams.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "landmarks/landmarks.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

// A tree of three terminals: the root 3 has terminal 0 and node 4, whose
// children are terminals 1 and 2. Every node lies on one row, 150 pixels
// apart, so that no two boxes meet.
struct SmallTree {
  std::vector<int> anc{3, 4, 4, 5, 3};
  std::vector<int> lef{-1, -1, -1, 0, 1};
  std::vector<int> sis{4, 2, -1, -1, -1};
  std::vector<int> xpos{100, 250, 400, 550, 700};
  std::vector<int> ypos{100, 100, 100, 100, 100};
  std::vector<unsigned char> show{1, 1, 1, 1, 1};
  std::vector<int> shrink{-1, -1, -1, -1, -1};
  LandmarkTree view() {
    LandmarkTree t;
    t.tree = anc.data();
    t.nt = 3;
    t.xpos = xpos.data();
    t.ypos = ypos.data();
    t.lef = lef.data();
    t.sis = sis.data();
    t.show_the_landmarks = show.data();
    t.shrinkthenod = shrink.data();
    return t;
  }
};

// One configuration of the given points at every node (x, y, z each).
LandmarkPoints config_of(int points, const std::vector<std::vector<double>>& at_node) {
  LandmarkPoints p;
  p.charsize = points;
  p.nodes = static_cast<int>(at_node.size());
  p.config.assign(static_cast<size_t>(points), 0);
  p.positions.resize(3 * static_cast<size_t>(points) * p.nodes);
  for (int v = 0; v < p.nodes; ++v)
    for (int i = 0; i < points; ++i)
      for (int k = 0; k < 3; ++k)
        p.positions[3 * (static_cast<size_t>(i) * p.nodes + v) + k] = at_node[v][3 * static_cast<size_t>(i) + k];
  return p;
}

constexpr double M = LAND_POINT_MISSING;

struct Rgb {
  int r = 0, g = 0, b = 0, a = 0;
};

// An image the diagram is drawn into, transparent before.
class Image {
 public:
  Image(int w, int h) : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr_(cairo_create(surface_)) {}
  ~Image() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  cairo_t* cr() const { return cr_; }
  Rgb at(int x, int y) {
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    const uint32_t px = *reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x);
    return {static_cast<int>(px >> 16 & 255), static_cast<int>(px >> 8 & 255), static_cast<int>(px & 255),
            static_cast<int>(px >> 24)};
  }
  bool red(int x, int y) {
    const Rgb c = at(x, y);
    return c.a == 255 && c.r > 200 && c.g < 80 && c.b < 80;
  }
  bool grey(int x, int y) {
    const Rgb c = at(x, y);
    return c.a == 255 && c.r > 90 && c.r < 170 && std::abs(c.r - c.g) < 12 && std::abs(c.r - c.b) < 12;
  }
  bool white(int x, int y) {
    const Rgb c = at(x, y);
    return c.a == 255 && c.r > 240 && c.g > 240 && c.b > 240;
  }
  // Some pixel of the two rows (columns) around a one-pixel line is dark.
  bool dark_row(int x, int y) { return dark(at(x, y - 1)) || dark(at(x, y)); }
  bool dark_column(int x, int y) { return dark(at(x - 1, y)) || dark(at(x, y)); }
  void save(const std::string& name) {
    std::filesystem::create_directories(std::string(XOL_ARTIFACTS) + "/drawing");
    cairo_surface_write_to_png(surface_, (std::string(XOL_ARTIFACTS) + "/drawing/" + name).c_str());
  }

 private:
  static bool dark(const Rgb& c) { return c.a > 100 && c.r < 140 && c.g < 140 && c.b < 140; }
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// Every display switch off, a fresh drawing state, and the view straight on.
class LandmarkDiagramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    landdraw = LandDrawing{};
    draw_frontal_landmarks_last = show_connectors = show_descendant_states = display_the_frame = display_the_grid =
        showlines = show_numbers = show_ances_config = show_apolines = show_user_connectors = 0;
    set_tiltrot(0, 0);
    change_tilt_rot();
  }
  void box(double xlo, double xhi, double ylo, double yhi, double zlo = 0, double zhi = 0) {
    landdraw.gloxmin = xlo, landdraw.gloxmax = xhi, landdraw.gloymin = ylo, landdraw.gloymax = yhi;
    landdraw.glozmin = zlo, landdraw.glozmax = zhi;
  }
  SmallTree tree;
};

// 2-D: a point lies (x - xmin) * scale right of the box's left edge and
// (y - ymin) * scale above its bottom, the scale the smaller of the two axes';
// a terminal that lacks a point shows it grey at its ancestor's position.
TEST_F(LandmarkDiagramTest, TwoDimensionalPointsLandWhereTheScaleSays) {
  landdraw.lboxwid = landdraw.lboxhei = 80;
  landdraw.hpointpensz = 3;
  change_brush_size(0);
  box(0, 10, 0, 5);  // scales 8 and 16: the box uses 8
  const double pts[5][9] = {{0, 0, 0, 10, 5, 0, 5, 2.5, 0},
                            {0, 0, 0, M, 0, 0, 7, 1, 0},
                            {1, 1, 0, 2, 2, 0, 3, 3, 0},
                            {4, 4, 0, 6, 1, 0, 2, 2, 0},
                            {9, 4, 0, 3, 3, 0, 1, 4, 0}};
  std::vector<std::vector<double>> at;
  for (const auto& row : pts) at.emplace_back(row, row + 9);
  const LandmarkScene scene{tree.view(), config_of(3, at)};
  Image img(800, 200);
  draw_landmark_boxes(scene, img.cr());
  img.save("landmark_2d_points.png");
  EXPECT_EQ(landdraw.gfactor, 8);
  const double g = 8;
  for (int v = 0; v < 5; ++v) {
    const int x0 = tree.xpos[v] - 40, yb = tree.ypos[v] + 40;
    for (int i = 0; i < 3; ++i) {
      const double* p = &pts[v][3 * i];
      const bool missing = p[0] == M;
      if (missing) p = &pts[tree.anc[v]][3 * i];
      const int px = x0 + static_cast<int>(p[0] * g), py = yb - static_cast<int>(p[1] * g);
      if (missing)
        EXPECT_TRUE(img.grey(px, py)) << "node " << v << " point " << i;
      else
        EXPECT_TRUE(img.red(px, py)) << "node " << v << " point " << i;
    }
    EXPECT_TRUE(img.white(x0 + 78, yb - 78)) << "box of node " << v;  // a corner far from every point
  }
}

// 3-D: with tilt and rotation 0 the smallest corner of the coordinates lies
// at (reference x - half a box, reference y + half a box), larger x further
// right, larger y higher, and z does not move a point; under tilt 60 and
// rotation 30 every point lies where the two rotations, computed here from
// the angles, put it.
TEST_F(LandmarkDiagramTest, ThreeDimensionalPointsFollowTheProjection) {
  landdraw.landtree3d = 1;
  landdraw.lboxwid = landdraw.lboxhei = 60;
  landdraw.hpointpensz = 3;
  change_brush_size(0);
  box(0, 6, 0, 6, 0, 6);  // scale 10
  const std::vector<double> pts{0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 5, 6, 6, 6};
  const std::vector<std::vector<double>> at(5, pts);
  const LandmarkScene scene{tree.view(), config_of(5, at)};
  struct Case {
    int tilt, rot;
  };
  for (const Case c : {Case{0, 0}, Case{60, 30}, Case{25, 80}}) {
    set_tiltrot(c.tilt, c.rot);
    change_tilt_rot();
    Image img(800, 250);
    draw_landmark_boxes(scene, img.cr());
    img.save("landmark_3d_tilt" + std::to_string(c.tilt) + "_rot" + std::to_string(c.rot) + ".png");
    const double t = c.tilt * std::numbers::pi / 180, r = c.rot * std::numbers::pi / 180;
    for (int v = 0; v < 5; ++v) {
      const int xshif = tree.xpos[v], yshif = tree.ypos[v] + 30, w = 60, h = 30;
      for (int i = 0; i < 5; ++i) {
        const double* p = &pts[3 * static_cast<size_t>(i)];
        const double a = w - static_cast<int>(p[0] * 10), b = static_cast<int>(p[1] * 10), cc = p[2] * 10;
        const double v0 = w - a, v1 = w - b, v2 = cc;
        const double p0 = std::cos(r) * v0 - std::sin(r) * v1, p1 = std::sin(r) * v0 + std::cos(r) * v1, p2 = v2;
        const double sx = xshif - h + p0, sy = yshif - h + (std::cos(t) * p1 - std::sin(t) * p2);
        EXPECT_TRUE(img.red(static_cast<int>(std::floor(sx)), static_cast<int>(std::floor(sy))))
            << "tilt " << c.tilt << " rot " << c.rot << " node " << v << " point " << i;
        if (c.tilt == 0 && c.rot == 0 && i == 0) {
          EXPECT_EQ(sx, xshif - w / 2);
          EXPECT_EQ(sy, yshif + w / 2);
        }
      }
    }
  }
  // The view angles are written above the drawing.
  Image img(800, 250);
  draw_landmark_boxes(scene, img.cr());
  bool text = false;
  for (int x = 600; x < 700 && !text; ++x)
    for (int y = 10; y < 28 && !text; ++y) text = img.dark_row(x, y);
  EXPECT_TRUE(text);
}

// The 2-D grid: horizontal lines from the bottom a step of height / (cells -
// 1) apart and vertical lines from the left edge; with one cell, the bottom
// and the left line only.
TEST_F(LandmarkDiagramTest, TwoDimensionalGrid) {
  landdraw.lboxwid = landdraw.lboxhei = 40;
  display_the_grid = 1;
  box(0, 1, 0, 1);
  struct Case {
    int cells;
    std::vector<int> rows, columns;  // offsets above the bottom, right of the left edge
    std::vector<int> empty_rows, empty_columns;
  };
  const Case cases[] = {{1, {0}, {0}, {20, 39}, {20, 39}},
                        {3, {0, 20}, {0, 20}, {10, 30}, {10, 30}},
                        {5, {0, 10, 20, 30}, {0, 10, 20, 30}, {5, 35}, {5, 35}}};
  for (const Case& c : cases) {
    LandmarkPoints pts = config_of(1, std::vector<std::vector<double>>(5, {M, 0, 0}));
    pts.landcells = c.cells;
    const LandmarkScene scene{tree.view(), pts};
    Image img(800, 200);
    fill_landmark_box_gtk(scene, 0, img.cr(), 0);
    const int x0 = 80, yb = 120;
    for (int r : c.rows) EXPECT_TRUE(img.dark_row(x0 + 15, yb - r)) << c.cells << " cells, row " << r;
    for (int k : c.columns) EXPECT_TRUE(img.dark_column(x0 + k, yb - 15)) << c.cells << " cells, column " << k;
    for (int r : c.empty_rows) EXPECT_TRUE(img.white(x0 + 15, yb - r - 1)) << c.cells << " cells, row " << r;
    for (int k : c.empty_columns) EXPECT_TRUE(img.white(x0 + k + 1, yb - 15)) << c.cells << " cells, column " << k;
  }
}

// Lines along a row of pixels: all of the colour, or dashed (both the pen's
// grey and white gaps).
enum class Line { Red, Grey, DashedGrey };
Line line_kind(Image& img, int x1, int x2, int y) {
  int red = 0, grey = 0, white = 0;
  for (int x = x1; x <= x2; ++x) {
    red += img.red(x, y);
    grey += img.grey(x, y);
    white += img.white(x, y);
  }
  const int n = x2 - x1 + 1;
  if (red == n) return Line::Red;
  if (grey == n) return Line::Grey;
  if (grey > 0 && white > 0 && grey + white == n) return Line::DashedGrey;
  ADD_FAILURE() << "a line neither plain nor dashed: " << red << " red, " << grey << " grey, " << white << " white of "
                << n;
  return Line::Red;
}

// A terminal lacking point 2 of four in a row: the point is drawn grey at
// its ancestor's position; in 2-D the lines 1-2 and 2-3 are dashed grey,
// in 3-D the line 2-3 is solid grey and 1-2 red; 0-1 stays red in both.
TEST_F(LandmarkDiagramTest, PointTakenFromTheAncestor) {
  showlines = 1;
  landdraw.lboxwid = landdraw.lboxhei = 100;
  box(0, 10, 0, 10, 0, 10);  // scale 10
  std::vector<std::vector<double>> at(5, {0, 5, 0, 3, 5, 0, 6, 5, 0, 10, 5, 0});
  at[1] = {0, 5, 0, 3, 5, 0, M, 0, 0, 10, 5, 0};  // terminal 1 lacks point 2; its ancestor is node 4
  const LandmarkScene scene{tree.view(), config_of(4, at)};
  {
    Image img(800, 250);
    fill_landmark_box_gtk(scene, 1, img.cr(), 0);
    img.save("landmark_2d_substituted.png");
    const int x0 = 200, y = 100 - 50 + 50;  // the row of the points: bottom 150, 5 units up
    EXPECT_TRUE(img.grey(x0 + 60, y));
    EXPECT_EQ(line_kind(img, x0 + 6, x0 + 24, y), Line::Red);
    EXPECT_EQ(line_kind(img, x0 + 36, x0 + 54, y), Line::DashedGrey);
    EXPECT_EQ(line_kind(img, x0 + 66, x0 + 94, y), Line::DashedGrey);
    // At the ancestor, where nothing is missing, all lines are red.
    Image anc(800, 250);
    fill_landmark_box_gtk(scene, 4, anc.cr(), 0);
    EXPECT_EQ(line_kind(anc, 700 - 50 + 36, 700 - 50 + 54, y), Line::Red);
  }
  {
    landdraw.landtree3d = 1;
    Image img(800, 250);
    fill_landmark_box_gtk(scene, 1, img.cr(), 0);
    img.save("landmark_3d_substituted.png");
    // Straight on, x lies int(x * 10) right of reference - half a box; y 5
    // lies 50 above the box's lowest row.
    const int left = 250 - 50, y = 100 + 50 + 50 - 50;
    EXPECT_TRUE(img.grey(left + 60, y));
    EXPECT_EQ(line_kind(img, left + 6, left + 24, y), Line::Red);
    EXPECT_EQ(line_kind(img, left + 36, left + 54, y), Line::Red);
    EXPECT_EQ(line_kind(img, left + 66, left + 94, y), Line::Grey);
  }
}

// Trajectories: blue from each point to its place at the ancestor (none
// from a point taken from the ancestor), green from an internal node's point
// to its place at each child that has it; the ancestor's configuration in
// grey behind the node's.
TEST_F(LandmarkDiagramTest, TrajectoriesAndSilhouette) {
  landdraw.lboxwid = landdraw.lboxhei = 100;
  box(0, 10, 0, 10);  // scale 10
  std::vector<std::vector<double>> at(5, {1, 1, 0, 9, 1, 0});
  at[1] = {1, 9, 0, M, 0, 0};  // terminal 1: point 0 high, point 1 missing
  at[2] = {5, 5, 0, 9, 9, 0};
  const LandmarkScene scene{tree.view(), config_of(2, at)};
  auto blue = [](const Rgb& c) { return c.a == 255 && c.b > 200 && c.r < 60 && c.g < 60; };
  auto green = [](const Rgb& c) { return c.a == 255 && c.g > 200 && c.r < 60 && c.b < 60; };
  {
    show_apolines = 1;
    Image img(800, 250);
    fill_landmark_box_gtk(scene, 1, img.cr(), 0);
    // Point 0 of terminal 1 at (210, 60), at the ancestor at (210, 140): a blue line between.
    for (int y : {80, 100, 120}) EXPECT_TRUE(blue(img.at(210, y))) << y;
    // Point 1 is taken from the ancestor: no trajectory, a grey point.
    EXPECT_TRUE(img.grey(290, 140));
  }
  {
    show_apolines = 0;
    show_descendant_states = 1;
    Image img(800, 250);
    fill_landmark_box_gtk(scene, 4, img.cr(), 0);
    img.save("landmark_2d_descendants.png");
    // From node 4's point 0 at (660, 140): to child 1's (660, 60), child 2's (700, 100).
    for (int y : {80, 100, 120}) EXPECT_TRUE(green(img.at(660, y))) << y;
    EXPECT_TRUE(green(img.at(680, 120)));
    // Child 1 lacks point 1: only the line to child 2's (740, 60), from (740, 140).
    EXPECT_TRUE(green(img.at(740, 100)));
  }
  {
    show_descendant_states = 0;
    show_ances_config = 1;
    Image img(800, 250);
    fill_landmark_box_gtk(scene, 2, img.cr(), 0);
    // Terminal 2's box: its own points red, its ancestor's in grey.
    EXPECT_TRUE(img.red(400, 100));
    EXPECT_TRUE(img.grey(360, 140));
    EXPECT_TRUE(img.grey(440, 140));
  }
  // Everything on, for a look.
  show_connectors = show_descendant_states = display_the_frame = display_the_grid = showlines = show_numbers =
      show_ances_config = show_apolines = show_user_connectors = 1;
  LandmarkScene all = scene;
  all.points.connectlist = {0, 1};
  for (int dims : {2, 3}) {
    landdraw.landtree3d = dims == 3;
    set_tiltrot(60, 30);
    change_tilt_rot();
    Image img(800, 250);
    draw_landmark_boxes(all, img.cr());
    img.save("landmark_all_" + std::to_string(dims) + "d.png");
  }
}

// Depth order: two points on one spot of the screen (straight on, z does not
// move a point) are drawn nearest last, in the shade of their place in the
// box; with the order off they are drawn in their own order again, red.
TEST_F(LandmarkDiagramTest, DepthOrderDrawsTheNearestLast) {
  landdraw.landtree3d = 1;
  landdraw.lboxwid = landdraw.lboxhei = 60;
  landdraw.hpointpensz = 4;
  change_brush_size(0);
  box(0, 6, 0, 6, 0, 6);
  prepare_landmark_order(2);
  // Point 0 lies deep (z 6: depth key -60), point 1 near (z 0: key 0).
  const std::vector<std::vector<double>> at(5, {3, 3, 6, 3, 3, 0});
  const LandmarkScene scene{tree.view(), config_of(2, at)};
  const int sx = 250 - 30 + 30, sy = 130 - 30 + 30;  // the spot of (3, 3) straight on
  draw_frontal_landmarks_last = 1;
  Image img(800, 250);
  fill_landmark_box_gtk(scene, 1, img.cr(), 0);
  EXPECT_EQ(landdraw.landorder[0], 0);
  EXPECT_EQ(landdraw.landorder[1], 1);
  // The shade of point 1: L = 15 * 3 / 6, K = 15 * (6 - 3) / 6, U = 15 * (0 - -6) / 6.
  const double base = (7.5 + 7.5 + 15) / 4.5 - 2;
  const int v = static_cast<int>(std::pow(base, 1.5));
  const Rgb c = img.at(sx, sy);
  EXPECT_EQ(c.r, std::min(255, 50 + 25 * v));
  EXPECT_EQ(c.g, 5 * v);
  EXPECT_EQ(c.b, 5 * v);

  // Point 0 made near: it is now drawn last, and in its own shade.
  const std::vector<std::vector<double>> swapped(5, {3, 3, 0, 3, 3, 6});
  const LandmarkScene flipped{tree.view(), config_of(2, swapped)};
  Image img2(800, 250);
  fill_landmark_box_gtk(flipped, 1, img2.cr(), 0);
  EXPECT_EQ(landdraw.landorder[0], 1);
  EXPECT_EQ(landdraw.landorder[1], 0);
  EXPECT_EQ(img2.at(sx, sy).r, c.r);

  draw_frontal_landmarks_last = 0;
  Image img3(800, 250);
  fill_landmark_box_gtk(flipped, 1, img3.cr(), 0);
  EXPECT_TRUE(img3.red(sx, sy));
  EXPECT_EQ(img3.at(sx, sy).r, 255);
}

// In 3-D the numbers stand next to their own points (right of and above
// each), in black.
TEST_F(LandmarkDiagramTest, NumbersStandNextToTheirPoints) {
  landdraw.landtree3d = 1;
  landdraw.lboxwid = landdraw.lboxhei = 100;
  show_numbers = 1;
  box(0, 10, 0, 10, 0, 10);
  const std::vector<std::vector<double>> at(5, {0, 0, 0, 8, 8, 0});
  const LandmarkScene scene{tree.view(), config_of(2, at)};
  Image img(800, 300);
  fill_landmark_box_gtk(scene, 0, img.cr(), 0);
  img.save("landmark_3d_numbers.png");
  auto dark_in = [&img](int x1, int x2, int y1, int y2) {
    int n = 0;
    for (int x = x1; x < x2; ++x)
      for (int y = y1; y < y2; ++y) n += img.dark_row(x, y) && !img.red(x, y);
    return n;
  };
  // Point 0 at (50, 200), point 1 at (130, 120); numbers start 2 right of and end 3 above.
  EXPECT_GT(dark_in(52, 62, 185, 197), 3);
  EXPECT_GT(dark_in(132, 142, 105, 117), 3);
  EXPECT_EQ(dark_in(100, 110, 140, 160), 0);
}

// Nodes without a box, nodes hidden in a shrunk clade (also below a hidden
// node) and slots not in the tree get no box; the others do.
TEST_F(LandmarkDiagramTest, BoxesLeftOut) {
  box(0, 1, 0, 1);
  const LandmarkScene base{tree.view(), config_of(1, std::vector<std::vector<double>>(5, {0.5, 0.5, 0}))};
  struct Case {
    const char* what;
    std::vector<unsigned char> show;
    std::vector<int> shrink;
    std::vector<int> anc;
    std::vector<bool> boxed;
  };
  const Case cases[] = {
      {"all", {1, 1, 1, 1, 1}, {-1, -1, -1, -1, -1}, {3, 4, 4, 5, 3}, {1, 1, 1, 1, 1}},
      {"no boxes asked", {0, 1, 0, 1, 1}, {-1, -1, -1, -1, -1}, {3, 4, 4, 5, 3}, {0, 1, 0, 1, 1}},
      {"node 4 hidden", {1, 1, 1, 1, 1}, {-1, -1, -1, -1, -2}, {3, 4, 4, 5, 3}, {1, 0, 0, 1, 0}},
      {"taxon 2 out of the tree", {1, 1, 1, 1, 1}, {-1, -1, -1, -1, -1}, {3, 4, 0, 5, 3}, {1, 1, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    tree.show = c.show;
    tree.shrink = c.shrink;
    tree.anc = c.anc;
    LandmarkScene s = base;
    s.tree = tree.view();
    Image img(800, 200);
    draw_landmark_boxes(s, img.cr());
    for (int v = 0; v < 5; ++v) EXPECT_EQ(img.at(tree.xpos[v] - 10, 95).a == 255, c.boxed[v]) << c.what << " " << v;
  }
  // No points at all: empty boxes, in 2-D and 3-D.
  tree = SmallTree{};
  show_apolines = show_descendant_states = showlines = show_ances_config = show_numbers = 1;
  for (int dims : {2, 3}) {
    landdraw.landtree3d = dims == 3;
    const LandmarkScene empty{tree.view(), {}};
    Image img(800, 200);
    draw_landmark_boxes(empty, img.cr());
    for (int v = 0; v < 5; ++v) EXPECT_EQ(img.at(tree.xpos[v] - 10, 95).a, 255) << dims << "-D, node " << v;
  }
}

// Coordinates with no range and configurations missing at nodes: every
// drawing is finite (no coordinate of the SVG is not a number), with every
// switch on, in 2-D and 3-D, depth order on and off.
TEST_F(LandmarkDiagramTest, ZeroRangesAndMissingConfigurationsDrawFinitely) {
  struct Case {
    const char* what;
    std::vector<double> bounds;  // x, y, z ranges
    std::vector<std::vector<double>> at;
    double gfactor;  // the scale of a 2-D box of 40 pixels
  };
  const std::vector<double> two{1, 2, 1, 3, 4, 1};
  const Case cases[] = {
      {"all points equal", {1, 1, 2, 2, 1, 1}, std::vector<std::vector<double>>(5, {1, 2, 1, 1, 2, 1}), 0},
      {"one x only", {1, 1, 0, 4, 0, 0}, std::vector<std::vector<double>>(5, {1, 0, 0, 1, 4, 0}), 10},
      {"one y only", {0, 8, 2, 2, 0, 0}, std::vector<std::vector<double>>(5, {0, 2, 0, 8, 2, 0}), 5},
      {"a single point",
       {5, 5, 5, 5, 5, 5},
       {{5, 5, 5, M, 0, 0}, {M, 0, 0, M, 0, 0}, {M, 0, 0, M, 0, 0}, {5, 5, 5, 5, 5, 5}, {5, 5, 5, 5, 5, 5}},
       0},
      {"a configuration missing at a terminal", {1, 3, 2, 4, 1, 1}, {two, {M, 0, 0, M, 0, 0}, two, two, two}, 20},
      {"missing at internal nodes too",
       {1, 3, 2, 4, 1, 1},
       {two, {M, 0, 0, M, 0, 0}, two, two, {M, 0, 0, M, 0, 0}},
       20},
      {"an empty bounding box",
       {1e8, -1e8, 1e8, -1e8, 1e8, -1e8},
       std::vector<std::vector<double>>(5, {M, 0, 0, M, 0, 0}),
       0},
  };
  for (const Case& c : cases)
    for (int dims : {2, 3})
      for (int depth : {0, 1}) {
        SetUp();
        show_connectors = show_descendant_states = display_the_frame = display_the_grid = showlines = show_numbers =
            show_ances_config = show_apolines = show_user_connectors = 1;
        draw_frontal_landmarks_last = depth;
        landdraw.landtree3d = dims == 3;
        landdraw.lboxwid = landdraw.lboxhei = 40;
        box(c.bounds[0], c.bounds[1], c.bounds[2], c.bounds[3], c.bounds[4], c.bounds[5]);
        prepare_landmark_order(2);
        LandmarkPoints pts = config_of(2, c.at);
        pts.connectlist = {0, 1};
        const LandmarkScene scene{tree.view(), pts};
        const std::string file = std::string(XOL_ARTIFACTS) + "/drawing/landmark_zero_range.svg";
        std::filesystem::create_directories(std::string(XOL_ARTIFACTS) + "/drawing");
        std::string error;
        ASSERT_TRUE(write_land_diagram_svg(
            file, 800, 200, {}, [&scene](cairo_t* cr) { draw_landmark_boxes(scene, cr); }, &error))
            << error;
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        const std::string svg = text.str();
        const std::string label =
            std::string(c.what) + ", " + std::to_string(dims) + "-D, depth " + std::to_string(depth);
        EXPECT_TRUE(std::isfinite(landdraw.gfactor)) << label;
        if (dims == 2) {
          EXPECT_EQ(landdraw.gfactor, c.gfactor) << label;
        }
        for (const char* bad : {"nan", "inf", "NaN", "Inf"}) EXPECT_EQ(svg.find(bad), std::string::npos) << label;
        EXPECT_NE(svg.find("</svg>"), std::string::npos) << label;
      }
}

// The pen sizes: one up, one down, never below 1, 2 and 1, and the pens
// rebuilt from them.
TEST_F(LandmarkDiagramTest, BrushSizes) {
  struct Case {
    int point, miss, connect, step;
    int want_point, want_miss, want_connect;
  };
  const Case cases[] = {{1, 2, 1, -1, 1, 2, 1}, {3, 3, 2, -1, 2, 2, 1}, {2, 2, 2, 1, 3, 3, 3}, {4, 5, 6, 0, 4, 5, 6}};
  for (const Case& c : cases) {
    landdraw.hpointpensz = c.point, landdraw.hmisspensz = c.miss, landdraw.hconnectpensz = c.connect;
    change_brush_size(c.step);
    EXPECT_EQ(landdraw.hpointpensz, c.want_point);
    EXPECT_EQ(landdraw.hmisspensz, c.want_miss);
    EXPECT_EQ(landdraw.hconnectpensz, c.want_connect);
    EXPECT_EQ(landdraw.pointpen.width, c.want_point);
    EXPECT_EQ(landdraw.misspen.width, c.want_miss);
    EXPECT_EQ(landdraw.linepen.width, c.want_connect);
    EXPECT_EQ(landdraw.sillinepen.width, c.want_connect);
    EXPECT_EQ(landdraw.whitepen.width, c.want_point + 2);
    EXPECT_EQ(landdraw.pointpen.red, 255);
    EXPECT_EQ(landdraw.misspen.green, 120);
  }
}

// The keys F1 to F6 on the shape of the tree, with and without fitting; a
// redraw with fitting keeps the leftmost node in place.
TEST_F(LandmarkDiagramTest, ShapeKeys) {
  struct Case {
    int key, fit;
    double bthick;
    int bleng, bspan;
    double fitwidth;
    double want_bthick;
    int want_bleng, want_bspan;
    double want_fitwidth;
    int redos;
  };
  const Case cases[] = {
      {0, 0, 0, 30, 14, 1, 0, 30, 14, 1, 0},
      {0, 0, 3, 30, 14, 1, 2, 30, 14, 1, 0},
      {1, 0, 3, 30, 14, 1, 4, 30, 14, 1, 0},
      {2, 0, 2, 1, 14, 1, 2, 1, 14, 1, 1},
      {2, 0, 2, 30, 14, 1, 2, 29, 14, 1, 1},
      {2, 1, 2, 30, 14, 0.0006, 2, 30, 14, 0.0005, 1},
      {2, 1, 2, 30, 14, 0.8, 2, 30, 14, 0.6, 1},
      {3, 0, 2, 30, 14, 1, 2, 31, 14, 1, 1},
      {3, 1, 2, 30, 14, 0.75, 2, 30, 14, 0.99999975, 1},
      {4, 0, 2, 30, 40, 1, 2, 30, 39, 1, 1},
      {4, 1, 2, 30, 40, 1, 2, 30, 36, 1, 1},
      {4, 1, 2, 30, 30, 1, 2, 30, 29, 1, 1},
      {5, 0, 2, 30, 40, 1, 2, 30, 41, 1, 1},
      {5, 1, 2, 30, 40, 1, 2, 30, 45, 1, 1},
      {5, 1, 2, 30, 29, 1, 2, 30, 30, 1, 1},
      {6, 1, 2, 30, 29, 1, 2, 30, 29, 1, 0},
  };
  for (const Case& c : cases) {
    double bthick = c.bthick, fitwidth = c.fitwidth;
    int bleng = c.bleng, bspan = c.bspan, redos = 0;
    BoxTreeShape shape{&bthick, &bleng, &bspan, c.fit, &fitwidth};
    const LandmarkScene scene{tree.view(), {}};
    std::vector<int> xpos = tree.xpos;
    // The relayout moves every node right by 7 and node 0 (the leftmost) by 9.
    auto redo = [&] {
      ++redos;
      for (int& x : xpos) x += 7;
      xpos[0] += 2;
    };
    gtk_change_boxtree_parms(LANDKEY_F1 + c.key, shape, scene, xpos.data(), redo);
    const std::string label = "F" + std::to_string(c.key + 1) + (c.fit ? " fitted" : "");
    EXPECT_EQ(bthick, c.want_bthick) << label;
    EXPECT_EQ(bleng, c.want_bleng) << label;
    EXPECT_EQ(bspan, c.want_bspan) << label;
    EXPECT_NEAR(fitwidth, c.want_fitwidth, 1e-12) << label;
    EXPECT_EQ(redos, c.redos) << label;
    if (c.fit && (c.key == 2 || c.key == 3)) {
      EXPECT_EQ(xpos[0], tree.xpos[0]) << label;
      EXPECT_EQ(xpos[4] - xpos[0], tree.xpos[4] - tree.xpos[0] - 2) << label;
    }
  }
}

// The relayout: the origin above the first box, the window widened, and
// terminals that show a box moved right by half a box.
TEST_F(LandmarkDiagramTest, Relayout) {
  struct Orgy {
    int three_d, lboxwid, text_height, want;
  };
  for (const Orgy o : {Orgy{0, 40, 18, 60}, Orgy{1, 40, 18, 66}, Orgy{0, 10, 18, 36}, Orgy{0, 10, 10, 25},
                       Orgy{1, 14, 12, 25}, Orgy{0, 16, 12, 25}, Orgy{0, 18, 12, 27}})
    EXPECT_EQ(minorgs(o.three_d, o.lboxwid, o.text_height), o.want)
        << o.three_d << " " << o.lboxwid << " " << o.text_height;

  landdraw.lboxwid = landdraw.lboxhei = 40;
  tree.show = {1, 0, 1, 1, 1};
  const LandmarkScene scene{tree.view(), {}};
  std::vector<int> xpos = tree.xpos;
  int orgy = 0, dw = 0, dh = 0, orgy_seen = -1;
  std::vector<std::string> calls;
  DiagramRelayout r;
  r.lay_out_rows = [&] { calls.push_back("rows"); };
  r.lay_out_boxes = [&](int y) { calls.push_back("boxes"), orgy_seen = y; };
  r.widen_box = [&](int w, int h) { calls.push_back("widen"), dw = w, dh = h; };
  r.redraw = [&] { calls.push_back("redraw"); };
  r.tree_orgy = &orgy;
  r.bleng = 30;
  redo_diagram(scene, xpos.data(), r);
  EXPECT_EQ(calls, (std::vector<std::string>{"rows", "boxes", "widen", "redraw"}));
  EXPECT_EQ(orgy, 60);
  EXPECT_EQ(orgy_seen, 60);
  // The boxes, the branch, a margin, and the room of the names right of the boxes.
  EXPECT_EQ(dw, 40 + 30 + 10 + 40 / 2 + 9);
  EXPECT_EQ(dh, 80);
  EXPECT_EQ(xpos, (std::vector<int>{120, 250, 420, 550, 700}));
}

// The key help of the viewer: its title and lines, each ended by a newline.
TEST_F(LandmarkDiagramTest, KeyHelp) {
  EXPECT_STREQ(landtree_help_title, "Graphic landmarks");
  const std::string text = landtree_help_text();
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(lines[0], "Legal keys for tree-viewer are:");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "     T \t        display boxes for terminal Taxa");
  EXPECT_EQ(lines[8], "      \t                ancestors (=aPomorphies)");
  EXPECT_EQ(lines[18], "      \t                doesn't recognize F11-F12, you");
  EXPECT_EQ(lines[23], "Ctrl-T\t        toggle display of landmark toolbox");
}

// The SVG of a drawing w by h with margins is w + left + right by h + top +
// bottom, the drawing shifted by the margins; a file that cannot be written
// leaves its target as it was.
TEST_F(LandmarkDiagramTest, SvgFile) {
  std::filesystem::create_directories(std::string(XOL_ARTIFACTS) + "/drawing");
  const std::string file = std::string(XOL_ARTIFACTS) + "/drawing/landmark_diagram.svg";
  landdraw.lboxwid = landdraw.lboxhei = 40;
  showlines = display_the_frame = 1;
  box(0, 10, 0, 10);
  const LandmarkScene scene{tree.view(), config_of(2, std::vector<std::vector<double>>(5, {1, 1, 0, 9, 9, 0}))};
  std::string error;
  ASSERT_TRUE(write_land_diagram_svg(
      file, 800, 200, {10, 10, 10, 10}, [&scene](cairo_t* cr) { draw_landmark_boxes(scene, cr); }, &error))
      << error;
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  const std::string svg = text.str();
  EXPECT_NE(svg.find("width=\"820"), std::string::npos) << svg.substr(0, 300);
  EXPECT_NE(svg.find("height=\"220"), std::string::npos) << svg.substr(0, 300);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
  EXPECT_EQ(landdraw.linedc, nullptr);

  const std::string missing = std::string(XOL_ARTIFACTS) + "/drawing/no such folder/landmark.svg";
  EXPECT_FALSE(write_land_diagram_svg(
      missing, 10, 10, {}, [](cairo_t*) {}, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// The SVG export of the viewer: to the automatic SVG file without asking
// when that is on; else to the file chosen, nothing when none is.
TEST_F(LandmarkDiagramTest, SvgExportAsksForTheFile) {
  ScratchDir dir;
  const std::string chosen = dir.dir() + "/chosen.svg", automatic = dir.dir() + "/auto.svg";
  int asked = 0;
  auto paint = [](cairo_t* cr) {
    cairo_rectangle(cr, 0, 0, 5, 5);
    cairo_fill(cr);
  };
  std::string error;
  autosvg = 0;
  EXPECT_EQ(save_land_diagram_as_svg([&] { return ++asked, std::string(); }, {50, 40}, {}, paint, &error), 0);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(save_land_diagram_as_svg([&] { return ++asked, chosen; }, {50, 40}, {}, paint, &error), 1);
  EXPECT_TRUE(std::filesystem::exists(chosen));
  autosvg = 1;
  autosvg_file = automatic;
  EXPECT_EQ(save_land_diagram_as_svg([&] { return ++asked, chosen; }, {50, 40}, {}, paint, &error), 1);
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(std::filesystem::exists(automatic));
  autosvg_file = dir.dir() + "/none/auto.svg";
  EXPECT_EQ(save_land_diagram_as_svg(nullptr, {50, 40}, {}, paint, &error), 0);
  EXPECT_FALSE(error.empty());
  autosvg = 0;
}

// The points of a configuration read with the data and mapped on a tree,
// as the viewer takes them from the landmark characters: the terminals'
// positions as read (a point the data leave out is missing), the internal
// nodes' as the mapping placed them; drawn with a box at every node.
class LandmarkDataDiagramTest : public InterpreterTest {};

TEST_F(LandmarkDataDiagramTest, PointsOfAMappedConfiguration) {
  ScratchDir dir;
  const std::string path = dir.dir() + "/landmarks.xol";
  std::ofstream(path)
      << "xread\n'landmarks'\n3 5\n&[num]\nA 0\nB 1\nC 1\nD 0\nE 1\n"
         "&[landmark 2D]\nA 0,0 1,0 2,2\nB 0,1 1,1 2,3\nC 3,0 ? 4,2\nD 3,1 2,1 5,5\nE 1,1 1,2 0,4\n"
         "&[landmark 3D]\nA 0,0,0 1,1,1\nB 1,0,0 1,2,1\nC 0,1,0 2,2,2\nD 0,0,1 2,2,2\nE 1,1,1 0,0,3\n;\n"
         "tread ((A B) (C (D E)));\nproc/;\n";
  const std::vector<std::string> out = run("report-;proc " + path + ";lmark lscores 0 / 1;");
  ASSERT_EQ(landnc, 2) << ::testing::PrintToString(out);
  const int g = goestoland[1];
  const LandmarkPoints pts = landmark_points_shown(landstartpoint[g], gnumrecs[g]);
  ASSERT_EQ(pts.charsize, 3);
  ASSERT_EQ(pts.nodes, 9);
  EXPECT_EQ(pts.landcells, land_grid_cells());
  const double read[5][6] = {
      {0, 0, 1, 0, 2, 2}, {0, 1, 1, 1, 2, 3}, {3, 0, M, 0, 4, 2}, {3, 1, 2, 1, 5, 5}, {1, 1, 1, 2, 0, 4}};
  for (int t = 0; t < 5; ++t)
    for (int i = 0; i < 3; ++i) {
      if (read[t][2 * i] == M) {
        EXPECT_TRUE(land_point_missing(pts.at(i, t))) << t << " " << i;
        continue;
      }
      EXPECT_EQ(pts.at(i, t)[0], read[t][2 * i]) << t << " " << i;
      EXPECT_EQ(pts.at(i, t)[1], read[t][2 * i + 1]) << t << " " << i;
    }
  const int* tree = gettre(0);
  for (int v = 5; v < tree[5]; ++v)
    for (int i = 0; i < 3; ++i) {
      const double* p = pts.at(i, v);
      EXPECT_FALSE(land_point_missing(p)) << v << " " << i;
      EXPECT_GE(p[0], 0);
      EXPECT_LE(p[0], 5);
      EXPECT_GE(p[1], 0);
      EXPECT_LE(p[1], 5);
    }

  // Drawn as the viewer would, in a row, every node with a box, points only.
  landdraw = LandDrawing{};
  draw_frontal_landmarks_last = show_connectors = show_descendant_states = display_the_frame = display_the_grid =
      showlines = show_numbers = show_ances_config = show_apolines = show_user_connectors = 0;
  landdraw.lboxwid = landdraw.lboxhei = 60;
  landdraw.gloxmin = 0, landdraw.gloxmax = 5, landdraw.gloymin = 0, landdraw.gloymax = 5;
  std::vector<int> xpos, ypos, lef(9, -1), sis(9, -1);
  for (int v = 0; v < 9; ++v) xpos.push_back(50 + 90 * v), ypos.push_back(60);
  for (int v = 8; v >= 0; --v)
    if (v != 5) sis[v] = lef[tree[v]], lef[tree[v]] = v;
  std::vector<unsigned char> show(9, 1);
  LandmarkScene scene{{tree, 5, xpos.data(), ypos.data(), lef.data(), sis.data(), show.data()}, pts};
  Image img(850, 120);
  draw_landmark_boxes(scene, img.cr());
  img.save("landmark_data_2d.png");
  // Taxon C's missing point 1 is drawn grey where its ancestor has it.
  const int anc = tree[2];
  const double* q = pts.at(1, anc);
  const double scale = 12;
  EXPECT_TRUE(img.grey(xpos[2] - 30 + static_cast<int>(q[0] * scale), 90 - static_cast<int>(q[1] * scale)));
}

}  // namespace
