// The tools of the box-tree viewer: a small window at the top right of the
// screen whose sliders, check boxes and buttons edit the drawing variables
// and redraw the viewer at once, and whose other buttons drive the viewer
// with synthetic keys (previous or next tree, zoom, SVG, tree tags, draw as
// text, exit). It opens with the viewer through a 300-millisecond timer when
// show_boxtree_tools is on, and on Ctrl+T in the viewer. The landmark
// viewer's tools share its state words, its timer counter and the reset of
// the drawing variables.
#pragma once

#include <gtk/gtk.h>

#include "gui/drawing/tree_format.h"

// show_boxtree_tools (1 when the tools open with the viewer, 2 while the
// opening timer is pending) lives with the tree-format file, which keeps it.
extern int tools_is_on;          // 1 while a tools dialog (box tree or landmarks) is open
extern GtkWidget* dialogTools;   // the open tools dialog
extern GtkBuilder* toolbuilder;  // its builder
extern int boxtree_tools_state;  // 0 closed, 1 ready, 2 controls being set (their events ignored)
extern int* toolinitstat;        // the state word of the open tools dialog (this one or the landmark tools)
extern int autotools_timer;      // pending shots of the tools-opening timer

// Opens the tools dialog over the viewer dialog (state 0) and runs it
// modally; ignored in the other states.
void handle_boxtree_tools(GtkWidget* viewer_dialog);
// Applies one control of the open tools (state 1); ignored in the other states.
void handle_boxtree_tools(int control);
// Closes the open tools dialog (state 0), whose modal run then ends: before
// the viewer under it ends its own.
void close_boxtree_tools();
// "clicked" / "value-changed" of a control: its number is the user data.
gboolean boxtree_tools_signal(GtkWidget* widget, gpointer control);
// Keys typed in the tools dialog; TRUE when handled.
gboolean boxtree_tools_keypress(GtkWidget* tools, GdkEventKey* event, gpointer viewer_dialog);
// Sets every control of the tools built by builder from the variables (the
// state word is 2 meanwhile, then 1); connect: the sliders are connected too.
void setallmarks(GtkBuilder* builder, int* state, int connect);
// The opening timer: while autotools_timer is above 0 it lowers it, sends
// Ctrl+T to the viewer and keeps going; at 0 it ends the timeout.
gboolean toolautotimer(gpointer data);

// Format > Graphic trees options > Show box tree tools: toggles
// show_boxtree_tools and refreshes the menus.
void gtk_show_boxtree_tools(GtkMenuItem* item, gpointer window);
// Resets the drawing variables to their defaults, after asking when warnings
// are on; 0 when the user declined, else 1.
int gtk_reset_tree_drawing_opts();
// Format > Graphic trees options > Reset: the reset above.
void gtk_reset_tree_drawing_opts_activate(GtkMenuItem* item, gpointer window);
