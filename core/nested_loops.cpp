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
#include <string>
#include <string_view>

#include "core/core.h"
#include "macro/macro.h"
#include "optim/optim.h"
#include "parallel/parallel.h"
#include "pico/pico.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

// What the loop does with a command word that matches no command.
enum class Unmatched { Error, Stop, Skip };
// How the loop treats the resampling flag while its commands run.
enum class Jak { SetIfClear, SetAlways, Untouched };

struct LoopStyle {
  const char* level_name;
  const char* no_level_message;      // with the number of the current level
  bool silent_while_running = true;  // otherwise silent only while the level opens and closes
  bool keep_silent = true;           // silent as it was when the loop ends
  bool mute_reports = true;          // no progress reports while the commands run
  bool keep_timeout = true;          // the time-out as it was when the loop ends
  Jak jak = Jak::SetIfClear;
  bool long_text_in_blocks = false;  // a text too long for the level buffer is read in blocks
  bool quiet_close = false;          // no output at all while the level closes
  bool blank_before_unknown = false;
  std::function<void()> before_command{};
  std::function<bool(const CommandEntry&)> ends_before_running{};
  std::function<bool()> ends_after_command{};
  std::function<void()> on_user_stop{};
  std::function<Unmatched()> unmatched_word{};
};

// The settings the loop found when it started.
struct LoopEntry {
  int jaking;
  unsigned char silent;
  int mytimeout;
  char report_status;
  time_t startime;
};

// Closes the levels the loop opened, keeping an error/break target that the
// enclosing context armed (closing a level disarms targets armed at or below it).
void close_nested(const LoopStyle& style, int base) {
  const int target = errgoto_level;
  const unsigned char was_silent = silent, was_tmpsilent = tmpsilent;
  if (style.keep_silent) silent = 7;
  if (style.quiet_close) tmpsilent = 1;
  while (curlevel() > base) closeproc();
  tmpsilent = was_tmpsilent;
  silent = was_silent;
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
    precheck(command->handler, ';');
    timeset(&startime);
    command->handler();
    end_of_search();
    loseg = minseg;
    hiseg = maxeg;
    pxol_resetmacram();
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

// The skeleton: opens the text as the next input level, runs its commands
// and restores the settings it changed. Errors unwind through it.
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
  if (style.mute_reports) report_status = 0;
  userstop = 0;
  if (style.jak == Jak::SetAlways || (style.jak == Jak::SetIfClear && !jaking)) jaking = 2;

  try {
    run_commands(style, base, entry);
  } catch (const XolError&) {
    // The error ends the command that started the loop; the user's own
    // settings must outlive it.
    if (style.mute_reports) report_status = entry.report_status;
    if (style.keep_timeout) mytimeout = entry.mytimeout;
    throw;
  }
  if (style.keep_silent) silent = entry.silent;
  if (style.keep_timeout) mytimeout = entry.mytimeout;
  if (style.mute_reports) report_status = entry.report_status;
  if (style.jak != Jak::Untouched) jaking = entry.jaking;
  return entry;
}

// Stops the search when the time-out has passed since the calling command
// started, or when a parallel task's master forbade further searches.
void timeout_check(time_t started) {
  if (!mytimeout) return;
  if (doing_a_search && iamslave && interrupted_search) {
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

}  // namespace

void fake_cmd_loop(const char* text) {
  static const LoopStyle style{
      .level_name = "search commands",
      .no_level_message =
          "Can't run \"resample\" or \"qnelsen\" with %i open files\nYou may increase \"mxproc\" and try again",
  };
  const LoopEntry entry = run_nested(style, text);
  startime = entry.startime;
  timeout_check(entry.startime);
}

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

void fake_cmd_loop_for_dcomp(const char* text) {
  static const LoopStyle style{
      .level_name = "search commands",
      .no_level_message = "Can't run \"dcomp\" with %i open files\nYou may increase \"mxproc\" and try again",
      .jak = Jak::Untouched,
      .quiet_close = true,
  };
  const LoopEntry entry = run_nested(style, text);
  startime = entry.startime;
}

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
  getting_cmd = 0;
  startime = entry.startime;
  initXolPicoEnv();
}

void fake_cmd_loop_for_macroswap(const char* text) {
  const int hold_for_forfiles = allow_hold_for_forfiles;
  allow_hold_for_forfiles = 0;
  const LoopStyle style{
      .level_name = "search commands",
      .no_level_message = "Can't run this command with %i open files\nYou may increase \"mxproc\" and try again",
      .mute_reports = false,
      .jak = Jak::SetAlways,
      .before_command = [hold_for_forfiles] { allow_hold_changes = hold_for_forfiles; },
      // continue ends the commands for this rearrangement when the
      // rearrangement loop is the innermost macro loop.
      .ends_before_running =
          [](const CommandEntry& command) {
            return !std::strcmp(command.name, "continue") && give_macroswap_loop() == giveme_atloop();
          },
      .ends_after_command =
          [] {
            intrupt(1);
            return ended_swap() != 0;
          },
      .on_user_stop = [] { endswapcom(); },
  };
  const LoopEntry entry = run_nested(style, text);
  allow_hold_for_forfiles = hold_for_forfiles;
  startime = entry.startime;
  timeout_check(entry.startime);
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
            if (opttag || !now_doing_iternucrecs) return false;
            now_doing_iternucrecs = 0;
            userstop = 1;
            silent = 0;
            warning = 1;
            warnem(
                "When iterating complex reconstructions, you cannot run commands\nthat change character or taxon "
                "status\n\nNow must exit XOL!!");
            current_command = "quit";
            haltcom();
            return true;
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
  const int recs_level = curse_recs_level;
  ++curse_recs_level;
  LoopEntry entry;
  try {
    entry = run_nested(style, text);
  } catch (const XolError&) {
    curse_recs_level = recs_level;  // the iteration level ends with the loop
    throw;
  }
  curse_recs_level = recs_level;
  jaking = 0;
  if (!curse_recs_level) startime = entry.startime;
  if (timeit) timeit = 1;
  if (mytimeout) {
    const int searching = doing_a_search;
    doing_a_search = 1;
    if (timeisout()) userstop = 1;
    doing_a_search = searching;
  }
}
