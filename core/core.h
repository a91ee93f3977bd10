// The command interpreter core: command loop and table, input levels and
// readers, output layer and display buffer, errors and the memory arena.
// This header is the face of the core: what the other folders (and the
// window) use, each name glossed where it is declared. What only the core
// itself uses is in core_private.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

template <class T>
class Keep;  // a guard that gives a setting back (below)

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
  requires std::is_integral_v<T> FmtArg(T v) {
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

using CommandHandler = void (*)();  // a command's handler: reads its options, does its work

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
  virtual int getKeyPressed() = 0;  // the last key pressed in the window (0: none)
  virtual void refresh() = 0;       // brings the text view up to date with the display buffer
  virtual void dialog(const char* title, const char* text, int buttons, int mode) = 0;  // a modal message
  // Shows a search's status line as the last line of the text view: on a
  // line of its own when the last line is empty or the previous call was
  // final, else over the previous status line; final ends it with a line end.
  virtual void updateBufferSearches(int final, const char* text) = 0;
  // "": a line reached the display buffer (the view is refreshed once idle);
  // other text goes to the end of the text view at once (progress displays).
  virtual void updateBuffer(const char* text) = 0;
  virtual void clearBuffer() = 0;      // deletes the whole text of the text view
  virtual int isEmptyBuffer() = 0;     // 1 when the text view holds no text
  virtual int countBufferLines() = 0;  // the lines of the text view
  // Exported window functions, under the names of the wrappers below.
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
  // Whether the answer to the last question of messageBox came from no one:
  // a window that cannot ask anybody answers no by itself.
  virtual bool answeredUnasked() { return false; }
  // A window action begins (on) or the outermost one ends (off): meanwhile
  // the window starts no other command.
  virtual void commandRunning(bool on) { (void)on; }
};
extern XolAppWindowClass* gtkAppWindowGlobal;  // the window installed (null: none)
// Makes window the interpreter's screen, with the text view's operations
// (null when it has none); remove_window leaves no screen when window is the
// one installed, and the text view's operations unset.
void install_window(XolAppWindowClass* window, void (*delete_last_line)(), void (*focus_main_text)());
void remove_window(XolAppWindowClass* window);

// Thin wrappers under the names the interpreter uses (no-ops without a window).
void MsgBox_OK(void* parent, const char* title, const char* text);  // a message box with an OK button
// Asks a question in a message box (flags choose the buttons); the answer,
// 1 for yes or OK, 0 without a window. Flags 2: yes/no; 0x10: yes/no/cancel
// (2 cancel or Escape); 0x40: yes/no/both/accept/reject (1 yes, 0 no, 'b',
// 'a' or 'r', 2 Escape).
int GTK_Message_Box(const char* title, const char* text, int flags);
// The answer to the last question was given by no one (no window, or one
// that could not ask): the no it gave is nobody's decision.
bool question_went_unasked();
void gtkLoopPending();            // lets the window handle the events waiting for it
void gtkGray_menus();             // greys out the menus that need what the program lacks
void enable_tools(int on);        // the tool bar is usable (1) or not while commands run
void allow_window_in_the_back();  // the window may go behind others again
void reset_autorun_typed_menu();  // ends the automatic run of a typed menu
// An error of a typed menu's item is held while the item's handler runs inside
// the window toolkit, and raised again once the toolkit has returned.
void raise_held_menu_error();
void xol_app_window_destroy();   // saves the window's history and settings before the end
void do_big_xol_icon(int flag);  // shows the program's big icon (with the welcome text when set)
void back_from_tree_viewing();   // leaves the tree viewer before a window action runs
void update_buffer_searches(int final, const char* text);  // a search's status line (updateBufferSearches)
// The commands menu and window act on the window's menu bar and frame: the
// window program installs their handlers; without them (no window) the
// commands refuse.
extern CommandHandler window_menu_command, window_window_command;
void install_window_commands(CommandHandler menu, CommandHandler window);  // the handlers of menu and window
void menucom();
void windowcom();

// ---------------------------------------------------------------------------
// Hooks: what the core calls in the folders above it (hooks.cpp)
// ---------------------------------------------------------------------------
//
// The core needs nothing of the other folders. Where it must act on their
// state it calls a hook: either an event that every folder may answer (a
// HookList, answers run in the order they were added), or a single answer
// that one folder gives. Every hook starts with the answer of a program that
// lacks that folder; each folder fills in its hooks when the program starts.

// The answers to one event, run in the order they were added.
class HookList {
 public:
  using Fn = void (*)();
  void add(Fn fn) { fns_.push_back(fn); }  // adds an answer, after those already there
  void run() const {                       // runs the answers
    for (Fn fn : fns_) fn();
  }
  void run_each() const;  // runs every answer, also those after one that ended in an error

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
  int count = 0;                         // 0: the kind has no groups
  const char* name_kind = "group";       // what messages call a group of the kind
  const char* (*name)(int g) = nullptr;  // null when group g is not defined
  bool (*member)(int item, int g) = nullptr;
  int items = 0x7fffffff;  // items at or above this belong to no group
};

// The loaded data set (data/).
struct DataHooks {
  bool (*loaded)() = [] { return false; };    // a data set is loaded
  int (*taxa)() = [] { return 0; };           // its taxa
  int (*characters)() = [] { return 0; };     // its characters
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
  int (*character_type)(int c) = [](int) { return 0; };  // data type bits: 2 DNA, 4 proteins...
  bool (*character_active)(int c) = [](int) { return false; };
  int (*character_block)(int c) = [](int) { return 0; };             // the data block it belongs to
  uint32_t (*cell)(int taxon, int c) = [](int, int) { return 0u; };  // the state set of a cell
  int (*continuous_characters)() = [] { return 0; };                 // the leading continuous characters
  bool (*implied_weighting)() = [] { return false; };                // implied weighting is on
  int (*blocks)() = [] { return 0; };                                // data blocks defined (0: one block)
  const char* (*block_name)(int b) = [](int) { return static_cast<const char*>(nullptr); };  // null: unnamed
  int* (*taxon_marks)() = [] { return static_cast<int*>(nullptr); };  // per-taxon marks of references
  // Complexes of dependent characters, as the data layer learns them from
  // their kind: their number, brought up to date, and the complex of a
  // character (-1 none).
  int (*complexes)() = [] { return 0; };
  int (*complex_of)(int c) = [](int) { return -1; };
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
extern DataHooks data_hooks;  // the data layer's answers

// The tree store (trees/).
struct TreeHooks {
  int (*in_memory)() = [] { return 0; };                                             // trees in the buffer
  int (*limit)() = [] { return 0; };                                                 // trees the buffer holds room for
  const int* (*tree)(int n) = [](int) { return static_cast<const int*>(nullptr); };  // tree n (parent array)
  // The window's selection of trees, taxa or characters (null when none).
  const int* (*selection)(ItemKind kind) = [](ItemKind) { return static_cast<const int*>(nullptr); };
  void (*autosave)() = [] {};              // saves the trees when the auto-save interval is over
  int (*vault_size)() = [] { return 0; };  // trees the vault holds room for (0: no vault)
};
extern TreeHooks tree_hooks;  // the tree store's answers

// The groups of items of each kind, filled in by the folders that keep them.
extern ItemGroups (*item_groups[static_cast<int>(ItemKind::Other) + 1])();

// Searches (search/).
struct SearchHooks {
  void (*before_command)(CommandHandler handler, int c) = [](CommandHandler, int) {};  // precheck
  int (*recursion_level)() = [] { return 0; };    // depth of recursive sectorial searches
  void (*refuse_while_resampling)() = [] {};      // errors when called during resampling
  void (*read_seed_step)() = [] {};               // reads the seed increase per replication
  bool (*keeps_commas)() = [] { return false; };  // instructions for sectors are read: commas stay commas
};
extern SearchHooks search_hooks;  // the search layer's answers

// The macro language (macro/).
struct VarMark {
  int base = 0, names = 0, highest = 0;
};
struct MacroHooks {
  bool (*on)() = [] { return false; };  // macros are on: the macro reader is in force
  void (*turn_on)() = [] {};            // turns macros on (parallel tasks)
  // The switch of macros itself, for a guard that holds them off while text is read raw.
  int* (*switch_word)() = [] {
    static int off = 0;
    return &off;
  };
  // The switch of macro reports, for a guard that holds them off while jobs are watched.
  int* (*report_switch)() = [] {
    static int off = 0;
    return &off;
  };
  void (*error_line)(int nested) = [](int) {};  // prints the place of an error in a macro
  void (*stop_loops)() = [] {};                 // abandons the running macro loops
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
  // Table values go to the macro array chosen for tables instead of being printed.
  bool (*takes_tables)() = [] { return false; };
  void (*store_int_table)(int n, const int* values) = [](int, const int*) {};
  void (*store_float_table)(int n, const double* values) = [](int, const double*) {};
  void (*set_float_format)(int decimals) = [](int) {};
  void (*set_listsize)(int n) = [](int) {};  // the count of the last list-making command
  // The last regression's two values, which likelihoods also leave (the
  // smallest and largest branch length they met).
  void (*set_regression)(double a, double b) = [](double, double) {};
  // All three values of the last regression, which the most similar group
  // also leaves (taxa added, shared and removed).
  void (*set_correlation)(double a, double b, double r) = [](double, double, double) {};
  double (*cell_value)(int cell) = [](int) { return 0.0; };  // the value of a variable cell
  bool (*float_cells)() = [] { return true; };               // the variable cells hold doubles (not "macfloat-")
  // Reads the name or number of a one-dimensional array of at least n cells
  // (branch lengths by node number); its first cell.
  int (*brlens_array)(int n) = [](int) { return -1; };
  // C scripts: the variables' base, the count of defined names and the
  // highest named variable, kept before a script; given back after it, the
  // names the script defined forgotten.
  VarMark (*var_state)() = [] { return VarMark{}; };
  void (*restore_var_state)(const VarMark& kept) = [](const VarMark&) {};
  void (*set_exit_status)(double status) = [](double) {};  // exstatus
  // The value of the expression at the current input, read as an expression
  // of the macro language (the C scripts' xval).
  double (*evaluate)() = [] { return 0.0; };
  // Whether the parenthesised condition in text holds (parallel waits).
  int (*true_condition)(char* text) = [](char*) { return 0; };
  void (*run_set)(const char* text) = [](const char*) {};  // runs the set command on the text
  // slaveget: reads the rest of the command (the target, its operator, the
  // task's variable) for the job in slot of num_tasks tasks (task -1: all),
  // and fetches the values through parallel_hooks.setray_to_slave_vals.
  void (*get_variable_from_slave)(int slot, int num_tasks, int task) = [](int, int, int) {};
  // A task asked for a variable by its master (text as slaveget composed
  // it): true with every cell below the indices given in row-major order
  // when the dimensions left have the sizes expected (none: a single value);
  // false, the mismatch printed, when not.
  bool (*variable_for_master)(const char* text, const std::vector<int>& expected, std::vector<double>* values) =
      [](const char*, const std::vector<int>&, std::vector<double>*) { return false; };
  // The macro command var run on the current input, with the loop base of
  // the level set to the innermost running loop (C scripts' vardel).
  void (*remove_variables_for_script)() = [] {};
  // The macro language's figures that C scripts read as variables.
  struct Figures {
    double seed = 0;      // the state of the macro random numbers
    double maxvars = 0;   // variable cells (Maxvars)
    double allvars = 0;   // the cell after the named variables (highest_varname)
    double freevars = 0;  // cells still free
    double listsize = 0;  // values of the last list-making expression or function
    double regalfa = 0;   // the last regression: intercept, slope and correlation
    double regbeta = 0;
    double regr = 0;
    double exstatus = 0;  // the exit status of the last run file, script or dialog
  };
  Figures (*figures)() = [] { return Figures{}; };
  // The reconstructions of character c on tree t, each written into values
  // (one per node slot) and handed to the callback, which answers 0 to stop
  // (options, first and second as the command iterrecs takes them).
  int (*iterate_reconstructions)(double* values, int (*callback)(double score, void* context), void* context, int t,
                                 int c, int options, int first, int second) = [](double*, int (*)(double, void*), void*,
                                                                                 int, int, int, int, int) { return 0; };
  int (*random_draw)() = [] { return 0; };  // one draw of the macro random numbers (macrand)
  // C scripts: the first cell of the variable of that name (the latest
  // defined; -1 none); its number of dimensions (0 for a single value),
  // their sizes written into dims (5 entries); a cell written; the
  // protection level (dimensions are recorded from level 1 on).
  int (*find_variable)(const char* name) = [](const char*) { return -1; };
  int (*variable_dims)(int cell, int* dims) = [](int, int*) { return 0; };
  void (*set_cell_value)(int cell, double v) = [](int, double) {};
  int (*protection)() = [] { return 0; };
  // The command progress, its arguments read from the current input (C scripts' progress).
  void (*progress)() = [] {};
  // The reconstructions of complex n on tree t (all, or sample random ones),
  // the states of member m written into rows[m] (one per node slot) and
  // handed to the callback.
  void (*iterate_complex_reconstructions)(double** rows, int (*callback)(double score, void* context), void* context,
                                          int t, int n,
                                          int sample) = [](double**, int (*)(double, void*), void*, int, int, int) {};
};
extern MacroHooks macro_hooks;  // the macro language's answers

// C scripts (pico/).
struct PicoHooks {
  bool (*running)() = [] { return false; };  // a script runs
  // A running script's list of trees, taxa or characters (null when none).
  const unsigned char* (*item_list)(ItemKind kind) = [](ItemKind) {
    return static_cast<const unsigned char*>(nullptr);
  };
  // Table values are also copied for a running script.
  bool (*takes_tables)() = [] { return false; };
  void (*store_int_table)(int n, const int* values) = [](int, const int*) {};
  void (*store_float_table)(int n, const double* values) = [](int, const double*) {};
};
extern PicoHooks pico_hooks;  // the C interpreter's answers

// Parallel runs (parallel/).
// The target of slaveget as the macro language hands it over.
struct SlaveGetTarget {
  std::string name;                // the variable's name (or cell number), for the message
  std::vector<int> index_or_size;  // per dimension: the index given, or else the dimension's size
  int given = 0;                   // the indices given
  bool with_operator = false;      // the answers combine into the same cells by the pending operator
  // Stores a value into the cell of those indices (combining it by the operator).
  std::function<void(const std::vector<int>& indices, double value)> store;
  std::function<void()> initialize;  // the target set to the operator's starting value
};
struct ParallelHooks {
  void (*task_start)() = [] {};                         // a task receives its data and settings
  void (*task_next_command)() = [] {};                  // before each command of a task
  bool (*task_killed)() = [] { return false; };         // the master ends this task
  bool (*interrupt_waiting)() = [] { return false; };   // takes a pending interrupt from the master
  bool (*searches_forbidden)() = [] { return false; };  // the master forbade further searches
  bool (*seeking_tag)() = [] { return false; };         // the master told the task to go to a tag
  void (*go_to_tag)() = [] {};                          // goes on reading after that tag
  void (*rewind_interrupted)() = [] {};                 // an interrupt came while instructions were rewound
  bool (*rewinding)() = [] { return false; };           // takes the rewind mark: the error only rewinds
  void (*error_in_background)() = [] {};                // a background run stops at an error
  void (*ram_error)() = [] {};                          // out of memory while a task receives its data
  void (*refuse_in_task)() = [] {};                     // errors when the process is a parallel task
  void (*leave_parallel_mode)() = [] {};                // mxram with data loaded ends parallel mode
  void (*command_memory_freed)() = [] {};               // a command's scratch memory was given back
  void (*pause_jobs)(bool pause) = [](bool) {};         // holds (or lets go) the running parallel jobs
  // The return command of a task's instructions: true when the task handled
  // it (it goes on with new instructions or at a tag).
  bool (*task_return)() = [] { return false; };
  // A task's purged input goes on at the last return of its instructions:
  // true when it was put there.
  bool (*task_input_to_return)() = [] { return false; };
  // The host a word of a host list names ("myself", "parent"); -2: none.
  int (*host_named)(const std::string& word) = [](const std::string&) { return -2; };
  // Values for expressions: the processors of the hosts (reading a host list
  // in brackets that follows), the name of host n and of host group g.
  int (*cluster_cpus)() = [] { return 0; };
  int (*host_count)() = [] { return 0; };      // the hosts of the virtual machine (0: none reached)
  int (*hosts_entered)() = [] { return -1; };  // the hosts of parallel mode (-1 while it is off)
  const char* (*host_name)(int n) = [](int) { return ""; };
  const char* (*host_group_name)(int g) = [](int) { return ""; };
  // The values of jobs, their tasks and this process's place among them
  // (name: the expression's name; its bracketed arguments follow).
  double (*job_value)(const std::string& name) = [](const std::string&) { return 0.0; };
  int (*task_number)() = [] { return 0; };  // this process's number within its job (0: the master)
  // speed[J]: the speeds of the job's tasks and their sum, once check has
  // accepted that many values for the list being made.
  std::vector<double> (*task_speeds)(void (*check)(int values)) = [](void (*)(int)) { return std::vector<double>(); };
  // Sends the reduced data of the sector in force to task number task of the
  // job being launched, with the score of the whole tree outside the sector
  // and the score of the sector's tree.
  void (*send_this_reduction)(int task, double outside_score, double sector_score) = [](int, double, double) {};
  // slaveget: the request sent to the tasks of the job in slot (task -1:
  // all) and their answers stored into the target; the tasks that answered.
  int (*setray_to_slave_vals)(const std::string& request, const SlaveGetTarget& target, int slot,
                              int task) = [](const std::string&, const SlaveGetTarget&, int, int) { return 0; };
};
extern ParallelHooks parallel_hooks;  // the answers of parallel runs

// Other single answers.
struct OtherHooks {
  void (*command_help)() = [] {};                              // help of the command just read (help/)
  void (*table_precision_changed)(int decimals) = [](int) {};  // (compare/)
  // The landmark workers read search memory: the arena tells before it gives
  // back memory (tag null: the whole arena), and before every allocation.
  void (*arena_releasing)(const unsigned* tag) = [](const unsigned*) {};
  void (*arena_taking)() = [] {};
  bool (*packed_for_likelihood)() = [] { return false; };  // the optimisation memory holds likelihood data
};
extern OtherHooks other_hooks;  // the other folders' answers

// Modes of the interpreter that the core switches itself and the folders
// above set: the core owns them (hooks.cpp).
extern int iamslave;        // the program runs as a task of a parallel job
extern int jaking;          // resampling or a nested run: no progress reports, errors shown anyway
extern int doing_a_search;  // a search runs: interrupts and time-outs stop it at its next checkpoint
[[nodiscard]] Keep<int> keep_iamslave(int value);        // iamslave for the guard's life
[[nodiscard]] Keep<int> keep_jaking(int value);          // jaking for the guard's life
[[nodiscard]] Keep<int> keep_doing_a_search(int value);  // doing_a_search for the guard's life
void mark_search_running(bool on);                       // doing_a_search
extern int macroswapping;                 // inside macro move iterations: counts the input levels opened since
void set_macroswapping(int value);        // macroswapping from now on (-1: the base input ends its command)
extern int ignore_quotes;                 // the readers leave quoted text alone
extern int ignore_dollars;                // macro expansion suspended while a file is searched for a label
extern int reading_literal_file;          // a file read literally ends its level at its end
extern int disallowing;                   // a label search runs: commands that would change data are refused
extern int taxa_read_in_tree;             // taxa read so far in the tree being read as text
void start_taxa_read_in_tree();           // a tree read as text starts: no taxa read yet
void count_taxa_read_in_tree(int count);  // count more taxa read in the tree
// Whether the time-out has passed, checked as for a search.
bool timed_out_as_search();
[[nodiscard]] Keep<int> keep_ignore_quotes(int value);   // ignore_quotes for the guard's life
void take_quotes_literally(bool on);                     // ignore_quotes
[[nodiscard]] Keep<int> keep_ignore_dollars(int value);  // ignore_dollars for the guard's life
void take_dollars_literally(bool on);                    // ignore_dollars
[[nodiscard]] Keep<int> keep_disallowing(int value);     // disallowing for the guard's life
void set_disallowing(bool on);                           // disallowing
// reading_literal_file: 0 none, 1 a literal file is read, 2 one is being opened.
[[nodiscard]] Keep<int> keep_reading_literal_file(int value);  // for the guard's life
void set_reading_literal_file(int state);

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
// Installs the command table (size: the entries before the null one).
void set_command_table(CommandEntry* table, int size);

constexpr int CMDNAME_SIZE = 2048;  // bytes of cmdname
// The word just read: a command word, a name, a file or option name.
extern char cmdname[CMDNAME_SIZE];
extern const char* current_command;                   // the name of the running command ("xol*" while a word is read)
extern int getting_cmd;                               // a command word (not yet its arguments) is being read
[[nodiscard]] Keep<int> keep_getting_cmd(int value);  // getting_cmd for the guard's life
extern char timeit;                                   // `watch`: commands are timed (2: not the one now running)
extern char timemenus;  // window actions are timed (2: no timed command ran yet in this one)
extern char menuing;    // a window action runs (2 after an error, a refusal or an interrupt in it)
[[nodiscard]] Keep<char> keep_timeit(int value);     // timeit for the guard's life
[[nodiscard]] Keep<char> keep_timemenus(int value);  // timemenus for the guard's life
// The window actions are the headless program's command line: an error's
// message box names it, or the file the failing command was read from.
extern int actions_from_command_line;
void take_actions_from_command_line();           // the headless program's command line is the window actions
extern time_t startime;                          // when the running command's handler started
void leave_out_of_elapsed_time(time_t seconds);  // moves startime on: a pause does not count as run time
extern long long maxram_so_far;                  // the most arena bytes in use before any command so far
extern int gtkXol_noerrors;                      // the last window action ended without an error
extern int caught_an_error;                      // an error came during the current window action
extern int keep_treemode, treemode;       // the window's tree-view mode, kept across window actions while keep_treemode
extern int is_typed_menu;                 // a typed menu runs: the input level its commands are read at (0 none)
extern int Namesize;                      // the longest name (taxa, groups, identifiers), in bytes
void set_name_size(int bytes);            // Namesize, for names read from now on
extern unsigned admit_typos;              // typo matching allowed; also the lock tag of its matrix
extern int admit_inner_typos;             // option words may be matched with typos (1)
extern int process_exit_status;           // status with which the quit commands end the process
extern std::string dabinname;             // the program's executable name
void set_program_name(std::string name);  // dabinname
void set_exit_status(int status);         // process_exit_status
void set_current_command(const char* name);  // the command that help and the nested loops act as
void end_command_word();                     // a command word is no longer being read
// Timing of the running command: untime_running_command leaves it out of the
// timing (`watch` and window actions); time_running_command times it again
// where timing is on, set_timing turns timing on or off for both.
void untime_running_command();
void time_running_command();
void time_commands();  // commands are timed, the running one included (timeit 1)
void set_timing(bool on);
// The window leaves the tree view (leave_tree_view), and its next action
// forgets the view (forget_tree_view); keep_tree_view_kept holds keep_treemode
// at value for the guard's life.
void leave_tree_view();
void enter_tree_view();  // the window shows a tree (treemode 1)
void forget_tree_view();
[[nodiscard]] Keep<int> keep_tree_view_kept(int value);
[[nodiscard]] Keep<int> keep_typed_menu(int level);  // is_typed_menu for the guard's life
[[nodiscard]] Keep<char> keep_menuing(int value);    // menuing for the guard's life
void set_menuing(int value);                         // menuing from now on
// Typo matching of names on or off (inner: also of option words). With data
// loaded (data_tag, the data's lock tag, non-zero) the matrix is laid out with
// the data's memory, which the caller lays out anew; else it is taken or given
// back at once.
void set_typo_matching(bool on, bool inner, unsigned data_tag);
// Takes the typo-matching matrix again at a lock level of its own, unless it
// holds one; matching is on.
void relock_typo_matrix();
// Before a new data set is read with typo matching on: gives back the typo
// matrix's lock level (it is taken again at the end of the read).
void release_typo_matrix();

// Bits set in each 16-bit value.
extern const std::array<unsigned char, 65536> tmems;

// Runs a window action: the text followed by ";" (the window's only way to
// run commands). Errors in it are reported and absorbed.
void gtkXol(const char* text);
// Runs the text as the bottom input level (during a typed menu, as a level
// above the current one) until it is used up, one command after another.
void xolpivot(const char* text);
int rdcmd();  // reads a command word into cmdname (lower case); its length
// 0 when cmdname is a prefix of text, case ignored; else the first character that differs.
int cmdnamediff(const char* text);
// 0 when cmdname is a prefix of text (case counts), or when the typo question
// accepts it while admit_inner_typos is 1; else 1.
int optcomp(const char* text);
void set_go_on();   // the command loop goes on reading
void stop_go_on();  // the command loop stops reading, as when no command is left
// The command loop goes on, and the bottom level is a string that has not ended.
void menuoff();
void notime();           // the running command's time is not reported (it reports its own)
int time_for_needwun();  // typo questions may be asked: a window action runs
// A random order of 0 .. n - 1: the fixed item first (when >= 0), the items
// whose mask byte is <= 0 last (mask may be null). Reseeds from ranseed unless
// it is -1.
void randomlist(int n, int* array, int first, const unsigned char* list);
// A random order of 0 .. n - 1 for the clipping sequences of the swappers:
// unless keep is set, list is first filled with 0 .. n - 1; first (when 0 or
// more, the list then being 0 .. n - 1) goes to position 0 and the other
// positions are shuffled. Reseeds from ranseed unless it is -1.
void quick_randomlist(int n, int* list, int keep, int first);
void randinit();                      // seeds the random generator with ranseed, or with the time when it is 0
void timeset(time_t* t);              // stores the time now
long lapsed(time_t t);                // seconds since t
char* eos(char* text);                // the end of a text
char* wstr(int width, char* buffer);  // right-aligns the text in buffer to width characters
// With echo on, prints the name (not "view") in upper case after prefix.
void echoit(const char* name, const char* prefix);
void haltcom();  // exit, quit and zzz
// The end of the program, as quit ends it: each folder's last work (a last
// auto-save, the open tree file closed), every file kept open finished, the
// window's history and settings saved and the output streams flushed.
void finish_program();

// ---------------------------------------------------------------------------
// Input levels (input_levels.cpp)
// ---------------------------------------------------------------------------

constexpr int LEVEL_BUF = 4128;     // text of a level; file blocks are 4096
constexpr int MAX_RUNARGS = 32;     // arguments of a run file
constexpr int MAX_NESTING = 10000;  // the most input levels mxproc allows above the bottom one

// One level of the stack of input sources.
struct InputLevel {
  FILE* source = nullptr;            // the file read (null for command strings)
  int terminal = 0;                  // the source is a terminal
  int ended = 0;                     // the source is used up; the level closes when its buffer is
  char* end_mark = nullptr;          // where the end marker was written (while ended)
  char* nul_byte = nullptr;          // where a NUL byte read from the file ends the buffer's text
  int runfile = 0;                   // opened as a run file or recursion, with arguments
  int nargs = 0;                     // its arguments
  char* resume = nullptr;            // reading position, kept while a level above is read
  char* args[MAX_RUNARGS + 1] = {};  // 0: the level's name; 1 on: the arguments (in argspace)
  char buf[LEVEL_BUF + 16] = {};     // room for the end marker after the longest text
  std::string name;                  // the file's name, or what the command string is ("Menu", ...)
  int atloop = -1;                   // the macro loop level when the level opened
  int atvar = 0;                     // private macro variables declared in the level
  int saved_addatvar = 0;            // the enclosing level's variable base, back when the level closes
  int highest = 0;                   // the level's variable base
  void* lovarnam = nullptr;          // macro memory mark taken when a level above opened
  int line = 1;                      // line of the source being read
  bool unread = false;               // nothing of the file read yet (a byte-order mark there is passed over)
  bool after_cr = false;             // the last block ended with a carriage return, taken as a line end
  // State of the C-script runner kept per level (handle_variable_status).
  int pico_ints[4] = {};
  void* pico_ptr = nullptr;
};

extern std::vector<InputLevel*> procnest;  // maxnest + 1 levels; 0 is the bottom
extern InputLevel* curproc;                // the level being read
extern int maxnest;                        // the highest level (mxproc)
extern char* getnext;                      // reading position in the current level's buffer
void count_input_lines(int delta);         // moves the current level's line count (line feeds read or read again)
extern int (*gtch)();                      // reads the next character of the input
// gtch for the guard's life; set_reader gives it a reader while a guard
// keeps it (a typed menu's item handing back the reader it found).
[[nodiscard]] Keep<int (*)()> keep_reader();
void set_reader(int (*reader)());
extern void (*ungtch)();             // steps back one character
extern int inbground;                // the program runs in the background: no questions, control files
extern int parsing_args;             // the program's command line is being read
extern int my_linux_ID;              // the number in the names of the background control files
extern int ignore_eof_msg;           // a file may end inside a command
extern int reading_nexus_file;       // a NEXUS file is being read
void allow_eof_in_command(bool on);  // ignore_eof_msg
void mark_nexus_reading(bool on);    // reading_nexus_file, and ignore_eof_msg with it

int curlevel();                     // index of curproc in procnest
int giveme_curproc_level();         // the same
const char* giveme_curproc_name();  // the current level's name
const char* current_input_name();   // the same
int current_input_line();           // the line of the current level that holds the last character read
FILE* current_input();              // the current level's file (null for strings)
int numargs();                      // arguments of the current level
int give_narg();                    // the same
const char* give_runarg(int i);     // argument i of the current level (0: its name); null past the last
int end_of_file();                  // the current level's source is used up
int end_of_input();                 // the command loop must stop reading
int reading_screen();               // the current level reads from a terminal (never in a parallel task)
void setgetnext(char* p);           // sets the reading position
char* giveme_getnext();             // the reading position
// The variables of the current level, for the macro language.
int giveme_atvar();                  // its private variables (the next level's base lies that far up)
void set_this_atvar(int n);          // sets them
void switch_curproc_highest(int n);  // its highest variable becomes n
void change_highest(int n);          // raises its highest variable to n when n is larger
void* giveme_lovarnam();             // the macro memory mark of the enclosing level (null at the bottom)

// Makes the file named in cmdname the current input.
void newproc();
// Opens the current level's file again as a new level, with the arguments that follow.
void recurse_input();
// Opens a command string as a new level: for C scripts (context: the
// script's parse state; output silenced), and for other folders' generated commands.
void tmp_input(const char* text, void* context);
void auto_local_parser(const char* text);
void closeproc();     // closes the current level and goes back to the one below
void closetmpproc();  // closes a level opened by tmp_input or auto_local_parser
// The macro reader's check when a level ends inside a command: closes a
// literally read file, or errors "Unexpected end of file".
void check_eof();
char* macrogetbuff();  // refills the current level for the macro reader; the new reading position
// Reads the next block of a file level in after what has been read; a NUL
// byte in it, or a failed read, is an error.
void read_next_block(InputLevel* level);
// The character at the reading position; at the end of a file's block the
// next block is read in first, so that a reader looking ahead sees what
// follows (0: nothing follows in this text).
int peek_ahead();

// The error for a "/*" comment that the file (name) ends in; line: where it opened.
[[noreturn]] void unclosed_comment(const std::string& name, int line);
void rdstring();  // reads the next word (to a blank) into cmdname
// Reads an identifier (letters and "_-.+") into cmdname; errors past Namesize; its length.
int readid();
// Whether the "/" just read (skip: still to be read) stands by itself:
// followed by a blank, ";" or "&".
int istrueslash(int skip);
void stripe_comments_out(char* text);  // removes /* */ comments, in place
// 1 when no instruction file can restart a background run.
int will_not_reset_from_background();

// The commands procedure, run, rdir, mxproc and bground.
void procedurecom();
void runcom();
void rdircom();
void mxproccom();
void bgroundcom();

// ---------------------------------------------------------------------------
// Output layer and log file (output.cpp)
// ---------------------------------------------------------------------------

constexpr int OUTLINE_SIZE = 2048;  // characters of the pending output line
extern FILE* logfile;               // the log file (standard error when none is open)
extern FILE* trulogfile;            // the log file set aside meanwhile; an error makes it the log file again
extern std::string logfilename;     // its name (empty when none is open)
void close_logfile();               // closes the log file; lines go to the screen only
FILE* swap_logfile(FILE* f);        // makes f the log stream (as it stands); returns the one it replaces
void restore_logfile(FILE* f, const std::string& name);  // f the log stream again, under its name
bool log_stream_open(FILE* f);  // f is a standard stream or the log file the program still holds open
// Output suppression: 1 no copy to the log file, 2 no writes to the
// terminal, 4 no copy to the display buffer.
extern unsigned char silent;
extern unsigned char tmpsilent;   // 1: lines go nowhere; 2: to the log file only
extern char report_status;        // status reports (`report`)
extern char breakable;            // interrupts are allowed (`break`)
extern char mybeep;               // errors beep (`beep`)
extern char warning;              // warnings ask whether to go on (`warn`)
extern char myecho;               // commands are announced (`echo`; 3: until this command ends)
extern char nakedtree;            // trees are drawn without node numbers (`naked`)
extern int narrow_tree;           // trees are drawn in the narrow format
extern int doing_quotes;          // quote reads its text: the reader keeps commas
extern int autosvg;               // tree drawings are saved as SVG (`log &`)...
extern std::string autosvg_file;  // ...to this file
// Width of taxon names on output: 0 whole names, positive cut to that many
// characters, negative cut at "@" or "____".
extern int max_namesize_on_output;
extern std::string junkstr;             // scratch text for composed messages
void set_junkstr(std::string text);     // junkstr becomes the text (the window's dialogs compose commands there)
void toggle_species_names();            // names on output whole, or cut at "@" or "____" (max_namesize_on_output)
void set_output_name_width(int width);  // max_namesize_on_output
[[nodiscard]] Keep<int> keep_output_name_width(int width);  // max_namesize_on_output for the guard's life
// Output settings for a guard's life: silent, status reports, interrupts,
// echo and naked trees.
[[nodiscard]] Keep<unsigned char> keep_silent(int value);
[[nodiscard]] Keep<char> keep_report_status(int value);
void set_status_reports(int value);  // report_status
[[nodiscard]] Keep<char> keep_breakable(int value);
void disallow_interrupts();  // breakable 0: interrupts not allowed, until set again
[[nodiscard]] Keep<char> keep_myecho(int value);
[[nodiscard]] Keep<char> keep_nakedtree(int value);
[[nodiscard]] Keep<unsigned char> keep_tmpsilent(int value);
[[nodiscard]] Keep<char> keep_warning(int value);
void set_silent(int value);                             // silent
void set_tmpsilent(int value);                          // tmpsilent
void set_warning(int value);                            // warning
[[nodiscard]] Keep<FILE*> keep_trulogfile(FILE* file);  // trulogfile for the guard's life
[[nodiscard]] Keep<int> keep_doing_quotes(int value);
void set_quote_reading(bool on);  // doing_quotes
void silence_output();            // silent = 7: no log copy, no terminal, no display buffer, until set again
void unsilence_output();          // silent = 0: output goes everywhere again
// Where interrupts are allowed, holds them off (2) or lets them through
// again (1): output that must go out whole.
void hold_breaks(bool hold);
// The window sets errors beeping and warnings asking.
void set_alerts(bool beep, bool warn);
// The window's choices read from its settings file: the decimals of tables
// (-1 keeps them), warnings, naked trees, timing of window actions and
// graphic progress bars.
void take_window_settings(int precision, bool warn, bool naked, bool timed, bool graphic_bars);
// Quits with a warning shown whatever silent says, as the quit command does.
void quit_with_warning(const char* text);

// Appending to the pending line (no emission); text beyond the line is dropped.
void tojoin(std::string_view s);  // appends the text
void tospew(std::string_view s);  // appends the text and a blank
void spewch(int c);               // appends a character
void spewspx(int n);              // appends n blanks
// Emitting.
void spewjn();                   // emits the pending line as it is
void spewout();                  // ends the pending line and emits it
void newln();                    // a blank and a line end, emitted
void domany(int n, int c);       // a line of n - 1 characters c between emitted lines
void joiname(const char* name);  // appends a taxon name, cut as max_namesize_on_output says, and emits
void noisy();                    // beeps when beeping is on
void fbuf_flush();               // writes out what waits for the log file
void no_silent_screen();         // writes to the terminal again
// The text handed to the display by the last emission (for the headless window).
const char* last_display_text();
// Appends text straight to the display buffer, without the log file, and
// hands it to the window as an emitted line is handed.
void spewtogil_shown(const char* text);

// Number formatters: results live in the number ring until the next emission.
const char* intvert(long long v);
const char* wintvert(int width, long long v);              // right-aligned in width (negative: left-aligned)
const char* floatvert(int width, int decimals, double v);  // width and decimals as for printf
const char* charvert(int c);                               // the character as a text
void reset_intvert();                                      // starts the number ring over
// A byte count as "%.2f Mbytes" (or whole Mbytes above 1e9 bytes).
std::string mbytes_text(uint64_t bytes);
// Prints a byte count as mbytes_text writes it.
void writembytes(uint64_t bytes, int newline);
// Reads a switch: "=" on, "-" off, "/" toggles; reports the state under
// label when status reports are on. The state.
int onoff(char* sw, const char* label);

// Text of a drawing (a table's frame, a tree's branches): its bytes, and for
// each byte whether it was drawn as a box character (the line bytes of code
// page 437) or is text such as a name or a number. A drawing keeps one byte
// per column while it is laid out; the output layer turns the box bytes into
// box-drawing characters of UTF-8 when it emits the line (text_utf8), so
// that bytes of names that share those byte values stay letters.
class DrawnText {
 public:
  DrawnText() = default;
  static DrawnText boxes(std::string_view glyphs);  // box characters
  DrawnText& operator+=(std::string_view text);     // appends text
  DrawnText& operator+=(const DrawnText& more);     // appends a drawing, its box characters kept
  friend DrawnText operator+(DrawnText a, std::string_view b) { return a += b; }
  friend DrawnText operator+(DrawnText a, const DrawnText& b) { return a += b; }
  const std::string& bytes() const { return bytes_; }
  const std::string& marks() const { return marks_; }  // per byte: 1 a box character, 0 text
  size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  void clear();
  DrawnText part(size_t at, size_t n) const;  // n bytes from at (fewer at the end)

 private:
  std::string bytes_, marks_;
};
void tojoin(const DrawnText& text);  // appends a drawing to the pending line

namespace outdetail {
inline std::string_view piece(std::string_view s) { return s; }
inline std::string_view piece(const char* s) { return s ? std::string_view(s) : std::string_view(); }
inline std::string_view piece(char* s) { return s ? std::string_view(s) : std::string_view(); }
inline std::string_view piece(const std::string& s) { return s; }
template <class T>
requires std::is_integral_v<T> std::string_view piece(T v) { return intvert(static_cast<long long>(v)); }
// One piece of joinem and spewem: a drawing keeps its box characters.
template <class T>
void join(const T& a) {
  tojoin(piece(a));
}
inline void join(const DrawnText& a) { tojoin(a); }
template <class T>
void spew(const T& a) {
  tospew(piece(a));
}
inline void spew(const DrawnText& a) {
  tojoin(a);
  tospew("");
}
}  // namespace outdetail

// Appends each text (or drawing), then emits the line without adding a line end.
template <class... A>
void joinem(const A&... a) {
  (outdetail::join(a), ...);
  spewjn();
}
// Appends each text (or drawing) followed by a blank, ends the line and emits it.
template <class... A>
void spewem(const A&... a) {
  (outdetail::spew(a), ...);
  spewout();
}
// Formats with the printf rules, ends the line and emits it.
void myp_text(const std::string& text);
template <class... A>
void myp(const char* format, const A&... a) {
  myp_text(fmt(format, a...));
}

// The commands silent, beep, warn, echo, naked, log, cdir, quote, lquote and screen.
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
// Checked output files (checked_files.cpp)
// ---------------------------------------------------------------------------

// An output file whose every write is checked. A file written whole by one
// command replaces its target: it is written beside it, under a name of its
// own, and renamed over it only when every write, the flush to disk and the
// close succeeded; until then, and after any failure, the target stays as it
// was (or absent, when it did not exist). A target that cannot be replaced by
// renaming (a terminal, a pipe, a device such as /dev/null) is written in
// place. A file that grows command by command (the log, the open tree file)
// is written in place, from its start or at its end, so that what it holds
// can be read while the program runs and stays when the program is killed.
// An unfinished file is given up when its object goes (an error unwinding
// through its writer): a replacing file leaves the target untouched, a file
// written in place keeps what was written.
class CheckedFile {
 public:
  enum class Mode {
    Replace,                 // the file replaces the target
    ReplaceKeepingContents,  // the same, the new file starting with the target's contents
    InPlace,                 // written in place from its start, the target's contents dropped
    Append,                  // written at the end of the target, in place
  };
  CheckedFile() = default;
  ~CheckedFile();
  CheckedFile(const CheckedFile&) = delete;
  CheckedFile& operator=(const CheckedFile&) = delete;

  // Opens the file for target; what names it in messages ("tree file").
  // False when it cannot be made (a file already open is given up first).
  bool open(const std::string& target, const char* what, Mode mode = Mode::Replace);
  bool is_open() const { return stream_ != nullptr; }
  FILE* stream() const { return stream_; }  // where writers write; null when not open
  const std::string& target() const { return target_; }
  bool write(std::string_view text);  // false once any write has failed
  bool flush();                       // hands what the stream holds to the system; false once any write failed
  bool failed();                      // some write failed, also one made through stream()
  // Ends the file: flushed, synced to disk, closed and, when it replaces its
  // target, renamed over it. False when any step failed: then the new file
  // is gone and the target as it was.
  bool finish();
  // Closes the file: a replacing file is removed and the target stays as it
  // was; a file written in place keeps what was written.
  void give_up();
  // What failed, as the message of an error: the file, the system's reason
  // and what became of the target.
  std::string failure() const;
  // Finishes the file, erring with the failure's message when that fails.
  void finish_or_refuse();
  // The file is kept open across commands (the log, the tree file): the end
  // of the program finishes it, so that what was written reaches its target.
  void keep_open() { kept_ = true; }
  bool kept_open() const { return kept_; }

 private:
  bool copy_old_contents();
  bool still_at_target() const;  // a file written in place is still found under its name
  std::string reason() const;    // the system's reason of the failure
  void note_failure();           // records errno as the first failure
  void forget();                 // takes the file off the list of open files
  FILE* stream_ = nullptr;
  std::string target_;       // as given
  std::string target_real_;  // the file that is replaced or written in place (a link followed)
  std::string written_;      // the file written: beside the target, or the target itself
  const char* what_ = "file";
  int failure_ = 0;  // errno of the first failure; 0 none
  bool in_place_ = false, target_existed_ = false, kept_ = false;
};

// At the end of the program (by quit or any other road): the log file and
// every other file kept open across commands are finished, what was written
// reaching its target (a failure is reported and counted with the errors),
// and files that a command left unfinished are given up.
void finish_kept_files();
// Errs when target is a file of commands being read at some input level
// (writing it would destroy the commands still to run); what names it.
void refuse_input_as_output(const std::string& target, const char* what);
// SIGTERM and SIGHUP remove the files being written beside their targets
// before they end the program (the targets stay as they were).
void remove_unfinished_files_on_signals();

// ---------------------------------------------------------------------------
// Errors, warnings and unwinding (errors.cpp)
// ---------------------------------------------------------------------------

// The one exception type of the interpreter: an error that unwinds to the
// innermost trap frame. The message has been printed before it is thrown.
struct XolError {};

// A trap frame: installed by safecall, trapcommand, trapgoto and C scripts.
extern int trap_depth;     // number of trap frames installed (0 = none)
extern int errors_caught;  // errors since the program started

// Prints the message (the pieces, each followed by a blank) with the place
// in the input, closes the input levels, resets what the command left
// half-way and unwinds to the innermost trap frame.
[[noreturn]] void errmsg_pieces(const std::vector<std::string>& pieces);
template <class... A>
[[noreturn]] void errmsg(const A&... a) {
  errmsg_pieces(std::vector<std::string>{std::string(outdetail::piece(a))...});
}
// The same with a message made by a printf-style format.
template <class... A>
[[noreturn]] void myerr(const char* format, const A&... a) {
  errmsg_pieces({fmt(format, a...)});
}
// Prints a warning; with warnings on, asks whether to go on and unwinds as an
// error when the answer is no.
void warnem_pieces(const std::vector<std::string>& pieces);
template <class... A>
void warnem(const A&... a) {
  warnem_pieces(std::vector<std::string>{std::string(outdetail::piece(a))...});
}
// The same with a message made by a printf-style format.
template <class... A>
void mywarn(const char* format, const A&... a) {
  warnem_pieces({fmt(format, a...)});
}
// Closes every input level above the bottom one and empties the bottom one;
// a goto-on-error target armed at or below the current level fires.
void inpurge();
// Resets what an error may have left half-way (the core's share and every
// folder's) and unwinds to the innermost trap frame.
[[noreturn]] void errtrap();
// Reports an error where nothing can unwind (while the program ends, or for
// a failure found while output was written): prints the message and counts
// it with the errors, so that the exit status tells of it.
void error_without_unwinding(const std::string& message);
// Puts the interpreter back as an error would, without unwinding: the input
// levels closed, and what a command left half-way reset by the core and by
// every folder's own hooks (test fixtures use it between tests).
void reset_interpreter();
void ask(const char* text);         // the prompt before the next line read from a terminal: text and ">"
[[noreturn]] void errarg(int c);    // errors "Wrong argument for" the running command, with c
int notreeerror();                  // errors when no tree is in memory; the trees in memory
void nodaterror(const char* what);  // errors "Must read data before" what, when no data are loaded
int fullerr();                      // errors when the tree buffer is full; its limit
void slow_warn();                   // warns that a slow algorithm will be used for want of memory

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

// Lines go to this file, under this name, as the log file for the guard's life.
struct KeepLog {
  Keep<FILE*> file;
  Keep<std::string> name;
};
[[nodiscard]] KeepLog keep_log_to(FILE* file, const std::string& name);
// No background records of the search status for the guard's life.
struct KeepStatusRecords {
  Keep<int> time, reps, trees;
};
[[nodiscard]] KeepStatusRecords keep_no_status_records();

// A line that the message of an error adds after its own text while the
// guard lives: what the failing command leaves behind, which the reader that
// fails knows and the place that raises the error does not (no data loaded
// any more, the trees kept so far). The text is asked for when the error
// comes; an empty text adds nothing. Only errors that unwind through the
// guard's scope carry it, not those that a trap frame set up inside it catches.
class ErrorNote {
 public:
  explicit ErrorNote(std::function<std::string()> text);
  explicit ErrorNote(const char* text) : ErrorNote([text] { return std::string(text); }) {}
  ~ErrorNote();
  ErrorNote(const ErrorNote&) = delete;
  ErrorNote& operator=(const ErrorNote&) = delete;

 private:
  friend void print_error_notes();
  std::function<std::string()> text_;
  ErrorNote* outer_;  // the guard that was innermost before this one
  int frame_;         // trap frames installed when the guard was made
};

// Reports a failure of the C++ library that reached a trap frame (an
// exception other than the interpreter's own) as an error: its message, and
// the reset of what was left half-way; the frame that caught it goes on.
void library_error(const char* what);

// An allocation outside the arena failed (a size beyond what the system
// gives, or beyond what a container can hold) and unwound to a trap frame:
// reported as the running command's out-of-memory error, with the state reset
// as for any error. Returns 0, as a frame that an error unwound to.
int allocation_failure_unwound();

// Runs body inside a trap frame; returns 1 when it returned, 0 when an error
// (or a failed allocation) unwound to it.
template <class F>
int with_trap_frame(F&& body) {
  Keep<int> frame(trap_depth, trap_depth + 1);
  try {
    body();
  } catch (const XolError&) {
    return 0;
  } catch (const std::bad_alloc&) {
    return allocation_failure_unwound();
  } catch (const std::length_error&) {
    return allocation_failure_unwound();
  } catch (const std::exception& e) {
    library_error(e.what());
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Memory arena (arena.cpp)
// ---------------------------------------------------------------------------

// One level of the lock stack: its tag, and the low and high ends it made permanent.
struct ArenaLock {
  unsigned* tag;
  char* low;
  char* high;
};
constexpr int MAX_RAMLOCKS = 50;  // lock levels at most

extern uint64_t Minram;  // bytes of the arena (`mxram`)
// The floor of the low end and the ceiling of the high end: what the locks made permanent.
extern char *minseg, *maxeg;
extern ArenaLock ramlocks[MAX_RAMLOCKS + 1];  // the lock stack; entry 0 is the arena's own floor and ceiling
extern int numramlocks;                       // lock levels held
extern int autoset_ram;                       // the arena may grow when data or commands need more (`mxram [`)
[[nodiscard]] Keep<int> keep_arena_size();    // the arena does not grow for the guard's life
extern int allow_extra_sch_mem;               // searches get at least 5% extra memory (`mxram +`)
extern double ram_x_proportion;               // proportion of the expected memory a data set takes (0: as expected)
// A ceiling on the arena below what the machine has (0: none); a harness
// that runs the program under a memory limit of its own sets it.
extern uint64_t ram_ceiling;

// The most memory the arena may ever have: the machine's physical memory
// (or the smaller limit the process runs under), or ram_ceiling when lower.
// A request above it is refused before anything is allocated.
uint64_t most_ram();

// Sums and products of memory sizes, saturating instead of wrapping.
inline uint64_t sat_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
inline uint64_t sat_mul(uint64_t a, uint64_t b) {
  uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}

// Takes n bytes from the low end; the out-of-memory error when they are not free.
void* loram(uint64_t n);
void* zloram(uint64_t n);    // the same, zeroed
void* fulloram(uint64_t n);  // the same, every bit set
void* safloram(uint64_t n);  // the same, with the error "Not enough RAM"
void* hiram(uint64_t n);     // takes n bytes from the high end
void* zhiram(uint64_t n);    // the same, zeroed
// A matrix of rows rows of n elements of size bytes (the row pointers and
// the rows) from the low end; zeroed; from the high end.
void** loray(long long rows, long long n, long long size);
void** zloray(long long rows, long long n, long long size);
void** hiray(long long rows, long long n, long long size);
// Lets the array taken last at the low end grow from oldn to newn elements, in place.
void* uniloralloc(void* array, long long oldn, long long newn, long long size);
// The matrix taken last at the low end with newrows rows (the rows kept that both have).
void** locraso(void** matrix, long long oldrows, long long newrows, long long n, long long size);
// The matrix taken last at the low end with rows of newn elements (the contents kept).
void** loralloc(void** matrix, long long rows, long long oldn, long long newn, long long size);
// Typed forms of loram, zloram and hiram: count elements of T.
template <class T>
T* loram_of(uint64_t count) {
  return static_cast<T*>(loram(count * sizeof(T)));
}
template <class T>
T* zloram_of(uint64_t count) {
  return static_cast<T*>(zloram(count * sizeof(T)));
}
template <class T>
T* hiram_of(uint64_t count) {
  return static_cast<T*>(hiram(count * sizeof(T)));
}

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

char* losegis();  // the low end now
char* lomark();   // the same, as a mark to give back to
char* hisegis();  // the high end now
char* himark();   // the same, as a mark to give back to
// Gives back the low (high) end down (up) to a mark; a mark outside what is
// free to give back is the error "Heap deallocation error".
void loset(void* mark);
void hiset(void* mark);
// The same for guards, which must never raise: a mark outside what is free
// to give back (an error gave back more meanwhile, or a lock made it
// permanent) is left alone.
void give_back_low(void* mark);
void give_back_high(void* mark);
// Gives back the scratch memory of both ends (after every command) and the
// memory parallel jobs keep for their instructions.
void ram_refresh();
uint64_t vailram();  // bytes free between the ends
// Whether n bytes are free, after growing the arena in place when they are
// not and it may grow: automatic sizing on (`mxram [`) and no more than the
// machine gives (most_ram). Growing moves nothing that the arena holds.
bool ram_room(uint64_t n);
// The same for n bytes from low (a mark at or below the low end) upward:
// what lies above low counts as room, as it is about to be given back.
bool ram_room_above(const char* low, uint64_t n);
uint64_t used_ram();               // bytes in use at the low end
char* giveme_protralo(int level);  // the low end that lock level made permanent
// Percent of the arena in use at the low end, once the search and
// optimisation memory is given back.
int giveramperc();
// Makes what both ends hold permanent as a new lock level; its number goes into *tag.
void lockram(unsigned* tag);
// Gives back the lock level of tag and every level above it (nothing when
// *tag is 0); the landmark workers are told first.
void wipetag(unsigned* tag);
// The same for guards, which must never raise: a tag that holds no level of
// the lock stack any more (the arena was made anew) is only cleared.
void wipetag_held(unsigned* tag);
void freelock(unsigned* tag);         // the same, without telling them; errors when tag holds no level
void ramset();                        // makes a new arena of Minram bytes (less, when so much cannot be had)
void set_arena_size(uint64_t bytes);  // Minram: the size of the arena the next ramset makes
void ram_autoreset(uint64_t size);    // makes a new arena of size bytes, with the typo matrix locked in it
// Gives the arena's stretch of address space back to the system when the
// program ends (the workers that read it told first), so that nothing at
// exit (a memory checker's scan of every mapping) walks the untouched
// reservation, which is as large as the machine's memory.
void release_arena();
// Serves the allocator's blocks of up to 16 MB from a heap kept and marked for large pages.
void heap_in_large_pages();
// Gives back the lock levels from the top down to level, one at a time, each
// owner told and its tag cleared; ends, whatever the tags hold, when the
// levels below level are all that is left.
void release_levels_down_to(unsigned level);
// The lock tags that the memory report of mxram names; each owner names its
// tag when the program starts.
enum class LockRole { DataOnly, Data, CharacterNames, Constraints, Optimisation, Search, Count };
void name_lock_tag(LockRole role, unsigned* tag);
// The lock level that the role's owner holds now (0: none).
unsigned lock_level(LockRole role);
[[noreturn]] void ramerr();  // the out-of-memory error of the running command
void ramreset();             // the mxram command

// ---------------------------------------------------------------------------
// Argument readers and shared helpers (readers.cpp)
// ---------------------------------------------------------------------------

int peep();        // the next character that is not a blank, left in the input
int gtnb();        // reads the next character that is not a blank
int gotc(int c);   // reads c when it is the next non-blank character (1); else 0, the input as it was
void gott(int c);  // skips the input up to c, which stays unread
int gtnu();        // reads an unsigned integer; -1 when none follows
// Reads a count: an unsigned integer, as gtnu, but a number with a fraction
// ("1.5") is refused whole instead of read up to its point. For values that
// are never the start of a range.
int gtcount();
double gtdouble();  // reads an unsigned decimal number; -1 when none follows
// Reads a decimal number after an optional minus sign (-1 when no number
// follows), for options whose negative values are refused or ignored.
double gtdouble_signed();
// When c, the character read just after a number's digits (held in digits),
// starts an exponent ("1e3"), refuses the number whole, as gtnu and gtdouble
// do, so that no part of it is left to run as a command or option; with_point
// names numbers that may hold a point. Otherwise does nothing.
void refuse_exponent_after(int c, const std::string& digits, bool with_point);
// Reads a number whole: digits with at most one point and an optional
// exponent ("12", "2.5", ".5", "1e3"), up to a blank, ";" or the end. The
// word is taken up to there in any case (so that none of it is left to run
// as a command) and handed back in text; false when it is not such a number.
bool gtnumber(double* value, std::string* text);
// Reads a file name into cmdname, up to a blank or ";" ("^" stands for a
// blank); its length.
int rdfilename();
// Reads a name word into cmdname, up to white space or a delimiter that
// stays in the input; its length.
int getdastr();

// Checks of numbers already read: each errors unless n is a tree in memory,
// a taxon, a character, or a node of tree t.
void isatree(int n);
void isatax(int n);
void isachar(int n);
void isanod(int n, int t);

void chigra(int* a, int* b);                            // orders the two values: *a <= *b
int strlength(const char* s);                           // the length of a text
char* namov(const char* src, char* dst);                // copies a text; the end of the copy
unsigned char* setb(int n, int v, unsigned char* dst);  // n bytes of value v; the byte after them
int* movi(int n, const int* src, int* dst);             // copies n ints; the int after them
int flobix(uint32_t w);                                 // the lowest bit set (32: none)
int fhibix(uint32_t w);                                 // the highest bit set (-1: none)
int fmems(uint32_t w);                                  // the bits set
// Compares two names, case ignored: below 0, 0 or above 0 as a sorts before, with or after b.
int namecomp(const char* a, const char* b);
int namtrun(const char* a, const char* b);  // a is a prefix of b, case ignored (1)
// 0 when a is a prefix of b, case ignored; else the first character of a that differs.
int namediff(const char* a, const char* b);
int find_isinstring_all_low(const char* s, const char* t);  // s contains t, case ignored (1)
// 0 when typed is a prefix of name (case counts), or when the typo question
// accepts it while admit_inner_typos is 1.
int brevcomp(const char* typed, const char* name);
const char* gimetrunc(const char* name);  // the name cut as max_namesize_on_output says (in junkstr)
void gimetax(int i);                      // prints taxon i's name (its number without names) and a blank
// The length of the text that lists the numbers marked in mask (separated by
// commas), with its terminator; copynumstri writes it and returns its end.
int numstrilen(const unsigned char* mask, int n);
char* copynumstri(const unsigned char* mask, int n, char* dst);
// The indices of values in ascending order of value (ties: the higher index first).
void mysorter(const double* values, int* order, int n);

// ---------------------------------------------------------------------------
// Display buffer (display_buffer.cpp)
// ---------------------------------------------------------------------------

// The text after the wrap point of the buffer joined by all_buffer_string (null: none).
extern char* extra_content;
extern int pressbuff;                               // runs of blanks are stored compressed (`txtsize =`)
[[nodiscard]] Keep<int> keep_pressbuff(int value);  // pressbuff for the guard's life

void initialize_winbufsiz(int kb);  // makes an empty display buffer of kb thousand bytes (at least 50)
void clear_text_buffer();           // empties the display buffer
// Appends the text to the display buffer; marks (null: none) tells for each
// byte whether it was drawn as a box character (DrawnText).
void spewtogil(const char* text, const char* marks = nullptr);
// The lines held, joined in place into one text for the window (empty for a
// compressed buffer); set_buffer_back undoes the joining.
char* all_buffer_string();
void set_buffer_back();
char* giveme_one_line(int i);    // line i of those held, from the oldest
int give_total_lines();          // the lines held
int give_display_buffer_size();  // the size of the display buffer, in thousands of bytes
void update_screen();            // refreshes the console screen while it is open
// A text the display holds, as UTF-8 for showing: what all_buffer_string,
// extra_content and giveme_one_line give, or the last display text (see
// text_utf8; the display's own marks tell the box characters).
std::string display_utf8(const char* text);
// A text as UTF-8: bytes that marks (null: none) tells were drawn as box
// characters become box-drawing characters; characters of UTF-8 pass as
// they are; any other byte (a name written in a single-byte code page) is
// read as a WINDOWS-1252 character. The result is always valid UTF-8.
std::string text_utf8(const char* text, const char* marks);
size_t utf8_sequence(const char* text);  // bytes of the UTF-8 character at text (0: none there)
// Texts cut in characters: a character of UTF-8 counts one, so does any
// byte that begins none.
size_t text_char_size(std::string_view text, size_t at);  // bytes of the character at at (0 past the end)
size_t text_prefix(std::string_view text, size_t chars);  // bytes of the first chars characters
// Texts measured in the columns of a terminal, so that rows line up: a wide
// character (East Asian scripts, full-width forms) takes two, a combining
// mark none, any other character (or a byte that begins none) one.
int char_columns(char32_t code);                              // the columns of one character
size_t text_width(std::string_view text);                     // the columns of the text
size_t column_prefix(std::string_view text, size_t columns);  // bytes of the longest start within columns
std::string pad_text(std::string_view text, size_t width);    // the text, blanks after it to width columns

// The commands txtsize, svtxt, cls and clbuffer, vversion and system.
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
extern int scopis[2];                                    // the low and high end of the range getscope read last
extern int read_multitaxa;                               // rdtax: 0 one taxon, 2 taxon groups, else taxa marked in ladd
extern int use_menuscopes;                               // lists come from the window's selection
[[nodiscard]] Keep<int> keep_use_menuscopes(int value);  // use_menuscopes for the guard's life
void use_typed_scopes();                                 // use_menuscopes 0: lists come from the command text

// Reads a list of items first to end - 1 of the kind named by kind ("tree",
// "taxon", "character", "block", "host", ...) into mask; names holds end name
// pointers (null entries skipped), or is null when the items have no names.
// Returns 0 when no item was given. also_ends lists further characters that
// end the list (and an open range) for a command whose syntax needs them.
// Lists of hosts may follow an item with "(N)", N tasks on each host of it:
// per item the count given (0: none) for the items included, and whether
// any count was given.
struct ItemCounts {
  std::vector<int> count;
  bool given = false;
};
int read_scope(signed char* mask, int first, int end, const char* kind, const char* const* names,
               const char* also_ends = nullptr, ItemCounts* counts = nullptr);
// Reads one number or range from lo to hi into scopis (taxa may be named);
// what names the kind of item in messages.
void getscope(int lo, int hi, const char* what);
// Reads the data block after "@": a number or a block's name (with typo
// questions when they are on); errors past the last block.
int read_block_ref();
// Reads a taxon reference whose first character was just read: a number, a
// name, "{groups}" or "@tree node". The taxon (-1: none); see read_multitaxa.
int rdtax();
// The first taxon (lowest number) whose name begins with the typed text,
// capitals and small letters alike (namediff); -1 when there is none.
int taxon_by_name(const char* typed);
// Every taxon whose name begins with the typed text, in ascending order.
void taxa_by_name(const char* typed, std::vector<int>& found);
// While one lives, taxa_by_name and taxon_by_name look names up in an index
// of the taxon names, built when the lookups are many. Readers of many
// names (a command's trees, a taxon list) hold one; the names must not
// change while it lives.
class TaxonNameIndexUse {
 public:
  TaxonNameIndexUse();
  ~TaxonNameIndexUse();
  TaxonNameIndexUse(const TaxonNameIndexUse&) = delete;
  TaxonNameIndexUse& operator=(const TaxonNameIndexUse&) = delete;
};
void chkgroupnum(int n, const char* what);  // errors when n is no group number (32 groups)
void chktreenum(int n);                     // errors when n is no tree in memory
void chk_large_block(int n);                // errors when n is no data block
// Whether x satisfies the condition op ("=", "<", ">", "[" at most, "]" at
// least a; "(" from a to b).
int issatisf(int op, double a, double b, double x);

// Whether node i of a parent-array tree is the given node or lies below it;
// the walk is bounded, so a damaged array cannot make it loop.
bool is_below(const int* tree, int i, int node);

// ---------------------------------------------------------------------------
// Progress, interrupts and time-outs (progress.cpp)
// ---------------------------------------------------------------------------

extern int userstop;              // stop the running search: 1 user break, 2 tree buffer full, 3 time out
extern int mytimeout;             // search time-out in seconds, 0 = none
extern int ranseed;               // the random seed (`rseed`)
extern int doing_user_progress;   // a macro script shows its own progress
void set_user_progress(bool on);  // doing_user_progress
[[nodiscard]] Keep<int> keep_user_progress(int value);  // doing_user_progress for the guard's life
extern time_t last_report;                              // when progress was last shown
extern int last_perc;                                   // the percentage last shown (-1: none)
extern int graph_report_mode;                           // progress bars use the graphic symbols (1) or plain ones
// Background runs record the search status every so many seconds,
// replications and trees (0: never).
extern int xreport_status_time, xreport_status_reps, xreport_status_trees;
[[nodiscard]] Keep<int> keep_xreport_status_reps(int value);  // for the guard's life
extern int report_ss_type;                                    // reports name the sectorial search algorithm running
extern char pausing;                                          // listings pause after each drawing (`pause`)
extern int base_landrandseed;                                 // the seed of the landmark optimiser; follows every rseed
extern int randomize_outgroup;                                // Wagner trees place the outgroup at random too
extern int xrandom_addseq;                                    // Wagner trees insert the taxa in random order
extern int quick_randomization;                               // randomizations are approximated quickly (`rseed !`)
void stop_by_user();                                          // asks the running search to stop, as a user break does
[[nodiscard]] Keep<int> keep_userstop(int value);             // userstop for the guard's life
[[nodiscard]] Keep<int> keep_ranseed(int seed);               // the random seed for the guard's life
void set_random_seed(int seed);                               // ranseed, the seed of the random lists from now on
// A seed drawn at random where the seed is 0 (which gives no random lists);
// the landmark optimiser follows it.
void draw_seed_if_zero();
// Asks the running search to stop for a reason of userstop (2 tree buffer
// full, 5 a goal reached); withdraw_stop clears a request of that reason.
void stop_search_for(int reason);
void withdraw_stop(int reason);
void clear_userstop();            // no stop requested, whatever the reason of the last one
void continue_random_sequence();  // random lists go on with the sequence, not from the seed (ranseed -1)

// The clock of the progress and interrupt code; replaceable so that tests
// need not wait.
extern time_t (*progress_now)();
// Text-view operations that the window program installs: delete the last
// line of the text view (the progress line), and give the keyboard focus back
// to the main text widget. Unset without a text view.
extern void (*view_delete_last_line)();
extern void (*view_focus_main_text)();

// The progress call of long computations: at most about once a second it
// saves trees when due, checks the time-out, polls for interrupts and shows
// the progress (done of total, under label). Returns 0.
int dildit(long long done, long long total, const char* label);
// Polls for an interrupt: kind 0 Escape only; 1 also "m" (end the search)
// and "p" (pause); 2 interrupts at once; 100 reads the control files now.
// Every kind first takes an interrupt signal that came meanwhile.
void intrupt(int kind);
// Interrupt signals (SIGINT, Ctrl+C at a terminal) are noted from now on,
// for the polls to take: the headless program's way to be interrupted.
void catch_interrupt_signals();
// Takes an interrupt signal that came since the last look: the running
// search stops at its next checkpoint with the trees it found, and the
// commands after it still run; outside a search the command is interrupted
// as by Escape. A second signal within two seconds of the one before ends
// the program as quit does.
void take_interrupt_signal();
// A search starts (on) or ends: a signal that came during a search that
// ended without looking for one is forgotten with it.
void note_search_running(bool on);
void erdil();                       // wipes the progress line
void erdil_forgood();               // the same also while reports are off (not while a macro shows its own)
void refresh_report();              // the next progress call shows progress at once
void set_progress_bar_type(int c);  // ">" the graphic symbols, else the plain ones
int kbhit();                        // a key is waiting (kept for mygetdach)
int mygetdach();           // the key waiting (-1: none); Escape 27, the arrows and paging keys as console codes
const char* timestring();  // the time since the command started, "h:mm:ss"
// The running search's time is out (it prints so and sets userstop 3), or
// the master of a parallel task forbade further searches; 0 otherwise.
int timeisout();
// When the running search's time is out, marks it stopped (userstop 3)
// without a word: for inner loops that leave the message to the search.
void stop_search_quietly_at_time_out();
int sure_you_want_stop();  // asks the break warning, when one is set; 1 to stop
// Reads a time as h:m:s, m:s or seconds, in seconds; def when no time follows.
int get_time_string(int def);

// The commands break, watch, report, pause, rseed and timeout.
void breakcom();
void watchcom();
void reportcom();
void pausecom();
void rseedcom();
void timeoutcom();

// ---------------------------------------------------------------------------
// Goto and labels (goto_labels.cpp)
// ---------------------------------------------------------------------------

// The goto command (verbose), also the jump taken after an error when a
// target is armed: opens a file and goes on reading after its label.
void do_goto(int verbose);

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
  const char* level_name;            // the name of the nested input level
  const char* no_level_message;      // the error when no level is free, with the number of the current level
  bool silent_while_running = true;  // otherwise silent only while the level opens and closes
  bool keep_silent = true;           // silent as it was when the loop ends
  bool mute_reports = true;          // no progress reports while the commands run
  bool keep_timeout = true;          // the time-out as it was when the loop ends
  Jak jak = Jak::SetIfClear;
  bool long_text_in_blocks = false;        // a text too long for the level buffer is read in blocks
  bool quiet_close = false;                // no output at all while the level closes
  bool blank_before_unknown = false;       // an empty line before "Unknown command:"
  std::function<void()> before_command{};  // runs before each command
  std::function<bool(const CommandEntry&)> ends_before_running{};  // the command read ends the loop instead
  std::function<bool()> ends_after_command{};                      // the command just run ends the loop
  std::function<void()> on_user_stop{};         // a stop request other than the time-out ends the loop
  std::function<Unmatched()> unmatched_word{};  // a word that matches no command (unset: the error)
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
// changed. Errors unwind through it, giving back the user's report and
// time-out settings.
LoopEntry run_nested(const LoopStyle& style, std::string_view text);
// The running command's clock as it was when the nested loop began.
void restore_start_time(const LoopEntry& entry);
void end_resampling_mode();  // clears jaking after a loop that set it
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
extern IntTablePrinter printable;           // printable_default or printable_optional
extern FloatTablePrinter printable_floats;  // printable_default_floats or printable_optional_floats
// A framed grid of ten values per row, each row labelled by its first item.
int printable_default(int first, int end, const int* values);
// The item labels (numbers or names) over the values.
int printable_optional(int first, int end, const int* values);
void set_table_pointers(int mode);  // 0 the framed printers, else the optional ones

// What the next table is; set by the caller before the call.
extern char tabletitle[256];
extern int print_double_table;                        // each int holds two numbers (low, high 16 bits)
extern int istaxtable;                                // items are taxa
extern int ischartable;                               // items are characters
void next_table_holds_pairs();                        // the next table's ints hold two numbers; it clears that
void label_tables_by_characters(bool on);             // ischartable
void label_tables_by_taxa(bool on);                   // istaxtable
[[nodiscard]] Keep<int> keep_ischartable(int value);  // ischartable for the guard's life
[[nodiscard]] Keep<int> keep_istaxtable(int value);   // istaxtable for the guard's life
extern int islandtable;                               // -1, or a landmark character whose point names label the items
[[nodiscard]] Keep<int> keep_islandtable(int value);  // islandtable for the guard's life
// Table settings.
extern int table_precision;                                  // decimals of float values, 0 to 10
[[nodiscard]] Keep<int> keep_table_precision(int decimals);  // table_precision for the guard's life
void set_table_precision(int decimals);                      // table_precision from now on
[[nodiscard]] Keep<int> keep_print_double_table(int value);  // print_double_table for the guard's life
extern char linux_trees;                                     // plain characters instead of box characters

void tablescom();  // the command tables: the layout and the decimals

// ---------------------------------------------------------------------------
// Typo-tolerant name matching (typo_matching.cpp)
// ---------------------------------------------------------------------------

// One cell of the alignment matrix: the best cost ending with a gap in the
// first sequence, ending with a match or substitution, ending with a gap in
// the second sequence, and the best of the three.
struct CellCost {
  int gapa, match, gapb, best;
};
extern CellCost** cellcost;               // rows of cells; row i runs over the second sequence
extern int suscost, gapcost, gapextcost;  // substitution, gap opening, gap extension
extern double name_match_limit;           // least similarity for a candidate to be offered (0.75)
void set_name_match_limit(double limit);  // name_match_limit

// Takes cellcost at the low end for sequences of lengths a and b (and a leading
// sentinel); free_needwunsch_mem gives it back and makes the matrix that was
// current before the call current again.
void alloc_needwunsch_mem(int a, int b);
void free_needwunsch_mem();
// Similarity 0 to 1 of two strings, case-insensitive; the ends may be null
// (up to the terminator). x < 0 divides by the longer length, otherwise by the
// shorter; x > 0 stops early once name_match_limit is out of reach.
double needwunsch_cmp(const char* a, const char* b, const char* a_end, const char* b_end, double x);
// Asks whether the typed word means the name, when they are alike enough:
// 1 accept, 0 no, -1 stop; kind names the kind of name in the question.
int ask_did_you_mean(const char* typed, const char* name, const char* kind);
// The same, declined (0) in background runs: the typo question of every reader of names.
int needwunsch_typo(const char* typed, const char* name, const char* kind);
// 0 when a name read from a data file is (or is accepted as) the taxon's name.
int needwunsch_matchdiff(const char* name, int taxon);
// Alignment cost of the sequences of taxa a and b (substitution, gap opening
// and gap extension costs); with trace, half the gap columns.
int needwunsch_edit_cost(int a, int b, int trace, int sub, int open, int ext);
