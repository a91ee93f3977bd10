// The handlers of the Trees, Optimize, Analyze, Settings and Format menus and
// of the tool buttons: each composes a command and hands it to the
// interpreter, or opens the dialog that composes it.
#include "gui/gui.h"
#include "gui/menus.h"

const GActionEntry menuEntries[] = {{"trees_display", nullptr, nullptr, nullptr, nullptr, {0, 0, 0}}};
const int menuEntriesCount = 0;
const GActionEntry toolBarEntries[] = {{"toolBar_up", nullptr, nullptr, nullptr, nullptr, {0, 0, 0}}};
const int toolBarEntriesCount = 0;
const TemplateCallback menuCallbacks[] = {{"", nullptr}};
const int menuCallbacksCount = 0;
