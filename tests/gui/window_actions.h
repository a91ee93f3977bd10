// The texts that window actions (menu items, dialogs, tool buttons) hand to
// the command loop, recorded as the loop gets them, for the window tests.
// Each window test program includes this once (one program per file).
#pragma once

#include <string>
#include <vector>

#include "core/core.h"

using Sent = std::vector<std::string>;

// Each text a window action hands to the command loop, as the loop gets it
// (the window adds a ";" to every text).
inline Sent sent;
inline void record_window_action() {
  if (menuing == 1 && curproc == procnest[0] && getnext == procnest[0]->buf) sent.push_back(procnest[0]->buf);
}
// Starts the recording (once for the program).
inline void record_window_actions() {
  static bool hooked = false;
  if (!hooked) on_command_start.add(record_window_action);
  hooked = true;
}
