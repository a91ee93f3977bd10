// The light packing of the data for scoring given trees, and what the search
// packing shares with it: private to the optimisation folder
// (light_packing.cpp, search_packing.cpp, tree_dummies.cpp, fit_tables.cpp).
#pragma once

#include <cstdint>

// The light packing, valid while opttag is held. Two-state characters and the
// binary variables of additive characters and character-state trees take
// 2-bit fields (16 per word), non-additive characters of three or four states
// 4-bit fields (8 per word). In the character records `packed` is the
// light-packing mark and `packed_alt` the constant mark (fewer than two
// observed states, not continuous).
extern int lpwords2;   // words of 2-bit fields
extern int lpwords4;   // words of 4-bit fields
extern int lpnfields;  // 16 x lpwords2 + 8 x lpwords4
extern int lpused2;    // real 2-bit fields; the rest of the 2-bit words is spare
extern int lpused;     // 16 x lpwords2 + the real 4-bit fields
// Per node (nodz rows) the packed state sets, 2-bit words first: terminals
// their observed states, internal nodes their down-pass and, after
// packuppass, their final sets.
extern uint32_t** lpsets;
// Per internal node (rows nt .. nodz - 1; the terminals' entries are null)
// the states at most one step above the node's minimum, field by field.
extern uint32_t** lpunions;
extern int* lpfieldchar;    // character of each field (spare fields: 0)
extern int* lpfieldsteps;   // steps of each field in the last packdownpass
extern uint32_t* lpslices;  // nt + 1 words: bit-sliced child counts at polytomies
// Field numbering: 2-bit field i of word w is field 16 w + i; 4-bit field i of
// 4-bit word w (row word lpwords2 + w) is field 16 lpwords2 + 8 w + i.

// Scratch of the continuous passes: nt flag words, 2 x nt candidate values
// (null without continuous characters).
extern int* contpolylist;
extern uint32_t* contvallist;

// Final sets after packdownpass of the same tree: light-packed characters in
// lpsets, the others in the matrix rows of the internal nodes.
void packuppass(int* tree);
// One step more in lpfieldsteps for each field of 2-bit word w (4-bit row
// word w) that has a bit of marks set.
void distri2(uint32_t marks, int w);
void distri4(uint32_t marks, int w);
// Debugging print of a packed word: the text, two blanks, the 32 bits from
// bit 31 down with separator after every group bits, and a line end.
void gibi(const char* text, uint32_t word, int group, const char* separator);

// The data are a sector's: inside a recursive sectorial search, or in a
// parallel task that analyses a sector of its master's data.
bool scoring_a_sector();

// The search packing (search_packing.cpp): the optimisation memory was
// packed for likelihood with dependences; likelihood packing is under way;
// trees are left in their numbering by the packing of single trees (cleared
// after an error).
extern int is_packed_for_xlik, pack_for_xlik, skip_pack_one;
// The number of nodes a node cluster aims at (min(nt, 15) for a new data set).
extern int clustersize;
// Recomputes the codes of the active characters over the active taxa only.
void set_all_charcodes();

// Stand-ins of self-weighting and of the search packing (stand_ins.cpp).
void set_slmem(int for_search);  // self-weighting memory
void real_wt_reset();            // gives back the weights the search packing scaled
