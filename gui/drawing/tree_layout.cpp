// Layout of the window's tree drawings: the vertical order of terminals
// (clade sizes, heavy-first rule, shrunk clades), the y of every node, the x
// of the main window's cladograms and the label-fitted branches of box trees.
#include "gui/drawing/tree_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "io/io.h"
#include "output/diagnostics.h"
#include "output/output.h"
#include "trees/trees.h"

DrawingVariables drawing_variables;
void (*score_relaid_tree)() = nullptr;

void reset_drawing_variables() { drawing_variables = DrawingVariables{}; }

namespace {

DrawingVariables& dv = drawing_variables;

// Entries of the internal-node lists of the last layout.
int doat_count = 0, nodlist_count = 0;

bool in_tree(const int* tree, int n) { return n == nt || (n < tree[nt] && tree[n] != 0); }

bool is_shrunk(int n) { return allow_shrinkings == 1 && n > nt && shrinkthenod && shrinkthenod[n] >= 0; }
bool is_hidden(int n) { return allow_shrinkings == 1 && shrinkthenod && shrinkthenod[n] == -2; }

// The terminal reached by following first children down from n.
int first_terminal(int n) {
  while (n >= nt && lef[n] >= 0) n = lef[n];
  return n;
}

// The children of n in list order.
std::vector<int> children_of(int n) {
  std::vector<int> out;
  for (int c = lef[n]; c >= 0; c = sis[c]) out.push_back(c);
  return out;
}

// Sorts the child list of n by increasing taxnum: walking from the front, the
// first later child smaller than the current one moves in front of it and
// becomes the current one; equal sizes keep their order. lineof holds the
// previous sibling of each child meanwhile.
void sort_children(int n) {
  int prev = -1;
  for (int c = lef[n]; c >= 0; c = sis[c]) {
    lineof[c] = prev;
    prev = c;
  }
  int cur = lef[n];
  while (cur >= 0) {
    int smaller = -1;
    for (int c = sis[cur]; c >= 0; c = sis[c])
      if (taxnum[c] < taxnum[cur]) {
        smaller = c;
        break;
      }
    if (smaller < 0) {
      cur = sis[cur];
      continue;
    }
    // Unlink smaller...
    const int before = lineof[smaller], after = sis[smaller];
    sis[before] = after;
    if (after >= 0) lineof[after] = before;
    // ...and put it in front of cur.
    const int front = lineof[cur];
    if (front < 0)
      lef[n] = smaller;
    else
      sis[front] = smaller;
    lineof[smaller] = front;
    sis[smaller] = cur;
    lineof[cur] = smaller;
    cur = smaller;
  }
}

// Whether every terminal of the clade of n is in the taxon set.
bool clade_within(int n, const uint32_t* taxa) {
  std::vector<int> stack(1, n);
  while (!stack.empty()) {
    const int v = stack.back();
    stack.pop_back();
    if (v < nt) {
      if (!(taxa[v / 32] & (1u << (v % 32)))) return false;
      continue;
    }
    for (int c = lef[v]; c >= 0; c = sis[c]) stack.push_back(c);
  }
  return true;
}

void hide_clade(int n) {
  std::vector<int> stack(1, n);
  while (!stack.empty()) {
    const int v = stack.back();
    stack.pop_back();
    shrinkthenod[v] = -2;
    htulist[v] = 0;
    if (v >= nt)
      for (int c = lef[v]; c >= 0; c = sis[c]) stack.push_back(c);
  }
}

// The clades drawn shrunk: shrinkthenod of every node (-1 whole, k shrunk as
// record k, -2 hidden inside a shrunk clade), and htulist 1 on the nodes
// whose clade is a defined shrinking shown expanded.
void find_shrunk_clades(int count) {
  if (!shrinkthenod) return;
  for (int n = 0; n < nodz; ++n) shrinkthenod[n] = -1;
  if (allow_shrinkings != 1 || !tshrink || nodz <= 0) return;
  int defined = 0;
  for (int n = 0; n < nodz; ++n) htulist[n] = 0;
  for (int j = 0; j < nt; ++j)
    if (tshrink[j].defined) ++defined;
  if (!defined) return;
  for (int n = nt; n < count; ++n) {
    if (shrinkthenod[n] == -2) continue;
    for (int j = 0; j < nt; ++j) {
      const CladeShrink& s = tshrink[j];
      if (!s.defined || s.count != taxnum[n] || std::fabs(s.mean - avgtermvals[n]) > 1.0 || !clade_within(n, s.taxa))
        continue;
      if (s.shown) {
        hide_clade(n);
        shrinkthenod[n] = j;
        break;
      }
      htulist[n] = 1;
    }
  }
}

// y of the nodes when labels of several lines are drawn: a pass from the
// root that keeps the lowest y used so far; every node's text block takes
// room above it (placement 1), below it (2) or around it (3).
struct MultilinePlacer {
  int t, g;
  int nowaty = 0;
  int last_terminal = -1;  // the terminal drawn last above the clade being placed

  int lines_of(int n) const {
    const char* label = nodmsg ? nodmsg[n] : nullptr;
    return std::max(1, label && *label ? height_of_msg(label) : 1);
  }

  void shift_clade(int n, int by) {
    std::vector<int> stack(1, n);
    while (!stack.empty()) {
      const int v = stack.back();
      stack.pop_back();
      ypos[v] += by;
      if (v >= nt && !is_shrunk(v))
        for (int c = lef[v]; c >= 0; c = sis[c]) stack.push_back(c);
    }
  }

  void place(int n) {
    const MultilineRow row =
        multiline_row(nowaty, last_terminal >= 0 ? &ypos[last_terminal] : nullptr, lines_of(n), t, g);
    const int a = row.at;
    if (n < nt || is_shrunk(n)) {
      ypos[n] = a;
      if (n >= nt) ypos[first_terminal(n)] = a;
      last_terminal = n < nt ? n : first_terminal(n);
    } else {
      nowaty = a;
      const std::vector<int> kids = children_of(n);
      for (int c : kids) place(c);
      const int first = ypos[kids.front()], last = ypos[kids.back()];
      ypos[n] = first + (last - first) / 2;
      if (ypos[n] < a) shift_clade(n, a - ypos[n]);
    }
    nowaty = std::max(nowaty, row.next(ypos[n]));
  }
};

// 1 when the labels of the nodes of tree do not all have the same number of lines.
int is_multiline_tree(const int* tree) {
  if (!nodmsg) return 0;
  int lines = -1;
  for (int n = 0; n < tree[nt]; ++n) {
    if (!in_tree(tree, n) || is_hidden(n)) continue;
    const int h = nodmsg[n] && *nodmsg[n] ? height_of_msg(nodmsg[n]) : 1;
    if (lines >= 0 && h != lines) return 1;
    lines = h;
  }
  return 0;
}

// Length of the name drawn after node n in a box tree: the taxon name of a
// terminal, the shrinking's name of a shrunk clade, else 20.
int name_length(int n) {
  if (n < nt) return taxname && taxname[n] ? static_cast<int>(std::strlen(taxname[n])) : 0;
  if (is_shrunk(n) && tshrink[shrinkthenod[n]].name)
    return static_cast<int>(std::strlen(tshrink[shrinkthenod[n]].name));
  return 20;
}

const char* label_of(int n) { return nodmsg && nodmsg[n] ? nodmsg[n] : ""; }

}  // namespace

void gtk_rotabra(const int* tree) {
  doat_count = mkoptlist(doat, tree);
  const int count = tree[nt];
  for (int n = nt; n < count; ++n) {
    taxnum[n] = 0;
    avgtermvals[n] = 0;
  }
  for (int t = 0; t < nt; ++t) {
    taxnum[t] = 1;
    if (!tree[t]) continue;
    avgtermvals[t] = t;
    ++taxnum[tree[t]];
    avgtermvals[tree[t]] += t;
  }
  // Children before parents: the breadth-first list backwards, root excluded.
  for (int i = doat_count - 1; i >= 1; --i) {
    const int n = doat[i];
    taxnum[tree[n]] += taxnum[n];
    avgtermvals[tree[n]] += avgtermvals[n];
  }
  for (int n = nt; n < count; ++n) {
    if (taxnum[n]) avgtermvals[n] /= taxnum[n];
    sort_children(n);
  }
}

int win_calctree(const int* tree, int top, int mode, TreeCanvas& canvas) {
  if (mode == 1 && score_relaid_tree) score_relaid_tree();
  dv.recalctree = 0;
  const int count = tree[nt];
  canvas.tree = tree;
  canvas.root = top;
  if (mode != 2) gtk_rotabra(tree);
  for (int n = 0; n < count; ++n) lineof[n] = 0;
  order_heavy_first(count);
  dv.expanded_shrink_marks = htulist;
  if (mode != 2) find_shrunk_clades(count);
  calculate_rows(count, top);
  nodlist_count = mklist(nodlist, tree, nt, top);
  int m = 32700;
  for (int n = 0; n < count; ++n) m = std::min(m, lineof[n]);
  dv.tree_maxy = 0;
  dv.truly_multiline_tree = 0;
  const bool fitted = dv.fit_tree_to_screen == 1 && dv.treeboxing == 1;
  if (!fitted && multitag_position != 0 && is_multiline_tree(tree)) {
    dv.truly_multiline_tree = 1;
    MultilinePlacer placer{dv.text_height, dv.xline_sep};
    placer.place(top);
    for (int n = 0; n < count; ++n)
      if (in_tree(tree, n) && !is_hidden(n)) dv.tree_maxy = std::max(dv.tree_maxy, ypos[n]);
  } else {
    if (fitted) {
      const int h = canvas.height - 2 * dv.tree_orgy - (dv.now_zooming_in ? 0 : dv.text_height);
      // A window that has not set its compression yet draws at the plain spacing.
      dv.fbspan = dv.fitting_factor > 0 ? h / dv.fitting_factor * dv.bspan / 15 : dv.bspan;
      for (int t = 0; t < nt; ++t) ypos[t] = static_cast<int>((lineof[t] - m) * dv.fbspan);
    } else {
      for (int t = 0; t < nt; ++t) ypos[t] = (lineof[t] - m) * dv.bspan;
    }
    for (int t = 0; t < nt; ++t)
      if (in_tree(tree, t) && !is_hidden(t)) dv.tree_maxy = std::max(dv.tree_maxy, ypos[t]);
    for (int i = nodlist_count - 1; i >= 0; --i) {
      const int n = nodlist[i];
      if (is_shrunk(n)) {
        ypos[n] = ypos[first_terminal(n)];
      } else if (n > nt && is_hidden(n)) {
        continue;
      } else {
        int last = lef[n];
        while (last >= 0 && sis[last] >= 0) last = sis[last];
        if (last < 0) continue;
        ypos[n] = (ypos[lef[n]] + ypos[last]) / 2;
      }
      dv.tree_maxy = std::max(dv.tree_maxy, ypos[n]);
    }
  }
  if (dv.treeboxing == 1) return 1;
  // Main window: every node bleng to the right of its parent.
  for (int n = 0; n < count; ++n) {
    if (n == top || !in_tree(tree, n)) {
      xpos[n] = 0;
      continue;
    }
    int depth = 0;
    for (int v = n; v != top && v != nt && depth <= count; v = tree[v]) ++depth;
    xpos[n] = dv.bleng * depth;
    dv.tree_maxx = std::max(dv.tree_maxx, xpos[n]);
  }
  for (int n = 0; n < count; ++n) {
    xpos[n] += dv.tree_orgx;
    ypos[n] += dv.tree_orgy;
  }
  return 1;
}

int minbranchlen(const char* label) {
  std::string text = label ? label : "";
  const bool coded = dv.do_color_map == 2;
  if (coded) {
    const size_t close = text.find(')');
    const size_t colon = text.find(':');
    if (!text.empty() && text[0] == '(' && colon != std::string::npos &&
        (close == std::string::npos || colon < close)) {
      size_t end = colon + 1;
      while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.')) ++end;
      const double length = std::atof(text.substr(colon + 1, end - colon - 1).c_str());
      return static_cast<int>(length * dv.bleng);
    }
    const size_t slash = text.find('/');
    text = slash == std::string::npos ? std::string() : text.substr(slash + 1);
  }
  if (dv.fit_tree_to_screen == 1 && dv.treeboxing == 1) return static_cast<int>(dv.bleng * dv.fitwidthfact + 0.5);
  if (have_line_breaks(text.c_str())) {
    double widest = dv.bleng;
    size_t from = 0;
    while (from <= text.size()) {
      size_t to = text.find('\\', from);
      if (to == std::string::npos) to = text.size();
      std::string line = text.substr(from, to - from);
      if (coded && !line.empty() && line[0] == '{') {
        const size_t brace = line.find('}');
        if (brace != std::string::npos) line = line.substr(brace);
      }
      size_t chars = line.size();
      if (dv.truly_multiline_tree == 1 && max_multline_tag_width != 0)
        chars = std::min(chars, static_cast<size_t>(max_multline_tag_width));
      widest = std::max(widest, (static_cast<double>(chars) + 1) * dv.fontWidth);
      from = to + 1;
    }
    return static_cast<int>(widest);
  }
  const int width = static_cast<int>(static_cast<double>(text.size()) * dv.fontWidth * dv.treelabelfact);
  return std::max(width, dv.bleng);
}

void calculate_box_tree(int a, int b, TreeCanvas& canvas) {
  const int* tree = canvas.tree;
  if (!tree) return;
  const int count = tree[nt];
  for (int n = count - 1; n >= 0; --n)
    if (in_tree(tree, n)) branchlen[n] = minbranchlen(label_of(n));
  const bool keep_x = dv.skip_x_calculations == 1;
  if (!keep_x) {
    // The root's label must fit left of the root.
    dv.tree_orgx = std::max(dv.tree_orgx, minbranchlen(label_of(nt)));
    xpos[nt] = 0;
    const int internal = mkoptlist(doat, tree);
    for (int i = 1; i < internal; ++i) xpos[doat[i]] = branchlen[doat[i]] + xpos[tree[doat[i]]];
    for (int t = 0; t < nt; ++t)
      if (tree[t]) xpos[t] = branchlen[t] + xpos[tree[t]];
  }
  int rightmost = -1, maxy = 0;
  for (int n = count - 1; n >= 0; --n) {
    if (!keep_x) xpos[n] += a;
    ypos[n] += b;
    if (!in_tree(tree, n) || is_hidden(n)) continue;
    if (dv.align_taxa != 1 && (rightmost < 0 || xpos[n] > xpos[rightmost])) rightmost = n;
    maxy = std::max(maxy, ypos[n]);
  }
  if (keep_x) {
    dv.skip_x_calculations = 0;
    return;
  }
  int width = 0;
  if (dv.align_taxa != 1) {
    const int length = rightmost >= 0 ? name_length(rightmost) : 0;
    width = (rightmost >= 0 ? xpos[rightmost] : 0) + 20 + length * dv.tfont_size * 3 / 4;
  } else {
    // Terminal names in one column, right of the farthest terminal.
    int x = 0, length = 0;
    auto named = [&](int n) { return in_tree(tree, n) && !is_hidden(n) && (n < nt || is_shrunk(n)); };
    for (int n = 0; n < count; ++n)
      if (named(n)) {
        x = std::max(x, xpos[n]);
        length = std::max(length, name_length(n));
      }
    for (int n = 0; n < count; ++n)
      if (named(n)) xpos[n] = x;
    width = x + 20 + length * dv.tfont_size * 3 / 4;
  }
  canvas.boxwidth = width;
  canvas.boxheight = maxy + 2 * dv.tfont_size;
  dv.skip_x_calculations = 0;
}

void movetree(int dx, int dy) {
  if (dv.treeboxing == 0) {
    if (dv.tree_orgy + dy > 20) dy = 20 - dv.tree_orgy;
    if (dv.tree_orgy + dy < -dv.tree_maxy) dy = 0;
    if (dv.tree_orgx + dx > 20) dx = 20 - dv.tree_orgx;
    if (dv.tree_orgx + dx < -dv.tree_maxx) dx = 0;
  }
  for (int n = 0; n < nodz; ++n) {
    xpos[n] += dx;
    ypos[n] += dy;
  }
  dv.tree_orgx += dx;
  dv.tree_orgy += dy;
}

void set_orgy() { dv.tree_orgy = dv.display_treetitle == 1 ? dv.text_height * 5 / 2 : dv.text_height * 3 / 2; }
