// Stand-ins for parts of the data layer that are not built yet.
#include "data/data.h"

// Undoes the permutation of the data in force; no permutation is ever made yet.
void deperm() {}
// Names in output: off until character names can be read.
char use_charnames = 0;
// Taxon and character groups: none are defined yet.
uint32_t taxgroup_word(int) { return 0; }
uint32_t chargroup_word(int) { return 0; }
const char* taxgroup_name(int) { return nullptr; }
const char* chargroup_name(int) { return nullptr; }
// Optimisation restricted to the active taxa: off.
int check_only_active_taxa = 0;
// The names writer: no character names can be read yet, so there are never any to write.
void save_all_charnames(int) {}
