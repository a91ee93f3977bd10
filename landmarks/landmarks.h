// Landmark characters. Only what the interpreter core reaches so far is
// declared here.
#pragma once

// --- stand-ins until landmark characters are built (landmarks/stand_ins.cpp) ---
extern int monitoring;
void kill_all_threads();
void clear_landmark_input();
