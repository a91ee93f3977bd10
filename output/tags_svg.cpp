// The tag tree written as an SVG picture: branches as lines, taxon names and
// the names of shrunk clades, and the tags as texts on the branches; or, in
// colour exports, the tags read as branch colours, thicknesses and lengths.
//
// Every name and tag goes into the file as XML text: markup characters
// become entities, control characters are left out, and bytes that are not
// UTF-8 are read as WINDOWS-1252, so that any browser opens the picture
// whatever the names hold. The file is written beside its target and takes
// its place only when every write succeeded. A picture exported with xysave
// (its node coordinates stored in a macro array) stays open in its scratch
// file: ttags &+ adds raw SVG, texts, lines and boxes at those coordinates,
// and the next ttags & or quit completes it.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "io/io.h"
#include "output/diagnostics.h"
#include "output/output.h"
#include "trees/trees.h"

int svg_txtsep = 13, svg_penwidth = 1, svg_thickness = 2, svg_taxfontsize = 12, svg_fontsize = 12;
int svg_bleng = 20, svg_bspan = 20, svg_legup = 0;
int global_SVG_label_shift = 0, svg_user_shift_plot = 0, svg_as_colors = 0;
const char svg_color_codes[12][10] = {"red",    "blue",   "green",   "cyan",      "brown", "pink",
                                      "orange", "purple", "magenta", "goldenrod", "gray",  "black"};

namespace {

// The SVG file being written.
CheckedFile svg_file;

void put(const std::string& text) { svg_file.write(text); }

bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (more < 0 || i + static_cast<size_t>(more) >= s.size() + (more == 0 ? 1 : 0)) return false;
    for (int k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) >> 6) != 2) return false;
    i += static_cast<size_t>(more) + 1;
  }
  return true;
}

}  // namespace

std::string svg_escape(std::string_view text) {
  const std::string utf8 = valid_utf8(text) ? std::string(text) : display_utf8(std::string(text).c_str());
  std::string out;
  for (const char ch : utf8) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        if (static_cast<unsigned char>(ch) >= 0x20 || ch == '\t') out += ch;
    }
  }
  return out;
}

TagPen tag_pen(const char* tag) {
  TagPen pen;
  const std::string_view text(tag ? tag : "");
  const size_t slash = text.find('/');
  const std::string_view code = text.substr(0, slash);
  if (!code.empty() && code[0] == '(') {
    pen.user = true;
    size_t at = 1;
    if (at < code.size() && code[at] == '-') {
      pen.dashed = true;
      ++at;
    }
    int values[4] = {0, 0, 0, -1};
    int count = 0;
    while (count < 4 && at < code.size() && std::isdigit(static_cast<unsigned char>(code[at]))) {
      values[count++] = std::atoi(std::string(code.substr(at)).c_str());
      while (at < code.size() && std::isdigit(static_cast<unsigned char>(code[at]))) ++at;
      if (at < code.size() && code[at] == ',') ++at;
    }
    if (count >= 3) {
      pen.r = std::clamp(values[0], 0, 255);
      pen.g = std::clamp(values[1], 0, 255);
      pen.b = std::clamp(values[2], 0, 255);
    }
    if (count == 4) pen.thickness = values[3];
    if (at < code.size() && code[at] == ':') {
      size_t end = at + 1;
      while (end < code.size() && (std::isdigit(static_cast<unsigned char>(code[end])) || code[end] == '.')) ++end;
      if (end > at + 1) pen.length = std::atof(std::string(code.substr(at + 1, end - at - 1)).c_str());
    }
    return pen;
  }
  if (text.empty() || (slash != std::string_view::npos && code.empty()))
    pen.slot = 11;
  else if (code.size() == 1 && std::isdigit(static_cast<unsigned char>(code[0])))
    pen.slot = code[0] - '0';
  else
    pen.slot = 10;
  return pen;
}

namespace {

// A line of a tag: its text and, after "{R,G,B[,P]}", its own colour.
struct TextLine {
  std::string text;
  bool coloured = false;
  int r = 0, g = 0, b = 0, pen = -1;
};

std::vector<TextLine> text_lines(std::string_view text, bool colours) {
  std::vector<TextLine> lines;
  size_t at = 0;
  for (;;) {
    const size_t end = text.find('\\', at);
    TextLine line;
    std::string_view piece = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (!piece.empty() && piece[0] == '{') {
      const size_t close = piece.find('}');
      if (close != std::string_view::npos) {
        int v[4] = {0, 0, 0, -1};
        std::sscanf(std::string(piece.substr(1, close - 1)).c_str(), "%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]);
        line.coloured = colours;
        line.r = v[0];
        line.g = v[1];
        line.b = v[2];
        line.pen = v[3];
        piece = piece.substr(close + 1);
      }
    }
    line.text = piece;
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  while (lines.size() > 1 && lines.back().text.find_first_not_of(' ') == std::string::npos) lines.pop_back();
  return lines;
}

// The text part of a tag: the whole tag, or in colour exports what follows
// the first "/" (nothing when it has none).
std::string_view text_part(const char* tag, bool colours) {
  std::string_view text(tag);
  if (!colours) return text;
  const size_t slash = text.find('/');
  return slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
}

// Set while a truly multi-line tag tree is exported: the widths of its
// lines are counted up to max_multline_tag_width characters.
bool exporting_multiline = false;

}  // namespace

int svg_msg_width(const char* text) {
  std::string_view s(text ? text : "");
  if (!s.empty() && s[0] == '(') {
    const size_t close = s.find(')');
    if (close != std::string_view::npos) s = s.substr(close + 1);
  }
  int widest = 0;
  for (const TextLine& line : text_lines(s, false)) {
    std::string_view counted = line.text;
    if (exporting_multiline && max_multline_tag_width > 0 &&
        counted.size() > static_cast<size_t>(max_multline_tag_width))
      counted = counted.substr(0, static_cast<size_t>(max_multline_tag_width));
    const int length = static_cast<int>(counted.size());
    int xpad = 0;
    for (const char ch : counted) {
      if (std::isdigit(static_cast<unsigned char>(ch)))
        xpad += 1;
      else if (std::strchr("mMwW<>", ch))
        xpad += 3;
      else if (std::strchr("fijl", ch))
        xpad -= 1;
      else if (std::isupper(static_cast<unsigned char>(ch)) && ch != 'I')
        xpad += 2;
    }
    xpad = length > 10 ? xpad / 4 : length < 7 ? xpad / 2 : xpad / 3;
    if (length + xpad > widest) widest = length + 2 * xpad;
  }
  return widest;
}

namespace {

// The picture of the tag tree: node coordinates, branch lengths, shrunk and
// hidden nodes, and the pens of the tags.
class TagPicture {
 public:
  explicit TagPicture(bool colours) : colours_(colours), count_(txtr[nt]) {}

  void lay_out() {
    const size_t n = static_cast<size_t>(nodz);
    x_.assign(n, 0);
    y_.assign(n, 0);
    len_.assign(n, 0);
    hidden_.assign(n, 0);
    pens_.assign(n, TagPen{});
    mksis(txtr);
    rotabra(txtr);
    largest_node = count_;
    order_heavy_first(count_);
    for (int v = 0; v < count_; ++v) pens_[static_cast<size_t>(v)] = tag_pen(txtrmsg[v]);
    for (int v = nt; v < nodz; ++v) shrinkthenod[v] = -1;
    if (tshrink) mark_shrunk_nodes(count_, taxnum);
    for (int v = nt + 1; v < count_; ++v)
      if (is_shrunk(v)) hide_below(v);
    for (int i = 0; i < count_ && i < nodz; ++i) lineof[i] = 0;
    imat = 0;
    calculatelineofs(nt);
    multiline_ = exporting_multiline = truly_multiline();
    if (multiline_) {
      nowaty_ = 0;
      last_terminal_ = -1;
      multiline_y(nt);
    } else {
      set_y(nt);
    }
    int smallest = 0;
    bool first = true;
    for (int t = 0; t < nt; ++t)
      if (present(t) && !hidden(t) && (first || y_[static_cast<size_t>(t)] < smallest)) {
        smallest = y_[static_cast<size_t>(t)];
        first = false;
      }
    for (int v = 0; v < count_; ++v) y_[static_cast<size_t>(v)] -= smallest;
    set_lengths();
    set_x(nt, 0);
    // The root's tag ends where the root stands: the drawing moves right by
    // the root's branch, or by the tag when that is longer, so that the tag
    // starts on the page.
    const int right = std::max(len_[static_cast<size_t>(nt)], root_tag_width()) + 5 + svg_user_shift_plot;
    for (int v = 0; v < count_; ++v) {
      x_[static_cast<size_t>(v)] += right;
      y_[static_cast<size_t>(v)] += 25;
    }
  }

  const int* xs() const { return x_.data(); }
  const int* ys() const { return y_.data(); }

  void move(int dx, int dy) {
    for (int v = 0; v < count_; ++v) {
      x_[static_cast<size_t>(v)] += dx;
      y_[static_cast<size_t>(v)] += dy;
    }
  }

  // The canvas: right of the widest name and below the lowest.
  void canvas(int extra_x, int extra_y, int* width, int* height) const {
    int widest = 0, lowest = 0;
    bool any = false;
    for (int t = 0; t < nt; ++t) {
      if (!present(t) || hidden(t)) continue;
      const int w = static_cast<int>(std::strlen(taxname_out(t))) * svg_fontsize * 105 / 100;
      widest = std::max(widest, x(t) + w);
      lowest = std::max(lowest, y(t) + w);
      any = true;
    }
    const int base_w = any ? widest + 20 : 20, base_h = any ? lowest + 20 : 20;
    *width = base_w + SVG_xmargin_left + SVG_xmargin_right + extra_x;
    *height = base_h + SVG_xmargin_top + SVG_xmargin_bottom + extra_y;
  }

  void write_branches() const {
    if (colours_) {
      for (int v = count_ - 1; v >= nt; --v) {
        if (!present(v) || hidden(v) || is_shrunk(v)) continue;
        std::vector<int> kids = children(v);
        if (kids.empty()) continue;
        const int vx = x(v) + thickness_of(v) / 2 - 1;
        int top = y(kids.front()), bottom = y(kids.front());
        for (int k : kids) {
          top = std::min(top, y(k));
          bottom = std::max(bottom, y(k));
        }
        if (kids.size() == 2) {
          const int upper = y(kids[0]) <= y(kids[1]) ? kids[0] : kids[1];
          const int lower = upper == kids[0] ? kids[1] : kids[0];
          coloured_line(vx, top, vx, y(v), upper, true);
          coloured_line(vx, y(v), vx, bottom, lower, true);
        } else {
          coloured_line(vx, top, vx, bottom, v, true);
        }
      }
      for (int v = 0; v < count_; ++v)
        if (present(v) && !hidden(v)) coloured_line(x(v), y(v), parent_x(v), y(v), v, false);
      cover_hollow_joins();
      return;
    }
    for (int v = 0; v < count_; ++v)
      if (present(v) && !hidden(v))
        put(fmt("<line x1=\"%i\" y1=\"%i\" x2=\"%i\" y2=\"%i\" />\n", x(v), y(v), parent_x(v), y(v)));
    for (int v = nt; v < count_; ++v) {
      if (!present(v) || hidden(v) || is_shrunk(v)) continue;
      std::vector<int> kids = children(v);
      if (kids.empty()) continue;
      int top = y(kids.front()), bottom = top;
      for (int k : kids) {
        top = std::min(top, y(k));
        bottom = std::max(bottom, y(k));
      }
      const int vx = x(v) + svg_thickness / 2;
      put(fmt("<line x1=\"%i\" y1=\"%i\" x2=\"%i\" y2=\"%i\" />\n", vx, top, vx, bottom));
    }
  }

  void write_names() const {
    for (int t = 0; t < nt; ++t) {
      if (!present(t) || hidden(t)) continue;
      name_text(t, svg_escape(taxname_out(t)), 0);
    }
    for (int v = nt + 1; v < count_; ++v)
      if (present(v) && !hidden(v) && is_shrunk(v))
        name_text(v, "[" + svg_escape(tshrink[shrinkthenod[v]].name) + "]", 4);
  }

  void write_tags() const {
    for (int v = 0; v < count_; ++v) {
      if (!present(v) || hidden(v) || !txtrmsg[v][0]) continue;
      const std::string_view text = text_part(txtrmsg[v], colours_);
      if (text.empty()) continue;
      int base, dx;
      if (colours_) {
        const int t = thickness_of(v);
        base = y(v) - (t < 6 ? 3 : t / 2 + 2);
        dx = (t < 6 ? 3 : t / 2 + 2) + 3;
      } else {
        const int lift = std::max(3, svg_thickness);
        base = y(v) - lift;
        dx = lift + 3;
      }
      write_text(v, text, base, dx);
    }
  }

 private:
  bool colours_;
  int count_;
  bool multiline_ = false;
  int nowaty_ = 0, last_terminal_ = -1;
  std::vector<int> x_, y_, len_;
  std::vector<char> hidden_;
  std::vector<TagPen> pens_;

  // How far left of the root its tag starts (0 without a tag to show).
  int root_tag_width() const {
    const std::string_view text = text_part(txtrmsg[nt], colours_);
    if (!txtrmsg[nt][0] || text.empty()) return 0;
    return svg_msg_width(std::string(text).c_str()) * ((2 * svg_fontsize) / 3);
  }

  int x(int v) const { return x_[static_cast<size_t>(v)]; }
  int y(int v) const { return y_[static_cast<size_t>(v)]; }
  bool present(int v) const { return v < count_ && (v >= nt || txtr[v] != 0); }
  bool hidden(int v) const { return hidden_[static_cast<size_t>(v)] != 0; }
  bool is_shrunk(int v) const { return v > nt && shrinkthenod[v] >= 0; }
  const TagPen& pen(int v) const { return pens_[static_cast<size_t>(v)]; }
  int thickness_of(int v) const {
    return colours_ && pen(v).user && pen(v).thickness > 0 ? pen(v).thickness : svg_thickness;
  }
  int parent_x(int v) const { return v == nt ? x(v) - len_[static_cast<size_t>(nt)] : x(txtr[v]); }

  std::vector<int> children(int v) const {
    std::vector<int> kids;
    for (int c = lef[v]; c >= 0; c = sis[c])
      if (present(c)) kids.push_back(c);
    return kids;
  }

  void hide_below(int v) {
    for (int c = lef[v]; c >= 0; c = sis[c]) {
      hidden_[static_cast<size_t>(c)] = 1;
      if (c >= nt) hide_below(c);
    }
  }

  int set_y(int v) {
    int& here = y_[static_cast<size_t>(v)];
    if (v < nt) return here = lineof[v] * svg_bspan;
    if (is_shrunk(v)) {
      int leftmost = v;
      while (leftmost >= nt && lef[leftmost] >= 0) leftmost = lef[leftmost];
      return here = lineof[leftmost] * svg_bspan;
    }
    std::vector<int> kids = children(v);
    if (kids.empty()) return here = lineof[v] * svg_bspan;
    int first = 0, last = 0;
    for (size_t i = 0; i < kids.size(); ++i) {
      const int ky = set_y(kids[i]);
      if (i == 0) first = ky;
      last = ky;
    }
    return here = (first + last) / 2;
  }

  // The lines of a node's tag as exported (0 for an empty text).
  int lines_of(int v) const {
    const std::string_view text = text_part(txtrmsg[v], colours_);
    return text.empty() ? 0 : static_cast<int>(text_lines(text, colours_).size());
  }

  // Tags on several lines, in a place by their branch, whose line counts
  // differ from node to node: the rows of the tree then make room for them.
  bool truly_multiline() const {
    if (!new_line_for_tags || !multitag_position) return false;
    int lines = -1;
    for (int v = 0; v < count_; ++v) {
      if (!present(v) || hidden(v)) continue;
      const int here = lines_of(v);
      if (!here) continue;
      if (lines >= 0 && here != lines) return true;
      lines = here;
    }
    return false;
  }

  // Moves a node and its whole clade down by d.
  void move_down(int v, int d) {
    y_[static_cast<size_t>(v)] += d;
    if (v < nt || is_shrunk(v)) return;
    for (int c : children(v)) move_down(c, d);
  }

  // The rows of a multi-line tree: each node takes room for its block of
  // text lines below the lowest y used so far (nowaty_), the block above
  // the branch, centred on it or below it as the tags are placed.
  void multiline_y(int v) {
    const int t = svg_txtsep, g = 0;
    const int below = nowaty_;
    // The terminal drawn above the node's clade, as it stands before the
    // clade is placed (a terminal of the clade itself would push the block,
    // and the whole clade with it, below everything the clade holds).
    const int above = last_terminal_;
    const int last_y = above >= 0 ? y(above) : 0;
    const bool leaf = v < nt || is_shrunk(v);
    std::vector<int> kids;
    if (!leaf) {
      kids = children(v);
      for (int c : kids) multiline_y(c);
    }
    const MultilineRow row = multiline_row(below, above >= 0 ? &last_y : nullptr, std::max(1, lines_of(v)), t, g);
    const int a = row.at;
    int& here = y_[static_cast<size_t>(v)];
    if (leaf || kids.empty()) {
      here = a;
      if (leaf) last_terminal_ = v;
    } else {
      const int first = y(kids.front()), last = y(kids.back());
      here = first + (last - first) / 2;
      if (here < a) move_down(v, a - here);
    }
    nowaty_ = std::max(nowaty_, row.next(here));
  }

  void set_lengths() {
    bool user_length = false;
    for (int v = 0; v < count_; ++v) {
      if (!present(v)) continue;
      int& len = len_[static_cast<size_t>(v)];
      const TagPen& p = pen(v);
      const char* tag = txtrmsg[v];
      if (colours_ && p.length >= 0) {
        len = static_cast<int>(p.length * svg_bleng);
        user_length = true;
        continue;
      }
      if (colours_ && !std::strchr(tag, '/')) {
        len = 8;
        continue;
      }
      const int w = svg_msg_width(std::string(text_part(tag, colours_)).c_str());
      const int h = w * ((4 * svg_fontsize) / 7) + 2;
      len = h + h / 8;
    }
    if (user_length) return;
    for (int v = 0; v < count_; ++v) len_[static_cast<size_t>(v)] = std::max(len_[static_cast<size_t>(v)], svg_bleng);
  }

  void set_x(int v, int at) {
    x_[static_cast<size_t>(v)] = at;
    for (int c : children(v)) set_x(c, at + len_[static_cast<size_t>(c)]);
  }

  std::string stroke_style(const TagPen& p) const {
    if (p.user) return fmt("stroke:rgb(%i,%i,%i)", p.r, p.g, p.b);
    return fmt("stroke:%s", svg_color_codes[p.slot]);
  }

  void coloured_line(int x1, int y1, int x2, int y2, int v, bool vertical) const {
    const TagPen& p = pen(v);
    const char* gap = vertical ? "  " : " ";
    if (!p.user) {
      put(fmt("<line x1=\"%i\" y1=\"%i\" x2=\"%i\" y2=\"%i\"%sstroke=\"%s\"/>\n", x1, y1, x2, y2, gap,
              svg_color_codes[p.slot]));
      return;
    }
    const int t = thickness_of(v);
    if (p.r == 255 && p.g == 255 && p.b == 255) {
      const int left = std::min(x1, x2), top = std::min(y1, y2);
      const int w = vertical ? t : std::abs(x2 - x1), h = vertical ? std::abs(y2 - y1) : t;
      put(fmt("<rect x=\"%i\" y=\"%i\"", vertical ? left - t / 2 : left, vertical ? top : top - t / 2));
      put(fmt(" width=\"%i\" height=\"%i\"", w, h));
      put(" style=\"fill:rgb(255,255,255);stroke:black;stroke-width:1\"/>\n");
      return;
    }
    put(fmt("<line x1=\"%i\" y1=\"%i\" x2=\"%i\" y2=\"%i\"%sstroke=\"rgb(%i,%i,%i)\"%s stroke-width=\"%i\"/>\n", x1, y1,
            x2, y2, gap, p.r, p.g, p.b, p.dashed ? " style=\"stroke-dasharray:5 3\"" : "", t));
  }

  bool hollow(int v) const {
    const TagPen& p = pen(v);
    return p.user && p.r == 255 && p.g == 255 && p.b == 255;
  }

  // Where a hollow branch meets the hollow piece of its parent's vertical
  // line (coloured by the branch itself when the parent has two children),
  // a white box hides the outlines between the two boxes.
  void cover_hollow_joins() const {
    for (int v = 0; v < count_; ++v) {
      if (v == nt || !present(v) || hidden(v) || !hollow(v)) continue;
      const int p = txtr[v];
      if (p < nt || hidden(p) || is_shrunk(p)) continue;
      const std::vector<int> kids = children(p);
      const int piece = kids.size() == 2 ? v : p;
      if (!hollow(piece)) continue;
      const int tv = thickness_of(piece), th = thickness_of(v);
      const int left = x(p) + thickness_of(p) / 2 - 1 - tv / 2 + 1, top = y(v) - th / 2 + 1;
      put(fmt("<rect x=\"%i\" y=\"%i\"", left, top));
      put(fmt(" width=\"%i\" height=\"%i\"", std::max(1, tv), std::max(1, th - 2)));
      put(" style=\"fill:rgb(255,255,255);stroke:white;stroke-width:1\"/>\n");
    }
  }

  void name_text(int v, const std::string& text, int shift) const {
    int nx;
    if (shift)
      nx = x(v) + shift;
    else if (!colours_)
      nx = x(v) + std::max(3, svg_thickness) + 3;
    else
      nx = svg_thickness < 6 ? x(v) + 6 : x(v) + svg_thickness / 2 + 1;
    const int ny = y(v) + svg_fontsize / 5;
    std::string style;
    if (colours_) {
      const TagPen& p = pen(v);
      const bool white = p.user && p.r == 255 && p.g == 255 && p.b == 255;
      style = white ? " style=\"stroke:black\"" : " style=\"" + stroke_style(p) + "\"";
    }
    put(fmt("<text x=\"%i\" y=\"%i\" stroke-width=\"%i\"%s>%s</text>\n", nx, ny, svg_penwidth, style, text));
  }

  void write_text(int v, std::string_view text, int base, int dx) const {
    const std::vector<TextLine> lines = text_lines(text, colours_);
    int ty = base + svg_txtsep / 2 - svg_legup - svg_thickness;
    if (multiline_) {
      const int h = static_cast<int>(lines.size());
      if (multitag_position == 1)
        ty = base + svg_txtsep - svg_thickness - svg_txtsep * h;
      else if (multitag_position == 2)
        ty = base + (4 * svg_txtsep) / 3 + svg_legup;
      else
        ty = ty - svg_txtsep * (h - 1) / 2 + svg_legup;
    }
    int tx;
    if (v == nt)
      tx = x(v) - root_tag_width();
    else
      tx = x(txtr[v]) + dx + global_SVG_label_shift;
    for (const TextLine& line : lines) {
      std::string style;
      int pen_width = svg_penwidth;
      if (line.coloured) {
        style = fmt(" style=\"stroke:rgb(%i,%i,%i)\"", line.r, line.g, line.b);
        if (line.pen >= 0) pen_width = line.pen;
      } else if (colours_) {
        style = " style=\"" + stroke_style(pen(v)) + "\"";
      }
      put(fmt("<text filter=\"url(#solid)\" x=\"%i\" y=\"%i\" stroke-width=\"%i\"%s>%s</text>\n", tx, ty, pen_width,
              style, svg_escape(line.text)));
      ty += svg_txtsep;
    }
  }
};

// Reads a word of letters (an option name); empty when none follows.
std::string option_word() {
  std::string word;
  int c = gtnb();
  while (c != EOF && std::isalpha(c)) {
    word += static_cast<char>(std::tolower(c));
    c = gtch();
  }
  if (c != EOF) ungtch();
  return word;
}

// A number after an option: optionally signed, at least least; else the error.
int option_number(bool sign, int least, const char* message) {
  int c = gtnb();
  int factor = 1;
  if (sign && c == '-') {
    factor = -1;
    c = gtnb();
  }
  if (c == EOF || !std::isdigit(c)) errmsg(message);
  ungtch();
  const int n = gtnu();
  if (n < least) errmsg(message);
  return factor * n;
}

// The export's own settings, read from the options.
struct ExportOptions {
  bool colours = false, rotate = false, italics = false, bitalics = false;
  int xysave = -1;  // the row pointers of the array for the node coordinates; -1 none
  int extra_x = 0, extra_y = 0;
  std::string caption;
};

ExportOptions read_export_options() {
  // The options in the order a prefix is matched; those with a number give
  // the setting it goes to (fontsize sets both sizes), whether it may be
  // negative, its least value and the message when it is missing.
  struct Option {
    const char* name;
    int* setting;
    bool sign;
    int least;
    const char* message;
  };
  static const Option options[] = {
      {"colors", nullptr, false, 0, nullptr},
      {"xysave", nullptr, false, 0, nullptr},
      {"blength", &svg_bleng, false, 1, "String \"blength\" must be followed by branch length (in pixels)"},
      {"rotate", nullptr, false, 0, nullptr},
      {"legshift", &global_SVG_label_shift, true, 1, "String \"legshift\" must be followed by pixel value"},
      {"shift", &svg_user_shift_plot, false, 1, "String \"shift\" must be followed by pixel value"},
      {"thickness", &svg_thickness, false, 1, "String \"thickness\" must be followed by branch thickness (in pixels)"},
      {"bheight", &svg_bspan, false, 1, "String \"bheight\" must be followed by branch height (in pixels)"},
      {"txtsep", &svg_txtsep, false, 0, "String \"txtsep\" must be followed by text separation"},
      {"legup", &svg_legup, true, 0, "String \"legup\" must be followed by legend up-shift"},
      {"extra", nullptr, false, 0, nullptr},
      {"fontsize", &svg_fontsize, false, 0, "String \"fontsize\" must be followed by font size"},
      {"italics", nullptr, false, 0, nullptr},
      {"bitalics", nullptr, false, 0, nullptr},
      {"tfontsize", &svg_taxfontsize, false, 0, "String \"tfontsize\" must be followed by font size"},
      {"bfontsize", &svg_fontsize, false, 0, "String \"bfontsize\" must be followed by font size"},
      {"penwidth", &svg_penwidth, false, 1, "String \"penwidth\" must be followed by font thickness"},
      {"caption", nullptr, false, 0, nullptr},
  };
  ExportOptions o;
  for (;;) {
    const int c = gtnb();
    if (c == ';' || c == EOF) {
      if (c == ';') ungtch();
      return o;
    }
    ungtch();
    const std::string word = option_word();
    const Option* found = nullptr;
    for (const Option& option : options)
      if (!word.empty() && std::string_view(option.name).starts_with(word)) {
        found = &option;
        break;
      }
    if (!found) errmsg("Unrecognized option for \"ttag\":", word.empty() ? std::string(charvert(gtch())) : word);
    const std::string_view name = found->name;
    if (found->setting) {
      *found->setting = option_number(found->sign, found->least, found->message);
      if (name == "fontsize") svg_taxfontsize = svg_fontsize;
    } else if (name == "colors") {
      o.colours = true;
    } else if (name == "xysave") {
      if (!output_hooks.macros_on()) errmsg("This option is valid only when macros are enabled");
      o.xysave = output_hooks.svg_target();
    } else if (name == "rotate") {
      o.rotate = true;
    } else if (name == "italics") {
      o.italics = true;
    } else if (name == "bitalics") {
      o.bitalics = true;
    } else if (name == "extra") {
      const char* message = "Syntax error in \"ttag&+\": use \"extra x,y\"";
      o.extra_x = option_number(false, 0, message);
      if (gtnb() != ',') errmsg(message);
      o.extra_y = option_number(false, 0, message);
    } else {
      const std::string text = text_to_semicolon();
      if (text.size() >= 1000) errmsg("Legend too long (max.=1000 characters)");
      o.caption = text;
    }
  }
}

// The next character of the input, left there.
int peek_char() {
  const int c = gtch();
  if (c != EOF) ungtch();
  return c;
}

// Text for the picture up to ";" (one leading blank skipped) with its
// escapes: "&N" the character of code N (codes that are no byte are left
// out), "&" before anything else itself, ".," a semicolon.
std::string do_quote_for_SVG() {
  std::string text;
  int c = gtch();
  if (c == ' ') c = gtch();
  while (c != ';' && c != EOF) {
    if (c == '&' && std::isdigit(peek_char())) {
      long code = 0;
      while (std::isdigit(peek_char())) {
        code = std::min(code * 10 + (gtch() - '0'), 1000L);
      }
      if (code > 0 && code < 256) text += static_cast<char>(code);
    } else if (c == '.' && peek_char() == ',') {
      gtch();
      text += ';';
    } else {
      text += static_cast<char>(c);
    }
    c = gtch();
  }
  if (c == ';') ungtch();
  return text;
}

// A colour in parentheses, as in tags: "(" up to its ")" included.
std::string get_svg_plus_color_code() {
  if (!gotc('(')) errmsg("Indicate color in parentheses (as for tags)");
  std::string code = "(";
  for (;;) {
    const int c = gtch();
    if (c == ';' || c == EOF) {
      if (c == ';') ungtch();
      errmsg("Indicate color in parentheses (as for tags)");
    }
    code += static_cast<char>(c);
    if (code.size() - 1 >= 255) errmsg("Color code too long (max. 255 characters)");
    if (c == ')') return code;
  }
}

// A coordinate of an addition: with macros on any number of the macro
// language, else a decimal number. The end of the command is refused first:
// a macro number would take the ";" and read the next command as the rest.
double coordinate() {
  const int c = peep();
  const char* const missing = "Expected coordinates (x,y) for \"ttag&+\"";
  if (c == ';' || c == EOF) errmsg(missing);
  if (output_hooks.macros_on()) return output_hooks.macro_number();
  if (c != '-' && c != '.' && !std::isdigit(c)) errmsg(missing);
  return gtdouble_signed();
}

// A pixel position written as an integer.
int pixel(double v) { return std::isfinite(v) ? static_cast<int>(std::clamp(v, -1e9, 1e9)) : 0; }

// "&+ text X Y [(R,G,B,S:W)] text": the text in a group of its own.
void add_svg_text() {
  const double x = coordinate(), y = coordinate();
  TagPen pen;
  pen.thickness = svg_fontsize;
  pen.length = 2;
  if (peep() == '(') {
    pen = tag_pen(get_svg_plus_color_code().c_str());
    if (pen.thickness < 0) pen.thickness = svg_fontsize;
    if (pen.length < 0) pen.length = 2;
  }
  const std::string raw = do_quote_for_SVG();
  if (raw.size() >= 1024) errmsg("Text to write too long (max. 1024)");
  const int width = pixel(pen.length), size = pen.thickness;
  global_SVG_label_shift = 0;
  put(fmt("</g>\n<g stroke-width=\"%i\" stroke=\"black\" font-family=\"Verdana\" font-size=\"%i\">\n", width, size));
  // Placed as a branch text whose branch is as thick as the branch font is large.
  int ty = pixel(y) + svg_txtsep / 2 - svg_legup - svg_fontsize;
  for (const TextLine& line : text_lines(raw, true)) {
    const int r = line.coloured ? line.r : pen.r, g = line.coloured ? line.g : pen.g,
              b = line.coloured ? line.b : pen.b;
    const int stroke = line.coloured && line.pen >= 0 ? line.pen : width;
    put(fmt(
        "<text filter=\"url(#solid)\" x=\"%i\" y=\"%i\" stroke-width=\"%i\" style=\"stroke:rgb(%i,%i,%i)\">%s</text>\n",
        pixel(x), ty, stroke, r, g, b, svg_escape(line.text)));
    ty += svg_txtsep;
  }
}

// "&+ line X1 Y1 X2 Y2 (colour)".
void add_svg_line() {
  const double x1 = coordinate(), y1 = coordinate(), x2 = coordinate(), y2 = coordinate();
  const TagPen pen = tag_pen(get_svg_plus_color_code().c_str());
  const int width = pen.thickness > 0 ? pen.thickness : svg_thickness;
  put(fmt("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"  stroke=\"rgb(%i,%i,%i)\"%s stroke-width=\"%i\"/>\n",
          x1, y1, x2, y2, pen.r, pen.g, pen.b, pen.dashed ? " style=\"stroke-dasharray:5 3\"" : "", width));
}

// "&+ rect X1 Y1 X2 Y2 (pen) [(fill)]": a fill "(R,G,B[,O])" with red -1
// leaves the box empty; O is the fill's opacity in percent.
void add_svg_rect() {
  const double x1 = coordinate(), y1 = coordinate(), x2 = coordinate(), y2 = coordinate();
  const TagPen pen = tag_pen(get_svg_plus_color_code().c_str());
  int fill[4] = {-1, 0, 0, -1};
  if (peep() == '(') {
    const std::string code = get_svg_plus_color_code();
    int v[4] = {0, 0, 0, -1};
    const int n = std::sscanf(code.c_str() + 1, "%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]);
    fill[0] = n >= 3 ? v[0] : 0;
    fill[1] = n >= 3 ? std::clamp(v[1], 0, 255) : 0;
    fill[2] = n >= 3 ? std::clamp(v[2], 0, 255) : 0;
    fill[3] = n >= 4 ? v[3] : -1;
    if (fill[0] != -1) fill[0] = std::clamp(fill[0], 0, 255);
  }
  std::string text = fmt("<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" style=\"", std::min(x1, x2),
                         std::min(y1, y2), std::fabs(x2 - x1), std::fabs(y2 - y1));
  text +=
      fill[0] == -1 ? std::string("fill:none;stroke:") : fmt("fill:rgb(%i,%i,%i);stroke:", fill[0], fill[1], fill[2]);
  text += fmt("rgb(%i,%i,%i);stroke-width:%.2f", pen.r, pen.g, pen.b,
              static_cast<double>(pen.thickness > 0 ? pen.thickness : svg_thickness));
  if (pen.dashed) text += ";stroke-dasharray:5 3";
  text += "\"";
  if (fill[0] != -1 && fill[3] >= 0) text += fmt(" fill-opacity=\"%.3f\" ", fill[3] / 100.0);
  text += " />\n";
  put(text);
}

}  // namespace

void add_text_to_tags_as_svg() {
  static const char* const words[] = {"write", "line", "text", "rect"};
  const std::string word = option_word();
  const char* found = nullptr;
  for (const char* w : words)
    if (!word.empty() && std::string_view(w).starts_with(word)) {
      found = w;
      break;
    }
  if (!found) errmsg("Expected option (\"write\", \"line\" , \"text\", \"rect\")");
  const std::string_view name = found;
  if (name == "write") {
    const std::string text = do_quote_for_SVG();
    put(valid_utf8(text) ? text : display_utf8(text.c_str()));
  } else if (name == "text") {
    add_svg_text();
  } else if (name == "line") {
    add_svg_line();
  } else {
    add_svg_rect();
  }
  svg_file.flush();
}

void save_tags_as_svg() {
  if (!txtdatin) errmsg("No tree-tags defined!");
  if (peep() == '+') {
    gtnb();
    if (!svg_file.is_open())
      errmsg("To use \"ttag &+\" you must have saved coordinates\n(with xysave) in a previous call to \"ttag &\"");
    add_text_to_tags_as_svg();
    return;
  }
  // A picture left open for additions is completed first.
  if (svg_file.is_open()) {
    put("</g>\n</svg>\n");
    svg_file.finish_or_refuse();
  }
  if (peep() == ';' || !rdfilename()) return;
  const std::string name = cmdname;
  global_SVG_label_shift = svg_user_shift_plot = svg_as_colors = 0;
  const ExportOptions o = read_export_options();
  svg_as_colors = o.colours;
  if (!svg_file.open(name, "SVG file")) errmsg("Cannot open file", name);
  TagPicture picture(o.colours);
  Keep<bool> multiline_widths(exporting_multiline, false);
  picture.lay_out();
  picture.move(SVG_xmargin_left, SVG_xmargin_top);
  if (o.xysave >= 0) output_hooks.store_svg_coordinates(o.xysave, picture.xs(), picture.ys());
  int width, height;
  picture.canvas(o.extra_x, o.extra_y, &width, &height);
  const std::string transform = o.rotate ? fmt(" transform=\"translate(0,%i) rotate(-90,0,0)\"", width) : "";
  put("<?xml version=\"1.0\"?>\n");
  put(fmt("<svg width=\"%i\" height=\"%i\" xmlns=\"http://www.w3.org/2000/svg\">\n", o.rotate ? height : width,
          o.rotate ? width : height));
  put(fmt("<g stroke-width=\"%i\" stroke=\"black\" font-family=\"Verdana\"%s font-size=\"%i\"%s>\n", svg_thickness,
          o.italics ? " font-style=\"italic\"" : "", svg_taxfontsize, transform));
  if (!o.caption.empty())
    put(fmt("<text x=\"%i\" y=\"%i\" stroke-width=\"%i\">%s</text>\n", 10, height - o.extra_y - SVG_xmargin_bottom - 15,
            svg_penwidth, svg_escape(o.caption)));
  picture.write_branches();
  if (o.colours)
    put("<defs>\n    <filter x=\"0\" y=\"0\" width=\"1\" height=\"1\" id=\"solid\">\n      <feFlood "
        "flood-color=\"white\"/>\n      <feComposite in=\"SourceGraphic\"/>\n    </filter>\n  </defs>\n");
  else
    put("<defs>\n    <filter x=\"0\" y=\"0.0\" width=\"1\" height=\"1.0\" id=\"solid\">\n      <feFlood "
        "flood-color=\"white\"/>\n      <feComposite in=\"SourceGraphic\"/>\n    </filter>\n  </defs>\n");
  picture.write_names();
  put(
      fmt("</g>\n<g stroke-width=\"%i\" stroke=\"black\" font-family=\"Verdana\" font-style=\"%s\" "
          "font-size=\"%i\"%s>\n",
          svg_thickness, o.bitalics ? "italic" : "regular", svg_fontsize, transform));
  picture.write_tags();
  if (o.xysave >= 0) {
    // Left open for additions until the next ttags & or quit completes it.
    svg_file.flush();
    return;
  }
  put("</g>\n</svg>\n");
  svg_file.finish_or_refuse();
}

int close_tags_as_svg() {
  if (!svg_file.is_open()) return 0;
  put("</g>\n</svg>\n");
  return svg_file.finish() ? 0 : -1;
}
