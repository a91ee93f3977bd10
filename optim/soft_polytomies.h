// Soft polytomies: what the optimisation folder keeps of them beyond its face
// (soft_polytomies.cpp).
#pragma once

// The score of one character on a tree with its polytomies taken as soft:
// its weighted steps, or under implied weighting its weighted fit.
double charsoftpolyoptimize(int* tree, int character);
