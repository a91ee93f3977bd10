// The macro language: its memory block and settings, user variables and
// arrays, the macro reader that expands every character of command input,
// and the number reader that every command argument written as a macro value
// goes through. This header is the folder's face: what other folders (and
// the command table) use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Fills in the hooks of the macro language; the program calls it once at start (hooks.cpp).
void install_macro();

// ---------------------------------------------------------------------------
// Settings of the language (memory.cpp); they all survive switching off and on
// ---------------------------------------------------------------------------

struct MacroSettings {
  int domacros = 0;                // 1 while the language is on
  int Maxvars = 1000;              // variable cells
  int Maxloop = 15;                // loop levels
  int macprotmod = 2;              // protection mode 0, 1 or 2
  int nofloats = 0;                // 1: cells hold 32-bit integers; 0: doubles
  int macramsize = 102400;         // bytes of the block allocated at the next switch-on
  int maxhifiles = 5;              // script-file records
  int max_curse_recs_level = 5;    // levels of the reconstruction-iteration arrays
  int read_taxcharnames = 0;       // the number reader accepts taxon and character names
  int disallow_double_slash = 0;   // "// comment" is not accepted
  int macroreport = 0;             // macro reports on
  int write_tables_to_arrays = 0;  // table printers store into an array
  char float_format[16] = "%f";    // the printf format of macro values that are not whole
  int macfloat_precision = 6;      // the decimals of tables and charts
};
extern MacroSettings macro_settings;
inline int& domacros = macro_settings.domacros;
inline int& Maxvars = macro_settings.Maxvars;
inline int& Maxloop = macro_settings.Maxloop;
inline int& macprotmod = macro_settings.macprotmod;
inline int& nofloats = macro_settings.nofloats;
inline int& macramsize = macro_settings.macramsize;
inline int& read_taxcharnames = macro_settings.read_taxcharnames;
inline int& disallow_double_slash = macro_settings.disallow_double_slash;
inline int& macroreport = macro_settings.macroreport;
inline int& write_tables_to_arrays = macro_settings.write_tables_to_arrays;

// The macro command `macro` (memory.cpp).
void macrocom();
// The check every macro command begins with: typed in full, the language on
// (macro itself is let through while off), and the command untimed.
void macro_command_check();
// Switching: on != 0 switches on when off, 0 switches off.
void macroonoff(int on);
void turn_macros_on();  // switches on when off, without printing
void macroinit();       // switches on when off

// ---------------------------------------------------------------------------
// The macro reader (reader.cpp)
// ---------------------------------------------------------------------------

int macro_gtch();                 // the next character, with every expansion (installed as gtch)
void macro_ungtch();              // steps back one character (installed as ungtch)
int clean_gtch();                 // macro_gtch with quoted references left alone for this read
int truly_clean_gtch();           // the next raw character, consumed; the end of a text handled as by macro_gtch
int next_in_stream();             // the next raw character, not consumed
int clean_next_gtch();            // the same
int clean_peep();                 // skips blanks; the next raw character that is not a blank, not consumed
void set_macro_getnext(char* p);  // the reading position
char* giveme_macro_getnext();

// The macro part of an error report (nested: the input is not the base level).
void macro_errline(int nested);

// ---------------------------------------------------------------------------
// Loops and variables that each input level keeps (memory.cpp)
// ---------------------------------------------------------------------------

extern int addatvar;  // the variable base of the current input level
int giveme_atloop();  // the innermost running loop (-1 none)
// Makes a loop base and a variable base current again when an input level closes.
void set_addatloop(int atloop, int base);
void* current_ram_loseg();  // the low mark of macro memory, null while the language is off

// ---------------------------------------------------------------------------
// Number reading (numbers.cpp)
// ---------------------------------------------------------------------------

double macnu();    // a number: literal, (expression), {bits}, a variable's number, an expression's value, a name
int imacnu();      // the same as a whole number ("Expected integral number" unless parenthesised)
int getcharnu();   // [character]
int get_treenu();  // [tree]
void get_treenod(int* tree, int* node);                  // [tree node]
void get_treenodnod(int* tree, int* node1, int* node2);  // [tree node node]
const char* taxname_no_taxonomy(int taxon);              // the taxon's name cut at "@" or "____"

// ---------------------------------------------------------------------------
// Variable names and the scopes of input levels (variable_names.cpp)
// ---------------------------------------------------------------------------

// The commands private and safe.
void privatecom();
void safecom();
// An input level opens above max(the highest named variable, the variable base).
int current_highest();
// An input level closes: the highest named variable becomes the calling
// level's (under "return=" the calling level takes the closed level's).
void set_highest(int n);
// An input level closes: the names its levels defined leave, their memory
// down to mark (the calling level's) is given back.
void close_file_varnames(void* mark);
// Errors "Found end-of-file:" and text when the input is below level.
void chkinputlev(int level, const char* text);
// C scripts: the names defined from entry n of the defined-name list on lose
// their names; the highest named variable kept before a script and given back.
void undefine_varnames_for_pico(int n);
void store_highest_varname_for_pico();
void reset_highest_varname_for_pico();

// ---------------------------------------------------------------------------
// The var command (var_command.cpp)
// ---------------------------------------------------------------------------

void varcom();
// The name of a cell (or its number) and, when from < to, the indices from
// to to - 1 in brackets, appended to the output line.
void spewvar(int cell, int from, int to, const int* indices);
// The same as a text.
std::string variable_reference_text(int cell, int from, int to, const int* indices);

// The nested loops of the macro language (nested_loops.cpp): the commands
// for each rearrangement of a move iteration, and for each step of an
// iterator (kind 1 tree travelling, 2 reconstructions, 3 combinations).
void fake_cmd_loop_for_macroswap(const char* text);
void fake_cmd_loop_allrecons(int kind);

// ---------------------------------------------------------------------------
// Loops (loops.cpp)
// ---------------------------------------------------------------------------

void loopcom();      // loop [=name] from [+inc|-inc] to ... stop
void setloopcom();   // setloop N: the next pass runs with N
void endloopcom();   // ends the innermost loop now
void continuecom();  // goes on with the next pass of the innermost loop
// Abandons every running loop (after an error or an interrupt).
void stop_loops();
int give_macroswap_loop();  // loop level of the running move iteration, -1 none

// ---------------------------------------------------------------------------
// Move iterations and user branch-and-bound (move_iterators.cpp, bandb.cpp)
// ---------------------------------------------------------------------------

void macroswapcom();  // sprit [+] N ... stop and tbrit [+] N ... stop: a body for each rearrangement of tree N
void resetswapcom();  // the move shown becomes the tree swapping goes on from
void endswapcom();    // the move iteration ends after this run of its body
int ended_swap();     // 1 once endswap (or a user stop) ended the running iteration
void bandbcom();      // bandb ... stop: a body for each tree formed adding the taxa one at a time
void cutbranchcom();  // bandb goes no deeper below the current tree
void endbranchcom();  // bandb stops
// The forfiles iterator lets hold change the tree buffer; cleared inside
// move iterations (stored_bodies.cpp).
extern int allow_hold_for_forfiles;

// ---------------------------------------------------------------------------
// Conditions, jumps and script control (control.cpp)
// ---------------------------------------------------------------------------

// The state that steers scripts.
struct MacroControl {
  double last_exstatus = 0;          // exit status of the last run file, dialog or script (exstatus)
  int retain_current_variables = 0;  // 1 only while "return =" closes its input level
  uint32_t seed = 1;                 // the state of the macro language's random numbers
};
extern MacroControl macro_control;

void ifcom();
void disallow();  // skips the words of a false branch, up to its else or end
void elsecom();
void endcom();
void xendcom();
void gotocom();
void labelcom();
void returncom();
void recursecom();
void errmsgcom();
void chkbreakcom();
void macseedcom();
void resettimecom();
void progresscom();
void opendlgcom();
void macfloatcom();
void macreportcom();
// Switches the expansion of quotes, run-file arguments, "$" and "#" off (1)
// or on (0), for readers of literal text.
void set_ignores_to(int value);

// ---------------------------------------------------------------------------
// Script-defined dialogs and file-name questions (user_dialogs.cpp)
// ---------------------------------------------------------------------------

// The kinds of the controls of a script-defined dialog.
enum UserControlKind : int {
  UDC_END = 0,       // ends the list
  UDC_CHECK = 1,     // check box
  UDC_CHOICE = 2,    // one choice of a group
  UDC_SPIN = 3,      // up-down number
  UDC_SHOWTXT = 4,   // text to show
  UDC_GETTXT = 5,    // text to read
  UDC_FRAME = 6,     // frame
  UDC_SUBDLG = 7,    // button opening a secondary dialog
  UDC_TAXSEL = 8,    // taxon selection
  UDC_CHARSEL = 9,   // character selection
  UDC_TREESEL = 10,  // tree selection
  UDC_NODSEL = 11,   // node selection
  UDC_SCHTRAD = 12,  // traditional search
  UDC_SCHNT = 13,    // new-technology search
  UDC_CHARSET = 14,  // character settings
  UDC_LANDSET = 15,  // landmark settings
  UDC_IMPWTS = 16,   // implied weighting
  UDC_TGROUP = 17,   // tree groups
  UDC_AGROUP = 18,   // taxon groups
  UDC_XGROUP = 19,   // character groups
  UDC_CLADSEL = 20,  // clade selection
};

// One control of a script-defined dialog. References to other controls are
// indices into the same level's list (-1: none).
struct DialogControl {
  int kind = UDC_END;     // a UserControlKind
  int inactive = 0;       // starts and stays inactive ("[0]", or a group button without trees or characters)
  int active = 0;         // active now (worked out while the dialog runs)
  int negated = 0;        // depends on its controller being off ("-"); 0: on ("+")
  int number = 0;         // the number of its widget and messages
  int variable = 0;       // its macro variable (selections: the first cell of an array)
  int level = 0;          // secondary-dialog button: the level it opens
  int first_choice = -1;  // second and later choices of a group: the group's first choice
  int controller = -1;    // the check or choice it depends on
  int next_choice = -1;   // the next choice of the same group
  double value = 0;       // check state, or in a group's first choice the index of the selected choice
  int x = 0, y = 0, width = 0, height = 0;  // position and size in pixels, scaled
  std::string text;                         // the label or text shown
  int minimum = 0, maximum = 0;             // the range of an up-down control
};

constexpr int USER_DIALOG_LEVELS = 11;     // the main dialog and 10 secondary ones
constexpr int USER_DIALOG_CONTROLS = 60;   // controls of one dialog
constexpr int USER_DIALOG_LABEL = 255;     // characters of a label or title
constexpr int USER_DIALOG_SHOWTXT = 2559;  // characters of a text to show

// One dialog of a definition.
struct UserDialogLevel {
  std::vector<DialogControl> butt;  // its controls in the order of definition
  std::string dlgtitle;             // its title
  int dlglox = 0, dlgloy = 0;       // the window's position (not scaled)
  int dlghix = 0, dlghiy = 0;       // the window's width and height (not scaled)
};

// The definition read by the last opendlg.
struct UserDialogs {
  UserDialogLevel levels[USER_DIALOG_LEVELS];  // level 0 the main dialog
  int dlglev = 0;                              // the level being read or shown
  int levels_used = 0;                         // the last level taken by a secondary dialog
  int have_some_nodsel = 0;                    // the definition has a node selection
  int have_some_cladsel = 0;                   // the definition has a clade selection
  int varfornodselis = 0;                      // the first variable cell of the node selection
  int varforcladselis = 0;                     // the first variable cell of the clade selection
};
extern UserDialogs user_dialogs;

// What the window does for the macro language: run the dialog read last
// (1 after OK) and ask for a file name. Without a window (the headless
// program) both are null.
struct UserDialogWindow {
  int (*run_dialog)() = nullptr;
  // Asks for a file ("r" to open, "w?" to save); false when none was chosen.
  bool (*ask_file_name)(const char* mode, const char* extension, const char* title, std::string* name) = nullptr;
  double (*ratio)() = nullptr;  // the scale of the controls' positions and sizes (null: 1.25)
};
extern UserDialogWindow user_dialog_window;

// opendlg: reads the definition that follows and runs it; 1 after OK, 0 otherwise.
int UserDialog();
void getfilenamecom();  // getfname
// The bytes of text a variable can hold from its first cell (its array when
// it is one, else the cells up to the last one).
long variable_text_capacity(int variable);
// Copies text into a variable's cells from its first cell, cut to what the
// variable holds less one byte, and ends it; false when it was cut.
bool store_variable_text(int variable, const std::string& text);

// ---------------------------------------------------------------------------
// The help of the expressions (expression_table.cpp)
// ---------------------------------------------------------------------------

// After "help+": reads its own word from the input.
void macrohelp();

// ---------------------------------------------------------------------------
// Iterator levels (iterator_levels.cpp)
// ---------------------------------------------------------------------------

// The stored body of each iterator level (a leading byte 2 marks a tree
// traversal, 3 combinations).
extern char** cursinsts;
extern int curse_recs_level;      // 0 while no iterator body runs; a body runs one level higher
extern int gkeep_reconstructing;  // 1 while the innermost iteration may go on
// The error reset: an error that unwound past iterator bodies gives the macro
// memory back to the start of the given level (0: everything the iterators took).
void ramreset_after_curse_recs(int level);
void set_the_skipdes();  // skips the current node's descendants in a tree traversal
void travtreecom();      // travtree: runs a body for the nodes of a tree (tree_traversal.cpp)
void combinecom();       // combine: runs a body for combinations and permutations (combinations.cpp)

// ---------------------------------------------------------------------------
// Script text files, tables into arrays, copies of trees and file iteration
// (script_files.cpp, tables.cpp, copytree.cpp, forfiles.cpp)
// ---------------------------------------------------------------------------

void hifilecom();     // opens, moves within and closes the text files scripts read
void maketablecom();  // prints arrays as tables; switches the capture of tables on or off
void copytreecom();   // copies a tree into a slot of the tree buffer, or appends it
void forfilescom();   // runs a block of commands for every matching entry of a directory
void killfilescom();  // ends the running forfiles after the current run
// While capture is on, the table printers give the n values of the table
// being printed to the array maketable chose, instead of printing them.
void store_table_in_array_ints(int n, const int* values);
void store_table_in_array_doubles(int n, const double* values);

// ---------------------------------------------------------------------------
// Reconstructions of characters (reconstructions.cpp)
// ---------------------------------------------------------------------------

void iterrecscom();     // iterrecs T C [options] array ... endrecs, and iterrecs = N
void iternucrecscom();  // iternucrecs T N [\ S] array ... endrecs
// The script form's function, called once per reconstruction with the bound
// in the user's units; 0 stops the iteration.
using RecsCallback = int (*)(double score, void* context);
// One iteration of reconstructions of character c on tree t, each written
// into values (one per node slot) and handed to the callback; option bits:
// 1 force (values give the constraints of internal nodes), 2 a sample of
// first, 4 first random resolutions, 8 a step between continuous values in
// thousandths (second with bits 2 or 4, else first), 16 signed differences.
// With values null it is the command: everything is read from the input and
// the stored body runs. Returns the reconstructions found.
int effect_iterrecs(double* values, RecsCallback callback, void* context, int t, int c, int options, int first,
                    int second);
extern int iterating_nuc_recs;     // the complex being iterated (-1: none)
extern int now_doing_iternucrecs;  // 1 while one reconstruction of a complex is handed to the body
// One iteration of the reconstructions of complex n on tree t (all of them,
// or sample randomly drawn ones), the state of every member at every node
// written into rows (one row per member, one value per node slot; -1 for an
// inapplicable member) and handed to the callback with the complex's length.
// With rows null it is the command: everything is read from the input and
// the stored body runs.
void effect_iternucrecs(double** rows, RecsCallback callback, void* context, int t, int n, int sample);
// Hands one reconstruction of complex k (recoded state per node) on to the
// iteration that asked for it.
void output_nuc_recons(int tree, int number, const int* values, int k);

// ---------------------------------------------------------------------------
// Tree tags and arrays (expr_tree_tags.cpp)
// ---------------------------------------------------------------------------

// Reads a reference to a one-dimensional array of at least n cells (a number
// is relative to the variable base); its first cell.
int user_variable_for_brlens(int n);
// Writes cells v .. v + n - 1 into the tags of nodes 0 .. n - 1: numbers with
// the macro decimals, with codes the values -1 to -5 as "-", "Y", "N", " ",
// "X"; clear: the terminals' tags emptied and only internal nodes written;
// character >= 0: values are states of that character, written by name.
void copy_array_to_tags(int v, int n, bool codes, bool clear, int character);
// Reads the tags of nodes 0 .. n - 1 as numbers into cells v .. v + n - 1
// (absent terminals -1; with codes the letters above).
void copy_tags_to_array(int v, int n, bool codes);
// ttags =<, =[, => and *N< : the rest of the command read and performed.
void tags_with_array(int option, bool codes);

// ---------------------------------------------------------------------------
// Bar plots and heat maps (barplot.cpp)
// ---------------------------------------------------------------------------

void barplotcom();    // barplot: bar plots and heat maps of arrays into an SVG file, one step per call
void barplot_help();  // the help text of the barplot command
// The cell of the variable with that name, the latest defined first
// ("Unrecognized variable name:" when none has it).
int giveme_var_num(const char* word);
// Completes an open barplot file at the end of the program; false when that failed.
bool close_barplot_at_quit();

// lmbox: SVG pages of the landmark configurations of the nodes of a tree (lmbox_command.cpp).
void lmboxcom();

// ---------------------------------------------------------------------------
// Node coordinates of tree-tag pictures (svg_coordinates.cpp)
// ---------------------------------------------------------------------------

// Reads and checks the array after "xysave" of ttags &: two-dimensional, a
// row of two cells per node of the tag tree ("Saving SVG node coordinates");
// the cell of its row pointers.
int getvar_for_svg();
// Writes x[i] and y[i] into row i of the array whose row pointers start at
// rows, for every node of the tag tree.
void store_tag_coordinates(int rows, const int* x, const int* y);

// ---------------------------------------------------------------------------
// Trees as arrays (tree_variables.cpp)
// ---------------------------------------------------------------------------

// The exchange between the tree buffer and a macro array: reads the rest of a
// "tvault !" command and performs it.
void treetovar();

// ---------------------------------------------------------------------------
// Assignment and whole-array operations (assignment.cpp, array_operations.cpp)
// ---------------------------------------------------------------------------

void setcom();       // the command set
void setarraycom();  // the command setarray
// Runs set on text (a variable set from a string that a master sent).
void sethere(const char* text);
// For dataset comparisons: reads a variable reference (its base and the cell
// it designates); makes it the list target checked to hold n values; stores
// an integer value in cell + offset.
void get_comp_list(int* base, int* cell);
void chk_dcomp_array(int base, int cell, int n, const char* label);
void setvar_for_dcomp(int cell, int offset, int value);

// ---------------------------------------------------------------------------
// Complexes, alignment sets and landmarks (expr_complexes.cpp)
// ---------------------------------------------------------------------------

// For the choice of an alignment of a set of ambiguous homology from a
// script: reads a variable reference, makes it the list target and returns
// the cell it designates; copies rows 1 to levels - 1 of the 2-dimensional
// array at that cell (its row 0 must list the groups 0 to groups - 1) into
// rows[1] to rows[levels - 1].
int get_davar_for_ambaln();
void copy_var_to_alignment_set(int v, int** rows, int levels, int groups);

// ---------------------------------------------------------------------------
// Variables fetched from the tasks of a parallel job (variables_from_tasks.cpp)
// ---------------------------------------------------------------------------

// slaveget, after its job and task: reads the target, the operator and the
// task's variable, and fetches the values of the job in slot of num_tasks
// tasks (task -1: all).
void get_variable_from_slave(int slot, int num_tasks, int task);
// The base cell of the variable a text references; its indices are left in
// the reference record (numdims, dimis). The input position stays.
int chkvardims_locally(const char* text);
// On a task: the cells below the indices of the variable (or the value of
// the quoted expression) that text asks for, when the dimensions left have
// the sizes expected; false, the mismatch printed, when not.
bool variable_for_master(const char* text, const std::vector<int>& expected, std::vector<double>* values);
