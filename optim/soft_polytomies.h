// Soft polytomies: what the optimisation folder keeps of them beyond its face
// (soft_polytomies.cpp).
#pragma once

// The score of one character on a tree with its polytomies taken as soft:
// its weighted steps, or under implied weighting its weighted fit.
double charsoftpolyoptimize(int* tree, int character);
// Under implied weighting, adds to cost[v] of every internal node v of a
// binary tree the rise of the score when v's branch is collapsed, for one
// additive character.
void piwe_additive_cost_of_loosing_branch(int character, int* tree, double* cost);
