// The landmark viewer: a window that shows a tree with, at its nodes, boxes
// holding the landmark configuration mapped there. The landmark mappings
// open it once per map; while it is open, each key and button press re-enters
// its procedure. Its tools dialog changes the display with sliders, check
// boxes and buttons. The settings its keys and controls change, and what each
// does, are in gui/drawing/landmark_view_settings.h; the boxes are drawn by
// gui/drawing/landmark_diagrams.h.
#pragma once

#include <gtk/gtk.h>

#include <vector>

#include "gui/drawing/tree_layout.h"
#include "gui/main_window.h"
#include "landmarks/landmarks.h"

// The viewer's state: the map shown, its window, its tools' state word and
// the key that its tools send it. The tree shown (BoxTree), the window whose
// drawing serves it (truboxwin) and the parent of its message boxes
// (derived_dialogs_for) are the box-tree viewer's, and the tools dialog's
// builder, timer and open flag are shared with the box-tree tools.
struct LandViewer {
  const LandmarkMapView* globland = nullptr;      // the map shown
  int globnumtoshow = 0;                          // the points shown
  int charsize = 0;                               // the same, as the drawing counts them
  GtkWidget* globdlg = nullptr;                   // the viewer dialog
  GtkBuilder* builder = nullptr;                  // its builder
  XolWindow* globwin = nullptr;                   // the main window
  GtkWidget* globdrawingArea = nullptr;           // the drawing area
  std::vector<unsigned char> show_the_landmarks;  // one flag per node slot: the node's box is drawn
  TreeCanvas canvas;                              // the drawing slots of the viewer's drawing
  int landtree_is_open = 0;                       // 1 while open (calls are then event re-entries)
  int landtools_state = 0;                        // tools: 0 closed, 1 ready, 2 controls being set
  int landpens_made = 0;                          // the pens were made once
  GdkEventKey lanevent{};                         // the key the tools send (modifier state and key value)
};
extern LandViewer landviewer;

// Opens the viewer on the map (n points) of tree and returns its result (1
// Enter or next map, 0 Escape or the window closed by its frame, after which
// the running command shows no more maps); while it is open, handles the
// event a relay stored and returns 0.
int show_landtreeGtk(const int* tree, const LandmarkMapView* map, int n, XolWindow* window);
// The procedure the landmark event relays call (show_landtreeGtk).
extern int (*landtree_procedure)(const int* tree, const LandmarkMapView* map, int n, XolWindow* window);
// The relays of the viewer's key presses (on its dialog) and button presses
// (on its drawing area): the event goes to the procedure and no further.
gboolean landtree_key_event(GtkWidget* widget, GdkEventKey* event, gpointer window);
gboolean landtree_button_event(GtkWidget* widget, GdkEventButton* event, gpointer window);
// Sends one key to the viewer as if typed (ctrl: with the Control key).
void ltranskeys(unsigned key, int ctrl);

// The tools dialog: opened over the viewer dialog while closed, otherwise a
// control number is applied.
void handle_landtree_tools(GtkWidget* viewer, int control);
gboolean landtree_tools_signal(GtkWidget* widget, gpointer number);  // a control's signal
gboolean landtree_tools_keypress(GtkWidget* dialog, GdkEventKey* event, gpointer data);
// Sets every control of the tools from the settings (state 2 meanwhile);
// with connect, the sliders' signals are connected too.
void lsetallmarks(GtkBuilder* builder, int* state, int connect);
// The opening timer of the tools: sends Ctrl+T while autotools_timer counts down.
gboolean ltoolautotimer(gpointer data);

// The window's landmark viewer takes the maps of the landmark mappings, and
// the tree drawing draws its boxes; the window calls this once at start.
void install_landmark_viewer();
