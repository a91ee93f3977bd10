// How landmark characters answer the core: the worker threads read search
// memory, so they stop before that memory (or the whole arena) goes; the
// monitor mark is cleared by every allocation; a half-read landmark block is
// forgotten after an error. For the tree store and the output layer: which
// characters are landmarks, their points and their minimum steps. Landmark
// configurations plug into optimisation through its optional hooks.
#include "core/core.h"
#include "landmarks/landmarks.h"
#include "optim/optim.h"
#include "output/output.h"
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
  output_hooks.landmark_of = [](int c) { return goestoland ? goestoland[c] : -1; };
  output_hooks.landmark_minimum = land_char_minimum;
  // Landmark configurations plug into the passes over given trees.
  OptionalCharacterHooks& h = optional_character_hooks;
  h.lay_out_landmarks = landpack;
  h.landmark_pass = optlandconfig;
  h.landmark_minimum = land_char_minimum;
}
