// The two-list selection dialog, driven as a user drives it: rows ticked and
// moved by the arrow buttons, names and numbers typed, the lists inverted,
// and the flags that OK writes; groups chosen for the scope lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "tests/gui/dialog_test_util.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

using dialog_test::later;

namespace {

// Searches depth first and returns the first widget whose builder name is the id, or null when
// there is none or root is null. gtk_container_forall also visits internal children, which
// gtk_container_foreach would skip.
GtkWidget* find_id(GtkWidget* root, const char* id) {
  GtkWidget* found = nullptr;
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
    // The walk over a container's children cannot be broken off, so once a widget is found the
    // remaining calls return here at once.
    if (found) return;
    const char* name = GTK_IS_BUILDABLE(w) ? gtk_buildable_get_name(GTK_BUILDABLE(w)) : nullptr;
    if (name && !std::strcmp(name, id)) {
      found = w;
      return;
    }
    // GTK takes a plain function pointer, which cannot capture anything, so the address of walk
    // travels as the user data. That is sound because the children are visited before walk goes
    // out of scope.
    if (GTK_IS_CONTAINER(w))
      gtk_container_forall(
          GTK_CONTAINER(w), [](GtkWidget* c, gpointer d) { (*static_cast<decltype(walk)*>(d))(c); }, &walk);
  };
  if (root) walk(root);
  return found;
}

// Looks in whatever dialog Dialog_Now points to at the moment of the call, so the same helper
// serves the selection dialog and a message box opened over it. A missing id is reported as a
// failure, but the null is still returned to the caller.
GtkWidget* the(const char* id) {
  GtkWidget* w = find_id(Dialog_Now, id);
  EXPECT_NE(w, nullptr) << id;
  return w;
}

// The item numbers of a list ("tree_view" left, "tree_view2" right).
std::vector<int> rows(const char* view) {
  // In both lists column 0 is the tick, column 1 the label and column 2 the item number. The
  // numbers come back in the order shown, so comparing them also checks the sorting; an empty list
  // gives an empty vector.
  std::vector<int> out;
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(the(view)));
  GtkTreeIter it;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &it); more; more = gtk_tree_model_iter_next(model, &it)) {
    int n = 0;
    gtk_tree_model_get(model, &it, 2, &n, -1);
    out.push_back(n);
  }
  return out;
}

// Takes an item number, not a row position, and sets the tick straight in the model. A number that
// is not in the list changes nothing and reports nothing, so the tests compare the lists
// afterwards.
void tick(const char* view, int number) {
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(the(view)));
  GtkTreeIter it;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &it); more; more = gtk_tree_model_iter_next(model, &it)) {
    int n = 0;
    gtk_tree_model_get(model, &it, 2, &n, -1);
    if (n == number) gtk_list_store_set(GTK_LIST_STORE(model), &it, 0, TRUE, -1);
  }
}

void press_button(const char* id) { gtk_button_clicked(GTK_BUTTON(the(id))); }
std::string text_of(const char* id) { return gtk_label_get_text(GTK_LABEL(the(id))); }
void end_with(int response) { gtk_dialog_response(GTK_DIALOG(Dialog_Now), response); }

// Both ends are included: range(0, 9) gives ten numbers, and an end below the start gives none.
std::vector<int> range(int a, int b) {
  std::vector<int> v;
  for (int i = a; i <= b; ++i) v.push_back(i);
  return v;
}

// The position in this array is the item number that the tests expect, so reordering the names
// would upset the typed-name table and the misspelling test.
const char* primates[] = {"Homo",   "Pan",   "Gorilla", "Pongo", "Hylobates",
                          "Macaca", "Papio", "Colobus", "Cebus", "Ateles"};

// Holds the selection memory for each test, with the ten primate names offered. A test that reads
// data of its own gives this memory back first and takes it again afterwards, so that TearDown
// always has some to free.
class SelectDialog : public QuietInterpreterTest {
 protected:
  dialog_test::Watchdog watchdog;
  void SetUp() override {
    QuietInterpreterTest::SetUp();
    // The memory must be there before the selection is set up in it, and a failure here stops the
    // test before its body runs.
    ASSERT_EQ(gtkPrepare_selmem(), 1);
    gtkPrepare_selection(const_cast<char**>(primates), 10);
  }
  void TearDown() override {
    EXPECT_FALSE(watchdog.fired) << "a dialog was left waiting";
    EXPECT_EQ(dialog_test::shown_dialogs(), 0);
    // Undone in the reverse order of SetUp: the selection memory goes back before the
    // interpreter's own teardown.
    gtkFree_selmem();
    QuietInterpreterTest::TearDown();
  }
  int run_dialog() { return StartSelectFun(nullptr, "Taxa", "Selected Taxa", "Unselected Taxa"); }
};

TEST_F(SelectDialog, MovesItemsBetweenTheListsAndWritesTheFlags) {
  selectlist[0] = selectlist[3] = selectlist[8] = 1;
  selectlist[5] = 2;  // offered in neither list
  // The step runs while run_dialog is waiting, so what it reads from the window is stored here and
  // compared once the dialog is gone.
  std::string title, left_caption;
  later({[&] {
    title = gtk_window_get_title(GTK_WINDOW(Dialog_Now));
    left_caption = gtk_tree_view_column_get_title(gtk_tree_view_get_column(GTK_TREE_VIEW(the("tree_view")), 1));
    EXPECT_EQ(rows("tree_view"), (std::vector<int>{0, 3, 8}));
    EXPECT_EQ(rows("tree_view2"), (std::vector<int>{1, 2, 4, 6, 7, 9}));
    tick("tree_view2", 4);
    tick("tree_view2", 1);
    press_button("button_left");
    // Each list stays in increasing item number.
    EXPECT_EQ(rows("tree_view"), (std::vector<int>{0, 1, 3, 4, 8}));
    EXPECT_EQ(rows("tree_view2"), (std::vector<int>{2, 6, 7, 9}));
    // The counts add up to 9, not 10, because item 5 is in neither list.
    EXPECT_EQ(text_of("label_items_selected"), "5");
    EXPECT_EQ(text_of("label_items_excluded"), "4");
    tick("tree_view", 8);
    press_button("button_right");
    EXPECT_EQ(rows("tree_view2"), (std::vector<int>{2, 6, 7, 8, 9}));
    press_button("button_invert");
    EXPECT_EQ(rows("tree_view"), (std::vector<int>{2, 6, 7, 8, 9}));
    EXPECT_EQ(rows("tree_view2"), (std::vector<int>{0, 1, 3, 4}));
    // Moved rows lost their ticks: pressing again moves nothing.
    press_button("button_right");
    EXPECT_EQ(rows("tree_view"), (std::vector<int>{2, 6, 7, 8, 9}));
    end_with(GTK_RESPONSE_OK);
  }});
  EXPECT_EQ(run_dialog(), GTK_RESPONSE_OK);
  EXPECT_EQ(title, "Select Taxa");
  EXPECT_EQ(left_caption, "Selected Taxa");
  // The left list at the end is 2, 6, 7, 8, 9, and those flags are 1. Every other flag is 0,
  // including that of item 5, which went in as 2.
  const std::vector<unsigned char> want = {0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
  EXPECT_EQ(std::vector<unsigned char>(selectlist, selectlist + 10), want);
}

TEST_F(SelectDialog, CheckAllAndFrameCloseKeepsTheFlags) {
  selectlist[2] = 1;
  later({[] {
    // Ticks every row on the right, so the one press of the arrow brings all ten items to the
    // left.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(the("check_right_all")), TRUE);
    press_button("button_left");
    EXPECT_EQ(rows("tree_view"), range(0, 9));
    end_with(GTK_RESPONSE_DELETE_EVENT);
  }});
  EXPECT_EQ(run_dialog(), GTK_RESPONSE_DELETE_EVENT);
  // All ten items were on the left when the frame was closed, yet only flag 2 is set, as before:
  // without OK the moves are not written.
  const std::vector<unsigned char> want = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<unsigned char>(selectlist, selectlist + 10), want);
}

// Typed names and numbers, from the right list to the left one.
struct Typed {
  const char* text;
  std::vector<int> moved;
  const char* box;    // the message shown ("" none)
  const char* entry;  // the entry afterwards
};

// The parameter comes through WithParamInterface, because SelectDialog is already a gtest fixture
// and TestWithParam would bring in a second Test base.
class TypedItems : public SelectDialog, public ::testing::WithParamInterface<Typed> {};

TEST_P(TypedItems, TickWhatTheyName) {
  const Typed t = GetParam();
  std::string box;
  std::vector<int> moved;
  std::string entry;
  // Three steps in a row. If the arrow opens a message box, the second step runs inside it and
  // must close it, or the third would find the box and not the selection dialog. If no box opens,
  // the second step finds another title and does nothing.
  later({[&] {
           gtk_entry_set_text(GTK_ENTRY(the("entry_name_num")), t.text);
           press_button("button_left");
         },
         [&] {
           // Inside the message box, when one is shown.
           const char* title = gtk_window_get_title(GTK_WINDOW(Dialog_Now));
           if (title && std::string(title) == "Error") {
             box = std::string("Error: ") + gtk_label_get_text(GTK_LABEL(the("user_message")));
             dialog_test::click(Dialog_Now, "Ok");
           }
         },
         [&] {
           moved = rows("tree_view");
           entry = gtk_entry_get_text(GTK_ENTRY(the("entry_name_num")));
           end_with(GTK_RESPONSE_CANCEL);
         }});
  EXPECT_EQ(run_dialog(), GTK_RESPONSE_CANCEL);
  // Messages that went to the recording window are added to the text, so one that took this way
  // instead of the box still breaks the comparison.
  for (const std::string& b : window.boxes) box += b;
  EXPECT_EQ(moved, t.moved) << t.text;
  EXPECT_EQ(box, t.box) << t.text;
  EXPECT_EQ(entry, t.entry) << t.text;
  // Cancel leaves the flags as they were.
  EXPECT_EQ(std::vector<unsigned char>(selectlist, selectlist + 10), std::vector<unsigned char>(10, 0));
}

// Ranges may be reversed or open: "3-1" moves 1 to 3, " 5-" runs to the last item and "-2" starts
// at 0. Names match at their start whatever the case, so "p" takes Pan, Pongo and Papio, while a
// leading ":" matches anywhere, so ":OB" takes Hylobates and Colobus. "3x" is taken as a name.
// Only a number out of range leaves the entry as typed.
INSTANTIATE_TEST_SUITE_P(
    Table, TypedItems,
    ::testing::Values(Typed{"3-1", {1, 2, 3}, "", ""}, Typed{" 5-", {5, 6, 7, 8, 9}, "", ""},
                      Typed{"-", range(0, 9), "", ""}, Typed{"-2", {0, 1, 2}, "", ""}, Typed{"7 - 8", {7, 8}, "", ""},
                      Typed{"4", {4}, "", ""}, Typed{"12", {}, "Error: Only 10 items (0-9) to select from!", "12"},
                      Typed{"3-10", {}, "Error: Only 10 items (0-9) to select from!", "3-10"},
                      Typed{":OB", {4, 7}, "", ""}, Typed{"p", {1, 3, 6}, "", ""}, Typed{"gor", {2}, "", ""},
                      Typed{"xyz", {}, "Error: Name/Number doesn't match any unselected item", ""},
                      Typed{"-ab", {}, "Error: Name/Number doesn't match any unselected item", ""},
                      Typed{"3x", {}, "Error: Name/Number doesn't match any unselected item", ""}));

// No flag is set, so all the items start on the right. "Homo" is a valid name, but the right arrow
// searches only the left list and finds nothing there.
TEST_F(SelectDialog, NothingToMoveFromTheLeftList) {
  std::string box;
  later({[] {
           gtk_entry_set_text(GTK_ENTRY(the("entry_name_num")), "Homo");
           press_button("button_right");
         },
         [&] {
           box = gtk_label_get_text(GTK_LABEL(the("user_message")));
           dialog_test::click(Dialog_Now, "Ok");
         },
         [] { end_with(GTK_RESPONSE_CANCEL); }});
  run_dialog();
  EXPECT_EQ(box, "Name/Number doesn't match any selected item");
}

// Numbers stand for items when there are no names; the shared-taxa box
// reports whether it was ticked.
TEST_F(SelectDialog, NumberedItemsAndTheSharedTaxaBox) {
  // Replaces the ten names prepared by SetUp with four unnamed items, within the memory already
  // taken.
  gtkPrepare_selection(nullptr, 4);
  // A nonzero value asks for the box to be shown. The dialog sets it to 0 while open, checked
  // below, and the same variable then carries the answer back.
  query_block_intersection = 1;
  std::vector<std::string> labels;
  later({[&] {
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(the("tree_view2")));
    GtkTreeIter it;
    for (gboolean more = gtk_tree_model_get_iter_first(model, &it); more; more = gtk_tree_model_iter_next(model, &it)) {
      // gtk_tree_model_get hands out a copy of the string, which is freed once the vector has its
      // own.
      gchar* l = nullptr;
      gtk_tree_model_get(model, &it, 1, &l, -1);
      labels.push_back(l);
      g_free(l);
    }
    GtkWidget* shared = the("555");
    EXPECT_TRUE(gtk_widget_get_visible(shared));
    EXPECT_EQ(query_block_intersection, 0);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(shared), TRUE);
    end_with(GTK_RESPONSE_OK);
  }});
  run_dialog();
  EXPECT_EQ(labels, (std::vector<std::string>{"0", "1", "2", "3"}));
  EXPECT_EQ(query_block_intersection, 1);
  // This is a global, put back so that later tests do not get the box.
  query_block_intersection = 0;
}

// Two rows selected are both ticked; a double click moves the last selected
// row alone; the arrow then moves the other ticked one.
TEST_F(SelectDialog, SelectedRowsAndDoubleClick) {
  later({[] {
    GtkTreeView* view = GTK_TREE_VIEW(the("tree_view2"));
    GtkTreeSelection* selection = gtk_tree_view_get_selection(view);
    // These are row positions. They equal the item numbers here only because the right list still
    // holds all ten items in order.
    for (int row : {1, 6}) {
      GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
      gtk_tree_selection_select_path(selection, path);
      gtk_tree_path_free(path);
    }
    GdkEvent* e = gdk_event_new(GDK_2BUTTON_PRESS);
    // gdk_event_free drops a reference to the event's window, so the event must be given one of
    // its own; without it the view's window would lose a reference it still needs.
    e->button.window = GDK_WINDOW(g_object_ref(gtk_tree_view_get_bin_window(view)));
    e->button.button = 1;
    gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(GTK_WIDGET(view), e);
    gdk_event_free(e);
    // Item 1 was ticked as well but stays behind: the double click moves one row, and the arrow
    // pressed next takes the one left.
    EXPECT_EQ(rows("tree_view"), (std::vector<int>{6}));
    press_button("button_left");
    EXPECT_EQ(rows("tree_view"), (std::vector<int>{1, 6}));
    end_with(GTK_RESPONSE_OK);
  }});
  EXPECT_EQ(run_dialog(), GTK_RESPONSE_OK);
  EXPECT_EQ(selectlist[1] + selectlist[6], 2);
}

// A character selection inside the active block shows the block's
// characters numbered from 0, and typed numbers count from there.
TEST_F(SelectDialog, CharactersOfTheActiveBlock) {
  gtkFree_selmem();
  // Six characters split at 3 make two blocks, characters 0 to 2 and 3 to 5. The second one is
  // made active below, so the items offered are 3, 4 and 5 under the labels "0", "1" and "2".
  run("xread 6 4 A 000000 B 011011 C 110110 D 111111 ; blocks 0 3 ;");
  ASSERT_EQ(nblocks, 2);
  ASSERT_EQ(gtkPrepare_selmem(), 1);
  gtkPrepare_selection(nullptr, nc);
  selectlist[0] = 1;  // outside the block: cleared
  Keep<int> block(active_block, 2);
  ischarselection = 1;
  std::vector<std::string> labels;
  later({[&] {
    EXPECT_EQ(rows("tree_view"), std::vector<int>{});
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(the("tree_view2")));
    GtkTreeIter it;
    for (gboolean more = gtk_tree_model_get_iter_first(model, &it); more; more = gtk_tree_model_iter_next(model, &it)) {
      gchar* l = nullptr;
      gtk_tree_model_get(model, &it, 1, &l, -1);
      labels.push_back(l);
      g_free(l);
    }
    // The typed 0 counts from the start of the block, so it means character 3. The model and the
    // flags keep the real number, and only the labels and the typed numbers are shifted.
    gtk_entry_set_text(GTK_ENTRY(the("entry_name_num")), "0");
    press_button("button_left");
    EXPECT_EQ(rows("tree_view"), (std::vector<int>{3}));
    end_with(GTK_RESPONSE_OK);
  }});
  EXPECT_EQ(StartSelectFun(nullptr, "Characters", "Chars. Selected", "Chars. Unselected"), GTK_RESPONSE_OK);
  EXPECT_EQ(labels, (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(std::vector<unsigned char>(selectlist, selectlist + 6), (std::vector<unsigned char>{0, 0, 0, 1, 0, 0}));
  // The dialog clears the character mode and the shift when it ends; left set, they would renumber
  // the next selection.
  EXPECT_EQ(ischarselection, 0);
  EXPECT_EQ(myblockshift, 0);
}

// With typo matching on, a misspelled name is offered for each row; the
// answer yes ticks the row.
TEST_F(SelectDialog, MisspelledNamesAreOffered) {
  gtkFree_selmem();
  // The data are read before the typo matrix is taken, and the selection memory is taken again
  // last.
  run("xread 4 4 A 0000 B 0011 C 1100 D 1111 ;");
  retake_typo_matrix(true);
  ASSERT_TRUE(admit_typos);
  ASSERT_EQ(gtkPrepare_selmem(), 1);
  gtkPrepare_selection(const_cast<char**>(primates), 10);
  // The recording window answers yes to each question, which ticks the row asked about.
  window.answer = 1;
  std::vector<int> moved;
  later({[&] {
    gtk_entry_set_text(GTK_ENTRY(the("entry_name_num")), "Gorila");
    press_button("button_left");
    moved = rows("tree_view");
    end_with(GTK_RESPONSE_CANCEL);
  }});
  run_dialog();
  EXPECT_EQ(moved, (std::vector<int>{2}));
  // Of the ten names only "Gorilla", one letter longer than the typed "Gorila", is near enough to
  // be asked about.
  EXPECT_EQ(window.questions, 1);
  EXPECT_EQ(menuing, 0);
}

TEST_F(SelectDialog, TheMemoryGoesBack) {
  gtkFree_selmem();
  // Taking the selection memory moves this mark up and freeing it must bring it back to the same
  // place, so an equal mark afterwards shows that nothing was kept.
  char* before = losegis();
  ASSERT_EQ(gtkPrepare_selmem(), 1);
  EXPECT_GT(losegis(), before);
  gtkFree_selmem();
  EXPECT_EQ(losegis(), before);
  EXPECT_EQ(selectlist, nullptr);
  ASSERT_EQ(gtkPrepare_selmem(), 1);  // for TearDown
}

// Groups: undefined ones are offered in neither list; the chosen groups
// become chosen taxa through the scope list.
TEST_F(SelectDialog, ChosenGroupsMarkTheirTaxa) {
  gtkFree_selmem();
  // Only groups 1 and 3 are defined: group 1 holds taxa 0 and 1, group 3 holds taxon 2. Of the 32
  // items prepared below, just these two may be offered.
  run("xread 4 4 A 0000 B 0011 C 1100 D 1111 ; agroup =1 (pair) 0 1 =3 (other) 2 ;");
  ASSERT_EQ(nt, 4);
  ASSERT_EQ(gtkPrepare_selmem(), 1);
  gtkPrepare_selection(nullptr, 32);
  std::vector<int> offered;
  later({[&] {
    offered = rows("tree_view2");
    tick("tree_view2", 1);
    press_button("button_left");
    end_with(GTK_RESPONSE_OK);
  }});
  // Filled with ones so that the zeros expected after OK show that the scope list was really
  // cleared.
  std::fill_n(taxscopelist, nt, 1);
  ASSERT_EQ(resetscopelist(taxscopelist, nt, nullptr, "Groups", "Chosen", "Not chosen"), GTK_RESPONSE_OK);
  EXPECT_EQ(offered, (std::vector<int>{1, 3}));
  EXPECT_EQ(std::vector<int>(taxscopelist, taxscopelist + nt), (std::vector<int>{0, 0, 0, 0}));
  // OK leaves the chosen groups in selectlist, and this second step turns them into taxa: group 1
  // was ticked, so taxa 0 and 1 are marked and taxon 2, in group 3, is not.
  markselgroups(taxgroup, selectlist, taxscopelist, nt);
  EXPECT_EQ(std::vector<int>(taxscopelist, taxscopelist + nt), (std::vector<int>{1, 1, 0, 0}));
  // Cancelled: the scope list is left alone.
  later({[] { end_with(GTK_RESPONSE_CANCEL); }});
  EXPECT_EQ(resetscopelist(taxscopelist, nt, nullptr, "Groups", "Chosen", "Not chosen"), GTK_RESPONSE_CANCEL);
  EXPECT_EQ(std::vector<int>(taxscopelist, taxscopelist + nt), (std::vector<int>{1, 1, 0, 0}));
}

}  // namespace
