// Stand-ins for the parts of the macro language still to come: script files,
// iterators, tables into arrays, dialogs, graphs and parallel runs.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/core.h"
#include "macro/macro_state.h"

// The reconstruction iterator's lock: none held.
unsigned iternucrecstag = 0;
// NEXUS blocks hidden from the macro reader: nothing is skipped yet.
void skip_nexus_for_macros() {}
// Sets of ambiguous homology: none can be defined yet.
const char* align_set_name(int set) { myerr("No align set number %i", set); }
const char* align_group_name(int set, int, int) { myerr("No align set number %i", set); }
// The three-dimensional graphs of arrays that var hands on.
