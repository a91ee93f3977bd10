// The box-tree viewer's tools dialog. It runs modally inside a key event of
// the viewer (Ctrl+T) or inside the opening timer, itself inside the
// viewer's modal run; the state word keeps the signals that setting the
// controls raises from acting. What the sliders and the fit do to the
// drawing variables is computed in gui/drawing/tree_tools.cpp; here the
// viewer is laid out again and redrawn, and keys are sent to it.
#include "gui/viewers/boxtree_tools.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/drawing/tree_layout.h"
#include "gui/drawing/tree_painting.h"
#include "gui/drawing/tree_tools.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "gui/viewers/box_tree.h"
#include "gui/viewers/box_tree_private.h"
#include "io/io.h"
#include "output/output.h"
#include "trees/trees.h"

// Runs the tools window and turns its controls into changes of the viewer's drawing. The opening
// call builds the dialog, sets and connects the controls and blocks in a modal run, then puts back
// the parent of message boxes it borrowed. A control's signal carries its number to the other
// handle_boxtree_tools, which changes the drawing variables, lays the tree out again where needed
// and redraws, or sends the viewer a key. Keys typed in the tools take the same two ways. These
// paths share dialogTools, toolbuilder and boxtree_tools_state, so a path that closes the dialog
// must leave them consistent.
int tools_is_on = 0;
GtkWidget* dialogTools = nullptr;
GtkBuilder* toolbuilder = nullptr;
int boxtree_tools_state = 0;
int* toolinitstat = &boxtree_tools_state;
int autotools_timer = 0;

namespace {

DrawingVariables& dv = drawing_variables;

// The buttons and check boxes with their control numbers.
struct Control {
  const char* id;
  // Sent as the signal's user data and matched by the switch of handle_boxtree_tools(int), so a
  // number changed here must change there too.
  int number;
};
constexpr Control controls[] = {{"showcolors", 981},   {"prevtree", 982},    {"nextree", 983},    {"zoom", 984},
                                {"expandall", 985},    {"contractall", 986}, {"as_SVG", 987},     {"treetags", 988},
                                {"as_text", 989},      {"align", 990},       {"saveformat", 991}, {"readformat", 992},
                                {"resetformat", 993},  {"justspecies", 994}, {"hide_taxa", 995},  {"screenfit", 996},
                                {"label_branch", 997}, {"label_node", 998},  {"backtoxol", 999},  {"showtools", 1000},
                                {"treetitle", 1001}};

GtkWidget* widget(GtkBuilder* b, const char* id) { return GTK_WIDGET(gtk_builder_get_object(b, id)); }
GtkAdjustment* adjustment(GtkBuilder* b, int slider) {
  return GTK_ADJUSTMENT(gtk_builder_get_object(b, fmt("adjust%i", slider).c_str()));
}
// Setting a toggle button to a new state emits its "clicked" signal, so setallmarks holds the
// state word at 2 while it calls this.
void tick(GtkBuilder* b, const char* id, int on) {
  if (GtkWidget* w = widget(b, id)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), on ? TRUE : FALSE);
}

// The viewer's drawing slots at its tree, its drawing sized and redrawn.
void redraw() {
  TreeCanvas& c = viewer_canvas();
  c.tree = BoxTree;
  c.root = nt;
  if (c.request_size) {
    // A boxed drawing asks for the box's size; otherwise the area is the extent of the tree plus
    // 50, so tree_maxx 600 asks for a width of 650.
    if (dv.treeboxing)
      c.request_size(c.boxwidth, c.boxheight);
    else
      c.request_size(dv.tree_maxx + 50, dv.tree_maxy + 50);
  }
  if (BoxTree_Dialog) gtk_widget_queue_draw(BoxTree_Dialog);
}

// Runs win_calctree first and then calculate_box_tree from the origin in the drawing variables, so
// callers change the origin before calling. Nothing happens without a tree.
void lay_out(int mode) {
  if (!BoxTree) return;
  TreeCanvas& c = viewer_canvas();
  win_calctree(BoxTree, nt, mode, c);
  calculate_box_tree(dv.tree_orgx, dv.tree_orgy, c);
}

// Origin at the left and below the title, x positions recomputed.
void lay_out_afresh() {
  dv.tree_orgx = 10;
  set_orgy();
  // relay_out_height leaves this flag at 1, which would keep the old x positions here.
  dv.skip_x_calculations = 0;
  lay_out(2);
}

// Height slider: the x positions stay; with the tree near the top the
// drawing is moved up by the new height of its topmost terminal.
void relay_out_height() {
  if (!BoxTree) return;
  // -1 means the drawing is not moved: tree_orgy is above 19, or no terminal is in the tree.
  int top = -1;
  if (dv.tree_orgy <= 19)
    for (int t = 0; t < nt; ++t)
      if (BoxTree[t] && (top < 0 || ypos[t] < ypos[top])) top = t;
  TreeCanvas& c = viewer_canvas();
  win_calctree(BoxTree, nt, 2, c);
  dv.skip_x_calculations = 1;
  calculate_box_tree(dv.tree_orgx, dv.tree_orgy, c);
  if (c.request_size) c.request_size(dv.tree_maxx + 95, dv.tree_maxy + 85);
  // top was chosen by the old positions, but ypos is read after the new layout: if that terminal
  // now lies at 42, the tree is moved by -42.
  if (top >= 0) movetree(0, -ypos[top]);
}

int viewer_height() {
  GtkWidget* d = truBoxTree_Dialog ? truBoxTree_Dialog : BoxTree_Dialog;
  return d ? gtk_widget_get_allocated_height(d) : 700;
}

// The fit of the tools (996): the number of taxa of the tree, and the taxa
// hidden in contracted clades.
void fit_toggle() {
  dv.now_zooming_in = 0;
  dv.fit_tree_to_screen = !dv.fit_tree_to_screen;
  if (!dv.fit_tree_to_screen) {
    tools_fit_off();
    lay_out_afresh();
    return;
  }
  int taxa = 0, hidden = 0;
  if (BoxTree) {
    // BoxTree[nt] is one past the tree's last node, as the loop below shows; the larger of it and
    // nodz gives nodsizes room for either bound.
    std::vector<int> sizes(static_cast<size_t>(std::max(nodz, BoxTree[nt])) + 1);
    nodsizes(BoxTree, sizes.data());
    taxa = sizes[static_cast<size_t>(nt)];
    // A contracted clade still counts as one taxon, so it hides its size less one: clades of 5 and
    // 3 taxa add 4 + 2 = 6 to hidden.
    if (allow_shrinkings && shrinkthenod)
      for (int n = nt + 1; n < BoxTree[nt]; ++n)
        if (BoxTree[n] && shrinkthenod[n] >= 0) hidden += sizes[static_cast<size_t>(n)] - 1;
  }
  tools_fit_on(viewer_height(), taxa, hidden);
  lay_out(2);
}

// Close the tools and send the viewer a key.
void close_and_send(unsigned key, int ctrl) {
  // The tools' run is nested in the viewer's, so it must be ended before a key that may end the
  // viewer's.
  close_boxtree_tools();
  transkeys(key, ctrl);
}

// Clade shrinkings all expanded or all contracted (985, 986).
void all_clades(bool contracted) {
  dv.now_zooming_in = 0;
  show_all_clade_shrinks(contracted);
  dv.recalctree = 1;
  if (!BoxTree) return;
  TreeCanvas& c = viewer_canvas();
  win_calctree(BoxTree, nt, 0, c);
  dv.skip_x_calculations = 0;
  calculate_box_tree(dv.tree_orgx, dv.tree_orgy, c);
}

std::string chosen_file(const char* mode, const char* title) {
  const char* f = General_Open_File(viewer_dialog_slot() ? viewer_dialog_slot() : BoxTree_Dialog, mode, "tfm", title);
  if (!f) return {};
  std::string name = f;
  std::replace(name.begin(), name.end(), '^', ' ');
  return name;
}

bool some_shrink_defined() {
  if (!tshrink || nt <= 0 || allow_shrinkings != 1) return false;
  for (int k = 0; k < nt; ++k)
    if (tshrink[k].defined) return true;
  return false;
}

// However the tools dialog goes (a button, Ctrl+T in the viewer, the window
// manager), it is no longer there to destroy.
void tools_destroyed(GtkWidget* w, gpointer) {
  // Compared first, so that the end of an older dialog does not clear the pointer to a newer one.
  if (dialogTools == w) dialogTools = nullptr;
}

bool arrow(unsigned key) {
  switch (key) {
    case GDK_KEY_Left:
    case GDK_KEY_Right:
    case GDK_KEY_Up:
    case GDK_KEY_Down:
    case GDK_KEY_KP_Left:
    case GDK_KEY_KP_Right:
    case GDK_KEY_KP_Up:
    case GDK_KEY_KP_Down:
      return true;
    default:
      return (key >= 2299 && key <= 2302) || (key >= 2548 && key <= 2551);
  }
}

}  // namespace

// connect is 1 only at opening; later calls pass 0, since connecting again would make a slider act
// twice for one move.
void setallmarks(GtkBuilder* builder, int* state, int connect) {
  *state = 2;
  tick(builder, "treetitle", dv.display_treetitle);
  tick(builder, dv.tree_tags_at_nodes == 1 ? "label_node" : "label_branch", 1);
  tick(builder, "screenfit", dv.fit_tree_to_screen);
  tick(builder, "hide_taxa", dv.skip_taxon_names);
  // The sign is the flag: control 994 flips the width with ~, so 20 becomes -21 and -21 becomes 20
  // again, and no width is lost.
  tick(builder, "justspecies", max_namesize_on_output < 0);
  tick(builder, "align", dv.align_taxa);
  if (do_color_map > 1) tick(builder, "showcolors", dv.show_color_codes);
  for (int control = tools_first_slider; control <= tools_last_slider; ++control) {
    GtkAdjustment* a = adjustment(builder, control - tools_first_slider + 1);
    if (!a) continue;
    gtk_adjustment_set_value(a, tools_slider_value(control));
    if (connect) g_signal_connect(a, "value-changed", G_CALLBACK(boxtree_tools_signal), GINT_TO_POINTER(control));
  }
  *state = 1;
}

void handle_boxtree_tools(GtkWidget* viewer_dialog) {
  if (boxtree_tools_state != 0) return;
  tools_is_on = 1;
  lockedtree = 0;
  GtkBuilder* builder = gtk_builder_new_from_resource("/org/xol/gxol/ui/dialog_Boxtree_toolbar.ui");
  GtkWidget* tools = widget(builder, "dialog_Boxtree_toolbar");
  dialogTools = tools;
  if (viewer_dialog) gtk_window_set_transient_for(GTK_WINDOW(tools), GTK_WINDOW(viewer_dialog));
  for (const Control& c : controls)
    if (GtkWidget* w = widget(builder, c.id))
      g_signal_connect(w, "clicked", G_CALLBACK(boxtree_tools_signal), GINT_TO_POINTER(c.number));
  if (do_color_map < 2) gtk_widget_hide(widget(builder, "showcolors"));
  if (!some_shrink_defined()) {
    gtk_widget_hide(widget(builder, "expandall"));
    gtk_widget_hide(widget(builder, "contractall"));
  }
  if (dv.selective_boxtree) {
    gtk_widget_hide(widget(builder, "prevtree"));
    gtk_widget_hide(widget(builder, "nextree"));
  }
  setallmarks(builder, &boxtree_tools_state, 1);
  if (viewer_dialog)
    gtk_widget_add_events(viewer_dialog,
                          GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_SCROLL_MASK);
  g_signal_connect(tools, "key-press-event", G_CALLBACK(boxtree_tools_keypress), viewer_dialog);
  g_signal_connect(tools, "destroy", G_CALLBACK(tools_destroyed), nullptr);
  boxtree_tools_state = 1;
  toolbuilder = builder;
  toolinitstat = &boxtree_tools_state;
  // Message boxes raised from the tools must sit over them, not over the viewer; the former parent
  // comes back after the run.
  GtkWidget* previous_parent = derived_dialogs_for;
  derived_dialogs_for = tools;
  // At the top right of the screen.
  gtk_window_set_gravity(GTK_WINDOW(tools), GDK_GRAVITY_NORTH_EAST);
  // Shown before it is measured and placed: its GdkWindow, which the monitor lookup needs, exists
  // only once the dialog is realized.
  gtk_widget_show(tools);
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(tools), &width, &height);
  GdkRectangle screen{0, 0, 1024, 768};
  if (GdkMonitor* m = gdk_display_get_monitor_at_window(gtk_widget_get_display(tools), gtk_widget_get_window(tools)))
    gdk_monitor_get_geometry(m, &screen);
  // A monitor starting at x 1920 and 1920 wide, with tools 300 wide, puts the window's left edge
  // at 3540.
  gtk_window_move(GTK_WINDOW(tools), screen.x + screen.width - width, 85);
  // The tools' modal run holds a group of windows of its own, so that the
  // viewer under them keeps its keys, presses and frame.
  GtkWindowGroup* group = gtk_window_group_new();
  gtk_window_group_add_window(group, GTK_WINDOW(tools));
  gtk_dialog_run(GTK_DIALOG(tools));
  derived_dialogs_for = previous_parent;
  tools_is_on = 0;
  toolbuilder = nullptr;
  // A run ended by a response alone leaves the dialog standing. Where something destroyed it
  // already, tools_destroyed has set dialogTools to null and the test fails.
  if (dialogTools == tools) gtk_widget_destroy(tools);
  dialogTools = nullptr;
  boxtree_tools_state = 0;
  g_object_unref(group);
  g_object_unref(builder);
}

void close_boxtree_tools() {
  // Cleared before the destruction, so a signal raised while the dialog goes is ignored by
  // handle_boxtree_tools(int).
  boxtree_tools_state = 0;
  if (dialogTools) gtk_widget_destroy(dialogTools);
  dialogTools = nullptr;
}

void handle_boxtree_tools(int control) {
  if (boxtree_tools_state != 1) return;
  GtkBuilder* b = toolbuilder;
  bool redrawn = true;
  if (control >= tools_first_slider && control <= tools_last_slider) {
    GtkAdjustment* a = b ? adjustment(b, control - tools_first_slider + 1) : nullptr;
    if (!a) return;
    tools_slider_moved(control, gtk_adjustment_get_value(a));
    if (control == 112) relay_out_height();
    if (control == 113) lay_out(2);
    if (control == 117) initialize_color_map();
  } else {
    switch (control) {
      case 981:
        dv.show_color_codes = 1 - dv.show_color_codes;
        break;
      case 982:
        return close_and_send(GDK_KEY_F7, 0);
      case 983:
        return close_and_send(GDK_KEY_F8, 0);
      case 984:
        // The fit is switched on first through its own control, so the zoom key finds the viewer
        // already fitted and redrawn.
        if (!dv.fit_tree_to_screen) handle_boxtree_tools(996);
        transkeys(GDK_KEY_g, 1);
        return;
      case 985:
      case 986:
        all_clades(control == 986);
        break;
      case 987:
        transkeys(GDK_KEY_s, 1);
        return;
      case 988:
        transkeys(GDK_KEY_t, 0);
        return;
      case 989:
        return close_and_send(GDK_KEY_s, 0);
      case 990:
        dv.align_taxa = !dv.align_taxa;
        set_orgy();
        if (BoxTree) calculate_box_tree(dv.tree_orgx, 0, viewer_canvas());
        break;
      case 991:
      case 992: {
        const bool saving = control == 991;
        const std::string file =
            chosen_file(saving ? "w?" : "r", saving ? "Save Tree Format to file..." : "Read Tree Format from file...");
        if (file.empty()) return;
        if (saving) {
          save_treestory(file.c_str());
        } else {
          read_treestory(file.c_str());
          // The file may have changed the settings that the controls show, so they follow; connect
          // is 0 as the sliders have their signal.
          setallmarks(b, &boxtree_tools_state, 0);
        }
        lay_out_afresh();
        break;
      }
      case 993:
        gtk_reset_tree_drawing_opts();
        setallmarks(b, &boxtree_tools_state, 0);
        lay_out_afresh();
        break;
      case 994:
        set_output_name_width(~max_namesize_on_output);
        break;
      case 995:
        dv.skip_taxon_names = !dv.skip_taxon_names;
        break;
      case 996:
        fit_toggle();
        break;
      case 997:
      case 998:
        tools_label_position(control == 998);
        // The state word is still 1, so a slider whose value changes here signals back into
        // handle_boxtree_tools(int), and the new value is taken over like a user's move.
        gtk_adjustment_set_value(adjustment(b, 5), 0);
        gtk_adjustment_set_value(adjustment(b, 6), 40);
        gtk_adjustment_set_value(adjustment(b, 4), 40);
        break;
      case 999:
        return close_and_send(GDK_KEY_Escape, 0);
      case 1000:
        boxtree_tools_state = 0;
        // Turned off so the tools do not open with the next viewer; control 999 leaves this
        // setting alone.
        show_boxtree_tools = 0;
        if (dialogTools) gtk_widget_destroy(dialogTools);
        dialogTools = nullptr;
        return;
      case 1001:
        dv.display_treetitle = !dv.display_treetitle;
        lay_out_afresh();
        break;
      default:
        redrawn = false;
        break;
    }
  }
  if (redrawn) redraw();
}

gboolean boxtree_tools_signal(GtkWidget* w, gpointer control) {
  const int number = GPOINTER_TO_INT(control);
  // A radio button acts when it becomes the active one, not when it is left.
  if ((number == 997 || number == 998) && GTK_IS_TOGGLE_BUTTON(w) &&
      !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)))
    return TRUE;
  handle_boxtree_tools(number);
  return TRUE;
}

gboolean boxtree_tools_keypress(GtkWidget*, GdkEventKey* event, gpointer) {
  const unsigned key = event->keyval;
  const bool ctrl = (event->state & GDK_CONTROL_MASK) != 0;
  if (ctrl && isKeyInsensitive(key, 'T')) {
    handle_boxtree_tools(1000);
    return FALSE;
  }
  switch (key) {
    case GDK_KEY_Escape:
    case GDK_KEY_Tab:
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_space:
      // FALSE leaves these keys to GTK: they work the focused control, and Escape closes the
      // dialog.
      return FALSE;
    case GDK_KEY_F7:
      handle_boxtree_tools(982);
      return TRUE;
    case GDK_KEY_F8:
      handle_boxtree_tools(983);
      return TRUE;
    default:
      break;
  }
  if (isKeyInsensitive(key, 'S')) {
    handle_boxtree_tools(ctrl ? 987 : 989);
    return TRUE;
  }
  if (arrow(key)) {
    // Plain arrows stay with the focused control, such as a slider; Ctrl+arrow reaches the viewer
    // as a plain arrow.
    if (!ctrl) return FALSE;
    transkeys(key, 0);
  } else {
    transkeys(key, ctrl);
  }
  // The key may have changed settings the controls show, or closed the tools, hence the test of
  // builder and state first.
  if (toolbuilder && boxtree_tools_state == 1) setallmarks(toolbuilder, toolinitstat, 0);
  return TRUE;
}

gboolean toolautotimer(gpointer) {
  if (autotools_timer == 0) return FALSE;
  // Lowered before the key goes out, because transkeys returns only after the tools it opens are
  // closed. With the counter at 1, the first shot opens them and the next one ends the timeout.
  --autotools_timer;
  transkeys(GDK_KEY_t, 1);
  return TRUE;
}

void gtk_show_boxtree_tools(GtkMenuItem*, gpointer) {
  show_boxtree_tools = show_boxtree_tools ? 0 : 1;
  gray_menus_now();
}

int gtk_reset_tree_drawing_opts() {
  if (warning) {
    GtkWidget* parent = derived_dialogs_for ? derived_dialogs_for : GTK_WIDGET(main_window());
    if (!MsgBox_YesNo(parent, "Warning",
                      "This will reset all tree drawing\nparameters (except colors for\nmapping) to their factory "
                      "values.\n\nAre you sure?"))
      return 0;
  }
  set_tree_drawing_defaults();
  return 1;
}

void gtk_reset_tree_drawing_opts_activate(GtkMenuItem*, gpointer) {
  gtk_reset_tree_drawing_opts();
  gray_menus_now();
}
