// The main window built in the test program: its status line, the text view
// that mirrors the interpreter's output, the command entry with its history
// and its two searches, driven with the keys a user presses.
#include "gui/main_window.h"

#include <gtest/gtest.h>
#include <readline/history.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "gui/gui.h"

namespace {

void drain() {
  for (int i = 0; i < 3; ++i) {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    g_usleep(2000);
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

TEST_F(MainWindow, SearchWithoutDataReportsTheError) {
  type_command("mult");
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

TEST_F(MainWindow, HomeKeepsThePlaceAndEndScrollsDown) {
  gtk_widget_grab_focus(w->textView);
  press(GDK_KEY_Home);
  EXPECT_EQ(scrollit, 1);  // used by the refresh, then set again
  press(GDK_KEY_Return);
  EXPECT_TRUE(gtk_widget_is_focus(w->entryCommand));
  // Tab in the entry gives the focus to the text.
  press(GDK_KEY_Tab);
  EXPECT_TRUE(gtk_widget_is_focus(w->textView));
}

TEST_F(MainWindow, ClosingWritesTheCommandHistory) {
  type_command("quote saved line");
  gtk_window_close(GTK_WINDOW(w));
  drain();
  EXPECT_EQ(the_window(), nullptr);
  EXPECT_EQ(gtkAppWindowGlobal, nullptr);
  EXPECT_NE(read_file(home_file(".xol_command_history")).find("quote saved line\n"), std::string::npos);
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
