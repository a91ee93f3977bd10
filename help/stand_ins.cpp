// Stand-ins for the help texts, until they are built.
#include "core/core.h"
#include "help/help.h"

// Prints the help of the command word in cmdname: the texts are not written yet.
void docomhlp() { spewem("Help texts are not available yet"); }
