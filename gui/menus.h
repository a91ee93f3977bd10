// The menu bar's states and check marks, the tool bar, the window's settings
// file and the typed menus: what the other parts of the window (and the
// window tests) use of them beyond the seams of gui/gui.h.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/dialogs.h"
#include "gui/drawing/tree_painting.h"  // do_color_map: characters are mapped in colour

// --- Menu states (menu_states.cpp) ------------------------------------------

// One row of the menu-state table: the item found by the widget names of its
// top menu and of itself ("" = the top menu item), when it is sensitive and
// when it carries the check mark. A null condition leaves that state alone.
struct MenuStateRule {
  const char* top;
  const char* item;
  bool (*on)();
  bool (*marked)();
};
extern const MenuStateRule menu_state_rules[];
extern const int menu_state_rule_count;

// Cuts the item's label at its first byte beyond ASCII (an old check mark);
// with on set appends the check mark, after a blank unless the label ends in one.
void markit(GtkWidget* item, int on);
int menuismarked(GtkWidget* item);  // 1 when the label holds a byte beyond ASCII
void gtk_disable_all_menus();       // the eight top menus insensitive
// Sensitivity (gray_menu_item) or check mark (mark_menu_item) of one item,
// found by the widget names of its top menu and of itself; an empty item
// name means the top menu item (whose sensitivity both set).
void gray_menu_item(int on, const char* top, const char* item);
void mark_menu_item(int on, const char* top, const char* item);
// Depth first through menu for the item whose widget name is name; sets its
// check mark (mark 1) or sensitivity (mark 0). 1 when found, else 0.
int find_menu_item(int on, GtkWidget* menu, const char* name, int mark);
// The item of that top menu with that widget name ("" = the top item), or
// null when the menu bar has none.
GtkWidget* menu_item_named(const char* top, const char* item);

// --- Tool bar (tool_bar.cpp) --------------------------------------------------

// One button of the tool bar: its icon in the resource bundle's img/ folder,
// its tooltip and the action of the group "win_tool" it runs.
struct ToolButtonRecord {
  const char* icon;
  const char* tooltip;
  const char* action;
};
constexpr int TOOL_BUTTONS = 20;
extern const ToolButtonRecord toolB[TOOL_BUTTONS];
// The buttons by role (null before the tool bar is built).
extern GtkWidget *toolopenfile, *toolsavefile, *toolsavetree, *toolsearch, *tooljak, *toolbremer, *toollength,
    *toolconsen, *toolfilter, *toolselect, *tooldraw, *toolview, *toolcleartrees, *toolcls, *toolnaked, *toollock,
    *toolfontred, *toolfontinc, *toolprev, *toolnex;
extern int tools_visible;  // the tool bar is shown (kept in the settings file)
// Previous and next tree shown only with several trees in tree-view mode;
// the search, tree and consensus buttons sensitive as data and trees allow;
// then the status line.
void tree_arrow_tool_visibility();
void show_all_tools(int on);  // shows or hides the tool bar (once it exists)
void tool_shower();           // Settings > Show tools: the tool bar shown or hidden, and the mark

// --- Settings file and recent files (gui_settings.cpp) ----------------------

constexpr std::size_t GUI_SETTINGS_SIZE = 85;  // bytes of the settings file
constexpr int GUI_SETTINGS_MAGIC = 123456;     // its last four bytes
// Where the window's own files live: the user's home folder and the name.
std::string gui_settings_path(const char* name);
// The settings as the file holds them, taken from the program's settings.
std::vector<uint8_t> encode_gui_settings();
// Takes the settings from the bytes of a settings file (path names it in
// the terminal messages). False when the size is not that of the file.
bool decode_gui_settings(const std::vector<uint8_t>& bytes, const std::string& path);
extern bool hf;  // a settings file was opened at start (else the window opens maximized)

// --- Typed menus (typed_menus.cpp) -------------------------------------------

extern int give_up_when_typed_menu_cancelled;  // a cancelled typed menu stops the rest of the input
// The window's side of the commands menu and window (the interpreter's
// menucom and windowcom call them once install_typed_menus has run).
void typed_menu_command();
void window_frame_command();
// Normalises a label or a name in place (leading and trailing white space
// gone, each "_" dropped, runs of white space one blank) and returns the
// upper-case mnemonic letter (the one after the last "_"), or 0.
char ridofund(std::string& text);
int notdiff(const char* name, const char* label);  // 1 when the name starts the label, case aside

// --- File, Data and Help menus (file_menu.cpp, data_menu.cpp) ----------------

// The handlers of the items that are actions of the group "win" (the menu
// actions table names them), and those that the tool bar runs as well.
void file_open_activate(GSimpleAction* action, GVariant* parameter, gpointer window);  // File > Open input file
void file_SubOutput_close_activate(GSimpleAction* action, GVariant* parameter, gpointer window);
void file_SubTree_save_activate(GSimpleAction* action, GVariant* parameter, gpointer window);
void file_quit_activate(GSimpleAction* action, GVariant* parameter, gpointer window);
void data_taxa_activate(GSimpleAction* action, GVariant* parameter, gpointer window);
void data_show_activate(GSimpleAction* action, GVariant* parameter, gpointer window);
void data_SubTaxon_show_activate(GSimpleAction* action, GVariant* parameter, gpointer window);
void data_SubTaxon_save_activate(GSimpleAction* action, GVariant* parameter, gpointer window);
void data_SubCharacterGroups_show_activate(GSimpleAction* action, GVariant* parameter, gpointer window);
void data_SubCharacterGroups_save_activate(GSimpleAction* action, GVariant* parameter, gpointer window);
void data_SubCharacterGroups_create_activate(GSimpleAction* action, GVariant* parameter, gpointer window);
void data_showMin_activate(GSimpleAction* action, GVariant* parameter, gpointer window);
void data_list_activate(GSimpleAction* action, GVariant* parameter, gpointer window);
// File > Output > Open output file and File > Saving Trees to file >
// Parenthetical trees (the tool bar's buttons run them too).
void on_file_SubOutput_open_activate(GtkMenuItem* item, gpointer window);
void on_file_SubTree_open_activate(GtkMenuItem* item, gpointer window);
// What File > Open input file sends for a name made ready for a command:
// a C-style script (a name of five characters or more ending in ".pic") is
// run with "runc", a FASTA file (".fas", ".fasta") is read with "p &",
// anything else with "p".
std::string open_input_command(const std::string& name);
// The command of a merge of data files (TPS files with tps set) into the
// combined file: false, after the error box, when the names do not fit.
bool merge_command(const std::string& combined, const std::vector<std::string>& names, bool tps, std::string& command);
constexpr std::size_t MERGE_COMMAND_LIMIT = 10000;  // bytes of a merge command

// What the comparison dialog of data sets leaves for Compare and combine.
struct CompareDataSettings {
  int no_bang = 1;                                                       // the first flag (clear: "!")
  int merge = 0;                                                         // "++"
  int third = 1;                                                         // clear: "]"
  int fourth = 1;                                                        // clear: "<"
  int support = 0;                                                       // bit 1: "&" and the Bremer limit; bit 2: "|"
  int star = 0;                                                          // "*"
  int mode = 0;                                                          // the mode bits
  int record = 0;                                                        // decisions are recorded in record_out_name
  int replay = 0;                                                        // decisions are replayed from record_in_name
  std::string record_out_name, record_in_name;                           // ready for a command
  char t = 'y', c = 'y', o = 'y', m = 'y', s = 'y', a = 'y', qld = 'y';  // the decisions
  int compare_states = 1;  // states count for the identity of characters (clear: "-")
};
extern CompareDataSettings compare_data;  // the dialog's settings
extern int compa_bremlim;                 // the Bremer limit of the comparison
// The options of the comparison command ("dcomp " to " ) "); false, after
// the error box, when the record and the replay files are the same.
bool compare_data_options(const CompareDataSettings& s, std::string& command);

// --- Settings of other parts of the window -----------------------------------
// Read by the menu states and kept in the settings file. Their owners define
// them: the file chooser, the File menu, the parameter dialogs, the tree
// selections and the tree viewers.
extern int warn_before_overwriting_files;  // choosers ask before overwriting a file
extern int cmd_line_is_on;                 // the command grid is shown
extern int last_selectree_is_taxo;         // tree selections offer the taxonomy tree
extern int report_treeview_scores;         // the tree viewer reports scores
extern int show_boxtree_tools;             // the box-tree viewer shows its tools
extern int taxonomy_min_size;              // the smallest taxonomic group offered for picking
extern double usrdlgratio;                 // size of script-defined dialogs

// --- Patterns of the menu commands (menu_patterns.cpp) ------------------------
// What the handlers of the menu items and tool buttons share: each composes a
// command and hands it to the interpreter, or opens a dialog that does.

// The main window as the handlers get it (the window of their user data, or
// the main window when they get none).
GtkWidget* handler_window(gpointer data);
void send_command(const std::string& text);  // runs the text as a window action
void send_untimed(const std::string& text);  // the same, its time not reported (items that only show)
// Sends when_on when the setting is on, when_off when it is off.
void send_toggle(int setting, const char* when_on, const char* when_off);
// For items that cannot run unseen: under a typed menu run with "=r" prints
// the note that the option changes nothing, clears the run flag and returns
// true (the handler then does nothing); false otherwise.
bool refused_under_autorun();
// Reserves the selection lists (nothing happens when that fails) and lets
// the tree-selection dialog run command on the trees chosen.
void tree_selection(const char* command, const char* title, GtkWidget* window);
// The trees-and-characters dialog runs command on the trees and characters
// chosen; use_names is what it starts from for "Use character names".
// Soft polytomies are cleared first.
void trees_and_characters(const char* command, const char* title, GtkWidget* window, int use_names);
// Opens a dialog procedure with the title and the window as parent.
void open_dialog(DialogFunc proc, const char* title, GtkWidget* window);
// The same, unless its state word says it is shown already.
void open_dialog_unless_open(DialogFunc proc, const int& state, const char* title, GtkWidget* window);
// The save chooser (the overwrite question when ask_overwrite and the
// setting say so) and the open chooser: the name chosen, blanks as "^" and
// refused when it could change the command; exvalis 1. Null and exvalis 0
// when cancelled or refused.
const char* save_chooser(GtkWidget* window, const char* extension, const char* title, bool ask_overwrite = true);
const char* open_chooser(GtkWidget* window, const char* extension, const char* title);

// The children of a menu bar or a menu, in order (menu_states.cpp).
std::vector<GtkWidget*> children_of(GtkWidget* shell);
