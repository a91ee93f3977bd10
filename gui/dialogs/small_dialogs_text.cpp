/*
 * Builds command texts from dialog settings and converts the memory factor between fraction and
 * percent. The two settings objects live for the whole run, but the text functions read only what
 * is passed to them.
 */
#include "gui/dialogs/small_dialogs_text.h"

#include "core/core.h"

CompareGroupsSettings compare_groups;
SprDistsSettings spr_dists;

std::string compare_groups_text(int from, int to, const CompareGroupsSettings& s) {
  const char kept = s.save_to_ram ? '*' : ' ';
  // Values other than 1 and 2 leave a blank. Saving to memory with comparison 1, trees 0 and 3,
  // gives "tcomp*] 0 3; ".
  const char kind = s.comparison == 1 ? ']' : s.comparison == 2 ? '[' : ' ';
  return fmt("tcomp%c%c %i %i; ", kept, kind, from, to);
}

bool spr_trees_ok(int from, int to, int trees_in_memory) {
  return from >= 0 && to >= 0 && from < trees_in_memory && to < trees_in_memory && from != to;
}

// Trees 0 and 3 with the default settings give " sprdiff 0 3 100x5 ; "; with levels 0 the "x5" is
// left out.
std::string spr_dists_text(int from, int to, const SprDistsSettings& s) {
  std::string text = fmt(" sprdiff %s%i %i %i", s.show_moves ? "* " : "", from, to, s.replications);
  if (s.levels > 0) text += fmt("x%i", s.levels);
  return text + " ; ";
}

std::string tps_export_text(const std::string& file_name, int configuration, int trees_in_memory) {
  return trees_in_memory ? fmt("export | %s %i 0 ;", file_name, configuration)
                         : fmt("export | %s %i ;", file_name, configuration);
}

// Cut to a whole number, past the rounding error of the division that made
// the factor (a factor of 0.29 is 28.999... percent).
int xmem_percent(double factor) { return static_cast<int>(factor * 100 + 1e-6); }
double xmem_factor(int percent) { return percent / 100.0; }
