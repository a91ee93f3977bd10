// The window's face: what the parts of the window (main window, text view,
// command entry, menus and tool bar, settings file, dialogs) use of one
// another. Each name is defined in the file of its topic.
#pragma once

#include <gtk/gtk.h>

// --- Main window (main_window.cpp) -----------------------------------------
GtkWindow* main_window();     // the one main window (null before it is built)
GtkWidget* window_menubar();  // its menu bar (null before it is built)
GtkWidget* window_toolbar();  // its tool bar (null before it is built)
void gtkUpdateStatus();       // recomputes the status line

// --- Menu bar, menu states and tool bar (menu_states.cpp, tool_bar.cpp) -----
// Sensitivity (mark 0) or check mark (mark 1) of an item found by the widget
// names of its top menu and of itself; an empty item means the top menu.
void sensitive(int on, const char* top, const char* item, int mark);
void gray_menus_now();                   // the menu states recomputed from the program's state
void gtkLoadToolBar(GtkWidget* window);  // builds the tool bar, once
void enable_tools_now(int on);           // the tool buttons usable or not
// Lets the interpreter's commands menu and window reach the window's menu
// bar and frame (the window calls it once it is built; the first menu-state
// refresh does it too).
void install_typed_menus();

// --- Menu actions (menu_commands.cpp) ---------------------------------------
extern const GActionEntry menuEntries[];  // the actions of the group "win"
extern const int menuEntriesCount;
extern const GActionEntry toolBarEntries[];  // the actions of the group "win_tool"
extern const int toolBarEntriesCount;
void run_recent_file(const char* uri);  // runs a file chosen in the recent-files menu
// The "activate" handlers that the menu items of the window's template name,
// bound to the template by name when the window class is set up.
struct TemplateCallback {
  const char* name;
  GCallback callback;
};
extern const TemplateCallback menuCallbacks[];
extern const int menuCallbacksCount;

// --- GUI settings file and recent files (gui_settings.cpp) -----------------
void retrieve_guixol_history();  // reads the settings file and the tree-format file
void save_guixol_history();      // writes the settings file
void GtkLoadRecentIcons();       // marks the tree files among the recent files

// --- Dialog framework and message boxes (dialog_framework.cpp) -------------
int MsgBox_YesNo(GtkWidget* parent, const char* title, const char* text);  // 1 yes, 0 no
int msg_box_ok(const char* title, const char* text);                       // the one-button box; 1
int message_box(const char* title, const char* text, int flags);           // GTK_Message_Box
