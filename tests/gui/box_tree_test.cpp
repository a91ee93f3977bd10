// The box-tree viewer in the real main window: a tree drawing command shows
// its tree in the viewer first and goes on by the key that ends it; the
// selective viewer, where only Enter ends the picking and clicks mark nodes;
// the SVG output that opens no window; and a large tree fitted to the
// window and zoomed.
#include "gui/viewers/box_tree.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "gui/drawing/tree_layout.h"
#include "gui/viewers/box_tree_private.h"
#include "gui/viewers/boxtree_tools.h"
#include "output/output.h"
#include "tests/gui/box_tree_test_util.h"
#include "tests/gui/main_window_fixture.h"
#include "tests/gui/select_test_util.h"
#include "trees/trees.h"

namespace {

using box_tree_test::press_at_node;
using box_tree_test::VIEWER;
using box_tree_test::viewer_key;

class BoxTreeViewer : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // Keys of one case (names hidden, say) do not reach the next; the tools
    // stay closed.
    reset_drawing_variables();
    show_boxtree_tools = 0;
    set_tree_previews(1);  // trees drawn by commands are shown in the viewer first
  }
  void TearDown() override {
    dont_escape_it = 0;
    MainWindowTest::TearDown();
  }
};

// A picture of the viewer under a name of its own.
UiScript& snap(UiScript& s, const char* name) {
  s.wait(VIEWER);
  return s.check([name] { EXPECT_TRUE(dialog_test::screenshot(shown_window(VIEWER), name)) << name; });
}

// The keys that end the viewer and its result, for a direct call and for
// the tree drawing command that goes on by that result.
TEST_F(BoxTreeViewer, KeysThatEndTheViewer) {
  struct Case {
    guint key;
    int result;
  };
  int shots = 0;
  for (const Case& c : {Case{GDK_KEY_Return, 1}, Case{GDK_KEY_KP_Enter, 1}, Case{GDK_KEY_F8, 1},
                        Case{GDK_KEY_space, -1}, Case{GDK_KEY_F7, -1}, Case{GDK_KEY_s, 2}, Case{GDK_KEY_S, 2}}) {
    watchdog.restart();
    UiScript script;
    if (!shots++) snap(script, "box_tree_first").check([] { EXPECT_EQ(boxtree_is_open, 1); });
    viewer_key(script, c.key);
    script.start();
    EXPECT_EQ(ShowBoxTreeGtk(window(), gettre(0), nt, 0), c.result) << gdk_keyval_name(c.key);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(boxtree_is_open, 0);
    EXPECT_EQ(drawing_variables.treeboxing, 0);
  }
  // Keys that do not end it: the viewer is still there for Enter.
  {
    UiScript script;
    for (guint k : {GDK_KEY_n, GDK_KEY_c, GDK_KEY_F1, GDK_KEY_Home, GDK_KEY_Down, GDK_KEY_q}) viewer_key(script, k);
    script.check([] { EXPECT_EQ(boxtree_is_open, 1); });
    viewer_key(script, GDK_KEY_Return);
    script.start();
    EXPECT_EQ(ShowBoxTreeGtk(window(), gettre(1), nt, 0), 1);
    EXPECT_TRUE(script.finished());
  }
  // Synthetic keys reach the viewer as typed ones.
  {
    UiScript script;
    script.wait(VIEWER).then([] {
      EXPECT_EQ(transkeys(GDK_KEY_F7, 0), 0);
      return true;
    });
    script.start();
    EXPECT_EQ(ShowBoxTreeGtk(window(), gettre(2), nt, 0), -1);
    EXPECT_TRUE(script.finished());
  }
}

// The text drawing of trees shows each tree in the viewer first: Enter goes
// to the next tree, S draws the tree as text, Escape ends the command.
TEST_F(BoxTreeViewer, TreeDrawingCommandGoesOnByTheViewer) {
  UiScript script;
  viewer_key(script, GDK_KEY_Return);  // tree 0: next
  viewer_key(script, GDK_KEY_s);       // tree 1: drawn as text
  viewer_key(script, GDK_KEY_Escape);  // tree 2: the command ends
  script.start();
  gtkXol("tplot;");
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(boxtree_is_open, 0);
  const std::string text = output();
  EXPECT_NE(text.find("Alpha"), std::string::npos) << text;
  // One tree drawn as text: each taxon's name once.
  size_t names = 0;
  for (size_t at = text.find("Gamma"); at != std::string::npos; at = text.find("Gamma", at + 1)) ++names;
  EXPECT_EQ(names, 1u) << text;
}

// In selective mode F7 and space do nothing and Enter ends the picking;
// a left click marks one node, a right click a whole clade.
TEST_F(BoxTreeViewer, SelectiveViewerMarksNodes) {
  UiScript script;
  viewer_key(script, GDK_KEY_F7);
  viewer_key(script, GDK_KEY_space);
  viewer_key(script, GDK_KEY_F8);
  script.check([] { EXPECT_EQ(boxtree_is_open, 1); });
  script.then([] {
    press_at_node(2, 1);
    return true;
  });
  script.check([] {
    EXPECT_EQ(MarkedNod[2], 1);
    EXPECT_EQ(drawing_variables.HaveMarkedNodz, 1);
  });
  script.then([] {
    press_at_node(2, 1);
    return true;
  });
  script.check([] {
    EXPECT_EQ(MarkedNod[2], 0);
    EXPECT_EQ(drawing_variables.HaveMarkedNodz, 0);
  });
  // Tree 2 is (0 ((1 2) (3 4))): the clade of 3 and 4 by its node.
  script.then([] {
    const int* t = gettre(2);
    int clade = t[3];
    press_at_node(clade, 3);
    return true;
  });
  snap(script, "box_tree_selective");
  viewer_key(script, GDK_KEY_Return);
  script.start();
  std::fill(MarkedNod, MarkedNod + nodz, 0);
  EXPECT_EQ(show_selective_boxtree(GTK_WIDGET(window()), 2, 1), 1);
  EXPECT_TRUE(script.finished());
  const int* t = gettre(2);
  EXPECT_EQ(MarkedNod[3], 1);
  EXPECT_EQ(MarkedNod[4], 1);
  EXPECT_EQ(MarkedNod[t[3]], 1);
  EXPECT_EQ(MarkedNod[0] + MarkedNod[1] + MarkedNod[2], 0);
  EXPECT_EQ(drawing_variables.HaveMarkedNodz, 3);
  EXPECT_EQ(drawing_variables.selective_boxtree, 0);
}

// With the SVG output on, no window opens: the drawing goes to the file.
TEST_F(BoxTreeViewer, SvgOutputOpensNoWindow) {
  const std::string file = std::string(g_get_tmp_dir()) + "/box_tree_test.svg";
  std::remove(file.c_str());
  {
    Keep<int> svg(autosvg, 1);
    Keep<std::string> name(autosvg_file, file);
    EXPECT_EQ(ShowBoxTreeGtk(window(), gettre(0), nt, 0), 1);
  }
  EXPECT_EQ(dialog_test::shown_dialogs(), 0);
  EXPECT_EQ(boxtree_is_open, 0);
  std::ifstream in(file);
  std::stringstream all;
  all << in.rdbuf();
  EXPECT_NE(all.str().find("<svg"), std::string::npos);
  EXPECT_NE(all.str().find("</svg>"), std::string::npos);
  std::remove(file.c_str());
}

// A tree of 500 taxa fitted to the window: every terminal on a line of its
// own inside the drawing; then zoomed on a group and on a terminal.
TEST_F(BoxTreeViewer, LargeTreeFittedAndZoomed) {
  std::string data = "xread 1 500\n";
  for (int t = 0; t < 500; ++t) data += "T" + std::to_string(t) + " " + std::to_string(t % 2) + "\n";
  data += ";\n";
  // Halves split unevenly, so that clades of many sizes show.
  std::function<std::string(int, int)> clade = [&](int from, int to) -> std::string {
    if (from == to) return std::to_string(from);
    const int cut = from + (to - from) / 3;
    return "(" + clade(from, cut) + " " + clade(cut + 1, to) + ")";
  };
  data += "tread " + clade(0, 499) + ";\nproc/;\n";
  // Longer than a command line: read from a file.
  const std::string file = std::string(g_get_tmp_dir()) + "/box_tree_500.txt";
  std::ofstream(file) << data;
  gtkXol(("proc " + file + ";").c_str());
  std::remove(file.c_str());
  ASSERT_EQ(nt, 500) << output();
  ASSERT_EQ(trees_in_mem, 1);
  auto terminals_apart = [] {
    std::set<int> ys;
    for (int t = 0; t < nt; ++t) {
      EXPECT_GE(ypos[t], 0) << t;
      EXPECT_LE(ypos[t], viewer_canvas().boxheight) << t;
      ys.insert(ypos[t]);
    }
    EXPECT_EQ(ys.size(), static_cast<size_t>(nt));
  };
  UiScript script;
  viewer_key(script, GDK_KEY_f);
  script.check([&] {
    EXPECT_EQ(drawing_variables.fit_tree_to_screen, 1);
    terminals_apart();
  });
  snap(script, "box_tree_500_fitted");
  // Zoom on a small clade of taxon 0 and step back and forth.
  script.then([] {
    const int* t = gettre(0);
    int group = t[0];
    for (int up = 0; up < 2; ++up) group = t[group];
    zoom_view_at(group, window(), nullptr, 1);
    EXPECT_EQ(drawing_variables.now_zooming_in, group);
    return true;
  });
  snap(script, "box_tree_500_group");
  script.then([] {
    zoom_view_at(7, window(), nullptr, 1);
    EXPECT_EQ(drawing_variables.bleng, 40);
    EXPECT_EQ(drawing_variables.bspan, 15);
    return true;
  });
  snap(script, "box_tree_500_terminal");
  viewer_key(script, GDK_KEY_b);
  script.check([] { EXPECT_NE(drawing_variables.now_zooming_in, 7); });
  viewer_key(script, GDK_KEY_v);
  script.check([] { EXPECT_EQ(drawing_variables.now_zooming_in, 7); });
  viewer_key(script, GDK_KEY_Return);
  script.start();
  EXPECT_EQ(ShowBoxTreeGtk(window(), gettre(0), nt, 0), 1);
  EXPECT_TRUE(script.finished());
}

}  // namespace
