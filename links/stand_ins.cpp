// Stand-ins for character dependences, at rest until they are built.
#include "links/links.h"

// Restores every character's link count; no links exist yet.
void retrieve_nlinks() {}
// Complexes of linked characters: none are defined.
int inappnucs = 0;
int* isinnuc = nullptr;
void find_nuclei() {}
