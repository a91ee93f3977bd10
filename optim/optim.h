// Character optimisation, weighting and search data packing. Only what the
// interpreter core reaches so far is declared here.
#pragma once

#include <cstdint>

// --- stand-ins until optimisation is built (optim/stand_ins.cpp) ---
extern unsigned opttag, sanktag, packtag;
extern double konk;
extern int dopiwe;
extern int userdef_weighting_func;
extern unsigned char defstepmat[128];
extern double multik_missfactor, multik_maxprop;
extern int multik_is_on;
extern int is_packed_for_xlik, pack_for_xlik, skip_pack_one;
extern void (*mark_supported)();
void rule_1();
void real_wt_reset();
void reaffirm_packed_trees();  // marks the trees in memory as in packed numbering
extern int warn_some_piwe_error;
// Memory and derived values needed to score given trees, held under opttag.
void optmem();
// Runs the down-pass of every character over a parent-array tree.
void downpass(int* tree);
// Sankoff characters allowed (every character owns a step matrix).
extern int allow_sankoff;
// Minima of non-additive characters found exactly (1) or heuristically (0).
extern int use_exact_mincalc;
// Writes a Sankoff character's costs as one cost command under a number.
void saveonexolcost(int character, int number);
// Writes the costs as cost commands: '*' every character under its own
// number; '-' the active ones numbered in output order (through order when
// given). Takes one character from the command input first, unless the
// caller says not to (take_input = 0).
void save_all_costs(int mode, const int* order, int take_input = 1);
struct WeightingSet;
// Reference steps and fits of the characters, and their uninformative states
// (nc entries each, laid out with the data set).
extern double *ref_steps, *ref_fit;
extern uint32_t* uninf_states;
// User-defined maximum states in force.
extern int user_maxstate;
// Points the per-character down-pass and up-pass routines at the cell width in force.
void set_chardownup();
// Drops a user-defined weighting function (with a note); nothing when none is in force.
void ban_userdef_weighting_func();
// Default node-cluster size: the smaller of nt and 15.
void init_clustersize();
extern int clustersize;
// Extended implied weighting state laid out with the data set.
extern double* userdef_fitf;
extern int userdef_fit_size;
extern double* multik_userk;
extern int xdopiwe_numsets;
extern int* xdopiwe_isinset_user;
extern unsigned char* xdopiwe_fixwt_user;
extern WeightingSet* xdopiwe_setlist;
extern unsigned char xdopiwe_stat;
struct CharCode;
// Repairs the step matrices that break the triangle inequality, with a warning.
void chk_3gl_ineq();
// With user maximum states in force, sets numstates and allstates of a Sankoff character to its user maximum.
void set_user_maxstate(CharCode* rec);
// A taxon's polymorphic cell of a Sankoff character widened with the states on cheapest paths between its states.
uint32_t fillsanstates(int taxon, int character);
// Minimum possible steps of a Sankoff character from its single observed states, the
// states of its polymorphic cells and its step matrix (32700 = impossible).
int minsank(uint32_t observed, uint32_t polymorphic, CharCode* rec);
// Minimum possible steps of a character-state-tree character.
int mincstree(int character);
// With just_set_minmax raised: stores the exact minimum and maximum steps of a
// non-additive character on the bush in the working-tree arrays; returns the minimum.
double find_a_min(int character, int flag);
extern int just_set_minmax;
// Node scratch of the exact minimum, lent by the recomputation of derived values.
extern int32_t* dapost;
// The length of a parent-array tree under the current settings; stores per-character steps.
double packdownpass(int* tree);
