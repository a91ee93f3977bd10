// The reduced data of one sector, as a task of a sector job receives it: the
// sector's terminals and characters travel in the frame of the full data
// message, with the maps that turn the task's trees back into trees of the
// whole data set. The master packs them from the reduced search data that a
// sector launcher leaves in place; the task reads them whole and checks them
// before it lays anything out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "parallel/data_message.h"
#include "parallel/messages.h"

// What only the sector form of the data message carries.
struct SectorExtras {
  double outside_score = 0;  // score of the whole tree outside the sector
  double sector_score = 0;   // score of the sector's resolution on the reduced data
  int realntax = 0, realnt = 0;
  std::vector<int> wholetree;     // 2 realntax - 1: the whole tree, packed numbering
  std::vector<int> sectonod;      // 2 realntax - 1: reduced node -> packed node of the whole tree
  std::vector<int> backfrompack;  // 2 realnt: packed node -> the data set's own numbering
  int zert_to = 0;                // packed node the sector's base hangs from
  std::vector<int> tracking_chart;
  std::vector<int> sectree;       // the sector's resolution (its node slots in use)
  std::vector<double> set_extra;  // per weighting set: extra steps on the whole tree
  std::vector<int> set_weight, set_range;
  std::vector<int> minsteps;         // per reduced character (discrete)
  std::vector<double> contminsteps;  // per reduced character (continuous)
  // Sankoff characters: per reduced character its states and its per-node
  // costs (2 T - 1 rows of states ints; empty for the others).
  std::vector<int> sankoff_states;
  std::vector<std::vector<int>> node_costs;
};

// The master's side: the sector form of the data message for the task whose
// id is tid, packed from the reduced search data in force.
void pack_sector_data(OutMessage& out, int tid, double outside_score, double sector_score);
// The sector form of the task's own part: seeds, numbers and the sector's resolution.
void pack_sector_task_part(OutMessage& out, int task);
// The task's side: reads a sector data message whole (throws BadMessage);
// the reduced data set comes back in the frame of the full one.
// kind is the first item, already read.
ReceivedData read_sector_data(InMessage& in, int kind);
// Lays out the reduced data set, then the items only sectors carry.
void apply_sector_data(const ReceivedData& d);

// Under extended implied weighting, once the task's trees are in: the bases
// of the weighting sets and the score outside the sector, from the first tree.
void settle_sector_weighting_sets();

// A sector task's trees as trees of the whole data set: tree number tree of
// the buffer converted (collapse: the nodes outside the sector deleted) and
// packed; and the tree item of the results (held trees, then for exclusive
// sectors the polytomized best one when it goes back). The trees sent.
void psect_sendatreeback(OutMessage& out, int tree, int collapse);
int add_sector_trees(OutMessage& out, int held);

// The constraints block of either form (the sector form while select_sectors is on).
void send_constraints_to_slaves(OutMessage& out);
