// What the tests of the selection, group and scope dialogs share: the
// interpreter with a small data set and trees loaded through the window's
// entry (gtkXol), and a script of user actions that drives the modal
// dialogs (and the dialogs they open in turn) from the main loop.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "tests/gui/dialog_test_util.h"
#include "tests/support/test_session.h"
#include "trees/trees.h"

// Six characters, five taxa and three trees, in no tree group (reading
// trees puts them into an automatic group, undefined here).
inline const char* const SMALL_DATA =
    "xread 6 5\n"
    "Alpha 000000\n"
    "Beta  000111\n"
    "Gamma 111000\n"
    "Delta 111111\n"
    "Eps   110011\n"
    ";\n"
    "tread (0 (1 (2 (3 4))))*(0 (2 (1 (3 4))))*(0 ((1 2) (3 4)));\n"
    "tgroup - 0";

// A widget below (or at) top whose UI-definition id is id; null when none.
inline GtkWidget* find_by_id(GtkWidget* top, const char* id) {
  if (!top) return nullptr;
  if (GTK_IS_BUILDABLE(top)) {
    const char* name = gtk_buildable_get_name(GTK_BUILDABLE(top));
    if (name && !std::strcmp(name, id)) return top;
  }
  if (!GTK_IS_CONTAINER(top)) return nullptr;
  struct Search {
    const char* id;
    GtkWidget* found;
  } search{id, nullptr};
  gtk_container_forall(
      GTK_CONTAINER(top),
      [](GtkWidget* child, gpointer data) {
        auto* s = static_cast<Search*>(data);
        if (!s->found) s->found = find_by_id(child, s->id);
      },
      &search);
  return search.found;
}

// The shown top-level window whose id is id; null when none is shown.
inline GtkWidget* shown_window(const char* id) {
  GList* all = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* l = all; l && !found; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    const char* name = GTK_IS_BUILDABLE(w) ? gtk_buildable_get_name(GTK_BUILDABLE(w)) : nullptr;
    if (name && !std::strcmp(name, id) && gtk_widget_get_visible(w)) found = w;
  }
  g_list_free(all);
  return found;
}

// How many top-level windows of the id are shown.
inline int shown_count(const char* id) {
  GList* all = gtk_window_list_toplevels();
  int n = 0;
  for (GList* l = all; l; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    const char* name = GTK_IS_BUILDABLE(w) ? gtk_buildable_get_name(GTK_BUILDABLE(w)) : nullptr;
    if (name && !std::strcmp(name, id) && gtk_widget_get_visible(w)) ++n;
  }
  g_list_free(all);
  return n;
}

// A script of user actions, played from the main loop while the code under
// test runs its modal dialogs: each step runs when the one before has
// returned true, and a step that opens a modal dialog lets the following
// steps play inside that dialog's run. A step that returns false is tried
// again a little later (waiting for a dialog to appear). A script that
// stalls for ten seconds fails the test and closes every dialog shown.
class UiScript {
 public:
  using Step = std::function<bool()>;

  ~UiScript() {
    if (source_) g_source_remove(source_);
  }

  UiScript& then(Step step) {
    steps_.push_back(std::move(step));
    return *this;
  }
  // Waits for the dialog of the id to be shown.
  UiScript& wait(const char* id) {
    return then([id] { return shown_window(id) != nullptr; });
  }
  // Clicks a button (or switches a radio button or check box on) of the
  // shown dialog of the id.
  UiScript& click(const char* dialog, const char* widget) {
    wait(dialog);
    return then([dialog, widget] {
      GtkWidget* w = find_by_id(shown_window(dialog), widget);
      EXPECT_NE(w, nullptr) << widget << " of " << dialog;
      if (w) gtk_button_clicked(GTK_BUTTON(w));
      return true;
    });
  }
  // Types text into an entry (or spin button) of the shown dialog.
  UiScript& type(const char* dialog, const char* widget, std::string text) {
    wait(dialog);
    return then([dialog, widget, text] {
      GtkWidget* w = find_by_id(shown_window(dialog), widget);
      EXPECT_NE(w, nullptr) << widget << " of " << dialog;
      if (w) gtk_entry_set_text(GTK_ENTRY(w), text.c_str());
      return true;
    });
  }
  // Ends the run of the shown dialog with a response.
  UiScript& respond(const char* dialog, int response) {
    wait(dialog);
    return then([dialog, response] {
      gtk_dialog_response(GTK_DIALOG(shown_window(dialog)), response);
      return true;
    });
  }
  // Runs a check (or any action) at this point of the script.
  UiScript& check(std::function<void()> f) {
    return then([f] {
      f();
      return true;
    });
  }
  // In the two-list selection dialog: the items typed (names or a range)
  // move from the list of items not chosen to the chosen ones, then OK.
  UiScript& choose(std::initializer_list<std::string> items) {
    for (const std::string& item : items) {
      type("dialog_select", "entry_name_num", item);
      click("dialog_select", "button_left");
    }
    return click("dialog_select", "button_ok");
  }
  UiScript& choose(const std::string& items) { return choose({items}); }

  // A script for code that must show no dialog: a dialog shown fails the
  // test and is closed.
  UiScript& forbid_dialogs() {
    optional_ = true;
    return then([] {
      ADD_FAILURE() << "a dialog was shown";
      close_all();
      return true;
    });
  }
  // Starts playing; call before the code that opens the first dialog.
  void start() {
    started_ = std::chrono::steady_clock::now();
    source_ = g_timeout_add(5, tick, this);
  }
  bool finished() const { return optional_ || steps_.empty(); }

 private:
  static gboolean tick(gpointer data) {
    auto* s = static_cast<UiScript*>(data);
    s->source_ = 0;  // this tick's source ends here
    if (s->steps_.empty()) return G_SOURCE_REMOVE;
    if (dialog_test::looking()) {
      s->source_ = g_timeout_add(5, tick, s);
      return G_SOURCE_REMOVE;
    }
    if (std::chrono::steady_clock::now() - s->started_ > std::chrono::seconds(10)) {
      ADD_FAILURE() << "the script stalled with " << s->steps_.size() << " steps left";
      s->steps_.clear();
      close_all();
      return G_SOURCE_REMOVE;
    }
    // The next tick is due before this step runs: a step that opens a modal
    // dialog returns only when the dialog has closed.
    s->source_ = g_timeout_add(5, tick, s);
    Step step = std::move(s->steps_.front());
    s->steps_.pop_front();
    if (!step()) s->steps_.push_front(std::move(step));
    return G_SOURCE_REMOVE;
  }
  static void close_all() {
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next)
      if (GTK_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
        gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_DELETE_EVENT);
    g_list_free(all);
  }

  std::deque<Step> steps_;
  std::chrono::steady_clock::time_point started_;
  guint source_ = 0;       // the tick due next (0: none)
  bool optional_ = false;  // the steps need not run (forbid_dialogs)
};

// The interpreter with the small data set and its trees, loaded as the
// window loads them; output and message boxes go to the recording window.
class SelectsTest : public InterpreterTest {
 protected:
  // Commands run before the data set is read.
  virtual const char* prelude() const { return ""; }
  void SetUp() override {
    InterpreterTest::SetUp();
    warning = 0;
    report_status = 0;
    if (*prelude()) gtkXol(prelude());
    gtkXol(SMALL_DATA);
    ASSERT_EQ(nt, 5);
    ASSERT_EQ(trees_in_mem, 3);
    window.shown.clear();
  }
  // Runs commands through the window's entry; the lines printed.
  std::vector<std::string> xol(const std::string& commands) {
    window.shown.clear();
    gtkXol(commands.c_str());
    return window.lines();
  }
  // The lines printed since the last look.
  std::vector<std::string> printed() {
    std::vector<std::string> lines = window.lines();
    window.shown.clear();
    return lines;
  }
  static std::vector<int> scope(const int* list, int n) { return std::vector<int>(list, list + n); }
};
