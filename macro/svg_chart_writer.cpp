// The two-dimensional SVG chart writer: the chart file of the graph forms of
// var, the element templates and drawing primitives that the chart writers
// share, and one plot (axes, background, ticks, value labels, the points as
// symbols or joining lines, the user lines and the text inserts) written
// into the current cell of the chart file.
//
// The chart file is written beside its target and put in its place when it
// is closed; every write is checked, and a failed write gives the file up
// with an error instead of reporting success. Texts go into the file
// escaped. A chart is laid out to be read: the symbols of points stay inside
// their frame, the value labels outside it, and no title, label or legend
// is written over another.
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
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

// The font of the title and free legends, and the distance between their lines.
constexpr double top_font = 26, top_line = 32;

// The box a text covers on the page.
struct TextBox {
  double x1, y1, x2, y2;
  bool meets(const TextBox& o) const { return x1 < o.x2 && o.x1 < x2 && y1 < o.y2 && o.y1 < y2; }
};

// A free legend waiting for its place.
struct FreeLegend {
  double x;
  long long y;
  std::string text;
};

CheckedFile chart_file;                  // the open chart file
double page_width = 0, page_height = 0;  // the size of its page
std::string chart_title;                 // written last, with the free legends
std::vector<FreeLegend> free_legends;
std::vector<TextBox> texts_drawn;           // the value labels written so far
std::map<std::pair<int, int>, int> insets;  // per cell, the margin its last plot kept inside the frame

// An estimate of the width of a text of the font size (Verdana, whose
// characters are about 0.62 of the size wide).
double text_length(std::string_view text, double font) { return static_cast<double>(text_width(text)) * font * 0.62; }

// The attributes that squeeze a text of the font size, starting at x, into
// the page when it would run past its right edge (empty when it fits).
std::string fit_to_page(double x, std::string_view text, double font) {
  const double room = page_width - x - 10;
  if (room <= 0 || text_length(text, font) <= room) return std::string();
  return fmt(" textLength=\"%.0f\" lengthAdjust=\"spacingAndGlyphs\"", room);
}

// The box of an unturned text starting at (x, y), as far as the page lets it run.
TextBox box_of(double x, double y, std::string_view text, double font) {
  const double room = page_width - x - 10;
  return {x, y - 0.8 * font, x + std::min(text_length(text, font), std::max(room, 0.0)), y + 0.2 * font};
}

// The title and free legends, in a group of the file's own font, over
// everything the plots drew. The title keeps its place at the top of the
// page; each legend stands at its cell's place or as many lines below it as
// it takes to overprint neither the title, a value label nor an earlier
// legend.
void put_top_texts() {
  if (chart_title.empty() && free_legends.empty()) return;
  svg_put("</g>\n<g stroke-width=\"2\" stroke=\"black\" font-family=\"Verdana\" font-size=\"26\">\n");
  std::vector<TextBox> taken = texts_drawn;
  if (!chart_title.empty()) {
    svg_put(fmt("<text x=\"%i\" y=\"%i\" stroke-width=\"2\"%s>%s</text>\n", 20, 30,
                fit_to_page(20, chart_title, top_font), svg_escape(chart_title)));
    taken.push_back(box_of(20, 30, chart_title, top_font));
  }
  for (const FreeLegend& l : free_legends) {
    long long y = l.y;
    const auto free_at = [&](long long at) {
      const TextBox b = box_of(l.x, static_cast<double>(at), l.text, top_font);
      return std::none_of(taken.begin(), taken.end(), [&](const TextBox& t) { return t.meets(b); });
    };
    // Not past the page's foot, whatever was drawn.
    while (!free_at(y) && static_cast<double>(y) + top_line < page_height) y += static_cast<long long>(top_line);
    svg_put(fmt("<text x=\"%.1f\" y=\"%lli.0\" stroke-width=\"2\"%s>%s</text>\n", l.x, y,
                fit_to_page(l.x, l.text, top_font), svg_escape(l.text)));
    taken.push_back(box_of(l.x, static_cast<double>(y), l.text, top_font));
  }
  chart_title.clear();
  free_legends.clear();
}

// Where a cell's plot area (its frame) lies and how data map into it: the
// ranges fill the frame less an inset on every side, which keeps the
// symbols of points on the limits of the ranges inside the frame.
struct CellPlacement {
  double left = 0, top = 0;
  double inset = 0;
  double xs = 1, ys = 1;  // pixels per data unit
  double px(double x) const { return (x - svg_chart.svgsmlx) * xs + left + inset; }
  double py(double y) const { return (svg_chart.svglrgy - y) * ys + top + inset; }
};

CellPlacement place_cell(int inset) {
  const SvgGraphLayout& l = svg_layout;
  const SvgChartSettings& c = svg_chart;
  CellPlacement p;
  const int sep = l.svg_graphsep;
  p.left = sep + static_cast<double>(l.svg_plot_width + 2 * sep) * c.svg_at_column + 15;
  p.top = sep + static_cast<double>(l.svg_plot_height + 2 * sep) * c.svg_at_row;
  p.inset = inset;
  p.xs = (l.svg_plot_width - 2 * inset) / (c.svglrgx - c.svgsmlx);
  p.ys = (l.svg_plot_height - 2 * inset) / (c.svglrgy - c.svgsmly);
  return p;
}

// How far the symbol of a point reaches from its place: a circle its
// radius, a square half its side and its outline, a diamond (a turned
// square) half its diagonal; the diamonds of the other shapes stand a size
// right of and below their point. A joining line half its width.
double symbol_reach(const GraphPointSymbol& s, bool joining) {
  const double size = std::max(s.size, 0);
  if (joining && s.shape == 3) return size / 2;
  if (s.shape == 0) return size;
  if (s.shape == 1) return size + 0.5;
  if (s.shape == 2) return size * std::sqrt(2.0) + 0.5;
  return size * (1 + std::sqrt(2.0)) + 0.5;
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
  chart_title.clear();
  free_legends.clear();
  texts_drawn.clear();
  insets.clear();
}

void svg_put_title(std::string_view title) { chart_title = title; }

void svg_put_legend(double x, long long y, std::string_view text) { free_legends.push_back({x, y, std::string(text)}); }

std::vector<std::string> value_labels(const std::vector<double>& values, int decimals) {
  decimals = std::clamp(decimals, 0, 15);
  const auto written = [](double v, int d) {
    std::string text = fmt(("%." + std::to_string(d) + "f").c_str(), v);
    // A value that rounds to zero is written without a sign.
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
  };
  int needed = 0;
  for (double v : values) {
    const std::string full = written(v, decimals);
    const size_t point = full.find('.');
    if (point == std::string::npos) continue;
    const size_t last = full.find_last_not_of('0');
    needed = std::max(needed, last > point ? static_cast<int>(last - point) : 0);
  }
  std::vector<std::string> labels;
  for (double v : values) labels.push_back(written(v, needed));
  return labels;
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
  const int W = l.svg_plot_width, H = l.svg_plot_height, sep = l.svg_graphsep;
  const GraphPointSymbol plot{c.svgpensize, c.plottercolorR, c.plottercolorG, c.plottercolorB, c.svg_usesquares};
  const bool two_arrays = c.svgy >= 0;

  // The inset that the largest symbol needs, at most a quarter of the frame.
  double reach = 0;
  for (int i = 0; i < c.svgmindi; ++i) {
    bool used = false;
    reach = std::max(reach, symbol_reach(point_symbol(plot, i, &used), two_arrays));
  }
  const int inset = static_cast<int>(std::min(std::ceil(reach), std::min(W, H) / 4.0));
  insets[{c.svg_at_column, c.svg_at_row}] = inset;
  const CellPlacement p = place_cell(inset);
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

  // Axes along the ranges, where zero lies (or at the edge of the range
  // when it does not hold zero).
  if (c.svg_user_line_thickness != 0) {
    const double hy = ymin >= 0 ? p.py(ymin) : p.py(0);
    const double vx = xmin >= 0 ? p.px(xmin) : p.px(0);
    plot_SVG_MoveToEx(p.px(xmin), hy);
    plot_SVG_LineTo(p.px(xmax), hy);
    plot_SVG_MoveToEx(vx, p.py(ymax));
    plot_SVG_LineTo(vx, p.py(ymin));
  }
  const double x0 = p.px(0);
  ticks(c.ydivisionis, c.ysubdivisionis, ymin, ymax, [&](double t, bool major) {
    plot_SVG_MoveToEx(x0, p.py(t));
    plot_SVG_LineTo(x0 - (major ? 13 : 5), p.py(t));
  });
  const double y0 = p.py(0);
  ticks(c.xdivisionis, c.xsubdivisionis, xmin, xmax, [&](double t, bool major) {
    plot_SVG_MoveToEx(p.px(t), y0);
    plot_SVG_LineTo(p.px(t), y0 + (major ? 13 : 5));
  });

  // The value labels stand outside the frame, in the room that the page and
  // the neighbouring cells leave: left of it down to the page's edge or the
  // cell to the left, and below it down to the page's foot or the cell
  // below; labels along the side of the frame start below the title when
  // the title reaches over them. Where that room, or the length of the
  // frame, is too small for labels of the font size, they are written
  // smaller. Each range is written with the decimals its limits need, at
  // most four.
  bool x_labels = !(c.SVG_skip_auto_legends & 1) && c.SVG_mainfonsiz > 0;
  bool y_labels = !(c.SVG_skip_auto_legends & 2) && c.SVG_mainfonsiz > 0;
  const std::vector<std::string> xl = value_labels({xmin, xmax}, 4), yl = value_labels({ymin, ymax}, 4);
  const double room_left = c.svg_at_column == 0 ? left : 2.0 * sep, room_below = 2.0 * sep;
  const auto along = [](double length, const std::vector<std::string>& both) {
    return (length - 8) / (0.62 * static_cast<double>(std::max<size_t>(text_width(both[0]) + text_width(both[1]), 1)));
  };
  const int low = whole(p.py(ymin));
  int high = whole(p.py(ymax));
  double font = 0;
  int label_x = 0;  // of the turned labels of Y
  const auto lay_out = [&] {
    font = c.SVG_mainfonsiz;
    if (x_labels) font = std::min({font, room_below - 4, along(W - 2 * inset, xl)});
    if (y_labels) font = std::min({font, room_left - 4, along(low - high, yl)});
    label_x =
        static_cast<int>(std::floor(std::clamp(left - 25.0, left - room_left + 2 + 0.8 * font, left - 2 - 0.2 * font)));
  };
  lay_out();
  if (y_labels && !chart_title.empty()) {
    const TextBox title = box_of(20, 30, chart_title, top_font);
    const TextBox largest{label_x - 0.8 * font, static_cast<double>(high), label_x + 0.2 * font,
                          high + text_length(yl[1], font)};
    if (title.meets(largest)) {
      high = whole(std::ceil(title.y2 + 2));
      lay_out();
    }
  }
  if (font < 1) x_labels = y_labels = false;
  svg_put(fmt("<g stroke-width=\"1\" stroke=\"black\" font-family=\"Verdana\" font-size=\"%.1f\">\n",
              x_labels || y_labels ? font : c.SVG_mainfonsiz));
  if (x_labels) {
    const double bottom = top + H;
    const int y = static_cast<int>(
        std::floor(std::clamp(bottom + 35, bottom + 2 + 0.8 * font, bottom + room_below - 2 - 0.2 * font)));
    const int from = whole(p.px(xmin)), to = whole(p.px(xmax));
    svg_put(fmt("<text x=\"%i\" y=\"%i\" stroke-width=\"1\" text-anchor=\"end\">%s</text>\n", to, y, xl[1]));
    svg_put(fmt("<text x=\"%i\" y=\"%i\" stroke-width=\"1\">%s</text>\n", from, y, xl[0]));
    texts_drawn.push_back({to - text_length(xl[1], font), y - 0.8 * font, static_cast<double>(to), y + 0.2 * font});
    texts_drawn.push_back({static_cast<double>(from), y - 0.8 * font, from + text_length(xl[0], font), y + 0.2 * font});
  }
  if (y_labels) {
    const char* label = "<text x=\"%i\" y=\"%i\" stroke-width=\"1\"%s transform=\"rotate(-90 %i,%i )\">%s</text>\n";
    const int x = label_x;
    svg_put(fmt(label, x, high, " text-anchor=\"end\"", x, high, yl[1]));
    svg_put(fmt(label, x, low, "", x, low, yl[0]));
    // Turned up, each runs along the frame from its end: the largest down
    // from the top, the smallest up from the foot.
    texts_drawn.push_back({x - 0.8 * font, static_cast<double>(high), x + 0.2 * font, high + text_length(yl[1], font)});
    texts_drawn.push_back({x - 0.8 * font, low - text_length(yl[0], font), x + 0.2 * font, static_cast<double>(low)});
  }
  svg_put("</g>\n");

  // The points, as symbols or as lines joining each to the next.
  const int shift = macro_regression.SVG_x_ray_shift;
  set_symbol_template(plot, two_arrays);
  const double a = (xmax - xmin) * p.xs / 2000, b = (ymax - ymin) * p.ys / 2000;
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
  // Into the frame of the cell's last plot, so that the lines meet its points.
  const auto at = insets.find({svg_chart.svg_at_column, svg_chart.svg_at_row});
  const CellPlacement p = place_cell(at == insets.end() ? 0 : at->second);
  user_lines(p);
  for (const GraphTextInsert& t : svg_chart.graph_usertext)
    svg_put(fmt("<text font-size=\"%.1f\" ", svg_chart.SVG_mainfonsiz) + text_insert_rest(t, p.px(t.x), p.py(t.y)));
}
