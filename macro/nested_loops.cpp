// The nested command loops of the macro language: the commands run for each
// rearrangement of a move iteration, and for each step of tree travelling,
// reconstruction and combination iterators.
#include <cstring>

#include "core/core.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "optim/optim.h"
#include "trees/trees.h"

void fake_cmd_loop_for_macroswap(const char* text) {
  // The forfiles iterator's permission is cleared for the loop; each command
  // gets it back in allow_hold_changes.
  const int hold_for_forfiles = allow_hold_for_forfiles;
  Keep<int> keep_hold(allow_hold_for_forfiles, 0);
  const LoopStyle style{
      .level_name = "search commands",
      .no_level_message = "Can't run this command with %i open files\nYou may increase \"mxproc\" and try again",
      .mute_reports = false,
      .jak = Jak::SetAlways,
      .before_command = [hold_for_forfiles] { set_allow_hold_changes(hold_for_forfiles); },
      // continue ends the commands for this rearrangement when the
      // rearrangement loop is the innermost macro loop.
      .ends_before_running =
          [](const CommandEntry& command) {
            refuse_during_tree_iteration(command.name);
            return !std::strcmp(command.name, "continue") && give_macroswap_loop() == giveme_atloop();
          },
      .ends_after_command =
          [] {
            intrupt(1);
            return ended_swap() != 0;
          },
      // A user stop ends the iteration as endswap does.
      .on_user_stop = [] { iterator_run.ended = 1; },
  };
  const LoopEntry entry = run_nested(style, text);
  restore_start_time(entry);
  nested_timeout_check(entry.startime);
  // A time-out ends the iteration too, not only the commands of this run.
  if (userstop == 1) iterator_run.ended = 1;
}

void fake_cmd_loop_allrecons(int kind) {
  struct KindText {
    const char* level_name;
    const char* no_level_message;
  };
  static const KindText kinds[] = {
      {"commands for travelling tree",
       "Can't run tree travelling with %i open files\nYou may increase \"mxproc\" and try again"},
      {"commands for reconstructions",
       "Can't run user reconstructions with %i open files\nYou may increase \"mxproc\" and try again"},
      {"commands for combinations",
       "Can't run combinations with %i open files\nYou may increase \"mxproc\" and try again"},
  };
  const KindText& names = kinds[kind == 1 ? 0 : kind == 3 ? 2 : 1];
  const char* text = cursinsts ? cursinsts[curse_recs_level] : nullptr;
  if (!text) return;
  // A leading marker tells the iterator: 2 tree travelling, 3 combinations.
  int marker = 0;
  if (*text == 2 || *text == 3) marker = *text++;
  const LoopStyle style{
      .level_name = names.level_name,
      .no_level_message = names.no_level_message,
      .silent_while_running = false,
      .jak = Jak::SetAlways,
      .blank_before_unknown = true,
      .ends_after_command =
          [] {
            // The complex's optimisation memory was released under the
            // iteration: it cannot go on, so the iteration ends with an error.
            if (opttag || !now_doing_iternucrecs) return false;
            now_doing_iternucrecs = 0;
            errmsg(
                "When iterating complex reconstructions, you cannot run commands\nthat change character or taxon "
                "status");
          },
      .unmatched_word =
          [marker] {
            const char* stop_word = marker == 2 ? "killtrav" : marker == 3 ? "killcomb" : "killrecs";
            if (!std::strcmp(cmdname, stop_word)) {
              gkeep_reconstructing = 0;
              return Unmatched::Stop;
            }
            if (marker == 2 && !std::strcmp(cmdname, "skipdes")) {
              set_the_skipdes();
              return Unmatched::Skip;
            }
            return Unmatched::Error;
          },
  };
  LoopEntry entry;
  {
    Keep<int> iteration_level(curse_recs_level, curse_recs_level + 1);  // ends with the loop
    entry = run_nested(style, text);
  }
  end_resampling_mode();
  if (!curse_recs_level) restore_start_time(entry);
  time_running_command();
  if (mytimeout && timed_out_as_search()) stop_by_user();
}
