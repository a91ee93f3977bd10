// Stand-ins for parts of the data layer that are not built yet.
#include "data/data.h"

// Restores characters hidden for a command; nothing is ever hidden yet.
void unhide() {}
