// Data > Define constraints: the groups of one tree in memory enforced
// (monophyly) and those of another, or the same, tree forbidden
// (non-monophyly), some taxa perhaps floating; one force command.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/dialogs/constraints_text.h"
#include "gui/dialogs/tree_taxon_choice.h"
#include "gui/drawing/tree_painting.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "gui/menus.h"
#include "gui/parameter_dialogs.h"
#include "output/output.h"
#include "trees/trees.h"

namespace {

DialogState constraints;
ConstraintSettings settings;
int trees_at_opening = 0;     // the trees before the taxonomy was stored as the last tree
int taxonomy_note_shown = 0;  // the note on the taxonomy as last tree was given this run
int room_note_shown = 0;      // the note on a full tree buffer was given this run
// The groups picked on each side's tree: one byte per node slot, of which
// the internal nodes are used.
std::vector<unsigned char> positive_picks, negative_picks;

// A tree of the buffer given back as it was when the guard goes, after the
// command has run on a collapsed version of it (or an error unwound).
class TreeBackup {
 public:
  explicit TreeBackup(int* tree) : tree_(tree), saved_(tree, tree + nodz) {}
  ~TreeBackup() { std::copy(saved_.begin(), saved_.end(), tree_); }
  TreeBackup(const TreeBackup&) = delete;
  TreeBackup& operator=(const TreeBackup&) = delete;

 private:
  int* tree_;
  std::vector<int> saved_;
};

// Collapses every internal node of tree that is not picked, so that the
// tree holds the picked groups only.
void collapse_unpicked(int* tree, const std::vector<unsigned char>& picks) {
  std::vector<int> flags(static_cast<size_t>(nodz), 0);
  for (int n = nt + 1; n < tree[nt] && n < nodz; ++n)
    flags[static_cast<size_t>(n)] = picks[static_cast<size_t>(n)] ? 0 : 1;
  delnodz(tree, flags.data());
}

int last_tree() { return trees_in_mem > 0 ? trees_in_mem - 1 : 0; }

// A copy of the tree as a new last tree of the buffer (in no tree group),
// its node numbering made regular; the caller has checked that there is room.
int copy_to_new_last_tree(const int* source) {
  const int target = trees_in_mem;
  trinc(nullptr, 0);
  int* tree = mem_tree[target];
  std::memmove(tree, source, sizeof(int) * static_cast<size_t>(nodz));
  reset_nodz(tree, nullptr);
  return target;
}

// Both sides on the same tree need a copy of it: with a full tree buffer OK
// is unavailable, and the first time in a run a note says why.
void same_tree_rule() {
  const bool blocked = constraints_need_room(settings, trees_in_mem, maxtrees);
  if (blocked && !room_note_shown++)
    MsgBox_OK(constraints.window, "Please note",
              "With a full tree-buffer, positive and\nnegative constraints need to be defined\n"
              "by reference to different trees.");
  if (GtkWidget* ok = constraints.object("IDOK")) gtk_widget_set_sensitive(ok, !blocked);
}

// The taxonomy tree as a temporary last tree, so that its groups can be
// used; with no room the setting is left at 2 (not used here).
void store_taxonomy_tree() {
  trees_at_opening = trees_in_mem;
  if (!last_selectree_is_taxo) return;
  if (!allow_taxonomy || !taxonomy_tree || nt <= 0 || taxonomy_tree[nt] <= nt + 1) {
    last_selectree_is_taxo = 2;
    return;
  }
  if (trees_in_mem < maxtrees) {
    if (!taxonomy_note_shown++)
      MsgBox_OK(default_box_parent(), "Please note...",
                fmt("Taxonomy tree is temporarily\nstored as tree number %i.\n\nYou can use this labeled tree\n"
                    "to make selections",
                    trees_in_mem)
                    .c_str());
    with_trap_frame([] { copy_to_new_last_tree(taxonomy_tree); });
  } else {
    if (!taxonomy_note_shown++)
      MsgBox_OK(default_box_parent(), "Please note...",
                "To make last tree the taxonomy,\nyou must increase max. trees");
    last_selectree_is_taxo = 2;
  }
}

// Drops the temporary taxonomy tree; the setting back on.
void restore_taxonomy_tree() {
  if (!last_selectree_is_taxo) return;
  if (allow_taxonomy && trees_in_mem > trees_at_opening) truncate_tree_buffer(trees_at_opening);
  last_selectree_is_taxo = 1;
}

// One side switched on or off: its tree spin and its two radios.
void side_clicked(int on_flag_side) {
  const bool positive = on_flag_side == 100;
  int& on = positive ? settings.positive_on : settings.negative_on;
  const int& other = positive ? settings.negative_on : settings.positive_on;
  const int spin = positive ? 102 : 108;
  const int all = positive ? 115 : 114;
  const int picked = positive ? 116 : 117;
  if (on) {
    on = 0;
    if (GtkWidget* ok = constraints.object("IDOK")) gtk_widget_set_sensitive(ok, other != 0);
    control_sensitive(constraints, all, false);
    control_sensitive(constraints, picked, false);
    return;
  }
  on = 1;
  control_spin(constraints, spin, 0, last_tree(), positive ? settings.positive_tree : settings.negative_tree);
  same_tree_rule();
  control_active(constraints, (positive ? settings.positive_picked : settings.negative_picked) ? picked : all);
  control_sensitive(constraints, all, true);
  control_sensitive(constraints, picked, true);
}

// A tree spin changed: a side whose tree changed goes back to all groups.
void trees_changed() {
  const int positive = control_int(constraints, 102);
  const int negative = control_int(constraints, 108);
  if (positive != settings.positive_tree) {
    settings.positive_tree = positive;
    settings.positive_picked = 0;
    control_active(constraints, 115);
    std::fill(positive_picks.begin(), positive_picks.end(), 0);
  }
  if (negative != settings.negative_tree) {
    settings.negative_tree = negative;
    settings.negative_picked = 0;
    control_active(constraints, 114);
    std::fill(negative_picks.begin(), negative_picks.end(), 0);
  }
  same_tree_rule();
}

// "Selected groups" of a side: the groups are picked on the side's tree in
// the box-tree viewer, the side's former picks shown marked; a cancelled
// viewer leaves the picks as they were.
void pick_groups(bool positive) {
  int& picked = positive ? settings.positive_picked : settings.negative_picked;
  if (picked) return;
  picked = 1;
  std::vector<unsigned char>& picks = positive ? positive_picks : negative_picks;
  int marked = 0;
  for (int n = nt; n < nodz; ++n) {
    MarkedNod[n] = picks[static_cast<size_t>(n)];
    marked += picks[static_cast<size_t>(n)] != 0;
  }
  drawing_variables.HaveMarkedNodz = marked;
  set_tree_title("");
  const int tree = control_int(constraints, positive ? 102 : 108);
  (positive ? settings.positive_tree : settings.negative_tree) = tree;
  const Keep<int> colours(do_color_map, do_color_map);
  if (show_selective_boxtree(constraints.window, tree, 0))
    for (int n = nt; n < nodz; ++n) picks[static_cast<size_t>(n)] = MarkedNod[n] ? 1 : 0;
}

// Floaters: the taxa chosen in the selection dialog go to the taxon scope
// list; a cancelled choice turns floaters off.
void floaters_clicked() {
  if (settings.floaters) {
    settings.floaters = 0;
    return;
  }
  settings.floaters = 1;
  gtkPrepare_selection(taxname, nt);
  for (int t = 0; t < selnumthings; ++t) selectlist[t] = taxscopelist && taxscopelist[t] > 0 ? 1 : 0;
  if (StartSelectFun(constraints.window, "Taxa", "Selected", "Not selected") == GTK_RESPONSE_OK) {
    for (int t = 0; t < selnumthings && taxscopelist; ++t) taxscopelist[t] = selectlist[t] == 1 ? 1 : 0;
  } else {
    settings.floaters = 0;
    control_active(constraints, 111, false);
  }
}

void constraints_message(int number) {
  switch (number) {
    case 100:
    case 106:
      side_clicked(number);
      break;
    case 102:
    case 108:
      trees_changed();
      break;
    case 115:
      settings.positive_picked = 0;
      break;
    case 114:
      settings.negative_picked = 0;
      break;
    case 116:
    case 117:
      pick_groups(number == 116);
      break;
    case 111:
      floaters_clicked();
      break;
    default:
      break;
  }
}

void open_constraints(const char* title, GtkWidget* parent) {
  if (treemode) viewer_back_from_tree_viewing();
  keep_treeviewmode = 0;
  room_note_shown = 0;
  store_taxonomy_tree();
  if (!gtkPrepare_selmem()) {
    restore_taxonomy_tree();
    exvalis = 0;
    return;
  }
  constraints.open("dialog_Define_Constraints", DefineConstraintsFunc, title, parent);
  settings = ConstraintSettings{};
  positive_picks.assign(static_cast<size_t>(nodz), 0);
  negative_picks.assign(static_cast<size_t>(nodz), 0);
  if (MarkedNod)
    for (int n = 0; n < nodz; ++n) MarkedNod[n] = 0;
  for (int n : {102, 108, 115, 116, 114, 117}) control_sensitive(constraints, n, false);
  if (GtkWidget* ok = constraints.object("IDOK")) gtk_widget_set_sensitive(ok, FALSE);
  control_spin(constraints, 102, 0, last_tree(), 0);
  control_spin(constraints, 108, 0, last_tree(), 0);
  control_sensitive(constraints, 102, false);
  control_sensitive(constraints, 108, false);
  connect_control(constraints, 102, "value-changed");
  connect_control(constraints, 108, "value-changed");
  for (int n : {115, 114, 100, 106, 116, 117, 111}) connect_control(constraints, n);
  ConstraintSettings s;
  constraints.run([&s] {
    s = settings;
    if (s.positive_on) s.positive_tree = control_int(constraints, 102);
    if (s.negative_on) s.negative_tree = control_int(constraints, 108);
  });
  if (exvalis != 1) {
    gtkFree_selmem();
    restore_taxonomy_tree();
    return;
  }
  if (constraints_need_room(s, trees_in_mem, maxtrees)) {
    MsgBox_OK(default_box_parent(), "Error defining constraints",
              "When the number of trees in memory equals\nmaxtrees, you need to select different trees\n"
              "for defining positive and negative constraints");
    gtkFree_selmem();
    restore_taxonomy_tree();
    exvalis = 0;
    return;
  }
  // A negative constraint on the tree of the positive one is built on a
  // copy of it, dropped once the command has run. A side on picked groups
  // uses its tree collapsed to those groups, given back afterwards.
  const int trees_before = trees_in_mem;
  int negative_tree = s.negative_tree;
  if (s.positive_on && s.negative_on && s.negative_tree == s.positive_tree && trees_in_mem < maxtrees) {
    with_trap_frame([&] { negative_tree = copy_to_new_last_tree(mem_tree[s.positive_tree]); });
  }
  {
    std::optional<TreeBackup> positive_backup, negative_backup;
    if (s.negative_on && s.negative_picked) {
      // On the copy, the picks are read in the numbering of the tree they
      // were made on.
      if (negative_tree == s.negative_tree)
        negative_backup.emplace(mem_tree[negative_tree]);
      else
        std::copy_n(mem_tree[s.negative_tree], nodz, mem_tree[negative_tree]);
      collapse_unpicked(mem_tree[negative_tree], negative_picks);
    }
    if (s.positive_on && s.positive_picked) {
      positive_backup.emplace(mem_tree[s.positive_tree]);
      collapse_unpicked(mem_tree[s.positive_tree], positive_picks);
    }
    gtkFree_selmem();
    send_with_scopes(constraints_command(s, negative_tree));
  }
  if (trees_in_mem > trees_before) truncate_tree_buffer(trees_before);
  restore_taxonomy_tree();
  exvalis = 1;
  gtkGray_menus();
}

}  // namespace

void DefineConstraintsFunc(DialogMsg msg, GtkWidget* parent) {
  if (msg.opening()) {
    // Picking groups and taxa needs the dialog shown.
    if (refused_under_autorun()) return;
    if (!constraints.state) open_constraints(msg.title, parent);
    return;
  }
  if (constraints.state != 2) return;
  Keep<int> busy(constraints.state, 1);
  constraints_message(msg.number);
}
