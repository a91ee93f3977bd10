// The Data menu: taxa and their groups, character settings and status,
// character groups and blocks, dependences, constraints, saving and
// exporting the data, and editing it. Most items send one fixed command;
// the others open a dialog that composes its own.
#include <algorithm>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/dialogs/small_dialogs_text.h"
#include "gui/file_menu.h"
#include "gui/gui.h"
#include "gui/menus.h"
#include "gui/parameter_dialogs.h"
#include "gui/selects.h"
#include "landmarks/landmarks.h"
#include "trees/trees.h"

// --- Actions of the group "win" ------------------------------------------------

void data_taxa_activate(GSimpleAction*, GVariant*, gpointer window) { data_taxa_activate(handler_window(window)); }
// Both commands travel in one string, each closed by its own semicolon, and they stand in the
// order in which they are to run.
void data_show_activate(GSimpleAction*, GVariant*, gpointer) { send_untimed("taxc+;taxc-;"); }
void data_SubTaxon_show_activate(GSimpleAction*, GVariant*, gpointer) { send_untimed("agroup;"); }
void data_SubTaxon_save_activate(GSimpleAction*, GVariant*, gpointer) { send_untimed("agroup*;"); }
void data_SubCharacterGroups_show_activate(GSimpleAction*, GVariant*, gpointer) { send_untimed("xgroup;"); }
void data_SubCharacterGroups_save_activate(GSimpleAction*, GVariant*, gpointer) { send_untimed("xgroup*;"); }
// This item goes through send_command, while the show and save items beside it use send_untimed; a
// line copied for a new item carries that choice with it.
void data_SubCharacterGroups_create_activate(GSimpleAction*, GVariant*, gpointer) { send_command("xgroup/;"); }
void data_showMin_activate(GSimpleAction*, GVariant*, gpointer) { send_untimed("min;"); }
void data_list_activate(GSimpleAction*, GVariant*, gpointer) { send_untimed("cnames;"); }

// --- Handlers named by the window's template -------------------------------------

void on_data_outgroup_activate(GtkMenuItem*, gpointer window) {
  open_dialog(OutgroupFunc, "Select outgroup", handler_window(window));
}
// The function name is the link to the menu item, so a rename here needs the same change in the
// template.
void on_data_SubTaxon_define_activate(GtkMenuItem*, gpointer window) {
  // Called directly with a title and a window, as charGroupFunc is below, and not handed to
  // open_dialog as a dialog procedure.
  taxGroupFunc("Taxon groups", handler_window(window));
}
void on_data_character_activate(GtkMenuItem*, gpointer window) {
  open_dialog(CcodeFunc, "Character settings", handler_window(window));
}
void on_data_SubCharacterStatus_active_activate(GtkMenuItem*, gpointer) { send_untimed("cc[;"); }
void on_data_SubCharacterStatus_additive_activate(GtkMenuItem*, gpointer) { send_untimed("cc+;"); }
void on_data_SubCharacterStatus_sankoff_activate(GtkMenuItem*, gpointer) { send_untimed("cc(;"); }
void on_data_SubCharacterStatus_showChange_activate(GtkMenuItem*, gpointer) { send_untimed("cost;"); }
void on_data_SubCharacterStatus_weights_activate(GtkMenuItem*, gpointer) { send_untimed("cc/;"); }
void on_data_SubCharacterStatus_steps_activate(GtkMenuItem*, gpointer) { send_untimed("cc=;"); }
void on_data_SubCharacterStatus_cont_activate(GtkMenuItem*, gpointer) {
  // The two texts are alternatives for the two states of the flag, not a sequence as in the taxc
  // item.
  send_toggle(display_in_original_scale, "nsta];", "nsta[;");
}
void on_data_show_landims_activate(GtkMenuItem*, gpointer) { send_command("lm dim;"); }

void on_data_SubCharacterGroups_define_activate(GtkMenuItem*, gpointer window) {
  charGroupFunc("Define character groups", handler_window(window));
}
void on_data_SubCharacterGroups_select_activate(GtkMenuItem*, gpointer window) {
  // The state record is passed along so that a second choice of the item can be told from the
  // first while the dialog is still up.
  open_dialog_unless_open(SelectFromBlockFunc, select_from_block_state, "Character selections", handler_window(window));
}

// Link serial homologs: the characters chosen are linked as serial homologs.
void on_data_LinkHomologs_activate(GtkMenuItem*, gpointer window) {
  // Nothing has been set up when this fails, so the handler can just leave; past this point both
  // answers must reach gtkFree_selmem.
  if (!gtkPrepare_selmem()) return;
  // Adds a note when autorun_typed_menu is set, but neither ends the handler nor clears the flag.
  senseless_autorun();
  // A named object, so it lives to the end of the handler and spans the selection and the command
  // sent last; an unnamed temporary would be gone before the next statement.
  Keep<int> no_continuous(ignore_continuous, 1);
  gtkPrepare_selection(charnames, nc);
  // Starts the dialog from the current scope: charscopelist values 0, 2, 1 give selectlist 0, 1,
  // 1. A null charscopelist starts with nothing chosen.
  for (int i = 0; i < nc; ++i) selectlist[i] = charscopelist && charscopelist[i] > 0;
  ischarselection = 1;
  const int answer =
      StartSelectFun(handler_window(window), "Characters", "Linked Characters", "Independent Characters");
  // Characters are numbered from 0: with 0, 3 and 4 chosen the text sent is "xlinks* 0 3 4 ;".
  std::string command = "xlinks* ";
  if (answer == GTK_RESPONSE_OK)
    for (int i = 0; i < nc; ++i)
      if (selectlist[i] == 1) command += fmt("%i ", i);
  // Freed only after the chosen numbers have been copied into the command, and on cancel as well.
  gtkFree_selmem();
  // Any response other than OK, closing the box included, gives 0 and sends nothing.
  exvalis = answer == GTK_RESPONSE_OK;
  if (exvalis) send_command(command + ";");
}

// Save dependences: the dependences written to a file as commands.
void on_data_Dependences_Save_activate(GtkMenuItem*, gpointer window) {
  const char* name = save_chooser(handler_window(window), "xol", "Save Dependences to File...", false);
  if (!name) return;
  // The log has to be opened before vlinks* writes, and the closing log/ comes last in the next
  // string.
  send_command(fmt("log %s;", name));
  // Taken after the log command has been sent, so it covers only the command below, and held until
  // the handler returns.
  const Keep<unsigned char> only_the_log = keep_silent(6);
  send_command("vlinks*;quote proc/.,;log/;");
}

void on_data_define_activate(GtkMenuItem*, gpointer window) {
  open_dialog(DefineConstraintsFunc, "Define constraints", handler_window(window));
}
void on_data_savedata_activate(GtkMenuItem*, gpointer window) {
  open_dialog(SaveDataFunc, "Save data", handler_window(window));
}

void on_data_SubExport_NEXUS_activate(GtkMenuItem*, gpointer window) {
  // A null name sends nothing; otherwise the pointer is used at once, with no dialog in between,
  // so no copy is made.
  if (const char* name = save_chooser(handler_window(window), "nex", "Save data as Nexus"))
    send_command(fmt("export +* %s;", name));
}
void on_data_SubExport_Fasta_activate(GtkMenuItem*, gpointer window) {
  if (const char* name = save_chooser(handler_window(window), "fas", "Save data as Fasta"))
    send_command(fmt("export ! %s;", name));
}
void on_data_SubExport_TPS_activate(GtkMenuItem*, gpointer window) {
  const char* chosen = save_chooser(handler_window(window), "tps", "Save data as TPS");
  if (!chosen) return;
  // Copied because the configuration dialog may run before the name is used, and the pointer is
  // not owned here.
  const std::string name = chosen;
  // With landnc at 0 or 1 no dialog opens, and a negative first character is raised to 0: -1
  // becomes 0, 7 stays 7.
  if (landnc > 1) {
    open_dialog(TpsConfigFunc, "Configuration to save:", handler_window(window));
    if (exvalis < 0) return;
  } else {
    // No choice to make: the one configuration there is, whatever an earlier
    // (perhaps cancelled) choice left.
    dalandis = std::max(first_landmark_character(), 0);
  }
  // Composed last, so that it reads dalandis after either branch has settled it.
  send_command(tps_export_text(name, dalandis, trees_in_mem));
}

void on_data_showMatrix_activate(GtkMenuItem*, gpointer) { send_command("xread*;"); }
void on_data_SubEdit_merge_activate(GtkMenuItem*, gpointer) { send_command("dmer*;"); }
void on_data_SubEdit_charnames_activate(GtkMenuItem*, gpointer window) {
  open_dialog(EditCharnamesFunc, "Define character names", handler_window(window));
}
void on_data_SubEdit_taxnames_activate(GtkMenuItem*, gpointer window) {
  open_dialog(EditTaxnamesFunc, "Define taxon names", handler_window(window));
}
void on_data_SubEdit_landmark_activate(GtkMenuItem*, gpointer window) {
  open_dialog(LandmarkAlignmentFunc, "Re-align landmark configurations...", handler_window(window));
}
