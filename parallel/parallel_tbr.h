// What parallel TBR keeps of each sister's move report, and the leader's
// order of handling the reports of one round (private to parallel runs).
#pragma once

#include <vector>

// One move report, or on the other tasks one entry of the last verdict.
// A clip node of 0 means finished; every entry rests at 1 once answered,
// and only the received flag tells a fresh report from that value.
struct PswapEntry {
  int clip = 1;
  int root = 0;
  int dest = 0;
  int received = 0;
  int msgnum = 0;
  int rejected = 0;
  int task = 0;
  double score = 0;
};

// The entries (one per sister, the leader's first) handled in a round, in
// order: the leader's own move first when it has one; then the received
// moves of the others, in task order in mode 1, else by ascending score,
// the higher task number first among equal scores.
std::vector<int> pswap_handling_order(const std::vector<PswapEntry>& list, int mode);
