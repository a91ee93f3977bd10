// Two small text-entry dialogs: the character-state tree typed for the
// character-settings dialog, and the taxon names edited one taxon at a time.
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/dialogs/text_entry_text.h"
#include "gui/gui.h"
#include "gui/parameter_dialogs.h"

// Holds the last accepted tree text.
std::string cstree_text;

namespace {

// Passes a missing control on as a null buffer, which the callers test before using.
GtkTextBuffer* buffer_of(GtkWidget* view) { return view ? gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)) : nullptr; }

DialogState cstree_dlg;

}  // namespace

void CstreeTextFunc(DialogMsg msg, GtkWidget* parent) {
  DialogState& d = cstree_dlg;
  if (!msg.opening()) {
    // A key in the text (before it is inserted): OK once something shows.
    if (d.state == 2 && msg.number == MSG_ENTER)
      if (GtkTextBuffer* b = buffer_of(d.control(101)))
        gtk_widget_set_sensitive(d.object("IDOK"), has_visible_text(getTextTextBuffer(b)));
    return;
  }
  // A second opening request does nothing while the dialog is open.
  if (d.state) return;
  d.open("dialog_Character_State_Tree", CstreeTextFunc, msg.title, parent);
  GtkWidget* view = d.control(101);
  if (d.window) gtk_widget_add_events(d.window, GDK_KEY_PRESS_MASK);
  if (view) {
    gtk_widget_add_events(view, GDK_KEY_PRESS_MASK);
    g_signal_connect(view, "key-press-event", G_CALLBACK(tocatecla), nullptr);
  }
  GtkWidget* ok = d.object("IDOK");
  if (ok) {
    // OK starts greyed and is switched by the key messages handled above, according to whether the
    // text has something visible.
    gtk_widget_set_sensitive(ok, FALSE);
    gtk_widget_grab_focus(ok);
  }
  // Filled in the run callback and copied to cstree_text only when exvalis is 1, so a dialog not
  // accepted leaves the earlier text in place.
  std::string typed;
  d.run([&] {
    if (GtkTextBuffer* b = buffer_of(view)) typed = getTextTextBuffer(b);
  });
  // The text is kept whole, however long: the character-settings dialog
  // builds its command from it.
  if (exvalis == 1) cstree_text = typed;
}

namespace {

struct TaxnamesDialog {
  DialogState d;
  int current = 0;  // the taxon shown, kept between openings
} taxnames_dlg;

// Replaces the whole text with the stored name, converted first because GTK text buffers take
// UTF-8.
void show_taxon(TaxnamesDialog& t) {
  GtkTextBuffer* b = buffer_of(t.d.control(102));
  if (!b) return;
  const std::string name = display_utf8(taxname[t.current]);
  gtk_text_buffer_set_text(b, name.c_str(), -1);
}

// Setting the spin can fire its value-changed signal. State 1 makes EditTaxnamesFunc drop that
// message, and the former state is then put back.
void load_taxon_spin(TaxnamesDialog& t) {
  const int keep = t.d.state;
  t.d.state = 1;
  set_updown(t.d.control(100), 0, nt - 1, t.current);
  t.d.state = keep;
}

void apply_name(TaxnamesDialog& t) {
  GtkTextBuffer* b = buffer_of(t.d.control(102));
  if (!b) return;
  set_junkstr(taxname_text(getTextTextBuffer(b), t.current));
  // The command is copied out of the shared junkstr, so running it does not depend on that buffer
  // staying unchanged.
  const std::string text = junkstr;
  gtkXol(text.c_str());
}

}  // namespace

void EditTaxnamesFunc(DialogMsg msg, GtkWidget* parent) {
  TaxnamesDialog& t = taxnames_dlg;
  if (!msg.opening()) {
    if (t.d.state != 2) return;
    switch (msg.number) {
      case 100: {
        const int v = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(t.d.control(100)));
        // Ignores a value that is already shown or outside 0 to nt - 1. Moving to another taxon
        // replaces the text without storing it; only messages 1 and 331 store an edit.
        if (v != t.current && v >= 0 && v < nt) {
          t.current = v;
          show_taxon(t);
        }
        break;
      }
      case 331:
      case 1:
        // Must run before current moves on, because the name is stored for the taxon in t.current.
        // Message 331 then steps to the next taxon.
        apply_name(t);
        if (msg.number == 331 && nt > 0) {
          // Wraps after the last taxon: with nt 5, taxon 4 is followed by 0.
          t.current = (t.current + 1) % nt;
          load_taxon_spin(t);
          show_taxon(t);
        }
        break;
      default:
        break;
    }
    return;
  }
  // Refused while already open, or with no taxa, when there would be no name to show.
  if (t.d.state || nt <= 0) {
    exvalis = 0;
    return;
  }
  // The taxon is remembered between openings but the number of taxa may have dropped; without this
  // reset show_taxon could index past the names.
  if (t.current >= nt) t.current = 0;
  t.d.open("dialog_Edit_Taxnames", EditTaxnamesFunc, msg.title, parent);
  show_taxon(t);
  t.d.connect(100, "value-changed");
  if (GtkWidget* ok = t.d.object("IDOK"))
    g_signal_connect(ok, "clicked", G_CALLBACK(dlg_button_clicked), GINT_TO_POINTER(1));
  if (GtkWidget* apply = t.d.object("IDM_APPLY"))
    g_signal_connect(apply, "clicked", G_CALLBACK(dlg_button_clicked), GINT_TO_POINTER(331));
  load_taxon_spin(t);
  senseless_autorun();
  if (GtkWidget* ok = t.d.object("IDOK")) gtk_widget_grab_focus(ok);
  t.d.run();
}
