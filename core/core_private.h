// What only the core itself uses: the state and helpers of its topics that
// no other folder reaches. The face of the core is core.h.
#pragma once

#include "core/core.h"

// ---------------------------------------------------------------------------
// Input levels (input_levels.cpp)
// ---------------------------------------------------------------------------

// Gives back a prepared next input level (its file, and the space of the
// arguments read into it) when an error unwinds out of the guard's scope
// before the level was entered. Guards the reading of a level's arguments.
class PreparedLevel {
 public:
  explicit PreparedLevel(InputLevel* next);
  ~PreparedLevel();
  PreparedLevel(const PreparedLevel&) = delete;
  PreparedLevel& operator=(const PreparedLevel&) = delete;

 private:
  InputLevel* next_;
  int unwinding_;  // errors already unwinding when the guard was made
};
