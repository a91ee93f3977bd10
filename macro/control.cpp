// The commands that steer a script: conditions and the skipping of the
// branch not taken, jumps to labels, the return from a run file with an exit
// status, recursion, errors raised by a script, user breaks, the macro
// language's random seed and clock, a script's own progress bar, dialogs,
// the printing of values and the report switch.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "core/core.h"
#include "macro/macro_state.h"
#include "output/output.h"

MacroControl macro_control;

namespace {

constexpr size_t MAX_SKIPPED_WORD = 100;  // characters of a word read while a branch is skipped
constexpr size_t MAX_PROGRESS_TEXT = 145;
constexpr int MAX_FLOAT_DECIMALS = 50;  // decimals of the printing format of values

// The check a steering command begins with: typed in full (full), refused
// while the macro language is off (needs_on), left out of command timing (untimed).
void steering_check(bool full, bool needs_on, bool untimed) {
  if (full && std::strcmp(cmdname, current_command)) errmsg("Unknown command:", cmdname);
  if (needs_on && !domacros) errmsg(cmdname, "legal only when macros are enabled");
  if (untimed) notime();
}

bool is_blank(int c) { return c >= 0 && c <= 32; }

// A value cut toward zero into the range of an int.
int whole(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<int>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

// Reads the words of skipped text from the input level where skipping
// started; that level must not end before the skipping does.
class SkippedText {
 public:
  SkippedText() : input_(curproc), index_(curlevel()) {}
  int next() {
    if (input_->ended || curlevel() < index_) errmsg("Found end-of-file:", "\"if\" not matched by \"end\" or \"else\"");
    return gtch();
  }
  // The next word; last is the character that ended it (consumed).
  std::string word(int& last) {
    int c = next();
    while (is_blank(c)) c = next();
    if (c == ';' || c == '(') {
      last = c;
      return "x";
    }
    std::string w;
    while (!is_blank(c) && c != ';' && c != '(' && w.size() + 1 < MAX_SKIPPED_WORD) {
      w += static_cast<char>(c);
      c = next();
    }
    last = c;
    return w;
  }

 private:
  const InputLevel* input_;
  int index_;
};

}  // namespace

void disallow() {
  const Keep<int> skipping = keep_disallowing(1);
  const Keep<int> quotes = keep_ignore_quotes(1);
  const Keep<int> dollars = keep_ignore_dollars(1);
  SkippedText text;
  int depth = 1;
  for (;;) {
    int last = 0;
    const std::string word = text.word(last);
    if (word == "if" || word == "ifnot") {
      ++depth;
    } else if (word == "else") {
      if (depth == 1) return;
    } else if (word == "end") {
      if (--depth == 0) return;
    } else if (word == "xend") {
      return;
    } else if (!brevcomp(word.c_str(), "quote") && last != ';') {
      // The text of a quote cannot close a block.
      while (text.next() != ';') {
      }
    }
  }
}

void ifcom() {
  macro_command_check();
  if (peep() != '(') errmsg("Use if( condition ) ...actions... end");
  MacroNumberSwitches& n = macro_numbers;
  n.pares = 0;
  n.stop_on_balance = 1;
  const bool echo = macroreport && !reading_screen();
  if (echo) tojoin("IF ");
  // One term: the condition in its parentheses, its terms echoed with macro reports on.
  double value;
  {
    const Keep<int> doing(macro_expressions.doingif, 1);
    value = macnu();
  }
  if (peep() == ')') errmsg("Unbalanced ')' in expression");
  // A value that is not a number counts as not zero.
  if (!(std::fabs(value) < 1)) {
    if (echo) myp_text(" ---> TRUE");
    return;
  }
  if (echo) myp_text(" ---> FALSE!");
  if (!within_a_loop() && reading_screen()) errmsg("Condition not fullfilled");
  disallow();
}

void elsecom() { disallow(); }
void endcom() {}
void xendcom() {}

void gotocom() {
  macro_command_check();
  // The literal-file marker is read as plain text in the file searched.
  const Keep<int> literal = keep_reading_literal_file(2);
  do_goto(1);
}

void labelcom() {
  steering_check(true, false, false);
  rdfilename();
}

void returncom() {
  if (parallel_hooks.task_return()) return;
  macro_command_check();
  MacroControl& m = macro_control;
  const bool keep_variables = gotc('=');
  if (peep() != ';') m.last_exstatus = macnu();
  if (curlevel() > 0) {
    end_level_loops();
    const Keep<int> retain(m.retain_current_variables, keep_variables ? 1 : 0);
    closeproc();
  }
  if (macroreport) myp("Exit status = %i", whole(m.last_exstatus));
}

void recursecom() {
  macro_command_check();
  // Each instance is one more open input file.
  if (curlevel() >= maxnest)
    errmsg("Cannot recurse further:", maxnest, "input files are open, the most \"mxproc\" allows;",
           "raise it with \"mxproc N\" or end the recursion sooner");
  recurse_input();
}

void errmsgcom() {
  no_silent_screen();
  char* const start = getnext;
  quotecom();
  // The error points at the end of what came before the text, which is cut.
  getnext = start;
  if ((start >= curproc->buf && start < curproc->buf + LEVEL_BUF) ||
      (start >= str_space && start < str_space + STR_SPACE) ||
      (start >= macro_ram.macram_base && start < macro_ram.macram_top))
    *start = '\0';
  errmsg_pieces({});
}

void chkbreakcom() {
  macro_command_check();
  const int n = imacnu();
  if (n == 0) {
    std::fputs("\rPress key to continue ", stderr);
    intrupt(0);
  } else {
    intrupt(1);
  }
  if (!doing_user_progress && !inbground) std::fputs(("\r" + std::string(26, ' ') + "\r").c_str(), stderr);
}

void macseedcom() {
  macro_command_check();
  const int n = imacnu();
  if (n == 0 && iamslave) errmsg("Random seed for macros can't be set to 0 (=time) in slaves");
  if (n > 0) {
    macro_control.seed = static_cast<uint32_t>(n);
  } else if (n == 0) {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    macro_control.seed = static_cast<uint32_t>(std::rand());
  }
  spewem("Current seed for Macros is", macro_control.seed);
}

void resettimecom() {
  macro_command_check();
  restart_program_clock();
  spewem("Time reset");
}

void progresscom() {
  macro_command_check();
  if (report_status) {
    erdil();
    errmsg("Cannot run progress with report ON");
  }
  const int c = peep();
  if (c == '/') {
    gtnb();
    set_user_progress(false);
    if (!inbground) {
      const Keep<char> reports = keep_report_status(1);
      erdil();
    }
    return;
  }
  if (c == '=') {
    gtnb();
    refresh_report();
    return;
  }
  const double done = macnu();
  const double total = macnu();
  std::string text;
  int ch = gtnb();
  for (; ch != ';' && ch > 0; ch = gtch()) {
    if (text.size() == MAX_PROGRESS_TEXT) errmsg("Text for progress bar too long");
    text += static_cast<char>(ch);
  }
  if (ch == ';') ungtch();
  set_user_progress(true);
  const Keep<char> reports = keep_report_status(1);
  const Keep<unsigned char> quiet = keep_silent(silent & ~2);
  const Keep<int> resampling = keep_jaking(0);
  dildit(whole(done), whole(total), text.c_str());
}

void opendlgcom() {
  macro_command_check();
  macro_control.last_exstatus = UserDialog();
}

void macfloatcom() {
  steering_check(true, false, false);
  MacroSettings& s = macro_settings;
  int c = peep();
  if (c == '-' && domacros) {
    // A minus that starts a number is a negative number, which changes nothing.
    gtnb();
    const int next = gtch();
    ungtch();
    if (next >= '0' && next <= '9') c = 'n';
    ungtch();
  }
  if (c == '=' || c == '-' || !domacros) {
    gtnb();
    if (domacros) errmsg("Cannot change setting of integer only with macros ON");
    nofloats = c == '=' ? 0 : 1;
    spewem(nofloats ? "Macros will use integer-only" : "Macros will use floating point operations");
    return;
  }
  if (c == '*') {
    gtnb();
    std::strcpy(s.float_format, "%f");
    s.macfloat_precision = 10;
  } else if (c == 'e') {
    gtnb();
    std::strcpy(s.float_format, "%g");
    s.macfloat_precision = 6;
  } else {
    const int n = imacnu();
    if (n >= 0) {
      const int decimals = std::min(n, MAX_FLOAT_DECIMALS);
      std::snprintf(s.float_format, sizeof s.float_format, "%%.%if", decimals);
      s.macfloat_precision = decimals;
    }
  }
  if (!std::strncmp(s.float_format, "%.", 2)) {
    if (report_status) spewem("Floating point printing uses", s.macfloat_precision, "digits");
  } else if (!std::strcmp(s.float_format, "%g")) {
    spewem("Floating point printing uses exponential notation");
  } else {
    spewem("Floating point printing uses defaults");
  }
}

void macreportcom() {
  steering_check(false, false, true);
  char on = static_cast<char>(macroreport);
  onoff(&on, "Macro reports");
  macroreport = on;
}

void set_ignores_to(int value) {
  take_dollars_literally(value != 0);
  take_quotes_literally(value != 0);
  set_disallowing(value != 0);
}
