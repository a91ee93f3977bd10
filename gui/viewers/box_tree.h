// The box-tree viewer: one tree in a window of its own, drawn in a scrolled
// drawing area, where the user pages through trees, zooms on groups,
// contracts and expands defined clades, picks nodes for a dialog and edits
// tree tags. Commands and dialogs open it; while it is open the window's
// event relays re-enter ShowBoxTreeGtk for every key, button press and
// Ctrl+wheel event. Every tree edit goes out as command text.
#pragma once

#include <gtk/gtk.h>

#include "gui/drawing/box_tree_zoom.h"
#include "gui/main_window.h"

struct XolWindow;

// --- State of the viewer (it exists at most once at a time) -----------------
extern int boxtree_is_open;             // 1 while the window is open: a call is then an event
extern const int* BoxTree;              // the tree shown
extern int boxtree_pick_terminals;      // 1: terminals may be marked in selective mode
extern GtkWidget* BoxTree_Dialog;       // the viewer dialog (parent of its message boxes)
extern GtkWidget* truBoxTree_Dialog;    // the viewer dialog (its height serves zooming)
extern GtkWidget* derived_dialogs_for;  // parent of message boxes: the viewer, or its tools dialog
extern XolWindow* truboxwin;            // the main window whose drawing and relay slots serve the viewer
extern int dont_escape_it;              // 1: Escape leaves the viewer without interrupting the command
// 1: a viewer (box tree or landmarks) was left by Escape, its Exit viewer
// button or its frame during the running command, which goes on without
// showing more: its other trees are printed as text, its other maps are not
// shown; 0 again with each command.
extern int viewer_left_in_command;
void note_viewer_left();  // a viewer was left: no more showing while the running command lasts
bool viewer_left();       // a viewer was left during the command that runs now
// now_showing_tags (tree tags shown as node labels) and reset_lockedtree
// (the lock given back when Escape leaves the viewer, -1 none) belong to
// the tree-tag store of the output layer.
extern int tags_were_edited;      // the tree was edited in tag-editing mode
extern int boxtree_redrawing;     // 1 while redrawing after a contraction (selective presses ignored)
extern int group_selection_mode;  // 1: the next left press zooms on the group under it
extern int tag_source_node;       // the node whose label or clade moves in tag-editing mode (-1 none)
extern int num_selective_tree;    // the tree of memory shown by the selective viewer
extern GdkEventKey anevent;       // the synthetic key sent by transkeys (state and key value only)
extern BoxTreeZoom boxtree_zoom;  // zoom history and zoom state of the open viewer

// The viewer: opens it on tree (root node, terminals pickable when pick is
// 1) and returns its result (1 next tree, -1 previous tree, 2 draw as text,
// 0 Escape or the window closed by its frame); while it is open, handles the
// event in the window's relay slots and returns 0.
int ShowBoxTreeGtk(XolWindow* window, const int* tree, int node, int pick);
// show_selective_boxtree (the viewer in selective mode on a tree of memory:
// the user marks nodes in MarkedNod) is declared with the window
// (gui/main_window.h).
// Sends the viewer one synthetic key (ctrl: with Ctrl held); the viewer's return.
int transkeys(unsigned key, int ctrl);
// Paints the viewer's drawing area from the window's drawing slots (the
// window is the data).
gboolean on_drawingAreaTreeBox_draw(GtkWidget* area, cairo_t* cr, gpointer window);
// Zooms the view on node: flags 1 records the zoom in the history, 4 lays
// out with mode 0 instead of mode 2.
void zoom_view_at(int node, XolWindow* window, GtkWidget* area, int flags);
// Asks for a node by number, label or taxon name; -1 when none.
int get_a_node_to_zoom();
// The list of the viewer's keys in a message box over parent.
void display_boxtree_help(GtkWidget* parent);
