// The command interpreter core: command loop and table, input levels and
// readers, output layer and display buffer, errors and the memory arena.
// This header is the whole face of the core for the rest of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// ---------------------------------------------------------------------------
// Type-safe formatting with printf-style formats (format.cpp)
// ---------------------------------------------------------------------------

// One argument of a printf-style format; any integer, floating value or text.
struct FmtArg {
  enum Kind { Int, Uint, Dbl, Str } kind;
  long long i = 0;
  unsigned long long u = 0;
  double d = 0;
  std::string s;
  template <class T>
    requires std::is_integral_v<T>
  FmtArg(T v) {
    if constexpr (std::is_signed_v<T>) {
      kind = Int;
      i = v;
    } else {
      kind = Uint;
      u = v;
    }
  }
  FmtArg(double v) : kind(Dbl), d(v) {}
  FmtArg(float v) : kind(Dbl), d(v) {}
  FmtArg(const char* v) : kind(Str), s(v ? v : "(null)") {}
  FmtArg(char* v) : kind(Str), s(v ? v : "(null)") {}
  FmtArg(const std::string& v) : kind(Str), s(v) {}
  FmtArg(std::string_view v) : kind(Str), s(v) {}
};

// Formats with the printf rules; every conversion takes the next argument and
// converts it to the type the conversion asks for. Missing arguments print as
// nothing (texts) or 0 (numbers); extra arguments are ignored.
std::string vfmt(const char* format, const std::vector<FmtArg>& args);
template <class... A>
std::string fmt(const char* format, const A&... a) {
  return vfmt(format, std::vector<FmtArg>{FmtArg(a)...});
}

// ---------------------------------------------------------------------------
// Window operations (provided by the window program, or by the headless one)
// ---------------------------------------------------------------------------

// The operations of the window class through which the interpreter updates
// the window, and the exported window functions that it calls. The window
// program and the headless program each supply an implementation.
class XolAppWindowClass {
 public:
  virtual ~XolAppWindowClass() = default;
  // The eight class operations.
  virtual int getKeyPressed() = 0;
  virtual void refresh() = 0;
  virtual void dialog(const char* title, const char* text, int buttons, int mode) = 0;
  virtual void updateBufferSearches() = 0;
  virtual void updateBuffer(const char* text) = 0;
  virtual void clearBuffer() = 0;
  virtual int isEmptyBuffer() = 0;
  virtual int countBufferLines() = 0;
  // Exported window functions.
  virtual void msgBoxOK(const char* title, const char* text) = 0;
  virtual int messageBox(const char* title, const char* text, int flags) = 0;
  virtual void loopPending() = 0;
  virtual void grayMenus() = 0;
  virtual void enableTools(int on) = 0;
  virtual void allowWindowInTheBack() = 0;
  virtual void resetAutorunTypedMenu() = 0;
  virtual void destroy() = 0;  // saves history and settings, before the process ends
  virtual void bigIcon(int welcome) = 0;
  virtual void backFromTreeViewing() = 0;
};
extern XolAppWindowClass* gtkAppWindowGlobal;

// Thin wrappers under the names the interpreter uses (no-ops without a window).
void MsgBox_OK(void* parent, const char* title, const char* text);
int GTK_Message_Box(const char* title, const char* text, int flags);
void gtkLoopPending();
void gtkGray_menus();
void enable_tools(int on);
void allow_window_in_the_back();
void reset_autorun_typed_menu();
void xol_app_window_destroy();
void do_big_xol_icon(int flag);
void back_from_tree_viewing();
void gtk_view_buffer_refresh();

// ---------------------------------------------------------------------------
// Hooks: what the core calls in the folders above it (hooks.cpp)
// ---------------------------------------------------------------------------
//
// The core needs nothing of the other folders. Where it must act on their
// state it calls a hook: either an event that every folder may answer (a
// HookList, answers run in the order they were added), or a single answer
// that one folder gives. Every hook starts with the answer of a program that
// lacks that folder; each folder fills in its hooks when the program starts.

using CommandHandler = void (*)();  // a command's handler: reads its options, does its work

// The answers to one event, run in the order they were added.
class HookList {
 public:
  using Fn = void (*)();
  void add(Fn fn) { fns_.push_back(fn); }
  void run() const {
    for (Fn fn : fns_) fn();
  }

 private:
  std::vector<Fn> fns_;
};

extern HookList on_startup;        // once, when the interpreter starts (after the core's own start)
extern HookList on_command_start;  // before each command of the command loop
extern HookList on_command_end;    // after each command, also each command of a nested loop
extern HookList on_command_done;   // after each command of the command loop, once it is timed
extern HookList on_error_message;  // an error is about to be printed
extern HookList on_abandon;        // an error, a refused warning or an interrupt abandons the command
extern HookList on_error_reset;    // each folder's share of the reset after an error
extern HookList on_quit;           // the program is about to end

// The kinds of items that lists in commands name.
enum class ItemKind { Tree, VaultTree, Taxon, Character, Block, Host, Other };

// The groups of one kind of item that lists name in braces.
struct ItemGroups {
  int count = 0;                       // 0: the kind has no groups
  const char* name_kind = "group";     // what messages call a group of the kind
  const char* (*name)(int g) = nullptr;  // null when group g is not defined
  bool (*member)(int item, int g) = nullptr;
  int items = 0x7fffffff;              // items at or above this belong to no group
};

// The loaded data set (data/).
struct DataHooks {
  bool (*loaded)() = [] { return false; };
  int (*taxa)() = [] { return 0; };
  int (*characters)() = [] { return 0; };
  const char* (*name)() = [] { return ""; };  // the data set's name (its input file)
  // Taxon names: the table (null when none) and whether output uses them.
  char** (*taxon_names)() = [] { return static_cast<char**>(nullptr); };
  bool (*taxon_names_on)() = [] { return false; };
  // Where the name of a taxon read in blocks is cut (-1: not cut), and where
  // the last name measured by the readers was cut (-1: not cut).
  int (*taxon_name_cut)(int taxon) = [](int) { return -1; };
  int (*last_name_cut)() = [] { return -1; };
  // Character names when output uses them (else null), and the state names
  // of one character (null when none).
  char** (*character_names)() = [] { return static_cast<char**>(nullptr); };
  char** (*state_names)(int c) = [](int) { return static_cast<char**>(nullptr); };
  int (*character_type)(int c) = [](int) { return 0; };
  bool (*character_active)(int c) = [](int) { return false; };
  int (*character_block)(int c) = [](int) { return 0; };
  uint32_t (*cell)(int taxon, int c) = [](int, int) { return 0u; };
  int (*continuous_characters)() = [] { return 0; };  // the leading continuous characters
  bool (*implied_weighting)() = [] { return false; };
  int (*blocks)() = [] { return 0; };
  const char* (*block_name)(int b) = [](int) { return static_cast<const char*>(nullptr); };
  int* (*taxon_marks)() = [] { return static_cast<int*>(nullptr); };  // per-taxon marks of references
  // Discards the data set (mxram with data loaded).
  void (*discard)() = [] {};
  // Prints the lines of `mxram` that tell what the data set's memory holds.
  void (*report_ram_use)() = [] {};
  // Undoes the permutation of the data in force.
  void (*unpermute)() = [] {};
  // The readers of other programs' files that `procedure` starts: aligned
  // FASTA (N: length to equalise to, 0 none) and NEXUS files opened as the
  // current input level, and the Newick file named next in the input.
  void (*read_fasta)(int N) = [](int) {};
  void (*read_nexus)() = [] {};
  void (*read_newick)() = [] {};
};
extern DataHooks data_hooks;

// The tree store (trees/).
struct TreeHooks {
  int (*in_memory)() = [] { return 0; };
  int (*limit)() = [] { return 0; };
  const int* (*tree)(int n) = [](int) { return static_cast<const int*>(nullptr); };
  // The window's selection of trees, taxa or characters (null when none).
  const int* (*selection)(ItemKind kind) = [](ItemKind) { return static_cast<const int*>(nullptr); };
  void (*autosave)() = [] {};  // saves the trees when the auto-save interval is over
  int (*vault_size)() = [] { return 0; };  // trees the vault holds room for (0: no vault)
};
extern TreeHooks tree_hooks;

// The groups of items of each kind, filled in by the folders that keep them.
extern ItemGroups (*item_groups[static_cast<int>(ItemKind::Other) + 1])();

// Searches (search/).
struct SearchHooks {
  void (*before_command)(CommandHandler handler, int c) = [](CommandHandler, int) {};  // precheck
  int (*recursion_level)() = [] { return 0; };  // depth of recursive sectorial searches
  void (*refuse_while_resampling)() = [] {};
  void (*read_seed_step)() = [] {};  // reads the seed increase per replication
};
extern SearchHooks search_hooks;

// The macro language (macro/).
struct MacroHooks {
  bool (*on)() = [] { return false; };
  void (*turn_on)() = [] {};
  void (*error_line)(int nested) = [](int) {};  // prints the place of an error in a macro
  void (*stop_loops)() = [] {};
  // The macro reader's own reading position, kept in step with the core's.
  void (*set_getnext)(char* p) = [](char*) {};
  char* (*getnext)() = [] { return static_cast<char*>(nullptr); };
  // Loops and variables that each input level keeps.
  int (*loop_level)() = [] { return -1; };
  int (*var_base)() = [] { return 0; };
  void (*set_var_base)(int base) = [](int) {};
  void (*set_loop_base)(int loop, int base) = [](int, int) {};
  void* (*var_mark)() = [] { return static_cast<void*>(nullptr); };
  int (*highest_var)() = [] { return 0; };
  void (*set_highest_var)(int n) = [](int) {};
  void (*close_file_vars)(void* mark) = [](void*) {};
  void (*skip_nexus)() = [] {};  // a NEXUS file starts: skip what macros must not see
  // Table values go to the macro array chosen for tables instead of being printed.
  bool (*takes_tables)() = [] { return false; };
  void (*store_int_table)(int n, const int* values) = [](int, const int*) {};
  void (*store_float_table)(int n, const double* values) = [](int, const double*) {};
  void (*set_float_format)(int decimals) = [](int) {};
};
extern MacroHooks macro_hooks;

// C scripts (pico/).
struct PicoHooks {
  bool (*running)() = [] { return false; };
  // A running script's list of trees, taxa or characters (null when none).
  const unsigned char* (*item_list)(ItemKind kind) = [](ItemKind) {
    return static_cast<const unsigned char*>(nullptr);
  };
  // Table values are also copied for a running script.
  bool (*takes_tables)() = [] { return false; };
  void (*store_int_table)(int n, const int* values) = [](int, const int*) {};
  void (*store_float_table)(int n, const double* values) = [](int, const double*) {};
};
extern PicoHooks pico_hooks;

// Parallel runs (parallel/).
struct ParallelHooks {
  void (*task_start)() = [] {};           // a task receives its data and settings
  void (*task_next_command)() = [] {};    // before each command of a task
  bool (*task_killed)() = [] { return false; };  // the master ends this task
  bool (*interrupt_waiting)() = [] { return false; };  // takes a pending interrupt from the master
  bool (*searches_forbidden)() = [] { return false; };
  bool (*seeking_tag)() = [] { return false; };
  void (*go_to_tag)() = [] {};
  void (*rewind_interrupted)() = [] {};   // an interrupt came while instructions were rewound
  bool (*rewinding)() = [] { return false; };  // takes the rewind mark: the error only rewinds
  void (*error_in_background)() = [] {};  // a background run stops at an error
  void (*ram_error)() = [] {};            // out of memory while a task receives its data
  void (*refuse_in_task)() = [] {};       // not_in_slave
  void (*leave_parallel_mode)() = [] {};
  void (*command_memory_freed)() = [] {};  // a command's scratch memory was given back
  void (*pause_jobs)(bool pause) = [](bool) {};  // holds (or lets go) the running parallel jobs
  int (*host_named)(const std::string& word) = [](const std::string&) { return -2; };  // -2: none
};
extern ParallelHooks parallel_hooks;

// Other single answers.
struct OtherHooks {
  void (*command_help)() = [] {};                    // help of the command just read (help/)
  void (*table_precision_changed)(int decimals) = [](int) {};  // (compare/)
  // The landmark workers read search memory: the arena tells before it gives
  // back memory (tag null: the whole arena), and before every allocation.
  void (*arena_releasing)(const unsigned* tag) = [](const unsigned*) {};
  void (*arena_taking)() = [] {};
  bool (*packed_for_likelihood)() = [] { return false; };  // the optimisation memory holds likelihood data
  // Character complexes (links/): their number, brought up to date, and the
  // complex of a character (-1 none).
  int (*complexes)() = [] { return 0; };
  int (*complex_of)(int c) = [](int) { return -1; };
};
extern OtherHooks other_hooks;

// Modes of the interpreter that the core switches itself and the folders
// above set: the core owns them (hooks.cpp).
extern int iamslave;           // the program runs as a task of a parallel job
extern int jaking;             // resampling or a nested run: no progress reports, errors shown anyway
extern int doing_a_search;     // a search runs: interrupts and time-outs stop it at its next checkpoint
extern int macroswapping;      // inside macro move iterations: counts the input levels opened since
extern int ignore_quotes;      // the readers leave quoted text alone
extern int ignore_dollars;     // macro expansion suspended while a file is searched for a label
extern int reading_literal_file;  // a file read literally ends its level at its end
extern int disallowing;        // a label search runs: commands that would change data are refused
extern int taxa_read_in_tree;  // taxa read so far in the tree being read as text

// ---------------------------------------------------------------------------
// Command loop and command table (command_loop.cpp)
// ---------------------------------------------------------------------------

// One record of the command table: the command word, its handler, whether
// `watch` times it, and its help-topic bits.
struct CommandEntry {
  const char* name;
  CommandHandler handler;
  uint32_t timed;
  uint32_t topics;
};

// The command table, which the program installs before the first command
// (set_command_table); it ends with a null name. The order is part of the
// command language: a word is matched against the entries in this order.
extern CommandEntry* comtable;
extern int comtable_size;  // entries before the null one
void set_command_table(CommandEntry* table, int size);
extern const CommandEntry runfile_entry;  // stands for a ".run" file named as a command
void notyetcom();  // the handler of every command whose subsystem is not built yet

constexpr int CMDNAME_SIZE = 2048;
extern char cmdname[CMDNAME_SIZE];
extern const char* current_command;
extern std::string cmdprompt;
extern int go_on, getting_cmd, typolimit;
extern char timeit, timemenus, menuing;
extern time_t startime;
extern int menuing_level;
extern long long maxramused, maxram_so_far;
extern int measure_RAM;
extern int gtkXol_noerrors, caught_an_error, searching_text;
extern int keep_treemode, treemode;
extern int is_typed_menu;
extern int interpreter_started;
extern int Namesize;
extern unsigned admit_typos;  // typo matching allowed; also the lock tag of its matrix
extern int admit_inner_typos;
extern int process_exit_status;  // status with which the quit commands end the process
extern clock_t menu_clock;
extern std::string dabinname;  // the program's executable name

extern unsigned char tmems[65536];
extern unsigned char lobix[256];
extern unsigned char hibix[256];
extern unsigned char idchars[256];

void gtkXol(const char* text);
void xolpivot(const char* text);
int trapcommand();
void docommand();
int safecall(CommandHandler handler);
int rdcmd();
int lengthcheck(const char* end);
int cmdnamediff(const char* text);
int optcomp(const char* text);
void set_go_on();
void menuoff();
void notime();
const char* comof(int n);
int time_for_needwun();
void randinit();
void timeset(time_t* t);
long lapsed(time_t t);
char* eos(char* text);
char* wstr(int width, char* buffer);
void tophead(int flag);
void copyfilename(std::string& buffer);
int reading_datafile();
int block_treemode();
void echoit(const char* name, const char* prefix);
void haltcom();
int runfile_here();
int runfile_rundir(const char* dir);

// ---------------------------------------------------------------------------
// Input levels (input_levels.cpp)
// ---------------------------------------------------------------------------

constexpr int LEVEL_BUF = 4128;   // text of a level; file blocks are 4096
constexpr int MAX_RUNARGS = 32;

struct InputLevel {
  FILE* source = nullptr;
  int terminal = 0;
  int ended = 0;
  int runfile = 0;
  int nargs = 0;
  char* resume = nullptr;
  char* args[MAX_RUNARGS + 1] = {};
  char buf[LEVEL_BUF + 16] = {};  // room for the end marker after the longest text
  std::string name;
  int atloop = -1;
  int atvar = 0;
  int saved_addatvar = 0;
  int highest = 0;
  void* lovarnam = nullptr;
  int line = 1;
  // State of the C-script runner kept per level (handle_variable_status).
  int pico_ints[4] = {};
  void* pico_ptr = nullptr;
};

extern std::vector<InputLevel*> procnest;  // maxnest + 1 levels; 0 is the bottom
InputLevel* new_input_level();             // a level record that lives as long as the program
extern InputLevel* curproc;
extern int maxnest;
extern char* getnext;
extern int (*gtch)();
extern void (*ungtch)();
extern char argspace[2048];
extern char* argspace_free;
extern std::string rundir;
extern int reopen_ok, reopen_count;
extern int inbground, parsing_args, my_linux_ID;
extern int ignore_eof_msg, reading_nexus_file;

int curlevel();  // index of curproc in procnest
int giveme_curproc_level();
const char* giveme_curproc_name();
const char* current_input_name();
char* giveme_curproc_buf();
FILE* current_input();
int numargs();
int give_narg();
const char* give_runarg(int i);
int end_of_file();
int end_of_input();
int reading_screen();
int reading_from_screen();
int izatty(FILE* f);
void setgetnext(char* p);
char* giveme_getnext();
int giveme_atvar();
void set_this_atvar(int n);
int giveme_highest_varname();
void a_touch_for_highest(int n);
void switch_curproc_highest(int n);
void change_highest(int n);
void set_lovarnam(void* p);
void* giveme_lovarnam();
void increase_filelines();
int giveme_fileline();

void base_input(const char* text);
void push_file_input();
void push_string_input();
void push_buffer_input();
void newproc();
void open_runfile();
// Reads one run-file argument word: up to a blank or ";", "^" read as a blank.
// Returns false when the argument list has ended (the ";" stays unread).
bool read_arg_word(std::string& word);
// Reads the arguments of a run file, recursion or jump into the next level's slots.
void read_run_arguments(InputLevel* next);
void recurse_input();
void tmp_input(const char* text, void* context);
void auto_local_parser(const char* text);
void closeproc();
void closetmpproc();
void check_eof();

int normal_gtch();
void normal_ungtch();
char* macrogetbuff();
void getbuff();
void next_input_line();
void rdstring();
int readid();
int istrueslash(int skip);
void stripe_comments_out(char* text);

int exec_background_file();
int reset_from_background();
int will_not_reset_from_background();

void procedurecom();
void runcom();
void rdircom();
void mxproccom();
void bgroundcom();

// ---------------------------------------------------------------------------
// Output layer and log file (output.cpp)
// ---------------------------------------------------------------------------

constexpr int OUTLINE_SIZE = 2048;
extern FILE* logfile;
extern FILE* trulogfile;
extern std::string logfilename;
extern unsigned char silent, tmpsilent;
extern char report_status, breakable, mybeep, warning, myecho, nakedtree;
extern int superecho, narrow_tree;
extern char literal_quotes, allow_ascii_conversions, quote_to_stderr;
extern int doing_quotes, atx;
extern int autosvg;
extern std::string autosvg_file;
extern int max_namesize_on_output;
extern std::string junkstr;  // scratch text for composed messages

// Appending to the pending line (no emission).
void tojoin(std::string_view s);
void tospew(std::string_view s);
void spewch(int c);
void spewchos(int c);
void spewln();
void spewend();
void spewspx(int n);
// Emitting.
void spewjn();
void spewout();
void spewer();
void newln();
void nln(int n);
void dotab(int n);
void domany(int n, int c);
void spum(std::string_view s);
void joiname(const char* name);
void noisy();
void fbuf_flush();
void fbuf_write();
void no_silent_screen();
const char* pending_line();  // the pending output text (terminated)
void clear_pending_line();   // empties the line and resets the number ring
// The text handed to the display by the last emission (for the headless window).
const char* last_display_text();

// Number formatters: results live in the number ring until the next emission.
const char* intvert(long long v);
const char* wintvert(int width, long long v);
const char* floatvert(int width, int decimals, double v);
const char* charvert(int c);
const char* ctostr(int c);
void reset_intvert();
// Prints a byte count as "%.2f Mbytes" (or whole Mbytes above 1e9 bytes).
void writembytes(uint64_t bytes, int newline);
int onoff(char* sw, const char* label);

namespace outdetail {
inline std::string_view piece(std::string_view s) { return s; }
inline std::string_view piece(const char* s) { return s ? std::string_view(s) : std::string_view(); }
inline std::string_view piece(char* s) { return s ? std::string_view(s) : std::string_view(); }
inline std::string_view piece(const std::string& s) { return s; }
template <class T>
  requires std::is_integral_v<T>
std::string_view piece(T v) { return intvert(static_cast<long long>(v)); }
}  // namespace outdetail

// Appends each text, then emits the line without adding a line end.
template <class... A>
void joinem(const A&... a) {
  (tojoin(outdetail::piece(a)), ...);
  spewjn();
}
// Appends each text followed by a blank, ends the line and emits it.
template <class... A>
void spewem(const A&... a) {
  (tospew(outdetail::piece(a)), ...);
  spewout();
}
// Formats with the printf rules, ends the line and emits it.
void myp_text(const std::string& text);
template <class... A>
void myp(const char* format, const A&... a) {
  myp_text(fmt(format, a...));
}

void silentcom();
void beepcom();
void warncom();
void echocom();
void nakedcom();
void logcom();
void cdircom();
void quotecom();
void lquotecom();
void screencom();

// ---------------------------------------------------------------------------
// Errors, warnings and unwinding (errors.cpp)
// ---------------------------------------------------------------------------

// The one exception type of the interpreter: an error that unwinds to the
// innermost trap frame. The message has been printed before it is thrown.
struct XolError {};

// A trap frame: installed by safecall, trapcommand, trapgoto and C scripts.
extern int trap_depth;  // number of trap frames installed (0 = none)
extern int errors_caught;  // errors since the program started

[[noreturn]] void errmsg_pieces(const std::vector<std::string>& pieces);
template <class... A>
[[noreturn]] void errmsg(const A&... a) {
  errmsg_pieces(std::vector<std::string>{std::string(outdetail::piece(a))...});
}
template <class... A>
[[noreturn]] void myerr(const char* format, const A&... a) {
  errmsg_pieces({fmt(format, a...)});
}
void warnem_pieces(const std::vector<std::string>& pieces);
template <class... A>
void warnem(const A&... a) {
  warnem_pieces(std::vector<std::string>{std::string(outdetail::piece(a))...});
}
template <class... A>
void mywarn(const char* format, const A&... a) {
  warnem_pieces({fmt(format, a...)});
}
void inpurge();
[[noreturn]] void errtrap();
// Puts the interpreter back as an error would, without unwinding: the input
// levels closed, and what a command left half-way reset by the core and by
// every folder's own hooks (test fixtures use it between tests).
void reset_interpreter();
void ask(const char* text);
[[noreturn]] void errarg(int c);
int notreeerror();
void nodaterror(const char* what);
void numtreeerror(int n);
int fullerr();
void slow_warn();

// Keeps a setting for the life of the guard (optionally giving it a new
// value) and puts the old value back when the guard goes, also when an error
// unwinds through it.
template <class T>
class Keep {
 public:
  explicit Keep(T& setting) : setting_(setting), saved_(setting) {}
  template <class V>
  Keep(T& setting, V value) : Keep(setting) {
    setting_ = static_cast<T>(value);
  }
  ~Keep() { setting_ = saved_; }
  Keep(const Keep&) = delete;
  Keep& operator=(const Keep&) = delete;

 private:
  T& setting_;
  const T saved_;
};

// Runs body inside a trap frame; returns 1 when it returned, 0 when an error
// unwound to it.
template <class F>
int with_trap_frame(F&& body) {
  ++trap_depth;
  try {
    body();
  } catch (const XolError&) {
    --trap_depth;
    return 0;
  }
  --trap_depth;
  return 1;
}

// ---------------------------------------------------------------------------
// Memory arena (arena.cpp)
// ---------------------------------------------------------------------------

struct ArenaLock {
  unsigned* tag;
  char* low;
  char* high;
};
constexpr int MAX_RAMLOCKS = 50;

extern uint64_t Minram;
extern char *botram, *memseg, *topram, *minseg, *maxeg, *loseg, *hiseg;
extern ArenaLock ramlocks[MAX_RAMLOCKS + 1];
extern int numramlocks;
extern int autoset_ram, allow_extra_sch_mem;
extern double ram_x_proportion;

void* loram(uint64_t n);
void* zloram(uint64_t n);
void* fulloram(uint64_t n);
void* safloram(uint64_t n);
void* hiram(uint64_t n);
void* zhiram(uint64_t n);
void** loray(long long rows, long long n, long long size);
void** zloray(long long rows, long long n, long long size);
void** hiray(long long rows, long long n, long long size);
void* uniloralloc(void* array, long long oldn, long long newn, long long size);
void* unihiralloc(void* array, long long oldn, long long newn, long long size);
void** locraso(void** matrix, long long oldrows, long long newrows, long long n, long long size);
void** loralloc(void** matrix, long long rows, long long oldn, long long newn, long long size);
template <class T>
T* loram_of(uint64_t count) { return static_cast<T*>(loram(count * sizeof(T))); }
template <class T>
T* zloram_of(uint64_t count) { return static_cast<T*>(zloram(count * sizeof(T))); }
template <class T>
T* hiram_of(uint64_t count) { return static_cast<T*>(hiram(count * sizeof(T))); }

// Gives back, when it goes, what was taken from one end of the arena during
// its life, also when an error unwinds through it. Memory that a lock made
// permanent meanwhile (or that an error already gave back) is left alone.
class ArenaMark {
 public:
  enum End { Low, High };
  explicit ArenaMark(End end = Low);
  ~ArenaMark();
  ArenaMark(const ArenaMark&) = delete;
  ArenaMark& operator=(const ArenaMark&) = delete;
  // Takes count elements (at least one) from the guarded end.
  template <class T>
  T* take(long long count) {
    const uint64_t n = static_cast<uint64_t>(count > 0 ? count : 1) * sizeof(T);
    return static_cast<T*>(end_ == Low ? loram(n) : hiram(n));
  }
  char* mark() const { return mark_; }  // the end as it was when the guard was made

 private:
  End end_;
  char* mark_;
};

char* losegis();
char* lomark();
char* hisegis();
char* himark();
void loset(void* mark);
void hiset(void* mark);
void freelo();
void freehi();
void freeli();
void ram_refresh();
uint64_t vailram();
uint64_t used_ram();
void giveram(int* out);
char* giveme_protralo(int level);
uint64_t getTagLowSize(int level);
int giveramperc();
void lockram(unsigned* tag);
void wipetag(unsigned* tag);
void freelock(unsigned* tag);
void ramset();
void ram_autoreset(uint64_t size);
void showram();
void show_ram_use();
// The lock tags that the memory report of mxram names; each owner names its
// tag when the program starts.
enum class LockRole { DataOnly, Data, CharacterNames, Constraints, Optimisation, Search, Count };
void name_lock_tag(LockRole role, unsigned* tag);
// The lock level that the role's owner holds now (0: none).
unsigned lock_level(LockRole role);
void reset_ram_measure();
[[noreturn]] void ramerr();
void ramreset();  // the mxram command

// ---------------------------------------------------------------------------
// Argument readers and shared helpers (readers.cpp)
// ---------------------------------------------------------------------------

int peep();
int gtnb();
int gotc(int c);
void gott(int c);
int gtnu();
double gtdouble();
int gtnubrack();
int rdfilename();
int getdastr();

void isatree(int n);
void isatax(int n);
void isachar(int n);
void isanod(int n, int t);
void isneg(int n, const char* what);
void islarg(int n, int limit, const char* what);
void chk_strlen(int len, int max, const char* what);

void makelower(char* s);
int absol(int n);
void chigra(int* a, int* b);
char* strend(char* s);
int strlength(const char* s);
char* namov(const char* src, char* dst);
unsigned char* setb(int n, int v, unsigned char* dst);
unsigned char* identb(int n, int first, unsigned char* dst);
int* seti(int n, int v, int* dst);
int* movi(int n, const int* src, int* dst);
int flobix(uint32_t w);
int fhibix(uint32_t w);
int fmems(uint32_t w);
int namecomp(const char* a, const char* b);
int namtrun(const char* a, const char* b);
int namediff(const char* a, const char* b);
int namdiff(const char* b, const char* a);
int find_isinstring_all_low(const char* s, const char* t);
int brevcomp(const char* typed, const char* name);
const char* gimetrunc(const char* name);
void gimetax(int i);
void termslist(const int* anc, int node, const char* t1 = nullptr, const char* t2 = nullptr,
               const char* t3 = nullptr, const char* t4 = nullptr);
int numstrilen(const unsigned char* mask, int n);
char* copynumstri(const unsigned char* mask, int n, char* dst);
int geforbis(FILE* f, int check);
void mysorter(const double* values, int* order, int n);

// ---------------------------------------------------------------------------
// Display buffer (display_buffer.cpp)
// ---------------------------------------------------------------------------

extern char* bgilspace;
extern char* gilend;
extern char** gilspace;
extern int maxlines, starlin, atlin, WINBUFSIZ, wrapdbuf, starbufis;
extern char* xat;
extern char* extra_content;
extern int pressbuff;
extern int screen_size, screen_width, scrollpos, first_linout, last_linout, linsdone;

void initialize_winbufsiz(int kb);
void reset_winbufsiz(int kb, int warn);
void clear_text_buffer();
void spewtogil(const char* text);
char* all_buffer_string();
void set_buffer_back();
char* giveme_one_line(int i);
int give_total_lines();
int give_display_buffer_size();
int give_free_buffer_bytes();
int give_display_buffer_use();
int uncompressed_buffer_size(int quiet);
int buflinlen(const char* line);
int txmatch(const char* s, const char* t);
void copygil(int delta);
void linset_screen_size();
void update_screen();
void win_autoreset();

void txtsizecom();
void svtxtcom();
void clscom();
void vversioncom();
void systemcom();

// ---------------------------------------------------------------------------
// Scope lists (scope_lists.cpp)
// ---------------------------------------------------------------------------

// A scope list is one signed byte per item number: 0 not listed, 1 listed,
// -1 listed after a minus sign.
extern int scopis[2];       // the low and high end of the range getscope read last
extern int read_multitaxa;  // rdtax: 0 one taxon, 2 taxon groups, else taxa marked in ladd
extern int use_menuscopes;  // lists come from the window's selection

// Reads a list of items first to end - 1 of the kind named by kind ("tree",
// "taxon", "character", "block", "host", ...) into mask; names holds end name
// pointers (null entries skipped), or is null when the items have no names.
// Returns 0 when no item was given.
int read_scope(signed char* mask, int first, int end, const char* kind, const char* const* names);
void getscope(int lo, int hi, const char* what);
// Reads the data block after "@": a number or a block's name (with typo
// questions when they are on); errors past the last block.
int read_block_ref();
int rdtax();
void chkgroupnum(int n, const char* what);
void chktreenum(int n);
void chk_large_block(int n);
int issatisf(int op, double a, double b, double x);

// Whether node i of a parent-array tree is the given node or lies below it;
// the walk is bounded, so a damaged array cannot make it loop.
bool is_below(const int* tree, int i, int node);

// ---------------------------------------------------------------------------
// Progress, interrupts and time-outs (progress.cpp)
// ---------------------------------------------------------------------------

extern int userstop;  // stop the running search: 1 user break, 2 tree buffer full, 3 time out
extern int mytimeout;  // search time-out in seconds, 0 = none
extern int ranseed;
extern int doing_user_progress;  // a macro script shows its own progress
extern time_t lasttime;  // the stopwatch of watch
extern time_t last_brk_chk, last_report, last_file_check;
extern int last_perc;
extern const char* progress_symbols[6];  // bar cell done, to do, spinner phases 1 to 4
extern const char* spinner_phase;
extern int graph_report_mode, record_progress_bar;
extern int xreport_status_time, xreport_status_reps, xreport_status_trees;
extern int report_ss_type;
extern int breakwarn;  // length of the break warning, 0 = none
extern char breakwarntxt[255];
extern char pausing;
extern int a_key_is_ready;
extern int base_landrandseed, randomize_outgroup, xrandom_addseq, quick_randomization;

// The clock, the last key pressed in the window (0 = none) and the sleep of
// the progress and interrupt code; replaceable so that tests need not wait.
extern time_t (*progress_now)();
extern int (*progress_last_key)();
extern void (*progress_sleep)(unsigned seconds);
// Text-view operations that the window program installs: delete the last
// line of the text view (the progress line), and give the keyboard focus back
// to the main text widget. Unset without a text view.
extern void (*view_delete_last_line)();
extern void (*view_focus_main_text)();

int dildit(long long done, long long total, const char* label);
void intrupt(int kind);
void erdil();
void erdil_forgood();
void refresh_report();
void set_progress_bar_type(int c);
int kbhit();
int mygetdach();
int keyvalence(int key);
int getdach();
void prepare_query();
void set_getkey();
const char* timestring();
const char* sectimestring();
void please_set_startime();
void set_inittime();
int timeisout();
int sure_you_want_stop();
int sure_you_want_to_advance();
void set_buffer_in_tag();
int get_time_string(int def);

void breakcom();
void watchcom();
void reportcom();
void pausecom();
void rseedcom();
void timeoutcom();

// ---------------------------------------------------------------------------
// Goto and labels (goto_labels.cpp)
// ---------------------------------------------------------------------------

extern std::string goto_default_file;  // the file of jumps that name only a label
extern int goto_default_set;
extern std::string errgoto_file;   // target of the jump taken after an error or break
extern std::string errgoto_label;  // its label (at most 124 characters)
extern int errgoto_level;  // input level at which that target was armed; -1 = none
extern int pending_goto;   // an error or break fired the target; the command loop jumps next
void do_goto(int verbose);
void gotolabel();
void call_do_goto();
int trapgoto();

// ---------------------------------------------------------------------------
// Nested command loops (nested_loops.cpp)
// ---------------------------------------------------------------------------

// Command texts run by the nested loops end with this character.
constexpr char NESTED_TEXT_END = '\1';

// What a nested loop does with a command word that matches no command.
enum class Unmatched { Error, Stop, Skip };
// How a nested loop treats the resampling flag while its commands run.
enum class Jak { SetIfClear, SetAlways, Untouched };

// How one kind of nested loop differs from the others: its level name,
// silence, the state it keeps and how it ends.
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

// The settings a nested loop found when it started.
struct LoopEntry {
  int jaking;
  unsigned char silent;
  int mytimeout;
  char report_status;
  time_t startime;
};

// The skeleton of every nested loop: opens the text as the next input level,
// runs its commands until the end marker and restores the settings it
// changed. Errors unwind through it.
LoopEntry run_nested(const LoopStyle& style, std::string_view text);
// Stops the search when the time-out has passed since the calling command
// started, or when a parallel task's master forbade further searches.
void nested_timeout_check(time_t started);
// The loop of the commands that resample and qnelsen repeat.
void fake_cmd_loop(const char* text);

// ---------------------------------------------------------------------------
// Table printers (tables.cpp)
// ---------------------------------------------------------------------------

// Printers of a table of one value per item: (first, end, values) prints
// values[first] to values[end - 1] under tabletitle and returns 1.
using IntTablePrinter = int (*)(int first, int end, const int* values);
using FloatTablePrinter = int (*)(int first, int end, const double* values);
extern IntTablePrinter printable;          // printable_default or printable_optional
extern FloatTablePrinter printable_floats;  // printable_default_floats or printable_optional_floats
int printable_default(int first, int end, const int* values);
int printable_optional(int first, int end, const int* values);
int printable_default_floats(int first, int end, const double* values);
int printable_optional_floats(int first, int end, const double* values);
void set_table_pointers(int mode);  // 0 the framed printers, else the optional ones

// What the next table is; set by the caller before the call.
extern char tabletitle[256];
extern int print_double_table;  // each int holds two numbers (low, high 16 bits)
extern int istaxtable;          // items are taxa
extern int ischartable;         // items are characters
extern int islandtable;         // -1, or a landmark character whose point names label the items
// Table settings.
extern int table_precision;  // decimals of float values, 0 to 10
extern char linux_trees;     // plain characters instead of box characters

void tablescom();

// ---------------------------------------------------------------------------
// Typo-tolerant name matching (typo_matching.cpp)
// ---------------------------------------------------------------------------

// One cell of the alignment matrix: the best cost ending with a gap in the
// first sequence, ending with a match or substitution, ending with a gap in
// the second sequence, and the best of the three.
struct CellCost {
  int gapa, match, gapb, best;
};
extern CellCost** cellcost;  // rows of cells; row i runs over the second sequence
extern int suscost, gapcost, gapextcost;  // substitution, gap opening, gap extension
extern double name_match_limit;  // least similarity for a candidate to be offered (0.75)

// Takes cellcost at the low end for sequences of lengths a and b (and a leading
// sentinel); free_needwunsch_mem gives it back and makes the matrix that was
// current before the call current again.
void alloc_needwunsch_mem(int a, int b);
void free_needwunsch_mem();
// Similarity 0 to 1 of two strings, case-insensitive; the ends may be null
// (up to the terminator). x < 0 divides by the longer length, otherwise by the
// shorter; x > 0 stops early once name_match_limit is out of reach.
double needwunsch_cmp(const char* a, const char* b, const char* a_end, const char* b_end, double x);
// 1 accept, 0 no, -1 stop; kind names the kind of name in the question.
int ask_did_you_mean(const char* typed, const char* name, const char* kind);
int needwunsch_typo(const char* typed, const char* name, const char* kind);
// 0 when a name read from a data file is (or is accepted as) the taxon's name.
int needwunsch_matchdiff(const char* name, int taxon);
char* cut_on_underscs(char* name);
// Alignment cost of the sequences of taxa a and b; with trace, half the gap columns.
int needwunsch_edit_cost(int a, int b, int trace, int sub, int open, int ext);
// The same for two sequences of state sets (elements match when they share a state).
int needwunsch_sets_cost(const uint32_t* a, int la, const uint32_t* b, int lb, int trace, int sub, int open,
                         int ext);
void set_typolimit();
