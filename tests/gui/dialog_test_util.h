// Driving modal dialogs from a test: actions queued to run inside the modal
// run (from a timeout of the main loop), key presses sent to a window as GTK
// delivers them, buttons found by their labels, and a watchdog that ends a
// dialog that a failing test left waiting.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>

#include "gui/dialogs.h"
#include "tests/support/test_paths.h"

namespace dialog_test {

// Actions run one after another, each from its own timeout, so that each
// runs inside whatever modal run is waiting at that moment.
inline std::deque<std::function<void()>>& queue() {
  static std::deque<std::function<void()>> q;
  return q;
}

// While a step looks at the screen it lets the main loop run (a picture
// waits for the window to be laid out), but the actions and scripts queued
// after it wait until it has looked: else, on a loaded machine, the next
// step could close the very window being pictured.
inline int& looking() {
  static int depth = 0;
  return depth;
}
class Looking {
 public:
  Looking() { ++looking(); }
  ~Looking() { --looking(); }
  Looking(const Looking&) = delete;
  Looking& operator=(const Looking&) = delete;
};

// Whether a window is in a modal run now (a dialog being run, a message box,
// a file chooser).
inline bool modal_shown() {
  GList* all = gtk_window_list_toplevels();
  bool found = false;
  for (GList* l = all; l && !found; l = l->next)
    found = gtk_window_get_modal(GTK_WINDOW(l->data)) && gtk_widget_get_visible(GTK_WIDGET(l->data));
  g_list_free(all);
  return found;
}

// Each action is meant for the modal run of a dialog that the code under test
// opens; code that lets the main loop run before it opens the dialog (to
// draw a progress line, say) must not meet the action early, so an action
// waits for a modal window, up to 3 s (then it runs all the same).
inline gboolean run_next(gpointer) {
  static int waits = 0;
  if (queue().empty()) {
    waits = 0;
    return G_SOURCE_REMOVE;
  }
  if (looking() || (!modal_shown() && waits < 150)) {
    if (!looking()) ++waits;
    g_timeout_add(20, run_next, nullptr);
    return G_SOURCE_REMOVE;
  }
  waits = 0;
  std::function<void()> action = std::move(queue().front());
  queue().pop_front();
  if (!queue().empty()) g_timeout_add(20, run_next, nullptr);
  action();
  return G_SOURCE_REMOVE;
}

// Queues actions to run, 20 ms apart, once the main loop runs.
inline void later(std::initializer_list<std::function<void()>> actions) {
  const bool idle = queue().empty();
  for (const auto& a : actions) queue().push_back(a);
  if (idle) g_timeout_add(20, run_next, nullptr);
}

// Sends a key press to a window, as the display would.
inline void press(GtkWidget* window, guint keyval) {
  ASSERT_NE(window, nullptr);
  GdkWindow* w = gtk_widget_get_window(window);
  ASSERT_NE(w, nullptr) << "the dialog is not shown";
  GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
  e->key.window = GDK_WINDOW(g_object_ref(w));
  e->key.send_event = TRUE;
  e->key.time = GDK_CURRENT_TIME;
  e->key.keyval = keyval;
  // Key bindings (Tab, Return) are looked up by the hardware key code.
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(w)), keyval, &keys, &n) &&
      n > 0) {
    e->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    e->key.group = static_cast<guint8>(keys[0].group);
  }
  g_free(keys);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(w));
  gdk_event_set_device(e, gdk_seat_get_keyboard(seat));
  gtk_widget_event(window, e);
  gdk_event_free(e);
}

// The button of a window with that label (null: none).
inline GtkWidget* button(GtkWidget* window, const char* label) {
  GtkWidget* found = nullptr;
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
    if (found) return;
    if (GTK_IS_BUTTON(w)) {
      const char* l = gtk_button_get_label(GTK_BUTTON(w));
      if (l && !std::strcmp(l, label)) {
        found = w;
        return;
      }
    }
    if (GTK_IS_CONTAINER(w))
      gtk_container_forall(
          GTK_CONTAINER(w), [](GtkWidget* child, gpointer data) { (*static_cast<decltype(walk)*>(data))(child); },
          &walk);
  };
  if (window) walk(window);
  return found;
}

inline void click(GtkWidget* window, const char* label) {
  GtkWidget* b = button(window, label);
  ASSERT_NE(b, nullptr) << "no button " << label;
  gtk_button_clicked(GTK_BUTTON(b));
}

// The windows of dialogs that are on the screen now.
inline int shown_dialogs() {
  int n = 0;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next)
    if (GTK_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) ++n;
  g_list_free(all);
  return n;
}

// The window of that kind on the screen now (null: none).
inline GtkWidget* shown_window(const std::function<bool(GtkWidget*)>& of_kind) {
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next)
    if (of_kind(GTK_WIDGET(l->data)) && gtk_widget_get_visible(GTK_WIDGET(l->data))) found = GTK_WIDGET(l->data);
  g_list_free(all);
  return found;
}

// The file chooser on the screen now (null: none).
inline GtkFileChooser* shown_chooser() {
  GtkWidget* found = shown_window([](GtkWidget* w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); });
  return found ? GTK_FILE_CHOOSER(found) : nullptr;
}

// The texts of the labels of a window, one after another.
inline std::string label_texts(GtkWidget* w) {
  std::string text;
  if (GTK_IS_LABEL(w)) text += gtk_label_get_text(GTK_LABEL(w));
  if (GTK_IS_CONTAINER(w) && !GTK_IS_BUTTON(w)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* l = children; l; l = l->next) text += label_texts(GTK_WIDGET(l->data));
    g_list_free(children);
  }
  return text;
}

// Whether a picture shows anything: not all of one colour.
inline bool shows_something(const unsigned char* pixels, int stride, int width, int height, int bytes) {
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (std::memcmp(pixels + y * stride + bytes * x, pixels, static_cast<size_t>(bytes)) != 0) return true;
  return false;
}

// GTK's complaint that a window not yet laid out was asked to draw itself is
// kept out of the log while a picture waits for the layout (below).
inline void quiet_unlaid_draw(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
  if (message && std::strstr(message, "alloc_needed")) return;
  g_log_default_handler(domain, level, message, nullptr);
}

// Saves a picture of a shown window as GTK draws it, as
// <artifacts>/dialogs/<name>.png, for a person to look at after the run.
// The window draws itself into the picture: a window just shown that the
// display has not painted yet would come out black from the screen. A window
// whose new size waits on the window manager's answer is not laid out yet and
// draws nothing: it is drawn again as events come, for up to three seconds,
// and only then taken from the screen.
// True when the picture was written and shows something.
inline bool screenshot(GtkWidget* window, const std::string& name) {
  if (!window) return false;
  const Looking looking;
  while (gtk_events_pending()) gtk_main_iteration();
  if (!gtk_widget_get_visible(window) || !gtk_widget_get_realized(window)) return false;
  const std::string dir = std::string(XOL_ARTIFACTS) + "/dialogs";
  g_mkdir_with_parents(dir.c_str(), 0755);
  const std::string path = dir + "/" + name + ".png";
  const guint quiet = g_log_set_handler("Gtk", G_LOG_LEVEL_CRITICAL, quiet_unlaid_draw, nullptr);
  bool something = false, saved = false;
  for (int attempt = 0; attempt < 150 && !something; ++attempt) {
    if (attempt > 0) {
      g_usleep(20000);
      while (gtk_events_pending()) gtk_main_iteration();
    }
    // Controls changed since the last frame are laid out now.
    if (GTK_IS_CONTAINER(window)) gtk_container_check_resize(GTK_CONTAINER(window));
    const int width = gtk_widget_get_allocated_width(window), height = gtk_widget_get_allocated_height(window);
    if (width < 2 || height < 2) continue;
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(picture);
    gtk_widget_draw(window, cr);
    cairo_destroy(cr);
    cairo_surface_flush(picture);
    something = shows_something(cairo_image_surface_get_data(picture), cairo_image_surface_get_stride(picture), width,
                                height, 4);
    saved = something && cairo_surface_write_to_png(picture, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(picture);
  }
  g_log_remove_handler("Gtk", quiet);
  if (something) return saved;
  GdkWindow* w = gtk_widget_get_window(window);
  GdkPixbuf* shown =
      w ? gdk_pixbuf_get_from_window(w, 0, 0, gdk_window_get_width(w), gdk_window_get_height(w)) : nullptr;
  if (!shown) return false;
  something =
      shows_something(gdk_pixbuf_get_pixels(shown), gdk_pixbuf_get_rowstride(shown), gdk_pixbuf_get_width(shown),
                      gdk_pixbuf_get_height(shown), gdk_pixbuf_get_n_channels(shown));
  saved = gdk_pixbuf_save(shown, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(shown);
  return saved && something;
}

// Ends, after some seconds, any dialog still waiting: a failing test must
// not hang the run.
class Watchdog {
 public:
  Watchdog() { id_ = g_timeout_add_seconds(8, fire, this); }
  // Gives a test that runs a table of dialogs its seconds again for the next one.
  void restart() {
    if (id_) g_source_remove(id_);
    id_ = g_timeout_add_seconds(8, fire, this);
  }
  ~Watchdog() {
    if (id_) g_source_remove(id_);
    queue().clear();
  }
  bool fired = false;

 private:
  static gboolean fire(gpointer self) {
    auto* w = static_cast<Watchdog*>(self);
    w->fired = true;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next)
      if (GTK_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
        gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_DELETE_EVENT);
    g_list_free(all);
    return G_SOURCE_CONTINUE;
  }
  guint id_ = 0;
};

}  // namespace dialog_test
