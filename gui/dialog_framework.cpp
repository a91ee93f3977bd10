// The dialog framework: the state that every dialog procedure shares, the
// signal handlers that turn widget events into messages for the current
// procedure, the building of a dialog from its UI definition, and the message
// boxes through which the interpreter and the dialogs inform the user and ask
// questions.
#include <algorithm>
#include <cctype>
#include <utility>

#include "core/core.h"
#include "gui/dialogs.h"
#include "gui/gui.h"
#include "gui/main_window.h"

DialogFunc dlgptr = nullptr;
GtkWidget* Dialog_Now = nullptr;
int exvalis = 0;
std::string dlg_txt_ptr;
int autorun_typed_menu = 0;
int react_to_keys_in_dialogs = 1;
GdkEventKey myevpt{};
std::string nujunk;
int do_timer = 0;

namespace {

// Text for a label: UTF-8 passes as it is; a text that is not (a name read
// in a single-byte code page) is shown as its characters.
std::string label_text(const std::string& text) {
  if (g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr)) return text;
  return display_utf8(text.c_str());
}

// Whether the key answers the question box shown now: Return, keypad Enter
// and the space press its focused button, Escape closes it, and a letter of
// its key table answers while the boxes answer to keys.
bool key_answers_question(guint keyval);

// Remembers a key event for the procedures (which read its key value).
void remember_key(const GdkEventKey* event) {
  myevpt = *event;
  myevpt.window = nullptr;  // not owned here; only the key fields are read
  myevpt.string = nullptr;
  myevpt.length = 0;
}

GtkWindow* toplevel_window(GtkWidget* widget) {
  if (!widget) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Signal handlers
// ---------------------------------------------------------------------------

void dlg_button_clicked(GtkWidget*, gpointer number) {
  if (dlgptr) dlgptr(dialog_message(GPOINTER_TO_INT(number)), nullptr);
}

gboolean dlg_enter_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  remember_key(event);
  if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter) return FALSE;
  if (dlgptr) dlgptr(dialog_message(MSG_ENTER), static_cast<GtkWidget*>(data));
  return TRUE;
}

gboolean tocatecla(GtkWidget*, GdkEventKey* event, gpointer) {
  remember_key(event);
  if (dlgptr) dlgptr(dialog_message(MSG_ENTER), nullptr);
  return FALSE;
}

gboolean msgbox_key_pressed(GtkWidget*, GdkEventKey* event, gpointer parent) {
  // A key typed on over the question goes to the command entry, where it
  // waits until the command that asks has ended: a key of a run of typing,
  // and a key that would answer nothing. Only a key on its own answers.
  const bool typed_on = types_into_entry(event) && (inside_typing_run(event) || !key_answers_question(event->keyval));
  note_key(event);
  if (typed_on) {
    hold_key(event);
    return TRUE;
  }
  // The key is the box's: the next one stands on its own.
  end_typing_run();
  if (!react_to_keys_in_dialogs) return FALSE;
  remember_key(event);
  // Tab moves the focus and Return activates the focused button, as usual.
  switch (event->keyval) {
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
    case GDK_KEY_KP_Tab:
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      return FALSE;
    default:
      break;
  }
  if (dlgptr) dlgptr(dialog_message(MSG_KEY), static_cast<GtkWidget*>(parent));
  return TRUE;
}

gboolean autotimer(gpointer) {
  if (!do_timer) return FALSE;
  if (dlgptr) dlgptr(dialog_message(MSG_TIMER), nullptr);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Building and running a dialog
// ---------------------------------------------------------------------------

GtkWidget* DialogState::open(const char* name, DialogFunc proc, const char* title, GtkWidget* parent) {
  builder = gtk_builder_new();
  GError* error = nullptr;
  const std::string path = std::string("/org/xol/gxol/ui/") + name + ".ui";
  if (!gtk_builder_add_from_resource(builder, path.c_str(), &error)) {
    // A definition missing from the bundle is a fault of the build.
    g_critical("The dialog %s cannot be built: %s", name, error ? error->message : "?");
    g_clear_error(&error);
  } else {
    gtk_builder_connect_signals(builder, nullptr);
    GObject* top = gtk_builder_get_object(builder, name);
    if (top && GTK_IS_WINDOW(top)) window = GTK_WIDGET(g_object_ref(top));
  }
  if (window) {
    gtk_window_set_title(GTK_WINDOW(window), title ? title : "");
    if (GtkWindow* above = toplevel_window(parent)) gtk_window_set_transient_for(GTK_WINDOW(window), above);
  }
  saved_proc_ = dlgptr;
  saved_dialog_ = Dialog_Now;
  state = 1;
  dlgptr = proc;
  Dialog_Now = window;
  return window;
}

GtkWidget* DialogState::object(const char* id) const {
  if (!builder) return nullptr;
  GObject* o = gtk_builder_get_object(builder, id);
  return o && GTK_IS_WIDGET(o) ? GTK_WIDGET(o) : nullptr;
}

GtkWidget* DialogState::control(int number) const { return object(std::to_string(number).c_str()); }

void DialogState::connect(int number, const char* signal) const {
  if (GtkWidget* w = control(number))
    g_signal_connect(w, signal, G_CALLBACK(dlg_button_clicked), GINT_TO_POINTER(number));
}

int DialogState::run(const std::function<void()>& read) {
  if (GtkWidget* ok = object("IDOK")) gtk_widget_grab_focus(ok);
  state = 2;
  int response = GTK_RESPONSE_CANCEL;
  if (autorun_typed_menu) {
    autorun_typed_menu = 0;
    response = GTK_RESPONSE_OK;
  } else if (window) {
    response = gtk_dialog_run(GTK_DIALOG(window));
  }
  if (response == GTK_RESPONSE_OK && window) {
    if (read) read();
    exvalis = 1;
  } else {
    exvalis = 0;
  }
  close();
  return exvalis;
}

void DialogState::close() {
  dlgptr = saved_proc_;
  state = 0;
  if (window) {
    gtk_widget_destroy(window);
    g_object_unref(window);
    window = nullptr;
  }
  if (builder) g_object_unref(builder);
  builder = nullptr;
  Dialog_Now = saved_dialog_;
  saved_proc_ = nullptr;
  saved_dialog_ = nullptr;
}

GtkWidget* default_box_parent() { return Dialog_Now ? Dialog_Now : GTK_WIDGET(main_window()); }

void window_dialog(const char* title, const char* text, int buttons, int type) {
  if (gtkAppWindowGlobal) gtkAppWindowGlobal->dialog(title, text, buttons, type);
}

namespace {

void pass_enter_to_default(GtkWidget* w, gpointer) {
  if (GTK_IS_ENTRY(w)) gtk_entry_set_activates_default(GTK_ENTRY(w), TRUE);
  if (GTK_IS_TOGGLE_BUTTON(w)) gtk_widget_set_receives_default(w, FALSE);
  if (GTK_IS_CONTAINER(w)) gtk_container_forall(GTK_CONTAINER(w), pass_enter_to_default, nullptr);
}

gboolean dialog_shown(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  GObject* shown = static_cast<GObject*>(g_value_get_object(&values[0]));
  if (GTK_IS_DIALOG(shown)) press_ok_on_enter(GTK_WIDGET(shown));
  return TRUE;  // stays for every dialog to come
}

}  // namespace

void press_ok_on_enter(GtkWidget* dialog) {
  if (!GTK_IS_DIALOG(dialog)) return;
  GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  if (!ok) return;
  gtk_widget_set_can_default(ok, TRUE);
  gtk_window_set_default(GTK_WINDOW(dialog), ok);
  gtk_container_forall(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), pass_enter_to_default, nullptr);
}

void press_ok_on_enter_in_dialogs() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, dialog_shown, nullptr, nullptr);
}

void senseless_autorun() {
  if (autorun_typed_menu) joinem("             Note: this option changes nothing when used with \"=r\"\n");
}

// ---------------------------------------------------------------------------
// The one-button box
// ---------------------------------------------------------------------------

namespace {

// A key that types text in a box over the main window closes the box and
// goes to the command entry, so that a command typed while the box is up (an
// error comes while the user types on) is not lost. Return, Escape and Tab,
// and keys with Control or Alt, keep their meaning in the box. The keys typed
// on are held for the entry (hold_key) from the first one until the command
// that raised the box has ended. Such a box does not take the keyboard from
// the main window when it shows (the keys reach it through its modal grab),
// and it goes only once the main window has the keyboard: a key typed while
// no window has it would be lost.
struct TypingOver {
  GtkWidget* box = nullptr;
  bool typing = false;      // a key has typed over the box
  guint focus_wait = 0;     // the wait for the main window to have the keyboard
  gint64 waited_since = 0;  // when the wait began (monotonic microseconds)
};

// Whether the main window has the keyboard now.
bool main_window_has_keyboard() {
  GtkWindow* main = main_window();
  return !main || gtk_window_is_active(main);
}

void end_box_run(TypingOver* t) {
  if (t->box) gtk_dialog_response(GTK_DIALOG(t->box), GTK_RESPONSE_CANCEL);
}

gboolean wait_for_keyboard(gpointer data) {
  auto* t = static_cast<TypingOver*>(data);
  constexpr gint64 AT_MOST = 2 * G_USEC_PER_SEC;  // a window manager that never hands it over
  if (!main_window_has_keyboard() && g_get_monotonic_time() - t->waited_since < AT_MOST) return G_SOURCE_CONTINUE;
  t->focus_wait = 0;
  end_box_run(t);
  return G_SOURCE_REMOVE;
}

void stop_watching(TypingOver* t) {
  if (t->focus_wait) g_source_remove(t->focus_wait);
  t->focus_wait = 0;
}

gboolean box_key_types_into_entry(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* t = static_cast<TypingOver*>(data);
  note_key(event);
  if (t->typing) {
    hold_key(event);
    return TRUE;
  }
  if (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK)) return FALSE;
  const gunichar c = gdk_keyval_to_unicode(event->keyval);
  if (!c || !g_unichar_isprint(c)) return FALSE;
  t->typing = true;
  hold_key(event);
  // The box lets go of the keyboard: keys that reach the main window from
  // now on are held there. The main window is asked to take the keyboard
  // if the box has it, and the box closes once the main window has it.
  gtk_window_set_modal(GTK_WINDOW(t->box), FALSE);
  if (!main_window_has_keyboard()) gtk_window_present_with_time(main_window(), event->time);
  t->waited_since = g_get_monotonic_time();
  if (wait_for_keyboard(t) == G_SOURCE_CONTINUE) t->focus_wait = g_timeout_add(10, wait_for_keyboard, t);
  return TRUE;
}

// A box as wide as the window manager needs to show its whole title beside
// the buttons of its frame (a title bar's font is often larger and bolder than
// the box's own), and never narrower than the one-button box.
void leave_room_for_title(GtkWidget* box, const char* title) {
  if (!box || !title) return;
  PangoLayout* layout = gtk_widget_create_pango_layout(box, title);
  int width = 0;
  pango_layout_get_pixel_size(layout, &width, nullptr);
  g_object_unref(layout);
  gtk_widget_set_size_request(box, std::max(300, width * 3 / 2 + 160), -1);
}

// The one-button box connects no message handlers: a message that reaches
// it while it is shown is ignored. Each opening keeps its own state, so that
// a box can open while another waits.
bool box_text_is_table = false;  // the next box shows a table of keys: lines left-aligned, not wrapped

void JustOkFunc(DialogMsg msg, GtkWidget* parent) {
  if (!msg.opening()) return;
  const bool table = box_text_is_table;
  box_text_is_table = false;
  const bool over_main_window = !Dialog_Now && main_window();
  DialogState box;
  box.open("dialog_Just_OK", JustOkFunc, msg.title, parent);
  leave_room_for_title(box.window, msg.title);
  TypingOver typing_over;
  typing_over.box = box.window;
  if (over_main_window && box.window) {
    g_signal_connect(box.window, "key-press-event", G_CALLBACK(box_key_types_into_entry), &typing_over);
    gtk_window_set_focus_on_map(GTK_WINDOW(box.window), FALSE);
  }
  if (GtkWidget* label = box.object("user_message")) {
    gtk_label_set_text(GTK_LABEL(label), label_text(dlg_txt_ptr).c_str());
    // The columns of a table of keys line up only when every line starts
    // at the left edge.
    if (table) {
      gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_LEFT);
      gtk_label_set_xalign(GTK_LABEL(label), 0);
      gtk_label_set_line_wrap(GTK_LABEL(label), FALSE);
    }
  }
  if (GtkWidget* ok = box.object("IDOK")) gtk_widget_grab_focus(ok);
  box.state = 2;
  if (autorun_typed_menu)
    autorun_typed_menu = 0;
  else if (box.window)
    gtk_dialog_run(GTK_DIALOG(box.window));
  stop_watching(&typing_over);
  exvalis = 1;
  box.close();
}

// ---------------------------------------------------------------------------
// Question boxes
// ---------------------------------------------------------------------------

// What tells the three question boxes apart: their definition, their
// procedure, the answer of each button and of each key, and the answer when
// the box is closed by its frame (the Escape answer).
struct QuestionKind {
  const char* name;
  DialogFunc proc;
  std::vector<std::pair<const char*, int>> buttons;
  std::vector<std::pair<unsigned, int>> keys;
  int escape;
  bool hide_cancel;
};

// One open question box. Boxes nest (a box can open while another waits, for
// instance from a timer), so each call keeps its own record and the
// innermost is the one that messages reach.
struct OpenQuestion {
  const QuestionKind* kind = nullptr;
  DialogState dialog;
  int answer = 0;
  bool answered = false;
  OpenQuestion* outer = nullptr;
};
OpenQuestion* innermost_question = nullptr;

void YesNoFunc(DialogMsg msg, GtkWidget* parent);
void YesNoCancelFunc(DialogMsg msg, GtkWidget* parent);
void YnbarFunc(DialogMsg msg, GtkWidget* parent);

const QuestionKind yes_no = {
    "dialog_YesNo", YesNoFunc, {{"IDOK", 1}, {"IDNO", 0}}, {{'y', 1}, {'n', 0}, {GDK_KEY_Escape, 0}}, 0, false};
const QuestionKind yes_no_cancel = {"dialog_YesNoCancel",
                                    YesNoCancelFunc,
                                    {{"IDOK", 1}, {"IDNO", 0}, {"CANCEL", 2}},
                                    {{'y', 1}, {'n', 0}, {GDK_KEY_Escape, 2}},
                                    2,
                                    false};
const QuestionKind six_way = {"dialog_YNBAR",
                              YnbarFunc,
                              {{"IDOK", 'y'}, {"IDNO", 'n'}, {"BOTH", 'b'}, {"ACCEPT", 'a'}, {"REJECT", 'r'}},
                              {{'y', 'y'}, {'n', 'n'}, {GDK_KEY_Escape, 2}, {'b', 'b'}, {'a', 'a'}, {'r', 'r'}},
                              2,
                              true};

bool key_answers_question(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_space:
    case GDK_KEY_Escape:
      return true;
    default:
      break;
  }
  if (!react_to_keys_in_dialogs || !innermost_question) return false;
  const guint key = gdk_keyval_to_lower(keyval);
  for (const auto& entry : innermost_question->kind->keys)
    if (entry.first == key) return true;
  return false;
}

// The answers travel as the buttons' control numbers.
void connect_answer(GtkWidget* button, int answer) {
  g_signal_connect(button, "clicked", G_CALLBACK(dlg_button_clicked), GINT_TO_POINTER(answer));
}

// Opens the box, asks, and closes it; exvalis holds the answer.
void ask_question(const QuestionKind& kind, const char* title, GtkWidget* parent) {
  OpenQuestion q;
  q.kind = &kind;
  q.outer = innermost_question;
  innermost_question = &q;
  DialogState& d = q.dialog;
  d.open(kind.name, kind.proc, title, parent);
  leave_room_for_title(d.window, title);
  if (GtkWidget* label = d.object("user_message"))
    gtk_label_set_text(GTK_LABEL(label), label_text(dlg_txt_ptr).c_str());
  for (const auto& [id, answer] : kind.buttons)
    if (GtkWidget* button = d.object(id)) connect_answer(button, answer);
  if (kind.hide_cancel)
    if (GtkWidget* cancel = d.object("CANCEL")) gtk_widget_hide(cancel);
  if (d.window) g_signal_connect(d.window, "key-press-event", G_CALLBACK(msgbox_key_pressed), parent);
  if (GtkWidget* ok = d.object("IDOK")) gtk_widget_grab_focus(ok);
  d.state = 2;
  if (autorun_typed_menu) {
    // Unseen: the answer is what exvalis holds.
    autorun_typed_menu = 0;
    q.answer = exvalis;
  } else {
    if (d.window) gtk_dialog_run(GTK_DIALOG(d.window));
    // Closed by its frame (or Escape while keys are off): the Escape answer.
    if (!q.answered) q.answer = kind.escape;
  }
  exvalis = q.answer;
  d.close();
  innermost_question = q.outer;
}

// A message to the innermost box: a button's answer, or a key mapped by the
// box's key table (keys it does not list leave the box open).
void answer_question(const QuestionKind& kind, int number) {
  OpenQuestion* q = innermost_question;
  if (!q || q->kind != &kind || q->dialog.state != 2 || q->answered) return;
  int answer = number;
  if (number == MSG_KEY) {
    int key = static_cast<int>(myevpt.keyval);
    if (key >= -128 && key <= 255) key = std::tolower(key & 0xff);
    bool known = false;
    for (const auto& [k, a] : kind.keys)
      if (static_cast<int>(k) == key) {
        answer = a;
        known = true;
        break;
      }
    if (!known) return;
  }
  q->answer = answer;
  q->answered = true;
  if (q->dialog.window) gtk_dialog_response(GTK_DIALOG(q->dialog.window), GTK_RESPONSE_OK);
}

void question_proc(const QuestionKind& kind, DialogMsg msg, GtkWidget* parent) {
  if (msg.opening())
    ask_question(kind, msg.title, parent);
  else
    answer_question(kind, msg.number);
}

void YesNoFunc(DialogMsg msg, GtkWidget* parent) { question_proc(yes_no, msg, parent); }
void YesNoCancelFunc(DialogMsg msg, GtkWidget* parent) { question_proc(yes_no_cancel, msg, parent); }
void YnbarFunc(DialogMsg msg, GtkWidget* parent) { question_proc(six_way, msg, parent); }

int open_box(DialogFunc proc, GtkWidget* parent, const char* title, const char* text) {
  dlg_txt_ptr = text ? text : "";
  proc(dialog_opening(title), parent ? parent : default_box_parent());
  return exvalis;
}

}  // namespace

// ---------------------------------------------------------------------------
// The message-box functions
// ---------------------------------------------------------------------------

int msg_box_ok(const char* title, const char* text) { return open_box(JustOkFunc, nullptr, title, text); }

// Shown through the window's operations when a window is installed, as
// every other message box, so that a window other than the GTK one (a
// recording window) gets it too.
int msg_box_keys(const char* title, const char* text) {
  box_text_is_table = true;
  if (gtkAppWindowGlobal) {
    MsgBox_OK(nullptr, title, text);
    box_text_is_table = false;
    return exvalis;
  }
  return open_box(JustOkFunc, nullptr, title, text);
}

int MsgBox_YesNo(GtkWidget* parent, const char* title, const char* text) {
  return open_box(YesNoFunc, parent, title, text);
}

int MsgBox_YesNoCancel(GtkWidget* parent, const char* title, const char* text) {
  return open_box(YesNoCancelFunc, parent, title, text);
}

int MsgBox_YNBAR(GtkWidget* parent, const char* title, const char* text) {
  return open_box(YnbarFunc, parent, title, text);
}

int message_box(const char* title, const char* text, int flags) {
  if (flags & 1)
    title = "ERROR";
  else if (flags & 8)
    title = "WARNING";
  else if (flags & 0x20)
    title = "Please answer...";
  if (flags & 2) return MsgBox_YesNo(nullptr, title, text);
  if (flags & 0x10) return MsgBox_YesNoCancel(nullptr, title, text);
  if (flags & 0x40) {
    const int answer = MsgBox_YNBAR(nullptr, title, text);
    return answer == 'y' ? 1 : answer == 'n' ? 0 : answer;
  }
  msg_box_ok(title, text);
  return 1;
}

void MsgBox_OK_Selectable(const char* text, const char* title, int width, int height, GtkWidget* parent) {
  GtkWidget* dialog = gtk_dialog_new_with_buttons(
      title ? title : "", toplevel_window(parent),
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), "_Ok", GTK_RESPONSE_OK, nullptr);
  gtk_window_set_default_size(GTK_WINDOW(dialog), width, height);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  GtkWidget* view = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
  gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), TRUE);
  gtk_container_add(GTK_CONTAINER(scroller), view);
  gtk_box_pack_start(GTK_BOX(box), scroller, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), box, TRUE, TRUE, 0);
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(buffer, &end);
  const std::string utf8 = display_utf8(text ? text : "");
  gtk_text_buffer_insert(buffer, &end, utf8.c_str(), static_cast<gint>(utf8.size()));
  gtk_widget_show_all(dialog);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

void defaultDialogHelp(GtkWidget*) {
  window_dialog("Text buffer/Command keys",
                "\n\n   F3/Shif+F3\t    move down/up among several Ctrl+F matches\n"
                "   Home      \t    move to beginning of text buffer\n"
                "   Ctrl+F    \t    search on text buffer\n"
                "   Ctrl+R    \t    search on command history and move among matches\n"
                "   Ctrl+wheel\t    modify font size of text buffer\n"
                "   End       \t    move to the bottom of text buffer\n"
                "   Enter     \t    move focus to command entry\n"
                "   ESC       \t    after Ctrl+F or Ctrl+R, go back to command entry mode\n\n",
                GTK_BUTTONS_CLOSE, GTK_MESSAGE_INFO);
}

GtkWidget* grid_dialog(GtkWidget* parent, const char* title, GtkWidget** grid) {
  GtkWidget* dialog = gtk_dialog_new_with_buttons(title, parent ? GTK_WINDOW(gtk_widget_get_toplevel(parent)) : nullptr,
                                                  GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                                  "_Cancel", GTK_RESPONSE_CANCEL, "_Ok", GTK_RESPONSE_OK, nullptr);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(box), 8);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), box, FALSE, FALSE, 0);
  *grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(*grid), 4);
  gtk_grid_set_column_spacing(GTK_GRID(*grid), 4);
  gtk_box_pack_start(GTK_BOX(box), *grid, FALSE, FALSE, 0);
  gtk_widget_show_all(box);
  return dialog;
}

GtkWidget* entry_dialog(GtkWidget* parent, const char* title, GtkWidget** entry) {
  GtkWidget* grid = nullptr;
  GtkWidget* dialog = grid_dialog(parent, title, &grid);
  gtk_window_set_default_size(GTK_WINDOW(dialog), 250, 60);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  *entry = gtk_entry_new();
  gtk_widget_set_size_request(*entry, 260, -1);
  gtk_entry_set_activates_default(GTK_ENTRY(*entry), TRUE);
  gtk_grid_attach(GTK_GRID(grid), *entry, 0, 0, 1, 1);
  gtk_widget_show(*entry);
  gtk_widget_grab_focus(*entry);
  return dialog;
}
