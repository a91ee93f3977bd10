// The landmark dialogs in the real main window: the SVG of a landmark
// character offers the landmark characters only, asks for the file and
// sends lmbox with the file, the tree and the character; Cancel sends
// nothing.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "gui/dialogs.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "gui/parameter_dialogs.h"
#include "tests/gui/dialog_test_util.h"
#include "tests/support/test_window.h"
#include "trees/trees.h"

namespace fs = std::filesystem;

namespace {

XolWindow* window() {
  static XolWindow* w = xol_app_window_new(nullptr);
  return w;
}

std::vector<std::string> sent;
void record_window_action() {
  if (menuing == 1 && curproc == procnest[0] && getnext == procnest[0]->buf) sent.push_back(procnest[0]->buf);
}

const char* const LANDMARK_DATA =
    "xread\n3 5\n&[num]\nA 0\nB 1\nC 1\nD 0\nE 1\n"
    "&[landmark 2D]\nA 0,0 1,0 2,2\nB 0,1 1,1 2,3\nC 3,0 1,1 4,2\nD 3,1 2,1 5,5\nE 1,1 1,2 0,4\n"
    "&[landmark 3D]\nA 0,0,0 1,1,1\nB 1,0,0 1,2,1\nC 0,1,0 2,2,2\nD 0,0,1 2,2,2\nE 1,1,1 0,0,3\n;\n"
    "tread ((A B) (C (D E))) * ((A C) (B (D E)));\nproc/;\n";

// The first widget of a kind under w.
GtkWidget* find_kind(GtkWidget* w, GType kind) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(w, kind)) return w;
  if (!GTK_IS_CONTAINER(w)) return nullptr;
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(w));
  for (GList* l = children; l && !found; l = l->next) found = find_kind(GTK_WIDGET(l->data), kind);
  g_list_free(children);
  return found;
}
GtkWidget* find_combo(GtkWidget* w) { return find_kind(w, GTK_TYPE_COMBO_BOX); }
GtkWidget* find_spin(GtkWidget* w) { return find_kind(w, GTK_TYPE_SPIN_BUTTON); }

class LandmarkDialogs : public ::testing::Test {
 protected:
  dialog_test::Watchdog watchdog;
  RecordingWindow rec;
  fs::path dir;
  void SetUp() override {
    ASSERT_NE(window(), nullptr);
    static bool hooked = false;
    if (!hooked) on_command_start.add(record_window_action);
    hooked = true;
    rec.install();
    warning = 0;
    char tmpl[] = "/tmp/xol-lmdlg-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    std::ofstream(dir / "lm.xol") << LANDMARK_DATA;
    gtkXol(("p " + (dir / "lm.xol").string()).c_str());
    ASSERT_EQ(trees_in_mem, 2);
    sent.clear();
  }
  void TearDown() override { fs::remove_all(dir); }
  GtkWidget* dialog() {
    return dialog_test::shown_window([](GtkWidget* w) {
      const char* t = GTK_IS_DIALOG(w) ? gtk_window_get_title(GTK_WINDOW(w)) : nullptr;
      return t && !std::strcmp(t, "Saving landmarks as SVG");
    });
  }
  // Names the file in the chooser once its folder is loaded, and accepts.
  int tries = 0;
  void accept_file(const std::string& name) {
    dialog_test::later({[this, name] {
      GtkFileChooser* c = dialog_test::shown_chooser();
      ASSERT_NE(c, nullptr);
      char* folder = gtk_file_chooser_get_current_folder(c);
      const bool there = folder && dir == folder;
      g_free(folder);
      if (!there && ++tries < 100) {
        gtk_file_chooser_set_current_folder(c, dir.c_str());
        gtk_file_chooser_set_current_name(c, name.c_str());
        accept_file(name);
        return;
      }
      gtk_dialog_response(GTK_DIALOG(c), GTK_RESPONSE_ACCEPT);
    }});
  }
};

TEST_F(LandmarkDialogs, SvgOfALandmarkCharacter) {
  std::vector<std::string> offered;
  dialog_test::later({[&] {
    GtkWidget* d = dialog();
    ASSERT_NE(d, nullptr);
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(find_combo(d)));
    GtkTreeIter it;
    for (bool ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it)) {
      gchar* text = nullptr;
      gtk_tree_model_get(model, &it, 0, &text, -1);
      offered.push_back(text ? text : "");
      g_free(text);
    }
    gtk_combo_box_set_active_id(GTK_COMBO_BOX(find_combo(d)), "2");
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(find_spin(d)), 1);
    dialog_test::screenshot(d, "landmarks_as_svg");
    accept_file("shapes");
    dialog_test::click(d, "Ok");
  }});
  LandmarksSvgFunc(dialog_opening("Saving landmarks as SVG"), GTK_WIDGET(window()));
  EXPECT_EQ(offered, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(exvalis, 1);
  EXPECT_EQ(sent, (std::vector<std::string>{"lmbox " + (dir / "shapes.svg").string() + " 1 2 = . ;;"}));

  sent.clear();
  dialog_test::later({[&] { dialog_test::click(dialog(), "Cancel"); }});
  LandmarksSvgFunc(dialog_opening("Saving landmarks as SVG"), GTK_WIDGET(window()));
  EXPECT_EQ(exvalis, 0);
  EXPECT_TRUE(sent.empty());
}

}  // namespace
