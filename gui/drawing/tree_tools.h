// What the controls of the box-tree viewer's tools do to the drawing
// variables, without GTK: the sliders' values in both directions, the label
// position buttons, the fitting of the tree to the window and the defaults.
// The tools dialog (gui/viewers/boxtree_tools.cpp) lays out and redraws.
#pragma once

// Control numbers of the tools' sliders ("adjust1" to "adjust10").
constexpr int tools_first_slider = 111, tools_last_slider = 120;

// A slider of the tools moved to value: sets its variable (control 111 to
// 120).
void tools_slider_moved(int control, double value);
// The value the slider of control shows for its variable, after limiting the
// variable to what the slider can show.
double tools_slider_value(int control);
// Lower and upper end of the slider of control.
struct SliderRange {
  double lower, upper;
};
SliderRange tools_slider_range(int control);

// The labels at the branches (at_nodes 0) or at the nodes (1): the label and
// name shifts go back to 0.
void tools_label_position(int at_nodes);
// The fit of the tools switched on for a window height H and a tree of taxa
// terminals, of which contracted_excess are hidden in contracted clades
// (each contracted clade counts its taxa less one): the fonts shrink so that
// each terminal gets its line, and the branch sizes follow.
void tools_fit_on(int H, int taxa, int contracted_excess);
// The fit switched off: the terminal distance from the text height.
void tools_fit_off();
// The drawing variables back to their defaults (the mapping colours, the
// title line, the colour legend, the name width and the multi-line
// separation keep their values).
void set_tree_drawing_defaults();
