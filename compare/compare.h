// Consensus, support and tree comparison. Only what the interpreter core
// reaches so far is declared here.
#pragma once

// --- stand-ins until consensus and supports are built (compare/stand_ins.cpp) ---
void set_bremer_precision(int decimals);
// Builds the taxonomy from categories carried in taxon names.
void set_taxonomy(int mode);
// Taxonomic rooting: the outgroup it chose (-1 none) and whether it runs automatically.
extern int taxonomic_outgroup, automate_taxonomic_rooting;
