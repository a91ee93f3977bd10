// The file chooser through which every command of the window asks for a file
// name, and the about box of the Help menu.
//
// A chosen name is pasted into a command text, where the interpreter's
// file-name reader takes it up to the next blank or ";", turning each "^"
// back into a blank. Blanks therefore travel as "^"; a name holding a
// character that the reader (or the macro reader in front of it) would not
// give back as it is (";" and "," end a command, quotes, "$", "%" and "#" are
// expanded under macros, control characters end the name, and a "^" of its
// own would come back as a blank) is refused with a message, so that no file
// name can change what the command does.
#include <cstdio>
#include <new>

#include "core/core.h"
#include "gui/dialogs.h"
#include "gui/gui.h"

std::string fileis;
std::vector<std::string> multifiles;
int filecount = 0;
int warn_before_overwriting_files = 1;

namespace {

// What a character of a name is called in the refusal message.
std::string shown_char(unsigned char c) {
  if (c < 32 || c == 127) return fmt("of code %i", static_cast<int>(c));
  return fmt("\"%c\"", static_cast<int>(c));
}

void refuse_name(const std::string& chosen, const std::string& bad) {
  char* shown = g_filename_display_name(chosen.c_str());
  const std::string name = shown;
  g_free(shown);
  window_dialog("File Opening",
                fmt("The name of the file\n%s\nholds the character %s, which cannot be part of a command.\n"
                    "Rename the file, or choose another one.",
                    name, bad)
                    .c_str(),
                GTK_BUTTONS_CLOSE, GTK_MESSAGE_ERROR);
}

}  // namespace

void blanks_in(std::string& text) {
  for (char& c : text)
    if (c == ' ') c = '^';
}

void set_file_extension(std::string& name, const char* extension) {
  for (char& c : name)
    if (c == '&' || c == '*' || c == '|' || c == ';') c = '-';
  // A file name (after its folder) with an extension of its own keeps the
  // one the user gave it; a name without one, or ending in its dot, gets the
  // extension asked for. A dot that begins the name (a hidden file) starts
  // no extension.
  const size_t slash = name.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > start && dot + 1 < name.size()) return;
  if (dot == std::string::npos || dot + 1 < name.size() || dot == start) name += '.';
  name += extension ? extension : "";
}

void start_in_working_folder(GtkWidget* chooser) {
  gchar* here = g_get_current_dir();
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), here);
  g_free(here);
}

int unreadable_file_name_char(const std::string& name) {
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == ' ') continue;
    if (c < 32 || c == 127) return c;
    switch (c) {
      case '^':
      case ';':
      case ',':
      case '\'':
      case '"':
      case '$':
      case '%':
      case '#':
        return c;
      case '@':
        if (i + 1 < name.size() && name[i + 1] == '@') return c;
        break;
      default:
        break;
    }
  }
  return 0;
}

bool file_name_for_command(std::string& name, const char* extension, std::string* bad) {
  std::string ready = name;
  if (extension && *extension) set_file_extension(ready, extension);
  if (const int c = unreadable_file_name_char(ready)) {
    if (bad) *bad = shown_char(static_cast<unsigned char>(c));
    return false;
  }
  blanks_in(ready);
  name = std::move(ready);
  return true;
}

bool chosen_name_for_command(std::string& name, const char* extension) {
  const std::string as_chosen = name;
  std::string bad;
  if (file_name_for_command(name, extension, &bad)) return true;
  refuse_name(as_chosen, bad);
  return false;
}

void free_all_multifile_names() {
  multifiles.clear();
  multifiles.shrink_to_fit();
  filecount = 0;
}

bool collect_multifiles(const std::vector<std::string>& names) {
  free_all_multifile_names();
  try {
    for (const std::string& chosen : names) {
      if (filecount == MAX_MULTIFILES) {
        free_all_multifile_names();
        window_dialog("File open", fmt("Can't open more than\n%i files together!", MAX_MULTIFILES).c_str(),
                      GTK_BUTTONS_CLOSE, GTK_MESSAGE_ERROR);
        return false;
      }
      std::string name = chosen;
      std::string bad;
      if (!file_name_for_command(name, nullptr, &bad)) {
        free_all_multifile_names();
        refuse_name(chosen, bad);
        return false;
      }
      multifiles.push_back(std::move(name));
      ++filecount;
    }
  } catch (const std::bad_alloc&) {
    free_all_multifile_names();
    window_dialog("File open", "Not enough memory to store names!", GTK_BUTTONS_CLOSE, GTK_MESSAGE_ERROR);
    return false;
  }
  return true;
}

const char* General_Open_File(GtkWidget* parent, const char* mode, const char* extension, const char* title) {
  bool save = false, ask = false, many = false;
  for (const char* m = mode ? mode : ""; *m; ++m) {
    if (*m == 'w') save = true;
    if (*m == '?') ask = true;
    if (*m == 'm') many = true;
  }
  if ((ask && !save) || (many && save)) {
    free_all_multifile_names();
    window_dialog("File Opening",
                  "\n-------------------------\nINVALID SELECTION FOR OPENING FILE:\nthis way of choosing files is not "
                  "offered; no file was chosen\n-------------------------\n",
                  GTK_BUTTONS_CLOSE, GTK_MESSAGE_ERROR);
    return nullptr;
  }
  const bool has_ext = extension && *extension;
  GtkWidget* top = parent ? gtk_widget_get_toplevel(parent) : nullptr;
  GtkWidget* chooser =
      gtk_file_chooser_dialog_new(title ? title : "", top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr,
                                  save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "Cancel",
                                  GTK_RESPONSE_CANCEL, save ? "Save" : "Open", GTK_RESPONSE_ACCEPT, nullptr);
  start_in_working_folder(chooser);
  if (many) gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), TRUE);
  GtkFileFilter* filter = gtk_file_filter_new();
  if (has_ext) {
    gtk_file_filter_add_pattern(filter, fmt("*.%s", extension).c_str());
    gtk_file_filter_set_name(filter, fmt("%s Files (*.%s)", extension, extension).c_str());
  } else {
    gtk_file_filter_add_pattern(filter, "*.*");
    gtk_file_filter_set_name(filter, "Any file (*.*)");
  }
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
  if (save && ask && warn_before_overwriting_files)
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  if (gtk_dialog_run(GTK_DIALOG(chooser)) != GTK_RESPONSE_ACCEPT) {
    gtk_widget_destroy(chooser);
    return nullptr;
  }
  if (many) {
    std::vector<std::string> names;
    GSList* list = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
    for (GSList* l = list; l; l = l->next) names.emplace_back(static_cast<const char*>(l->data));
    g_slist_free_full(list, g_free);
    gtk_widget_destroy(chooser);
    if (!collect_multifiles(names)) return nullptr;
    return filecount ? multifiles.front().c_str() : nullptr;
  }
  char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
  std::string name = chosen ? chosen : "";
  g_free(chosen);
  gtk_widget_destroy(chooser);
  if (name.empty()) return nullptr;
  if (!chosen_name_for_command(name, has_ext ? extension : nullptr)) return nullptr;
  filecount = 1;
  fileis = std::move(name);
  // The chooser is gone from the screen before the caller writes.
  if (save) gtkLoopPending();
  return fileis.c_str();
}

// ---------------------------------------------------------------------------
// The about box
// ---------------------------------------------------------------------------

void help_about_activate(GSimpleAction*, GVariant*, gpointer) {
  GtkBuilder* builder = gtk_builder_new_from_resource("/org/xol/gxol/ui/about.ui");
  GObject* object = gtk_builder_get_object(builder, "about_dialog");
  if (!object || !GTK_IS_ABOUT_DIALOG(object)) {
    g_object_unref(builder);
    return;
  }
  GtkWidget* about = GTK_WIDGET(g_object_ref(object));
  g_signal_connect(about, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer) {
                     if (response == GTK_RESPONSE_DELETE_EVENT) gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   nullptr);
  gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(about), "XOL 1.6");
  // The logo, when the bundle holds one.
  if (GdkPixbuf* logo = gdk_pixbuf_new_from_resource_at_scale("/org/xol/gxol/img/ABOUT.png", 250, 250, TRUE, nullptr)) {
    gtk_about_dialog_set_logo(GTK_ABOUT_DIALOG(about), logo);
    g_object_unref(logo);
  }
  if (GtkWindow* main = main_window()) gtk_window_set_transient_for(GTK_WINDOW(about), main);
  gtk_dialog_run(GTK_DIALOG(about));
  gtk_widget_destroy(about);
  g_object_unref(about);
  g_object_unref(builder);
}
