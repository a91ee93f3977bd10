// The rules of pointing at a tree drawing that need no window: the node under
// the pointer, the scroll steps of a drag, the sizes a Ctrl+wheel step sets,
// and the texts composed when a node is named or relabelled. The tree view
// of the main window and the box-tree windows share them.
#pragma once

#include <string>

// The node of tree under the point (x, y) of the last layout (xpos, ypos):
// the first node, from the highest number down, within bspan / 2 on both
// axes; while the tree is fitted to its window, the nearest of those (the
// higher number on equal distances). -1 when none is close enough.
int clickAtNode(const int* tree, double x, double y);

// One axis of a drag: the step increments by which the scrolled value moves
// for a pointer move of d pixels (+1 when d < 0, -1 otherwise, 0 for a jump
// of 12 pixels or more, which is ignored).
int drag_steps(int d);
constexpr int drag_jump = 12;  // pointer moves of this many pixels are jumps

// One Ctrl+wheel step (direction +1 up, -1 down, 0 any other direction):
// font_size up or down and the line heights, widths, bspan, bleng and the
// origin below the title that follow from it.
void wheel_font_step(int direction);

// The clade-shrinking command that names the clade of node of tree: every
// blank of the name after its first non-blank character becomes "_".
std::string shrink_command(const std::string& name, int tree, int node);

// The colour part of a label under colour codes: its text before the first
// "/" (all of it when it has none).
std::string label_color_part(const std::string& label);
// A descendant's label when the colour part of an ancestor's label changed to
// part: part, then "/" and the label's text after its first "/" when it has one.
std::string recolored_label(const std::string& label, const std::string& part);

// The longest text a node label holds (the label buffers hold 2 x Namesize
// bytes with the terminating zero).
int node_label_room();
// Sets the label of node, cut to the room of the label buffers.
void set_node_label(int node, const std::string& text);
