// The keys of dialogs as a person presses them, through the display and its
// window manager (xdotool, 120 ms a key): Enter presses the Ok button of
// every kind of dialog (a parameter dialog built from its definition, a
// script-defined dialog, the character settings, the two-list selection of
// the active blocks), and Space toggles the check box that has the focus.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/parameter_dialogs.h"
#include "macro/macro_state.h"
#include "tests/gui/main_window_fixture.h"
#include "tests/gui/select_test_util.h"

namespace {

// The top-level dialog of the id, or else of the title, on the screen now.
GtkWidget* dialog_shown(const std::string& id_or_title) {
  if (GtkWidget* w = shown_window(id_or_title.c_str())) return w;
  return dialog_test::shown_window([&](GtkWidget* w) {
    const char* t = GTK_IS_DIALOG(w) ? gtk_window_get_title(GTK_WINDOW(w)) : nullptr;
    return t && id_or_title == t;
  });
}

// Presses the keys through the display, once the dialog has the keyboard
// (the window manager gives it to a dialog as it is shown).
UiScript& press(UiScript& s, const std::string& dialog, const std::string& keys) {
  auto asked = std::make_shared<bool>(false);
  s.then([dialog, asked] {
    GtkWidget* d = dialog_shown(dialog);
    if (!d) return false;
    if (gtk_window_is_active(GTK_WINDOW(d))) return true;
    // A dialog over a main window that is not on the screen may wait to be
    // given the keyboard, as a click on it gives it.
    if (!*asked) gtk_window_present(GTK_WINDOW(d));
    *asked = true;
    return false;
  });
  return s.check([keys] {
    const std::string command = "xdotool key --delay 120 " + keys;
    GError* error = nullptr;
    EXPECT_TRUE(g_spawn_command_line_async(command.c_str(), &error)) << (error ? error->message : "");
    g_clear_error(&error);
  });
}

// The first check box (not a radio button) under w.
GtkWidget* check_box(GtkWidget* w) {
  if (GTK_IS_CHECK_BUTTON(w) && !GTK_IS_RADIO_BUTTON(w) && gtk_widget_get_visible(w) && gtk_widget_is_sensitive(w))
    return w;
  if (!GTK_IS_CONTAINER(w)) return nullptr;
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(w));
  for (GList* l = children; l && !found; l = l->next) found = check_box(GTK_WIDGET(l->data));
  g_list_free(children);
  return found;
}

// Space on the focused check box of the dialog (the one of the id, or the
// first one) toggles it.
UiScript& space_toggles(UiScript& s, const std::string& dialog, const char* id = nullptr) {
  auto was = std::make_shared<int>(-1);
  auto box = [dialog, id] {
    GtkWidget* d = dialog_shown(dialog);
    return id ? find_by_id(d, id) : check_box(d);
  };
  s.then([dialog] { return dialog_shown(dialog) != nullptr; });
  s.check([box, was] {
    GtkWidget* b = box();
    ASSERT_NE(b, nullptr) << "no check box";
    *was = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(b));
    gtk_widget_grab_focus(b);
  });
  press(s, dialog, "space");
  return s.then([box, was] {
    GtkWidget* b = box();
    return b && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(b)) != *was;
  });
}

class DialogKeys : public MainWindowTest {};

// A parameter dialog and the script-defined dialogs: Space, then Enter, and
// the dialog ends with its Ok.
TEST_F(DialogKeys, EnterPressesOkAndSpaceTogglesTheFocusedCheckBox) {
  {
    watchdog.restart();
    UiScript s;
    space_toggles(s, "dialog_TradSearch");
    press(s, "dialog_TradSearch", "Return");
    s.start();
    exvalis = 0;
    open(TraditionalSearchFun, "Search");
    EXPECT_TRUE(s.finished());
    EXPECT_EQ(exvalis, 1) << "Enter did not press Ok in the search dialog";
  }
  {
    watchdog.restart();
    gtkXol("macro=; var: a b c t[2] d; set a 0");
    UiScript s;
    space_toggles(s, "Keys");
    press(s, "Keys", "Return");
    s.start();
    macro_control.last_exstatus = 0;
    gtkXol(
        "opendlg 10 10 300 160 Keys\n"
        "  check 0 10 10 120 20 tick\n"
        "  gettxt 3 10 40 150 20 ;\n"
        "closedlg");
    EXPECT_TRUE(s.finished());
    EXPECT_EQ(macro_control.last_exstatus, 1) << "Enter did not press Ok in the script-defined dialog";
    gtkXol("macro-");
  }
}

// Character settings: a setting ticked with Space, the characters chosen
// in the selection (whose Enter presses its Ok), and Enter sends the
// command.
TEST_F(DialogKeys, EnterSendsTheCharacterSettings) {
  UiScript s;
  space_toggles(s, "dialog_Character_Settings", "100");
  s.click("dialog_Character_Settings", "115");
  s.click("dialog_select", "button_invert");
  press(s, "dialog_select", "Return");
  s.then([] { return !shown_window("dialog_select"); });
  press(s, "dialog_Character_Settings", "Return");
  s.start();
  const Sent got = activate("data", "data_character");
  EXPECT_TRUE(s.finished());
  ASSERT_FALSE(got.empty()) << "Enter did not press Ok in the character settings";
  EXPECT_EQ(got.front().rfind("ccode +", 0), 0u) << got.front();
}

// The active blocks are chosen in the two-list selection: Enter takes the
// blocks on the left.
TEST_F(DialogKeys, EnterChoosesTheActiveBlocks) {
  gtkXol("xread 4 4\n&[num]\nA 01\nB 10\nC 11\nD 00\n&[num]\nA 01\nB 10\nC 11\nD 00\n;");
  ASSERT_EQ(nblocks, 2);
  UiScript s;
  press(s, "dialog_select", "Return");
  s.start();
  const Sent got = activate("data", "data_SubCharacterGroups_active");
  EXPECT_TRUE(s.finished());
  EXPECT_EQ(got, Sent{"block = 1 2 ;;"});  // the window adds a ";" to every text
}

}  // namespace
