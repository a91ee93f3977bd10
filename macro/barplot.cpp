// The barplot command: bar plots and heat maps of macro arrays drawn into an
// SVG file one step per call. "open" starts the file and lays out one graph
// or a grid of tiled graphs; later calls add titles, bars, legends, division
// lines with a value scale and heat maps, or change fonts and settings;
// "close" ends the file.
//
// The file is written beside its target and takes its place when it is
// closed (or when another is opened, or the program ends), its closing tags
// always written; every write is checked. Titles and legends go into the
// file escaped. Steps that would never advance and scales of zero height are
// refused instead of looping or dividing by zero.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "macro/svg_charts.h"
#include "output/output.h"

namespace {

// Labels and lines beyond this many in one call would only fill the file.
constexpr double max_marks = 100000;

// The state that lives from one call to the next.
struct BarplotState {
  std::string barfilename;  // its name
  double W = 500, H = 300;  // size of the plot area of each graph
  int numcols = 2;          // bar slots the layout is made for
  double w = -1, s = -1;    // bar width and the gap between bars
  double F = 20;            // font of the document, titles and legends
  double scale_font = 20;   // font of the value scale
  int italic = 0;           // legends and titles in italics
  int background[3] = {230, 230, 230};
  double L = 75, L0 = 75;   // left margin; as it was when the file was written
  double E = 0;             // extra height of each tile
  int TC = 1, TR = 1;       // grid of graphs
  int column = 0, row = 0;  // the current graph
  double gx = 0, gy = 0;    // its origin
  double usmax = -1;        // top of the value scale; -1: from the data
  double usmin = 0;         // bottom of the value scale; 0 or less: none
  int next_slot = 0;        // slot of the next bar
  int next_legend = 0;      // column of the next text legend
  double legend_move = 0;   // extra downward shift of legends
  double yaxis_shift = 0;   // extra left shift of the scale labels
  bool at = false;          // a one-time position for the next legend
  double at_x = 0, at_y = 0;
  int upcolor[3] = {-1, -1, -1};  // bar extension colour of one plot call; -1 none

  double TW() const { return W + 50 + L0; }
  double TH() const { return 150 + H + F + E; }
};
BarplotState bar;
CheckedFile bar_file;  // the open SVG file

void put(const std::string& text) { bar_file.write(text); }

// The option word just read matches opt (a prefix of it, case ignored).
bool is(const char* word, const char* opt) {
  const size_t n = std::strlen(word);
  if (!n || n > std::strlen(opt)) return false;
  for (size_t k = 0; k < n; ++k)
    if (std::tolower(static_cast<unsigned char>(word[k])) != opt[k]) return false;
  return true;
}

// The next word, up to a blank or ";" (left unread), or "" when ";"
// follows; blank_after tells whether a blank ended it.
std::string word(bool* blank_after = nullptr) {
  if (blank_after) *blank_after = false;
  if (peep() == ';') return "";
  std::string w;
  int c = gtch();
  for (; c != ';' && c != EOF && !std::isspace(c); c = gtch()) w += static_cast<char>(c);
  if (c == ';') ungtch();
  if (blank_after) *blank_after = c != ';' && c != EOF;
  return w;
}

double value(const char* what) {
  if (peep() == ';') errmsg("Syntax error: value needed for", what);
  return macnu();
}
double nonneg(const char* what) {
  const double v = value(what);
  if (v < 0) errmsg("Syntax error: value needed for", what);
  return v;
}
int ivalue(const char* what) {
  if (peep() == ';') errmsg("Syntax error: value needed for", what);
  return imacnu();
}
// A value that must start with a digit or "-".
double signed_value(const char* refusal) {
  const int c = peep();
  if (!std::isdigit(c) && c != '-') errmsg(refusal);
  return macnu();
}

std::string font_style() { return bar.italic ? " font-style=\"italic\"" : " font-style=\"normal\""; }

// The text up to the semicolon (consumed).
std::string rest_of_text() {
  std::string text;
  for (int c = gtch(); c != ';'; c = gtch()) text += static_cast<char>(c);
  return text;
}

// Writes the closing tags and puts the file in its place; an error when that fails.
void finish_file() {
  if (!bar_file.is_open()) return;
  put("</g>\n</svg>\n");
  bar_file.finish_or_refuse();
}

// After each call: a failed write gives the file up with an error.
void check_file() {
  if (!bar_file.is_open() || bar_file.flush()) return;
  const std::string why = bar_file.failure();
  bar_file.give_up();
  errmsg(why);
}

void lay_out_columns() {
  bar.w = bar.W < 25.0 * bar.numcols ? bar.W / bar.numcols : 25;
  bar.s = bar.W / bar.numcols - bar.w;
}

double slot_x(double column) { return bar.gx + bar.L + bar.s / 2 + column * (bar.w + bar.s); }

std::string rect(double x, double y, double width, double height) {
  return fmt("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" style=\"fill:rgb", x, y, width, height);
}

void open_option() {
  finish_file();
  if (peep() == ';' || !rdfilename()) errmsg("Give name of SVG file to open, and options");
  const std::string name = cmdname;
  struct stat st;
  if (warning && stat(name.c_str(), &st) == 0) warnem("File", name, "exists. Overwrite?");
  const double usmin = bar.usmin;
  bar = BarplotState();
  bar.usmin = usmin;
  bar.barfilename = name;
  for (std::string w = word(); !w.empty(); w = word()) {
    const char* o = w.c_str();
    if (is(o, "nofill")) {
    } else if (is(o, "size")) {
      bar.W = value("graph width");
      bar.H = value("graph height");
      if (!(bar.W > 0)) errmsg("Syntax error: value needed for", "graph width");
      if (!(bar.H > 0)) errmsg("Syntax error: value needed for", "graph height");
    } else if (is(o, "color")) {
      for (int& c : bar.background) c = ivalue("RGB color");
    } else if (is(o, "font")) {
      bar.F = bar.scale_font = nonneg("fontsize");
    } else if (is(o, "numcols")) {
      bar.numcols = ivalue("number of columns");
      if (bar.numcols < 1) errmsg("Syntax error: value needed for", "number of columns");
    } else if (is(o, "extrax")) {
      bar.L += signed_value("Expected value for \"extrax\" (left margin)");
    } else if (is(o, "extray")) {
      bar.E = signed_value("Expected value for \"extray\" (upper margin)");
    } else if (is(o, "separation")) {
      bar.s = nonneg("column separation");
    } else if (is(o, "width")) {
      bar.w = nonneg("column width");
    } else if (is(o, "tiled")) {
      // C, then R directly after an "x" ("3x2"); R may be left out.
      const std::string grid = word();
      const size_t x = grid.find_first_of("xX");
      const auto count = [](const std::string& text, const char* what) {
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 6 ||
            std::stoi(text) < 1)
          errmsg("Syntax error: value needed for", what);
        return std::stoi(text);
      };
      bar.TC = count(grid.substr(0, x), "number of graph columns");
      if (x != std::string::npos && x + 1 < grid.size()) bar.TR = count(grid.substr(x + 1), "number of graph rows ");
    } else {
      errmsg("Unrecognized option for \"barplot open\":", w);
    }
  }
  bar.L0 = bar.L;
  if (bar.w < 0) bar.w = bar.W < 25.0 * bar.numcols ? bar.W / bar.numcols : 25;
  if (bar.s < 0) bar.s = bar.W / bar.numcols - bar.w;
  if (!bar_file.open(name, "SVG file")) errmsg("Sorry, can't open file", name, "for plotting");
  put("<?xml version=\"1.0\"?>\n");
  put(fmt("<svg width=\"%.1f\" height=\"%.1f\" xmlns=\"http://www.w3.org/2000/svg\">\n", bar.TW() * bar.TC,
          bar.TH() * bar.TR));
  put(fmt("<g stroke-width=\"2\" stroke=\"black\" font-family=\"Verdana\" font-size=\"%.1f\">\n", bar.F));
  const bool white = bar.background[0] == 255 && bar.background[1] == 255 && bar.background[2] == 255;
  for (int c = 0; c < bar.TC; ++c)
    for (int r = 0; r < bar.TR; ++r) {
      put(rect(c * bar.TW() + bar.L, r * bar.TH() + 50, bar.W, bar.H));
      put(white ? std::string("(255,255,255);stroke:black;stroke-width:3\" />\n")
                : fmt("(%i,%i,%i);stroke:black;stroke-width:1\" />\n", bar.background[0], bar.background[1],
                      bar.background[2]));
    }
  check_file();
  const size_t slash = name.find_last_of('/');
  myp("Opened file %s for plotting %i columns", slash == std::string::npos ? name : name.substr(slash + 1),
      bar.numcols);
}

void title_option() {
  double shift = 0;
  bool shifted = false;
  if (gotc('+')) {
    shift = value("x-coord");
    shifted = true;
  } else if (gotc('-')) {
    shift = -value("x-coord");
    shifted = true;
  }
  std::string text;
  if (!shifted && peep() == ';')
    gtnb();
  else
    text = rest_of_text();
  if (text.size() > 999) text.resize(999);
  put(fmt("<text x=\"%.1f\" y=\"%.1f\"", 20 + bar.gx + bar.L + shift, 25 + bar.gy) + font_style() +
      fmt(" stroke-width=\"1\">%s</text>\n", svg_escape(text)));
}

void graph_option() {
  const int c = ivalue("graph column");
  if (c < 0) errmsg("Syntax error: value needed for", "graph column");
  const int r = ivalue("graph row");
  if (r < 0) errmsg("Syntax error: value needed for", "graph row");
  if (c >= bar.TC) errmsg("Tiled graph has", bar.TC, "columns");
  if (r >= bar.TR) errmsg("Tiled graph has", bar.TR, "rows");
  bar.column = c;
  bar.row = r;
  bar.gx = c * bar.TW();
  bar.gy = r * bar.TH();
  bar.next_slot = bar.next_legend = 0;
}

void scale_limit(double* setting) {
  const double v = value("user  plot height");
  if (v < 0) errmsg("Syntax error: value needed for", "user  plot height");
  *setting = v == 0 ? -1 : v;
}

void font_option() {
  const int italic = bar.italic;
  const double size = bar.F;
  for (std::string w = word(); !w.empty(); w = word()) {
    const char* o = w.c_str();
    if (is(o, "italics"))
      bar.italic = 1;
    else if (is(o, "normal"))
      bar.italic = 0;
    else if (is(o, "scale"))
      bar.scale_font = nonneg("scale font size");
    else if (std::isdigit(static_cast<unsigned char>(o[0])))
      bar.F = std::atoi(o);
    else
      errmsg("For \"barplot font\" use italics, normal, or font size");
  }
  if (italic != bar.italic || size != bar.F)
    put(
        fmt("</g><g stroke-width=\"2\"  stroke=\"black\" font-style=\"%s\" font-family=\"Verdana\" "
            "font-size=\"%.1f\">\n",
            bar.italic ? "italic" : "normal", bar.F));
}

int array_named(const std::string& name) {
  const int cell = giveme_var_num(name.c_str());
  return cell;
}

void plot_option() {
  const std::string first = word();
  if (first.empty()) errmsg("Option expected for \"barplot plot\"");
  if (is(first.c_str(), "empty")) {
    int n = 1;
    if (peep() != ';') {
      n = ivalue("number of emtpy slots");
      if (n < 0) errmsg("Syntax error: value needed for", "number of emtpy slots");
    }
    bar.next_slot += n;
    return;
  }
  for (int& c : bar.upcolor) c = -1;
  int color[3] = {0, 0, 255};
  double notch = -1;
  const int base = array_named(first);
  for (std::string w = word(); !w.empty(); w = word()) {
    const char* o = w.c_str();
    if (is(o, "color"))
      for (int& c : color) c = ivalue("RGB color");
    else if (is(o, "upcolor"))
      for (int& c : bar.upcolor) c = ivalue("RGB color");
    else if (is(o, "notch"))
      notch = nonneg("notch size");
    else if (is(o, "usmax"))
      scale_limit(&bar.usmax);
    else if (is(o, "usmin"))
      scale_limit(&bar.usmin);
    else
      errmsg("Unrecognized option for \"barplot plot\":", w);
  }
  const int dims = cell_dims(base);
  // The cells of a larger array would be read as values.
  if (dims > 1) myerr("Option \"barplot plot\" uses 1-dim arrays; %s is %i-dim", first, dims);
  const int count = dims ? cell_dim_record(base).dims[0] : 1;
  double M = bar.usmax;
  if (!(M > 0)) {
    M = 0;
    for (int i = 0; i < count; ++i) M = std::max(M, cell_value(base + i));
  }
  if (bar.usmin > 0) M -= bar.usmin;
  const double bottom = bar.gy + 50 + bar.H;
  for (int i = 0; i < count; ++i, ++bar.next_slot) {
    const double x = slot_x(bar.next_slot);
    if (x > bar.gx + bar.L + bar.W) errmsg("Cannot plot requested bar --it's to the right of graph");
    double v = cell_value(base + i);
    if (bar.usmin > 0) v -= bar.usmin;
    if (v < 0) continue;
    // Without a scale of positive height (every value 0 or less) bars have no height.
    const double h = M > 0 ? v * bar.H / M : 0;
    const std::string black = " style=\"fill:rgb(%i,%i,%i);stroke:black;stroke-width:1\"/>\n";
    if (bar.upcolor[0] >= 0)
      put(fmt("<rect x=\"%.1f\" y=\"%.1f\"", x, bar.gy + 49) +
          fmt(" width=\"%.1f\" height=\"%.1f\"", bar.w, bar.H - h + 1) +
          fmt(black.c_str(), bar.upcolor[0], bar.upcolor[1], bar.upcolor[2]));
    if (notch < 0)
      put(fmt("<rect x=\"%.1f\" y=\"%.1f\"", x, bottom - (h + 1)) +
          fmt(" width=\"%.1f\" height=\"%.1f\"", bar.w, h + 1) + fmt(black.c_str(), color[0], color[1], color[2]));
    else
      put(fmt("<rect x=\"%.1f\" y=\"%.1f\"", x, bottom - (h + 1) - notch / 2) +
          fmt(" width=\"%.1f\" height=\"%.1f\"", bar.w, notch) +
          fmt(" style=\"fill:rgb(%i,%i,%i);stroke:rgb(%i,%i,%i);stroke-width:1\"/>\n", color[0], color[1], color[2],
              color[0], color[1], color[2]));
  }
}

void reset_option() {
  for (std::string w = word(); !w.empty(); w = word()) {
    const char* o = w.c_str();
    if (is(o, "plot")) {
      bar.next_slot = 0;
    } else if (is(o, "width")) {
      bar.w = nonneg("column width");
    } else if (is(o, "separation")) {
      bar.s = nonneg("column separation");
    } else if (is(o, "shift")) {
      bar.L += value("x-coord");
    } else if (is(o, "numcols")) {
      const int n = ivalue("number of columns");
      if (n < 1) errmsg("Syntax error: value needed for", "number of columns");
      bar.numcols = n;
      lay_out_columns();
    } else {
      errmsg("Unrecognized option for \"barplot\":", w);
    }
  }
}

// One label or legend text at (x, y), turned about (tx, y) when an angle is given.
void legend_text(double x, double y, double tx, bool turned, double angle, const std::string& text) {
  if (!turned)
    put(fmt("<text x=\"%.1f\" y=\"%.1f\"", x, y) + font_style() + fmt(" stroke-width=\"1\">%s</text>\n", text));
  else
    put(fmt("<text x=\"%.1f\" y=\"%.1f\" stroke-width=\"1\"", x, y) + font_style() +
        fmt(" transform=\"rotate(%.1f,%.1f,%.1f )\">%s</text>\n", angle, tx, y, text));
}

// The labels of one scale: with the decimals its values need, at most as
// many as the macro number format prints.
std::vector<std::string> scale_labels(const std::vector<double>& values) {
  const int p = macro_settings.macfloat_precision;
  if (p >= 0) return value_labels(values, p);
  std::vector<std::string> labels;
  for (double v : values) labels.push_back(fmt("%g", v));
  return labels;
}

void legend_option() {
  bool blank = false;
  std::string w = word(&blank);
  if (w.empty()) errmsg("Option expected for \"barplot legend\"");
  if (is(w.c_str(), "move")) {
    bar.legend_move += signed_value("Give value of y-shift");
    bar.next_legend = 0;
    return;
  }
  bool turned = false;
  double angle = 0;
  const double low_y = bar.gy + bar.H + 80 + bar.F + bar.legend_move;
  for (; !w.empty(); w = word(&blank)) {
    const char* o = w.c_str();
    if (is(o, "at")) {
      const double x = nonneg("x-coord"), y = nonneg("y-coord");
      bar.at = true;
      bar.at_x = x;
      bar.at_y = y;
    } else if (is(o, "angle")) {
      angle = value("x-coord");
      turned = true;
    } else if (is(o, "yshift")) {
      bar.yaxis_shift = signed_value("Expected shift of legend for y-axis");
    } else if (is(o, "range")) {
      const double lo = value("x-coord"), hi = value("x-coord");
      if (!(hi > lo)) errmsg("End of range must be larger than beginning");
      double step = (hi - lo) / 10;
      if (gotc('/')) {
        const int n = ivalue("number of divisions for range");
        if (n < 1) errmsg("Syntax error: value needed for", "number of divisions for range");
        step = (hi - lo) / n;
      } else if (gotc('=')) {
        step = value("tick mark extension for range");
        if (!(step > 0)) errmsg("Syntax error: value needed for", "tick mark extension for range");
      }
      if ((hi - lo) / step > max_marks) errmsg("Syntax error: value needed for", "tick mark extension for range");
      std::vector<double> values;
      for (long long k = 0;; ++k) {
        const double v = lo + k * step;
        const bool last = v >= hi - step * 1e-9;
        values.push_back(last ? hi : v);
        if (last) break;
      }
      const std::vector<std::string> labels = scale_labels(values);
      for (size_t k = 0; k < values.size(); ++k) {
        const double x = bar.gx + bar.L + bar.W * (values[k] - lo) / (hi - lo);
        legend_text(x, low_y, x, turned, angle, labels[k]);
      }
    } else if (is(o, "all")) {
      if (bar.at) errmsg("Either use \"columns\" or \"at\" --not both");
      double first = 0;
      int every = 1;
      if (gotc('+')) first = value("x-coord");
      if (gotc('/')) {
        every = ivalue("number of columns");
        if (every < 1) errmsg("Syntax error: value needed for", "number of columns");
      }
      // One label under each bar slot, none past the last one.
      for (int n = 0, column = 0; n < bar.numcols; n += every, column += every) {
        const double x = slot_x(column);
        legend_text(x, low_y, turned && angle < 0 ? x + bar.w / 2 : x, turned, angle, fmt("%g", n + first));
      }
    } else {
      std::string text = w;
      if (blank)
        text += " " + rest_of_text();
      else
        gtnb();  // the semicolon
      if (text.size() >= 1000) errmsg("Legend too long (max=1000 characters)");
      double x, y, tx;
      if (bar.at) {
        x = tx = bar.at_x;
        y = bar.at_y;
      } else {
        x = slot_x(bar.next_legend);
        y = bar.gy + bar.H + 60 + bar.F + bar.legend_move;
        tx = turned && angle < 0 ? x + bar.w / 2 : x;
      }
      legend_text(x, y, tx, turned, angle, svg_escape(text));
      if (bar.at)
        bar.at = false;
      else
        ++bar.next_legend;
      return;
    }
  }
}

// Division lines across the plot area and, with a scale, its labels. The
// labels end left of the plot area, clear of its frame and of the bars; a
// scale whose longest label would not fit the margin there is written in
// a smaller font.
void divide_option() {
  const double usmin = bar.usmin > 0 ? bar.usmin : 0;
  const double R = bar.usmin > 0 ? bar.usmax - bar.usmin : bar.usmax;
  const double left = bar.gx + bar.L, label_x = left - (6 + bar.yaxis_shift);
  const auto y_of = [&](double v) { return bar.gy + 50 + bar.H - bar.H * (v - usmin) / R; };
  const auto line = [&](double y) {
    put(fmt("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"grey\" stroke-width=\"1\"/>\n", left, y,
            left + bar.W, y));
  };
  const auto group = [](double size) {
    put(fmt("</g><g stroke-width=\"2\" stroke=\"black\" font-family=\"Verdana\" font-size=\"%.1f\">\n", size));
  };
  // The lines at the values given and their labels, in the scale font.
  const auto scale = [&](const std::vector<double>& values, bool lines) {
    const std::vector<std::string> labels = scale_labels(values);
    size_t longest = 1;
    for (const std::string& l : labels) longest = std::max(longest, text_width(l));
    const double room = label_x - bar.gx - 2;
    const double font = std::min(bar.scale_font, std::max(room, 1.0) / (0.62 * static_cast<double>(longest)));
    group(font);
    for (size_t k = 0; k < values.size(); ++k) {
      if (lines) line(y_of(values[k]));
      put(fmt("<text x=\"%.1f\"  y=\"%.1f\" stroke-width=\"1\" text-anchor=\"end\"> ", label_x, y_of(values[k])) +
          labels[k] + " </text>\n");
    }
  };
  const auto need_usmax = [&] {
    if (!(bar.usmax > 0)) errmsg("To set divisions at actual values, you need to first define \"usmax\"");
    // A scale of no height has no place for its values.
    if (!(R > 0)) errmsg("Syntax error: value needed for", "user  plot height");
  };
  if (gotc('=')) {
    need_usmax();
    std::vector<double> values;
    while (peep() != ';') {
      const double v = nonneg("division");
      if (v > bar.usmax) myerr("Position of division can't be greater than \"usmax\" (%g)", bar.usmax);
      if (bar.usmin > 0 && v < bar.usmin) continue;
      values.push_back(v);
    }
    scale(values, true);
  } else if (gotc('/')) {
    need_usmax();
    const double step = nonneg("division");
    if (!(step > 0) || (bar.usmax - usmin) / step > max_marks) errmsg("Syntax error: value needed for", "division");
    if (step > bar.usmax) return;
    std::vector<double> values;
    for (long long k = 0;; ++k) {
      const double v = std::max(bar.usmin, 0.0) + k * step;
      if (v > bar.usmax) break;
      values.push_back(v);
    }
    scale(values, true);
  } else {
    if (peep() == ';') errmsg("Must give number of divisions");
    const int n = imacnu();
    // No divisions at all would divide the height by zero.
    if (n < 1 || n > max_marks) errmsg("Must give number of divisions");
    for (int i = 0; i <= n; ++i) line(bar.gy + 50 + bar.H - i * bar.H / n);
    if (bar.usmax > 0) {
      std::vector<double> values;
      for (int i = 0; i <= n; ++i) values.push_back(bar.usmin > 0 ? i * R / n + bar.usmin : i * bar.usmax / n);
      scale(values, false);
    }
  }
  group(bar.F);
}

void heatmap_option() {
  const std::string name = word();
  if (name.empty()) errmsg("Variable name expected after \"barplot heat\"");
  const int base = array_named(name);
  const int dims = cell_dims(base);
  if (dims != 2) myerr("Option \"barplot heat\" uses 2-dim arrays; %s is %i-dim", name, dims);
  const int n = cell_dim_record(base).dims[0], m = cell_dim_record(base).dims[1];
  put(rect(bar.gx + bar.L0 - 2, bar.gy + 50 - 2, bar.W + 4, bar.H + 4) +
      "(255,255,255);stroke:black;stroke-width:3\" />\n");
  const double cw = bar.W / n, ch = bar.H / m;
  for (int i = 0; i < n; ++i) {
    const int row = row_start(base + i, m);
    for (int j = 0; j < m; ++j) {
      const double value = std::clamp(std::trunc(cell_value(row + j)), -2147483648.0, 2147483647.0);
      const unsigned v = static_cast<unsigned>(static_cast<long long>(value));
      const int r = static_cast<int>((v >> 16) & 255), g = static_cast<int>((v >> 8) & 255),
                b = static_cast<int>(v & 255);
      put(fmt("<rect x=\"%.3f\" y=\"%.3f\" width=\"%.3f\" height=\"%.3f\" style=\"fill:rgb", bar.gx + bar.L0 + i * cw,
              bar.gy + 50 + bar.H - (j + 1) * ch, cw, ch) +
          fmt("(%i,%i,%i);stroke:rgb(%i,%i,%i);stroke-width:1\" />\n", r, g, b, r, g, b));
    }
  }
}

}  // namespace

int giveme_var_num(const char* word) {
  const int cell = find_varname(word);
  if (cell < 0) errmsg("Unrecognized variable name:", word);
  return cell;
}

bool close_barplot_at_quit() {
  if (!bar_file.is_open()) return true;
  put("</g>\n</svg>\n");
  return bar_file.finish();
}

void barplotcom() {
  if (!domacros) errmsg(cmdname, "legal only when macros are enabled");
  notime();
  const std::string option = word();
  if (option.empty()) errmsg("Option expected for \"barplot\"");
  const char* o = option.c_str();
  static const struct {
    const char* name;
    void (*run)();
  } options[] = {{"open", open_option},
                 {"close", finish_file},
                 {"plot", plot_option},
                 {"usmax", [] { scale_limit(&bar.usmax); }},
                 {"usmin", [] { scale_limit(&bar.usmin); }},
                 {"font", font_option},
                 {"title", title_option},
                 {"reset", reset_option},
                 {"legend", legend_option},
                 {"divide", divide_option},
                 {"graph", graph_option},
                 {"heatmap", heatmap_option}};
  for (const auto& opt : options) {
    if (!is(o, opt.name)) continue;
    if (opt.run != open_option && !bar_file.is_open())
      errmsg("Must open barplot file first (with \"barplot open filename\")");
    opt.run();
    check_file();
    return;
  }
  errmsg("Unrecognized option for \"barplot\":", option);
}

void barplot_help() {
  static const char* const lines[] = {
      "    make bar plots (or heat maps), as SVG files\n",
      "    Call repeatedly to open, plot, or close file.\n",
      "    Options:\n",
      "       open       name [options]: open SVG file (closing any open one)\n",
      "                      size W H    width and height of each graph (500 300)\n",
      "                      numcols N   number of bar slots in each graph (2)\n",
      "                      width N     width of the bars\n",
      "                      separation N  separation between bars\n",
      "                      font N      font size (20)\n",
      "                      color R G B background of the graphs (230 230 230)\n",
      "                      extrax N    extra space to the left of the graphs\n",
      "                      extray N    extra space below each graph\n",
      "                      tiled CxR   C columns and R rows of graphs\n",
      "       title      [+N|-N] text ; title for the current graph (shifted N)\n",
      "       graph      C R: make graph in column C, row R the current one\n",
      "       font       italics, normal, N (font size), or scale N (font of scale)\n",
      "       usmax      N: top of the scale (0 = from the data)\n",
      "       usmin      N: bottom of the scale (0 = none)\n",
      "       plot       array [options]: a bar for each value of the array\n",
      "                      usmax N, usmin N  as above\n",
      "                      empty [N]   skip N slots (1)\n",
      "                      color R G B colour of the bars (0 0 255)\n",
      "                      upcolor R G B  colour of the bars' extension to the top\n",
      "                      notch N     a notch of height N instead of a bar\n",
      "       reset      numcols N, plot (start at slot 0), width N,\n",
      "                      separation N, shift N (move bars and legends right)\n",
      "       legend     text ; a legend under the next slot\n",
      "                      angle A     legends turned A degrees\n",
      "                      move N      move legends N down\n",
      "                      at X Y      the next legend at X Y\n",
      "                      all [+N][/K]  numbers under every K-th slot (plus N)\n",
      "                      yshift N    move the scale labels N to the left\n",
      "                      range L H [/N|=S]  values from L to H under the graph\n",
      "       divide     N: N division lines (labelled when usmax is set)\n",
      "                      =Na Nb...Nn  lines at the values given\n",
      "                      /N          lines every N units of the scale\n",
      "       heatmap    array: a two-dimensional array as a heat map (RGB codes)\n",
      "       close      close the file\n",
  };
  for (const char* line : lines) myp_text(std::string(line, std::strlen(line) - 1));
}
