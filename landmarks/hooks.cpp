// How landmark characters answer the core: the worker threads read search
// memory, so they stop before that memory (or the whole arena) goes; the
// monitor mark is cleared by every allocation; a half-read landmark block is
// forgotten after an error.
#include "core/core.h"
#include "landmarks/landmarks.h"
#include "search/search.h"
#include "trees/trees.h"

void install_landmarks() {
  other_hooks.arena_taking = [] {
    if (monitoring == 2) monitoring = 0;
  };
  other_hooks.arena_releasing = [](const unsigned* tag) {
    if (!tag || (schtag && *tag >= schtag)) kill_all_threads();
  };
  on_error_reset.add(clear_landmark_input);
  tree_store_hooks.landmark_state_names = [](int c) {
    return goestoland && gnumrecs && goestoland[c] >= 0 ? gnumrecs[goestoland[c]] : -1;
  };
}
