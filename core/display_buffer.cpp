// The display buffer: a ring of output lines in one text area that keeps the
// most recent output for the window, the commands that act on it (txtsize,
// svtxt, cls/clbuffer, vversion), the shell command `system`, and the few
// console-screen routines those reach.
//
// Layout. The text area holds lines one after the other, each ended by a NUL;
// gilspace[i] is the start of line i. Lines starlin .. atlin-1 are complete,
// line atlin is the open line being written at xat. When the write position
// reaches gilend the open line is moved to the start of the area and writing
// goes on from there ("a wrap"); the lines written since the last wrap form
// the current round, the lines before it the previous round. A line of the
// previous round is intact as long as its start lies above the write
// position; lines of older rounds have always been overwritten.
//
// Text is UTF-8. The output layer converts each line it emits (text_utf8):
// the box characters of drawings become box-drawing characters of UTF-8,
// names pass as they were read. Beside the text area lies an area of marks,
// one per byte, for text appended with marks of its own: 1 where a drawing
// stored a box character (DrawnText), 0 elsewhere; display_utf8, which
// converts text for showing, reads them, so that a letter whose byte value
// is also a box byte stays a letter.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "core/core_private.h"

#define NCURSES_NOMACROS
#include <curses.h>

char* bgilspace = nullptr;
char* gilmarks = nullptr;  // the marks of the text area, byte by byte
char* gilend = nullptr;
char** gilspace = nullptr;
int maxlines = 0, starlin = 0, atlin = 0, WINBUFSIZ = 0, wrapdbuf = 0, starbufis = 0;
char* xat = nullptr;
char* extra_content = nullptr;
int pressbuff = 0;
Keep<int> keep_pressbuff(int value) { return Keep<int>(pressbuff, value); }
int screen_size = 0, screen_width = 0, scrollpos = 0, first_linout = 0, last_linout = 0, linsdone = 0;

namespace {

constexpr int GIL_SLOTS = 150;         // lines of the console screen table
constexpr long long MIN_AREA = 50000;  // smallest text area, in bytes
// Sizes are kept in ints; a request whose area would not fit one is treated
// like a failed allocation.
constexpr long long MAX_AREA = 2000000000LL;
constexpr int RUN_MARK = 1;   // first byte of a compressed run of blanks
constexpr int MAX_RUN = 125;  // longest run held by one marker pair

const char* const TABLE_FULL_NOTE = "NOTE: wrapped lines before wrapping buffer contents!";

char** gil = nullptr;  // console screen: the lines currently shown
int rescuing = 0;      // retrying a failed allocation with the smallest size

// Compression state, kept between appends.
int prvbuf = 0;    // previous character
int spccnt = 0;    // length of the current run of blanks
int markdspc = 0;  // the run already has its marker pair

// What all_buffer_string changed, so that set_buffer_back undoes exactly that.
char buffendis = 0;
bool joined = false;
int joined_from = 0, joined_to = 0;

char empty_text[1] = {0};  // returned where there is no text to give

SCREEN* console_screen = nullptr;  // the curses screen, once set up
WINDOW* mywin = nullptr;           // its window while it is open

void free_arrays() {
  std::free(bgilspace);
  std::free(gilmarks);
  std::free(gilspace);
  std::free(gil);
  bgilspace = nullptr;
  gilmarks = nullptr;
  gilspace = nullptr;
  gil = nullptr;
  gilend = xat = nullptr;
  extra_content = nullptr;
  joined = false;
  maxlines = 0;
}

long long area_bytes() { return bgilspace ? gilend - bgilspace : 0; }

void wrap_area();

// The mark of the byte at p of the text area.
char& mark_of(char* p) { return gilmarks[p - bgilspace]; }

// Stores one byte of the open line with its mark; wraps when the write limit
// is reached.
void put_byte(int c, char mark = 0) {
  mark_of(xat) = mark;
  *xat++ = static_cast<char>(c);
  if (xat >= gilend) wrap_area();
}

// Writes the note that replaces the buffer when the line table fills before
// the text area does, as the first (complete) line.
void write_table_full_note();

// Ends the open line and starts a new one after it. Returns true when the
// line table was full with no old line to drop, so that the buffer was
// emptied and now holds only the note.
bool end_open_line() {
  mark_of(xat) = 0;
  *xat++ = 0;
  ++atlin;
  gilspace[atlin] = xat;
  if (atlin < maxlines) return false;
  if (starlin > 0) {
    // Shift the line-start table down over the dropped lines.
    std::memmove(gilspace, gilspace + starlin, sizeof(char*) * (atlin - starlin + 1));
    atlin -= starlin;
    starbufis = starbufis > starlin ? starbufis - starlin : 0;
    starlin = 0;
    wrapdbuf = 0;
    return false;
  }
  clear_text_buffer();
  write_table_full_note();
  return true;
}

void write_table_full_note() {
  for (const char* p = TABLE_FULL_NOTE; *p; ++p) {
    mark_of(xat) = 0;
    *xat++ = *p;
  }
  end_open_line();
}

// The write position has reached the write limit: the open line goes to the
// start of the area and writing continues after it.
void wrap_area() {
  // Lines of the round before the one now ending lie in the part of the area
  // that this round has written over from start to limit.
  if (starlin < starbufis) starlin = starbufis;
  long long len = xat - gilspace[atlin];
  if (2 * len >= area_bytes()) {
    // Moving so long an open line would leave too little room after it (an
    // open line as long as the area could not be moved at all): end it here
    // as a line of its own and go on with an empty open line.
    if (end_open_line()) return;
    len = 0;
  }
  char* old = gilspace[atlin];
  if (len > 0) {
    std::memcpy(bgilspace, old, static_cast<size_t>(len));
    std::memcpy(gilmarks, &mark_of(old), static_cast<size_t>(len));
  }
  *old = 0;
  gilspace[atlin] = bgilspace;
  xat = bgilspace + len;
  wrapdbuf = 2;
  starbufis = atlin;
}

bool is_blank_code(int c) { return c > 1 && c <= 32; }

// One stored line as it is written out: runs of blanks in full, and a line end.
std::string written_line(const char* line) {
  std::string text;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(line); *p; ++p) {
    if (pressbuff && *p == RUN_MARK) {
      if (!p[1]) break;
      text.append(p[1], ' ');
      ++p;
    } else if (pressbuff && *p == 255) {
      text += ' ';
    } else {
      text += static_cast<char>(*p);
    }
  }
  text += '\n';
  return text;
}

bool console_is_terminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

// Leaves the curses screen, when one is open, giving the terminal back.
void end_console_screen() {
  if (mywin) {
    endwin();
    mywin = nullptr;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Allocation and emptying
// ---------------------------------------------------------------------------

void initialize_winbufsiz(int kb) {
  free_arrays();
  long long bytes = static_cast<long long>(kb) * 1000;
  if (bytes < MIN_AREA) bytes = MIN_AREA;
  long long size = ((bytes + 2) / 4 + 1) * 4;  // smallest multiple of 4 above bytes + 2
  if (size <= MAX_AREA) {
    maxlines = static_cast<int>(bytes / 10);
    bgilspace = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
    gilmarks = static_cast<char*>(std::calloc(static_cast<size_t>(size), 1));
    gilspace = static_cast<char**>(std::malloc(sizeof(char*) * (maxlines + 2)));
    gil = static_cast<char**>(std::malloc(sizeof(char*) * GIL_SLOTS));
  }
  if (bgilspace && gilmarks && gilspace && gil) {
    gilend = bgilspace + size - 2;
    clear_text_buffer();
    return;
  }
  free_arrays();
  if (rescuing) errmsg("Can't allocate small buffer. Free memory and re-try.");
  myp("Not enough memory to allocate display buffer.\nWill attempt to allocate a smaller buffer.");
  Keep<int> rescue(rescuing, 1);
  initialize_winbufsiz(50);
}

void reset_winbufsiz(int kb, int warn) {
  if (warn && mywin && linsdone > 0) warnem("Resetting buffer size requires clearing it.");
  clear_text_buffer();
  free_arrays();
  initialize_winbufsiz(kb);
}

void clear_text_buffer() {
  joined = false;
  extra_content = nullptr;
  starlin = atlin = linsdone = first_linout = last_linout = starbufis = scrollpos = WINBUFSIZ = 0;
  if (!bgilspace) return;
  xat = bgilspace;
  gilspace[0] = bgilspace;
  *xat = 0;
}

// ---------------------------------------------------------------------------
// Appending
// ---------------------------------------------------------------------------

void spewtogil(const char* text, const char* marks) {
  if (!bgilspace || !text) return;
  wrapdbuf = gilspace[starlin] != bgilspace ? 1 : 0;
  // A parallel task sends its text back as it is, never compressed.
  bool compress = pressbuff && !iamslave;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    int c = *p;
    const char mark = marks ? marks[reinterpret_cast<const char*>(p) - text] : 0;
    if (c == ' ') {
      // A run continues only inside the open line: after the buffer has been
      // emptied the byte before the write position is no longer the run's.
      bool in_run = compress && prvbuf == ' ' && xat > gilspace[atlin];
      if (in_run && spccnt < MAX_RUN) {
        if (!markdspc) {
          xat[-1] = RUN_MARK;
          mark_of(xat - 1) = 0;
          markdspc = 1;
          put_byte(2);
        } else {
          ++xat[-1];
        }
        ++spccnt;
      } else {
        put_byte(' ');
        spccnt = 1;
        markdspc = 0;
      }
      prvbuf = ' ';
      continue;
    }
    prvbuf = c;
    spccnt = 0;
    markdspc = 0;
    if (c == '\n') {
      end_open_line();
      if (xat >= gilend) wrap_area();
    } else {
      put_byte(c, mark);
    }
  }
  // The open line is always terminated, empty or not.
  *xat = 0;
  // Drop the lines of the previous round that the writes have reached.
  while (starlin < starbufis && gilspace[starlin] <= xat) ++starlin;
  WINBUFSIZ = atlin - starlin;
}

// ---------------------------------------------------------------------------
// The window's view
// ---------------------------------------------------------------------------

// Joins the held lines into one string in place. Where the area has wrapped,
// the joined text stops at the last line before the wrap point and
// extra_content gives the rest; the window shows the returned text, then (when
// extra_content is set) a line end and the text at extra_content.
//
// The window calls this from its refresh, outside any command, where an error
// could not unwind to anything; so it never raises one. A compressed buffer
// holds marker bytes that are not text and cannot be joined in place: for it
// (as for a buffer with no complete line, or none at all) the result is an
// empty string, nothing is changed, and the window shows an empty view.
char* all_buffer_string() {
  extra_content = nullptr;
  joined = false;
  empty_text[0] = 0;
  if (!bgilspace || pressbuff || atlin == starlin) return empty_text;
  for (int i = starlin + 1; i <= atlin; ++i) {
    if (gilspace[i] > gilspace[i - 1])
      gilspace[i][-1] = '\n';
    else if (!extra_content)
      extra_content = gilspace[i];
  }
  buffendis = *gilspace[atlin];
  *gilspace[atlin] = 0;
  joined = true;
  joined_from = starlin;
  joined_to = atlin;
  if (gilspace[starlin] == gilspace[atlin]) return gilspace[starlin + 1];
  return gilspace[starlin];
}

void set_buffer_back() {
  if (!joined) return;
  for (int i = joined_from + 1; i <= joined_to; ++i)
    if (gilspace[i] > gilspace[i - 1]) gilspace[i][-1] = 0;
  *gilspace[joined_to] = buffendis;
  joined = false;
}

// ---------------------------------------------------------------------------
// Text for showing
// ---------------------------------------------------------------------------

namespace {

// WINDOWS-1252 characters 0x80 to 0x9F; 0 where the code is undefined.
const unsigned short cp1252_high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The box-drawing characters of code page 437, bytes 0xB3 to 0xDA.
constexpr unsigned char FIRST_BOX = 0xB3, LAST_BOX = 0xDA;
const unsigned short cp437_boxes[LAST_BOX - FIRST_BOX + 1] = {
    0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C,
    0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C};

void put_utf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The marks of a text the display holds (null for any other text).
const char* marks_of(const char* text) {
  const std::less<const char*> before;
  if (bgilspace && !before(text, bgilspace) && before(text, gilend + 2)) return &mark_of(const_cast<char*>(text));
  if (text == last_display_text()) return last_display_marks();
  return nullptr;
}

}  // namespace

size_t utf8_sequence(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  if (p[0] < 0x80) return p[0] ? 1 : 0;
  size_t n;
  unsigned code;
  if (p[0] >= 0xC2 && p[0] <= 0xDF) {
    n = 2;
    code = p[0] & 0x1F;
  } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
    n = 3;
    code = p[0] & 0x0F;
  } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
    n = 4;
    code = p[0] & 0x07;
  } else {
    return 0;
  }
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    code = (code << 6) | (p[i] & 0x3F);
  }
  // Overlong forms, surrogates and codes past the last one are no characters.
  if ((n == 3 && code < 0x800) || (n == 4 && (code < 0x10000 || code > 0x10FFFF)) || (code >= 0xD800 && code <= 0xDFFF))
    return 0;
  return n;
}

std::string text_utf8(const char* text, const char* marks) {
  std::string out;
  if (!text) return out;
  for (size_t i = 0; text[i];) {
    unsigned code = static_cast<unsigned char>(text[i]);
    if (marks && marks[i] && code >= FIRST_BOX && code <= LAST_BOX) {
      put_utf8(out, cp437_boxes[code - FIRST_BOX]);
      ++i;
      continue;
    }
    size_t n = code < 0x80 ? 1 : utf8_sequence(text + i);
    if (n > 1 && marks)
      for (size_t k = 1; k < n; ++k)
        if (marks[i + k]) n = 0;
    if (n) {
      out.append(text + i, n);
      i += n;
      continue;
    }
    // A byte that begins no character of UTF-8 (a name from a file written
    // in a single-byte code page) is read as a WINDOWS-1252 character.
    if (code >= 0x80 && code < 0xA0) code = cp1252_high[code - 0x80] ? cp1252_high[code - 0x80] : 0xFFFD;
    put_utf8(out, code);
    ++i;
  }
  return out;
}

std::string display_utf8(const char* text) { return text_utf8(text, text ? marks_of(text) : nullptr); }

size_t text_char_size(std::string_view text, size_t at) {
  if (at >= text.size()) return 0;
  const unsigned char c = static_cast<unsigned char>(text[at]);
  if (c < 0x80) return 1;
  // The sequence must lie inside the view: copy what is there (at most four bytes).
  char seq[5] = {};
  text.copy(seq, std::min<size_t>(4, text.size() - at), at);
  const size_t n = utf8_sequence(seq);
  return n ? n : 1;
}

size_t text_prefix(std::string_view text, size_t chars) {
  size_t at = 0;
  for (size_t k = 0; k < chars && at < text.size(); ++k) at += text_char_size(text, at);
  return at;
}

// ---------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------

char* giveme_one_line(int i) {
  if (!bgilspace || i < 0 || i > atlin - starlin) {
    empty_text[0] = 0;
    return empty_text;
  }
  return gilspace[starlin + i];
}

int give_total_lines() { return atlin - starlin; }

int give_display_buffer_size() { return static_cast<int>(area_bytes() / 1000); }

int give_free_buffer_bytes() { return bgilspace ? static_cast<int>(gilend - xat) : 0; }

int give_display_buffer_use() {
  if (!bgilspace) return 0;
  if (starlin != 0 || gilspace[0] != bgilspace) return 100;
  return static_cast<int>((xat - bgilspace) / (area_bytes() / 100));
}

int buflinlen(const char* line) {
  if (!pressbuff) return static_cast<int>(std::strlen(line));
  int n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(line); *p; ++p) {
    if (*p == RUN_MARK && p[1]) {
      n += p[1];
      ++p;
    } else {
      ++n;
    }
  }
  return n;
}

int uncompressed_buffer_size(int quiet) {
  long long inuse = 0, written = 0;
  if (bgilspace) {
    for (int i = starlin; i <= atlin; ++i) {
      int end = i < atlin ? 1 : 0;
      inuse += static_cast<long long>(std::strlen(gilspace[i])) + end;
      written += buflinlen(gilspace[i]) + end;
    }
  }
  if (!quiet) myp("Buffer (%i Kb) occupies ca. %i Kbytes on disk", (inuse + 500) / 1000, (written + 500) / 1000);
  return static_cast<int>(written);
}

int txmatch(const char* s, const char* t) {
  for (; *t; ++s, ++t)
    if (!*s || std::tolower(static_cast<unsigned char>(*s)) != std::tolower(static_cast<unsigned char>(*t))) return 0;
  return 1;
}

// ---------------------------------------------------------------------------
// Console view and console screen
// ---------------------------------------------------------------------------

void copygil(int delta) {
  first_linout = last_linout = linsdone = 0;
  if (!bgilspace) return;
  int total = atlin - starlin + (*gilspace[atlin] ? 1 : 0);
  int rows = screen_size < 0 ? 0 : (screen_size > GIL_SLOTS ? GIL_SLOTS : screen_size);
  int maxback = total > rows ? total - rows : 0;
  scrollpos += delta;
  if (scrollpos > 0) scrollpos = 0;
  if (scrollpos < -maxback) scrollpos = -maxback;
  if (!total || !rows) return;
  int last = total - 1 + scrollpos;
  int first = last - rows + 1 < 0 ? 0 : last - rows + 1;
  for (int k = first; k <= last; ++k) gil[k - first] = gilspace[starlin + k];
  first_linout = first;
  last_linout = last;
  linsdone = last - first + 1;
}

// Sets up the curses screen and records its size. Without a terminal on both
// standard input and output there is no screen to set up (and setting one up
// would end the program), so the size is recorded as 0.
void linset_screen_size() {
  if (!console_is_terminal()) {
    screen_size = screen_width = 0;
    return;
  }
  if (!console_screen) {
    use_env(TRUE);
    slk_init(0);
    console_screen = newterm(nullptr, stdout, stdin);
    if (!console_screen) {
      screen_size = screen_width = 0;
      return;
    }
  }
  mywin = stdscr;
  screen_size = LINES;
  screen_width = COLS;
  refresh();
}

void update_screen() {
  if (mywin) refresh();
}

void win_autoreset() {}

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------

void txtsizecom() {
  static bool warned_large = false;
  int c = peep();
  if (c == '=' || c == '-') {
    char mode = static_cast<char>(pressbuff);
    onoff(&mode, "Buffer compression");
    if (mode != pressbuff) warnem("Changing buffer mode requires clearing it");
    pressbuff = mode;
    clear_text_buffer();
    return;
  }
  if (c == '/') {
    gtch();
    uncompressed_buffer_size(0);
    return;
  }
  int n = gtcount();
  if (n > 1000) {
    if (!warned_large) {
      warned_large = true;
      warnem(
          "Large buffer sizes (above 1,000 Kb) can cause\nthe screen to flicker on display\n\n"
          "Consider using a log file instead of a large buffer");
    }
    warnem("Changing size of text-buffer will clear all buffer contents");
    reset_winbufsiz(n, 1);
  } else if (n >= 1) {
    warnem("Changing size of text-buffer will clear all buffer contents");
    if (n >= 10) reset_winbufsiz(n, 1);
  }
  tojoin("Text buffer: ");
  tojoin(intvert(give_display_buffer_size()));
  tojoin(" Kb (");
  tojoin(intvert(give_display_buffer_use()));
  tojoin("% of buffer in use");
  tojoin(")");
  spewout();
}

void svtxtcom() {
  if (!logfile || logfile == stderr) errmsg("No log file open");
  int held = atlin - starlin;
  int from = gtnu();
  int to = gtnu();
  if (from < 0) from = 0;
  if (from > held || to > held) errmsg("Only", held, "lines in display buffer");
  if (!bgilspace || held == 0) return;
  int last = to < 0 ? held : to;
  fbuf_flush();
  std::string lines;
  for (int i = from; i <= last; ++i) lines += written_line(gilspace[starlin + i]);
  write_to_log(lines);
  // A failed write closed the log file: the command says so instead of
  // reporting lines saved.
  report_log_failure();
  if (report_status) {
    if (to < 0)
      spewem("Buffer: lines", from, "-", held, "saved to", logfilename);
    else
      spewem("Buffer: lines", from, "-", to, "saved to", logfilename);
  }
  copygil(-WINBUFSIZ);
}

void clscom() {
  if (gtkAppWindowGlobal) gtkAppWindowGlobal->clearBuffer();
  clear_text_buffer();
  linsdone = 0;
  atx = 0;
  notime();
}

void vversioncom() {
  if (gtkAppWindowGlobal) gtkAppWindowGlobal->clearBuffer();
  do_big_xol_icon(0);
}

void systemcom() {
  constexpr size_t MAX_TEXT = 3000;
  std::string text;
  // The text is the rest of the input line: leading blanks are skipped, but
  // not the line end, which ends an empty text.
  int c = gtch();
  while (is_blank_code(c) && c != '\n') c = gtch();
  if (c == '^') {
    ungtch();
  } else {
    while (c != '^') {
      if (c <= 1) {  // end of the input or end marker of a nested text: left for the reader
        if (c == 1) ungtch();
        break;
      }
      text.push_back(static_cast<char>(c));
      if (c == '\n' || text.size() >= MAX_TEXT) break;
      c = gtch();
    }
  }
  if (!inbground) {
    end_console_screen();
    // Clearing the terminal only makes sense on one; elsewhere its control
    // codes would land in the program's output.
    if (isatty(STDOUT_FILENO)) {
      int cleared = std::system("clear");
      (void)cleared;
    }
  }
  std::fflush(stdout);
  std::fflush(stderr);
  int status = std::system(text.c_str());
  (void)status;
  if (!inbground && curlevel() == 0) linset_screen_size();
}
