// What the files of the taxonomy share: the taxonomy carried in taxon names,
// its category lists and selections, the closest-group search and the parts
// of the taxonomy command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The taxonomy lies with the tree buffer, under the lock of the data set;
// while the buffer is laid out again (hold) it is kept aside. Its bytes in
// the arena (0 without taxonomy); keeps it aside when it lies at or above
// from (the memory about to be released), forgetting the released arrays;
// lays it out again behind the new buffer.
uint64_t taxonomy_bytes();
void set_taxonomy_aside(const char* from);
void lay_out_taxonomy_again();

// The ordered list of categories: the root, then depth first every group
// before its descendants, and every terminal that has a name text.
extern int* list_of_taxonomic_categs;
extern int num_of_taxonomic_categs;
// Results of the last closest-group search: the taxa of the group present in
// the tree (taxtotal) beside taxadded and taxsubtr (compare.h).
extern int taxtotal;

// Node slots of the taxonomy in use (taxa, root and groups).
int taxonomy_nodes_in_use();
// The groups of the taxonomy (node slots in use - nt - 1).
int taxonomy_groups();
// The name text of node v of the taxonomy ("" when none).
const char* taxo_name(int v);
// Copies text into a buffer of size bytes, cut to fit.
void copy_cut(char* buffer, int size, const std::string& text);
// Appends text to a label of size bytes, after a "," when it is not empty;
// what does not fit is cut.
void append_label(char* label, int size, const std::string& text);

// Reads a sequence of category selections ("/", "\\", "="), marking the
// nodes chosen in selected (one byte per node slot, cleared first); leaves
// the clade sizes of the taxonomy in taxnum and its child lists in lef/sis.
// Returns whether any selection was read.
bool get_full_taxo_list(std::vector<signed char>& selected);
// The taxonomy nodes chosen (one byte per node slot): those marked in the
// menus when the menus choose, else the selections read; all when none is.
std::vector<signed char> chosen_taxo_nodes();
// A number written right behind what was read (no blank between), else -1;
// the sign when it stands right behind (taken), else nothing taken.
int number_right_behind();
bool sign_right_behind(int sign);
// Reads the level and ">N" that follow a "/" or "\\": level in 0 .. nt (the
// default when none is given), min 0 when no ">N".
void read_level_and_size(int fallback, int lowest, int& level, int& min_size);
// Whether the name text contains the pattern, case ignored, a "_" of the
// pattern matching a "," or the end of the text.
bool name_holds_pattern(const char* text, const std::string& pattern);
// Fills the ordered list of categories (leaves the taxonomy's child lists in lef/sis).
void make_taxo_list();
// Whether taxon t lies below node g of the taxonomy.
bool taxon_in_category(int t, int g);

// The parts of the taxonomy command.
void draw_taxonomy();
void list_taxonomy();
void store_taxonomy_as_tree();
void contract_taxonomy();
void display_taxonomy_on_trees();
void show_specific_groups(int option);
void describe_taxonomy();
void color_taxonomic_groups();
void create_taxonomic_shrinks();
