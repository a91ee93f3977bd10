// The window operations the interpreter calls, forwarded to the window that
// is installed (the window program's or the headless program's). Without a
// window they do nothing and questions get the answer no.
#include "core/core_private.h"

// The forwarders test one shared pointer and call the matching method on it, so the same call
// works with or without a window. install_window sets that pointer together with two view
// callbacks, and remove_window clears it. The menu and window commands take another path:
// install_window_commands supplies their handlers, and a null handler ends in errmsg instead of
// being passed over in silence.
XolAppWindowClass* gtkAppWindowGlobal = nullptr;

void install_window(XolAppWindowClass* window, void (*delete_last_line)(), void (*focus_main_text)()) {
  gtkAppWindowGlobal = window;
  view_delete_last_line = delete_last_line;
  view_focus_main_text = focus_main_text;
}

void remove_window(XolAppWindowClass* window) {
  // The comparison keeps a late removal of an earlier window from clearing the pointer to the one
  // installed after it.
  if (gtkAppWindowGlobal == window) gtkAppWindowGlobal = nullptr;
  view_delete_last_line = nullptr;
  view_focus_main_text = nullptr;
}

void MsgBox_OK(void*, const char* title, const char* text) {
  if (gtkAppWindowGlobal) gtkAppWindowGlobal->msgBoxOK(title, text);
}
int GTK_Message_Box(const char* title, const char* text, int flags) {
  return gtkAppWindowGlobal ? gtkAppWindowGlobal->messageBox(title, text, flags) : 0;
}
// Without a window GTK_Message_Box returns 0 although nobody was asked. The true given here lets a
// caller tell that 0 from an answer.
bool question_went_unasked() { return !gtkAppWindowGlobal || gtkAppWindowGlobal->answeredUnasked(); }
void gtkLoopPending() {
  if (gtkAppWindowGlobal) gtkAppWindowGlobal->loopPending();
}
void gtkGray_menus() {
  if (gtkAppWindowGlobal) gtkAppWindowGlobal->grayMenus();
}
void enable_tools(int on) {
  if (gtkAppWindowGlobal) gtkAppWindowGlobal->enableTools(on);
}
void allow_window_in_the_back() {
  if (gtkAppWindowGlobal) gtkAppWindowGlobal->allowWindowInTheBack();
}
void reset_autorun_typed_menu() {
  if (gtkAppWindowGlobal) gtkAppWindowGlobal->resetAutorunTypedMenu();
}
void xol_app_window_destroy() {
  if (gtkAppWindowGlobal) gtkAppWindowGlobal->destroy();
}
void do_big_xol_icon(int flag) {
  if (gtkAppWindowGlobal) gtkAppWindowGlobal->bigIcon(flag);
}
void back_from_tree_viewing() {
  if (gtkAppWindowGlobal) gtkAppWindowGlobal->backFromTreeViewing();
}
void update_buffer_searches(int final, const char* text) {
  if (gtkAppWindowGlobal) gtkAppWindowGlobal->updateBufferSearches(final, text);
}
void gtk_view_buffer_refresh() {
  if (gtkAppWindowGlobal) gtkAppWindowGlobal->refresh();
}

CommandHandler window_menu_command = nullptr;
CommandHandler window_window_command = nullptr;

void install_window_commands(CommandHandler menu, CommandHandler window) {
  window_menu_command = menu;
  window_window_command = window;
}

void menucom() {
  // The call below relies on errmsg not returning, since the handler is null in that case.
  if (!window_menu_command) errmsg("Command", current_command, "needs the program's window: there are no menus here");
  window_menu_command();
}
void windowcom() {
  if (!window_window_command) errmsg("Command", current_command, "needs the program's window: there is no window here");
  window_window_command();
}
