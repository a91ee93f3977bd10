// The tool bar: twenty buttons built once from a table, each running an
// action of the group "win_tool"; which of them are usable follows the data
// and trees in memory, and the previous and next tree buttons show only
// while several trees are viewed.
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "gui/gui.h"
#include "gui/menus.h"
#include "trees/trees.h"

// Connects each table row to one button, one action name and one global widget pointer.
// gtkLoadToolBar walks the rows once, creates the buttons and stores each through tool_globals at
// the same index, so the two arrays must keep the same order. A button runs its action by name,
// while its overflow menu item reaches the same action through run_tool_action. Signal handlers
// receive pointers to these rows, so the table has to outlive the buttons. The later update
// functions work on the stored globals and leave the buttons alone until the bar is built.
const ToolButtonRecord toolB[TOOL_BUTTONS] = {
    {"OPENFILE.png", "Open input file", "win_tool.toolBar_openFile"},
    {"SAVEFILE.png", "Open file\nto save output", "win_tool.toolBar_OpenOutput"},
    {"SAVETREE.png", "Save trees\nto file", "win_tool.toolBar_Savetrees"},
    {"SEARCH.png", "Search trees", "win_tool.toolBar_Search"},
    {"JACKNIFE.png", "Jacknifing", "win_tool.toolBar_Jacknife"},
    {"BREMER.png", "Combined Bremer\nSupports via TBR", "win_tool.toolBar_Bremer"},
    {"treelength.png", "Tree length", "win_tool.toolBar_TreeLen"},
    {"CONSENSE.png", "Consensus", "win_tool.toolBar_Consensus"},
    {"treefilter.png", "Tree filter", "win_tool.toolBar_Filter"},
    {"treeselect.png", "Select trees", "win_tool.toolBar_TreeSelect"},
    {"drawtrees.png", "Draw trees", "win_tool.toolBar_DrawTrees"},
    {"viewtrees.png", "View/Hide trees", "win_tool.toolBar_treeView"},
    {"cleartrees.png", "Clear trees", "win_tool.toolBar_ClearTrees"},
    {"CLS.png", "Clear screen", "win_tool.toolBar_ClearScreen"},
    {"Naked.png", "Naked trees", "win_tool.toolBar_Naked"},
    {"locktrees.png", "Lock/Unlock trees", "win_tool.toolBar_treeLocking"},
    {"FONTRED.png", "Decrease font size", "win_tool.toolBar_FontRed"},
    {"FONTINC.png", "Increase font size", "win_tool.toolBar_FontInc"},
    {"PREVIOUS.png", "Previous tree", "win_tool.toolBar_previousTree"},
    {"NEXT.png", "Next tree", "win_tool.toolBar_nextTree"},
};

// Null until gtkLoadToolBar fills them, which is why the setters below accept a null widget.
GtkWidget *toolopenfile = nullptr, *toolsavefile = nullptr, *toolsavetree = nullptr, *toolsearch = nullptr,
          *tooljak = nullptr, *toolbremer = nullptr, *toollength = nullptr, *toolconsen = nullptr,
          *toolfilter = nullptr, *toolselect = nullptr, *tooldraw = nullptr, *toolview = nullptr,
          *toolcleartrees = nullptr, *toolcls = nullptr, *toolnaked = nullptr, *toollock = nullptr,
          *toolfontred = nullptr, *toolfontinc = nullptr, *toolprev = nullptr, *toolnex = nullptr;
// Nonzero while the bar is meant to be shown; it also decides whether the tree arrows may appear.
int tools_visible = 1;

namespace {

// The global of each button, in the order of the table.
GtkWidget** const tool_globals[TOOL_BUTTONS] = {&toolopenfile, &toolsavefile, &toolsavetree,   &toolsearch, &tooljak,
                                                &toolbremer,   &toollength,   &toolconsen,     &toolfilter, &toolselect,
                                                &tooldraw,     &toolview,     &toolcleartrees, &toolcls,    &toolnaked,
                                                &toollock,     &toolfontred,  &toolfontinc,    &toolprev,   &toolnex};

// The first row's global stands for the whole set, as one loop fills them all.
bool tool_bar_built() { return toolopenfile != nullptr; }

void set_sensitive(GtkWidget* w, bool on) {
  if (w) gtk_widget_set_sensitive(w, on ? TRUE : FALSE);
}

void set_visible(GtkWidget* w, bool on) {
  if (w) gtk_widget_set_visible(w, on ? TRUE : FALSE);
}

// Runs the action of a button on the main window, as the button does.
void run_tool_action(const char* action) {
  GtkWindow* win = main_window();
  if (!win || !action) return;
  const std::string full = action;
  // Splits at the first dot: "win_tool.toolBar_Search" gives the group "win_tool" and the action
  // "toolBar_Search". A name without a dot runs nothing.
  const size_t dot = full.find('.');
  if (dot == std::string::npos) return;
  GActionGroup* group = gtk_widget_get_action_group(GTK_WIDGET(win), full.substr(0, dot).c_str());
  const std::string name = full.substr(dot + 1);
  // Looking up the action first makes an unknown or disabled one a silent no-op.
  if (group && g_action_group_has_action(group, name.c_str()) && g_action_group_get_action_enabled(group, name.c_str()))
    g_action_group_activate_action(group, name.c_str(), nullptr);
}

void on_proxy_activate(GtkMenuItem*, gpointer record) {
  run_tool_action(static_cast<const ToolButtonRecord*>(record)->action);
}

// A button that does not fit: its proxy in the overflow menu is an item
// labelled with the button's tooltip that runs the same action.
gboolean on_create_menu_proxy(GtkToolItem* button, gpointer record) {
  const auto* r = static_cast<const ToolButtonRecord*>(record);
  GtkWidget* item = gtk_menu_item_new_with_label(r->tooltip);
  g_signal_connect(item, "activate", G_CALLBACK(on_proxy_activate), record);
  // The action name serves as the proxy's identifier, which is distinct for each row.
  gtk_tool_item_set_proxy_menu_item(button, r->action, item);
  // TRUE tells GTK the proxy is settled, so the button's default handler does not build another
  // one.
  return TRUE;
}

GtkWidget* tool_icon(const char* file) {
  const std::string path = std::string("/org/xol/gxol/img/") + file;
  GError* error = nullptr;
  // Scales to fit 45 by 45 pixels with the proportions kept, so a picture that is not square comes
  // out smaller on one side.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_resource_at_scale(path.c_str(), 45, 45, TRUE, &error);
  if (!pixbuf) {
    g_clear_error(&error);
    return gtk_image_new_from_icon_name("image-missing", GTK_ICON_SIZE_LARGE_TOOLBAR);
  }
  GtkWidget* image = gtk_image_new_from_pixbuf(pixbuf);
  // The image holds its own reference to the pixbuf, so the one from loading is released here.
  g_object_unref(pixbuf);
  return image;
}

}  // namespace

void gtkLoadToolBar(GtkWidget* window) {
  GtkWidget* bar = window_toolbar();
  // A second call returns here, so buttons are not added twice.
  if (!bar || tool_bar_built()) return;
  (void)window;
  for (int i = 0; i < TOOL_BUTTONS; ++i) {
    const ToolButtonRecord& r = toolB[i];
    GtkToolItem* button = gtk_tool_button_new(tool_icon(r.icon), nullptr);
    gtk_tool_item_set_tooltip_text(button, r.tooltip);
    gtk_toolbar_insert(GTK_TOOLBAR(bar), button, -1);
    const std::string action = r.action;
    // Separators follow the 3rd, 9th and 16th buttons, giving groups of 3, 6, 7 and 4. They are
    // not stored in tool_globals, so the indices still match the table.
    if (action == "win_tool.toolBar_Savetrees" || action == "win_tool.toolBar_Filter" ||
        action == "win_tool.toolBar_treeLocking")
      gtk_toolbar_insert(GTK_TOOLBAR(bar), gtk_separator_tool_item_new(), -1);
    g_signal_connect(button, "create-menu-proxy", G_CALLBACK(on_create_menu_proxy), const_cast<ToolButtonRecord*>(&r));
    gtk_actionable_set_action_name(GTK_ACTIONABLE(button), r.action);
    *tool_globals[i] = GTK_WIDGET(button);
  }
  for (GtkWidget* w :
       {toolsearch, toollength, tooljak, toolbremer, toolconsen, toolfilter, toolselect, tooldraw, toolview})
    set_sensitive(w, false);
  // Must come before the two hides below, because showing everything would bring the arrows back.
  gtk_widget_show_all(bar);
  set_visible(toolprev, false);
  set_visible(toolnex, false);
}

void enable_tools_now(int on) {
  if (!tool_bar_built()) return;
  for (int i = 0; i < TOOL_BUTTONS; ++i) {
    GtkWidget* w = *tool_globals[i];
    // The arrows are governed by visibility, so their sensitivity is left alone.
    if (w == toolprev || w == toolnex) continue;
    set_sensitive(w, on != 0);
  }
  if (on && treemode) {
    set_visible(toolprev, true);
    set_visible(toolnex, true);
  }
}

void tree_arrow_tool_visibility() {
  if (tool_bar_built()) {
    // With 5 trees, treemode on and the tools visible, both arrows show; with 1 tree they are
    // hidden.
    const bool arrows = trees_in_mem > 1 && treemode && tools_visible;
    set_visible(toolprev, arrows);
    set_visible(toolnex, arrows);
    // Data and trees are tested separately: with data but no trees, search and jackknife are
    // usable while the tree buttons are gray.
    const bool data = datatag != 0, trees = trees_in_mem > 0;
    set_sensitive(toolsearch, data);
    set_sensitive(tooljak, data);
    for (GtkWidget* w :
         {toollength, toolbremer, toolconsen, toolfilter, toolselect, tooldraw, toolview, toolcleartrees})
      set_sensitive(w, trees);
  }
  // Runs even when the bar has not been built.
  gtkUpdateStatus();
}

// Leaves tools_visible unchanged, so callers set that flag themselves.
void show_all_tools(int on) {
  GtkWidget* bar = window_toolbar();
  if (bar && tool_bar_built()) set_visible(bar, on != 0);
}

void tool_shower() {
  // Flipped first, so that the bar and the menu's check mark both take the new value.
  tools_visible = !tools_visible;
  show_all_tools(tools_visible);
  mark_menu_item(tools_visible, "settings", "settings_tools");
}
