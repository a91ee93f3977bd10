// The two-dimensional SVG chart writer: the chart file of the graph forms of
// var, the element templates and drawing primitives that the chart writers
// share, and one plot (axes, background, ticks, value labels, the points as
// symbols or joining lines, the user lines and the text inserts) written
// into the current cell of the chart file.
//
// The chart file is written beside its target and put in its place when it
// is closed; every write is checked, and a failed write gives the file up
// with an error instead of reporting success. Texts go into the file
// escaped.
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/core.h"
#include "macro/macro_state.h"
#include "macro/svg_charts.h"
#include "output/output.h"

SvgChartSettings svg_chart;
SvgPenState svg_pen;

namespace {

CheckedFile chart_file;                  // the open chart file
double page_width = 0, page_height = 0;  // the size of its page
std::vector<std::string> top_texts;      // the title and free legends, written last

// An estimate of the width of a text of the font size (Verdana, whose
// characters are about 0.62 of the size wide).
double text_length(std::string_view text, double font) { return static_cast<double>(text_width(text)) * font * 0.62; }

// The title and free legends, in a group of the file's own font, over
// everything the plots drew.
void put_top_texts() {
  if (top_texts.empty()) return;
  svg_put("</g>\n<g stroke-width=\"2\" stroke=\"black\" font-family=\"Verdana\" font-size=\"26\">\n");
  for (const std::string& t : top_texts) svg_put(t);
  top_texts.clear();
}

// Where a cell's plot area lies and how data map into it.
struct CellPlacement {
  double left = 0, top = 0;
  double xs = 1, ys = 1;  // pixels per data unit
  double px(double x) const { return (x - svg_chart.svgsmlx) * xs + left; }
  double py(double y) const { return (svg_chart.svglrgy - y) * ys + top; }
};

CellPlacement place_cell() {
  const SvgGraphLayout& l = svg_layout;
  const SvgChartSettings& c = svg_chart;
  CellPlacement p;
  const int sep = l.svg_graphsep;
  p.left = sep + static_cast<double>(l.svg_plot_width + 2 * sep) * c.svg_at_column + 15;
  p.top = sep + static_cast<double>(l.svg_plot_height + 2 * sep) * c.svg_at_row;
  p.xs = l.svg_plot_width / (c.svglrgx - c.svgsmlx);
  p.ys = l.svg_plot_height / (c.svglrgy - c.svgsmly);
  return p;
}

int whole(double v) {
  if (!(v > INT_MIN)) return INT_MIN;
  if (!(v < INT_MAX)) return INT_MAX;
  return static_cast<int>(v);
}

bool inside_ranges(double x, double y) {
  const SvgChartSettings& c = svg_chart;
  return x >= c.svgsmlx && x <= c.svglrgx && y >= c.svgsmly && y <= c.svglrgy;
}

// The values of point i: x = i and y = X[i] for a single array.
void point_values(int i, double* x, double* y) {
  const SvgChartSettings& c = svg_chart;
  if (c.svgy < 0) {
    *x = i;
    *y = cell_value(c.svgx + i);
  } else {
    *x = cell_value(c.svgx + i);
    *y = cell_value(c.svgy + i);
  }
}

// Tick marks along one axis: t from 0 by step up to hi (when hi >= 0), then
// from 0 down to lo (when lo < 0); the period marks major ticks. mark draws
// one tick at data value t, major or not.
template <class Mark>
void ticks(double step, int period, double lo, double hi, Mark mark) {
  if (!(step > 0)) return;
  const auto run = [&](double sign, double limit) {
    // A step too small to move t any further ends the ticks instead of
    // repeating one forever.
    double t = 0;
    for (long long k = 0; sign > 0 ? t <= limit : t >= limit; ++k) {
      mark(t, period != 0 && k % period == 0);
      const double next = t + sign * step;
      if (next == t) break;
      t = next;
    }
  };
  if (hi >= 0) run(1, hi);
  if (lo < 0) run(-1, lo);
}

void user_lines(const CellPlacement& p) {
  const SvgChartSettings& c = svg_chart;
  for (size_t i = 0; i < c.graph_userlines.size(); ++i) {
    const GraphUserLine& u = c.graph_userlines[i];
    plot_SVG_SetUserlinePen(static_cast<int>(i));
    plot_SVG_MoveToEx(p.px(u.from_x), p.py(u.from_y));
    plot_SVG_LineTo(p.px(u.to_x), p.py(u.to_y));
  }
}

// The style and transform of a text insert, from its colour on.
std::string text_insert_rest(const GraphTextInsert& t, double x, double y) {
  int r, g, b;
  unpack_rgb(t.rgb, &r, &g, &b);
  return fmt("x=\"%.1f\" y=\"%.1f\" stroke-width=\"%.2f\" style=\"stroke:rgb(%i,%i,%i)\"", x, y, t.stroke, r, g, b) +
         fmt(" transform=\"rotate(%.1f,%.1f,%.1f )\">%s</text>\n", t.angle, x, y, svg_escape(t.text));
}

}  // namespace

// ---------------------------------------------------------------------------
// Templates
// ---------------------------------------------------------------------------

SvgTemplate::SvgTemplate(std::string_view text, bool integers) : integers_(integers) {
  size_t from = 0;
  for (size_t at = text.find("{}"); at != std::string_view::npos; at = text.find("{}", from)) {
    pieces_.emplace_back(text.substr(from, at - from));
    from = at + 2;
  }
  pieces_.emplace_back(text.substr(from));
}

std::string svg_coordinate(double v, bool integer) {
  if (integer) return std::to_string(static_cast<long long>(std::clamp(std::trunc(v), -1e15, 1e15)));
  return fmt("%.3f", v);
}

std::string SvgTemplate::with(std::initializer_list<double> coords) const {
  std::string text;
  auto c = coords.begin();
  for (size_t k = 0; k < pieces_.size(); ++k) {
    text += pieces_[k];
    if (k + 1 == pieces_.size()) break;
    text += svg_coordinate(c != coords.end() ? *c++ : 0.0, integers_);
  }
  return text;
}

// ---------------------------------------------------------------------------
// The chart file
// ---------------------------------------------------------------------------

bool open_svg_chart_file(const std::string& name) { return chart_file.open(name, "SVG file"); }

bool svg_chart_file_open() { return chart_file.is_open(); }

void svg_put(std::string_view text) { chart_file.write(text); }

void check_svg_chart_file() {
  if (!chart_file.is_open() || chart_file.flush()) return;
  const std::string why = chart_file.failure();
  chart_file.give_up();
  svg_layout.have_svg_file = 0;
  errmsg(why);
}

void set_chart_page(double width, double height) {
  page_width = width;
  page_height = height;
  top_texts.clear();
}

void svg_put_on_top(std::string element) { top_texts.push_back(std::move(element)); }

std::string fit_to_page(double x, std::string_view text, double font) {
  const double room = page_width - x - 10;
  if (room <= 0 || text_length(text, font) <= room) return std::string();
  return fmt(" textLength=\"%.0f\" lengthAdjust=\"spacingAndGlyphs\"", room);
}

void close_SVG_diagram() {
  if (!chart_file.is_open()) return;
  svg_layout.have_svg_file = 0;
  put_top_texts();
  svg_put("</g>\n</svg>\n");
  chart_file.finish_or_refuse();
}

bool close_svg_chart_at_quit() {
  if (!chart_file.is_open()) return true;
  svg_layout.have_svg_file = 0;
  put_top_texts();
  svg_put("</g>\n</svg>\n");
  return chart_file.finish();
}

// ---------------------------------------------------------------------------
// Drawing primitives
// ---------------------------------------------------------------------------

void unpack_rgb(int packed, int* red, int* green, int* blue) {
  *red = packed & 255;
  *green = (packed >> 8) & 255;
  *blue = (packed >> 16) & 255;
}

void plot_SVG_SetCircle(int size, int red, int green, int blue, int shape) {
  // A negative size would make an element that no viewer draws.
  size = std::max(size, 0);
  svg_pen.shape = shape;
  svg_pen.size = size;
  if (shape == 0)
    svg_pen.svgline =
        SvgTemplate(fmt("<circle cx=\"{}\" cy=\"{}\" r=\"%i\" fill=\"rgb(%i,%i,%i)\" />", size, red, green, blue));
  else if (shape == 1)
    svg_pen.svgline =
        SvgTemplate(fmt("<rect x=\"{}\" y=\"{}\" width=\"%i\" height=\"%i\" "
                        "style=\"fill:rgb(%i,%i,%i);stroke:black;stroke-width:1\" />",
                        2 * size, 2 * size, red, green, blue));
  else
    svg_pen.svgline =
        SvgTemplate(fmt("<rect x=\"{}\" y=\"{}\" width=\"%i\" height=\"%i\" "
                        "style=\"fill:rgb(%i,%i,%i);stroke:black;stroke-width:1\" transform=\"rotate(45 {},{})\" />",
                        2 * size, 2 * size, red, green, blue));
}

void plot_SVG_Circle(double x, double y) {
  const int shape = svg_pen.shape, size = svg_pen.size;
  if (shape == 1 || shape == 2) {
    x -= size;
    y -= size;
  }
  if (shape == 0 || shape == 1)
    svg_put(svg_pen.svgline.with({x, y}) + "\n");
  else
    svg_put(svg_pen.svgline.with({x, y, x + size, y + size}) + "\n");
  svg_point_number(x, y);
}

void plot_SVG_SetPen() {
  const double t = svg_chart.svg_user_line_thickness;
  const std::string width = t < 0 ? std::string("1") : fmt("%.2f", t);
  svg_pen.svgline = SvgTemplate("<line x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\" stroke-width=\"" + width +
                                "\" stroke=\"rgb(0,0,0)\" />");
}

void plot_SVG_MoveToEx(double x, double y) {
  svg_pen.plot_svg_curpoint[0] = x;
  svg_pen.plot_svg_curpoint[1] = y;
}

void plot_SVG_Set_Connecting_Pen(int width, int red, int green, int blue) {
  svg_pen.svgline =
      SvgTemplate(fmt("<line x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\" stroke-width=\"%i\" stroke=\"rgb(%i,%i,%i)\" />",
                      std::max(width, 0), red, green, blue));
}

void plot_SVG_LineTo(double x, double y) {
  if (svg_chart.svg_user_line_thickness == 0) return;
  const double cx = svg_pen.plot_svg_curpoint[0], cy = svg_pen.plot_svg_curpoint[1];
  svg_put(svg_pen.svgline.with({cx, cy, x, y}) + "\n");
  svg_point_number(cx, cy);
}

void plot_SVG_SetUserlinePen(int i) {
  const GraphUserLine& u = svg_chart.graph_userlines[static_cast<size_t>(i)];
  int r, g, b;
  unpack_rgb(u.rgb, &r, &g, &b);
  const char* head = "<line x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\" ";
  if (u.width > 0) {
    svg_pen.svgline = SvgTemplate(head + fmt("stroke-width=\"%.2f\" stroke=\"rgb(%i,%i,%i)\" />", u.width, r, g, b));
  } else {
    const double w = 0.0 - u.width;  // a width of 0 gives 0, not -0
    svg_pen.svgline =
        SvgTemplate(head + fmt("stroke-dasharray=\"%.2f,%.2f\" stroke-width=\"%.2f\" stroke=\"rgb(%i,%i,%i)\" />",
                               3 * w, w, w, r, g, b));
  }
}

void svg_point_number(double x, double y) {
  const SvgChartSettings& c = svg_chart;
  if (!(c.SVG_legfonsiz > 0) || svg_pen.legisat < 0) return;
  svg_put(
      fmt("</g><g stroke-width=\"2\" stroke=\"black\" font-family=\"Verdana\" font-size=\"%.1f\">", c.SVG_legfonsiz));
  svg_put(fmt("<text x=\"%.1f\"  y=\"%.1f\" stroke-width=\"1\">%i</text>\n", x + c.SVG_leg_xshif, y - c.SVG_leg_yshif,
              svg_pen.legisat));
}

void set_symbol_template(const GraphPointSymbol& s, bool joining) {
  if (joining && s.shape == 3)
    plot_SVG_Set_Connecting_Pen(s.size, s.red, s.green, s.blue);
  else
    plot_SVG_SetCircle(s.size, s.red, s.green, s.blue, s.shape);
}

GraphPointSymbol point_symbol(GraphPointSymbol s, int i, bool* used) {
  const SvgChartSettings& c = svg_chart;
  *used = false;
  if (c.indpenRGB >= 0) {
    *used = true;
    const double value = std::clamp(std::trunc(cell_value(c.indpenRGB + i)), -2147483648.0, 2147483647.0);
    const long long v = static_cast<long long>(value);
    s.red = static_cast<int>((v >> 16) & 255);
    s.green = static_cast<int>((v >> 8) & 255);
    s.blue = static_cast<int>(v & 255);
    // A top byte of 1, 2, 3 or 4 gives a circle, square, diamond or joining line.
    if (v >= 16777216) s.shape = static_cast<int>((v >> 24) - 1);
  }
  if (c.indpensiz >= 0) {
    *used = true;
    s.size = whole(cell_value(c.indpensiz + i));
  }
  return s;
}

void joining_line_end(double dx, double dy, double a, double b, double* ex, double* ey) {
  double q = dx / dy;
  if (q < 1) q = dy / dx;
  const double r = std::fabs(q);
  // Comparisons with a quotient that is not a number (two equal points) are
  // false: such a line ends (0, -b) from its point.
  const bool near_diagonal = r < 2;
  if (dx > 0 && dy > 0) {
    *ex = near_diagonal || dy < dx ? a : 0;
    *ey = near_diagonal || !(dy < dx) ? b : 0;
  } else if (dx > 0) {
    *ex = near_diagonal || dx > -dy ? a : 0;
    *ey = near_diagonal || !(dx > -dy) ? -b : 0;
  } else if (dy > 0) {
    *ex = near_diagonal || -dx > dy ? -a : 0;
    *ey = near_diagonal || !(-dx > dy) ? b : 0;
  } else {
    *ex = near_diagonal || -dx > -dy ? -a : 0;
    *ey = near_diagonal || !(-dx > -dy) ? -b : 0;
  }
}

// ---------------------------------------------------------------------------
// One plot
// ---------------------------------------------------------------------------

void SVG_plot_correlation(int background) {
  const SvgChartSettings& c = svg_chart;
  const SvgGraphLayout& l = svg_layout;
  const CellPlacement p = place_cell();
  const int W = l.svg_plot_width, H = l.svg_plot_height;
  const double xmin = c.svgsmlx, xmax = c.svglrgx, ymin = c.svgsmly, ymax = c.svglrgy;
  const int left = whole(p.left), top = whole(p.top);

  plot_SVG_SetPen();
  if (background == 1)
    svg_put(
        fmt("<rect x=\"%i\" y=\"%i\" width=\"%i\" height=\"%i\" "
            "style=\"fill:rgb(230,230,230);stroke:black;stroke-width:1\" />",
            left, top, W, H));
  else if (background == 2) {
    int r, g, b;
    unpack_rgb(c.graph_usercolor_background, &r, &g, &b);
    svg_put(
        fmt("<rect x=\"%i\" y=\"%i\" width=\"%i\" height=\"%i\" "
            "style=\"fill:rgb(%i,%i,%i);stroke:black;stroke-width:1\" />",
            left, top, W, H, r, g, b));
  }

  // Axes, where zero lies (or at the edge when the range does not hold it).
  if (c.svg_user_line_thickness != 0) {
    const double hy = ymin >= 0 ? top + H : top + ymax / (ymax - ymin) * H;
    const double vx = xmin >= 0 ? left : left + xmin / (xmin - xmax) * W;
    plot_SVG_MoveToEx(left, hy);
    plot_SVG_LineTo(left + W, hy);
    plot_SVG_MoveToEx(vx, top);
    plot_SVG_LineTo(vx, top + H);
  }
  const double x0 = left - p.xs * xmin;
  ticks(c.ydivisionis, c.ysubdivisionis, ymin, ymax, [&](double t, bool major) {
    const double y = (ymax - t) * p.ys + top;
    plot_SVG_MoveToEx(x0, y);
    plot_SVG_LineTo(x0 - (major ? 13 : 5), y);
  });
  const double y0 = ymax * p.ys + top;
  ticks(c.xdivisionis, c.xsubdivisionis, xmin, xmax, [&](double t, bool major) {
    const double x = (t - xmin) * p.xs + left;
    plot_SVG_MoveToEx(x, y0);
    plot_SVG_LineTo(x, y0 + (major ? 13 : 5));
  });

  svg_put(
      fmt("<g stroke-width=\"1\" stroke=\"black\" font-family=\"Verdana\" font-size=\"%.1f\">\n", c.SVG_mainfonsiz));
  // The value labels lie inside the page whatever its separators: the
  // largest X ends at the right end of the axis, the largest Y at its top,
  // and none crosses an edge of the page.
  const int font = static_cast<int>(std::ceil(c.SVG_mainfonsiz));
  if (!(c.SVG_skip_auto_legends & 1) && c.SVG_mainfonsiz > 0) {
    const int xy = std::min(top + H + 35, whole(page_height) - (font + 3) / 4);
    const int right = std::min(left + W, whole(page_width) - 2);
    svg_put(fmt("<text x=\"%i\" y=\"%i\" stroke-width=\"1\" text-anchor=\"end\">%.4f</text>\n", right, xy, xmax));
    svg_put(fmt("<text x=\"%i\" y=\"%i\" stroke-width=\"1\">%.4f</text>\n", left, xy, xmin));
  }
  if (!(c.SVG_skip_auto_legends & 2) && c.SVG_mainfonsiz > 0) {
    const char* label = "<text x=\"%i\" y=\"%i\" stroke-width=\"1\"%s transform=\"rotate(-90 %i,%i )\">%.4f</text>\n";
    const int yx = std::max(left - 25, font);
    svg_put(fmt(label, yx, top, " text-anchor=\"end\"", yx, top, ymax));
    svg_put(fmt(label, yx, top + H, "", yx, top + H, ymin));
  }
  svg_put("</g>\n");

  // The points, as symbols or as lines joining each to the next.
  const GraphPointSymbol plot{c.svgpensize, c.plottercolorR, c.plottercolorG, c.plottercolorB, c.svg_usesquares};
  const bool two_arrays = c.svgy >= 0;
  const int shift = macro_regression.SVG_x_ray_shift;
  set_symbol_template(plot, two_arrays);
  const double a = W / 2000.0, b = H / 2000.0;
  for (int i = 0; i < c.svgmindi; ++i) {
    bool used = false;
    const GraphPointSymbol s = point_symbol(plot, i, &used);
    if (used) set_symbol_template(s, two_arrays);
    double x, y;
    point_values(i, &x, &y);
    if (s.shape == 3 && two_arrays) {
      if (i + 1 >= c.svgmindi) continue;
      double x2, y2;
      point_values(i + 1, &x2, &y2);
      if (!inside_ranges(x, y) || !inside_ranges(x2, y2)) continue;
      double ex, ey;
      joining_line_end(x2 - x, y2 - y, a, b, &ex, &ey);
      svg_pen.legisat = i + shift;
      plot_SVG_MoveToEx(p.px(x), p.py(y));
      plot_SVG_LineTo(p.px(x2) + ex, p.py(y2) - ey);
      svg_pen.legisat = -1;
    } else if (inside_ranges(x, y)) {
      svg_pen.legisat = i + shift;
      plot_SVG_Circle(p.px(x), p.py(y));
      svg_pen.legisat = -1;
    }
  }

  user_lines(p);
  for (const GraphTextInsert& t : c.graph_usertext) svg_put("<text " + text_insert_rest(t, p.px(t.x), p.py(t.y)));
}

void svg_plot_user_lines() {
  const CellPlacement p = place_cell();
  user_lines(p);
  for (const GraphTextInsert& t : svg_chart.graph_usertext)
    svg_put(fmt("<text font-size=\"%.1f\" ", svg_chart.SVG_mainfonsiz) + text_insert_rest(t, p.px(t.x), p.py(t.y)));
}
