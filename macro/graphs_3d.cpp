// Three-dimensional graphs of arrays ("var |"): three arrays plotted as
// points in a box, drawn as a rotated parallel projection into the open chart
// file; one view, or a series that steps the tilt down the rows and the
// rotation across the columns of the chart grid. Nothing is printed.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "core/core.h"
#include "landmarks/landmarks.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "macro/svg_charts.h"
#include "macro/svg_drawing.h"

namespace {

int pack_rgb(int red, int green, int blue) { return (red & 255) | (green & 255) << 8 | (blue & 255) << 16; }

// An angle of the view series: a plain integer from 0 to 90.
int view_angle(const char* refusal) {
  const int v = gtnu();
  if (v < 0 || v > 90) errmsg(refusal);
  return v;
}

// An axis: a plain width (not used) and/or a range "[" ["!"] min max ["/" d [n]] "]".
bool read_axis(double* lo, double* hi, double* interval, int* period, int no_labels_bit) {
  const bool width = gtnu() >= 0;
  if (!gotc('[')) {
    if (!width) errmsg("Must indicate either a width (can be 0)\nor user limits (within square brackets)");
    return false;
  }
  if (gotc('!')) svg_chart.SVG_skip_auto_legends |= no_labels_bit;
  *lo = macnu();
  *hi = macnu();
  if (gotc('/')) {
    *interval = macnu();
    if (std::isdigit(peep())) *period = imacnu();
  }
  if (!gotc(']')) errmsg("Expected closing bracket");
  return true;
}

// Sizes and colours until ";": a size (or "<" sizes ">"), an optional colour
// group whose brackets give the shape, and optionally ":" N applying the
// settings in force to the points up to N - 1.
void read_symbols(int points) {
  SvgChartSettings& c = svg_chart;
  GraphPointSymbol now;
  int applied = 0;
  while (peep() != ';' && peep() != EOF) {
    if (gotc(':')) {
      const int n = imacnu();
      if (n < 1 || n > points) myerr("Give number of cells (0<n<%i) to apply size/color/shape", points);
      if (indpen.empty()) indpen.assign(static_cast<size_t>(points), GraphPointSymbol{});
      for (int i = applied; i < n; ++i) indpen[static_cast<size_t>(i)] = now;
      applied = std::max(applied, n);
      continue;
    }
    read_point_style(points, now);
  }
  if (!indpen.empty()) {
    for (int i = applied; i < points; ++i) indpen[static_cast<size_t>(i)] = now;
    return;
  }
  c.svgpensize = now.size;
  c.plottercolorR = now.red;
  c.plottercolorG = now.green;
  c.plottercolorB = now.blue;
  c.svg_usesquares = now.shape;
}

// Each axis without a given range takes the extremes of the points; a point
// outside the one given range of X or Y, or outside a given Z range, is left out.
void automatic_ranges(bool xg, bool yg, bool zg) {
  SvgChartSettings& c = svg_chart;
  double lo[3] = {20000000, 20000000, 20000000}, hi[3] = {-20000000, -20000000, -20000000};
  for (int i = 0; i < c.svgmindi; ++i) {
    const double v[3] = {cell_value(c.svgx + i), cell_value(c.svgy + i), cell_value(c.svgz + i)};
    if (xg && !yg && (v[0] < c.svgsmlx || v[0] > c.svglrgx)) continue;
    if (yg && !xg && (v[1] < c.svgsmly || v[1] > c.svglrgy)) continue;
    if (zg && (v[2] < c.svgsmlz || v[2] > c.svglrgz)) continue;
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], v[k]);
      hi[k] = std::max(hi[k], v[k]);
    }
  }
  if (!xg) c.svgsmlx = lo[0], c.svglrgx = hi[0];
  if (!yg) c.svgsmly = lo[1], c.svglrgy = hi[1];
  if (!zg) c.svgsmlz = lo[2], c.svglrgz = hi[2];
}

// One view into each cell of a series, or into the current cell.
void draw_views(int t1, int t2, int r1, int r2, bool lines_only) {
  SvgChartSettings& c = svg_chart;
  const auto view = [&] {
    if (lines_only)
      svg_plot_user_lines_3d();
    else
      SVG_plot_correlation_3d(c.svgback_color);
    check_svg_chart_file();
  };
  if ((t1 < 0 && r1 < 0) || (t1 == t2 && r1 == r2)) {
    set_tiltrot(t1, r1);
    view();
    return;
  }
  if (t1 < 0) t1 = t2 = tilt;
  if (r1 < 0) r1 = r2 = rot;
  const int columns_left = svg_layout.svg_num_columns - c.svg_at_column;
  const int rows_left = svg_layout.svg_num_rows - c.svg_at_row;
  if (r1 != r2 && columns_left < 2)
    errmsg(
        "To plot multiple rotations, must have at \n   least 2 free columns in graph.\n   Use \"var\\Wid "
        "Hei/SepxColsxRows\" before opening SVG file\n   (see \"help var;\" for details).");
  if (t1 != t2 && rows_left < 2)
    errmsg(
        "To plot multiple tilts, must have at \n   least 2 free rows in graph.\n   Use \"var\\Wid "
        "Hei/SepxColsxRows\" before opening SVG file\n   (see \"help var;\" for details).");
  int tilt_step = rows_left > 1 ? (t2 - t1) / (rows_left - 1) : 0;
  int rot_step = columns_left > 1 ? (r2 - r1) / (columns_left - 1) : 0;
  tilt_step += tilt_step > 0 ? 1 : -1;
  rot_step += rot_step > 0 ? 1 : -1;
  const Keep<int> column(c.svg_at_column), row(c.svg_at_row);
  const int first_column = c.svg_at_column, first_row = c.svg_at_row;
  int t = t1;
  for (int y = first_row; y < svg_layout.svg_num_rows; ++y) {
    t = std::clamp(t, 0, 90);
    int r = r1;
    for (int x = first_column; x < svg_layout.svg_num_columns; ++x) {
      r = std::clamp(r, 0, 90);
      set_tiltrot(t, r);
      c.svg_at_column = x;
      c.svg_at_row = y;
      view();
      r += rot_step;
    }
    t += tilt_step;
  }
}

}  // namespace

void plot_variables_3d() {
  SvgChartSettings& c = svg_chart;
  gtnb();  // the "|"
  c.SVG_skip_auto_legends = 0;
  int t1 = -1, t2 = -1, r1 = -1, r2 = -1;
  if (gotc('(')) {
    if (std::isdigit(peep())) {
      t1 = t2 = view_angle("Give tilt, 0-90");
      if (gotc('-')) t2 = view_angle("Give tilt, 0-90");
    }
    if (gotc(',')) {
      r1 = r2 = view_angle("Give rotation, 0-90");
      if (gotc('-')) r2 = view_angle("Give rotation, 0-90");
    }
    if (!gotc(')')) errmsg("Values for tilt,rot must end with closing parenthesis");
  }
  if (!svg_chart_file_open()) errmsg("3D plots can only be done when SVG files open");
  bool lines_only = false;
  c.svgback_color = 0;
  if (gotc('+')) {
    c.svgback_color = 1;
  } else if (gotc('-')) {
    lines_only = true;
  } else if (gotc('*')) {
    if (!gotc('(')) errmsg("The \"+*\" option must be followed by RGB codes (in parentheses)");
    const int r = imacnu(), g = imacnu(), b = imacnu();
    if (!gotc(')')) errmsg("Floor color must end with ')'");
    c.svgback_color = 2;
    c.graph_usercolor_background = pack_rgb(r, g, b);
  }
  if (macprotmod != 2) errmsg("Graphs require protection mode 2", "\nSet it with \"macro prot 2\" before plotting");
  c.graph_userlines.clear();
  c.graph_usertext.clear();
  for (int ch = peep(); ch == '/' || ch == '\\'; ch = peep()) {
    gtnb();
    if (ch == '/')
      read_graph_user_line(true);
    else
      read_graph_text_insert(true);
  }
  if (lines_only && c.graph_userlines.empty() && c.graph_usertext.empty())
    errmsg("The '-' option indicates plotting only user lines,\nbut no user lines were defined!");
  c.xdivisionis = c.ydivisionis = c.zdivisionis = 0;
  c.xsubdivisionis = c.ysubdivisionis = c.zsubdivisionis = 0;
  const bool xg = read_axis(&c.svgsmlx, &c.svglrgx, &c.xdivisionis, &c.xsubdivisionis, 1);
  const bool yg = read_axis(&c.svgsmly, &c.svglrgy, &c.ydivisionis, &c.ysubdivisionis, 2);
  const bool zg = read_axis(&c.svgsmlz, &c.svglrgz, &c.zdivisionis, &c.zsubdivisionis, 4);
  // Symbols start as black circles of 5 for every plot.
  c.svgpensize = 5;
  c.plottercolorR = c.plottercolorG = c.plottercolorB = 0;
  c.svg_usesquares = 0;
  c.indpensiz = c.indpenRGB = -1;
  c.svgdojustone = 0;
  indpen.clear();
  if (lines_only) {
    if (!xg || !yg || !zg) errmsg("For plotting lines only, you need to indicate graph min/max explicitly (with [])");
    draw_views(t1, t2, r1, r2, true);
    return;
  }
  if (peep() == ';') return;
  int x = 0, y = 0, z = 0, n = 0;
  get_three_arrays(&x, &y, &z, &n);
  c.svgx = x;
  c.svgy = y;
  c.svgz = z;
  c.svgmindi = n;
  read_symbols(n);
  automatic_ranges(xg, yg, zg);
  draw_views(t1, t2, r1, r2, false);
  indpen.clear();
}
