// Likelihood and numerics. Only what the built folders reach so far is
// declared here.
#pragma once

// Fills in likelihood's hooks; the program calls it once at start (hooks.cpp).
void install_lik();

// --- stand-ins until likelihood is built (lik/stand_ins.cpp) ---
// 3 while likelihood uses user-defined state priors ("lset sprior user").
extern int use_empifreq;
// Prepares the memory of likelihood calculations.
void optmem_for_lik(int flag);
// Negative log-likelihoods of tree n of the buffer: Mk model with branch
// lengths per branch, and one branch length per character.
double mklik(int tree);
double implik(int tree);
// Negative log-likelihoods of tree n for scripts: the Jukes-Cantor model
// (lik4scripts reads the optional character list and the closing bracket
// after the tree number), the models of mplik, smplik and simplik, and
// fixed branch lengths (from the tree tags with lengths = -1, else from the
// array at that variable cell).
double lik4scripts(int tree);
double mplik(int tree);
double smplik(int tree);
double simplik(int tree);
double fixlik(int tree, int lengths, int mode);
// Likelihood settings read by the score reports: the optimisation buffers
// are not repacked for likelihood, invariant characters are left out, rates
// are integrated exactly (non-zero) or through products of Pij.
extern int no_lik_repacking, without_invariants, dotararates;
