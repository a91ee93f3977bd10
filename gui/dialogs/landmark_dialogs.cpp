// The landmark dialogs of the window: the realignment of the landmark
// configurations (on a tree, or by pairwise comparisons with a reference
// taxon), and saving a landmark character as SVG, mapped on a tree.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/dialogs/landmark_dialogs_text.h"
#include "gui/dialogs/tree_taxon_choice.h"
#include "gui/gui.h"
#include "gui/menus.h"
#include "gui/parameter_dialogs.h"
#include "gui/selects.h"
#include "landmarks/landmarks.h"
#include "trees/trees.h"

// 0 while the SVG dialog is closed, 1 while its controls are being filled, 2 once it is ready to
// run.
int landmarks_svg_state = 0;

namespace {

DialogState svg_dialog;

// --- Landmark alignment -------------------------------------------------------

DialogState align_dialog;
// method is 0, 1 or 2 for the radios 100, 101 and 102. It counts for the pairwise form only: with
// phylogenetic set it is held at 0. The two points are edited under method 2 alone.
LandmarkAlignment alignment;  // tree, cycles and strength are remembered between openings
int all_characters = 1;       // every landmark character is realigned
int choice_in_force = 0;      // a character choice was confirmed with OK
// On opening this is the last landmark character of either dimension. Choosing method 2 or
// changing the characters replaces it with the last 2D one, or -1 when there is none.
int current_character = -1;   // the 2D landmark character whose points bound the point spins
int twod_count = 0;           // landmark characters of two dimensions
int threed_count = 0;         // landmark characters of any other dimension

// The arrays are tested first, so the answer is false while they are not allocated. is_3d indexes
// by goestoland without a check of its own, so call it only for characters that pass here.
bool is_landmark(int c) { return charcodes && charcodes[c].datatype == 16 && goestoland && goestoland[c] >= 0; }
bool is_3d(int c) { return landims && landims[goestoland[c]] != 2; }

// The landmark characters considered: every one (all) or those of the
// character scope list; their 3D and 2D counts, and the last 2D one.
void count_considered(bool all, int* count_3d, int* count_2d, int* last_2d) {
  *count_3d = *count_2d = 0;
  *last_2d = -1;
  // With landmark characters 2 (2D), 5 (3D) and 7 (2D) all considered, the counts are one 3D and
  // two 2D, and the last 2D one is 7.
  for (int c = 0; c < nc; ++c) {
    // Without a scope list, a count that is not over all characters finds none.
    if (!is_landmark(c) || (!all && !(charscopelist && charscopelist[c] > 0))) continue;
    if (is_3d(c)) {
      ++*count_3d;
    } else {
      ++*count_2d;
      *last_2d = c;
    }
  }
}

// Rewrites the whole scope list, so characters that are not landmarks drop out of it and an
// earlier choice is lost.
void scope_all_landmarks() {
  if (!charscopelist) return;
  for (int c = 0; c < nc; ++c) charscopelist[c] = is_landmark(c) ? 1 : 0;
}

// 10000 is the bound when no character is current or the point counts are not there.
int points_of_current() { return current_character >= 0 && gnumrecs ? gnumrecs[goestoland[current_character]] : 10000; }

// warn is a set of bits tested one by one, so a single check can bring up several boxes in turn.
void show_warnings(int warn) {
  GtkWidget* parent = align_dialog.window ? align_dialog.window : default_box_parent();
  if (warn & LM_WARN_RFTRA)
    MsgBox_OK(parent, "Warning",
              "RFTRA cannot be applied to 3D characters.\nSome 3D characters are selected now for\n"
              "realignment. Either choose only 2D characters,\nor a different type of realignment");
  if (warn & LM_WARN_BASELINE_3D)
    MsgBox_OK(parent, "Warning",
              "Baseline registration cannot be applied\nto 3D characters. A 3D character is selected\n"
              "for realignment. Either choose a 2D character,\nor a different type of realignment");
  if (warn & LM_WARN_BASELINE_MANY)
    MsgBox_OK(parent, "Warning",
              "Baseline registration must be applied\nto a single character at a time. Multiple\n"
              "characters are selected now; either select\na single character for realignment, or a\n"
              "different type of realignment");
}

void ok_sensitive(bool on) {
  if (GtkWidget* ok = align_dialog.object("IDOK")) gtk_widget_set_sensitive(ok, on);
}

// The point spins within a range, showing points A and B.
void point_spins(int maximum) {
  control_spin(align_dialog, 115, 0, maximum, alignment.point_a);
  control_spin(align_dialog, 117, 0, maximum, alignment.point_b);
}

// After a change of the characters: the characters in the scope list
// checked against the method, OK and the point spins set from the answer.
void recheck_characters() {
  // The scope list is counted even when every character is wanted, so callers must update that
  // list before they call this.
  int count_3d = 0, count_2d = 0, last_2d = -1;
  count_considered(false, &count_3d, &count_2d, &last_2d);
  // Points belong to one character. When another becomes current they go back to 0 and 1, and this
  // has to be compared before current_character is overwritten.
  if (last_2d != current_character) {
    alignment.point_a = 0;
    alignment.point_b = 1;
  }
  current_character = last_2d;
  int warn = 0;
  const bool valid = landmark_alignment_valid(&alignment, count_3d, count_2d, &warn);
  show_warnings(warn);
  // A refused combination is not undone: the characters and the method stay as chosen, and only OK
  // is blocked until one of them changes.
  if (!valid) {
    ok_sensitive(false);
    point_spins(10000);
  } else {
    ok_sensitive(true);
    if (alignment.method == 2) point_spins(points_of_current());
  }
}

void read_points() {
  alignment.point_a = control_int(align_dialog, 115);
  alignment.point_b = control_int(align_dialog, 117);
}

void tree_controls(bool on) {
  for (int n : {109, 112, 132}) control_sensitive(align_dialog, n, on);
  // Switching the controls off leaves tree, cycles and strength in alignment, and they are shown
  // again when the controls come back.
  if (!on) return;
  // Trees are numbered from 0, so three trees give the range 0 to 2. Without trees the upper bound
  // is held at 0 instead of -1.
  control_spin(align_dialog, 109, 0, std::max(trees_in_mem - 1, 0), alignment.tree);
  control_spin(align_dialog, 112, 1, 10000, alignment.cycles);
  control_spin(align_dialog, 132, 0, 4, alignment.strength);
}

void alignment_message(int number) {
  LandmarkAlignment& s = alignment;
  switch (number) {
    case 100:
      // Method 0 needs no check of dimensions or counts, so OK is enabled at once.
      s.method = 0;
      control_sensitive(align_dialog, 115, false);
      control_sensitive(align_dialog, 117, false);
      control_sensitive(align_dialog, 107, true);
      control_active(align_dialog, 107, s.size != 0);
      ok_sensitive(true);
      break;
    case 101: {
      // A repeated message for the method already in force is ignored, which keeps the warnings
      // from showing twice.
      if (s.method == 1) break;
      s.method = 1;
      control_sensitive(align_dialog, 107, true);
      control_active(align_dialog, 107, s.size != 0);
      control_sensitive(align_dialog, 115, false);
      control_sensitive(align_dialog, 117, false);
      // The last 2D character goes into a local here, as this method uses no points. Case 102
      // writes it to current_character, because the point spins take their range from it.
      int count_3d = 0, count_2d = 0, last_2d = -1;
      count_considered(all_characters != 0, &count_3d, &count_2d, &last_2d);
      int warn = 0;
      const bool valid = landmark_alignment_valid(&s, count_3d, count_2d, &warn);
      show_warnings(warn);
      ok_sensitive(valid);
      break;
    }
    case 102: {
      if (s.method == 2) break;
      s.method = 2;
      control_active(align_dialog, 104);
      // Only the box is cleared. s.size keeps its value, from which cases 100, 101 and 104 set the
      // box again.
      control_active(align_dialog, 107, false);
      control_sensitive(align_dialog, 107, false);
      int count_3d = 0, count_2d = 0;
      count_considered(all_characters != 0, &count_3d, &count_2d, &current_character);
      int warn = 0;
      const bool valid = landmark_alignment_valid(&s, count_3d, count_2d, &warn);
      show_warnings(warn);
      if (valid) {
        ok_sensitive(true);
        point_spins(points_of_current());
      } else {
        ok_sensitive(false);
        control_spin(align_dialog, 115, 0, 10000, 0);
        control_spin(align_dialog, 117, 0, 10000, 1);
      }
      tree_controls(false);
      break;
    }
    case 104:
      // This acts only on leaving the tree form. Without the test, a repeated message would throw
      // away the chosen method and points.
      if (!s.phylogenetic) break;
      s.method = 0;
      s.phylogenetic = 0;
      s.point_a = 0;
      s.point_b = 1;
      ok_sensitive(true);
      for (int n : {107, 100}) control_sensitive(align_dialog, n, true);
      // twod_count was taken over all landmark characters at opening, so these radios do not
      // depend on the current choice of characters.
      for (int n : {101, 102}) control_sensitive(align_dialog, n, twod_count != 0);
      control_active(align_dialog, 100);
      control_active(align_dialog, 107, s.size != 0);
      tree_controls(false);
      break;
    case 105:
      s.phylogenetic = 1;
      s.method = 0;
      s.point_a = 0;
      s.point_b = 1;
      control_active(align_dialog, 105);
      control_active(align_dialog, 107, false);
      for (int n : {107, 100, 101, 102, 115, 117}) control_sensitive(align_dialog, n, false);
      tree_controls(true);
      ok_sensitive(true);
      break;
    case 107:
      // The value is flipped, not read from the box, so it agrees with the box only as long as
      // changes made by the program do not arrive here.
      s.size = 1 - s.size;
      break;
    case 120:
      if (!choice_in_force) break;
      all_characters = 1;
      choice_in_force = 0;
      // recheck_characters writes the point spins from alignment, so what the user typed has to be
      // read back first or it would be lost.
      if (s.method == 2) read_points();
      scope_all_landmarks();
      recheck_characters();
      break;
    case 121: {
      // A confirmed choice holds until 120 withdraws it; only then can another be made.
      if (choice_in_force) break;
      // This flag and the two skip flags are global. They are set for this one selection and
      // cleared straight after it, whatever the answer, so that they do not affect later
      // selections.
      ischarselection = 1;
      gtkPrepare_selection(charnames, nc);
      // The selection starts from the characters now in scope.
      for (int c = 0; c < selnumthings; ++c) selectlist[c] = charscopelist && charscopelist[c] > 0 ? 1 : 0;
      query_charnames = 0;
      skip_non_landmarks = 1;
      // Methods 1 and 2 offer 2D characters only; method 0, which the tree form also has, offers
      // both kinds.
      skip_landmarks_3d = s.method ? 1 : 0;
      const int answer = StartSelectFun(align_dialog.window, s.method ? "2D characters" : "characters",
                                        "Characters to align", "Characters to skip");
      ischarselection = 0;
      skip_non_landmarks = 0;
      skip_landmarks_3d = 0;
      if (answer == GTK_RESPONSE_OK) {
        all_characters = 0;
        for (int c = 0; c < selnumthings && charscopelist; ++c) charscopelist[c] = selectlist[c] == 1 ? 1 : 0;
        choice_in_force = 1;
      } else {
        // The scope list needs no refill after a cancel: no choice was in force, so it still holds
        // every landmark character.
        control_active(align_dialog, 120);
        all_characters = 1;
        choice_in_force = 0;
      }
      if (s.method == 2) read_points();
      recheck_characters();
      break;
    }
    default:
      break;
  }
}

void open_alignment(const char* title, GtkWidget* parent) {
  LandmarkAlignment& s = alignment;
  // Once this succeeds, each way out of the function must call gtkFree_selmem. On failure no
  // dialog opens and exvalis is set to 0.
  if (!gtkPrepare_selmem()) {
    exvalis = 0;
    return;
  }
  align_dialog.open("dialog_Landmark_Alignment", LandmarkAlignmentFunc, title, parent);
  s.phylogenetic = trees_in_mem ? 1 : 0;
  s.warnings = 0;
  all_characters = 1;
  choice_in_force = 0;
  s.reference = outgroup;
  // The reference taxon: the active taxa, the outgroup chosen (the first
  // entry when the outgroup is not active).
  GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(align_dialog.control(106));
  gtkPrepare_selection(taxname, nt);
  bool outgroup_listed = false;
  for (int t = 0; t < nt; ++t) {
    if (taxact && !taxact[t]) continue;
    nametheitem(t);
    // The id of an entry is the taxon number, since rows shift when inactive taxa are left out:
    // with taxon 1 inactive, taxon 2 stands in row 1 but has the id "2".
    gtk_combo_box_text_append(combo, std::to_string(t).c_str(), itemname.c_str());
    outgroup_listed = outgroup_listed || t == outgroup;
  }
  if (outgroup_listed)
    gtk_combo_box_set_active_id(GTK_COMBO_BOX(combo), std::to_string(outgroup).c_str());
  else
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
  std::string outgroup_name = outgroup >= 0 && outgroup < nt && taxname ? taxname[outgroup] : "";
  if (outgroup_name.size() > 50) outgroup_name.resize(50);
  if (GtkWidget* note = align_dialog.control(200))
    gtk_label_set_text(GTK_LABEL(note),
                       fmt("(Note: default reference is the outgroup\ntaxon %s)", outgroup_name).c_str());
  twod_count = threed_count = 0;
  current_character = -1;
  for (int c = 0; c < nc; ++c) {
    if (!is_landmark(c)) continue;
    ++(is_3d(c) ? threed_count : twod_count);
    current_character = c;
  }
  scope_all_landmarks();
  control_active(align_dialog, 120);
  // With a single landmark character there is nothing to choose.
  if (twod_count + threed_count == 1) control_sensitive(align_dialog, 121, false);
  if (twod_count == 0) {
    control_sensitive(align_dialog, 101, false);
    control_sensitive(align_dialog, 102, false);
  }
  // The remembered tree may be gone by now: with tree 7 remembered and five trees in memory, it
  // falls back to 0.
  if (trees_in_mem && s.tree >= trees_in_mem) s.tree = 0;
  s.method = 0;
  if (!trees_in_mem) {
    s.phylogenetic = 0;
    for (int n : {105, 109, 112, 132}) control_sensitive(align_dialog, n, false);
  }
  if (s.phylogenetic) {
    s.size = 0;
    control_sensitive(align_dialog, 107, false);
    control_active(align_dialog, 105);
    tree_controls(true);
    for (int n : {100, 101, 102, 107, 115, 117}) control_sensitive(align_dialog, n, false);
  } else {
    control_active(align_dialog, 104);
    control_active(align_dialog, 100);
    for (int n : {115, 117}) control_sensitive(align_dialog, n, false);
  }
  if (s.size) control_active(align_dialog, 107);
  s.point_a = 0;
  s.point_b = 1;
  // The controls are connected after their first values are set, so that filling the dialog is not
  // taken for input. For 107 such a message would flip s.size.
  for (int n : {100, 101, 102, 104, 105, 107, 120, 121}) connect_control(align_dialog, n);
  int reference = s.reference;
  align_dialog.run([&s, &reference] {
    if (s.method == 2) read_points();
    if (s.phylogenetic) {
      s.tree = control_int(align_dialog, 109);
      s.cycles = control_int(align_dialog, 112);
      s.strength = control_int(align_dialog, 132);
    }
    // The id gives the taxon number directly. With no active entry the reference stays the
    // outgroup.
    const gchar* id = gtk_combo_box_get_active_id(GTK_COMBO_BOX(align_dialog.control(106)));
    if (id) reference = std::atoi(id);
  });
  if (exvalis != 1) {
    gtkFree_selmem();
    return;
  }
  // Unless a choice was confirmed, the scope is set once more to every landmark character before
  // the command goes out with it.
  if (all_characters) scope_all_landmarks();
  s.reference = reference;
  gtkFree_selmem();
  send_with_scopes(lmrealign_command(s));
}

// The procedure installed while the dialog is open: the dialog has no
// messages of its own.
void LandmarksSvgProc(DialogMsg msg, GtkWidget* parent) {
  if (!msg.opening()) return;
  if (autorun_typed_menu) {
    myp_text("             Note: this option changes nothing when used with \"=r\"");
    autorun_typed_menu = 0;
    return;
  }
  // An opening message that comes while the dialog is closed is passed on to open it; one that
  // comes while it is open does nothing.
  if (svg_dialog.state == 0) LandmarksSvgFunc(msg, parent);
}

}  // namespace

// Takes both the request to open the dialog and the messages of its controls. A second request
// while it is open is ignored.
void LandmarkAlignmentFunc(DialogMsg msg, GtkWidget* parent) {
  if (msg.opening()) {
    if (!align_dialog.state) open_alignment(msg.title, parent);
    return;
  }
  if (align_dialog.state != 2) return;
  // With the state at 1, the test above turns away messages that arrive during this call, so
  // controls changed by alignment_message do not start it again.
  Keep<int> busy(align_dialog.state, 1);
  alignment_message(msg.number);
}

void LandmarksSvgFunc(DialogMsg msg, GtkWidget* parent) {
  if (!msg.opening() || svg_dialog.state) return;
  svg_dialog.open("dialog_Landmarks_as_SVG", LandmarksSvgProc, msg.title, parent);
  landmarks_svg_state = 1;
  GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(svg_dialog.control(100));
  for (int c = 0; c < nc; ++c) {
    // Only active landmark characters are listed, so the id again carries the character number,
    // and a character without a name is shown by that number.
    if (charcodes[c].datatype != 16 || !(charcodes[c].active)) continue;
    const std::string id = std::to_string(c);
    const bool named = charnames && charnames[c] && charnames[c][0];
    gtk_combo_box_text_append(combo, id.c_str(), named ? charnames[c] : id.c_str());
  }
  gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
  set_updown(svg_dialog.control(102), 0, trees_in_mem > 0 ? trees_in_mem - 1 : 0, 0);
  if (GtkWidget* ok = svg_dialog.object("IDOK")) gtk_widget_grab_focus(ok);
  landmarks_svg_state = 2;
  // -1 means that no character was taken from the list.
  int character = -1, tree = 0;
  std::string file;
  svg_dialog.run([&] {
    const gchar* id = gtk_combo_box_get_active_id(GTK_COMBO_BOX(combo));
    if (!id) return;
    character = std::atoi(id);
    tree = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(svg_dialog.control(102)));
    // When no file name comes back, file stays empty and no command is sent below.
    if (const char* name = General_Open_File(svg_dialog.window, "w?", "svg", "File to save landmarks")) file = name;
  });
  landmarks_svg_state = 0;
  // With no character taken, as when the list is empty, the dialog counts as not confirmed even if
  // OK was pressed.
  if (character < 0) exvalis = 0;
  if (exvalis == 1 && !file.empty()) send_command(lmbox_command(file, tree, character));
}
