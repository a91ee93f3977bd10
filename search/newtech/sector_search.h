// Sectorial searches: the choice of sectors, the drivers that analyse one
// tree sector by sector, the exclusive sectors and the command sectsch.
#pragma once

#include <cstdint>

#include "search/newtech/sector.h"
#include "search/newtech/sectsch.h"

// ---------------------------------------------------------------------------
// Sector selection (sector_selection.cpp)
// ---------------------------------------------------------------------------
//
// Each selection marks a sector of the working tree anx in deslist (2 for
// its terminals and its base, 0 or 1 for the other listed nodes) and in
// waglist (the base's clade breadth-first, base first), sets expected_ntax
// and hands the sector to make_small_matrix, whose result it returns (1: the
// reduced data set is ready, 0: the sector was refused).

// A random clade of the working tree reduced to about size terminals.
int arandsel(int size);
// The clade of group g of the tree constraint, its child groups collapsed;
// 0 without preparing when, under asymmetric costs, the sector keeps half the
// real terminals or more.
int aconstsel(int g);
// The nodes within dss_diameter levels of node dss_center (user numbering).
int make_diameter_selection();
// Under asymmetric costs a constraint sector is rooted at the ingroup's base:
// with sw set the reduced tree becomes a temporary constraint that keeps the
// group and its ancestors; with sw 0 the constraint in force before comes back.
void sank_asym_css_prepare_constraints(int sw);

// The node of the group a constraint sector is about, under asymmetric costs.
extern int sankoff_asymmetric_entry_point;
// Terminals of the last diameter sector.
extern int dss_sizewas;

// ---------------------------------------------------------------------------
// Sectorial search drivers (sector_drivers.cpp, exclusive_sectors.cpp)
// ---------------------------------------------------------------------------
//
// Each driver takes one tree (parent vector, packed numbering; loaded into
// anx unless it is anx), works on anx, copies the final tree back into the
// argument and returns its score.

double random_ss(int* tree);
double const_ss(int* tree);
// The tables of constraint sectors for the working tree, from the low end of
// the arena: per constraint group its constrained terminals and its last
// one, per node the constrained terminals below it, and in constsectlist_at
// the groups to analyse (more than ssminfork and fewer than ssmaxfork
// children, and fewer than half the terminals less one); their number.
int prepare_constraint_sectors();
double run_diameter_ss(int* tree);
double serial_xss(int* tree);
// A division of the working tree into exclusive sectors: per node the
// sectors it belongs to (bit i = sector i), the terminals below it and those
// not yet given to a sector; per sector its base and its count (terminals
// plus the outside one). The arrays come from lay_out_partition.
struct ExclusivePartition {
  uint64_t* marks = nullptr;
  int* ladd = nullptr;
  int* htulist = nullptr;
  int* queue = nullptr;  // 4 hinod ints
  int base[MAX_XSS_DIVISIONS + 1] = {};
  int count[MAX_XSS_DIVISIONS + 1] = {};
  int sectors = 0;
};
void lay_out_partition(ExclusivePartition& p, ArenaMark& arena);
// Divides anx into N sectors grown from the unmarked internal node whose
// remaining clade is closest to S terminals, each cut below max terminals
// without going under lo (lowered by a tenth after a pass that cannot do
// both; the lowered bound stays for the later sectors). The internal nodes
// are scanned from the end of order (numbers from 0 for node ntax), or from
// the root up without one. With xss_addroot one more sector at the base of
// the tree, dropped when it has 5 terminals or fewer. p.sectors is the
// number made.
void divide_exclusive(ExclusivePartition& p, int N, int S, int& lo, int max, const int* order);
// Sector i of the division listed in waglist and deslist (2 for its
// terminals and its base, 0 inside), on node lists made by binmksis; its
// number of listed nodes. *base is its base (the sister of the outgroup for
// a sector at the root), *terminals its terminals.
int list_exclusive_sector(const ExclusivePartition& p, int i, int* base, int* terminals);
// One round of exclusive sectors: the score after it; sets did_serial_changes.
double effect_serial_xss(int user_insts, int* tree, int global_tbr);
// The analysis of one prepared sector (the frame every driver shares): kind
// code for the status line (7 CSS, 8 RSS, 9 XSS, 0 none), the user-instruction
// flag, whether a worse whole tree is undone and a rejected sector's sets
// restored (all but diameter sectors), the score before it. Returns 1 when
// the sector was accepted (and not undone); *score becomes the new score.
int analyze_prepared_sector(int kind, int user_insts, int restore, double* score);
// Terminals of the last sector analysed, and the node rezertree hung from zert_to.
extern int last_sector_ntax, last_sector_base;

// (set_set_insteps_to_zero, the step offsets of members of weighting sets
// and of continuous characters to 0, is declared in sector.h.)
// Prints the subtree of node of a packed tree in parenthetical form.
void saveit(const int* tree, int node);

// (ramwasat, the arena's low end before the first sector's reduced data,
// expected_ntax, realtreesize_at and sector_user_insts are declared in sector.h.)
// Random sectors: one byte per node, set on the bases already used whole.
inline unsigned char* const& nodwaselected_at = sector_state.nodwaselected_at;
// Constraint sectors: per constraint node its constrained terminals, its last
// terminal; the groups analysed; per working-tree node the terminals that count.
inline int* const& constsectsize_at = sector_state.constsectsize_at;
inline int* const& constsectlast_at = sector_state.constsectlast_at;
inline int* const& constsectlist_at = sector_state.constsectlist_at;
// The constraint in force before a constraint sector under asymmetric costs.
extern int* css_saved_hardconst;
// The best score of the whole search across recursion levels.
extern double grand_overall_bestscore;
// The kind code shown in the status line (set while report_ss_type is on).
extern int xcuralgtype;
// Exclusive sectors: the last round accepted a sector; sectors asked for.
inline const int& did_serial_changes = sector_state.did_serial_changes;
inline const int& serial_xss_numchunks = sector_state.serial_xss_numchunks;

// ---------------------------------------------------------------------------
// The command sectsch (sectsch_command.cpp)
// ---------------------------------------------------------------------------

// The body of sectsch (the handler sectschcom is declared in newtech.h): the current recursion level.
int run_sectsch_command();

// ---------------------------------------------------------------------------
// What the drivers use of the sector preparation and analysis
// ---------------------------------------------------------------------------

// The constraint copy given to constraint sectors under asymmetric costs.
extern int* fake_hardconst_css_sank_asym;
