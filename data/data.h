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
