// What the window's built parts call in parts that are not built yet. Each
// entry says what it stands for; it leaves this file when its owner lands.
#include "gui/gui.h"

// --- Menus, tool bar and settings file ----------------------------------------
// Settings of other parts of the window that the menu states show and the
// settings file keeps; each stands for its owner's definition.
#include "gui/menus.h"

int lasfonsize = 18;            // the text view's font size (text view)
void fontsizereset(int size) {  // the text view's font change (text view): keeps the size only
  lasfonsize = size;
}
int react_to_keys_in_dialogs = 1;       // question boxes answer keys (dialog framework)
int warn_before_overwriting_files = 0;  // choosers ask before overwriting (File menu)
int cmd_line_is_on = 1;                 // the command grid is shown (File menu)
int last_selectree_is_taxo = 0;         // tree selections offer the taxonomy (tree selection dialogs)
int do_color_map = 0;                   // mapping in colour (tree viewer)
int report_treeview_scores = 0;         // the tree viewer reports scores (tree viewer)
int lockedtree = 0;                     // the tree viewer keeps its tree (tree viewer)
int show_boxtree_tools = 0;             // the box-tree viewer's tools (tree viewer)
int UserColor[11][3] = {};              // the user's colours (tree viewer)
double usrdlgratio = 1.25;              // size of script-defined dialogs (parameter dialogs)
