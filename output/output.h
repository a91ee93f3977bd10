// Tree diagnostics and output: text tree drawing, score reports, the text of
// states and reconstructions, and the tree-tag store. This header is its
// face: what the other folders use. What only the output layer's own files
// share is in output/diagnostics.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/core.h"
#include "data/data.h"

// ---------------------------------------------------------------------------
// Text tree drawing (tree_drawing.cpp)
// ---------------------------------------------------------------------------

// The label printed on the branch of each node (nodz strings of 2 x Namesize
// bytes, "" = none).
extern char** nodmsg;
[[nodiscard]] Keep<char**> keep_nodmsg(char** labels);  // the branch labels for the guard's life
// The title line of the next drawing.
extern char treetitle[256];
void set_tree_title(const char* text);  // treetitle (cut to its size)
// Draws the clade of node (nt for the whole tree) as text under treetitle,
// with the nodmsg labels. Returns 1 when it was printed or taken by the tag
// store, else the tree viewer's result (the step to the next tree; 0 ends a
// walk over trees).
int drawtree(const int* tree, int node);
// The child lists lef/sis of tree in the order its drawings list children:
// increasing clade size, then the heavy-first rule when that is on.
void drawing_child_order(const int* tree);
// Empties every node label (nodmsg) before a new drawing.
void tplotmem();
// The per-node arrays of tree drawings and whether tree tags are stored.
struct DrawingArrays {
  int store_treemsg = 0;     // tree drawings hand their labels to the tag store (1) or not (0)
  int* taxnum = nullptr;     // clade size of each node (and message node of each column)
  int* lineof = nullptr;     // the row of each node
  int* doat = nullptr;       // the connector row of each node
  int* drawat = nullptr;     // the node drawn in each column (-1: finished)
  int* branchlen = nullptr;  // branch length of each node
  int* tmpspace = nullptr;   // scratch per node
};
extern DrawingArrays drawing_arrays;
// The drawing arrays back to their start-up values (for test fixtures that
// lent them arrays of their own).
void reset_output_records();
// Lays out the drawing arrays anew from the low end of the arena, entries
// zeroed each (a sector's data set).
void lay_out_drawing_arrays(int entries);

// Tree drawings hand their labels to the tag store (1) or not (0).
inline const int& store_treemsg = drawing_arrays.store_treemsg;
void set_store_treemsg(int on);                      // store_treemsg
[[nodiscard]] Keep<int> keep_store_treemsg(int on);  // store_treemsg for the guard's life
// Records the labels in force as the ones given back when a command that
// pointed nodmsg elsewhere is abandoned; called when the data set's memory
// is laid out.
void record_nodmsg_defaults();
// The node labels in force when the data set was laid out back in nodmsg.
void reset_nodmsg();
// Per-node layout arrays laid out with the data set (nodz entries; drawat nt):
// clade sizes (reused as the message node of each column while rows are
// printed), the row of each node, its connector row, and the node drawn in
// each column (-1 = column finished).
inline int* const& taxnum = drawing_arrays.taxnum;
inline int* const& lineof = drawing_arrays.lineof;
inline int* const& doat = drawing_arrays.doat;
inline int* const& drawat = drawing_arrays.drawat;
// Tree-drawing arrays laid out with the data set (nodz entries).
extern int *xpos, *ypos;
// The user colour table (red, green, blue, 0 to 255): entries 0 to 9 the
// colours of states 0 to 9 in mappings, 10 of ambiguous nodes, 11 black, 12
// the colour last read from a node label.
extern int UserColor[13][3];
constexpr int saved_user_colors = 11;  // entries 0 to 10 are the user's own (kept in the window's settings)
void initialize_user_colors();         // entries 0 to 11 back to their defaults
void mkcol(int entry, int red, int green, int blue);  // sets one entry (components limited to 0..255)
void set_user_rgb_color(int node);                    // entry 12 and user_bthick from the node's label
extern double user_bthick;                            // line width of a branch coloured by its label
// The mapping table: entries 0 to 10 as the colours dialog and the
// mapping-colours files hold them, a colour (0 to 255 each) and a lightness
// (0 to 100; 50 leaves the colour as it is, 0 and 100 shift each component
// by -255 and +255).
struct MappingColors {
  double mapping_rgb[11][3] = {{255, 0, 0},     {0, 0, 255},    {0, 255, 0},    {140, 0, 20},
                               {0, 180, 255},   {255, 130, 60}, {0, 20, 140},   {0, 110, 0},
                               {255, 120, 170}, {160, 0, 170},  {160, 160, 160}};  // red, green, blue
  double mapping_lightness[11] = {50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50};     // lightness of each entry
};
extern MappingColors mapping_colors;
inline const double (&mapping_rgb)[11][3] = mapping_colors.mapping_rgb;
inline const double (&mapping_lightness)[11] = mapping_colors.mapping_lightness;
void mapping_from_user_colors();  // the table from user colours 0 to 10, every lightness 50
void set_mapping_rgb(int entry, double red, double green, double blue);  // an entry's colour (limited to 0..255)
void set_mapping_lightness(int entry, double lightness);                 // an entry's lightness (limited to 0..100)
// Component 0, 1 or 2 of an entry as the user colours would take it: the
// table's value shifted by the lightness, limited to 0..255.
double mapping_shade(int entry, int component);
void user_colors_from_mapping();  // user colours 0 to 10 become the table's shades (truncated)
// The mapping-colours file: 11 records of red, green, blue and lightness as
// little-endian doubles.
constexpr int mapping_colors_file_size = 352;
// Writes the file, from user colours 0 to 10 (lightness 50) or else from the
// mapping table, beside the target and renamed over it. "" when written, else
// the message that tells why not (the target is then as it was).
std::string save_mapping_colors_to_file(const std::string& path, int from_user_colors);
// Reads the file into the mapping table and, with the flag, sets user
// colours 0 to 10 from it. A file that cannot be read, is not 352 bytes long
// or holds a value out of range changes nothing: "" when read, else the
// message that tells why not.
std::string read_mapping_colors_from_file(const std::string& path, int to_user_colors);
inline int* const& branchlen = drawing_arrays.branchlen;
inline int* const& tmpspace = drawing_arrays.tmpspace;
extern double* avgtermvals;

// ---------------------------------------------------------------------------
// Commands tplot and lintrees (tplot.cpp)
// ---------------------------------------------------------------------------

// Handlers of tplot and lintrees.
void tplotcom();
void lintreescom();

// ---------------------------------------------------------------------------
// Score reports of trees in memory (score_reports.cpp)
// ---------------------------------------------------------------------------

// Full optimisation of a parent-array tree: clears the complexes' done marks,
// then runs the down pass and the up pass of every character. Afterwards the
// internal rows of the matrix hold the final state sets and the character
// records the steps on that tree.
void optimize(int* tree);
// The state sets of a tree's nodes (down-pass sets with down, else final
// sets), left in the matrix rows for read to take: every character, or
// character c alone (c >= 0), whose buffers are released once read is done.
void with_state_sets(int* tree, int c, bool down, const std::function<void()>& read);
// Handlers of scores, length, fit, cscores, chomo, tsize, tnodes and incltax.
void scorescom();
void lengthcom();
void fitcom();
void cscorescom();
void chomocom();
void tsizecom();
void tnodescom();
void incltaxcom();

// ---------------------------------------------------------------------------
// State text of cells and reconstructions (state_text.cpp)
// ---------------------------------------------------------------------------

// The text of a cell value as copystates writes it into a buffer: "?" missing,
// "-" inapplicable, continuous value or range, else the states' symbols
// (padded forms while outing_data is set).
void copystates(int character, uint32_t cell, std::string& text);
// Settings of reconstructions of complexes, set by recons: members
// inapplicable at a node left out of its label; one reconstruction drawn at
// random; all members on one tree (else one tree per member); the widths at
// which character and state names are cut in labels (0: whole).
extern int skip_inapplicables, choose_a_random_rec, all_nuc_together, lab_nam_wid, lab_stat_wid;

// ---------------------------------------------------------------------------
// Transformation counts, duplicate taxa, equally good moves, apomorphies and
// character mapping (change.cpp, riddup.cpp, chkmoves.cpp, apomorphies.cpp,
// mapping.cpp)
// ---------------------------------------------------------------------------

// The fewest (sign '-') or most ('+') changes from a state of from to a state
// of to of character c among its most parsimonious reconstructions on tree
// number of the buffer.
int countrans(int sign, int c, uint32_t from, uint32_t to, int number);
// Reads what change reads after its option (trees / characters / from to)
// and returns the sum of countrans over the listed trees and characters.
int dotrans(int sign);
// The character whose states the window shows with a mapped tree.
extern int win_display_state_names;
// What the window's tree-format file keeps of the output layer's drawing
// settings: placement of multi-line labels (0 to 3), larger clades first in
// polytomies, and the character whose state names are shown (-1 none).
struct TreeFormatOutput {
  int multitag_position, heavy_first, win_display_state_names;
};
TreeFormatOutput tree_format_output();
// Sets them: heavy_first as 1 when above 0, else 0; multitag_position
// limited to 0..3; a character below -1 as -1.
void set_tree_format_output(const TreeFormatOutput& settings);
void set_win_display_state_names(int c);                      // win_display_state_names
[[nodiscard]] Keep<int> keep_win_display_state_names(int c);  // win_display_state_names for the guard's life
// Handlers of change, riddup, chkmoves, apo and map.
void changecom();
void riddupcom();
void chkmovescom();
void apocom();
void mapcom();

// ---------------------------------------------------------------------------
// Tree tags shown and edited (tree_tags.cpp); the store is in trees/
// ---------------------------------------------------------------------------

// Tree previews in the window's viewer (1), and each tag on a line of its own.
extern int preview_trees, new_line_for_tags;
void set_tree_previews(int on);
[[nodiscard]] Keep<int> keep_preview_trees(int on);  // previews for the guard's life
void set_new_line_for_tags(int on);
[[nodiscard]] Keep<int> keep_new_line_for_tags(int on);  // tags on lines of their own for the guard's life
// The window's text lists of tags: each tag on a line of its own, placed as
// multiple tags are when no place was chosen.
void list_tags_on_new_lines();
// Tag v of the tag tree becomes text (cut to the tag size).
void set_tag(int v, const std::string& text);
// Handler of ttags.
void showmultvaltree();

// ---------------------------------------------------------------------------
// Branch lengths, comparison with a reference tree, reconstructions
// (branch_lengths.cpp, reference_comparison.cpp, reconstructions.cpp)
// ---------------------------------------------------------------------------

// Handlers of blength, xcomp and recons.
void blengthcom();
void xcompcom();
void reconscom();

// ---------------------------------------------------------------------------
// What the output layer asks of the folders above it (hooks.cpp)
// ---------------------------------------------------------------------------
//
// Each answer starts as that of a program lacking the folder that gives it;
// the folders above fill them in, in their hooks.cpp, when the program starts.

// What the output layer asks of a kind of character (see CharKind); each
// answer starts as that of a data set without such characters.
struct OutputKind {
  // The units of the kind: complexes of dependent characters (links/); the
  // unit of character c (-1 none): its complex, or its landmark
  // configuration (landmarks/).
  int (*units)() = [] { return 0; };
  int (*unit_of)(int c) = [](int) { return -1; };
  // Whether a set of characters of ambiguous homology is defined.
  bool (*alignments)() = [] { return false; };
  // Marks every unit as not yet optimised, before a full optimisation.
  void (*not_optimised)() = [] {};
  // Refuses the command described by what while the kind is in force
  // (character links).
  void (*refuse)(const char* what) = [](const char*) {};
  // Landmarks: the minimum steps and the points of landmark character c;
  // whether point p of c moves on the branch from ancestor a to node n of
  // the tree last optimised.
  double (*minimum)(int c) = [](int) { return 0.0; };
  int (*points)(int c) = [](int) { return 0; };
  bool (*point_moves)(int n, int a, int c, int p) = [](int, int, int, int) { return false; };
  // The cost that the kind adds for the branch of node n of the tree when
  // it is collapsed (asked only when such characters exist).
  double (*collapsing_cost)(int n, const int* tree) = [](int, const int*) { return 0.0; };
  // Landmarks: the length of the branch of node n of the tree last
  // optimised (asked only when landmark characters are active).
  double (*tree_branch_length)(int n, const int* tree) = [](int, const int*) { return 0.0; };
  // Landmarks: the tree of the buffer whose moves are being marked (-1:
  // none), which the swap names in its progress line.
  void (*marking_tree)(int t) = [](int) {};
  // The length that complexes of ambiguous homology give the branch between
  // node n and its ancestor a of the tree last optimised.
  int (*branch_length)(int n, int a) = [](int, int) { return 0; };
  // Sets of ambiguous homology on the tree last optimised: the level of
  // character c in its set (-1: in none); the state set shown for terminal
  // n of c below ancestor a (0xffffffff: none to show); the characters
  // homologous to c at node n, into list (33 ints, or null) and written
  // "/(...)" after text, and their count; whether a character of another
  // level of c's set is applicable at n.
  int (*alignment_level)(int c) = [](int) { return -1; };
  uint32_t (*terminal_states)(int c, int n, int a) = [](int, int, int) { return 0xffffffffu; };
  int (*homologs)(int c, int n, int a, std::string& text, int* list) = [](int, int, int, std::string&, int*) {
    return 0;
  };
  bool (*other_level_applicable)(int c, int n) = [](int, int) { return false; };
  // The set of ambiguous homology of character c (-1: none); the name of
  // the part of its set that holds c ("" when none).
  int (*alignment_set)(int c) = [](int) { return -1; };
  std::string (*part_name)(int c) = [](int) { return std::string(); };
  // Prints the reconstructions of every complex with a member chosen in
  // chars (a mask over the characters) on every tree chosen in trees (a mask
  // over the tree buffer), as the reconstruction settings ask.
  void (*reconstruct)(const signed char* trees, const signed char* chars) = [](const signed char*, const signed char*) {
  };
  // Likelihood (lik/): whether empirical state frequencies are used; lays
  // out the optimisation memory for likelihood; the negative log likelihood
  // of tree n of the buffer (mk: the Mk model, else Implik), the data kept as
  // packed until done; whether the ascertainment bias of independent
  // characters is corrected; whether rates are exact (else approximated
  // with products of Pij).
  bool (*empirical_frequencies)() = [] { return false; };
  void (*lay_out)() = [] { errmsg("Likelihood calculations are not available yet"); };
  double (*likelihood)(int n, bool mk) = [](int, bool) -> double {
    errmsg("Likelihood calculations are not available yet");
  };
  void (*done)() = [] {};
  bool (*without_invariants)() = [] { return false; };
  bool (*exact_rates)() = [] { return true; };
};
extern std::array<OutputKind, char_kinds> output_kinds;
// The output record of kind k.
inline OutputKind& output_kind(CharKind k) { return output_kinds[static_cast<std::size_t>(k)]; }

struct OutputHooks {
  // Consensus (compare/): the strict consensus of the trees of the buffer
  // whose mask byte is above 0, every node counted as supported, under the
  // collapsing rule in force, into result (nodz ints).
  void (*strict_consensus)(const signed char* mask, int* result) = [](const signed char*, int*) {
    errmsg("Consensus trees are not available yet");
  };
  // Searching (search/): one TBR swap of tree (plain numbering, left as it
  // was) that records, per node of the packed tree, the largest rerooting
  // depth [0], the number of equally good moves [3] and their largest
  // distance [4]; records has a row per packed node.
  void (*mark_moves)(int* tree, int (*records)[5]) = [](int*, int (*)[5]) {
    errmsg("Branch swapping is not available yet");
  };
  // Macros (macro/): the macro language is on, so that tags and arrays may
  // be exchanged.
  bool (*macros_on)() = [] { return false; };
  // Macros (macro/): tree tags and arrays. option '<' writes an array into
  // the tags of every node, '[' into those of internal nodes only (the
  // terminals' tags emptied), '>' reads the tags into an array; codes: the
  // letters that stand for -1 to -5. The array (and for '<' a character
  // whose state names are written) is read from the input.
  void (*tags_with_array)(int option, bool codes) = [](int, bool) { errmsg("Macro arrays are not available yet"); };
  // Macros (macro/): the array after "xysave" of ttags & read and checked
  // for a row of two cells per node of the tag tree; the cell of its row
  // pointers, which store_svg_coordinates then fills with the nodes' x and y.
  int (*svg_target)() = []() -> int { errmsg("Macro arrays are not available yet"); };
  void (*store_svg_coordinates)(int rows, const int* x, const int* y) = [](int, const int*, const int*) {};
  // Macros (macro/): a number of the macro language (a literal, a variable
  // or an expression in parentheses), read while macros are on.
  double (*macro_number)() = [] { return 0.0; };
  // The window's tree drawings (gui/drawing): the line width of their
  // branches, which a colour written in a node label keeps unless it gives
  // a width of its own.
  double (*branch_width)() = [] { return 2.0; };
  // The window's tree viewers: the tags shown as branch colours (the ":"
  // option of ttags, with a character number read from the input when one
  // follows). The headless program has no viewer to show them in.
  void (*tags_as_colors)() = [] { errmsg("Tree tags can be shown as colours only in the window's tree view"); };
  // The window's box-tree viewer (gui/viewers): shows tree from node before
  // it is drawn as text and answers the step to take: 1 next tree, -1 the
  // previous one, 0 stop, 2 draw this tree as text (without a window every
  // tree is drawn as text).
  int (*box_tree_viewer)(const int* tree, int node, int pick) = [](const int*, int, int) { return 2; };
  // The window's tree drawings (gui/drawing): writes / reads the
  // tree-format file that keeps their look (tplot > and tplot <).
  void (*save_treestory)(const char* file) = [](const char*) { errmsg("Tree-format files are not available yet"); };
  void (*read_treestory)(const char* file) = [](const char*) { errmsg("Tree-format files are not available yet"); };
};
extern OutputHooks output_hooks;

// Fills in the output layer's hooks; the program calls it once at start (hooks.cpp).
void install_output();

// Set by the branch-length report while it wants, per node, the bounds by
// which the branch of a continuous character can lengthen or shorten
// (branch_lengths.cpp).
extern int calcmaxincrdecr;
extern int *maxblenincr, *maxblendecr;
// Command recall of the console is on (hooks.cpp).
extern int recall_commands;
[[nodiscard]] Keep<int> keep_recall_commands(int on);  // recall_commands for the guard's life
// A reference tree for tree comparisons is defined (reference_comparison.cpp).
extern int defined_ref;
void forget_reference_tree();  // defined_ref 0: no reference tree defined
// The program's clock, from which scripts count the time, starts again now (hooks.cpp).
void restart_program_clock();
// Seconds since the program's clock started (the expression time of scripts) (hooks.cpp).
long program_clock_seconds();

// Inapplicable entries as Sankoff states, as the window's menus and data
// editors see them (inapplicables_setting.cpp): above 0 while inapplicable
// characters are recoded as Sankoff characters, -1 when the character names
// ask for a recoding ("sup_" and "sub_" names both present), else 0.
extern int inapps_as_sankoff;
// Stores value when it is -1 or above; any other negative value decides
// from the character names.
void set_value_for_inapps_as_sankoff(int value);

// Labels of several lines (tree_drawing.cpp): 1 when text holds a backslash.
int have_line_breaks(const char* text);
// The row of one node in a tree whose labels take several lines: below is
// the lowest y used so far, last_terminal_y that of the last terminal placed
// (null: none yet), lines the node's label lines, each line_height + gap
// high. The label's block sits above the branch, centred on it or below it
// as multitag_position says: a terminal goes at `at`, and the rows after a
// node placed at y start at next(y).
struct MultilineRow {
  int at;        // the y the node's branch takes
  int reserved;  // room kept below the branch for the label's block
  int step;      // one line with its gap
  int next(int y) const { return y + reserved + step; }
};
MultilineRow multiline_row(int below, const int* last_terminal_y, int lines, int line_height, int gap);

// ---------------------------------------------------------------------------
// Branch collapsing costs and the automatic suboptimal value (collapsing_costs.cpp)
// ---------------------------------------------------------------------------

// Fills costs[n] (nodz entries) for the internal nodes nt + 1 .. node count - 1
// of tree number of the buffer with the rise of the score when the branch
// between n and its parent is collapsed (-1 for an absent node), under the
// implied-weighting setting in force: weighted steps, or fit differences.
// The optimisation memory is released afterwards, and with it whatever the
// caller took from the arena since the last lock: costs must not lie there.
// Under implied weighting with additive characters the tree must be binary.
void save_min_collapsing_costs(int number, double* costs);
// Reads "T" or "T / P" from the command input and returns the collapsing
// cost of tree T below which the proportion P of its groups stays standing
// (without P the largest cost: every group collapses within it); node gets
// the node whose cost was chosen (-1 for a tree without groups, which gives
// 0). Releases the search and optimisation memory; the command is timed.
double quick_auto_suboptimal(int* node);

// ---------------------------------------------------------------------------
// Reconstructions under self-weighted optimisation (self_weighted_reconstructions.cpp)
// ---------------------------------------------------------------------------

// Lists every optimal reconstruction of character c on tree treenum (a tree of
// the buffer), each with its transformations, score and steps and drawn on
// the tree, or (random) one of them drawn at random; 1.
int slfwt_allrecons(int treenum, int c, bool random = false);
// Prints and draws the reconstruction being evaluated (its score given).
void show_this_reconst(double score);

// ---------------------------------------------------------------------------
// Text written into SVG files (tags_svg.cpp)
// ---------------------------------------------------------------------------

// Text as XML character data: markup characters as entities, control
// characters left out, bytes that are not UTF-8 read as WINDOWS-1252. Every
// text that any folder writes into an SVG file goes through it.
std::string svg_escape(std::string_view text);
// The state set (or continuous interval) of character c at node v, as the
// passes left it in the matrix (collapsing_costs.cpp).
uint32_t node_cell(int v, int c);
// Completes and closes an open tree-tag SVG file: 0, or -1 when it could
// not be written whole (0 also when none was open).
int close_tags_as_svg();
