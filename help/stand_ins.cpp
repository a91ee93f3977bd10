// Stand-ins for the help texts, until they are built.
#include "help/help.h"

#include "core/core.h"

// Prints the help of the command word in cmdname: the texts are not written yet.
void docomhlp() { spewem("Help texts are not available yet"); }
