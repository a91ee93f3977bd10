// Consensus, support and tree comparison. Only what the interpreter core
// reaches so far is declared here.
#pragma once

// --- stand-ins until consensus and supports are built (compare/stand_ins.cpp) ---
void set_bremer_precision(int decimals);
