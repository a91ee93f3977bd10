// The steps of the clustering information distance, private to the folder
// (cid.cpp) and reached by its tests. Splits are rows of (nt + 31) / 32
// words, one bit per taxon.
#pragma once

#include <cstdint>

// The two sides of one word of a split: with count equal to nt the word and
// its inverse, else the word within the mask word and the rest of the mask.
void getSplitPartitions(uint32_t word, uint32_t* out, int count, uint32_t mask_word);
// Appends the terminals below node to nodlist (counting from 0 with reset);
// reads the child lists of mksis. Returns the number listed.
int allDescTerminals(int node, int reset);
// The splits of tree (internal nodes but the root, last node first, of 1 to
// T - 2 terminals) as zeroed rows from the low arena; count receives their number.
uint32_t** getSplits(const int* tree, int* count, int words, int T);
// One term a (log2 aT - log2 bc) of the mutual information of two splits.
float iCTerm(int a, int b, int c, int T);
// The summed entropies of the splits over T taxa.
float iCEntropySum(uint32_t** splits, int n, int T, const uint32_t* mask);
// The size x size matrix of scores of every pair of splits (-1e8 times the
// entropy of equal splits, or their mutual information), pads 1e10;
// identical receives the number of equal pairs.
long long** iClScores(uint32_t** s1, int m, uint32_t** s2, int k, int words, int size, int* identical,
                      const uint32_t* mask, int T);
// The summed scores of rows below n assigned to columns below limit, over -1e8.
float iCMutualInfo(const int* assignment, int n, int limit, long long* const* scores);
// The entropy of two pectinate trees of T taxa.
float GetNormalFactor(int T);
