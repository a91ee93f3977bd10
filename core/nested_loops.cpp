// Nested command loops: commands that run command text many times from
// inside themselves (resampling, sector commands, macro iterators, dataset
// comparison, C scripts) put the text on a new input level and read and run
// its commands until the end marker, without going back to the main command
// loop. One skeleton serves every caller; each caller's differences (level
// name, silence, the state it keeps, how it ends) are given as a LoopStyle.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/core_private.h"

namespace {

// Closes the levels the loop opened, keeping an error/break target that the
// enclosing context armed (closing a level disarms targets armed at or below it).
void close_nested(const LoopStyle& style, int base) {
  const int target = errgoto_level;
  {
    Keep<unsigned char> keep_silent(silent), keep_tmpsilent(tmpsilent);
    if (style.keep_silent) silent = 7;
    if (style.quiet_close) tmpsilent = 1;
    while (curlevel() > base) closeproc();
  }
  if (target >= 0 && target <= base) errgoto_level = target;
}

// The next character that starts a command: ";" and white space skipped.
// Returns NESTED_TEXT_END also when the text ended without its marker, and
// -1 when the loop's levels were closed by a command.
int next_command_char(int level) {
  for (;;) {
    if (curlevel() < level) return -1;
    if (curlevel() == level && curproc->ended && !*getnext) return NESTED_TEXT_END;
    const int c = gtch();
    if (c == NESTED_TEXT_END) return c;
    if (c < 0) return -1;
    if (curlevel() < level) {
      ungtch();
      return -1;
    }
    if (c <= 32 || c == ';') continue;
    return c;
  }
}

const CommandEntry* find_command() {
  for (int i = 0; comtable[i].name; ++i)
    if (!optcomp(comtable[i].name)) return &comtable[i];
  return nullptr;
}

void run_commands(const LoopStyle& style, int base, const LoopEntry& entry) {
  const int level = base + 1;
  for (;;) {
    getting_cmd = 1;
    const int c = next_command_char(level);
    if (c < 0) return;
    if (c == NESTED_TEXT_END) break;
    ungtch();
    if (!std::isalpha(c)) myerr("Found '%c' when expecting a command", c);
    rdcmd();
    getting_cmd = 0;
    const CommandEntry* command = find_command();
    if (!command) {
      const Unmatched action = style.unmatched_word ? style.unmatched_word() : Unmatched::Error;
      if (action == Unmatched::Stop) break;
      if (action == Unmatched::Skip) continue;
      silent = entry.silent;
      if (style.blank_before_unknown) newln();
      errmsg("Unknown command:", cmdname);
    }
    if (style.ends_before_running && style.ends_before_running(*command)) break;
    if (style.before_command) style.before_command();
    current_command = command->name;
    search_hooks.before_command(command->handler, ';');
    timeset(&startime);
    command->handler();
    on_command_end.run();
    loseg = minseg;
    hiseg = maxeg;
    parallel_hooks.command_memory_freed();
    if (style.ends_after_command && style.ends_after_command()) break;
    if (userstop == 3) {
      userstop = 0;
    } else if (userstop) {
      if (style.on_user_stop) style.on_user_stop();
      break;
    }
  }
  close_nested(style, base);
}

}  // namespace

LoopEntry run_nested(const LoopStyle& style, std::string_view text) {
  const LoopEntry entry{jaking, silent, mytimeout, report_status, startime};
  const int base = curlevel();
  if (base >= maxnest) myerr(style.no_level_message, base);
  // A text too long for the level buffer is read like a file, block by
  // block, from a copy that lives as long as the loop.
  const bool long_text = text.size() >= static_cast<size_t>(LEVEL_BUF);
  std::string long_copy;
  FILE* stream = nullptr;
  if (long_text && style.long_text_in_blocks) {
    long_copy.assign(text);
    stream = fmemopen(long_copy.data(), long_copy.size(), "r");
  }
  if (long_text && !stream) myerr("Sorry, instructions are too long (%i bytes; max. is %i)", text.size(), LEVEL_BUF);
  InputLevel* next = procnest[static_cast<size_t>(base) + 1];
  next->source = stream;
  next->nul_byte = nullptr;
  next->terminal = 0;
  next->ended = 0;
  next->runfile = 0;
  next->name = style.level_name;
  reopen_ok = 0;
  const size_t held = stream ? 0 : text.size();
  text.copy(next->buf, held);
  next->buf[held] = '\0';
  next->resume = next->buf;
  for (int i = 0; i <= MAX_RUNARGS; ++i) next->args[i] = curproc->args[i];
  next->nargs = curproc->nargs;
  if (macroswapping) ++macroswapping;

  silent = 7;
  push_string_input();
  if (!style.silent_while_running) silent = entry.silent;
  // The user's own report and time-out settings outlive the loop, also when
  // an error ends the command that started it.
  std::optional<Keep<char>> keep_reports;
  if (style.mute_reports) keep_reports.emplace(report_status, 0);
  std::optional<Keep<int>> keep_timeout;
  if (style.keep_timeout) keep_timeout.emplace(mytimeout);
  userstop = 0;
  if (style.jak == Jak::SetAlways || (style.jak == Jak::SetIfClear && !jaking)) jaking = 2;

  run_commands(style, base, entry);
  // Silence and the resampling flag come back only when the loop ends: an
  // error prints its message and ends the resampling itself.
  if (style.keep_silent) silent = entry.silent;
  if (style.jak != Jak::Untouched) jaking = entry.jaking;
  return entry;
}

void restore_start_time(const LoopEntry& entry) { startime = entry.startime; }

void end_resampling_mode() { jaking = 0; }

void nested_timeout_check(time_t started) {
  if (!mytimeout) return;
  if (doing_a_search && iamslave && parallel_hooks.searches_forbidden()) {
    newln();
    myp("Parent process mandated not to do more searches!");
    newln();
    userstop = 1;
  } else if (lapsed(started) >= mytimeout && !userstop) {
    newln();
    newln();
    joinem("Interrupting search (time is out!)\n");
    newln();
    userstop = 1;
  }
  doing_a_search = 0;
}

void fake_cmd_loop(const char* text) {
  static const LoopStyle style{
      .level_name = "search commands",
      .no_level_message =
          "Can't run \"resample\" or \"qnelsen\" with %i open files\nYou may increase \"mxproc\" and try again",
  };
  const LoopEntry entry = run_nested(style, text);
  restore_start_time(entry);
  nested_timeout_check(entry.startime);
}
