// The main window built in the test program: its status line, the text view
// that mirrors the interpreter's output, the command entry with its history
// and its two searches, driven with the keys a user presses.
#include "gui/main_window.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <readline/history.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "gui/gui.h"
#include "tests/gui/dialog_test_util.h"
#include "trees/trees.h"

namespace {

// Runs what the window has to do, also what waits for the next frame (the
// view measures its lines and scrolls then).
void drain() {
  for (int i = 0; i < 12; ++i) {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    g_usleep(5000);
  }
}

std::string home_file(const char* name) { return std::string(std::getenv("HOME")) + "/" + name; }

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string label(GtkWidget* l) { return gtk_label_get_text(GTK_LABEL(l)); }
std::string entry_text(GtkWidget* e) { return gtk_entry_get_text(GTK_ENTRY(e)); }

// Answers every message box that opens, by the first of the given button
// labels that it has (else it is dismissed), and keeps their titles and
// texts; before it answers, it runs what the test wants done meanwhile.
class BoxAnswerer {
 public:
  explicit BoxAnswerer(std::vector<std::string> labels = {"Ok", "_Ok", "YES"}) : labels_(std::move(labels)) {
    id_ = g_timeout_add(30, answer, this);
  }
  ~BoxAnswerer() { g_source_remove(id_); }
  std::vector<std::string> titles, texts;
  std::function<void()> meanwhile;

 private:
  static gboolean answer(gpointer self) {
    auto* a = static_cast<BoxAnswerer*>(self);
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
      GtkWidget* dialog = GTK_WIDGET(l->data);
      if (!GTK_IS_DIALOG(dialog) || !gtk_widget_get_visible(dialog)) continue;
      const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
      a->titles.push_back(title ? title : "");
      a->texts.push_back(dialog_test::label_texts(dialog));
      if (a->meanwhile) a->meanwhile();
      GtkWidget* button = nullptr;
      for (const std::string& label : a->labels_)
        if (!button) button = dialog_test::button(dialog, label.c_str());
      if (button)
        gtk_button_clicked(GTK_BUTTON(button));
      else
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
    }
    g_list_free(all);
    return G_SOURCE_CONTINUE;
  }
  std::vector<std::string> labels_;
  guint id_ = 0;
};

class MainWindow : public ::testing::Test {
 protected:
  XolWindow* w = nullptr;

  void SetUp() override {
    w = xol_app_window_new(nullptr);
    gtk_widget_show(GTK_WIDGET(w));
    drain();
  }
  void TearDown() override {
    if (the_window()) gtk_widget_destroy(GTK_WIDGET(w));
    drain();
  }

  std::string view() const { return getTextTextBuffer(w->text_buffer); }

  // Types a text into the command entry and presses Enter.
  void type_command(const char* text) {
    gtk_entry_set_text(GTK_ENTRY(w->entryCommand), text);
    press(GDK_KEY_Return);
  }

  // A key pressed in the window, as the display would deliver it.
  void press(guint keyval, guint state = 0) {
    GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
    e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(w))));
    e->key.send_event = TRUE;
    e->key.time = GDK_CURRENT_TIME;
    e->key.keyval = keyval;
    e->key.state = state;
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &n) &&
        n > 0)
      e->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(e);
    gdk_event_free(e);
    drain();
  }

  // The highlighted text of a tag, piece by piece.
  std::vector<std::string> tagged(const char* tag_name) const {
    std::vector<std::string> out;
    GtkTextTag* tag = gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(w->text_buffer), tag_name);
    GtkTextIter it;
    gtk_text_buffer_get_start_iter(w->text_buffer, &it);
    while (gtk_text_iter_starts_tag(&it, tag) || gtk_text_iter_forward_to_tag_toggle(&it, tag)) {
      if (!gtk_text_iter_starts_tag(&it, tag)) continue;
      GtkTextIter end = it;
      gtk_text_iter_forward_to_tag_toggle(&end, tag);
      gchar* text = gtk_text_iter_get_text(&it, &end);
      out.push_back(text);
      g_free(text);
      it = end;
    }
    return out;
  }
};

TEST_F(MainWindow, StartsWithItsTitleBannerAndEmptyStatus) {
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w)), "XOL 1.6");
  EXPECT_EQ(main_window(), GTK_WINDOW(w));
  EXPECT_EQ(window_menubar(), w->menubar);
  EXPECT_EQ(window_toolbar(), w->toolbar);
  EXPECT_NE(gtkAppWindowGlobal, nullptr);
  EXPECT_EQ(label(w->labelStatusData), "No data read");
  EXPECT_EQ(label(w->labelStatusTrees), "0 trees");
  EXPECT_EQ(label(w->labelStatusLog), "No log file open");
  EXPECT_EQ(label(w->labelEntryWhat), "Commands (navigate:↑↓ search: CTRL+R) ");
  EXPECT_EQ(view().rfind("Welcome to...\n\n", 0), 0u) << view();
  EXPECT_NE(view().find("Version 1.6 (June 2025)"), std::string::npos);
  EXPECT_TRUE(gtk_widget_is_focus(w->entryCommand));
  EXPECT_FALSE(gtk_widget_get_visible(w->scrolledWindowDraw));
}

TEST_F(MainWindow, TypedCommandShowsItsOutputAndEmptiesTheEntry) {
  type_command("quote hello there");
  EXPECT_EQ(view(), "hello there\n");
  EXPECT_EQ(entry_text(w->entryCommand), "");
  EXPECT_TRUE(gtk_widget_get_sensitive(w->entryCommand));
  EXPECT_TRUE(gtk_widget_is_focus(w->entryCommand));
  EXPECT_EQ(label(w->labelStatusLines), "Lines 1-2 of 2");
  // An empty entry runs nothing.
  type_command("");
  EXPECT_EQ(view(), "hello there\n");
}

TEST_F(MainWindow, ManyLinesOfOneCommandReachTheViewInOneRefresh) {
  gtkXol("quote a; quote b; quote c");
  // The lines asked for one refresh, not yet run: the view holds none of them.
  EXPECT_EQ(w->st->refresh_permitted, 0);
  EXPECT_EQ(view().find("\nb\n"), std::string::npos);
  drain();
  EXPECT_EQ(view(), "a\nb\nc\n");
  EXPECT_EQ(w->st->refresh_permitted, 1);
}

TEST_F(MainWindow, LongOutputScrollsToItsEnd) {
  std::string commands;
  for (int i = 1; i <= 80; ++i) commands += "quote line " + std::to_string(i) + ";";
  type_command(commands.c_str());
  // The view measures its lines over several frames: a loaded machine may
  // take a while.
  for (int i = 0; i < 100 && label(w->labelStatusLines).find("-81 of 81") == std::string::npos; ++i) drain();
  const std::string lines = label(w->labelStatusLines);
  EXPECT_NE(lines.find("-81 of 81"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("Lines 1-"), std::string::npos) << lines;
}

// The error box tells the error itself, which the view shows already while
// the box is up.
TEST_F(MainWindow, SearchWithoutDataReportsTheError) {
  BoxAnswerer boxes;
  std::string view_meanwhile;
  boxes.meanwhile = [&] {
    drain();  // the view's refresh, which the box's own run does as well
    view_meanwhile = view();
  };
  type_command("mult");
  EXPECT_EQ(boxes.titles, std::vector<std::string>{"Error"});
  EXPECT_EQ(boxes.texts,
            std::vector<std::string>{
                "Error parsing instructions\nfrom the graphic interface\n\nMust read data before doing searches"});
  EXPECT_EQ(view_meanwhile, "Must read data before doing searches \n") << view_meanwhile;
  EXPECT_NE(view().find("Must read data before doing searches"), std::string::npos) << view();
  EXPECT_EQ(label(w->labelStatusTrees), "0 trees");
  EXPECT_TRUE(gtk_widget_get_sensitive(w->entryCommand));
}

TEST_F(MainWindow, DataAndSearchShowInTheStatusLine) {
  type_command("xread 4 5 A 0000 B 0011 C 1111 D 1100 E 0110");
  EXPECT_NE(label(w->labelStatusData), "No data read");
  EXPECT_EQ(label(w->labelStatusTrees), "0 trees");
  type_command("mult");
  EXPECT_EQ(label(w->labelStatusTrees), "2 trees") << view();
  EXPECT_NE(view().find("Best score (TBR): 6."), std::string::npos) << view();
  const std::string log = std::string(std::getenv("HOME")) + "/out.log";
  type_command(("log " + log).c_str());
  EXPECT_EQ(label(w->labelStatusLog), "Log: " + log + ", no tree file open");
  type_command("log/");
  EXPECT_EQ(label(w->labelStatusLog), "No log file open");
}

TEST_F(MainWindow, UpAndDownWalkTheHistory) {
  // Up with an empty history does nothing.
  press(GDK_KEY_Up);
  EXPECT_EQ(entry_text(w->entryCommand), "");
  type_command("quote one");
  type_command("quote two");
  press(GDK_KEY_Up);
  EXPECT_EQ(entry_text(w->entryCommand), "quote two");
  EXPECT_EQ(gtk_editable_get_position(GTK_EDITABLE(w->entryCommand)), 9);
  press(GDK_KEY_Up);
  EXPECT_EQ(entry_text(w->entryCommand), "quote one");
  press(GDK_KEY_Down);
  EXPECT_EQ(entry_text(w->entryCommand), "quote two");
  press(GDK_KEY_Down);
  EXPECT_EQ(entry_text(w->entryCommand), "");
  // Enter on a recalled line runs it again.
  press(GDK_KEY_Up);
  press(GDK_KEY_Return);
  EXPECT_EQ(view(), "one\ntwo\ntwo\n");
}

TEST_F(MainWindow, CommandSearchStepsThroughTheHistory) {
  type_command("quote mult is here");
  type_command("quote xmult too");
  press(GDK_KEY_r, GDK_CONTROL_MASK);
  EXPECT_EQ(w->st->entry_mode, 3);
  EXPECT_TRUE(gtk_widget_get_visible(w->entryCommandSearch));
  EXPECT_EQ(label(w->labelEntryWhat), "Command search (navigate matches: CTRL + R) ");
  gtk_entry_set_text(GTK_ENTRY(w->entryCommand), "MULT");
  drain();
  EXPECT_EQ(entry_text(w->entryCommandSearch), "quote mult is here");
  EXPECT_EQ(label(w->labelEntryMsg), "");
  press(GDK_KEY_r, GDK_CONTROL_MASK);
  EXPECT_EQ(entry_text(w->entryCommandSearch), "quote xmult too");
  EXPECT_EQ(label(w->labelEntryMsg), "Command search: No more matches");
  press(GDK_KEY_r, GDK_CONTROL_MASK);
  EXPECT_EQ(entry_text(w->entryCommandSearch), "quote mult is here");
  // A pattern no line holds.
  gtk_entry_set_text(GTK_ENTRY(w->entryCommand), "absent");
  drain();
  EXPECT_EQ(entry_text(w->entryCommandSearch), "");
  EXPECT_EQ(label(w->labelEntryMsg), "Command search: No matches");
  // Enter runs the line found, not the pattern.
  gtk_entry_set_text(GTK_ENTRY(w->entryCommand), "xm");
  drain();
  press(GDK_KEY_Return);
  EXPECT_EQ(w->st->entry_mode, 1);
  EXPECT_FALSE(gtk_widget_get_visible(w->entryCommandSearch));
  EXPECT_EQ(view(), "mult is here\nxmult too\nxmult too\n");
  EXPECT_STREQ(history_get(history_base + history_length - 1)->line, "quote xmult too");
}

TEST_F(MainWindow, EscapeLeavesTheCommandSearchWithTheLineFound) {
  type_command("quote alpha");
  press(GDK_KEY_r, GDK_CONTROL_MASK);
  gtk_entry_set_text(GTK_ENTRY(w->entryCommand), "alp");
  drain();
  press(GDK_KEY_Escape);
  EXPECT_EQ(w->st->entry_mode, 1);
  EXPECT_EQ(entry_text(w->entryCommand), "quote alpha");
  EXPECT_EQ(label(w->labelEntryWhat), "Commands (navigate:↑↓ search: CTRL+R) ");
  // In command mode Escape empties the entry.
  press(GDK_KEY_Escape);
  EXPECT_EQ(entry_text(w->entryCommand), "");
}

TEST_F(MainWindow, TextSearchMarksAndStepsThroughMatches) {
  type_command("quote apple pear APPLE plum apple");
  press(GDK_KEY_f, GDK_CONTROL_MASK);
  EXPECT_EQ(w->st->entry_mode, 2);
  EXPECT_EQ(label(w->labelEntryWhat), "Text search (navigate matches: F3 / ⇧ + F3) ");
  // A word the view does not hold.
  gtk_entry_set_text(GTK_ENTRY(w->entryCommand), "cherry");
  press(GDK_KEY_Return);
  EXPECT_EQ(label(w->labelEntryMsg), "No matches in\ntext search");
  EXPECT_TRUE(tagged("match").empty());
  EXPECT_EQ(w->st->entry_mode, 2);
  // Three matches, case ignored; the first is the one highlighted.
  gtk_entry_set_text(GTK_ENTRY(w->entryCommand), "apple");
  press(GDK_KEY_Return);
  EXPECT_EQ(label(w->labelEntryMsg), "3 matches in\ntext search");
  EXPECT_EQ(tagged("match"), (std::vector<std::string>{"apple", "APPLE", "apple"}));
  EXPECT_EQ(w->st->current_match, 0);
  // Shift+F3 right after the search goes to the last match; F3 wraps to the first.
  press(GDK_KEY_F3, GDK_SHIFT_MASK);
  EXPECT_EQ(w->st->current_match, 2);
  EXPECT_EQ(tagged("matchNavigate").size(), 1u);
  press(GDK_KEY_F3);
  EXPECT_EQ(w->st->current_match, 0);
  press(GDK_KEY_F3);
  EXPECT_EQ(w->st->current_match, 1);
  EXPECT_EQ(tagged("matchNavigate"), std::vector<std::string>{"APPLE"});
  gtk_entry_set_text(GTK_ENTRY(w->entryCommand), "pear");
  press(GDK_KEY_Return);
  EXPECT_EQ(label(w->labelEntryMsg), "1 match in\ntext search");
  // Escape ends the search: no highlight, the entry empty, commands again.
  press(GDK_KEY_Escape);
  EXPECT_EQ(w->st->entry_mode, 1);
  EXPECT_TRUE(tagged("match").empty());
  EXPECT_EQ(entry_text(w->entryCommand), "");
}

TEST_F(MainWindow, TextSearchStartsFromTheSelection) {
  type_command("quote kiwi melon");
  GtkTextIter start, end;
  gtk_text_buffer_get_start_iter(w->text_buffer, &start);
  end = start;
  gtk_text_iter_forward_chars(&end, 4);
  gtk_text_buffer_select_range(w->text_buffer, &start, &end);
  gtk_widget_grab_focus(w->textView);
  press(GDK_KEY_f, GDK_CONTROL_MASK);
  EXPECT_EQ(entry_text(w->entryCommand), "kiwi");
  EXPECT_TRUE(gtk_widget_is_focus(w->entryCommand));
  turn_search_mode_on();
  EXPECT_EQ(w->st->entry_mode, 2);
}

TEST_F(MainWindow, SearchStatusLineIsRewrittenInPlace) {
  // Three passing lines: only the last shows.
  xol_app_window_clearBuffer(w);
  update_buffer_searches(0, "first");
  update_buffer_searches(0, "second");
  update_buffer_searches(0, "third");
  EXPECT_EQ(view(), "third");
  // A final line stays; the next one starts a line of its own.
  xol_app_window_clearBuffer(w);
  update_buffer_searches(0, "first");
  update_buffer_searches(1, "second");
  update_buffer_searches(0, "third");
  EXPECT_EQ(view(), "second\nthird");
  // A header with its line end, then lines that replace one another under it.
  xol_app_window_clearBuffer(w);
  update_buffer_searches(0, "header\n");
  update_buffer_searches(0, "a");
  update_buffer_searches(0, "b");
  EXPECT_EQ(view(), "header\nb");
}

TEST_F(MainWindow, ProgressBarOfParallelRuns) {
  struct Case {
    int done, total, full;
  };
  for (const Case c : {Case{0, 10, 0}, Case{10, 10, 25}, Case{5, 10, 13}, Case{1, 100, 1}}) {
    paradildo(c.done, c.total, "Jobs ");
    const std::string text = view();
    int full = 0, empty = 0;
    for (size_t at = text.find("▮"); at != std::string::npos; at = text.find("▮", at + 1)) ++full;
    for (size_t at = text.find("▯"); at != std::string::npos; at = text.find("▯", at + 1)) ++empty;
    EXPECT_EQ(text.rfind("Jobs ", 0), 0u);
    EXPECT_EQ(full, c.full) << c.done << " of " << c.total;
    EXPECT_EQ(full + empty, 25);
  }
  ParallelReport(nullptr);
  EXPECT_EQ(view(), "");
}

TEST_F(MainWindow, FontSizeSteps) {
  struct Case {
    int size, larger, expected;
  };
  for (const Case c : {Case{5, 0, 5}, Case{6, 0, 5}, Case{18, 0, 16}, Case{18, 1, 19}, Case{5, 1, 6}, Case{50, 1, 55}})
    EXPECT_EQ(font_size_after_step(c.size, c.larger), c.expected) << c.size << (c.larger ? " larger" : " smaller");
  fontsizereset(12);
  EXPECT_EQ(w->st->font_size, 12);
  EXPECT_EQ(lasfonsize, 12);
  EXPECT_EQ(pango_font_description_get_size(w->st->font_description), 12 * 1024);
  font_size_step(1);
  EXPECT_EQ(w->st->font_size, 13);
}

TEST_F(MainWindow, KeyHelpFromTheText) {
  BoxAnswerer boxes({"_Close", "Close"});
  gtk_widget_grab_focus(w->textView);
  press(GDK_KEY_h);
  EXPECT_EQ(boxes.titles, std::vector<std::string>{"Text buffer/Command keys"});
  // In the entry "h" is a letter.
  gtk_widget_grab_focus(w->entryCommand);
  press(GDK_KEY_h);
  EXPECT_EQ(boxes.titles.size(), 1u);
}

// Ctrl+wheel over the text: up larger, down smaller; within 5 and 50.
TEST_F(MainWindow, ControlWheelChangesTheFontSize) {
  auto wheel = [&](GdkScrollDirection direction, guint state) {
    GdkEvent* e = gdk_event_new(GDK_SCROLL);
    e->scroll.window =
        GDK_WINDOW(g_object_ref(gtk_text_view_get_window(GTK_TEXT_VIEW(w->textView), GTK_TEXT_WINDOW_TEXT)));
    e->scroll.send_event = TRUE;
    e->scroll.direction = direction;
    e->scroll.state = state;
    gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(e);
    gdk_event_free(e);
    drain();
  };
  EXPECT_EQ(w->st->font_size, 0);  // no settings file: the rule's 18 pixels
  wheel(GDK_SCROLL_UP, GDK_CONTROL_MASK);
  EXPECT_EQ(w->st->font_size, 19);
  wheel(GDK_SCROLL_DOWN, GDK_CONTROL_MASK);
  EXPECT_EQ(w->st->font_size, 17);
  wheel(GDK_SCROLL_DOWN, 0);  // without Control the text scrolls
  EXPECT_EQ(w->st->font_size, 17);
  fontsizereset(5);
  wheel(GDK_SCROLL_DOWN, GDK_CONTROL_MASK);
  EXPECT_EQ(w->st->font_size, 5);
  fontsizereset(50);
  wheel(GDK_SCROLL_UP, GDK_CONTROL_MASK);
  EXPECT_EQ(w->st->font_size, 50);
}

TEST_F(MainWindow, HomeAndEndInTheText) {
  std::string commands;
  for (int i = 1; i <= 80; ++i) commands += "quote line " + std::to_string(i) + ";";
  type_command(commands.c_str());
  auto settle = [&](const char* part) {
    for (int i = 0; i < 100 && label(w->labelStatusLines).find(part) == std::string::npos; ++i) drain();
    return label(w->labelStatusLines);
  };
  EXPECT_NE(settle("-81 of 81").find("-81 of 81"), std::string::npos);
  // Home in the text: the text again, from its top, and no scroll to the end.
  gtk_widget_grab_focus(w->textView);
  press(GDK_KEY_Home);
  EXPECT_EQ(settle("Lines 1-").rfind("Lines 1-", 0), 0u) << label(w->labelStatusLines);
  EXPECT_EQ(scrollit, 1);  // only that refresh kept its place
  press(GDK_KEY_End);
  EXPECT_NE(settle("-81 of 81").find("-81 of 81"), std::string::npos) << label(w->labelStatusLines);
  // Home and End in the entry are the entry's.
  press(GDK_KEY_Return);
  EXPECT_TRUE(gtk_widget_is_focus(w->entryCommand));
  gtk_entry_set_text(GTK_ENTRY(w->entryCommand), "abc");
  press(GDK_KEY_Home);
  EXPECT_EQ(gtk_editable_get_position(GTK_EDITABLE(w->entryCommand)), 0);
  EXPECT_NE(label(w->labelStatusLines).find("-81 of 81"), std::string::npos);
  gtk_entry_set_text(GTK_ENTRY(w->entryCommand), "");
  press(GDK_KEY_Return);
  EXPECT_TRUE(gtk_widget_is_focus(w->entryCommand));
  // Tab in the entry gives the focus to the text.
  press(GDK_KEY_Tab);
  EXPECT_TRUE(gtk_widget_is_focus(w->textView));
}

TEST_F(MainWindow, ClosingAsksAndWritesTheCommandHistory) {
  type_command("quote saved line");
  {
    // Answered no, the question keeps the window.
    BoxAnswerer boxes({"NO"});
    gtk_window_close(GTK_WINDOW(w));
    drain();
    EXPECT_EQ(boxes.titles, std::vector<std::string>{"Exiting from XOL"});
    EXPECT_EQ(the_window(), w);
  }
  BoxAnswerer boxes({"YES"});
  gtk_window_close(GTK_WINDOW(w));
  drain();
  EXPECT_EQ(the_window(), nullptr);
  EXPECT_EQ(gtkAppWindowGlobal, nullptr);
  EXPECT_NE(read_file(home_file(".xol_command_history")).find("quote saved line\n"), std::string::npos);
}

// The labels of the shown items of the text view's context menu ("-" for a
// separator), after GTK's own items have been hidden.
std::vector<std::string> context_menu(XolWindow* w, GtkWidget** menu_out = nullptr) {
  GtkWidget* menu = gtk_menu_new();
  g_object_ref_sink(menu);
  GtkWidget* cut = gtk_menu_item_new_with_mnemonic("Cu_t");
  GtkWidget* copy = gtk_menu_item_new_with_mnemonic("_Copy");
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), cut);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), copy);
  gtk_widget_show(cut);
  gtk_widget_show(copy);
  g_signal_emit_by_name(w->textView, "populate-popup", menu);
  std::vector<std::string> out;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = children; l; l = l->next) {
    GtkWidget* item = GTK_WIDGET(l->data);
    if (!gtk_widget_get_visible(item)) continue;
    out.push_back(GTK_IS_SEPARATOR_MENU_ITEM(item) ? "-" : gtk_menu_item_get_label(GTK_MENU_ITEM(item)));
  }
  g_list_free(children);
  if (menu_out)
    *menu_out = menu;
  else
    g_object_unref(menu);
  return out;
}

void activate_item(GtkWidget* menu, const std::string& label) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = children; l; l = l->next)
    if (GTK_IS_MENU_ITEM(l->data) && !GTK_IS_SEPARATOR_MENU_ITEM(l->data) &&
        label == gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)))
      gtk_menu_item_activate(GTK_MENU_ITEM(l->data));
  g_list_free(children);
  drain();
}

TEST_F(MainWindow, ContextMenuOfTheTextView) {
  const std::vector<std::string> plain = {"Hide menu",
                                          "Hide toolbar",
                                          "-",
                                          "Hide command line",
                                          "Open output file...",
                                          "-",
                                          "Search on display buffer...",
                                          "Font settings...",
                                          "-",
                                          "Clear display buffer",
                                          "-",
                                          "_Copy"};
  EXPECT_EQ(context_menu(w), plain);
  // With a log file open and text selected, their items join.
  const std::string log = home_file("context.log");
  type_command(("log " + log + "; quote some text").c_str());
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(w->text_buffer, &start, &end);
  gtk_text_buffer_select_range(w->text_buffer, &start, &end);
  GtkWidget* menu = nullptr;
  const std::vector<std::string> items = context_menu(w, &menu);
  EXPECT_EQ(std::count(items.begin(), items.end(), "Close output file"), 1);
  EXPECT_EQ(std::count(items.begin(), items.end(), "Save display buffer..."), 1);
  EXPECT_EQ(items[items.size() - 3], "Clear selected text");
  activate_item(menu, "Clear selected text");
  EXPECT_EQ(view(), "");
  activate_item(menu, "Close output file");
  EXPECT_EQ(label(w->labelStatusLog), "No log file open");
  activate_item(menu, "Search on display buffer...");
  EXPECT_EQ(w->st->entry_mode, 2);
  activate_item(menu, "Hide menu");
  EXPECT_FALSE(gtk_widget_get_visible(w->menubar));
  g_object_unref(menu);
  EXPECT_EQ(context_menu(w)[0], "Show menu");
}

// Closing the window ends an open parenthetical tree file first, so that
// the file is complete whatever becomes of the program.
TEST_F(MainWindow, ClosingEndsAnOpenTreeFile) {
  const std::string file = home_file("closing.tre");
  type_command("xread 4 5 A 0000 B 0011 C 1111 D 1100 E 0110");
  type_command("mult");
  type_command(("tsave *" + file + "; save").c_str());
  warning = 0;  // closes without the question
  gtk_window_close(GTK_WINDOW(w));
  drain();
  const std::string text = read_file(file);
  EXPECT_EQ(text.rfind("tread ", 0), 0u) << text;
  ASSERT_GE(text.size(), 9u);
  EXPECT_EQ(text.substr(text.size() - 9), ";\nproc/;\n") << text;
  EXPECT_EQ(treefile, nullptr);
}

// Each typed command joins the history file at once, so that a window that
// is killed keeps it; a history that cannot be written is told of, and the
// command runs all the same.
TEST_F(MainWindow, EachTypedCommandJoinsTheHistoryFileAtOnce) {
  type_command("quote first line");
  EXPECT_NE(read_file(home_file(".xol_command_history")).find("quote first line\n"), std::string::npos);
  w->st->history_file = "/dev/full";
  ::testing::internal::CaptureStderr();
  type_command("quote second line");
  const std::string told = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find("Cannot write command history /dev/full"), std::string::npos) << told;
  EXPECT_EQ(view(), "first line\nsecond line\n");
}

// The settings file keeps the font size in use: the size shown while none
// was chosen (not 0, which read back gave the smallest font), and a size
// chosen in the font chooser.
TEST_F(MainWindow, TheSettingsFileKeepsTheFontSizeInUse) {
  dialog_test::Watchdog watchdog;
  const auto stored_size = [] {
    const std::string bytes = read_file(home_file(".xol_guistory"));
    if (bytes.size() != 85) return -1;
    uint32_t size = 0;
    for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<unsigned char>(bytes[56 + static_cast<size_t>(i)]);
    return static_cast<int>(size);
  };
  ASSERT_EQ(w->st->font_size, 0);
  save_guixol_history();
  EXPECT_EQ(stored_size(), 18);
  // The font chooser, answered with a size of 30 once it is on the screen.
  std::function<void()> choose = [&] {
    GtkWidget* chooser = dialog_test::shown_window([](GtkWidget* d) { return GTK_IS_FONT_CHOOSER_DIALOG(d); });
    if (!chooser) return dialog_test::later({choose});
    gtk_font_chooser_set_font(GTK_FONT_CHOOSER(chooser), "Monospace 30");
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_OK);
  };
  dialog_test::later({choose});
  choose_display_font();
  EXPECT_EQ(w->st->font_size, 30);
  save_guixol_history();
  EXPECT_EQ(stored_size(), 30);
  EXPECT_FALSE(watchdog.fired);
}

// The history file is read when the window is built: the last line of an
// earlier run comes back with Up.
TEST(MainWindowHistory, HistoryOfAnEarlierRunComesBack) {
  {
    std::ofstream out(home_file(".xol_command_history"));
    out << "quote from before\n";
  }
  XolWindow* w = xol_app_window_new(nullptr);
  gtk_widget_show(GTK_WIDGET(w));
  drain();
  gtk_widget_grab_focus(w->entryCommand);
  EXPECT_EQ(history_length, 1);
  EXPECT_STREQ(history_get(history_base)->line, "quote from before");
  gtk_widget_destroy(GTK_WIDGET(w));
  drain();
}

// A history that cannot be read is left alone, not replaced by the lines of
// this session.
TEST(MainWindowHistory, UnreadableHistoryIsKept) {
  const std::string path = home_file(".xol_command_history");
  std::remove(path.c_str());
  ASSERT_EQ(g_mkdir(path.c_str(), 0700), 0);
  XolWindow* w = xol_app_window_new(nullptr);
  drain();
  EXPECT_EQ(history_length, 0);
  gtk_entry_set_text(GTK_ENTRY(w->entryCommand), "quote kept out");
  gtk_widget_activate(w->entryCommand);
  drain();
  gtk_widget_destroy(GTK_WIDGET(w));
  drain();
  EXPECT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_IS_DIR));
}

// Without a history file an empty one is made.
TEST(MainWindowHistory, MissingHistoryFileIsCreated) {
  std::remove(home_file(".xol_command_history").c_str());
  XolWindow* w = xol_app_window_new(nullptr);
  drain();
  EXPECT_TRUE(std::ifstream(home_file(".xol_command_history")).good());
  EXPECT_EQ(history_length, 0);
  gtk_widget_destroy(GTK_WIDGET(w));
  drain();
}

}  // namespace

namespace {

TEST(WindowHelpers, TextTests) {
  struct Case {
    const char* text;
    int numeric, empty;
  };
  for (const Case c : {Case{"", 1, 1}, Case{"0123", 1, 0}, Case{"12a", 0, 0}, Case{" \t\n", 0, 1}, Case{"-1", 0, 0}}) {
    EXPECT_EQ(isNumeric(c.text), c.numeric) << '"' << c.text << '"';
    EXPECT_EQ(is_number_string(c.text), c.numeric) << '"' << c.text << '"';
    EXPECT_EQ(is_empty_string(c.text), c.empty) << '"' << c.text << '"';
  }
  struct Ext {
    const char* name;
    const char* ext;
  };
  for (const Ext e :
       {Ext{"trees.tre", "tre"}, Ext{"a.b.xol", "xol"}, Ext{"noext", ""}, Ext{".hidden", ""}, Ext{"end.", ""}})
    EXPECT_EQ(getFilenameExt(e.name), e.ext) << e.name;
  EXPECT_EQ(blanks_out("my%20file%20name.tre"), "my^file^name.tre");
  EXPECT_TRUE(isKeyInsensitive(GDK_KEY_H, 'h'));
  EXPECT_TRUE(isKeyInsensitive(GDK_KEY_h, 'H'));
  EXPECT_FALSE(isKeyInsensitive(GDK_KEY_j, 'h'));
  std::string before, after;
  EXPECT_TRUE(singleSplit('=', "key=value=more", before, after));
  EXPECT_EQ(before, "key");
  EXPECT_EQ(after, "value=more");
  EXPECT_FALSE(singleSplit('=', "plain", before, after));
  EXPECT_EQ(before, "plain");
  EXPECT_EQ(after, "");
  EXPECT_EQ(homit(".xol_guistory"), std::string(std::getenv("HOME")) + "/.xol_guistory");
}

}  // namespace
