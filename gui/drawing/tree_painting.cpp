// Painting of laid-out trees: white background, title, branches (with the
// pens of colour codes), terminal names, shrink labels, node labels of box
// trees, node numbers, marks, and the legend of the colour codes. The same
// code paints the window's drawing areas and SVG files.
#include "gui/drawing/tree_painting.h"

#include <cairo-svg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "gui/drawing/drawing_text.h"
#include "gui/drawing/landmark_diagrams.h"
#include "io/io.h"
#include "output/diagnostics.h"
#include "output/output.h"
#include "trees/trees.h"

// Indexed by the character code of a one-character label code, so '2' and 'A' each have a pen. The
// widths are copies of bthick, which makes initialize_color_map necessary after a change of
// thickness or of UserColor.
TreePen ColorCode[256];
TreePen ColorAmbig;
TreePen User_RGB_Color;
int UserSVGColor[3] = {0, 0, 0};
// One-shot request for the terminal-name font size: set it just before a gtkTextOut call, which
// reads and clears it.
int isforterm = 0;
void (*landmark_painter)(cairo_t* cr) = nullptr;

namespace {

DrawingVariables& dv = drawing_variables;

const char* label_of(int n) { return nodmsg && nodmsg[n] ? nodmsg[n] : ""; }

// tree[nt] holds the number of nodes, not a parent, so nt is accepted before its entry could be
// read as one. Elsewhere a parent of 0 means the node is absent from this tree.
bool in_tree(const int* tree, int n) { return n == nt || (n < tree[nt] && tree[n] != 0); }
bool is_hidden(int n) { return allow_shrinkings == 1 && shrinkthenod && shrinkthenod[n] == -2; }
// A value of 0 or more is an index into tshrink, where shrink_labels finds the name of the clade.
bool is_shrunk(int n) { return allow_shrinkings == 1 && n > nt && shrinkthenod && shrinkthenod[n] >= 0; }

// The code of a label: the text before its first '/', or all of it.
std::string code_of(const std::string& label) {
  const size_t slash = label.find('/');
  return slash == std::string::npos ? label : label.substr(0, slash);
}

// The pen of the branch of node n under colour codes; from_label tells a
// pen whose width was written in the label.
TreePen branch_pen(int n, bool& from_label) {
  from_label = false;
  const std::string label = label_of(n);
  const std::string code = code_of(label);
  if (code.empty()) return ColorAmbig;
  if (code.size() == 1) return ColorCode[static_cast<unsigned char>(code[0])];
  if (code[0] == '(') {
    set_user_rgb_color(n);
    from_label = true;
    return CreatePen(User_RGB_Color, static_cast<int>(user_bthick), UserColor[12][0], UserColor[12][1],
                     UserColor[12][2]);
  }
  return ColorAmbig;
}

// The entry of UserColor in which the texts of node n are drawn under colour codes.
int text_color_entry(int n) {
  const std::string label = label_of(n);
  const bool slash = label.find('/') != std::string::npos;
  const std::string code = code_of(label);
  if (code.empty()) return 10;
  if (code.size() == 1) {
    const char c = code[0];
    if (c >= '0' && c <= '9') return c - '0';
    switch (c) {
      case 'A':
        return 0;
      case 'C':
        return 1;
      case 'G':
        return 2;
      case 'T':
        return 3;
      case '-':
        return 4;
      case '(':
        if (!slash) return 11;
        set_user_rgb_color(n);
        return 12;
      default:
        return 11;
    }
  }
  if (code[0] == '(') {
    set_user_rgb_color(n);
    return 12;
  }
  return 10;
}

void set_user_color(cairo_t* cr, int entry) {
  SetTextColor(cr, UserColor[entry][0], UserColor[entry][1], UserColor[entry][2]);
}

// Reads a colour tag "{red,green,blue[,width]}" at the start of text into
// UserSVGColor; the position after its closing brace (0: no tag).
size_t read_color_tag(const std::string& text) {
  if (text.empty() || text[0] != '{') return 0;
  const size_t close = text.find('}');
  if (close == std::string::npos) return 0;
  int rgb[3] = {0, 0, 0};
  const char* p = text.c_str() + 1;
  for (int& v : rgb) {
    char* end = nullptr;
    v = std::clamp(static_cast<int>(std::strtol(p, &end, 10)), 0, 255);
    p = end;
    if (*p == ',') ++p;
  }
  std::copy(rgb, rgb + 3, UserSVGColor);
  return close + 1;
}

// Splits at backslashes and keeps empty pieces, so the result has at least one line even for empty
// text, and a trailing backslash adds an empty last line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    const size_t to = text.find('\\', from);
    out.push_back(text.substr(from, to == std::string::npos ? std::string::npos : to - from));
    if (to == std::string::npos) return out;
    from = to + 1;
  }
}

// The limit counts bytes and applies only to layouts with multi-line labels; a limit of 0 or less
// leaves the line whole.
std::string cut_line(const std::string& line) {
  if (dv.truly_multiline_tree == 1 && max_multline_tag_width > 0)
    return line.substr(0, static_cast<size_t>(max_multline_tag_width));
  return line;
}

// Draws one laid-out tree from the shared xpos and ypos. The canvas must have a tree, since the
// constructor reads the node count from tree[nt], and any relayout has to be finished before the
// methods run.
struct Painter {
  cairo_t* cr;
  TreeCanvas& canvas;
  const int* tree;
  int count;
  std::vector<int> forks;

  Painter(cairo_t* c, TreeCanvas& w) : cr(c), canvas(w), tree(w.tree), count(w.tree[nt]) {
    // Counts the children of each node. nt is left out because its entry is the node count, which
    // as an index would lie one past the end of this vector.
    forks.assign(static_cast<size_t>(count), 0);
    for (int n = 0; n < count; ++n)
      if (n != nt && in_tree(tree, n)) ++forks[static_cast<size_t>(tree[n])];
  }

  bool zoomed_out(int n) const { return dv.now_zooming_in && ypos[n] > dv.zooming_height; }
  // A node drawn with its branch and texts.
  bool shown(int n) const { return in_tree(tree, n) && !is_hidden(n) && !zoomed_out(n); }

  void branches() {
    for (int n = count - 1; n >= 0; --n) {
      // A node below the zoom limit is still drawn when its parent is above it, so the connector
      // runs on to the edge of the picture. The root tests come before tree[n] is used as a
      // parent, since tree[nt] is a count.
      if (zoomed_out(n) && (n == canvas.root || n == nt || zoomed_out(tree[n]))) continue;
      if (!in_tree(tree, n) || is_hidden(n)) continue;
      if (n == canvas.root || n == nt) {
        // The root has no parent line to reach, so it gets a stub of 20 pixels to its left.
        paint_branch(n, xpos[n], ypos[n], xpos[n] - 20, ypos[n], cr);
        continue;
      }
      const int p = tree[n];
      paint_branch(n, xpos[n], ypos[n], xpos[p] + dv.branch_slant, ypos[n], cr);
      // With more than two children and no slant, the vertical parts lie on one line and cover
      // each other, so they take the parent's pen; otherwise the colour would depend on which
      // child was painted last. With up to two children, or with a slant, each connector takes its
      // child's pen.
      if (forks[static_cast<size_t>(p)] <= 2 || dv.branch_slant != 0)
        paint_branch(n, xpos[p] + dv.branch_slant, ypos[n], xpos[p], ypos[p], cr);
      else
        paint_branch(p, xpos[p], ypos[n], xpos[p], ypos[p], cr);
    }
  }

  void terminal_names() {
    for (int t = nt - 1; t >= 0; --t) {
      if (!shown(t)) continue;
      if (dv.do_color_map == 2) set_user_color(cr, text_color_entry(t));
      const std::string name = taxname && taxname[t] ? gimetrunc(taxname[t]) : "";
      // In the landmark viewer a name starts right of its node's box.
      const int right = 1 + (canvas.landmarks ? landmark_name_clearance(t) : 0);
      if (dv.skip_taxon_names != 1 && !name.empty()) {
        isforterm = 1;
        gtkTextOut(xpos[t] + right + dv.taxname_shift, ypos[t] + 3 + dv.taxname_shifty, name.c_str(), cr,
                   dv.fit_tree_to_screen == 1);
      }
      // gtkTextOut returns to black only when it has drawn something. If the name was empty or
      // skipped, the colour set above would otherwise remain for later drawing.
      SetTextColor(cr, 0, 0, 0);
    }
  }

  void shrink_labels() {
    if (allow_shrinkings != 1) return;
    for (int n = count - 1; n > nt; --n) {
      if (!in_tree(tree, n) || zoomed_out(n)) continue;
      std::string text;
      int dx = 0, dy = 0;
      // A shrunk clade is labelled like a terminal, with the terminal font and offsets; an
      // expanded one only gets a small "<" in the node font.
      if (is_shrunk(n)) {
        text = std::string(">>> ") + tshrink[shrinkthenod[n]].name;
        dx = dv.taxname_shift;
        dy = dv.taxname_shifty;
        isforterm = 1;
      } else if (dv.expanded_shrink_marks && dv.expanded_shrink_marks[n] == 1) {
        text = "<";
      } else {
        continue;
      }
      if (dv.do_color_map == 2) set_user_color(cr, text_color_entry(n));
      gtkTextOut(xpos[n] + 4 + dx, ypos[n] + dv.text_height / 3 + dy - 1, text.c_str(), cr, 0);
      SetTextColor(cr, 0, 0, 0);
    }
  }

  void node_labels() {
    const bool coloured = dv.do_color_map == 2;
    // Colour mode 3 ends here without drawing node labels.
    if (!coloured && dv.do_color_map != 0 && dv.do_color_map != 1 && dv.do_color_map != 4) return;
    for (int n = count - 1; n >= 0; --n) {
      if (!shown(n)) continue;
      const std::string label = label_of(n);
      if (label.empty()) continue;
      std::string text = label;
      int entry = -1;  // colour of the first line (-1: black)
      if (coloured) {
        const size_t slash = label.find('/');
        // Under colour codes only the part after '/' is text: "2/Clade" draws "Clade" in entry 2,
        // while a plain "2" colours the branch and draws nothing here.
        if (slash == std::string::npos) continue;
        text = label.substr(slash + 1);
        if (text.empty()) continue;
        entry = text_color_entry(n);
      }
      const int root = n == nt || n == canvas.root;
      // The root has no parent line to start from, so its label starts at the left end of its own
      // branch, found from branchlen.
      const int anchor = root                         ? xpos[n] - branchlen[n] + 5
                         : dv.tree_tags_at_nodes == 1 ? xpos[n] - 5
                                                      : xpos[tree[n]] + 5;
      int base = ypos[n] + dv.addtoybeg - 7;
      const int lines = static_cast<int>(lines_of(text).size());
      if (dv.truly_multiline_tree == 1) {
        // Position 1 puts the whole block above the branch, 2 below it, and 3 centres it. With
        // three lines, text_height 18 and no extra separation or offset, the base is 54 pixels
        // above the node for 1 and 27 above it for 3.
        if (multitag_position == 1)
          base = ypos[n] + dv.addtoybeg - (dv.xline_sep + dv.text_height) * lines;
        else if (multitag_position == 2)
          base = static_cast<int>(ypos[n] + dv.addtoybeg + dv.bthick);
        else if (multitag_position == 3)
          base = ypos[n] + dv.addtoybeg - (dv.xline_sep + dv.text_height) * lines / 2;
      }
      // With text_height 18 this adds 12, so a label outside multi-line layouts, with no vertical
      // offset, ends up at ypos + 5.
      const int y0 = base + 2 * dv.text_height / 3;
      if (lines == 1) {
        std::string line = text;
        // The first call stores the colour and tells whether there is a tag, the second gives its
        // length. The tag is removed before cut_line so that it does not use up the allowed width.
        if (coloured && read_color_tag(line)) {
          line = line.substr(read_color_tag(line));
          SetTextColor(cr, UserSVGColor[0], UserSVGColor[1], UserSVGColor[2]);
        } else if (entry >= 0) {
          set_user_color(cr, entry);
        }
        gtkTextOut(anchor + dv.node_label_shift + 2, y0, cut_line(line).c_str(), cr, 1);
        continue;
      }
      int y = y0;
      const int step = dv.truly_multiline_tree == 1 ? dv.xline_sep + dv.text_height
                                                    : static_cast<int>(dv.bthick + dv.text_height + 2);
      bool first = true;
      for (std::string line : lines_of(text)) {
        if (coloured && read_color_tag(line)) {
          line = line.substr(read_color_tag(line));
          SetTextColor(cr, UserSVGColor[0], UserSVGColor[1], UserSVGColor[2]);
        } else if (first && entry >= 0) {
          set_user_color(cr, entry);
        }
        gtkTextOut(anchor + dv.node_label_shift, y, cut_line(line).c_str(), cr, 1);
        y += step;
        first = false;
      }
    }
  }

  void node_numbers() {
    for (int n = count - 1; n >= 0; --n) {
      if (!shown(n)) continue;
      const std::string number = std::to_string(n);
      if (n == nt || n == canvas.root)
        gtkTextOut(xpos[n] - 18, ypos[n] + 5, number.c_str(), cr, 1);
      else
        gtkTextOut(xpos[tree[n]] + 5, ypos[n] + 5, number.c_str(), cr, 1);
    }
  }

  void square(int n, double r, double g) {
    cairo_set_source_rgb(cr, r, g, 0);
    cairo_rectangle(cr, xpos[n] - 5, ypos[n] - 5, 11, 11);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
  }

  void marks() {
    if (!dv.HaveMarkedNodz || !MarkedNod) return;
    for (int n = 0; n < count; ++n)
      if (MarkedNod[n] == 1 && in_tree(tree, n) && !is_hidden(n)) square(n, 0.8, 0);
    // In a node-picking window that is not picking taxonomic groups, only the red squares of mark
    // 1 are drawn, not the green ones of mark 2.
    if (dv.selective_boxtree && !dv.selecting_taxonomic_groups) return;
    for (int n = 0; n < count; ++n)
      if (MarkedNod[n] == 2 && shown(n)) square(n, 0, 0.8);
  }
};

// The state names of the legend rows; "" ends the list early.
std::string legend_text(int i) {
  const int c = win_display_state_names;
  if (c < 0 || c >= nc) return fmt("state %i", i);
  if (statenames && statenames[c] && statenames[c][i]) return statenames[c][i];
  if (charcodes && (charcodes[c].datatype & 2)) {
    static const char* const dna[] = {"A (Adenine)", "G (Guanine)", "C (Cytosine)", "T (Thymine)", "Gap"};
    return dna[i];
  }
  return fmt("state %i", i);
}

// The names of the taxonomic groups painted in colour i, joined by "/".
std::string taxonomy_color_names(int i) {
  std::string text;
  if (!listofstatecodes || !taxonomy_names) return text;
  for (int k = 0; k < numofstatecodes[i]; ++k) {
    const char* name = taxonomy_names[listofstatecodes[i][k]];
    if (!name || !*name) continue;
    if (!text.empty()) text += "/";
    text += name;
  }
  if (text.size() > 3999) text.resize(3999);
  return text;
}

// The rows of the legend: one per state of the character shown.
int legend_rows() {
  const int c = win_display_state_names;
  // Ten is the upper limit because colorReference takes the row pens from ColorCode['0'] to
  // ColorCode['9'].
  int rows = 10;
  if (c >= 0 && c < nc && charcodes) {
    rows = std::min(rows, charcodes[c].numstates);
    const bool named = statenames && statenames[c];
    // Without state names the rows come from the built-in list in legend_text, which has five
    // entries; more rows would read past its end.
    if (!named && (charcodes[c].datatype & 2)) rows = std::min(rows, 5);
  }
  return rows;
}

// The node of the box tree with the smallest positive x.
int leftmost_positive(const int* tree) {
  int best = -1;
  for (int n = 0; n < tree[nt]; ++n)
    if (in_tree(tree, n) && xpos[n] > 0 && (best < 0 || xpos[n] < xpos[best])) best = n;
  return best;
}

// Shifts every node so that this one is back at x. After a change of width factor the box tree has
// new x coordinates, and this keeps the drawing from sliding sideways; a negative node means there
// was no anchor.
void keep_anchor(int node, int x) {
  if (node < 0) return;
  const int dx = x - xpos[node];
  for (int n = 0; n < nodz; ++n) xpos[n] += dx;
}

int first_terminal(int n) {
  while (n >= nt && lef[n] >= 0) n = lef[n];
  return n;
}

void vertical_relayout(TreeCanvas& canvas) {
  const int* tree = canvas.tree;
  int top = -1;
  // The terminal at the top must be found before win_calctree overwrites ypos. Terminals at -10, 5
  // and 19 give the one at 5, the first still in view, and the last step moves that terminal to y
  // 0 in the new layout.
  if (dv.tree_orgy < 20) {
    // Negative y count as larger than any positive one.
    auto key = [](int y) { return y < 0 ? static_cast<long>(y) + (1L << 40) : static_cast<long>(y); };
    for (int t = 0; t < nt; ++t)
      if (in_tree(tree, t) && !is_hidden(t) && (top < 0 || key(ypos[t]) < key(ypos[top]))) top = t;
  }
  win_calctree(tree, nt, 2, canvas);
  // Set again before each calculate_box_tree, since it holds for the next call only; a vertical
  // change must leave the x coordinates alone.
  dv.skip_x_calculations = 1;
  calculate_box_tree(dv.tree_orgx, dv.tree_orgy, canvas);
  if (canvas.request_size) canvas.request_size(dv.tree_maxx + 95, dv.tree_maxy + 85);
  if (dv.tree_orgy < 20 && top >= 0) movetree(0, -ypos[top]);
}

void fitted_relayout(TreeCanvas& canvas) {
  if (dv.now_zooming_in) dv.tree_orgy = 0;
  win_calctree(canvas.tree, nt, 2, canvas);
  dv.skip_x_calculations = 1;
  if (dv.now_zooming_in) {
    calculate_box_tree(0, 0, canvas);
    // Brings the first terminal of the zoomed clade near the top edge, at y 12 for a text height
    // of 18, whatever its place in the whole tree.
    movetree(0, 2 * dv.text_height / 3 - ypos[first_terminal(dv.now_zooming_in)]);
  } else {
    calculate_box_tree(0, 40, canvas);
  }
}

// Runs inside paintTree, before the Painter is built, so the same painting already shows the new
// positions and thickness.
void carry_out_key(TreeCanvas& canvas) {
  const unsigned key = canvas.pending_key;
  // Cleared before acting, so that one key press changes the drawing once and not again at each
  // repaint.
  canvas.pending_key = 0;
  const bool fitted = dv.fit_tree_to_screen == 1;
  const int* tree = canvas.tree;
  switch (key) {
    case '/':
      ++dv.node_label_shift;
      break;
    case '\\':
      --dv.node_label_shift;
      break;
    case key_KP_Add:
      ++dv.taxname_shift;
      break;
    case key_KP_Subtract:
      --dv.taxname_shift;
      break;
    case key_F1:
    case key_F2:
      if (key == key_F1 && dv.bthick > 2) dv.bthick -= 1;
      if (key == key_F2 && dv.bthick < 15) dv.bthick += 1;
      // The pens hold their own width, so under colour codes they must be rebuilt to follow the
      // new bthick.
      if (dv.do_color_map == 2) initialize_color_map();
      break;
    case key_F3:
    case key_F4:
      if (!fitted) {
        dv.bleng = key == key_F3 ? std::max(1, dv.bleng - 1) : dv.bleng + 1;
        calculate_box_tree(dv.tree_orgx, 0, canvas);
      } else {
        // The leftmost node with a positive x is remembered before the new layout and put back
        // afterwards, so the tree stretches or shrinks around it.
        const int anchor = leftmost_positive(tree);
        const int x = anchor >= 0 ? xpos[anchor] : 0;
        // The F3 factor is about 1/1.1 and the F4 factor 1.1, so one undoes the other apart from
        // rounding. The lower bound keeps the factor above zero, from which multiplying could not
        // bring it back.
        dv.fitwidthfact =
            key == key_F3 ? std::max(0.0001, dv.fitwidthfact * 9.09090909 / 10) : dv.fitwidthfact * 11 / 10;
        calculate_box_tree(0, 0, canvas);
        keep_anchor(anchor, x);
      }
      break;
    case key_F5:
      if (!fitted) {
        --dv.bspan;
        vertical_relayout(canvas);
      } else {
        dv.fitting_factor *= 1.1;
        fitted_relayout(canvas);
      }
      break;
    case key_F6:
      if (!fitted) {
        ++dv.bspan;
        vertical_relayout(canvas);
      } else if (dv.fitting_factor > 0 && canvas.height / dv.fitting_factor * dv.bspan / 15 <= 50) {
        dv.fitting_factor = dv.fitting_factor * 100 / 110;
        fitted_relayout(canvas);
      }
      break;
    case key_F11:
      if (dv.addtoybeg > -100000) --dv.addtoybeg;
      break;
    case key_F12:
      if (dv.addtoybeg < 100000) ++dv.addtoybeg;
      if (canvas.request_size) canvas.request_size(canvas.boxwidth, canvas.boxheight + dv.addtoybeg);
      break;
    default:
      break;
  }
}

}  // namespace

TreePen CreatePen(TreePen& pen, int width, int red, int green, int blue) {
  pen.on = 1;
  pen.width = width;
  pen.red = red;
  pen.green = green;
  pen.blue = blue;
  return pen;
}

void initialize_color_map() {
  const int width = static_cast<int>(dv.bthick);
  // All 256 pens start black, so a one-character code without an entry of its own still draws a
  // visible branch.
  for (TreePen& pen : ColorCode) CreatePen(pen, width, 0, 0, 0);
  auto set = [&](char code, int entry) {
    CreatePen(ColorCode[static_cast<unsigned char>(code)], width, UserColor[entry][0], UserColor[entry][1],
              UserColor[entry][2]);
  };
  for (int d = 0; d <= 9; ++d) set(static_cast<char>('0' + d), d);
  set('A', 0);
  set('C', 1);
  set('G', 2);
  set('T', 3);
  set('-', 4);
  CreatePen(ColorAmbig, width, UserColor[10][0], UserColor[10][1], UserColor[10][2]);
}

// Takes colours in 0..255 but returns the previous ones in cairo's 0..1 range. The result must
// therefore not be passed back to this function; callers restore it with cairo_set_source_rgb and
// cairo_set_line_width.
TreePen selectStyle(cairo_t* cr, TreePen pen) {
  TreePen previous;
  previous.width = cairo_get_line_width(cr);
  double r = 0, g = 0, b = 0, a = 1;
  if (cairo_pattern_get_rgba(cairo_get_source(cr), &r, &g, &b, &a) == CAIRO_STATUS_SUCCESS) {
    previous.red = r;
    previous.green = g;
    previous.blue = b;
  }
  cairo_set_source_rgb(cr, pen.red / 255, pen.green / 255, pen.blue / 255);
  cairo_set_line_width(cr, pen.width);
  return previous;
}

void SetTextColor(cairo_t* cr, int red, int green, int blue) {
  cairo_set_source_rgb(cr, red / 255.0, green / 255.0, blue / 255.0);
}

void gtkTextOut(int x, int y, const char* text, cairo_t* cr, int boxed) {
  // The flag is read and cleared before the test for empty text; otherwise an empty name would
  // pass the terminal font on to the next, unrelated text.
  const int size = isforterm ? dv.tfont_size : dv.font_size;
  isforterm = 0;
  if (!text || !*text) return;
  if (boxed) {
    const DrawingTextExtents ext = drawing_text_extents(cr, text, size);
    // Painting the white box replaces the source, so a reference keeps the text colour alive until
    // it is set again; the destroy call below releases that reference.
    cairo_pattern_t* colour = cairo_pattern_reference(cairo_get_source(cr));
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, x, y - ext.height - 2, ext.width + 2, ext.height + 2);
    cairo_stroke_preserve(cr);
    cairo_fill(cr);
    cairo_set_source(cr, colour);
    cairo_pattern_destroy(colour);
  }
  show_drawing_text(cr, x, y - 1, text, size);
  // Each text that is drawn leaves the source black, so a colour has to be set anew before the
  // next one.
  cairo_set_source_rgb(cr, 0, 0, 0);
}

void paint_branch(int node, int x1, int y1, int x2, int y2, cairo_t* cr) {
  const bool coded = dv.do_color_map == 2;
  TreePen previous;
  bool from_label = false;
  if (coded) previous = selectStyle(cr, branch_pen(node, from_label));
  // Horizontal parts are lengthened at x2, the parent's end, to fill the corner with the vertical
  // line. With thickness 4 an end at 100 moves to 98 in a window and to 99 in SVG; below thickness
  // 2 the SVG end stays put.
  if (y1 == y2) {
    const double w = from_label ? user_bthick : dv.bthick;
    if (!dv.is_for_SVG)
      x2 = static_cast<int>(x2 - w / 2);
    else if (w / 2 >= 1)
      x2 = static_cast<int>(x2 - (w / 2 - 1));
  }
  cairo_move_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
  cairo_stroke(cr);
  if (coded) {
    cairo_set_source_rgb(cr, previous.red, previous.green, previous.blue);
    cairo_set_line_width(cr, previous.width);
  }
}

void colorReference(cairo_t* cr) {
  if (dv.do_color_map != 2 || dv.show_color_codes <= 0) return;
  // Integer arithmetic: a text height of 18 gives rows 21 pixels apart.
  const int h = dv.text_height * 7 / 6;
  const int xs = dv.is_for_SVG ? 500 : 850, xt = dv.is_for_SVG ? 520 : 870;
  const bool taxonomy = displaying_taxonomy != 0;
  // The largest colour number is itself in use, hence the + 1; ten is the limit because the pens
  // are those of the digits.
  const int rows = taxonomy ? std::min(10, max_taxonomic_color + 1) : legend_rows();
  auto stroke = [&](const TreePen& pen, int row) {
    const TreePen previous = selectStyle(cr, pen);
    cairo_move_to(cr, xs, 16 + row * h);
    cairo_line_to(cr, xs + 10, 16 + row * h);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, previous.red, previous.green, previous.blue);
    cairo_set_line_width(cr, previous.width);
  };
  for (int i = 0; i < rows; ++i) stroke(ColorCode['0' + i], i);
  if (!taxonomy) stroke(ColorAmbig, rows);
  for (int i = 0; i < rows; ++i) {
    const std::string text = taxonomy ? taxonomy_color_names(i) : legend_text(i);
    set_user_color(cr, i);
    gtkTextOut(xt, 20 + i * h, text.c_str(), cr, 1);
  }
  if (!taxonomy) {
    set_user_color(cr, 10);
    gtkTextOut(xt, 20 + rows * h, "Ambiguous", cr, 1);
  }
}

void paintTree(cairo_t* cr, TreeCanvas& canvas) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  if (!canvas.tree) return;
  // Comes before the line width is set and the nodes are painted, as the key may change bthick or
  // lay the tree out again.
  if (canvas.pending_key) carry_out_key(canvas);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, dv.bthick);
  if (dv.treeboxing == 1 && dv.display_treetitle == 1 && treetitle[0]) {
    const int y =
        dv.selecting_taxonomic_groups || !canvas.landmarks ? dv.tree_orgy - dv.text_height - 6 : dv.text_height + 9;
    gtkTextOut(dv.selecting_taxonomic_groups ? 400 : dv.text_height, y, treetitle, cr, 0);
  }
  Painter painter(cr, canvas);
  painter.branches();
  painter.terminal_names();
  painter.shrink_labels();
  const bool box = dv.treeboxing == 1;
  if (box && (!dv.selective_boxtree || dv.selecting_taxonomic_groups || dv.label_taxonomic_groups))
    painter.node_labels();
  const bool numbered = !box || dv.selective_boxtree || dv.selecting_taxonomic_groups;
  if (numbered && !nakedtree && !dv.now_editing_tree_tags) painter.node_numbers();
  if (numbered || dv.now_editing_tree_tags) painter.marks();
  if (canvas.landmarks) {
    if (landmark_painter) landmark_painter(cr);
  } else if (dv.do_color_map == 2 && dv.show_color_codes > 0) {
    colorReference(cr);
  }
}

// Returns 1 once the file is in place, 0 when no name was given or writing failed. The canvas
// keeps the tree, root and landmark setting given to it here.
int save_these_labels_as_svg(const int* tree, TreeCanvas& canvas, const std::function<std::string()>& ask_file) {
  const std::string file = autosvg == 1 ? autosvg_file : ask_file ? ask_file() : std::string();
  if (file.empty()) return 0;
  canvas.tree = tree;
  int height = 0;
  // While zooming, the current layout is used as it stands, cut 10 pixels below the zoom limit;
  // otherwise the box tree is laid out afresh, which also sets the box size read below.
  if (dv.now_zooming_in) {
    height = dv.zooming_height + 10;
  } else {
    calculate_box_tree(30, 40, canvas);
    height = canvas.boxheight;
  }
  const int width = canvas.boxwidth;
  // Written beside the target and renamed over it once complete.
  const std::string part = file + ".part";
  cairo_surface_t* surface = cairo_svg_surface_create(part.c_str(), width + SVG_xmargin_left + SVG_xmargin_right,
                                                      height + SVG_xmargin_top + SVG_xmargin_bottom);
  // Makes room for the margins by moving the shared coordinates themselves. The opposite shift
  // after painting must use the same amounts, or the tree would drift with each saved file.
  const auto shift = [](int dx, int dy) {
    if (!dx && !dy) return;
    for (int n = 0; n < nodz; ++n) {
      xpos[n] += dx;
      ypos[n] += dy;
    }
  };
  shift(SVG_xmargin_left, SVG_xmargin_top);
  cairo_t* cr = cairo_create(surface);
  canvas.landmarks = 0;
  canvas.root = nt;
  dv.is_for_SVG = 1;
  paintTree(cr, canvas);
  // The flag is global and changes branch ends and legend positions, so it has to be off again
  // before a window is painted.
  dv.is_for_SVG = 0;
  shift(-SVG_xmargin_left, -SVG_xmargin_top);
  cairo_destroy(cr);
  // Finishing the surface writes out the remaining output, so the status is read after it and
  // before the surface is destroyed. A file that could not be opened shows up here too, because
  // cairo returns a surface in an error state.
  cairo_surface_finish(surface);
  const bool written = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!written || std::rename(part.c_str(), file.c_str()) != 0) {
    std::remove(part.c_str());
    joinem(fmt("Cannot write tree-diagram to SVG file \"%s\"\n", file));
    return 0;
  }
  if (autosvg == 1) joinem(fmt("Wrote tree-diagram to SVG file \"%s\"\n", file));
  return 1;
}
