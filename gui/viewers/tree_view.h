// Tree-view mode of the main window: one tree of the tree buffer drawn in
// place of the text view, paged with F7/F8, sized with keys and the wheel,
// marked with clicks and edited with right clicks (edits go out as commands).
// The window's handlers of it are declared with the window (gui/main_window.h).
#pragma once

#include <gtk/gtk.h>

struct XolWindow;

// Connects the tree view to the window that is being built: the drawing
// slots' size requests and the scoring of relaid trees.
void set_up_tree_view(XolWindow* w);
// Lays the tree shown out again (win_calctree mode: 0 drawing variables
// changed, 1 the tree may have changed, 2 keeps order and shrinkings).
void lay_out_current_tree(int mode);
// Points the window's drawing slots at the tree shown, asks for its size and
// queues a redraw (no menus, no status line).
void redraw_tree_view(XolWindow* w);
// currtreelen set to -1 and, when scores are reported, computed.
void updatecurrlen(const int* tree);
// Computes currtreelen for tree when the tree allows it: 0 when it did,
// non-zero (currtreelen unchanged) when its terminals differ from the active
// taxa under implied weighting or landmarks, or it is not binary under
// self-weighted optimisation.
int calc_currtreelen(const int* tree);
void display_treeview_help();  // the key list, titled "Tree-View Help"
