// The nested command loop of the dataset comparison: the commands run on
// each dataset of the comparison.
#include "compare/compare.h"
#include "core/core.h"

void fake_cmd_loop_for_dcomp(const char* text) {
  static const LoopStyle style{
      .level_name = "search commands",
      .no_level_message = "Can't run \"dcomp\" with %i open files\nYou may increase \"mxproc\" and try again",
      .jak = Jak::Untouched,
      .quiet_close = true,
  };
  const LoopEntry entry = run_nested(style, text);
  restore_start_time(entry);
}
