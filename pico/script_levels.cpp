// The C-script runner's own state, kept per input level: a script that runs
// commands which open further levels finds its state again when they close.
#include "core/core.h"
#include "pico/pico.h"

int pico_state_ints[4] = {};
void* pico_state_ptr = nullptr;

void handle_variable_status(int save) {
  if (!curproc) return;
  if (save) {
    for (int k = 0; k < 4; ++k) curproc->pico_ints[k] = pico_state_ints[k];
    curproc->pico_ptr = pico_state_ptr;
  } else {
    for (int k = 0; k < 4; ++k) pico_state_ints[k] = curproc->pico_ints[k];
    pico_state_ptr = curproc->pico_ptr;
  }
}
