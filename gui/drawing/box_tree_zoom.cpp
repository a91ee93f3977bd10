// Zoom history, zoom and fitting variables, and the node lookup of the
// box-tree viewer.
#include "gui/drawing/box_tree_zoom.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

void BoxTreeZoom::open() {
  zoomed_already = 0;
  at_zoom_back = 0;
  num_zoom_backs = 0;
}

void BoxTreeZoom::record(int node) {
  // When all 32 entries are used, entries 1 to 31 move down one place and the new node takes index
  // 31. A record made after stepping back still goes behind the newest entry; the later ones are
  // not cut off.
  if (num_zoom_backs == max_zoom_backs) {
    std::copy(zoom_backs + 1, zoom_backs + max_zoom_backs, zoom_backs);
    --num_zoom_backs;
  }
  zoom_backs[num_zoom_backs] = node;
  at_zoom_back = num_zoom_backs++;
}

bool BoxTreeZoom::back() {
  if (at_zoom_back <= 0) return false;
  --at_zoom_back;
  return true;
}

bool BoxTreeZoom::forward() {
  if (at_zoom_back >= num_zoom_backs - 1) return false;
  ++at_zoom_back;
  return true;
}

void set_terminal_zoom(DrawingVariables& v) {
  v.bleng = 40;
  v.bspan = 15;
  v.tree_orgx = v.tree_orgy = 0;
  v.fitting_factor = 16;
  v.fitwidthfact = 1.5;
}

void set_group_zoom(DrawingVariables& v, int y1, int y2, int height) {
  if (y2 == y1) y2 = y1 + 1;
  if (height <= 0) height = 1;
  v.bspan = 9;
  v.fitting_factor = static_cast<double>(y2 - y1) / height;
  // With y1 100, y2 500 and height 800 the factor is 0.5 and becomes 10; fbspan is then 80 and
  // bleng the cap of 70. A span below one pixel would give bleng 0, which is raised to 1.
  if (v.fitting_factor < 8) v.fitting_factor = 10;
  v.fbspan = height / v.fitting_factor;
  v.bleng = std::min(2 * static_cast<int>(std::floor(v.fbspan)), 70);
  if (v.bleng == 0) v.bleng = 1;
  v.fitwidthfact = 1;
}

void set_fit_to_screen(DrawingVariables& v, bool on, int height, int taxa) {
  v.fit_tree_to_screen = on;
  if (!on) {
    v.bspan = 3 * v.text_height / 2;
    v.bleng = 2 * v.bspan;
    return;
  }
  v.fitting_factor = std::max(taxa, 1);
  v.bspan = 15;
  v.bleng = 20;
  v.fbspan = (height - v.tree_orgy) / v.fitting_factor;
  // b is a multiple of 12, so just 0 and 12 pass the test below: a span under one pixel gives
  // bleng 3, a span from 1 up to 2 gives 12, and wider spans keep 20.
  const int b = 12 * static_cast<int>(std::floor(v.fbspan));
  if (b >= 0 && b < 20) v.bleng = b ? b : 3;
  v.fitwidthfact = 1;
}

// Small sizes move by one, larger ones by about a tenth in integer arithmetic: up takes 20 to 22,
// down takes 22 to 20.
int wheel_font_size(int size, bool up) {
  if (up) return size < 11 ? size + 1 : 11 * size / 10;
  if (size >= 10) return 10 * size / 11;
  return size <= 1 ? 1 : size - 1;
}

namespace {

// The text begins name, case aside.
bool begins(const std::string& text, const char* name) {
  if (!name || !*name) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!name[i]) return false;
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(name[i])))
      return false;
  }
  return true;
}

}  // namespace

int lookup_zoom_node(const std::string& text, const ZoomLookup& where) {
  const int* tree = where.tree;
  const int count = tree[where.nt];
  if (text.empty()) return where.nt;
  if (std::isdigit(static_cast<unsigned char>(text[0]))) {
    const long k = std::strtol(text.c_str(), nullptr, 10);
    return k >= 0 && k < count && tree[k] ? static_cast<int>(k) : -1;
  }
  // Pass over a list of names: first by prefix, then by the typo question.
  auto search = [&](int from, int to, const std::function<const char*(int)>& name, const char* kind) {
    for (int n = from; n < to; ++n)
      if (n != where.nt && tree[n] && begins(text, name(n))) return n;
    // -2 lets the lookup go on from labels to taxon names, while the -1 of a cancelled question
    // ends it at once.
    if (!where.typo) return -2;
    for (int n = from; n < to; ++n) {
      if (n == where.nt || !tree[n]) continue;
      const char* s = name(n);
      if (!s || !*s) continue;
      const int answer = where.typo(text.c_str(), s, kind);
      if (answer > 0) return n;
      if (answer < 0) return -1;
    }
    return -2;
  };
  if (where.label) {
    const int n = search(0, count, where.label, "Group");
    if (n != -2) return n;
  }
  if (where.taxon_name) return search(0, where.nt, where.taxon_name, "Taxon");
  return -2;
}
