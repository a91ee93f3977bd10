// The real main window for tests of its menus and dialogs: the window made
// once per test program, every text a window action hands to the command
// loop recorded as the loop gets it, the small data set with its three trees
// read before each case, and the look at what the display buffer got.
// Each window test program includes this once (one program per file).
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "gui/dialogs.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "gui/menus.h"
#include "gui/parameter_dialogs.h"
#include "output/output.h"
#include "tests/gui/dialog_test_util.h"
#include "tests/gui/select_test_util.h"
#include "tests/gui/window_actions.h"
#include "tests/support/test_window.h"
#include "trees/trees.h"

inline XolWindow* window() {
  static XolWindow* w = xol_app_window_new(nullptr);
  return w;
}

// Controls of the shown dialog of the id, looked at.
inline bool sensitive(const char* dialog, const char* id) {
  GtkWidget* w = find_by_id(shown_window(dialog), id);
  return w && gtk_widget_get_sensitive(w);
}
inline bool ticked(const char* dialog, const char* id) {
  GtkWidget* w = find_by_id(shown_window(dialog), id);
  return w && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w));
}
inline double spin_shown(const char* dialog, const char* id) {
  GtkWidget* w = find_by_id(shown_window(dialog), id);
  return w ? gtk_spin_button_get_value(GTK_SPIN_BUTTON(w)) : -1;
}

// Steps of a script on the controls of the shown dialog of the id.
inline UiScript& set_spin(UiScript& s, const char* dialog, const char* id, double value) {
  s.wait(dialog);
  return s.then([dialog, id, value] {
    GtkWidget* w = find_by_id(shown_window(dialog), id);
    EXPECT_NE(w, nullptr) << id << " of " << dialog;
    if (w) gtk_spin_button_set_value(GTK_SPIN_BUTTON(w), value);
    return true;
  });
}
inline UiScript& shot(UiScript& s, const char* dialog) {
  s.wait(dialog);
  return s.check([dialog] { EXPECT_TRUE(dialog_test::screenshot(shown_window(dialog), dialog)) << dialog; });
}
// Types text into an entry and presses Return in it.
inline UiScript& enter(UiScript& s, const char* dialog, const char* id, std::string text) {
  s.wait(dialog);
  return s.then([dialog, id, text] {
    GtkWidget* top = shown_window(dialog);
    GtkWidget* entry = find_by_id(top, id);
    EXPECT_NE(entry, nullptr) << id;
    if (!entry) return true;
    gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
    gtk_widget_grab_focus(entry);
    dialog_test::press(top, GDK_KEY_Return);
    return true;
  });
}

class MainWindowTest : public ::testing::Test {
 protected:
  dialog_test::Watchdog watchdog;
  RecordingWindow rec;
  void SetUp() override {
    ASSERT_NE(window(), nullptr);
    record_window_actions();
    rec.install();
    warning = 0;
    report_status = 0;
    autorun_typed_menu = 0;
    // The box-tree viewer opens without its tools (their modal run would
    // hold the viewer's); the tools' own tests turn them on.
    show_boxtree_tools = 0;
    // Commands that draw trees draw them as text: with previews on, each tree
    // would wait in the box-tree viewer; the viewers' own tests turn them on.
    set_tree_previews(0);
    before_data();
    gtkXol(SMALL_DATA);
    ASSERT_EQ(trees_in_mem, 3);
    sent.clear();
    output();
  }
  // Commands a test program runs before each reading of the data set.
  virtual void before_data() {}
  void TearDown() override {
    EXPECT_FALSE(watchdog.fired) << "a dialog was left waiting";
    EXPECT_EQ(dialog_test::shown_dialogs(), 0);
  }
  // What the display buffer got since the last look.
  static std::string output() {
    static size_t seen = 0;
    const char* all = all_buffer_string();
    const std::string text = all ? all : "";
    if (seen > text.size()) seen = 0;
    const std::string fresh = text.substr(seen);
    seen = text.size();
    return fresh;
  }
  // Activates the item as a click does; the texts sent.
  static Sent activate(const char* top, const char* item) {
    sent.clear();
    GtkWidget* w = menu_item_named(top, item);
    EXPECT_NE(w, nullptr) << top << " > " << item;
    if (w) gtk_menu_item_activate(GTK_MENU_ITEM(w));
    return sent;
  }
  // Opens a dialog procedure as its opener does; the texts sent.
  static Sent open(DialogFunc proc, const char* title) {
    sent.clear();
    proc(dialog_opening(title), GTK_WIDGET(window()));
    return sent;
  }
  // Runs the tool button's action; the texts sent.
  static Sent tool(const char* action) {
    sent.clear();
    GActionGroup* group = gtk_widget_get_action_group(GTK_WIDGET(window()), "win_tool");
    EXPECT_TRUE(group && g_action_group_has_action(group, action)) << action;
    if (group) g_action_group_activate_action(group, action, nullptr);
    return sent;
  }
};
