// Stand-ins for the parts of tree diagnostics, of the window that are not
// built yet, at rest until they are.
#include <cstdint>
#include <ctime>

#include "core/core.h"
#include "output/diagnostics.h"

// The program's start, which the window sets: taken when the program loads.
time_t progstartime = std::time(nullptr);
// Command recall of the console: the console is not built.
int recall_commands = 0;
Keep<int> keep_recall_commands(int on) { return Keep<int>(recall_commands, on); }
