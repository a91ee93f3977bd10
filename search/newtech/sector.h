// A sector of the working tree analysed as a small data set of its own: the
// reduced tree and the maps between its nodes and the whole tree's, and the
// state sets that make the sector's small matrix (private to the
// new-technology searches).
//
// A sector is a clade of anx (its base) in which some subtrees are collapsed
// into single terminals. The selection leaves it in waglist (the clade
// breadth-first from the base, the base first) and deslist (2 for the
// sector's terminals and for the base, 0 or 1 for the nodes inside). The
// reduced data set's terminal 0 stands for the whole tree outside the
// sector, and the whole-tree node behind it is the base; its other
// terminals are the sector's terminals in waglist order. sectonod,
// nodtosect, sectree, wholetree and secconst (optim.h) describe one sector
// at a time, from create_reduced_tree until rezertree has returned.
#pragma once

#include <cstdint>

#include "optim/optim.h"
#include "search/newtech/sectsch.h"

// --- the reduced tree (sector_tree.cpp) ---

// The state of the sector being searched.
struct SectorState {
  unsigned char* nodwaselected_at = nullptr;  // random sectors: per node, set on the bases already used whole
  int* constsectsize_at = nullptr;            // constraint sectors: per constraint node its constrained terminals
  int* constsectlast_at = nullptr;            // constraint sectors: per constraint node its last terminal
  int* constsectlist_at = nullptr;            // constraint sectors: the groups analysed
  int* realtreesize_at = nullptr;             // constrained terminals below each node
  int constsect_nodes = 0;                    // entries of constsectsize_at and constsectlast_at
  int constsect_groups = 0;                   // entries of constsectlist_at
  int did_serial_changes = 0;                 // exclusive sectors: the last round accepted a sector
  int serial_xss_numchunks = 0;               // exclusive sectors asked for
  int skip_seed_nit = 0;                      // the fuser and the hybridizer do not re-seed the generator
  int doing_pinon_fijo = 0;                   // the fixed-pivot search is building its chunks
  int expected_ntax = 0;                      // sector terminals, the outside one counted
  int zert_to = 0;                            // the whole-tree node from which the sector hangs
  int below_was = 0;                          // the base of the sector
};
extern SectorState sector_state;
// The whole-tree node from which the sector hangs (the parent of its base),
// and the base itself once the preparation has started; both stay valid
// after rezertree until the next sector is prepared.
inline const int& zert_to = sector_state.zert_to;
inline const int& below_was = sector_state.below_was;

// After the reduced data are packed: fills nodtosect, sectonod, sectree,
// wholetree and zert_to; charts the nodes when tracking is on; carries the
// sector's part of the tree constraint over into secconst.
void create_reduced_tree(int base, int sector_ntax, int whole_hinod);
// After the analysis: gives back the whole data (unless the recursion of
// user instructions already did, user_insts non-zero), writes sectree back
// into anx and returns the node now hanging from zert_to.
int rezertree(int user_insts);
// The same without user instructions: the whole data's packing, the
// weighting sets' bases and the arena (back to ramwasat) given back, and the
// sector's tree written into the whole tree in anx; the node now hanging
// from zert_to.
int restore_full_data_after_sector();
// Removes the internal nodes flagged non-zero (never the root) from a tree
// of the packed numbering, renumbers the kept ones in the order they are
// reached from terminal ntax - 1 downwards and writes the result over the
// tree; returns ntax. Every terminal must be present.
int secdelnodz(int* tree, const int* flags);
// The tracking chart: for each node of the whole tree in the user's
// numbering, its reduced node (-1 outside the sector and for the base).
void prepare_tracking_buffers(int whole_hinod, const int* list, int count);
// Exchanges the entries of the old and the new base of the sector, when
// rezertree hung another node from zert_to.
void touch_base_of_sector(int* values);
// realtreesize_at of every node: terminals below it that the tree
// constraint holds (every terminal's own entry then 1).
void fill_realtreesizes();
// sizes[v] = terminals below every node of a packed-numbering tree.
void loc_nodsizes(const int* tree, int* sizes);
// counts[v] = terminals below every node of the working tree anx (1 for a
// terminal, all of them for the root), each node visited once, children
// before parents; the child lists of binmksis(anx) must be current.
void clade_terminal_counts(int* counts);

// The whole data's constraint work arrays, constraint vector and reduced
// tree vector set aside while the whole tree is searched in place of the
// sector (self-weighting, landmarks); rezertree gives them back. The
// sister of the base then (-1 when the base is the root).
void hold_whole_constraint_arrays();
extern int outside_sister;

// --- the sector's state sets and small matrix (sector_sets.cpp) ---

// Prepares the sector at base, described by the first count entries of
// waglist: its terminals' sets, the outside set, the reduced packing and the
// reduced tree. 1 when ready, 0 when the sector is refused (nothing packed).
int make_small_matrix(int base, int count);
// The same when the private row buffer serves the sector.
int fix_small_matrix(int base, int count);
// Self-weighting and landmark characters: the whole tree is searched, every
// group outside the sector held by a temporary tree constraint.
int just_fake_small_matrix(int base, int count);
// After an accepted sector (private buffer): the whole tree's down-pass
// sets and step counters brought up to date.
void fix_again_sector(int sector_ntax);
// The down-pass sets of the bit-packed, 16- and 32-bit characters of node
// from its children, inc added to a counter per step (bit-packed ones only
// under implied weighting); 1 when no word changed.
int fix_down_states_in_sector(int node, int inc);
// The sector's internal nodes and the path to the root recomputed with -1.
void discount_steps_in_sector(int base);
// Combination of two nodes' sets into a third, for every kind of
// character: down sets of both sources into the node's down set; the upper
// set of the first and the down set of the second into the node's upper set.
void putdnstates(int node, int a, int b);
void putstatesinup(int node, int up, int down);
// Copies of a node's sets: down to down, down to upper, upper to down.
void copydownstates(int from, int to);
void copy_dn_to_up(int from, int to);
void copy_up_to_dn(int from, int to);
// Constraint pseudo-characters: the down combination of two sources over
// count cells of rows (steps into counters), and a copy of both kinds.
void putcdn(int node, int a, int b, int cells, PackedNodeSets* rows, int32_t* counters);
void copycstates(int from, int to);

// The fixed-pivot search is building its chunks: the sector's terminals
// take distorted sets (pfijo_chunks.cpp), written over the down-pass sets of
// the first count entries of sectonod (the base first, for the outside).
inline const int& doing_pinon_fijo = sector_state.doing_pinon_fijo;
void pinon_fijo_terminal_states(int count);

// Per complex of linked characters, its steps on the whole tree.
extern int* nucstore_steps_for_sectsch;

// --- what the sector code reads of the sectorial settings, the selection
// and the drivers ---
inline const int& expected_ntax = sector_state.expected_ntax;       // sector terminals, the outside one counted
extern char* ramwasat;                                              // arena low end before the sector's data
inline int* const& realtreesize_at = sector_state.realtreesize_at;  // constrained terminals below each node
extern int sector_user_insts;                                       // the sector is analysed by user instructions
extern int is_tracked_sectsch;                                      // the "track" option
extern int set_tracking_buffers_for_slaves;
extern int* ___rec_ntax;             // per recursion level, the sector's terminals
extern int* sectsch_tracking_chart;  // nodz ints
extern int sectsch_tracking_limit;   // nodes the chart covers
void set_set_insteps_to_zero();      // weighting sets before a reduced tree is scored
extern int ntax_for_sl_n_lands;      // sector terminals when the whole tree is searched
// (pack_reduced_data, the reduced packing of a sector's terminals, is
// declared in optim.h.)
