// The character names dialog, which names one character and its states at a
// time and sends a cname command for it (APPLY then moves on to the next
// character), and the new matrix dialog, which makes an empty data set of
// the size asked for.
#include <algorithm>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/dialogs/names_and_matrix_text.h"
#include "gui/gui.h"
#include "gui/parameter_dialogs.h"

namespace {

constexpr int MSG_SEND = 1, MSG_APPLY = 331;

// Names go to the views in UTF-8 (a name read in a single-byte code page is
// shown as its characters) and come back as typed.
std::string to_view(const std::string& text) { return display_utf8(text.c_str()); }

GtkTextBuffer* view_buffer(GtkWidget* view) { return view ? gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)) : nullptr; }
void set_view(GtkWidget* view, const std::string& text, bool editable) {
  if (!view) return;
  const std::string shown = to_view(text);
  gtk_text_buffer_set_text(view_buffer(view), shown.c_str(), -1);
  gtk_text_view_set_editable(GTK_TEXT_VIEW(view), editable);
}
std::string view_text(GtkWidget* view) {
  GtkTextBuffer* b = view_buffer(view);
  if (!b) return {};
  return getTextTextBuffer(b);
}

// --- Character names ------------------------------------------------------------

DialogState cn;
int current_character = 0;  // the character shown, kept for the run

bool non_discrete(int c) { return charcodes[c].datatype == 16 || charcodes[c].continuous; }

void fill_boxes_for_char(int c) {
  set_view(cn.control(102), charnames && charnames[c] ? charnames[c] : default_charname(c), true);
  set_view(cn.control(105), "0\n1\n2\n3\n4\n5\n6\n7\n8\n9", false);
  GtkWidget* states = cn.control(104);
  // Without any state names the view is emptied too: the names typed for
  // one character must not stay in view (and be sent) for the next.
  if (!statenames || !statenames[c]) {
    set_view(states, "", true);
  } else if (non_discrete(c)) {
    set_view(states, NON_DISCRETE_STATES_TEXT, false);
  } else {
    std::vector<const char*> names;
    for (int s = 0; s < 32 && statenames[c][s]; ++s) names.push_back(statenames[c][s]);
    set_view(states, state_names_text(names), true);
  }
}

void send_names() {
  const int c = current_character;
  const std::string text =
      charname_command(c, cnamestag != 0, view_text(cn.control(102)), !non_discrete(c), view_text(cn.control(104)));
  set_quote_reading(true);
  gtkXol(text.c_str());
  set_quote_reading(false);
}

void show_character(int c) {
  current_character = c;
  cn.state = 1;
  if (GtkWidget* spin = cn.control(100)) set_updown(spin, 0, nc - 1, c);
  fill_boxes_for_char(c);
  cn.state = 2;
}

void charnames_message(int number) {
  if (cn.state != 2) return;
  if (number == 100) {
    GtkWidget* spin = cn.control(100);
    const int c = spin ? gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin)) : current_character;
    if (c != current_character && c >= 0 && c < nc) show_character(c);
  } else if (number == MSG_SEND || number == MSG_APPLY) {
    send_names();
    if (number == MSG_APPLY && nc > 0) show_character(next_character(current_character, nc));
  }
}

void open_charnames(const char* title, GtkWidget* parent) {
  cn.open("dialog_Edit_Charnames", EditCharnamesFunc, title, parent);
  if (current_character >= nc) current_character = 0;
  if (nc > 0) fill_boxes_for_char(current_character);
  cn.connect(100, "value-changed");
  if (GtkWidget* ok = cn.object("IDOK")) {
    g_signal_connect(ok, "clicked", G_CALLBACK(dlg_button_clicked), GINT_TO_POINTER(MSG_SEND));
    gtk_widget_grab_focus(ok);
  }
  if (GtkWidget* apply = cn.object("IDM_APPLY"))
    g_signal_connect(apply, "clicked", G_CALLBACK(dlg_button_clicked), GINT_TO_POINTER(MSG_APPLY));
  if (GtkWidget* spin = cn.control(100)) set_updown(spin, 0, std::max(nc - 1, 0), current_character);
  senseless_autorun();
  cn.run();
}

// --- New matrix -----------------------------------------------------------------

DialogState nm;
NewMatrixChoice nmc;  // the sizes, kept for the run

int spin_int(int number) {
  GtkWidget* w = nm.control(number);
  return w ? gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w)) : 0;
}
bool radio_on(int number) {
  GtkWidget* w = nm.control(number);
  return w && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w));
}

// Puts the continuous count and the cell radios in line with the choice.
void show_new_matrix() {
  nm.state = 1;
  if (GtkWidget* k = nm.control(111)) set_updown(k, 0, 32767, nmc.continuous);
  const int radio = nmc.cell_bytes == 4 ? 108 : nmc.cell_bytes == 2 ? 107 : 106;
  if (GtkWidget* w = nm.control(radio)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), TRUE);
  nm.state = 2;
}

void new_matrix_message(int number) {
  if (nm.state != 2) return;
  switch (number) {
    case 101:
    case 111:
      nmc.characters = spin_int(101);
      nmc.continuous = spin_int(111);
      new_matrix_counts_changed(nmc);
      show_new_matrix();
      break;
    case 106:
    case 107:
    case 108:
      // Only the radio switched on speaks; the one switched off says nothing.
      if (!radio_on(number)) break;
      new_matrix_cells_chosen(nmc, number == 106 ? 1 : number == 107 ? 2 : 4);
      show_new_matrix();
      break;
    default:
      break;
  }
}

void open_new_matrix(const char* title, GtkWidget* parent) {
  nm.open("dialog_CreateNewMatrix", NewMatrixFunc, title, parent);
  for (int n : {106, 107, 108}) nm.connect(n);
  for (int n : {101, 104, 111}) nm.connect(n, "value-changed");
  nmc.continuous = 0;
  nmc.cell_bytes = celldim == 4 ? 4 : celldim == 2 ? 2 : 1;
  if (GtkWidget* w = nm.control(101)) set_updown(w, 0, 32767, nmc.characters);
  if (GtkWidget* w = nm.control(104)) set_updown(w, 0, 16383, nmc.taxa);
  show_new_matrix();
  nm.state = 1;
  if (GtkWidget* ok = nm.object("IDOK")) gtk_widget_grab_focus(ok);
  nm.run([] {
    nmc.characters = spin_int(101);
    nmc.taxa = spin_int(104);
    nmc.continuous = spin_int(111);
  });
  if (exvalis != 1) return;
  const NewMatrixChoice c = nmc;
  with_trap_frame([&] { make_empty_matrix(c.characters, c.taxa, c.continuous, new_matrix_cell_bytes(c)); });
  gtkGray_menus();
  exvalis = 1;
}

}  // namespace

void EditCharnamesFunc(DialogMsg msg, GtkWidget* parent) {
  if (!msg.opening())
    charnames_message(msg.number);
  else if (cn.state == 0)
    open_charnames(msg.title, parent);
}

void NewMatrixFunc(DialogMsg msg, GtkWidget* parent) {
  if (!msg.opening())
    new_matrix_message(msg.number);
  else if (nm.state == 0)
    open_new_matrix(msg.title, parent);
}
