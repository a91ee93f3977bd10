// The main window inside: its GObject type (registered as "XolAppWindow",
// the class the window's template names), its fields, and what the main
// window, the text view and the command entry use of one another.
//
// The interpreter has a C++ class of its own named XolAppWindowClass (the
// window operations it calls); the GTK types here therefore take the C++
// names XolWindow and XolWindowClassStruct.
#pragma once

#include <gtk/gtk.h>

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "gui/drawing/tree_painting.h"  // the colour map and the viewers' drawing settings
#include "gui/viewers/tree_events.h"    // the slots of the tree drawings

constexpr int DEFAULT_FONT_SIZE = 18;  // pixels of the text view's font while no size is chosen

// What the window holds beyond its widgets: plain C++ members, made when the
// window's instance is set up and deleted when it is finalized.
struct WindowState {
  int x = 0, y = 0;             // position remembered for the settings file
  int width = -1, height = -1;  // size remembered for the settings file (-1: none yet)
  int maximized = 0, fullscreen = 0;
  std::string font_family = "Tred";   // the text view's font
  std::string font_style = "normal";  // "normal", "oblique" or "italic"
  int font_weight = 400;
  int font_size = 0;  // pixels; 0 until the settings file sets it
  int font_size_in_use() const { return font_size ? font_size : DEFAULT_FONT_SIZE; }
  PangoFontDescription* font_description = nullptr;
  unsigned last_key = 0;                  // the last key pressed anywhere in the window (0: none)
  int refresh_permitted = 1;              // no full refresh of the text view is pending
  guint refresh_source = 0;               // the pending idle refresh (0: none)
  bool follow_end = false;                // the view keeps to the end of its text while it measures it
  int entry_mode = 1;                     // 1 commands, 2 text search, 3 command search
  std::vector<GtkTextMark*> match_marks;  // the matches of the last text search
  int current_match = -1;                 // the highlighted match (-1: before the first step)
  std::string home;                       // HOME
  std::string history_file;               // HOME + "/.xol_command_history"
  bool history_unreadable = false;        // the history file exists but could not be read: it is kept as it is
  GtkTextMark* status_mark = nullptr;     // start of the search status line rewritten in place
  int status_kept = 0;                    // the last status line was final
  int running = 0;                        // a command of the window is running
  bool search_keys_shown = false;         // the status line shows the keys of a running search
  // Keys typed over a message box: the first closes the box, and they all go
  // to the command entry, in their order, once no command runs.
  std::deque<GdkEvent*> held_keys;
  guint held_keys_source = 0;           // the wait for the moment to hand them on (0: none)
  bool handing_on = false;              // the held keys are being handed on to the entry
  const GdkEvent* handed_on = nullptr;  // the held key being handed on now
  bool saved = false;                   // settings written at the end
  ViewerSlots viewer;                   // the tree drawn, and the events relayed to a box-tree window
  // The letter spacing (Pango units) that makes a character of the text view
  // take its columns (text_width), for each character whose glyph in the
  // view's font is narrower or wider; emptied when the font changes.
  std::unordered_map<gunichar, int> column_spacing;
  int cell_width = 0;  // the width of one column in the view's font (Pango units; 0: not measured yet)
};

// The main window's instance.
struct XolWindow {
  GtkApplicationWindow parent;
  GtkWidget *labelStatusLog, *labelStatusTrees, *labelStatusData;
  GtkWidget *menubar, *toolbar, *gridStatus;
  GtkWidget* entryCommand;
  GtkWidget *textView, *TextFrame;
  GtkTextBuffer* text_buffer;
  GtkCssProvider* css_provider;
  GtkWidget *scrolledWindow, *labelStatusLines, *menuItemRecent, *drawingArea, *scrolledWindowDraw, *menuItemTreeView;
  GtkWidget *labelEntryWhat, *labelEntryMsg, *entryCommandSearch, *gridEntry;
  WindowState* st;
};

struct XolWindowClassStruct {
  GtkApplicationWindowClass parent_class;
};

GType xol_app_window_get_type();
#define XOL_TYPE_APP_WINDOW (xol_app_window_get_type())

// The one main window (null before it is built and after it is destroyed).
XolWindow* the_window();
// Builds the main window (the application may be null, as in tests).
XolWindow* xol_app_window_new(GtkApplication* application);
// Runs the window program with its command line; the exit status.
int run_window_program(int argc, char** argv);
void xol_app_window_open();  // exported for the window's plug-ins; does nothing

// --- Text view (text_view.cpp) ---------------------------------------------
void xol_app_window_updateBuffer(XolWindow* w, const char* text);
void xol_app_window_updateBufferSearches(XolWindow* w, int keep_line, const char* text);
void xol_app_window_clearBuffer(XolWindow* w);
int xol_app_window_isEmptyBuffer(XolWindow* w);
int xol_app_window_countBufferLines(XolWindow* w);
void full_refresh(XolWindow* w);               // the text view rebuilt from the display buffer at once
void load_font_rule(XolWindow* w);             // the text-view font rule into the CSS provider
void set_up_text_view(XolWindow* w);           // the text view's tags, marks and signals
void refreshLinesInfo(XolWindow* w);           // the line counter of the status line
void show_banner(XolWindow* w, int at_start);  // the banner, straight into the text view
void delete_last_view_line();                  // the progress line goes (hook of the interpreter)

// --- Command entry (command_entry.cpp) ------------------------------------
void set_up_command_entry(XolWindow* w);  // captions and signals of the command grid
// Keys of the window while it shows text; whether the key was used.
gboolean TextBufferKeyPress(GdkEventKey* event, XolWindow* w);
void read_command_history(XolWindow* w);                             // readline's history from the history file
bool append_command_history(XolWindow* w, const std::string& line);  // a typed line joins the history file
void entry_run_command(XolWindow* w, const char* text);              // runs a command as Enter in the entry does
void command_running(XolWindow* w, bool on);   // a command starts (menus and tools off) or ends (on again)
bool is_search_key(const GdkEventKey* event);  // Escape, m or p: the keys a running search heeds
// A key typed over a message box, held for the command entry: it is handed
// on once the command that raised the box has ended, after the keys held
// before it. Keys that the window gets meanwhile are held as well.
void hold_key(const GdkEventKey* event);
bool must_hold(const GdkEventKey* event);  // keys typed over a box wait for the entry: this one too
void drop_held_keys(XolWindow* w);
// Runs of typing: keys that type into the entry (characters, Return,
// BackSpace, Delete, Escape; none with Control, Alt or Super) less than a
// second apart. A question box takes a key of a run as typed on, for the
// entry, and is answered only by a key that stands on its own.
bool types_into_entry(const GdkEventKey* event);   // the key types into the entry
bool inside_typing_run(const GdkEventKey* event);  // it follows a key that typed by less than the pause
void note_key(const GdkEventKey* event);           // a key seen: one that types goes on the run, others end it
void end_typing_run();                             // a key used by a box ends the run
void entryCommandKeyPressSearches(guint key, guint state, XolWindow* w);  // F3 steps through the matches
// Handlers that the window's template names.
void on_entryCommand_activate(GtkEntry* entry, gpointer window);
gboolean on_entryCommand_key_press_event(GtkWidget* entry, GdkEventKey* event, gpointer window);

// --- Tree viewer (viewers/tree_view.cpp and viewers/box_tree.cpp)
gboolean on_drawingArea_draw(GtkWidget* area, cairo_t* cr, gpointer window);
gboolean on_drawingArea_buttonPress(GtkWidget* area, GdkEventButton* event, gpointer window);
gboolean on_drawingArea_MouseWheel(GtkWidget* area, GdkEventScroll* event, gpointer window);
gboolean on_dragTree(GtkWidget* area, GdkEventMotion* event, gpointer window);
gboolean drawingAreaKeyPress(GdkEventKey* event, GtkWidget* window);
void gtkPaint(GtkWidget* window);
// Leaves tree-view mode unless keep_treeviewmode: what back_from_tree_viewing
// does in the window program.
void viewer_back_from_tree_viewing();
// Menu and tool handlers of the viewer: Trees > View, the previous and next
// tree, and the items of Format > Graphic trees options.
void on_trees_view_activate(GtkMenuItem* item, gpointer window);
void gtkPrevTree(GtkWidget* window);
void gtkNextTree(GtkWidget* window);
void gtk_define_mapping_colors(GtkMenuItem* item, gpointer window);
// (gtk_show_boxtree_tools and the reset of the drawing options: gui/viewers/boxtree_tools.h)
// The box-tree viewer over the parent in selective mode on tree n of
// memory: the user marks nodes in MarkedNod (terminals too when pick is 1);
// the viewer's result (1 after Enter, 0 when left with Escape).
int show_selective_boxtree(GtkWidget* parent, int n, int pick);
extern int keep_treeviewmode;     // a command composed by the tree view runs: it does not leave the mode
extern int currtree, lockedtree;  // the tree shown in tree-view mode, and whether it is locked
extern double currtreelen;        // its score (negative: none yet)
