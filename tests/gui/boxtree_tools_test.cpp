// The box-tree viewer's tools in the real main window: they open with the
// viewer through the timer, Ctrl+T closes and reopens them, Hide tree tools
// keeps them closed for the next viewer, the selective viewer neither opens
// them nor offers paging; the controls change the drawing variables and the
// buttons that close the tools end the viewer by their key. And the
// tree-format file written and read by tplot.
#include "gui/viewers/boxtree_tools.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/core.h"
#include "gui/drawing/landmark_diagrams.h"
#include "gui/drawing/tree_format.h"
#include "gui/drawing/tree_layout.h"
#include "gui/viewers/box_tree.h"
#include "landmarks/landmarks.h"
#include "tests/gui/main_window_fixture.h"
#include "tests/support/test_files.h"
#include "trees/trees.h"

namespace {

const char* const BOXTREE_VIEWER = "dialog_boxTree";
const char* const TOOLS = "dialog_Boxtree_toolbar";

DrawingVariables& dv = drawing_variables;

class BoxTreeTools : public MainWindowTest {
 protected:
  void TearDown() override {
    show_boxtree_tools = 0;
    MainWindowTest::TearDown();
  }
};

bool visible(const char* dialog, const char* id) {
  GtkWidget* w = find_by_id(shown_window(dialog), id);
  return w && gtk_widget_get_visible(w);
}
UiScript& slide(UiScript& s, int slider, double value) {
  s.wait(TOOLS);
  return s.check([slider, value] {
    gtk_adjustment_set_value(GTK_ADJUSTMENT(gtk_builder_get_object(toolbuilder, fmt("adjust%i", slider).c_str())),
                             value);
  });
}
double slider_shows(int slider) {
  return gtk_adjustment_get_value(GTK_ADJUSTMENT(gtk_builder_get_object(toolbuilder, fmt("adjust%i", slider).c_str())));
}

TEST_F(BoxTreeTools, OpenWithTheViewerAndToggle) {
  show_boxtree_tools = 1;
  UiScript script;
  // Opened by the timer, whose one shot is spent.
  shot(script, TOOLS).check([] {
    EXPECT_EQ(autotools_timer, 0);
    EXPECT_EQ(tools_is_on, 1);
    EXPECT_EQ(show_boxtree_tools, 1);
    EXPECT_TRUE(visible(TOOLS, "prevtree"));
    EXPECT_TRUE(visible(TOOLS, "nextree"));
    EXPECT_FALSE(visible(TOOLS, "expandall"));  // no clade shrinking defined
  });
  // Ctrl+T closes them, and again opens them.
  script.check([] { transkeys(GDK_KEY_t, 1); });
  script.then([] { return shown_window(TOOLS) == nullptr; }).check([] {
    EXPECT_EQ(tools_is_on, 0);
    EXPECT_EQ(show_boxtree_tools, 0);
  });
  script.check([] { transkeys(GDK_KEY_t, 1); });
  script.wait(TOOLS).check([] {
    EXPECT_EQ(tools_is_on, 1);
    EXPECT_EQ(show_boxtree_tools, 1);
  });
  // Hide tree tools, then Enter in the viewer.
  script.click(TOOLS, "showtools");
  script.then([] { return shown_window(TOOLS) == nullptr; });
  script.wait(BOXTREE_VIEWER).then([] {
    dialog_test::press(shown_window(BOXTREE_VIEWER), GDK_KEY_Return);
    return true;
  });
  script.start();
  EXPECT_EQ(ShowBoxTreeGtk(window(), gettre(0), nt, 0), 1);
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(show_boxtree_tools, 0);
  EXPECT_EQ(tools_is_on, 0);
  // The next viewer starts no timer.
  UiScript next;
  next.wait(BOXTREE_VIEWER).check([] { EXPECT_EQ(autotools_timer, 0); });
  next.then([] {
    dialog_test::press(shown_window(BOXTREE_VIEWER), GDK_KEY_Return);
    return true;
  });
  next.start();
  EXPECT_EQ(ShowBoxTreeGtk(window(), gettre(1), nt, 0), 1);
  EXPECT_TRUE(next.finished());
}

TEST_F(BoxTreeTools, SelectiveViewerHasNoPaging) {
  show_boxtree_tools = 1;
  UiScript script;
  script.wait(BOXTREE_VIEWER).check([] {
    EXPECT_EQ(autotools_timer, 0);  // not opened by itself
    transkeys(GDK_KEY_t, 1);
  });
  script.wait(TOOLS).check([] {
    EXPECT_FALSE(visible(TOOLS, "prevtree"));
    EXPECT_FALSE(visible(TOOLS, "nextree"));
    EXPECT_TRUE(visible(TOOLS, "zoom"));
  });
  script.click(TOOLS, "showtools");
  script.then([] { return shown_window(TOOLS) == nullptr; }).then([] {
    dialog_test::press(shown_window(BOXTREE_VIEWER), GDK_KEY_Return);
    return true;
  });
  script.start();
  EXPECT_EQ(show_selective_boxtree(GTK_WIDGET(window()), 1, 1), 1);
  EXPECT_TRUE(script.finished());
}

// The controls act on the drawing variables and the viewer; the buttons
// that close the tools end the viewer with their key's result.
TEST_F(BoxTreeTools, ControlsAndClosingButtons) {
  show_boxtree_tools = 1;
  dv.tree_tags_at_nodes = 0;
  const int names_hidden = dv.skip_taxon_names;
  UiScript script;
  slide(script, 2, 180).check([] { EXPECT_EQ(dv.bspan, 181); });
  slide(script, 4, 100).check([] { EXPECT_EQ(dv.node_label_shift, 60); });
  script.click(TOOLS, "label_node").check([] {
    EXPECT_EQ(dv.tree_tags_at_nodes, 1);
    EXPECT_EQ(dv.node_label_shift, 0);
    EXPECT_EQ(slider_shows(4), 40);
  });
  script.click(TOOLS, "hide_taxa").check([names_hidden] { EXPECT_EQ(dv.skip_taxon_names, !names_hidden); });
  shot(script, BOXTREE_VIEWER);
  script.click(TOOLS, "as_text");  // closes the tools and sends S
  script.start();
  EXPECT_EQ(ShowBoxTreeGtk(window(), gettre(0), nt, 0), 2);
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(tools_is_on, 0);
  // Opened again, the height shows 180, limited.
  UiScript again;
  again.wait(TOOLS).check([] {
    EXPECT_EQ(slider_shows(2), 180);
    EXPECT_EQ(dv.bspan, 180);
    EXPECT_TRUE(ticked(TOOLS, "label_node"));
  });
  again.click(TOOLS, "nextree");  // F8
  again.start();
  EXPECT_EQ(ShowBoxTreeGtk(window(), gettre(1), nt, 0), 1);
  EXPECT_TRUE(again.finished());
  dv.skip_taxon_names = names_hidden;
}

// tplot > writes the tree-format file and tplot < reads it; a file of the
// tree section alone leaves the landmark settings as they are.
TEST_F(BoxTreeTools, TreeFormatFileThroughTplot) {
  ScratchDir scratch;
  const std::string file = scratch.dir() + "/look.tfm", old = scratch.dir() + "/old.tfm";
  dv.bspan = 23;
  set_tiltrot(10, 20);
  gtkXol(("tplot > " + file + ";").c_str());
  ASSERT_EQ(std::filesystem::file_size(file), 184u);
  dv.bspan = 14;
  set_tiltrot(70, 80);
  gtkXol(("tplot < " + file + ";").c_str());
  EXPECT_EQ(dv.bspan, 23);
  EXPECT_EQ(tilt, 10);
  EXPECT_EQ(rot, 20);
  std::filesystem::copy_file(file, old);
  std::filesystem::resize_file(old, 116);
  set_tiltrot(70, 80);
  dv.bspan = 14;
  gtkXol(("tplot < " + old + ";").c_str());
  EXPECT_EQ(dv.bspan, 23);
  EXPECT_EQ(tilt, 70);
  EXPECT_EQ(rot, 80);
  output();
  gtkXol("tplot >;");
  EXPECT_NE(output().find("Give name of tree-format file (*.tfm)"), std::string::npos);
}

}  // namespace
