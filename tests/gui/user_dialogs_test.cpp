// Script-defined dialogs in the real main window: opendlg shows the
// controls with the values of their variables, controls follow the check
// they depend on, a secondary dialog opens from its button, OK writes the
// values back (a typed text cut to its variable) and Cancel leaves the main
// dialog's variables as they were. The node button picks nodes on the tree
// its spin names in the box-tree viewer, the clade button chooses named
// categories of the taxonomy; the script reads what they chose from the cells.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "core/core.h"
#include "gui/dialogs.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "output/output.h"
#include "tests/gui/box_tree_test_util.h"
#include "tests/gui/dialog_test_util.h"
#include "tests/gui/select_test_util.h"
#include "tests/support/test_window.h"
#include "trees/trees.h"

namespace {

XolWindow* window() {
  static XolWindow* w = xol_app_window_new(nullptr);
  return w;
}

// The user dialog with that title on the screen now.
GtkWidget* user_dialog(const char* title) {
  return dialog_test::shown_window([title](GtkWidget* w) {
    const char* t = GTK_IS_DIALOG(w) ? gtk_window_get_title(GTK_WINDOW(w)) : nullptr;
    return t && !std::strcmp(t, title);
  });
}

// The first widget of a kind under w (an entry that is not a spin button).
GtkWidget* find(GtkWidget* w, GType kind) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(w, kind) && !(kind == GTK_TYPE_ENTRY && GTK_IS_SPIN_BUTTON(w))) return w;
  if (!GTK_IS_CONTAINER(w)) return nullptr;
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(w));
  for (GList* l = children; l && !found; l = l->next) found = find(GTK_WIDGET(l->data), kind);
  g_list_free(children);
  return found;
}

const char* const DEFINITION =
    "opendlg 10 10 420 300 Script dialog\n"
    "  check 0 10 10 120 20 tick\n"
    "  - frame 10 40 150 40 greyed while ticked\n"
    "  =\n"
    "  choose 1 10 90 100 20 first\n"
    "    10 110 100 20 second\n"
    "    10 130 100 20 third;\n"
    "  spin 0 20 2 10 160 60 20 count\n"
    "  gettxt 3 10 200 150 20 ;\n"
    "  subdlg 200 10 80 20 More\n"
    "    30 30 200 100 Secondary\n"
    "    check 5 10 10 100 20 inner\n"
    "  closedlg\n"
    "closedlg";

class UserDialogs : public ::testing::Test {
 protected:
  dialog_test::Watchdog watchdog;
  RecordingWindow rec;
  void SetUp() override {
    ASSERT_NE(window(), nullptr);
    rec.install();
    warning = 0;
    gtkXol("macro=; var: a b c t[2] d; set a 5; set b 9; set c 3; set d 0");
  }
  void TearDown() override { gtkXol("macro-"); }
};

TEST_F(UserDialogs, OkWritesTheControlsBack) {
  bool greyed_at_start = false, sensitive_after_untick = false;
  dialog_test::later({
      [&] {
        GtkWidget* d = user_dialog("Script dialog");
        ASSERT_NE(d, nullptr);
        // 5 counts as ticked: the frame under "-" is greyed.
        GtkWidget* frame = find(d, GTK_TYPE_FRAME);
        greyed_at_start = !gtk_widget_get_sensitive(frame);
        dialog_test::click(d, "tick");
        sensitive_after_untick = gtk_widget_get_sensitive(frame);
        dialog_test::click(d, "second");
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(find(d, GTK_TYPE_SPIN_BUTTON)), 7);
        // Two cells hold 15 characters and the end.
        gtk_entry_set_text(GTK_ENTRY(find(d, GTK_TYPE_ENTRY)), "abcdefghijklmnopqrstuvwxyz");
        dialog_test::click(d, "More");
      },
      [&] {
        GtkWidget* sub = user_dialog("Secondary");
        ASSERT_NE(sub, nullptr);
        dialog_test::click(sub, "inner");
        dialog_test::click(sub, "_Ok");
      },
      [&] {
        // The picture runs the main loop: the last action of the queue takes it.
        GtkWidget* d = user_dialog("Script dialog");
        dialog_test::screenshot(d, "user_dialog");
        dialog_test::click(d, "_Ok");
      },
  });
  gtkXol(DEFINITION);
  EXPECT_TRUE(greyed_at_start);
  EXPECT_TRUE(sensitive_after_untick);
  EXPECT_EQ(macro_control.last_exstatus, 1);
  EXPECT_EQ(cell_value(0), 0);
  EXPECT_EQ(cell_value(1), 1);
  EXPECT_EQ(cell_value(2), 7);
  EXPECT_EQ(cell_string(3), "abcdefghijklmno");
  EXPECT_EQ(cell_value(5), 1);
}

TEST_F(UserDialogs, CancelLeavesTheVariables) {
  dialog_test::later({
      [&] {
        GtkWidget* d = user_dialog("Script dialog");
        ASSERT_NE(d, nullptr);
        // A choice value out of range starts on the first choice.
        GtkWidget* first = dialog_test::button(d, "first");
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(first)));
        dialog_test::click(d, "tick");
        dialog_test::click(d, "third");
        dialog_test::click(d, "_Cancel");
      },
  });
  gtkXol(DEFINITION);
  EXPECT_EQ(macro_control.last_exstatus, 0);
  EXPECT_EQ(cell_value(0), 5);
  EXPECT_EQ(cell_value(1), 9);
  EXPECT_EQ(cell_value(2), 3);
}

using box_tree_test::press_at_node;
using box_tree_test::VIEWER;
using box_tree_test::viewer_key;

// Steps of a script: a button of the script dialog of that title, pressed
// once the dialog is shown; a key pressed in the viewer.
UiScript& press_button(UiScript& s, const char* title, const char* label) {
  return s.then([title, label] {
    GtkWidget* d = user_dialog(title);
    if (!d) return false;
    dialog_test::click(d, label);
    return true;
  });
}

// What a script prints of its exit status and n cells of an array.
std::string print_cells(const char* array, int n) {
  std::string quote = "set st exstatus; quote status 'st' cells";
  for (int i = 0; i < n; ++i) quote += std::string(" '") + array + "[" + std::to_string(i) + "]'";
  return quote + ";\n";
}
std::string printed_cells(int status, const std::vector<int>& cells) {
  std::string line = "status " + std::to_string(status) + " cells";
  for (int c : cells) line += " " + std::to_string(c);
  return line;
}

// The node and clade buttons on data and trees read in the window.
class UserDialogButtons : public UserDialogs {
 protected:
  void SetUp() override {
    UserDialogs::SetUp();
    gtkXol("macro-");
    gtkXol(SMALL_DATA);
    ASSERT_EQ(trees_in_mem, 3);
    ASSERT_EQ(nodz, 9);
  }
  void TearDown() override {
    set_allow_taxonomy(0);
    UserDialogs::TearDown();
  }
  // Runs the script while the steps play; the line of cells it printed.
  std::string run(const std::string& script, UiScript& steps) {
    watchdog.restart();
    steps.start();
    rec.shown.clear();
    gtkXol(script.c_str());
    EXPECT_TRUE(steps.finished());
    for (const std::string& line : rec.lines())
      if (line.rfind("status ", 0) == 0) return line;
    return "nothing printed: " + rec.all();
  }
};

// A script whose node button picks on the tree of variable 0, one node
// flagged in advance.
std::string node_script(int tree, int flagged) {
  return "macro=; var: tr nd[9] cl[8] st;\n"
         "set tr " +
         std::to_string(tree) + "; set nd[" + std::to_string(flagged) +
         "] 1;\n"
         "opendlg 10 10 300 150 Nodes\n"
         "  spin 0 5 0 10 10 60 20 tree\n"
         "  nodsel nd 10 50 100 20 ;\n"
         "  cladsel cl 10 80 100 20 ;\n"
         "closedlg\n" +
         print_cells("nd", 9);
}

// The viewer opens on the spin's tree with the flagged node marked; what
// Enter leaves marked becomes the cells after OK, while Escape leaves them.
TEST_F(UserDialogButtons, NodesPickedOnTheSpinsTree) {
  // Tree 2 is (0 ((1 2) (3 4))): the nodes of (1 2) and of (3 4).
  const int pair12 = gettre(2)[1], pair34 = gettre(2)[3];
  struct Case {
    const char* name;
    std::function<void(UiScript&)> in_viewer;
    std::vector<int> marked;  // the nodes flagged afterwards
  };
  const Case cases[] = {
      {"a second node picked",
       [pair34](UiScript& s) {
         s.wait(VIEWER).then([pair34] {
           press_at_node(pair34);
           return true;
         });
         viewer_key(s, GDK_KEY_Return);
       },
       {pair12, pair34}},
      {"the flagged node unpicked",
       [pair12](UiScript& s) {
         s.wait(VIEWER).then([pair12] {
           press_at_node(pair12);
           return true;
         });
         viewer_key(s, GDK_KEY_Return);
       },
       {}},
      {"a pick left with Escape",
       [pair34](UiScript& s) {
         s.wait(VIEWER).then([pair34] {
           press_at_node(pair34);
           return true;
         });
         viewer_key(s, GDK_KEY_Escape);
       },
       {pair12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool clade_greyed = false, preset = false;
    std::string title;
    UiScript steps;
    steps.then([&] {
      GtkWidget* d = user_dialog("Nodes");
      if (!d) return false;
      // No taxonomy: the clade button is there but cannot be used.
      GtkWidget* clades = dialog_test::button(d, "Select clades");
      clade_greyed = clades && !gtk_widget_get_sensitive(clades);
      return true;
    });
    press_button(steps, "Nodes", "Select nodes");
    steps.wait(VIEWER).check([&] {
      preset = MarkedNod[pair12] == 1 && MarkedNod[pair34] == 0;
      title = treetitle;
    });
    c.in_viewer(steps);
    press_button(steps, "Nodes", "_Ok");
    std::vector<int> cells(9, 0);
    for (int n : c.marked) cells[static_cast<size_t>(n)] = 1;
    EXPECT_EQ(run(node_script(2, pair12), steps), printed_cells(1, cells));
    EXPECT_TRUE(clade_greyed);
    EXPECT_TRUE(preset);
    EXPECT_EQ(title, "Click to select nodes (<Enter> when done)");
    EXPECT_STREQ(treetitle, "");
    EXPECT_EQ(dialog_test::shown_dialogs(), 0);
  }
}

// The spin turned, in the dialog, to a tree past those in memory: a box
// says so, no viewer opens and the cells stay.
TEST_F(UserDialogButtons, NodesOfATreeNotInMemory) {
  std::string box;
  bool viewer = false;
  UiScript steps;
  steps.then([] {
    GtkWidget* d = user_dialog("Nodes");
    if (!d) return false;
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(find(d, GTK_TYPE_SPIN_BUTTON)), 4);
    return true;
  });
  press_button(steps, "Nodes", "Select nodes");
  steps.then([&] {
    GtkWidget* b = dialog_test::shown_window([](GtkWidget* w) {
      const char* t = GTK_IS_DIALOG(w) ? gtk_window_get_title(GTK_WINDOW(w)) : nullptr;
      return t && !std::strcmp(t, "ERROR");
    });
    if (!b) return false;
    viewer = shown_window(VIEWER) != nullptr;
    box = dialog_test::label_texts(b);
    dialog_test::click(b, "Ok");
    return true;
  });
  press_button(steps, "Nodes", "_Ok");
  const int flagged = gettre(2)[1];
  std::vector<int> cells(9, 0);
  cells[static_cast<size_t>(flagged)] = 1;
  EXPECT_EQ(run(node_script(2, flagged), steps), printed_cells(1, cells));
  EXPECT_EQ(box, "Tree 4 does not exist");
  EXPECT_FALSE(viewer);
}

// With a taxonomy, the clade button offers its named categories, the one
// flagged in advance already chosen; OK gives the cells of the chosen
// categories' nodes.
TEST_F(UserDialogButtons, CladesChosenFromTheTaxonomy) {
  set_allow_taxonomy(1);
  gtkXol(
      "xread\n1 6\nCanis@Canidae 0\nVulpes@Canidae 0\nFelis@Felidae 1\nLynx@Felidae 1\nMus@Rodentia 1\n"
      "Rattus@Rodentia 1\n;\n");
  ASSERT_EQ(nt, 6);
  ASSERT_NE(taxonomy_names, nullptr);
  auto category = [](const char* name) {
    for (int n = 0; n < nodz; ++n)
      if (taxonomy_names[n] && !std::strcmp(taxonomy_names[n], name)) return n;
    return -1;
  };
  const int canidae = category("Canidae"), felidae = category("Felidae"), rodentia = category("Rodentia");
  // Each category's node has its cell in the array.
  for (int node : {canidae, felidae, rodentia}) {
    ASSERT_GE(node, nt);
    ASSERT_LT(node, 10);
  }
  bool usable = false;
  UiScript steps;
  steps.then([&] {
    GtkWidget* d = user_dialog("Clades");
    if (!d) return false;
    GtkWidget* clades = dialog_test::button(d, "Select clades");
    usable = clades && gtk_widget_get_sensitive(clades);
    return true;
  });
  press_button(steps, "Clades", "Select clades");
  steps.choose({"Felidae"});
  press_button(steps, "Clades", "_Ok");
  std::vector<int> cells(10, 0);
  cells[static_cast<size_t>(felidae)] = cells[static_cast<size_t>(rodentia)] = 1;
  EXPECT_EQ(run("macro=; var: cl[10] st;\nset cl[" + std::to_string(rodentia) +
                    "] 1;\n"
                    "opendlg 10 10 300 150 Clades\n"
                    "  cladsel cl 10 10 100 20 ;\n"
                    "closedlg\n" +
                    print_cells("cl", 10),
                steps),
            printed_cells(1, cells));
  EXPECT_TRUE(usable);
}

}  // namespace

namespace {

// A window pictured while its new size waits on the window manager's answer
// is drawn once it is laid out (it draws nothing before).
TEST(WindowPicture, AWindowResizedJustNowIsPicturedWhenLaidOut) {
  for (int round = 0; round < 5; ++round) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Resized");
    GtkWidget* label = gtk_label_new("A picture of a resized window");
    gtk_container_add(GTK_CONTAINER(window), label);
    gtk_widget_show_all(window);
    while (gtk_events_pending()) gtk_main_iteration();
    gtk_widget_set_size_request(label, 400 + 60 * round, 300 + 40 * round);
    EXPECT_TRUE(dialog_test::screenshot(window, "resized_window")) << "round " << round;
    gtk_widget_destroy(window);
  }
}

}  // namespace
