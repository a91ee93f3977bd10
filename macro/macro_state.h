// The state of the macro language that only its own files use: the memory
// block and its allocator, the variable tables carved from it, the loop
// stack, the reader's expansion state and the number reader's switches.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "macro/macro.h"

// ---------------------------------------------------------------------------
// The memory block (memory.cpp)
// ---------------------------------------------------------------------------

// One allocation of its own beside the arena, from switching the language on
// to switching it off. The fixed tables are carved from the floor up; the
// rest is free space that grows upwards from the low mark.
struct MacroRam {
  char* macmemseg = nullptr;         // the block as allocated (null while the language is off)
  char* macram_base = nullptr;       // the floor: the block start rounded up to 8
  char* macram_top = nullptr;        // block start + macramsize - 16: nothing at or above it is handed out
  char* macram_loseg = nullptr;      // the low mark: everything below it is in use
  char* macrostart_loseg = nullptr;  // the start of the free space after the fixed tables
  char* ramnovarnames = nullptr;     // the start of the name area (the same)
};
extern MacroRam macro_ram;

void* macloram(long n);                          // n bytes from the low mark (rounded up to 8)
void** macloray(int rows, int width, int size);  // rows pointers, each to width x size bytes
void macloset(void* mark);                       // the low mark goes back to mark
char* maclomark();                               // the low mark
void macfreelo();                                // the low mark goes back to the floor
long macvailram();                               // bytes between the low mark and the top
void chkram(const char* p);                      // errors when text written from the low mark reached p at the top
void give_macroram();                            // "Macros: ... Kb in use, ... Kb free"
void showmacram();                               // "RAM for macros is ... KBytes"
void givemacdims(int* kb, int* loops, int* vars);
void print_loop_line();  // the loop status line

// One record of the script text files.
constexpr int HIFILE_NAME = 160;  // bytes of a record's name, the NUL included
struct HifileRecord {
  char name[HIFILE_NAME];  // the name that hifile open read
  int32_t order;           // the opening sequence number (0 for the first file opened)
  int32_t lines;           // line feeds read from the file so far
  FILE* file;              // the open file (null: the record is free)
};
static_assert(sizeof(HifileRecord) == 176);

struct MacroScriptFiles {
  HifileRecord* hifiles = nullptr;  // maxhifiles records
  int numhifiles = 0;               // the next opening sequence number
  int acthifile = -1;               // the active record (-1 none)
  int curhifile = 0;                // the record getdafp selected last
  int setting_active = 0;           // hifile active reads its name without brackets
  int eat_terminating_char = 0;     // hifnumber consumes the character that ends the number
};
extern MacroScriptFiles macro_script_files;

// The array that printed tables go to while capture is on (maketable +).
struct MacroTableCapture {
  int array_for_tables_start = 0;          // the variable given
  int array_for_tables_shifted_start = 0;  // the cell its reference designates
};
extern MacroTableCapture macro_table_capture;
void close_script_files();  // closes every open script file and empties the records

// ---------------------------------------------------------------------------
// Iterator levels (iterator_levels.cpp): the recursion memory shared by the
// iterators whose bodies run nested (iterrecs, iternucrecs, travtree,
// combine). Level 0 is the outermost iterator; each run of a body works one
// level higher. The per-level tables are laid out in the macro memory when an
// outermost iterator starts, in this order, and vanish when it ends.
// ---------------------------------------------------------------------------

struct CurseRecsArrays {
  void** cursinsts_start = nullptr;        // per level: the macro-memory mark where the level began
  int32_t* curse_recs_plen = nullptr;      // per level: elements permuted (combine)
  int32_t** curse_recs_perm = nullptr;     // per level: the current permutation (combine)
  int32_t** curse_recs_poly = nullptr;     // per level: its mixed-radix counter (combine)
  int32_t* curse_recs_varstart = nullptr;  // per level: the first cell of the level's variable
  // Per level, the work arrays of reconstructions, one entry per node slot.
  void **curse_recs_states = nullptr, **curse_recs_sbuf = nullptr, **curse_recs_sbufdn = nullptr,
       **curse_recs_refst = nullptr;
  unsigned char* curse_recs_force_states = nullptr;  // per level: node constraints apply
  void **curse_recs_tree = nullptr, **curse_recs_iszerolength = nullptr, **curse_recs_amblist = nullptr,
       **curse_recs_costs = nullptr, **curse_recs_randop_list = nullptr, **curse_recs_randop_xlist = nullptr,
       **curse_recs_randop_backforce = nullptr, **curse_recs_randop_base = nullptr,
       **curse_recs_randop_basedn = nullptr, **curse_recs_cost_matrix = nullptr;
  unsigned char* curse_recs_iscontin = nullptr;  // per level: a continuous character
  int32_t* curse_recs_samplesize = nullptr;      // per level: the bound of a random sample (0 none)
  void** curse_recs_sample = nullptr;            // per level: the rows of the sample
};
extern CurseRecsArrays curse_recs_arrays;
// The tables of the levels, carved from the low mark of the macro memory
// (memory.cpp); cursinsts is carved between curse_recs_poly and curse_recs_varstart.
void carve_curse_recs_arrays();
// An iterator starts at the current level: an outermost one lays out the
// tables first. The level's start mark is the low mark before anything was
// taken. Refuses a level beyond max_curse_recs_level. Returns the level.
int alloc_curse_recs_mem();
// An iterator at this level ended: the macro memory goes back to the level's
// start mark ("Heap deallocation error in memory for Macros" when that mark
// lies outside the used part), so an outermost iterator takes its tables with it.
void give_back_curse_recs_level(int level);
// 1 while the tables are laid out (an iterator runs at some level).
int iterating_at_any_level();
// The skip marks of the running tree traversal, one byte per node (null: none runs).
extern unsigned char* gskipdades;
extern int gskipdades_nodes;  // the node slots it covers
// What tells one iterator's body from another's when it is stored.
struct IteratorBody {
  char marker;                       // the first stored byte: 2 tree traversal, 3 combinations, 0 none
  std::string_view opener;           // the command that opens a nested body of the same kind
  std::string_view closer;           // the word that closes the body
  const char* expecting;             // what "Found end-of-file:" says was expected
  const char* nesting;               // the error when nested bodies would reach the input levels' limit
  std::string_view other_opener{};   // another command closed by the same word
  void (*other_opened)() = nullptr;  // its check, when it opens a nested body
};
// Copies an iterator's body from the input, raw, to the low mark of the macro
// memory up to its matching closer: the marker first (when there is one), runs of white space
// kept as one character (a newline when the run has one), the closer made
// ";", then the end character of nested loops; comments removed. The low
// mark moves past it. Returns its start.
char* store_iterator_body(const IteratorBody& kind);
// Reads the variable an iterator writes into (a name, or a number relative to
// the variable base, with indices): its name ("" when unnamed) and the cell
// designated; the list target is set to it.
int read_iterator_variable(std::string* name);
// The "=" form of the iterators: sets max_curse_recs_level when a number
// follows (refused while an iterator runs), then prints it; iterator names
// the iterator in the messages ("tree-traversing", "combinations", ...).
void set_max_iterator_level(const char* iterator);

// ---------------------------------------------------------------------------
// Variables and arrays (variables.cpp)
// ---------------------------------------------------------------------------

constexpr int MAX_DIMS = 5;  // indices of a reference, dimensions of an array

// The sizes of the array or sub-array that starts at a cell.
struct MacroVarDims {
  int32_t dims[MAX_DIMS];
};

struct MacroVars {
  signed char* varnumdims = nullptr;  // per cell: dimensions of the array starting there (protection 1, 2)
  MacroVarDims** vardimis = nullptr;  // per cell: its dimension record (protection 1, 2)
  int32_t* defdvarnames = nullptr;    // the cells that have names, in ascending order
  int num_defdvarnames = 0;           // entries of defdvarnames
  int highest_varname = 0;            // the cell after the named variables of the current level
  int pico_store_hivar = 0;           // highest_varname kept while a C script runs
  double* usvar = nullptr;            // the cells while they hold doubles
  int32_t* iusvar = nullptr;          // the cells while they hold integers (nofloats)
  char** usvarname = nullptr;         // per cell: its name in the free space, or null
  // The reference resolved last.
  int32_t dimis[MAX_DIMS] = {};  // its indices (or the sizes of a declaration)
  int numdims = 0;               // their count (0: no index list)
  int dim_range_is = 0;          // the end index of a range on the last dimension (0: none)
  int dim_range_start = 0;       // the base cell of the reference that carries the range
  int separator_is = ' ';        // the character written between the values of a range
  int dims_already_checked = 0;  // the protection-mode-2 re-set check is not made
  int makedollars = 0;           // the kind of the conversion word read last after "$"
};
extern MacroVars macro_vars;

double cell_value(int cell);              // the value of a cell (an error past the cells)
unsigned char* cell_bytes(int cell);      // the bytes of the cells from cell on
long bytes_from(int cell);                // how many bytes there are from cell to the last cell
void set_cell_value(int cell, double v);  // writes a cell (truncated toward zero for integer cells)
int cell_dims(int cell);                  // dimensions of the array starting at cell (0 under protection 0)
const MacroVarDims& cell_dim_record(int cell);
void safevarnum(int c);  // errors when c is not a cell
[[noreturn]] void maxvarerr();
// Names a cell (the name stored in the free space) and adds it to the defined-name list.
void define_varname(int cell, const char* name);
// Stores a name in the free space ("Not enough RAM available to continue macros... ").
char* store_varname(const std::string& name);
// Gives a cell a stored name and enters it in the defined-name list (ascending cells).
void attach_varname(int cell, char* stored);
int find_varname(const char* name);  // the cell of a defined name, latest first; -1 none
int check_dims(int base, int closing);
int resolve_var_cell(int base);
int get_varnum(int closing);
int get_varnum_from(const char* text, int quote);
// A variable named (its cell) or given by number (relative to the variable base), indices not
// read, and not checked against the cells.
long long read_reference_cell();
// An array named (its cell) or given by number (relative to the variable base), indices not read.
int read_array_base();
int get_one_array(int* cell, int n);
// Declares an array at base with macro_vars.numdims dimensions of the sizes in
// macro_vars.dimis: checks the room, builds the row pointers and (protection
// 1, 2) the dimension records; returns the cells taken.
int set_dimensions(int base);
void assemble_dim_details(int base);
void excep_raiser(int cell, int given);
void set_as_string(int shown, int base, int cell, int raw);
// The text held in cells from cell on (four characters to a word), bounded by the last cell.
std::string cell_string(int cell);
void clear_variables();  // every cell 0, no names, no dimension records

// ---------------------------------------------------------------------------
// The loop stack (memory.cpp); the loops themselves run through the reader
// ---------------------------------------------------------------------------

struct MacroLoopStack {
  char** loopname = nullptr;   // Maxloop + 1 entries: the name of each level (null: none)
  char** loopstart = nullptr;  // the body copy of each level
  int32_t* loopto = nullptr;
  int32_t* loopinc = nullptr;
  int32_t* loopvalue = nullptr;
  char** loopexit = nullptr;  // where reading goes on after the loop
  char** endis = nullptr;     // the end of each body copy
  int atloop = -1;            // the innermost running level (-1: none)
  int addatloop = -1;         // the loop base of the current input level
  int macroswaploop = -1;     // the level current when a move, file or bandb iterator started its body
  int saved_addatloop = -1;   // the loop base that preclude_loops set aside
};
extern MacroLoopStack macro_loops;

// ---------------------------------------------------------------------------
// Stored bodies of the iterators (stored_bodies.cpp)
// ---------------------------------------------------------------------------

// The iterators whose bodies end with their own "stop": they differ in the
// words that nest and in what the reader expands while the body is read.
enum class StopBody { move_iterator, bandb, forfiles };
// Copies the body from the input to macro memory, up to its matching "stop",
// which gives way to the end character and a zero; the start of the copy.
char* store_stop_body(StopBody kind);

// The run state shared by sprit, tbrit, bandb and forfiles (the loop level
// at which the running one started is macro_loops.macroswaploop; the input
// levels opened inside it are counted by macroswapping).
struct IteratorRun {
  int ended = 0;         // the end mark: endswap (or a user stop) ends the iteration
  int current_clip = 0;  // the node clipped by the running move (-1 before the first, 0 when none runs)
};
extern IteratorRun iterator_run;
void start_iterator_run();   // the iteration starts at the current loop level, the end mark cleared
void finish_iterator_run();  // no iterator runs any more (macroswapping 0, macroswaploop -2, no clip)

// ---------------------------------------------------------------------------
// Move iterations and user branch-and-bound (move_iterators.cpp, bandb.cpp)
// ---------------------------------------------------------------------------

// The tree iteration that runs (sprit, tbrit or bandb; one at a time).
struct TreeIteration {
  int running = 0;             // 1 while sprit or tbrit runs, 2 while bandb runs
  int* sap = nullptr;          // the working tree (a parent array in macro memory)
  int atcli = 0;               // the progress count (clippings, or the trees of five taxa done)
  int thisisalltrees = 0;      // 1 while bandb runs its body, 0 in sprit and tbrit
  int bandbnum = 0;            // taxa of the current bandb tree, the outgroup counted (0 in sprit and tbrit)
  int bandbmax = 0;            // taxa of a complete bandb tree
  int cut = 0;                 // bandb: 1 cutbranch, 2 endbranch, for the run just made
  int clip_counter = -1;       // clip candidates since the start or the last accepted move
  int reset_mark = 0;          // resetswap was given in the running body
  int move[3] = {-1, -1, -1};  // the current move: clipped, reroot and destination node
  int slot = -1;               // the tree slot the iteration writes
};
extern TreeIteration tree_iteration;

// Runs one pass of a tree iteration's body with its commands checked; an
// error when the body took away the trees or the data the iteration works on.
void run_tree_iteration_body(const char* body);
// Refuses, while sprit, tbrit or bandb runs, a command of its body that would
// read data, lay out the tree buffer again or take trees away.
void refuse_during_tree_iteration(const char* command);

// Sets the scene of a tree iteration for its life: only one runs; afterwards
// the shared run state is cleared and the macro memory from body on is free.
class TreeIterationScope {
 public:
  TreeIterationScope(int kind, int slot);
  ~TreeIterationScope();
  TreeIterationScope(const TreeIterationScope&) = delete;
  TreeIterationScope& operator=(const TreeIterationScope&) = delete;
  void release_from(char* body) { body_ = body; }

 private:
  char* body_ = nullptr;
  char menuing_;
};

// ---------------------------------------------------------------------------
// Loops (loops.cpp)
// ---------------------------------------------------------------------------

// The end of the innermost loop's body was read: the value moves on, and the
// next pass starts or the loop ends (reading goes on after its stop). The
// character that stands for the end of the body.
int end_loop_pass();
int within_a_loop();      // 1 while a loop runs
int iam_within_a_loop();  // the same
// The innermost loop level, for a command valid only within loops.
int loops_only();
int giveme_addatloop();
void set_only_addatloop(int base);
// Non-zero: no loop value resolves by number and every end of text ends a
// pass of the running loop; 0: the loop base comes back.
void preclude_loops(int on);
void report_loops();  // the loop line, while macro reports are on
// Ends the loops opened at the current input level, whose text is left.
void end_level_loops();

// ---------------------------------------------------------------------------
// The reader (reader.cpp)
// ---------------------------------------------------------------------------

constexpr int STR_SPACE = 8500;

struct MacroReader {
  char* macro_expend = nullptr;     // one past the NUL of the expansion text being read
  char* macro_resume = nullptr;     // where the interrupted text goes on
  char* expansion_start = nullptr;  // the first character of the expansion text being read
  char str_space[STR_SPACE] = {};   // the expansion text, always from its first byte
  int reading_parallel_insts = 0;   // "#" ordinary, "%" expanded even under ignore_quotes
  int reading_tbr_insts = 0;        // one-shot: the next "$" is ordinary
  int scanning_loopname = 0;        // a loop name is being read: "#" ordinary
};
extern MacroReader macro_reader;
inline char* const str_space = macro_reader.str_space;

// Starts an expansion whose text is in str_space: the read position goes to
// its second character and its first is returned; resume is where the
// interrupted text goes on.
int begin_expansion(char* text, char* resume);
// A value as the reader writes it: whole and not negative as an integer,
// anything else with the float format of the language.
std::string value_text(double value);
// For the guard's life the command input is read from a copy of text (with
// room before it for the character a reader writes back, and " ;" after it);
// the reading position and the expansion being read are given back after.
class TextAsInput {
 public:
  explicit TextAsInput(const char* text)
      : copy_(std::string(" ") + text + " ;"),
        position_(getnext, copy_.data() + 1),
        expansion_(macro_reader.macro_expend, nullptr),
        resume_(macro_reader.macro_resume),
        start_(macro_reader.expansion_start) {}
  TextAsInput(const TextAsInput&) = delete;
  TextAsInput& operator=(const TextAsInput&) = delete;

 private:
  std::string copy_;
  Keep<char*> position_, expansion_, resume_, start_;
};
void install_macro_reader();  // gtch and ungtch become the macro reader's
void install_plain_reader();  // gtch and ungtch become the core's

// ---------------------------------------------------------------------------
// Number reading (numbers.cpp)
// ---------------------------------------------------------------------------

struct MacroNumberSwitches {
  int is_for_dollars = 0;        // an unknown name reads as -1 (one call)
  int show_matched_varname = 0;  // the caller asks whether the number came from a name
  int matched_varname = 0;       // it did
  int didparents = 0;            // the number came from a parenthesised expression
  int pares = 0;                 // the parenthesis depth of the expression reader
  int stop_on_balance = 0;       // the expression reader stops after one term at depth 1
  int nesting = 0;               // calls of the number and expression readers running inside one another
  int levels = 0;                // parentheses and internal expressions open inside one another
};
extern MacroNumberSwitches macro_numbers;

// The most levels of an expression open inside one another: parentheses and
// internal expressions (whose arguments may hold further ones). Each takes
// room on the machine stack, and a deeper text is refused before the stack
// runs out.
constexpr int MAX_EXPRESSION_NESTING = 300;
// The most calls of the number and expression readers running inside one
// another. A level takes at most two of them, so that this bound stops only
// a nesting that opens no level (numbers that the reader's expansions read
// while a number is read); it keeps that within the stack too.
constexpr int MAX_EXPRESSION_CALLS = 2 * MAX_EXPRESSION_NESTING + 8;
// Counts one call of a reader for its life; past the bound, an error.
class ExpressionNesting {
 public:
  ExpressionNesting();
  ~ExpressionNesting() { --macro_numbers.nesting; }
  ExpressionNesting(const ExpressionNesting&) = delete;
  ExpressionNesting& operator=(const ExpressionNesting&) = delete;
};
// Counts one level of an expression for its life; past the bound, an error.
class ExpressionLevel {
 public:
  ExpressionLevel();
  ~ExpressionLevel() { --macro_numbers.levels; }
  ExpressionLevel(const ExpressionLevel&) = delete;
  ExpressionLevel& operator=(const ExpressionLevel&) = delete;
};

// ---------------------------------------------------------------------------
// Variable names and the scopes of input levels (variable_names.cpp)
// ---------------------------------------------------------------------------

constexpr int MAX_VARNAME = 50;  // characters of a variable name

void define_varnames();       // "var =": declarations of numbered variables (the "=" not yet read)
void define_easy_varnames();  // "var :": declarations at the next free cells (the ":" not yet read)
void dename_vars();           // "var -" (the "-" read)
// An input level opens: its variables, named ones too, start at its base.
void open_level_variables(int base);
// Errors when name is that of an expression.
void chk_ifvalid_varname(const char* name);

// ---------------------------------------------------------------------------
// The var command: printing and saving variables (var_command.cpp)
// ---------------------------------------------------------------------------

// The line of one reference: "Var. " shown, the base's name, the indices of
// the reference read last, the cell when it differs, and the value (as a bit
// set or as the text held in the cells when asked).
void show_usvar(int shown, int base, int cell, int bits, int string);
void show_named_vars();  // the list of defined names
// Appends the value of a cell to the output line: an integer, a number in
// float_format, a bit set in braces, or "[string] " and the text in the cells.
void display_varval(int cell, int bits, int string);
// The format of values that are not whole: "%f" for n < 0, else n decimals.
void set_macfloat_format(int n);

// The layout of SVG graphs (var followed by a backslash).
struct SvgGraphLayout {
  int svg_plot_width = 1500;  // pixels of the plot area of one cell
  int svg_plot_height = 1500;
  int svg_graphsep = 80;    // pixels around the plot areas
  int svg_num_columns = 1;  // cells across the chart file
  int svg_num_rows = 1;     // cells down the chart file
  int have_svg_file = 0;    // a chart file is open
};
extern SvgGraphLayout svg_layout;

// Graph forms of var: "var +" and "var !", two-dimensional graphs (graphs_2d.cpp).
void plot_variables();
// "var |": three-dimensional graphs (graphs_3d.cpp).
void plot_variables_3d();

// ---------------------------------------------------------------------------
// Paired arrays and linear regression (expr_regression.cpp)
// ---------------------------------------------------------------------------

// The last regression, which other statistics overwrite too, and the values
// that the limits of the last pair of arrays skipped on X.
struct MacroRegression {
  double last_correl_a = 0;  // intercept
  double last_correl_b = 0;  // slope
  double last_correl_r = 0;  // correlation coefficient
  int SVG_x_ray_shift = 0;   // values skipped at the start of X
};
extern MacroRegression macro_regression;

// Reads an array X and, unless ";" or "]" follows, an array Y, each one-dimensional
// and with its limits: their start cells (y -1 without Y) and the number of
// pairs (the smaller count, with a warning when they differ).
void get_two_arrays(int* x, int* y, int* count);
// The same for three arrays X, Y and Z (Z with its own limits): the smaller
// count, with a warning when they differ.
void get_three_arrays(int* x, int* y, int* z, int* count);
void correlate_variables();  // "var &": the least-squares line of Y on X, optionally weighted

// ---------------------------------------------------------------------------
// Expressions and conditions (expressions.cpp)
// ---------------------------------------------------------------------------

struct MacroExpressionState {
  int found_comma = 0;  // a list-mode expression ended at a comma (left unread)
  int doingif = 0;      // a condition is evaluated: with macro reports on, its terms are echoed
};
extern MacroExpressionState macro_expressions;

// One expression from the input, left to right without precedence; pares and
// stop_on_balance (macro_numbers) are set by the caller.
double expresval();
int islog(int c1, int c2);                       // c1 c2 is a comparison or logical operator; else c2 is unread
int compis(const char* op, double a, double b);  // the comparison op of the operator table applied to a and b
int istruecondition(char* text);                 // the parenthesised condition in text, truncated toward zero
// While a condition is evaluated with macro reports on (and no terminal is
// read), its terms and operators are echoed: text, without ending the line.
void echo_condition(const std::string& text);
int whole_value(double v);            // v truncated toward zero; out of the range of an int refused
void goback();                        // "Unknown command:" and the typed word
void looperror(const char* message);  // the usage line of loop, then the error

// ---------------------------------------------------------------------------
// Internal expressions (internal_expressions.cpp, expression_table.cpp)
// ---------------------------------------------------------------------------

// The array that list-making expressions write into, set by set before it evaluates its value.
struct MacroListTarget {
  int liststart = 0;          // the base cell of the target variable
  int shifted_liststart = 0;  // the cell the target reference designates
  int listsize = 0;           // values written by the last list-making expression that counts them
};
extern MacroListTarget macro_list;

struct IntvarEntry {
  const char* name;  // the expression's name (a heading when it starts with a carriage return)
  const char* help;  // the argument pattern, then description lines indented by six blanks
};
extern const IntvarEntry intvar_table[];  // ends with an entry without name

// The internal expression named in str_space, its arguments read from the
// input; *recognized 0 (nothing read) when the word is no expression.
double internal_variable(int* recognized);
int braknu();                     // "[" and a whole number ("Need opening brackets")
void matchbra();                  // "]" ("Need closing brackets")
int get_num_for_group(int kind);  // "[" and a group by number or name; kind 'a', 'x', 't' or 'h'
int get_block_number();           // a data block by number or name
// The list target can take n values in a row (2: rows x columns in a 2-dimensional array).
void isit_array(int n, const char* label);
void isit_double_array(int rows, int columns, const char* label);
double macroswap_stat(int kind);  // the move of the running move iteration: 0 clipped, 1 its root side, 2 destination
// Entry i of intvar_table: its padded name (mode 1) or its name and help.
void display_macro_help(int i, int mode);
int is_reserved_expression(const char* name);  // 1 when the name is an expression of intvar_table

// ---------------------------------------------------------------------------
// Assignment and whole-array operations (assignment.cpp, array_operations.cpp)
// ---------------------------------------------------------------------------

// "$" conversions end with a blank (set +) or not (set -).
extern int add_dollar_space;

// Operation codes of daopis: what f op g gives for a cell of the target.
enum : int {
  DAOP_MUL = 1,
  DAOP_DIV = 2,
  DAOP_ADD = 4,
  DAOP_SUB = 8,
  DAOP_AND = 16,
  DAOP_OR = 32,
  DAOP_MAX = 64,
  DAOP_MIN = 128,
  DAOP_XOR = 256,
  DAOP_CONST = 512,  // the constant Y (with DAOP_RANDOM: a random integer from 0 to Y)
  DAOP_EQ = 1024,
  DAOP_NE = 2048,
  DAOP_GT = 4096,
  DAOP_LT = 8192,
  DAOP_GE = 16384,
  DAOP_LE = 32768,
  DAOP_KEEP_OLD = 65536,  // collecting from tasks: the old values of the target take part
  DAOP_AVERAGE = 131072,  // collecting from tasks: the sum is divided by the tasks that answered
  DAOP_RANDOM = 262144,
};

// The operation of a whole-array walk, and its operands: the target X and
// the operands Y and Z (each an array, or Y and Z a constant).
struct WholeArrayOp {
  int daopis = 0;                                      // the operation code (0: none pending)
  int transtartx = 0, transtarty = 0, transtartz = 0;  // base cells of X, Y and Z
  int transdepx = 0, transdepy = 0, transdepz = 0;     // indices given in each reference
  int raytransx = 0, raytransy = 0, raytransz = 0;     // first cells of the addressed sub-arrays
  int transuseconsty = 0, transuseconstz = 0;          // Y, Z is a constant
  double transconstisy = 0, transconstisz = 0;         // the constants
  int dimdepth = 0;                                    // dimension depth of the walk
};
extern WholeArrayOp whole_array_op;

// f op g for the code in daopis (512: the constant Y, or a random number).
double operate_on(double a, double b);
// The cell-by-cell walk of whole_array_op from the first cells of X, Y and Z.
void op_arrays(int x, int y, int z);
// The whole-array forms of set, after "set *".
void set_whole_rays();
// The cell of the element of the array at base that the indices designate
// (count 0: base itself); an error outside the array or the cells.
int element_cell(int base, const int* indices, int count);
// Stores value (or old op value, when daopis is 1 or more) in the element of
// the array at base that the indices designate.
void set_one_cell_in_array(int base, const int* indices, int count, double value);
// The value of the element of the array at base that the indices designate.
double give_one_cell_in_array(int base, const int* indices, int count);
// Every cell of the array that starts at start becomes value.
void make_an_array_constant(int start, double value);
// Divides every cell of the array at start by divisor.
void average_array_for_slaveget(int start, double divisor);
// The value the cells of a target of values collected from tasks start
// from under operation op; false when they keep what they hold.
bool slaveget_starting_value(int op, double* value);
// Prepares the target of values collected from tasks by the pending daopis.
void initialize_array_for_slaveget(int start);
// The number of dimensions after the indices given on the array at base, and
// their sizes from the array's record (protection 1 and 2 only).
int dims_left(int base, int given);
// The first cell of the row a row-pointer cell leads to, when count cells
// from there are variables; an error otherwise.
int row_start(int pointer_cell, int count);
// A value as the 32 bits of the bitwise operations (from -2^31 to 2^32 - 1):
// anything else, not a number included, is refused.
uint32_t bits_of(double v);
// The forms of set that sort, rotate, scale or reshape arrays (after the
// character that selects them).
void array_utility_of_set(int c);
// A whole array (or a sub-array) named as an operand: its base cell, the
// indices given with it, the first cell of the part addressed and the
// dimensions left after the indices (protection 1 and 2 only).
struct ArrayRef {
  int base = 0;
  int given = 0;
  int start = 0;
  int dims = 0;
};
// The array that the reference just read designates (its base and cell).
ArrayRef addressed(int base, int cell);
// A number from the input, and whether it was a variable's name (the
// number is then the variable's cell).
double number_or_name(bool* by_name);
// An array operand that must be named ("Arrays must be specified with names, not numbers").
ArrayRef read_array_operand();
// Reads a variable reference (a number relative to the variable base, or a
// name) with its indices: the cell it designates; base and shown (the number
// as typed, a name's cell) when asked for.
int read_var_reference(int* base, int* shown);
// The base cell of a reference (a name, or a number plus the variable base),
// not yet checked against the cells; the number as written in *shown.
int read_var_base(int* shown);

// ---------------------------------------------------------------------------
// Numbers, strings, statistics and the system (expr_numeric.cpp, paired_arrays.cpp)
// ---------------------------------------------------------------------------

// The next number of the macro language's random generator (seed of
// macro_control), 0 to 32767; the sequence is fixed by the seed.
int macrand();
// A random integer in [0, n) from the macro generator, drawn in blocks when
// n is beyond the generator's range.
long macrandinterval(unsigned long n);

// ---------------------------------------------------------------------------
// Array utilities of set (set_utilities.cpp)
// ---------------------------------------------------------------------------

// The view angles of three-dimensional views become t and r, each only when
// not negative (the matrices are remade by the caller).
// The point (x, y, z) turned by the view matrices: its two screen
// coordinates and its depth, without scaling or offsets.
void single_point_rotation(double x, double y, double z, double* sx, double* sy, double* depth);

// ---------------------------------------------------------------------------
// Dollar conversions (dollar_conversions.cpp)
// ---------------------------------------------------------------------------

// After "$" was read: the first character of the conversion's text.
int dollar_conversion();

// What the conversions read of other parts of the language and of the
// parallel runs: the script text file an operation selects (an optional
// "[" name "]" in the input; its slot), a line feed read from it, and the path
// of the entry forfiles is at. Host and host-group names come from
// the parallel runs' hooks.
FILE* getdafp(int* slot);
void pluslins();
int num_lines_in_hifile(int slot);  // the line feeds read from that slot's file
extern const char* curfileis;
// Text holding ";", ",", "%", "@@" or a control character: put into command
// text, it would be read as more than a name (forfiles.cpp).
bool breaks_commands(std::string_view text);

// ---------------------------------------------------------------------------
// Tree comparison, supports and reconstructions (expr_comparison.cpp)
// ---------------------------------------------------------------------------

// The bound of the running reconstruction iteration in the user's units
// (divided by 1000 for continuous characters); the value of recsteps.
extern double dgscorlim;
