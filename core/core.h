// The command interpreter core: command loop and table, input levels and
// readers, output layer and display buffer, errors and the memory arena.
// This header is the whole face of the core for the rest of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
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
// Command loop and command table (command_loop.cpp, command_table.cpp)
// ---------------------------------------------------------------------------

using CommandHandler = void (*)();

struct CommandEntry {
  const char* name;
  CommandHandler handler;
  uint32_t timed;
  uint32_t topics;
};

constexpr int COMTABLE_SIZE = 207;
extern CommandEntry comtable[COMTABLE_SIZE + 1];  // ends with a null name
extern const CommandEntry runfile_entry;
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
void handle_variable_status(int save);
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
void reset_nodmsg();
void reset_taxname_reset();
// Records the current nodmsg and taxname as the tables reset_nodmsg restores;
// called when the data set's memory is laid out.
void record_nodmsg_defaults();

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
void fake_cmd_loop(const char* text);
void fake_cmd_loop_for_ss(const char* text);
void fake_cmd_loop_for_dcomp(const char* text);
void fake_cmd_loop_for_pico(const char* text, void* context);  // appends the end marker itself
void fake_cmd_loop_for_macroswap(const char* text);
void fake_cmd_loop_allrecons(int kind);  // 1 tree travelling, 2 reconstructions, 3 combinations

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
