// Parts of the window that are being built, each with the least it must do
// until its topic's file holds it. The one who builds a name deletes its
// entry here (an empty file is deleted).
#include "gui/gui.h"

const GActionEntry fileMenuEntries[] = {{"file_quit", nullptr, nullptr, nullptr, nullptr, {0, 0, 0}}};
const int fileMenuEntriesCount = 0;
void run_recent_file(const char*) {}
const TemplateCallback fileMenuCallbacks[] = {{"", nullptr}};
const int fileMenuCallbacksCount = 0;
