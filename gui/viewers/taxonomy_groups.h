// Picking taxonomic groups on the taxonomy tree in the box-tree viewer: a
// left click on a group marks it, each further left click moves the marks
// one level down (to its subgroups, then theirs), a right click one level up
// and, at the group itself, unmarks it. The level walks themselves are pure
// (gui/drawing/taxonomy_levels.h).
#pragma once

#include "gui/drawing/taxonomy_levels.h"
#include "gui/parameter_dialogs.h"

// Per taxonomy node, the level of the selection below it (0: the group
// itself); laid out while groups are picked (null otherwise).
extern int* taxonomic_group_is_at_level;

// Marks the groups of taxonomy node o at level a (the taxonomy as the viewer
// laid it out: lef, sis and the clade sizes in ladd); *report (when given)
// becomes 1 when only taxa were marked. Returns the deepest level marked.
int effect_taxon_group_selection(int o, int a, int* report);
// Clears the marks at level a below taxonomy node o.
void wipe_taxon_group_selection(int o, int a);
// gtk_color_taxonomic_groups and GTK_color_taxonomic_groups, which let the
// user pick taxonomic groups on the taxonomy tree (the chosen groups stay
// marked in MarkedNod, their levels in taxonomic_group_is_at_level), are
// declared for the dialogs in gui/parameter_dialogs.h.
