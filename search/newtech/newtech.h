// New-technology searches: sectorial searches and the pieces they are built of.
#pragma once

// Lists the clade of start breadth-first in list (start first), the two
// children of each internal node in random order, and writes mark into marks
// for every node listed; returns the number of nodes listed. The working
// tree's child lists must be filled (binmksis).
int marknodz(int* list, int start, int mark, int* marks);

// The command sectsch (sectsch_command.cpp).
void sectschcom();
