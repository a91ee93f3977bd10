// The window's face: what the parts of the window (main window, text view,
// command entry, menus and tool bar, settings file, dialogs) use of one
// another. Each name is defined in the file of its topic.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>
#include <vector>

// --- Main window (main_window.cpp) -----------------------------------------
GtkWindow* main_window();     // the one main window (null before it is built)
GtkWidget* window_menubar();  // its menu bar (null before it is built)
GtkWidget* window_toolbar();  // its tool bar (null before it is built)
void gtkUpdateStatus();       // recomputes the status line
// The window's fields that the settings file keeps (place, size, font) are
// those of WindowState in gui/main_window.h (the_window()->st).

// --- Text view and command entry (text_view.cpp, command_entry.cpp) --------
extern int scrollit;                    // 1: a full refresh of the text view ends at the end of the text
extern int lasfonsize;                  // the text view's font size in use (kept in the settings file)
void gtk_buf_refresh();                 // the text view rebuilt from the display buffer at once
void drain_pending_events();            // runs the window's pending events (gtkLoopPending)
void ParallelReport(const char* text);  // progress text of parallel runs (null: clears the view)
void paradildo(int done, int total, const char* text);  // progress bar of parallel runs
void fontsizereset(int size);                           // the text view's font size in pixels
void font_size_step(int larger);                        // the font one step larger (1) or smaller (0)
int font_size_after_step(int size, int larger);         // the size after one such step
void choose_display_font();                             // the font chooser of the text view
void turn_search_mode_on();                             // the command entry searches the text view
// Small helpers of the window and its dialogs.
int isNumeric(const char* text);                  // every character a decimal digit (an empty text counts)
int is_number_string(const char* text);           // the same
int is_empty_string(const char* text);            // only white space
int isKeyInsensitive(unsigned key, char letter);  // the key is the letter, either case
std::string getFilenameExt(const char* name);     // text after the last ".", "" without one (or a first one)
void clearTextBuffer(GtkTextBuffer* buffer);
void clearTextBufferFrom(GtkTextBuffer* buffer, GtkTextIter* position);
std::string getTextTextBuffer(GtkTextBuffer* buffer);
std::string getTextTextView(GtkWidget* view);  // the whole text of a text view ("" for none)
std::string homit(const char* name);           // HOME + "/" + name (only the name without a home)
std::string blanks_out(const char* text);      // every "%20" as "^"
std::vector<GObject*> getObjectList(GtkBuilder* builder, const char* const* names);  // names: null-ended
void sensitiveAll(const std::vector<GObject*>& list, int on);
void set_updown(GtkWidget* spin, double minimum, double maximum, double value);  // sensitive, range and value
std::string get_text_from_edit_ctl(GtkBuilder* builder, const char* name);       // the text of a named text view
// Runs "command word;" with the word that matches the flag; the command's time is not reported.
void xologgle(int flag, const char* command, const char* word_if_clear, const char* word_if_set);
// Arena memory when the arena has room; otherwise an error box and null.
void* gtkLoram(uint64_t bytes);
// Splits text at the first c (false when it holds none: all of it before).
bool singleSplit(char c, const std::string& text, std::string& before, std::string& after);
void gtkCleanGSList(GSList* list);  // frees a list, if there is one
// Activates the toggle button named base + 1 for "n", + 2 for "?", + 4 for "b", + 0 otherwise.
void chkbutstat(char c, GtkBuilder* builder, int base);
std::string get_menu_item_label(GtkWidget* item);  // "" when none
void treerefwarn();  // once a run, with a full tree buffer: how constraints must then be defined
// The note on constraints with a full tree buffer was shown (by treerefwarn
// or show_treerefwarn): neither shows it again.
extern int treerefwarn_given;

// --- Menu bar, menu states and tool bar (menu_states.cpp, tool_bar.cpp) -----
// Sensitivity (mark 0) or check mark (mark 1) of an item found by the widget
// names of its top menu and of itself; an empty item means the top menu.
void sensitive(int on, const char* top, const char* item, int mark);
void gray_menus_now();                          // the menu states recomputed from the program's state
void add_menu_accelerators(GtkWindow* window);  // the keys of the common menu items (Ctrl+O, Ctrl+Q, ...)
void gtkLoadToolBar(GtkWidget* window);         // builds the tool bar, once
void enable_tools_now(int on);                  // the tool buttons usable or not
// Lets the interpreter's commands menu and window reach the window's menu
// bar and frame (the window calls it once it is built; the first menu-state
// refresh does it too).
void install_typed_menus();

// --- Menu actions (file_menu.cpp, menu_commands.cpp) ---------------------------------------
// The actions of the group "win": those of the Trees, Optimize and Format
// menus (menu_commands.cpp) and those of the File, Data and Help menus
// (file_menu.cpp).
extern const GActionEntry menuEntries[];
extern const int menuEntriesCount;
extern const GActionEntry fileMenuEntries[];
extern const int fileMenuEntriesCount;
extern const GActionEntry toolBarEntries[];  // the actions of the group "win_tool"
extern const int toolBarEntriesCount;
void run_recent_file(const char* uri);  // runs a file chosen in the recent-files menu
// The "activate" handlers that the menu items of the window's template name,
// bound to the template by name when the window class is set up.
struct TemplateCallback {
  const char* name;
  GCallback callback;
};
// Two tables: the File, Data and Help menus (file_menu.cpp), and the other
// menus (menu_commands.cpp).
extern const TemplateCallback menuCallbacks[];
extern const int menuCallbacksCount;
extern const TemplateCallback fileMenuCallbacks[];
extern const int fileMenuCallbacksCount;

// --- GUI settings file and recent files (gui_settings.cpp) -----------------
void retrieve_guixol_history();  // reads the settings file and the tree-format file
void save_guixol_history();      // writes the settings file
void GtkLoadRecentIcons();       // marks the tree files among the recent files

// --- Dialog framework and message boxes (dialog_framework.cpp) -------------
int MsgBox_YesNo(GtkWidget* parent, const char* title, const char* text);  // 1 yes, 0 no
int msg_box_ok(const char* title, const char* text);                       // the one-button box; 1
int msg_box_keys(const char* title, const char* text);            // the same for a table of keys: lines left-aligned
int message_box(const char* title, const char* text, int flags);  // GTK_Message_Box
