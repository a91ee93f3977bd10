// The small pen plotter that SVG drawings of the macro language share: element
// templates loaded by pens, drawing operations that print them with integer
// page coordinates into the SVG file open at the moment, and the projection
// of three-dimensional points onto the page. Landmark boxes (lmbox) and the
// three-dimensional graphs draw through it. Private to macro/.
#pragma once

#include <string>
#include <vector>

#include "core/core.h"

// The shared state of SVG drawings: the file written, the element template,
// the current point and the projection of three-dimensional views.
struct SvgDrawing {
  CheckedFile* SVG_fp = nullptr;  // the SVG file every drawing operation writes to (null: none open)
  std::string svgline;            // the element template with its coordinate slots
  int svg_curpoint[2] = {0, 0};   // where the next line starts
  int black_and_white = 0;        // pens draw in their black-and-white variant
  // The box of the world coordinates drawn and the scale of each axis.
  double gloxmin = 0, gloxmax = 0, gloymin = 0, gloymax = 0, glozmin = 0, glozmax = 0;
  double gfactorx = 1, gfactory = 1, gfactorz = 1;
  double gfactor = 1;  // the common scale of two-dimensional landmark boxes
  int linexshif = 0;   // page offsets of projected points
  int lineyshif = 0;
  int curxpos = 0, curypos = 0;  // centre of the landmark box drawn
  int lboxwid = 0, lboxhei = 0;  // size of the landmark box drawn
};
extern SvgDrawing svg_drawing;

// What missing landmark positions hold, and the page x of a point that is
// not projected because it is missing.
inline constexpr double SVG_MISSING = -1000001;
inline bool svg_missing(double x) { return x < -1000000; }

// A projected point: page x, page y and depth (larger depths lie nearer).
struct SvgProjected {
  double x = 0, y = 0, depth = 0;
};
// A world point.
struct SvgPoint3 {
  double x = 0, y = 0, z = 0;
};

// A page coordinate as printed: truncated towards zero, held within the
// range of an int (a coordinate that is not a number prints as the missing x).
int svg_page(double v);

void SVG_SetPen(int pen);                             // loads the template of pen 1 to 12 (colour or black and white)
void SVG_SetCircle(int radius, int r, int g, int b);  // a filled circle of the radius and colour
void SVG_Circle(int x, int y);                        // the template with the centre (x, y)
void SVG_MoveToEx(int x, int y);                      // sets the current point
void SVG_LineTo(int x, int y);                        // the template from the current point to (x, y); the point stays
void SVG_TextOut();                                   // writes nothing
// The page position and depth of a world point (not projected when missing:
// page x SVG_MISSING).
SvgProjected SVG_project_3d(double x, double y, double z);
// A line between two projected world points; the first end becomes the
// current point. A missing end has page x SVG_MISSING; a missing second end
// takes the y of the first.
void SVG_line3d(double x1, double y1, double z1, double x2, double y2, double z2);
// The number at the projected point (font size 6, 4 units right and below),
// which becomes the current point.
void SVG_nodenum_3d(int number, double x, double y, double z);
// A filled polygon through the projected points, grey outline of width 2; a
// missing point has x SVG_MISSING and the y of the point before it.
void SVG_color_polygon(const SvgPoint3* points, int count, int r, int g, int b);
void SVG_quad_3d(const SvgPoint3 points[4], int r, int g, int b);
// Writes text to the open SVG file, else to the chart file of graphs (nothing
// when neither is open).
void svg_write(const std::string& text);

// ---------------------------------------------------------------------------
// Landmark boxes (landmark_boxes.cpp)
// ---------------------------------------------------------------------------

// One landmark configuration at the nodes of one tree, as the boxes draw it.
struct LandmarkBoxData {
  int points = 0;                     // landmarks of the configuration
  int nodes = 0;                      // node slots of each landmark
  int first_point = 0;                // flat number of the configuration's first landmark
  bool three_d = false;               // the configuration has three dimensions
  const double* positions = nullptr;  // x, y, z of landmark j at node v at 3 * (j * nodes + v)
  const int* connections = nullptr;   // user connections: pairs of flat landmark numbers
  int connection_count = 0;
  int landcells = 6;  // grid cells
  int bigframe = 0;   // two-dimensional frame and grid enlarged by one cell
};
// Draws the box of node at the current geometry (curxpos, curypos, lboxwid,
// lboxhei, the bounding box) into the open SVG file; anc is the tree's parent
// array. Three-dimensional configurations are drawn as a projected cube.
void SVG_fill_landmark_box(const LandmarkBoxData& data, const int* anc, int node);
void SVG_drawcube(const LandmarkBoxData& data, int node, const int* anc);

// ---------------------------------------------------------------------------
// Three-dimensional charts of arrays (svg_charts_3d.cpp, graphs_3d.cpp)
// ---------------------------------------------------------------------------

struct GraphPointSymbol;
// Per-point symbols set with ":" in the plot command (empty: the plot's own).
extern std::vector<GraphPointSymbol> indpen;
SvgProjected convert_to_3d(double x, double y, double z);  // the projection; missing x stays missing
void assemble_cube(int background);                        // the back of the box of the view
void SVG_plot_correlation_3d(int background);              // one view into the current cell
void svg_plot_user_lines_3d();                             // only the user lines and text inserts of a view
