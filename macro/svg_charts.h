// Charts of macro arrays written as SVG: the chart file of the graph forms
// of var, their settings, the element templates and the drawing primitives
// shared by the two- and three-dimensional chart writers.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// An element template: the fixed text of one element with slots for its
// coordinates. A setter makes the template with the element's fixed
// attributes; a drawing primitive writes it with the coordinates filled in.
class SvgTemplate {
 public:
  SvgTemplate() = default;
  // text marks each coordinate slot with "{}"; the coordinates are written
  // with three decimals, or truncated to integers when integers is set.
  explicit SvgTemplate(std::string_view text, bool integers = false);
  // The element with the coordinates in the slots, in order (missing ones as 0).
  std::string with(std::initializer_list<double> coords) const;
  bool empty() const { return pieces_.empty(); }

 private:
  std::vector<std::string> pieces_;  // the text before the first slot, between slots, after the last
  bool integers_ = false;
};

// The text of one coordinate: three decimals, or truncated toward zero.
std::string svg_coordinate(double v, bool integer);

// A line placed by the user, in data units (z only in three-dimensional plots).
struct GraphUserLine {
  double from_x = 0, from_y = 0, from_z = 0;
  double to_x = 0, to_y = 0, to_z = 0;
  int rgb = 0;       // packed colour: red bits 0-7, green 8-15, blue 16-23
  double width = 0;  // positive: solid of that width; 0 or less: dashed
};

// A text placed by the user, in data units.
struct GraphTextInsert {
  std::string text;  // at most 5000 characters, written escaped
  double x = 0, y = 0, z = 0;
  double angle = 0;     // degrees
  double stroke = 1.0;  // stroke width
  int rgb = 0;          // packed colour, as for user lines
};

// The symbol of one point.
struct GraphPointSymbol {
  int size = 5;  // pixels
  int red = 0, green = 0, blue = 0;
  int shape = 0;  // 0 circle, 1 square, 2 diamond, 3 lines joining consecutive points
};

// The settings of the graph forms of var. Fonts, offsets, thickness and the
// current cell keep their values until changed; the rest is set by every plot.
struct SvgChartSettings {
  double SVG_mainfonsiz = 26.0;           // font of the axis value labels (and of texts in line-only plots)
  double SVG_legfonsiz = 0;               // font of point numbers; 0: points carry no numbers
  double SVG_leg_xshif = 5.0;             // point number offset to the right of its point
  double SVG_leg_yshif = 3.0;             // point number offset above its point
  double svg_user_line_thickness = 1.0;   // axes, ticks and user lines; 0: none is drawn
  int svg_at_column = 0, svg_at_row = 0;  // the current cell, from 0

  std::vector<GraphUserLine> graph_userlines;   // at most 15
  std::vector<GraphTextInsert> graph_usertext;  // at most 10
  int svgback_color = 0;                        // 0 none, 1 light grey, 2 graph_usercolor_background
  int graph_usercolor_background = 0;           // packed colour
  double svgsmlx = 0, svglrgx = 0, svgsmly = 0, svglrgy = 0, svgsmlz = 0, svglrgz = 0;  // ranges
  double xdivisionis = 0, ydivisionis = 0, zdivisionis = 0;                             // tick intervals; 0 no ticks
  int xsubdivisionis = 0, ysubdivisionis = 0, zsubdivisionis = 0;                       // major-tick periods; 0 none
  int SVG_skip_auto_legends = 0;  // bit 1: no value labels on X; bit 2: none on Y

  int svgpensize = 5;                                           // symbol size in pixels
  int indpensiz = -1;                                           // first cell of per-point sizes; -1 none
  int indpenRGB = -1;                                           // first cell of per-point colour codes; -1 none
  int plottercolorR = 0, plottercolorG = 0, plottercolorB = 0;  // symbol colour (kept from plot to plot)
  int svg_usesquares = 0;                                       // symbol shape, as GraphPointSymbol::shape

  int svgx = 0;          // first cell of X
  int svgy = -1;         // first cell of Y; -1: X plotted against its index
  int svgz = -1;         // first cell of Z (three-dimensional plots)
  int svgmindi = 0;      // number of points
  int svgdojustone = 0;  // a single array against its index
};
extern SvgChartSettings svg_chart;

// The state of the drawing primitives: the element template and the current point.
struct SvgPenState {
  SvgTemplate svgline;                   // the template in force
  double plot_svg_curpoint[2] = {0, 0};  // the start of the next line
  int legisat = -1;                      // number of the point being drawn; -1 none
  int shape = 0, size = 5;               // of the symbol template in force
};
extern SvgPenState svg_pen;

// ---------------------------------------------------------------------------
// The chart file (svg_chart_writer.cpp)
// ---------------------------------------------------------------------------

// Opens the chart file for name, written beside it and put in its place when
// closed; false when it cannot be made. The header is the caller's.
bool open_svg_chart_file(const std::string& name);
bool svg_chart_file_open();
// Writes text into the chart file; writes that fail are reported by
// check_svg_chart_file.
void svg_put(std::string_view text);
// The size of the page of the chart file just opened.
void set_chart_page(double width, double height);
// The title and the free legends are written when the file is closed, after
// every plot, so that no plot background covers them: the title at the top
// of the page, a legend at (x, y) or as many lines below as it takes to
// overprint no title, value label or earlier legend.
void svg_put_title(std::string_view title);
void svg_put_legend(double x, long long y, std::string_view text);
// Value labels of one scale: each value with the decimals that the values
// need, the same for all of them and at most decimals (10 and 9730 as "10"
// and "9730", 1 and 2.25 as "1.00" and "2.25"); a value that rounds to zero
// has no sign.
std::vector<std::string> value_labels(const std::vector<double>& values, int decimals);
// Flushes the chart file; when a write has failed the file is given up (its
// target left as it was) and the error names the failure.
void check_svg_chart_file();
// Writes the closing tags and puts the file in its place ("</g>\n</svg>\n");
// an error when that fails. Nothing when no chart file is open.
void close_SVG_diagram();
// The same at the end of the program, where no error may be raised: false
// when the file could not be completed.
bool close_svg_chart_at_quit();

// ---------------------------------------------------------------------------
// Drawing primitives (svg_chart_writer.cpp)
// ---------------------------------------------------------------------------

void plot_SVG_SetCircle(int size, int red, int green, int blue, int shape);  // symbol template of a shape
void plot_SVG_Circle(double x, double y);    // the symbol at (x, y), with its point number
void plot_SVG_SetPen();                      // the black axis template with the line thickness
void plot_SVG_MoveToEx(double x, double y);  // the current point
void plot_SVG_Set_Connecting_Pen(int width, int red, int green, int blue);  // lines joining points
void plot_SVG_LineTo(double x, double y);   // a line from the current point (none at thickness 0)
void plot_SVG_SetUserlinePen(int i);        // the template of user line i
void svg_point_number(double x, double y);  // the number legisat at (x, y), when point numbers are on
// The symbol template for a point's symbol: the joining-line template for
// shape 3 when joining, the symbol template otherwise.
void set_symbol_template(const GraphPointSymbol& s, bool joining);
// The plot's symbol for point i, with the per-point colour code and size
// arrays applied; used tells whether an array changed it.
GraphPointSymbol point_symbol(GraphPointSymbol s, int i, bool* used);
// The offset of the end of a line joining two points, dx and dy apart in
// data units, with a and b the unit offsets: ex to the right, ey upwards.
void joining_line_end(double dx, double dy, double a, double b, double* ex, double* ey);
// The colour of a packed colour as "rgb(r,g,b)" components.
void unpack_rgb(int packed, int* red, int* green, int* blue);

// ---------------------------------------------------------------------------
// The two-dimensional chart writer (svg_chart_writer.cpp)
// ---------------------------------------------------------------------------

// A user line (from and to points) or a text insert (point, then the text
// up to ";"), with their optional colour codes, added to the chart's lists;
// with_z reads a third coordinate for each point.
void read_graph_user_line(bool with_z);
void read_graph_text_insert(bool with_z);
void SVG_plot_correlation(int background);  // one plot into the current cell
void svg_plot_user_lines();                 // only the user lines and text inserts

// ---------------------------------------------------------------------------
// Graph forms of var (graphs_2d.cpp)
// ---------------------------------------------------------------------------

// A point style: a size (or "<" sizes ">", whose first cell becomes the
// chart's per-point sizes), then optionally a colour group whose brackets give
// the shape, with R G B (negative ones as 0) or "<" colour codes ">" (the
// chart's per-point colours). The size, colour and shape read go to style;
// what is not given there stays as it was.
void read_point_style(int points, GraphPointSymbol& style);

// An array of per-point sizes or colour codes after "<": one-dimensional,
// with at least points values, closed by ">"; its first cell.
int get_onedim_array(int points);
