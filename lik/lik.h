// Likelihood and numerics. Only what the rest of the program reaches so far
// is declared here.
#pragma once

// --- stand-ins until likelihood is built (lik/stand_ins.cpp) ---
// 3 while likelihood uses user-defined state priors ("lset sprior user").
extern int use_empifreq;
