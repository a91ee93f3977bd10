// The window program gxol: the main window over the interpreter. Files named
// on the command line are run as command files once the window is up; an
// argument holding a comma starts a command string (as for xol).
#include "gui/main_window.h"

int main(int argc, char** argv) { return run_window_program(argc, argv); }
