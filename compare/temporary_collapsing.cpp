// Temporary collapsing for consensus: consensus trees, group frequencies and
// comparisons read every tree as collapsed under the rule in force, without
// changing the stored trees. The set-up prints what will be done, refuses
// the rules that cannot serve, and prepares what the rule needs.
#include "compare/compare.h"
#include "core/core.h"
#include "optim/optim.h"
#include "search/search.h"
#include "trees/trees.h"

int no_rule4_in_cons() {
  const int rule = current_collapsing_rule();
  if (rule == 4) myerr("Error (%s): cannot use rule 4 to collapse during consensus calculation", current_command);
  return rule;
}

void consensus_collapse_setup(int allow_swap, const char* purpose) {
  const int rule = no_rule4_in_cons();
  if (!jaking) {
    newln();
    joinem("Note: for consensus calculation, trees will be \ntemporarily collapsed ");
    report_collapse_rule();
    if (!track_asym_indcosts && have_asymmetric && rule == 6 && suboptimal > 0 && relative_suboptimal > 0)
      joinem(
          "\n\nNote: with asymmetric Sankoff characters, relative fit differences\nwith rearranged tree calculated "
          "only approximately during TBR",
          "\nUse \"cost &;\" command to calculate exactly (more memory/time)\n");
    newln();
  }
  if (rule < 4) {
    optmem();
    return;
  }
  if (!allow_swap) myerr("Error (%s): can't collapse with SPR or TBR for %s", current_command, purpose ? purpose : "");
  prepare_swap_collapse();
}

void prepare_collapsing_for_consensus(int allow_swap, const char* purpose) {
  if (!collapse_consensuses || current_collapsing_rule() == 0) return;
  consensus_collapse_setup(allow_swap, purpose);
}

void comparison_collapse_setup() { prepare_collapsing_for_consensus(1, nullptr); }

void no_temp_colla_warn(const char* message) {
  if (!collapse_consensuses) return;
  warnem(std::string(message) + "temporary collapsing will be deactivated");
  stop_collapsing_consensuses();
}
