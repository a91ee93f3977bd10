// Command help texts. Only what the interpreter core reaches so far is
// declared here.
#pragma once

// --- stand-ins until the help texts are built (help/stand_ins.cpp) ---
void docomhlp();
