// The window's settings file ".xol_guistory": display and report switches,
// the user's colours, the tree-group count, the size of script-defined
// dialogs, the text font size and the window's place, kept between sessions
// in 85 bytes of fixed layout. Read once while the window is built, written
// when it is destroyed. Also the tree files' mark in the recent-files menu.
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/core.h"
#include "data/data.h"
#include "gui/drawing/tree_format.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "gui/menus.h"
#include "output/output.h"
#include "trees/trees.h"

bool hf = false;

namespace {

constexpr const char* SETTINGS_NAME = ".xol_guistory";

// Values from a settings file beyond these are no values the program ever
// writes: the file is marked and the default kept, so that a damaged file
// cannot set a size or a count that the window or the arena cannot take.
constexpr int MAX_PRECISION = 10;
constexpr int MIN_TREEGROUPS = 32, MAX_TREEGROUPS = 1000000;
constexpr int MIN_FONT = 5, MAX_FONT = 500;
constexpr int MAX_PLACE = 100000;

void put_flag(std::vector<uint8_t>& out, bool on) { out.push_back(on ? 1 : 0); }

void put_int(std::vector<uint8_t>& out, int value) {
  const auto u = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// Reads the fields in the order of the file, noting unexpected values.
class FieldReader {
 public:
  explicit FieldReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  int byte() { return at_ < bytes_.size() ? bytes_[at_++] : (marked_ = true, 0); }
  // A flag: 0 or 1; above 1 it is read as 1 and the file is marked.
  int flag() {
    const int b = byte();
    if (b > 1) marked_ = true;
    return b ? 1 : 0;
  }
  int integer() {
    if (at_ + 4 > bytes_.size()) {
      at_ = bytes_.size();
      marked_ = true;
      return 0;
    }
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(bytes_[at_++]) << (8 * i);
    return static_cast<int>(u);
  }
  // An integer that must lie in [low, high]; otherwise the file is marked
  // and fallback taken.
  int integer_in(int low, int high, int fallback) {
    const int v = integer();
    if (v < low || v > high) {
      marked_ = true;
      return fallback;
    }
    return v;
  }
  void mark() { marked_ = true; }
  bool marked() const { return marked_; }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
  bool marked_ = false;
};

// The typo matcher prepared (or given up) as the settings file asks.
void set_typo_checking(bool on) {
  with_trap_frame([&] { set_typo_matching(on, on, 0); });
}

}  // namespace

std::string gui_settings_path(const char* name) {
  // The home folder in the environment first (so that a session, or a test,
  // that points HOME elsewhere keeps the user's own files untouched), then
  // the user database; without either the bare name in the working folder.
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* user = getpwuid(getuid());
    home = user ? user->pw_dir : nullptr;
  }
  if (!home || !*home) return name;
  return std::string(home) + "/" + name;
}

std::vector<uint8_t> encode_gui_settings() {
  std::vector<uint8_t> out;
  out.reserve(GUI_SETTINGS_SIZE);
  out.push_back(static_cast<uint8_t>(table_precision & 0xff));
  put_flag(out, warning == 1);
  put_flag(out, do_color_map == 1);
  put_flag(out, preview_trees == 1);
  put_flag(out, usetaxnames == 1);
  put_flag(out, use_charnames == 1);
  put_flag(out, printable == printable_optional);
  put_flag(out, nakedtree == 1);
  put_flag(out, usetaxnames == 1);
  put_flag(out, react_to_keys_in_dialogs == 1);
  if (!admit_typos) set_typo_matching(false, false, 0);
  put_flag(out, admit_typos && admit_inner_typos == 1);
  put_flag(out, warn_before_overwriting_files == 1);
  put_flag(out, report_treeview_scores == 1);
  for (int e = 0; e < saved_user_colors; ++e)
    for (int component : UserColor[e]) out.push_back(static_cast<uint8_t>(component));
  put_flag(out, timemenus == 1);
  put_flag(out, tools_visible == 1);
  put_int(out, num_treegroups);
  put_int(out, static_cast<int>(100 * usrdlgratio));
  // The font size in use (also when none was ever chosen); the window's
  // place now; its size and state as it last recorded them.
  int font = lasfonsize, x = 0, y = 0, width = -1, height = -1, maximized = 0;
  if (XolWindow* w = the_window()) {
    font = w->st->font_size_in_use();
    gtk_window_get_position(GTK_WINDOW(w), &x, &y);
    width = w->st->width;
    height = w->st->height;
    maximized = w->st->maximized;
  }
  put_int(out, font);
  put_int(out, width);
  put_int(out, height);
  put_int(out, maximized);
  put_int(out, x);
  put_int(out, y);
  put_flag(out, graph_report_mode == 1);
  put_int(out, GUI_SETTINGS_MAGIC);
  return out;
}

bool decode_gui_settings(const std::vector<uint8_t>& bytes, const std::string& path) {
  if (bytes.size() != GUI_SETTINGS_SIZE) {
    std::printf("File ~/.xol_guistory seems to be obsolete.\nIgnoring history and re-setting all defaults\n");
    std::fflush(stdout);
    return false;
  }
  FieldReader in(bytes);
  int precision = in.byte();
  if (precision > MAX_PRECISION) {
    in.mark();
    precision = -1;
  }
  const bool warn = in.flag() != 0;
  do_color_map = in.flag();
  set_tree_previews(in.flag());
  use_taxon_names(in.flag());
  use_character_names(in.flag());
  set_table_pointers(in.flag());
  const bool naked = in.flag() != 0;
  use_taxon_names(in.flag());
  react_to_keys_in_dialogs = in.flag();
  const int typos = in.byte();
  if (typos > 1) in.mark();
  set_typo_checking(typos != 0);
  warn_before_overwriting_files = in.flag();
  report_treeview_scores = in.flag();
  for (int e = 0; e < saved_user_colors; ++e) {
    const int red = in.byte(), green = in.byte(), blue = in.byte();
    mkcol(e, red, green, blue);
  }
  const bool timed = in.flag() != 0;
  tools_visible = in.flag();
  const int groups = in.integer_in(MIN_TREEGROUPS, MAX_TREEGROUPS, num_treegroups);
  int treegroups = num_treegroups;
  const int ratio = in.integer_in(1, 100000, static_cast<int>(100 * usrdlgratio));
  int font = in.integer();
  const int width = in.integer_in(-1, MAX_PLACE, -1);
  const int height = in.integer_in(-1, MAX_PLACE, -1);
  const int maximized = in.integer_in(0, 1, 0);
  const int x = in.integer_in(-MAX_PLACE, MAX_PLACE, 0);
  const int y = in.integer_in(-MAX_PLACE, MAX_PLACE, 0);
  const int graph = in.byte();
  if (graph > 1) in.mark();
  take_window_settings(precision, warn, naked, timed, graph != 0);
  // A damaged file may hold values the window cannot take even with the
  // right magic number: they were refused above, field by field.
  if (in.integer() == GUI_SETTINGS_MAGIC) {
    treegroups = groups;
    usrdlgratio = ratio / 100.0;
    // Files of earlier versions hold 0 when no size was ever chosen: the
    // default, as then. A size the program never sets is unexpected.
    if (font && (font < MIN_FONT || font > MAX_FONT)) in.mark();
    if (font < MIN_FONT || font > MAX_FONT) font = DEFAULT_FONT_SIZE;
  } else {
    treegroups = 64;
    usrdlgratio = 1.25;
    font = DEFAULT_FONT_SIZE;
    in.mark();
  }
  if (XolWindow* w = the_window()) {
    w->st->x = x;
    w->st->y = y;
    w->st->width = width;
    w->st->height = height;
    w->st->maximized = maximized;
  }
  fontsizereset(font);
  set_treegroup_count(treegroups);
  if (in.marked()) {
    std::printf(
        "\nHistory file (\"%s\") contains some unexpected values.\nRemember you should not alter this file; you "
        "can delete\nthe file to restore program defaults, but not edit it!\n",
        path.c_str());
    std::fflush(stdout);
  }
  return true;
}

void retrieve_guixol_history() {
  const std::string path = gui_settings_path(SETTINGS_NAME);
  std::ifstream file(path, std::ios::binary);
  hf = file.is_open();
  if (hf) {
    // One byte more than the file's size tells a longer file.
    std::vector<uint8_t> bytes(GUI_SETTINGS_SIZE + 1);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(file.gcount()));
    file.close();
    decode_gui_settings(bytes, path);
  }
  // Then the look of the tree drawings, from the personal tree-format file
  // when there is one (a first run has none yet).
  const std::string treestory = personal_treestory();
  if (access(treestory.c_str(), F_OK) == 0) read_treestory(treestory.c_str());
  gray_menus_now();
}

void save_guixol_history() {
  with_trap_frame([] { fbuf_flush(); });
  const std::vector<uint8_t> bytes = encode_gui_settings();
  CheckedFile file;
  if (!file.open(gui_settings_path(SETTINGS_NAME), "settings file")) return;
  if (!file.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
    file.give_up();
    return;
  }
  file.finish();  // a file that cannot be written is skipped; the old one stays
}

void GtkLoadRecentIcons() {
  while (gtk_events_pending()) gtk_main_iteration();
  GtkWidget* recent = menu_item_named("file", "file_recent");
  GtkWidget* menu = recent ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(recent)) : nullptr;
  if (!menu) return;
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = items; l; l = l->next) {
    GtkWidget* item = GTK_WIDGET(l->data);
    if (!GTK_IS_MENU_ITEM(item)) continue;
    const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
    if (!label) continue;
    const char* dot = std::strrchr(label, '.');
    if (!dot || std::strcmp(dot + 1, "tre")) continue;
    GtkWidget* text = gtk_bin_get_child(GTK_BIN(item));
    if (!text) continue;
    // The label moves into a box after the tree image.
    g_object_ref(text);
    gtk_container_remove(GTK_CONTAINER(item), text);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_pack_start(GTK_BOX(box), gtk_image_new_from_resource("/org/xol/gxol/img/MINITREE.png"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), text, TRUE, TRUE, 0);
    g_object_unref(text);
    gtk_container_add(GTK_CONTAINER(item), box);
    gtk_widget_show_all(box);
  }
  g_list_free(items);
}
