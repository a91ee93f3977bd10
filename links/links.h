// Character dependences. Only what the interpreter core reaches so far is
// declared here.
#pragma once

// --- stand-ins until character dependences are built (links/stand_ins.cpp) ---
void retrieve_nlinks();
// Complexes of linked characters: their number and each character's complex
// (-1 for none); find_nuclei brings them up to date.
extern int inappnucs;
extern int* isinnuc;
void find_nuclei();
