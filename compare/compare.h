// Consensus, support and tree comparison. Only what the built folders reach
// so far is declared here.
#pragma once

// Fills in the hooks of consensus and comparison; the program calls it once at start (hooks.cpp).
void install_compare();

// Runs the commands of a dataset comparison (nested_loops.cpp).
void fake_cmd_loop_for_dcomp(const char* text);

// Group sizes and representatives of a tree's nodes (group_matching.cpp):
// sizes[t] = 1 and reps[t] = t for terminals, the internal nodes listed by
// mkoptlist into list (leaving lef, sis and nodfork describing the tree), each
// internal node summing its children's sizes and taking the representative of
// its last child. Returns the number of internal nodes.
int prepare_bremer_gcomps(const int* tree, int* sizes, int* reps, int* list);
// For every node of second, map receives the node of first with the same
// group of terminals (-1 when none); terminals whose mask byte is non-zero
// (mask may be null) are ignored in the comparison (group_matching.cpp). The
// last argument, the mode of tree comparisons, is not read yet.
void do_node_equivalences(const int* first, const int* second, int* map, const unsigned char* mask, int flag);

// --- stand-ins until consensus and supports are built (compare/stand_ins.cpp) ---
// Sets the decimals of printed support values (they follow the table
// precision under implied weighting).
void set_bremer_precision(int decimals);
// Builds the taxonomy from categories carried in taxon names.
void set_taxonomy(int mode);
// The taxname form that starts with ":" (the ":" already taken): moves the
// listed taxa into a taxonomic group.
void reset_taxon_taxonomy();
// Taxa absent from some tree are left out of consensus and group matching (1 at start).
extern char ignore_unshared_taxa;
// Taxonomy carried in taxon names: whether one is defined, the taxonomy as a
// parent array over taxa and category nodes (root nt, whose entry holds the
// node count; a taxon outside it has parent 0), and the name of each node.
extern int allow_taxonomy;
extern int* taxonomy_tree;
extern char** taxonomy_names;
// Reads a list of categories and marks them above 0 in mask (one byte per
// node of the taxonomy tree).
void get_list_of_categories(unsigned char* mask);
// The node of tree whose terminals best match node of reference; leaves in
// taxadded and taxsubtr the terminals it has in excess and lacks.
int find_similar_group(const int* reference, int node, const int* tree, int flag);
// The terminals the last find_similar_group found in excess and lacking.
extern int taxadded, taxsubtr;
// Fills the tree buffer with every rooted tree shape of the taxa (alltrees *).
void generate_tree_shapes();
