// Stand-ins for parts of the data layer that are not built yet.
#include "data/data.h"

// Restores characters hidden for a command; nothing is ever hidden yet.
void unhide() {}
// Undoes the permutation of the data in force; no permutation is ever made yet.
void deperm() {}
// Names in output: off until character names can be read.
char use_charnames = 0;
// No continuous characters.
int num_continuous_chars = 0;
// The data type of a character; no character records exist yet, so none is of any type.
int char_datatype(int) { return 0; }
// Activity of a character; no character records exist yet, so none is active.
int char_active(int) { return 0; }
// A cell of the matrix; no matrix exists yet, so every cell reads as missing.
uint32_t matrix_cell(int, int) { return MISSING; }
// Cut points of names: no name has been measured, no block reading runs.
int last_cut_value_is = 0;
uint16_t* cut_name_to = nullptr;
// Taxon and character groups: none are defined yet.
uint32_t taxgroup_word(int) { return 0; }
uint32_t chargroup_word(int) { return 0; }
const char* taxgroup_name(int) { return nullptr; }
const char* chargroup_name(int) { return nullptr; }
// Character blocks: every character in the one block of the matrix.
int char_block(int) { return 0; }
// Marks of multi-taxon references: laid out with the data set, none yet.
int* ladd = nullptr;
// Optimisation restricted to the active taxa: off.
int check_only_active_taxa = 0;
