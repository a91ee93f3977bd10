// The nested command loop of user-defined sectorial searches: the commands
// given for each sector run inside the search, one level of recursion deeper.
#include <string>

#include "core/core.h"
#include "optim/optim.h"
#include "search/search.h"

void fake_cmd_loop_for_ss(const char* text) {
  static const LoopStyle style{
      .level_name = "sectorial search commands",
      .no_level_message =
          "Can't run user searches for sectors with %i open files\nYou may increase \"mxproc\" and try again",
      .jak = Jak::SetAlways,
      .blank_before_unknown = true,
  };
  const int treenum = current_treenum, no_reports = no_reports_yet, replication = current_replication;
  const double bestscore = overall_bestscore;
  const int recursion = ss_recurse_level;
  ++ss_recurse_level;
  const LoopEntry entry = run_nested(style, text);
  ss_recurse_level = recursion;
  if (!ss_recurse_level) startime = entry.startime;
  reaffirm_packed_trees();
  doing_a_search = 1;
  if (mytimeout && timeisout()) userstop = 1;
  current_treenum = treenum;
  no_reports_yet = no_reports;
  current_replication = replication;
  overall_bestscore = bestscore;
}

