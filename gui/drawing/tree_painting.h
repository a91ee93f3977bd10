// Painting of laid-out trees on a cairo context: the main window's tree
// view, the box-tree windows and their SVG files. Branches, names and labels
// can be coloured by the state codes that begin the node labels; the pens of
// those codes are kept here. Built without GTK: the viewers hand their
// cairo context and drawing slots (TreeCanvas).
#pragma once

#include <cairo.h>

#include <functional>
#include <string>

#include "gui/drawing/tree_layout.h"

// One pen of the tree drawings.
struct TreePen {
  int on = 0;                           // 1 for a pen in use (0 in a style handed back by selectStyle)
  double width = 0;                     // line width
  double red = 0, green = 0, blue = 0;  // 0 to 255 (a style from selectStyle: 0 to 1, as cairo reports them)
};

// Pens of the colour codes, indexed by the code character of a label.
extern TreePen ColorCode[256];
// Pen of ambiguous codes (several states) and of unlabelled branches.
extern TreePen ColorAmbig;
// Pen of a colour written in a label ("(red,green,blue[,width])").
extern TreePen User_RGB_Color;
// Colour of the last colour tag ("{red,green,blue[,width]}") read from a label.
extern int UserSVGColor[3];
// The next text of gtkTextOut is a terminal name (terminal font); reset by it.
extern int isforterm;
// The node labels are being edited in a viewer (node numbers are not drawn).
inline int& now_editing_tree_tags = drawing_variables.now_editing_tree_tags;
// How nodes are coloured: 0 not at all, 1 default, 2 by colour codes, 3 while a
// mapping is prepared in colour, 4 while a box-tree window colours.
inline int& do_color_map = drawing_variables.do_color_map;

// Fills ColorCode and ColorAmbig from the user colours, all of the width of
// bthick at the time of the call.
void initialize_color_map();
// Fills pen (on = 1) with the width and colour; returns it.
TreePen CreatePen(TreePen& pen, int width, int red, int green, int blue);
// Applies pen to cr; returns the previous width and colour (on = 0).
TreePen selectStyle(cairo_t* cr, TreePen pen);
// The drawing colour, components 0 to 255.
void SetTextColor(cairo_t* cr, int red, int green, int blue);
// Draws text with its baseline at (x, y - 1), on a white box when boxed;
// nothing for an empty text. The colour is black afterwards.
void gtkTextOut(int x, int y, const char* text, cairo_t* cr, int boxed);
// One segment of the branch of node, with the node's pen under colour codes.
void paint_branch(int node, int x1, int y1, int x2, int y2, cairo_t* cr);
// The legend of the colour codes (under colour codes with show_color_codes > 0).
void colorReference(cairo_t* cr);
// Draws the laid-out tree of canvas on cr, after carrying out the key that a
// box-tree window left pending.
void paintTree(cairo_t* cr, TreeCanvas& canvas);
// Writes the box tree as an SVG file: autosvg_file when autosvg is set, else
// the file ask_file gives ("" = none chosen: returns 0). Returns 1 when written.
int save_these_labels_as_svg(const int* tree, TreeCanvas& canvas, const std::function<std::string()>& ask_file);
// Draws the landmark boxes of a landmark tree (null: nothing drawn).
extern void (*landmark_painter)(cairo_t* cr);

// Keys that a box-tree window leaves pending (the window system's key values).
constexpr unsigned key_F1 = 0xffbe, key_F2 = 0xffbf, key_F3 = 0xffc0, key_F4 = 0xffc1, key_F5 = 0xffc2, key_F6 = 0xffc3,
                   key_F11 = 0xffc8, key_F12 = 0xffc9, key_KP_Add = 0xffab, key_KP_Subtract = 0xffad;
