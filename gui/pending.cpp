// Parts of the window that are being built, each with the least it must do
// until its topic's file holds it. The one who builds a name deletes its
// entry here (an empty file is deleted).
#include "gui/gui.h"

const GActionEntry menuEntries[] = {{"file_quit", nullptr, nullptr, nullptr, nullptr, {0, 0, 0}}};
const int menuEntriesCount = 0;
const GActionEntry toolBarEntries[] = {{"toolBar_up", nullptr, nullptr, nullptr, nullptr, {0, 0, 0}}};
const int toolBarEntriesCount = 0;
const TemplateCallback menuCallbacks[] = {{"", nullptr}};
const int menuCallbacksCount = 0;
