// The settings of the landmark viewer that its keys and its tools change,
// and what each key and each tools control does to them. The display flags
// belong to landmarks/, the box size and pens to the landmark drawing, the
// tree's shape to the drawing variables; the viewer's window (gui/viewers)
// carries out what only a window can do (help, tools, scrolling, files).
// No GTK here.
#pragma once

#include <functional>

// Which boxes the viewer's "all" switches turned on.
struct LandViewSettings {
  int showallterms = 1;  // the boxes of all terminals are on
  int showallhtus = 1;   // the boxes of all internal nodes are on
};
extern LandViewSettings landview;

// The landmark display back to its defaults: the display flags, the view
// angles (tilt 50, rotation 30), boxes of 40 pixels and pens of 3, 2 and 1;
// the pens are rebuilt and the tree made wide and high enough for the boxes.
void reset_landmark_options();

// Key values of the window system that the viewer and its tools read.
namespace landkeys {
inline constexpr unsigned Return = 0xff0d, KP_Enter = 0xff8d, Escape = 0xff1b, Tab = 0xff09, space = 0x20;
inline constexpr unsigned KP_Add = 0xffab, KP_Subtract = 0xffad;
inline constexpr unsigned F1 = 0xffbe, F2 = 0xffbf, F3 = 0xffc0, F4 = 0xffc1, F5 = 0xffc2, F6 = 0xffc3, F8 = 0xffc5,
                          F9 = 0xffc6, F10 = 0xffc7, F11 = 0xffc8, F12 = 0xffc9;
inline constexpr unsigned Home = 0xff50, Left = 0xff51, Up = 0xff52, Right = 0xff53, Down = 0xff54, Page_Up = 0xff55,
                          Page_Down = 0xff56, End = 0xff57;
inline constexpr unsigned KP_Home = 0xff95, KP_Left = 0xff96, KP_Up = 0xff97, KP_Right = 0xff98, KP_Down = 0xff99;
}  // namespace landkeys

// The tree the viewer shows, as its keys and controls act on it: the parent
// array (its entry at the root nt holds the node slots in use), the box flag
// of every node slot, and the relayout of the diagram (redo_diagram), which
// the keys F3 to F6 call before they adjust the boxes.
struct LandViewTree {
  const int* tree = nullptr;
  int nt = 0;
  unsigned char* show_the_landmarks = nullptr;
  int* xpos = nullptr;
  std::function<void()> redo;
};

// What the viewer's window does after a key has changed the settings.
enum class LandKeyAction {
  none,      // nothing to do
  redraw,    // redo the diagram
  help,      // show the key help
  tools,     // open or close the tools dialog
  next_map,  // close with response 1
  escape,    // close with response 0
  scroll,    // scroll as the key says
  save_svg,  // write the diagram as SVG, then redraw
};
// Carries out a key of the viewer on the settings (ctrl: the Control key was
// held) and says what the window does next.
LandKeyAction landtree_key_effect(unsigned key, bool ctrl, LandViewTree& view);

// Carries out a control of the tools dialog that only changes settings
// (sliders 111 to 120, check boxes 801 to 812, 990, 994, 995, 1001); true
// when the diagram is to be redrawn (false for a number it does not know).
bool landtree_control_effect(int number, double value, LandViewTree& view);

// What the tools dialog's controls show, taken from the settings (some of
// which are first brought within the controls' ranges).
struct LandToolMarks {
  bool hide_taxa, justspecies, align, showgrid, showframe, showconnect, shownumbers, showhtus, showterminals, showdesc,
      showapo, showsilhouette, showuserlines, showlines, addvolume, treetitle;
  double adjust[10];  // "adjust1" to "adjust10"
};
LandToolMarks landtree_tool_marks();
// The slider of point sizes shows the pen width of points less 2, as its
// control sets the width to the slider's value plus 2.
inline constexpr int POINT_SLIDER_OFFSET = 2;

// How the tools dialog answers a key typed in it.
struct LandToolKey {
  enum Kind { pass, apply, send } kind = pass;  // left to the dialog, a control applied, sent to the viewer
  int control = 0;                              // the control applied
  bool ctrl = false;                            // the key is sent with the Control key
  bool handled = true;                          // the answer of the key handler
};
LandToolKey landtree_tools_key(unsigned key, bool ctrl);
