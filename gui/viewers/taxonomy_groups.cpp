// Picking taxonomic groups on the taxonomy tree (being built).
#include "gui/viewers/taxonomy_groups.h"

#include "core/core.h"

int* taxonomic_group_is_at_level = nullptr;

int effect_taxon_group_selection(int, int, int* report) {
  if (report) *report = 0;
  return 0;
}
void wipe_taxon_group_selection(int, int) {}
void gtk_color_taxonomic_groups() {
  joinem("Taxonomic groups on the box tree: the tree viewer is not available yet\n");
}
void GTK_color_taxonomic_groups() {
  joinem("Picking taxonomic groups on the taxonomy tree: the tree viewer is not available yet\n");
}
