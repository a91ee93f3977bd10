// The data matrix and character settings: the loaded dataset, its names,
// groups and blocks. Only the part that the interpreter core reaches so far
// is declared here; the rest arrives with the data layer.
#pragma once

#include <cstdint>

// Dataset sizes and the arena lock tags of the data set.
extern int nt, nc, nodz;
extern unsigned datatag, datonlytag, cnamestag, ccodetag;
extern int celldim;
extern uint32_t MISSING;
extern int maxstate;
extern int nblocks;
extern int outgroup;
extern int usetaxnames;
extern int hidden_chars;
extern char** taxname;      // taxon names, Namesize bytes each
extern char** charnames;    // character names (none = unnamed)
extern char*** statenames;  // state names per character
extern char** blockname;    // data block names
extern const char* data_file_name;  // name of the file the data were read from

// Prints a byte count as "%.2f Mbytes" (or whole Mbytes above 1e9 bytes).
void writembytes(uint64_t bytes, int newline);

// --- stand-ins until the data layer is built (data/stand_ins.cpp) ---
void unhide();
void deperm();  // undoes the permutation of the data in force
extern char use_charnames;         // character and state names are used in output
extern int num_continuous_chars;  // continuous characters come first; one past the last
int char_datatype(int c);         // stands for charcodes[c].datatype (16 = landmark)
int char_active(int c);           // stands for charcodes[c].active
uint32_t matrix_cell(int taxon, int c);  // stands for the cell in matrix, matrix1 or matrix4 (by celldim)
extern int last_cut_value_is;     // cut point of the last name measured by name_lengther
extern uint16_t* cut_name_to;     // per-taxon cut points while a matrix is read in blocks (null: none)
// Taxon and character groups (32 of each): the group word of an item (bit g =
// member of group g; 0 for an item beyond the matrix) and the name of group g
// (null while no groups are defined).
uint32_t taxgroup_word(int taxon);
uint32_t chargroup_word(int character);
const char* taxgroup_name(int g);
const char* chargroup_name(int g);
// The data block that holds a character (the block field of its settings).
int char_block(int character);
// Per-taxon marks left by taxon references that name several taxa.
extern int* ladd;
extern int check_only_active_taxa;
