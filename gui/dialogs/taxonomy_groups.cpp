// The choice of the active data blocks: the blocks chosen in the two-list
// selection become the active ones through the block command.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"
#include "gui/dialogs.h"
#include "gui/dialogs/taxonomy_groups_text.h"
#include "gui/gui.h"
#include "gui/menus.h"
#include "gui/parameter_dialogs.h"

namespace {

DialogState blocks_window;

}  // namespace

void ActiveBlocksFunc(DialogMsg msg, GtkWidget* parent) {
  if (!msg.opening()) return;
  if (!gtkPrepare_selmem()) return;
  // The window under the selection is never shown; it is released, and the
  // dialog procedure and window of before put back, once the choice is made.
  blocks_window.open("dialog_Select_from_Block", ActiveBlocksFunc, msg.title, parent);
  gtkPrepare_selection(blockname, nblocks + 1);
  selectlist[0] = 0;
  for (int k = 1; k <= nblocks; ++k) selectlist[k] = 1;
  query_block_intersection = 1;
  const int answer = StartSelectFun(blocks_window.window, "Blocks", "Active", "Not active");
  const int shared = query_block_intersection;
  query_block_intersection = 0;
  std::vector<int> marks(selectlist, selectlist + nblocks + 1);
  blocks_window.close();
  gtkFree_selmem();
  if (answer != GTK_RESPONSE_OK) return;
  bool error = false;
  const std::string text = active_blocks_command(marks, shared, &error);
  if (error) {
    MsgBox_OK(default_box_parent(), "Error", "Must have *some* block as active");
    return;
  }
  reset_ccode();
  if (!text.empty()) send_command(text);
}

void gtk_menuset_active_blocks(GtkMenuItem*, gpointer window) {
  ActiveBlocksFunc(dialog_opening("Active block(s)"), handler_window(window));
}
