// Painting of laid-out trees: branch pens under colour codes (read back as
// pixels of an image surface), the texts drawn (read back from a script
// surface, which records every text with its position and colour), the keys
// a box-tree window leaves pending, the colour legend, and SVG files.
#include "gui/drawing/tree_painting.h"

#include <cairo-script.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "gui/drawing/drawing_text.h"
#include "gui/drawing/tree_layout.h"
#include "output/diagnostics.h"
#include "output/output.h"
#include "tests/support/test_paths.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

namespace {

namespace fs = std::filesystem;

// A text drawn: where its baseline starts, and the colour it was drawn in.
struct Drawn {
  std::string text;
  double x = 0, y = 0;
  std::string colour;  // "r g b" as the script records it
};

struct PaintRgb {
  int r, g, b;
  bool operator==(const PaintRgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const PaintRgb& c) { return os << c.r << "," << c.g << "," << c.b; }

class TreePainting : public QuietInterpreterTest {
 protected:
  TreeCanvas canvas;

  void SetUp() override {
    QuietInterpreterTest::SetUp();
    reset_drawing_variables();
    allow_shrinkings = 1;
    initialize_user_colors();
    fs::create_directories(artifacts());
  }
  void TearDown() override {
    reset_drawing_variables();
    QuietInterpreterTest::TearDown();
  }

  static fs::path artifacts() { return fs::path(XOL_ARTIFACTS) / "drawing"; }

  void read(const std::string& data, const std::string& trees) {
    run(data);
    ASSERT_NE(datatag, 0u) << window.all();
    run("tread " + trees + ";");
    ASSERT_GT(trees_in_mem, 0) << window.all();
    tplotmem();
  }
  void read_taxa(int taxa, const std::string& trees) {
    std::string data = "xread 1 " + std::to_string(taxa) + "\n";
    for (int t = 0; t < taxa; ++t) data += "T" + std::to_string(t) + " " + std::to_string(t % 2) + "\n";
    read(data + ";\n", trees);
  }
  static void label(int node, const char* text) { std::snprintf(nodmsg[node], 64, "%s", text); }

  // Main-window layout of tree 0, or a box tree.
  void lay_out(bool box = false) {
    drawing_variables.treeboxing = box ? 1 : 0;
    drawing_variables.tree_orgx = 20;
    drawing_variables.tree_orgy = 20;
    win_calctree(mem_tree[0], nt, 1, canvas);
    if (box) calculate_box_tree(drawing_variables.tree_orgx, drawing_variables.tree_orgy, canvas);
  }

  // Paints into an image (saved as PNG under the artifacts); the image stays
  // for pixel reads.
  cairo_surface_t* image = nullptr;
  void paint_png(const std::string& name, int width = 600, int height = 400) {
    if (image) cairo_surface_destroy(image);
    image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(image);
    paintTree(cr, canvas);
    cairo_destroy(cr);
    cairo_surface_flush(image);
    EXPECT_EQ(cairo_surface_write_to_png(image, (artifacts() / (name + ".png")).c_str()), CAIRO_STATUS_SUCCESS);
  }
  PaintRgb pixel(int x, int y) const {
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    const auto* p = reinterpret_cast<const uint32_t*>(data + y * stride) + x;
    return {static_cast<int>((*p >> 16) & 255), static_cast<int>((*p >> 8) & 255), static_cast<int>(*p & 255)};
  }
  static PaintRgb user(int entry) { return {UserColor[entry][0], UserColor[entry][1], UserColor[entry][2]}; }
  ~TreePainting() override {
    if (image) cairo_surface_destroy(image);
  }

  // The texts that paintTree draws, in order.
  std::vector<Drawn> texts() {
    const std::string file = (artifacts() / "texts.cs").string();
    cairo_device_t* device = cairo_script_create(file.c_str());
    cairo_surface_t* surface = cairo_script_surface_create(device, CAIRO_CONTENT_COLOR, 1200, 900);
    cairo_t* cr = cairo_create(surface);
    paintTree(cr, canvas);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    cairo_device_finish(device);
    cairo_device_destroy(device);
    std::ifstream in(file);
    std::vector<Drawn> out;
    std::string line, colour = "0 0 0";
    while (std::getline(in, line)) {
      const size_t rgb = line.find(" rgb set-source");
      if (rgb != std::string::npos) colour = line.substr(0, rgb);
      const size_t open = line.find('('), show = line.find("show-text-glyphs");
      if (open == std::string::npos || show == std::string::npos) continue;
      const size_t close = line.find(") [", open);
      Drawn d;
      for (size_t i = open + 1; i < close; ++i) {
        if (line[i] == '\\') ++i;  // escaped parenthesis or backslash
        d.text += line[i];
      }
      std::istringstream at(line.substr(close + 3));
      at >> d.x >> d.y;
      d.colour = colour;
      out.push_back(d);
    }
    return out;
  }
  // A colour as the script records it ("r g b", 0 to 1), in 0 to 255.
  static PaintRgb rgb_of(const std::string& colour) {
    std::istringstream in(colour);
    double r = 0, g = 0, b = 0;
    in >> r >> g >> b;
    return {static_cast<int>(std::lround(r * 255)), static_cast<int>(std::lround(g * 255)),
            static_cast<int>(std::lround(b * 255))};
  }
  static const Drawn* find(const std::vector<Drawn>& all, const std::string& text) {
    for (const Drawn& d : all)
      if (d.text == text) return &d;
    return nullptr;
  }
};

// Under colour codes each branch takes the pen of its label's code: "A" the
// first user colour, no label the colour of ambiguity; a polytomy's
// connectors take the parent's pen, with a slant each child's own.
TEST_F(TreePainting, BranchPensOfColourCodes) {
  read_taxa(4, "((0 1) 2 3)");
  const int* t = mem_tree[0];
  const int pair = t[0];
  label(0, "A");
  label(2, "1");
  label(3, "1");
  label(pair, "3");
  label(nt, "2");
  drawing_variables.do_color_map = 2;
  drawing_variables.bthick = 4;
  initialize_color_map();
  lay_out();
  paint_png("branch_pens");
  auto mid = [&](int n) { return pixel((xpos[n] + xpos[t[n]]) / 2, ypos[n]); };
  EXPECT_EQ(mid(0), user(0));
  EXPECT_EQ(mid(1), user(10));  // unlabelled
  EXPECT_EQ(mid(2), user(1));
  // The root has three children: its connectors are drawn with its own pen.
  const int top = std::min({ypos[2], ypos[3], ypos[pair]});
  EXPECT_EQ(pixel(xpos[nt], (top + ypos[nt]) / 2), user(2));
  // The pair's connectors take each child's pen.
  EXPECT_EQ(pixel(xpos[pair], (ypos[0] + ypos[pair]) / 2), user(0));
  // The name of the terminal labelled "A" is written in that colour.
  const std::vector<Drawn> all = texts();
  const Drawn* name = find(all, "T0");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(rgb_of(name->colour), user(0)) << name->colour;

  // With a slant of one unit the connectors run diagonally, each with the child's pen.
  drawing_variables.branch_slant = drawing_variables.bleng;
  paint_png("branch_pens_slant");
  const int child = ypos[2] < ypos[3] ? 2 : 3;
  EXPECT_EQ(pixel(xpos[nt] + drawing_variables.bleng / 2, (ypos[child] + ypos[nt]) / 2), user(1));
  EXPECT_EQ(pixel(xpos[nt], (top + ypos[nt]) / 2 - 2), (PaintRgb{255, 255, 255}));
}

// Texts: terminal names (cut as the output setting says), node numbers in the
// main window, node labels of box trees (plain, or under colour codes only
// the text after the code, in the code's colour), shrink labels.
TEST_F(TreePainting, NamesLabelsAndNumbers) {
  read("xread 1 5\nHomo@sapiens 0\nPan____troglodytes 1\na@b 0\nabc 1\nGorilla 0\n;\n", "((0 1) (2 3) 4)");
  const int* t = mem_tree[0];
  const int apes = t[0], small = t[2];
  const Keep<char> numbered = keep_nakedtree(0);
  lay_out();
  std::vector<Drawn> all = texts();
  for (const char* name : {"Homo@sapiens", "Pan____troglodytes", "a@b", "abc", "Gorilla"})
    EXPECT_NE(find(all, name), nullptr) << name;
  const Drawn* root_number = find(all, std::to_string(nt));
  ASSERT_NE(root_number, nullptr);
  EXPECT_EQ(root_number->x, xpos[nt] - 18);
  const Drawn* number = find(all, std::to_string(apes));
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->x, xpos[nt] + 5);
  EXPECT_EQ(number->y, ypos[apes] + 5 - 1);
  const Drawn* gorilla = find(all, "Gorilla");
  EXPECT_EQ(gorilla->x, xpos[4] + 1);
  EXPECT_EQ(gorilla->y, ypos[4] + 3 - 1);

  set_output_name_width(-1);
  all = texts();
  set_output_name_width(0);
  for (const char* name : {"Homo", "Pan", "a", "abc", "Gorilla"}) EXPECT_NE(find(all, name), nullptr) << name;
  nakedtree = 1;
  all = texts();
  nakedtree = 0;
  EXPECT_EQ(find(all, std::to_string(nt)), nullptr);

  // Box trees: labels, no numbers.
  label(apes, "1/xyz");
  label(small, "1");
  label(4, "2/{0,0,255}blue");
  lay_out(true);
  all = texts();
  EXPECT_NE(find(all, "1/xyz"), nullptr);
  EXPECT_NE(find(all, "1"), nullptr);
  EXPECT_EQ(find(all, std::to_string(nt)), nullptr);
  drawing_variables.do_color_map = 2;
  initialize_color_map();
  drawing_variables.node_label_shift = 3;
  all = texts();
  const Drawn* xyz = find(all, "xyz");
  ASSERT_NE(xyz, nullptr);
  EXPECT_EQ(find(all, "1"), nullptr);  // the code alone: the branch colour says it
  EXPECT_EQ(xyz->x, xpos[nt] + 5 + 3 + 2);
  EXPECT_EQ(xyz->y, ypos[apes] - 7 + 2 * 18 / 3 - 1);
  EXPECT_EQ(rgb_of(xyz->colour), user(1)) << xyz->colour;
  const Drawn* blue = find(all, "blue");
  ASSERT_NE(blue, nullptr);
  EXPECT_EQ(blue->colour, "0 0 1");

  // A shrunk clade is drawn as its name.
  run("tshrink =+ apes 0 1;");
  drawing_variables.do_color_map = 0;
  lay_out(true);
  all = texts();
  EXPECT_NE(find(all, ">>> apes"), nullptr);
  EXPECT_EQ(find(all, "Homo@sapiens"), nullptr);
}

// The keys a box-tree window leaves for the next painting, each carried out once.
TEST_F(TreePainting, PendingKeysOfBoxTrees) {
  read_taxa(6, "((0 1) (2 3) (4 5))");
  lay_out(true);
  auto press = [&](unsigned key) {
    canvas.pending_key = key;
    paint_png("keys", 300, 200);
    EXPECT_EQ(canvas.pending_key, 0u);
  };
  DrawingVariables& dv = drawing_variables;
  struct Case {
    unsigned key;
    int DrawingVariables::*field;
    int before, after;
  };
  const Case cases[] = {
      {'/', &DrawingVariables::node_label_shift, 0, 1},
      {'\\', &DrawingVariables::node_label_shift, 1, 0},
      {key_KP_Add, &DrawingVariables::taxname_shift, 0, 1},
      {key_KP_Subtract, &DrawingVariables::taxname_shift, 0, -1},
      {key_F3, &DrawingVariables::bleng, 1, 1},
      {key_F4, &DrawingVariables::bleng, 30, 31},
      {key_F5, &DrawingVariables::bspan, 14, 13},
      {key_F6, &DrawingVariables::bspan, 14, 15},
      {key_F11, &DrawingVariables::addtoybeg, -100000, -100000},
      {key_F12, &DrawingVariables::addtoybeg, 0, 1},
  };
  for (const Case& c : cases) {
    dv.*c.field = c.before;
    press(c.key);
    EXPECT_EQ(dv.*c.field, c.after) << c.key;
  }
  // F4 re-lays the branches out with the longer unit.
  EXPECT_EQ(branchlen[0], 31);
  // F6 after the terminals moved apart: the box tree's new y.
  EXPECT_EQ(std::abs(ypos[0] - ypos[1]), 15);
  dv.bthick = 2;
  press(key_F1);
  EXPECT_EQ(dv.bthick, 2);
  press(key_F2);
  EXPECT_EQ(dv.bthick, 3);
  // Fitted: F6 is refused when terminals would be more than 50 pixels apart.
  dv.fit_tree_to_screen = 1;
  dv.fitting_factor = 1;
  canvas.height = 1000;
  press(key_F6);
  EXPECT_EQ(dv.fitting_factor, 1);
  dv.fitting_factor = 100;
  press(key_F6);
  EXPECT_NEAR(dv.fitting_factor, 100 * 100.0 / 110, 1e-9);
}

// The legend of a DNA character without state names lists the bases and
// the gap, then ambiguity.
TEST_F(TreePainting, LegendOfDnaCharacter) {
  read("nstates gaps; nstates dna; xread 1 5\na A\nb C\nc G\nd T\ne -\n;\n", "((0 1) 2 (3 4))");
  drawing_variables.do_color_map = 2;
  drawing_variables.show_color_codes = 1;
  win_display_state_names = 0;
  initialize_color_map();
  lay_out();
  std::vector<Drawn> all = texts();
  const int h = 18 * 7 / 6;
  const char* rows[] = {"A (Adenine)", "G (Guanine)", "C (Cytosine)", "T (Thymine)", "Gap", "Ambiguous"};
  for (int i = 0; i < 6; ++i) {
    const Drawn* d = find(all, rows[i]);
    ASSERT_NE(d, nullptr) << rows[i];
    EXPECT_EQ(d->x, 870);
    EXPECT_EQ(d->y, 20 + i * h - 1);
  }
  win_display_state_names = -1;
  all = texts();
  EXPECT_NE(find(all, "state 9"), nullptr);
  EXPECT_EQ(find(all, "Gap"), nullptr);
}

// A box tree saved as SVG: the file is the box plus the margins, and the
// node coordinates lose the margins again afterwards.
TEST_F(TreePainting, SvgOfBoxTree) {
  read("xread 1 4\nR&D 0\n<tag> 1\nplain 0\nx 1\n;\n", "((0 1) 2 3)");
  lay_out(true);
  const fs::path file = artifacts() / "box_tree.svg";
  fs::remove(file);
  SVG_xmargin_left = 10;
  SVG_xmargin_top = 20;
  SVG_xmargin_right = 5;
  SVG_xmargin_bottom = 7;
  EXPECT_EQ(save_these_labels_as_svg(mem_tree[0], canvas, [] { return std::string(); }), 0);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(save_these_labels_as_svg(mem_tree[0], canvas, [&] { return file.string(); }), 1);
  SVG_xmargin_left = SVG_xmargin_top = SVG_xmargin_right = SVG_xmargin_bottom = 0;
  // The layout for the file: x from 30, y moved down by 40.
  EXPECT_EQ(xpos[nt], 30);
  std::ifstream in(file);
  std::stringstream svg;
  svg << in.rdbuf();
  std::ostringstream size;
  size << "width=\"" << canvas.boxwidth + 15 << "pt\" height=\"" << canvas.boxheight + 27 << "pt\"";
  EXPECT_NE(svg.str().find(size.str()), std::string::npos) << svg.str().substr(0, 300);
  EXPECT_NE(svg.str().find("</svg>"), std::string::npos);
  EXPECT_FALSE(fs::exists(file.string() + ".part"));

  // Without asking, to the file of the log command, and said so; a file that
  // cannot be written is reported and leaves nothing behind.
  autosvg = 1;
  autosvg_file = (artifacts() / "auto.svg").string();
  window.shown.clear();
  EXPECT_EQ(save_these_labels_as_svg(mem_tree[0], canvas, nullptr), 1);
  EXPECT_TRUE(window.all().find("Wrote tree-diagram to SVG file \"" + autosvg_file + "\"") != std::string::npos)
      << window.all();
  autosvg_file = (artifacts() / "no such folder" / "x.svg").string();
  EXPECT_EQ(save_these_labels_as_svg(mem_tree[0], canvas, nullptr), 0);
  autosvg = 0;
  autosvg_file.clear();
}

// The ink of one text drawn as a label, in a small image of its own.
std::vector<unsigned char> ink_of(const char* text) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 60, 40);
  cairo_t* cr = cairo_create(surface);
  gtkTextOut(10, 30, text, cr, 0);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::vector<unsigned char> ink;
  for (int y = 0; y < 40; ++y) ink.insert(ink.end(), data + y * stride, data + y * stride + 60);
  cairo_surface_destroy(surface);
  return ink;
}

// Names in East Asian scripts are drawn with letters of their own, not with
// the empty box of a letter the face lacks: two ideographs draw differently
// from each other and from the box of a code that no font has, and in an SVG
// file every letter of the names gets an outline of its own.
TEST_F(TreePainting, NamesOfEveryScriptHaveTheirOwnLetters) {
  const std::vector<unsigned char> zhong = ink_of("\xE4\xB8\xAD"), wen = ink_of("\xE6\x96\x87"),
                                   none = ink_of("\xCD\xB8");  // 中, 文, and the unassigned U+0378
  EXPECT_TRUE(zhong != wen) << "two ideographs drawn alike";
  EXPECT_TRUE(zhong != none && wen != none) << "an ideograph drawn as the box of a missing letter";
  // Nor as the box that Pango draws when no font of the machine has them.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = drawing_text_layout(cr, "\xE4\xB8\xAD\xE6\x96\x87\xE5\x90\x8D\xE5\xAD\x97", 13);
  EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0) << "no font for the ideographs";
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);

  read("xread 1 4\n\xE4\xB8\xAD\xE6\x96\x87 0\n\xE5\x90\x8D\xE5\xAD\x97 1\n\xCE\xA9\xCE\xBC 0\ncaf\xC3\xA9 1\n;\n",
       "((0 1) 2 3)");  // 中文, 名字, Ωμ, café
  lay_out(true);
  paint_png("east_asian_names", canvas.boxwidth + 40, canvas.boxheight + 40);
  const fs::path file = artifacts() / "east_asian_names.svg";
  ASSERT_EQ(save_these_labels_as_svg(mem_tree[0], canvas, [&] { return file.string(); }), 1);
  std::ifstream in(file);
  std::stringstream svg;
  svg << in.rdbuf();
  std::set<std::string> outlines;
  const std::string text = svg.str();
  for (size_t at = text.find("id=\"glyph"); at != std::string::npos; at = text.find("id=\"glyph", at + 1)) {
    const size_t path = text.find(" d=\"", at), end = text.find('"', path + 4);
    if (path != std::string::npos && end != std::string::npos) outlines.insert(text.substr(path, end - path));
  }
  // 中文名字Ωμcafé: ten letters, each its own outline.
  EXPECT_GE(outlines.size(), 10u) << text.substr(0, 2000);
}

// A larger box tree with labels, to look at.
TEST_F(TreePainting, PictureOfBoxTree) {
  read_taxa(30,
            "(0 (1 2) ((3 4 5) (6 (7 8))) (9 (10 (11 (12 13)))) (14 15 16 17) (18 (19 (20 21 22))) "
            "((23 24) (25 (26 (27 (28 29))))))");
  const int* t = mem_tree[0];
  label(t[1], "clade one");
  label(t[7], "two\\lines");
  label(t[20], "a longer label here");
  lay_out(true);
  paint_png("box_tree", canvas.boxwidth + 40, canvas.boxheight + 40);
  lay_out(false);
  paint_png("main_window_tree", 400, 500);
  // Every terminal on its own line.
  std::set<int> lines;
  for (int x = 0; x < nt; ++x) lines.insert(ypos[x]);
  EXPECT_EQ(static_cast<int>(lines.size()), nt);
}

}  // namespace
