// Picking taxonomic groups on the taxonomy tree: the taxonomy is shown in
// the box-tree viewer, named by its groups, and the clicks there move the
// marks level by level (box_tree.cpp calls the walks below).
#include "gui/viewers/taxonomy_groups.h"

#include <cstring>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "gui/main_window.h"
#include "gui/menus.h"
#include "gui/viewers/box_tree.h"
#include "optim/optim.h"
#include "output/output.h"
#include "trees/trees.h"

int* taxonomic_group_is_at_level = nullptr;

int taxonomy_min_size = 1;  // groups of at most this many taxa count as undivided

namespace {

// The taxonomy as the viewer laid it out (lef, sis, the clade sizes in ladd).
TaxonomyLevels taxonomy_levels() {
  TaxonomyLevels t;
  t.lef = lef;
  t.sis = sis;
  t.sizes = ladd;
  t.nt = nt;
  t.min_size = taxonomy_min_size;
  t.marks = MarkedNod;
  return t;
}

int pick_groups(const char* title) {
  if (!allow_taxonomy || !taxonomy_tree) {
    joinem("No taxonomy in use\n");
    return 0;
  }
  Keep<char> naked = keep_nakedtree(1);
  Keep<int> colours(do_color_map, 0);
  wipetag(&schtag);
  wipetag(&opttag);
  Keep<int> picking(drawing_variables.selecting_taxonomic_groups, 1);
  std::fill(MarkedNod, MarkedNod + nodz, 0);
  drawing_variables.HaveMarkedNodz = 0;
  // The levels live with the command that asked for the picking.
  taxonomic_group_is_at_level = zloram_of<int>(static_cast<uint64_t>(nodz));
  const size_t room = 2 * static_cast<size_t>(Namesize);
  for (int n = 0; n < nodz; ++n) {
    if (!taxonomy_tree[n] && n != nt) continue;
    const char* name = taxonomy_names && taxonomy_names[n] ? taxonomy_names[n] : "";
    std::strncpy(nodmsg[n], name, room - 1);
    nodmsg[n][room - 1] = 0;
  }
  set_tree_title(title);
  mksis(taxonomy_tree);
  return ShowBoxTreeGtk(the_window(), taxonomy_tree, nt, 0);
}

}  // namespace

int effect_taxon_group_selection(int o, int a, int* report) {
  return mark_taxonomy_level(taxonomy_levels(), o, a, report);
}

void wipe_taxon_group_selection(int o, int a) { wipe_taxonomy_level(taxonomy_levels(), o, a); }

void gtk_color_taxonomic_groups() { pick_groups("Click to select groups (Left=UP, Right=DN, <Enter> when done)"); }

void GTK_color_taxonomic_groups() { pick_groups("Click to select groups (Left=UP, Right=DN) - <Enter> when done"); }
