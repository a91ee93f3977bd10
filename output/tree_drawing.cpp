// Text drawing of trees: one row per terminal, branches drawn with the box
// characters of code page 437 (or plain characters after lintrees), the label
// of each node written on the branch that leads to it. Also the small services
// that go with it: node labels, clade sizes, removal of internal nodes, the
// child order of the drawing, zoom requests and taxon names for output.
#include <algorithm>
#include <cctype>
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
#include "trees/trees.h"

char** nodmsg = nullptr;
// The node labels in force when the data set was laid out; a command that
// points nodmsg at labels of its own gives them back when it is abandoned.
char** default_nodmsg = nullptr;
void record_nodmsg_defaults() { default_nodmsg = nodmsg; }
void reset_nodmsg() {
  if (default_nodmsg) nodmsg = default_nodmsg;
}
DrawingArrays drawing_arrays;  // the per-node arrays of tree drawings and whether tree tags are stored
int *xpos = nullptr, *ypos = nullptr;
double* avgtermvals = nullptr;
int largest_node = 0, imat = 0;
char treetitle[256] = "";
int heavy_first = 0, dotruesymtrees = 0, preview_trees = 1;
char start_zooming[64] = "";
int new_line_for_tags = 0, max_multline_tag_width = 0;

Keep<char**> keep_nodmsg(char** labels) { return Keep<char**>(nodmsg, labels); }

TreeFormatOutput tree_format_output() { return {multitag_position, heavy_first, win_display_state_names}; }

void set_tree_format_output(const TreeFormatOutput& s) {
  multitag_position = std::clamp(s.multitag_position, 0, 3);
  heavy_first = s.heavy_first > 0 ? 1 : 0;
  win_display_state_names = std::max(s.win_display_state_names, -1);
}
void set_tree_title(const char* text) { std::snprintf(treetitle, sizeof treetitle, "%s", text ? text : ""); }
void set_tree_previews(int on) { preview_trees = on; }
Keep<int> keep_preview_trees(int on) { return Keep<int>(preview_trees, on); }
void set_new_line_for_tags(int on) { new_line_for_tags = on; }
Keep<int> keep_new_line_for_tags(int on) { return Keep<int>(new_line_for_tags, on); }

namespace {

// The eight glyph roles of a drawing. Box glyphs are marked as box
// characters in the drawing's text (DrawnText); plain glyphs are text.
struct Glyphs {
  DrawnText vert;     // the vertical line
  DrawnText mid;      // a middle child; also the start node's connector
  DrawnText last;     // a last child
  DrawnText first;    // a first child
  DrawnText meet;     // the parent's branch meets the vertical line
  DrawnText arm;      // one character of an arm
  DrawnText last_on;  // a last child on its parent's connector row
  DrawnText mid_on;   // a middle child on its parent's connector row
};

Glyphs glyph_set(const char* const (&g)[8], bool box) {
  auto one = [box](const char* glyph) { return box ? DrawnText::boxes(glyph) : DrawnText() + glyph; };
  return {one(g[0]), one(g[1]), one(g[2]), one(g[3]), one(g[4]), one(g[5]), one(g[6]), one(g[7])};
}

const Glyphs& glyphs() {
  static const Glyphs box = glyph_set({"\xB3", "\xC3", "\xC0", "\xDA", "\xB4", "\xC4", "\xC1", "\xC5"}, true);
  static const Glyphs plain = glyph_set({"|", "|", "`", ",", "|", "-", "-", "+"}, false);
  return linux_trees ? plain : box;
}

const char* label_of(int v) { return nodmsg && nodmsg[v] ? nodmsg[v] : ""; }

// The lines of a label: pieces between backslashes; trailing pieces that are
// empty or blank do not count as lines.
std::vector<std::string_view> label_lines(const char* s) {
  std::vector<std::string_view> lines;
  std::string_view text(s ? s : "");
  size_t at = 0;
  for (;;) {
    const size_t end = text.find('\\', at);
    lines.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  while (lines.size() > 1 && lines.back().find_first_not_of(' ') == std::string_view::npos) lines.pop_back();
  return lines;
}

int limited_width(size_t width) {
  if (max_multline_tag_width > 0 && width > static_cast<size_t>(max_multline_tag_width)) return max_multline_tag_width;
  return static_cast<int>(width);
}

// Whether node v is present in the parent array.
bool present_in(const int* tree, int v) {
  if (v < 0 || v >= tree[nt]) return false;
  return v >= nt || tree[v] != 0;
}

// Sends a finished row to the output; long rows go out in pieces, which the
// output layer joins into one line.
void emit_row(DrawnText& row) {
  constexpr size_t PIECE = 1024;
  size_t at = 0;
  while (row.size() - at > PIECE) {
    // A piece ends before a character of a name, never inside one.
    size_t n = PIECE;
    for (int back = 0;
         back < 3 && (static_cast<unsigned char>(row.bytes()[at + n]) & 0xC0) == 0x80 && !row.marks()[at + n]; ++back)
      --n;
    joinem(row.part(at, n));
    at += n;
  }
  joinem(row.part(at, row.size() - at));
  row.clear();
}

// One drawing: the layout of the tree from its start node and the row printers.
class TreeDrawing {
 public:
  TreeDrawing(const int* tree, int start) : tree_(tree), start_(start), g_(glyphs()) {}

  // Layout steps: child order, shrinks, rows, connector rows, columns.
  void lay_out() {
    largest_node = tree_[nt];
    mksis(tree_);
    rotabra(tree_);
    for (int i = 0; i < largest_node && i < nodz; ++i) lineof[i] = 0;
    order_heavy_first(largest_node);
    find_shrunk_nodes();
    imat = 0;
    calculatelineofs(start_);
    rows_ = imat;
    set_connector_rows();
    for (int c = 0; c < nt; ++c) drawat[c] = -1;
    drawat[0] = start_;
    taxnum[0] = start_;
  }

  int rows() const { return rows_; }

  // Plain (asymmetric) drawing of row r.
  void plain_row(int r) {
    DrawnText out;
    for (int col = 0;; ++col) {
      const int d = column_node(col);
      if (d < 0) {
        out += blank_cell(col);
        continue;
      }
      enter_column(col, d, r);
      if (r < doat[d]) {
        out += above_cell(d, r, false) + fill(col);
        continue;
      }
      out += connector_glyph(d, r);
      out += arm(d);
      out += label_of(d);
      drawat[col] = sibling(d);
      if (is_leaf(d)) {
        out += row_end(d);
        emit(out);
        return;
      }
    }
  }

  // Symmetric drawing of row r: a connector line, then a terminal line.
  void symmetric_row(int r) {
    DrawnText out;
    for (int col = 0;; ++col) {
      const int d = column_node(col);
      if (d < 0) {
        out += blank_cell(col);
        continue;
      }
      enter_column(col, d, r);
      if (is_leaf(d) && doat[d] == r) {
        // The terminal's own glyph waits for the terminal line; here only
        // the parent's vertical line, if any, passes.
        const int p = parent(d);
        if (d == start_)
          out += g_.mid;
        else if (lef[p] != d)
          out += doat[p] == r ? g_.meet : g_.vert;
        out += " \n";
        break;
      }
      if (r < doat[d]) {
        out += above_cell(d, r, false) + fill(col);
        continue;
      }
      out += connector_glyph(d, r);
      out += arm(d);
      out += label_of(d);
      drawat[col] = sibling(d);
    }
    emit(out);
    for (int col = 0;; ++col) {
      const int d = column_node(col);
      if (d < 0) {
        out += blank_cell(col);
        continue;
      }
      if (is_leaf(d) && doat[d] == r) {
        if (d == start_)
          out += g_.mid;
        else if (lef[parent(d)] == d)
          out += g_.first;
        else
          out += sibling(d) >= 0 ? g_.mid : g_.last;
        out += arm(d);
        out += label_of(d);
        drawat[col] = sibling(d);
        out += row_end(d);
        emit(out);
        return;
      }
      if (r < doat[d]) {
        out += above_cell(d, r, true) + fill(col);
        continue;
      }
      out += blank_cell(col);
    }
  }

  // Drawing with labels of several lines (backslashes break a label).
  void multiline_rows() {
    const int count = largest_node;
    lines_.assign(count, {});
    width_.assign(count, 0);
    printed_.assign(count, 0);
    lastrow_.assign(count, 0);
    for (int v = 0; v < count; ++v) {
      if (!present_in(tree_, v)) continue;
      lines_[v] = label_lines(label_of(v));
      if (lines_[v].size() == 1 && lines_[v][0].empty()) lines_[v].clear();
      size_t widest = 0;
      // Labels (state names, tags) are as wide as the columns they take.
      for (auto line : lines_[v]) widest = std::max(widest, text_width(line));
      width_[v] = limited_width(widest);
    }
    set_last_rows();
    for (int r = 0; r < rows_; ++r) multiline_row(r);
  }

 private:
  const int* tree_;
  int start_;
  const Glyphs& g_;
  int rows_ = 0;
  // Multi-line labels: the lines of each node's label, its width, the lines
  // printed so far, and the last row of each node's clade.
  std::vector<std::vector<std::string_view>> lines_;
  std::vector<int> width_, printed_, lastrow_;

  bool narrow() const { return narrow_tree != 0; }
  int parent(int v) const { return v == start_ ? -1 : tree_[v]; }
  int sibling(int v) const { return v == start_ ? -1 : sis[v]; }
  bool is_shrunk(int v) const { return v > nt && shrinkthenod && shrinkthenod[v] >= 0; }
  bool is_leaf(int v) const { return v < nt || is_shrunk(v); }

  int column_node(int col) const {
    if (col >= nt) myerr("\n\n\aCannot print message for node %i", col);
    return drawat[col];
  }

  // Bookkeeping when a row reaches a column: the message node passes to the
  // node at the first row of its clade, whose first child takes the next column.
  void enter_column(int col, int d, int r) {
    if (r != lineof[d]) return;
    taxnum[col] = d;
    if (!is_leaf(d) && col + 1 < nt) {
      drawat[col + 1] = lef[d];
      taxnum[col + 1] = lef[d];
    }
  }

  std::string blanks(int n) const { return std::string(static_cast<size_t>(n), ' '); }

  // Blanks as wide as the label of the column's message node.
  std::string fill(int col) const {
    const int m = taxnum[col];
    if (m < 0 || m >= largest_node) myerr("\n\n\aCannot print message for node %i", m);
    return blanks(static_cast<int>(text_width(label_of(m))));
  }

  std::string blank_cell(int col) const { return blanks(narrow() ? 1 : 3) + fill(col); }

  // The cell of a node on a row above its connector row; on the terminal line
  // of a symmetric drawing the meeting glyph becomes a plain vertical line.
  DrawnText above_cell(int d, int r, bool terminal_line) const {
    const int p = parent(d);
    const DrawnText* glyph;
    if (d != start_ && doat[p] == r)
      glyph = terminal_line ? &g_.vert : &g_.meet;
    else if (d == start_ || (lef[p] == d && r < doat[p]))
      glyph = nullptr;
    else
      glyph = &g_.vert;
    if (!glyph) return DrawnText() + blanks(narrow() ? 1 : 3);
    return narrow() ? *glyph : *glyph + "  ";
  }

  const DrawnText& connector_glyph(int d, int r) const {
    if (d == start_) return g_.mid;
    const int p = parent(d);
    if (lef[p] == d) return g_.first;
    if (sis[d] >= 0) return doat[p] == r ? g_.mid_on : g_.mid;
    return doat[p] == r ? g_.last_on : g_.last;
  }

  DrawnText arm(int d) const {
    if (!narrow()) return g_.arm + g_.arm;
    return is_leaf(d) ? g_.arm : DrawnText();
  }

  // What ends a row: the terminal's name, or the marker and name of a shrunk clade.
  DrawnText row_end(int d) const {
    if (d < nt) return DrawnText() + " " + taxname_out(d) + "\n";
    return g_.arm + g_.arm + ">>> " + tshrink[shrinkthenod[d]].name + "\n";
  }

  // Rows go out whole, with interrupts held off in between.
  void emit(DrawnText& out) const {
    hold_breaks(false);
    emit_row(out);
    hold_breaks(true);
  }

  void find_shrunk_nodes() { mark_shrunk_nodes(largest_node, taxnum); }

  void set_connector_rows() {
    for (int t = 0; t < nt; ++t) doat[t] = lineof[t];
    std::vector<int> list(static_cast<size_t>(nodz) + 1);
    const int n = mklist(list.data(), tree_, nt, nt);
    for (int i = n - 1; i >= 0; --i) {
      const int v = list[i];
      if (is_shrunk(v) && v != nt) {
        doat[v] = lineof[v];
        continue;
      }
      int first = lef[v], last = lef[v];
      if (first < 0) {
        doat[v] = lineof[v];
        continue;
      }
      while (sis[last] >= 0) last = sis[last];
      doat[v] = (doat[first] + doat[last] + 1) / 2;
    }
  }

  void set_last_rows() {
    std::vector<int> list(static_cast<size_t>(nodz) + 1);
    const int n = mklist(list.data(), tree_, 0, start_);
    for (int i = n - 1; i >= 0; --i) {
      const int v = list[i];
      if (is_leaf(v) || lef[v] < 0) {
        lastrow_[v] = lineof[v];
        continue;
      }
      int last = lef[v];
      while (sis[last] >= 0) last = sis[last];
      lastrow_[v] = lastrow_[last];
    }
  }

  // --- labels of several lines ---

  bool has_label(int v) const { return !lines_[v].empty(); }
  bool label_done(int v) const { return printed_[v] >= static_cast<int>(lines_[v].size()); }

  // The next line of a node's label: the first filled with arm characters
  // up to the label's width, later ones with blanks; blanks once it is done.
  DrawnText next_label_line(int v) {
    if (label_done(v)) {
      printed_[v] = static_cast<int>(lines_[v].size());
      return DrawnText() + blanks(width_[v]);
    }
    std::string_view line = lines_[v][printed_[v]];
    line = line.substr(0, column_prefix(line, static_cast<size_t>(width_[v])));
    DrawnText out = DrawnText() + line;
    const int missing = width_[v] - static_cast<int>(text_width(line));
    if (printed_[v]++ == 0) {
      for (int i = 0; i < missing; ++i) out += g_.arm;
      if (v < nt && missing == 0) out += g_.arm;
    } else {
      out += blanks(missing);
    }
    return out;
  }

  void multiline_row(int r) {
    DrawnText out;
    for (int text_line = 0;; ++text_line) {
      int col = 0;
      for (;; ++col) {
        const int d = column_node(col);
        if (d < 0) {
          out += blanks(3);
          continue;
        }
        if (text_line == 0) enter_column(col, d, r);
        if (r < doat[d]) {
          // Above the node's connector: the meeting glyph only on the first
          // line of the parent's connector row.
          out += above_cell(d, r, text_line > 0) + blanks(width_[d]);
          continue;
        }
        const bool connector = r == doat[d] && text_line == 0;
        if (connector) {
          out += connector_glyph(d, r);
          out += g_.arm;
          out += g_.arm;
        } else {
          const int p = parent(d);
          if (d == start_ || sis[d] < 0)
            out += " ";
          else if (lef[p] == d && doat[p] == r && text_line == 0)
            out += g_.meet;
          else
            out += g_.vert;
          out += "  ";
        }
        if (has_label(d))
          out += next_label_line(d);
        else
          out += blanks(width_[d]);
        if (is_leaf(d) && doat[d] == r) break;
      }
      const int leaf = drawat[col];
      if (text_line == 0) {
        out += row_end(leaf);
      } else {
        out += " \n";
      }
      emit(out);
      // The row repeats while labels of the terminal or of the clades it
      // completes have lines left.
      bool more = false;
      for (int c = 0; c <= col; ++c) {
        const int v = drawat[c];
        if (v >= 0 && lastrow_[v] == r && !label_done(v)) more = true;
      }
      if (more) continue;
      for (int c = 0; c <= col; ++c) {
        const int v = drawat[c];
        if (v >= 0 && lastrow_[v] == r) drawat[c] = sibling(v);
      }
      return;
    }
  }
};

// Common entry of both drawings: the tag store, the viewer and the zoom.
// Returns the start node, or -1 when the tree was taken (result in *result).
int drawing_start(const int* tree, int node, int* result) {
  if (multvaltree(tree)) {
    *result = 1;
    return -1;
  }
  if (preview_trees) {
    const int shown = output_hooks.box_tree_viewer(tree, node, 0);
    if (shown != 2) {
      *result = shown;
      return -1;
    }
  }
  if (*start_zooming) {
    const int zoom = get_initial_zoom(0, tree);
    if (zoom >= 0) node = zoom;
  }
  return node;
}

void drawing_title() {
  hold_breaks(true);
  newln();
  spewem(treetitle);
}

void drawing_end() {
  if (breakable) {
    hold_breaks(false);
    intrupt(1);
  }
}

}  // namespace

int drawtree(const int* tree, int node) {
  if (new_line_for_tags) return alt_drawtree(tree, node);
  int result = 1;
  const int start = drawing_start(tree, node, &result);
  if (start < 0) return result;
  drawing_title();
  TreeDrawing drawing(tree, start);
  drawing.lay_out();
  for (int r = 0; r < drawing.rows(); ++r) {
    if (dotruesymtrees)
      drawing.symmetric_row(r);
    else
      drawing.plain_row(r);
  }
  drawing_end();
  return 1;
}

int alt_drawtree(const int* tree, int node) {
  int result = 1;
  const int start = drawing_start(tree, node, &result);
  if (start < 0) return result;
  drawing_title();
  TreeDrawing drawing(tree, start);
  drawing.lay_out();
  drawing.multiline_rows();
  drawing_end();
  return 1;
}

void calculatelineofs(int node) {
  std::vector<int> stack(1, node);
  std::vector<int> children;
  while (!stack.empty()) {
    const int v = stack.back();
    stack.pop_back();
    lineof[v] = imat;
    if (v < nt) {
      ++imat;
      continue;
    }
    if (v != nt && shrinkthenod && shrinkthenod[v] >= 0) {
      int leftmost = v;
      while (leftmost >= nt && lef[leftmost] >= 0) leftmost = lef[leftmost];
      lineof[leftmost] = imat++;
      continue;
    }
    children.clear();
    for (int c = lef[v]; c >= 0; c = sis[c]) children.push_back(c);
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
}

void calculate_rows(int nodes, int node) {
  largest_node = nodes;
  imat = 0;
  calculatelineofs(node);
}

void rotabra(const int* tree) {
  const int count = tree[nt];
  for (int t = 0; t < nt; ++t) taxnum[t] = 1;
  for (int v = nt; v < count; ++v) taxnum[v] = 0;
  for (int t = 0; t < nt; ++t) {
    if (!tree[t]) continue;
    for (int v = tree[t];; v = tree[v]) {
      ++taxnum[v];
      if (v == nt) break;
    }
  }
  std::vector<int> children;
  for (int v = nt; v < count; ++v) {
    children.clear();
    for (int c = lef[v]; c >= 0; c = sis[c]) children.push_back(c);
    if (children.size() < 2) continue;
    std::stable_sort(children.begin(), children.end(), [](int a, int b) { return taxnum[a] < taxnum[b]; });
    lef[v] = children[0];
    for (size_t i = 0; i + 1 < children.size(); ++i) sis[children[i]] = children[i + 1];
    sis[children.back()] = -1;
  }
}

void drawing_child_order(const int* tree) {
  mksis(tree);
  rotabra(tree);
  order_heavy_first(tree[nt]);
}

void order_heavy_first(int count) {
  if (!heavy_first) return;
  for (int v = nt; v < count; ++v) {
    const int first = lef[v];
    if (first < 0 || sis[first] < 0 || sis[sis[first]] < 0) continue;
    int before = first;  // the child before the next-to-last one
    int candidate = sis[first];
    while (sis[sis[candidate]] >= 0) {
      before = candidate;
      candidate = sis[candidate];
    }
    if (taxnum[candidate] <= taxnum[first]) continue;
    sis[before] = sis[candidate];
    sis[candidate] = first;
    lef[v] = candidate;
  }
}

int get_initial_zoom(int from_window, const int* tree) {
  const std::string request = start_zooming;
  if (request.empty()) return nt;
  if (std::isdigit(static_cast<unsigned char>(request[0]))) {
    const long v = std::strtol(request.c_str(), nullptr, 10);
    return v < nodz && present_in(tree, static_cast<int>(v)) ? static_cast<int>(v) : -1;
  }
  const int count = tree[nt];
  int found = -1;
  bool stopped = false;
  {
    // A question from the window is asked as if no menu were running.
    const Keep<char> menu_state = keep_menuing(from_window ? 0 : menuing);
    // Offers candidates in node order: prefix matches first, then (with typo
    // tolerance) near matches that the user accepts; -1 from the question stops.
    auto search = [&](int from, int to, const char* kind, auto name_of) {
      for (int v = from; v < to && found < 0; ++v) {
        const char* name = name_of(v);
        if (name && *name && !namediff(request.c_str(), name)) found = v;
      }
      if (found >= 0 || !admit_typos) return;
      for (int v = from; v < to && found < 0 && !stopped; ++v) {
        const char* name = name_of(v);
        if (!name || !*name) continue;
        const int answer = needwunsch_typo(request.c_str(), name, kind);
        if (answer > 0) found = v;
        if (answer < 0) stopped = true;
      }
    };
    search(0, count, "Group",
           [&](int v) -> const char* { return v != nt && present_in(tree, v) ? label_of(v) : nullptr; });
    if (found < 0 && !stopped)
      search(0, nt, "Taxon",
             [&](int t) -> const char* { return present_in(tree, t) && taxname ? taxname[t] : nullptr; });
  }
  if (found >= 0) return found;
  if (from_window) {
    MsgBox_OK(nullptr, "Zooming",
              fmt("No group is labeled \"%s\" in\ncurrent tree; showing whole tree", request).c_str());
  } else {
    joinem(
        fmt("N.B.: a zoom to branch labeled \"%s\" requested, but no\n      such branch exists; showing whole tree\n",
            request));
  }
  return -1;
}

void tplotmem() {
  if (!nodmsg) return;
  for (int i = 0; i < nodz; ++i)
    if (nodmsg[i]) nodmsg[i][0] = 0;
}

int have_line_breaks(const char* text) { return text && std::strchr(text, '\\') ? 1 : 0; }

int is_multiline(const char* s) { return have_line_breaks(s); }

MultilineRow multiline_row(int below, const int* last_terminal_y, int lines, int line_height, int gap) {
  const int step = line_height + gap, block = lines * step;
  MultilineRow row{below, 0, step};
  if (multitag_position == 1) {
    // Above the branch: clear of the last terminal's line, then the block.
    if (last_terminal_y && row.at < *last_terminal_y + line_height) row.at = *last_terminal_y + step;
    row.at += block;
  } else if (multitag_position == 2) {
    row.reserved = block;
  } else {
    row.at += block / 2;
    row.reserved = block / 2;
  }
  return row;
}

int height_of_msg(const char* s) { return static_cast<int>(label_lines(s).size()); }

int max_msg_len(const char* s) {
  size_t widest = 0;
  for (auto line : label_lines(s)) widest = std::max(widest, text_width(line));
  return limited_width(widest);
}

void reset_output_records() { drawing_arrays = DrawingArrays{}; }
