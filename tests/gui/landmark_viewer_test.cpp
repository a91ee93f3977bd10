// The landmark viewer in the real main window: the landmark mapping opens it
// once per map with a box of points at every node but the root; its keys
// change the display and redraw; Enter goes on to the next map and Escape
// leaves the viewer, after which the mapping shows no more maps but goes on
// and prints its scores; Ctrl+S writes the drawing as SVG through the file
// chooser. Its tools dialog opens with it when the tools are on, disables the
// 3-D controls for a 2-D map, and drives the viewer with its buttons and keys.
#include "gui/viewers/landmark_viewer.h"

#include <cairo.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "gui/drawing/landmark_diagrams.h"
#include "gui/drawing/landmark_view_settings.h"
#include "gui/viewers/boxtree_tools.h"
#include "landmarks/landmarks.h"
#include "output/output.h"
#include "tests/gui/main_window_fixture.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* VIEWER = "dialog_boxTree";
constexpr const char* TOOLS = "dialog_LandTree_toolbar";

// Two trees of five taxa with a 2-D configuration (character 0) and a 3-D
// one (character 1); the last block is numeric, the format the next data set
// of the fixture is read in.
constexpr const char* VIEWER_LANDMARK_DATA =
    "xread\n'landmarks'\n3 5\n"
    "&[landmark 2D]\nA 0,0 1,0 2,2\nB 0,1 1,1 2,3\nC 3,0 ? 4,2\nD 3,1 2,1 5,5\nE 1,1 1,2 0,4\n"
    "&[landmark 3D]\nA 0,0,0 1,1,1\nB 1,0,0 1,2,1\nC 0,1,0 2,2,2\nD 0,0,1 2,2,2\nE 1,1,1 0,0,3\n"
    "&[num]\nA 0\nB 1\nC 1\nD 0\nE 1\n;\n"
    "tread ((A B) (C (D E))) * ((A C) (B (D E)));\nproc/;\n";

// A key press with modifiers sent to the shown viewer, as the display would.
UiScript& key(UiScript& s, const char* dialog, guint keyval, guint state = 0) {
  s.wait(dialog);
  return s.then([dialog, keyval, state] {
    GtkWidget* top = shown_window(dialog);
    GdkWindow* w = top ? gtk_widget_get_window(top) : nullptr;
    EXPECT_NE(w, nullptr) << dialog;
    if (!w) return true;
    GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
    e->key.window = GDK_WINDOW(g_object_ref(w));
    e->key.send_event = TRUE;
    e->key.time = GDK_CURRENT_TIME;
    e->key.keyval = keyval;
    e->key.state = state;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(w));
    gdk_event_set_device(e, gdk_seat_get_keyboard(seat));
    gtk_widget_event(top, e);
    gdk_event_free(e);
    return true;
  });
}

// The viewer's drawing painted into an image: its pixels that are plainly
// red (the points and lines of the boxes).
int red_pixels(const char* name = nullptr) {
  TreeCanvas& canvas = landviewer.canvas;
  const int w = std::max(canvas.boxwidth, 10), h = std::max(canvas.boxheight, 10);
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(image);
  paintTree(cr, canvas);
  cairo_destroy(cr);
  cairo_surface_flush(image);
  if (name) {
    fs::create_directories(std::string(XOL_ARTIFACTS) + "/dialogs");
    cairo_surface_write_to_png(image, (std::string(XOL_ARTIFACTS) + "/dialogs/" + name + ".png").c_str());
  }
  int red = 0;
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
      red += ((p >> 16) & 255) > 200 && ((p >> 8) & 255) < 80 && (p & 255) < 80;
    }
  cairo_surface_destroy(image);
  return red;
}

// The viewer's drawing painted into an image, with or without the taxon
// names and the boxes.
std::vector<uint32_t> painted(bool names, bool boxes, int& w, int& h) {
  TreeCanvas& canvas = landviewer.canvas;
  w = std::max(canvas.boxwidth, 10), h = std::max(canvas.boxheight, 10);
  const Keep<int> skip(drawing_variables.skip_taxon_names, names ? 0 : 1);
  const Keep<void (*)(cairo_t*)> painter(landmark_painter, boxes ? landmark_painter : nullptr);
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(image);
  paintTree(cr, canvas);
  cairo_destroy(cr);
  cairo_surface_flush(image);
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pixels[static_cast<size_t>(y * w + x)] = reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xffffff;
  cairo_surface_destroy(image);
  return pixels;
}

// The pixels of the taxon names (those that the names change on a drawing
// without boxes) that the boxes paint over.
int name_pixels_under_boxes(int* name_pixels) {
  int w = 0, h = 0;
  const std::vector<uint32_t> bare = painted(false, false, w, h), named = painted(true, false, w, h),
                              full = painted(true, true, w, h);
  int under = 0;
  *name_pixels = 0;
  for (size_t i = 0; i < bare.size(); ++i) {
    if (named[i] == bare[i]) continue;
    ++*name_pixels;
    under += full[i] != named[i];
  }
  return under;
}

// Answers the file chooser that comes next: the folder shown, the name
// typed, then accepted.
UiScript& save_as(UiScript& s, const fs::path& path) {
  auto tries = std::make_shared<int>(0);
  return s.then([path, tries] {
    GtkFileChooser* c = dialog_test::shown_chooser();
    if (!c) return false;
    if (++*tries == 1) {
      gtk_file_chooser_set_current_folder(c, path.parent_path().c_str());
      gtk_file_chooser_set_current_name(c, path.filename().c_str());
    }
    char* folder = gtk_file_chooser_get_current_folder(c);
    const bool there = folder && path.parent_path() == folder;
    g_free(folder);
    if (!there) return false;
    gtk_dialog_response(GTK_DIALOG(c), GTK_RESPONSE_ACCEPT);
    return true;
  });
}

// The recording window that also tells the real window when a command runs,
// as the program's own does: leaving the viewer ends its showing for the
// command that runs.
struct RunningRecorder : RecordingWindow {
  void commandRunning(bool on) override { command_running(window(), on); }
};

class LandmarkViewer : public MainWindowTest {
 protected:
  fs::path dir;
  RunningRecorder running;
  void SetUp() override {
    MainWindowTest::SetUp();
    running.install();
    set_tree_previews(1);  // the mapping shows each map in the viewer
    char tmpl[] = "/tmp/xol-landview-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    std::ofstream(dir / "landmarks.xol") << VIEWER_LANDMARK_DATA;
    gtkXol(("proc " + (dir / "landmarks.xol").string() + ";").c_str());
    ASSERT_EQ(landnc, 2);
    ASSERT_EQ(trees_in_mem, 2);
    output();
  }
  void TearDown() override {
    show_boxtree_tools = 0;
    fs::remove_all(dir);
    MainWindowTest::TearDown();
  }
};

// Tree 0 with the 2-D and the 3-D configuration, then tree 1: the first map
// shows boxes of red points at every node but the root; keys change the
// display and redraw; Ctrl+S writes the SVG file; Enter goes on to the 3-D
// map, where F1 tilts the boxes; Escape there leaves the viewer: tree 1 is
// never shown, and the mapping still prints its score table.
TEST_F(LandmarkViewer, KeysMapsAndLeaving) {
  show_boxtree_tools = 0;
  const fs::path svg = dir / "boxes.svg";
  auto opened = std::make_shared<int>(0);
  UiScript s;
  s.wait(VIEWER).check([opened] {
    ++*opened;
    EXPECT_EQ(landviewer.landtree_is_open, 1);
    EXPECT_EQ(landdraw.landtree3d, 0);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(shown_window(VIEWER))), "XOL - Tree Box View - Landmarks ");
    const int* tree = gettre(0);
    for (int n = 0; n < tree[nt]; ++n) EXPECT_EQ(landviewer.show_the_landmarks[n] != 0, n != nt) << n;
    EXPECT_GT(red_pixels(), 30);
    // At the viewer's defaults the boxes leave the taxon names clear.
    int name_pixels = 0;
    EXPECT_EQ(name_pixels_under_boxes(&name_pixels), 0);
    EXPECT_GT(name_pixels, 50);
  });
  // N hides every box: nothing red is left; T brings the terminals' back.
  key(s, VIEWER, GDK_KEY_n).check([] { EXPECT_EQ(red_pixels(), 0); });
  key(s, VIEWER, GDK_KEY_t).check([] {
    EXPECT_GT(red_pixels(), 10);
    EXPECT_EQ(landview.showallterms, 1);
    EXPECT_TRUE(dialog_test::screenshot(shown_window(VIEWER), "landmark_viewer_2d"));
  });
  auto before = std::make_shared<int>(0);
  s.check([before] { *before = show_numbers * 2 + display_the_grid; });
  key(s, VIEWER, GDK_KEY_U);
  key(s, VIEWER, GDK_KEY_g).check([before] { EXPECT_EQ(show_numbers * 2 + display_the_grid, 3 - *before); });
  auto width = std::make_shared<int>(0);
  s.check([width] { *width = landdraw.lboxwid; });
  key(s, VIEWER, GDK_KEY_1).check([width] { EXPECT_LT(landdraw.lboxwid, *width); });
  key(s, VIEWER, GDK_KEY_2).check([width] { EXPECT_EQ(landdraw.lboxwid, *width); });
  key(s, VIEWER, GDK_KEY_F1).check([] { EXPECT_EQ(tilt, 60); });  // 2-D: no tilt
  key(s, VIEWER, GDK_KEY_s, GDK_CONTROL_MASK);
  save_as(s, svg);
  // The chooser lets the window handle its events before the file is written.
  s.then([svg] { return fs::exists(svg) && fs::file_size(svg) > 0; }).check([svg] {
    std::ifstream in(svg);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("<svg"), std::string::npos);
  });
  key(s, VIEWER, GDK_KEY_Return);
  // The 3-D map of the same tree.
  s.then([opened] { return landviewer.landtree_is_open && landdraw.landtree3d == 1; }).check([opened] {
    ++*opened;
    EXPECT_GT(red_pixels(), 10);
  });
  key(s, VIEWER, GDK_KEY_F2).check([] {
    EXPECT_EQ(tilt, 61);
    EXPECT_TRUE(dialog_test::screenshot(shown_window(VIEWER), "landmark_viewer_3d"));
  });
  key(s, VIEWER, GDK_KEY_F10).check([] { EXPECT_EQ(rot, 31); });
  key(s, VIEWER, GDK_KEY_Escape);
  s.start();
  const int tilt_before = tilt, rot_before = rot;
  gtkXol("lmark map 0 1 / 0 1;");
  const std::string printed = output();
  EXPECT_TRUE(s.finished());
  EXPECT_EQ(*opened, 2);
  EXPECT_EQ(landviewer.landtree_is_open, 0);
  EXPECT_NE(printed.find("Score for 5 landmark points"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("User interrupt"), std::string::npos) << printed;
  set_tiltrot(tilt_before, rot_before);
  change_tilt_rot(0);
}

// The tools open with the viewer: for the 2-D map the tilt, the rotation and
// the front/back positions are disabled; a check box, a slider and a key
// typed in the tools change the display; Next Map goes on to the 3-D map,
// whose tools allow the tilt; Exit viewer leaves the viewer and the mapping
// prints its scores.
TEST_F(LandmarkViewer, ToolsDialog) {
  show_boxtree_tools = 1;
  UiScript s;
  s.wait(TOOLS).check([] {
    EXPECT_EQ(tools_is_on, 1);
    EXPECT_FALSE(sensitive(TOOLS, "scale_1"));
    EXPECT_FALSE(sensitive(TOOLS, "scale_4"));
    EXPECT_FALSE(sensitive(TOOLS, "addvolume"));
    EXPECT_EQ(ticked(TOOLS, "showgrid"), display_the_grid != 0);
    EXPECT_TRUE(dialog_test::screenshot(shown_window(TOOLS), "landmark_tools"));
  });
  auto grid = std::make_shared<int>(0);
  s.check([grid] { *grid = display_the_grid; });
  s.click(TOOLS, "showgrid").check([grid] { EXPECT_EQ(display_the_grid, !*grid); });
  s.check([] {
    GtkWidget* scale = find_by_id(shown_window(TOOLS), "scale_6");
    ASSERT_NE(scale, nullptr);
    gtk_range_set_value(GTK_RANGE(scale), 52);
    EXPECT_EQ(landdraw.lboxwid, 52);
    EXPECT_EQ(landdraw.lboxhei, 52);
  });
  auto numbers = std::make_shared<int>(0);
  s.check([numbers] { *numbers = show_numbers; });
  key(s, TOOLS, GDK_KEY_u).check([numbers] {
    EXPECT_EQ(show_numbers, !*numbers);
    EXPECT_EQ(ticked(TOOLS, "shownumbers"), show_numbers != 0);
  });
  s.click(TOOLS, "nextree");
  s.then([] { return landdraw.landtree3d == 1 && shown_window(TOOLS) != nullptr; }).check([] {
    EXPECT_TRUE(sensitive(TOOLS, "scale_1"));
    EXPECT_TRUE(sensitive(TOOLS, "addvolume"));
  });
  s.click(TOOLS, "backtoxol");
  s.start();
  gtkXol("lmark map 0 / 0 1;");
  EXPECT_TRUE(s.finished());
  EXPECT_EQ(landviewer.landtree_is_open, 0);
  EXPECT_EQ(landviewer.landtools_state, 0);
  const std::string printed = output();
  EXPECT_NE(printed.find("Score for 5 landmark points"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("User interrupt"), std::string::npos) << printed;
}

}  // namespace
