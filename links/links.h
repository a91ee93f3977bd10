// Character dependences. Only what the interpreter core reaches so far is
// declared here.
#pragma once

// --- stand-ins until character dependences are built (links/stand_ins.cpp) ---
void retrieve_nlinks();
