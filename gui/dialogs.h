// The dialogs of the window: the protocol every dialog procedure follows and
// its shared state, the message boxes, the file chooser and the about box,
// and the two-list selection dialog. The other parts of the window (menus,
// selection and group dialogs, menu commands) build their dialogs with what
// is declared here.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Dialog procedures and their shared state (dialog_framework.cpp)
// ---------------------------------------------------------------------------

// What a dialog procedure is called with: the window title on the opening
// call, a message number on every later call (the number of the control
// used, or one of the numbers below).
struct DialogMsg {
  const char* title;  // the title on the opening call; null on a message
  int number;         // the message number (-1 on the opening call)
  bool opening() const { return title != nullptr; }
};
inline DialogMsg dialog_opening(const char* title) { return {title ? title : "", -1}; }
inline DialogMsg dialog_message(int number) { return {nullptr, number}; }

// A dialog procedure: (the call, the parent window on the opening call; on
// messages none, except that the key handler of question boxes passes the
// box's parent).
using DialogFunc = void (*)(DialogMsg msg, GtkWidget* parent);

constexpr int MSG_ENTER = 999;  // Enter, or a key typed, in an entry
constexpr int MSG_KEY = 888;    // a key in a question box (its value in myevpt)
constexpr int MSG_TIMER = 555;  // the 5-second refresh of the parallel-jobs dialog

extern DialogFunc dlgptr;             // the current dialog procedure (null: none)
extern GtkWidget* Dialog_Now;         // the window of the dialog shown now (null: none)
extern int exvalis;                   // the result of the last dialog or message box
extern std::string dlg_txt_ptr;       // the text that the next message box shows
extern int autorun_typed_menu;        // the next dialog takes its OK path unseen (a typed menu run with "=r")
extern int react_to_keys_in_dialogs;  // question boxes answer to keys as well as to buttons
extern GdkEventKey myevpt;            // a copy of the last key event that a dialog key handler saw
// Scratch text in which dialogs compose resource paths and secondary texts
// (command texts are composed in the interpreter's junkstr).
extern std::string nujunk;
extern int do_timer;  // the parallel-jobs status dialog wants its 5-second refresh

// Signal handlers shared by every dialog; each calls the procedure in dlgptr.
void dlg_button_clicked(GtkWidget* widget, gpointer number);  // "clicked" (or "toggled", "value-changed")
gboolean dlg_enter_key(GtkWidget* widget, GdkEventKey* event, gpointer data);         // Return in an entry: 999
gboolean tocatecla(GtkWidget* widget, GdkEventKey* event, gpointer data);             // any key in an entry: 999
gboolean msgbox_key_pressed(GtkWidget* widget, GdkEventKey* event, gpointer parent);  // keys of question boxes
gboolean autotimer(gpointer data);  // the 5-second refresh while do_timer is set

// The state of one dialog procedure and the steps every procedure shares:
// building the dialog from the UI definition named after it, installing the
// procedure, running it (or, under a typed menu run with "=r", taking its OK
// path unseen) and putting back what it found when it opened.
class DialogState {
 public:
  int state = 0;  // 0 closed, 1 being built, 2 shown
  GtkBuilder* builder = nullptr;
  GtkWidget* window = nullptr;

  // Builds "<name>.ui" of the resource bundle (top-level object `name`),
  // sets the title, makes it transient for the parent's window, saves
  // dlgptr and Dialog_Now, sets state 1 and installs proc and the window.
  GtkWidget* open(const char* name, DialogFunc proc, const char* title, GtkWidget* parent);
  GtkWidget* object(const char* id) const;  // a widget of the definition by its id (null: none)
  GtkWidget* control(int number) const;     // a control by its number
  // Connects a control's signal to dlg_button_clicked with its number.
  void connect(int number, const char* signal = "clicked") const;
  // The focus to "IDOK", state 2, then the modal run; under a typed menu
  // run with "=r" the flag is cleared and the dialog is not shown, as if OK
  // had been pressed. On OK, read runs while the controls still exist and
  // exvalis becomes 1, else 0.
  // The dialog is closed in either case. Returns exvalis.
  int run(const std::function<void()>& read = {});
  // Puts back dlgptr, state 0, destroys the window, releases the builder,
  // puts back Dialog_Now.
  void close();

 private:
  DialogFunc saved_proc_ = nullptr;
  GtkWidget* saved_dialog_ = nullptr;
};

// The parent that message boxes take when none is given: the dialog shown,
// else the main window.
GtkWidget* default_box_parent();
// The window's own modal message (the interpreter's dialog operation):
// buttons and type as GtkButtonsType and GtkMessageType.
void window_dialog(const char* title, const char* text, int buttons, int type);

// Message boxes (each modal; returns its answer and leaves it in exvalis).
// MsgBox_YesNo, msg_box_ok and message_box (GTK_Message_Box) are in gui.h.
int MsgBox_YesNoCancel(GtkWidget* parent, const char* title, const char* text);  // 1 yes, 0 no, 2 cancel
int MsgBox_YNBAR(GtkWidget* parent, const char* title, const char* text);        // 'y' 'n' 'b' 'a' 'r', 2 cancel
// A box whose text can be selected and copied.
void MsgBox_OK_Selectable(const char* text, const char* title, int width, int height, GtkWidget* parent);
void defaultDialogHelp(GtkWidget* window);  // the keys of the text view and command entry
// A modal dialog with OK and Cancel around a grid (*grid, shown empty; what
// the caller attaches it shows), not yet run.
GtkWidget* grid_dialog(GtkWidget* parent, const char* title, GtkWidget** grid);
// A modal dialog of one text entry, with OK (the default, also Return in the
// entry) and Cancel, not yet run; *entry is its entry, focused.
GtkWidget* entry_dialog(GtkWidget* parent, const char* title, GtkWidget** entry);
// Under a typed menu run with "=r", tells that the item shows something only.
void senseless_autorun();
// Enter presses the Ok button of every dialog from now on, as in any GTK
// program: each dialog that is shown makes its Ok button (response OK) its
// default, lets its entries pass Enter on to it, and keeps its check boxes
// from taking Enter themselves (Space still toggles them).
void press_ok_on_enter_in_dialogs();
// The same for one dialog, as it is shown (a dialog without an Ok button is
// left as it is).
void press_ok_on_enter(GtkWidget* dialog);

// ---------------------------------------------------------------------------
// The file chooser and the about box (file_chooser.cpp)
// ---------------------------------------------------------------------------

constexpr int MAX_MULTIFILES = 128;  // names that one choice of several files may hold
// The name chosen in the single-file modes, ready for a command (held whole).
extern std::string fileis;
// The names chosen in the multiple mode, each ready for a command; filecount
// of them (1 after a single choice, 0 after a cancel or an error).
extern std::vector<std::string> multifiles;
extern int filecount;
extern int warn_before_overwriting_files;  // "w?" asks before a file is overwritten

// Asks for a file: mode "" (or "r") opens one, "w" saves ("w?" asks before
// overwriting), "m" opens several; extension (may be empty) filters the
// files and is given to a saved name. Returns fileis, or in mode "m" the
// first of multifiles; null when cancelled or refused. Every name comes back
// with its blanks as "^", ready to be pasted into a command; a name that the
// interpreter could not read back as it is is refused with a message.
const char* General_Open_File(GtkWidget* parent, const char* mode, const char* extension, const char* title);
// Gives a file name without an extension of its own "." and the extension;
// a name with one keeps it ("&", "*", "|" and ";" become "-" in either case).
void set_file_extension(std::string& name, const char* extension);
void start_in_working_folder(GtkWidget* chooser);  // a file chooser opens in the working folder
void free_all_multifile_names();                   // forgets the names of multifiles; filecount 0
void blanks_in(std::string& text);                 // every blank becomes "^"
// The first character of a file name that the interpreter's file-name
// reader would not read back as it is, in a command (0: none).
int unreadable_file_name_char(const std::string& name);
// A chosen name made ready for a command (the extension given to it when one
// is asked for, blanks as "^"); false, the name untouched and bad naming the
// character, when unreadable_file_name_char refuses it.
bool file_name_for_command(std::string& name, const char* extension, std::string* bad);
// The same for a name chosen in any chooser: a refused name is told to the
// user (naming the character) and false comes back.
bool chosen_name_for_command(std::string& name, const char* extension);
// Stores the names of a multiple choice in multifiles; false (none kept,
// after a message) beyond MAX_MULTIFILES names or for a name refused.
bool collect_multifiles(const std::vector<std::string>& names);
void help_about_activate(GSimpleAction* action, GVariant* parameter, gpointer window);  // Help > About

// ---------------------------------------------------------------------------
// The two-list selection dialog (select_dialog.cpp)
// ---------------------------------------------------------------------------
//
// A caller takes the selection memory (gtkPrepare_selmem) before it opens its
// own dialog, prepares each selection (gtkPrepare_selection, then its presets
// in selectlist), runs StartSelectFun, copies the flags into a scope list
// (taxscopelist, charscopelist, treescopelist) and runs its command with
// use_menuscopes set; it gives the memory back (gtkFree_selmem) when its own
// dialog closes.

extern char** selthingnames;       // the item names (null: items shown by number)
extern int selnumthings;           // the items
extern unsigned char* selectlist;  // per item: 0 not chosen (right), 1 chosen (left), 2 not offered
extern int* tmpcurlist;            // a work array of the selection memory (its start marks the memory)
extern std::string itemname;       // the label nametheitem made
// Switches a caller sets for one call.
extern int ischarselection;           // the items are characters (cleared after every run)
extern int myblockshift;              // first character of the active block (worked out by StartSelectFun)
extern int skip_block_all;            // item 0, the "all" block, is not offered
extern int skip_non_dna_blocks;       // the items are blocks; blocks with other than DNA are not offered
extern int skip_non_landmarks;        // only landmark characters are offered
extern int skip_landmarks_3d;         // landmark characters of three dimensions are not offered
extern int ignore_continuous;         // continuous and landmark characters are not offered
extern int query_block_intersection;  // offer "shared taxa only "; afterwards 1 when it was ticked
extern int select_htus;               // nodes marked in the tree view preset internal nodes
extern int invert_nodsel;             // nodes marked in the tree view preset the items not chosen

int gtkPrepare_selmem();  // takes the selection memory from the arena; 0 (after a message) when it cannot
void gtkFree_selmem();    // gives it back
void gtkPrepare_selection(char** names, int count);  // names (null: numbers) and count; every flag 0
// Runs the dialog ("Select " and the title; the captions over the two
// lists); widget is one of the calling dialog (its parent) or null. The GTK
// response: GTK_RESPONSE_OK (the flags of selectlist set), _CANCEL, or
// _DELETE_EVENT (closed by the frame; the flags as they were).
int StartSelectFun(GtkWidget* widget, const char* title, const char* left, const char* right);
int showSelectItemsDlg(GtkWidget* widget, const char* title, const char* left, const char* right);
void nametheitem(int i);  // itemname becomes the label of item i
// Chooses groups (the selection prepared with the group names): undefined
// groups are not offered; -6 when cancelled (the scope list untouched), else
// -5 with the first count entries of the scope list cleared.
int resetscopelist(int* scopelist, int count, GtkWidget* widget, const char* title, const char* left,
                   const char* right);
// Sets the scope entry of every item (tree, for treescopelist) in a chosen
// group; groupwords are taxgroup or chargroup (unused for trees).
void markselgroups(const uint32_t* groupwords, const unsigned char* chosen, int* scopelist, int count);
GtkListStore* createModel();  // a list of (tick, label, item number)
