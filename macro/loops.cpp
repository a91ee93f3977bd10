// Counting loops: `loop` copies its body, up to the matching `stop`, into
// macro memory and the macro reader reads that copy once per value of the
// loop counter; `endloop`, `continue` and `setloop` steer the running loop,
// and every error or interrupt abandons all loops at once.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include "core/core.h"
#include "macro/macro_state.h"

namespace {

constexpr std::string_view USAGE = "Usage: loop (from)[+increase] (to) ... action(s)... stop";

[[noreturn]] void usage_error(const char* message) {
  spewem(USAGE);
  errmsg(message);
}

[[noreturn]] void nesting_error() {
  errmsg("Maximum nesting for loops is", Maxloop, "loops;",
         "switch macros off (\"macro-\") and raise it with \"macro* L V\" (L loops, V variables)");
}

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Where the copy of a level starts in macro memory: its name, if named, and
// the blank kept before the body.
char* copy_start(int level) {
  const MacroLoopStack& l = macro_loops;
  char* start = l.loopstart[level] - 1;
  if (l.loopname[level]) start -= std::strlen(l.loopname[level]) + 1;
  return start;
}

// A number of the loop's head: whole unless it came from parentheses (then
// cut toward zero); -1 when missing.
int head_number() { return imacnu(); }

// The stored text ends with the keyword (its last letter just stored).
bool ends_with(const char* body, const char* end, std::string_view word) {
  const auto n = static_cast<long>(word.size());
  return end - body >= n && std::string_view(end - n, static_cast<size_t>(n)) == word;
}

// Copies the body up to its matching stop from the raw input to memory
// starting at body; returns the position of the final NUL. The text is read
// as it stands: quoted references, run-file arguments, "$" and "#" are
// expanded only when the copy is read. Nothing in macro memory is taken yet.
char* copy_body(char* body, int level) {
  InputLevel* const input = curproc;
  const int input_index = curlevel();
  char* p = body;  // one past the last stored character
  int depth = 1;
  for (;;) {
    if (input->ended || curlevel() < input_index) errmsg("Found end-of-file:", "expecting \"stop\"");
    const int c = truly_clean_gtch();
    if (c <= 0) errmsg("Found end-of-file:", "expecting \"stop\"");
    if (is_space(c) && p > body && is_space(p[-1])) {
      if (c == '\n' || c == '\r') p[-1] = '\n';
      continue;
    }
    chkram(p + 2);
    *p++ = static_cast<char>(c);
    *p = '\0';
    if (!std::isalpha(c)) continue;
    if (ends_with(body, p, "loop") && (p - body == 4 || !std::isalpha(static_cast<unsigned char>(p[-5])))) {
      ++depth;
      if (level + depth - 1 >= Maxloop) nesting_error();
    } else if (ends_with(body, p, "sprit") || ends_with(body, p, "tbrit") || ends_with(body, p, "forfiles") ||
               ends_with(body, p, "bandb")) {
      ++depth;
    } else if (ends_with(body, p, "stop") && --depth == 0) {
      char* s = p - 4;
      s[0] = ';';
      s[1] = '\0';
      return s + 1;
    }
  }
}

// Moves the reading position to the end of the innermost loop's body.
void to_end_of_body(int level) {
  macro_reader.macro_expend = nullptr;
  set_macro_getnext(macro_loops.endis[level]);
}

// The innermost loop, for a command that steers it: it must be a loop whose
// body is being read at this input level.
int steerable_loop() {
  const MacroLoopStack& l = macro_loops;
  const int level = loops_only();
  if (level <= l.addatloop || level == l.macroswaploop) errmsg(cmdname, "valid only within loops");
  return level;
}

}  // namespace

void loopcom() {
  macro_command_check();
  MacroLoopStack& l = macro_loops;
  const int level = l.atloop + 1;
  if (level >= Maxloop) nesting_error();
  std::string name;
  bool named = false;
  if (gotc('=')) {
    rdfilename();
    for (const char* q = cmdname; *q; ++q)
      if (std::strchr("{|}!&()*+-./;<=>@[]", *q)) myerr("A loop name cannot contain symbol '%c'", *q);
    name = cmdname;
    named = true;
  }
  const int from = head_number();
  if (from < 0) usage_error("\"from\" is a negative number");
  int inc = 1;
  bool explicit_inc = false;
  const int sign = peep();
  if (sign == '+' || sign == '-') {
    gtnb();
    const int n = head_number();
    if (n < 0) usage_error("Error reading value for increase");
    inc = sign == '-' ? -n : n;
    explicit_inc = true;
  }
  const int to = head_number();
  if (to < 0) usage_error("\"to\" is a negative number");
  bool skip = false;
  if ((from > to && inc > 0) || (from < to && inc < 0)) {
    inc = -inc;
    skip = explicit_inc;
  }
  // The copy, from the low mark of macro memory: the name, a blank that
  // stands before the body (what a step back over the end of a pass reads
  // again), then the body. The memory is taken once the body is complete.
  char* start = maclomark();
  chkram(start + name.size() + 3);
  if (named) {
    std::memcpy(start, name.c_str(), name.size() + 1);
    start += name.size() + 1;
  }
  *start++ = ' ';
  char* const end = copy_body(start, level);
  if (skip) return;
  l.loopname[level] = named ? start - 1 - name.size() - 1 : nullptr;
  macloram(end + 1 - maclomark());
  l.loopstart[level] = start;
  l.loopvalue[level] = from;
  l.loopinc[level] = inc;
  l.loopto[level] = to;
  l.endis[level] = end;
  l.loopexit[level] = giveme_macro_getnext();
  l.atloop = level;
  set_macro_getnext(start);
  report_loops();
}

int end_loop_pass() {
  MacroLoopStack& l = macro_loops;
  const int a = l.atloop;
  // The sum is taken wide: a value that would leave the counter's range is
  // past any end value.
  const long long next = static_cast<long long>(l.loopvalue[a]) + l.loopinc[a];
  const bool finished = (l.loopinc[a] < 0 && next < l.loopto[a]) || (l.loopinc[a] > 0 && next > l.loopto[a]);
  if (finished) {
    set_macro_getnext(l.loopexit[a]);
    char* mark = copy_start(a);
    l.loopname[a] = nullptr;
    --l.atloop;
    macloset(mark);
  } else {
    l.loopvalue[a] = static_cast<int32_t>(next);
    set_macro_getnext(l.loopstart[a]);
    report_loops();
  }
  return ' ';
}

void setloopcom() {
  macro_command_check();
  const int level = steerable_loop();
  const int n = head_number();
  MacroLoopStack& l = macro_loops;
  l.loopvalue[level] =
      static_cast<int32_t>(std::clamp<long long>(static_cast<long long>(n) - l.loopinc[level], INT32_MIN, INT32_MAX));
  to_end_of_body(level);
}

void endloopcom() {
  macro_command_check();
  const int level = steerable_loop();
  MacroLoopStack& l = macro_loops;
  // The pass ends with the value at the end value, which the step past
  // finishes; a loop that does not count is given a step, so that it ends too.
  l.loopvalue[level] = l.loopto[level];
  if (!l.loopinc[level]) l.loopinc[level] = 1;
  to_end_of_body(level);
}

void continuecom() {
  macro_command_check();
  to_end_of_body(steerable_loop());
}

void stop_loops() {
  if (!domacros) return;
  take_quotes_literally(false);
  macro_numbers.pares = 0;
  MacroLoopStack& l = macro_loops;
  if (l.atloop < 0) return;
  // What the loops were reading is left: reading goes on at the end of the
  // current input level's text.
  set_macro_getnext(curproc->buf + std::strlen(curproc->buf));
  macro_reader.macro_expend = nullptr;
  macloset(copy_start(0));
  tojoin("While in ");
  print_loop_line();
  l.atloop = -1;
}

void end_level_loops() {
  MacroLoopStack& l = macro_loops;
  const int base = std::max(l.addatloop, -1);
  if (l.atloop <= base) return;
  char* const mark = copy_start(base + 1);
  for (int level = base + 1; level <= l.atloop; ++level) l.loopname[level] = nullptr;
  l.atloop = base;
  macloset(mark);
}

void report_loops() {
  if (macroreport) print_loop_line();
}

int within_a_loop() { return domacros && macro_loops.atloop >= 0; }
int iam_within_a_loop() { return within_a_loop(); }

int loops_only() {
  if (!within_a_loop()) errmsg(cmdname, "valid only within loops");
  return macro_loops.atloop;
}

int give_macroswap_loop() { return macro_loops.macroswaploop; }
int giveme_addatloop() { return macro_loops.addatloop; }
void set_only_addatloop(int base) { macro_loops.addatloop = base; }

void preclude_loops(int on) {
  MacroLoopStack& l = macro_loops;
  if (on) {
    l.saved_addatloop = l.addatloop;
    l.addatloop = -1000000;
  } else {
    l.addatloop = l.saved_addatloop;
  }
}
