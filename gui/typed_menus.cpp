// Typed menus: the command menu reaches any item of the menu bar by the path
// of its labels and activates it as a click would (its own handler runs),
// lists the menus, and shows or hides the menu bar; the command window
// maximizes or iconifies the main window. Scripts and the text view's
// context menu drive menu items this way.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "gui/dialogs.h"
#include "gui/gui.h"
#include "gui/menus.h"

int give_up_when_typed_menu_cancelled = 0;

namespace {

constexpr size_t MAX_MENU_NAMES = 4;
constexpr size_t MAX_MENU_NAME = 50;
constexpr int LIST_COLUMN = 42;                     // what follows a listed label starts after this column
constexpr char MARK_SIGN = static_cast<char>(171);  // the guillemet of WINDOWS-1252

GtkWidget* submenu_of(GtkWidget* item) { return gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)); }

// The first label inside a widget (an item whose label sits in a box
// beside an image).
const char* label_inside(GtkWidget* w) {
  if (GTK_IS_LABEL(w)) return gtk_label_get_label(GTK_LABEL(w));
  for (GtkWidget* child : children_of(w))
    if (const char* text = label_inside(child)) return text;
  return nullptr;
}

// An item's label as shown, without its check mark, normalised as names are;
// access_key receives its mnemonic letter (0 when none). An entry of the
// recent files ("_1. name") only loses its first underscore, so that its
// number stays and the file name is kept as it is.
std::string item_label(GtkWidget* item, char* access_key = nullptr) {
  const char* raw = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
  if (!raw) raw = label_inside(item);
  std::string label = raw ? raw : "";
  size_t cut = 0;
  while (cut < label.size() && static_cast<unsigned char>(label[cut]) < 128) ++cut;
  label.resize(cut);
  char letter = 0;
  if (label.size() >= 3 && label[0] == '_' && std::isdigit(static_cast<unsigned char>(label[1])) && label[2] == '.') {
    label.erase(0, 1);
    while (!label.empty() && std::isspace(static_cast<unsigned char>(label.back()))) label.pop_back();
  } else {
    letter = ridofund(label);
  }
  if (access_key) *access_key = letter;
  return label;
}

bool skipped(GtkWidget* w) {
  return !GTK_IS_MENU_ITEM(w) || GTK_IS_SEPARATOR_MENU_ITEM(w) || !gtk_widget_get_visible(w) ||
         item_label(w) == "No items found";
}

// Looks for names[level] and the names after it, depth first in menu order
// from the items of shell; the first path in that order wins. Only sensitive
// items match. With typos the names are matched by edit distance, and a
// refusal of the matcher (broke) stops the search.
bool crawl(GtkWidget* shell, size_t level, const std::vector<std::string>& names, bool typos,
           std::vector<GtkWidget*>& path, bool& broke) {
  for (GtkWidget* w : children_of(shell)) {
    if (skipped(w) || !gtk_widget_get_sensitive(w)) continue;
    const std::string label = item_label(w);
    int match;
    if (typos) {
      match = needwunsch_typo(names[level].c_str(), label.c_str(), "option");
      if (match < 0) {
        broke = true;
        return false;
      }
    } else {
      match = notdiff(names[level].c_str(), label.c_str());
    }
    if (match != 1) continue;
    path.push_back(w);
    if (level + 1 == names.size()) return true;
    if (GtkWidget* sub = submenu_of(w))
      if (crawl(sub, level + 1, names, typos, path, broke)) return true;
    path.pop_back();
    if (broke) return false;
  }
  return false;
}

// Lists the items under shell: all of them with their availability (all),
// or only the available ones and nothing under an unavailable one.
void list_items(GtkWidget* shell, int depth, bool all, bool parents_available) {
  bool listed = false, separator = false;
  for (GtkWidget* w : children_of(shell)) {
    if (GTK_IS_SEPARATOR_MENU_ITEM(w)) {
      separator = listed;
      continue;
    }
    if (skipped(w)) continue;
    const bool available = parents_available && gtk_widget_get_sensitive(w);
    if (!all && !available) continue;
    if (separator) {
      joinem(std::string(4 * depth, ' ') + "  -------------\n");
      separator = false;
    }
    char access_key = 0;
    const std::string label = item_label(w, &access_key);
    std::string line = depth ? std::string(4 * depth, ' ') + "  " + label : "   " + label;
    if (menuismarked(w)) line += std::string(" ") + MARK_SIGN + MARK_SIGN + " ";
    if (all) {
      if (line.size() < LIST_COLUMN) line.append(LIST_COLUMN - line.size(), ' ');
      line += available ? "(+)" : "(-)";
      if (access_key && !std::isdigit(static_cast<unsigned char>(label[0])) && !(label.size() > 1 && label[1] == '.'))
        line += fmt("  (%c)", access_key);
    }
    joinem(line + "\n");
    listed = true;
    if (GtkWidget* sub = submenu_of(w)) list_items(sub, depth + 1, all, available);
  }
}

GtkWidget* command_grid() {
  GtkWindow* win = main_window();
  if (!win) return nullptr;
  GObject* grid = gtk_widget_get_template_child(GTK_WIDGET(win), G_OBJECT_TYPE(win), "gridEntry");
  return grid && GTK_IS_WIDGET(grid) ? GTK_WIDGET(grid) : nullptr;
}

// Reads the names of a typed menu (up to ";", "=" or the end of the line,
// "/" between names) and the toggle after "=" (0 when none). A comma belongs
// to the name (labels hold commas), not ending the command as elsewhere on
// the command line.
std::vector<std::string> read_menu_names(char& toggle) {
  std::vector<std::string> names;
  std::string name;
  int c;
  const Keep<int> commas_kept = keep_doing_quotes(1);
  for (;;) {
    c = gtch();
    if (c < 0 || c == ';' || c == '=' || c == '\n' || c == '/') {
      names.push_back(name);
      name.clear();
      if (names.size() > MAX_MENU_NAMES) errmsg("Cannot provide more than four menu names!");
      if (c != '/') break;
      continue;
    }
    name += static_cast<char>(c);
  }
  for (std::string& n : names) {
    size_t from = 0, to = n.size();
    while (from < to && std::isspace(static_cast<unsigned char>(n[from]))) ++from;
    while (to > from && std::isspace(static_cast<unsigned char>(n[to - 1]))) --to;
    if (to - from > MAX_MENU_NAME) myerr("Menu name too long (%s), max. 50 characters", n.substr(from, to - from));
    ridofund(n);
  }
  toggle = 0;
  if (c == '=') {
    const int t = std::tolower(gtnb());
    if (t != 'y' && t != 'n' && t != 'r') errmsg("Toggles can be only y/n/r");
    toggle = static_cast<char>(t);
  } else if (c == ';') {
    ungtch();
  }
  return names;
}

std::string joined(const std::vector<std::string>& parts, const char* between) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? between : "") + parts[i];
  return out;
}

// Runs the item at the end of path (or lists its submenu).
void run_item(const std::vector<GtkWidget*>& path, char toggle) {
  std::vector<std::string> labels;
  for (GtkWidget* w : path) labels.push_back(item_label(w));
  GtkWidget* item = path.back();
  if (GtkWidget* sub = submenu_of(item)) {
    joinem("Options now available under ", joined(labels, " > "), ":\n\n");
    list_items(sub, 1, false, true);
    joinem("\n");
    return;
  }
  joinem("Menu Option: ", joined(labels, " > "), "\n");
  if (labels.back() == "Quit") {
    xolpivot("quit;");
    return;
  }
  // The item's handler runs its commands as a level above this one; the
  // reader and the level come back when it is done, also after an error.
  int (*const saved_reader)() = gtch;
  const Keep<int (*)()> reader = keep_reader();
  const Keep<int> typed = keep_typed_menu(curlevel() + 1);
  if (toggle == 'y' || toggle == 'n') {
    gray_menus_now();
    const bool marked = menuismarked(item) != 0;
    if (marked == (toggle == 'n')) gtk_menu_item_activate(GTK_MENU_ITEM(item));
    raise_held_menu_error();
    return;
  }
  exvalis = 1;
  autorun_typed_menu = toggle == 'r';
  gtk_menu_item_activate(GTK_MENU_ITEM(item));
  raise_held_menu_error();
  fbuf_flush();
  if (give_up_when_typed_menu_cancelled && exvalis == 0) {
    set_reader(saved_reader);
    intrupt(2);
  }
}

}  // namespace

char ridofund(std::string& text) {
  std::string out;
  char access_key = 0;
  bool blank = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '_') {
      if (i + 1 >= text.size()) break;
      c = text[++i];
      access_key = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  text = out;
  return access_key;
}

int notdiff(const char* name, const char* label) {
  for (; *name; ++name, ++label) {
    if (!*label) return 0;
    if (std::tolower(static_cast<unsigned char>(*name)) != std::tolower(static_cast<unsigned char>(*label))) return 0;
  }
  return 1;
}

void typed_menu_command() {
  GtkWidget* bar = window_menubar();
  if (!bar) errmsg("The window has no menus yet");
  const int first = gtnb();
  switch (first) {
    case '[':
      give_up_when_typed_menu_cancelled = 0;
      joinem("Not giving up rest of instructions when a typed menu option cancelled\n");
      return;
    case ']':
      give_up_when_typed_menu_cancelled = 1;
      joinem("Giving up rest of instructions when a typed menu option cancelled\n");
      return;
    case '=':
      gtk_widget_show(bar);
      joinem("Displaying menus\n");
      return;
    case '-':
      gtk_widget_hide(bar);
      if (GtkWidget* grid = command_grid()) gtk_widget_show(grid);
      tools_visible = 0;
      show_all_tools(0);
      joinem("Not displaying menus (note: type \"menu=;\" at the command line to display again)\n");
      return;
    case '+':
    case ';':
    case -1:
      gray_menus_now();
      if (first == '+')
        joinem("All menu options (options now available marked with +):\n\n");
      else
        joinem("Menu options now available:\n\n");
      list_items(bar, 0, first == '+', true);
      if (first == ';') ungtch();
      gray_menus_now();
      return;
    default:
      ungtch();
  }
  char toggle = 0;
  const std::vector<std::string> names = read_menu_names(toggle);
  // The run flag lives until the end of the command or the first dialog
  // that takes it; an error unwinding the command clears it as well.
  struct EndOfRun {
    ~EndOfRun() { autorun_typed_menu = 0; }
  } end_of_run;
  gray_menus_now();
  std::vector<GtkWidget*> path;
  bool broke = false;
  bool found = crawl(bar, 0, names, false, path, broke);
  if (!found && admit_inner_typos == 1) {
    path.clear();
    found = crawl(bar, 0, names, true, path, broke);
  }
  if (!found) myerr("No (available) menu option matches \"%s\"", joined(names, " / "));
  run_item(path, toggle);
  autorun_typed_menu = 0;
  if (toggle != 'y' && toggle != 'n') gray_menus_now();
  set_go_on();
}

void window_frame_command() {
  GtkWindow* win = main_window();
  const int c = gtnb();
  if (c == '=') {
    if (win) {
      gtk_window_deiconify(win);
      gtk_window_maximize(win);
    }
  } else if (c == '-') {
    if (win) gtk_window_iconify(win);
  } else {
    ungtch();
  }
}

void install_typed_menus() {
  static bool installed = false;
  install_window_commands(typed_menu_command, window_frame_command);
  if (installed) return;
  installed = true;
  on_error_reset.add([] { autorun_typed_menu = 0; });
}
