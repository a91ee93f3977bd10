// The output layer: every line the program shows or logs is assembled in one
// static line buffer and then emitted, which routes it (as the suppression
// switches allow) to the log file through a buffer of its own and to the
// display buffer that the window mirrors. Numbers are formatted into a ring
// of short strings so that several of them can go into one output call.
// Also the commands that steer output: silent, beep, warn, echo, naked, log,
// cdir, quote, lquote and screen.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core_private.h"

FILE* logfile = stderr;
FILE* trulogfile = nullptr;
std::string logfilename;
unsigned char silent = 0, tmpsilent = 0;
char report_status = 1, breakable = 1, mybeep = 1, warning = 0, myecho = 0, nakedtree = 1;
int superecho = 0, narrow_tree = 0;
char literal_quotes = 0, allow_ascii_conversions = 0, quote_to_stderr = 0;
int doing_quotes = 0, atx = 0;
int autosvg = 0;
std::string autosvg_file;
int max_namesize_on_output = 0;
std::string junkstr;
void set_junkstr(std::string text) { junkstr = std::move(text); }

void toggle_species_names() { max_namesize_on_output = max_namesize_on_output >= 0 ? -1 : 0; }
Keep<unsigned char> keep_silent(int value) { return Keep<unsigned char>(silent, value); }
Keep<char> keep_report_status(int value) { return Keep<char>(report_status, value); }
Keep<char> keep_breakable(int value) { return Keep<char>(breakable, value); }
Keep<char> keep_myecho(int value) { return Keep<char>(myecho, value); }
Keep<char> keep_nakedtree(int value) { return Keep<char>(nakedtree, value); }
Keep<unsigned char> keep_tmpsilent(int value) { return Keep<unsigned char>(tmpsilent, value); }
Keep<char> keep_warning(int value) { return Keep<char>(warning, value); }
void set_silent(int value) { silent = static_cast<unsigned char>(value); }
void set_tmpsilent(int value) { tmpsilent = static_cast<unsigned char>(value); }
void set_warning(int value) { warning = static_cast<char>(value); }
Keep<FILE*> keep_trulogfile(FILE* file) { return Keep<FILE*>(trulogfile, file); }
Keep<int> keep_doing_quotes(int value) { return Keep<int>(doing_quotes, value); }
void set_quote_reading(bool on) { doing_quotes = on ? 1 : 0; }
KeepLog keep_log_to(FILE* file, const std::string& name) {
  return {Keep<FILE*>(logfile, file), Keep<std::string>(logfilename, name)};
}
void set_output_name_width(int width) { max_namesize_on_output = width; }
Keep<int> keep_output_name_width(int width) { return Keep<int>(max_namesize_on_output, width); }

void silence_output() { silent = 7; }
void disallow_interrupts() { breakable = 0; }
void set_status_reports(int value) { report_status = static_cast<char>(value); }
void unsilence_output() { silent = 0; }

void hold_breaks(bool hold) {
  if (breakable) breakable = hold ? 2 : 1;
}

void set_alerts(bool beep, bool warn) {
  mybeep = beep ? 1 : 0;
  warning = warn ? 1 : 0;
}

void take_window_settings(int precision, bool warn, bool naked, bool timed, bool graphic_bars) {
  if (precision >= 0) table_precision = precision;
  warning = warn ? 1 : 0;
  nakedtree = naked ? 1 : 0;
  set_timing(timed);
  graph_report_mode = graphic_bars ? 1 : 0;
  if (!graphic_bars) set_progress_bar_type(60);
}

void quit_with_warning(const char* text) {
  userstop = 1;
  silent = 0;
  warning = 1;
  warnem(text);
  current_command = "quit";
  haltcom();
}

namespace {

// The pending line: up to OUTLINE_SIZE characters of text, plus room for one
// blank after the last string, one last single character and the terminator.
char outline[OUTLINE_SIZE + 8];
int outpos = 0;
// Per byte of the pending line: 1 where a drawing put a box character.
char outmarks[OUTLINE_SIZE + 8];

// What the last emission handed to the display buffer, and its marks. The
// line goes there as UTF-8, in which a byte of the pending line takes at
// most three.
constexpr int SHOWN_SIZE = 3 * OUTLINE_SIZE + 8;
char lastdisp[SHOWN_SIZE];
char lastmarks[SHOWN_SIZE];

// The ring of formatted numbers.
constexpr int RING_SIZE = 2048;
constexpr int RING_WRAP = 2033;  // past this position the ring starts over
char vertring[RING_SIZE];
int ringpos = 0;

// The log-file buffer, written out each time it fills.
constexpr int LOGBUF_SIZE = 2046;
char logbuf[LOGBUF_SIZE + 1];
int logpos = 0;

char charvertbuf[3];
char cbuf[4];

constexpr int SVG_NAME_MAX = 159;
// What to do after a wrong argument of silent.
constexpr const char* SILENT_USE =
    "\nUse \"silent =\" to silence output or \"silent -\" to show it again, followed by file, console, buffer or "
    "all";
constexpr int QUOTE_BOX_MAX = 3990;
constexpr int QUOTE_SPLIT = 2033;  // a quoted text longer than this goes out in pieces

bool log_is_open() { return logfile != nullptr && logfile != stderr; }

// Standard output may serve as the log file; it and standard error are never closed.
bool is_std_stream(FILE* f) { return f == nullptr || f == stderr || f == stdout; }

void terminate_line() { outline[outpos] = '\0'; }

// A slot of the ring for a text of len characters and its terminator. A text
// that does not fit in the rest of the ring goes to its start.
char* ring_slot(int len) {
  if (len > RING_SIZE - 1) len = RING_SIZE - 1;
  if (ringpos + len + 1 > RING_SIZE) ringpos = 0;
  char* slot = vertring + ringpos;
  ringpos += len + 1;
  if (ringpos > RING_WRAP) ringpos = 0;
  return slot;
}

const char* ring_copy(const char* text, int len) {
  if (len > RING_SIZE - 1) len = RING_SIZE - 1;
  char* slot = ring_slot(len);
  std::memcpy(slot, text, len);
  slot[len] = '\0';
  return slot;
}

// The log file when one is opened by name; logfile is then its stream.
CheckedFile log_writer;

// A failure of the log file found while output was written, waiting to be
// reported as an error once the command has ended (output calls never
// unwind).
std::string log_failure;

bool log_is_the_writers() { return log_writer.is_open() && logfile == log_writer.stream(); }

// A write to the log file failed: the log is closed, keeping what was
// written before, and the failure waits to be reported.
void drop_failed_log(int err) {
  std::string message;
  if (log_is_the_writers()) {
    message = log_writer.failure();
    log_writer.give_up();
  } else {
    // Another stream (standard output) stays open for its other uses.
    message = fmt("Cannot write log file %s (%s)", logfilename, std::strerror(err ? err : EIO));
  }
  if (trulogfile == logfile) trulogfile = nullptr;
  logfile = stderr;
  logfilename.clear();
  logpos = 0;
  if (log_failure.empty()) log_failure = message + "\nThe log file is closed";
}

void write_logbuf_out() {
  logbuf[logpos] = '\0';
  write_to_log(std::string_view(logbuf, static_cast<size_t>(logpos)));
  logpos = 0;
}

void copy_to_logbuf(const char* text) {
  for (const char* p = text; *p; ++p) {
    logbuf[logpos++] = *p;
    if (logpos == LOGBUF_SIZE) write_logbuf_out();
  }
}

// The part of emission that concerns the log file, for the line as UTF-8.
// Returns false when the line must go nowhere else.
bool route_to_log(const std::string& line) {
  if (tmpsilent) {
    if (tmpsilent == 2) write_to_log(line);
    return false;
  }
  if (log_is_open() && !(silent & 1)) copy_to_logbuf(line.c_str());
  return true;
}

void empty_line() {
  outpos = 0;
  outline[0] = '\0';
}

}  // namespace

// Writes out what the log buffer holds and closes the log file, leaving no
// log file open; a failure waits to be reported like a failed write.
FILE* swap_logfile(FILE* f) {
  FILE* was = logfile;
  logfile = f;
  return was;
}

void restore_logfile(FILE* f, const std::string& name) {
  logfile = f;
  logfilename = name;
}

bool log_stream_open(FILE* f) { return is_std_stream(f) || (log_writer.is_open() && f == log_writer.stream()); }

void close_logfile() {
  fbuf_flush();
  // A log file set aside for the error path must not outlive its stream.
  if (!is_std_stream(logfile) && trulogfile == logfile) trulogfile = nullptr;
  if (log_is_the_writers()) {
    if (!log_writer.finish() && log_failure.empty()) log_failure = log_writer.failure();
  } else if (!is_std_stream(logfile)) {
    std::fclose(logfile);
  }
  logfile = stderr;
  logfilename.clear();
}

namespace {

bool is_blank(int c) { return c >= 0 && c <= 32; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Reads the digits of a character code (the first digit already read); the
// character after them stays in the input. Very long numbers keep their
// value modulo 256 and stay at least 2.
long long read_code(int first) {
  long long n = first - '0';
  int c;
  while (is_digit(c = gtch())) {
    n = n * 10 + (c - '0');
    if (n > 1000000000LL) n = n % 256 + 1024;
  }
  if (c != EOF) ungtch();
  return n;
}

// Adds one character of quoted text; a line about to outgrow the buffer is
// emitted first without a line end.
void quote_char(int c, bool echo) {
  // The split waits for the end of a character of UTF-8 (at most three
  // more bytes), so that no piece holds half a character.
  const bool continues = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
  if (outpos > QUOTE_SPLIT && !(continues && outpos <= QUOTE_SPLIT + 3)) {
    spewjn();
  }
  spewch(c);
  if (echo && quote_to_stderr) std::fputc(c, stderr);
}

// Reads the ":" (once or twice, with blanks before it) that makes quoted text
// print while output is silenced. Returns the first character of the text.
int read_quote_colons(int c, bool& loud) {
  for (int round = 0; round < 2; ++round) {
    while (is_blank(c)) c = gtch();
    if (c != ':') break;
    loud = true;
    c = gtch();
  }
  while (is_blank(c)) c = gtch();
  return c;
}

void end_quote_line() {
  if (literal_quotes)
    spewjn();
  else
    spewout();
}

// The message-box form of quote: the text goes into junkstr and into the
// output line, and is shown in a message box.
void quote_in_box() {
  bool loud = false;
  int c = read_quote_colons(gtch(), loud);
  if (loud) silent = 0;
  junkstr.clear();
  int count = 0;
  for (; c != ';' && c != EOF; c = gtch()) {
    // Text beyond the limit is read and dropped, so that none of it is taken
    // for commands.
    if (count == QUOTE_BOX_MAX) continue;
    if (c == '.') {
      int next = gtch();
      if (next == ',')
        c = ';';
      else if (next != EOF)
        ungtch();
    } else if (c == '\r') {
      c = ' ';
    } else if (c == '&' && allow_ascii_conversions) {
      int next = gtch();
      if (is_digit(next)) {
        quote_char(static_cast<int>(read_code(next) % 256), false);
      } else {
        if (next != EOF) ungtch();
        quote_char('&', false);
      }
      continue;
    }
    junkstr.push_back(static_cast<char>(c));
    ++count;
    quote_char(c, false);
  }
  if (c == ';') ungtch();
  GTK_Message_Box("Message", junkstr.c_str(), 4);
  end_quote_line();
}

// A control code of quote acting on the terminal: 1 steps back one column,
// 0 wipes the columns written and returns the carriage.
void quote_terminal_code(int n) {
  spewjn();
  if ((silent & 2) && !quote_to_stderr) return;
  if (n == 1) {
    std::fputc('\b', stderr);
    if (atx) --atx;
  } else {
    for (int i = 0; i < atx; ++i) std::fputs("\b \b", stderr);
    atx = 0;
    std::fputc('\r', stderr);
  }
}

void silent_report() {
  const unsigned char mask = silent;
  Keep<unsigned char> loud(silent, 0);
  Keep<char> no_break(breakable, 0);
  const int recursion = search_hooks.recursion_level();
  if (recursion && mask == 7) {
    joinem("No output ");
    joinem(" \n");
  } else {
    if (recursion) joinem(" \n");
    if (report_status) {
      if (!mask)
        joinem("Output written to file and text buffer");
      else if ((mask & 1) && (mask & 6))
        joinem("No output ");
      else if (mask & 1)
        joinem("Output written to ", "text buffer", " only");
      else if (mask & 4)
        joinem("Output written to ", "file", " only");
      else
        joinem("Output written to ", "file", " and ", "text buffer");
      joinem(" \n");
    }
  }
}

// Case-insensitive: is word a prefix of keyword?
bool is_prefix_nocase(const char* word, const char* keyword) {
  for (; *word; ++word, ++keyword) {
    if (!*keyword) return false;
    if (std::tolower(static_cast<unsigned char>(*word)) != *keyword) return false;
  }
  return true;
}

// The word after a "/" that does not stand by itself: the rest of a path.
std::string rest_of_path() {
  rdfilename();
  return std::string("/") + cmdname;
}

void svg_off() {
  autosvg = 0;
  myp("Tree-drawing commands will save SVG only with ctrl-s\n");
}

// log & : the file for automatic SVG drawings, up to the next blank or ";".
void log_svg() {
  int c = gtnb();
  if (c == '/' && istrueslash(0)) {
    svg_off();
    return;
  }
  std::string name;
  while (c != EOF && !is_blank(c) && c != ';') {
    if (static_cast<int>(name.size()) == SVG_NAME_MAX)
      errmsg("SVG file name too long",
             "\nGive a name of at most 159 characters (change to its folder with \"cdir\" first)");
    name.push_back(static_cast<char>(c));
    c = gtch();
  }
  if (c != EOF) ungtch();
  if (name.empty()) {
    svg_off();
    return;
  }
  autosvg = 1;
  autosvg_file = name;
  myp("Tree-drawing commands will save SVG to \"%s\"\n", name);
}

void open_logfile(const std::string& name, bool append) {
  if (name != "stdout") refuse_input_as_output(name, "log file");
  spewem("Log file:", name);
  // Text still waiting for the old log file goes there before it is closed.
  close_logfile();
  report_log_failure();
  if (name == "stdout") {
    logfile = stdout;
  } else {
    // The log grows command by command: it is written in place, from the
    // start of the file or ("+") at its end, so that it can be followed
    // while the program runs and a killed program leaves what it wrote.
    if (!log_writer.open(name, "log file", append ? CheckedFile::Mode::Append : CheckedFile::Mode::InPlace))
      errmsg("Cannot open file", name, "\nCheck that its folder exists and that you may write there");
    log_writer.keep_open();
    logfile = log_writer.stream();
  }
  logfilename = name;
}

std::string working_directory() {
  std::string buf(256, '\0');
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return std::string();
    buf.resize(buf.size() * 2);
  }
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

}  // namespace

// ---------------------------------------------------------------------------
// Appending to the pending line
// ---------------------------------------------------------------------------

void tojoin(std::string_view s) {
  if (outpos + s.size() > static_cast<size_t>(OUTLINE_SIZE)) return;
  s.copy(outline + outpos, s.size());
  std::memset(outmarks + outpos, 0, s.size());
  outpos += static_cast<int>(s.size());
  terminate_line();
}

void tojoin(const DrawnText& text) {
  const size_t n = text.size();
  if (outpos + n > static_cast<size_t>(OUTLINE_SIZE)) return;
  text.bytes().copy(outline + outpos, n);
  text.marks().copy(outmarks + outpos, n);
  outpos += static_cast<int>(n);
  terminate_line();
}

void tospew(std::string_view s) {
  if (outpos + s.size() > static_cast<size_t>(OUTLINE_SIZE)) return;
  s.copy(outline + outpos, s.size());
  std::memset(outmarks + outpos, 0, s.size() + 1);
  outpos += static_cast<int>(s.size());
  outline[outpos++] = ' ';
  terminate_line();
}

void spewch(int c) {
  if (outpos > OUTLINE_SIZE) return;
  outmarks[outpos] = 0;
  outline[outpos++] = static_cast<char>(c);
  terminate_line();
}

void spewchos(int c) {
  if (static_cast<unsigned char>(c) < 32) c = ' ';
  spewch(c);
}

void spewln() { spewch('\n'); }

void spewend() { spewch('\0'); }

void spewspx(int n) {
  if (n < 1 || outpos + n > OUTLINE_SIZE) return;
  std::memset(outline + outpos, ' ', n);
  std::memset(outmarks + outpos, 0, n);
  outpos += n;
  terminate_line();
}

// ---------------------------------------------------------------------------
// Emitting
// ---------------------------------------------------------------------------

void spewer() {
  terminate_line();
  // The log file, the display and the terminal get the same UTF-8 text.
  const std::string line = text_utf8(outline, outmarks);
  if (route_to_log(line) && !(silent & 4)) {
    const size_t n = std::min(line.size(), static_cast<size_t>(SHOWN_SIZE - 1));
    line.copy(lastdisp, n);
    lastdisp[n] = '\0';
    std::memset(lastmarks, 0, n + 1);
    spewtogil(lastdisp);
    if (gtkAppWindowGlobal) gtkAppWindowGlobal->updateBuffer("");
  }
  ringpos = 0;
}

void spewjn() {
  if (outpos) spewer();
  empty_line();
  ringpos = 0;
}

void spewout() {
  if (outpos) {
    if (outline[outpos - 1] != '\n') spewch('\n');
    spewer();
  }
  empty_line();
  ringpos = 0;
}

void myp_text(const std::string& text) {
  tojoin(text);
  spewout();
}

void newln() { joinem(" \n"); }

void nln(int n) {
  for (int i = 0; i < n; ++i) newln();
}

void dotab(int n) {
  if (n <= 0) return;
  // More blanks than a line holds would be dropped anyway.
  if (n > OUTLINE_SIZE / 2) {
    spewjn();
    return;
  }
  junkstr.assign(2 * static_cast<size_t>(n), ' ');
  joinem(junkstr);
}

void domany(int n, int c) {
  spewout();
  for (int i = 0; i < n - 1 && outpos <= OUTLINE_SIZE; ++i) spewch(c);
  spewout();
}

void spum(std::string_view s) { spewem("   ", s); }

void joiname(const char* name) {
  if (!name) name = "";
  std::string_view shown(name);
  if (max_namesize_on_output > 0 && max_namesize_on_output < Namesize) {
    // Cut after whole characters: a name in UTF-8 keeps no half character.
    shown = shown.substr(0, text_prefix(shown, static_cast<size_t>(max_namesize_on_output)));
  } else if (max_namesize_on_output < 0) {
    size_t cut = std::min(shown.find('@'), shown.find("____"));
    if (cut != std::string_view::npos) shown = shown.substr(0, cut);
  }
  joinem(shown);
}

void noisy() {
  if (mybeep) to_terminal("\a");
}

void to_terminal(std::string_view codes) {
  if (!isatty(STDERR_FILENO)) return;
  std::fwrite(codes.data(), 1, codes.size(), stderr);
}

void fbuf_flush() {
  if (logpos && log_is_open()) write_logbuf_out();
}

void write_to_log(std::string_view text) {
  if (!logfile || text.empty()) return;
  if (logfile == stderr) {
    // No log file: standard error stands in, unchecked like any other
    // message to it.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    return;
  }
  bool written;
  errno = 0;
  if (log_is_the_writers())
    written = log_writer.write(text) && log_writer.flush();
  else
    written = std::fwrite(text.data(), 1, text.size(), logfile) == text.size() && std::fflush(logfile) == 0;
  if (!written) drop_failed_log(errno);
}

void report_log_failure() {
  if (log_failure.empty()) return;
  const std::string message = log_failure;
  log_failure.clear();
  errmsg(message);
}

void close_logfile_at_end() {
  close_logfile();
  if (log_failure.empty()) return;
  const std::string message = log_failure;
  log_failure.clear();
  error_without_unwinding(message);
}

void fbuf_write() {
  terminate_line();
  route_to_log(text_utf8(outline, outmarks));
}

void no_silent_screen() { silent &= static_cast<unsigned char>(~2u); }

const char* pending_line() {
  terminate_line();
  return outline;
}

void clear_pending_line() {
  empty_line();
  ringpos = 0;
}

const char* last_display_text() { return lastdisp; }

void spewtogil_shown(const char* text) {
  if (!text) return;
  spewtogil(text);
  if (!gtkAppWindowGlobal) return;
  // The window learns of it piece by piece, each piece as the last text emitted.
  for (size_t n = std::strlen(text); n;) {
    const size_t piece = std::min(n, static_cast<size_t>(OUTLINE_SIZE));
    std::memcpy(lastdisp, text, piece);
    lastdisp[piece] = 0;
    std::memset(lastmarks, 0, piece + 1);
    gtkAppWindowGlobal->updateBuffer("");
    text += piece;
    n -= piece;
  }
}

const char* last_display_marks() { return lastmarks; }

// ---------------------------------------------------------------------------
// Drawings
// ---------------------------------------------------------------------------

DrawnText DrawnText::boxes(std::string_view glyphs) {
  DrawnText d;
  d.bytes_ = glyphs;
  d.marks_.assign(glyphs.size(), 1);
  return d;
}

DrawnText& DrawnText::operator+=(std::string_view text) {
  bytes_ += text;
  marks_.append(text.size(), 0);
  return *this;
}

DrawnText& DrawnText::operator+=(const DrawnText& more) {
  bytes_ += more.bytes_;
  marks_ += more.marks_;
  return *this;
}

void DrawnText::clear() {
  bytes_.clear();
  marks_.clear();
}

DrawnText DrawnText::part(size_t at, size_t n) const {
  DrawnText d;
  if (at >= bytes_.size()) return d;
  d.bytes_ = bytes_.substr(at, n);
  d.marks_ = marks_.substr(at, n);
  return d;
}

// ---------------------------------------------------------------------------
// Number formatters
// ---------------------------------------------------------------------------

const char* intvert(long long v) {
  char text[32];
  int len = std::snprintf(text, sizeof text, "%lld", v);
  return ring_copy(text, len);
}

const char* wintvert(int width, long long v) {
  char text[32];
  int len = std::snprintf(text, sizeof text, "%lld", v);
  long long w = width < 0 ? -static_cast<long long>(width) : width;
  if (w > RING_SIZE - 1) w = RING_SIZE - 1;
  int total = std::max(len, static_cast<int>(w));
  char* slot = ring_slot(total);
  int pad = total - len;
  if (width > 0) {
    std::memset(slot, ' ', pad);
    std::memcpy(slot + pad, text, len);
  } else {
    std::memcpy(slot, text, len);
    std::memset(slot + len, ' ', pad);
  }
  slot[total] = '\0';
  return slot;
}

const char* floatvert(int width, int decimals, double v) {
  if (width > RING_SIZE - 1) width = RING_SIZE - 1;
  if (width < -(RING_SIZE - 1)) width = -(RING_SIZE - 1);
  if (decimals > RING_SIZE) decimals = RING_SIZE;
  char text[RING_SIZE];
  int len = std::snprintf(text, sizeof text, "%*.*f", width, decimals, v);
  if (len < 0) len = 0;
  if (len > RING_SIZE - 1) len = RING_SIZE - 1;
  return ring_copy(text, len);
}

const char* charvert(int c) {
  charvertbuf[0] = static_cast<char>(c);
  charvertbuf[1] = '\0';
  return charvertbuf;
}

const char* ctostr(int c) {
  cbuf[0] = '\'';
  cbuf[1] = static_cast<char>(c);
  cbuf[2] = '\'';
  cbuf[3] = '\0';
  return cbuf;
}

void reset_intvert() { ringpos = 0; }

int onoff(char* sw, const char* label) {
  int c = gtnb();
  switch (c) {
    case '=':
      *sw = 1;
      break;
    case '-':
      *sw = 0;
      break;
    case '/':
      *sw = !*sw;
      break;
    default:
      if (c != EOF) ungtch();
      break;
  }
  if (label && report_status) {
    spewem(label, *sw ? "is ON" : "is OFF");
    notime();
  }
  return *sw;
}

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------

void silentcom() {
  int c = gtnb();
  if (c == ';') {
    ungtch();
    silent_report();
    return;
  }
  if (c != '=' && c != '-') errmsg("Wrong argument for silent:", ctostr(c), SILENT_USE);
  bool on = c == '=';
  unsigned char mask = silent;
  static const char* const keywords[] = {"file", "all", "console", "buffer"};
  while (true) {
    int len = rdfilename();
    int which = -1;
    for (int k = 0; k < 4 && which < 0; ++k)
      if (is_prefix_nocase(cmdname, keywords[k])) which = k;
    switch (which) {
      case 0:
        mask = on ? (mask | 1) : (mask & ~1);
        break;
      case 1:
        mask = on ? 7 : (inbground ? 2 : 0);
        break;
      case 2:
      case 3:
        mask = on ? (mask | 4) : (mask & ~4);
        break;
      default:
        errmsg("wrong argument for silent: ", cmdname, SILENT_USE);
    }
    int next = peep();
    if (!len || next == ';' || next == EOF) break;
  }
  silent = mask;
  silent_report();
}

void beepcom() { onoff(&mybeep, "Beep"); }

void warncom() { onoff(&warning, "Warning"); }

void echocom() {
  int c = gtnb();
  if (c == '[' || c == ']') {
    superecho = c == '[';
    return;
  }
  if (c != EOF) ungtch();
  onoff(&myecho, "Echo");
}

void nakedcom() {
  int c = gtnb();
  if (c == ']') {
    narrow_tree = 1;
    spewem("Drawing trees in narrow format");
    return;
  }
  if (c == '[') {
    narrow_tree = 0;
    spewem("Drawing trees in default (wide) format");
    return;
  }
  if (c != EOF) ungtch();
  onoff(&nakedtree, "Naked");
}

void logcom() {
  int c = gtnb();
  if (c == ';' || c == EOF) {
    if (c != EOF) ungtch();
    if (is_std_stream(logfile))
      spewem("No Log file open");
    else
      spewem("Log file:", logfilename);
    return;
  }
  if (c == '&') {
    log_svg();
    return;
  }
  if (c == '/') {
    int next = gtch();
    if (next == '&') {
      svg_off();
      return;
    }
    if (next == EOF) {
      close_logfile();
      report_log_failure();
      return;
    }
    ungtch();
    // A "/" followed by more of a name begins a path.
    if (istrueslash(0)) {
      close_logfile();
      report_log_failure();
    } else {
      open_logfile(rest_of_path(), false);
    }
    return;
  }
  bool append = c == '+';
  if (!append) ungtch();
  rdfilename();
  open_logfile(cmdname, append);
}

void cdircom() {
  notime();
  if (rdfilename() > 0) {
    // A directory that cannot be entered leaves the working directory as it
    // was; the message below shows which one is in force.
    [[maybe_unused]] int failed = chdir(cmdname);
  }
  joinem(fmt("Current directory is %s", working_directory()));
  newln();
}

void quotecom() {
  // Silence and quoting are as quote found them when it ends, also when an
  // error unwinds through it.
  Keep<unsigned char> keep_silent(silent);
  Keep<int> quoting(doing_quotes, 1);
  int c = gtch();
  while (is_blank(c)) c = gtch();
  if (c == '*') {
    // The text keeps its commas here too: at the bottom input level a comma
    // would otherwise end the command and run the rest of the text.
    quote_in_box();
    return;
  }
  bool loud = false;
  c = read_quote_colons(c, loud);
  if (loud) silent = 0;
  for (; c != ';' && c != EOF; c = gtch()) {
    if (c == '.') {
      int next = gtch();
      if (next == ',') {
        quote_char(';', true);
        continue;
      }
      if (next != EOF) ungtch();
      quote_char('.', true);
      continue;
    }
    if (c == '&' && allow_ascii_conversions) {
      int next = gtch();
      if (!is_digit(next)) {
        if (next != EOF) ungtch();
        quote_char('&', false);
        continue;
      }
      long long n = read_code(next);
      if (n >= 2)
        quote_char(static_cast<int>(n % 256), true);
      else
        quote_terminal_code(static_cast<int>(n));
      continue;
    }
    quote_char(c, true);
  }
  if (c == ';') ungtch();
  end_quote_line();
  if (quote_to_stderr) {
    if (!literal_quotes) std::fputs("\n\r", stderr);
    std::fflush(stderr);
  }
}

void lquotecom() {
  while (true) {
    int c = gtnb();
    switch (c) {
      case '=':
      case '-':
        ungtch();
        onoff(&literal_quotes, "Literal quotes");
        break;
      case '[':
      case ']':
        allow_ascii_conversions = c == '[';
        if (report_status) {
          joinem("ASCII conversions is ");
          spewem(allow_ascii_conversions ? "ON" : "OFF");
        }
        break;
      case '>':
      case '<':
        quote_to_stderr = c == '>';
        if (report_status) {
          joinem("Quotes to stderr is ");
          spewem(quote_to_stderr ? "ON" : "OFF");
        }
        break;
      default:
        if (c != EOF) ungtch();
        return;
    }
  }
}

void screencom() {
  int n = gtnu();
  if (n >= 0) screen_size = n < 10 ? 10 : n;
  int c = peep();
  if (c == 'x' || c == 'X') {
    gtch();
    int w = gtnu();
    if (w >= 0) screen_width = w;
  }
  spewem("Screen size is", screen_size, "x", screen_width);
}

std::string mbytes_text(uint64_t bytes) {
  if (bytes > 1000000000ULL) return fmt("%u Mbytes", static_cast<unsigned long long>(bytes / 1000000));
  return fmt("%.2f Mbytes", static_cast<double>(bytes) / 1000000.0);
}

void writembytes(uint64_t bytes, int newline) {
  joinem(mbytes_text(bytes));
  if (newline) newln();
}
