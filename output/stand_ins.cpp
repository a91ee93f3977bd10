// Stand-ins for the parts of tree diagnostics, of the window that are not
// built yet, at rest until they are.
#include <cstdint>
#include <ctime>

#include "core/core.h"
#include "output/diagnostics.h"

// Inapplicable entries treated as Sankoff states: the setting as stored (the data editors read it).
int inapps_as_sankoff = 0;
void set_value_for_inapps_as_sankoff(int value) { inapps_as_sankoff = value; }
// The program's start, which the window sets: taken when the program loads.
time_t progstartime = std::time(nullptr);
// The window's tree view that shows tags as colours: there is no window yet.
void show_tree_tags_as_colors() { errmsg("Tree tags can be shown as colours only in the window's tree view"); }
// Command recall of the console: the console is not built.
int recall_commands = 0;
Keep<int> keep_recall_commands(int on) { return Keep<int>(recall_commands, on); }
