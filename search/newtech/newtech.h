// New-technology searches: sectorial searches and the pieces they are built of.
#pragma once

// Lists the clade of start breadth-first in list (start first), the two
// children of each internal node in random order, and writes mark into marks
// for every node listed; returns the number of nodes listed. The working
// tree's child lists must be filled (binmksis).
int marknodz(int* list, int start, int mark, int* marks);

// The command sectsch (sectsch_command.cpp).
void sectschcom();

// Starts the status reports of a search that goes tree by tree (sectsch,
// pfijo): no replication or tree yet, every report column on, the header
// shown, the random generator seeded (sectsch_command.cpp).
void start_tree_by_tree_search();
