// The command entry of the main window: typed commands go to the
// interpreter and into a history kept in the history file; the same entry
// searches the history (Ctrl+R) and the text of the view (Ctrl+F, F3). Also
// the keys of the window while it shows text.
#include <readline/history.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/core.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "gui/viewers/box_tree.h"

namespace {

constexpr int MAX_MATCHES = 1000;  // matches of a text search marked at most
int match_length = 0;              // characters of the searched text, while matches are stepped through

const char* const caption_of_mode[] = {"", "Commands (navigate:↑↓ search: CTRL+R) ",
                                       "Text search (navigate matches: F3 / ⇧ + F3) ",
                                       "Command search (navigate matches: CTRL + R) "};

XolWindow* as_window(gpointer p) { return reinterpret_cast<XolWindow*>(p); }

void set_mode(XolWindow* w, int mode) {
  w->st->entry_mode = mode;
  gtk_label_set_text(GTK_LABEL(w->labelEntryWhat), caption_of_mode[mode]);
}

void message(XolWindow* w, const char* text) { gtk_label_set_text(GTK_LABEL(w->labelEntryMsg), text); }

void remove_match_tags(XolWindow* w) {
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(w->text_buffer, &start, &end);
  gtk_text_buffer_remove_tag_by_name(w->text_buffer, "match", &start, &end);
  gtk_text_buffer_remove_tag_by_name(w->text_buffer, "matchNavigate", &start, &end);
}

void forget_matches(XolWindow* w) {
  for (GtkTextMark* mark : w->st->match_marks) gtk_text_buffer_delete_mark(w->text_buffer, mark);
  w->st->match_marks.clear();
}

void put_in_entry(GtkWidget* entry, const char* text) {
  gtk_entry_set_text(GTK_ENTRY(entry), text ? text : "");
  gtk_editable_set_position(GTK_EDITABLE(entry), -1);
}

bool contains_ignoring_case(const char* line, const std::string& pattern) {
  gchar* a = g_utf8_casefold(line, -1);
  gchar* b = g_utf8_casefold(pattern.c_str(), -1);
  const bool found = std::strstr(a, b) != nullptr;
  g_free(a);
  g_free(b);
  return found;
}

// Looks forward in the history from the current line for one that holds the
// pattern; a line found is shown and the next search goes on after it.
void command_search(XolWindow* w, const std::string& pattern, bool continuing) {
  const int length = history_length;
  const int from = where_history();
  if (from >= length) {
    if (!continuing) message(w, "Command search: No matches");
    return;
  }
  for (int i = from; i < length; ++i) {
    HIST_ENTRY* entry = history_get(history_base + i);
    if (!entry || !contains_ignoring_case(entry->line, pattern)) continue;
    put_in_entry(w->entryCommandSearch, entry->line);
    if (i < length - 1) {
      history_set_pos(i + 1);
    } else {
      history_set_pos(0);
      message(w, "Command search: No more matches");
    }
    return;
  }
  history_set_pos(0);
  message(w, continuing ? "Command search: No more matches" : "Command search: No matches");
}

void leave_search_mode(XolWindow* w) {
  const int was = w->st->entry_mode;
  set_mode(w, 1);
  message(w, "");
  put_in_entry(w->entryCommandSearch, "");
  gtk_widget_grab_focus(w->entryCommand);
  remove_match_tags(w);
  gtk_widget_hide(w->entryCommandSearch);
  if (was != 3) put_in_entry(w->entryCommand, "");
}

void enter_text_search(XolWindow* w) {
  set_mode(w, 2);
  forget_matches(w);
  w->st->current_match = 0;
  gtk_widget_grab_focus(w->entryCommand);
  remove_match_tags(w);
  message(w, "");
}

// One step through the matches, backward or forward, wrapping round.
void match_step(XolWindow* w, bool backward) {
  WindowState& s = *w->st;
  const int count = static_cast<int>(s.match_marks.size());
  if (!count) return;
  if (s.current_match == -1)
    match_length = static_cast<int>(g_utf8_strlen(gtk_entry_get_text(GTK_ENTRY(w->entryCommand)), -1));
  if (backward)
    s.current_match = s.current_match <= 0 ? count - 1 : s.current_match - 1;
  else
    s.current_match = s.current_match + 1 >= count ? 0 : s.current_match + 1;
  GtkTextMark* mark = s.match_marks[static_cast<size_t>(s.current_match)];
  gtk_text_view_scroll_to_mark(GTK_TEXT_VIEW(w->textView), mark, 0.0, TRUE, 0.0, 0.5);
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(w->text_buffer, &start, &end);
  gtk_text_buffer_remove_tag_by_name(w->text_buffer, "matchNavigate", &start, &end);
  gtk_text_buffer_get_iter_at_mark(w->text_buffer, &start, mark);
  end = start;
  gtk_text_iter_forward_chars(&end, match_length);
  gtk_text_buffer_apply_tag_by_name(w->text_buffer, "matchNavigate", &start, &end);
}

// Marks and highlights every match of the text in the view (case ignored).
void text_search(XolWindow* w, const std::string& text) {
  remove_match_tags(w);
  forget_matches(w);
  GtkTextIter at, match_start, match_end;
  gtk_text_buffer_get_start_iter(w->text_buffer, &at);
  const auto flags = GtkTextSearchFlags(GTK_TEXT_SEARCH_VISIBLE_ONLY | GTK_TEXT_SEARCH_CASE_INSENSITIVE);
  while (gtk_text_iter_forward_search(&at, text.c_str(), flags, &match_start, &match_end, nullptr)) {
    w->st->match_marks.push_back(gtk_text_buffer_create_mark(w->text_buffer, nullptr, &match_start, TRUE));
    gtk_text_buffer_apply_tag_by_name(w->text_buffer, "match", &match_start, &match_end);
    at = match_end;
    if (static_cast<int>(w->st->match_marks.size()) == MAX_MATCHES) {
      msg_box_ok("Warning!", fmt("Matches of search reached maximum allowed.\nShowing up to %i.", MAX_MATCHES).c_str());
      break;
    }
  }
  const int count = static_cast<int>(w->st->match_marks.size());
  if (!count) {
    message(w, "No matches in\ntext search");
    return;
  }
  message(w, fmt(count == 1 ? "%i match in\ntext search" : "%i matches in\ntext search", count).c_str());
  w->st->current_match = -1;
  match_step(w, false);
}

void on_entryCommand_changed(GtkEditable*, gpointer data) {
  XolWindow* w = as_window(data);
  put_in_entry(w->entryCommandSearch, "");
  message(w, "");
  const std::string text = gtk_entry_get_text(GTK_ENTRY(w->entryCommand));
  if (w->st->entry_mode == 3 && !text.empty()) {
    history_set_pos(0);
    command_search(w, text, false);
  }
}

bool is_enter(guint key) { return key == GDK_KEY_Return || key == GDK_KEY_KP_Enter; }

}  // namespace

// ---------------------------------------------------------------------------
// History file
// ---------------------------------------------------------------------------

void read_command_history(XolWindow* w) {
  using_history();
  const char* file = w->st->history_file.c_str();
  const int failure = read_history(file);
  if (failure == 0) return;
  if (failure != ENOENT) {
    // A history that exists but cannot be read is left as it is, and not
    // replaced at the end by this session's lines alone.
    w->st->history_unreadable = true;
    return;
  }
  // No history yet: an empty one is made and read.
  CheckedFile empty;
  if (empty.open(w->st->history_file, "command history") && empty.finish()) read_history(file);
}

// Each command joins the end of the history file as it is typed, in place
// and checked, so that a window that is killed keeps the history typed so
// far, and two windows open at once keep the commands of both.
bool append_command_history(XolWindow* w, const std::string& line) {
  if (w->st->history_unreadable) return false;
  CheckedFile out;
  if (out.open(w->st->history_file, "command history", CheckedFile::Mode::Append) && out.write(line + "\n") &&
      out.finish())
    return true;
  g_printerr("gxol: %s\n", out.failure().c_str());
  return false;
}

// ---------------------------------------------------------------------------
// Entry
// ---------------------------------------------------------------------------

// The line is taken out of the entry as its command starts: the entry stays
// live while it runs, and what is typed meanwhile waits there for its turn.
void entry_run_command(XolWindow* w, const char* text) {
  const std::string command = text ? text : "";
  if (command.empty() || w->st->running) return;
  GtkWidget* entry = w->entryCommand;
  g_object_ref(entry);
  put_in_entry(entry, "");
  add_history(command.c_str());
  history_set_pos(history_length);
  append_command_history(w, command);
  gtkXol(command.c_str());
  g_object_unref(entry);
}

// While a command runs, nothing of the menu bar and the tool bar starts
// another (their keys are the menu items' own, and go with them); when it
// ends, the command entry has the keyboard.
void command_running(XolWindow* w, bool on) {
  w->st->running = on ? 1 : 0;
  viewer_left_in_command = 0;
  gtk_widget_set_sensitive(w->menubar, !on);
  gtk_widget_set_sensitive(w->toolbar, !on);
  if (!on && !treemode) gtk_entry_grab_focus_without_selecting(GTK_ENTRY(w->entryCommand));
}

bool is_search_key(const GdkEventKey* event) {
  if (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK)) return false;
  return event->keyval == GDK_KEY_Escape || event->keyval == GDK_KEY_m || event->keyval == GDK_KEY_p;
}

// ---------------------------------------------------------------------------
// Keys typed over a message box
// ---------------------------------------------------------------------------

namespace {

// Hands the held keys on to the window, oldest first, as if typed now: once
// the window's own main loop runs them (no command running, no modal run
// waiting). A Return among them runs its line as a command, and keys that
// arrive while it runs join the end of the queue, so the order holds.
gboolean hand_on_held_keys(gpointer data) {
  XolWindow* w = as_window(data);
  if (g_main_depth() > 1 || w->st->running) return G_SOURCE_CONTINUE;
  w->st->handing_on = true;
  while (!w->st->held_keys.empty() && the_window() == w) {
    GdkEvent* key = w->st->held_keys.front();
    w->st->held_keys.pop_front();
    w->st->handed_on = key;
    gtk_main_do_event(key);
    if (the_window() == w) w->st->handed_on = nullptr;
    gdk_event_free(key);
  }
  if (the_window() == w) {
    w->st->handing_on = false;
    w->st->held_keys_source = 0;
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

void hold_key(const GdkEventKey* event) {
  XolWindow* w = the_window();
  if (!w || event->is_modifier) return;
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(w));
  if (!target) return;
  GdkEvent* key = gdk_event_copy(reinterpret_cast<const GdkEvent*>(event));
  // Handed on to the main window, whichever window it was typed in.
  if (key->key.window) g_object_unref(key->key.window);
  key->key.window = GDK_WINDOW(g_object_ref(target));
  w->st->held_keys.push_back(key);
  if (!w->st->held_keys_source)
    w->st->held_keys_source = g_timeout_add_full(G_PRIORITY_HIGH, 20, hand_on_held_keys, w, nullptr);
}

bool must_hold(const GdkEventKey* event) {
  XolWindow* w = the_window();
  if (!w || reinterpret_cast<const GdkEvent*>(event) == w->st->handed_on) return false;
  return w->st->handing_on || !w->st->held_keys.empty();
}

// ---------------------------------------------------------------------------
// Runs of typing
// ---------------------------------------------------------------------------

namespace {

// Keys that type a command follow one another by a fraction of a second; a
// key that comes this long after the last of them stands on its own.
constexpr guint32 TYPING_PAUSE_MS = 1000;
guint32 last_typed = 0;     // when the last key that types was pressed (server milliseconds)
bool typing_going = false;  // that key began or went on a run of typing

// Whether a is later than b, on the server's clock that wraps round.
bool later_than(guint32 a, guint32 b) { return static_cast<gint32>(a - b) > 0; }

}  // namespace

bool types_into_entry(const GdkEventKey* event) {
  if (event->is_modifier || (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK))) return false;
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_BackSpace:
    case GDK_KEY_Delete:
    case GDK_KEY_Escape:
      return true;
    default:
      break;
  }
  const gunichar c = gdk_keyval_to_unicode(event->keyval);
  return c && g_unichar_isprint(c);
}

bool inside_typing_run(const GdkEventKey* event) {
  // A key made by a program, not by the keyboard, carries no time.
  if (!typing_going || event->time == GDK_CURRENT_TIME) return false;
  return !later_than(event->time, last_typed + TYPING_PAUSE_MS);
}

void note_key(const GdkEventKey* event) {
  if (event->is_modifier || event->time == GDK_CURRENT_TIME) return;
  if (!types_into_entry(event)) {
    end_typing_run();
    return;
  }
  last_typed = event->time;
  typing_going = true;
}

void end_typing_run() { typing_going = false; }

void drop_held_keys(XolWindow* w) {
  for (GdkEvent* key : w->st->held_keys) gdk_event_free(key);
  w->st->held_keys.clear();
  if (w->st->held_keys_source) g_source_remove(w->st->held_keys_source);
  w->st->held_keys_source = 0;
}

void on_entryCommand_activate(GtkEntry* entry, gpointer data) {
  XolWindow* w = as_window(data);
  if (w->st->entry_mode == 2) {
    const std::string text = gtk_entry_get_text(entry);
    if (!text.empty()) text_search(w, text);
    return;
  }
  std::string text;
  if (w->st->entry_mode == 3) {
    text = gtk_entry_get_text(GTK_ENTRY(w->entryCommandSearch));
    leave_search_mode(w);
  } else {
    text = gtk_entry_get_text(entry);
  }
  entry_run_command(w, text.c_str());
}

gboolean on_entryCommand_key_press_event(GtkWidget*, GdkEventKey* event, gpointer data) {
  XolWindow* w = as_window(data);
  const guint key = event->keyval;
  if (is_enter(key) || key == GDK_KEY_Home || key == GDK_KEY_End) return FALSE;
  if (key == GDK_KEY_Tab) {
    gtk_widget_grab_focus(w->textView);
    return TRUE;
  }
  if (key != GDK_KEY_Up && key != GDK_KEY_Down) return FALSE;
  if (w->st->entry_mode != 1) return FALSE;
  if (history_length == 0) return TRUE;
  HIST_ENTRY* line = nullptr;
  if (key == GDK_KEY_Up) {
    line = previous_history();
    if (!line) {
      history_set_pos(history_length - 1);
      line = current_history();
    }
  } else {
    line = next_history();
  }
  put_in_entry(w->entryCommand, line ? line->line : "");
  return TRUE;
}

void entryCommandKeyPressSearches(guint key, guint state, XolWindow* w) {
  if (key == GDK_KEY_F3 && !w->st->match_marks.empty()) match_step(w, (state & GDK_SHIFT_MASK) != 0);
}

void turn_search_mode_on() {
  if (XolWindow* w = the_window()) enter_text_search(w);
}

gboolean TextBufferKeyPress(GdkEventKey* event, XolWindow* w) {
  const guint key = event->keyval;
  const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
  const bool entry_focused = gtk_widget_is_focus(w->entryCommand);
  // "q" with only Num Lock on quits, but only from the text view, never
  // while typing in the entry; through the interpreter, which saves what
  // must be saved.
  if ((key == GDK_KEY_q) && (event->state & ~GDK_MOD2_MASK & gtk_accelerator_get_default_mod_mask()) == 0 &&
      (event->state & GDK_MOD2_MASK) && !entry_focused) {
    gtkXol("quit");
    return TRUE;
  }
  if (is_enter(key)) {
    gtk_widget_grab_focus(w->entryCommand);
    return TRUE;
  }
  if (key == GDK_KEY_Home || key == GDK_KEY_End) {
    if (entry_focused) return FALSE;
    scrollit = key == GDK_KEY_End ? 1 : 0;
    full_refresh(w);
    return TRUE;
  }
  const bool control = (mods & GDK_CONTROL_MASK) != 0;
  if (control && (key == GDK_KEY_f || key == GDK_KEY_F)) {
    GtkTextIter start, end;
    if (gtk_text_buffer_get_selection_bounds(w->text_buffer, &start, &end)) {
      gchar* selected = gtk_text_buffer_get_text(w->text_buffer, &start, &end, FALSE);
      put_in_entry(w->entryCommand, selected);
      g_free(selected);
    }
    enter_text_search(w);
    return TRUE;
  }
  if (control && (key == GDK_KEY_r || key == GDK_KEY_R)) {
    if (w->st->entry_mode == 3) {
      put_in_entry(w->entryCommandSearch, "");
      message(w, "");
      const std::string text = gtk_entry_get_text(GTK_ENTRY(w->entryCommand));
      if (!text.empty()) command_search(w, text, true);
    } else {
      gtk_widget_show(w->entryCommandSearch);
      set_mode(w, 3);
      gtk_widget_grab_focus(w->entryCommand);
      remove_match_tags(w);
      message(w, "");
    }
    return TRUE;
  }
  if (key == GDK_KEY_Escape) {
    const int mode = w->st->entry_mode;
    if (mode == 2 || mode == 3) {
      const std::string found = gtk_entry_get_text(GTK_ENTRY(w->entryCommandSearch));
      leave_search_mode(w);
      if (mode == 3) put_in_entry(w->entryCommand, found.c_str());
    } else if (entry_focused) {
      put_in_entry(w->entryCommand, "");
    }
    return TRUE;
  }
  if (key == GDK_KEY_F3 && w->st->entry_mode == 2) {
    entryCommandKeyPressSearches(key, event->state, w);
    return TRUE;
  }
  return FALSE;
}

void set_up_command_entry(XolWindow* w) {
  set_mode(w, 1);
  message(w, "");
  g_signal_connect(w->entryCommand, "changed", G_CALLBACK(on_entryCommand_changed), w);
}
