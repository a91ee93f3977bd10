// How the help texts answer the core: the help of a command followed by "?".
#include "core/core.h"
#include "help/help.h"

void install_help() { other_hooks.command_help = docomhlp; }
