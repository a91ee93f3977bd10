// The nested command loop of user-defined sectorial searches: the commands
// given for each sector run inside the search, one level of recursion deeper.
#include <string>

#include "core/core.h"
#include "optim/optim.h"
#include "search/frame/frame.h"
#include "search/search.h"

void fake_cmd_loop_for_ss(const char* text) {
  static const LoopStyle style{
      .level_name = "sectorial search commands",
      .no_level_message =
          "Can't run user searches for sectors with %i open files\nYou may increase \"mxproc\" and try again",
      .jak = Jak::SetAlways,
      .blank_before_unknown = true,
  };
  // The running search's state outlives the sector's commands, also when an
  // error ends them.
  Keep<int> treenum(current_treenum), no_reports(no_reports_yet), replication(current_replication);
  Keep<double> bestscore(overall_bestscore);
  LoopEntry entry;
  {
    Keep<int> recursion(ss_recurse_level, ss_recurse_level + 1);
    entry = run_nested(style, text);
  }
  if (!ss_recurse_level) restore_start_time(entry);
  reaffirm_packed_trees();
  mark_search_running(true);
  if (mytimeout && timeisout()) stop_by_user();
}
