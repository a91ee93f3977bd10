// The landmark diagrams of the landmark viewer: at the nodes chosen, a small
// box with the node's landmark configuration, drawn on a cairo context (the
// viewer's drawing area, a PNG or an SVG surface). Two-dimensional
// configurations are drawn in a flat box, three-dimensional ones in a cube
// seen under the tilt and rotation of the landmark view. No GTK here: the
// viewer hands the drawing the tree it shows and the points it maps.
#pragma once

#include <cairo.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/drawing/tree_painting.h"

// The landmark boxes draw with the pens of the tree drawings.
using LandPen = TreePen;
LandPen CreateLandPen(double width, int red, int green, int blue);  // a pen in use with these values

// The landmark points mapped on the tree (the viewer's current records):
// charsize points, each with its position at every node slot. A position
// whose x is below -1000000 is missing at that node.
struct LandmarkPoints {
  int charsize = 0;               // points shown
  int first_point = 0;            // flat number of the first (user connections name flat numbers)
  int nodes = 0;                  // node slots of every point
  std::vector<int> config;        // configuration of each point
  std::vector<double> positions;  // x, y, z of point i at node v at 3 * (i * nodes + v)
  std::vector<int> connectlist;   // user connections: pairs of flat point numbers
  int landcells = 6;              // cells per axis of the grid of the optimisation (the boxes' grid)
  const double* at(int i, int v) const { return positions.data() + 3 * (static_cast<size_t>(i) * nodes + v); }
};
inline constexpr double LAND_POINT_MISSING = -1000001;  // x of a position missing at a node
inline bool land_point_missing(const double* p) { return !(p[0] >= -1000000); }

// The points of the landmark configuration shown, as the last optimisation
// left them at every node slot: count points from the flat point first_point.
LandmarkPoints landmark_points_shown(int first_point, int count);

// What the boxes take of the tree drawn and its layout: the parent array
// (its entry at the root nt holds the node slots in use; 0 marks a slot not
// in the tree), the node positions, the child lists, the nodes that get a box
// and those hidden in shrunk clades (-2 in shrinkthenod, when shrinkings are
// allowed), and the font sizes of the drawing.
struct LandmarkTree {
  const int* tree = nullptr;
  int nt = 0;
  const int* xpos = nullptr;
  const int* ypos = nullptr;
  const int* lef = nullptr;                           // first child of each node (-1 none)
  const int* sis = nullptr;                           // next sibling of each node (-1 none)
  const unsigned char* show_the_landmarks = nullptr;  // non-zero: the node gets a box
  const int* shrinkthenod = nullptr;                  // null: nothing shrunk
  int allow_shrinkings = 1;
  int font_size = 13;    // texts of the drawing (the view angles)
  int tfont_size = 13;   // taxon names (the landmark numbers)
  int text_height = 18;  // line height of texts
};

// A diagram to draw: the tree and the points at its nodes.
struct LandmarkScene {
  LandmarkTree tree;
  LandmarkPoints points;
};

// The drawing state of the landmark boxes: box size, the scale and origin of
// the box being drawn, the bounding box of the coordinates shown (set by the
// viewer), the pens and their sizes, and the depth order of 3-D boxes.
struct LandDrawing {
  int lboxwid = 30, lboxhei = 30;  // width and height of a box, pixels
  // Bounding box of the coordinates shown.
  double gloxmin = 0, gloxmax = 1, gloymin = 0, gloymax = 1, glozmin = 0, glozmax = 1;
  double gfactor = 1;                                      // scale of the current box, pixels per coordinate unit
  double gfactorx = 1, gfactory = 1, gfactorz = 0;         // the two-dimensional scale of the box, and 0
  cairo_t* linedc = nullptr;                               // where line3d adds its segments
  int linexshif = 0, lineyshif = 0;                        // reference point of the current 3-D box
  int hpointpensz = 2, hmisspensz = 2, hconnectpensz = 2;  // pen sizes of points, substituted points, lines
  double dashpattern[1] = {3.0};                           // dashed lines: 3 on, 3 off
  int landtree3d = 0;                                      // some configuration shown has three dimensions
  // Depth key and drawing order of the entries of one 3-D box (two per point).
  std::vector<double> landdepths;
  std::vector<int> landorder;
  LandPen gridpen = CreateLandPen(1, 0, 0, 0);
  LandPen backframepen = CreateLandPen(2, 160, 160, 160);
  LandPen framepen = CreateLandPen(2, 0, 0, 0);
  LandPen pointpen = CreateLandPen(3, 255, 0, 0);
  LandPen silpointpen = CreateLandPen(3, 120, 120, 120);
  LandPen misspen = CreateLandPen(4, 120, 120, 120);
  LandPen linepen = CreateLandPen(2, 255, 0, 0);
  LandPen sillinepen = CreateLandPen(2, 120, 120, 120);
  LandPen substlinepen = CreateLandPen(2, 120, 120, 120);
  LandPen apopen = CreateLandPen(3, 0, 0, 255);
  LandPen descpen = CreateLandPen(3, 0, 255, 0);
  LandPen whitepen = CreateLandPen(8, 255, 255, 255);
  LandPen numberpen = CreateLandPen(2, 0, 0, 0);
  LandPen shadepen = CreateLandPen(3, 255, 0, 0);  // the shade of the entry drawn in depth order
};
extern LandDrawing landdraw;
// The drawing order 0, 1, 2, ... for count points (two entries each), as
// the viewer sets it when it opens.
void prepare_landmark_order(int count);

// Draws every box of the diagram into cr: the view angles in 3-D, then a box
// at each node in the tree that shows one and is not hidden.
void draw_landmark_boxes(const LandmarkScene& scene, cairo_t* cr);
// The box of one node (a cube in 3-D); shift is added to its horizontal position.
void fill_landmark_box_gtk(const LandmarkScene& scene, int node, cairo_t* cr, int shift);
void drawcube(const LandmarkScene& scene, int node, cairo_t* cr, int shift);
// Adds to linedc the segment between two box points of the current cube (no stroke).
void line3d(double a1, double b1, double c1, double a2, double b2, double c2);
// The screen position of a box point of the current cube.
void project_box_point(double a, double b, double c, double* x, double* y);
// Projects a data point for the depth order: projected x and y and the depth
// key (only x, -1000001, for a missing point).
void land_convert_to_3d(double* x, double* y, double* depth, double px, double py, double pz);
// One point of a 3-D box: a disc of the pen in force with a white rim.
void drawpoint3d(cairo_t* cr, double a, double b, double c, double radius);

// The scene the viewer shows, and its drawing called by the tree drawing:
// the window's drawing is width by height pixels.
extern LandmarkScene landscene;
struct DiagramWindow {
  int width = 0, height = 0;
};
void gtkLandraw(const DiagramWindow& window, cairo_t* cr);
// How far right of its node a terminal's name starts in the landmark viewer,
// so that the node's box (or cube) leaves the name clear; 0 for a node
// without a box.
int landmark_name_clearance(int node);

// Pen sizes one larger (step above 0), one smaller (below 0) or kept (0),
// never below 1 (points, lines) or 2 (substituted points); rebuilds the pens.
void change_brush_size(int step);

// The vertical origin of a landmark tree: room above the first box.
int minorgs(int landtree3d, int lboxwid, int text_height);

// What a relayout of the viewer calls of the tree layout and the window.
struct DiagramRelayout {
  std::function<void()> lay_out_rows;             // rows of the tree (a new layout keeping the tree)
  std::function<void(int orgy)> lay_out_boxes;    // x positions of the box tree with that origin
  std::function<void(int dw, int dh)> widen_box;  // the window's drawing grows by dw and dh
  std::function<void()> redraw;                   // sizes the drawing area and queues its redraw
  int* tree_orgy = nullptr;                       // the origin set by minorgs
  int bleng = 30;                                 // unit branch length
};
// New layout and redraw of the viewer's drawing; terminals that show a box
// move right by half a box.
void redo_diagram(const LandmarkScene& scene, int* xpos, const DiagramRelayout& relayout);

// The shape of the box tree that the keys F1 to F6 change.
struct BoxTreeShape {
  double* bthick = nullptr;
  int* bleng = nullptr;
  int* bspan = nullptr;
  int fit_tree_to_screen = 0;
  double* fitwidthfact = nullptr;
};
inline constexpr int LANDKEY_F1 = 0xffbe;  // the key values of F1 to F6
// The keys F1 to F6 of the viewer: change the box tree's shape, then redo
// the diagram or redraw it with the leftmost node kept in place. Other keys
// do nothing.
void gtk_change_boxtree_parms(int key, BoxTreeShape& shape, const LandmarkScene& scene, int* xpos,
                              const std::function<void()>& redo);

// The viewer's key help: its title and text.
inline constexpr const char* landtree_help_title = "Graphic landmarks";
std::string landtree_help_text();

// Writes a drawing of width by height pixels, with margins around it, as an
// SVG file: paint draws it (at its own coordinates; the margins are added by
// the surface's translation). The file is written beside its target and
// renamed over it; false with the reason in error when that failed.
struct SvgMargins {
  int left = 0, right = 0, top = 0, bottom = 0;
};
bool write_land_diagram_svg(const std::string& file, int width, int height, const SvgMargins& margins,
                            const std::function<void(cairo_t*)>& paint, std::string* error);
// The viewer's SVG export of its whole drawing (window by its drawing's
// size): to the file of automatic SVG output when that is on, else to the
// file that ask returns (the viewer's file chooser; empty when the user
// cancelled). 1 when the file was written; 0 when cancelled, or when writing
// failed (the reason in error).
int save_land_diagram_as_svg(const std::function<std::string()>& ask, const DiagramWindow& window,
                             const SvgMargins& margins, const std::function<void(cairo_t*)>& paint, std::string* error);
