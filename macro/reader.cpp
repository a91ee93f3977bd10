// The macro reader: while the language is on, every character of command
// input passes through macro_gtch, which expands quoted variable references,
// run-file arguments, loop values and dollar conversions, removes comments,
// turns commas of the base input into ";" (not in quoted text nor in the
// instructions for sectors, which keep them), opens and closes literal files,
// counts lines, and at the end of a text resumes what an expansion
// interrupted, ends a loop pass or refills the input. An ordinary character
// costs a load, a table test and an increment.
#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/core.h"
#include "macro/macro_state.h"
#include "search/newtech/newtech.h"

MacroReader macro_reader;

namespace {

// The characters that need more than a copy.
constexpr std::array<bool, 256> special_table() {
  std::array<bool, 256> t{};
  for (unsigned char c : {',', '\0', '@', '\n', '\'', '"', '$', '%', '#', '/'}) t[c] = true;
  return t;
}
constexpr std::array<bool, 256> special = special_table();

constexpr int READ_AGAIN = -2;           // the reading position moved: read from there
constexpr int DEFER_RANGE_AFTER = 8350;  // characters of a range written before the rest is deferred
constexpr int MAX_LOOP_NAME = 80;        // characters of a loop name after "#"
constexpr int MAX_LOCAL_WIDTH = 1000;    // the widest local format
constexpr int MAX_LOCAL_DECIMALS = 50;   // the most decimals of a local format

int (*plain_gtch)() = nullptr;
void (*plain_ungtch)() = nullptr;

bool in_str_space(const char* p) { return p >= str_space && p < str_space + STR_SPACE; }

// The end of a text (getnext one past its NUL): the character to deliver, or
// READ_AGAIN when reading goes on from a new position.
int text_ended() {
  MacroReader& r = macro_reader;
  if (r.macro_expend && getnext == r.macro_expend) {
    r.macro_expend = nullptr;
    getnext = r.macro_resume;
    return READ_AGAIN;
  }
  const MacroLoopStack& l = macro_loops;
  if (domacros && l.atloop >= 0 && l.atloop != l.macroswaploop && l.atloop > l.addatloop) return end_loop_pass();
  --getnext;  // back on the NUL
  if (macroswapping == 1) {
    set_macroswapping(-1);
    return 0;
  }
  if (reading_literal_file == 1 && curproc->ended && curlevel() > 0) {
    closeproc();
    set_reading_literal_file(0);
    return READ_AGAIN;
  }
  // The levels that have ended close; then the current one is refilled.
  while (curproc->ended && curlevel() > 0) closeproc();
  if (!*getnext) macrogetbuff();
  return READ_AGAIN;
}

// Stores a line feed read from the current input in the level's line count.
void count_line() {
  if (macro_loops.atloop < 0) count_input_lines(1);
}

// The local format after a quote and "/" (the slash not yet consumed).
struct LocalFormat {
  bool sign = false;
  int width = 1;
  int decimals = 0;
};

LocalFormat get_local_frmt() {
  LocalFormat f;
  f.decimals = macro_settings.macfloat_precision;
  ++getnext;  // the slash
  if (peek_ahead() == '+') {
    f.sign = true;
    ++getnext;
  }
  bool left = false;
  if (peek_ahead() == '-') {
    left = true;
    ++getnext;
  }
  if (std::isdigit(peek_ahead())) f.width = gtnu();
  if (peek_ahead() == '.') {
    ++getnext;
    if (std::isdigit(peek_ahead())) f.decimals = gtnu();
  }
  f.width = std::min(f.width, MAX_LOCAL_WIDTH);
  f.decimals = std::min(f.decimals, MAX_LOCAL_DECIMALS);
  if (left) f.width = -f.width;
  const int next = peek_ahead();
  if (!std::isalpha(next) && next != '(') errmsg("Incorrect variable conversion");
  return f;
}

std::string local_text(const LocalFormat& f, double value) {
  if (nofloats) return fmt(f.sign ? "%+*i" : "%*i", f.width, static_cast<long long>(std::trunc(value)));
  return fmt(f.sign ? "%+*.*f" : "%*.*f", f.width, f.decimals, value);
}

// Writes the values of a range, deferring what does not fit to a new
// reference at the end of the text.
void write_range(std::string& out, int cell) {
  const MacroVars& v = macro_vars;
  const int last = v.numdims - 1;
  for (int i = v.dimis[last]; i <= v.dim_range_is; ++i, ++cell) {
    out += fmt(macro_settings.float_format, cell_value(cell));
    if (i == v.dim_range_is) break;
    out += static_cast<char>(v.separator_is);
    if (static_cast<int>(out.size()) > DEFER_RANGE_AFTER) {
      // The base is written relative to the variable base, which the reference adds back.
      out += fmt("'%i[ ", v.dim_range_start - addatvar);
      for (int k = 0; k < last; ++k) out += fmt(" %i", v.dimis[k]);
      out += fmt(" %i-%i ", i + 1, v.dim_range_is);
      out += v.separator_is == ' ' ? std::string("]'") : fmt(" &%i ]'", v.separator_is);
      break;
    }
  }
}

// A quoted reference, the opening quote read.
int quoted_reference(int quote) {
  LocalFormat format;
  const bool local = peek_ahead() == '/';
  if (local) format = get_local_frmt();
  const int cell = get_varnum(quote);
  if (local && macro_vars.dim_range_is) errmsg("Sorry, local formatting of arrays not allowed");
  std::string out;
  if (macro_vars.dim_range_is)
    write_range(out, cell);
  else if (local)
    out = local_text(format, cell_value(cell));
  else
    out = value_text(cell_value(cell));
  if (out.size() > STR_SPACE - 1) out.resize(STR_SPACE - 1);
  char* resume = in_str_space(getnext) ? macro_reader.macro_resume : getnext;
  std::memcpy(str_space, out.c_str(), out.size() + 1);
  return begin_expansion(str_space, resume);
}

// A run-file argument, the "%" read.
int run_argument() {
  const int count = give_narg();
  int number;
  if (peek_ahead() == '(') {
    ++getnext;
    MacroNumberSwitches& n = macro_numbers;
    Keep<int> pares(n.pares, 0), shown(n.show_matched_varname), balance(n.stop_on_balance, 1);
    // A parenthesised argument number is a level of an expression as well.
    const ExpressionLevel level;
    const double value = macnu();
    const int c = gtch();
    if (c != ')') myerr("Expected parentheses, found %c", c);
    if (!(value >= 0 && value <= MAX_RUNARGS))
      myerr("No argument number %i (only %i arguments allowed)",
            static_cast<long long>(std::fmax(std::fmin(value, 1e15), -1e15)), MAX_RUNARGS);
    number = static_cast<int>(value);
  } else if (peek_ahead()) {
    number = static_cast<unsigned char>(*getnext++) - '0';
  } else {
    number = -1;  // the text ends here: nothing to consume
  }
  if (number < 0 || number > MAX_RUNARGS || number > count) return ' ';
  const char* text = give_runarg(number);
  if (!text) return ' ';
  return begin_expansion(const_cast<char*>(text), getnext);
}

// A loop value, the "#" read.
int loop_value() {
  const MacroLoopStack& l = macro_loops;
  const unsigned char first = static_cast<unsigned char>(peek_ahead());
  char* const after_hash = getnext;
  int level;
  if (std::isdigit(first)) {
    level = imacnu() + l.addatloop;
  } else if (std::isalpha(first)) {
    std::string name;
    {
      Keep<int> scanning(macro_reader.scanning_loopname, 1);
      for (int c = gtch(); std::isalnum(c) || c == '_'; c = gtch()) {
        if (static_cast<int>(name.size()) == MAX_LOOP_NAME) errmsg("Loop name can't be more than 80 characters long");
        name += static_cast<char>(c);
      }
      ungtch();
    }
    level = -1;
    for (int a = l.atloop; a >= 0 && level < 0; --a)
      if (l.loopname[a] && name == l.loopname[a]) level = a;
    if (level < 0) errmsg("Unrecognized loop name:", name);
  } else {
    errmsg("When macros are allowed, \"#\" must be followed by number/name of loop");
  }
  if (l.atloop < 0 || level < 0 || level > l.atloop) {
    getnext = after_hash;
    return '#';
  }
  const std::string text = std::to_string(l.loopvalue[level]);
  char* resume = in_str_space(getnext) ? macro_reader.macro_resume : getnext;
  std::memcpy(str_space, text.c_str(), text.size() + 1);
  return begin_expansion(str_space, resume);
}

// A comment that may start at the "/" just read (while a command word is read).
int comment(int slash) {
  const char next = static_cast<char>(peek_ahead());
  InputLevel* const level = curproc;
  if (next == '*') {
    const int line = current_input_line();
    truly_clean_gtch();
    std::string echo = "/*";
    int previous = '*';  // the star after the slash counts: "/*/" is a whole comment
    for (;;) {
      if (level->ended && level->source && curproc == level) unclosed_comment(level->name, line);
      if (level->ended) break;
      const int c = truly_clean_gtch();
      if (c == '/' && previous == '*') break;
      if (c == EOF || c == 0) break;
      echo += static_cast<char>(c);
      previous = c;
    }
    if (macroreport) myp_text(echo);
    return ' ';
  }
  if (next == '/' && !macro_settings.disallow_double_slash && curlevel() > 0) {
    std::string echo;
    for (int c = next_in_stream(); c && c != '\n' && c != '\r' && !level->ended; c = next_in_stream())
      echo += static_cast<char>(truly_clean_gtch());
    if (macroreport) myp_text(echo);
    return ' ';
  }
  return slash;
}

// The literal-file marker "@@" (getnext on the second "@"); READ_AGAIN
// when a literal file was opened or closed.
int literal_file_marker() {
  if (reading_literal_file == 2) return '@';
  ++getnext;
  if (reading_literal_file == 0) {
    {
      const Keep<int> opening = keep_reading_literal_file(2);
      do_goto(0);
    }
    set_reading_literal_file(1);
    return READ_AGAIN;
  }
  set_reading_literal_file(0);
  erdil();
  closeproc();
  return READ_AGAIN;
}

// Every character that is not a plain copy.
int special_character() {
  for (;;) {
    int c = static_cast<unsigned char>(*getnext);
    if (!special[c]) {
      ++getnext;
      return c;
    }
    if (c == ',') {
      ++getnext;
      if (doing_quotes || curlevel() > 0 || reading_sector_instructions()) return ',';
      getnext[-1] = ';';
      return ';';
    }
    ++getnext;
    if (c == 0) {
      c = text_ended();
      if (c == READ_AGAIN) continue;
      return c;
    }
    if (!domacros) {
      if (c == '\n') count_input_lines(1);
      return c;
    }
    if (c == '@') {
      if (peek_ahead() != '@') return c;
      c = literal_file_marker();
      if (c == READ_AGAIN) continue;
      return c;
    }
    if (c == '\n') {
      count_line();
      return c;
    }
    if ((c == '\'' || c == '"') && !ignore_quotes) {
      const int next = peek_ahead();
      if (next == '(' || next == '/' || std::isalnum(next)) c = quoted_reference(c);
    }
    if (c == '$' && !ignore_dollars) {
      if (macro_reader.reading_tbr_insts)
        macro_reader.reading_tbr_insts = 0;
      else
        c = dollar_conversion();
    }
    if (c == '%' && (!ignore_quotes || macro_reader.reading_parallel_insts)) c = run_argument();
    if (c == '#' && !disallowing && !macro_reader.reading_parallel_insts && !macro_reader.scanning_loopname)
      c = loop_value();
    if (c == '/' && getting_cmd) c = comment(c);
    if (c == READ_AGAIN) continue;
    return c;
  }
}

// The raw character at the reading position, crossing the ends of texts.
int raw_at_position() {
  for (;;) {
    const int c = static_cast<unsigned char>(*getnext);
    if (c) return c;
    ++getnext;
    const int r = text_ended();
    if (r == READ_AGAIN) continue;
    if (r == 0) return 0;
    // A loop pass ended: its blank is not in any text.
  }
}

}  // namespace

std::string value_text(double value) {
  if (value >= 0 && value <= INT_MAX && value == std::trunc(value)) return std::to_string(static_cast<int>(value));
  return fmt(macro_settings.float_format, value);
}

int begin_expansion(char* text, char* resume) {
  MacroReader& r = macro_reader;
  r.macro_expend = text + std::strlen(text) + 1;
  r.macro_resume = resume;
  r.expansion_start = text;
  getnext = text;
  if (!*text) {
    // Nothing to deliver: the interrupted text goes on.
    r.macro_expend = nullptr;
    getnext = resume;
    return READ_AGAIN;
  }
  ++getnext;
  return static_cast<unsigned char>(*text);
}

int macro_gtch() {
  const unsigned char c = static_cast<unsigned char>(*getnext);
  if (!special[c]) {
    ++getnext;
    return c;
  }
  return special_character();
}

void macro_ungtch() {
  // Nothing comes before the start of the level's text or of an expansion.
  if (getnext == curproc->buf || (macro_reader.macro_expend && getnext == macro_reader.expansion_start)) return;
  --getnext;
  if (*getnext == '\n' && macro_loops.atloop < 0 && curproc->line > 1) count_input_lines(-1);
}

int clean_gtch() {
  const Keep<int> quotes = keep_ignore_quotes(1);
  return macro_gtch();
}

int truly_clean_gtch() {
  const int c = raw_at_position();
  if (!c) return 0;
  ++getnext;
  if (c == '\n') count_line();
  return c;
}

int next_in_stream() { return raw_at_position(); }

int clean_next_gtch() { return raw_at_position(); }

int clean_peep() {
  for (;;) {
    const int c = raw_at_position();
    if (!c || c > 32) return c;
    truly_clean_gtch();
  }
}

void set_macro_getnext(char* p) { getnext = p; }
char* giveme_macro_getnext() { return getnext; }

void install_macro_reader() {
  if (gtch != macro_gtch) {
    plain_gtch = gtch;
    plain_ungtch = ungtch;
  }
  gtch = macro_gtch;
  ungtch = macro_ungtch;
  macro_reader.macro_expend = nullptr;
}

void install_plain_reader() {
  if (gtch == macro_gtch && plain_gtch) {
    gtch = plain_gtch;
    ungtch = plain_ungtch;
  }
  // The plain reader cannot resume an interrupted text: what is left of an
  // expansion being read is dropped and reading goes on where it interrupted.
  const MacroReader& r = macro_reader;
  if (r.macro_expend && getnext >= r.expansion_start && getnext < r.macro_expend) getnext = r.macro_resume;
  macro_reader.macro_expend = nullptr;
}

// ---------------------------------------------------------------------------
// The macro part of an error report
// ---------------------------------------------------------------------------

void macro_errline(int nested) {
  macro_reader.reading_parallel_insts = 0;
  close_script_files();
  const MacroLoopStack& l = macro_loops;
  const bool in_loop_body = l.atloop >= 0 && l.loopstart[l.atloop] && getnext >= l.loopstart[l.atloop] &&
                            (!l.endis[l.atloop] || getnext <= l.endis[l.atloop]);
  if (in_loop_body) {
    const long lines = std::count(l.loopstart[l.atloop], getnext, '\n');
    spewout();
    myp("At line %i of loop %i (value: %i)", lines, l.atloop + 1, l.loopvalue[l.atloop]);
  }
  take_dollars_literally(false);
  take_quotes_literally(false);
  macro_reader.scanning_loopname = 0;
  unsilence_output();
  spewout();
  if (curproc->source != stdin && nested) {
    if (l.atloop < 0)
      spewem("Error reading line", curproc->line, "of", curproc->name);
    else
      spewem("Error reading", curproc->name);
  }
  // The context: up to 20 characters before the reading position, within
  // the text it lies in, and up to 19 after it.
  const char* start = curproc->buf;
  if (in_str_space(getnext))
    start = str_space;
  else if (in_loop_body)
    start = l.loopstart[l.atloop];
  else if (!(getnext >= curproc->buf && getnext <= curproc->buf + LEVEL_BUF + 16))
    start = getnext;
  const char* from = std::max<const char*>(start, getnext - 20);
  std::string excerpt;
  for (const char* p = from; *p && p < getnext + 19; ++p) excerpt += static_cast<unsigned char>(*p) <= 32 ? ' ' : *p;
  if (excerpt.empty()) return;
  joinem(excerpt, "\n");
  joinem(std::string(static_cast<size_t>(getnext - from), ' ') + "^\n");
}
