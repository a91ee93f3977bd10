// What the files of tree diagnostics and output share among themselves (and
// the tests reach), but no other folder uses. Private to the output layer:
// the other folders include output/output.h.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "data/data.h"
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
// The rows of a tree of nodes node slots, drawn from node: largest_node
// becomes nodes and the rows start at 0 (the window's tree layout).
void calculate_rows(int nodes, int node);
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
// Characters of ambiguous homology on the tree last optimised: the state set
// shown for a terminal (0xffffffff: the character is in no set, or the node
// is no terminal; MISSING for a character above the base level); the
// characters homologous to it at a node (list: room for 33 ints, or null;
// nc stands for the character itself), written "/(...)" after text, and
// their count; whether a character of another level of its set is
// applicable at a node.
uint32_t states_for_ambaln_terminal(int character, int node, int ancestor);
int do_ambalns_for_mapping(int character, int node, int ancestor, std::string& text, int* list);
int aln_at_other_level(int character, int node);

// ---------------------------------------------------------------------------
// Tree-tag store and the command ttags (tree_tags.cpp)
// ---------------------------------------------------------------------------

// Where the lines of a multi-line tag stand by its branch in graphic
// drawings: 0 in line, 1 above, 2 below, 3 centred.
extern int multitag_position;
void next_multitag_position();  // above, centred, below, above again (1, 2, 3, 1)
// The tags are being shown, and the lock of the window's tree view to give
// back afterwards (-1 none).
extern int now_showing_tags, reset_lockedtree;
void forget_reset_lockedtree();  // reset_lockedtree -1: no lock to give back
// While storing is on, takes the labels (nodmsg) of a tree about to be drawn
// into the store and returns 1 (the caller does not draw); else 0.
int multvaltree(const int* tree);
// Appends a text to a node's tag after the separator in force.
void addtreemsg(int node, const char* text);
// Prints the clade of a tag-tree node in parenthetical form, by taxon numbers.
void svtxtr(int node);
// Draws the tag tree with its tags as labels.
void now_display_the_colors();
// The tags shown as branch colours by the window's viewers; "No tags to show"
// when there are none.
void show_tree_tags_as_colors();
// The command text from the next non-blank character up to ";" (left
// unread), line breaks read as blanks.
std::string text_to_semicolon();

// ---------------------------------------------------------------------------
// SVG export of tree tags (tags_svg.cpp)
// ---------------------------------------------------------------------------

// Export settings: line gap of texts, pen of texts, branch thickness, font
// sizes of taxon names and of branch texts, least branch length (the pixel
// unit of tag lengths), distance between terminals, texts raised, and for
// one export texts moved right, the drawing moved right, colour export.
extern int svg_txtsep, svg_penwidth, svg_thickness, svg_taxfontsize, svg_fontsize;
extern int svg_bleng, svg_bspan, svg_legup;
extern int global_SVG_label_shift, svg_user_shift_plot, svg_as_colors;
// The named colours of tags "0/" to "9/", then gray and black.
extern const char svg_color_codes[12][10];
// The colour part of a tag (before the first "/"): a user colour
// "([-]R,G,B[,T][:L])" (black with fewer than three numbers), or a slot of
// svg_color_codes (a digit; gray for longer codes; black for none).
struct TagPen {
  bool user = false, dashed = false;
  int r = 0, g = 0, b = 0;
  int thickness = -1;  // T, -1 none
  double length = -1;  // L in units of svg_bleng, -1 none
  int slot = 11;
};
TagPen tag_pen(const char* tag);
// Estimated width of a tag's widest line, in characters.
int svg_msg_width(const char* text);
// ttags & ...: writes the tags as an SVG file.
void save_tags_as_svg();
// ttags &+ ...: writes raw text, a text, a line or a box into the picture
// that an export with xysave left open.
void add_text_to_tags_as_svg();

// ---------------------------------------------------------------------------
// Costs of single branches (collapsing_costs.cpp)
// ---------------------------------------------------------------------------

// The smallest cost of the step matrix of a character from a state of from
// to a different state of to (32700 when no pair exists).
int cheapest_change(const CharCode& cc, uint32_t from, uint32_t to);
// One-state shifts until a set, widened by one state up and one down at each
// shift, meets the other: the smallest distance between their states.
int shifts_until_meeting(uint32_t a, uint32_t b);

// ---------------------------------------------------------------------------
// Score reports (score_reports.cpp)
// ---------------------------------------------------------------------------

// The trees a report covers: the tree list of the command, or every tree.
struct TreeChoice {
  std::vector<signed char> mask;
  int total = 0;
  bool operator[](int i) const { return mask[static_cast<size_t>(i)] > 0; }
};
TreeChoice read_tree_choice();
// The active flags of every character, given back when the guard goes.
struct KeepActiveFlags {
  std::vector<uint8_t> flags;
  KeepActiveFlags() {
    for (int c = 0; c < nc; ++c) flags.push_back(charcodes[c].active);
  }
  ~KeepActiveFlags() {
    for (int c = 0; c < nc; ++c) charcodes[c].active = flags[static_cast<size_t>(c)];
  }
  KeepActiveFlags(const KeepActiveFlags&) = delete;
  KeepActiveFlags& operator=(const KeepActiveFlags&) = delete;
};

// ---------------------------------------------------------------------------
// Branch lengths (branch_lengths.cpp)
// ---------------------------------------------------------------------------

// The least weighted changes that every most parsimonious reconstruction
// places on the branch of each node of tree treenum of the buffer (entries
// 0 to its node count - 1; -1 for the root and absent nodes), with implied
// weighting off; needs the optimisation memory laid out.
std::vector<double> min_branch_lengths(int treenum);

// When the program started (hooks.cpp; the window sets it again when it is built).
extern time_t progstartime;
