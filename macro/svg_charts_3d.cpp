// One view of a three-dimensional plot of arrays into the current cell of the
// chart file: the back of the box (with faces when a background is asked for),
// grid lines on the back faces, the points from the farthest to the nearest,
// the user lines, the front edges and the value labels. Points go to the page
// through the projection of SVG drawings.
#include <algorithm>
#include <string>
#include <vector>

#include "core/core.h"
#include "landmarks/landmarks.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "macro/svg_charts.h"
#include "macro/svg_drawing.h"
#include "output/output.h"

// The points of the plot in force, shared with the command that reads them.
std::vector<GraphPointSymbol> indpen;

namespace {

// The slots are printf-style and take whole numbers, unlike the "{}" slots of SvgTemplate. Such a
// text goes into svg_drawing.svgline, which is separate from svg_pen.svgline used for symbols and
// user lines.
const char* const BACK_EDGE =
    "<line x1=\"%i\" y1=\"%i\" x2=\"%i\" y2=\"%i\" stroke-width=\"2\" stroke=\"rgb(100,100,100)\" />";
const char* const GRID_LINE =
    "<line x1=\"%i\" y1=\"%i\" x2=\"%i\" y2=\"%i\" stroke-width=\"1\" stroke=\"rgb(0,0,0)\" />";

// The cell of the view and the projection set for it. Ranges of no width
// are widened to one unit.
void set_up_view() {
  SvgChartSettings& c = svg_chart;
  const SvgGraphLayout& l = svg_layout;
  const int W = l.svg_plot_width, sep = l.svg_graphsep;
  // Integer arithmetic throughout. With W 1000 and sep 100 a column step is 1000 + 150, so column
  // 0 starts at 115 and column 1 at 1265.
  const int left = sep + (W + 3 * sep / 2) * c.svg_at_column + 15;
  const int top = (l.svg_plot_height + 3 * sep / 2) * c.svg_at_row;
  // The pairs hold pointers, so the widening changes the shared settings themselves and later
  // readers of the ranges see it. A range of 7 to 7 becomes 7 to 8, which keeps the divisions
  // below from dividing by zero.
  for (auto [lo, hi] : {std::pair{&c.svgsmlx, &c.svglrgx}, {&c.svgsmly, &c.svglrgy}, {&c.svgsmlz, &c.svglrgz}})
    if (*hi == *lo) *hi = *lo + 1;
  SvgDrawing& d = svg_drawing;
  d.gloxmin = c.svgsmlx;
  d.gloxmax = c.svglrgx;
  d.gloymin = c.svgsmly;
  d.gloymax = c.svglrgy;
  d.glozmin = c.svgsmlz;
  d.glozmax = c.svglrgz;
  // Every axis is scaled to the same length, 0.6 of the plot width, whatever its units. With W
  // 1000, a range of 0 to 50 gives 12 page units per data unit.
  d.gfactorx = 0.6 * W / (c.svglrgx - c.svgsmlx);
  d.gfactory = 0.6 * W / (c.svglrgy - c.svgsmly);
  d.gfactorz = 0.6 * W / (c.svglrgz - c.svgsmlz);
  d.lboxwid = d.lboxhei = W;
  // With W 1000 this is top - 300 + 250, that is 50 above the top of the cell, and lineyshif is
  // then 666 below curypos.
  d.curypos = top - 3 * W / 10 + W / 4;
  d.curxpos = left + W + sep;
  d.linexshif = d.curxpos - (W / 2 + 15);
  d.lineyshif = d.curypos + 2 * W / 3;
  d.SVG_fp = nullptr;  // the chart file
  change_tilt_rot();
}

// The limits themselves count as inside, so a point lying exactly on the edge of a range is drawn.
bool inside(double x, double y, double z) {
  const SvgChartSettings& c = svg_chart;
  return x >= c.svgsmlx && x <= c.svglrgx && y >= c.svgsmly && y <= c.svglrgy && z >= c.svgsmlz && z <= c.svglrgz;
}

// The three arrays are read in parallel from consecutive cells. The index is not checked here, so
// callers keep i from 0 to svgmindi - 1.
void point_of(int i, double* x, double* y, double* z) {
  const SvgChartSettings& c = svg_chart;
  *x = cell_value(c.svgx + i);
  *y = cell_value(c.svgy + i);
  *z = cell_value(c.svgz + i);
}

// The template stays in force in svg_drawing after the call, so later code that draws with
// SVG_line3d sets its own first.
void line_with(const char* element, double x1, double y1, double z1, double x2, double y2, double z2) {
  svg_drawing.svgline = element;
  SVG_line3d(x1, y1, z1, x2, y2, z2);
}

// A face colour raised by some amount, held at 255.
int raised(int v, int by) { return v + by > 255 ? 255 : v + by; }

}  // namespace

SvgProjected convert_to_3d(double x, double y, double z) {
  if (svg_missing(x)) return {SVG_MISSING, 0, 0};
  return SVG_project_3d(x, y, z);
}

void assemble_cube(int background) {
  const SvgChartSettings& c = svg_chart;
  const double x0 = c.svgsmlx, x1 = c.svglrgx, y0 = c.svgsmly, y1 = c.svglrgy, z0 = c.svgsmlz, z1 = c.svglrgz;
  line_with(BACK_EDGE, x1, y1, z0, x1, y1, z1);
  line_with(BACK_EDGE, x0, y1, z0, x1, y1, z0);
  line_with(BACK_EDGE, x1, y0, z0, x1, y1, z0);
  if (!background) return;
  // Light grey serves for any nonzero background other than 2.
  int r = 200, g = 200, b = 200;
  if (background == 2) unpack_rgb(c.graph_usercolor_background, &r, &g, &b);
  const SvgPoint3 floor[4] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}};
  const SvgPoint3 wall_x[4] = {{x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}};
  const SvgPoint3 wall_y[4] = {{x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}};
  SVG_quad_3d(floor, r, g, b);
  // The faces differ in brightness so that they can be told apart: a floor of 200 gives walls of
  // 220 and 230, while a floor of 240 gives 255 for both.
  SVG_quad_3d(wall_x, raised(r, 20), raised(g, 20), raised(b, 20));
  SVG_quad_3d(wall_y, raised(raised(r, 20), 10), raised(raised(g, 20), 10), raised(raised(b, 20), 10));
}

void SVG_plot_correlation_3d(int background) {
  // This comes before the ranges are copied below, because it may widen them, and before anything
  // is projected.
  set_up_view();
  SvgChartSettings& c = svg_chart;
  const int W = svg_layout.svg_plot_width, H = svg_layout.svg_plot_height;
  const double x0 = c.svgsmlx, x1 = c.svglrgx, y0 = c.svgsmly, y1 = c.svglrgy, z0 = c.svgsmlz, z1 = c.svglrgz;
  assemble_cube(background);

  // Grid lines on the back faces; every n-th one drawn with pen 1.
  const auto grid = [&](double lo, double hi, double d, int n, auto draw) {
    // An interval of zero means no ticks, and a negative one would keep the loop from ever
    // reaching hi.
    if (!(d > 0)) return;
    int k = 1;
    // Ticks are counted from lo, and both ends are left out. A range of 0 to 10 with d 2.5 gives
    // lines at 2.5, 5 and 7.5; with n 2 the one at 5 is major.
    for (double t = lo + d; t < hi; t += d, ++k) {
      // Testing n first avoids a remainder by zero when there are no major ticks.
      if (n && k % n == 0)
        SVG_SetPen(1);
      else
        svg_drawing.svgline = GRID_LINE;
      draw(t);
    }
  };
  // Each tick gives two joined lines, one across the floor and one up the wall at y1.
  grid(x0, x1, c.xdivisionis, c.xsubdivisionis, [&](double t) {
    SVG_line3d(t, y0, z0, t, y1, z0);
    SVG_line3d(t, y1, z0, t, y1, z1);
  });
  grid(y0, y1, c.ydivisionis, c.ysubdivisionis, [&](double t) {
    SVG_line3d(x0, t, z0, x1, t, z0);
    SVG_line3d(x0, t, z0, x0, t, z1);
  });
  grid(z0, z1, c.zdivisionis, c.zsubdivisionis, [&](double t) {
    SVG_line3d(x0, y1, t, x1, y1, t);
    SVG_line3d(x0, y0, t, x0, y1, t);
  });

  // The points from the farthest to the nearest.
  const GraphPointSymbol plot{c.svgpensize, c.plottercolorR, c.plottercolorG, c.plottercolorB, c.svg_usesquares};
  set_symbol_template(plot, true);
  const int n = c.svgmindi;
  std::vector<double> depth(static_cast<size_t>(std::max(n, 1)));
  std::vector<int> order(static_cast<size_t>(std::max(n, 1)));
  // A point with a missing x takes the depth of the point before it, or 0 at the start, so that
  // the sort gets a number for every point. Depths of 4, missing and 7 are sorted as 4, 4 and 7.
  double last_depth = 0;
  for (int i = 0; i < n; ++i) {
    double x, y, z;
    point_of(i, &x, &y, &z);
    if (!svg_missing(x)) last_depth = convert_to_3d(x, y, z).depth;
    depth[static_cast<size_t>(i)] = last_depth;
  }
  if (n > 0) mysorter(depth.data(), order.data(), n);
  const int shift = macro_regression.SVG_x_ray_shift;
  const double a = W / 2000.0, b = H / 2000.0;
  for (int k = 0; k < n; ++k) {
    const int s = order[static_cast<size_t>(k)];
    double x, y, z;
    point_of(s, &x, &y, &z);
    if (!inside(x, y, z)) continue;
    // Symbols are looked up by the point's place in the arrays, not its place in the drawing
    // order, so a non-empty indpen needs an entry for each of the n points.
    GraphPointSymbol sym = indpen.empty() ? plot : indpen[static_cast<size_t>(s)];
    bool used = !indpen.empty();
    bool by_array = false;
    sym = point_symbol(sym, s, &by_array);
    if (used || by_array) set_symbol_template(sym, true);
    const SvgProjected p = convert_to_3d(x, y, z);
    if (sym.shape != 3) {
      // The number follows the array order, whatever the depth. It is set just around the drawing
      // and put back to -1 so that nothing drawn later carries it.
      svg_pen.legisat = s + shift;
      plot_SVG_Circle(p.x, p.y);
      svg_pen.legisat = -1;
      continue;
    }
    // A joining line runs to the next point in the arrays, not the next by depth. The last point
    // has none, and reading s + 1 for it would go past the data.
    if (s == n - 1) continue;
    double x2, y2, z2;
    point_of(s + 1, &x2, &y2, &z2);
    // A line is dropped whole when either end lies outside the ranges; it is not cut at the box.
    if (!inside(x2, y2, z2) || c.svg_user_line_thickness == 0) continue;
    double ex, ey;
    joining_line_end(x2 - x, y2 - y, a, b, &ex, &ey);
    const SvgProjected q = convert_to_3d(x2, y2, z2);
    svg_pen.legisat = s + shift;
    plot_SVG_MoveToEx(p.x, p.y);
    // ey is measured upwards while page y grows downwards, hence the subtraction.
    plot_SVG_LineTo(q.x + ex, q.y - ey);
    svg_pen.legisat = -1;
  }

  // User lines, not limited to the ranges.
  if (c.svg_user_line_thickness != 0)
    for (int i = 0; i < static_cast<int>(c.graph_userlines.size()); ++i) {
      const GraphUserLine& u = c.graph_userlines[static_cast<size_t>(i)];
      plot_SVG_SetUserlinePen(i);
      const SvgProjected p = convert_to_3d(u.from_x, u.from_y, u.from_z), q = convert_to_3d(u.to_x, u.to_y, u.to_z);
      plot_SVG_MoveToEx(p.x, p.y);
      plot_SVG_LineTo(q.x, q.y);
    }

  // Later SVG elements cover earlier ones, so these edges lie over the points and user lines.
  SVG_SetPen(1);
  SVG_line3d(x0, y0, z0, x1, y0, z0);
  SVG_line3d(x0, y0, z1, x1, y0, z1);
  SVG_line3d(x0, y0, z0, x0, y0, z1);
  SVG_line3d(x1, y0, z0, x1, y0, z1);
  SVG_line3d(x0, y1, z1, x1, y1, z1);
  SVG_line3d(x1, y1, z0, x1, y1, z1);
  SVG_line3d(x0, y0, z1, x0, y1, z1);
  SVG_line3d(x1, y0, z1, x1, y1, z1);
  SVG_line3d(x1, y0, z0, x1, y1, z0);

  // The group is opened even when no labels follow, because its closing tag below is written in
  // every case.
  svg_write(
      fmt("<g stroke-width=\"1\" stroke=\"black\" font-family=\"Verdana\" font-size=\"%.1f\">\n", c.SVG_mainfonsiz));
  // Any bit set here drops all the labels of the view, axis letters included, not just those of
  // one axis.
  if (!c.SVG_skip_auto_legends && c.SVG_mainfonsiz > 0) {
    // The coordinates of two corners, each with the decimals it needs.
    const auto corner = [](double x, double y, double z) {
      std::string text;
      // Each value is formatted on its own, so 1, 2.25 and 10 give "1,2.25,10" rather than sharing
      // two decimals.
      for (double v : {x, y, z}) text += (text.empty() ? "" : ",") + value_labels({v}, 4)[0];
      return text;
    };
    const char* values = "<text x=\"%.1f\" y=\"%.1f\" stroke-width=\"1\">%s</text>\n";
    SvgProjected p = convert_to_3d(x1, y0, z0);
    svg_write(fmt(values, p.x - 120, p.y + 30, corner(x1, y0, z0)));
    p = convert_to_3d(x0, y1, z1);
    svg_write(fmt(values, p.x - 100, p.y - 10, corner(x0, y1, z1)));
    // The axis letters stand near the middle of their edges: for x from 0 to 10, the X is placed
    // from the projection of x = 5.
    p = convert_to_3d((x0 + x1) / 2, y0, z0);
    svg_write(fmt("<text x=\"%.1f\" y=\"%.1f\" stroke-width=\"1\">X</text>\n", p.x - 30, p.y + 30));
    p = convert_to_3d(x1, (y0 + y1) / 2, z0);
    svg_write(fmt("<text x=\"%.1f\" y=\"%.1f\" stroke-width=\"1\">Y</text>\n", p.x + 30, p.y + 10));
    p = convert_to_3d(x0, y0, (z0 + z1) / 2);
    svg_write(fmt("<text x=\"%.1f\" y=\"%.1f\" stroke-width=\"1\">Z</text>\n", p.x - 40, p.y));
  }
  svg_write("</g>\n");
}

void svg_plot_user_lines_3d() {
  // The range tests below rely on the widened ranges this leaves in the settings.
  set_up_view();
  const SvgChartSettings& c = svg_chart;
  for (int i = 0; i < static_cast<int>(c.graph_userlines.size()); ++i) {
    const GraphUserLine& u = c.graph_userlines[static_cast<size_t>(i)];
    // Unlike in the full plot, a user line here needs both ends within the ranges.
    if (!inside(u.from_x, u.from_y, u.from_z) || !inside(u.to_x, u.to_y, u.to_z) || c.svg_user_line_thickness == 0)
      continue;
    plot_SVG_SetUserlinePen(i);
    const SvgProjected p = convert_to_3d(u.from_x, u.from_y, u.from_z), q = convert_to_3d(u.to_x, u.to_y, u.to_z);
    plot_SVG_MoveToEx(p.x, p.y);
    plot_SVG_LineTo(q.x, q.y);
  }
  for (const GraphTextInsert& t : c.graph_usertext) {
    if (!inside(t.x, t.y, t.z)) continue;
    int r, g, b;
    unpack_rgb(t.rgb, &r, &g, &b);
    const SvgProjected p = convert_to_3d(t.x, t.y, t.z);
    // The rotation is about the text's own position, so the angle turns it in place without moving
    // its start. The text is escaped because characters such as "<" would otherwise be read as
    // markup.
    svg_write(
        fmt("<text font-size=\"%.1f\" ", c.SVG_mainfonsiz) +
        fmt("x=\"%.1f\" y=\"%.1f\" stroke-width=\"%.2f\" style=\"stroke:rgb(%i,%i,%i)\"", p.x, p.y, t.stroke, r, g, b) +
        fmt(" transform=\"rotate(%.1f,%.1f,%.1f )\">%s</text>\n", t.angle, p.x, p.y, svg_escape(t.text)));
  }
}
