// The character settings dialog: the user chooses characters (one by one or
// by their groups) and the settings to give them; OK or APPLY sends a ccode
// command (and a cstree or smat command) that takes the characters from the
// window's character scope. APPLY leaves the dialog open, so that several
// sets of characters can be changed in one opening.
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/dialogs/character_settings_text.h"
#include "gui/gui.h"
#include "gui/parameter_dialogs.h"
#include "optim/optim.h"
#include "trees/trees.h"

namespace {

// These numbers go through the same switch in message as the control numbers, so a new one must
// differ from the number of each connected control.
constexpr int MSG_SEND = 1, MSG_APPLY = 331, MSG_SHOW_STEPMATS = 120;

// The state word steers the whole dialog: 0 lets CcodeFunc open it, 1 makes message drop what
// arrives while the code itself changes widgets, and 2 lets clicks through.
DialogState cs;
CharSettingsChoice csc;

void set_sensitive(int number, bool on) {
  if (GtkWidget* w = cs.control(number)) gtk_widget_set_sensitive(w, on);
}
void set_active(int number, bool on) {
  if (GtkWidget* w = cs.control(number)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), on);
}

// The combo's text: the step matrix typed or picked.
std::string combo_text() {
  GtkWidget* combo = cs.control(200);
  if (!combo) return {};
  // GTK returns a newly allocated string, or null when nothing is active, so the text is copied
  // and then freed; g_free accepts null.
  gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
  std::string t = text ? text : "";
  g_free(text);
  return t;
}

// Brings the buttons into line with the settings, and OK and APPLY with
// what can be sent.
void setallbuts() {
  const int was = cs.state;
  // Setting a toggle button emits its signals just as a click does. With the state at 1 message
  // ignores them; otherwise pair_click would undo the setting being shown.
  cs.state = 1;
  set_active(100, csc.additivity == 1);
  set_active(101, csc.additivity == 2);
  set_active(102, csc.activity == 1);
  set_active(103, csc.activity == 2);
  set_active(104, csc.root == 1);
  set_active(105, csc.root == 2);
  set_active(110, csc.kind == 1);
  set_active(111, csc.kind == 2);
  // The button shows pressed only for the step-matrix kind with some text in the combo. csc.costs
  // is not cleared here, so it counts again once both conditions hold.
  set_active(112, csc.kind == 2 && csc.costs && !combo_text().empty());
  set_active(113, csc.kind == 3);
  const bool can = char_settings_can_send(csc);
  if (GtkWidget* ok = cs.object("IDOK")) gtk_widget_set_sensitive(ok, can);
  if (GtkWidget* apply = cs.object("IDM_APPLY")) gtk_widget_set_sensitive(apply, can);
  // An entry state of 1 leaves as 2, which turns clicks on; other values are put back as they
  // were.
  cs.state = was == 1 ? 2 : was;
}

void show_chosen_count() {
  int n = 0;
  for (int i = 0; i < nc; ++i) n += charscopelist[i] > 0;
  // char_settings_can_send reads this count, not the scope list, so it has to be refreshed after
  // the list changes and before setallbuts runs.
  csc.chosen = n;
  if (GtkWidget* label = cs.control(117))
    gtk_label_set_text(GTK_LABEL(label), fmt("(%i characters selected)", n).c_str());
}

// The properties come in pairs over one flag of the character, so each character has exactly one
// of the two. For none the answer is false.
bool has_property(CharProperty p, const CharCode& c) {
  switch (p) {
    case CharProperty::additive:
      return c.additive;
    case CharProperty::nonadditive:
      return !c.additive;
    case CharProperty::active:
      return c.active;
    case CharProperty::inactive:
      return !c.active;
    case CharProperty::ancestral:
      return c.ancestral;
    case CharProperty::outgroup_rooted:
      return !c.ancestral;
    case CharProperty::standard:
      return !c.sankoff;
    case CharProperty::stepmatrix:
      return c.sankoff;
    case CharProperty::none:
      break;
  }
  return false;
}

void choose_characters() {
  gtkPrepare_selection(charnames, nc);
  ischarselection = 1;
  const CharProperty p = char_preselection(csc, active_block != 0);
  // With one setting made, the list starts from the characters that have that property now:
  // additivity 1 marks each character whose additive flag is set. For none both lists stay as they
  // are.
  if (p != CharProperty::none)
    for (int i = 0; i < nc; ++i) {
      charscopelist[i] = has_property(p, charcodes[i]) ? 1 : 0;
      selectlist[i] = static_cast<unsigned char>(charscopelist[i]);
    }
  // Both this switch and ischarselection are globals meant for the selection window alone, so they
  // are cleared below whichever way the window closes.
  if (csc.additivity == 2 || csc.kind == 2 || csc.kind == 3) ignore_continuous = 1;
  if (StartSelectFun(cs.window, "Characters", char_selection_caption(p), "Characters excluded") == GTK_RESPONSE_OK) {
    // Only a mark of exactly 1 counts as chosen; other values in selectlist become 0 in the scope
    // list.
    for (int i = 0; i < nc; ++i) charscopelist[i] = selectlist[i] == 1 ? 1 : 0;
    show_chosen_count();
  }
  ischarselection = 0;
  ignore_continuous = 0;
  if (GtkWidget* label = cs.control(117))
    gtk_label_set_text(GTK_LABEL(label), fmt("(%i characters selected)", csc.chosen).c_str());
}

void choose_groups() {
  gtkPrepare_selection(chargroupname, 32);
  if (resetscopelist(charscopelist, nc, cs.window, "Char. Groups", "Groups Selected", "Unselected") == GTK_RESPONSE_OK)
    markselgroups(chargroup, selectlist, charscopelist, nc);
  // resetscopelist is handed the scope list itself, so the count is taken anew after either
  // answer.
  show_chosen_count();
}

void compose_and_send() {
  // The controls are read only now, when a command is to be sent. A spin button whose switch is
  // off is skipped, and its stored value is then not used in the command.
  csc.step_matrix = combo_text();
  if (csc.weight)
    if (GtkWidget* w = cs.control(109)) csc.weight_value = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w));
  if (csc.steps)
    if (GtkWidget* w = cs.control(107)) csc.steps_value = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w));
  csc.cstree = cstree_text;
  for (const std::string& text : char_settings_commands(csc)) {
    // The guard lives for one pass of the loop, so each command is sent under its own setting of
    // the scope switch.
    const Keep<int> scopes = keep_use_menuscopes(1);
    gtkXol(text.c_str());
  }
}

void message(int number) {
  // Work done below can set off further messages; the state of 1 keeps them from re-entering the
  // switch until the end.
  if (cs.state != 2) return;
  cs.state = 1;
  switch (number) {
    case 100:
    case 101:
      // Subtracting 99 turns 100 into 1 and 101 into 2. With additivity at 1, a click on 101 gives
      // 2, while a second click on 100 gives 0, unchanged. The other pairs work alike with their
      // own offsets.
      csc.additivity = pair_click(csc.additivity, number - 99);
      break;
    case 102:
    case 103:
      csc.activity = pair_click(csc.activity, number - 101);
      break;
    case 104:
    case 105:
      csc.root = pair_click(csc.root, number - 103);
      break;
    case 110:
    case 111:
      csc.kind = pair_click(csc.kind, number - 109);
      break;
    case 112:
      csc.costs = !csc.costs;
      break;
    case 113:
      if (csc.kind == 3) {
        csc.kind = 0;
      } else {
        csc.kind = 3;
        CstreeTextFunc(dialog_opening("Type character-state-tree"), cs.window);
        // An exvalis of 0 after the text window means no tree was accepted. The kind then falls to
        // 0, not back to a 1 or 2 that stood before the click.
        if (exvalis == 0) csc.kind = 0;
      }
      break;
    case 106:
      csc.steps = !csc.steps;
      if (GtkWidget* w = cs.control(107)) {
        if (csc.steps)
          set_updown(w, 1, 100, 0);
        else
          gtk_widget_set_sensitive(w, FALSE);
      }
      break;
    case 108:
      csc.weight = !csc.weight;
      if (GtkWidget* w = cs.control(109)) {
        if (csc.weight)
          set_updown(w, 1, 1000, 1);
        else
          gtk_widget_set_sensitive(w, FALSE);
      }
      break;
    case 115:
      choose_characters();
      break;
    case 116:
      choose_groups();
      break;
    case 118:
      gtkXol("ckeep;");
      break;
    case 119:
      gtkXol("ccode!;");
      break;
    case MSG_SHOW_STEPMATS:
      gtkXol("smat; ");
      break;
    // Both do the same work here. csc is left untouched by sending, so after APPLY the same
    // settings can go to another set of characters.
    case MSG_SEND:
    case MSG_APPLY:
      compose_and_send();
      break;
    default:
      // An unknown number changed nothing, so the state is restored and the buttons are not
      // redrawn.
      cs.state = 2;
      return;
  }
  cs.state = 2;
  // The redraw comes last because one click can change several buttons: choosing kind 2 releases
  // kinds 1 and 3 and may show the costs button.
  setallbuts();
}

void open_dialog_now(const char* title, GtkWidget* parent) {
  // The selection memory must exist before the dialog does, and is freed only after run returns,
  // since the character and group choices use it in between.
  if (!gtkPrepare_selmem()) return;
  cs.open("dialog_Character_Settings", CcodeFunc, title, parent);
  // Controls 107, 109, 117 and 200 are left out: the code reads or writes them when needed, and
  // their changes send no message.
  for (int n : {100, 101, 102, 103, 104, 105, 106, 108, 110, 111, 112, 113, 115, 116, 118, 119}) cs.connect(n);
  if (GtkWidget* apply = cs.object("IDM_APPLY"))
    g_signal_connect(apply, "clicked", G_CALLBACK(dlg_button_clicked), GINT_TO_POINTER(MSG_APPLY));
  if (!chargroupdef) set_sensitive(116, false);
  if (GtkWidget* label = cs.control(117)) gtk_label_set_text(GTK_LABEL(label), "(no characters selected)");
  // The settings are cleared before setallbuts runs, so the dialog opens with nothing pressed and
  // with OK and APPLY grey.
  csc = CharSettingsChoice{};
  bool some_matrix = false;
  for (int m = 0; m < NUM_STEPMATRICES; ++m) some_matrix = some_matrix || defstepmat[m];
  GtkWidget* show = cs.object("showstepmats");
  if (some_matrix) {
    if (show) g_signal_connect(show, "clicked", G_CALLBACK(dlg_button_clicked), GINT_TO_POINTER(MSG_SHOW_STEPMATS));
    if (GtkWidget* combo = cs.control(200))
      for (int m = 0; m < NUM_STEPMATRICES; ++m)
        if (defstepmat[m]) {
          // A matrix without a name is listed by its number, so matrix 3 appears as 3. This label
          // is the text combo_text later returns for the smat command.
          const std::string label = stepmatrixname[m][0] ? std::string(stepmatrixname[m]) : std::to_string(m);
          gtk_combo_box_text_append(GTK_COMBO_BOX_TEXT(combo), std::to_string(m).c_str(), label.c_str());
        }
  } else {
    if (show) gtk_widget_set_sensitive(show, FALSE);
    set_sensitive(112, false);
  }
  setallbuts();
  senseless_autorun();
  if (GtkWidget* ok = cs.object("IDOK")) gtk_widget_grab_focus(ok);
  // OK goes through message like a click, so it is dropped unless the state is 2.
  cs.run([] { message(MSG_SEND); });
  gtkFree_selmem();
}

}  // namespace

// One function serves both to open the dialog and to receive its messages. An opening while the
// state is not 0 is ignored, so the shared cs and csc never serve two windows.
void CcodeFunc(DialogMsg msg, GtkWidget* parent) {
  if (!msg.opening())
    message(msg.number);
  else if (cs.state == 0)
    open_dialog_now(msg.title, parent);
}
