// Trees as dummy characters and the tree coefficients built on them: private
// to the optimisation folder (tree_dummies.cpp).
#pragma once

#include <cstdint>

#include "optim/optim.h"

struct CharCode;

// The dummy characters of one reference tree: one binary character per group
// (1 inside, 0 outside, missing for left-out taxa), in the 2-bit code of the
// light packing, 16 per word. Built by tree_2_dummies in the low arena; the
// caller takes a mark before and gives the memory back afterwards.
extern uint32_t** dpsets;          // nodz rows of packed dummy sets
extern uint32_t** dpunions;        // union rows of the internal nodes (terminals' entries null)
extern int dpwords;                // words in use: (dpnchars + 15) / 16
extern int dpnchars;               // number of dummy characters
extern int* dpfieldchar;           // field -> dummy (the identity)
extern int* dpfieldsteps;          // steps of each dummy in the last pass
extern uint32_t* dpslices;         // polytomy scratch (lp_lay_out_slices)
extern int dpmaxsteps;             // the dummies' maximum steps with the root in state 0
extern CharCode* dummy_charcodes;  // one record per dummy

// The steps of the current dummies on tree, root in state 0, a dummy with no
// step counting one.
double one_sym_coeff(const int* tree);
// Root correction and sum of the steps of the dummies in place after a pass.
double ricost_at_root();
