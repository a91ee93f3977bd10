// The box-drawing characters (U+2500 to U+257F) drawn as lines, as terminals
// draw them: each fills its cell to the edges, so that the lines of one cell
// meet those of the next, in its row and in the rows above and below,
// whatever font the text is in (the glyphs of many fonts stop short of the
// line's height).
#include "gui/box_lines.h"

#include <algorithm>
#include <cmath>

namespace {

// For each character from U+2500 to U+254B and from U+2550 to U+256C, and for
// the half lines from U+2574: the lines from the cell's centre to its left,
// top, right and bottom edge, one digit each: 0 none, 1 light, 2 heavy,
// 3 double.
const char* const joins_2500[] = {
    "1010", "2020", "0101", "0202", "1010", "2020", "0101", "0202", "1010", "2020", "0101", "0202",  // 2500
    "0011", "0021", "0012", "0022", "1001", "2001", "1002", "2002", "0110", "0120", "0210", "0220",  // 250C
    "1100", "2100", "1200", "2200", "0111", "0121", "0211", "0112", "0212", "0221", "0122", "0222",  // 2518
    "1101", "2101", "1201", "1102", "1202", "2201", "2102", "2202", "1011", "2011", "1021", "2021",  // 2524
    "1012", "2012", "1022", "2022", "1110", "2110", "1120", "2120", "1210", "2210", "1220", "2220",  // 2530
    "1111", "2111", "1121", "2121", "1211", "1112", "1212", "2211", "1221", "2112", "1122", "2221",  // 253C
    "2122", "2212", "1222", "2222",                                                                  // 2548
};
const char* const joins_2550[] = {
    "3030", "0303", "0031", "0013", "0033", "3001", "1003", "3003", "0130", "0310", "0330", "3100",  // 2550
    "1300", "3300", "0131", "0313", "0333", "3101", "1303", "3303", "3031", "1013", "3033", "3130",  // 255C
    "1310", "3330", "3131", "1313", "3333",                                                          // 2568
};
const char* const joins_2574[] = {"1000", "0100", "0010", "0001", "2000", "0200",
                                  "0020", "0002", "1020", "0102", "2010", "0201"};

// Dashed lines: the count of dashes of U+2504 to U+250B and U+254C to U+254F.
int dashes(gunichar c) {
  if (c >= 0x2504 && c <= 0x2507) return 3;
  if (c >= 0x2508 && c <= 0x250B) return 4;
  if (c >= 0x254C && c <= 0x254F) return 2;
  return 0;
}

const char* joins(gunichar c) {
  if (c >= 0x2500 && c <= 0x254B) return joins_2500[c - 0x2500];
  if (c >= 0x254C && c <= 0x254F) return c % 2 ? (c < 0x254E ? "2020" : "0202") : (c < 0x254E ? "1010" : "0101");
  if (c >= 0x2550 && c <= 0x256C) return joins_2550[c - 0x2550];
  if (c >= 0x2574 && c <= 0x257F) return joins_2574[c - 0x2574];
  return nullptr;
}

// A line from (x0, y0) to (x1, y1), of that width.
void line(cairo_t* cr, double x0, double y0, double x1, double y1, double width) {
  cairo_set_line_width(cr, width);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
}

}  // namespace

bool is_box_line(gunichar c) { return c >= 0x2500 && c <= 0x257F; }

void draw_box_line(cairo_t* cr, gunichar c, double x, double y, double width, double height) {
  if (!is_box_line(c)) return;
  // Light lines one pixel wide for every 16 pixels of cell height (at least
  // one); heavy ones twice as wide; the two lines of a double one light line
  // apart on each side of the centre.
  const double light = std::max(1.0, std::round(height / 16.0));
  const double heavy = 2 * light;
  const double gap = light;
  // The centre on a pixel's middle (or its edge for an even width), so that
  // the lines are sharp and those of neighbouring cells coincide.
  const auto centre = [](double from, double size, double w) {
    const double c0 = std::floor(from + size / 2);
    return static_cast<int>(w) % 2 ? c0 + 0.5 : c0;
  };
  const double left = x, right = x + width, top = y, bottom = y + height;
  cairo_save(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  if (c >= 0x256D && c <= 0x2570) {
    // Arcs: a quarter circle between the middles of two edges.
    const double cx = centre(x, width, light), cy = centre(y, height, light);
    const bool to_right = c == 0x256D || c == 0x2570, downward = c == 0x256D || c == 0x256E;
    const double r = std::min(width, height) / 2;
    const double ex = to_right ? right : left, ey = downward ? bottom : top;
    const double sx = to_right ? 1 : -1, sy = downward ? 1 : -1;
    cairo_set_line_width(cr, light);
    cairo_move_to(cr, cx, ey);
    cairo_line_to(cr, cx, cy + sy * r);
    cairo_curve_to(cr, cx, cy + sy * r * 0.45, cx + sx * r * 0.45, cy, cx + sx * r, cy);
    cairo_line_to(cr, ex, cy);
    cairo_stroke(cr);
    cairo_restore(cr);
    return;
  }
  if (c >= 0x2571 && c <= 0x2573) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    if (c != 0x2572) line(cr, right, top, left, bottom, light);
    if (c != 0x2571) line(cr, left, top, right, bottom, light);
    cairo_restore(cr);
    return;
  }
  const char* j = joins(c);
  const int parts[4] = {j[0] - '0', j[1] - '0', j[2] - '0', j[3] - '0'};  // left, up, right, down
  const int n = dashes(c);
  if (n) {
    // Dashes along the cell, each half its share of the length.
    const bool across = parts[0] != 0;
    const double w = parts[0] == 2 || parts[1] == 2 ? heavy : light;
    const double length = across ? width : height;
    const double step = length / n;
    for (int k = 0; k < n; ++k) {
      const double from = k * step + step / 4, to = from + step / 2;
      if (across) {
        const double cy = centre(y, height, w);
        line(cr, left + from, cy, left + to, cy, w);
      } else {
        const double cx = centre(x, width, w);
        line(cr, cx, top + from, cx, top + to, w);
      }
    }
    cairo_restore(cr);
    return;
  }
  // The widest line that meets the centre across each direction, so that
  // the lines of the other direction reach over it.
  const auto half_of = [&](int kind) { return kind == 3 ? gap + light / 2 : kind == 2 ? heavy / 2 : light / 2; };
  const double reach_x = std::max(half_of(parts[1]), half_of(parts[3]));
  const double reach_y = std::max(half_of(parts[0]), half_of(parts[2]));
  const double cx = centre(x, width, light), cy = centre(y, height, light);
  for (int side = 0; side < 4; ++side) {
    const int kind = parts[side];
    if (!kind) continue;
    const bool horizontal = side == 0 || side == 2;
    const double w = kind == 2 ? heavy : light;
    // From the centre (reaching over the crossing lines) to the edge.
    const double reach = horizontal ? (parts[1] || parts[3] ? reach_x : 0) : (parts[0] || parts[2] ? reach_y : 0);
    const double offsets_double[2] = {-gap, gap};
    const double offset_single[1] = {0};
    const double* offsets = kind == 3 ? offsets_double : offset_single;
    const int count = kind == 3 ? 2 : 1;
    for (int k = 0; k < count; ++k) {
      const double o = offsets[k];
      if (horizontal) {
        const double yy = cy + o;
        const double from = side == 0 ? cx + reach : cx - reach;
        line(cr, side == 0 ? left : right, yy, from, yy, w);
      } else {
        const double xx = cx + o;
        const double from = side == 1 ? cy + reach : cy - reach;
        line(cr, xx, side == 1 ? top : bottom, xx, from, w);
      }
    }
  }
  cairo_restore(cr);
}
