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
#include <map>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs/dialog_jobs_text.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "output/output.h"
#include "parallel/parallel.h"
#include "tests/gui/dialog_test_util.h"
#include "trees/trees.h"

namespace {

// The window operations of the interpreter with the messages recorded; the
// menus are refreshed as the window refreshes them.
class RecordingWindow : public XolAppWindowClass {
 public:
  // Texts the interpreter would have shown in boxes, in order of arrival. Both dialog forms and
  // the plain question box add here, a null text as an empty string, and the fixture clears the
  // list at the end of SetUp.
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
  // Answers 0 to whatever is asked and does not wait. SetUp sets warning to 0 as well, so commands
  // are not expected to depend on this answer.
  int messageBox(const char*, const char* text, int) override {
    messages.push_back(text ? text : "");
    return 0;
  }
  void loopPending() override {}
  // Commands run through gtkXol reach the real menu code here. That is why several tests check
  // item states right after run() without calling gray_menus_now themselves.
  void grayMenus() override { gray_menus_now(); }
  void enableTools(int on) override { enable_tools_now(on); }
  void allowWindowInTheBack() override {}
  void resetAutorunTypedMenu() override {}
  void destroy() override {}
  void bigIcon(int) override {}
  void backFromTreeViewing() override {}
  // One message per line, for the failure text of assertions. It does not empty the list, so it
  // can be called repeatedly.
  std::string all() const {
    std::string out;
    for (const std::string& m : messages) out += m + "\n";
    return out;
  }
};

XolWindow* menus_window() {
  // Built on the first call and shared by all later callers in the process. Labels, marks, sizes
  // and visibility therefore carry over from one test to the next, and a test that changes them
  // has to put them back.
  static XolWindow* w = xol_app_window_new(nullptr);
  return w;
}

// Counts the activations of an item (and, for check items, flips a setting
// as their handlers do).
struct Clicks {
  int count = 0;
  // Null when the item is only counted. Otherwise the int it points to goes from 0 to 1 or back at
  // each activation, and must live as long as the handler can run.
  int* flips = nullptr;
  // The value of autorun_typed_menu at the latest activation; -1 means the handler has not run,
  // which neither 0 nor 1 could tell.
  int autorun_seen = -1;
  // What the handler leaves in exvalis. The default 1 stands for an item that was carried out, and
  // a test sets 0 to act as a cancelled one.
  int exvalis_left = 1;
};
void on_click(GtkMenuItem*, gpointer data) {
  // The pointer is to a Clicks in the test's own body, so the item must not be activated after
  // that variable is gone.
  auto* c = static_cast<Clicks*>(data);
  ++c->count;
  c->autorun_seen = autorun_typed_menu;
  if (c->flips) *c->flips = !*c->flips;
  // Written at each activation, after the counting, because the menu command looks at the result
  // the item left once its handler has returned.
  exvalis = c->exvalis_left;
}

// The actions of the group "win" that the menu items name, as the window
// installs them (here they count their runs): an item whose action is
// missing is never usable.
std::map<std::string, int> action_runs;
// The map starts a name it has not seen at 0, so an action needs no entry before its first run.
// The counts last for the whole process; compare them with a value taken before.
void on_menu_action(GSimpleAction* action, GVariant*, gpointer) { ++action_runs[g_action_get_name(G_ACTION(action))]; }
// Walks the menu shell and calls itself for each submenu, so items at any depth get their action.
// Children that are not menu items are passed over.
void add_actions(GtkWidget* shell, GSimpleActionGroup* group) {
  GList* list = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* l = list; l; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    if (!GTK_IS_MENU_ITEM(w)) continue;
    const char* action = gtk_actionable_get_action_name(GTK_ACTIONABLE(w));
    if (action && !std::strncmp(action, "win.", 4)) {
      // Action names on widgets carry the group prefix and those inside the group do not:
      // "win.help_about" is added as "help_about". The 4 is the length of "win.".
      GSimpleAction* a = g_simple_action_new(action + 4, nullptr);
      g_signal_connect(a, "activate", G_CALLBACK(on_menu_action), nullptr);
      g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(a));
      // The group took its own reference when the action was added, so this one is given back.
      g_object_unref(a);
    }
    if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(w))) add_actions(sub, group);
  }
  // Frees the list cells alone; the widgets in them belong to the menu shell.
  g_list_free(list);
}
// They take the place of the window's own actions, once.
void install_menu_actions() {
  // The flag outlives the fixtures, as the window does, so the second and later tests keep the
  // group, and the counts, of the first.
  static bool installed = false;
  if (installed) return;
  installed = true;
  GtkWidget* win = GTK_WIDGET(menus_window());
  GSimpleActionGroup* group = g_simple_action_group_new();
  add_actions(window_menubar(), group);
  // Inserting under a prefix already in use replaces the former group, so from here on the "win."
  // items of the menu bar activate the counting actions. The group is filled before this call, so
  // the items find their actions at once.
  gtk_widget_insert_action_group(win, "win", G_ACTION_GROUP(group));
  g_object_unref(group);
}

// Gives each test the shared window with no data, no trees and an empty text buffer, and a
// recorder in the place of the interpreter's window. Tests act through run() and read the effect
// from the widgets, the globals or output().
class Menus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(menus_window(), nullptr);
    install_menu_actions();
    saved_ = gtkAppWindowGlobal;
    // The recorder is a member and dies with the fixture, so TearDown must put the saved pointer
    // back. It goes in before the first command, so that the messages of xwipe land in it too.
    gtkAppWindowGlobal = &rec_;
    warning = 0;  // no question stops a command
    // Data and trees live in globals and would otherwise be left from the previous test. The
    // warning flag has to be 0 before this line, or wiping could ask first.
    run("xwipe");
    treemode = 0;
    tools_visible = 1;
    gtk_widget_show(window_menubar());
    clear_text_buffer();
    // Comes last, so that a test sees just the messages of its own commands.
    rec_.messages.clear();
  }
  void TearDown() override {
    // The widgets outlive the test while the Clicks given to the handlers do not. A handler left
    // connected would write to a dead variable when a later test activates the item.
    for (auto& [item, id] : handlers_) g_signal_handler_disconnect(item, id);
    gtkAppWindowGlobal = saved_;
  }
  void run(const std::string& text) { gtkXol(text.c_str()); }
  // Returns all the text collected since the buffer was last cleared, not just that of the latest
  // command. The text is copied before set_buffer_back, and reading does not clear it, so a test
  // may call this twice.
  std::string output() {
    const char* all = all_buffer_string();
    std::string text = all ? all : "";
    set_buffer_back();
    return text;
  }
  // Reads a small matrix of 2 characters for the 4 taxa a to d. A failed ASSERT here leaves this
  // helper but not the test that called it, which goes on with the failure recorded.
  void data() {
    run("xread 2 4 a 00 b 01 c 11 d 10 ;");
    ASSERT_NE(datatag, 0u) << rec_.all();
  }
  // Takes the trees in parenthetical form, ended by ";". They are added to those in memory: two
  // calls with one tree each leave trees_in_mem at 2.
  void trees(const char* list) {
    run(std::string("tread ") + list);
    ASSERT_GT(trees_in_mem, 0) << rec_.all();
  }
  // An empty name gives the top item itself. A name that is not found is recorded as a failure
  // here, so a test that expects an item to be off cannot pass because the item does not exist.
  GtkWidget* item(const char* top, const char* name) {
    GtkWidget* w = menu_item_named(top, name);
    EXPECT_NE(w, nullptr) << top << " > " << name;
    return w;
  }
  // Looks at the item's own flag and not at its parents'. An item may count as on here although
  // the menu above it is gray, so tests check the top item separately.
  bool on(const char* top, const char* name) { return gtk_widget_get_sensitive(item(top, name)); }
  bool marked(const char* top, const char* name) { return menuismarked(item(top, name)) != 0; }
  // The label as stored, with the mnemonic underscore and any check mark still in it.
  std::string label(const char* top, const char* name) {
    return gtk_menu_item_get_label(GTK_MENU_ITEM(item(top, name)));
  }
  // Connects beside whatever handlers the item has already; it does not replace them. The Clicks
  // must stay alive until the last activation in the test.
  void watch(const char* top, const char* name, Clicks* clicks) {
    GtkWidget* w = item(top, name);
    handlers_.push_back({w, g_signal_connect(w, "activate", G_CALLBACK(on_click), clicks)});
  }
  RecordingWindow rec_;
  XolAppWindowClass* saved_ = nullptr;
  // Handlers to take off in TearDown. Tests that connect a handler of their own, instead of using
  // watch, must add it here too.
  std::vector<std::pair<GtkWidget*, gulong>> handlers_;
};

// --- The menu bar and the state table ---------------------------------------

TEST_F(Menus, TheMenuBarHoldsTheEightTopMenusInOrder) {
  std::vector<std::string> names, labels;
  GList* list = gtk_container_get_children(GTK_CONTAINER(window_menubar()));
  for (GList* l = list; l; l = l->next) {
    // Widget names are the fixed keys that the state table and the lookups use; labels are what
    // the user sees. Both lists are compared, in order.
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
  // These two are usable while no data are in memory. The next test reads data and expects the
  // enabling item to be gray.
  EXPECT_TRUE(on("data", "data_SubCharacterDependences_enable"));
  EXPECT_TRUE(on("data", "data_SubCharacterDependences"));
}

TEST_F(Menus, DataAndTreesMakeTheirItemsUsable) {
  data();
  trees("(a (b (c d)));");
  // One tree is enough for the consensus, while supertrees and the comparison menu wait for a
  // second one. The test checks the states on both sides of that step.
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
  // Drops the trees but keeps the data, so the items that need trees go gray first; xwipe then
  // takes the data away too.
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
    // Brings the variable to the value at which the mark should equal the argument. For
    // graph_report_mode and nakedtree the sense is turned round: the mark shows when the variable
    // is 0.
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
  // On, off and on again: the second "on" shows that a mark comes back after it was removed,
  // whatever state the item had at the start.
  for (const Case& c : cases)
    for (bool v : {true, false, true}) {
      c.set(v);
      gray_menus_now();
      EXPECT_EQ(marked(c.top, c.item), v) << c.item << " " << v;
    }
  // These are globals that the fixture's SetUp does not assign, so the values the other tests
  // count on are put back by hand.
  silent = 0;
  nakedtree = 1;
  set_table_pointers(0);
  mytimeout = 0;
  max_namesize_on_output = 0;
  graph_report_mode = 1;
  timemenus = 0;
}

// The items of parallel runs are usable once runs are enabled (tasks to use);
// the host items only on a machine of several hosts; the delayer is marked
// while jobs run at once and the waiter while jobs are got at once.
TEST_F(Menus, ParallelItemsFollowTheEnablingAndTheHosts) {
  data();
  const int hosts = numhosts;
  struct Case {
    int tasks, hosts, delayed, right_away;
  };
  // The first case has no tasks, so all the items are off. The second has 2 tasks on one host:
  // enabled, but the host items stay off. The third has 3 hosts, which turns the host items on,
  // and swaps the two marks.
  for (const Case& c : {Case{0, 1, 0, 0}, Case{2, 1, 0, 1}, Case{2, 3, 1, 0}}) {
    can_do_parallel = c.tasks;
    numhosts = c.hosts;
    delay_parallel_runs = c.delayed;
    parallel_get_right_away = c.right_away;
    gray_menus_now();
    const bool enabled = c.tasks > 0;
    EXPECT_EQ(marked("analyze", "analyze_handle_parallel"), enabled) << c.tasks;
    for (const char* name : {"analyze_parallel_delayer", "analyze_parallel_waiter", "analyze_parallel_num_tasker",
                             "analyze_parallel_xmem"})
      EXPECT_EQ(on("analyze", name), enabled) << name << " " << c.tasks;
    for (const char* name : {"analyze_parallel_host_selecter", "analyze_parallel_hostatus"})
      EXPECT_EQ(on("analyze", name), enabled && c.hosts > 1) << name << " " << c.hosts;
    // No job runs: nothing to show, get or kill.
    for (const char* name : {"analyze_parallel_killer", "analyze_parallel_shower", "analyze_parallel_locator"})
      EXPECT_FALSE(on("analyze", name)) << name;
    // The marks are looked at only in the enabled cases; with no tasks the test asks nothing of
    // them.
    if (enabled) {
      EXPECT_EQ(marked("analyze", "analyze_parallel_delayer"), !c.delayed);
      EXPECT_EQ(marked("analyze", "analyze_parallel_waiter"), c.right_away != 0);
    }
  }
  can_do_parallel = delay_parallel_runs = parallel_get_right_away = 0;
  numhosts = hosts;
  // The widgets do not follow the variables by themselves; this brings them back in line with the
  // restored values for the next test.
  gray_menus_now();
}

TEST_F(Menus, TheDataFormatMarkFollowsCellSizeAndType) {
  data();
  // The values that data() gave the matrix just read. They are put back at the end so that the
  // matrix is not wiped later under a cell size that is not its own.
  const int saved_dim = celldim, saved_type = data_type;
  struct Case {
    int dim, type;
    const char* item;
  };
  // Neither value decides alone. A size of 4 is amino with type 4 but the 32-state format with
  // type 1, and a size of 1 is dna with type 2 but the 8-state format with type 1.
  for (const Case& c :
       {Case{1, 2, "format_SubData_dna"}, Case{4, 4, "format_SubData_amino"}, Case{4, 1, "format_SubData_32"},
        Case{2, 1, "format_SubData_16"}, Case{1, 1, "format_SubData_8"}}) {
    celldim = c.dim;
    data_type = c.type;
    gray_menus_now();
    // Counts the marks over all five items, so that a mark left over from the previous case fails
    // the test even when the right item is marked.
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
  // Starts from a label with no mnemonic and no trailing blank, whatever earlier tests left,
  // because the comparisons below are on the exact text.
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
  // Reuses the blank left by the unmarking: "Stopwatch " becomes the name, one blank and the mark.
  // Otherwise the label would grow by a blank at each switch.
  markit(w, 1);
  EXPECT_EQ(label("settings", "settings_stopwatch"), "Stopwatch \u2714");
  markit(w, 0);
  // The label stays in the shared window, so the leftover blank is removed along with the mark.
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
  // 0 means that no item under this menu, at any depth, had the name.
  EXPECT_EQ(find_menu_item(0, gtk_menu_item_get_submenu(GTK_MENU_ITEM(item("file", ""))), "nosuchitem", 0), 0);
  // Deep in a submenu.
  GtkWidget* deep = item("trees", "trees_SubMultiple_SubExport_color");
  gray_menu_item(0, "trees", "trees_SubMultiple_SubExport_color");
  EXPECT_FALSE(gtk_widget_get_sensitive(deep));
  sensitive(1, "trees", "trees_SubMultiple_SubExport_color", 0);
  EXPECT_TRUE(gtk_widget_get_sensitive(deep));
  // The last argument asks for the mark and the first sets the sensitivity.
  sensitive(1, "trees", "trees_SubMultiple_new", 1);
  EXPECT_TRUE(marked("trees", "trees_SubMultiple_new"));
  // An item made insensitive ends without its mark, even though a mark is asked for.
  sensitive(0, "trees", "trees_SubMultiple_new", 1);
  EXPECT_FALSE(marked("trees", "trees_SubMultiple_new"));
  // Turns off all eight tops, including File, which the state rules keep usable. The refresh that
  // follows works the states out afresh and brings it back.
  gtk_disable_all_menus();
  for (const char* top : {"file", "trees", "opt", "data", "analyze", "settings", "format", "help"})
    EXPECT_FALSE(on(top, "")) << top;
  gray_menus_now();
  EXPECT_TRUE(on("file", ""));
}

// --- The tool bar -------------------------------------------------------------

std::vector<GtkToolItem*> tool_items() {
  // Separators are in this list too, so a position here is not an index into toolB.
  std::vector<GtkToolItem*> out;
  GtkToolbar* bar = GTK_TOOLBAR(window_toolbar());
  for (int i = 0; i < gtk_toolbar_get_n_items(bar); ++i) out.push_back(gtk_toolbar_get_nth_item(bar, i));
  return out;
}

// The actions of the group "win_tool" as the window installs them, each
// counting its activations.
int tool_runs[TOOL_BUTTONS] = {};
void on_tool_action(GSimpleAction* action, GVariant*, gpointer) {
  const char* name = g_action_get_name(G_ACTION(action));
  // The table holds names with the group prefix and the action knows just the part after the dot.
  // The text is cut there before comparing, so each action in toolB must have a dot.
  for (int i = 0; i < TOOL_BUTTONS; ++i)
    if (!std::strcmp(std::strchr(toolB[i].action, '.') + 1, name)) ++tool_runs[i];
}
// Puts them in the place of the window's own tool actions (once).
void install_tool_actions() {
  GtkWidget* win = GTK_WIDGET(menus_window());
  static GSimpleActionGroup* counting = nullptr;
  // Asks the window which group it has now instead of trusting a flag, so the counting group goes
  // in again if another one has taken its place.
  if (counting && gtk_widget_get_action_group(win, "win_tool") == G_ACTION_GROUP(counting)) return;
  GSimpleActionGroup* group = g_simple_action_group_new();
  counting = group;
  for (const ToolButtonRecord& r : toolB) {
    GSimpleAction* a = g_simple_action_new(std::strchr(r.action, '.') + 1, nullptr);
    g_signal_connect(a, "activate", G_CALLBACK(on_tool_action), nullptr);
    g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(a));
    g_object_unref(a);
  }
  gtk_widget_insert_action_group(win, "win_tool", G_ACTION_GROUP(group));
  // The window holds its own reference from the insertion on, and that one keeps the group alive.
  g_object_unref(group);
}

class ToolBar : public Menus {
 protected:
  void SetUp() override {
    // Must come first: it checks the window that the tool actions are inserted into.
    Menus::SetUp();
    install_tool_actions();
  }
  static bool usable(GtkWidget* w) { return gtk_widget_get_sensitive(w); }
};

TEST_F(ToolBar, TwentyButtonsWithTheirTooltipsActionsAndThreeSeparators) {
  std::vector<GtkToolItem*> items = tool_items();
  // 20 buttons and 3 separators.
  ASSERT_EQ(items.size(), 23u);
  // Counts the buttons alone, so it stays the index into toolB when a separator comes between.
  int button = 0;
  std::vector<int> separators_after;
  for (GtkToolItem* t : items) {
    if (GTK_IS_SEPARATOR_TOOL_ITEM(t)) {
      // Stores the index of the last button before the separator. The expected 2, 8 and 15 split
      // the twenty into groups of 3, 6, 7 and 4.
      separators_after.push_back(button - 1);
      continue;
    }
    ASSERT_TRUE(GTK_IS_TOOL_BUTTON(t));
    ASSERT_LT(button, TOOL_BUTTONS);
    // The tooltip sits on the child inside the tool item, not on the item. GTK returns a copy,
    // which has to be freed.
    gchar* tip = gtk_widget_get_tooltip_text(gtk_bin_get_child(GTK_BIN(t)));
    EXPECT_STREQ(tip, toolB[button].tooltip);
    g_free(tip);
    EXPECT_STREQ(gtk_actionable_get_action_name(GTK_ACTIONABLE(t)), toolB[button].action);
    // The icon drawn from the bundle, at 45 pixels.
    GtkWidget* icon = gtk_tool_button_get_icon_widget(GTK_TOOL_BUTTON(t));
    ASSERT_TRUE(GTK_IS_IMAGE(icon));
    ASSERT_EQ(gtk_image_get_storage_type(GTK_IMAGE(icon)), GTK_IMAGE_PIXBUF) << toolB[button].icon;
    EXPECT_EQ(gdk_pixbuf_get_width(gtk_image_get_pixbuf(GTK_IMAGE(icon))), 45);
    ++button;
  }
  EXPECT_EQ(button, TOOL_BUTTONS);
  EXPECT_EQ(separators_after, (std::vector<int>{2, 8, 15}));
  EXPECT_EQ(toolopenfile, GTK_WIDGET(items[0]));
  EXPECT_EQ(toolnex, GTK_WIDGET(items.back()));
}

TEST_F(ToolBar, ButtonsFollowDataAndTrees) {
  gray_menus_now();
  for (GtkWidget* w : {toolsearch, tooljak, toollength, toolbremer, toolconsen, toolfilter, toolselect, tooldraw,
                       toolview, toolcleartrees})
    EXPECT_FALSE(usable(w));
  for (GtkWidget* w :
       {toolopenfile, toolsavefile, toolsavetree, toolcls, toolnaked, toollock, toolfontred, toolfontinc})
    EXPECT_TRUE(usable(w));
  // The two arrows are hidden when of no use, where the other buttons are only grayed.
  EXPECT_FALSE(gtk_widget_get_visible(toolprev));
  EXPECT_FALSE(gtk_widget_get_visible(toolnex));
  data();
  EXPECT_TRUE(usable(toolsearch));
  EXPECT_TRUE(usable(tooljak));
  EXPECT_FALSE(usable(toollength));
  // The "*" parts two trees in one list, so both the buttons that need a tree and those that need
  // several can be used.
  trees("(a (b (c d)))* (a (c (b d)));");
  for (GtkWidget* w : {toollength, toolbremer, toolconsen, toolfilter, toolselect, tooldraw, toolview, toolcleartrees})
    EXPECT_TRUE(usable(w));
  EXPECT_FALSE(gtk_widget_get_visible(toolprev));  // not in tree-view mode
  treemode = 1;
  gray_menus_now();
  EXPECT_TRUE(gtk_widget_get_visible(toolprev));
  EXPECT_TRUE(gtk_widget_get_visible(toolnex));
  // A hidden tool bar wins over tree-view mode: treemode is still 1 here and the arrow goes away
  // all the same.
  tools_visible = 0;
  gray_menus_now();
  EXPECT_FALSE(gtk_widget_get_visible(toolprev));
  tools_visible = 1;
  // While a command runs every button but the arrows is off.
  enable_tools_now(0);
  for (GtkWidget* w : {toolopenfile, toolsearch, toolcls, toolfontinc, toolconsen}) EXPECT_FALSE(usable(w));
  enable_tools_now(1);
  for (GtkWidget* w : {toolopenfile, toolsearch, toolcls, toolfontinc, toolconsen}) EXPECT_TRUE(usable(w));
  treemode = 0;
}

TEST_F(ToolBar, ShowToolsHidesAndShowsTheBarWithItsMark) {
  ASSERT_EQ(tools_visible, 1);
  // Switches the setting, the bar and the mark together. The test does not refresh the menus, so
  // tool_shower has to see to the mark itself.
  tool_shower();
  EXPECT_EQ(tools_visible, 0);
  EXPECT_FALSE(gtk_widget_get_visible(window_toolbar()));
  EXPECT_FALSE(marked("settings", "settings_tools"));
  tool_shower();
  EXPECT_EQ(tools_visible, 1);
  EXPECT_TRUE(gtk_widget_get_visible(window_toolbar()));
  EXPECT_TRUE(marked("settings", "settings_tools"));
}

// A button that does not fit shows in the overflow menu under its tooltip
// and runs the same action.
TEST_F(ToolBar, AnOverflowingButtonRunsItsActionFromItsProxy) {
  GtkToolItem* button = GTK_TOOL_ITEM(toolcls);
  gboolean handled = FALSE;
  // Emitted by hand, as the tool bar would when it runs out of room, so the test does not depend
  // on the window's width. TRUE means that a handler has supplied the proxy.
  g_signal_emit_by_name(button, "create-menu-proxy", &handled);
  ASSERT_TRUE(handled);
  GtkWidget* proxy = gtk_tool_item_retrieve_proxy_menu_item(button);
  ASSERT_TRUE(GTK_IS_MENU_ITEM(proxy));
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(proxy)), "Clear screen");
  // 13 is the place of the clear-screen button in toolB. The counter lasts through the process, so
  // the test looks at the difference.
  const int before = tool_runs[13];
  gtk_menu_item_activate(GTK_MENU_ITEM(proxy));
  EXPECT_EQ(tool_runs[13], before + 1);
}

// --- The settings file --------------------------------------------------------

std::vector<uint8_t> read_file(const std::string& path) {
  // A file that cannot be opened gives an empty vector, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// Stores the four bytes with the lowest first: 128 becomes 80 00 00 00 in hex and -5 becomes FB FF
// FF FF. The cast to unsigned keeps the shift well defined for negative values.
void put_int(std::vector<uint8_t>& b, size_t at, int v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

class SettingsFile : public Menus {
 protected:
  void SetUp() override {
    Menus::SetUp();
    path_ = gui_settings_path(".xol_guistory");
    // Each test starts with no settings file, whatever an earlier run left behind.
    std::remove(path_.c_str());
  }
  void TearDown() override {
    std::remove(path_.c_str());
    // Reading a settings file changes these globals, and other tests count on the defaults, so
    // they are put back here also when a test stopped half way.
    table_precision = 5;
    react_to_keys_in_dialogs = 1;
    graph_report_mode = 1;
    usrdlgratio = 1.25;
    tools_visible = 1;
    num_treegroups = 64;
    treegroupcells = 2;
    timemenus = timeit = 0;
    set_table_pointers(0);
    set_typo_checking_off();
    Menus::TearDown();
  }
  // admit_typos is not a plain flag: when nonzero it is first given back through wipetag and only
  // then set to 0. Zeroing it alone would lose what it refers to.
  static void set_typo_checking_off() {
    admit_inner_typos = 0;
    if (admit_typos) wipetag(&admit_typos);
    admit_typos = 0;
  }
  // Reads the file as the window does, with what it prints on the terminal.
  std::string retrieve() {
    ::testing::internal::CaptureStdout();
    retrieve_guixol_history();
    return ::testing::internal::GetCapturedStdout();
  }
  std::string path_;
};

TEST_F(SettingsFile, WrittenAndReadBackGivesTheSameSettings) {
  XolWindow* w = menus_window();
  // The values written here all differ from those set before the file is read back, so a field
  // that is not stored or not read shows up.
  table_precision = 3;
  warning = 1;
  preview_trees = 0;
  usetaxnames = 0;
  use_charnames = 1;
  set_table_pointers(1);
  nakedtree = 0;
  react_to_keys_in_dialogs = 0;
  warn_before_overwriting_files = 1;
  // Gives neighbouring colors and components different values, so that swapped rows or components
  // are noticed. The remainder keeps them in a byte: the last one is 230 + 142 = 372, stored as
  // 116.
  for (int c = 0; c < 11; ++c)
    for (int k = 0; k < 3; ++k) UserColor[c][k] = (c * 23 + k * 71) % 256;
  timemenus = 1;
  tools_visible = 0;
  num_treegroups = 96;
  usrdlgratio = 1.37;
  fontsizereset(23);
  graph_report_mode = 0;
  w->st->width = 700;
  w->st->height = 450;
  w->st->maximized = 0;
  save_guixol_history();
  const std::vector<uint8_t> bytes = read_file(path_);
  ASSERT_EQ(bytes.size(), GUI_SETTINGS_SIZE);
  // The magic number takes bytes 81 to 84, lowest first, and is put together byte by byte because
  // it does not start at a multiple of four.
  EXPECT_EQ(bytes[81] | bytes[82] << 8 | bytes[83] << 16 | bytes[84] << 24, GUI_SETTINGS_MAGIC);
  // Everything changed back, then the file read.
  table_precision = 5;
  warning = 0;
  preview_trees = 1;
  usetaxnames = 1;
  use_charnames = 0;
  set_table_pointers(0);
  nakedtree = 1;
  react_to_keys_in_dialogs = 1;
  warn_before_overwriting_files = 0;
  for (auto& color : UserColor) color[0] = color[1] = color[2] = 0;
  timemenus = 0;
  tools_visible = 1;
  num_treegroups = 64;
  usrdlgratio = 1.25;
  fontsizereset(18);
  graph_report_mode = 1;
  // -1 stands for a size not chosen yet.
  w->st->width = w->st->height = -1;
  EXPECT_EQ(retrieve(), "");
  // Tells that a settings file was found; with no file it stays false.
  EXPECT_TRUE(hf);
  EXPECT_EQ(table_precision, 3);
  EXPECT_EQ(warning, 1);
  EXPECT_EQ(preview_trees, 0);
  EXPECT_EQ(usetaxnames, 0);
  EXPECT_EQ(use_charnames, 1);
  EXPECT_EQ(printable, printable_optional);
  EXPECT_EQ(nakedtree, 0);
  EXPECT_EQ(react_to_keys_in_dialogs, 0);
  EXPECT_EQ(warn_before_overwriting_files, 1);
  for (int c = 0; c < 11; ++c)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(UserColor[c][k], (c * 23 + k * 71) % 256);
  EXPECT_EQ(timemenus, 1);
  // The file sets the running switch along with the menu setting. The test never assigns timeit
  // itself.
  EXPECT_EQ(timeit, 1);
  EXPECT_EQ(tools_visible, 0);
  EXPECT_EQ(num_treegroups, 96);
  // Follows from the number of groups and was not set by the test: 64 groups go with 2 cells, so
  // 32 a cell, and 96 need 3.
  EXPECT_EQ(treegroupcells, 3);
  // The ratio is compared to two decimals only, since the file need not return the exact double.
  EXPECT_NEAR(usrdlgratio, 1.37, 0.005);
  EXPECT_EQ(lasfonsize, 23);
  EXPECT_EQ(graph_report_mode, 0);
  EXPECT_EQ(w->st->width, 700);
  EXPECT_EQ(w->st->height, 450);
  // The menus show what was read.
  EXPECT_FALSE(marked("settings", "settings_tools"));
  EXPECT_TRUE(marked("format", "format_optional"));
  fontsizereset(18);
}

// A file that is not the program's is taken field by field: what cannot be
// taken is refused with the terminal message, never crashes, and defaults stay.
TEST_F(SettingsFile, DamagedFilesAreRefusedFieldByField) {
  save_guixol_history();
  const std::vector<uint8_t> good = read_file(path_);
  ASSERT_EQ(good.size(), GUI_SETTINGS_SIZE);
  const std::string unexpected = "contains some unexpected values";
  const std::string obsolete =
      "File ~/.xol_guistory seems to be obsolete.\nIgnoring history and re-setting all defaults\n";
  struct Case {
    const char* what;
    // Changes a copy of a good file in place, so that each case has a single kind of damage.
    std::function<void(std::vector<uint8_t>&)> damage;
    std::string message;  // part of what the terminal gets ("" nothing)
    // Looks at the setting after the reading. The values preset in the loop make a default that
    // was put back differ from a setting that was not touched.
    std::function<void()> check;
  };
  // A wrong length gives up the whole file with the "obsolete" message. With the right length, a
  // bad value costs its own field: a number out of range gives way to the default, while a flag
  // such as 7 is reported and taken as 1.
  const std::vector<Case> cases = {
      {"one byte more", [](auto& b) { b.push_back(0); }, obsolete, [] { EXPECT_EQ(num_treegroups, 64); }},
      {"cut short", [](auto& b) { b.resize(40); }, obsolete, [] {}},
      {"empty", [](auto& b) { b.clear(); }, obsolete, [] {}},
      {"names twice, the second wins",
       [](auto& b) {
         // Bytes 4 and 8 both hold the setting for taxon names. The later one counts, so 1
         // followed by 0 ends as 0, and no message is printed.
         b[4] = 1;
         b[8] = 0;
       },
       "", [] { EXPECT_EQ(usetaxnames, 0); }},
      {"a flag above 1", [](auto& b) { b[12] = 7; }, unexpected, [] { EXPECT_EQ(report_treeview_scores, 1); }},
      // 0 is what earlier versions stored while no size was chosen.
      {"font size 0", [](auto& b) { put_int(b, 56, 0); }, "", [] { EXPECT_EQ(lasfonsize, 18); }},
      {"font size 3", [](auto& b) { put_int(b, 56, 3); }, unexpected, [] { EXPECT_EQ(lasfonsize, 18); }},
      {"font size beyond reason", [](auto& b) { put_int(b, 56, 2000000000); }, unexpected,
       [] { EXPECT_EQ(lasfonsize, 18); }},
      {"no tree groups", [](auto& b) { put_int(b, 48, 0); }, unexpected, [] { EXPECT_EQ(num_treegroups, 64); }},
      {"negative dialog ratio", [](auto& b) { put_int(b, 52, -5); }, unexpected,
       [] { EXPECT_NEAR(usrdlgratio, 1.25, 1e-9); }},
      {"precision 200", [](auto& b) { b[0] = 200; }, unexpected, [] { EXPECT_EQ(table_precision, 5); }},
      {"window of a billion pixels", [](auto& b) { put_int(b, 60, 1000000000); }, unexpected,
       [] { EXPECT_EQ(menus_window()->st->width, -1); }},
      {"typo byte 5", [](auto& b) { b[10] = 5; }, unexpected, [] { EXPECT_EQ(admit_inner_typos, 1); }},
      {"progress byte 9", [](auto& b) { b[80] = 9; }, unexpected, [] { EXPECT_EQ(graph_report_mode, 1); }},
      {"wrong magic",
       [](auto& b) {
         // 128 groups and a font of 30 are good values on their own. They are here to show that a
         // wrong magic number makes the reader drop them too.
         put_int(b, 48, 128);
         put_int(b, 56, 30);
         b[81] = 0;
       },
       unexpected,
       [] {
         EXPECT_EQ(num_treegroups, 64);
         EXPECT_EQ(lasfonsize, 18);
         EXPECT_NEAR(usrdlgratio, 1.25, 1e-9);
       }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    write_file(path_, bytes);
    // Known values before each reading, so that a case does not inherit the result of the one
    // before.
    num_treegroups = 64;
    usrdlgratio = 1.25;
    table_precision = 5;
    report_treeview_scores = 0;
    menus_window()->st->width = -1;
    // 30 is a valid size but not the default, so finding 18 afterwards proves that the reader put
    // the default in.
    fontsizereset(30);
    const std::string printed = retrieve();
    if (c.message.empty())
      EXPECT_EQ(printed, "") << c.what;
    else
      EXPECT_NE(printed.find(c.message), std::string::npos) << c.what << ": " << printed;
    // This message gives the full path of the file, while the one about an obsolete file writes it
    // with "~".
    if (c.message == unexpected) {
      EXPECT_NE(printed.find(path_), std::string::npos) << c.what;
    }
    c.check();
    fontsizereset(18);
    // A reading may turn typo checking on, and the next case has to begin without it.
    set_typo_checking_off();
    graph_report_mode = 1;
  }
  report_treeview_scores = 0;
}

TEST_F(SettingsFile, NoFileLeavesTheDefaultsAndAFileThatCannotBeWrittenIsSkipped) {
  EXPECT_EQ(retrieve(), "");
  EXPECT_FALSE(hf);
  EXPECT_EQ(table_precision, 5);
  // A home folder that is a file: nothing can be written there, and nothing breaks.
  const std::string home = std::getenv("HOME");
  const std::string blocker = home + "/not_a_folder";
  write_file(blocker, {1, 2, 3});
  // HOME now names a regular file, so no path below it can be opened for writing.
  setenv("HOME", blocker.c_str(), 1);
  save_guixol_history();
  // Put back before any assertion that follows, since the rest of the process looks up its
  // settings through HOME.
  setenv("HOME", home.c_str(), 1);
  // The failed writing must not have touched the file that stood in the way.
  EXPECT_EQ(read_file(blocker), (std::vector<uint8_t>{1, 2, 3}));
  std::remove(blocker.c_str());
  // An old file stays whole when the new one cannot replace it.
  write_file(path_, std::vector<uint8_t>(GUI_SETTINGS_SIZE, 1));
  save_guixol_history();
  EXPECT_EQ(read_file(path_).size(), GUI_SETTINGS_SIZE);
}

// --- Typed menus ------------------------------------------------------------

TEST(TypedMenuNames, RidofundAndNotdiff) {
  struct Case {
    const char *in, *out;
    char mnemonic;
  };
  // ridofund drops the underscores, trims the ends and turns inner blanks and tabs into single
  // blanks. It returns the letter after the last underscore as a capital: "_trees to _open" gives
  // O, not T. With no letter after an underscore it returns 0.
  for (const Case& c :
       {Case{"  _File  ", "File", 'F'}, Case{"F_ormat", "Format", 'O'}, Case{"a  b\t c", "a b c", 0},
        Case{"Save _trees to _open file", "Save trees to open file", 'O'}, Case{"", "", 0}, Case{"end_", "end", 0}}) {
    std::string s = c.in;
    // The name is changed in place, so the call has to come before the comparison of the text.
    EXPECT_EQ(ridofund(s), c.mnemonic) << c.in;
    EXPECT_EQ(s, c.out) << c.in;
  }
  // Returns 1 when the first text is a prefix of the second, with case ignored. The order matters:
  // a typed name longer than the label does not match.
  EXPECT_EQ(notdiff("cons", "Consensus"), 1);
  EXPECT_EQ(notdiff("CONSENSUS", "consensus"), 1);
  EXPECT_EQ(notdiff("consensusx", "Consensus"), 0);
  EXPECT_EQ(notdiff("sup", "Consensus"), 0);
}

class TypedMenus : public Menus {};

// An item's handler runs its commands through gtkXol, as a level above the
// typed menu's; the input after the menu command goes on afterwards.
void on_click_runs_commands(GtkMenuItem*, gpointer) { gtkXol("quote INSIDE-THE-ITEM"); }
TEST_F(TypedMenus, TheItemsCommandsRunAndTheInputGoesOnAfterThem) {
  GtkWidget* w = item("file", "file_command");
  handlers_.push_back({w, g_signal_connect(w, "activate", G_CALLBACK(on_click_runs_commands), nullptr)});
  run("menu file/command; quote AFTER-THE-MENU; menu file/command; quote AT-THE-END");
  const std::string out = output();
  // The second appearance of the item's text is searched from the middle marker on, which proves
  // that the item ran twice, once on each side of it.
  const size_t inside = out.find("INSIDE-THE-ITEM"), after = out.find("AFTER-THE-MENU"),
               again = out.find("INSIDE-THE-ITEM", after), end = out.find("AT-THE-END");
  ASSERT_NE(inside, std::string::npos) << out;
  ASSERT_NE(after, std::string::npos) << out;
  ASSERT_NE(again, std::string::npos) << out;
  ASSERT_NE(end, std::string::npos) << out;
  EXPECT_LT(inside, after);
  EXPECT_LT(again, end);
  // Back to 0 once the commands are done; left set, later input would be taken as coming from a
  // typed menu.
  EXPECT_EQ(is_typed_menu, 0);
}

// An item whose commands cannot be installed fails the menu command after the
// toolkit has returned (no error unwinds through the item's handler); the
// input after the menu command is given up as after any error.
void on_click_runs_too_much(GtkMenuItem*, gpointer) { gtkXol(std::string(6000, ' ').c_str()); }
TEST_F(TypedMenus, AnItemsErrorFailsTheMenuCommandOnceTheToolkitReturned) {
  GtkWidget* w = item("file", "file_command");
  handlers_.push_back({w, g_signal_connect(w, "activate", G_CALLBACK(on_click_runs_too_much), nullptr)});
  // The 6000 blanks that the handler passes are beyond what the interpreter accepts at once, so
  // the error arises inside the item's handler.
  run("menu file/command; quote AFTER-THE-MENU");
  const std::string out = output();
  EXPECT_NE(out.find("instructions are too long"), std::string::npos) << out;
  EXPECT_EQ(out.find("AFTER-THE-MENU"), std::string::npos) << out;
  EXPECT_EQ(is_typed_menu, 0);
  // One more command shows that the error left no input level open behind it.
  run("quote STILL-WORKS");
  EXPECT_NE(output().find("STILL-WORKS"), std::string::npos);
}

TEST_F(TypedMenus, AToggleRunsTheItemOnlyWhenItsMarkDiffers) {
  int stopwatch = 0;
  Clicks clicks;
  // The handler flips this local flag, and follow() copies it to timemenus, on which the mark
  // depends.
  clicks.flips = &stopwatch;
  watch("settings", "settings_stopwatch", &clicks);
  timemenus = 0;
  // The handler flips the setting; the mark follows timemenus, as the real one.
  auto follow = [&] { timemenus = static_cast<char>(stopwatch); };
  // Traced: the mark is off, so "=y" clicks and the flag becomes 1. The second "=y" finds the mark
  // on and does not click. "=n" differs again, clicks, and takes the flag back to 0. The count
  // goes 1, 1, 2.
  run("menu set/stop=y");
  follow();
  EXPECT_EQ(clicks.count, 1) << rec_.all();
  EXPECT_NE(output().find("Menu Option: Settings > Stopwatch"), std::string::npos);
  run("menu set/stop=y");
  follow();
  EXPECT_EQ(clicks.count, 1);
  run("menu set/stop=n");
  follow();
  EXPECT_EQ(clicks.count, 2);
  EXPECT_EQ(timemenus, 0);
}

// Cancels the file chooser that comes next, once it shows.
void cancel_chooser_when_shown(int tries) {
  if (GtkFileChooser* c = dialog_test::shown_chooser()) {
    gtk_dialog_response(GTK_DIALOG(c), GTK_RESPONSE_CANCEL);
    return;
  }
  // The chooser appears only while the menu command is running, so the check is queued again until
  // it shows. It gives up after 200 retries, so a chooser that never comes does not keep it going
  // for ever.
  if (tries < 200) dialog_test::later({[tries] { cancel_chooser_when_shown(tries + 1); }});
}
TEST_F(TypedMenus, AnItemIsReachedByThePrefixesOfItsLabels) {
  Clicks command_line, color;
  watch("file", "file_command", &command_line);
  run("menu file/command");
  EXPECT_EQ(command_line.count, 1) << rec_.all();
  // Without a toggle the handler sees 0; with "=r", further down, it sees 1.
  EXPECT_EQ(command_line.autorun_seen, 0);
  // Three levels down, names in any case, blanks around them.
  data();
  run("tread (a (b (c d)));");
  run("ttag=;");
  // The item's own handler asks for a file: the test cancels the chooser.
  cancel_chooser_when_shown(0);
  watch("trees", "trees_SubMultiple_SubExport_color", &color);
  // The item and the submenu above it both have to be usable, since an insensitive one on the way
  // cannot be reached by typing.
  gray_menu_item(1, "trees", "trees_SubMultiple_SubExport");
  gray_menu_item(1, "trees", "trees_SubMultiple_SubExport_color");
  tree_memory.txtdatin = 1;
  run("menu TREES / multiple / export / col =r");
  tree_memory.txtdatin = 0;
  EXPECT_EQ(color.count, 1) << rec_.all();
  EXPECT_EQ(color.autorun_seen, 1);
  // The flag holds during the item's run alone and is 0 again when the command is over.
  EXPECT_EQ(autorun_typed_menu, 0);
}

// The items under a label with a comma (Settings > Reports, warnings and
// queries) are reached by names that hold the comma; the command ends at its
// ";" as usual.
TEST_F(TypedMenus, NamesKeepTheCommasOfTheirLabels) {
  Clicks clicks;
  watch("settings", "settings_SubReport_warnings", &clicks);
  run("menu settings/reports, warnings and queries/general warnings; quote AFTER-THE-MENU");
  EXPECT_EQ(clicks.count, 1) << rec_.all();
  const std::string out = output();
  EXPECT_NE(out.find("Menu Option: Settings > Reports, warnings and queries > General warnings"), std::string::npos)
      << out;
  EXPECT_NE(out.find("AFTER-THE-MENU"), std::string::npos) << out;
}

// Most items run an action of the window rather than a handler of their own.
TEST_F(TypedMenus, AnItemOfTheWindowsActionsRunsItsAction) {
  const int before = action_runs["help_about"];
  run("menu help/about");
  EXPECT_EQ(action_runs["help_about"], before + 1) << output();
  EXPECT_NE(output().find("Menu Option: Help > About"), std::string::npos);
}

TEST_F(TypedMenus, InsensitiveItemsCannotBeReached) {
  data();
  // There are data but no trees, so Consensus is gray. The typed "cons" would fit its label, which
  // leaves the sensitivity as the reason for the refusal.
  Clicks consensus;
  watch("trees", "trees_consensus", &consensus);
  run("menu tre/cons");
  EXPECT_EQ(consensus.count, 0);
  EXPECT_NE(output().find("No (available) menu option matches \"tre / cons\""), std::string::npos) << output();
}

TEST_F(TypedMenus, AnItemWithASubmenuIsListedNotRun) {
  data();
  // "=r" asks for a run, but Analyze holds a submenu and there is nothing to run. The options
  // under it are listed, and the autorun flag must not stay set.
  run("menu analyze=r");
  const std::string out = output();
  EXPECT_NE(out.find("Options now available under Analyze:"), std::string::npos) << out;
  EXPECT_NE(out.find("      Traditional search"), std::string::npos) << out;
  EXPECT_EQ(autorun_typed_menu, 0);
}

TEST_F(TypedMenus, BadNamesAndTogglesAreRefused) {
  struct Case {
    std::string command, message;
  };
  // The two sides of the limit: 50 characters are taken as a name, which then matches nothing, and
  // 51 are refused for their length.
  const std::string fifty(50, 'x'), fiftyone(51, 'x');
  for (const Case& c : {Case{"menu " + fifty, "No (available) menu option matches \"" + fifty + "\""},
                        Case{"menu " + fiftyone, "Menu name too long (" + fiftyone + "), max. 50 characters"},
                        Case{"menu a/b/c/d/e", "Cannot provide more than four menu names!"},
                        Case{"menu file/command=q", "Toggles can be only y/n/r"}}) {
    // Keeps the messages apart; otherwise one from an earlier case could satisfy the search.
    clear_text_buffer();
    run(c.command);
    EXPECT_NE(output().find(c.message), std::string::npos) << c.command << "\n" << output();
  }
  EXPECT_EQ(autorun_typed_menu, 0);
}

TEST_F(TypedMenus, ListingsShowTheAvailableOrAllItems) {
  run("menu");
  std::string out = output();
  EXPECT_NE(out.find("Menu options now available:"), std::string::npos) << out;
  // Indentation shows the level: three blanks before a top menu and six before an item under it.
  EXPECT_NE(out.find("\n   File\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n      Open input file\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("   Trees"), std::string::npos) << out;  // no data: left out with all under it
  EXPECT_EQ(out.find("Consensus"), std::string::npos) << out;
  clear_text_buffer();
  run("menu+");
  out = output();
  EXPECT_NE(out.find("All menu options (options now available marked with +):"), std::string::npos);
  // The state is printed in a fixed column: 3 + 4 + 35 characters for File, 3 + 5 + 34 for Trees
  // and 6 + 9 + 27 for Consensus all make 42. The letter after it is the mnemonic.
  const std::string file = "   File" + std::string(35, ' ') + "(+)  (F)\n";
  EXPECT_NE(out.find(file), std::string::npos) << out;
  const std::string trees = "   Trees" + std::string(34, ' ') + "(-)  (T)\n";
  EXPECT_NE(out.find(trees), std::string::npos) << out;
  const std::string consensus = "      Consensus" + std::string(27, ' ') + "(-)\n";
  EXPECT_NE(out.find(consensus), std::string::npos) << out;
  EXPECT_NE(out.find("      -------------\n"), std::string::npos) << out;
  // A marked item carries two guillemets (the output is UTF-8).
  EXPECT_NE(out.find(std::string("Command Line \u00ab\u00ab ")), std::string::npos) << out;
}

TEST_F(TypedMenus, TheMenuBarHidesAndShowsAndCancelledItemsCanStopTheInput) {
  run("menu -");
  EXPECT_FALSE(gtk_widget_get_visible(window_menubar()));
  EXPECT_EQ(tools_visible, 0);
  EXPECT_FALSE(gtk_widget_get_visible(window_toolbar()));
  run("menu =");
  EXPECT_TRUE(gtk_widget_get_visible(window_menubar()));
  // "menu -" took the tool bar away as well, and the test brings it back itself, together with its
  // setting.
  show_all_tools(1);
  tools_visible = 1;
  // A cancelled item stops the rest of the input only after "menu ]".
  Clicks cancelled;
  // The handler will leave 0 in exvalis, which is how a cancelled item looks to the menu command.
  cancelled.exvalis_left = 0;
  watch("file", "file_command", &cancelled);
  // By default the rest of the input goes on although the item was cancelled.
  run("menu file/command; quote AFTER-ONE;");
  EXPECT_NE(output().find("AFTER-ONE"), std::string::npos);
  run("menu ]");
  EXPECT_EQ(give_up_when_typed_menu_cancelled, 1);
  clear_text_buffer();
  run("menu file/command; quote AFTER-TWO;");
  EXPECT_EQ(output().find("AFTER-TWO"), std::string::npos) << output();
  // The item ran both times; the setting affects just what comes after it.
  EXPECT_EQ(cancelled.count, 2);
  // The setting is a global that SetUp does not assign, so it is switched off again for the tests
  // that follow.
  run("menu [");
  EXPECT_EQ(give_up_when_typed_menu_cancelled, 0);
}

}  // namespace
