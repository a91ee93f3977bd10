// What parallel TBR keeps of each sister's move report, and the leader's
// order of handling the reports of one round (private to parallel runs).
#pragma once

#include <vector>

class InMessage;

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

// A move report as the leader reads it (tag 21): the sender's number, which
// must be that of the task that sent it (sisters: the task ids of the job,
// the leader's first), then the clip node; for a move the rooting node and
// destination (below nodes), the message number and, in modes 2 and 3, the
// score; for the end of a cycle the verdicts its sender had read. Throws
// BadMessage for a report out of bounds, short or long.
struct MoveReport {
  int task = 0;
  PswapEntry entry;
  int verdicts_read = 0;
};
MoveReport read_move_report(InMessage& in, int mode, int nodes, const std::vector<int>& sisters);
// A verdict (tag 22) as the other tasks read it: the entries in the
// leader's order, up to the first with clip node 0 (the end of the run).
std::vector<PswapEntry> read_verdict(InMessage& in, int sisters, int nodes);
