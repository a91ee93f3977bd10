// Command help texts. Only what the built folders reach so far is declared
// here.
#pragma once

// Fills in the hooks of the help texts; the program calls it once at start (hooks.cpp).
void install_help();

// --- stand-ins until the help texts are built (help/stand_ins.cpp) ---
// Prints the help of the command word in cmdname (a command followed by "?").
void docomhlp();
