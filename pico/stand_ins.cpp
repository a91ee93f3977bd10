// Stand-ins for what scripts are not handed yet: tree swapping.
#include "pico/interpreter.h"
#include "pico/pico.h"

// A script's tree-swapping callback: none runs.
void stop_c_swapping() {}
