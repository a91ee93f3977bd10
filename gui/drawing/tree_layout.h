// Layout of the tree drawings of the window: where every node of a tree is
// drawn (xpos, ypos), the branch lengths of box trees, the order of the
// children, the clades drawn shrunk and the extent of the drawing. One
// layout serves the main window's tree view, the box-tree windows and their
// SVG output. Built without GTK: the viewers call it with the tree, the root
// and their drawing slots (TreeCanvas).
#pragma once

#include <functional>
#include <string>

// The drawing variables of every tree drawing of the window. Those saved in
// the tree-format file are marked (F); the viewers' keys, the wheel and the
// box-tree tools change several of them.
struct DrawingVariables {
  int bleng = 30;                        // (F) unit branch length in pixels
  int bspan = 14;                        // (F) vertical distance between consecutive terminals
  double bthick = 2.0;                   // (F) line width of branches (2 to 15 through the keys)
  int font_size = 13;                    // (F) font size of node texts
  int tfont_size = 13;                   // (F) font size of terminal names
  int text_height = 18;                  // (F) line height of texts
  int ttext_height = 18;                 // line height of terminal names
  float fontWidth = 9.23f;               // (F) average character width (0.71 x font size)
  float tfontWidth = 9.23f;              // average character width of terminal names
  double treelabelfact = 1.1;            // (F) factor on the text width of a label for its branch length
  int tree_orgx = 0;                     // (F) origin of the drawing: added to every x (20 in tree-view mode)
  int tree_orgy = 0;                     // (F) origin of the drawing: added to every y
  int branch_slant = 0;                  // (F) horizontal offset of the lower end of each connector (0 to bleng)
  int display_treetitle = 1;             // a title line is drawn above box trees
  int fit_tree_to_screen = 0;            // (F) the box tree is fitted to its window
  double fitting_factor = 0;             // vertical compression when fitting (set by the box-tree window)
  double fitwidthfact = 0;               // branch-length factor when fitting
  double fbspan = 0;                     // vertical distance between terminals when fitting (computed)
  int align_taxa = 0;                    // (F) box trees: all terminal names in one column
  int treeboxing = 0;                    // 1 while a box-tree window is laid out or drawn
  int skip_x_calculations = 0;           // 1 = the next calculate_box_tree keeps the x coordinates
  int recalctree = 0;                    // 1 = the next refresh lays the current tree out again
  int tree_maxx = 0;                     // largest x reached by a main-window layout (only grows)
  int tree_maxy = 0;                     // largest y of the last layout
  int truly_multiline_tree = 0;          // 1 when the last layout used labels of several lines
  int xline_sep = 0;                     // extra gap between the lines of multi-line labels
  int* expanded_shrink_marks = nullptr;  // 1 per node whose clade is a defined shrinking shown expanded
  // What the painting reads (tree_painting.cpp).
  int do_color_map = 0;                // colouring: 0 none, 1 default, 2 colour codes, 3 mapping prepared, 4 box tree
  int show_color_codes = 0;            // (F) > 0: the colour legend is drawn under colour codes
  int skip_taxon_names = 0;            // (F) terminal names are not drawn
  int taxname_shift = 0;               // (F) horizontal offset of terminal names and shrink labels
  int taxname_shifty = 0;              // (F) vertical offset of terminal names and shrink labels
  int node_label_shift = 0;            // (F) horizontal offset of node labels
  int addtoybeg = 0;                   // (F) vertical offset of node labels
  int tree_tags_at_nodes = 0;          // (F) node labels start at the node instead of at the parent's line
  int selective_boxtree = 0;           // the box-tree window picks nodes
  int selecting_taxonomic_groups = 0;  // the box-tree window picks taxonomic groups
  int label_taxonomic_groups = 0;      // the box-tree window labels taxonomic groups
  int now_zooming_in = 0;              // node a box-tree zoom shows (0: no zoom)
  int zooming_height = 0;              // while zooming, nodes below this y are not drawn
  int is_for_SVG = 0;                  // 1 while drawing into an SVG surface
  int HaveMarkedNodz = 0;              // non-zero when some node of the shown tree is marked (MarkedNod)
  int now_editing_tree_tags = 0;       // a viewer edits the node labels (node numbers are not drawn)
};
extern DrawingVariables drawing_variables;
// The drawing variables back to their start-up values.
void reset_drawing_variables();

// The drawing slots of a window that shows a tree: what the layout and the
// painting take from the main window or a box-tree window.
struct TreeCanvas {
  const int* tree = nullptr;  // the drawn tree (parent array)
  int root = 0;               // the drawn root
  unsigned pending_key = 0;   // key of a box-tree window left for the next painting (0: none)
  int landmarks = 0;          // the window shows a landmark tree
  int boxwidth = 0;           // size of a box-tree drawing
  int boxheight = 0;
  int height = 0;  // height of the box-tree window (fitted layouts)
  // Asks the window for a drawing area of this size (null: nothing asked).
  std::function<void(int width, int height)> request_size;
};

// Computes ypos of the nodes of tree and, in the main window, xpos; mode 0
// after drawing variables changed (children order and shrinkings
// recomputed), 1 after the tree may have changed (the same, and the shown
// tree scored again), 2 keeps children order and shrinkings. Returns 1.
int win_calctree(const int* tree, int top, int mode, TreeCanvas& canvas);
// Box trees: branch lengths from the labels, xpos from them (unless
// skip_x_calculations), the offsets a and b added, and the box size in the
// canvas.
void calculate_box_tree(int a, int b, TreeCanvas& canvas);
// Pixel length of a box-tree branch that carries label.
int minbranchlen(const char* label);
// Clade sizes (taxnum), mean terminal numbers (avgtermvals) and the children
// of every node in increasing clade size (lef, sis).
void gtk_rotabra(const int* tree);
// Moves every node and the origin; the main window keeps the origin within
// the drawing.
void movetree(int dx, int dy);
// tree_orgy below the title line.
void set_orgy();
// The score of the shown tree, asked for by mode-1 layouts (the tree view
// sets it; null: nothing scored).
extern void (*score_relaid_tree)();
