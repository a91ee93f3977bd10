// The stack of input levels through which all command text is read: the
// window's text at the bottom, input files, run files with arguments and the
// command strings of other subsystems above it. Commands read characters one
// at a time through gtch/ungtch.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>

#include "core/core_private.h"

namespace {

// The levels the program starts with: the bottom one and maxnest above it.
std::vector<InputLevel*> first_levels(int count) {
  std::vector<InputLevel*> levels;
  for (int i = 0; i < count; ++i) levels.push_back(new_input_level());
  return levels;
}

// Letters and "_-.+", the characters of an identifier.
constexpr std::array<unsigned char, 256> identifier_table() {
  std::array<unsigned char, 256> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<unsigned char>(c);
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = static_cast<unsigned char>(c);
  for (const char* p = "_-.+"; *p; ++p) t[static_cast<unsigned char>(*p)] = static_cast<unsigned char>(*p);
  return t;
}

}  // namespace

int maxnest = 10;
std::vector<InputLevel*> procnest = first_levels(maxnest + 1);
InputLevel* curproc = procnest[0];
char* getnext = nullptr;
int (*gtch)() = normal_gtch;
void (*ungtch)() = normal_ungtch;

Keep<int (*)()> keep_reader() { return Keep<int (*)()>(gtch); }
void set_reader(int (*reader)()) { gtch = reader; }
char argspace[2048];
char* argspace_free = argspace;
std::string rundir;
int reopen_ok = 0, reopen_count = 0;
int inbground = 0, parsing_args = 0, my_linux_ID = 0;
int ignore_eof_msg = 0, reading_nexus_file = 0;
void allow_eof_in_command(bool on) { ignore_eof_msg = on ? 1 : 0; }
void mark_nexus_reading(bool on) { reading_nexus_file = ignore_eof_msg = on ? 1 : 0; }
constexpr std::array<unsigned char, 256> idchars = identifier_table();

namespace {

int cur_index = 0;               // index of curproc in procnest
int background_resets = 1;       // number of the next instruction-file copy; -1 = no more
void* script_context = nullptr;  // context handed over by the C-script runner

constexpr size_t MAX_ARG_LEN = 512;
constexpr size_t MAX_WORD = 2048;
constexpr size_t MAX_TMP_TEXT = 4111;
constexpr size_t FILE_BLOCK = 4096;  // bytes of a file read at once
// Characters of a file block kept before the next one: a reader that steps
// back, or puts back the character that ended a word, does so across the
// end of a block as anywhere else.
constexpr size_t KEPT_BEHIND = 16;
static_assert(KEPT_BEHIND + FILE_BLOCK + 3 <= LEVEL_BUF + 16, "a block, what is kept before it and the end marker fit");

void set_current(int index) {
  cur_index = index;
  curproc = procnest[static_cast<size_t>(index)];
}

// Writes the end-of-text marker: a command still being read ends there. A
// level that has ended already serves its one marker again from where it
// was written, so that a reader that goes on never writes past the buffer.
// At the bottom level nothing can follow the marker: a reader that still
// asks for text waits for a closing character that never came.
void end_level_here(InputLevel* level) {
  if (level->ended && level->end_mark) {
    if (cur_index == 0 && !is_typed_menu) errmsg("Unexpected end of input (missing closing quote or parenthesis?)");
    getnext = level->end_mark;
    macro_hooks.set_getnext(getnext);
  }
  level->ended = 1;
  level->end_mark = getnext;
  getnext[0] = '\n';
  getnext[1] = ';';
  getnext[2] = '\0';
}

bool same_name_ci(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

bool read_arg_word(std::string& word) {
  int c;
  do c = gtch();
  while (c >= 0 && c <= 32);
  if (c == ';' || c < 0) {
    ungtch();
    return false;
  }
  word.clear();
  while (c > 32 && c != ';' && word.size() < MAX_WORD) {
    word += static_cast<char>(c == '^' ? ' ' : c);
    c = gtch();
  }
  if (c == ';' || c > 32) ungtch();
  return true;
}

void read_run_arguments(InputLevel* next) {
  int n = 0;
  std::string word;
  while (read_arg_word(word)) {
    if (n == MAX_RUNARGS) myerr("Too many arguments for %s (max.: %i)", next->name, MAX_RUNARGS);
    if (word.size() > MAX_ARG_LEN) errmsg("Argument too long");
    if (argspace_free + word.size() + 1 > argspace + sizeof argspace) errmsg("String of arguments too long");
    std::memcpy(argspace_free, word.c_str(), word.size() + 1);
    next->args[++n] = argspace_free;
    argspace_free += word.size() + 1;
  }
  next->nargs = n;
}

PreparedLevel::PreparedLevel(InputLevel* next) : next_(next), unwinding_(std::uncaught_exceptions()) {}

PreparedLevel::~PreparedLevel() {
  if (std::uncaught_exceptions() <= unwinding_) return;
  if (next_->source) std::fclose(next_->source);
  next_->source = nullptr;
  // The error path may already have given back more (closing lower levels).
  if (next_->args[1]) argspace_free = std::min(argspace_free, next_->args[1]);
}

namespace {

void print_arguments(const InputLevel* level, std::string line) {
  for (int i = 1; i <= level->nargs; ++i) {
    std::string more = std::string(level->args[i]) + " ";
    if (line.size() + more.size() > 2048) break;
    line += more;
  }
  spewem(line);
}

// Prepares the next level as a command string (no file), sharing the
// current level's run-file arguments.
InputLevel* prepare_string_level(const char* text, const char* full_message) {
  if (cur_index >= maxnest) myerr(full_message, cur_index);
  const size_t len = std::strlen(text);
  if (len > MAX_TMP_TEXT) myerr("Sorry, instructions are too long (%i bytes; max. is %i)", len, MAX_TMP_TEXT + 1);
  InputLevel* next = procnest[static_cast<size_t>(cur_index) + 1];
  next->source = nullptr;
  next->terminal = 0;
  next->ended = 0;
  next->runfile = 0;
  std::memcpy(next->buf, text, len);
  std::memcpy(next->buf + len, " ;; ", 5);
  for (int i = 0; i <= MAX_RUNARGS; ++i) next->args[i] = curproc->args[i];
  next->nargs = curproc->nargs;
  reopen_ok = 0;
  if (macroswapping) ++macroswapping;
  return next;
}

// Makes a prepared command-string level current without touching the macro
// loop and variable bases, and without printing anything.
void enter_string_level(InputLevel* next) {
  curproc->resume = macro_hooks.on() ? macro_hooks.getnext() : getnext;
  curproc->lovarnam = macro_hooks.var_mark();
  next->atloop = macro_hooks.loop_level();
  next->atvar = 0;
  next->saved_addatvar = macro_hooks.var_base();
  next->highest = curproc->highest;
  next->line = 1;
  getnext = next->buf;
  next->resume = next->buf;
  set_current(cur_index + 1);
  macro_hooks.set_getnext(getnext);
}

// Gives back the current level's arguments and returns to the enclosing one.
void return_to_enclosing() {
  InputLevel* closing = curproc;
  if (closing->args[1]) argspace_free = closing->args[1];
  set_current(cur_index - 1);
  getnext = curproc->resume;
  macro_hooks.set_getnext(getnext);
  macro_hooks.set_loop_base(curproc->atloop, closing->saved_addatvar);
}

}  // namespace

InputLevel* new_input_level() {
  static std::vector<std::unique_ptr<InputLevel>> owned;
  owned.push_back(std::make_unique<InputLevel>());
  return owned.back().get();
}

int curlevel() { return cur_index; }
int giveme_curproc_level() { return cur_index; }
const char* giveme_curproc_name() { return curproc->name.c_str(); }
const char* current_input_name() { return curproc->name.c_str(); }
char* giveme_curproc_buf() { return curproc->buf; }
FILE* current_input() { return curproc->source; }
int numargs() { return curproc->nargs; }
int give_narg() { return curproc->nargs; }
const char* give_runarg(int i) {
  if (i == 0) return curproc->name.c_str();
  if (i < 0 || i > curproc->nargs) return nullptr;
  return curproc->args[i];
}
int end_of_file() { return curproc->ended; }
int end_of_input() {
  if ((is_typed_menu && is_typed_menu == cur_index && !go_on) || macroswapping == -1) return 1;
  return procnest[0]->ended;
}
int reading_screen() { return iamslave ? 0 : curproc->terminal; }
int reading_from_screen() { return curproc->source && izatty(curproc->source); }
int izatty(FILE* f) { return f && isatty(fileno(f)) ? 1 : 0; }
void setgetnext(char* p) { getnext = p; }
char* giveme_getnext() { return getnext; }
int giveme_atvar() { return curproc->atvar; }
void set_this_atvar(int n) { curproc->atvar = n; }
int giveme_highest_varname() { return curproc->highest; }
void a_touch_for_highest(int n) { curproc->highest = n; }
void switch_curproc_highest(int n) { curproc->highest = n; }
void change_highest(int n) {
  if (n > curproc->highest) curproc->highest = n;
}
void set_lovarnam(void* p) { curproc->lovarnam = p; }
void* giveme_lovarnam() { return cur_index ? procnest[static_cast<size_t>(cur_index) - 1]->lovarnam : nullptr; }
void increase_filelines() { ++curproc->line; }
int giveme_fileline() { return curproc->line; }
int current_input_line() {
  // A line end just read belongs to the line it ends.
  const bool after_line_end = getnext > curproc->buf && getnext[-1] == '\n';
  return std::max(curproc->line - (after_line_end ? 1 : 0), 1);
}

void base_input(const char* text) {
  set_current(0);
  InputLevel* base = curproc;
  base->atloop = -1;
  base->nargs = 1;
  base->args[0] = dabinname.data();
  base->args[1] = argspace_free;
  base->ended = 0;
  base->runfile = 0;
  base->source = nullptr;
  base->terminal = 0;
  base->name = "Menu";
  size_t len = std::strlen(text);
  if (len > LEVEL_BUF - 1) len = LEVEL_BUF - 1;
  std::memcpy(base->buf, text, len);
  base->buf[len] = '\0';
  base->resume = base->buf;
  base->line = 1;
  getnext = base->buf;
  macro_hooks.set_getnext(getnext);
}

void push_file_input() {
  if (cur_index >= maxnest) errmsg("You can't nest ", maxnest, "files");
  InputLevel* next = procnest[static_cast<size_t>(cur_index) + 1];
  next->name = cmdname;
  for (int i = 0; i <= cur_index; ++i) {
    if (!same_name_ci(procnest[static_cast<size_t>(i)]->name, next->name)) continue;
    if (!reopen_ok) {
      reopen_ok = 0;
      errmsg("File", next->name, "already in use");
    }
    ++reopen_count;
  }
  reopen_ok = 0;
  next->nul_byte = nullptr;
  FILE* f = std::fopen(next->name.c_str(), "rb");
  // A directory opens, but holds no commands: it is refused as a missing file is.
  struct stat st {};
  if (f && (fstat(fileno(f), &st) || S_ISDIR(st.st_mode))) {
    std::fclose(f);
    f = nullptr;
  }
  if (!f) errmsg("Can't open", next->name);
  next->source = f;
  next->terminal = izatty(f);
  next->ended = 0;
  next->unread = true;
  next->after_cr = false;
  next->runfile = 0;
  next->nargs = 0;
  next->buf[0] = '\0';
  next->resume = next->buf;
  next->args[0] = next->name.data();
  next->args[1] = argspace_free;
  if (macroswapping) ++macroswapping;
}

namespace {
void make_next_current(char* start) {
  InputLevel* next = procnest[static_cast<size_t>(cur_index) + 1];
  curproc->resume = macro_hooks.on() ? macro_hooks.getnext() : getnext;
  getnext = start;
  macro_hooks.set_getnext(getnext);
  next->atloop = macro_hooks.loop_level();
  next->atvar = 0;
  next->saved_addatvar = macro_hooks.var_base();
  curproc->lovarnam = macro_hooks.var_mark();
  next->highest = macro_hooks.highest_var() + curproc->atvar;
  next->line = 1;
  macro_hooks.set_var_base(next->highest);
  macro_hooks.set_loop_base(next->atloop, next->highest);
  set_current(cur_index + 1);
  spewem("Reading from", next->name);
}
}  // namespace

void push_string_input() { make_next_current(procnest[static_cast<size_t>(cur_index) + 1]->buf); }

void push_buffer_input() { make_next_current(procnest[static_cast<size_t>(cur_index) + 1]->resume); }

void newproc() {
  push_file_input();
  push_string_input();
}

void open_runfile() {
  push_file_input();
  InputLevel* next = procnest[static_cast<size_t>(cur_index) + 1];
  next->runfile = 1;
  {
    PreparedLevel guard(next);
    read_run_arguments(next);
  }
  push_string_input();
  if (!next->nargs)
    spewem("Running " + next->name + " (with no arguments)");
  else
    print_arguments(next, "Running " + next->name + " with arguments: ");
}

void recurse_input() {
  const std::string name = curproc->name;
  if (name.size() >= CMDNAME_SIZE) errmsg("Can't open", name);
  std::memcpy(cmdname, name.c_str(), name.size() + 1);
  reopen_ok = 1;
  reopen_count = 0;
  push_file_input();
  InputLevel* next = procnest[static_cast<size_t>(cur_index) + 1];
  next->runfile = 1;
  {
    PreparedLevel guard(next);
    read_run_arguments(next);
  }
  push_string_input();
  const std::string head = "Recursing " + next->name + " (instance " + std::to_string(reopen_count);
  if (next->nargs)
    print_arguments(next, head + ") with arguments: ");
  else
    spewem(head + ", with no arguments)");
}

void tmp_input(const char* text, void* context) {
  InputLevel* next =
      prepare_string_level(text, "Can't run C-style script with %i open files\nIncrease \"mxproc\" and try again");
  next->name = "XOL commands from C-script";
  script_context = context;
  enter_string_level(next);
  silent = 7;
}

void auto_local_parser(const char* text) {
  InputLevel* next =
      prepare_string_level(text, "Can't complete task with %i open files\nIncrease \"mxproc\" and try again");
  next->name = "Commands";
  enter_string_level(next);
}

void closeproc() {
  if (cur_index == 0) return;
  if (errgoto_level > 0 && cur_index >= errgoto_level) errgoto_level = -1;
  if (macroswapping) --macroswapping;
  InputLevel* closing = curproc;
  if (closing->source && !(is_typed_menu && cur_index < is_typed_menu)) {
    if (closing->source != stdin) std::fclose(closing->source);
    closing->source = nullptr;
  }
  return_to_enclosing();
  macro_hooks.close_file_vars(curproc->lovarnam);
  macro_hooks.set_highest_var(curproc->highest);
  if (!menuing && curproc->source != stdin && !reading_literal_file && !pico_hooks.running())
    spewem("Again reading from", curproc->name);
  if (cur_index == 0 && !jaking) erdil_forgood();
}

void closetmpproc() {
  if (cur_index == 0) return;
  const int highest = curproc->highest;
  return_to_enclosing();
  curproc->highest = highest;
  macro_hooks.set_highest_var(highest);
}

int normal_gtch() {
  for (;;) {
    const unsigned char c = static_cast<unsigned char>(*getnext);
    if (c == ',') {
      if (cur_index == 0 && !doing_quotes && !search_hooks.keeps_commas()) {
        *getnext++ = ';';
        return ';';
      }
      ++getnext;
      return ',';
    }
    if (c) {
      ++getnext;
      if (c == '\n') ++curproc->line;
      return c;
    }
    // The end of the buffer: close ended levels, then refill.
    while (curproc->ended && cur_index > 0) closeproc();
    if (curproc->terminal) linsdone = 0;
    if (!*getnext) next_input_line();
  }
}

void normal_ungtch() {
  if (getnext > curproc->buf) {
    --getnext;
    if (*getnext == '\n' && curproc->line > 1) --curproc->line;
  }
}

void getbuff() {
  if (!*getnext) next_input_line();
}

char* macrogetbuff() {
  if (reading_nexus_file && !curproc->source) {
    reading_nexus_file = 0;
    return getnext;
  }
  next_input_line();
  return getnext;
}

namespace {
// Text of a file as the readers take it: the UTF-8 byte-order mark that
// some editors put at the start of a file is passed over, and a carriage
// return that no line feed follows (the line ends of older systems) is a
// line end, so that rows and line counts come out alike for every kind of
// line end. Returns the bytes left in the block.
size_t plain_line_ends(InputLevel* level, char* buf, size_t n) {
  if (level->unread && n >= 3 && !std::memcmp(buf, "\xEF\xBB\xBF", 3)) {
    std::memmove(buf, buf + 3, n - 3);
    n -= 3;
  }
  level->unread = false;
  // The line feed of a pair whose carriage return ended the last block.
  if (level->after_cr && n && buf[0] == '\n') {
    std::memmove(buf, buf + 1, n - 1);
    --n;
  }
  level->after_cr = false;
  for (size_t i = 0; i < n; ++i) {
    if (buf[i] != '\r') continue;
    if (i + 1 == n) {
      // The next block tells whether a line feed follows: the line ends
      // here either way, and that line feed is then passed over.
      buf[i] = '\n';
      level->after_cr = true;
    } else if (buf[i + 1] != '\n') {
      buf[i] = '\n';
    }
  }
  return n;
}
}  // namespace

void next_input_line() {
  InputLevel* level = curproc;
  if (!level->source) {
    end_level_here(level);
    if (level->terminal) std::fputs("\n\n", stderr);
    if (is_typed_menu) {
      go_on = 0;
      if (getnext > level->buf) --getnext;
      *getnext = '\n';
    }
    return;
  }
  if (cur_index == 0) {
    if (inbground) {
      if (!reset_from_background()) {
        if (logfile != stderr) write_to_log("\nQuitting XOL...\n");
        finish_kept_files();
        std::exit(1);
      }
      return;
    }
    parsing_args = 0;
  }
  if (level->terminal) {
    std::fputs(cmdprompt.c_str(), stderr);
    size_t n = 0;
    if (std::fgets(level->buf, 4097, level->source)) n = std::strlen(level->buf);
    level->buf[n] = '\0';
    getnext = level->buf;
    macro_hooks.set_getnext(getnext);
    if (!n) end_level_here(level);
    return;
  }
  read_next_block(level);
}

void read_next_block(InputLevel* level) {
  // A NUL byte read from the file ended the text there: reaching it is an
  // error, which names the line that holds it.
  if (level->nul_byte && getnext == level->nul_byte) {
    level->nul_byte = nullptr;
    ++getnext;  // past it: the error's line is the line of the NUL byte
    macro_hooks.set_getnext(getnext);
    errmsg("a NUL byte: is this file UTF-16?");
  }
  level->nul_byte = nullptr;
  // The last characters read stay before the new block.
  size_t kept = 0;
  if (getnext >= level->buf && getnext <= level->buf + LEVEL_BUF)
    kept = std::min(KEPT_BEHIND, static_cast<size_t>(getnext - level->buf));
  std::memmove(level->buf, getnext - kept, kept);
  char* const start = level->buf + kept;
  // What one read returns is taken: from a pipe, a command that has
  // arrived runs before more input comes (nothing else reads the stream,
  // so it keeps no buffered text of its own). A stream in memory has no
  // descriptor.
  const int fd = fileno(level->source);
  ssize_t got;
  if (fd < 0)
    got = static_cast<ssize_t>(std::fread(start, 1, FILE_BLOCK, level->source));
  else
    do got = ::read(fd, start, FILE_BLOCK);
    while (got < 0 && errno == EINTR);
  const size_t n = got > 0 ? plain_line_ends(level, start, static_cast<size_t>(got)) : 0;
  start[n] = '\0';
  start[n + 1] = '\0';
  getnext = start;
  macro_hooks.set_getnext(getnext);
  if (got < 0) errmsg(fmt("Cannot read file %s", level->name));
  // A NUL byte ends the text that the readers see (a file saved as UTF-16
  // has one after each letter); what comes before it is read as usual.
  level->nul_byte = static_cast<char*>(std::memchr(start, 0, n));
  if (!n) {
    // The end marker stands alone at the start, as in a level that ended.
    getnext = level->buf;
    macro_hooks.set_getnext(getnext);
    end_level_here(level);
  }
}

int peek_ahead() {
  const int c = static_cast<unsigned char>(*getnext);
  if (c) return c;
  InputLevel* level = curproc;
  const bool in_file_block = getnext >= level->buf && getnext <= level->buf + LEVEL_BUF;
  if (!level->source || level->ended || level->terminal || !in_file_block) return 0;
  if (cur_index == 0 && inbground) return 0;
  read_next_block(level);
  return static_cast<unsigned char>(*getnext);
}

void check_eof() {
  if ((is_typed_menu && is_typed_menu == cur_index) || menuing) return;
  if (reading_literal_file && curproc->ended) {
    closeproc();
    reading_literal_file = 0;
    ungtch();
    return;
  }
  if (curproc->ended && !ignore_eof_msg) errmsg("Unexpected end of file (possibly missing \"procedure/;\")");
}

void unclosed_comment(const std::string& name, int line) {
  errmsg(fmt("The comment opened in line %i of %s is never closed (\"*/\" is missing)", line, name));
}

void rdstring() {
  int c;
  do c = gtch();
  while (c >= 0 && c <= 32 && !curproc->ended);
  size_t n = 0;
  if (!curproc->ended) {
    while (c > 32 && n < CMDNAME_SIZE - 1) {
      cmdname[n++] = static_cast<char>(c);
      if (curproc->ended) break;
      c = gtch();
    }
  }
  cmdname[n] = '\0';
}

int readid() {
  int c;
  do c = gtch();
  while (c >= 0 && c <= 32);
  int n = 0;
  while (c >= 0 && c < 256 && idchars[c]) {
    if (n < CMDNAME_SIZE - 1) cmdname[n] = static_cast<char>(c);
    ++n;
    if (n > Namesize) {
      cmdname[std::min(n, CMDNAME_SIZE - 1)] = '\0';
      errmsg("Name too long");
    }
    c = gtch();
  }
  cmdname[n] = '\0';
  ungtch();
  return n;
}

int istrueslash(int skip) {
  if (skip) gtch();
  const int c = gtch();
  ungtch();
  return (c >= 0 && c <= 32) || c == ';' || c == '&';
}

void stripe_comments_out(char* text) {
  char* out = text;
  char* in = text;
  while (*in) {
    if (in[0] == '/' && in[1] == '*') {
      in += 2;
      if (*in == '/') {  // a "/" right after the opening ends the comment
        ++in;
        continue;
      }
      char* end = std::strstr(in, "*/");
      if (!end) break;
      in = end + 2;
      if (*in) *out++ = *in++;  // the character after a comment is copied unexamined
      continue;
    }
    *out++ = *in++;
  }
  *out = '\0';
}

// Background mode: an instruction file left for this run is executed
// instead of quitting.
int exec_background_file() {
  if (background_resets < 0) return 0;
  const std::string name = fmt("execute_xol_%i", my_linux_ID);
  FILE* in = std::fopen(name.c_str(), "rb");
  if (!in) return 0;
  const std::string copy = fmt(".xolexec_%i_xol_%i", background_resets, my_linux_ID);
  // Only a whole copy is run: a copy cut short by a failed write would run
  // part of the instructions.
  CheckedFile out;
  if (!out.open(copy, "copy of the instruction file")) {
    std::fclose(in);
    return 0;
  }
  char block[4096];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, in)) > 0) out.write(std::string_view(block, n));
  const bool read_whole = !std::ferror(in);
  std::fclose(in);
  if (!read_whole || !out.finish()) {
    if (out.is_open()) out.give_up();
    error_without_unwinding(read_whole ? out.failure() : fmt("Cannot read file %s", name));
    return 0;
  }
  ++background_resets;
  if (unlink(name.c_str())) {
    background_resets = -1;
    myp("\n------------  N O T E  -----------------\nFile \"execute_xol_%i\" cannot be removed!\nWill run it and exit "
        "(no further resetting\nwill be allowed after execution of "
        "file).\n------------------------------------------\n",
        my_linux_ID);
    fbuf_flush();
  }
  if (copy.size() >= CMDNAME_SIZE) return 0;
  std::memcpy(cmdname, copy.c_str(), copy.size() + 1);
  newproc();
  return 1;
}

int reset_from_background() {
  if (iamslave || background_resets < 0) return 0;
  return exec_background_file();
}

int will_not_reset_from_background() {
  if (iamslave || background_resets < 0) return 1;
  FILE* f = std::fopen(fmt("execute_xol_%i", my_linux_ID).c_str(), "rb");
  if (!f) return 1;
  std::fclose(f);
  return 0;
}

namespace {

// The kind of file that a file beginning at p (its first line: first) is
// by its signature: Clustal, Stockholm and MAF alignments, the XML forms of
// trees and sequences, and tables of comma-separated values (lines of as
// many commas, without a ";"); null for none of them.
const char* other_format(const char* p, const std::string& first) {
  if (!strncasecmp(p, "CLUSTAL", 7)) return "a Clustal alignment";
  if (!std::strncmp(p, "# STOCKHOLM", 11)) return "a Stockholm alignment";
  if (!std::strncmp(p, "##maf", 5)) return "a MAF alignment";
  if (*p == '<') {
    if (std::strstr(p, "<nexml") || std::strstr(p, ":nexml")) return "a NeXML";
    if (std::strstr(p, "<phyloxml") || std::strstr(p, ":phyloxml")) return "a PhyloXML";
    if (std::strstr(p, "<seqXML")) return "a SeqXML";
    return "an XML";
  }
  const char* second = p + first.size();
  while (*second == '\r' || *second == '\n') ++second;
  const char* end = second;
  while (*end && *end != '\n' && *end != '\r') ++end;
  const std::string next(second, end);
  // Cells hold no blank outside quotes, where commands have them.
  auto row_of_cells = [](const std::string& line) {
    bool quoted = false;
    for (char ch : line) {
      if (ch == '"') quoted = !quoted;
      if (!quoted && (ch == ' ' || ch == '\t' || ch == ';')) return false;
    }
    return true;
  };
  const auto commas = std::count(first.begin(), first.end(), ',');
  if (commas && commas == std::count(next.begin(), next.end(), ',') && row_of_cells(first) && row_of_cells(next))
    return "a CSV (comma-separated values)";
  return nullptr;
}

// A file whose first character (at p, in the buffer just read) no command
// file can start with, in the form of a format the program reads otherwise
// or not at all, is refused with what it looks like and what is read.
void refuse_other_formats(const char* p) {
  const char* end = p;
  while (*end && *end != '\n' && *end != '\r') ++end;
  const std::string first(p, end);
  const char* q = p;
  auto digits = [&q] {
    const char* from = q;
    while (*q >= '0' && *q <= '9') ++q;
    return q > from;
  };
  const bool phylip = digits() && (*q == ' ' || *q == '\t') && (q += std::strspn(q, " \t"), digits());
  const std::string name = curproc->name;
  std::string looks;
  if (phylip)
    looks =
        fmt("%s looks like a PHYLIP file (its first line, \"%s\", gives the numbers of taxa and characters): "
            "PHYLIP files are not read",
            name, first);
  else if (*p == '>')
    looks =
        fmt("%s looks like a FASTA file: it is read with \"procedure & %s\", after the data type is set "
            "(\"nstates dna\" or \"nstates prot\")",
            name, name);
  else if (*p == '(')
    looks =
        fmt("%s looks like a file of Newick trees: they are read with \"procedure [ %s\", after the data", name, name);
  else if (const char* kind = other_format(p, first))
    looks = fmt("%s looks like %s file: such files are not read", name, kind);
  else
    return;
  // The error shows the file's first line.
  count_input_lines(static_cast<int>(std::count(static_cast<const char*>(getnext), p, '\n')));
  getnext += (p - getnext) + 1;
  macro_hooks.set_getnext(getnext);
  errmsg(looks,
         "\nThe program reads NEXUS files and its own command files (\"procedure FILE\"), aligned FASTA files "
         "(\"procedure & FILE\") and Newick tree files (\"procedure [ FILE\")");
}

}  // namespace

// procedure: reads a file of commands, closes the current file, or imports
// FASTA and Newick files.
void procedurecom() {
  int c = peep();
  bool close = false;
  if (c == '/') {
    if (istrueslash(1))
      close = true;
    else
      ungtch();
  } else if (c == '-') {
    gtch();
    close = true;
  } else if (c == ';') {
    close = true;
  }
  if (close) {
    closeproc();
    notime();
    return;
  }
  if (c == '&') {
    gtch();
    int equalize = 0;
    if (gotc('=')) equalize = std::max(gtnu(), 0);
    if (!rdfilename()) errmsg("Must specify name of FASTA file");
    push_file_input();
    push_string_input();
    data_hooks.read_fasta(equalize);
    notime();
    return;
  }
  if (c == '[') {
    gtch();
    nodaterror("reading Newick trees");
    if (!rdfilename()) errmsg("Must specify name of Newick tree file");
    data_hooks.read_newick();
    notime();
    return;
  }
  rdfilename();
  newproc();
  // A file that starts with "#NEXUS" (in any case: some programs write
  // "#nexus") and a blank is a NEXUS file. The macro reader reads from
  // the same position, so it too starts past the signature.
  getbuff();
  char* p = getnext;
  while (*p && static_cast<unsigned char>(*p) <= 32) ++p;
  if (!strncasecmp(p, "#NEXUS", 6) && p[6] && static_cast<unsigned char>(p[6]) <= 32) {
    count_input_lines(static_cast<int>(std::count(getnext, p + 7, '\n')));
    getnext = p + 7;
    macro_hooks.set_getnext(getnext);
    data_hooks.read_nexus();
  } else if (curproc->ended && curproc->end_mark && std::all_of(curproc->buf, curproc->end_mark, [](char ch) {
               return static_cast<unsigned char>(ch) <= 32;
             })) {
    spewem(fmt("File %s is empty: nothing read", curproc->name));
  } else {
    refuse_other_formats(p);
  }
  notime();
}

void runcom() {
  std::string word;
  if (!read_arg_word(word)) {
    closeproc();
    notime();
    return;
  }
  if (word.size() >= CMDNAME_SIZE) errmsg("Can't open", word);
  std::memcpy(cmdname, word.c_str(), word.size() + 1);
  open_runfile();
}

void rdircom() {
  std::string path;
  if (!read_arg_word(path) || path.empty()) errmsg("No run-path given");
  if (path.back() != '/') path += '/';
  rundir = path;
}

void mxproccom() {
  const int n = gtcount();
  // Every level keeps a buffer of its own from the start, and each nested
  // file holds an open file of the process; far fewer of those than this
  // bound can be open at once on common systems.
  if (n > MAX_NESTING) errmsg("Cannot reset number of input files (at most", MAX_NESTING, "can be nested)");
  if (n > maxnest) {
    while (static_cast<int>(procnest.size()) < n + 1) procnest.push_back(new_input_level());
    maxnest = n;
  }
  spewem("Max. number of input files is", maxnest);
}

// bground and slaveproc are accepted only from a program's own command line.
void bgroundcom() {
  if (std::strcmp(cmdname, current_command)) {
    if (parsing_args) errmsg("Unrecognized command:", cmdname, " --did you mean \"bground\"?");
    errmsg("Unrecognized command:", cmdname);
  }
  errmsg("Command \"bground\" is command-line only!");
}

void count_input_lines(int delta) { curproc->line += delta; }
