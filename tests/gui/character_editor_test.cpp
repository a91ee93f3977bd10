// The character editor in the real window: Data > Edit data > Character
// edit... shows the taxa of a character in one list per state; ticked taxa
// moved or added to another state reach the matrix on Ok or Apply, and only
// those cells change; Cancel changes nothing; no command text is sent.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <utility>

#include "data/data.h"
#include "gui/editors/data_editing.h"
#include "tests/gui/main_window_fixture.h"

namespace {

constexpr const char* D = "dialog_CharDataEdit";

using Cells = std::map<std::pair<int, int>, uint32_t>;  // (taxon, character) -> cell

Cells all_cells() {
  Cells out;
  for (int t = 0; t < nt; ++t)
    for (int c = 0; c < nc; ++c) out[{t, c}] = matrix_cell(t, c);
  return out;
}

// The cells that differ from before, with their values now.
Cells changed_since(const Cells& before) {
  Cells out;
  for (const auto& [at, value] : all_cells())
    if (before.at(at) != value) out[at] = value;
  return out;
}

// The taxa a list of the shown editor holds, in its order.
std::vector<int> list_taxa(const char* view) {
  std::vector<int> out;
  GtkWidget* v = find_by_id(shown_window(D), view);
  GtkTreeModel* m = v ? gtk_tree_view_get_model(GTK_TREE_VIEW(v)) : nullptr;
  GtkTreeIter it;
  for (gboolean ok = m && gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it)) {
    int taxon = -1;
    gtk_tree_model_get(m, &it, 2, &taxon, -1);
    out.push_back(taxon);
  }
  return out;
}

std::string label_of(const char* id) {
  GtkWidget* w = find_by_id(shown_window(D), id);
  return w ? gtk_label_get_text(GTK_LABEL(w)) : "";
}

// Ticks the row of the taxon in a list as a click on it does.
UiScript& tick(UiScript& s, const char* view, int taxon) {
  s.wait(D);
  return s.then([view, taxon] {
    GtkWidget* v = find_by_id(shown_window(D), view);
    EXPECT_NE(v, nullptr) << view;
    if (!v) return true;
    const std::vector<int> taxa = list_taxa(view);
    const auto at = std::find(taxa.begin(), taxa.end(), taxon);
    EXPECT_NE(at, taxa.end()) << "taxon " << taxon << " not in " << view;
    if (at == taxa.end()) return true;
    GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<int>(at - taxa.begin()), -1);
    gtk_tree_view_row_activated(GTK_TREE_VIEW(v), path, gtk_tree_view_get_column(GTK_TREE_VIEW(v), 0));
    gtk_tree_path_free(path);
    return true;
  });
}

// Double-clicks the row of the taxon in a list, as the display delivers it.
UiScript& double_click(UiScript& s, const char* view, int taxon) {
  s.wait(D);
  return s.then([view, taxon] {
    GtkWidget* v = find_by_id(shown_window(D), view);
    const std::vector<int> taxa = list_taxa(view);
    const auto at = std::find(taxa.begin(), taxa.end(), taxon);
    EXPECT_NE(at, taxa.end()) << "taxon " << taxon << " not in " << view;
    if (!v || at == taxa.end()) return true;
    GtkTreeView* tv = GTK_TREE_VIEW(v);
    GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<int>(at - taxa.begin()), -1);
    GdkRectangle cell{};
    gtk_tree_view_get_cell_area(tv, path, gtk_tree_view_get_column(tv, 1), &cell);
    gtk_tree_path_free(path);
    GdkEvent* e = gdk_event_new(GDK_2BUTTON_PRESS);
    e->button.window = GDK_WINDOW(g_object_ref(gtk_tree_view_get_bin_window(tv)));
    e->button.send_event = TRUE;
    e->button.button = 1;
    e->button.x = cell.x + cell.width / 2.0;
    e->button.y = cell.y + cell.height / 2.0;
    gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(v))));
    gtk_widget_event(v, e);
    gdk_event_free(e);
    return true;
  });
}

UiScript& choose_default(UiScript& s, const char* id) {
  s.wait(D);
  return s.then([id] {
    GtkWidget* box = find_by_id(shown_window(D), "defaultbox");
    EXPECT_TRUE(box && gtk_combo_box_set_active_id(GTK_COMBO_BOX(box), id)) << id;
    return true;
  });
}

class CharacterEditor : public MainWindowTest {};

// SMALL_DATA, character 0: Alpha and Beta have state 0; Gamma, Delta and Eps state 1.
// Character 1 the same.
TEST_F(CharacterEditor, TickedTaxaMovedOrAddedReachTheMatrixOnly) {
  const uint32_t M = MISSING;
  struct Case {
    const char* what;
    std::function<void(UiScript&)> steps;
    const char* last;  // the button that ends the editor
    Cells want;        // the cells changed
  };
  const std::vector<Case> cases{
      {"move Alpha to state 1",
       [](UiScript& s) {
         tick(s, "tv0", 0).click(D, "move1").check([] {
           EXPECT_EQ(list_taxa("tv0"), (std::vector<int>{1}));
           EXPECT_EQ(list_taxa("tv1"), (std::vector<int>{0, 2, 3, 4}));
           EXPECT_EQ(label_of("lab1"), "State 1 (x4)");
           EXPECT_EQ(label_of("lab0"), "State 0 (x1)");
         });
       },
       "IDOK",
       {{{0, 0}, 0x2}}},
      {"add state 1 to Beta: polymorphic",
       [](UiScript& s) {
         tick(s, "tv0", 1).click(D, "add1").check([] {
           EXPECT_EQ(list_taxa("tv0"), (std::vector<int>{0, 1}));
           EXPECT_EQ(list_taxa("tv1"), (std::vector<int>{1, 2, 3, 4}));
         });
       },
       "IDOK",
       {{{1, 0}, 0x3}}},
      {"Gamma and Delta to missing, then Delta back to state 0",
       [](UiScript& s) {
         tick(s, "tv1", 2);
         tick(s, "tv1", 3).click(D, "movemiss").check([] {
           EXPECT_EQ(list_taxa("tvmiss"), (std::vector<int>{2, 3}));
           EXPECT_EQ(label_of("labmiss"), "Missing (x2)");
         });
         tick(s, "tvmiss", 3).click(D, "add0").check([] { EXPECT_EQ(list_taxa("tvmiss"), (std::vector<int>{2})); });
       },
       "IDOK",
       {{{2, 0}, M}, {{3, 0}, 0x1}}},
      {"a move kept when the editor goes to the next character",
       [](UiScript& s) {
         tick(s, "tv0", 0).click(D, "move1").click(D, "next").check([] {
           EXPECT_EQ(label_of("charname"), "Character 1");
         });
         tick(s, "tv1", 4).click(D, "move0").click(D, "previous").check([] {
           EXPECT_EQ(list_taxa("tv1"), (std::vector<int>{0, 2, 3, 4}));
         });
       },
       "IDOK",
       {{{0, 0}, 0x2}, {{4, 1}, 0x1}}},
      {"the moves kept through the taxon editor and back",
       [](UiScript& s) {
         tick(s, "tv0", 0).click(D, "move1").click(D, "switch").click("dialog_TaxDataEdit", "switch").check([] {
           EXPECT_EQ(list_taxa("tv0"), (std::vector<int>{1}));
           EXPECT_EQ(list_taxa("tv1"), (std::vector<int>{0, 2, 3, 4}));
         });
       },
       "IDOK",
       {{{0, 0}, 0x2}}},
      {"double clicks: none with no destination, then Gamma to missing",
       [](UiScript& s) {
         double_click(s, "tv0", 1).check([] { EXPECT_EQ(list_taxa("tv0"), (std::vector<int>{0, 1})); });
         choose_default(s, "-1");
         double_click(s, "tv1", 2).check([] {
           EXPECT_EQ(list_taxa("tvmiss"), (std::vector<int>{2}));
           EXPECT_EQ(list_taxa("tv1"), (std::vector<int>{3, 4}));
         });
       },
       "IDOK",
       {{{2, 0}, M}}},
      {"the all box of state 0 ticks its every row",
       [](UiScript& s) {
         s.click(D, "all0").click(D, "move1").check([] { EXPECT_EQ(list_taxa("tv0"), std::vector<int>{}); });
       },
       "IDOK",
       {{{0, 0}, 0x2}, {{1, 0}, 0x2}}},
      {"Cancel changes nothing", [](UiScript& s) { tick(s, "tv0", 0).click(D, "move1"); }, "button_cancel", {}},
      {"Cancel keeps what Apply wrote",
       [](UiScript& s) {
         tick(s, "tv0", 0).click(D, "move1").click(D, "apply");
         tick(s, "tv1", 3).click(D, "move0");
       },
       "button_cancel",
       {{{0, 0}, 0x2}}},
  };
  bool pictured = false;
  for (const Case& c : cases) {
    watchdog.restart();
    gtkXol(SMALL_DATA);
    const Cells before = all_cells();
    UiScript script;
    if (!pictured) shot(script, D);
    pictured = true;
    c.steps(script);
    script.click(D, c.last).start();
    EXPECT_EQ(activate("data", "data_SubEdit_character"), Sent{}) << c.what;
    EXPECT_TRUE(script.finished()) << c.what;
    EXPECT_EQ(changed_since(before), c.want) << c.what;
  }
}

bool column_shown(const char* id) {
  GtkWidget* w = find_by_id(shown_window(D), id);
  return w && gtk_widget_get_visible(w);
}

// Choosing the character by its number, the column buttons, and Refresh:
// of the character shown alone, or (when asked) of every edited character.
TEST_F(CharacterEditor, CharacterChoiceColumnsAndRefresh) {
  rec.boxes.clear();
  const Cells before = all_cells();
  UiScript s;
  s.wait(D).check([] {
    EXPECT_TRUE(column_shown("colmiss"));
    EXPECT_TRUE(column_shown("col1"));
    EXPECT_FALSE(column_shown("col2"));
    EXPECT_FALSE(sensitive(D, "fewer"));
    EXPECT_FALSE(sensitive(D, "previous"));
  });
  s.click(D, "more").click(D, "moveright").click(D, "moveright").check([] {
    EXPECT_FALSE(column_shown("colmiss"));
    EXPECT_FALSE(column_shown("col0"));
    EXPECT_TRUE(column_shown("col1"));
    EXPECT_TRUE(column_shown("col3"));
    EXPECT_FALSE(column_shown("col4"));
    EXPECT_TRUE(sensitive(D, "fewer"));
  });
  enter(s, D, "charchoice", "4").check([] {
    EXPECT_EQ(label_of("charname"), "Character 4");
    EXPECT_TRUE(column_shown("colmiss"));
    EXPECT_FALSE(column_shown("col2"));
  });
  enter(s, D, "charchoice", "99");
  enter(s, D, "charchoice", "zzz").check([] { EXPECT_EQ(label_of("charname"), "Character 4"); });
  // Character 4: Alpha and Gamma state 0. Refresh with nothing else edited
  // takes back this character without asking.
  tick(s, "tv0", 0).click(D, "move1").click(D, "refresh").check([] {
    EXPECT_EQ(list_taxa("tv0"), (std::vector<int>{0, 2}));
  });
  // Character 4 edited and left, character 5 edited: Refresh asks, and Yes
  // takes back character 5 only.
  tick(s, "tv0", 0).click(D, "move1").click(D, "next");
  tick(s, "tv1", 1).click(D, "move0").click(D, "refresh");
  s.click("dialog_YesNo", "IDOK").check([] { EXPECT_EQ(list_taxa("tv0"), (std::vector<int>{0, 2})); });
  s.click(D, "IDOK").start();
  EXPECT_EQ(activate("data", "data_SubEdit_character"), Sent{});
  EXPECT_TRUE(s.finished());
  EXPECT_EQ(changed_since(before), (Cells{{{0, 4}, 0x2}}));
  EXPECT_EQ(rec.boxes, (std::vector<std::string>{"Error: No character 99", "Error: No character named \"zzz\""}));
}

}  // namespace

namespace {

// Rows added to a list that something on the screen shows (a model with a
// handler of its row-inserted): each costs that viewer work.
int rows_added_on_screen = 0;
gboolean count_row_on_screen(GSignalInvocationHint* hint, guint, const GValue* values, gpointer) {
  GObject* model = static_cast<GObject*>(g_value_get_object(&values[0]));
  if (model && g_signal_has_handler_pending(model, hint->signal_id, 0, FALSE)) ++rows_added_on_screen;
  return TRUE;
}

// The list of characters to choose from is made whole before the box shows
// it (one model set-up, whatever the number of characters), and the box
// shows it as a scrolled list, which opens at once on a long one.
TEST_F(CharacterEditor, TheCharacterListIsMadeWholeBeforeTheBoxShowsIt) {
  static constexpr int characters = 2000;
  // A matrix this wide is read from a file (a typed command holds less).
  char dir[] = "/tmp/xol-wide-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/wide.xol";
  {
    std::ofstream out(file);
    out << "xread " << characters << " 4\n";
    for (const char* row : {"A 0", "B 1", "C 0", "D 1"}) out << row << std::string(characters - 1, '0') << "\n";
    out << ";\nproc/;\n";
  }
  gtkXol(("p " + file + ";").c_str());
  std::remove(file.c_str());
  rmdir(dir);
  ASSERT_EQ(nc, characters);
  const guint signal = g_signal_lookup("row-inserted", GTK_TYPE_TREE_MODEL);
  const gulong hook = g_signal_add_emission_hook(signal, 0, count_row_on_screen, nullptr, nullptr);
  rows_added_on_screen = 0;
  UiScript s;
  s.wait(D).check([] {
    GtkWidget* box = find_by_id(shown_window(D), "charchoicebox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_combo_box_get_model(GTK_COMBO_BOX(box)), nullptr), characters);
    gboolean as_list = FALSE;
    gtk_widget_style_get(box, "appears-as-list", &as_list, nullptr);
    EXPECT_TRUE(as_list);
    // The taxa in their state lists; not a row per character.
    EXPECT_LT(rows_added_on_screen, 100);
  });
  s.click(D, "button_cancel").start();
  activate("data", "data_SubEdit_character");
  EXPECT_TRUE(s.finished());
  g_signal_remove_emission_hook(signal, hook);
}

}  // namespace
