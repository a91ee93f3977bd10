// What only the core itself uses: the state and helpers of its topics that
// no other folder reaches (tests of the core's own units include it too).
// The face of the core is core.h.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "core/core.h"

// ---------------------------------------------------------------------------
// Window operations (window_ops.cpp)
// ---------------------------------------------------------------------------

void gtk_view_buffer_refresh();  // the window's text view catches up with the display buffer

// ---------------------------------------------------------------------------
// Command loop and command table (command_loop.cpp)
// ---------------------------------------------------------------------------

extern int comtable_size;                 // entries of the command table before the null one
extern const CommandEntry runfile_entry;  // stands for a ".run" file named as a command
extern std::string cmdprompt;             // written before a line is read from a terminal: the command name and ">"
extern int go_on;                         // the command loop goes on reading commands
extern int typolimit;                     // command words before this entry ("zzz") may be matched with typos
extern int menuing_level;                 // the input level at which the window action started
extern long long maxramused;              // arena bytes in use before the running command (the peak of watch)
extern int measure_RAM;                   // time messages also tell the arena memory used (`watch [`)
extern int searching_text;                // cleared before each window action
extern int interpreter_started;           // the first call of xolpivot made the core's start
extern clock_t menu_clock;                // processor clock when the timed window action started

int trapcommand();  // docommand inside a trap frame: 1 when it returned, 0 when an error unwound to it
void docommand();   // reads one command and runs it
int safecall(CommandHandler handler);  // the handler inside a trap frame: 1 when it returned, 0 after an error
int lengthcheck(const char* end);      // errors "Name too long" for a word of cmdname longer than Namesize; its length
const char* comof(int n);              // the name of command table entry n, counting from 1 (null past the end)
void tophead(int flag);                // starts the list of help topics when flag is set
void copyfilename(std::string& buffer);  // the current level's name
int reading_datafile();                  // the current level reads the data set's own file
// The tree-view step that starts every window action: treemode cleared
// unless it is kept, and kept from now on; returns whether it was kept.
int block_treemode();
// A word that names no command may name a run file: cmdname + ".run" in the
// working directory, or in the run directory (cmdname then holds the path).
int runfile_here();
int runfile_rundir(const char* dir);

// ---------------------------------------------------------------------------
// Input levels (input_levels.cpp)
// ---------------------------------------------------------------------------

InputLevel* new_input_level();  // a level record that lives as long as the program
extern char argspace[2048];     // the argument texts of all open run-file levels, from the bottom up
extern char* argspace_free;     // the first free byte of argspace
extern std::string rundir;      // the run directory (`rdir`), ending with "/" once set
extern int reopen_ok;           // the next file opened as a level may already be open below it
extern int reopen_count;        // open levels found reading that same file
// Letters and "_-.+" map to themselves, other characters to 0 (readid).
extern const std::array<unsigned char, 256> idchars;

char* giveme_curproc_buf();  // the current level's buffer
int reading_from_screen();   // the current level reads a file that is a terminal
int izatty(FILE* f);         // f is given and is a terminal
// Macro state of the current level, for the macro language: its variable
// base, its line.
int giveme_highest_varname();
void a_touch_for_highest(int n);
void set_lovarnam(void* p);
void increase_filelines();
int giveme_fileline();

void base_input(const char* text);  // installs the text as the bottom level
void push_file_input();             // opens the file named in cmdname as the next level (not yet current)
void push_string_input();           // makes the prepared next level current, read from its start
void push_buffer_input();           // the same, read from the position the caller set
void open_runfile();                // opens the file named in cmdname as a run file, with the arguments that follow
// Reads one run-file argument word: up to a blank or ";", "^" read as a blank.
// Returns false when the argument list has ended (the ";" stays unread).
bool read_arg_word(std::string& word);
// Reads the arguments of a run file, recursion or jump into the next level's slots.
void read_run_arguments(InputLevel* next);
int normal_gtch();       // the plain character reader
void normal_ungtch();    // steps back one character in the current level
void getbuff();          // refills the current level when its buffer is used up
void next_input_line();  // refills the current level (or ends it)
// Background runs: an instruction file "execute_xol_N" left for the run is
// copied and run instead of quitting (1 when one is run).
int exec_background_file();
int reset_from_background();  // the same, unless this is a parallel task or resetting was refused

// Gives back a prepared next input level (its file, and the space of the
// arguments read into it) when an error unwinds out of the guard's scope
// before the level was entered. Guards the reading of a level's arguments.
class PreparedLevel {
 public:
  explicit PreparedLevel(InputLevel* next);
  ~PreparedLevel();
  PreparedLevel(const PreparedLevel&) = delete;
  PreparedLevel& operator=(const PreparedLevel&) = delete;

 private:
  InputLevel* next_;
  int unwinding_;  // errors already unwinding when the guard was made
};

// ---------------------------------------------------------------------------
// Output layer and log file (output.cpp)
// ---------------------------------------------------------------------------

extern int superecho;                 // lines typed at a console are copied to the log file (`echo [`)
extern char literal_quotes;           // quoted text keeps its line ends as written (`lquote`)
extern char allow_ascii_conversions;  // "&N" in quoted text stands for the character of code N
extern char quote_to_stderr;          // quoted text also goes to standard error
extern int atx;                       // column of the terminal cursor, for the back-spaces of quote

void spewchos(int c);              // appends a character, control characters as blanks
void spewln();                     // appends a line end
void spewend();                    // appends a terminator
void spewer();                     // emits the pending line (to the log file and the display buffer, as allowed)
void nln(int n);                   // n newln
void dotab(int n);                 // 2n blanks, emitted
void spum(std::string_view s);     // the text, indented, as a line
void fbuf_write();                 // the pending line to the log file only
const char* pending_line();        // the pending output text (terminated)
void clear_pending_line();         // empties the line and resets the number ring
const char* last_display_marks();  // the box marks of last_display_text, byte by byte
const char* ctostr(int c);         // the character between single quotes
// Writes control codes for the terminal (the bell, the wiping of a progress
// line) to standard error when that is a terminal; a file or a pipe there
// would only collect them.
void to_terminal(std::string_view codes);
// Writes text straight to the log file (standard error when none is open).
// A failed write closes the log file; the failure is reported by
// report_log_failure once the command has ended.
void write_to_log(std::string_view text);
void report_log_failure();    // errs with a failure of the log file found meanwhile, if any
void close_logfile_at_end();  // the program ends: the log file closed, a failure reported without unwinding

// ---------------------------------------------------------------------------
// Errors, warnings and unwinding (errors.cpp)
// ---------------------------------------------------------------------------

void numtreeerror(int n);  // errors when n is no tree in memory
void print_error_notes();  // prints, after an error's message, the lines of the error notes it unwinds through

// ---------------------------------------------------------------------------
// Memory arena (arena.cpp)
// ---------------------------------------------------------------------------

// The block of the arena (botram, memseg), its top (topram), and the two
// ends handed out: loseg grows up from minseg, hiseg down from maxeg.
extern char *botram, *memseg, *topram, *loseg, *hiseg;

// Lets the array taken last at the high end grow from oldn to newn elements (it moves down).
void* unihiralloc(void* array, long long oldn, long long newn, long long size);
void freelo();                      // the low end back to its floor
void freehi();                      // the high end back to its ceiling
void freeli();                      // both
void giveram(int* out);             // the arena's size in millions of bytes
uint64_t getTagLowSize(int level);  // bytes from the arena's floor to the low end of a lock level
void showram();                     // the report of mxram
void show_ram_use();                // its lines on what the memory holds
void reset_ram_measure();           // the peak of watch starts over from the memory in use

// ---------------------------------------------------------------------------
// Argument readers and shared helpers (readers.cpp)
// ---------------------------------------------------------------------------

// The lowest (highest) bit set in each byte; 8 (255) for none.
extern const std::array<unsigned char, 256> lobix;
extern const std::array<unsigned char, 256> hibix;

int gtnubrack();                                              // reads "[ N ]": N; -1 when no "[" follows
void isneg(int n, const char* what);                          // errors "Must give" what "number" when n is negative
void islarg(int n, int limit, const char* what);              // errors when n is limit or more
void chk_strlen(int len, int max, const char* what);          // errors when a text of what is longer than max
void makelower(char* s);                                      // lower case, in place
int absol(int n);                                             // the absolute value
char* strend(char* s);                                        // the end of a text
unsigned char* identb(int n, int first, unsigned char* dst);  // first, first + 1, ... in n bytes; past them
int* seti(int n, int v, int* dst);                            // n ints of value v; past them
int namdiff(const char* b, const char* a);                    // namediff(a, b)
// Prints in parentheses the names of the taxa at or below node of a tree, after the texts t1 to t4.
void termslist(const int* anc, int node, const char* t1 = nullptr, const char* t2 = nullptr, const char* t3 = nullptr,
               const char* t4 = nullptr);
int geforbis(FILE* f, int check);  // reads a 4-byte little-endian int; with check, errors at the end of the file

// ---------------------------------------------------------------------------
// Display buffer (display_buffer.cpp)
// ---------------------------------------------------------------------------

// The text area (bgilspace to gilend) and the start of each line in it
// (gilspace). Lines starlin to atlin - 1 are complete, line atlin is being
// written at xat; maxlines lines at most.
extern char* bgilspace;
extern char* gilend;
extern char** gilspace;
extern int maxlines, starlin, atlin;
extern char* xat;
extern int WINBUFSIZ;  // the complete lines held
extern int wrapdbuf;   // the area has wrapped (2: in the last append)
extern int starbufis;  // the first line of the current round, after the last wrap
// The console screen: its size, the lines shown and the scroll position.
extern int screen_size, screen_width, scrollpos, first_linout, last_linout, linsdone;

void reset_winbufsiz(int kb, int warn);     // a new display buffer of kb thousand bytes (warn: ask first)
int give_free_buffer_bytes();               // bytes free after the write position
int give_display_buffer_use();              // percent of the area in use (100 once wrapped)
int uncompressed_buffer_size(int quiet);    // bytes the held lines take written out (printed unless quiet)
int buflinlen(const char* line);            // the length of a held line written out
int txmatch(const char* s, const char* t);  // s begins with t, case ignored
void copygil(int delta);                    // scrolls the console view by delta lines
void linset_screen_size();                  // sets up the console screen and takes its size
void win_autoreset();                       // nothing to do for the window's buffer

// ---------------------------------------------------------------------------
// Progress, interrupts and time-outs (progress.cpp)
// ---------------------------------------------------------------------------

extern time_t lasttime;                       // the stopwatch of watch
extern time_t last_brk_chk, last_file_check;  // when interrupts and the control files were last polled
extern const char* progress_symbols[6];       // bar cell done, to do, spinner phases 1 to 4
extern const char* spinner_phase;             // the spinner symbol shown next
extern int record_progress_bar;               // background runs record the search status in the log file (`report [`)
extern int breakwarn;                         // length of the break warning, 0 = none
extern char breakwarntxt[255];                // the break warning (`break /`)
extern int a_key_is_ready;                    // the key kbhit found

// The last key pressed in the window (0 = none) and the sleep of the
// progress and interrupt code; replaceable so that tests need not wait.
extern int (*progress_last_key)();
extern void (*progress_sleep)(unsigned seconds);

int keyvalence(int key);     // a window key as the console code of the same key
void forget_keys_pressed();  // the key kept by kbhit and the window's last key are dropped
// Console key reading: there is no console in the window program.
int getdach();
void prepare_query();
void set_getkey();
const char* sectimestring();     // the seconds since the command started, "%.2f"
void please_set_startime();      // the running command starts now
int sure_you_want_to_advance();  // asks whether to end the running search and move on; 1 yes

// ---------------------------------------------------------------------------
// Goto and labels (goto_labels.cpp)
// ---------------------------------------------------------------------------

extern std::string goto_default_file;  // the file of jumps that name only a label
extern int goto_default_set;           // a default target file is set
extern std::string errgoto_file;       // target of the jump taken after an error or break
extern std::string errgoto_label;      // its label (at most 124 characters)
extern int errgoto_level;              // input level at which that target was armed; -1 = none
extern int pending_goto;               // an error or break fired the target; the command loop jumps next
void gotolabel();                      // the jump, silent
void call_do_goto();                   // the same
int trapgoto();                        // the jump inside a trap frame: 1 when it was taken, 0 after an error

// ---------------------------------------------------------------------------
// Table printers (tables.cpp)
// ---------------------------------------------------------------------------

int printable_default_floats(int first, int end, const double* values);   // printable_default for floats
int printable_optional_floats(int first, int end, const double* values);  // printable_optional for floats

// ---------------------------------------------------------------------------
// Typo-tolerant name matching (typo_matching.cpp)
// ---------------------------------------------------------------------------

char* cut_on_underscs(char* name);  // cuts the name at "____" after its first character; the cut or null
// Alignment cost of two sequences of state sets (elements match when they
// share a state); with trace, half the gap columns.
int needwunsch_sets_cost(const uint32_t* a, int la, const uint32_t* b, int lb, int trace, int sub, int open, int ext);
void set_typolimit();  // typolimit: the entry "zzz" of the command table
