// The colours-for-mapping dialog. It edits the mapping table (output/), a
// copy of user colours 0 to 10 with a lightness per entry; OK turns the
// table into the user colours and rebuilds the drawings' colour codes,
// Cancel leaves the user colours as they were (the table keeps the edits).
#include "gui/viewers/mapping_colors.h"

#include <algorithm>
#include <string>

#include "core/core.h"
#include "gui/dialogs.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "gui/menus.h"
#include "output/output.h"

int mapping_entry = 0;

namespace {

// The dialog; its state word is 0 closed, 1 busy (the procedure is setting
// controls, so that the signals that raises are ignored), 2 ready.
DialogState mapping_dialog;

constexpr const char* adjustment_ids[4] = {"adjust_RED", "adjust_GREEN", "adjust_BLUE", "adjust_light"};

GtkAdjustment* adjustment(GtkBuilder* builder, int k) {
  GObject* o = builder ? gtk_builder_get_object(builder, adjustment_ids[k]) : nullptr;
  return o && GTK_IS_ADJUSTMENT(o) ? GTK_ADJUSTMENT(o) : nullptr;
}

double slider(int k) {
  GtkAdjustment* a = adjustment(mapping_dialog.builder, k);
  return a ? gtk_adjustment_get_value(a) : 0;
}

void redraw_bar() {
  if (GtkWidget* bar = mapping_dialog.object("line_drawing_area")) gtk_widget_queue_draw(bar);
}

// A name from the file chooser, which comes with its blanks as "^".
std::string chosen_path(const char* chosen) {
  std::string path = chosen;
  std::replace(path.begin(), path.end(), '^', ' ');
  return path;
}

void refuse(const std::string& message) {
  if (!message.empty()) msg_box_ok("Error", message.c_str());
}

void save_table() {
  const char* chosen = General_Open_File(Dialog_Now, "w?", "cmc", "Save Character Mapping Colors to file...");
  if (chosen) refuse(save_mapping_colors_to_file(chosen_path(chosen), 0));
}

void read_table() {
  const char* chosen = General_Open_File(Dialog_Now, "r", "cmc", "Read Character Mapping Colors from file...");
  if (!chosen) return;
  const std::string refusal = read_mapping_colors_from_file(chosen_path(chosen), 0);
  if (!refusal.empty()) {
    refuse(refusal);
    return;
  }
  show_mapping_entry(mapping_entry, mapping_dialog.builder);
  redraw_bar();
}

void mapping_control(int number) {
  if (number >= 150 && number <= 160) {
    // A radio that is switched off reports too: only the one switched on acts.
    GtkWidget* radio = mapping_dialog.control(number);
    if (!radio || !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(radio))) return;
    mapping_entry = number - 150;
    show_mapping_entry(mapping_entry, mapping_dialog.builder);
    return;
  }
  switch (number) {
    case 111:
      set_mapping_rgb(mapping_entry, slider(0), slider(1), slider(2));
      redraw_bar();
      break;
    case 333:
      set_mapping_lightness(mapping_entry, slider(3));
      redraw_bar();
      break;
    case 1001:
      save_table();
      break;
    case 1000:
      read_table();
      break;
    default:
      break;
  }
}

}  // namespace

void show_mapping_entry(int entry, GtkBuilder* builder) {
  if (entry < 0 || entry >= saved_user_colors) return;
  for (int k = 0; k < 3; ++k)
    if (GtkAdjustment* a = adjustment(builder, k)) gtk_adjustment_set_value(a, mapping_rgb[entry][k]);
  if (GtkAdjustment* a = adjustment(builder, 3)) gtk_adjustment_set_value(a, mapping_lightness[entry]);
}

gboolean line_painter(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_line_width(cr, 8);
  for (int e = 0; e < saved_user_colors; ++e) {
    cairo_set_source_rgb(cr, mapping_shade(e, 0) / 255, mapping_shade(e, 1) / 255, mapping_shade(e, 2) / 255);
    cairo_move_to(cr, 10, 28 + 25 * e);
    cairo_line_to(cr, 80, 28 + 25 * e);
    cairo_stroke(cr);
  }
  return FALSE;
}

void MappingColorsFunc(DialogMsg msg, GtkWidget* parent) {
  DialogState& dlg = mapping_dialog;
  if (!msg.opening()) {
    if (dlg.state != 2) return;
    dlg.state = 1;
    mapping_control(msg.number);
    // The dialog may have been ended while a file chooser or message ran.
    if (dlg.state == 1) dlg.state = 2;
    return;
  }
  if (dlg.state) return;
  dlg.open("dialog_Colors_for_Mapping", MappingColorsFunc, msg.title, parent);
  mapping_from_user_colors();
  mapping_entry = 0;
  show_mapping_entry(0, dlg.builder);
  if (GtkWidget* bar = dlg.object("line_drawing_area")) {
    g_signal_connect(bar, "draw", G_CALLBACK(line_painter), nullptr);
    gtk_widget_queue_draw(bar);
  }
  for (int k = 0; k < 4; ++k)
    if (GtkAdjustment* a = adjustment(dlg.builder, k))
      g_signal_connect(a, "value-changed", G_CALLBACK(dlg_button_clicked), GINT_TO_POINTER(k < 3 ? 111 : 333));
  if (GtkWidget* first = dlg.control(150)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(first), TRUE);
  for (const auto& [id, number] : {std::pair{"readfrom", 1000}, std::pair{"saveto", 1001}})
    if (GtkWidget* b = dlg.object(id))
      g_signal_connect(b, "clicked", G_CALLBACK(dlg_button_clicked), GINT_TO_POINTER(number));
  for (int n = 150; n <= 160; ++n) dlg.connect(n);
  // Under a typed menu's automatic run the dialog is not shown and OK is
  // taken with the colours as they are.
  senseless_autorun();
  if (!dlg.run()) return;
  user_colors_from_mapping();
  initialize_color_map();
}

void gtk_define_mapping_colors(GtkMenuItem*, gpointer window) {
  MappingColorsFunc(dialog_opening("Mapping colors"), handler_window(window));
}
