// Commands tplot and lintrees: drawing the trees in memory as text or writing
// them in parenthetical form, and the settings of tree drawings (layout,
// child order, previews, zoom, SVG margins, the window's tree-format file).
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "output/diagnostics.h"
#include "trees/trees.h"

// Parses the command arguments one character at a time, and either changes settings or walks the
// trees in memory to output them. In tplotcom the forms starting with =, >, <, + or - are settled
// first and return; the * and / flags come next, then the previews and zoom forms, and last a
// scope of trees. The scope becomes one flag per tree, which both the text writer and the drawing
// loop take as their selection. A character read but not used goes back through ungtch, so that
// the next reader starts on it.
int SVG_xmargin_left = 0, SVG_xmargin_top = 0, SVG_xmargin_right = 0, SVG_xmargin_bottom = 0;

namespace {

// tplot = ...; the margins of SVG drawings, by position or by symbol.
void read_svg_margins() {
  // Same order as the characters of symbols below, so one index serves both ways of naming a
  // margin.
  int* margins[4] = {&SVG_xmargin_left, &SVG_xmargin_top, &SVG_xmargin_right, &SVG_xmargin_bottom};
  const std::string symbols = "</>\\";
  int next = 0;
  for (;;) {
    const int c = gtnb();
    if (c == ';' || c == EOF) {
      if (c == ';') ungtch();
      break;
    }
    if (std::isdigit(c)) {
      ungtch();
      // Checked before the store because margins has only slots 0 to 3.
      if (next > 3) errmsg("Too many values for margins", "\nGive at most four: left, top, right and bottom");
      *margins[next++] = gtnu();
      continue;
    }
    const size_t named = symbols.find(static_cast<char>(c));
    if (named == std::string::npos)
      errmsg("Must give numbers (left/top/right/bottom),\nor use symbols <, /, >, and \\ for the same.");
    if (!std::isdigit(peep())) myerr("Symbol \"%c\" must be followed by margin value", c);
    *margins[named] = gtnu();
    next = (static_cast<int>(named) + 1) % 4;
  }
  joinem(fmt("Margins for SVG files are %i/%i/%i/%i (left,top,right,bottom)\n", SVG_xmargin_left, SVG_xmargin_top,
             SVG_xmargin_right, SVG_xmargin_bottom));
}

// tplot > file / tplot < file: the window's tree-format file.
void tree_format_file(int c) {
  if (!rdfilename()) errmsg("Give name of tree-format file (*.tfm)");
  const std::string file = cmdname;
  if (c == '>')
    output_hooks.save_treestory(file.c_str());
  else
    output_hooks.read_treestory(file.c_str());
  gtkGray_menus();
}

// tplot + / tplot -, optionally followed by + or -.
void drawing_layout(int c) {
  dotruesymtrees = c == '+';
  spewem(dotruesymtrees ? "Drawing trees symmetrically" : "Drawing trees asymmetrycally");
  // The second sign is optional; without it heavy_first keeps its value.
  const int order = gtnb();
  if (order == '+' || order == '-') {
    heavy_first = order == '+';
    spewem(heavy_first ? "Drawing second largest clade first" : "Drawing trees with clades increasing in size");
  } else if (order != EOF) {
    ungtch();
  }
}

// tplot :text; the initial zoom of tree displays.
void read_zoom() {
  std::string text;
  int c;
  // Reads on to the end of the command even when the buffer is full; the excess is dropped, not
  // left behind as input.
  while ((c = gtch()) != EOF && c != ';')
    if (text.size() < sizeof(start_zooming) - 1) text += static_cast<char>(c);
  if (c == ';') ungtch();
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
  std::snprintf(start_zooming, sizeof(start_zooming), "%s", text.c_str());
  if (*start_zooming)
    joinem(fmt("Defined initial zoom for tree displays: \"%s\"\n", start_zooming));
  else
    joinem("No initial zoom for tree displays\n");
}

// The subtree of node v, children in node-number order.
void write_parenthetical(const int* tree, int v) {
  joinem("(");
  // Slot nt of a tree holds its node count, not a parent, so the loop passes over it when looking
  // for children of v.
  const int count = tree[nt];
  for (int j = 0; j < count; ++j) {
    if (j == nt || tree[j] != v) continue;
    if (j < nt)
      gimetax(j);
    else
      write_parenthetical(tree, j);
  }
  joinem(")");
}

// A positive flag selects a tree; trees are separated by " *" and the list closes with a
// semicolon.
void write_trees_as_text(const std::vector<signed char>& selected) {
  int count = 0;
  for (auto s : selected) count += s > 0;
  bool first = true;
  for (int i = 0; i < trees_in_mem; ++i) {
    if (selected[i] <= 0) continue;
    if (first)
      joinem(fmt("Tread 'set of %i trees'", count));
    else
      joinem(" *");
    first = false;
    newln();
    write_parenthetical(mem_tree[i], nt);
  }
  joinem(" ; ");
  newln();
}

// Draws the selected trees; each drawing says how far to move to the next
// tree to consider (the window's viewer may step back), 0 ends the walk.
void draw_trees(const std::vector<signed char>& selected, bool last) {
  int direction = 1;
  for (int i = 0; i >= 0 && i < trees_in_mem;) {
    if (selected[i] <= 0) {
      i += direction;
      continue;
    }
    if (last && i == trees_in_mem - 1)
      std::snprintf(treetitle, sizeof(treetitle), "Tree %i (last tree in memory):", i);
    else
      std::snprintf(treetitle, sizeof(treetitle), "Tree %i:", i);
    const int step = drawtree(mem_tree[i], nt);
    if (!step) break;
    // Remembered so that unselected trees are skipped the way the viewer was moving. With 0 and 2
    // selected, a step of -1 from 2 lands on 1 and goes on to 0; a fixed +1 would return to 2.
    direction = step > 0 ? 1 : -1;
    i += step;
  }
}

}  // namespace

void tplotcom() {
  int c = gtnb();
  switch (c) {
    case '=':
      read_svg_margins();
      return;
    case '>':
    case '<':
      tree_format_file(c);
      return;
    case '+':
    case '-':
      drawing_layout(c);
      return;
    default:
      break;
  }
  // Empties the node labels, also when a previews or zoom form follows.
  tplotmem();
  bool parenthetical = false, last = false;
  for (;; c = gtnb()) {
    if (c == '*')
      parenthetical = true;
    else if (c == '/')
      last = true;
    else
      break;
  }
  if (c == '[' || c == ']') {
    preview_trees = c == '[';
    return;
  }
  if (c == ':') {
    read_zoom();
    return;
  }
  if (c != EOF) ungtch();
  notreeerror();
  if (!nakedtree && !parenthetical && nodmsg) {
    // Each label buffer must hold at least this many bytes.
    const size_t size = 2 * static_cast<size_t>(Namesize);
    for (int v = 0; v < nodz; ++v) std::snprintf(nodmsg[v], size, "%d", v);
  }
  std::vector<signed char> selected(static_cast<size_t>(trees_in_mem), 0);
  if (!read_scope(selected.data(), 0, trees_in_mem, "tree", nullptr))
    for (auto& s : selected) s = last ? 0 : 1;
  // With five trees, "/ 0 2" selects 0, 2 and 4, while "/" without a scope selects just 4. back()
  // needs at least one tree in memory.
  if (last) selected.back() = 1;
  if (parenthetical)
    write_trees_as_text(selected);
  else
    draw_trees(selected, last);
  erdil();
  newln();
}

void lintreescom() {
  const int c = gtnb();
  if (c == '=' || c == '-') {
    // The sign is put back for onoff to read.
    ungtch();
    onoff(&linux_trees, "LINUX trees");
  } else if (c == '*') {
    recall_commands = 1;
    update_screen();
  } else if (c != EOF) {
    ungtch();
  }
}
