// Script-defined dialogs in the real main window: opendlg shows the
// controls with the values of their variables, controls follow the check
// they depend on, a secondary dialog opens from its button, OK writes the
// values back (a typed text cut to its variable) and Cancel leaves the main
// dialog's variables as they were.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstring>
#include <string>

#include "core/core.h"
#include "gui/dialogs.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "tests/gui/dialog_test_util.h"
#include "tests/support/test_window.h"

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
        dialog_test::click(sub, "_OK");
      },
      [&] {
        // The picture runs the main loop: the last action of the queue takes it.
        GtkWidget* d = user_dialog("Script dialog");
        dialog_test::screenshot(d, "user_dialog");
        dialog_test::click(d, "_OK");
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

}  // namespace
