// The File menu: reading input files, merging, importing and comparing data
// files, the log (output) file and the tree file, saving part of the display
// buffer, the command line, the recent files and quitting. Each item asks for
// a file name and hands a command of the command language to the
// interpreter, which does the work and reports its errors.
//
// Every name pasted into a command has passed the chooser's check (blanks as
// "^", names that the interpreter could not read back as they are refused),
// so that no file name can change what a command does.
#include "gui/file_menu.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "gui/dialogs.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "gui/menus.h"
#include "gui/parameter_dialogs.h"
#include "gui/selects.h"
#include "output/output.h"
#include "trees/trees.h"

// Starts at 1. on_file_command_activate sets it afresh on each toggle, from whether the entry row
// is visible at that moment and not from the old value here.
int cmd_line_is_on = 1;

namespace {

// A chooser of the window's own (the input file and the compact tree file
// have several filters or their own captions): the name made ready for a
// command, or false when cancelled or refused. exvalis tells which.
struct Filter {
  // Plain pointers that are not owned: the lists in this file hold string literals, which last as
  // long as the program. All patterns of one Filter go into one GtkFileFilter, so a file shows
  // when it matches any of them.
  std::vector<const char*> patterns;
  const char* name;
};
// On success name holds the text ready to paste, blanks already turned into "^". After false it
// may still hold the name as the user chose it, so callers must not use it. The extension is added
// only to a name without one: with "ctf", "trees" becomes "trees.ctf" and "trees.tre" stays; with
// null no ending is added.
bool own_chooser(GtkWidget* parent, GtkFileChooserAction action, const char* title, const std::vector<Filter>& filters,
                 bool overwrite_question, const char* extension, std::string& name) {
  // Cleared before the dialog runs, so that the early return for a cancelled or refused name
  // leaves 0 behind; only the end of the function sets 1.
  exvalis = 0;
  GtkWidget* top = parent ? gtk_widget_get_toplevel(parent) : nullptr;
  GtkWidget* chooser = gtk_file_chooser_dialog_new(
      title, top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, action, "_Cancel", GTK_RESPONSE_CANCEL,
      action == GTK_FILE_CHOOSER_ACTION_SAVE ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  start_in_working_folder(chooser);
  // Each new filter is a floating object that the chooser takes over when it is added, so nothing
  // is released here.
  for (const Filter& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    for (const char* pattern : f.patterns) gtk_file_filter_add_pattern(filter, pattern);
    gtk_file_filter_set_name(filter, f.name);
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
  }
  if (overwrite_question && warn_before_overwriting_files)
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  const bool accepted = gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT;
  // The name must be fetched before the chooser is destroyed, and only after an accept. It is
  // copied into name, so the GLib string can be freed at once; g_free takes the null of a
  // cancelled dialog.
  char* chosen = accepted ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)) : nullptr;
  name = chosen ? chosen : "";
  g_free(chosen);
  gtk_widget_destroy(chooser);
  // The empty test comes first, so a cancel ends silently. A refused name has already been
  // explained to the user by chosen_name_for_command, which is why callers just return.
  if (name.empty() || !chosen_name_for_command(name, extension)) return false;
  exvalis = 1;
  return true;
}

// The command, then "save;" when trees are in memory.
std::string with_trees_saved(std::string command) {
  // The command handed in must already end in ";", since "save;" is glued straight on: "tsav *
  // a.tre;" becomes "tsav * a.tre;save;". Trees are looked for when the text is built, before any
  // of it runs.
  if (trees_in_mem) command += "save;";
  return command;
}

// While a tree file is open no other can be opened: the interpreter says so
// (its tsave, given no name, refuses at once) before the user picks a name
// that could not be used. True when it did.
bool refused_with_tree_file_open() {
  // Callers must test this before they open a chooser, and stop when it returns true, because the
  // command that reports the refusal has then been sent.
  if (!treefile) return false;
  send_command("tsave;");
  return true;
}

// Shared by the two compact tree items. The question about overwriting is asked only for a new
// file, since appending keeps what is there. With trees in memory, "t.ctf" gives "tsave
// t.ctf;save;", or "tsave t.ctf + ;save;" when appending.
void compact_tree_file(gpointer window, bool append) {
  if (refused_with_tree_file_open()) return;
  std::string name;
  if (!own_chooser(handler_window(window), GTK_FILE_CHOOSER_ACTION_SAVE, "Save trees to...",
                   {{{"*.ctf"}, "Compact Tree files (*.ctf)"}}, !append, "ctf", name))
    return;
  send_command(with_trees_saved("tsave " + name + (append ? " + ;" : ";")));
}

// --- Merge and import of data files -------------------------------------------

void merge_files(gpointer window, bool tps) {
  // The target is asked for first, then the sources. Nothing is sent until both choosers have been
  // accepted and the whole list of names fits.
  GtkWidget* parent = handler_window(window);
  const char* chosen = save_chooser(parent, "xol", "Write XOL data to file");
  if (!chosen) return;
  // Copied because the pointer may lead into storage that a later chooser reuses, as
  // General_Open_File does with fileis; the name is needed twice more below.
  const std::string combined = chosen;
  // Mode "m" lets several files be picked. The result serves only as a yes or no here: the names
  // themselves arrive in multifiles.
  if (!General_Open_File(parent, "m", tps ? "tps" : "xol",
                         tps ? "Select TPS file(s) to import" : "Select XOL file(s) to merge")) {
    exvalis = 0;
    return;
  }
  std::string command;
  const bool fits = merge_command(combined, multifiles, tps, command);
  // Freed before the outcome is looked at, so that the shared list is emptied both when the
  // command is sent and when it was too long.
  free_all_multifile_names();
  if (!fits) {
    exvalis = 0;
    return;
  }
  send_command(command);
  // The combined file is read only when the merge wrote it.
  if (gtkXol_noerrors) send_command("p " + combined + ";");
}

// --- Save display buffer --------------------------------------------------------

DialogState save_buffer;

// Still needed as the function that open() is given; the values of the dialog are read in the
// lambda passed to run() instead.
void SaveDisplayBufferFunc(DialogMsg, GtkWidget*) {}  // no control sends messages

// Asks for the range of lines until it is valid; false when cancelled.
bool ask_line_range(GtkWidget* parent, int& from, int& to) {
  XolWindow* w = the_window();
  const int lines = w ? xol_app_window_countBufferLines(w) : 0;
  const int last = lines > 0 ? lines - 1 : 0;
  for (;;) {
    // The dialog is opened anew on each round, so after a wrong range the controls start again
    // from the whole buffer and not from the rejected numbers.
    save_buffer.open("dialog_saveDisplayBuffer", SaveDisplayBufferFunc, "Save display buffer", parent);
    set_updown(save_buffer.object("spin_from"), 0, last, 0);
    // With no line beyond the first, "to" can only be that line.
    set_updown(save_buffer.object("spin_to"), last < 1 ? last : 1, last, last);
    gtk_label_set_text(GTK_LABEL(save_buffer.object("label_file")), ("File: " + logfilename).c_str());
    const int ok = save_buffer.run([&] {
      from = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(save_buffer.object("spin_from")));
      to = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(save_buffer.object("spin_to")));
    });
    if (!ok) return false;
    // Equal ends are valid and mean a single line: 7 to 7 passes, while 7 to 3 brings the message
    // and another round.
    if (to >= from) return true;
    noisy();
    msg_box_ok("ERROR", "\"from\" must be less than or equal to \"to\"");
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Composing commands
// ---------------------------------------------------------------------------

std::string open_input_command(const std::string& name) {
  // The name must be longer than the tail, so a file called just ".pic" does not count as a
  // script. Case matters too: "a.PIC" falls through to the plain "p". ".fasta" needs its own test
  // because it does not end in ".fas".
  const auto ends_in = [&](const char* tail) {
    const size_t n = std::strlen(tail);
    return name.size() > n && name.compare(name.size() - n, n, tail) == 0;
  };
  if (ends_in(".pic")) return "runc " + name;
  // FASTA holds sequences, no commands: read as File > Read a Fasta file does.
  if (ends_in(".fas") || ends_in(".fasta")) return "p & " + name;
  return "p " + name;
}

bool merge_command(const std::string& combined, const std::vector<std::string>& names, bool tps, std::string& command) {
  command = (tps ? "dme |" : "dme ") + combined;
  for (const std::string& name : names) {
    // Tested before the name is added, counting its leading blank, so no name is ever cut in the
    // middle: either it fits whole or the merge is given up.
    if (command.size() + 1 + name.size() > MERGE_COMMAND_LIMIT - 3) {
      msg_box_ok(tps ? "TPS import" : "File merge", "String of names too long (max.=10,000)");
      return false;
    }
    command += ' ';
    command += name;
  }
  return true;
}

// Builds the command up to the closing parenthesis and the blank after it; the caller adds the
// three file names and the ";". The text is order dependent: the flags come first, then the mode,
// then the settings in parentheses. After false the command is incomplete and must not be sent.
bool compare_data_options(const CompareDataSettings& s, std::string& command) {
  command = "dcomp ";
  // Several switches are written when they are off: "!" without no_bang, "-" without
  // compare_states, "]" without third and "<" without fourth. The others are written when they are
  // on.
  if (!s.no_bang) command += '!';
  if (!s.compare_states) command += '-';
  if (s.merge) command += "++";
  if (!s.third) command += ']';
  if (!s.fourth) command += '<';
  // The two low bits are independent. With support 3 and a compa_bremlim of 5 the text gets "&5|";
  // with support 2 it gets "|" alone.
  if (s.support & 1) command += fmt("&%i", compa_bremlim);
  if (s.support & 2) command += '|';
  if (s.star) command += '*';
  const int m = s.mode;
  // Only the two low bits choose, and bit 8 counts just when both are set: mode 0 gives "/0 /2 ",
  // 1 gives "/1 ", 2 gives "/2 ", 3 gives "/3 " and 11 gives "/4 ". Mode 8 is treated like 0.
  if ((m & 3) == 0)
    command += "/0 /2 ";
  else if ((m & 3) == 3)
    command += (m & 8) ? "/4 " : "/3 ";
  else
    command += (m & 1) ? "/1 " : "/2 ";
  command += '(';
  // Equal names matter only when both recording and replay are on. The names are compared as text,
  // so two spellings of one path count as different.
  if (s.replay && s.record && s.record_in_name == s.record_out_name) {
    msg_box_ok("Ooops!", "Sorry, files to record actions and read recorded actions must be different");
    return false;
  }
  if (s.replay) command += "<" + s.record_in_name;
  if (s.record) command += ">" + s.record_out_name;
  command += fmt(" t%c c%c o%c", s.t, s.c, s.o);
  // This setting is not passed through like its neighbours: 'y' is written " mi" and 'n' is
  // written " my", so the letter in the command is not the one stored. Any other letter is written
  // as it is.
  if (s.m == 'y')
    command += " mi";
  else if (s.m == 'n')
    command += " my";
  else
    command += fmt(" m%c", s.m);
  command += fmt(" s%c a%c qld%c ) ", s.s, s.a, s.qld);
  return true;
}

// ---------------------------------------------------------------------------
// The handlers
// ---------------------------------------------------------------------------

void file_open_activate(GSimpleAction*, GVariant*, gpointer window) {
  std::string name;
  // First every kind of file that the program reads, then each kind alone.
  if (!own_chooser(
          handler_window(window), GTK_FILE_CHOOSER_ACTION_OPEN, "Open Input File",
          {{{"*.xol", "*.run", "*.pic", "*.tre", "*.dat", "*.nex", "*.nxs", "*.fas", "*.fasta", "*.nwk", "*.tps"},
            "Files XOL reads (*.xol, *.run, *.pic, *.tre, *.dat, *.nex, *.nxs, *.fas, *.fasta, *.nwk, *.tps)"},
           {{"*.xol"}, "XOL files (*.xol)"},
           {{"*.tre"}, "Tree files (*.tre)"},
           {{"*.dat"}, "Data files (*.dat)"},
           {{"*.nex", "*.nxs"}, "NEXUS files (*.nex, *.nxs)"},
           {{"*.fas", "*.fasta"}, "FASTA files (*.fas, *.fasta)"},
           {{"*.nwk"}, "Newick files (*.nwk)"},
           {{"*.tps"}, "TPS files (*.tps)"},
           {{"*.run"}, "XOL scripts (*.run)"},
           {{"*.pic"}, "C-style scripts (*.pic)"},
           {{"*.*"}, "All files"}},
          false, nullptr, name))
    return;
  // A null extension was given above, so the name keeps its own ending, and that ending decides
  // which command reads the file.
  send_command(open_input_command(name));
}

void run_recent_file(const char* uri) {
  // The whole URI is decoded (not only its blanks), so that a name with
  // any escaped character opens the file it names.
  gchar* path = uri ? g_filename_from_uri(uri, nullptr, nullptr) : nullptr;
  // g_filename_from_uri gives null for a URI that names no local file; that and a null uri both
  // end as an empty name, and nothing is sent. A "my%20data.xol" is first decoded to "my data.xol"
  // and then pasted as "my^data.xol".
  std::string name = path ? path : "";
  g_free(path);
  if (name.empty() || !chosen_name_for_command(name, nullptr)) return;
  send_command("p " + name);
}

namespace {

void on_file_Close_free_activate(GtkMenuItem*, gpointer) {
  // Taken before "xwipe" is sent, so that the choice below goes by the view in which the user
  // picked the item, whatever the command does to treemode.
  const int viewing_trees = treemode;
  send_command("xwipe");
  XolWindow* w = the_window();
  if (viewing_trees && w) {
    gtk_widget_hide(w->scrolledWindowDraw);
    gtk_widget_show(w->scrolledWindow);
    gtk_widget_show(w->gridEntry);
    gtk_widget_show(w->TextFrame);
    leave_tree_view();
  }
  gray_menus_now();
}

void on_file_new_activate(GtkMenuItem*, gpointer window) {
  open_dialog(NewMatrixFunc, "Create New Matrix", handler_window(window));
}

void on_file_read_activate(GtkMenuItem*, gpointer window) {
  if (const char* name = open_chooser(handler_window(window), "ctf", "Open compact tree file"))
    send_command(fmt("sho %s;", name));
}

void on_file_SubMerge_merge_activate(GtkMenuItem*, gpointer window) { merge_files(window, false); }
void on_file_SubMerge_tps_activate(GtkMenuItem*, gpointer window) { merge_files(window, true); }

void on_file_SubMerge_compare_activate(GtkMenuItem*, gpointer window) {
  GtkWidget* parent = handler_window(window);
  // The code below relies on the dialog having ended: exvalis is 1 only when the user accepted,
  // and compare_data then holds the settings.
  open_dialog(CompareDataFunc, "Options for comparing", parent);
  if (exvalis != 1) return;
  std::string command;
  if (!compare_data_options(compare_data, command)) {
    exvalis = 0;
    return;
  }
  // The names go in a fixed order: combined file, most recent, earlier. Each one is pasted before
  // the next chooser opens, because name may point into storage that the next choice overwrites. A
  // cancel at any of the three drops the whole command.
  const char* name = save_chooser(parent, "xol", "Write Combined Data to ...");
  if (!name) return;
  command += fmt(" %s", name);
  if (!(name = open_chooser(parent, "xol", "Select MOST RECENT File"))) return;
  command += fmt(" %s ", name);
  if (!(name = open_chooser(parent, "xol", "Select EARLIER File"))) return;
  command += fmt("%s;", name);
  send_command(command);
  gray_menus_now();
}

void on_file_SubMerge_fasta_activate(GtkMenuItem*, gpointer window) {
  if (const char* name = open_chooser(handler_window(window), "fas", "Open FASTA file"))
    send_command(fmt("p & %s; ", name));
}

void on_file_SubOutput_append_activate(GtkMenuItem*, gpointer window) {
  if (const char* name = save_chooser(handler_window(window), "out", "Append to Output File...", false))
    send_command(fmt("log +%s;", name));
}

void on_file_SubOutput_save_activate(GtkMenuItem*, gpointer window) {
  int from = 0, to = 0;
  if (ask_line_range(handler_window(window), from, to)) send_command(fmt("svtxt %i %i ;", from, to));
}

void on_file_SubTree_openAppend_activate(GtkMenuItem*, gpointer window) {
  if (refused_with_tree_file_open()) return;
  // The " + " after the name is what asks for appending; on_file_SubTree_open_activate builds the
  // same command without it.
  if (const char* name = save_chooser(handler_window(window), "tre", "Append Trees to File...", false))
    send_command(with_trees_saved(fmt("tsav * %s + ;", name)));
}

void on_file_SubTree_compact_activate(GtkMenuItem*, gpointer window) { compact_tree_file(window, false); }
void on_file_SubTree_compactAppend_activate(GtkMenuItem*, gpointer window) { compact_tree_file(window, true); }
void on_file_SubTree_close_activate(GtkMenuItem*, gpointer) { send_command("tsave/;"); }

void on_file_command_activate(GtkMenuItem*, gpointer) {
  XolWindow* w = the_window();
  if (!w) return;
  // The new state is the opposite of what the widget shows now, since other handlers, such as the
  // one for Close, also show this row. The flag is set first and then drives both the row and the
  // menu item.
  cmd_line_is_on = !gtk_widget_get_visible(w->gridEntry);
  gtk_widget_set_visible(w->gridEntry, cmd_line_is_on);
  sensitive(cmd_line_is_on, "file", "file_command", 1);
  gray_menus_now();
}

}  // namespace

void on_file_SubOutput_open_activate(GtkMenuItem*, gpointer window) {
  if (const char* name = save_chooser(handler_window(window), "out", "Open Output File..."))
    send_command(fmt("log %s;", name));
}

void on_file_SubTree_open_activate(GtkMenuItem*, gpointer window) {
  if (refused_with_tree_file_open()) return;
  const char* name = save_chooser(handler_window(window), "tre", "Save Trees to File...");
  if (!name) return;
  // With trees and txtdatin both set, "t.tre" gives "tsav * t.tre;save;save*;". The order matters,
  // as the file has to be opened before anything is saved to it.
  std::string command = with_trees_saved(fmt("tsav * %s;", name));
  if (txtdatin) command += "save*;";
  send_command(command);
}

void file_SubOutput_close_activate(GSimpleAction*, GVariant*, gpointer) { send_untimed("log/;"); }

void file_SubTree_save_activate(GSimpleAction*, GVariant*, gpointer window) {
  tree_selection("save;", "Save trees to open file", handler_window(window));
}

void file_quit_activate(GSimpleAction*, GVariant*, gpointer) {
  // Asks the window to close, as its close button would, so any handler of the window's delete
  // event still has its say.
  if (GtkWindow* w = main_window()) gtk_window_close(w);
}

// ---------------------------------------------------------------------------
// The Help menu
// ---------------------------------------------------------------------------

namespace {

void on_help_commands_activate(GtkMenuItem*, gpointer) { send_command("help;"); }
void on_help_typed_activate(GtkMenuItem*, gpointer) { send_command("menu ?;"); }
void on_help_thanks_activate(GtkMenuItem*, gpointer) { send_command("thanks;"); }
void on_help_citation_activate(GtkMenuItem*, gpointer window) {
  MsgBox_OK_Selectable(
      "When you publish results obtained with this program,\n"
      "please cite it by its name and version (XOL 1.6)\n"
      "and name the commands and settings you used.",
      "Citation", 300, 190, handler_window(window));
}

}  // namespace

// ---------------------------------------------------------------------------
// The actions of the group "win" and the handlers that the window's
// template names
// ---------------------------------------------------------------------------

#define ACTION(name)                                               \
  {                                                                \
#name, name##_activate, nullptr, nullptr, nullptr, { 0, 0, 0 } \
  }
// ACTION makes the action's name from the same word as the function: file_open stands for
// "file_open" and file_open_activate. Renaming a handler therefore renames its action, and
// whatever refers to "win.file_open" must follow. The three nulls mean no parameter, no state and
// no state handler.
const GActionEntry fileMenuEntries[] = {
    ACTION(file_open),
    ACTION(file_SubOutput_close),
    ACTION(file_SubTree_save),
    ACTION(file_quit),
    ACTION(data_taxa),
    ACTION(data_show),
    ACTION(data_SubTaxon_save),
    ACTION(data_SubTaxon_show),
    ACTION(data_SubCharacterGroups_show),
    ACTION(data_SubCharacterGroups_save),
    ACTION(data_SubCharacterGroups_create),
    ACTION(data_showMin),
    ACTION(data_list),
    ACTION(help_about),
};
#undef ACTION
// Worked out from the table, so entries can be added or removed without touching a number.
const int fileMenuEntriesCount = sizeof fileMenuEntries / sizeof fileMenuEntries[0];

// ---------------------------------------------------------------------------
// The handlers that the window's template names
// ---------------------------------------------------------------------------

#define HANDLER(name) \
  { #name, G_CALLBACK(name) }
// The string is the function's own name, and it must match the handler name in the template
// exactly. G_CALLBACK casts away the signature, so the compiler does not notice a handler whose
// parameters differ from what its signal passes.
const TemplateCallback fileMenuCallbacks[] = {
    // File
    HANDLER(on_file_Close_free_activate),
    HANDLER(on_file_new_activate),
    HANDLER(on_file_read_activate),
    HANDLER(on_file_SubMerge_merge_activate),
    HANDLER(on_file_SubMerge_compare_activate),
    HANDLER(on_file_SubMerge_tps_activate),
    HANDLER(on_file_SubMerge_fasta_activate),
    HANDLER(on_file_SubOutput_open_activate),
    HANDLER(on_file_SubOutput_append_activate),
    HANDLER(on_file_SubOutput_save_activate),
    HANDLER(on_file_SubTree_open_activate),
    HANDLER(on_file_SubTree_openAppend_activate),
    HANDLER(on_file_SubTree_compact_activate),
    HANDLER(on_file_SubTree_compactAppend_activate),
    HANDLER(on_file_SubTree_close_activate),
    HANDLER(on_file_command_activate),
    // Data
    HANDLER(on_data_outgroup_activate),
    HANDLER(on_data_SubTaxon_define_activate),
    HANDLER(on_data_character_activate),
    HANDLER(on_data_SubCharacterStatus_active_activate),
    HANDLER(on_data_SubCharacterStatus_additive_activate),
    HANDLER(on_data_SubCharacterStatus_sankoff_activate),
    HANDLER(on_data_SubCharacterStatus_showChange_activate),
    HANDLER(on_data_SubCharacterStatus_weights_activate),
    HANDLER(on_data_SubCharacterStatus_steps_activate),
    HANDLER(on_data_SubCharacterStatus_cont_activate),
    HANDLER(on_data_show_landims_activate),
    HANDLER(on_data_SubCharacterGroups_define_activate),
    HANDLER(gtk_menuset_active_blocks),
    HANDLER(on_data_SubCharacterGroups_select_activate),
    HANDLER(on_data_SubCharacterDependences_enable_activate),
    HANDLER(on_data_Link_options),
    HANDLER(on_data_SubCharacterDependences_define_activate),
    HANDLER(on_data_SubCharacterDependences_undefine_activate),
    HANDLER(on_data_SubCharacterDependences_get_activate),
    HANDLER(on_data_SubCharacterDependences_show_activate),
    HANDLER(on_data_SubCharacterDependences_showState_activate),
    HANDLER(on_data_SubCharacterDependences_CountStates_activate),
    HANDLER(on_data_SubCharacterDependences_showTransformations_activate),
    HANDLER(on_data_SubCharacterDependences_current_activate),
    HANDLER(on_data_LinkHomologs_activate),
    HANDLER(on_data_Dependences_Save_activate),
    HANDLER(on_data_define_activate),
    HANDLER(on_data_savedata_activate),
    HANDLER(on_data_SubExport_NEXUS_activate),
    HANDLER(on_data_SubExport_TPS_activate),
    HANDLER(on_data_SubExport_Fasta_activate),
    HANDLER(on_data_showMatrix_activate),
    HANDLER(on_data_SubEdit_merge_activate),
    HANDLER(on_data_SubEdit_charnames_activate),
    HANDLER(on_data_SubEdit_taxnames_activate),
    HANDLER(handle_TaxDataEdit),
    HANDLER(handle_CharDataEdit),
    HANDLER(on_data_SubEdit_landmark_activate),
    // Help
    HANDLER(on_help_commands_activate),
    HANDLER(on_help_typed_activate),
    HANDLER(on_help_citation_activate),
    HANDLER(on_help_thanks_activate),
};
#undef HANDLER
// Follows the table by itself, like the count of the actions above.
const int fileMenuCallbacksCount = sizeof fileMenuCallbacks / sizeof fileMenuCallbacks[0];
