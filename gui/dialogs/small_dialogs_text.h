// The settings and command texts of the small tree-comparison and data
// dialogs: groups of one tree compared with another, SPR distances, the TPS
// export, and the memory factor of parallel tasks. No GTK here: the texts
// are tested without a display.
#pragma once

#include <string>

// The groups comparison: what is looked for and where the result goes; kept
// between openings.
struct CompareGroupsSettings {
  int comparison = 0;   // 0 groups absent from the other tree, 1 contradicting it, 2 resolving its polytomies
  int save_to_ram = 0;  // the result is saved as trees instead of drawn
};
extern CompareGroupsSettings compare_groups;

// "tcomp" and the two tree numbers: "*" in the first of three blanks saves to
// memory, "]" or "[" in the second asks for contradicting or resolving groups.
std::string compare_groups_text(int from, int to, const CompareGroupsSettings& s);

// The SPR distance dialog's remembered values.
struct SprDistsSettings {
  int replications = 100;  // replications of the estimate
  int levels = 5;          // levels of stratification (0: none)
  int show_moves = 0;      // the moves are shown as tree diagrams
};
extern SprDistsSettings spr_dists;

// Both tree numbers exist and differ.
bool spr_trees_ok(int from, int to, int trees_in_memory);
// " sprdiff" with the trees and replications ("*" first to show the moves),
// "x" and the levels when there are any, and " ; ".
std::string spr_dists_text(int from, int to, const SprDistsSettings& s);

// The TPS export of one landmark configuration; the file name is ready for a
// command (its blanks as "^"). With trees in memory the trees are not
// exported ("0" after the configuration).
std::string tps_export_text(const std::string& file_name, int configuration, int trees_in_memory);

// The task memory factor as the dialog shows it (percent, a whole number)
// and back.
int xmem_percent(double factor);
double xmem_factor(int percent);
