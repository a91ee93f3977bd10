// The text view of the main window: it mirrors the interpreter's display
// buffer (one idle refresh per burst of output), shows the status line of
// searches and the progress displays, carries its font, its context menu and
// the status line under it; with the small helpers the window and its
// dialogs share.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "gui/box_lines.h"
#include "gui/dialogs.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "landmarks/landmarks.h"
#include "trees/trees.h"

int scrollit = 1;
int lasfonsize = DEFAULT_FONT_SIZE;

namespace {

// Converts a display text (UTF-8, box marks) for the view; text that
// is not valid UTF-8 afterwards is dropped rather than shown damaged.
std::string view_text(const char* text) {
  std::string out = display_utf8(text ? text : "");
  if (!g_utf8_validate(out.data(), static_cast<gssize>(out.size()), nullptr)) out.clear();
  return out;
}

// Columns as on a terminal. The view's font is monospaced, but the letters
// it lacks (those of East Asian scripts, say) come from other fonts, whose
// glyphs are narrower or wider than the columns that the interpreter gave
// them (text_width): such a character gets the letter spacing that makes up
// the difference, so that what follows it on its line stays in its column.

// The advance of a text in the view's font (Pango units).
int view_advance(XolWindow* w, const char* text) {
  PangoLayout* layout = gtk_widget_create_pango_layout(w->textView, text);
  int width = 0;
  pango_layout_get_size(layout, &width, nullptr);
  g_object_unref(layout);
  return width;
}

// The spacing that character c needs (0: none).
int column_spacing(XolWindow* w, gunichar c) {
  if (c < 0x80) return 0;
  WindowState& s = *w->st;
  if (const auto known = s.column_spacing.find(c); known != s.column_spacing.end()) return known->second;
  if (!s.cell_width) s.cell_width = view_advance(w, "0000000000") / 10;
  const int columns = char_columns(c);
  int spacing = 0;
  // A mark drawn over the letter before it, and a character that is no
  // glyph (the picture of the banner), stay as they are.
  if (columns > 0 && c != 0xFFFC) {
    char utf8[8] = {};
    g_unichar_to_utf8(c, utf8);
    spacing = columns * s.cell_width - view_advance(w, utf8);
    // Differences of rounding only are left alone.
    if (std::abs(spacing) < PANGO_SCALE / 8) spacing = 0;
  }
  s.column_spacing.emplace(c, spacing);
  return spacing;
}

// Gives the characters of the view from character offset from on the spacing
// they need. Pango leaves out the half of the spacing that would come before
// the first character of a line, so that one gets twice as much.
void space_columns(XolWindow* w, const char* text, int from) {
  bool line_start = from == 0;
  if (!line_start) {
    GtkTextIter before;
    gtk_text_buffer_get_iter_at_offset(w->text_buffer, &before, from);
    line_start = gtk_text_iter_starts_line(&before);
  }
  int offset = from;
  for (const char* p = text; *p; p = g_utf8_next_char(p), ++offset) {
    const gunichar c = g_utf8_get_char(p);
    const int spacing = column_spacing(w, c);
    if (spacing) {
      const int wanted = line_start ? 2 * spacing : spacing;
      const std::string name = fmt("columns %i", wanted);
      GtkTextTagTable* table = gtk_text_buffer_get_tag_table(w->text_buffer);
      GtkTextTag* tag = gtk_text_tag_table_lookup(table, name.c_str());
      if (!tag) tag = gtk_text_buffer_create_tag(w->text_buffer, name.c_str(), "letter-spacing", wanted, nullptr);
      GtkTextIter at, next;
      gtk_text_buffer_get_iter_at_offset(w->text_buffer, &at, offset);
      next = at;
      gtk_text_iter_forward_char(&next);
      gtk_text_buffer_apply_tag(w->text_buffer, tag, &at, &next);
    }
    if (is_box_line(c)) {
      // Its glyph is hidden: the view draws it as lines (draw_box_lines).
      GtkTextIter at, next;
      gtk_text_buffer_get_iter_at_offset(w->text_buffer, &at, offset);
      next = at;
      gtk_text_iter_forward_char(&next);
      gtk_text_buffer_apply_tag_by_name(w->text_buffer, "box lines", &at, &next);
    }
    line_start = c == '\n';
  }
}

// Over the text: the box-drawing characters of the visible lines, each as
// lines filling its cell (its width in the row, the whole height of the
// line), in the colour of the text.
gboolean draw_box_lines(GtkWidget* widget, cairo_t* cr, gpointer) {
  GtkTextView* view = GTK_TEXT_VIEW(widget);
  GdkWindow* text_window = gtk_text_view_get_window(view, GTK_TEXT_WINDOW_TEXT);
  if (!text_window || !gtk_cairo_should_draw_window(cr, text_window)) return FALSE;
  cairo_save(cr);
  gtk_cairo_transform_to_window(cr, widget, text_window);
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  GdkRGBA colour;
  gtk_style_context_get_color(style, gtk_style_context_get_state(style), &colour);
  gdk_cairo_set_source_rgba(cr, &colour);
  GdkRectangle visible;
  gtk_text_view_get_visible_rect(view, &visible);
  GtkTextIter line, last;
  gtk_text_view_get_line_at_y(view, &line, visible.y, nullptr);
  gtk_text_view_get_line_at_y(view, &last, visible.y + visible.height, nullptr);
  const int last_line = gtk_text_iter_get_line(&last);
  while (gtk_text_iter_get_line(&line) <= last_line) {
    int line_y = 0, line_height = 0;
    gtk_text_view_get_line_yrange(view, &line, &line_y, &line_height);
    GtkTextIter at = line;
    while (!gtk_text_iter_ends_line(&at)) {
      const gunichar c = gtk_text_iter_get_char(&at);
      if (is_box_line(c)) {
        GdkRectangle cell;
        gtk_text_view_get_iter_location(view, &at, &cell);
        int x = 0, y = 0;
        gtk_text_view_buffer_to_window_coords(view, GTK_TEXT_WINDOW_TEXT, cell.x, line_y, &x, &y);
        draw_box_line(cr, c, x, y, cell.width, line_height);
      }
      if (!gtk_text_iter_forward_char(&at)) break;
    }
    if (!gtk_text_iter_forward_line(&line)) break;
  }
  cairo_restore(cr);
  return FALSE;
}

// A new font: the spacings are measured again and given to the whole text.
void on_textView_style_updated(GtkWidget*, gpointer data) {
  XolWindow* w = reinterpret_cast<XolWindow*>(data);
  w->st->column_spacing.clear();
  w->st->cell_width = 0;
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(w->text_buffer, &start, &end);
  std::vector<GtkTextTag*> spacings;
  gtk_text_tag_table_foreach(
      gtk_text_buffer_get_tag_table(w->text_buffer),
      +[](GtkTextTag* tag, gpointer list) {
        gchar* name = nullptr;
        g_object_get(tag, "name", &name, nullptr);
        if (name && g_str_has_prefix(name, "columns "))
          reinterpret_cast<std::vector<GtkTextTag*>*>(list)->push_back(tag);
        g_free(name);
      },
      &spacings);
  for (GtkTextTag* tag : spacings) gtk_text_buffer_remove_tag(w->text_buffer, tag, &start, &end);
  gchar* text = gtk_text_buffer_get_slice(w->text_buffer, &start, &end, TRUE);
  space_columns(w, text, 0);
  g_free(text);
}

void append_utf8(XolWindow* w, const std::string& text) {
  if (text.empty() || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return;
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(w->text_buffer, &end);
  const int from = gtk_text_iter_get_offset(&end);
  gtk_text_buffer_insert(w->text_buffer, &end, text.data(), static_cast<gint>(text.size()));
  // Text all of ASCII needs no spacing.
  if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    space_columns(w, text.c_str(), from);
}

// Keeps the view at the end of its text while the view measures the lines
// of a new text (until then their heights are guesses, and a scroll to the
// end would stop short of it): each time the scroller's range changes, the
// view goes down to its end again, until the user scrolls himself.
void on_range_changed(GtkAdjustment* adj, gpointer data) {
  XolWindow* w = reinterpret_cast<XolWindow*>(data);
  if (!w->st->follow_end) return;
  gtk_adjustment_set_value(adj, gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj));
}

void stop_following(XolWindow* w) { w->st->follow_end = false; }

gboolean on_scrollbar_press(GtkWidget*, GdkEvent*, gpointer data) {
  stop_following(reinterpret_cast<XolWindow*>(data));
  return FALSE;
}

void scroll_to_end(XolWindow* w) {
  GtkTextMark* scroll = gtk_text_buffer_get_mark(w->text_buffer, "scroll");
  if (!scroll) return;
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(w->text_buffer, &end);
  gtk_text_buffer_move_mark(w->text_buffer, scroll, &end);
  gtk_text_view_scroll_mark_onscreen(GTK_TEXT_VIEW(w->textView), scroll);
  w->st->follow_end = true;
  on_range_changed(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(w->scrolledWindow)), w);
}

gboolean idle_refresh(gpointer data) {
  XolWindow* w = reinterpret_cast<XolWindow*>(data);
  w->st->refresh_source = 0;
  full_refresh(w);
  return G_SOURCE_REMOVE;
}

// The family as the font rule names it: quoted, without the characters that
// would end the quote or the declaration (the name comes from the settings
// file or the font chooser), and with the monospace font to fall back on, so
// that tables and tree drawings stay aligned when the family is missing.
std::string css_family(const std::string& family) {
  std::string out;
  for (char c : family)
    if (!std::strchr(";{}\"'\\\n\r", c)) out += c;
  return out.empty() ? "monospace" : "\"" + out + "\", monospace";
}

void reset_styles() { gtk_style_context_reset_widgets(gdk_screen_get_default()); }

void set_font_size(XolWindow* w, int size) {
  w->st->font_size = size;
  lasfonsize = size;
  load_font_rule(w);
  reset_styles();
  gtkPaint(GTK_WIDGET(w));
}

// Ctrl+wheel over the text view: the font one step smaller or larger.
gboolean on_textView_scroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  XolWindow* w = reinterpret_cast<XolWindow*>(data);
  if (!(event->state & GDK_CONTROL_MASK)) {
    stop_following(w);
    return FALSE;
  }
  double dx = 0, dy = 0;
  if (event->direction == GDK_SCROLL_UP)
    dy = -1;
  else if (event->direction == GDK_SCROLL_DOWN)
    dy = 1;
  else
    gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), &dx, &dy);
  const int size = w->st->font_size_in_use();
  if (dy > 0) {
    if (size > 5) font_size_step(0);
  } else if (size < 50) {
    font_size_step(1);
  }
  return TRUE;
}

// A menu-bar item by its widget name (null when there is none).
GtkWidget* find_named_item(GtkWidget* widget, const char* name) {
  if (!widget) return nullptr;
  if (GTK_IS_MENU_ITEM(widget)) {
    if (!std::strcmp(gtk_widget_get_name(widget), name)) return widget;
    GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget));
    if (sub) {
      if (GtkWidget* found = find_named_item(sub, name)) return found;
    }
  }
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* l = children; l && !found; l = l->next) found = find_named_item(GTK_WIDGET(l->data), name);
    g_list_free(children);
    return found;
  }
  return nullptr;
}

// A context-menu item that does what the menu-bar item of that name does
// (insensitive when the menu bar has no such item).
GtkWidget* menu_twin(XolWindow* w, const char* label, const char* item_name) {
  GtkWidget* item = gtk_menu_item_new_with_label(label);
  GtkWidget* twin = find_named_item(w->menubar, item_name);
  if (twin) {
    g_signal_connect_swapped(item, "activate", G_CALLBACK(gtk_menu_item_activate), twin);
  } else {
    gtk_widget_set_sensitive(item, FALSE);
  }
  return item;
}

GtkWidget* menu_item(const char* label, GCallback callback, gpointer data) {
  GtkWidget* item = gtk_menu_item_new_with_label(label);
  g_signal_connect_swapped(item, "activate", callback, data);
  return item;
}

bool label_has(GtkWidget* item, const char* const* words) {
  if (!GTK_IS_MENU_ITEM(item)) return false;
  const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
  if (!label) return false;
  for (const char* const* w = words; *w; ++w)
    if (std::strstr(label, *w)) return true;
  return false;
}

void hide_items(GtkWidget* popup, const char* const* words) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(popup));
  for (GList* l = children; l; l = l->next)
    if (label_has(GTK_WIDGET(l->data), words)) gtk_widget_hide(GTK_WIDGET(l->data));
  g_list_free(children);
}

void toggle_menubar(XolWindow* w) { gtk_widget_set_visible(w->menubar, !gtk_widget_get_visible(w->menubar)); }

void toggle_command_line(XolWindow*) {
  const Keep<unsigned char> quiet = keep_silent(7);
  gtkXol("menu file/command");
}

void close_output_file(XolWindow*) { gtkXol("log/"); }

void clear_display_buffer(XolWindow* w) {
  if (g_action_group_has_action(G_ACTION_GROUP(w), "format_SubDisplay_clear"))
    g_action_group_activate_action(G_ACTION_GROUP(w), "format_SubDisplay_clear", nullptr);
}

void clear_selected_text(XolWindow* w) { gtk_text_buffer_delete_selection(w->text_buffer, FALSE, FALSE); }

void on_textView_populate_popup(GtkTextView*, GtkWidget* popup, gpointer data) {
  if (!GTK_IS_MENU(popup)) return;
  XolWindow* w = reinterpret_cast<XolWindow*>(data);
  static const char* const gtk_items[] = {"Emoji", "Cu_t", "Cut", "Paste", "Delete", nullptr};
  hide_items(popup, gtk_items);
  const bool log_open = !logfilename.empty();
  std::vector<GtkWidget*> items;
  items.push_back(
      menu_item(gtk_widget_get_visible(w->menubar) ? "Hide menu" : "Show menu", G_CALLBACK(toggle_menubar), w));
  items.push_back(menu_twin(w, gtk_widget_get_visible(w->toolbar) ? "Hide toolbar" : "Show toolbar", "settings_tools"));
  items.push_back(gtk_separator_menu_item_new());
  items.push_back(menu_item(gtk_widget_get_visible(w->gridEntry) ? "Hide command line" : "Show command line",
                            G_CALLBACK(toggle_command_line), w));
  items.push_back(menu_twin(w, "Open output file...", "file_SubOutput_open"));
  if (log_open) {
    items.push_back(menu_item("Close output file", G_CALLBACK(close_output_file), w));
    items.push_back(menu_twin(w, "Save display buffer...", "file_SubOutput_save"));
  }
  items.push_back(gtk_separator_menu_item_new());
  items.push_back(menu_item("Search on display buffer...", G_CALLBACK(turn_search_mode_on), nullptr));
  items.push_back(menu_item("Font settings...", G_CALLBACK(choose_display_font), nullptr));
  items.push_back(gtk_separator_menu_item_new());
  GtkWidget* clear = menu_item("Clear display buffer", G_CALLBACK(clear_display_buffer), w);
  gtk_widget_set_sensitive(clear, g_action_group_has_action(G_ACTION_GROUP(w), "format_SubDisplay_clear"));
  items.push_back(clear);
  if (gtk_text_buffer_get_has_selection(w->text_buffer))
    items.push_back(menu_item("Clear selected text", G_CALLBACK(clear_selected_text), w));
  items.push_back(gtk_separator_menu_item_new());
  int position = 0;
  for (GtkWidget* item : items) {
    gtk_menu_shell_insert(GTK_MENU_SHELL(popup), item, position++);
    gtk_widget_show(item);
  }
}

void on_entry_populate_popup(GtkEntry*, GtkWidget* popup, gpointer) {
  if (!GTK_IS_MENU(popup)) return;
  static const char* const gtk_items[] = {"Emoji", nullptr};
  hide_items(popup, gtk_items);
}

// "h" in the text view shows the help of its keys; the keys that scroll up
// end the view's keeping to the end of its text. Other keys pass on.
gboolean on_textView_keyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
  if (isKeyInsensitive(event->keyval, 'h')) {
    defaultDialogHelp(GTK_WIDGET(data));
    return TRUE;
  }
  switch (event->keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Up:
    case GDK_KEY_KP_Page_Up:
      stop_following(reinterpret_cast<XolWindow*>(data));
      break;
    default:
      break;
  }
  return FALSE;
}

}  // namespace

// ---------------------------------------------------------------------------
// The window operations of the text view
// ---------------------------------------------------------------------------

void xol_app_window_updateBuffer(XolWindow* w, const char* text) {
  if (text && *text) {
    append_utf8(w, text);
    return;
  }
  if (!w->st->refresh_permitted) return;
  w->st->refresh_permitted = 0;
  w->st->refresh_source = g_idle_add(idle_refresh, w);
}

// The status line of a search, rewritten in place as the last line of the
// view; a final line stays and the next one starts a line of its own.
void xol_app_window_updateBufferSearches(XolWindow* w, int keep_line, const char* text) {
  GtkTextBuffer* b = w->text_buffer;
  const std::string shown = view_text(text);
  GtkTextIter end, line_start;
  gtk_text_buffer_get_end_iter(b, &end);
  line_start = end;
  gtk_text_iter_set_line_offset(&line_start, 0);
  if (w->st->status_mark)
    gtk_text_buffer_move_mark(b, w->st->status_mark, &line_start);
  else
    w->st->status_mark = gtk_text_buffer_create_mark(b, nullptr, &line_start, TRUE);
  const bool last_line_empty = gtk_text_iter_equal(&line_start, &end);
  std::string insert;
  if (last_line_empty) {
    insert = shown + (keep_line ? "\n" : "");
  } else if (w->st->status_kept) {
    insert = "\n" + shown;
  } else {
    gtk_text_buffer_delete(b, &line_start, &end);
    insert = shown + (keep_line ? "\n" : "");
  }
  append_utf8(w, insert);
  scroll_to_end(w);
  w->st->status_kept = keep_line;
  drain_pending_events();
}

void xol_app_window_clearBuffer(XolWindow* w) {
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(w->text_buffer, &start, &end);
  gtk_text_buffer_delete(w->text_buffer, &start, &end);
}

int xol_app_window_isEmptyBuffer(XolWindow* w) { return gtk_text_buffer_get_char_count(w->text_buffer) == 0 ? 1 : 0; }

int xol_app_window_countBufferLines(XolWindow* w) {
  return xol_app_window_isEmptyBuffer(w) ? 0 : gtk_text_buffer_get_line_count(w->text_buffer);
}

// The view rebuilt from the whole display buffer in one insertion. (The
// scroller stays shown: hidden, it would lose its place, and the view could
// not scroll to the end of the new text.)
void full_refresh(XolWindow* w) {
  if (w->st->refresh_source) {
    g_source_remove(w->st->refresh_source);
    w->st->refresh_source = 0;
  }
  xol_app_window_clearBuffer(w);
  std::string text = view_text(all_buffer_string());
  if (extra_content) text += "\n" + view_text(extra_content);
  set_buffer_back();
  append_utf8(w, text);
  w->st->refresh_permitted = 1;
  if (scrollit == 1)
    scroll_to_end(w);
  else
    stop_following(w);
  scrollit = 1;
  drain_pending_events();
  refreshLinesInfo(w);
}

void delete_last_view_line() {
  XolWindow* w = the_window();
  if (!w) return;
  GtkTextIter end, start;
  gtk_text_buffer_get_end_iter(w->text_buffer, &end);
  start = end;
  gtk_text_iter_set_line_offset(&start, 0);
  gtk_text_buffer_delete(w->text_buffer, &start, &end);
}

void gtk_buf_refresh() {
  if (XolWindow* w = the_window()) full_refresh(w);
}

void drain_pending_events() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  // A search reaches the window here first, as it reports its progress.
  XolWindow* w = the_window();
  if (w && w->st->search_keys_shown != (doing_a_search != 0)) refreshLinesInfo(w);
}

void ParallelReport(const char* text) {
  XolWindow* w = the_window();
  if (!w) return;
  if (!text) {
    xol_app_window_clearBuffer(w);
    return;
  }
  append_utf8(w, view_text(text));
  drain_pending_events();
}

void paradildo(int done, int total, const char* text) {
  XolWindow* w = the_window();
  if (!w) return;
  xol_app_window_clearBuffer(w);
  append_utf8(w, view_text(text));
  const long long filled = total > 0 ? static_cast<long long>(done) * 250 / total : 0;
  for (int k = 0; k < 25; ++k) xol_app_window_updateBuffer(w, 10LL * k < filled ? "▮" : "▯");
  drain_pending_events();
  usleep(1000);
}

// The banner: the program's picture, its version and its credits, written
// straight into the view (the first refresh from the display buffer
// replaces it).
void show_banner(XolWindow* w, int at_start) {
  const std::string indent(31, ' ');
  if (at_start) append_utf8(w, "Welcome to...\n\n");
  append_utf8(w, indent);
  GdkPixbuf* picture = nullptr;
  for (const char* name : {"/org/xol/gxol/img/ABOUT.BMP", "/org/xol/gxol/img/ABOUT.png"}) {
    if (!g_resources_get_info(name, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr, nullptr)) continue;
    picture = gdk_pixbuf_new_from_resource_at_scale(name, 250, 250, TRUE, nullptr);
    if (picture) break;
  }
  if (picture) {
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(w->text_buffer, &end);
    gtk_text_buffer_insert_pixbuf(w->text_buffer, &end, picture);
    g_object_unref(picture);
  }
  // The credits fit the window at its first width.
  append_utf8(w, "\n\n" + indent + fmt("Version %s (%s)", "1.6", "June 2025") + "\n" + indent +
                     "Phylogenetic analysis under parsimony.\n" + indent +
                     "Please cite the program when you publish\n" + indent + "results found with it.\n");
  if (at_start) append_utf8(w, "\nSee \"Help / About\" for further details\n");
}

// ---------------------------------------------------------------------------
// Font
// ---------------------------------------------------------------------------

void load_font_rule(XolWindow* w) {
  WindowState& s = *w->st;
  const int size = s.font_size_in_use();
  const std::string rule =
      fmt("          textview.view {                font-family: %s;           font-size: %ipx;           font-style: "
          "%s;       "
          "     font-weight: %i;       }",
          css_family(s.font_family), size, s.font_style, s.font_weight);
  gtk_css_provider_load_from_data(w->css_provider, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(w->textView), GTK_STYLE_PROVIDER(w->css_provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  pango_font_description_set_family(s.font_description, s.font_family.c_str());
  pango_font_description_set_size(s.font_description, size * 1024);
  pango_font_description_set_style(s.font_description, s.font_style == "oblique"  ? PANGO_STYLE_OBLIQUE
                                                       : s.font_style == "italic" ? PANGO_STYLE_ITALIC
                                                                                  : PANGO_STYLE_NORMAL);
  pango_font_description_set_weight(s.font_description, static_cast<PangoWeight>(s.font_weight));
}

void fontsizereset(int size) {
  if (XolWindow* w = the_window()) set_font_size(w, size);
}

int font_size_after_step(int size, int larger) {
  if (larger) {
    const int bigger = static_cast<int>(size + 0.1 * size);
    return bigger == size ? size + 1 : bigger;
  }
  int smaller = static_cast<int>(size * 0.91);
  if (smaller == size) smaller = size - 1;
  return smaller < 5 ? 5 : smaller;
}

void font_size_step(int larger) {
  XolWindow* w = the_window();
  if (!w) return;
  set_font_size(w, font_size_after_step(w->st->font_size_in_use(), larger));
}

void choose_display_font() {
  XolWindow* w = the_window();
  if (!w) return;
  GtkWidget* dialog = gtk_font_chooser_dialog_new("Fonts for display buffer", GTK_WINDOW(w));
  gtk_font_chooser_set_preview_text(GTK_FONT_CHOOSER(dialog), gtk_window_get_title(GTK_WINDOW(w)));
  gtk_font_chooser_set_font_desc(GTK_FONT_CHOOSER(dialog), w->st->font_description);
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
    PangoFontDescription* chosen = gtk_font_chooser_get_font_desc(GTK_FONT_CHOOSER(dialog));
    if (chosen) {
      WindowState& s = *w->st;
      switch (pango_font_description_get_style(chosen)) {
        case PANGO_STYLE_OBLIQUE:
          s.font_style = "oblique";
          break;
        case PANGO_STYLE_NORMAL:
          s.font_style = "normal";
          break;
        case PANGO_STYLE_ITALIC:
          s.font_style = "italic";
          break;
      }
      const char* family = pango_font_description_get_family(chosen);
      if (family) s.font_family = std::string(family).substr(0, 100);
      const int size = pango_font_description_get_size(chosen) / 1024;
      pango_font_description_free(s.font_description);
      s.font_description = chosen;
      // The size chosen is the one in use, and the one the settings file keeps.
      set_font_size(w, size > 0 ? size : s.font_size_in_use());
    }
  }
  gtk_widget_destroy(dialog);
}

// ---------------------------------------------------------------------------
// Status line
// ---------------------------------------------------------------------------

void gtkUpdateStatus() {
  XolWindow* w = the_window();
  if (!w) return;
  gtk_label_set_text(GTK_LABEL(w->labelStatusData), datatag ? dataname.c_str() : "No data read");
  std::string trees;
  if (!treemode)
    trees = fmt("%i trees", trees_in_mem);
  else
    trees = fmt(lockedtree ? "Tree %i of %i (locked)" : "Tree %i of %i (UNLOCKED)", currtree, trees_in_mem);
  gtk_label_set_text(GTK_LABEL(w->labelStatusTrees), trees.c_str());
  std::string log = "No log file open";
  if (!logfilename.empty())
    log = "Log: " + logfilename + (treefile ? ", tsave: " + treefilename : std::string(", no tree file open"));
  gtk_label_set_text(GTK_LABEL(w->labelStatusLog), log.c_str());
  refreshLinesInfo(w);
}

void refreshLinesInfo(XolWindow* w) {
  std::string text;
  // While a search runs the entry takes no typing: the keys that the search
  // heeds are shown instead of the count of lines.
  w->st->search_keys_shown = doing_a_search != 0;
  if (w->st->search_keys_shown) {
    text = "Esc stop, m move on, p pause";
  } else if (treemode) {
    if (currtreelen < 0)
      text = "   ";
    else if (dopiwe)
      text = fmt("Fit: %.5f", currtreelen);
    else if (num_continuous_chars || landnc)
      text = fmt("Len: %.3f", currtreelen);
    else
      text = fmt("Len: %i", static_cast<int>(currtreelen));
  } else if (xol_app_window_isEmptyBuffer(w)) {
    text = "0";
  } else {
    GdkRectangle rect;
    gtk_text_view_get_visible_rect(GTK_TEXT_VIEW(w->textView), &rect);
    GtkTextIter top, bottom;
    gtk_text_view_get_line_at_y(GTK_TEXT_VIEW(w->textView), &top, rect.y, nullptr);
    gtk_text_view_get_line_at_y(GTK_TEXT_VIEW(w->textView), &bottom, rect.y + rect.height, nullptr);
    text = fmt("Lines %i-%i of %i", gtk_text_iter_get_line(&top) + 1, gtk_text_iter_get_line(&bottom) + 1,
               gtk_text_buffer_get_line_count(w->text_buffer));
  }
  gtk_label_set_text(GTK_LABEL(w->labelStatusLines), text.c_str());
}

void set_up_text_view(XolWindow* w) {
  // The heights of the lines are the font's own, not rounded up to whole
  // pixels above and below its glyphs: the vertical lines of box-drawing
  // characters then meet from one line to the next, as on a terminal.
  cairo_font_options_t* options = cairo_font_options_create();
  if (const cairo_font_options_t* screen = gdk_screen_get_font_options(gdk_screen_get_default()))
    cairo_font_options_merge(options, screen);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  gtk_widget_set_font_options(w->textView, options);
  cairo_font_options_destroy(options);
  g_signal_connect(w->textView, "style-updated", G_CALLBACK(on_textView_style_updated), w);
  GdkRGBA clear = {0, 0, 0, 0};
  gtk_text_buffer_create_tag(w->text_buffer, "box lines", "foreground-rgba", &clear, nullptr);
  g_signal_connect_after(w->textView, "draw", G_CALLBACK(draw_box_lines), w);
  gtk_text_buffer_create_tag(w->text_buffer, "match", "background", "lightgreen", nullptr);
  gtk_text_buffer_create_tag(w->text_buffer, "matchNavigate", "background", "orange", nullptr);
  g_signal_connect(w->textView, "key-press-event", G_CALLBACK(on_textView_keyPress), w);
  g_signal_connect(w->textView, "scroll-event", G_CALLBACK(on_textView_scroll), w);
  GtkAdjustment* vadj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(w->scrolledWindow));
  g_signal_connect(vadj, "changed", G_CALLBACK(on_range_changed), w);
  // The user's own scrolling (scroll bar, keys in the view) ends the following.
  g_signal_connect(gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(w->scrolledWindow)), "button-press-event",
                   G_CALLBACK(on_scrollbar_press), w);
  g_signal_connect(w->textView, "populate-popup", G_CALLBACK(on_textView_populate_popup), w);
  g_signal_connect(w->entryCommand, "populate-popup", G_CALLBACK(on_entry_populate_popup), w);
}

// ---------------------------------------------------------------------------
// Helpers shared by the window and its dialogs
// ---------------------------------------------------------------------------

int isNumeric(const char* text) {
  for (const char* p = text ? text : ""; *p; ++p)
    if (!g_ascii_isdigit(*p)) return 0;
  return 1;
}

int is_number_string(const char* text) { return isNumeric(text); }

int is_empty_string(const char* text) {
  for (const char* p = text ? text : ""; *p; ++p)
    if (!g_ascii_isspace(*p)) return 0;
  return 1;
}

int isKeyInsensitive(unsigned key, char letter) {
  const unsigned upper = static_cast<unsigned char>(g_ascii_toupper(letter));
  return key == upper || key == static_cast<unsigned char>(g_ascii_tolower(letter)) ? 1 : 0;
}

std::string getFilenameExt(const char* name) {
  const char* dot = name ? std::strrchr(name, '.') : nullptr;
  if (!dot || dot == name) return "";
  return dot + 1;
}

void clearTextBuffer(GtkTextBuffer* buffer) {
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gtk_text_buffer_delete(buffer, &start, &end);
}

void clearTextBufferFrom(GtkTextBuffer* buffer, GtkTextIter* position) {
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(buffer, &end);
  gtk_text_buffer_delete(buffer, position, &end);
}

std::string getTextTextBuffer(GtkTextBuffer* buffer) {
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

std::string getTextTextView(GtkWidget* view) {
  return view && GTK_IS_TEXT_VIEW(view) ? getTextTextBuffer(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view))) : "";
}

std::string homit(const char* name) {
  const char* home = g_getenv("HOME");
  if (!home || !*home) return name ? name : "";
  return std::string(home) + "/" + (name ? name : "");
}

std::string blanks_out(const char* text) {
  std::string out = text ? text : "";
  for (size_t at = out.find("%20"); at != std::string::npos; at = out.find("%20", at + 1)) out.replace(at, 3, "^");
  return out;
}

std::vector<GObject*> getObjectList(GtkBuilder* builder, const char* const* names) {
  std::vector<GObject*> out;
  for (const char* const* n = names; n && *n; ++n)
    if (GObject* object = gtk_builder_get_object(builder, *n)) out.push_back(object);
  return out;
}

void sensitiveAll(const std::vector<GObject*>& list, int on) {
  for (GObject* object : list)
    if (GTK_IS_WIDGET(object)) gtk_widget_set_sensitive(GTK_WIDGET(object), on ? TRUE : FALSE);
}

void set_updown(GtkWidget* spin, double minimum, double maximum, double value) {
  gtk_widget_set_sensitive(spin, TRUE);
  gtk_spin_button_set_range(GTK_SPIN_BUTTON(spin), minimum, maximum);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), value);
}

std::string get_text_from_edit_ctl(GtkBuilder* builder, const char* name) {
  GObject* view = gtk_builder_get_object(builder, name);
  if (!view || !GTK_IS_TEXT_VIEW(view)) return "";
  return getTextTextBuffer(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)));
}

void xologgle(int flag, const char* command, const char* word_if_clear, const char* word_if_set) {
  notime();
  gtkXol(fmt("%s %s;", command, flag ? word_if_set : word_if_clear).c_str());
}

void* gtkLoram(uint64_t bytes) {
  // The arena's own request errs when the arena is full, which must not
  // happen inside a window callback: the room is checked first.
  if (bytes <= vailram() && vailram() - bytes >= 8) return loram(bytes);
  msg_box_ok("Error", "Sorry, not enough memory to continue...");
  ram_refresh();
  return nullptr;
}

bool singleSplit(char c, const std::string& text, std::string& before, std::string& after) {
  const size_t at = text.find(c);
  if (at == std::string::npos) {
    before = text;
    after.clear();
    return false;
  }
  before = text.substr(0, at);
  after = text.substr(at + 1);
  return true;
}

void gtkCleanGSList(GSList* list) {
  if (list) g_slist_free(list);
}

void chkbutstat(char c, GtkBuilder* builder, int base) {
  const int offset = c == 'n' ? 1 : c == '?' ? 2 : c == 'b' ? 4 : 0;
  GObject* button = gtk_builder_get_object(builder, std::to_string(base + offset).c_str());
  if (button && GTK_IS_TOGGLE_BUTTON(button)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), TRUE);
}

std::string get_menu_item_label(GtkWidget* item) {
  if (!item || !GTK_IS_MENU_ITEM(item)) return "";
  const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
  return label ? label : "";
}

int treerefwarn_given = 0;

void treerefwarn() {
  if (treerefwarn_given || trees_in_mem != maxtrees) return;
  treerefwarn_given = 1;
  msg_box_ok(
      "Please note",
      "With a full tree-buffer, positive and\nnegative constraints need to be defined\nby reference to different "
      "trees.");
}
