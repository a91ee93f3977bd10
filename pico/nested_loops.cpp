// The nested command loop of C scripts: the command text a script hands to
// the interpreter.
#include <string>

#include "core/core.h"
#include "pico/pico.h"

// The script's text is copied with the end marker: the caller's string stays
// as it was.
void fake_cmd_loop_for_pico(const char* text, void* context) {
  static const LoopStyle style{
      .level_name = "XOL commands from C-script",
      .no_level_message = "Can't run C-style script with %i open files\nIncrease \"mxproc\" and try again",
      .silent_while_running = false,
      .keep_silent = false,
      .mute_reports = false,
      .keep_timeout = false,
      .jak = Jak::Untouched,
      .long_text_in_blocks = true,
  };
  pico_parse_state = context;
  std::string commands = text ? text : "";
  commands += NESTED_TEXT_END;
  const LoopEntry entry = run_nested(style, commands);
  end_command_word();
  restore_start_time(entry);
  initXolPicoEnv();
}
