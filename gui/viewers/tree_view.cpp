// Tree-view mode of the main window: entering and leaving it, the refresh of
// the tree shown, the keys, clicks, wheel and help of the view. Every edit is
// a command run through the window, as typed commands are.
#include "gui/viewers/tree_view.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "gui/dialogs.h"
#include "gui/drawing/tree_layout.h"
#include "gui/drawing/tree_painting.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "gui/menus.h"
#include "gui/parameter_dialogs.h"
#include "gui/viewers/tree_edits.h"
#include "gui/viewers/tree_events.h"
#include "io/io.h"
#include "optim/optim.h"
#include "output/output.h"
#include "trees/trees.h"

// Shows one tree of mem_tree, chosen by currtree, in the main window's drawing area and turns
// input on it into scrolling, restyling or edits. A change goes through lay_out_current_tree,
// which computes positions into the window's canvas, then redraw_tree_view, which points the
// canvas at the tree and queues a draw, and last on_drawingArea_draw, which paints it. gtkPaint
// wraps this with checks on currtree and the status update. Left clicks set marks in MarkedNod
// that a later right click reads in edit_at. Marks and undo states belong to the tree shown, so
// switching trees drops both.
int currtree = 0, lockedtree = 0;
// -1 means that there is no score for the tree shown.
double currtreelen = -1;
int keep_treeviewmode = 0;
int report_treeview_scores = 0;

namespace {

DrawingVariables& dv = drawing_variables;

// The handlers serve the one main window, whatever widget their data names.
XolWindow* as_window(gpointer) { return the_window(); }
TreeCanvas& canvas() { return viewer_slots(the_window()).canvas; }
// Null when currtree is out of range or no trees are held, so callers test the result instead of
// the index.
int* shown_tree() { return currtree >= 0 && currtree < trees_in_mem && mem_tree ? mem_tree[currtree] : nullptr; }

void message(const char* title, const char* text, GtkMessageType type) {
  window_dialog(title, text, GTK_BUTTONS_CLOSE, type);
}

// 1 when node d lies in the clade of n (n itself excluded).
bool descends(const int* tree, int d, int n) {
  // Follows the ancestors of d up to the root; the guard bounds the walk if they form a loop.
  int p = d;
  for (int guard = 0; guard <= nodz && p != nt; ++guard) {
    if (p < 0 || p >= nodz) return false;
    p = tree[p];
    if (p == n) return true;
  }
  return false;
}

// tree[nt] is the upper bound of the node numbers in use, not an ancestor, so the root is accepted
// without looking at its entry.
bool in_tree(const int* tree, int n) { return n == nt || (n >= 0 && n < tree[nt] && tree[n] != 0); }

// The score of the tree shown again, when scores are reported.
void rescore() {
  // Reset first, because calc_currtreelen can return early without touching the score, and the old
  // tree's value would then remain.
  currtreelen = -1;
  if (report_treeview_scores && shown_tree()) calc_currtreelen(shown_tree());
}

void scroll_to(GtkAdjustment* a, double value) {
  gtk_adjustment_set_value(a, std::clamp(value, gtk_adjustment_get_lower(a), gtk_adjustment_get_upper(a)));
}

// A left click steps the mark of the node: 0, 1 (red), 2 (green), 0.
void step_mark(int node) {
  if (!MarkedNod || node < 0 || node >= nodz) return;
  // HaveMarkedNodz counts nodes with a nonzero mark, so it changes on 0 to 1 and on 2 to 0 but not
  // on 1 to 2.
  const int mark = MarkedNod[node] + 1 > 2 ? 0 : MarkedNod[node] + 1;
  MarkedNod[node] = static_cast<unsigned char>(mark);
  if (mark == 1) ++dv.HaveMarkedNodz;
  if (mark == 0) --dv.HaveMarkedNodz;
}

// Double click on an internal node: toggles the clade shrinkings of its
// clade, or names a new one; on the root, shrinks or expands them all.
void toggle_shrinkings(XolWindow* w, const int* tree, int node) {
  if (node == nt) {
    // If at least one clade is contracted this expands them all, otherwise it shrinks them all.
    show_all_clade_shrinks(!any_clade_contracted());
  } else {
    // A shrinking is looked up by the terminals of its clade, so those present in the tree below
    // the node are collected first.
    std::vector<int> terminals;
    for (int t = 0; t < nt; ++t)
      if (tree[t] && descends(tree, t, node)) terminals.push_back(t);
    shrinknum = toggle_clade_shrinks_of(terminals);
    // A negative result means that no existing shrinking was toggled; the dialog then names a new
    // one for this node. node_to_shrink must be set before the call, and its value of 0 or more
    // selects naming over label editing.
    if (shrinknum < 0) {
      node_to_shrink = node;
      treeShrinkFunc(GTK_WIDGET(w));
    }
  }
  recount_shrinks();
}

// Right click on target: adds a taxon (green target), removes the target
// (red target) or moves the one marked node there; false when nothing was done.
bool edit_at(const int* tree, int target) {
  if (MarkedNod[target] == 2) {
    // The taxon is asked for before set_undo, so a cancelled dialog leaves the undo ring alone.
    const int taxon = AddTaxonFunc(tree, nullptr);
    if (taxon < 0) return false;
    set_undo();
    run_viewer_command(fmt("edit ] %i %i %i %i ;", currtree, nt, taxon, target), true);
  } else if (MarkedNod[target] == 1) {
    set_undo();
    // A terminal is pruned by its number. For an internal node the terminals to prune are put in
    // taxscopelist, and treescopelist is limited to the tree shown.
    if (target < nt)
      run_viewer_command(fmt("pruntax %i / %i ; ", currtree, target), true);
    else {
      for (int t = 0; t < trees_in_mem; ++t) treescopelist[t] = t == currtree;
      for (int n = 0; n < nodz; ++n) taxscopelist[n] = 0;
      for (int t = 0; t < nt; ++t) {
        if (!tree[t] || MarkedNod[t] == 2) continue;
        // Climbs from t until it meets the target, a green node or the root. The target is tested
        // first, so it also counts when it is the root itself. A terminal under a green node
        // inside the red clade stops at the green node and is kept: with target 20 red and 23
        // below it green, terminals under 23 are not pruned.
        for (int p = tree[t], guard = 0; guard <= nodz && p >= 0 && p < nodz; p = tree[p], ++guard) {
          if (p == target) {
            taxscopelist[t] = 1;
            break;
          }
          if (MarkedNod[p] == 2 || p == nt) break;
        }
      }
      Keep<int> scopes = keep_use_menuscopes(1);
      run_viewer_command("pruntax ;", true);
    }
  } else {
    // The target itself is unmarked here, so the count covers possible sources only, and a move
    // needs exactly one.
    if (dv.HaveMarkedNodz > 1) {
      noisy();
      message("ERROR", "Multiple nodes selected for moving\n\nSelect ONE source node, then move\n(with right button)",
              GTK_MESSAGE_ERROR);
      return false;
    }
    int source = -1;
    // Scans downwards from the highest node number in use; -1 remains if no mark lies within the
    // tree's range.
    for (int n = std::min(tree[nt], nodz) - 1; n >= 0 && source < 0; --n)
      if (MarkedNod[n]) source = n;
    if (source < 0) return false;
    set_undo();
    // Moving a node to its immediate ancestor collapses the branch between them, which applies to
    // internal nodes only (source >= nt); other targets get the ordinary move.
    if (tree[source] == target) {
      if (source >= nt) run_viewer_command(fmt("edit ] %i %i /%i ; ", currtree, nt, source), true);
    } else
      run_viewer_command(fmt("edit ] %i %i %i %i ; ", currtree, nt, source, target), true);
  }
  return true;
}

void show_other_tree(GtkWidget* window, int step) {
  if (!treemode || trees_in_mem <= 0) return;
  // undoit copies a saved state over whatever tree is shown, so states of the old tree must be
  // forgotten before currtree changes. The marks are node numbers of the old tree and go too. The
  // step wraps round: with 3 trees, back from 0 gives 2 and forward from 2 gives 0.
  no_undos();
  ResetMarks();
  if (step < 0)
    currtree = currtree <= 0 ? trees_in_mem - 1 : currtree - 1;
  else
    currtree = currtree >= trees_in_mem - 1 ? 0 : currtree + 1;
  lay_out_current_tree(1);
  gtkPaint(window);
}

// Back in text mode the typed keys go to the command entry again: hiding it
// for the drawing left the window with no focused widget.
void give_entry_the_focus(XolWindow* w) { gtk_entry_grab_focus_without_selecting(GTK_ENTRY(w->entryCommand)); }

}  // namespace

void set_up_tree_view(XolWindow* w) {
  ViewerSlots& slots = viewer_slots(w);
  slots.drawing = w->drawingArea;
  // The layout code asks for a new drawing size through this callback, so it needs no knowledge of
  // the window. The lambda holds w, which must stay valid as long as the canvas can call it.
  slots.canvas.request_size = [w](int width, int height) {
    if (w->drawingArea) gtk_widget_set_size_request(w->drawingArea, width, height);
  };
  score_relaid_tree = [] {
    // rescore clears currtreelen even when scores are off; this test leaves the value alone in
    // that case.
    if (report_treeview_scores) rescore();
  };
}

void lay_out_current_tree(int mode) {
  // Does nothing when no tree is shown. The callers here pass mode 1 after the tree changed, 0
  // after a change of branch length or span, and 2 after a font change.
  if (int* tree = shown_tree()) win_calctree(tree, nt, mode, canvas());
}

void redraw_tree_view(XolWindow* w) {
  if (!w) return;
  ViewerSlots& slots = viewer_slots(w);
  // Set anew on each redraw, since currtree or the stored trees may have changed. It can become
  // null, and the draw handler then paints nothing.
  slots.canvas.tree = shown_tree();
  slots.canvas.root = nt;
  slots.drawing = w->drawingArea;
  // In box mode the layout's box size is requested, otherwise the tree's extent plus 50 pixels of
  // margin on each axis; the scrolled window takes its range from this request.
  if (dv.treeboxing)
    gtk_widget_set_size_request(w->drawingArea, slots.canvas.boxwidth, slots.canvas.boxheight);
  else
    gtk_widget_set_size_request(w->drawingArea, dv.tree_maxx + 50, dv.tree_maxy + 50);
  gtk_widget_queue_draw(w->drawingArea);
}

void gtkPaint(GtkWidget* window) {
  gtkGray_menus();
  if (treemode) {
    // A command may have discarded trees since the last paint. With none left the view is given
    // up; otherwise an index out of range moves to the last tree, for example from 4 to 2 when 3
    // remain.
    if (trees_in_mem <= 0) {
      leave_tree_view();
      return;
    }
    if (currtree >= trees_in_mem || currtree < 0) {
      currtree = trees_in_mem - 1;
      lay_out_current_tree(1);
    }
    // Handlers that set recalctree rely on this line to have the layout done before the redraw.
    if (dv.recalctree) lay_out_current_tree(1);
    redraw_tree_view(as_window(window));
  }
  gtkUpdateStatus();
}

void updatecurrlen(const int* tree) {
  currtreelen = -1;
  if (report_treeview_scores) calc_currtreelen(tree);
}

// Stores the score in currtreelen and returns 0, or returns 1 when the tree cannot be scored. The
// early returns leave currtreelen as it was, so callers set it to -1 beforehand.
int calc_currtreelen(const int* tree) {
  if (!tree) return 1;
  // With either setting on, the terminals in the tree must be exactly the active taxa; one missing
  // or one extra means no score. A null taxact counts as no taxon active.
  if (dopiwe || actlandnc)
    for (int t = 0; t < nt; ++t)
      if ((tree[t] != 0) != (taxact && taxact[t])) return 1;
  if (dopiwe && doautowt) {
    // This combination needs a fully resolved tree. Each node adds one to its ancestor's count,
    // and each internal node from nt up must end with exactly 2; a node with three descendants,
    // for instance, gives no score.
    std::vector<int> children(static_cast<size_t>(std::max(nodz, 0)), 0);
    for (int n = 0; n < tree[nt] && n < nodz; ++n)
      if (n != nt && in_tree(tree, n) && tree[n] >= 0 && tree[n] < nodz) ++children[static_cast<size_t>(tree[n])];
    for (int n = nt; n < tree[nt] && n < nodz; ++n)
      if (children[static_cast<size_t>(n)] != 2) return 1;
  }
  // Scoring runs inside the window's handlers: an error it raises has been
  // reported and leaves no score.
  try {
    optmem();
    // Scoring works on a copy of all nodz entries, so whatever it does to its argument cannot
    // alter the tree on screen.
    std::vector<int> copy(tree, tree + nodz);
    currtreelen = packdownpass(copy.data());
  } catch (const XolError&) {
    currtreelen = -1;
    return 1;
  }
  return 0;
}

void display_treeview_help() {
  msg_box_keys(
      "Tree-View Help",
      "You are in tree-view mode. In this mode you view and interact with trees (e.g. making\ntaxon selections, "
      "defining shrinks). Legal keys for tree-viewer are:\n\n\t    F1-F2\t     make tree branches "
      "thinner/thicker\n\t    F3-F4\t     make tree narrower/wider\n\t    F5-F6\t     make tree shorter/taller\n\t    "
      "F7-F8\t     go to previous/next tree\n\t      ESC\t     exit tree-view mode\n\t   ctrl-G\t     go to a "
      "tree\n\t        H\t     help (i.e. display this message)\n\t        N\t     toggle showing taxon "
      "names\n\t        R\t     redo any undone edits\n\t        U\t     undo edits\n\nYou can edit tree with mouse "
      "clicks: left click selects (one click selects in red, two in\ngreeen); right click moves. Moving to a "
      "descendant reroots clade on the descendant; moving to\nimmediate ancestor collapses branch; right clicking on a "
      "red-selected node removes node from\ntree, on a green-selected node, adds taxa to tree. Double left-click on a "
      "node shrinks/unshrinks it\n(double left-click on root shrinks/unshrinks all nodes).\n\nTaxon selections: "
      "red-selecting nodes uses the corresponding list of terminals for any taxon-selection\ndialog (descendants of "
      "green-selected nodes removed from list).\n");
}

// Works as a toggle on whether the drawing is visible, which is why Escape can call it to leave
// the view.
void on_trees_view_activate(GtkMenuItem*, gpointer window) {
  XolWindow* w = as_window(window);
  if (!w) return;
  if (gtk_widget_get_visible(w->scrolledWindowDraw)) {
    gtk_widget_hide(w->scrolledWindowDraw);
    gtk_widget_show(w->scrolledWindow);
    gtk_widget_show(w->gridEntry);
    gtk_widget_show(w->TextFrame);
    markit(w->menuItemTreeView, 0);
    leave_tree_view();
    give_entry_the_focus(w);
    tree_arrow_tool_visibility();
    return;
  }
  ResetMarks();
  if (!treemode && trees_in_mem <= 0) {
    noisy();
    message("ERROR", "Tree(s) are required", GTK_MESSAGE_ERROR);
    return;
  }
  markit(w->menuItemTreeView, 1);
  optmem();
  gtk_widget_hide(w->TextFrame);
  gtk_widget_show(w->scrolledWindowDraw);
  gtk_widget_hide(w->scrolledWindow);
  gtk_widget_hide(w->gridEntry);
  enter_tree_view();
  currtree = 0;
  dv.tree_orgx = dv.tree_orgy = 20;
  // With shrinkings present the layout is put off: the flag makes the gtkPaint call below do it.
  // Otherwise it is done here at once.
  if (have_some_shrinks)
    dv.recalctree = 1;
  else
    lay_out_current_tree(1);
  // States left from an earlier visit may belong to another tree, and undoing would copy them over
  // this one.
  undo_at = 0;
  gtkPaint(GTK_WIDGET(w));
  tree_arrow_tool_visibility();
}

void viewer_back_from_tree_viewing() {
  // Commands started by run_viewer_command hold keep_treeviewmode at 1, so an edit made in the
  // view ends with the view still open.
  if (keep_treeviewmode) return;
  XolWindow* w = the_window();
  if (!w || !gtk_widget_get_visible(w->scrolledWindowDraw)) return;
  gtk_widget_hide(w->scrolledWindowDraw);
  gtk_widget_show(w->scrolledWindow);
  gtk_widget_show(w->gridEntry);
  gtk_widget_show(w->TextFrame);
  mark_menu_item(0, "trees", "trees_view");
  leave_tree_view();
  give_entry_the_focus(w);
}

void gtkPrevTree(GtkWidget* window) { show_other_tree(window, -1); }
void gtkNextTree(GtkWidget* window) { show_other_tree(window, 1); }

gboolean on_drawingArea_draw(GtkWidget*, cairo_t* cr, gpointer window) {
  XolWindow* w = as_window(window);
  if (!treemode || !w) return FALSE;
  TreeCanvas& c = viewer_slots(w).canvas;
  // The canvas has no tree until redraw_tree_view has run, and FALSE then leaves the draw event to
  // other handlers.
  if (!c.tree) return FALSE;
  paintTree(cr, c);
  return TRUE;
}

// Returns TRUE for keys the view uses and FALSE for the others, so that those can still be handled
// elsewhere.
gboolean drawingAreaKeyPress(GdkEventKey* event, GtkWidget* window) {
  XolWindow* w = as_window(window);
  if (!treemode || !w) return FALSE;
  GtkScrolledWindow* scrolled = GTK_SCROLLED_WINDOW(w->scrolledWindowDraw);
  GtkAdjustment* h = gtk_scrolled_window_get_hadjustment(scrolled);
  GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(scrolled);
  const bool ctrl = event->state & GDK_CONTROL_MASK;
  auto relaid = [&](int mode) {
    lay_out_current_tree(mode);
    redraw_tree_view(w);
  };
  switch (event->keyval) {
    case GDK_KEY_Home:
      scroll_to(v, gtk_adjustment_get_lower(v));
      scroll_to(h, gtk_adjustment_get_lower(h));
      break;
    case GDK_KEY_End:
      // GTK itself limits the value to upper minus the page size, so this shows the last full
      // page.
      scroll_to(v, gtk_adjustment_get_upper(v));
      scroll_to(h, gtk_adjustment_get_upper(h));
      break;
    case GDK_KEY_Left:
      scroll_to(h, gtk_adjustment_get_value(h) - gtk_adjustment_get_step_increment(h));
      break;
    case GDK_KEY_Right:
      scroll_to(h, gtk_adjustment_get_value(h) + gtk_adjustment_get_step_increment(h));
      break;
    case GDK_KEY_Up:
      scroll_to(v, gtk_adjustment_get_value(v) - gtk_adjustment_get_step_increment(v));
      break;
    case GDK_KEY_Down:
      scroll_to(v, gtk_adjustment_get_value(v) + gtk_adjustment_get_step_increment(v));
      break;
    case GDK_KEY_Page_Up:
      scroll_to(v, gtk_adjustment_get_value(v) - gtk_adjustment_get_page_increment(v));
      break;
    case GDK_KEY_Page_Down:
      scroll_to(v, gtk_adjustment_get_value(v) + gtk_adjustment_get_page_increment(v));
      break;
    case GDK_KEY_Escape:
      on_trees_view_activate(GTK_MENU_ITEM(w->menuItemTreeView), w);
      break;
    case GDK_KEY_F1:
      // Thickness stays within 2 .. 15 when stepped by these keys. It matters only in painting, so
      // a redraw without a new layout is enough.
      if (dv.bthick > 2) --dv.bthick;
      redraw_tree_view(w);
      break;
    case GDK_KEY_F2:
      if (dv.bthick < 15) ++dv.bthick;
      redraw_tree_view(w);
      break;
    case GDK_KEY_F3:
      // Branch length and span move the nodes, so these four keys lay the tree out again before
      // redrawing.
      --dv.bleng;
      relaid(0);
      break;
    case GDK_KEY_F4:
      ++dv.bleng;
      relaid(0);
      break;
    case GDK_KEY_F5:
      --dv.bspan;
      relaid(0);
      break;
    case GDK_KEY_F6:
      ++dv.bspan;
      relaid(0);
      break;
    case GDK_KEY_F7:
      gtkPrevTree(GTK_WIDGET(w));
      break;
    case GDK_KEY_F8:
      gtkNextTree(GTK_WIDGET(w));
      break;
    case GDK_KEY_F11:
      // The slant is kept between 0 and the branch length bleng.
      if (dv.branch_slant < dv.bleng) ++dv.branch_slant;
      redraw_tree_view(w);
      break;
    case GDK_KEY_F12:
      if (dv.branch_slant > 0) --dv.branch_slant;
      redraw_tree_view(w);
      break;
    case GDK_KEY_G:
    case GDK_KEY_g: {
      // G without Ctrl is passed on as an unused key.
      if (!ctrl) return FALSE;
      const int before = currtree;
      Just_Get_a_Tree_Number(dialog_opening("Select tree"), GTK_WIDGET(w));
      // Only a real change of tree drops the undo states and marks; cancelling or picking the same
      // tree keeps them.
      if (currtree != before) {
        no_undos();
        ResetMarks();
        lay_out_current_tree(0);
        rescore();
        redraw_tree_view(w);
        gtkPaint(GTK_WIDGET(w));
      }
      break;
    }
    case GDK_KEY_N:
    case GDK_KEY_n:
      dv.skip_taxon_names = 1 - dv.skip_taxon_names;
      redraw_tree_view(w);
      break;
    case GDK_KEY_U:
    case GDK_KEY_u:
      // undoit has already laid the restored tree out; the score still belongs to the tree before
      // it and is renewed here.
      undoit();
      rescore();
      redraw_tree_view(w);
      if (report_treeview_scores) gtkPaint(GTK_WIDGET(w));
      break;
    case GDK_KEY_R:
    case GDK_KEY_r:
      redoit();
      currtreelen = -1;
      if (report_treeview_scores) {
        rescore();
        gtkPaint(GTK_WIDGET(w));
      }
      redraw_tree_view(w);
      break;
    case GDK_KEY_h:
      display_treeview_help();
      break;
    default:
      return FALSE;
  }
  return TRUE;
}

gboolean on_drawingArea_buttonPress(GtkWidget*, GdkEventButton* event, gpointer window) {
  XolWindow* w = as_window(window);
  int* tree = shown_tree();
  if (!treemode || !w || !tree || !MarkedNod) return FALSE;
  const bool press = event->type == GDK_BUTTON_PRESS, double_press = event->type == GDK_2BUTTON_PRESS;
  if (event->button == 1 && (press || double_press)) {
    // GDK reports a double click as press, press, double press, so the mark steps three times and
    // ends where it began: 0, 1, 2, 0. A click away from any node gives a negative number, which
    // step_mark ignores.
    step_mark(clickAtNode(tree, event->x, event->y));
    gtkPaint(GTK_WIDGET(w));
  }
  if (double_press && event->button != 3) {
    if (lockedtree) {
      message("WARNING", "Double-clicking shrinks nodes, when tree is UNLOCKED", GTK_MESSAGE_WARNING);
      return TRUE;
    }
    const int node = clickAtNode(tree, event->x, event->y);
    // Only the root and internal nodes can be shrunk; node < nt rules out terminals and also the
    // negative result of a miss.
    if (allow_shrinkings != 1 || !tshrink || node < nt) return TRUE;
    toggle_shrinkings(w, tree, node);
    // The node's mark is cleared directly, past step_mark, so the count is taken afresh over the
    // nodes in use.
    MarkedNod[node] = 0;
    dv.HaveMarkedNodz = 0;
    for (int n = 0; n < std::min(tree[nt], nodz); ++n)
      if (MarkedNod[n]) ++dv.HaveMarkedNodz;
    dv.recalctree = 1;
    gtkPaint(GTK_WIDGET(w));
    return TRUE;
  }
  // Left presses have done their work by now; only a single right press goes on to editing.
  if (event->button != 3 || !press) return TRUE;
  const int target = clickAtNode(tree, event->x, event->y);
  if (target < 0) return TRUE;
  if (lockedtree) {
    message("WARNING", "Can't edit tree when LOCKED", GTK_MESSAGE_WARNING);
    return TRUE;
  }
  if (!dv.HaveMarkedNodz) {
    noisy();
    message("ERROR", "No nodes selected for moving\n\nSelect source node with left button,\ntarget with right button",
            GTK_MESSAGE_ERROR);
    return TRUE;
  }
  // When nothing was edited, by a refusal or a cancelled dialog, the marks stay so that the user
  // can go on from the same selection.
  if (!edit_at(tree, target)) return TRUE;
  // The marks were set on the tree as it was before the edit, so they are dropped before the
  // changed tree is laid out.
  ResetMarks();
  lay_out_current_tree(1);
  gtkPaint(GTK_WIDGET(w));
  return TRUE;
}

gboolean on_drawingArea_MouseWheel(GtkWidget*, GdkEventScroll* event, gpointer window) {
  if (!(event->state & GDK_CONTROL_MASK) || !treemode) return FALSE;
  // Up gives 1 and down -1; other directions, such as smooth or sideways scrolling, give a step of
  // 0.
  wheel_font_step(event->direction == GDK_SCROLL_UP ? 1 : event->direction == GDK_SCROLL_DOWN ? -1 : 0);
  dv.recalctree = 1;
  lay_out_current_tree(2);
  gtkPaint(GTK_WIDGET(as_window(window)));
  return TRUE;
}
