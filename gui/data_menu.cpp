// The Data menu: taxa and their groups, character settings and status,
// character groups and blocks, dependences, constraints, saving and
// exporting the data, and editing it. Most items send one fixed command;
// the others open a dialog that composes its own.
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/file_menu.h"
#include "gui/gui.h"
#include "gui/menus.h"
#include "gui/parameter_dialogs.h"
#include "gui/selects.h"
#include "landmarks/landmarks.h"
#include "trees/trees.h"

namespace {

GtkWidget* as_widget(gpointer window) { return window ? GTK_WIDGET(window) : GTK_WIDGET(main_window()); }

// The state word of the block chooser: not opened a second time.
int select_from_block_open = 0;

// A save chooser for an export; the name made ready, or false (exvalis 0).
bool export_name(gpointer window, const char* extension, const char* title, std::string& name) {
  const char* got = General_Open_File(as_widget(window), "w?", extension, title);
  exvalis = got ? 1 : 0;
  if (got) name = got;
  return got != nullptr;
}

}  // namespace

// --- Actions of the group "win" ------------------------------------------------

void data_taxa_activate(GSimpleAction*, GVariant*, gpointer window) { data_taxa_activate(as_widget(window)); }
void data_show_activate(GSimpleAction*, GVariant*, gpointer) { send_untimed("taxc+;taxc-;"); }
void data_SubTaxon_show_activate(GSimpleAction*, GVariant*, gpointer) { send_untimed("agroup;"); }
void data_SubTaxon_save_activate(GSimpleAction*, GVariant*, gpointer) { send_untimed("agroup*;"); }
void data_SubCharacterGroups_show_activate(GSimpleAction*, GVariant*, gpointer) { send_untimed("xgroup;"); }
void data_SubCharacterGroups_save_activate(GSimpleAction*, GVariant*, gpointer) { send_untimed("xgroup*;"); }
void data_SubCharacterGroups_create_activate(GSimpleAction*, GVariant*, gpointer) { send("xgroup/;"); }
void data_showMin_activate(GSimpleAction*, GVariant*, gpointer) { send_untimed("min;"); }
void data_list_activate(GSimpleAction*, GVariant*, gpointer) { send_untimed("cnames;"); }

// --- Handlers named by the window's template -------------------------------------

void on_data_outgroup_activate(GtkMenuItem*, gpointer window) {
  OutgroupFunc(dialog_opening("Select outgroup"), as_widget(window));
}
void on_data_SubTaxon_define_activate(GtkMenuItem*, gpointer window) {
  taxGroupFunc("Taxon groups", as_widget(window));
}
void on_data_character_activate(GtkMenuItem*, gpointer window) {
  CcodeFunc(dialog_opening("Character settings"), as_widget(window));
}
void on_data_SubCharacterStatus_active_activate(GtkMenuItem*, gpointer) { send_untimed("cc[;"); }
void on_data_SubCharacterStatus_additive_activate(GtkMenuItem*, gpointer) { send_untimed("cc+;"); }
void on_data_SubCharacterStatus_sankoff_activate(GtkMenuItem*, gpointer) { send_untimed("cc(;"); }
void on_data_SubCharacterStatus_showChange_activate(GtkMenuItem*, gpointer) { send_untimed("cost;"); }
void on_data_SubCharacterStatus_weights_activate(GtkMenuItem*, gpointer) { send_untimed("cc/;"); }
void on_data_SubCharacterStatus_steps_activate(GtkMenuItem*, gpointer) { send_untimed("cc=;"); }
void on_data_SubCharacterStatus_cont_activate(GtkMenuItem*, gpointer) {
  send(display_in_original_scale ? "nsta];" : "nsta[;");
}
void on_data_show_landims_activate(GtkMenuItem*, gpointer) { send("lm dim;"); }

void on_data_SubCharacterGroups_define_activate(GtkMenuItem*, gpointer window) {
  charGroupFunc("Define character groups", as_widget(window));
}
void on_data_SubCharacterGroups_select_activate(GtkMenuItem*, gpointer window) {
  if (!select_from_block_open) SelectFromBlockFunc(dialog_opening("Character selections"), as_widget(window));
}

// Link serial homologs: the characters chosen are linked as serial homologs.
void on_data_LinkHomologs_activate(GtkMenuItem*, gpointer window) {
  if (!gtkPrepare_selmem()) return;
  senseless_autorun();
  Keep<int> no_continuous(ignore_continuous, 1);
  gtkPrepare_selection(charnames, nc);
  for (int i = 0; i < nc; ++i) selectlist[i] = charscopelist && charscopelist[i] > 0;
  ischarselection = 1;
  const int answer = StartSelectFun(as_widget(window), "Characters", "Linked Characters", "Independent Characters");
  std::string command = "xlinks* ";
  if (answer == GTK_RESPONSE_OK)
    for (int i = 0; i < nc; ++i)
      if (selectlist[i] == 1) command += fmt("%i ", i);
  gtkFree_selmem();
  exvalis = answer == GTK_RESPONSE_OK;
  if (exvalis) send(command + ";");
}

// Save dependences: the dependences written to a file as commands.
void on_data_Dependences_Save_activate(GtkMenuItem*, gpointer window) {
  const char* got = General_Open_File(as_widget(window), "w", "xol", "Save Dependences to File...");
  exvalis = got ? 1 : 0;
  if (!got) return;
  send(std::string("log ") + got + ";");
  Keep<unsigned char> only_the_log(silent, 6);
  send("vlinks*;quote proc/.,;log/;");
}

void on_data_define_activate(GtkMenuItem*, gpointer window) {
  DefineConstraintsFunc(dialog_opening("Define constraints"), as_widget(window));
}
void on_data_savedata_activate(GtkMenuItem*, gpointer window) {
  SaveDataFunc(dialog_opening("Save data"), as_widget(window));
}

void on_data_SubExport_NEXUS_activate(GtkMenuItem*, gpointer window) {
  std::string name;
  if (export_name(window, "nex", "Save data as Nexus", name)) send("export +* " + name + ";");
}
void on_data_SubExport_Fasta_activate(GtkMenuItem*, gpointer window) {
  std::string name;
  if (export_name(window, "fas", "Save data as Fasta", name)) send("export ! " + name + ";");
}
void on_data_SubExport_TPS_activate(GtkMenuItem*, gpointer window) {
  std::string name;
  if (!export_name(window, "tps", "Save data as TPS", name)) return;
  if (landnc > 1) {
    TpsConfigFunc(dialog_opening("Configuration to save:"), as_widget(window));
    if (exvalis < 0) return;
  }
  send(trees_in_mem ? fmt("export | %s %i 0 ;", name, dalandis) : fmt("export | %s %i ;", name, dalandis));
}

void on_data_showMatrix_activate(GtkMenuItem*, gpointer) { send("xread*;"); }
void on_data_SubEdit_merge_activate(GtkMenuItem*, gpointer) { send("dmer*;"); }
void on_data_SubEdit_charnames_activate(GtkMenuItem*, gpointer window) {
  EditCharnamesFunc(dialog_opening("Define character names"), as_widget(window));
}
void on_data_SubEdit_taxnames_activate(GtkMenuItem*, gpointer window) {
  EditTaxnamesFunc(dialog_opening("Define taxon names"), as_widget(window));
}
void on_data_SubEdit_landmark_activate(GtkMenuItem*, gpointer window) {
  LandmarkAlignmentFunc(dialog_opening("Re-align landmark configurations..."), as_widget(window));
}
