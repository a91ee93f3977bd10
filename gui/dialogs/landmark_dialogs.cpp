// The landmark dialogs of the window: saving a landmark character as SVG,
// mapped on a tree.
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/dialogs/landmark_dialogs_text.h"
#include "gui/gui.h"
#include "gui/menus.h"
#include "gui/parameter_dialogs.h"
#include "trees/trees.h"

int landmarks_svg_state = 0;

namespace {

DialogState svg_dialog;

// The procedure installed while the dialog is open: the dialog has no
// messages of its own.
void LandmarksSvgProc(DialogMsg msg, GtkWidget* parent) {
  if (!msg.opening()) return;
  if (autorun_typed_menu) {
    myp_text("             Note: this option changes nothing when used with \"=r\"");
    autorun_typed_menu = 0;
    return;
  }
  if (svg_dialog.state == 0) LandmarksSvgFunc(msg, parent);
}

}  // namespace

void LandmarksSvgFunc(DialogMsg msg, GtkWidget* parent) {
  if (!msg.opening() || svg_dialog.state) return;
  svg_dialog.open("dialog_Landmarks_as_SVG", LandmarksSvgProc, msg.title, parent);
  landmarks_svg_state = 1;
  GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(svg_dialog.control(100));
  for (int c = 0; c < nc; ++c) {
    if (charcodes[c].datatype != 16 || !(charcodes[c].active)) continue;
    const std::string id = std::to_string(c);
    const bool named = charnames && charnames[c] && charnames[c][0];
    gtk_combo_box_text_append(combo, id.c_str(), named ? charnames[c] : id.c_str());
  }
  gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
  set_updown(svg_dialog.control(102), 0, trees_in_mem > 0 ? trees_in_mem - 1 : 0, 0);
  if (GtkWidget* ok = svg_dialog.object("IDOK")) gtk_widget_grab_focus(ok);
  landmarks_svg_state = 2;
  int character = -1, tree = 0;
  std::string file;
  svg_dialog.run([&] {
    const gchar* id = gtk_combo_box_get_active_id(GTK_COMBO_BOX(combo));
    if (!id) return;
    character = std::atoi(id);
    tree = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(svg_dialog.control(102)));
    if (const char* name = General_Open_File(svg_dialog.window, "w?", "svg", "File to save landmarks")) file = name;
  });
  landmarks_svg_state = 0;
  if (character < 0) exvalis = 0;
  if (exvalis == 1 && !file.empty()) send_command(lmbox_command(file, tree, character));
}
