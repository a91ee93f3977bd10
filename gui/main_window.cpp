// The window program and its one main window: the application object, the
// window built from its template, the start-up work of the command line, the
// window operations through which the interpreter reaches the screen, and the
// end of the window (settings written, the close question).
#include "gui/main_window.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "gui/dialogs.h"
#include "gui/drawing/tree_format.h"
#include "gui/gui.h"
#include "gui/parameter_dialogs.h"
#include "gui/viewers/box_tree.h"
#include "gui/viewers/landmark_viewer.h"
#include "gui/viewers/tree_tags_viewing.h"
#include "gui/viewers/tree_view.h"
#include "output/diagnostics.h"
#include "output/output.h"
#include "program/program.h"
#include "trees/tree_store.h"
#include "trees/trees.h"

namespace {

GtkApplicationWindowClass* parent_class = nullptr;
XolWindow* window_global = nullptr;  // the one main window

XolWindow* as_window(gpointer p) { return reinterpret_cast<XolWindow*>(p); }

// ---------------------------------------------------------------------------
// The interpreter's window operations, forwarded to the main window
// ---------------------------------------------------------------------------

unsigned xol_app_window_getKeyPressed(XolWindow* w) {
  const unsigned key = w->st->last_key;
  w->st->last_key = 0;
  return key;
}

// Menu states and then the status line, after every command.
void xol_app_window_refresh(XolWindow*) {
  gray_menus_now();
  gtkUpdateStatus();
}

int xol_app_window_dialog(XolWindow* w, const char* title, const char* text, GtkButtonsType buttons,
                          GtkMessageType type) {
  GtkWidget* dialog =
      gtk_message_dialog_new(GTK_WINDOW(w), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                             buttons, "%s", text ? text : "");
  gtk_window_set_title(GTK_WINDOW(dialog), title ? title : "");
  if (buttons == GTK_BUTTONS_YES_NO) gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return response;
}

bool allowed_in_the_back = false;

void allow_in_the_back() {
  if (allowed_in_the_back) return;
  allowed_in_the_back = true;
  if (window_global) gtk_window_set_keep_above(GTK_WINDOW(window_global), FALSE);
}

// Writes the settings file, once (the command history is written as the
// commands are typed).
void save_at_the_end(XolWindow* w) {
  if (w->st->saved) return;
  w->st->saved = true;
  save_guixol_history();
  save_treestory(personal_treestory().c_str());
}

// The interpreter's face of the main window. Every operation does nothing
// once the window is gone (a command may still be running when it closes).
class WindowAdapter : public XolAppWindowClass {
 public:
  int getKeyPressed() override {
    return window_global ? static_cast<int>(xol_app_window_getKeyPressed(window_global)) : 0;
  }
  void refresh() override {
    if (window_global) xol_app_window_refresh(window_global);
  }
  void dialog(const char* title, const char* text, int buttons, int mode) override {
    if (window_global)
      xol_app_window_dialog(window_global, title, text, static_cast<GtkButtonsType>(buttons),
                            static_cast<GtkMessageType>(mode));
  }
  void updateBufferSearches(int final, const char* text) override {
    if (window_global) xol_app_window_updateBufferSearches(window_global, final, text);
  }
  void updateBuffer(const char* text) override {
    if (window_global) xol_app_window_updateBuffer(window_global, text);
  }
  void clearBuffer() override {
    if (window_global) xol_app_window_clearBuffer(window_global);
  }
  int isEmptyBuffer() override { return window_global ? xol_app_window_isEmptyBuffer(window_global) : 1; }
  int countBufferLines() override { return window_global ? xol_app_window_countBufferLines(window_global) : 0; }
  void msgBoxOK(const char* title, const char* text) override {
    if (window_global) msg_box_ok(title, text);
  }
  int messageBox(const char* title, const char* text, int flags) override {
    return window_global ? message_box(title, text, flags) : 0;
  }
  void loopPending() override { drain_pending_events(); }
  void grayMenus() override {
    if (window_global) xol_app_window_refresh(window_global);
  }
  void enableTools(int on) override {
    if (window_global) enable_tools_now(on);
  }
  void allowWindowInTheBack() override { allow_in_the_back(); }
  // Typed menus keep their automatic-run state with the menus; nothing of
  // the main window's to reset.
  void resetAutorunTypedMenu() override {}
  void destroy() override {
    if (window_global) save_at_the_end(window_global);
  }
  void bigIcon(int welcome) override {
    if (window_global) show_banner(window_global, welcome);
  }
  void backFromTreeViewing() override { viewer_back_from_tree_viewing(); }
  void commandRunning(bool on) override {
    if (window_global) command_running(window_global, on);
  }
};

WindowAdapter adapter;

// ---------------------------------------------------------------------------
// Template callbacks and signal handlers of the window
// ---------------------------------------------------------------------------

// Every key pressed anywhere in the window is remembered for the interrupt
// poll; in tree-view mode the tree viewer takes it, else the text view's key
// handling does and the key goes on to the focused widget.
gboolean on_win_key_press_event(GtkWidget*, GdkEventKey* event, gpointer data) {
  XolWindow* w = as_window(data);
  const bool handed_on = reinterpret_cast<const GdkEvent*>(event) == w->st->handed_on;
  const bool typing = inside_typing_run(event);
  if (!handed_on) note_key(event);
  if (w->st->running && !treemode && !handed_on) {
    // While a command runs, a search key that stands on its own is for the
    // command and types nothing; every other key types on in the entry, and
    // the line waits there until the command has ended.
    if (!typing && is_search_key(event)) {
      w->st->last_key = event->keyval;
      end_typing_run();
      return TRUE;
    }
    if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter || must_hold(event)) {
      hold_key(event);
      return TRUE;
    }
    if (types_into_entry(event) && !gtk_widget_is_focus(w->entryCommand))
      gtk_entry_grab_focus_without_selecting(GTK_ENTRY(w->entryCommand));
    return FALSE;
  }
  w->st->last_key = event->keyval;
  // While keys typed over a message box wait for the entry, the keys that
  // follow them wait too, so that none is lost or comes before them.
  if (must_hold(event)) {
    hold_key(event);
    return TRUE;
  }
  if (treemode) {
    drawingAreaKeyPress(event, GTK_WIDGET(w));
    return TRUE;
  }
  TextBufferKeyPress(event, w);
  return FALSE;
}

gboolean on_delete_event(GtkWidget* widget, GdkEvent*, gpointer) {
  // The question first: a user who stays keeps the open tree file, and the
  // saves that follow go on in it.
  if (warning && MsgBox_YesNo(widget, "Exiting from XOL", "Are you sure you want to exit?") != 1) return TRUE;
  // An open parenthetical tree file is ended, so that it stays readable.
  if (treefile && tsavemode) {
    const std::string failure = end_tree_file(";\nproc/;\n");
    if (!failure.empty()) msg_box_ok("Error", failure.c_str());
  }
  return FALSE;
}

void on_window_destroy(GtkWidget*, gpointer data) {
  XolWindow* w = as_window(data);
  save_at_the_end(w);
  if (window_global == w) {
    window_global = nullptr;
    remove_window(&adapter);
  }
}

void on_lines_changed(gpointer, gpointer data) { refreshLinesInfo(as_window(data)); }

// After an interrupt (or an Escape taken by a listing) the keyboard goes to
// the command entry, where the user types on: the text view takes no typing.
// (While a command runs the entry stays live: what is typed waits in it.)
void focus_main_text() {
  if (window_global) gtk_entry_grab_focus_without_selecting(GTK_ENTRY(window_global->entryCommand));
}

// ---------------------------------------------------------------------------
// The GObject type
// ---------------------------------------------------------------------------

void xol_app_window_init(GTypeInstance* instance, gpointer) {
  XolWindow* w = as_window(instance);
  // Numbers are written with a decimal point whatever the user's locale.
  if (!std::setlocale(LC_NUMERIC, "en_US.UTF-8")) std::setlocale(LC_NUMERIC, "C");
  w->st = new WindowState;
  w->st->font_description = pango_font_description_new();
  const char* home = std::getenv("HOME");
  w->st->home = home ? home : "";
  w->st->history_file = w->st->home.empty() ? ".xol_command_history" : w->st->home + "/.xol_command_history";
  gtk_widget_init_template(GTK_WIDGET(w));
  w->text_buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w->textView));
  w->css_provider = gtk_css_provider_new();
  read_command_history(w);
}

void add_recent_files_menu(XolWindow* w) {
  GtkRecentManager* manager = gtk_recent_manager_get_default();
  GtkWidget* menu = gtk_recent_chooser_menu_new_for_manager(manager);
  GtkRecentChooser* chooser = GTK_RECENT_CHOOSER(menu);
  gtk_recent_chooser_menu_set_show_numbers(GTK_RECENT_CHOOSER_MENU(menu), TRUE);
  gtk_recent_chooser_set_sort_type(chooser, GTK_RECENT_SORT_MRU);
  gtk_recent_chooser_set_show_icons(chooser, FALSE);
  GtkRecentFilter* filter = gtk_recent_filter_new();
  for (const char* pattern : {"*.xol", "*.run", "*.tre", "*.dat"}) gtk_recent_filter_add_pattern(filter, pattern);
  gtk_recent_chooser_set_filter(chooser, filter);
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(w->menuItemRecent), menu);
  g_signal_connect(menu, "item-activated", G_CALLBACK(+[](GtkRecentChooser* c, gpointer) {
                     gchar* uri = gtk_recent_chooser_get_current_uri(c);
                     if (uri) run_recent_file(uri);
                     g_free(uri);
                   }),
                   nullptr);
  GtkLoadRecentIcons();
}

void xol_app_window_constructed(GObject* object) {
  G_OBJECT_CLASS(parent_class)->constructed(object);
  XolWindow* w = as_window(object);
  // 1. The menu actions and the tool-bar actions.
  g_action_map_add_action_entries(G_ACTION_MAP(w), menuEntries, menuEntriesCount, w);
  g_action_map_add_action_entries(G_ACTION_MAP(w), fileMenuEntries, fileMenuEntriesCount, w);
  GSimpleActionGroup* tools = g_simple_action_group_new();
  g_action_map_add_action_entries(G_ACTION_MAP(tools), toolBarEntries, toolBarEntriesCount, w);
  gtk_widget_insert_action_group(GTK_WIDGET(w), "win_tool", G_ACTION_GROUP(tools));
  g_object_unref(tools);
  // 2. The line counter follows the scroller and the window's size.
  GtkAdjustment* vadj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(w->scrolledWindow));
  g_signal_connect(vadj, "value-changed", G_CALLBACK(on_lines_changed), w);
  g_signal_connect(w, "check-resize", G_CALLBACK(on_lines_changed), w);
  // 3-5. The interpreter: this window is its screen.
  window_global = w;
  install_window(&adapter, delete_last_view_line, focus_main_text);
  press_ok_on_enter_in_dialogs();
  start_program();
  install_user_dialogs();
  initialize_winbufsiz(250);
  set_program_name("xol");
  gtkXol(";");
  timeset(&progstartime);
  show_banner(w, 1);
  set_alerts(true, true);
  // 6. Check marks of the items that start on, then the menu states.
  sensitive(1, "file", "file_command", 1);
  sensitive(1, "settings", "settings_tools", 1);
  xol_app_window_refresh(w);
  // 7. The text view scrolls to this mark at the end of its text.
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(w->text_buffer, &end);
  gtk_text_buffer_create_mark(w->text_buffer, "scroll", &end, TRUE);
  // 8. Recent files.
  add_recent_files_menu(w);
  // 9. The tree drawing area, hidden until trees are viewed.
  gtk_widget_hide(w->scrolledWindowDraw);
  g_signal_connect(w->drawingArea, "draw", G_CALLBACK(on_drawingArea_draw), w);
  initialize_user_colors();
  initialize_color_map();
  // A colour written in a node label takes the branch width of the drawings.
  output_hooks.branch_width = [] { return drawing_variables.bthick; };
  // tplot > and tplot < write and read the tree-format file of the drawings.
  output_hooks.save_treestory = [](const char* file) { save_treestory(file); };
  output_hooks.read_treestory = [](const char* file) { read_treestory(file); };
  // The tags shown as colours go to the tree viewers.
  output_hooks.tags_as_colors = tags_as_colors_in_viewer;
  // Trees drawn as text are shown in the box-tree viewer first.
  output_hooks.box_tree_viewer = [](const int* tree, int node, int pick) {
    return ShowBoxTreeGtk(the_window(), tree, node, pick);
  };
  // The landmark mappings show their maps in the landmark viewer.
  install_landmark_viewer();
  // 10. The settings file and the tree-format file.
  retrieve_guixol_history();
  // 11. The text view's font.
  load_font_rule(w);
  // 12. The drawing area's pointer events go to the tree viewer.
  g_signal_connect(w->drawingArea, "button-press-event", G_CALLBACK(on_drawingArea_buttonPress), w);
  g_signal_connect(w->drawingArea, "scroll-event", G_CALLBACK(on_drawingArea_MouseWheel), w);
  g_signal_connect(w->drawingArea, "motion-notify-event", G_CALLBACK(on_dragTree), w->scrolledWindowDraw);
  set_up_tree_view(w);
  gtk_widget_add_events(w->drawingArea,
                        GDK_BUTTON_PRESS_MASK | GDK_BUTTON_MOTION_MASK | GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK);
  // 13. The tool bar, and the keys of the common menu items.
  gtkLoadToolBar(GTK_WIDGET(w));
  add_menu_accelerators(GTK_WINDOW(w));
  // 14. The display buffer starts empty; the banner stays until the first
  // output replaces it.
  clear_text_buffer();
  set_up_text_view(w);
  set_up_command_entry(w);
  // 15. The end of the window.
  g_signal_connect(w, "destroy", G_CALLBACK(on_window_destroy), w);
  g_signal_connect(w, "delete-event", G_CALLBACK(on_delete_event), w);
  gtkUpdateStatus();
  gtk_widget_grab_focus(w->entryCommand);
}

void xol_app_window_size_allocate(GtkWidget* widget, GtkAllocation* allocation) {
  GTK_WIDGET_CLASS(parent_class)->size_allocate(widget, allocation);
  XolWindow* w = as_window(widget);
  if (!w->st->maximized) gtk_window_get_size(GTK_WINDOW(w), &w->st->width, &w->st->height);
}

gboolean xol_app_window_window_state_event(GtkWidget* widget, GdkEventWindowState* event) {
  gboolean handled = FALSE;
  if (GTK_WIDGET_CLASS(parent_class)->window_state_event)
    handled = GTK_WIDGET_CLASS(parent_class)->window_state_event(widget, event);
  XolWindow* w = as_window(widget);
  w->st->maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) ? 1 : 0;
  w->st->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) ? 1 : 0;
  return handled;
}

void xol_app_window_dispose(GObject* object) {
  XolWindow* w = as_window(object);
  if (w->st && w->st->refresh_source) {
    g_source_remove(w->st->refresh_source);
    w->st->refresh_source = 0;
  }
  if (w->st) drop_held_keys(w);
  g_clear_object(&w->css_provider);
  G_OBJECT_CLASS(parent_class)->dispose(object);
}

void xol_app_window_finalize(GObject* object) {
  XolWindow* w = as_window(object);
  if (w->st) {
    if (w->st->font_description) pango_font_description_free(w->st->font_description);
    delete w->st;
    w->st = nullptr;
  }
  G_OBJECT_CLASS(parent_class)->finalize(object);
}

void xol_app_window_class_init(gpointer klass, gpointer) {
  parent_class = GTK_APPLICATION_WINDOW_CLASS(g_type_class_peek_parent(klass));
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->constructed = xol_app_window_constructed;
  object_class->dispose = xol_app_window_dispose;
  object_class->finalize = xol_app_window_finalize;
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->size_allocate = xol_app_window_size_allocate;
  widget_class->window_state_event = xol_app_window_window_state_event;
  gtk_widget_class_set_template_from_resource(widget_class, "/org/xol/gxol/ui/xolapp.ui");
#define BIND_CHILD(name) \
  gtk_widget_class_bind_template_child_full(widget_class, #name, FALSE, G_STRUCT_OFFSET(XolWindow, name))
  BIND_CHILD(labelStatusLog);
  BIND_CHILD(labelStatusTrees);
  BIND_CHILD(labelStatusData);
  BIND_CHILD(menubar);
  BIND_CHILD(toolbar);
  BIND_CHILD(gridStatus);
  BIND_CHILD(entryCommand);
  BIND_CHILD(textView);
  BIND_CHILD(TextFrame);
  BIND_CHILD(scrolledWindow);
  BIND_CHILD(labelStatusLines);
  BIND_CHILD(menuItemRecent);
  BIND_CHILD(drawingArea);
  BIND_CHILD(scrolledWindowDraw);
  BIND_CHILD(menuItemTreeView);
  BIND_CHILD(labelEntryWhat);
  BIND_CHILD(labelEntryMsg);
  BIND_CHILD(entryCommandSearch);
  BIND_CHILD(gridEntry);
#undef BIND_CHILD
  gtk_widget_class_bind_template_callback_full(widget_class, "on_win_key_press_event",
                                               G_CALLBACK(on_win_key_press_event));
  gtk_widget_class_bind_template_callback_full(widget_class, "on_entryCommand_activate",
                                               G_CALLBACK(on_entryCommand_activate));
  gtk_widget_class_bind_template_callback_full(widget_class, "on_entryCommand_key_press_event",
                                               G_CALLBACK(on_entryCommand_key_press_event));
  for (int i = 0; i < menuCallbacksCount; ++i)
    gtk_widget_class_bind_template_callback_full(widget_class, menuCallbacks[i].name, menuCallbacks[i].callback);
  for (int i = 0; i < fileMenuCallbacksCount; ++i)
    gtk_widget_class_bind_template_callback_full(widget_class, fileMenuCallbacks[i].name,
                                                 fileMenuCallbacks[i].callback);
}

// ---------------------------------------------------------------------------
// The application and the command line
// ---------------------------------------------------------------------------

// The work of the command line, done once the window is up.
struct ConsoleArgs {
  std::vector<std::string> commands;  // "p " and a file, in the order given
  std::string command_string;         // the text after a comma and the later arguments
};
ConsoleArgs console_args;

// A file name as the file-name reader reads it back: blanks written as "^".
// A name that holds what would end the name or the command (";") cannot be
// written so; it is refused rather than cut, which would run something else.
bool command_file_name(const std::string& path, std::string& out) {
  if (path.find(';') != std::string::npos) return false;
  out = path;
  for (char& c : out)
    if (c == ' ' || c == '\t') c = '^';
  return true;
}

gboolean gtkRunArguments(gpointer) {
  allow_in_the_back();
  for (const std::string& command : console_args.commands) {
    gtkXol(command.c_str());
    gtkLoopPending();
  }
  console_args.commands.clear();
  if (!console_args.command_string.empty()) {
    const std::string text = console_args.command_string;
    console_args.command_string.clear();
    gtkXol(text.c_str());
  }
  return G_SOURCE_REMOVE;
}

void app_startup(GApplication* app, gpointer) {
  XolWindow* w = xol_app_window_new(GTK_APPLICATION(app));
  if (w->st->width > 0 && w->st->height > 0) gtk_window_set_default_size(GTK_WINDOW(w), w->st->width, w->st->height);
  gtk_window_present(GTK_WINDOW(w));
  // Without remembered settings the window takes the whole screen.
  if (w->st->maximized || w->st->width < 0)
    gtk_window_maximize(GTK_WINDOW(w));
  else
    gtk_window_move(GTK_WINDOW(w), w->st->x, w->st->y);
  gtk_window_set_keep_above(GTK_WINDOW(w), TRUE);
  gtk_window_set_keep_above(GTK_WINDOW(w), FALSE);
}

void app_activate(GApplication*, gpointer) {}

void app_open(GApplication* app, GFile** files, gint count, const gchar*, gpointer) {
  GList* windows = gtk_application_get_windows(GTK_APPLICATION(app));
  GtkWindow* window = windows ? GTK_WINDOW(windows->data) : GTK_WINDOW(xol_app_window_new(GTK_APPLICATION(app)));
  gtk_window_present(window);
  gchar* cwd_c = g_get_current_dir();
  const std::string cwd = std::string(cwd_c) + "/";
  g_free(cwd_c);
  for (int i = 0; i < count; ++i) {
    gchar* path_c = g_file_get_path(files[i]);
    const std::string path = path_c ? path_c : "";
    g_free(path_c);
    // The comma is looked for after the current directory, which may hold one.
    const size_t comma = path.find(',', path.compare(0, cwd.size(), cwd) == 0 ? cwd.size() : 0);
    if (comma == std::string::npos) {
      std::string name;
      if (command_file_name(path, name))
        console_args.commands.push_back("p " + name);
      else
        g_printerr("gxol: the file name \"%s\" cannot be read by a command (it holds \";\")\n", path.c_str());
      continue;
    }
    // The command string: what follows the comma and every later argument;
    // the current directory that the command line put before each word goes.
    std::string text = path.substr(comma + 1);
    for (int j = i + 1; j < count; ++j) {
      gchar* later = g_file_get_path(files[j]);
      text += " ";
      text += later ? later : "";
      g_free(later);
    }
    for (size_t at = text.find(cwd); at != std::string::npos; at = text.find(cwd, at + 1))
      text.replace(at, cwd.size(), " ");
    console_args.command_string = text;
    break;
  }
  gtk_window_set_keep_above(window, TRUE);
  g_timeout_add(100, gtkRunArguments, nullptr);
}

}  // namespace

GType xol_app_window_get_type() {
  static gsize type = 0;
  if (g_once_init_enter(&type)) {
    const GType id = g_type_register_static_simple(GTK_TYPE_APPLICATION_WINDOW, g_intern_static_string("XolAppWindow"),
                                                   sizeof(XolWindowClassStruct), xol_app_window_class_init,
                                                   sizeof(XolWindow), xol_app_window_init, GTypeFlags(0));
    g_once_init_leave(&type, id);
  }
  return static_cast<GType>(type);
}

XolWindow* the_window() { return window_global; }

XolWindow* xol_app_window_new(GtkApplication* application) {
  return as_window(g_object_new(XOL_TYPE_APP_WINDOW, "application", application, "title", "XOL 1.6", "type",
                                GTK_WINDOW_TOPLEVEL, nullptr));
}

void xol_app_window_open() {}

int run_window_program(int argc, char** argv) {
  GtkApplication* app =
      gtk_application_new("org.xol.gxol", GApplicationFlags(G_APPLICATION_HANDLES_OPEN | G_APPLICATION_NON_UNIQUE));
  g_signal_connect(app, "startup", G_CALLBACK(app_startup), nullptr);
  g_signal_connect(app, "activate", G_CALLBACK(app_activate), nullptr);
  g_signal_connect(app, "open", G_CALLBACK(app_open), nullptr);
  const int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}

GtkWindow* main_window() { return window_global ? GTK_WINDOW(window_global) : nullptr; }
GtkWidget* window_menubar() { return window_global ? window_global->menubar : nullptr; }
GtkWidget* window_toolbar() { return window_global ? window_global->toolbar : nullptr; }
