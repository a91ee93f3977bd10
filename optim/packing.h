// The light packing of the data for scoring given trees, and what the search
// packing shares with it: private to the optimisation folder
// (light_packing.cpp, search_packing.cpp, tree_dummies.cpp, fit_tables.cpp).
#pragma once

#include <cstdint>

#include "data/data.h"
#include "optim/optim.h"

// The light packing, valid while opttag is held. Two-state characters and the
// binary variables of additive characters and character-state trees take
// 2-bit fields (16 per word), non-additive characters of three or four states
// 4-bit fields (8 per word), of five to eight states 8-bit fields (4 per
// word) and of nine to 32 states 32-bit fields (one per word). In the
// character records `packed` is the light-packing mark and `packed_alt` the
// constant mark (fewer than two observed states, not continuous).
extern int lpwords2;   // words of 2-bit fields
extern int lpwords4;   // words of 4-bit fields
extern int lpwords8;   // words of 8-bit fields
extern int lpwords32;  // words of 32-bit fields
extern int lpnfields;  // 16 x lpwords2 + 8 x lpwords4 + 4 x lpwords8 + lpwords32
extern int lpused2;    // real 2-bit fields; the rest of the 2-bit words is spare
extern int lpused;     // 16 x lpwords2 + the real 4-bit fields
extern int lpused8;    // 16 x lpwords2 + 8 x lpwords4 + the real 8-bit fields
// Per node (nodz rows) the packed state sets, 2-bit words first, then the 4-,
// 8- and 32-bit words: terminals their observed states, internal nodes their
// down-pass and, after packuppass, their final sets.
extern uint32_t** lpsets;
// Per internal node (rows nt .. nodz - 1; the terminals' entries are null)
// the states at most one step above the node's minimum, field by field.
extern uint32_t** lpunions;
extern int* lpfieldchar;    // character of each field (spare fields: 0)
extern int* lpfieldsteps;   // steps of each field in the last packdownpass
extern uint32_t* lpslices;  // scratch of the down pass: its list of the tree's nodes, bit-sliced child counts
// Field numbering: 2-bit field i of word w is field 16 w + i; 4-bit field i of
// 4-bit word w (row word lpwords2 + w) is field 16 lpwords2 + 8 w + i; 8-bit
// field i of 8-bit word w (row word lpwords2 + lpwords4 + w) is field
// 16 lpwords2 + 8 lpwords4 + 4 w + i; 32-bit word w (row word lpwords2 +
// lpwords4 + lpwords8 + w) is field 16 lpwords2 + 8 lpwords4 + 4 lpwords8 + w.
int lpfield_width(int f);   // bits of field f: 2, 4, 8 or 32
bool lpfield_spare(int f);  // field f stands for no character

// Every row of lpsets and lpunions has 16 words of padding before and after
// its words, so that the passes can read and write a whole vector of 16
// words from any word of a row, or ending at any word; lp_lay_out_rows
// points rows[first .. end - 1] at such rows, zeroed, from the low arena,
// with word `aligned` of each row on 64 bytes; lp_lay_out_slices gives the
// down pass's scratch for lpslices.
void lp_lay_out_rows(uint32_t** rows, int first, int end, int words, int aligned);
uint32_t* lp_lay_out_slices();
// The vector instructions of the light packing's passes: 0 plain 64-bit
// words, 1 AVX2, 2 AVX-512; -1 (start-up) the widest the machine has. A
// width the machine lacks gives the widest it has; every width gives the
// same results.
extern int lpsimd;
int lp_simd_in_use();
// The bit-parallel down pass of the light packing over the internal nodes
// nodlist[count - 1] .. nodlist[0] (children first, as mkoptlist lists
// them): the sets and union rows of the internal nodes, and the steps of
// every field added to lpfieldsteps (which the caller clears).
void light_down_pass(int count);

// Scratch of the continuous passes: nt flag words, 2 x nt candidate values
// (null without continuous characters).
extern int* contpolylist;
extern uint32_t* contvallist;

// Final sets after packdownpass of the same tree: light-packed characters in
// lpsets, the others in the matrix rows of the internal nodes.
void packuppass(int* tree);
// After packdownpass of the same tree: the down-pass sets of the characters
// whose steps the pass took without optimising them (constant and fixed
// ones), written into the matrix rows of the internal nodes.
void fill_planned_down_sets(int* tree);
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
void set_skip_pack_one(int value);                      // skip_pack_one
[[nodiscard]] Keep<int> keep_skip_pack_one(int value);  // skip_pack_one for the guard's life

// ---------------------------------------------------------------------------
// The search packing's classification and packer (search_packing.cpp,
// packer.cpp, search_memory.cpp)
// ---------------------------------------------------------------------------

// One packed character: built by do_full_pack in scratch memory at the high
// end of the arena, in character order, and given back after the packer.
struct PackEntry {
  int32_t character = 0;
  int32_t group = 0;         // field group 0 .. 6 (weight classes and balancing may change it)
  int32_t classified = 0;    // the group the classification chose
  int32_t fields = 1;        // 1, or highest - lowest observed state for a character split into binary columns
  int32_t copies = 1;        // adjacent copies of each field (weight classes)
  int32_t weight = 0;        // the weight its fields are packed with
  int32_t costfactor = 0;    // implied weighting: the uniform cost of a Fitch-like step matrix
  int32_t kept = 0;          // reduced packing of sectors: the states of the field that are kept
  int32_t fitchlike = 0;     // a step-matrix character packed as a Fitch character
  int32_t fitchcost = 0;     // its uniform cost between observed states
  int32_t split = 0;         // an additive character or character-state tree split into binary columns
  int32_t distant_pair = 0;  // implied weighting: an additive character of two states that are not adjacent,
                             // one step-matrix field whose change costs their distance
};
extern PackEntry* pack_entries;  // nform records while packing

// A field of the whole packing within a sector: the states kept (bits of the
// whole packing's coding; 0 when the field cannot change length in the
// sector) and the narrowest group that holds them.
struct ReducedField {
  uint32_t kept = 0;
  int group = -1;
};
// The rule for a field of group 0 .. 4 whose values at the sector terminals
// are given: states present in two terminals (all ones is missing) are kept,
// unless one state is common to every terminal.
ReducedField red_field_rule(const uint32_t* values, int count, int group);
// The same rule from the states of the field that two terminals or more
// have (twice) and those every terminal has (common, missing ones counted as
// having every state).
ReducedField red_field_choice(uint32_t twice, uint32_t common, int group);
// The states of the fields of many terminals a word at a time: per word,
// field by field, those some terminal has (once), those two or more have
// (twice) and those all have (common); a missing field (all ones) adds
// nothing to once and twice. Start from 0, 0 and all ones.
struct FieldTally {
  uint32_t *once, *twice, *common;
};
// Adds the words from .. to - 1 of one terminal's row, fields of width bits
// (2, 4, 8, 16 or 32), to the same words of the tally.
void red_tally_words(const uint32_t* row, int from, int to, int width, const FieldTally& t);
// 1 when a continuous character whose ranges at the sector terminals are
// given (low 16 bits the lower end, high 16 the upper; missing 0xFFFF0000)
// can change length within the sector: the length every tree needs is below
// the length of a star.
int red_continuous_kept(const uint32_t* values, int count);

// The packing of a sector (reduced_packing.cpp). The bit-packed entries end
// at red_paklim, the step-matrix entries follow. The twins of the whole
// packing's steps work on the sector's entries and the whole records.
extern int red_paklim;
void red_packit(int count);
// The width with which a sector's rows are filled from the whole packing:
// 0 a terminal at a time, 1 sixteen terminals at a time (where the
// processor has the instructions; the widest it has otherwise). Returns the
// width in force. Both widths give the same rows and counts.
int set_sector_rows_vector_width(int width);
void red_pressem(const PackEntry& e, int cell, int bit, int record);
void red_final_search_mem();
void red_check_weight_classes();
int red_check_unitary_weights(int* common);
int red_check_for_split_weight_classes(int f0, int f1, int f2);
// The state codes of a sector field: its kept states (bits of the whole
// packing's coding) on consecutive bits, or each on its own bit (identity).
void red_fill_con_cha(uint32_t kept, int identity);
// The constraint pseudo-characters a sector can break, re-packed: the
// positive and negative ones; one table (count cells, whole records) into
// the buffer records (steps: the negative ones' step counts, else null).
void red_pack_constraints();
void red_re_pack_c(int* count, PackedNodeSets** table, PackedNodeSets* buffer, PackedNodeSets* whole_table,
                   const int32_t* steps);
// Whether a step-matrix field of the whole packing (position k among the
// step-matrix fields, record R) can change length within a sector of count
// terminals; the minimum cost of a tree of the required states (roots limited
// to allowed_roots for asymmetric costs with ancestral states), and its
// improvement steps.
int redsan_is_info(int k, int count, int record);
int minredsank(uint32_t required, const PackedCharRecord& rec, uint32_t allowed_roots, int count);
int rearrange_redcstree(const PackedCharRecord& rec, int total, int n, uint32_t required);
int clip_redcstree(const PackedCharRecord& rec, int total, int n, uint32_t required);

// The distinct field weights of one of the groups 0 to 2 in order of first
// appearance, the fields of each, and how many there are.
struct WeightClassTable {
  int* weights = nullptr;
  int* fields = nullptr;
  int count = 0;
};
extern WeightClassTable wtclass[3];
// The field counts of the groups (pointers to nc2 ... ncsan32) and the cell
// counts of groups 0 to 2 (nc2cells, nc4cells, nc8cells).
extern int* const arpacnc[NUM_FIELD_GROUPS];
extern int* const arpaccells[3];
// The packer places the fields class by class (weight classes in use).
extern int weight_classes_in_use;

// The uniform cost of a step-matrix character that behaves as a Fitch
// character on its observed states (raising its Sankoff flag to 2 when it
// has more than two), else 0.
int islikefitch(CharCode* c);
// Drops from each active character's observed states those seen in one
// taxon only, recording them in uninf_states.
void check_uninformative_states();
// Steps 5 to 9 of the packing: uniform weights (1 when all packed characters
// have one weight, which goes to *common), the weight-class tables, the cells
// of each group under classes (returns the group's cells; the fields may
// move to copies in a lighter class or to the next group), and the choice
// between classes and individual weights (1 when the classes are kept).
int check_unitary_weights(int* common);
void check_weight_classes();
int process_weight_class(WeightClassTable* t, int g);
void process_all_weight_classes();
int check_for_split_weight_classes(int f0, int f1, int f2);
// Steps 5 to 11 with the checks given: uniform weights, else (outside
// implied weighting) weight classes kept or given up, and the groups balanced
// when the classes are not used. Returns the common weight of uniform weights.
int lay_out_weights(int (*unitary)(int* common), void (*classes)(), int (*keep_classes)(int f0, int f1, int f2));
// The group counts of 2-, 4- and 8-bit fields become cell ends (in 64-bit
// units too with 64-bit scoring), with the first cells of the other groups.
void set_cell_ends();
// Moves fields between the partial last cells of the groups so that fewer
// cells are needed, then computes the cells of groups 0 to 2 and char_cells.
void balance_groups();
// char_cells from the counts of the groups.
void compute_char_cells();
// The packer: numbering, terminal rows, records, cell weights and the
// Sankoff cost rows of the terminals (report: a fresh packing, with progress).
void packit(int report);
// Packs one character: its first field at bit `bit` of cell `cell`, its first
// record `record`.
void pressem(const PackEntry& e, int cell, int bit, int record);
// Places the pack_entries (nform of them) cell by cell, with or without
// weight classes, handing each to put with its cell, bit and first record.
void place_entries(void (*put)(const PackEntry& e, int cell, int bit, int record));
// The rest of the search memory, laid out after the packer.
void final_search_mem();
// The cell and record counts the packer computed before the sector slack.
extern int unslacked_char_cells, unslacked_totnc;
// The node-cluster count for the current ntax, hinod and clustersize
// (lowering clustersize to what the tree allows).
int cluster_count();

// ---------------------------------------------------------------------------
// Constraint packing (constraint_packing.cpp)
// ---------------------------------------------------------------------------

// Packs the informative groups of one constraint matrix (groups groups,
// cells words per row) into node records; gives back the records, the
// words per set, the number of packed groups and, when seen is not null,
// the states held by two active taxa of each group of the matrix.
void repack_consts(uint32_t** rows, int groups, int cells, PackedNodeSets** records, int* words, int* packed,
                   uint32_t** seen);
// The constraint tree in packed numbering into hardconstis (and hardconst).
void repack_treeconsts();
// Refuses contradictory constraints and settles the floaters of positive groups.
void chk_constraint_coherence();

// Extended implied weighting (extended_weighting.cpp): each character's
// packed weighting set (xdopiwe_isinset_true, laid out here) and each
// packed set's total weight and range; internal_bases adds the internal
// steps of characters that cannot change to their sets' base.
void fill_packed_sets(bool internal_bases);
