// The box-tree viewer: one procedure, ShowBoxTreeGtk, opens the window once
// and runs it modally; while it is open the window's relays call it again
// for each key, button press and Ctrl+wheel event, which it handles and
// answers with 0. The modal run ends with the viewer's result: 1 next tree,
// -1 previous tree, 2 draw as text, 0 Escape.
#include "gui/viewers/box_tree.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "gui/menus.h"
#include "gui/viewers/box_tree_private.h"
#include "gui/viewers/boxtree_tools.h"
#include "gui/viewers/taxonomy_groups.h"
#include "gui/viewers/tree_edits.h"
#include "io/io.h"
#include "output/diagnostics.h"
#include "output/output.h"
#include "trees/tree_store.h"
#include "trees/trees.h"

// While this is set, a call of ShowBoxTreeGtk counts as a relayed event rather than a new opening.
// run_viewer raises it before the modal run and destroy_viewer clears it; a stale 1 would send the
// next opening into reenter, and no window would appear.
int boxtree_is_open = 0;
// The tree on view, borrowed from the caller of ShowBoxTreeGtk and not freed here. Entry n is the
// ancestor of node n, numbers below nt are terminals, nt is the root, and BoxTree[nt] is one past
// the last node in use, which is why it serves as the upper bound in loops and range checks.
const int* BoxTree = nullptr;
int boxtree_pick_terminals = 0;
GtkWidget* BoxTree_Dialog = nullptr;
GtkWidget* truBoxTree_Dialog = nullptr;
GtkWidget* derived_dialogs_for = nullptr;
XolWindow* truboxwin = nullptr;
// Set to 1, it keeps an Escape from being noted by close_viewer, so later trees of the same
// command still open a window.
int dont_escape_it = 0;
int viewer_left_in_command = 0;

// The note is taken when a command is running, so an Escape outside a command has no effect on
// later openings. ShowBoxTreeGtk asks viewer_left before it opens and then answers 2, draw as
// text, for the remaining trees.
void note_viewer_left() {
  if (the_window() && the_window()->st->running) viewer_left_in_command = 1;
}

bool viewer_left() { return viewer_left_in_command && the_window() && the_window()->st->running; }
int tags_were_edited = 0;
// Set to 1 while redraw_guarded drains events; take_button then drops left presses of selective
// mode, because a queued press handled in the middle of a redraw would toggle a mark.
int boxtree_redrawing = 0;
int group_selection_mode = 0;
// The node picked with the left button as the source of a move, -1 for none. tag_move and
// take_button test it for being negative before they use it as an index.
int tag_source_node = -1;
int num_selective_tree = 0;
GdkEventKey anevent{};
BoxTreeZoom boxtree_zoom;

namespace {

DrawingVariables& dv = drawing_variables;

GtkBuilder* box_builder = nullptr;  // the builder of the open viewer
GtkWidget* box_area = nullptr;      // its drawing area
// Written once per opening and put back on leaving. They must not be written on a relayed event,
// or the viewer's own origin would replace the one to be restored.
int kept_orgx = 0, kept_orgy = 0;   // the origin before the viewer opened

int viewer_height();

// The window's drawing slots, with the viewer's height for fitted layouts.
TreeCanvas& canvas() {
  // The height is read afresh on each call, so a window that was resized is followed at the next
  // layout. Code here should take the slots through this function and not from viewer_canvas
  // directly.
  TreeCanvas& c = viewer_canvas();
  c.height = viewer_height();
  return c;
}

// In these modes the viewer is a picking or editing tool: autosvg does not bypass the window, and
// Escape neither restores the lock nor counts as leaving the viewer.
bool special_mode() { return dv.selective_boxtree || dv.selecting_taxonomic_groups || now_editing_tree_tags; }

// tree_orgy below the title line, when there is one.
void title_origin() { dv.tree_orgy = dv.display_treetitle == 1 ? 5 * dv.text_height / 2 : 3 * dv.text_height / 2; }

// The tree shown in the current mode: the taxonomy while groups are picked.
const int* shown_tree() { return dv.selecting_taxonomic_groups && taxonomy_tree ? taxonomy_tree : BoxTree; }

// The order matters: win_calctree prepares the tree in the canvas, and calculate_box_tree then
// places it from the origin a, b. Nothing is painted here; callers follow with redraw.
void lay_out(int mode, int a, int b) {
  TreeCanvas& c = canvas();
  win_calctree(shown_tree(), nt, mode, c);
  calculate_box_tree(a, b, c);
}

// The drawing slots at the tree, the drawing area sized to it, a redraw queued.
void redraw() {
  TreeCanvas& c = canvas();
  c.tree = shown_tree();
  c.root = nt;
  // Without an open viewer there is no area to size, but the slots above have been set all the
  // same.
  if (!box_area) return;
  if (dv.treeboxing)
    gtk_widget_set_size_request(box_area, c.boxwidth, c.boxheight);
  else
    gtk_widget_set_size_request(box_area, dv.tree_maxx + 50, dv.tree_maxy + 50);
  gtk_widget_queue_draw(box_area);
}

// A redraw during which presses of selective mode are ignored.
void redraw_guarded() {
  // Draining runs the main loop, which can relay waiting presses back into take_button before this
  // function returns; the flag has to be up for that whole time.
  Keep<int> busy(boxtree_redrawing, 1);
  redraw();
  drain_pending_events();
}

// A message box over the viewer (or its tools dialog).
void tell(const char* title, const char* text, GtkMessageType type = GTK_MESSAGE_INFO) {
  // Parented to the viewer when it is open, so that the box lies above it; otherwise to the main
  // window, or to none. The text goes through "%s", so percent signs in labels or names are shown
  // as they are.
  GtkWidget* parent = derived_dialogs_for ? derived_dialogs_for : GTK_WIDGET(main_window());
  GtkWidget* box = gtk_message_dialog_new(parent ? GTK_WINDOW(parent) : nullptr, GTK_DIALOG_MODAL, type,
                                          GTK_BUTTONS_CLOSE, "%s", text);
  gtk_window_set_title(GTK_WINDOW(box), title);
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

int viewer_height() {
  GtkWidget* d = truBoxTree_Dialog ? truBoxTree_Dialog : BoxTree_Dialog;
  // 700 stands in when no dialog exists, as in SVG output without a window, so that fitted layouts
  // still have a height to divide.
  return d ? gtk_widget_get_allocated_height(d) : 700;
}

// Taxa shown by the tree: its clade size, each contracted clade counting one.
int taxa_shown(const int* tree) {
  std::vector<int> sizes(static_cast<size_t>(nodz));
  nodsizes(tree, sizes.data());
  int taxa = sizes[static_cast<size_t>(nt)];
  if (allow_shrinkings && shrinkthenod)
    for (int n = nt; n < tree[nt]; ++n)
      if (tree[n] && shrinkthenod[n] >= 0) taxa -= sizes[static_cast<size_t>(n)] - 1;
  return taxa;
}

// The record that node n roots, when it is contracted.
bool roots_contracted(int n) {
  // Negative entries carry no record number, and the range test keeps them from being used as an
  // index into tshrink.
  const int k = shrinkthenod[n];
  return k >= 0 && k < nt && tshrink[k].shown;
}

// Fit toggle (key F).
void toggle_fit() {
  // Any zoom ends first, since a fitted layout shows the whole tree. The taxon count is worked out
  // for switching on alone; switching off passes 0. The origin then returns to its normal place,
  // because a zoom may have moved it far off.
  dv.now_zooming_in = 0;
  const int on = !dv.fit_tree_to_screen;
  set_fit_to_screen(dv, on, viewer_height(), on ? taxa_shown(BoxTree) : 0);
  dv.tree_orgx = 10;
  title_origin();
  lay_out(2, dv.tree_orgx, dv.tree_orgy);
  redraw();
}

// The terminal reached from n by following first (or last) children; with
// shrinkings in force a contracted clade's root counts as a terminal.
int end_terminal(const int* tree, int n, bool last) {
  const bool shrinks = allow_shrinkings && have_some_shrinks && shrinkthenod;
  while (n >= nt && lef[n] >= 0) {
    if (shrinks && shrinkthenod[n] >= 0) break;
    int c = lef[n];
    if (last)
      while (sis[c] >= 0) c = sis[c];
    n = c;
  }
  (void)tree;
  return n;
}

void take_wheel(const GdkEventScroll* e) {
  const bool up = e->direction == GDK_SCROLL_UP, down = e->direction == GDK_SCROLL_DOWN;
  if (up || down) dv.font_size = wheel_font_size(dv.font_size, up);
  // The other text sizes all derive from the font size: 20 gives a text height of 25 and a
  // character width of 14.2. The title fonts are kept equal to the tree's.
  dv.text_height = 125 * dv.font_size / 100;
  dv.fontWidth = 0.71f * static_cast<float>(dv.font_size);
  dv.tfont_size = dv.font_size;
  dv.ttext_height = dv.text_height;
  dv.tfontWidth = dv.fontWidth;
  if (!dv.fit_tree_to_screen) {
    // Spacing grows with the font so that names do not overlap, but it is not reduced when the
    // font shrinks. At size 20 the branch spacing is at least 26 and the length at least 52. In a
    // fitted view the spacing belongs to the screen height, so the layout is left alone.
    dv.bspan = std::max(dv.bspan, 4 * dv.font_size / 3);
    dv.bleng = std::max(dv.bleng, 2 * dv.bspan);
    dv.recalctree = 1;
    lay_out(2, dv.tree_orgx, dv.tree_orgy);
  }
  redraw();
}

// Key T: the node labels stored as tags, or the tags shown edited.
void store_tags() {
  // While tags are shown, the labels on screen are copies of them, so edits go back node by node.
  // Otherwise the labels become new tags, which is refused for a locked tree.
  if (now_showing_tags) {
    for (int n = 0; n < nodz; ++n)
      if (txtrmsg[n] && nodmsg[n]) std::strcpy(txtrmsg[n], nodmsg[n]);
    tell("Tags...", "Tree tags were modified...  ");
    return;
  }
  if (lockedtree) {
    GtkWidget* box =
        gtk_message_dialog_new(main_window(), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_CLOSE, "%s",
                               "Pressing 'T' stores tree-tags\nwhen tree is unlocked.\nIf you wish to store tags, "
                               "unlock\ntree first and run this command again.");
    gtk_window_set_title(GTK_WINDOW(box), "Wrong key");
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    return;
  }
  {
    // The labels start a new tag tree.
    resetmultvaltree();
    // The flag is held just for the storing; the block closes before the message box runs, so that
    // events handled under the box do not see it.
    Keep<int> storing = keep_store_treemsg(1);
    multvaltree(BoxTree);
  }
  tell("Tags...", "Current tree tags were stored...  ");
}

// Keys B, V, A, X and Z, and G with Ctrl: zooms.
void zoom_key(unsigned key, bool ctrl) {
  // G, B and V also work when nothing is zoomed, so they are tested before the check on zoomed; A,
  // X and Z move relative to the present zoom and need one. Moves to a new node pass flag 1 and
  // are recorded, while B and V pass 0, since they walk the record and must not add to it.
  GtkWidget* area = box_area;
  const int zoomed = dv.now_zooming_in;
  if (isKeyInsensitive(key, 'G')) {
    if (!dv.fit_tree_to_screen) {
      tell("Please note...",
           "The \"G\" key zooms in on groups,\nbut only in screen-fitting mode.\n\nTo enter screen-fitting "
           "mode,\npress the \"F\" key.\n");
    } else if (ctrl) {
      const int v = get_a_node_to_zoom();
      if (v >= 0) {
        dv.fit_tree_to_screen = 1;
        // A first zoom that goes straight to a terminal is preceded by a zoom on the whole tree,
        // which sets up the fitted view. Its flags lack bit 1, so that step does not enter the
        // zoom history.
        if (v < nt && !boxtree_zoom.zoomed_already) zoom_view_at(nt, truboxwin, area, 2);
        zoom_view_at(v, truboxwin, area, 1);
      }
    } else {
      // The zoom itself waits for the next left press, which take_button handles; zoom_view_at
      // then clears the mode, so each G serves one zoom.
      group_selection_mode = 1;
    }
  } else if (isKeyInsensitive(key, 'B')) {
    if (zoomed) {
      // Outside a zoom, B does not step back but returns to the current entry of the history, so a
      // view left by F or by a root double click can be resumed.
      if (!boxtree_zoom.back()) {
        tell("Zooming", "No zoom-ins to go back to...\n");
        return;
      }
    } else {
      boxtree_zoom.at_zoom_back = 0;
    }
    dv.fit_tree_to_screen = 1;
    zoom_view_at(boxtree_zoom.current(), truboxwin, area, 0);
  } else if (isKeyInsensitive(key, 'V')) {
    if (!boxtree_zoom.forward()) {
      tell("Zooming", "No zoom-ins to go forward...\n");
      return;
    }
    dv.fit_tree_to_screen = 1;
    zoom_view_at(boxtree_zoom.current(), truboxwin, area, 0);
  } else if (!zoomed) {
    return;
  } else if (isKeyInsensitive(key, 'A')) {
    if (zoomed == nt)
      tell("Zooming", "You're looking at the whole tree!");
    else
      zoom_view_at(BoxTree[zoomed], truboxwin, area, 1);
  } else if (isKeyInsensitive(key, 'X')) {
    // The root has no ancestor to share sisters with, so it must leave before BoxTree[zoomed] is
    // read as a parent.
    if (zoomed == nt) return;
    mksis(BoxTree);
    const int parent = BoxTree[zoomed];
    int at = zoomed;
    for (;;) {
      // The siblings are walked as a ring: after the last comes the parent's first child. With
      // children 3, 12 and 15 and nt = 10, X goes from 12 to 15, and from 15 past terminal 3 back
      // to 12. Coming round to the start means there is no other group.
      at = sis[at] >= 0 ? sis[at] : lef[parent];
      if (at == zoomed) {
        tell("Zooming", "No sister groups to zoom in");
        return;
      }
      if (at >= nt) break;
    }
    zoom_view_at(at, truboxwin, area, 1);
  } else if (isKeyInsensitive(key, 'Z')) {
    if (zoomed < nt) return;
    mksis(BoxTree);
    // Terminals are passed over, so Z takes the first child that is itself a group; a negative c
    // means the children ran out.
    int c = lef[zoomed];
    while (c >= 0 && c < nt) c = sis[c];
    if (c < 0)
      tell("Zooming", "No descendants to zoom in");
    else
      zoom_view_at(c, truboxwin, area, 1);
  }
}

// Scroll bars of the viewer.
void scroll(bool vertical, double step_sign, bool page) {
  GtkWidget* sw = box_builder ? GTK_WIDGET(gtk_builder_get_object(box_builder, "scrolledWindowDraw")) : nullptr;
  if (!sw) return;
  GtkAdjustment* a = vertical ? gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(sw))
                              : gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(sw));
  const double step = page ? gtk_adjustment_get_page_increment(a) : gtk_adjustment_get_step_increment(a);
  // GTK clamps the value to the adjustment's range, so a step past either end stops there.
  // scroll_to relies on this too: asking for the upper limit shows the last page.
  gtk_adjustment_set_value(a, gtk_adjustment_get_value(a) + step_sign * step);
}

void scroll_to(bool vertical, bool upper) {
  GtkWidget* sw = box_builder ? GTK_WIDGET(gtk_builder_get_object(box_builder, "scrolledWindowDraw")) : nullptr;
  if (!sw) return;
  GtkAdjustment* a = vertical ? gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(sw))
                              : gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(sw));
  gtk_adjustment_set_value(a, upper ? gtk_adjustment_get_upper(a) : gtk_adjustment_get_lower(a));
}

// The viewer ends with r: its tools' run, inside its own, ends first.
void respond(GtkWidget* dialog, int r) {
  close_boxtree_tools();
  if (dialog) gtk_dialog_response(GTK_DIALOG(dialog), r);
}

void take_key(GtkWidget* dialog, const GdkEventKey* e) {
  const unsigned key = e->keyval;
  const bool ctrl = (e->state & GDK_CONTROL_MASK) != 0;
  // Both modes are read once here because they withhold some keys: in selective mode space, F7 and
  // F8 do not end the viewer, and in either mode plain S does not. Return and Escape still do,
  // apart from Escape during tag editing.
  const bool selective = dv.selective_boxtree, taxo = dv.selecting_taxonomic_groups;
  // The order of tests carries meaning: Ctrl+T must be caught before plain T, and Ctrl+N before N,
  // and each branch that handles a key returns.
  if (ctrl && isKeyInsensitive(key, 'T')) {
    toggle_boxtree_tools(dialog);
    return;
  }
  if (isKeyInsensitive(key, 'L')) {
    if (!dv.truly_multiline_tree) return;
    next_multitag_position();
    lay_out(0, dv.tree_orgx, dv.tree_orgy);
    redraw();
    return;
  }
  if (!ctrl && isKeyInsensitive(key, 'T') && !now_editing_tree_tags) {
    store_tags();
    return;
  }
  switch (key) {
    case GDK_KEY_Home:
      scroll_to(false, false);
      scroll_to(true, false);
      return;
    case GDK_KEY_Left:
    case GDK_KEY_Right:
    case GDK_KEY_Up:
    case GDK_KEY_Down: {
      const bool horizontal = key == GDK_KEY_Left || key == GDK_KEY_Right;
      const double sign = key == GDK_KEY_Left || key == GDK_KEY_Up ? -1 : 1;
      if (dv.now_zooming_in) {
        const int w = dialog ? gtk_widget_get_allocated_width(dialog) : 800;
        const int h = viewer_height();
        // A zoomed tree is moved inside the drawing, as its parts lie outside the scrolled area.
        // The sign is reversed because the tree moves against the arrow: in a window 1000 wide,
        // Right shifts it by -500, showing what lies further right.
        if (horizontal)
          movetree(static_cast<int>(-sign) * w / 2, 0);
        else
          movetree(0, static_cast<int>(-sign) * h / 2);
        redraw();
      } else {
        scroll(!horizontal, sign, false);
      }
      return;
    }
    case GDK_KEY_Page_Up:
      scroll(true, -1, true);
      return;
    case GDK_KEY_Page_Down:
      scroll(true, 1, true);
      return;
    case GDK_KEY_End:
      scroll_to(true, true);
      return;
    case GDK_KEY_F1:
    case GDK_KEY_F2:
    case GDK_KEY_F3:
    case GDK_KEY_F4:
    case GDK_KEY_F5:
    case GDK_KEY_F6:
    case GDK_KEY_F11:
    case GDK_KEY_F12:
    case GDK_KEY_slash:
    case GDK_KEY_backslash:
    case GDK_KEY_KP_Add:
    case GDK_KEY_KP_Subtract:
    case GDK_KEY_k:
    case GDK_KEY_K:
      // These keys change the drawing's proportions. The key is left in the canvas slot for the
      // drawing to act on, so a redraw must follow.
      canvas().pending_key = key;
      redraw();
      return;
    default:
      break;
  }
  if ((key == GDK_KEY_space || key == GDK_KEY_F7) && !selective) return respond(dialog, -1);
  if (key == GDK_KEY_Return || key == GDK_KEY_KP_Enter) return respond(dialog, 1);
  if (key == GDK_KEY_F8 && !selective && !taxo) return respond(dialog, 1);
  if (key == GDK_KEY_Escape) {
    // Escape is ignored while tags are edited, so a stray press does not end the session; Return
    // ends it.
    if (!now_editing_tree_tags) respond(dialog, 0);
    return;
  }
  if (!ctrl && isKeyInsensitive(key, 'S') && !selective && !taxo) return respond(dialog, 2);
  if (ctrl && isKeyInsensitive(key, 'N')) {
    dv.tree_tags_at_nodes = !dv.tree_tags_at_nodes;
    redraw();
    return;
  }
  if (isKeyInsensitive(key, 'G') || isKeyInsensitive(key, 'B') || isKeyInsensitive(key, 'V') ||
      isKeyInsensitive(key, 'A') || isKeyInsensitive(key, 'X') || isKeyInsensitive(key, 'Z')) {
    zoom_key(key, ctrl);
    return;
  }
  if (!ctrl && isKeyInsensitive(key, 'N')) {
    dv.skip_taxon_names = !dv.skip_taxon_names;
    redraw();
  } else if (isKeyInsensitive(key, 'C')) {
    dv.show_color_codes = dv.show_color_codes <= 0 ? 1 : 0;
    redraw();
  } else if (isKeyInsensitive(key, 'F')) {
    toggle_fit();
  } else if (isKeyInsensitive(key, 'H')) {
    display_boxtree_help(dialog);
  } else if (ctrl && isKeyInsensitive(key, 'S')) {
    // The canvas already holds the layout on screen, so the file shows the tree as it is viewed.
    // The name is asked for through the callback; an empty one stands for a cancelled dialog, and
    // carets in the name become spaces.
    save_these_labels_as_svg(BoxTree, canvas(), [dialog]() -> std::string {
      const char* f = General_Open_File(dialog, "w?", "svg", "Save tree diagram as SVG");
      if (!f) return {};
      std::string name = f;
      std::replace(name.begin(), name.end(), '^', ' ');
      return name;
    });
  }
}

// Recount of HaveMarkedNodz: marks equal to 1 from node from up.
void recount_marks(int from, int to) {
  int count = 0;
  for (int n = from; n < to; ++n)
    if (MarkedNod[n] == 1) ++count;
  dv.HaveMarkedNodz = count;
}

// Tag editing: a right press moves the label (Ctrl) or the clade of the
// source onto the target m.
void tag_move(int m, bool ctrl) {
  const int src = tag_source_node;
  int zoom_taxa = 0, anchor = -1;
  if (dv.now_zooming_in) {
    // Size and anchor must be taken before the edit, since moving a clade changes the groups and
    // their sizes. The anchor is a terminal under the target, or a contracted root, from which the
    // view is found again afterwards.
    std::vector<int> sizes(static_cast<size_t>(nodz));
    nodsizes(BoxTree, sizes.data());
    zoom_taxa = sizes[static_cast<size_t>(dv.now_zooming_in)];
    mksis(BoxTree);
    anchor = end_terminal(BoxTree, m, false);
  }
  if (ctrl) {
    if (src < 0) return;
    if (nodmsg[m][0]) {
      if (MsgBox_YesNo(derived_dialogs_for, "Warning!",
                       "Destination node is labelled already.  Overwrite label instead of appending?") == 1)
        nodmsg[m][0] = 0;
    }
    // A label buffer holds twice Namesize bytes, so the joined text is cut to leave room for its
    // closing zero.
    const size_t room = 2 * static_cast<size_t>(Namesize);
    std::string joined = std::string(nodmsg[m]) + nodmsg[src];
    if (joined.size() >= room) joined.resize(room - 1);
    std::memcpy(nodmsg[m], joined.c_str(), joined.size() + 1);
    nodmsg[src][0] = 0;
    MarkedNod[src] = 0;
    dv.HaveMarkedNodz = 0;
  } else {
    if (src < 0 || !dv.HaveMarkedNodz) {
      noisy();
      tell("ERROR", "No node selected for moving\n\nSelect source node with left button,\ntarget with right button",
           GTK_MESSAGE_ERROR);
      return;
    }
    if (m == src) {
      // A right press on the source itself cancels the selection and leaves the tree alone.
      MarkedNod[src] = 0;
      dv.HaveMarkedNodz = 0;
      tag_source_node = -1;
      redraw();
      return;
    }
    MarkedNod[src] = 0;
    dv.HaveMarkedNodz = 0;
    mksis(BoxTree);
    // The editor changes the displayed tree in place, hence the cast. Its success is remembered
    // for close_viewer, which then writes the change out; moving a label with Ctrl does not set
    // the flag.
    if (internal_tree_editor(src, m, const_cast<int*>(BoxTree))) tags_were_edited = 1;
  }
  tag_source_node = -1;
  dv.recalctree = 1;
  win_calctree(BoxTree, nt, 0, canvas());
  if (dv.now_zooming_in && anchor >= 0) {
    std::vector<int> sizes(static_cast<size_t>(nodz));
    nodsizes(BoxTree, sizes.data());
    // Climbs from the anchor to the first clade at least as large as the one shown before. If 8
    // taxa were in view and the anchor's ancestors hold 2, 5 and 9, the view settles on the clade
    // of 9; the root ends the climb at the latest.
    int at = anchor;
    while (at != nt && sizes[static_cast<size_t>(at)] < zoom_taxa) at = BoxTree[at];
    zoom_view_at(at, truboxwin, box_area, 0);
  } else {
    calculate_box_tree(dv.tree_orgx, dv.tree_orgy, canvas());
    redraw();
  }
}

// Taxonomy selection: a left (up) or right (down) press on taxonomy node o.
void taxonomy_press(int o, bool left) {
  if (!taxonomy_tree || o < 0 || o >= taxonomy_tree[nt] || !taxonomic_group_is_at_level) return;
  // A reference into the level array, so each change below is kept for the next press. Left, left,
  // right, right on a fresh node gives mark 1 level 0, mark 2 level 1, mark 1 level 0, and
  // unmarked, provided that the selection accepts the level asked for.
  int& level = taxonomic_group_is_at_level[o];
  if (left) {
    if (MarkedNod[o]) {
      MarkedNod[o] = 2;
      ++level;
    } else {
      MarkedNod[o] = 1;
      level = 0;
    }
    int report = 0;
    // The selection may return another level than the one asked for, and that is the one kept. Its
    // report flag leads to the notice that the whole group is selected.
    level = effect_taxon_group_selection(o, level, &report);
    if (report) {
      const char* name = taxonomy_names ? taxonomy_names[o] : "";
      const std::string text = name && *name ? fmt("All the members of \"%s\" are now selected", name)
                                             : fmt("All the descendants of node %li are now selected", long{o});
      tell("Please note...", text.c_str());
    }
  } else if (MarkedNod[o] == 2 && level > 0) {
    wipe_taxon_group_selection(o, level);
    --level;
    level = effect_taxon_group_selection(o, level, nullptr);
    if (level == 0) MarkedNod[o] = 1;
  } else if (MarkedNod[o] == 1) {
    MarkedNod[o] = 0;
    level = 0;
  }
  recount_marks(0, taxonomy_tree[nt]);
  redraw();
}

// Double clicks: contraction and expansion of the defined clades.
void shrink_press(int o, bool left, bool right) {
  // A locked tree whose tags are not shown, or a selective view, keeps its labels from being
  // edited; contraction stays possible, as it changes the display and not the tree.
  const bool locked_view = (lockedtree && !now_showing_tags) || dv.selective_boxtree;
  if (right && !locked_view) {
    if (o < 0 || o >= BoxTree[nt]) return;
    name_node_label(o, BoxTree_Dialog);
    set_tree_title("Tree with user-defined branch-legends");
    dv.recalctree = 1;
    lay_out(2, dv.tree_orgx, dv.tree_orgy);
    redraw_guarded();
    return;
  }
  if (!left || o < nt) return;
  if (o == nt) {
    dv.now_zooming_in = 0;
    // At the root one press acts on all defined clades: if any is contracted all are expanded,
    // otherwise all are contracted.
    show_all_clade_shrinks(!any_clade_contracted());
    MarkedNod[nt] = 0;
    recount_marks(0, BoxTree[nt]);
  } else {
    std::vector<int> list(static_cast<size_t>(nodz) + 1);
    // The clade is looked up by its taxa, not by its node number, so the internal nodes of the
    // list are filtered out. A negative answer means that no defined clade matches.
    const int n = mklist(list.data(), BoxTree, 0, o);
    std::vector<int> taxa;
    for (int i = 0; i < n; ++i)
      if (list[static_cast<size_t>(i)] < nt) taxa.push_back(list[static_cast<size_t>(i)]);
    shrinknum = toggle_clade_shrinks_of(taxa);
    if (shrinknum < 0) {
      noisy();
      tell("ERROR", fmt("Cannot shrink node %li (must define it first, under Tree/View)", long{o}).c_str(),
           GTK_MESSAGE_ERROR);
    }
    if (dv.selective_boxtree && MarkedNod[o]) MarkedNod[o] = static_cast<unsigned char>(MarkedNod[o] - 1);
    if (dv.now_zooming_in) {
      // The zoom is laid out anew because contraction changes the heights. Flag 5 is 1 for
      // recording plus 4 for layout mode 0. zoom_view_at draws by itself, so the steps below are
      // skipped.
      zoom_view_at(dv.now_zooming_in, truboxwin, box_area, 5);
      return;
    }
  }
  dv.recalctree = 1;
  lay_out(0, dv.tree_orgx, dv.tree_orgy);
  redraw_guarded();
}

void take_button(const GdkEventButton* e) {
  const bool ctrl = (e->state & GDK_CONTROL_MASK) != 0;
  const bool left = e->button == 1, right = e->button == 3, twice = e->type == GDK_2BUTTON_PRESS;
  const int* tree = shown_tree();
  const int node = node_under_pointer(tree, e->x, e->y);
  // 1. Group zoom.
  if (group_selection_mode == 1 && left && !ctrl && dv.fit_tree_to_screen) {
    if (node >= nt && node < BoxTree[nt]) zoom_view_at(node, truboxwin, box_area, 1);
    return;
  }
  if (now_editing_tree_tags) {
    // 2. Select the source, or edit a label with Ctrl.
    if (left && !twice) {
      if (node < 0 || node >= BoxTree[nt]) return;
      if (ctrl) {
        name_node_label(node, BoxTree_Dialog);
        dv.recalctree = 1;
        lay_out(2, dv.tree_orgx, dv.tree_orgy);
        redraw();
      } else {
        // One source at a time: the old mark is dropped before the new one is set, which keeps the
        // count at exactly 1.
        if (tag_source_node >= 0) MarkedNod[tag_source_node] = 0;
        tag_source_node = node;
        MarkedNod[node] = 1;
        dv.HaveMarkedNodz = 1;
        redraw();
      }
      return;
    }
    // 3. Move the label or the clade onto the target.
    if (right) {
      if (node < 0 || node >= BoxTree[nt]) return;
      // A terminal is already a child of its ancestor, so moving it there would change nothing.
      if (tag_source_node >= 0 && tag_source_node < nt && BoxTree[tag_source_node] == node) return;
      tag_move(node, ctrl);
      return;
    }
  }
  if (dv.selective_boxtree) {
    // 4. Toggle one mark.
    if (left) {
      if (boxtree_redrawing == 1) return;
      if (node < 0 || (node < nt && !boxtree_pick_terminals)) return;
      MarkedNod[node] = static_cast<unsigned char>(MarkedNod[node] + 1 > 1 ? 0 : MarkedNod[node] + 1);
      dv.HaveMarkedNodz += MarkedNod[node] == 1 ? 1 : -1;
      redraw();
    } else if (right) {
      // 5. The mark of a whole clade.
      if (node < 0 || (node < nt && !boxtree_pick_terminals)) return;
      // The pressed node decides for its whole clade: if it was marked all are cleared, otherwise
      // all are marked, whatever the others were. Single steps could not keep the count right
      // here, so it is taken anew.
      const unsigned char mark = MarkedNod[node] == 1 ? 0 : 1;
      std::vector<int> list(static_cast<size_t>(nodz) + 1);
      const bool all = boxtree_pick_terminals || node < nt;
      const int n = mklist(list.data(), BoxTree, all ? 0 : nt, node);
      for (int i = 0; i < n; ++i) MarkedNod[list[static_cast<size_t>(i)]] = mark;
      recount_marks(boxtree_pick_terminals ? 0 : nt, nodz);
      redraw();
    }
  }
  // 6. Taxonomy selection.
  if (dv.selecting_taxonomic_groups && !twice && (left || right)) taxonomy_press(node, left);
  // 7. Contraction of clades.
  if (!allow_shrinkings || !twice) return;
  shrink_press(node, left, right);
}

// The procedure's work while the viewer is open: one relayed event.
int reenter() {
  GtkWidget* dialog = viewer_dialog_slot();
  const int code = relayed_event_code();
  // The event is fetched from the relay, not passed in. Code 3 is the wheel and 2 a button; others
  // are treated as keys. A null event is ignored.
  GdkEvent* e = relayed_event();
  if (code == 3) {
    if (GdkEventScroll* w = viewer_wheel_event()) take_wheel(w);
  } else if (code == 2) {
    if (e) take_button(&e->button);
  } else if (e) {
    take_key(dialog, &e->key);
  }
  return 0;
}

// Step 4 of opening: the colouring of continuous characters, and the
// character of state names dropped when it cannot be named.
void colour_mode() {
  const int c = win_display_state_names;
  // 4 is a temporary form of 2 for a continuous character. Both ways out, close_viewer and the SVG
  // branch of ShowBoxTreeGtk, turn it back into 2.
  if (do_color_map == 2 && c >= 0 && c < nc && data_set.charcodes && data_set.charcodes[c].continuous) do_color_map = 4;
  if (c >= 0 && !charnames && !(c < nc && data_set.charcodes && data_set.charcodes[c].datatype == 2))
    set_win_display_state_names(-1);
}

// Order is essential: the dialog pointers are set before the first layout, which takes its height
// from them, and boxtree_is_open is set before events can be relayed. The call returns when
// respond or the window frame ends the dialog.
int run_viewer(XolWindow* window, int node) {
  box_builder = gtk_builder_new_from_resource("/org/xol/gxol/ui/dialog_boxTree.ui");
  GtkWidget* dialog = GTK_WIDGET(gtk_builder_get_object(box_builder, "dialog_boxTree"));
  box_area = GTK_WIDGET(gtk_builder_get_object(box_builder, "drawingAreaBoxTree"));
  gtk_window_set_title(GTK_WINDOW(dialog), "XOL - Tree Box View ");
  if (main_window()) gtk_window_set_transient_for(GTK_WINDOW(dialog), main_window());
  gtk_window_present(GTK_WINDOW(dialog));
  gtk_window_maximize(GTK_WINDOW(dialog));
  BoxTree_Dialog = truBoxTree_Dialog = derived_dialogs_for = dialog;
  connect_viewer(window, dialog, box_area, GTK_WIDGET(gtk_builder_get_object(box_builder, "scrolledWindowDraw")));
  boxtree_is_open = 1;
  // 8. The first layout, zoomed when a zoom was asked for.
  int e = -1;
  if (*start_zooming) e = get_initial_zoom(1, BoxTree);
  if (e >= 0) {
    dv.fit_tree_to_screen = 1;
    lay_out(0, dv.tree_orgx, dv.tree_orgy);
  } else {
    lay_out(0, dv.tree_orgx, dv.tree_orgy);
    redraw();
  }
  // 9. The modes' own preparations.
  if (dv.selecting_taxonomic_groups && taxonomy_tree) nodsizes(taxonomy_tree, ladd);
  if (now_editing_tree_tags) {
    set_tree_title("Edit Tree-Tags (<enter> when done, ctrl to change labels)");
    // Tag editing starts without marks; in the other modes marks set before the opening are kept
    // and shown.
    std::fill(MarkedNod, MarkedNod + nodz, 0);
    dv.HaveMarkedNodz = 0;
    tag_source_node = -1;
  }
  // 10. The zoom asked for.
  if (e >= 0) {
    // The zoom needs the positions from the first layout and the dialog's height, so it comes
    // after both.
    zoom_view_at(e, window, box_area, 1);
    redraw();
  }
  // 11. The tools dialog, just after the window shows.
  truboxwin = window;
  start_boxtree_tools();
  (void)node;
  return gtk_dialog_run(GTK_DIALOG(dialog));
}

void destroy_viewer() {
  // A toplevel window made by a builder is not destroyed with it, so the dialog is destroyed
  // explicitly. The pointers are then cleared, because viewer_height and tell choose their
  // fallbacks by testing them for null.
  if (BoxTree_Dialog) gtk_widget_destroy(BoxTree_Dialog);
  if (box_builder) g_object_unref(box_builder);
  box_builder = nullptr;
  box_area = nullptr;
  BoxTree_Dialog = truBoxTree_Dialog = derived_dialogs_for = nullptr;
  boxtree_is_open = 0;
  forget_viewer();
}

int close_viewer(int r) {
  // The window closed by its frame is left as by Escape.
  if (r == GTK_RESPONSE_DELETE_EVENT) r = 0;
  dv.now_zooming_in = 0;
  dv.treeboxing = 0;
  // The horizontal origin comes back as at least 10: a kept 4 becomes 10, a kept 25 stays 25.
  dv.tree_orgx = std::max(kept_orgx, 10);
  leave_tree_view();
  dv.recalctree = 1;
  dv.tree_orgy = kept_orgy;
  set_win_display_state_names(-1);
  if (now_editing_tree_tags) {
    if (tags_were_edited == 1) {
      joinem("Changed tree-tags with graphic interface");
      const std::vector<unsigned char> none(static_cast<size_t>(nodz));
      delnodz_from_tag(none.data());
    } else {
      joinem("No tree-tags were changed");
    }
    joinem("\n");
  }
  if (do_color_map == 4) do_color_map = 2;
  // Escape in a plain view undoes what was set up for showing: the lock returns to its saved value
  // and the labels are reset. A negative saved value means that there is nothing to restore. The
  // other results keep the labels.
  if (r == 0 && !special_mode()) {
    if (reset_lockedtree >= 0) {
      lockedtree = reset_lockedtree;
      forget_reset_lockedtree();
    }
    reset_nodmsg();
    // Leaving the viewer ends the showing, not the command: the command goes
    // on and keeps what it makes, and the other trees it draws are printed.
    if (dont_escape_it != 1) note_viewer_left();
  }
  forget_reset_lockedtree();
  // This comes last, after the state has been put back; clearing boxtree_is_open makes the next
  // call a new opening.
  destroy_viewer();
  return r;
}

}  // namespace

int ShowBoxTreeGtk(XolWindow* window, const int* tree, int node, int pick) {
  // This test must stay first: running the setup below for a relayed event would overwrite the
  // kept origin and reset the zoom in the middle of viewing.
  if (boxtree_is_open) return reenter();
  if (viewer_left()) return 2;
  // 1. The origin, the tree and the state of a new opening; the window's
  // slots serve the viewer from the first layout on.
  if (window) truboxwin = window;
  kept_orgx = dv.tree_orgx;
  kept_orgy = dv.tree_orgy;
  boxtree_pick_terminals = pick;
  BoxTree = tree;
  dv.tree_orgx = 25;
  dv.treeboxing = 1;
  dv.fit_tree_to_screen = 0;
  boxtree_zoom.open();
  dv.now_zooming_in = 0;
  group_selection_mode = 0;
  tags_were_edited = 0;
  tools_off();
  // 2. Fonts no larger than 100, the title origin.
  dv.font_size = std::min(dv.font_size, 100);
  dv.tfont_size = std::min(dv.tfont_size, 100);
  // Taken after the limit on the font: size 100 gives height 125, and title_origin then puts the
  // tree at 312 below a title or at 187 without one.
  dv.text_height = 125 * dv.font_size / 100;
  dv.fontWidth = 0.71f * static_cast<float>(dv.font_size);
  title_origin();
  // 3-4. Colours.
  initialize_color_map();
  colour_mode();
  // 5. SVG output without a window.
  if (autosvg == 1 && !special_mode()) {
    // No dialog exists here, so layouts use the default height. close_viewer is not run either, so
    // the colour mode, treeboxing and the origin are put back by hand. The result 1 moves on to
    // the next tree.
    if (*start_zooming && get_initial_zoom(1, tree) >= 0) dv.fit_tree_to_screen = 1;
    lay_out(0, dv.tree_orgx, dv.tree_orgy);
    save_these_labels_as_svg(tree, canvas(), {});
    if (do_color_map == 4) do_color_map = 2;
    dv.treeboxing = 0;
    dv.tree_orgx = kept_orgx;
    dv.tree_orgy = kept_orgy;
    return 1;
  }
  return close_viewer(run_viewer(window, node));
}

int show_selective_boxtree(GtkWidget*, int n, int pick) {
  num_selective_tree = n;
  Keep<int> selective(dv.selective_boxtree, 1);
  Keep<char> naked = keep_nakedtree(1);
  // Old labels would otherwise appear in the selective view. If the last tree is the taxonomy, its
  // names are then filled in as labels.
  for (int k = 0; k < nodz; ++k) nodmsg[k][0] = 0;
  int labelled = 0;
  if (last_selectree_is_taxo == 1 && n == trees_in_mem - 1 && allow_taxonomy && taxonomy_names) {
    labelled = 1;
    for (int k = 0; k < nodz; ++k) {
      const char* name = taxonomy_names[k] ? taxonomy_names[k] : "";
      const size_t room = 2 * static_cast<size_t>(Namesize);
      std::strncpy(nodmsg[k], name, room - 1);
      // strncpy writes no closing zero when the name fills the space, so it is set explicitly.
      nodmsg[k][room - 1] = 0;
    }
  }
  Keep<int> labels(dv.label_taxonomic_groups, labelled);
  const int r = ShowBoxTreeGtk(the_window(), gettre(n), nt, pick);
  dv.label_taxonomic_groups = 0;
  return r;
}

int transkeys(unsigned key, int ctrl) {
  if (!boxtree_is_open) return 0;  // keys go only to an open viewer
  // Cleared first so that nothing of an earlier synthetic key remains. The event is relayed before
  // the call below, because reenter takes it from the relay and not from the arguments.
  anevent = GdkEventKey{};
  anevent.type = GDK_KEY_PRESS;
  anevent.state = ctrl ? GDK_CONTROL_MASK : 0;
  anevent.keyval = key;
  relay_synthetic_key(reinterpret_cast<GdkEvent*>(&anevent), BoxTree_Dialog);
  return ShowBoxTreeGtk(truboxwin, BoxTree, nt, 0);
}

void zoom_view_at(int node, XolWindow*, GtkWidget*, int flags) {
  // Bit 1 of flags records the node in the zoom history and bit 4 selects layout mode 0 in place
  // of 2; the 2 passed by zoom_key sets neither.
  const int mode = flags & 4 ? 0 : 2;
  boxtree_zoom.zoomed_already = 1;
  const int* tree = BoxTree;
  // Not inside a contracted clade.
  if (allow_shrinkings && have_some_shrinks && shrinkthenod && node != nt) {
    // The climb starts at the node itself and ends below the root, so a contracted clade blocks a
    // zoom on its root as well as on what lies inside it. The refusal also leaves the fitted mode,
    // with a spacing of one and a half text heights.
    for (int at = node; at != nt && at >= 0 && at < nodz; at = tree[at]) {
      if (shrinkthenod[at] == -2 || (shrinkthenod[at] >= 0 && roots_contracted(at))) {
        tell("Ooops",
             "Cannot go to shrunken nodes; expand to zoom-in\n\nNote: double left-click expands/contracts a "
             "node\n     (at tree base, expands/contracts all nodes)");
        if (dv.fit_tree_to_screen) dv.bspan = 3 * dv.text_height / 2;
        dv.fit_tree_to_screen = 0;
        return;
      }
    }
  }
  TreeCanvas& c = canvas();
  if (node < nt) {
    set_terminal_zoom(dv);
    win_calctree(tree, nt, mode, c);
    calculate_box_tree(0, 0, c);
    movetree(minbranchlen(nodmsg[node]) - xpos[node] + 10, 2 * dv.text_height / 3 - ypos[node]);
  } else {
    // The first pass is a measurement: with a fixed spacing of 10, origin 0 and factor 1, the
    // heights of the group's first and last terminals show how much of the tree it takes up.
    // set_group_zoom turns that and the window height into the real spacing, and the second pass
    // lays the tree out with it.
    dv.bspan = 10;
    dv.tree_orgx = dv.tree_orgy = 0;
    dv.fitting_factor = 1;
    win_calctree(tree, nt, mode, c);
    calculate_box_tree(0, 0, c);
    const int first = end_terminal(tree, node, false), last = end_terminal(tree, node, true);
    const int height = viewer_height();
    dv.zooming_height = height;
    set_group_zoom(dv, ypos[first], ypos[last], height);
    win_calctree(tree, nt, mode, c);
    calculate_box_tree(0, 0, c);
    // Shifts the tree so that the node lands at 10 plus the room for its label, and the first
    // terminal near the top. With text height 24 and the terminal at 400, the vertical shift is 16
    // - 400 = -384.
    movetree(minbranchlen(nodmsg[node]) - xpos[node] + 10, 2 * dv.text_height / 3 - ypos[first]);
  }
  redraw();
  group_selection_mode = 0;
  // The drawing was only queued above, so it is painted after this is set and sees the new node.
  dv.now_zooming_in = node;
  if (flags & 1) boxtree_zoom.record(node);
}

int get_a_node_to_zoom() {
  GtkWidget* parent = derived_dialogs_for;
  GtkWidget* entry = nullptr;
  GtkWidget* dialog = entry_dialog(parent, "Type node to zoom in...", &entry);
  Keep<GtkWidget*> now(Dialog_Now, parent);
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  // Copied before the dialog is destroyed, as the entry owns its text.
  const std::string text = gtk_entry_get_text(GTK_ENTRY(entry));
  gtk_widget_destroy(dialog);
  if (response != GTK_RESPONSE_OK) return -1;
  ZoomLookup where;
  where.tree = BoxTree;
  where.nt = nt;
  where.label = [](int n) -> const char* { return nodmsg[n]; };
  where.taxon_name = [](int n) -> const char* { return taxname[n]; };
  if (admit_typos)
    where.typo = [](const char* typed, const char* name, const char* kind) {
      Keep<char> no_menu = keep_menuing(0);
      const int a = needwunsch_typo(typed, name, kind);
      return a == 1 ? 1 : a == 0 ? 0 : -1;
    };
  // -2, for a label that matches nothing, is reported here and becomes -1. Other negative results
  // are passed on without a message, and zoom_key ignores them.
  const int v = lookup_zoom_node(text, where);
  if (v == -2) {
    tell("Ooops", fmt("Can't find a group labeled\n\"%s\" in current tree...", text).c_str());
    return -1;
  }
  return v;
}

void display_boxtree_help(GtkWidget*) {
  window_dialog(
      "Pre-view screen",
      "Legal keys for tree-viewer are:\n\n        H\t     help (i.e. display this message)\n  CTL+T\t     toggle "
      "display of tree tools\n    F1-F2\t     make tree branches thinner/thicker\n    F3-F4\t     make tree "
      "narrower/wider\n    F5-F6\t     make tree shorter/longer\nF11-F12\t     move branch legends up/dn\n     \\ "
      "/\t     move branch legends left/right\n  CTL+N\t     toggle centering labels on node/branch\n      - +\t     "
      "move taxon names left/right\n        C\t     set colors for mapping characters      \n       F7\t     go "
      "to previous tree (also <backspace>)\n       F8\t     move to next tree (also <enter>)\n      ESC\t     exit "
      "(without saving)\n        S\t     save tree diagram to text buffer\n CTL+S\t     save tree diagram as an SVG "
      "file\n        N\t     display taxon names / don't (toggle)\n        T\t     store tags for this tree (must "
      "be unlocked)   \n        F\t     fit tree to screen height / don't \n        L\t     legends "
      "above/center/below, in multitag trees\n        R\t     rotation mode (toggle)\n        G\t     followed by "
      "left-click on a group, zooms-in\n         \t     on group (only under screen-fitting mode)\n CTL+G\t     "
      "get a number/label for zooming-in\n         \t     Once in zoom-in mode:\n         \t         Z = zooms "
      "into first descendant; A = moves\n         \t         to ancestor; X = moves \"across\" (to sisters)\n     "
      "    \t         B = back one zoom screen; V = forward\n\n",
      GTK_BUTTONS_CLOSE, GTK_MESSAGE_INFO);
}
