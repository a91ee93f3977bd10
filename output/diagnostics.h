// What the files of tree diagnostics and output share among themselves (and
// the tests reach), but no other folder uses. Private to the output layer:
// the other folders include output/output.h.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "output/output.h"

// ---------------------------------------------------------------------------
// Text tree drawing (tree_drawing.cpp)
// ---------------------------------------------------------------------------

// The node labels recorded by record_nodmsg_defaults (null before any data set).
extern char** default_nodmsg;
// Nodes of the tree being drawn and the next free row.
extern int largest_node, imat;
// Drawing settings: second-largest clade first; symmetric drawing with half
// rows; the zoom request (node number, node label or taxon name; "" = none);
// widest label line printed (0 = no limit). Previews and labels of several
// lines (preview_trees, new_line_for_tags) are in output/output.h.
extern int heavy_first, dotruesymtrees;
extern char start_zooming[64];
extern int max_multline_tag_width;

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
// Label measures: 1 when the label holds a backslash; number of label lines;
// widest line (limited by max_multline_tag_width).
int is_multiline(const char* s);
int height_of_msg(const char* s);
int max_msg_len(const char* s);

// ---------------------------------------------------------------------------
// Commands tplot and lintrees (tplot.cpp)
// ---------------------------------------------------------------------------

// Margins around SVG drawings of tree tags, set by tplot.
extern int SVG_xmargin_left, SVG_xmargin_top, SVG_xmargin_right, SVG_xmargin_bottom;

// ---------------------------------------------------------------------------
// State text of cells and reconstructions (state_text.cpp)
// ---------------------------------------------------------------------------

// Appends "Char. N", or with names on the character's name and " (N)".
void writechar(int character);
// Appends the text of a node's cell for the character (not for landmarks).
void writestates(int character, int node);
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
// Errors when soft polytomies are asked for landmark characters (in scope, or any).
void nosofpolyland(const signed char* scope);

// --- stand-ins until tree diagnostics, the window and ambiguous homology are built (output/stand_ins.cpp) ---
// Completes and closes an open tree-tag SVG file.
void close_tags_as_svg();
// Where the lines of a multi-line tag stand by its branch in graphic
// drawings: 0 in line, 1 above, 2 below, 3 centred.
extern int multitag_position;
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
// Writes / reads the colours of the window's character mapping (echo: say so).
// Reads the user variable (a macro array) that chkmoves fills; macro arrays
// are not built yet.
void user_array_for_moves();
void save_mapping_colors_to_file(const char* file, int echo);
void read_mapping_colors_from_file(const char* file, int echo);
// Command recall of the console is on.
extern int recall_commands;
// State set shown for a terminal of a character of ambiguous homology.
uint32_t states_for_ambaln_terminal(int character, int node, int ancestor);
// Homolog list of a character of ambiguous homology at a node (list: room
// for 33 ints, or null); appends its text; returns the number of homologs.
int do_ambalns_for_mapping(int character, int node, int ancestor, std::string& text, int* list);
