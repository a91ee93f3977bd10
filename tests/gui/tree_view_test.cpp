// Tree-view mode of the real main window: entering and leaving it, paging,
// the keys and the Ctrl+wheel sizes, clicks that mark nodes and right clicks
// whose edits go out as commands, the undo ring of those edits, the dialogs
// that name a clade or add a taxon, and a large tree drawn whole.
#include "gui/viewers/tree_view.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gui/drawing/tree_layout.h"
#include "gui/viewers/tree_edits.h"
#include "output/output.h"
#include "tests/gui/main_window_fixture.h"
#include "tests/support/test_paths.h"

namespace {

// The recorder of the fixture, except that a window action leaves the tree
// view as the window's own operations do.
class ViewRecorder : public RecordingWindow {
 public:
  void backFromTreeViewing() override { viewer_back_from_tree_viewing(); }
};

using Tree = std::vector<int>;

bool titled(GtkWidget* w, const char* title) {
  const char* t = gtk_window_get_title(GTK_WINDOW(w));
  return t && std::string(t) == title;
}

class TreeView : public MainWindowTest {
 protected:
  ViewRecorder view;
  DrawingVariables& dv = drawing_variables;

  void SetUp() override {
    MainWindowTest::SetUp();
    view.install();
    gtk_widget_show(GTK_WIDGET(window()));
    reset_drawing_variables();
    lockedtree = 0;
    report_treeview_scores = 0;
    drain();
  }
  void TearDown() override {
    leave();
    lockedtree = 0;
    MainWindowTest::TearDown();
  }
  static void drain() {
    while (gtk_events_pending()) gtk_main_iteration();
  }
  static bool drawing_shown() { return gtk_widget_get_visible(window()->scrolledWindowDraw); }
  void enter() {
    if (!drawing_shown()) activate("trees", "trees_view");
    drain();
  }
  void leave() {
    if (drawing_shown()) activate("trees", "trees_view");
  }
  // The data set again, with the view left and entered anew.
  void fresh(const char* data = SMALL_DATA) {
    leave();
    gtkXol(data);
    enter();
    view.boxes.clear();
    sent.clear();
  }
  static std::string status() { return gtk_label_get_text(GTK_LABEL(window()->labelStatusTrees)); }
  static Tree shown() { return Tree(mem_tree[currtree], mem_tree[currtree] + nodz); }

  static void key(guint keyval, guint state = 0) {
    GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
    e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window()))));
    e->key.send_event = TRUE;
    e->key.keyval = keyval;
    e->key.state = state;
    gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(GTK_WIDGET(window()), e);
    gdk_event_free(e);
  }
  static void pointer_event(GdkEvent* e) {
    gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(window()->drawingArea, e);
    gdk_event_free(e);
  }
  // A press of a button at (x, y) of the drawing (type: a single or double press).
  static void press_at(double x, double y, guint button, GdkEventType type = GDK_BUTTON_PRESS) {
    GdkEvent* e = gdk_event_new(type);
    e->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window()->drawingArea)));
    e->button.send_event = TRUE;
    e->button.x = x;
    e->button.y = y;
    e->button.button = button;
    pointer_event(e);
  }
  // Clicks on a node where the last layout put it.
  static void click(int node, guint button = 1) { press_at(xpos[node], ypos[node], button); }
  static void double_click(int node) {
    click(node);
    click(node);
    press_at(xpos[node], ypos[node], 1, GDK_2BUTTON_PRESS);
  }
  static void mark(int node, int times = 1) {
    for (int i = 0; i < times; ++i) click(node);
  }
  static void wheel(GdkScrollDirection direction, guint state) {
    GdkEvent* e = gdk_event_new(GDK_SCROLL);
    e->scroll.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window()->drawingArea)));
    e->scroll.send_event = TRUE;
    e->scroll.direction = direction;
    e->scroll.state = state;
    pointer_event(e);
  }
  std::string boxes() {
    std::string all;
    for (const std::string& b : view.boxes) all += b + "\n";
    view.boxes.clear();
    return all;
  }
};

TEST_F(TreeView, EnterPageKeysAndLeave) {
  // Without trees the mode is refused.
  gtkXol("keep 0");
  view.boxes.clear();
  activate("trees", "trees_view");
  EXPECT_EQ(boxes(), "ERROR: Tree(s) are required\n");
  EXPECT_FALSE(treemode);
  EXPECT_FALSE(drawing_shown());

  fresh();
  ASSERT_TRUE(treemode);
  EXPECT_TRUE(drawing_shown());
  EXPECT_FALSE(gtk_widget_get_visible(window()->gridEntry));
  EXPECT_FALSE(gtk_widget_get_visible(window()->TextFrame));
  EXPECT_EQ(status(), "Tree 0 of 3 (UNLOCKED)");

  // Paging wraps both ways and clears the marks.
  mark(0);
  EXPECT_EQ(dv.HaveMarkedNodz, 1);
  const std::pair<guint, int> pages[] = {
      {GDK_KEY_F8, 1}, {GDK_KEY_F8, 2}, {GDK_KEY_F8, 0}, {GDK_KEY_F7, 2}, {GDK_KEY_F7, 1}};
  for (const auto& [k, tree] : pages) {
    key(k);
    EXPECT_EQ(currtree, tree);
    EXPECT_EQ(status(), "Tree " + std::to_string(tree) + " of 3 (UNLOCKED)");
    EXPECT_EQ(dv.HaveMarkedNodz, 0);
    EXPECT_EQ(MarkedNod[0], 0);
  }

  // The size keys and their limits.
  struct Case {
    const char* what;
    std::function<void()> before;
    guint key;
    std::function<bool()> holds;
  };
  const Case keys[] = {
      {"F1 at the thinnest", [this] { dv.bthick = 2; }, GDK_KEY_F1, [this] { return dv.bthick == 2; }},
      {"F1", [this] { dv.bthick = 5; }, GDK_KEY_F1, [this] { return dv.bthick == 4; }},
      {"F2 at the thickest", [this] { dv.bthick = 15; }, GDK_KEY_F2, [this] { return dv.bthick == 15; }},
      {"F2", [this] { dv.bthick = 2; }, GDK_KEY_F2, [this] { return dv.bthick == 3; }},
      {"F3", [this] { dv.bleng = 30; }, GDK_KEY_F3, [this] { return dv.bleng == 29; }},
      {"F4", [this] { dv.bleng = 30; }, GDK_KEY_F4, [this] { return dv.bleng == 31; }},
      {"F5", [this] { dv.bspan = 14; }, GDK_KEY_F5, [this] { return dv.bspan == 13; }},
      {"F6", [this] { dv.bspan = 14; }, GDK_KEY_F6, [this] { return dv.bspan == 15; }},
      {"F11 at bleng", [this] { dv.branch_slant = dv.bleng; }, GDK_KEY_F11,
       [this] { return dv.branch_slant == dv.bleng; }},
      {"F11", [this] { dv.branch_slant = 0; }, GDK_KEY_F11, [this] { return dv.branch_slant == 1; }},
      {"F12 at 0", [this] { dv.branch_slant = 0; }, GDK_KEY_F12, [this] { return dv.branch_slant == 0; }},
      {"F12", [this] { dv.branch_slant = 3; }, GDK_KEY_F12, [this] { return dv.branch_slant == 2; }},
      {"N", [this] { dv.skip_taxon_names = 0; }, GDK_KEY_n, [this] { return dv.skip_taxon_names == 1; }},
      {"N again", [this] { dv.skip_taxon_names = 1; }, GDK_KEY_N, [this] { return dv.skip_taxon_names == 0; }},
      {"G without Ctrl", [] {}, GDK_KEY_g, [] { return currtree == 1; }},
      {"F9", [] {}, GDK_KEY_F9, [] { return currtree == 1; }},
  };
  for (const Case& c : keys) {
    c.before();
    key(c.key);
    EXPECT_TRUE(c.holds()) << c.what;
    EXPECT_TRUE(treemode) << c.what;
  }
  EXPECT_EQ(boxes(), "") << "no key above shows a message";
  // F3 widens the drawing less: the x of the terminals follows bleng.
  dv.bleng = 30;
  key(GDK_KEY_F4);
  const int wide = xpos[0] - xpos[nt];
  dv.bleng = 10;
  key(GDK_KEY_F4);
  EXPECT_LT(xpos[0] - xpos[nt], wide);

  // h shows the help; H does not.
  key(GDK_KEY_H);
  EXPECT_EQ(boxes(), "");
  key(GDK_KEY_h);
  const std::string help = boxes();
  EXPECT_EQ(help.rfind("Tree-View Help: You are in tree-view mode. In this mode", 0), 0u) << help;
  EXPECT_NE(help.find("\t   ctrl-G\t     go to a tree\n"), std::string::npos);

  // Escape leaves; a typed command leaves; a command of the view does not.
  key(GDK_KEY_Escape);
  EXPECT_FALSE(treemode);
  EXPECT_FALSE(drawing_shown());
  EXPECT_TRUE(gtk_widget_get_visible(window()->gridEntry));
  enter();
  run_viewer_command("len", true);
  EXPECT_TRUE(treemode);
  EXPECT_TRUE(drawing_shown());
  gtkXol("len");
  EXPECT_FALSE(treemode);
  EXPECT_FALSE(drawing_shown());
  EXPECT_TRUE(gtk_widget_get_visible(window()->TextFrame));
}

TEST_F(TreeView, CtrlWheelSizes) {
  fresh();
  struct Case {
    int from;
    GdkScrollDirection direction;
    int font, bspan, bleng;
  };
  const Case cases[] = {{13, GDK_SCROLL_UP, 14, 18, 36}, {13, GDK_SCROLL_DOWN, 11, 14, 28},
                        {10, GDK_SCROLL_UP, 11, 14, 28}, {10, GDK_SCROLL_DOWN, 9, 12, 24},
                        {1, GDK_SCROLL_DOWN, 1, 1, 2},   {20, GDK_SCROLL_UP, 22, 29, 58}};
  for (const Case& c : cases) {
    dv.font_size = c.from;
    wheel(c.direction, GDK_CONTROL_MASK);
    EXPECT_EQ(dv.font_size, c.font) << c.from;
    EXPECT_EQ(dv.bspan, c.bspan) << c.from;
    EXPECT_EQ(dv.bleng, c.bleng) << c.from;
    // The layout follows: terminals bspan apart.
    std::set<int> ys;
    for (int t = 0; t < nt; ++t) ys.insert(ypos[t]);
    EXPECT_EQ(*ys.rbegin() - *ys.begin(), (nt - 1) * dv.bspan) << c.from;
  }
  // Without Ctrl the wheel changes no size.
  dv.font_size = 13;
  const int span = dv.bspan;
  wheel(GDK_SCROLL_UP, 0);
  EXPECT_EQ(dv.font_size, 13);
  EXPECT_EQ(dv.bspan, span);
}

TEST_F(TreeView, ClicksMarkAndRightClicksEdit) {
  fresh();
  // Three clicks on a node step its mark red, green, none.
  for (int expected : {1, 2, 0}) {
    click(6);
    EXPECT_EQ(MarkedNod[6], expected);
    EXPECT_EQ(dv.HaveMarkedNodz, expected == 1 || expected == 2 ? 1 : 0);
  }
  // A click away from every node changes nothing.
  press_at(-500, -500, 1);
  EXPECT_EQ(dv.HaveMarkedNodz, 0);

  // Tree 0 is (0 (1 (2 (3 4)))): the parents found from the tree itself.
  struct Case {
    const char* what;
    std::function<void(const Tree&)> marks;
    std::function<int(const Tree&)> target;
    Sent sent;  // "%a" .. stand for the nodes named by the tree
    std::string box;
  };
  auto p = [](const Tree& t, int n) { return t[static_cast<size_t>(n)]; };
  const Case cases[] = {
      {"terminal onto its parent: nothing",
       [](const Tree&) { mark(3); },
       [&](const Tree& t) { return p(t, 3); },
       {},
       ""},
      {"internal onto its parent: collapsed",
       [&](const Tree& t) { mark(p(t, 3)); },
       [&](const Tree& t) { return p(t, p(t, 3)); },
       {"edit ] 0 5 /%a ; ;"},
       ""},
      {"terminal moved",
       [](const Tree&) { mark(0); },
       [&](const Tree& t) { return p(t, 3); },
       {"edit ] 0 5 0 %a ; ;"},
       ""},
      {"red terminal pruned", [](const Tree&) { mark(4); }, [](const Tree&) { return 4; }, {"pruntax 0 / 4 ; ;"}, ""},
      {"red clade with green inside pruned",
       [&](const Tree& t) {
         mark(p(t, 2));
         mark(p(t, 3), 2);
       },
       [&](const Tree& t) { return p(t, 2); },
       {"pruntax ;;"},
       ""},
      {"nothing marked",
       [](const Tree&) {},
       [](const Tree&) { return 1; },
       {},
       "ERROR: No nodes selected for moving\n\nSelect source node with left button,\ntarget with right button\n"},
      {"two marked",
       [](const Tree&) {
         mark(0);
         mark(1);
       },
       [](const Tree&) { return 2; },
       {},
       "ERROR: Multiple nodes selected for moving\n\nSelect ONE source node, then move\n(with right button)\n"},
      {"locked",
       [](const Tree&) {
         mark(0);
         lockedtree = 1;
       },
       [](const Tree&) { return 2; },
       {},
       "WARNING: Can't edit tree when LOCKED\n"},
  };
  for (const Case& c : cases) {
    fresh();
    const Tree before = shown();
    c.marks(before);
    const int target = c.target(before);
    sent.clear();
    click(target, 3);
    Sent expected;
    for (std::string s : c.sent) {
      const size_t at = s.find("%a");
      if (at != std::string::npos) s.replace(at, 2, std::to_string(p(before, 3)));
      expected.push_back(s);
    }
    EXPECT_EQ(sent, expected) << c.what;
    EXPECT_EQ(boxes(), c.box) << c.what;
    EXPECT_TRUE(treemode) << c.what;
    if (!c.sent.empty()) {
      EXPECT_EQ(dv.HaveMarkedNodz, 0) << c.what << ": marks cleared";
    }
    if (std::string(c.what) == "red clade with green inside pruned") {
      EXPECT_EQ(mem_tree[0][2], 0) << "taxon 2 removed";
      EXPECT_NE(mem_tree[0][3], 0) << "taxa below the green node kept";
      EXPECT_NE(mem_tree[0][4], 0);
      EXPECT_NE(mem_tree[0][1], 0);
    }
    lockedtree = 0;
  }
}

TEST_F(TreeView, UndoRing) {
  fresh();
  auto move = [](int source, int target) {
    mark(source);
    click(target, 3);
  };
  // Three edits, three undos: the tree as it was; a fourth undo has none left.
  const Tree start = shown();
  std::vector<Tree> after;
  for (int target : {4, 1, 3}) {
    move(0, target);
    after.push_back(shown());
  }
  EXPECT_NE(after.back(), start);
  for (int i = 0; i < 3; ++i) key(GDK_KEY_u);
  EXPECT_EQ(shown(), start);
  EXPECT_EQ(boxes(), "");
  key(GDK_KEY_U);
  EXPECT_EQ(boxes(), "ERROR: No more undos\n");
  EXPECT_EQ(shown(), start);
  // Three redos give the tree after the third edit; a fourth has none.
  for (int i = 0; i < 3; ++i) key(GDK_KEY_r);
  EXPECT_EQ(shown(), after.back());
  key(GDK_KEY_R);
  EXPECT_EQ(boxes(), "ERROR: No more redos\n");
  // Locked, undo does nothing.
  lockedtree = 1;
  key(GDK_KEY_u);
  EXPECT_EQ(shown(), after.back());
  lockedtree = 0;

  // Eleven edits wrap the ring: undo then goes round it without end.
  key(GDK_KEY_F8);
  key(GDK_KEY_F7);  // another tree and back: the ring is forgotten
  for (int i = 0; i < 11; ++i) move(0, i % 2 ? 1 : 4);
  for (int i = 0; i < 12; ++i) key(GDK_KEY_u);
  EXPECT_EQ(boxes(), "") << "no empty ring once it wrapped";
}

TEST_F(TreeView, DoubleClicksNameAndToggleShrinkings) {
  fresh();
  const int clade = mem_tree[0][3];  // the node of (3 4)
  // A clade no shrinking describes: the naming dialog, its name sent.
  dialog_test::later({[] {
    GtkWidget* d = dialog_test::shown_window(
        [](GtkWidget* w) { return GTK_IS_DIALOG(w) && titled(w, "Name shrunken node as ..."); });
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(dialog_test::screenshot(d, "tree_view_shrink_name"));
    GtkWidget* entry = gtk_window_get_focus(GTK_WINDOW(d));
    ASSERT_TRUE(GTK_IS_ENTRY(entry));
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "(UNNAMED)");
    gtk_entry_set_text(GTK_ENTRY(entry), "last  two ");
    gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
  }});
  sent.clear();
  double_click(clade);
  EXPECT_EQ(sent, Sent{"tshrin =+ last__two_ @0 " + std::to_string(clade) + " ; ;"});
  EXPECT_EQ(MarkedNod[clade], 0) << "the double click leaves no mark";
  EXPECT_EQ(dv.HaveMarkedNodz, 0);
  ASSERT_TRUE(tshrink[0].defined);
  EXPECT_TRUE(tshrink[0].shown);
  EXPECT_TRUE(treemode);
  // A double click on the clade again expands it; on the root shrinks all.
  sent.clear();
  double_click(clade);
  EXPECT_TRUE(sent.empty());
  EXPECT_FALSE(tshrink[0].shown);
  double_click(nt);
  EXPECT_TRUE(tshrink[0].shown);
  double_click(nt);
  EXPECT_FALSE(tshrink[0].shown);
  // Locked, a double click only warns.
  lockedtree = 1;
  double_click(clade);
  EXPECT_EQ(boxes(), "WARNING: Double-clicking shrinks nodes, when tree is UNLOCKED\n");
  EXPECT_FALSE(tshrink[0].shown);
}

TEST_F(TreeView, GreenTargetAddsATaxon) {
  fresh();
  // A complete tree takes no taxon.
  mark(1, 2);
  click(1, 3);
  EXPECT_EQ(boxes(), "ERROR: Cannot add taxa to the tree:\n    tree is already complete!\n");
  EXPECT_TRUE(sent.empty());
  ResetMarks();
  mark(2);
  click(2, 3);  // prunes taxon 2
  ASSERT_EQ(mem_tree[0][2], 0);
  sent.clear();
  dialog_test::later({[] {
    GtkWidget* d =
        dialog_test::shown_window([](GtkWidget* w) { return GTK_IS_DIALOG(w) && titled(w, "Add taxon to tree"); });
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(dialog_test::screenshot(d, "tree_view_add_taxon"));
    gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
  }});
  mark(4, 2);
  click(4, 3);
  EXPECT_EQ(sent, Sent{"edit ] 0 5 2 4 ;;"});
  EXPECT_NE(mem_tree[0][2], 0) << "taxon 2 is back";
}

// A tree of 500 taxa drawn whole: every terminal on a line of its own inside
// the drawing, shown at the start, scrolled and zoomed.
TEST_F(TreeView, LargeTreeDrawnWhole) {
  // A window action is too short for the data set: it is read from a file.
  const std::string dir = std::string(XOL_ARTIFACTS) + "/tree_view";
  g_mkdir_with_parents(dir.c_str(), 0755);
  const std::string path = dir + "/taxa500.run";
  std::string data = "xread 1 500\n";
  for (int t = 0; t < 500; ++t) data += "Taxon_" + std::to_string(t) + " " + std::to_string(t % 2) + "\n";
  data += ";\nrandtrees 1;\nproc/;\n";
  ASSERT_TRUE(g_file_set_contents(path.c_str(), data.c_str(), -1, nullptr));
  fresh(("proc " + path).c_str());
  ASSERT_EQ(nt, 500) << view.all();
  ASSERT_TRUE(treemode);
  ASSERT_EQ(trees_in_mem, 1);
  auto check_layout = [this](const char* when) {
    int width = 0, height = 0;
    gtk_widget_get_size_request(window()->drawingArea, &width, &height);
    std::set<std::pair<int, int>> places;
    for (int t = 0; t < nt; ++t) {
      places.insert({xpos[t], ypos[t]});
      EXPECT_TRUE(xpos[t] > 0 && xpos[t] < width && ypos[t] > 0 && ypos[t] < height)
          << when << ": taxon " << t << " at " << xpos[t] << "," << ypos[t];
    }
    EXPECT_EQ(places.size(), static_cast<size_t>(nt)) << when;
  };
  check_layout("at the start");
  EXPECT_TRUE(dialog_test::screenshot(GTK_WIDGET(window()), "tree_view_500_start"));
  key(GDK_KEY_Page_Down);
  key(GDK_KEY_Page_Down);
  EXPECT_TRUE(dialog_test::screenshot(GTK_WIDGET(window()), "tree_view_500_scrolled"));
  wheel(GDK_SCROLL_UP, GDK_CONTROL_MASK);
  wheel(GDK_SCROLL_UP, GDK_CONTROL_MASK);
  drain();
  check_layout("zoomed");
  EXPECT_TRUE(dialog_test::screenshot(GTK_WIDGET(window()), "tree_view_500_zoomed"));
  key(GDK_KEY_End);
  EXPECT_TRUE(dialog_test::screenshot(GTK_WIDGET(window()), "tree_view_500_end"));
}

}  // namespace
