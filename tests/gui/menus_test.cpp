// The menu bar, its states and marks, the tool bar, the settings file and
// the typed menus, in the real main window built in the test process.
// Commands run through gtkXol as the window runs them; the interpreter's
// messages are recorded instead of shown in boxes.
#include "gui/menus.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "output/output.h"
#include "trees/trees.h"

namespace {

// The window operations of the interpreter with the messages recorded; the
// menus are refreshed as the window refreshes them.
class RecordingWindow : public XolAppWindowClass {
 public:
  std::vector<std::string> messages;
  int getKeyPressed() override { return 0; }
  void refresh() override {}
  void dialog(const char*, const char* text, int, int) override { messages.push_back(text ? text : ""); }
  void updateBufferSearches(int, const char*) override {}
  void updateBuffer(const char*) override {}
  void clearBuffer() override {}
  int isEmptyBuffer() override { return 1; }
  int countBufferLines() override { return 0; }
  void msgBoxOK(const char*, const char* text) override { messages.push_back(text ? text : ""); }
  int messageBox(const char*, const char* text, int) override {
    messages.push_back(text ? text : "");
    return 0;
  }
  void loopPending() override {}
  void grayMenus() override { gray_menus_now(); }
  void enableTools(int on) override { enable_tools_now(on); }
  void allowWindowInTheBack() override {}
  void resetAutorunTypedMenu() override {}
  void destroy() override {}
  void bigIcon(int) override {}
  void backFromTreeViewing() override {}
  std::string all() const {
    std::string out;
    for (const std::string& m : messages) out += m + "\n";
    return out;
  }
};

XolWindow* window() {
  static XolWindow* w = xol_app_window_new(nullptr);
  return w;
}

// Counts the activations of an item (and, for check items, flips a setting
// as their handlers do).
struct Clicks {
  int count = 0;
  int* flips = nullptr;
  int autorun_seen = -1;
  int exvalis_left = 1;
};
void on_click(GtkMenuItem*, gpointer data) {
  auto* c = static_cast<Clicks*>(data);
  ++c->count;
  c->autorun_seen = autorun_typed_menu;
  if (c->flips) *c->flips = !*c->flips;
  exvalis = c->exvalis_left;
}

class Menus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(window(), nullptr);
    saved_ = gtkAppWindowGlobal;
    gtkAppWindowGlobal = &rec_;
    warning = 0;  // no question stops a command
    run("xwipe");
    treemode = 0;
    tools_visible = 1;
    gtk_widget_show(window_menubar());
    clear_text_buffer();
    rec_.messages.clear();
  }
  void TearDown() override {
    for (auto& [item, id] : handlers_) g_signal_handler_disconnect(item, id);
    gtkAppWindowGlobal = saved_;
  }
  void run(const std::string& text) { gtkXol(text.c_str()); }
  std::string output() {
    const char* all = all_buffer_string();
    std::string text = all ? all : "";
    set_buffer_back();
    return text;
  }
  void data() {
    run("xread 2 4 a 00 b 01 c 11 d 10 ;");
    ASSERT_NE(datatag, 0u) << rec_.all();
  }
  void trees(const char* list) {
    run(std::string("tread ") + list);
    ASSERT_GT(trees_in_mem, 0) << rec_.all();
  }
  GtkWidget* item(const char* top, const char* name) {
    GtkWidget* w = menu_item_named(top, name);
    EXPECT_NE(w, nullptr) << top << " > " << name;
    return w;
  }
  bool on(const char* top, const char* name) { return gtk_widget_get_sensitive(item(top, name)); }
  bool marked(const char* top, const char* name) { return menuismarked(item(top, name)) != 0; }
  std::string label(const char* top, const char* name) {
    return gtk_menu_item_get_label(GTK_MENU_ITEM(item(top, name)));
  }
  void watch(const char* top, const char* name, Clicks* clicks) {
    GtkWidget* w = item(top, name);
    handlers_.push_back({w, g_signal_connect(w, "activate", G_CALLBACK(on_click), clicks)});
  }
  RecordingWindow rec_;
  XolAppWindowClass* saved_ = nullptr;
  std::vector<std::pair<GtkWidget*, gulong>> handlers_;
};

// --- The menu bar and the state table ---------------------------------------

TEST_F(Menus, TheMenuBarHoldsTheEightTopMenusInOrder) {
  std::vector<std::string> names, labels;
  GList* list = gtk_container_get_children(GTK_CONTAINER(window_menubar()));
  for (GList* l = list; l; l = l->next) {
    names.push_back(gtk_widget_get_name(GTK_WIDGET(l->data)));
    labels.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)));
  }
  g_list_free(list);
  EXPECT_EQ(names, (std::vector<std::string>{"file", "trees", "opt", "data", "analyze", "settings", "format", "help"}));
  EXPECT_EQ(labels, (std::vector<std::string>{"_File", "_Trees", "_Optimize", "_Data", "_Analyze", "_Settings",
                                              "F_ormat", "_Help"}));
}

// A name in the table that no item has would leave that item's state alone
// for ever: every row must reach its item.
TEST_F(Menus, EveryItemTheStateTableNamesIsInTheMenuBar) {
  for (int i = 0; i < menu_state_rule_count; ++i) {
    const MenuStateRule& r = menu_state_rules[i];
    if (!std::strcmp(r.item, "trees_SubTree")) continue;  // a submenu the menus do not have
    EXPECT_NE(menu_item_named(r.top, r.item), nullptr) << r.top << " > " << r.item;
  }
}

TEST_F(Menus, WithoutDataOnlyFileSettingsFormatAndHelpAreUsable) {
  gray_menus_now();
  for (const char* top : {"file", "settings", "format", "help"}) EXPECT_TRUE(on(top, "")) << top;
  for (const char* top : {"trees", "opt", "analyze"}) EXPECT_FALSE(on(top, "")) << top;
  EXPECT_FALSE(on("file", "file_read"));
  EXPECT_FALSE(on("data", "data_savedata"));
  EXPECT_TRUE(on("data", "data_SubCharacterDependences_enable"));
  EXPECT_TRUE(on("data", "data_SubCharacterDependences"));
}

TEST_F(Menus, DataAndTreesMakeTheirItemsUsable) {
  data();
  trees("(a (b (c d)));");
  ASSERT_EQ(trees_in_mem, 1);
  EXPECT_TRUE(on("trees", ""));
  EXPECT_TRUE(on("opt", ""));
  EXPECT_TRUE(on("analyze", ""));
  EXPECT_TRUE(on("trees", "trees_consensus"));
  EXPECT_FALSE(on("trees", "trees_super"));
  EXPECT_FALSE(on("trees", "trees_SubComparisons"));
  EXPECT_FALSE(on("data", "data_SubCharacterDependences_enable"));
  EXPECT_TRUE(on("data", "data_savedata"));
  EXPECT_TRUE(on("file", "file_read"));
  EXPECT_FALSE(on("file", "file_SubTree_close"));  // no tree file open
  trees("(a (c (b d)));");
  ASSERT_EQ(trees_in_mem, 2);
  EXPECT_TRUE(on("trees", "trees_super"));
  EXPECT_TRUE(on("trees", "trees_SubComparisons"));
  run("keep 0");
  EXPECT_FALSE(on("trees", "trees_consensus"));
  EXPECT_FALSE(on("opt", ""));
  run("xwipe");
  EXPECT_FALSE(on("trees", ""));
}

// Check marks follow the settings they show.
TEST_F(Menus, MarksFollowTheirSettings) {
  struct Case {
    const char *top, *item;
    std::function<void(bool)> set;
  };
  const std::vector<Case> cases = {
      {"settings", "settings_stopwatch", [](bool v) { timemenus = v; }},
      {"settings", "settings_tools", [](bool v) { tools_visible = v; }},
      {"settings", "settings_report_modes", [](bool v) { graph_report_mode = !v; }},
      {"settings", "settings_SubTaxonomy_Display", [](bool v) { max_namesize_on_output = v ? -1 : 0; }},
      {"format", "format_SubDisplay_no", [](bool v) { silent = v ? 4 : 0; }},
      {"format", "format_SubFileDisplay_no", [](bool v) { silent = v ? 1 : 0; }},
      {"format", "format_show_node", [](bool v) { nakedtree = !v; }},
      {"format", "format_optional", [](bool v) { set_table_pointers(v); }},
      {"format", "format_taxnames", [](bool v) { usetaxnames = v; }},
      {"analyze", "analyze_timeout", [](bool v) { mytimeout = v ? 60 : 0; }},
  };
  for (const Case& c : cases)
    for (bool v : {true, false, true}) {
      c.set(v);
      gray_menus_now();
      EXPECT_EQ(marked(c.top, c.item), v) << c.item << " " << v;
    }
  silent = 0;
  nakedtree = 1;
  set_table_pointers(0);
  mytimeout = 0;
  max_namesize_on_output = 0;
  graph_report_mode = 1;
  timemenus = 0;
}

TEST_F(Menus, TheDataFormatMarkFollowsCellSizeAndType) {
  data();
  const int saved_dim = celldim, saved_type = data_type;
  struct Case {
    int dim, type;
    const char* item;
  };
  for (const Case& c :
       {Case{1, 2, "format_SubData_dna"}, Case{4, 4, "format_SubData_amino"}, Case{4, 1, "format_SubData_32"},
        Case{2, 1, "format_SubData_16"}, Case{1, 1, "format_SubData_8"}}) {
    celldim = c.dim;
    data_type = c.type;
    gray_menus_now();
    int marks = 0;
    for (const char* i :
         {"format_SubData_dna", "format_SubData_amino", "format_SubData_32", "format_SubData_16", "format_SubData_8"})
      marks += marked("format", i);
    EXPECT_EQ(marks, 1) << c.item;
    EXPECT_TRUE(marked("format", c.item)) << c.item;
  }
  celldim = saved_dim;
  data_type = saved_type;
}

TEST_F(Menus, MarkitPutsOneCheckMarkAndTakesItAway) {
  GtkWidget* w = item("settings", "settings_stopwatch");
  gtk_menu_item_set_label(GTK_MENU_ITEM(w), "Stopwatch");
  markit(w, 0);
  EXPECT_EQ(label("settings", "settings_stopwatch"), "Stopwatch");
  EXPECT_FALSE(menuismarked(w));
  markit(w, 1);
  markit(w, 1);
  EXPECT_EQ(label("settings", "settings_stopwatch"), "Stopwatch \u2714");
  EXPECT_TRUE(menuismarked(w));
  markit(w, 0);  // the blank before the mark stays, and no second one comes
  EXPECT_EQ(label("settings", "settings_stopwatch"), "Stopwatch ");
  EXPECT_FALSE(menuismarked(w));
  markit(w, 1);
  EXPECT_EQ(label("settings", "settings_stopwatch"), "Stopwatch \u2714");
  markit(w, 0);
  gtk_menu_item_set_label(GTK_MENU_ITEM(w), "Stopwatch");
}

TEST_F(Menus, TheLookupHelpersFindItemsByWidgetNameOnly) {
  EXPECT_TRUE(on("file", ""));
  gray_menu_item(0, "format", "");  // the top item itself
  EXPECT_FALSE(on("format", ""));
  mark_menu_item(1, "format", "");  // an empty item: the top's sensitivity
  EXPECT_TRUE(on("format", ""));
  gray_menu_item(0, "nosuchmenu", "file_read");  // changes nothing
  gray_menu_item(0, "file", "nosuchitem");
  EXPECT_EQ(find_menu_item(0, gtk_menu_item_get_submenu(GTK_MENU_ITEM(item("file", ""))), "nosuchitem", 0), 0);
  // Deep in a submenu.
  GtkWidget* deep = item("trees", "trees_SubMultiple_SubExport_color");
  gray_menu_item(0, "trees", "trees_SubMultiple_SubExport_color");
  EXPECT_FALSE(gtk_widget_get_sensitive(deep));
  sensitive(1, "trees", "trees_SubMultiple_SubExport_color", 0);
  EXPECT_TRUE(gtk_widget_get_sensitive(deep));
  sensitive(1, "trees", "trees_SubMultiple_new", 1);
  EXPECT_TRUE(marked("trees", "trees_SubMultiple_new"));
  sensitive(0, "trees", "trees_SubMultiple_new", 1);
  EXPECT_FALSE(marked("trees", "trees_SubMultiple_new"));
  gtk_disable_all_menus();
  for (const char* top : {"file", "trees", "opt", "data", "analyze", "settings", "format", "help"})
    EXPECT_FALSE(on(top, "")) << top;
  gray_menus_now();
  EXPECT_TRUE(on("file", ""));
}

}  // namespace
