// Tree diagnostics and output: text tree drawing, score reports, the text of
// states and reconstructions, and the tree-tag store.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "core/core.h"

// ---------------------------------------------------------------------------
// Text tree drawing (tree_drawing.cpp)
// ---------------------------------------------------------------------------

// The label printed on the branch of each node (nodz strings of 2 x Namesize
// bytes, "" = none); tplotmem empties them all.
extern char** nodmsg;
// Records the labels in force as the ones reset_nodmsg gives back; called
// when the data set's memory is laid out.
void record_nodmsg_defaults();
void reset_nodmsg();
// Per-node layout arrays laid out with the data set (nodz entries; drawat nt):
// clade sizes (reused as the message node of each column while rows are
// printed), the row of each node, its connector row, and the node drawn in
// each column (-1 = column finished).
extern int *taxnum, *lineof, *doat, *drawat;
// Tree-drawing arrays laid out with the data set (nodz entries).
extern int *branchlen, *tmpspace, *xpos, *ypos;
extern double* avgtermvals;
// Per node the clade shrink it roots (-1 none); nodz ints from the low arena.
extern int* shrinkthenod;
void allocate_shrinkthenod();
// Nodes of the tree being drawn, the next free row, and the title line.
extern int largest_node, imat;
extern char treetitle[256];
// Drawing settings: second-largest clade first; symmetric drawing with half
// rows; previews in the window's tree viewer (1 at start); the zoom request
// (node number, node label or taxon name; "" = none); labels of several lines
// (backslashes break them); widest label line printed (0 = no limit).
extern int heavy_first, dotruesymtrees, preview_trees;
extern char start_zooming[64];
extern int new_line_for_tags, max_multline_tag_width;

// Draws the clade of node (nt for the whole tree) as text. Returns 1 when it
// was printed or taken by the tag store, else the tree viewer's result (the
// step to the next tree; 0 ends a walk over trees).
int drawtree(const int* tree, int node);
// The same with labels of several lines.
int alt_drawtree(const int* tree, int node);
// Row assignment of the clade of node, from row imat on (layout of a drawing).
void calculatelineofs(int node);
// Clade sizes into taxnum and every child list (lef/sis, built by mksis
// first) in increasing clade size; equal sizes keep their order.
void rotabra(const int* tree);
// With heavy_first set: for each internal node below count with three or more
// children, the second-largest child goes first when larger than the first.
void order_heavy_first(int count);
// The node a drawing of tree starts at for the zoom request, or -1 (the whole
// tree); from_window asks through a message box instead of the output.
int get_initial_zoom(int from_window, const int* tree);
// Empties every node label (nodmsg) before a new drawing.
void tplotmem();
// Label measures: 1 when the label holds a backslash; number of label lines;
// widest line (limited by max_multline_tag_width).
int is_multiline(const char* s);
int height_of_msg(const char* s);
int max_msg_len(const char* s);

// ---------------------------------------------------------------------------
// Commands tplot and lintrees (tplot.cpp)
// ---------------------------------------------------------------------------

// Handlers of tplot and lintrees.
void tplotcom();
void lintreescom();
// Margins around SVG drawings of tree tags, set by tplot.
extern int SVG_xmargin_left, SVG_xmargin_top, SVG_xmargin_right, SVG_xmargin_bottom;

// ---------------------------------------------------------------------------
// Score reports of trees in memory (score_reports.cpp)
// ---------------------------------------------------------------------------

// Full optimisation of a parent-array tree: clears the complexes' done marks,
// then runs the down pass and the up pass of every character. Afterwards the
// internal rows of the matrix hold the final state sets and the character
// records the steps on that tree.
void optimize(int* tree);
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

// Appends "Char. N", or with names on the character's name and " (N)".
void writechar(int character);
// Appends the text of a node's cell for the character (not for landmarks).
void writestates(int character, int node);
// The text of a cell value as copystates writes it into a buffer: "?" missing,
// "-" inapplicable, continuous value or range, else the states' symbols
// (padded forms while outing_data is set).
void copystates(int character, uint32_t cell, std::string& text);
// Appends the text of an arbitrary state set as writestates would write it.
void inttostates(uint32_t value, int character);
// The rows of accumulated state sets (cells at the cell width, one row per
// node) that grebs reads; set by the common-synapomorphy list.
extern void** grebs_sets;
// One line of the common-synapomorphy list: "Char. N: ancestor --> node".
void grebs(int node, int ancestor, int character);
// Labels (nodmsg) from a node's cell: states by name when the character has
// state names; copy_inapp_statenames names only the lowest state, with a
// leading "*" when mark is set.
void copystatenames(int node, int character);
void copy_inapp_statenames(int node, int character, int mark);
// Random single-state reconstruction of a character on tree (internal nodes
// root first at the start of waglist), with labels; non-zero when some node
// was resolved.
int ran_reconst(int character, const int* tree);
// State set shown for a terminal of a character of ambiguous homology.
uint32_t states_for_ambaln_terminal(int character, int node, int ancestor);
// Homolog list of a character of ambiguous homology at a node (list: room
// for 33 ints, or null); appends its text; returns the number of homologs.
int do_ambalns_for_mapping(int character, int node, int ancestor, std::string& text, int* list);
// Errors when soft polytomies are asked for landmark characters (in scope, or any).
void nosofpolyland(const signed char* scope);


// ---------------------------------------------------------------------------
// Tree-tag store (tree_tags.cpp)
// ---------------------------------------------------------------------------

// Size of one tree-tag text; tags exist (1) or not (0).
extern int maxtxtsz;
extern int txtdatin;
// The tag tree and one tag text per node slot (nodz texts of maxtxtsz bytes).
extern int* txtr;
extern char** txtrmsg;
// Per node of the tag tree: terminals below it and its lowest-numbered terminal.
extern int* txtrsz;
extern int* lastax;
// The title of the tag tree.
extern std::string globaltitle;
// Takes the tree-tag storage of a data set, with no tags yet.
void initmultvaltree();
// Makes tree the tag tree: copies it into txtr and recomputes txtrsz and, for
// each node, its lowest-numbered terminal in lastax.
void set_tag_tree(const int* tree);

// ---------------------------------------------------------------------------
// What the output layer asks of the folders above it (hooks.cpp)
// ---------------------------------------------------------------------------
//
// Each answer starts as that of a program lacking the folder that gives it;
// the folders above fill them in, in their hooks.cpp, when the program starts.

struct OutputHooks {
  // Character dependences (links/): the number of complexes of dependent
  // characters; the complex of character c (-1 none); whether a set of
  // characters of ambiguous homology is defined; marks every complex as not
  // yet optimised, before a full optimisation.
  int (*complexes)() = [] { return 0; };
  int (*complex_of)(int c) = [](int) { return -1; };
  bool (*ambiguous_homology)() = [] { return false; };
  void (*complexes_not_optimised)() = [] {};
  // Landmarks (landmarks/): the landmark configuration of character c (-1
  // when it has none); the minimum steps of landmark character c.
  int (*landmark_of)(int c) = [](int) { return -1; };
  double (*landmark_minimum)(int c) = [](int) { return 0.0; };
  // Likelihood (lik/): whether empirical state frequencies are used; lays
  // out the optimisation memory for likelihood; the negative log likelihood
  // of tree n of the buffer (mk: the Mk model, else Implik), the data kept as
  // packed until likelihood_done; whether the ascertainment bias of
  // independent characters is corrected; whether rates are exact (else
  // approximated with products of Pij).
  bool (*empirical_frequencies)() = [] { return false; };
  void (*prepare_likelihood)() = [] { errmsg("Likelihood calculations are not available yet"); };
  double (*likelihood)(int n, bool mk) = [](int, bool) -> double {
    errmsg("Likelihood calculations are not available yet");
  };
  void (*likelihood_done)() = [] {};
  bool (*without_invariants)() = [] { return false; };
  bool (*exact_rates)() = [] { return true; };
};
extern OutputHooks output_hooks;

// Fills in the output layer's hooks; the program calls it once at start (hooks.cpp).
void install_output();

// --- stand-ins until tree diagnostics and the window are built (output/stand_ins.cpp) ---
// Set by the branch-length report while it wants, per node, the bounds by
// which the branch of a continuous character can lengthen or shorten.
extern int calcmaxincrdecr;
extern int *maxblenincr, *maxblendecr;
// Completes and closes an open tree-tag SVG file.
void close_tags_as_svg();
// A reference tree for tree comparisons is defined.
extern int defined_ref;
// Stands for the viewers' setting of inapplicable entries as Sankoff states.
void set_value_for_inapps_as_sankoff(int value);
// When the program started (the window sets it when it is built).
extern time_t progstartime;
// The tag store takes the labels of a tree about to be drawn (1) or not (0).
int multvaltree(const int* tree);
// The window's box-tree viewer (window, tree, node, pick flag): 2 = print the
// tree as text instead, else the step to the next tree.
int ShowBoxTreeGtk(void* window, const int* tree, int node, int pick);
// Writes / reads the tree-format file of the window's tree drawings.
void save_treestory(const char* file);
void read_treestory(const char* file);
// Command recall of the console is on.
extern int recall_commands;
