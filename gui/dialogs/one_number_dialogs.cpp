// The dialogs that ask for one whole number with one spin button: the
// reference tree, the tree the viewer shows, the significant digits, the
// random seed and the size of script-defined dialogs. They connect no
// controls; each runs its one-line command (or sets its setting) on OK.
#include <optional>

#include "core/core.h"
#include "gui/dialogs.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "gui/menus.h"
#include "gui/parameter_dialogs.h"
#include "trees/trees.h"

double usrdlgratio = 1.25;

namespace {

// The one dialog they share, asking "question" for a number from minimum to
// maximum starting at value; under a typed menu run with "=r" the value-
// setting members say first that it changes nothing. The number on OK.
std::optional<int> ask_one_number(DialogMsg msg, GtkWidget* parent, DialogFunc proc, const char* question, int minimum,
                                  int maximum, int value, bool autorun_note) {
  if (!msg.opening()) return std::nullopt;
  static DialogState dlg;
  dlg.open("dialog_select_just_one_number", proc, msg.title, parent);
  gtk_label_set_text(GTK_LABEL(dlg.control(222)), question);
  GtkWidget* spin = dlg.control(333);
  set_updown(spin, minimum, maximum, value);
  if (autorun_note && autorun_typed_menu) senseless_autorun();
  if (GtkWidget* ok = dlg.object("IDOK")) gtk_widget_grab_focus(ok);
  int number = value;
  if (!dlg.run([&] { number = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin)); })) return std::nullopt;
  return number;
}

int last_tree() { return trees_in_mem > 0 ? trees_in_mem - 1 : 0; }

}  // namespace

void ReferenceTreeFunc(DialogMsg msg, GtkWidget* parent) {
  const auto n = ask_one_number(msg, parent, ReferenceTreeFunc, "Use as reference tree:", 0, last_tree(), 0, false);
  if (n) gtkXol(fmt("xcomp=%i;", *n).c_str());
}

void Just_Get_a_Tree_Number(DialogMsg msg, GtkWidget* parent) {
  const auto n = ask_one_number(msg, parent, Just_Get_a_Tree_Number, "Display tree:", 0, last_tree(), currtree, true);
  if (!n || *n == currtree) return;
  currtree = *n;
  gtkPaint(parent);
}

void SignificantDigitsFunc(DialogMsg msg, GtkWidget* parent) {
  const auto n =
      ask_one_number(msg, parent, SignificantDigitsFunc, "Significant digits:", 0, 10, table_precision, true);
  if (n) gtkXol(fmt("table/%i;", *n).c_str());
}

void RandomSeedFunc(DialogMsg msg, GtkWidget* parent) {
  const auto n = ask_one_number(msg, parent, RandomSeedFunc, "Random seed: ", 0, 100000000, ranseed, true);
  if (n) gtkXol(fmt("rseed %i;", *n).c_str());
}

void UserDialogRatioFunc(DialogMsg msg, GtkWidget* parent) {
  const auto n = ask_one_number(msg, parent, UserDialogRatioFunc, "Size of user\ndialog (percentage): ", 10, 10000,
                                static_cast<int>(100 * usrdlgratio), true);
  if (!n) return;
  usrdlgratio = *n / 100.0;
  joinem(fmt("User-dialogs displayed with %i%% of specified size\n", *n));
}
