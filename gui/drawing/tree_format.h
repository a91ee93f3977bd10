// The tree-format file: the look of the tree drawings (the drawing
// variables of the tree viewers) followed by the landmark viewer's settings,
// as 184 bytes of little-endian integers and floating-point numbers with no
// header. The personal file ~/.xol_treestory is read when the window starts
// and written when it quits; files the user names (".tfm") are written and
// read from the Format menu, the viewers' tools and tplot > / tplot <.
#pragma once

#include <cstddef>
#include <string>

// The tools dialog opens together with the box-tree viewer (1), or its
// opening timer is pending (2); kept in the tree-format file.
extern int show_boxtree_tools;

// Sizes of the file: the tree section, then the landmark section.
constexpr std::size_t treestory_tree_bytes = 116, treestory_land_bytes = 68,
                      treestory_bytes = treestory_tree_bytes + treestory_land_bytes;

// Writes the whole file (beside it, then renamed over it); on failure the
// output gets "Can't save tree-format to file ..." and 0 is returned.
int save_treestory(const char* file);
// Reads a file and sets the variables from it; a file that cannot be read or
// is shorter than the tree section changes nothing, the output says why, and
// 0 is returned.
int read_treestory(const char* file);
// Appends the 68 bytes of the landmark section to bytes.
void savelandtreestory(std::string& bytes);
// Sets the landmark settings from the section's bytes, as far as they go:
// each field present whole is taken, the others keep their values; the view
// is recomputed after the rotation and the pens rebuilt after the last pen.
void readlandtreestory(const unsigned char* bytes, std::size_t size);

// The personal file: the user's home folder from the password database
// joined with ".xol_treestory", or that name alone when the user has none.
std::string personal_treestory();
