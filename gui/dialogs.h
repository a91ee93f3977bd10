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
  // State 2, then the modal run; under a typed menu run with "=r" the flag is
  // cleared and the dialog is not shown, as if OK had been pressed. On OK,
  // read runs while the controls still exist and exvalis becomes 1, else 0.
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
// A box whose text (WINDOWS-1252) can be selected and copied.
void MsgBox_OK_Selectable(const char* text, const char* title, int width, int height, GtkWidget* parent);
void defaultDialogHelp(GtkWidget* window);  // the keys of the text view and command entry
// Under a typed menu run with "=r", tells that the item shows something only.
void senseless_autorun();
