// Two-dimensional graphs of arrays: the chart-file forms of var ("var !..."),
// which open and close the chart file, choose the cell that the next plot
// fills and set fonts, offsets, the line thickness and free legends; and the
// plot form ("var +..."), which plots one array against its index or two
// arrays against each other, with lines and texts placed by the user, as a
// text plot in the output and, when a chart file is open, as SVG into its
// current cell.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "core/core.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "macro/svg_charts.h"
#include "output/output.h"

namespace {

// Parses the graph forms of var and draws from what it has parsed. plot_variables picks the form
// by the next character: the chart-file form changes settings that later plots use, and the plot
// form reads its options strictly in order, settles the axis ranges and then draws. Both work on
// the shared svg_chart and svg_layout, so a setting that a command does not reset carries over to
// the next one. A chart file has to be opened, and the cell chosen, before the plot that is to go
// into it. The readers for lines, text inserts and point styles lie outside the unnamed namespace
// and take a switch or a target, so that other graph code can call them.
constexpr int max_user_lines = 15;
constexpr int max_text_inserts = 10;
constexpr size_t max_text_insert = 5000;
// Ticks beyond this many per side would only fill the file: the interval is
// then refused.
constexpr double max_ticks = 100000;

int truncated(double v) { return whole_value(v); }

// The text from the first non-blank character to the next ";" (consumed).
std::string text_to_semicolon() {
  std::string text;
  // An immediate ";" means no text. Otherwise reading goes on character by character, so blanks
  // inside the text are kept.
  if (peep() == ';') {
    gtnb();
    return text;
  }
  for (int c = gtch(); c != ';'; c = gtch()) text += static_cast<char>(c);
  return text;
}

bool digit_or_minus() {
  const int c = peep();
  return std::isdigit(c) || c == '-';
}

// A plain number after an optional "-".
double signed_plain() {
  const bool negative = gotc('-');
  const double v = gtdouble();
  return negative ? -v : v;
}

// A packed colour: red in the low byte; each component's low 8 bits.
int pack_rgb(int red, int green, int blue) { return (red & 255) | (green & 255) << 8 | (blue & 255) << 16; }

// A missing name is refused before the old chart is closed, so that mistake leaves an open chart
// alone. A name that can't be opened is noticed only after the old chart has been closed.
void open_chart_file() {
  if (!rdfilename()) errmsg("File name expected after \"!\"");
  const std::string name = cmdname;
  const std::string title = text_to_semicolon();
  close_SVG_diagram();
  if (!open_svg_chart_file(name)) errmsg("Can't open", name, "for saving SVG plot");
  SvgGraphLayout& l = svg_layout;
  l.have_svg_file = 1;
  svg_chart.svg_at_column = svg_chart.svg_at_row = 0;
  // Held as long long so that the products below are not computed in int. With a separation of 10,
  // plots of 300 by 200, two columns and one row, the page is 20 + 320*2 = 660 wide and 10 + 220 =
  // 230 high.
  const long long sep = l.svg_graphsep;
  const long long width = 2 * sep + (l.svg_plot_width + 2 * sep) * l.svg_num_columns;
  const long long height = sep + (l.svg_plot_height + 2 * sep) * l.svg_num_rows;
  svg_put("<?xml version=\"1.0\"?>\n");
  svg_put(fmt("<svg width=\"%lli\" height=\"%lli\" xmlns=\"http://www.w3.org/2000/svg\">\n", width, height));
  svg_put("<g stroke-width=\"2\" stroke=\"black\" font-family=\"Verdana\" font-size=\"26\">\n");
  set_chart_page(static_cast<double>(width), static_cast<double>(height));
  if (!title.empty()) svg_put_title(title);
  check_svg_chart_file();
  myp("Saving plots as SVG to file %s", name);
}

void free_legend() {
  if (gotc('+')) macnu();  // a number that has no effect
  if (!svg_layout.have_svg_file) errmsg("Use \"!!\" to add legends to open SVG files (none open)");
  const std::string text = text_to_semicolon();
  if (text.empty()) return;
  const SvgGraphLayout& l = svg_layout;
  // The legend starts 20 units right of the plot's left edge and 30 below the top of the cell's
  // row. With plots 300 wide, a separation of 10 and column 1, x is 320 + 10 + 20 = 350.
  const double x =
      static_cast<double>(l.svg_plot_width + 2 * l.svg_graphsep) * svg_chart.svg_at_column + l.svg_graphsep + 20;
  const long long y = static_cast<long long>(l.svg_plot_height + 2 * l.svg_graphsep) * svg_chart.svg_at_row + 30;
  svg_put_legend(x, y, text);
}

void position_cell() {
  SvgChartSettings& c = svg_chart;
  const SvgGraphLayout& l = svg_layout;
  // The fraction is dropped before the tests, so a value of -0.5 passes as column 0.
  const int column = truncated(macnu());
  if (column < 0) errmsg("Number of column expected");
  if (column >= l.svg_num_columns)
    myerr(
        "Can't position at column %i (max. set to %i)\nColumns count from 0; set more with \"var \\ W H x C x R\" "
        "before opening the SVG file",
        column, l.svg_num_columns);
  int row = c.svg_at_row;
  if (gotc(',')) {
    row = truncated(macnu());
    if (row < 0) errmsg("Number of row expected");
    if (row >= l.svg_num_rows)
      myerr(
          "Can't position at row %i (max. set to %i)\nRows count from 0; set more with \"var \\ W H x C x R\" before "
          "opening the SVG file",
          row, l.svg_num_rows);
  }
  // Stored only after both numbers have passed, so a refused row leaves the current cell
  // unchanged. Without a "," the row stays as it was.
  c.svg_at_column = column;
  c.svg_at_row = row;
}

void shift_cell() {
  SvgChartSettings& c = svg_chart;
  const SvgGraphLayout& l = svg_layout;
  // The direction is read apart from the count, so the count itself may not be negative.
  const bool left = gotc('-');
  const int columns = truncated(macnu());
  if (columns < 0) errmsg("Number of columns to shift expected");
  if (left && columns > c.svg_at_column) myerr("Can't shift %i columns left (now at %i)", columns, c.svg_at_column);
  // Added as long long, since a huge count could overflow an int and slip past the limit. With 3
  // columns and the cell at 1, a shift of 1 reaches column 2, and a shift of 2 is refused.
  if (!left && static_cast<long long>(c.svg_at_column) + columns >= l.svg_num_columns)
    myerr("Can't shift %i columns (max. set to %i, now at %i)", columns, l.svg_num_columns, c.svg_at_column);
  c.svg_at_column += left ? -columns : columns;
  if (!gotc(',')) return;
  const bool up = gotc('-');
  const int rows = truncated(macnu());
  if (rows < 0) errmsg("Number of rows to shift expected");
  if (up && rows > c.svg_at_row) myerr("Can't shift %i rows up (now at %i)", rows, c.svg_at_row);
  if (!up && static_cast<long long>(c.svg_at_row) + rows >= l.svg_num_rows)
    myerr("Can't shift %i rows (max. set to %i, now at %i)", rows, l.svg_num_rows, c.svg_at_row);
  c.svg_at_row += up ? -rows : rows;
}

void chart_file_form() {
  SvgChartSettings& c = svg_chart;
  // The character is only looked at here, and each case consumes its own. That way the default
  // case still finds the first character of the file name in the input.
  switch (peep()) {
    case ':': {
      gtnb();
      const double size = gtdouble();
      if (size < 0) errmsg("Give font size (0-n)");
      c.SVG_mainfonsiz = size;
      return;
    }
    case '>': {
      gtnb();
      const double size = gtdouble();
      if (size < 0) errmsg("Give font size (0-n)");
      c.SVG_legfonsiz = size;
      // The shifts are optional and positional: y can be given only after x, and whatever is left
      // out keeps its earlier value.
      if (!digit_or_minus()) return;
      c.SVG_leg_xshif = signed_plain();
      if (digit_or_minus()) c.SVG_leg_yshif = signed_plain();
      return;
    }
    case '*': {
      gtnb();
      const double thickness = gtdouble();
      if (thickness < 0) errmsg("Expected line-thickness for SVG graphs");
      c.svg_user_line_thickness = thickness;
      return;
    }
    case '!':
      gtnb();
      free_legend();
      return;
    case '=':
      gtnb();
      position_cell();
      return;
    case '+':
      gtnb();
      shift_cell();
      return;
    // "var !" with nothing after it closes the chart. The ";" itself is not consumed here.
    case ';':
      close_SVG_diagram();
      return;
    default:
      open_chart_file();
  }
}

// A range in brackets: "[" ["!"] min max ["/" interval [period]] "]".
void read_range(double* lo, double* hi, double* interval, int* period, int no_labels_bit) {
  // Each axis has its own bit (the callers pass 1 for x and 2 for y), so both can be set in one
  // command. plot_variables clears them beforehand.
  if (gotc('!')) svg_chart.SVG_skip_auto_legends |= no_labels_bit;
  *lo = macnu();
  *hi = macnu();
  // Interval and period are written only when given, so the caller must set their defaults first.
  if (gotc('/')) {
    *interval = macnu();
    if (std::isdigit(peep())) *period = imacnu();
  }
  if (!gotc(']')) errmsg("Expected closing bracket");
}

// A range of zero width gives no scale: it is widened by one unit. Ticks
// too dense to draw are refused.
void check_range(double lo, double* hi, double interval) {
  // A range of 5 to 5 becomes 5 to 6, which keeps the later divisions by the width away from zero.
  if (*hi == lo) *hi = lo + 1;
  // The end farther from zero is divided, not the width: 1000000 to 1000010 with interval 1 is
  // refused although it spans only 10. An interval of 0 skips the test.
  if (interval > 0 && std::max(std::fabs(lo), std::fabs(*hi)) / interval > max_ticks)
    myerr("Tick interval %g too small for a range of %g to %g", interval, lo, *hi);
}

// The symbol: a size (or "<" sizes ">") and optionally a colour group whose
// brackets give the shape; what is not given stays as it was.
void read_symbol(int points) {
  SvgChartSettings& c = svg_chart;
  if (peep() == ';') return;
  // Read into a copy and written back only once the whole style has been accepted, so a refusal
  // halfway leaves these five settings unchanged.
  GraphPointSymbol style{c.svgpensize, c.plottercolorR, c.plottercolorG, c.plottercolorB, c.svg_usesquares};
  read_point_style(points, style);
  c.svgpensize = style.size;
  c.plottercolorR = style.red;
  c.plottercolorG = style.green;
  c.plottercolorB = style.blue;
  c.svg_usesquares = style.shape;
}

// The smallest and largest values of the points, each axis left to its
// given range; points outside the one range given leave the other alone.
void automatic_ranges(bool x_given, bool y_given) {
  SvgChartSettings& c = svg_chart;
  double xlo = 20000000, xhi = -20000000, ylo = 20000000, yhi = -20000000;
  for (int i = 0; i < c.svgmindi; ++i) {
    // A negative svgy marks a plot of one array: the index is then x, and the array that svgx
    // points to supplies y.
    const double x = c.svgy < 0 ? i : cell_value(c.svgx + i);
    const double y = c.svgy < 0 ? cell_value(c.svgx + i) : cell_value(c.svgy + i);
    const bool x_out = x_given && (x < c.svgsmlx || x > c.svglrgx);
    const bool y_out = y_given && (y < c.svgsmly || y > c.svglrgy);
    // A point outside the given y range does not widen x, and the reverse holds below. With x
    // given as 0 to 10, a point at (50, 900) has no say in the y scale.
    if (!y_out) {
      xlo = std::min(xlo, x);
      xhi = std::max(xhi, x);
    }
    if (!x_out) {
      ylo = std::min(ylo, y);
      yhi = std::max(yhi, y);
    }
  }
  if (!x_given) {
    c.svgsmlx = xlo;
    c.svglrgx = xhi;
  }
  if (!y_given) {
    c.svgsmly = ylo;
    c.svglrgy = yhi;
  }
}

std::string macro_number(double v) { return fmt(macro_settings.float_format, v); }

// The text plot: W columns and H rows of cells, "x" where a point falls.
void text_plot(int W, int H) {
  const SvgChartSettings& c = svg_chart;
  const double xmin = c.svgsmlx, xmax = c.svglrgx, ymin = c.svgsmly, ymax = c.svglrgy;
  const bool plain = linux_trees != 0;
  myp_text(macro_number(ymax));
  // One step fewer than there are cells, so the last column begins at xmax and the last row lies
  // below ymin. With W = 11 and x from 0 to 10 the step is 1, and column 10 starts at 10.
  const double xs = (xmax - xmin) / (W - 1), ys = (ymax - ymin) / (H - 1);

  // The columns and rows each point falls into (each a stretch, first to last).
  struct Span {
    // An empty stretch: no k satisfies -1 <= k <= -2, so a point outside the plot is never drawn.
    int first = -1, last = -2;
  };
  std::vector<Span> columns(static_cast<size_t>(c.svgmindi)), rows(static_cast<size_t>(c.svgmindi));
  // zero_column marks the frame and places the "0" under the plot, so it must lie strictly inside.
  // axis_column draws the vertical line and may also be the last column.
  int zero_column = -1, axis_column = -1;
  {
    double lo = xmin, hi = xmin + xs;
    for (int j = 0; j < W; ++j, lo += xs, hi += xs) {
      const bool edge = j == 0 || j == W - 1;
      if (lo <= 0 && 0 < hi) {
        if (!edge && zero_column < 0) zero_column = j;
        if (j > 0 && axis_column < 0) axis_column = j;
      }
      for (int i = 0; i < c.svgmindi; ++i) {
        const double x = c.svgy < 0 ? i : cell_value(c.svgx + i);
        // Columns take their lower bound but not their upper one, except the two edge columns,
        // which take both. With W = 11 and x from 0 to 10, the value 1 falls into column 0 and
        // column 1, hence a stretch rather than a single column.
        if (lo <= x && (x < hi || (edge && x <= hi))) {
          Span& s = columns[static_cast<size_t>(i)];
          if (s.first < 0) s.first = j;
          s.last = j;
        }
      }
    }
  }
  std::vector<char> zero_rows(static_cast<size_t>(H)), right_ticks(static_cast<size_t>(H));
  {
    // Rows run from the top down, so the bounds start at ymax and decrease.
    double hi = ymax, lo = ymax - ys;
    for (int k = 0; k < H; ++k, hi -= ys, lo -= ys) {
      const bool holds_zero = lo <= 0 && 0 < hi;
      // The bottom two rows get no zero line or tick. With H = 5 and y from -4 to 4 the step is 2,
      // zero falls into row 1 (0 to 2), and only rows 3 and 4 are excluded.
      const bool low = k >= H - 2;
      zero_rows[static_cast<size_t>(k)] = holds_zero && k != 0 && !low;
      right_ticks[static_cast<size_t>(k)] = holds_zero && !low;
      for (int i = 0; i < c.svgmindi; ++i) {
        const double y = c.svgy < 0 ? cell_value(c.svgx + i) : cell_value(c.svgy + i);
        // Only the top row includes its upper bound, without which a point at ymax would be lost.
        if (lo <= y && (y < hi || (k == 0 && y <= hi))) {
          Span& s = rows[static_cast<size_t>(i)];
          if (s.first < 0) s.first = k;
          s.last = k;
        }
      }
    }
  }

  const auto box = [](const char* glyph) { return DrawnText::boxes(glyph); };
  DrawnText line;
  if (plain) {
    line += std::string(static_cast<size_t>(W) + 1, '-');
  } else {
    line = DrawnText() + " " + box("\xDA");
    for (int j = 0; j < W; ++j) line += box(j == zero_column ? "\xC2" : "\xC4");
    line += box("\xBF");
  }
  tojoin(line);
  spewout();
  for (int k = 0; k < H; ++k) {
    const bool zero_row = zero_rows[static_cast<size_t>(k)];
    std::string marks(static_cast<size_t>(W), ' ');
    for (int i = 0; i < c.svgmindi; ++i) {
      const Span& r = rows[static_cast<size_t>(i)];
      const Span& s = columns[static_cast<size_t>(i)];
      // A point is drawn where its row stretch and its column stretch meet, so both must be
      // non-empty.
      if (r.first <= k && k <= r.last)
        for (int j = s.first; j <= s.last && j >= 0; ++j) marks[static_cast<size_t>(j)] = 'x';
    }
    line.clear();
    if (plain)
      line += "|";
    else
      line = zero_row ? DrawnText() + "0" + box("\xC3") : DrawnText() + " " + box("\xB3");
    for (int j = 0; j < W; ++j) {
      const char mark = marks[static_cast<size_t>(j)];
      // Points are tested first, so a mark hides the axis and the zero line beneath it.
      if (mark == 'x') {
        line += "x";
      } else if (j == axis_column) {
        if (plain)
          line += zero_row ? "+" : "|";
        else
          line += box(zero_row ? "\xC5" : "\xB3");
      } else if (zero_row) {
        if (plain)
          line += "-";
        else
          line += box("\xC4");
      } else {
        line += " ";
      }
    }
    if (plain)
      line += "|";
    else
      line += box(right_ticks[static_cast<size_t>(k)] ? "\xB4" : "\xB3");
    tojoin(line);
    spewout();
  }
  line.clear();
  if (plain) {
    line += std::string(static_cast<size_t>(W) + 1, '-');
  } else {
    line = DrawnText() + " " + box("\xC0");
    for (int j = 0; j < W; ++j) line += box(j == zero_column ? "\xC1" : "\xC4");
    line += box("\xD9");
  }
  tojoin(line);
  spewout();

  std::string footer = "Y=" + macro_number(ymin) + ", X=" + macro_number(xmin);
  // Remembers where the labels end, so that the blank inside "Y=..., X=..." is not counted as
  // padding below.
  const size_t label = footer.size();
  if (!plain && zero_column >= 0) {
    // Every framed line has two characters before column 0. For zero_column 10 the footer is
    // padded to 11 characters and " 0" puts the digit at index 12, right under that column. If the
    // labels are already longer, the digit simply follows them.
    if (footer.size() < static_cast<size_t>(zero_column) + 1) footer.resize(static_cast<size_t>(zero_column) + 1, ' ');
    footer += " 0";
  }
  const long long blanks = std::count(footer.begin() + static_cast<long>(label), footer.end(), ' ');
  // Blanks that push the xmax label towards the right end, less those already added. With W = 60
  // and a precision of 6, 60 - 27 = 33 are wanted; if 5 are there, 28 more are added. A narrow
  // plot gets none.
  const long long wanted = W - (2LL * macro_settings.macfloat_precision + 15);
  if (wanted > blanks) footer += std::string(static_cast<size_t>(wanted - blanks), ' ');
  footer += " " + macro_number(xmax);
  tojoin(footer);
  spewout();
}

void plot_form() {
  SvgChartSettings& c = svg_chart;
  // The mode, right after "+".
  int mode = 0;
  // 0 unless the mode says otherwise: "+" gives 1, and "+*" gives 2 together with a colour of its
  // own.
  c.svgback_color = 0;
  if (gotc('+')) {
    c.svgback_color = 1;
  } else if (gotc('-')) {
    mode = '-';
    if (!svg_layout.have_svg_file) errmsg("Plotting just user lines is allowed only with an SVG file open");
  } else if (gotc('*')) {
    if (!gotc('(')) errmsg("The \"+*\" option must be followed by RGB codes (in parentheses)");
    // Separate declarators are evaluated from left to right. Passing the three calls directly as
    // arguments would leave the order of reading open. The codes 255 128 0 pack to 255 + 128*256 =
    // 33023.
    const int r = imacnu(), g = imacnu(), b = imacnu();
    if (!gotc(')')) errmsg("Color of background must end with ')'");
    c.svgback_color = 2;
    c.graph_usercolor_background = pack_rgb(r, g, b);
  }
  if (macprotmod != 2) errmsg("Graphs require protection mode 2", "\nSet it with \"macro prot 2\" before plotting");

  // The readers below only append, so without this the lines and texts of the previous plot would
  // be drawn again and count towards the limits.
  c.graph_userlines.clear();
  c.graph_usertext.clear();
  for (int ch = peep(); ch == '/' || ch == '\\'; ch = peep()) {
    gtnb();
    if (ch == '/')
      read_graph_user_line(false);
    else
      read_graph_text_insert(false);
  }
  if (mode == '-' && c.graph_userlines.empty() && c.graph_usertext.empty())
    errmsg(
        "The '-' option indicates plotting only user lines or text inserts,\nbut no user lines or text were "
        "defined!");

  // Reset for every plot, unlike the colour and the shape, which stay in force. The -1 means that
  // no array supplies sizes or colours point by point.
  c.xdivisionis = c.ydivisionis = 0;
  c.xsubdivisionis = c.ysubdivisionis = 0;
  c.svgpensize = 5;
  c.indpensiz = c.indpenRGB = -1;
  const int W = gtnu();
  if (W < 1)
    errmsg("Expected width (X)...", "\nGive the width of the text plot in characters (1 or more) after \"var +\"");
  // Whether a range was given must be remembered, since its values go straight into svg_chart,
  // where automatic_ranges would otherwise replace them.
  const bool x_given = gotc('[');
  if (x_given) read_range(&c.svgsmlx, &c.svglrgx, &c.xdivisionis, &c.xsubdivisionis, 1);
  const int H = gtnu();
  if (H < 1)
    errmsg("Expected height (Y)...", "\nGive the height of the text plot in lines (1 or more) after its width");
  const bool y_given = gotc('[');
  if (y_given) read_range(&c.svgsmly, &c.svglrgy, &c.ydivisionis, &c.ysubdivisionis, 2);

  // Without data there is nothing to derive a range from, so both must be given. This mode draws
  // only into the chart file and returns before the text plot.
  if (mode == '-') {
    if (!x_given || !y_given)
      errmsg("For plotting lines only, you need to indicate graph min/max explicitly (with [])");
    check_range(c.svgsmlx, &c.svglrgx, 0);
    check_range(c.svgsmly, &c.svglrgy, 0);
    svg_plot_user_lines();
    check_svg_chart_file();
    return;
  }
  // Sizes and ranges alone plot nothing, though ranges that were given are already stored.
  if (peep() == ';') return;

  int x = 0, y = -1, n = 0;
  get_two_arrays(&x, &y, &n);
  c.svgx = x;
  c.svgy = y;
  c.svgmindi = n;
  // y stays negative when only one array is given. Only a plot of two arrays reads a symbol.
  c.svgdojustone = y < 0;
  if (y >= 0) read_symbol(n);

  // Needs the arrays and the point count stored above, and must come before the checks, which
  // widen a range that the data left at zero width.
  automatic_ranges(x_given, y_given);
  check_range(c.svgsmlx, &c.svglrgx, c.xdivisionis);
  check_range(c.svgsmly, &c.svglrgy, c.ydivisionis);
  if (svg_layout.have_svg_file) {
    SVG_plot_correlation(c.svgback_color);
    check_svg_chart_file();
  }
  // After a plot with colour codes the shape in force is its last point's.
  if (c.indpenRGB >= 0 && n > 0) {
    bool used = false;
    c.svg_usesquares = point_symbol({c.svgpensize, 0, 0, 0, c.svg_usesquares}, n - 1, &used).shape;
  }
  text_plot(W, H);
}

}  // namespace

void read_graph_user_line(bool with_z) {
  std::vector<GraphUserLine>& lines = svg_chart.graph_userlines;
  // Tested before anything is read, so 15 lines are accepted and the sixteenth is refused.
  if (static_cast<int>(lines.size()) >= max_user_lines) errmsg("Cannot define more than 15 lines");
  GraphUserLine u;
  u.from_x = macnu();
  u.from_y = macnu();
  if (with_z) u.from_z = macnu();
  u.to_x = macnu();
  u.to_y = macnu();
  if (with_z) u.to_z = macnu();
  // Without this group the line keeps the default colour and width of its type. With it, the width
  // is 1 unless a fourth number follows the three colour codes.
  if (gotc('(')) {
    const int r = imacnu(), g = imacnu(), b = imacnu();
    u.rgb = pack_rgb(r, g, b);
    u.width = 1.0;
    if (peep() != ')') u.width = macnu();
    if (!gotc(')')) errmsg("Color/thickness code must end with ')'");
  }
  lines.push_back(u);
}

void read_graph_text_insert(bool with_z) {
  std::vector<GraphTextInsert>& texts = svg_chart.graph_usertext;
  if (static_cast<int>(texts.size()) >= max_text_inserts)
    myerr("Cannot define more than %i text inserts", max_text_inserts);
  GraphTextInsert t;
  t.x = macnu();
  t.y = macnu();
  if (with_z) t.z = macnu();
  if (gotc('(')) {
    const int r = imacnu(), g = imacnu(), b = imacnu();
    t.rgb = pack_rgb(r, g, b);
    // Stroke and angle are positional: an angle can be given only after a stroke. Its sign is read
    // separately from the number.
    if (peep() != ')') {
      t.stroke = macnu();
      if (peep() != ')') {
        const bool negative = gotc('-');
        t.angle = macnu();
        if (negative) t.angle = -t.angle;
      }
    }
    if (!gotc(')')) errmsg("Code for color/stroke/angle must end with ')'");
  }
  // The insert's text ends at its own ";", which is consumed here, so the command goes on after
  // it.
  t.text = text_to_semicolon();
  if (t.text.size() > max_text_insert) errmsg("Text insert too long (max. 5000 characters)");
  texts.push_back(std::move(t));
}

void read_point_style(int points, GraphPointSymbol& style) {
  SvgChartSettings& c = svg_chart;
  // "<" is consumed here and the matching ">" by get_onedim_array. The array's start goes into
  // svg_chart rather than into style, which then keeps its size.
  if (gotc('<'))
    c.indpensiz = get_onedim_array(points);
  else
    style.size = imacnu();
  // The kind of bracket chooses the shape: a size followed by "[255 0 0]" gives shape 1 in red.
  // For "/" the same character opens and closes the group.
  static const struct {
    char open, close;
    int shape;
    const char* refusal;
  } groups[] = {{'(', ')', 0, "Expected closing parenthesis for RGB color"},
                {'[', ']', 1, "Expected closing brackets for RGB color"},
                {'{', '}', 2, "Expected closing braces for RGB color"},
                {'/', '/', 3, "Expected closing slash for RGB color"}};
  for (const auto& g : groups) {
    if (!gotc(g.open)) continue;
    // Even when an array supplies the colours, the brackets still set the shape, while red, green
    // and blue in style stay as they were.
    if (gotc('<')) {
      c.indpenRGB = get_onedim_array(points);
    } else {
      // Negative codes become 0; no upper limit is applied at this point.
      style.red = std::max(imacnu(), 0);
      style.green = std::max(imacnu(), 0);
      style.blue = std::max(imacnu(), 0);
    }
    if (!gotc(g.close)) errmsg(g.refusal);
    style.shape = g.shape;
    return;
  }
}

// Reads an array reference up to and including ">", and returns where its values start. The caller
// must already have consumed the "<".
int get_onedim_array(int points) {
  if (peep() == '>') errmsg("X-Y data for graphs must be one-dimensional arrays");
  int base = 0;
  const int start = read_var_reference(&base, nullptr);
  const int dims = cell_dims(base);
  // Exactly one dimension must remain once numdims is subtracted: a two-dimensional array passes
  // with numdims 1, but not with 0. This also ensures that dims - 1 below is a valid index.
  if (!macprotmod || dims - macro_vars.numdims != 1) errmsg("X-Y data for graphs must be one-dimensional arrays");
  // The last dimension must cover every point, because the array is later read by point number. A
  // longer array is accepted.
  if (cell_dim_record(base).dims[dims - 1] < points)
    errmsg("Array for size/color must have at least", points, "values");
  if (!gotc('>')) errmsg("Array must be given as \"<array>\"");
  return start;
}

void plot_variables() {
  // Cleared for every command, since read_range only ever adds bits.
  svg_chart.SVG_skip_auto_legends = 0;
  // Consumes the character that selects the form. Anything but "!" is taken as the plot form, so
  // plot_form starts right behind the "+".
  if (gtnb() == '!')
    chart_file_form();
  else
    plot_form();
}
