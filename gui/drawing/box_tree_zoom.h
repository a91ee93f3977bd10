// What the box-tree viewer computes without a window: the history of its
// zooms, the drawing variables of a zoom and of fitting the tree to the
// window, the font steps of Ctrl+wheel, and the lookup of the node typed for
// a zoom.
#pragma once

#include <functional>
#include <string>

#include "gui/drawing/tree_layout.h"

constexpr int max_zoom_backs = 32;  // zooms the history keeps

// The zoom state of the box-tree viewer.
struct BoxTreeZoom {
  int zoom_backs[max_zoom_backs] = {};  // nodes zoomed on, oldest first (kept from one opening to the next)
  int num_zoom_backs = 0;               // entries of zoom_backs in use
  int at_zoom_back = 0;                 // the entry shown while stepping back and forth
  int zoomed_already = 0;               // 1 once a zoom was made since the viewer opened
  // A new opening: no zoom yet, nothing recorded (the entries stay).
  void open();
  // Appends node after the last entry (the oldest dropped when the history
  // is full); at_zoom_back points at it.
  void record(int node);
  // Key B while zoomed: one step back; false at the oldest entry.
  bool back();
  // Key V: one step forward; false at the newest entry.
  bool forward();
  int current() const { return zoom_backs[at_zoom_back]; }
};

// Zoom on a terminal: bleng 40, bspan 15, origin (0, 0), fitting factor 16,
// width factor 1.5.
void set_terminal_zoom(DrawingVariables& v);
// Zoom on a group first laid out with bspan 10: its first and last terminal
// at heights y1 and y2, the viewer height height. bspan 9, the fitting factor
// (y2 - y1) / height (10 when below 8), bleng from the resulting span.
void set_group_zoom(DrawingVariables& v, int y1, int y2, int height);
// Key F: fitting on (taxa: the taxa shown, contracted clades counting one)
// or off, for a viewer of the given height.
void set_fit_to_screen(DrawingVariables& v, bool on, int height, int taxa);
// The font size after one Ctrl+wheel step up or down.
int wheel_font_size(int size, bool up);

// Where the node typed for a zoom is looked for.
struct ZoomLookup {
  const int* tree = nullptr;                   // the tree shown (its root entry: the node count)
  int nt = 0;                                  // terminals 0 .. nt - 1, root nt
  std::function<const char*(int)> label;       // label of a node ("" or null: none)
  std::function<const char*(int)> taxon_name;  // name of a terminal
  // The typo question (kind "Group" or "Taxon"): 1 yes, 0 no, -1 cancel;
  // null when typing errors are not admitted.
  std::function<int(const char* typed, const char* name, const char* kind)> typo;
};
// The node the text names: empty text the root; a number the node when it
// is in the tree, else -1; otherwise the first label, then the first taxon
// name, that the text begins (case aside), the typo question after each.
// -2 when nothing matched (the caller says so), -1 when cancelled.
int lookup_zoom_node(const std::string& text, const ZoomLookup& where);
